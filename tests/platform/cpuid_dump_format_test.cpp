// Saving a processor's leaves in the raw form: what the reader reads back,
// and the sub-leaves listed as cpuid -r lists them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "platform/cpuid_dump.h"

namespace qelv {
namespace {

namespace fs = std::filesystem;

// A processor that answers sub-leaves from its own table.
class SubLeafProcessor : public Processor {
 public:
  std::map<std::pair<uint32_t, uint32_t>, CpuidRegs> leaves;
  int ProbeFlags() override { return kProbeCpuid; }
  CpuidRegs Cpuid(uint32_t leaf) override { return CpuidSubLeaf(leaf, 0); }
  CpuidRegs CpuidSubLeaf(uint32_t leaf, uint32_t sub) override {
    auto it = leaves.find({leaf, sub});
    return it == leaves.end() ? CpuidRegs{} : it->second;
  }
  uint64_t ReadTimeStampCounter() override { return 0; }
  void RunTimingLoop() override {}
  unsigned LogicalProcessorCount() override { return 8; }
  unsigned NominalClockMhz() override { return 0; }
};

// Every real dump, saved and read back: the same leaves, count and clock.
TEST(CpuidDumpFormat, RealDumpsReadBackAsTheyWere) {
  int files = 0;
  for (const auto& e : fs::directory_iterator(std::string(QELV_TEST_DATA) + "/cpuid")) {
    if (e.path().extension() != ".txt") continue;
    SCOPED_TRACE(e.path().filename().string());
    CpuidTable original, saved;
    std::string error;
    ASSERT_TRUE(ParseCpuidDumpFile(e.path().string(), &original, &error)) << error;
    auto cpu = MakeSimulatedProcessor(original);
    std::string text = FormatRawCpuidDump(*cpu, 1234);
    ASSERT_TRUE(ParseCpuidDump(text, &saved, &error)) << error;
    EXPECT_EQ(saved.processors, original.processors);
    EXPECT_EQ(saved.clock_mhz, 1234u);
    for (const auto& [leaf, regs] : saved.leaves) EXPECT_EQ(cpu->Cpuid(leaf), regs) << std::hex << leaf;
    // Of the standard, extended and Transmeta ranges, all that the ranges'
    // maxima reach; other leaves (VIA's 0xC0000000 range) the report never asks.
    for (const auto& [leaf, regs] : original.leaves) {
      const uint32_t base = leaf & 0xFFFF0000u;
      if (base != 0 && base != 0x80000000u && base != 0x80860000u) continue;
      const auto first = original.leaves.find(base);
      const uint32_t max = first == original.leaves.end() ? 0 : first->second.eax;
      if (leaf > max || max - base >= 0x100) continue;
      EXPECT_EQ(saved.leaves.count(leaf), 1u) << std::hex << leaf << " was not saved";
    }
    ++files;
  }
  EXPECT_GT(files, 100);
}

TEST(CpuidDumpFormat, SubLeavesAsCpuidListsThem) {
  SubLeafProcessor cpu;
  cpu.leaves[{0x0, 0}] = {0xD, 0x756E6547, 0x6C65746E, 0x49656E69};
  cpu.leaves[{0x4, 0}] = {0x121, 1, 2, 3};  // data cache
  cpu.leaves[{0x4, 1}] = {0x122, 1, 2, 3};  // instruction cache
  cpu.leaves[{0x4, 2}] = {0x143, 1, 2, 3};  // level 2
  cpu.leaves[{0x7, 0}] = {0x1, 0xAA, 0, 0};  // one more sub-leaf
  cpu.leaves[{0x7, 1}] = {0x0, 0xBB, 0, 0};
  cpu.leaves[{0xB, 0}] = {1, 2, 0x100, 7};  // SMT level
  cpu.leaves[{0xB, 1}] = {4, 16, 0x201, 7};  // core level
  cpu.leaves[{0xD, 0}] = {0x207, 0x340, 0x340, 0};  // x87, SSE, AVX, PKRU
  cpu.leaves[{0xD, 1}] = {0xF, 0, 0x1800, 0};       // CET states 11, 12
  cpu.leaves[{0x80000000, 0}] = {0x80000000, 0, 0, 0};
  std::string text = FormatRawCpuidDump(cpu, 0);
  auto listed = [&](uint32_t leaf, uint32_t sub) {
    char head[32];
    std::snprintf(head, sizeof head, "   0x%08x 0x%02x:", leaf, sub);
    return text.find(head) != std::string::npos;
  };
  struct {
    uint32_t leaf;
    std::vector<uint32_t> listed, not_listed;
  } cases[] = {
      {0x4, {0, 1, 2, 3}, {4}},  // up to the first of type 0
      {0x7, {0, 1}, {2}},
      {0xB, {0, 1, 2}, {3}},  // up to the first of level type 0
      {0xD, {0, 1, 2, 9, 11, 12}, {3, 4, 8, 10, 13}},
      {0x1, {0}, {1}},
      {0x80000000, {0}, {1}},
  };
  for (const auto& c : cases) {
    for (uint32_t sub : c.listed) EXPECT_TRUE(listed(c.leaf, sub)) << std::hex << c.leaf << "." << sub;
    for (uint32_t sub : c.not_listed) EXPECT_FALSE(listed(c.leaf, sub)) << std::hex << c.leaf << "." << sub;
  }
  EXPECT_FALSE(listed(0xE, 0)) << "past the standard maximum";
  EXPECT_FALSE(listed(0x80000001, 0)) << "past the extended maximum";
  EXPECT_FALSE(listed(0x80860000, 0)) << "no Transmeta range";
  EXPECT_EQ(text.rfind("# qelv: processors 8\nCPU 0:\n", 0), 0u) << "no clock directive for an unknown clock";
}

TEST(CpuidDumpFormat, ProcessorWithoutCpuidIsADirective) {
  CpuidTable t;
  t.probe = kProbeNoIdFlag;
  t.clock_mhz = 66;
  EXPECT_EQ(FormatRawCpuidDump(*MakeSimulatedProcessor(t), 66),
            "# qelv: processors 1\n# qelv: clock-mhz 66\n# qelv: no-cpuid 2\n");
}

}  // namespace
}  // namespace qelv
