// CPUID primitives over fake processors and the real dumps.
#include "cpuid/primitives.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cpuid_dump.h"
#include "platform/processor.h"

namespace {

using qelv::CpuidRegs;
using qelv::CpuidTable;
using qelv::ScopedProcessor;

// Leaf 0 of a processor whose vendor text is the 12 characters given:
// EBX, EDX, ECX hold them four at a time, lowest byte first.
CpuidRegs VendorLeaf(uint32_t maxLeaf, const char* vendor) {
  // The index runs from 3 down to 0, so the first character ends in the lowest byte: "Genu" gives
  // 0x756E6547. The cast to unsigned char keeps a byte of 0x80 or more from spreading its sign
  // over the word.
  auto word = [&](int at) {
    uint32_t w = 0;
    for (int i = 3; i >= 0; --i) w = (w << 8) | static_cast<unsigned char>(vendor[at + i]);
    return w;
  };
  // CpuidRegs is filled in the order EAX, EBX, ECX, EDX, so the last four characters, for ECX,
  // come before the middle four, for EDX.
  return CpuidRegs{maxLeaf, word(0), word(8), word(4)};
}

// The probe result alone says that CPUID is missing; the leaves are bait. Code that read them
// regardless would report family 5, model 4, stepping 3 from 0x543 and fail the tests.
CpuidTable WithoutCpuid(int probe) {
  CpuidTable t;
  t.probe = probe;
  // Leaves a processor without CPUID never shows.
  t.leaves[0] = VendorLeaf(1, "GenuineIntel");
  t.leaves[1] = CpuidRegs{0x543, 0, 0, 0x8001BF};
  return t;
}

CpuidTable Intel(uint32_t leaf1Eax, uint32_t maxLeaf = 2) {
  CpuidTable t;
  t.leaves[0] = VendorLeaf(maxLeaf, "GenuineIntel");
  t.leaves[1] = CpuidRegs{leaf1Eax, 0x00010800, 0x0000E3BD, 0xBFEBFBFF};
  return t;
}

// The 17 vendor bytes are the 12 characters from leaf 0 and five zeros after them.
struct Signature {
  BOOL result;
  WORD type, family, model, stepping;
  char vendor[17];
  DWORD features;
};

Signature ReadSignature() {
  Signature s;
  // The outputs start as 0xAA bytes, so one that GetCPUSignature leaves unwritten shows up instead
  // of passing for a zero.
  s.type = s.family = s.model = s.stepping = 0xAAAA;
  s.features = 0xAAAAAAAA;
  std::memset(s.vendor, 0xAA, sizeof s.vendor);
  s.result = GetCPUSignature(&s.type, &s.family, &s.model, &s.stepping, s.vendor, &s.features);
  return s;
}

TEST(CpuidPrimitives, WithoutCpuidTheProbeGivesTheFamilyCode) {
  // The probe constant doubles as the expected family, so both the loop and the family check below
  // depend on the numeric values of these constants.
  for (int probe : {qelv::kProbeNoAlignmentCheck, qelv::kProbeNoIdFlag}) {
    SCOPED_TRACE(probe);
    ScopedProcessor cpu(WithoutCpuid(probe));

    DWORD maxLeaf = 0xDEADBEEF;
    EXPECT_EQ(HasCPUID(&maxLeaf), 0);
    EXPECT_EQ(maxLeaf, 0u);

    const Signature s = ReadSignature();
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.family, probe);  // 1 for an 80386, 2 for an 80486
    EXPECT_EQ(s.type, 0);
    EXPECT_EQ(s.model, 0);
    EXPECT_EQ(s.stepping, 0);
    EXPECT_EQ(s.features, 0u);
    const char zeros[17] = {};
    EXPECT_EQ(std::memcmp(s.vendor, zeros, 17), 0);
  }
}

TEST(CpuidPrimitives, ExecWithoutCpuidLeavesTheOutputsAlone) {
  ScopedProcessor cpu(WithoutCpuid(qelv::kProbeNoIdFlag));
  // Four different start values, so that a clear, a swap or a partial write of the outputs would
  // be seen.
  DWORD a = 1, b = 2, c = 3, d = 4;
  EXPECT_EQ(ExecCPUID(0, &a, &b, &c, &d), 0);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(c, 3u);
  EXPECT_EQ(d, 4u);
}

TEST(CpuidPrimitives, ExecRunsAnyLeafWhateverTheMaximum) {
  // Leaf 7 lies above the maximum of 2. ExecCPUID leaves the range check to its caller, which must
  // compare with the maximum from HasCPUID itself.
  CpuidTable t = Intel(0x686, 2);
  t.leaves[0x80000000] = CpuidRegs{0x80000004, 0, 0, 0};
  t.leaves[7] = CpuidRegs{0x11, 0x22, 0x33, 0x44};
  ScopedProcessor cpu(t);

  DWORD maxLeaf = 0;
  EXPECT_EQ(HasCPUID(&maxLeaf), 1);
  EXPECT_EQ(maxLeaf, 2u);

  DWORD a = 9, b = 9, c = 9, d = 9;
  ASSERT_EQ(ExecCPUID(7, &a, &b, &c, &d), 1);  // above the maximum: still executed
  EXPECT_EQ(CpuidRegs({a, b, c, d}), CpuidRegs({0x11, 0x22, 0x33, 0x44}));
  ASSERT_EQ(ExecCPUID(0x80000000, &a, &b, &c, &d), 1);
  EXPECT_EQ(CpuidRegs({a, b, c, d}), CpuidRegs({0x80000004, 0, 0, 0}));
  ASSERT_EQ(ExecCPUID(0x40000000, &a, &b, &c, &d), 1);  // a leaf nobody answers
  EXPECT_EQ(CpuidRegs({a, b, c, d}), CpuidRegs({0, 0, 0, 0}));
}

// A maximum leaf of 0 is a valid answer, so presence must be judged by the return value of
// HasCPUID and not by maxLeaf. Leaf 1 is read all the same: 0x543 gives 5, 4, 3.
TEST(CpuidPrimitives, MaximumLeafZeroStillReadsLeafOne) {
  ScopedProcessor cpu(Intel(0x543, 0));
  DWORD maxLeaf = 0xDEADBEEF;
  EXPECT_EQ(HasCPUID(&maxLeaf), 1);
  EXPECT_EQ(maxLeaf, 0u);
  const Signature s = ReadSignature();
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.family, 5);
  EXPECT_EQ(s.model, 4);
  EXPECT_EQ(s.stepping, 3);
  EXPECT_EQ(s.features, 0xBFEBFBFFu);
}

// Stepping is bits 0-3, model bits 4-7, family bits 8-11 and type bits 12-13. For example 0x1532
// splits into type 1, family 5, model 3, stepping 2.
TEST(CpuidPrimitives, SignatureFieldsAreTheBaseFieldsOnly) {
  struct Case {
    uint32_t eax;
    WORD type, family, model, stepping;
  } cases[] = {
      {0x00000480, 0, 4, 8, 0},   {0x00001532, 1, 5, 3, 2},                               // an OverDrive
      {0x00002F2A, 2, 15, 2, 10},                                                         // type 2
      {0x00003633, 3, 6, 3, 3},   {0x00000F4A, 0, 15, 4, 10}, {0x00100F42, 0, 15, 4, 2},  // extended family 1: still 15
      {0x0FF00F00, 0, 15, 0, 0},                             // every extended family bit set
      {0x000506E3, 0, 6, 14, 3},                             // extended model 5: only the base model
      {0x000F0000, 0, 3, 0, 0},                              // family field 0 reads as 3
      {0x0000000F, 0, 3, 0, 15},  {0xF000C000, 0, 3, 0, 0},  // bits 14-15 and 28-31 are not fields
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.eax);
    ScopedProcessor cpu(Intel(c.eax));
    const Signature s = ReadSignature();
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.type, c.type);
    EXPECT_EQ(s.family, c.family);
    EXPECT_EQ(s.model, c.model);
    EXPECT_EQ(s.stepping, c.stepping);
  }
}

TEST(CpuidPrimitives, VendorTextFillsExactlySeventeenBytes) {
  ScopedProcessor cpu(Intel(0x686));
  char buffer[32];
  std::memset(buffer, 0xAA, sizeof buffer);
  WORD type, family, model, stepping;
  DWORD features;
  ASSERT_EQ(GetCPUSignature(&type, &family, &model, &stepping, buffer, &features), 1);
  // The comparison counts bytes, because a string comparison would stop at the first zero and miss
  // the other four.
  EXPECT_EQ(std::memcmp(buffer, "GenuineIntel\0\0\0\0\0", 17), 0);
  // The cast matters where char is signed: the byte then reads as -86, which would not equal the
  // int 0xAA.
  for (size_t i = 17; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], static_cast<char>(0xAA)) << i;
}

TEST(CpuidPrimitives, VendorTextKeepsEveryByteOfTheRegisters) {
  // EBX "AB\0D", EDX "EFGH", ECX "IJKL": the zero inside stays where it is.
  CpuidTable t;
  t.leaves[0] = CpuidRegs{1, 0x44004241, 0x4C4B4A49, 0x48474645};
  ScopedProcessor cpu(t);
  const Signature s = ReadSignature();
  // The escape \0 ends before the D, which is no octal digit, so the literal holds a zero byte and
  // then "DEFGHIJKL".
  EXPECT_EQ(std::memcmp(s.vendor, "AB\0DEFGHIJKL\0\0\0\0\0", 17), 0);
}

// A directory that cannot be opened gives an empty list, not an error; the caller has to check the
// size.
std::vector<std::string> DumpFiles() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(QELV_TEST_DATA "/cpuid")) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// The collection names each file by its vendor text (blanks as '_') and
// leaf-1 EAX, so the names tell what the signature must say.
TEST(CpuidPrimitives, SignatureOfEveryRealDumpMatchesItsFileName) {
  const std::vector<std::string> files = DumpFiles();
  // Without this floor a missing data directory would let the loop run zero times and the test
  // pass.
  ASSERT_GE(files.size(), 100u);
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    CpuidTable table;
    std::string error;
    ASSERT_TRUE(qelv::ParseCpuidDumpFile(QELV_TEST_DATA "/cpuid/" + name, &table, &error)) << error;
    ScopedProcessor cpu(table);

    std::string vendor = name.substr(0, 12);
    for (char& c : vendor) {
      if (c == '_') c = ' ';
    }
    // The seven hex digits are cut by position, since a vendor text may itself end in digits:
    // "GenuineTMx860000543" must split into "GenuineTMx86" and 0x543.
    const uint32_t eax = static_cast<uint32_t>(std::stoul(name.substr(12, 7), nullptr, 16));
    const WORD family = (eax >> 8) & 0xF;

    const Signature s = ReadSignature();
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(std::string(s.vendor), vendor);
    EXPECT_EQ(s.family, family == 0 ? 3 : family);
    EXPECT_EQ(s.model, (eax >> 4) & 0xF);
    EXPECT_EQ(s.stepping, eax & 0xF);
    EXPECT_EQ(s.features, table.leaves[1].edx);
  }
}

// This machine's processor, against what the kernel read from it. The
// kernel combines the extended fields; the signature keeps the base ones.
TEST(CpuidPrimitives, RealProcessorAgreesWithTheKernel) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line, vendor;
  int family = -1, model = -1, stepping = -1;
  // The loop stops at the first stepping line, so one processor's block is read and `line` still
  // holds that line for the code after the loop.
  while (std::getline(cpuinfo, line) && line.find("stepping") != 0) {
    const size_t colon = line.find(':');
    // Blank lines and lines without a value are skipped here, since substr throws when its start
    // lies past the end.
    if (colon == std::string::npos || colon + 2 > line.size()) continue;
    const std::string value = line.substr(colon + 2);
    if (line.find("vendor_id") == 0) vendor = value;
    if (line.find("cpu family") == 0) family = std::stoi(value);
    // The tab keeps "model name" out, whose text std::stoi could not convert.
    if (line.find("model\t") == 0) model = std::stoi(value);
  }
  if (line.find("stepping") == 0) stepping = std::stoi(line.substr(line.find(':') + 2));
  if (vendor.empty() || family < 0 || model < 0 || stepping < 0) GTEST_SKIP() << "no /proc/cpuinfo";

  ScopedProcessor cpu(qelv::MakeRealProcessor());
  DWORD maxLeaf = 0;
  ASSERT_EQ(HasCPUID(&maxLeaf), 1);
  EXPECT_GE(maxLeaf, 1u);
  const Signature s = ReadSignature();
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(std::string(s.vendor), vendor);
  // The kernel adds the extended family to a base of 15, so a value of 15 or more means base 15.
  // Its model carries the extended part above the low four bits, which the next check masks off.
  EXPECT_EQ(s.family, family >= 15 ? 15 : family);
  EXPECT_EQ(s.model, model & 0xF);
  EXPECT_EQ(s.stepping, stepping);
  EXPECT_NE(s.features & 0x10, 0u);  // every processor this runs on has a time-stamp counter
}

}  // namespace
