/*
 * Checks GetSystemInfo in two ways. One test compares it with what sysconf reports for the real
 * machine. The other installs a simulated processor for each table row, then compares count, mask,
 * level and revision with the row; the simulation lasts as long as its scope object, so the query
 * has to come after it in the same block.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/processor.h"
#include "platform/win_kernel.h"

namespace qelv {
namespace {

SYSTEM_INFO Info() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info;
}

TEST(GetSystemInfo, DescribesThisMachine) {
  SYSTEM_INFO info = Info();
  EXPECT_EQ(info.dwNumberOfProcessors, static_cast<DWORD>(sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
#if defined(__x86_64__)
  EXPECT_EQ(info.wProcessorArchitecture, 9);  // AMD64
  EXPECT_EQ(info.dwProcessorType, 8664u);
#else
  EXPECT_EQ(info.wProcessorArchitecture, 0);  // x86
  EXPECT_EQ(info.dwProcessorType, 586u);
#endif
  EXPECT_LT(info.lpMinimumApplicationAddress, info.lpMaximumApplicationAddress);
  EXPECT_EQ(info.dwAllocationGranularity, 65536u);
}

struct SignatureCase {
  const char* name;
  int probe;
  uint32_t leaf1_eax;
  unsigned processors;
  WORD level;
  WORD revision;
  DWORD_PTR mask;
};

class SystemInfoOfSimulatedProcessor : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SystemInfoOfSimulatedProcessor, TakesCountLevelAndRevision) {
  const SignatureCase& c = GetParam();
  CpuidTable t;
  t.probe = c.probe;
  // Leaf 1 exists only where the probe gets as far as CPUID. The two older processors get their
  // level, 3 or 4, from the probe alone, with revision 0.
  if (c.probe == kProbeCpuid) t.leaves[1] = {c.leaf1_eax, 0, 0, 0};
  t.processors = c.processors;
  ScopedProcessor scope(t);
  SYSTEM_INFO info = Info();
  EXPECT_EQ(info.dwNumberOfProcessors, c.processors);
  EXPECT_EQ(info.dwActiveProcessorMask, c.mask);
  EXPECT_EQ(info.wProcessorLevel, c.level);
  EXPECT_EQ(info.wProcessorRevision, c.revision);
}

// The revision is the model in the high byte and the stepping in the low one: 0x000506E3 has
// extended model 5, model E and stepping 3, so 0x5E03. Family 15 adds the extended family:
// 0x00800F12 gives 15 + 8 = 0x17. The mask has one bit per processor, 6 making 0x3F.
const SignatureCase kSignatureCases[] = {
    {"i386", kProbeNoAlignmentCheck, 0, 1, 3, 0, 0x1},
    {"i486_without_cpuid", kProbeNoIdFlag, 0, 1, 4, 0, 0x1},
    {"pentium", kProbeCpuid, 0x00000543, 2, 5, 0x0403, 0x3},
    {"coppermine", kProbeCpuid, 0x00000686, 1, 6, 0x0806, 0x1},
    {"skylake_extended_model", kProbeCpuid, 0x000506E3, 8, 6, 0x5E03, 0xFF},
    {"northwood", kProbeCpuid, 0x00000F29, 6, 15, 0x0209, 0x3F},
    {"zen_extended_family_all_mask_bits", kProbeCpuid, 0x00800F12, 64, 0x17, 0x0102, ~DWORD_PTR{0}},
};

INSTANTIATE_TEST_SUITE_P(Sysinfo, SystemInfoOfSimulatedProcessor, ::testing::ValuesIn(kSignatureCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qelv
