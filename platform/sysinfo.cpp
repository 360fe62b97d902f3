// GetSystemInfo: the machine as the active processor describes it.
#include <unistd.h>

#include <cstring>

#include "platform/processor.h"
#include "platform/win_kernel.h"

namespace {

#if defined(__x86_64__)
constexpr WORD kArchitecture = 9;  // PROCESSOR_ARCHITECTURE_AMD64
constexpr DWORD kProcessorAmdX8664 = 8664;
constexpr uintptr_t kMaximumApplicationAddress = 0x7FFFFFFEFFFFull;
#else
constexpr WORD kArchitecture = 0;  // PROCESSOR_ARCHITECTURE_INTEL
constexpr DWORD kProcessorIntel386 = 386;
constexpr DWORD kProcessorIntel486 = 486;
constexpr DWORD kProcessorIntelPentium = 586;
constexpr uintptr_t kMaximumApplicationAddress = 0x7FFEFFFFu;
#endif

}  // namespace

void WINAPI GetSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
  qelv::Processor& cpu = qelv::ActiveProcessor();

  long page = sysconf(_SC_PAGESIZE);
  // sysconf answers -1 on failure, which must not reach the unsigned field as a huge page size.
  info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  info->dwAllocationGranularity = 65536;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
  info->wProcessorArchitecture = kArchitecture;
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(kMaximumApplicationAddress);

  unsigned count = cpu.LogicalProcessorCount();
  // A count of 0 would also give an empty processor mask below.
  if (count == 0) count = 1;
  info->dwNumberOfProcessors = count;
  const unsigned mask_bits = sizeof(DWORD_PTR) * 8;
  // Shifting by the full width of the type is undefined, so large counts take the all-ones branch.
  // Four processors give (1 << 4) - 1 = 0xF.
  info->dwActiveProcessorMask = count >= mask_bits ? ~DWORD_PTR{0} : (DWORD_PTR{1} << count) - 1;

  // Level: the family (with the extended family on family 15);
  // revision: model (with the extended model on families 6 and 15) and stepping.
  unsigned level = 0, model = 0, stepping = 0;
  int probe = cpu.ProbeFlags();
  if (probe == qelv::kProbeCpuid) {
    uint32_t eax = cpu.Cpuid(1).eax;
    unsigned family = (eax >> 8) & 0xF;
    model = (eax >> 4) & 0xF;
    stepping = eax & 0xF;
    if (family == 0xF) family += (eax >> 20) & 0xFF;
    // The test is >= because family 15 has already had its extended part added. For eax
    // 0x000906EA, family is 6, model 0xE becomes 0x9E and stepping is 0xA, so the level is 6 and
    // the revision 0x9E0A.
    if (family == 0x6 || family >= 0xF) model |= ((eax >> 16) & 0xF) << 4;
    level = family ? family : 3;
  } else {
    // Without CPUID only the flag probe is left to go by: no alignment-check flag means a 386,
    // otherwise a 486. Model and stepping stay 0.
    level = probe == qelv::kProbeNoAlignmentCheck ? 3 : 4;
  }
  info->wProcessorLevel = static_cast<WORD>(level);
  info->wProcessorRevision = static_cast<WORD>((model << 8) | stepping);
#if defined(__x86_64__)
  info->dwProcessorType = kProcessorAmdX8664;
#else
  // Every level above 4 is reported as a Pentium, later families included.
  info->dwProcessorType = level <= 3 ? kProcessorIntel386 : level == 4 ? kProcessorIntel486 : kProcessorIntelPentium;
#endif
}
