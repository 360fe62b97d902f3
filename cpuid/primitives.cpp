/*
 * Asks the active processor object whether CPUID exists and reads leaves only after that probe
 * succeeds. HasCPUID is the gate for ExecCPUID, while GetCPUSignature probes for itself because it
 * needs the probe's code as a family number when CPUID is absent.
 */
#include "cpuid/primitives.h"

#include <cstring>

#include "platform/processor.h"

BOOL HasCPUID(DWORD* maxLeaf) {
  qelv::Processor& cpu = qelv::ActiveProcessor();
  if (cpu.ProbeFlags() != qelv::kProbeCpuid) {
    *maxLeaf = 0;
    return 0;
  }
  *maxLeaf = cpu.Cpuid(0).eax;
  return 1;
}

BOOL ExecCPUID(DWORD leaf, DWORD* eax, DWORD* ebx, DWORD* ecx, DWORD* edx) {
  DWORD maxLeaf = 0;
  // HasCPUID also reads leaf 0, so a successful call here runs two leaves; the maximum it returns
  // is not used.
  if (!HasCPUID(&maxLeaf)) return 0;
  const qelv::CpuidRegs r = qelv::ActiveProcessor().Cpuid(leaf);
  *eax = r.eax;
  *ebx = r.ebx;
  *ecx = r.ecx;
  *edx = r.edx;
  return 1;
}

namespace {

// The register's bytes, lowest first, as four characters of the vendor text.
void PutRegister(char* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

BOOL GetCPUSignature(WORD* type, WORD* family, WORD* model, WORD* stepping, char* vendor, DWORD* features) {
  *type = 0;
  *model = 0;
  *stepping = 0;
  *features = 0;
  std::memset(vendor, 0, 17);

  qelv::Processor& cpu = qelv::ActiveProcessor();
  // The probe ends at 1 (no alignment-check flag), 2 (no ID flag) or 3.
  const int code = cpu.ProbeFlags();
  const bool present = code == qelv::kProbeCpuid;
  WORD leafFamily = 0;
  if (present) {
    const qelv::CpuidRegs leaf0 = cpu.Cpuid(0);
    // The vendor text is spread over EBX, EDX, ECX in that order: "Genu", "ineI", "ntel".
    PutRegister(vendor, leaf0.ebx);
    PutRegister(vendor + 4, leaf0.edx);
    PutRegister(vendor + 8, leaf0.ecx);
    // Leaf 1 is read whatever the maximum leaf says.
    const qelv::CpuidRegs leaf1 = cpu.Cpuid(1);
    *stepping = static_cast<WORD>(leaf1.eax & 0xF);
    *model = static_cast<WORD>((leaf1.eax >> 4) & 0xF);
    // A leaf 1 EAX of 0x00000673 gives stepping 3, model 7, family 6 and type 0. The extended
    // fields above bit 15 are not read.
    leafFamily = static_cast<WORD>((leaf1.eax >> 8) & 0xF);
    *type = static_cast<WORD>((leaf1.eax >> 12) & 0x3);
    *features = leaf1.edx;
  }
  *family = leafFamily != 0 ? leafFamily : static_cast<WORD>(present ? 3 : code);
  vendor[16] = '\0';
  return present ? 1 : 0;
}
