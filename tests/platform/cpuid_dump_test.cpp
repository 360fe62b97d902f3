/*
 * Checks the reader that turns a text dump of CPUID leaves into a CpuidTable holding registers by
 * leaf, processor count, clock, probe result and time-stamp-counter flag. Tables of cases drive
 * most tests: single line forms first, then whole dumps with several processors and directives,
 * then malformed input with its exact error text. The last part reads the collection of real dumps
 * from the test data folder and compares them with their file names and with chosen leaves. Only
 * the file tests write to disk, in the temporary folder.
 */
#include "platform/cpuid_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qelv {
namespace {

namespace fs = std::filesystem;

const std::string kDataDir = std::string(QELV_TEST_DATA) + "/cpuid";

// A failed parse is reported with the input and the reader's message, but the test goes on with
// the table as it is, so further mismatches may follow from the first.
CpuidTable MustParse(const std::string& text) {
  CpuidTable t;
  std::string error;
  EXPECT_TRUE(ParseCpuidDump(text, &t, &error)) << error << "\n--- input:\n" << text;
  return t;
}

// Takes a name relative to the collection folder. As above, a failure is recorded without stopping
// the caller.
CpuidTable MustParseFile(const std::string& name) {
  CpuidTable t;
  std::string error;
  EXPECT_TRUE(ParseCpuidDumpFile(kDataDir + "/" + name, &t, &error)) << error;
  return t;
}

// A leaf that is absent gives 0xDEAD in all four registers, so it cannot pass for a leaf that was
// read as zeros.
CpuidRegs Leaf(const CpuidTable& t, uint32_t leaf) {
  auto it = t.leaves.find(leaf);
  return it == t.leaves.end() ? CpuidRegs{0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD} : it->second;
}

// The vendor text lies in EBX, EDX, ECX, in that order, four bytes each with the lowest byte
// first. 0x68747541, 0x69746E65 and 0x444D4163 give "Auth", "enti" and "cAMD". The copy relies on
// a little-endian host, and the thirteenth byte stays zero as the terminator.
std::string Vendor(const CpuidTable& t) {
  CpuidRegs r = Leaf(t, 0);
  char v[13] = {};
  std::memcpy(v, &r.ebx, 4);
  std::memcpy(v + 4, &r.edx, 4);
  std::memcpy(v + 8, &r.ecx, 4);
  return v;
}

// Registers in the order EAX, EBX, ECX, EDX. Many line forms below must all yield these same
// values, so a difference points to the form and not to the data.
const CpuidRegs kP3Leaf1{0x00000686, 0x00000001, 0x00000000, 0x0383F9FF};

// ---- the line forms of the report, each read to the same leaf

struct LeafLineCase {
  // Becomes part of the test's name, so it must be unique in its table and made of letters, digits
  // and underscores.
  const char* name;
  const char* text;
  uint32_t leaf;
  CpuidRegs regs;
};

class LeafLineForms : public ::testing::TestWithParam<LeafLineCase> {};

// None of these inputs has a processor header or a directive, so the defaults are checked as well:
// one processor, CPUID present and a time-stamp counter.
TEST_P(LeafLineForms, ReadsTheLeaf) {
  const LeafLineCase& c = GetParam();
  CpuidTable t = MustParse(c.text);
  EXPECT_EQ(Leaf(t, c.leaf), c.regs);
  EXPECT_EQ(t.probe, kProbeCpuid);
  EXPECT_EQ(t.processors, 1u);
  EXPECT_TRUE(t.has_tsc);
}

// Where a leaf is listed more than once, sub-leaf 0 is the one kept, wherever it stands: a line
// marked [SL 01] is skipped even when it comes first. Without marks the first line counts as
// sub-leaf 0 and later ones are ignored. Lines such as "CPUID Manufacturer" begin like a leaf but
// are passed over as report text.
const LeafLineCase kLeafLineCases[] = {
    {"dashes", "CPUID 00000001: 00000686-00000001-00000000-0383F9FF\n", 1, kP3Leaf1},
    {"no_colon", "CPUID 00000001 00000686-00000001-00000000-0383F9FF\n", 1, kP3Leaf1},
    {"blanks", "CPUID 00000001 : 00000686 00000001 00000000 0383F9FF\n", 1, kP3Leaf1},
    {"tab", "CPUID 00000001  \t00000686-00000001-00000000-0383F9FF \n", 1, kP3Leaf1},
    {"no_newline", "CPUID 00000001: 00000686-00000001-00000000-0383F9FF", 1, kP3Leaf1},
    {"crlf",
     "CPUID 00000000: 00000002-00000000-00000000-00000000\r\nCPUID 00000001: 00000686-00000001-00000000-0383F9FF\r\n",
     1, kP3Leaf1},
    {"lower_case", "CPUID c0000001: 00000000-00000000-00000000-0000001d\n", 0xC0000001, {0, 0, 0, 0x1D}},
    {"annotation",
     "CPUID 00000000: 00000001-68747541-444D4163-69746E65 [AuthenticAMD]\n",
     0,
     {1, 0x68747541, 0x444D4163, 0x69746E65}},
    {"tab_annotation", "CPUID 00000007: 00000001-00000080-00000000-00000000\t[SMEP]\n", 7, {1, 0x80, 0, 0}},
    {"sub_leaf_zero_kept",
     "CPUID 00000004: 1C004121-01C0003F-0000003F-00000000 [SL 00] [L1D: 32 KB]\n"
     "CPUID 00000004: 1C004122-01C0003F-0000003F-00000000 [SL 01] [L1I: 32 KB]\n",
     4,
     {0x1C004121, 0x01C0003F, 0x3F, 0}},
    {"other_sub_leaf_first_skipped",
     "CPUID 0000000D: 0000000F-00000340-00000000-00000000 [SL 01]\n"
     "CPUID 0000000D: 00000007-00000340-00000340-00000000 [SL 00]\n",
     0xD,
     {7, 0x340, 0x340, 0}},
    {"first_unmarked_line_wins",
     "CPUID 00000007: 00000001-00000080-00000000-00000000\n"
     "CPUID 00000007: 00000000-00000000-00000000-00000000\n",
     7,
     {1, 0x80, 0, 0}},
    {"report_text_around",
     "------[ CPU Info ]------\n\nCPU Type           : Intel Celeron, 700 MHz (10.5 x 67)\n"
     "CPUID Manufacturer : GenuineIntel\nCPUID Revision     : 00000686h\nCPUID CPU Name : Athlon\x7f?00+\xff\n"
     "MSR 00000017: 7F33-0000-0000-0000 [PlatID = 4]\n"
     "CPUID 00000001: 00000686-00000001-00000000-0383F9FF\nPerformanceFrequency = 1193182\n",
     1, kP3Leaf1},
    {"raw", "CPU:\n   0x00000001 0x00: eax=0x00000686 ebx=0x00000001 ecx=0x00000000 edx=0x0383f9ff\n", 1, kP3Leaf1},
    {"raw_short_hex", "   0x1 0x0: eax=0x686 ebx=0x1 ecx=0x0 edx=0x383F9FF\n", 1, kP3Leaf1},
    {"raw_sub_leaf_zero_kept",
     "   0x00000004 0x01: eax=0x1c004122 ebx=0x01c0003f ecx=0x0000003f edx=0x00000000\n"
     "   0x00000004 0x00: eax=0x1c004121 ebx=0x01c0003f ecx=0x0000003f edx=0x00000000\n",
     4,
     {0x1C004121, 0x01C0003F, 0x3F, 0}},
};

// Names the tests after the cases, so that a failure shows the line form and not an index.
INSTANTIATE_TEST_SUITE_P(Dump, LeafLineForms, ::testing::ValuesIn(kLeafLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- blocks, clock and directives

struct TableCase {
  const char* name;
  const char* text;
  // Counts the processor blocks found, or is the number a directive gives; just the first block's
  // leaves are kept.
  unsigned processors;
  // In MHz; 0 when the dump does not tell the clock.
  unsigned clock_mhz;
  // Not looked at for the cases without CPUID, which have no leaves.
  uint32_t leaf1_ebx;  // tells which processor's leaves were kept
  int probe;
  bool has_tsc;
};

class TableForms : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableForms, ReadsTheTable) {
  const TableCase& c = GetParam();
  CpuidTable t = MustParse(c.text);
  EXPECT_EQ(t.processors, c.processors);
  EXPECT_EQ(t.clock_mhz, c.clock_mhz);
  EXPECT_EQ(t.probe, c.probe);
  EXPECT_EQ(t.has_tsc, c.has_tsc);
  // A processor without CPUID must end up with an empty leaf table, not with leaves of zeros.
  if (c.probe == kProbeCpuid) {
    EXPECT_EQ(Leaf(t, 1).ebx, c.leaf1_ebx);
  } else {
    EXPECT_TRUE(t.leaves.empty());
  }
}

// Blocks carry EBX 0xAA, 0xBB and 0xCC in turn, so 0xAA shows that the first processor was kept.
// Headers of MSR sections do not count: that case has four "Logical CPU" headers but two
// processors. Without headers, a repeated leaf 0 starts the next processor. The clock is the
// number before "MHz", not the model number 940, and 1466.7 is rounded to 1467. Directives win
// over the report, whether they stand before or after the lines they replace.
const TableCase kTableCases[] = {
    {"logical_cpu_headers",
     "------[ Logical CPU #0 ]------\n\nCPUID 00000001: 00000686-000000AA-00000000-0383F9FF\n\n"
     "------[ Logical CPU #1 ]------\n\nCPUID 00000001: 00000686-000000BB-00000000-0383F9FF\n",
     2, 0, 0xAA, kProbeCpuid, true},
    {"cpuid_registers_headers",
     "CPUID Registers (CPU #1):\nCPUID 00000001: 00000686-000000AA-00000000-0383F9FF\n"
     "CPUID Registers (CPU #2):\nCPUID 00000001: 00000686-000000BB-00000000-0383F9FF\n"
     "CPUID Registers (CPU #3 Virtual):\nCPUID 00000001: 00000686-000000CC-00000000-0383F9FF\n",
     3, 0, 0xAA, kProbeCpuid, true},
    {"msr_sections_are_not_processors",
     "------[ CPUID Registers / Logical CPU #0 ]------\nCPUID 00000001: 00000686-000000AA-00000000-0383F9FF\n"
     "------[ CPUID Registers / Logical CPU #1 ]------\nCPUID 00000001: 00000686-000000BB-00000000-0383F9FF\n"
     "------[ All CPUs ]------\nCPU   0: APICID    0 / Package 0 / Core   0 / Thread 0: Valid\n"
     "------[ MSR Registers / Logical CPU #0 ]------\nMSR 0000001B: 0000-0000-FEE0-0900\n"
     "------[ MSR Registers / Logical CPU #1 ]------\nMSR 0000001B: 0000-0000-FEE0-0800\n",
     2, 0, 0xAA, kProbeCpuid, true},
    {"repeated_leaf_zero_without_headers",
     "CPUID 00000000: 00000001-756E6547-6C65746E-49656E69\nCPUID 00000001: 00000F48-000000AA-00000000-00000000\n"
     "CPUID 00000000: 00000001-756E6547-6C65746E-49656E69\nCPUID 00000001: 00000F48-000000BB-00000000-00000000\n"
     "CPUID 00000000: 00000001-756E6547-6C65746E-49656E69\nCPUID 00000001: 00000F48-000000CC-00000000-00000000\n",
     3, 0, 0xAA, kProbeCpuid, true},
    {"cpu_type_clock",
     "CPU Type           : Intel Celeron, 700 MHz (10.5 x 67)\nCPUID 00000001: 00000000-000000AA-00000000-00000000\n",
     1, 700, 0xAA, kProbeCpuid, true},
    {"cpu_type_clock_after_model_number",
     "CPU Type : QuadCore AMD Phenom II X4 Black Edition 940, 3000 MHz (15 x 200)\nCPUID 00000001: "
     "00000000-000000AA-00000000-00000000\n",
     1, 3000, 0xAA, kProbeCpuid, true},
    {"cpu_type_clock_with_fraction",
     "CPU Type : VIA QuadCore L4700, 1466.7 MHz\nCPUID 00000001: 00000000-000000AA-00000000-00000000\n", 1, 1467, 0xAA,
     kProbeCpuid, true},
    {"cpu_type_without_clock", "CPU Type : Unknown\nCPUID 00000001: 00000000-000000AA-00000000-00000000\n", 1, 0, 0xAA,
     kProbeCpuid, true},
    {"clock_directive_wins",
     "CPU Type : Intel Celeron, 700 MHz\nCPUID 00000001: 00000000-000000AA-00000000-00000000\n# qelv: clock-mhz 733\n",
     1, 733, 0xAA, kProbeCpuid, true},
    {"processors_directive_wins",
     "# qelv: processors 12\n------[ Logical CPU #0 ]------\nCPUID 00000001: 00000000-000000AA-00000000-00000000\n", 12,
     0, 0xAA, kProbeCpuid, true},
    {"no_tsc", "#qelv: no-tsc\nCPUID 00000001: 00000000-000000AA-00000000-00000000\n", 1, 0, 0xAA, kProbeCpuid, false},
    {"comments_ignored", "# taken from a board in the lab\nCPUID 00000001: 00000000-000000AA-00000000-00000000\n", 1, 0,
     0xAA, kProbeCpuid, true},
    {"no_cpuid_386", "# qelv: no-cpuid 1\n# qelv: clock-mhz 33\n", 1, 33, 0, kProbeNoAlignmentCheck, true},
    {"no_cpuid_486", "# qelv: no-cpuid 2\n# qelv: clock-mhz 66\n# qelv: no-tsc\n", 1, 66, 0, kProbeNoIdFlag, false},
    {"raw_processors",
     "CPU 0:\n   0x00000000 0x00: eax=0x00000001 ebx=0x756e6547 ecx=0x6c65746e edx=0x49656e69\n"
     "   0x00000001 0x00: eax=0x00000686 ebx=0x000000aa ecx=0x00000000 edx=0x0383f9ff\n"
     "CPU 1:\n   0x00000000 0x00: eax=0x00000001 ebx=0x756e6547 ecx=0x6c65746e edx=0x49656e69\n"
     "   0x00000001 0x00: eax=0x00000686 ebx=0x000000bb ecx=0x00000000 edx=0x0383f9ff\n",
     2, 0, 0xAA, kProbeCpuid, true},
    {"raw_with_directives",
     "# qelv: clock-mhz 2400\nCPU:\n   0x00000001 0x00: eax=0x00000686 ebx=0x000000aa ecx=0x0 edx=0x0\n", 1, 2400, 0xAA,
     kProbeCpuid, true},
};

INSTANTIATE_TEST_SUITE_P(Dump, TableForms, ::testing::ValuesIn(kTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- malformed input names the line and what was expected

struct BadCase {
  const char* name;
  const char* text;
  // Compared as a whole, line number included, so any change of wording in the reader has to be
  // made here too.
  const char* error;  // the whole error text
};

class MalformedDumps : public ::testing::TestWithParam<BadCase> {};

TEST_P(MalformedDumps, NameTheLine) {
  const BadCase& c = GetParam();
  CpuidTable t;
  // A value no input here contains: if the reader wrote to the table before it failed, this would
  // be lost.
  t.clock_mhz = 4242;
  std::string error;
  EXPECT_FALSE(ParseCpuidDump(c.text, &t, &error));
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(t.clock_mhz, 4242u) << "the table is left alone";
}

// A macro and not a constant, because the cases join it to their line number as adjacent string
// literals. The number is that of the last line read: 1 for empty input, 3 for a text of three
// lines.
#define NO_LEAF                                                                                                  \
  "expected at least one CPUID leaf; read are the AIDA64/EVEREST report form (\"CPUID 00000001: EAX-EBX-ECX-" \
  "EDX\"), the raw form of cpuid -r (\"0x00000001 0x00: eax=0x... ebx=0x... ecx=0x... edx=0x...\") and \"# "     \
  "qelv:\" directives"

// The first number is the line, with blank lines counted. Three registers alone are reported as a
// count, but with an annotation behind them "[x]" stands where EDX should, so the message names
// EDX. A clock of twenty digits gets the same range message as 0, so overflow must not wrap into
// an accepted value. Raw hex takes up to eight digits; the last case has nine.
const BadCase kBadCases[] = {
    {"empty", "", "1: " NO_LEAF},
    {"text_only", "------[ Versions ]------\n\nProgram Version : EVEREST\n", "3: " NO_LEAF},
    // What libcpuid's cpuid_tool --save writes: no form of ours.
    {"cpuid_tool_save", "version=0.6.2\nbasic_cpuid[0]=0000000d 756e6547 6c65746e 49656e69\n", "2: " NO_LEAF},
    {"bad_leaf_hex",
     "CPUID 00000000: 00000001-00000000-00000000-00000000\nCPUID 0000000G: 00000686-00000001-00000000-0383F9FF\n",
     "2: expected the leaf number as 8 hex digits after \"CPUID\""},
    {"short_leaf", "CPUID 0001: 00000686-00000001-00000000-0383F9FF\n",
     "1: expected the leaf number as 8 hex digits after \"CPUID\""},
    {"bad_register_hex", "CPUID 00000001: 0000068G-00000001-00000000-0383F9FF\n", "1: expected EAX as 8 hex digits"},
    {"short_register", "CPUID 00000001: 00000686-0001-00000000-0383F9FF\n", "1: expected EBX as 8 hex digits"},
    {"three_registers", "\nCPUID 00000001: 00000686-00000001-00000000\n",
     "2: expected 4 registers EAX-EBX-ECX-EDX, found 3"},
    {"three_registers_annotated", "CPUID 00000001: 00000686-00000001-00000000 [x]\n",
     "1: expected EDX as 8 hex digits"},
    {"no_registers", "CPUID 00000001:\n", "1: expected 4 registers EAX-EBX-ECX-EDX, found 0"},
    {"glued_annotation", "CPUID 00000001: 00000686-00000001-00000000-0383F9FF[x]\n",
     "1: expected a blank or the end of the line after EDX"},
    {"unknown_directive", "CPUID 00000001: 00000000-00000000-00000000-00000000\n# qelv: turbo on\n",
     "2: expected a directive: no-cpuid, clock-mhz, processors or no-tsc"},
    {"no_cpuid_3", "# qelv: no-cpuid 3\n", "1: expected \"no-cpuid 1\" or \"no-cpuid 2\""},
    {"clock_not_a_number", "# qelv: clock-mhz fast\n", "1: expected \"clock-mhz N\" with N from 1 to 1000000"},
    {"clock_zero", "# qelv: clock-mhz 0\n", "1: expected \"clock-mhz N\" with N from 1 to 1000000"},
    {"clock_huge", "# qelv: clock-mhz 99999999999999999999\n", "1: expected \"clock-mhz N\" with N from 1 to 1000000"},
    {"processors_zero", "# qelv: processors 0\n", "1: expected \"processors N\" with N from 1 to 4096"},
    {"no_tsc_argument", "# qelv: no-tsc please\n", "1: expected nothing after \"no-tsc\""},
    {"leaves_without_cpuid", "# qelv: no-cpuid 1\n\nCPUID 00000000: 00000001-00000000-00000000-00000000\n",
     "3: expected no CPUID leaf in a dump of a processor without CPUID (no-cpuid)"},
    {"raw_missing_edx", "   0x00000001 0x00: eax=0x00000686 ebx=0x00000001 ecx=0x00000000\n",
     "1: expected edx=0x and 1 to 8 hex digits"},
    {"raw_bad_hex", "CPU:\n   0x00000001 0x00: eax=0x00000686 ebx=0xZZ ecx=0x0 edx=0x0\n",
     "2: expected ebx=0x and 1 to 8 hex digits"},
    {"raw_no_sub_leaf", "   0x00000001: eax=0x00000686 ebx=0x1 ecx=0x0 edx=0x0\n",
     "1: expected the sub-leaf as 0x and 1 to 8 hex digits after the leaf"},
    {"raw_trailing_text", "   0x00000001 0x00: eax=0x1 ebx=0x1 ecx=0x0 edx=0x0 extra\n",
     "1: expected the end of the line after edx"},
    {"raw_long_hex", "   0x000000001 0x00: eax=0x1 ebx=0x1 ecx=0x0 edx=0x0\n",
     "1: expected the leaf as 0x and 1 to 8 hex digits"},
};

// As above, the case names become the test names.
INSTANTIATE_TEST_SUITE_P(Dump, MalformedDumps, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the file variant

TEST(CpuidDumpFile, ErrorsNameTheFileAndLine) {
  std::string path = testing::TempDir() + "qelv_bad_dump.txt";
  {
    // Binary mode keeps the line ends exactly as written below on any platform.
    std::ofstream out(path, std::ios::binary);
    out << "CPUID 00000000: 00000001-756E6547-6C65746E-49656E69\r\nCPUID 00000001: 00000686-00000001\r\n";
  }
  CpuidTable t;
  std::string error;
  EXPECT_FALSE(ParseCpuidDumpFile(path, &t, &error));
  // The file variant puts the path and a colon before the message that the text variant gives.
  EXPECT_EQ(error, path + ":2: expected 4 registers EAX-EBX-ECX-EDX, found 2");
  std::remove(path.c_str());
}

TEST(CpuidDumpFile, MissingFileIsNamed) {
  std::string path = testing::TempDir() + "qelv_no_such_dump.txt";
  CpuidTable t;
  std::string error;
  EXPECT_FALSE(ParseCpuidDumpFile(path, &t, &error));
  // No line number here, since nothing was read; the reason in brackets is the system's own text
  // for a missing file.
  EXPECT_EQ(error, path + ": cannot read (No such file or directory)");
}

// ---- every dump of the collection reads, and agrees with its file name

// A processor without the counter does not claim it in its feature bits.
TEST(CpuidDumpDirectives, NoTscClearsTheFeatureBit) {
  // The counter is bit 4 of leaf 1's EDX: 0x1BF without 0x10 is 0x1AF. The directive stands before
  // the leaf, so it must take effect on leaves read after it.
  CpuidTable t = MustParse("# qelv: no-tsc\nCPUID 00000001: 00000543-00000000-00000000-000001BF\n");
  EXPECT_FALSE(t.has_tsc);
  EXPECT_EQ(Leaf(t, 1).edx, 0x000001AFu);
  // The same leaf without the directive keeps the bit, which shows that the reader does not clear
  // it by itself.
  t = MustParse("CPUID 00000001: 00000543-00000000-00000000-000001BF\n");
  EXPECT_EQ(Leaf(t, 1).edx, 0x000001BFu);
}

TEST(CpuidDumpCollection, EveryFileReads) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(kDataDir))
    if (e.path().extension() == ".txt") files.push_back(e.path());
  // The exact count guards against a wrong folder, where the loop would pass without reading a
  // file. Adding or removing a dump means changing it.
  ASSERT_EQ(files.size(), 145u);
  for (const fs::path& p : files) {
    SCOPED_TRACE(p.filename().string());
    // A fresh table for each file, so that no leaf of the file before can satisfy a check.
    CpuidTable t;
    std::string error;
    ASSERT_TRUE(ParseCpuidDumpFile(p.string(), &t, &error)) << error;
    // Names hold the vendor text (blanks as '_') and leaf-1 EAX without the type bits.
    std::string name = p.filename().string();
    // "GenuineIntel0000686_P3_Coppermine_CPUID.txt" splits into the twelve-character vendor and
    // the seven hex digits 0000686. A new dump has to be named the same way.
    std::string vendor = name.substr(0, 12);
    // Applied to the vendor part alone: "SiS_SiS_SiS_" becomes "SiS SiS SiS ", with the blank at
    // the end that the registers hold.
    for (char& c : vendor)
      if (c == '_') c = ' ';
    EXPECT_EQ(Vendor(t), vendor);
    // 0x3000 masks bits 12 and 13, the processor type, which the file names leave out. The other
    // bits have to match in full.
    EXPECT_EQ(Leaf(t, 1).eax & ~0x3000u, std::stoul(name.substr(12, 7), nullptr, 16));
    EXPECT_GE(t.processors, 1u);
    EXPECT_TRUE(t.has_tsc);
    EXPECT_EQ(t.probe, kProbeCpuid);
  }
}

struct CollectionCase {
  const char* file;
  unsigned processors;
  unsigned clock_mhz;
  // Distinct leaves in the table: sub-leaves and the blocks of further processors add nothing, so
  // 64 blocks still give 45.
  size_t leaves;
  // The one leaf whose registers are compared, picked to show what is special about the file.
  uint32_t leaf;
  CpuidRegs regs;
};

class CollectionFiles : public ::testing::TestWithParam<CollectionCase> {};

// The leaf count catches lines that were skipped or wrongly taken in, which the single register
// comparison would miss.
TEST_P(CollectionFiles, ReadAsWritten) {
  const CollectionCase& c = GetParam();
  CpuidTable t = MustParseFile(c.file);
  EXPECT_EQ(t.processors, c.processors);
  EXPECT_EQ(t.clock_mhz, c.clock_mhz);
  EXPECT_EQ(t.leaves.size(), c.leaves);
  EXPECT_EQ(Leaf(t, c.leaf), c.regs);
}

// One file may appear more than once to check several of its leaves; its processor, clock and leaf
// counts are then repeated.
const CollectionCase kCollectionCases[] = {
    // EVEREST report, one logical processor, clock from "CPU Type".
    {"GenuineIntel0000686_P3_Coppermine_CPUID.txt", 1, 700, 3, 2, {0x03020101, 0, 0, 0x0C040841}},
    // 64 "Logical CPU" blocks; sub-leaf 0 of leaf 0xD; no clock given.
    {"AuthenticAMD0800F12_K17_Zen_CPUID.txt", 64, 0, 45, 0xD, {0x7, 0x340, 0x340, 0}},
    {"AuthenticAMD0800F12_K17_Zen_CPUID.txt", 64, 0, 45, 0x8000001D, {0x4121, 0x01C0003F, 0x3F, 0}},
    // "CPUID Registers / Logical CPU #n" blocks and MSR sections after them.
    {"GenuineIntel00506E3_SkyLake_01_CPUID.txt", 8, 4000, 32, 4, {0x1C004121, 0x01C0003F, 0x3F, 0}},
    // "CPUID Registers (CPU #n):" blocks.
    {"AuthenticAMD0600F01_K15_Bulldozer_CPUID.txt", 4, 0, 43, 1, {0x00600F01, 0x00040800, 0x1E98220B, 0x178BFBFF}},
    // "(CPU #n Virtual)" headers, tabs after the leaf, leaf 4 twice unmarked.
    {"GenuineIntel0000F34_P4_Nocona_CPUID.txt", 4, 0, 15, 4, {0x4121, 0x01C0003F, 0x1F, 0}},
    // No headers: sixteen processors, each repeating leaf 0.
    {"GenuineIntel0000F48_P4_Paxville_CPUID.txt", 16, 0, 15, 1, {0xF48, 0x00040800, 0x64BD, 0xBFEBFBFF}},
    // Blank-separated registers.
    {"CentaurHauls000067A_C5C_Ezra_CPUID.txt", 1, 0, 9, 0x80000002, {0x20414956, 0x61727A45, 0, 0}},
    // Blanks and a tab instead of the colon.
    {"CentaurHauls0000689_C5N_Ezra-T_CPUID.txt", 1, 0, 9, 0x80000005, {0, 0x08800880, 0x40040120, 0x40040120}},
    // No colon.
    {"AuthenticAMD0000612_K7_Argon_CPUID.txt", 1, 0, 9, 0x80000001, {0x712, 0, 0, 0xC0C1F9FF}},
    // Lower-case hex, Centaur leaves.
    {"CentaurHauls0000693_C5XL_Nehemiah_CPUID.txt", 1, 0, 11, 0xC0000001, {0, 0, 0, 0x1D}},
    // Leaf 7 listed twice without sub-leaf marks: the first is sub-leaf 0.
    {"GenuineIntel0000590_Clanton_03_CPUID.txt", 1, 0, 17, 7, {1, 0x80, 0, 0}},
    // A byte outside ASCII in the report text.
    {"AuthenticAMD0000662_K7_Palomino_CPUID.txt", 1, 1400, 11, 1, {0x662, 0, 0, 0x0383F9FF}},
    // Four blocks, clock after a model number.
    {"AuthenticAMD0100F42_K10_Deneb_CPUID.txt", 4, 3000, 34, 1, {0x00100F42, 0x00040800, 0x00802009, 0x178BFBFF}},
    // Two lines, no final newline.
    {"SiS_SiS_SiS_0000505_SiS550_CPUID.txt", 1, 0, 2, 1, {0x505, 0, 0, 0x00800111}},
};

// No name function here: file names contain dots and hyphens, which test names do not allow, and
// one file is listed twice. The cases are numbered instead.
INSTANTIATE_TEST_SUITE_P(Dump, CollectionFiles, ::testing::ValuesIn(kCollectionCases));

}  // namespace
}  // namespace qelv
