// The CPUID report: real processors from their dumps, and fake ones for
// the cases the dumps do not reach.
#include "cpureport/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "infotree/info_item.h"
#include "platform/cpuid_dump.h"
#include "platform/processor.h"
#include "platform/registry.h"
#include "support/dumps.h"
#include "support/fake_wmi.h"
#include "support/log_capture.h"
#include "support/tree_shape.h"

namespace {

using qelv::CpuidRegs;
using qelv::CpuidTable;
using qelv::ScopedProcessor;
using qelv_test::Child;
using qelv_test::ChildAt;
using qelv_test::Children;
using qelv_test::LoadDump;
using qelv_test::ScopedLogCapture;
using qelv_test::ScopedWmiService;
using qelv_test::Shape;
using qelv_test::Utf8;
using qelv_test::Utf8NamesOf;
using qelv_test::Utf8ShapeOf;
using qelv_test::VendorLeaf;

using Lines = std::vector<std::string>;

Lines LeafNames(const CInfoItem* dump) { return Utf8NamesOf(dump); }

// Every item of the report keeps the attribute word 0.
void ExpectAttributesZero(const CInfoItem* item) {
  // The recursion visits the whole tree below the item, and the name in the message tells which
  // node failed.
  EXPECT_EQ(item->m_dwAttribute, 0u) << item->m_strName.c_str();
  for (CInfoItem* c : Children(item)) ExpectAttributesZero(c);
}

// The log from the first line equal to `from` on.
Lines LinesFrom(const Lines& all, const std::string& from) {
  // The first match counts, and the result runs to the end of the log. If `from` was not logged,
  // the result is empty and the comparison with the expected lines fails.
  auto it = std::find(all.begin(), all.end(), from);
  return Lines(it, all.end());
}

// The unique_ptr takes over the tree, so the item pointers that the tests fetch from it may be
// used only while it lives. With 0 the root is "CPU Feature" and holds just the feature and leaf
// groups; with 1 the root carries the maker's name and the summary items come first.
std::unique_ptr<CInfoItem> Report(int withSummary) { return std::unique_ptr<CInfoItem>(GetCPUInfoCore(withSummary)); }

// ---------------------------------------------------------------- Intel

TEST(CpuidReport, PentiumProFeatureSubTree) {
  ScopedProcessor cpu(LoadDump("GenuineIntel0000617_P6_CPUID.txt"));
  auto root = Report(0);
  EXPECT_STREQ(root->m_strName, "CPU Feature");
  EXPECT_STREQ(root->m_strValue, "");
  EXPECT_EQ(Utf8ShapeOf(root.get()), (Shape{{"CPU Feature Flag", ""}, {"CPUID Functions", ""}}));

  CInfoItem* flags = ChildAt(root.get(), 0);
  // The 30 children include the raw EDX word of leaf 1, which stands first with the number as its
  // name, so the named flags start at index 1.
  EXPECT_EQ(flags->GetChildCount(), 30);
  EXPECT_STREQ(ChildAt(flags, 0)->m_strName, "0x0000FBFF");

  // The dump starts at leaf 2, because leaves 0 and 1 are already used for the vendor, the
  // signature and the flags. With a maximum of 2 that leaves a single entry.
  CInfoItem* dump = ChildAt(root.get(), 1);
  ASSERT_EQ(LeafNames(dump), (Lines{"CPUID Function 0x00000002"}));
  EXPECT_EQ(Utf8ShapeOf(ChildAt(dump, 0)),
            (Shape{{"EAX", "0x03020101"}, {"EBX", "0x00000000"}, {"ECX", "0x00000000"}, {"EDX", "0x06040A42"}}));
  ExpectAttributesZero(root.get());
}

TEST(CpuidReport, PentiumProFullReportAndItsLog) {
  ScopedProcessor cpu(LoadDump("GenuineIntel0000617_P6_CPUID.txt"));
  ScopedLogCapture log;
  auto root = Report(1);

  EXPECT_STREQ(root->m_strName, "Intel(R) x86 Based CPU");
  EXPECT_STREQ(root->m_strValue, "");
  // Shape compares names, values and order together. The CPUID item is type, family, model and
  // stepping, two digits each: 0x617 reads "00 - 06 - 01 - 07". The CPU name is maker, blank,
  // model name, blank, detail.
  EXPECT_EQ(Utf8ShapeOf(root.get()), (Shape{
                                         {"CPU数", "2"},
                                         {"CPU名", "Intel(R) Pentium(R) Pro 166/180/200 (Step 7/9) 256KB L2 Cache"},
                                         {"CPUクロック", "200 MHz"},
                                         {"CPUID", "00 - 06 - 01 - 07"},
                                         {"CPU Feature Flag", ""},
                                         {"CPUID Functions", ""},
                                     }));
  ExpectAttributesZero(root.get());

  // The log fixes the order of work: signature, name, maximum leaf, clock, leaf dump, then the
  // vendor sections. The last EXEC is the Transmeta test, which also runs for an Intel processor;
  // this one has no text to give at leaf 0x80000000, so the arrow is followed by nothing.
  EXPECT_EQ(log.lines(), (Lines{
                             "QELVCPU.DLL GetCPUInfoCore",
                             "CPUID 0-6-1-7 GenuineIntel 0000FBFF",
                             "  GET ALL CPU DATA",
                             "  GET CPU NAME",
                             "   CPU = Intel(R) Pentium(R) Pro 166/180/200 (Step 7/9) 256KB L2 Cache",
                             "  GET MAX CPUID COMMAND",
                             "   CPUID COMMAND < 0x00000002",
                             "  GET CPU CLOCK...",
                             "   CPU CLOCK = 200",
                             "  ENUM CPUID COMMAND",
                             "QELVCPU:   CPUID MAX = 0x00000002",
                             "QELVCPU:  CHECK EX CPUID FROM 00000002 TO 00000002",
                             "QELVCPU:  EXEC 0x00000002 - MAX 0x00000002",
                             "QELVCPU:  -> EAX:0x03020101 EBX:0x00000000 ECX:0x00000000 EDX:0x06040A42",
                             "QELVCPU:  FIN",
                             "  CHECK NON INTEL'S CPU COMMAND",
                             "QELVCPU:  EXEC 0x80000000",
                             "QELVCPU:  -> ",
                             "QELVCPU.DLL Exit:GetCPUInfoCore",
                         }));
}

TEST(CpuidReport, PentiumThreeWithSerialNumber) {
  ScopedProcessor cpu(LoadDump("GenuineIntel0000673_P3_Katmai_CPUID.txt"));
  auto root = Report(1);
  EXPECT_STREQ(root->m_strName, "Intel(R) x86 Based CPU");
  EXPECT_EQ(Utf8ShapeOf(root.get()),
            (Shape{
                {"CPU数", "1"},
                // The detail's own leading blank follows the joining one.
                {"CPU名", "Intel(R) Pentium(R) III or Pentium(R) III Xeon(TM)  512KB L2 Cache"},
                {"CPUクロック", "450 MHz"},
                {"CPUID", "00 - 06 - 07 - 03"},
                {"CPU Feature Flag", ""},
                {"CPUID Functions", ""},
            }));
  CInfoItem* flags = Child(root.get(), "CPU Feature Flag");
  EXPECT_STREQ(ChildAt(flags, 0)->m_strName, "0x0387F9FF");
  CInfoItem* serial = Child(flags, "Processor Serial Number");
  ASSERT_NE(serial, nullptr);
  // The serial number is put together from two leaves: leaf-1 EAX, then EDX and ECX of leaf 3. The
  // dump of leaf 3 checked below shows the same 0000D043 and 8EF18AEE.
  EXPECT_STREQ(serial->m_strValue, "00000673-0000D043-8EF18AEE");
  CInfoItem* dump = Child(root.get(), "CPUID Functions");
  // The maximum leaf here is 3, so the dump has two entries, one for each leaf from 2 up to the
  // maximum.
  EXPECT_EQ(LeafNames(dump), (Lines{"CPUID Function 0x00000002", "CPUID Function 0x00000003"}));
  EXPECT_EQ(Utf8ShapeOf(ChildAt(dump, 1)),
            (Shape{{"EAX", "0x00000000"}, {"EBX", "0x00000000"}, {"ECX", "0x8EF18AEE"}, {"EDX", "0x0000D043"}}));
}

// The number in the directive is the probe result: 1 is named as an 80386 and 2 as an 80486. The
// CPUID item stays in the summary, but its value says that the instruction is not supported.
TEST(CpuidReport, WithoutCpuidOnlyTheSummary) {
  struct Case {
    const char* directive;
    const char* name;
  } const cases[] = {
      {"# qelv: no-cpuid 1\n", "Intel(R) i80386 (or Compatible)"},
      {"# qelv: no-cpuid 2\n", "Intel(R) i80486 (or Compatible)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directive);
    CpuidTable t;
    std::string error;
    // The table comes from dump text and not from a fake built by hand, so the test also covers
    // how the parser handles the no-cpuid directive.
    ASSERT_TRUE(qelv::ParseCpuidDump(c.directive, &t, &error)) << error;
    ScopedProcessor cpu(t);
    ScopedLogCapture log;
    auto root = Report(1);
    EXPECT_STREQ(root->m_strName, "Intel(R) x86 Based CPU");
    EXPECT_EQ(Utf8ShapeOf(root.get()), (Shape{{"CPU数", "1"}, {"CPU名", c.name}, {"CPUID", "命令未サポート"}}));
    // No clock is measured and no leaf is dumped; the Transmeta test
    // reads nothing.
    EXPECT_EQ(LinesFrom(log.lines(), "  GET MAX CPUID COMMAND"),
              (Lines{"  GET MAX CPUID COMMAND", "  ENUM CPUID COMMAND", "  CHECK NON INTEL'S CPU COMMAND",
                     "QELVCPU:  EXEC 0x80000000", "QELVCPU:  -> ", "QELVCPU.DLL Exit:GetCPUInfoCore"}));

    // This second report must come after the log check above: the capture is still active, and the
    // expected lines run to the end of the log.
    auto feature = Report(0);
    EXPECT_STREQ(feature->m_strName, "CPU Feature");
    // The root is still returned when there is nothing to tell, so a caller gets an item without
    // children and not a null pointer.
    EXPECT_EQ(feature->GetChildCount(), 0);
  }
}

// The dump would start at leaf 2, above the maximum of 1. The group is then left out altogether
// and does not appear as an empty item, unlike the vendor groups tested further down.
TEST(CpuidReport, MaximumLeafOneHasNoLeafDump) {
  CpuidTable t;
  t.leaves[0] = VendorLeaf(1, "GenuineIntel");
  t.leaves[1] = CpuidRegs{0x543, 0, 0, 0x008001BF};
  ScopedProcessor cpu(t);
  auto root = Report(0);
  EXPECT_EQ(Utf8NamesOf(root.get()), (Lines{"CPU Feature Flag"}));
}

// The maximum leaf is whatever the processor claims, and 0xFFFFFFFF would ask for some four
// thousand million items. The dump stops after 256 leaves and logs the cut.
TEST(CpuidReport, HugeMaximumLeafIsCut) {
  CpuidTable t;
  t.leaves[0] = VendorLeaf(0xFFFFFFFF, "GenuineIntel");
  t.leaves[1] = CpuidRegs{0x6F6, 0, 0, 0x0000FBFF};
  ScopedProcessor cpu(t);
  ScopedLogCapture log;
  auto root = Report(0);
  CInfoItem* dump = Child(root.get(), "CPUID Functions");
  ASSERT_NE(dump, nullptr);
  // This has to be an ASSERT, because the next line takes the child at index 255. Counting from
  // leaf 2, that child is leaf 2 + 255 = 257, or 0x101.
  ASSERT_EQ(dump->GetChildCount(), 256);
  EXPECT_STREQ(ChildAt(dump, 255)->m_strName, "CPUID Function 0x00000101");
  EXPECT_NE(std::find(log.lines().begin(), log.lines().end(), "QELVCPU:  RANGE CUT AT 00000101 (256 LEAVES AT MOST)"),
            log.lines().end());
}

// The maker's model-data key can blank the maker name: the root name then
// starts with the blank of " x86 Based CPU", and the name item with the
// joining blanks.
TEST(CpuidReport, EmptyMakerNameFromModelData) {
  // The registry contents outlive a single test, so they are reset before the test, to start from
  // a known state, and after it, so that the names set here do not leak into later reports.
  qelv::registry::ResetForTest();
  std::string error;
  ASSERT_TRUE(
      qelv::registry::ApplyRegText("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halden\\HLWDATA]\r\n"
                                   "\"GenuineIntel\"=\"\"\r\n\"GenuineIntel 6 1 A\"=\"\"\r\n",
                                   "model.reg", &error))
      << error;
  {
    // The inner block ends the fake processor and the report before the registry is reset.
    ScopedProcessor cpu(LoadDump("GenuineIntel0000617_P6_CPUID.txt"));
    auto root = Report(1);
    EXPECT_STREQ(root->m_strName, " x86 Based CPU");
    // The check guards the access to index 1, the name item, which follows the CPU count.
    ASSERT_GE(root->GetChildCount(), 2);
    EXPECT_EQ(Utf8(ChildAt(root.get(), 1)->m_strValue), " Pentium(R) Pro ");
  }
  qelv::registry::ResetForTest();
}

// ---------------------------------------------------------------- AMD

TEST(CpuidReport, K6TwoWithoutExtendedDump) {
  // This processor has no leaf dump of either kind: its groups are the feature flags and the AMD
  // section. The raw dump of extended leaves starts at 0x80000006 for AMD, and the L2 and EPM
  // items, which come from leaves 0x80000006 and 0x80000007, are missing too.
  ScopedProcessor cpu(LoadDump("AuthenticAMD0000580_K6_Chomper_CPUID.txt"));
  auto root = Report(1);
  EXPECT_STREQ(root->m_strName, "Advanced Micro Devices x86 Based CPU");
  // The CPU name here comes from the report's own model names and not from the processor: the name
  // string it gives itself, "AMD-K6(tm) 3D processor", appears only in the AMD group. The Athlon
  // in the next test is shown under its own string.
  EXPECT_EQ(Utf8ShapeOf(root.get()), (Shape{
                                         {"CPU数", "1"},
                                         {"CPU名", "Advanced Micro Devices AMD-K6(TM)-2 (Model8)"},
                                         {"CPUクロック", "333 MHz"},
                                         {"CPUID", "00 - 05 - 08 - 00"},
                                         {"CPU Feature Flag", ""},
                                         {"AMD CPUID Functions", ""},
                                     }));
  CInfoItem* amd = Child(root.get(), "AMD CPUID Functions");
  EXPECT_EQ(Utf8ShapeOf(amd), (Shape{{"Extended Feature Flags", ""},
                                     {"Processor Name String", "AMD-K6(tm) 3D processor"},
                                     {"L1 Cache Information", ""}}));
  // The rows decode the raw word in the first one. In 0x808009BF bits 5, 11 and 31 are set, which
  // gives Yes for the model specific registers, SYSCALL and 3DNow!. Bits 15, 22 and 30 are clear,
  // which gives No for the integer move and the two AMD extensions.
  EXPECT_EQ(Utf8ShapeOf(ChildAt(amd, 0)), (Shape{
                                              {"0x808009BF", ""},
                                              {"K86 Family of Processors' Model Specific Register", "Yes"},
                                              {"SYSCALL and SYSRET Instructions", "Yes"},
                                              {"Integer Conditional Move Instruction", "No"},
                                              {"Floating-Point Conditional Move Instruction", "No"},
                                              {"3DNow! Instructions", "Yes"},
                                              {"AMD Multimedia Instruction Extensions", "No"},
                                              {"AMD 3DNow!(TM) Instruction Extensions", "No"},
                                          }));
  EXPECT_EQ(Utf8ShapeOf(ChildAt(amd, 2)), (Shape{{"L1 Instruction Cache Information", "0x20020220"},
                                                 {"L1 Data Cache Information", "0x20020220"},
                                                 {"TLB Information", "0x02800140"}}));
  ExpectAttributesZero(root.get());
}

TEST(CpuidReport, AthlonWithExtendedDumpBeforeTheVendorGroup) {
  ScopedProcessor cpu(LoadDump("AuthenticAMD0000662_K7_Palomino_CPUID.txt"));
  auto root = Report(1);
  // The name string is passed on byte for byte, so the control character 0x7F from the dump must
  // survive into the tree and the log. The question mark ends the hex escape, as it is no hex
  // digit.
  const std::string brand = "Athlon XP (Palomin\x7F?00+";
  // Order matters here: the raw dump of the extended leaves has to stand before the AMD group,
  // although the group's own leaves are read first, as the log test below shows.
  EXPECT_EQ(Utf8ShapeOf(root.get()), (Shape{
                                         {"CPU数", "1"},
                                         // An empty detail still gets its joining blank.
                                         {"CPU名", "Advanced Micro Devices " + brand + " "},
                                         {"CPUクロック", "1.40 GHz"},
                                         {"CPUID", "00 - 06 - 06 - 02"},
                                         {"CPU Feature Flag", ""},
                                         {"Extended CPUID Functions", ""},
                                         {"AMD CPUID Functions", ""},
                                     }));
  // For AMD the raw dump runs from 0x80000006 to the maximum, here 0x80000008. The leaves below it
  // are covered by items of the AMD group.
  EXPECT_EQ(LeafNames(Child(root.get(), "Extended CPUID Functions")),
            (Lines{"CPUID Function 0x80000006", "CPUID Function 0x80000007", "CPUID Function 0x80000008"}));
  CInfoItem* amd = Child(root.get(), "AMD CPUID Functions");
  // The L2 value is ECX of leaf 0x80000006, shown undecoded.
  EXPECT_EQ(Utf8ShapeOf(amd), (Shape{{"Extended Feature Flags", ""},
                                     {"Processor Name String", brand},
                                     {"L1 Cache Information", ""},
                                     {"L2 Cache Information", "0x01008140"},
                                     {"EPM Flags", ""}}));
  EXPECT_EQ(Utf8ShapeOf(ChildAt(amd, 0)), (Shape{
                                              {"0xC1C3F9FF", ""},
                                              {"K86 Family of Processors' Model Specific Register", "Yes"},
                                              {"SYSCALL and SYSRET Instructions", "Yes"},
                                              {"Integer Conditional Move Instruction", "Yes"},
                                              {"Floating-Point Conditional Move Instruction", "Yes"},
                                              {"3DNow! Instructions", "Yes"},
                                              {"AMD Multimedia Instruction Extensions", "Yes"},
                                              {"AMD 3DNow!(TM) Instruction Extensions", "Yes"},
                                          }));
  // The three words are registers of leaf 0x80000005, and the TLB word is its EBX. EAX, here
  // 0x0408FF08, gets no item and can be seen only in the log.
  EXPECT_EQ(Utf8ShapeOf(ChildAt(amd, 2)), (Shape{{"L1 Instruction Cache Information", "0x40020140"},
                                                 {"L1 Data Cache Information", "0x40020140"},
                                                 {"TLB Information", "0xFF20FF10"}}));
  // Leaf 0x80000007 gives EDX 1 for this processor. That lowest bit belongs to neither row, so
  // both read No although the word is not zero.
  EXPECT_EQ(Utf8ShapeOf(ChildAt(amd, 4)), (Shape{{"Bus Divisor Control", "No"}, {"Voltage ID Control", "No"}}));
}

TEST(CpuidReport, AthlonSectionLog) {
  ScopedProcessor cpu(LoadDump("AuthenticAMD0000662_K7_Palomino_CPUID.txt"));
  ScopedLogCapture log;
  auto root = Report(0);
  // Leaves 0x80000006 and 0x80000007 are run twice, first for the items of the AMD group and again
  // for the raw dump up to 0x80000008. Then the Transmeta test reads leaf 0x80000000 once more as
  // text: EBX 0x68747541 is "Auth", EDX "enti" and ECX "cAMD".
  EXPECT_EQ(LinesFrom(log.lines(), "  CHECK NON INTEL'S CPU COMMAND"),
            (Lines{
                "  CHECK NON INTEL'S CPU COMMAND",
                "QELVCPU:  GET AMD/CYRIX SPECIFICATION REGISTER",
                "QELVCPU:  EXEC 0x80000000",
                "QELVCPU:  -> EAX:0x80000008 EBX:0x68747541 ECX:0x444D4163 EDX:0x69746E65",
                "   AMD/CYRIX MAX CPUID COMMAND < 0x80000008",
                "QELVCPU:  EXEC 0x80000001",
                "QELVCPU:  -> EAX:0x00000762 EBX:0x00000000 ECX:0x00000000 EDX:0xC1C3F9FF",
                "    AMD CPUID COMMAND",
                "    AMD CPUID COMMAND - END",
                "QELVCPU:  EXEC 0x80000002",
                "QELVCPU:  EXEC 0x80000003",
                "QELVCPU:  EXEC 0x80000004",
                "QELVCPU:  -> Athlon XP (Palomin\x7F?00+",
                "    GENERIC 0x80000005 CPUID COMMAND",
                "QELVCPU:  EXEC 0x80000005",
                "QELVCPU:  -> EAX:0x0408FF08 EBX:0xFF20FF10 ECX:0x40020140 EDX:0x40020140",
                "    GENERIC 0x80000006 CPUID COMMAND",
                "QELVCPU:  EXEC 0x80000006",
                "QELVCPU:  -> EAX:0x00000000 EBX:0x41004100 ECX:0x01008140 EDX:0x00000000",
                "    GENERIC 0x80000007 CPUID COMMAND",
                "QELVCPU:  EXEC 0x80000007",
                "QELVCPU:  -> EAX:0x00000000 EBX:0x00000000 ECX:0x00000000 EDX:0x00000001",
                "QELVCPU:  CHECK EX CPUID FROM 80000006 TO 80000008",
                "QELVCPU:  EXEC 0x80000006",
                "QELVCPU:  -> EAX:0x00000000 EBX:0x41004100 ECX:0x01008140 EDX:0x00000000",
                "QELVCPU:  EXEC 0x80000007",
                "QELVCPU:  -> EAX:0x00000000 EBX:0x00000000 ECX:0x00000000 EDX:0x00000001",
                "QELVCPU:  EXEC 0x80000008",
                "QELVCPU:  -> EAX:0x00002022 EBX:0x00000000 ECX:0x00000000 EDX:0x00000000",
                "QELVCPU:  FIN",
                "QELVCPU:  EXEC 0x80000000",
                "QELVCPU:  -> AuthenticAMD",
                "QELVCPU.DLL Exit:GetCPUInfoCore",
            }));
}

// The caller picks how far the extended leaves go and adds the ones it needs; a leaf that is not
// in the table answers with zeros. The basic maximum of 1 keeps "CPUID Functions" out of these
// reports.
CpuidTable FakeAmd(uint32_t maxExtended) {
  CpuidTable t;
  t.leaves[0] = VendorLeaf(1, "AuthenticAMD");
  t.leaves[1] = CpuidRegs{0x662, 0, 0, 0x0383F9FF};
  t.leaves[0x80000000] = CpuidRegs{maxExtended, 0, 0, 0};
  return t;
}

// A maximum of 0x80000000 means that no leaf follows it. The AMD group depends on the vendor text
// of leaf 0 and is therefore added even when nothing can be put in it.
TEST(CpuidReport, AmdWithoutExtendedLeavesGetsAnEmptyGroup) {
  ScopedProcessor cpu(FakeAmd(0x80000000));
  auto root = Report(0);
  EXPECT_EQ(Utf8ShapeOf(root.get()), (Shape{{"CPU Feature Flag", ""}, {"AMD CPUID Functions", ""}}));
  EXPECT_EQ(Child(root.get(), "AMD CPUID Functions")->GetChildCount(), 0);
}

TEST(CpuidReport, AmdRawWordStandsInTheName) {
  CpuidTable t = FakeAmd(0x80000001);
  // Bit 31 alone is set, so exactly one row may say Yes. It is also the sign bit, which shows that
  // the word is printed as an unsigned number.
  t.leaves[0x80000001] = CpuidRegs{0, 0, 0, 0x80000000};
  ScopedProcessor cpu(t);
  auto root = Report(0);
  CInfoItem* amd = Child(root.get(), "AMD CPUID Functions");
  // With a maximum of 0x80000001 the group ends after the flags: the name string needs leaves up
  // to 0x80000004 and the cache item needs 0x80000005.
  ASSERT_EQ(Utf8NamesOf(amd), (Lines{"Extended Feature Flags"}));
  EXPECT_EQ(Utf8ShapeOf(ChildAt(amd, 0)), (Shape{
                                              {"0x80000000", ""},
                                              {"K86 Family of Processors' Model Specific Register", "No"},
                                              {"SYSCALL and SYSRET Instructions", "No"},
                                              {"Integer Conditional Move Instruction", "No"},
                                              {"Floating-Point Conditional Move Instruction", "No"},
                                              {"3DNow! Instructions", "Yes"},
                                              {"AMD Multimedia Instruction Extensions", "No"},
                                              {"AMD 3DNow!(TM) Instruction Extensions", "No"},
                                          }));
}

TEST(CpuidReport, NameStringKeepsLeadingSpaces) {
  CpuidTable t = FakeAmd(0x80000004);
  // "    AMD Athlon(tm)" over the twelve registers, the rest zeros.
  t.leaves[0x80000002] = CpuidRegs{0x20202020, 0x20444D41, 0x6C687441, 0x74286E6F};
  // The low bytes are "m" and ")", and the zero byte after them ends the text. Within each leaf
  // the registers are read EAX, EBX, ECX, EDX, unlike the vendor text. Leaf 0x80000004 is not in
  // the table and adds zeros.
  t.leaves[0x80000003] = CpuidRegs{0x00296D, 0, 0, 0};
  ScopedProcessor cpu(t);
  auto root = Report(0);
  CInfoItem* amd = Child(root.get(), "AMD CPUID Functions");
  // Four blanks stand in front because EAX of leaf 0x80000002 is 0x20202020; the report must not
  // trim them.
  EXPECT_STREQ(Child(amd, "Processor Name String")->m_strValue, "    AMD Athlon(tm)");
}

// ---------------------------------------------------------------- Cyrix

TEST(CpuidReport, CyrixMiiGetsAnEmptyGroup) {
  // 300 MHz: a clock the rounding table holds, so the measurement's last
  // digit cannot show.
  ScopedProcessor cpu(LoadDump("CyrixInstead0000601_MII_CPUID.txt"));
  auto root = Report(1);
  EXPECT_STREQ(root->m_strName, "Cyrix x86 Based CPU");
  EXPECT_EQ(Utf8ShapeOf(root.get()), (Shape{
                                         {"CPU数", "1"},
                                         {"CPU名", "Cyrix 6x86MX/MII "},
                                         {"CPUクロック", "300 MHz"},
                                         {"CPUID", "00 - 06 - 00 - 01"},
                                         {"CPU Feature Flag", ""},
                                         {"Cyrix CPUID Functions", ""},
                                     }));
  // As with AMD, the group is present for the vendor's sake and may have no children.
  EXPECT_EQ(Child(root.get(), "Cyrix CPUID Functions")->GetChildCount(), 0);
}

TEST(CpuidReport, CyrixMediaGxmThroughLeaf80000005) {
  ScopedProcessor cpu(LoadDump("CyrixInstead0000540_MediaGXm_CPUID.txt"));
  auto root = Report(0);
  // The maximum extended leaf is too low for a raw dump, which for Cyrix, as for AMD, starts above
  // the leaves that the group itself covers.
  EXPECT_EQ(Utf8NamesOf(root.get()), (Lines{"CPU Feature Flag", "CPUID Functions", "Cyrix CPUID Functions"}));
  CInfoItem* cyrix = Child(root.get(), "Cyrix CPUID Functions");
  EXPECT_EQ(Utf8ShapeOf(cyrix), (Shape{{"Extended Feature Flags", ""},
                                       {"Processor Name String", "Cyrix MediaGXtm MMXtm Enhanced"},
                                       {"L1 Cache Information", ""}}));
  // Cyrix has its own list of rows, without 3DNow!, for the same leaf 0x80000001. In 0x01818131
  // bits 5 and 15 are set and bit 11 is clear, hence Yes for the model specific register and the
  // integer move but No for SYSCALL.
  EXPECT_EQ(Utf8ShapeOf(ChildAt(cyrix, 0)), (Shape{
                                                {"0x01818131", ""},
                                                {"Cyrix Model Specific Register", "Yes"},
                                                {"SYSCALL and SYSRET Instructions", "No"},
                                                {"Integer Conditional Move Instruction", "Yes"},
                                                {"Floating-Point Conditional Move Instruction", "Yes"},
                                                {"6x86MX Multimedia Extensions", "Yes"},
                                            }));
  // Cyrix gives one L1 word for the whole cache, where the AMD group has separate words for
  // instructions and data.
  EXPECT_EQ(Utf8ShapeOf(ChildAt(cyrix, 2)),
            (Shape{{"L1 Cache Information", "0x00000080"}, {"TLB Information", "0x00007001"}}));
}

// Leaves 0x80000006 and 0x80000007 go through the code shared with AMD and are logged, but the
// Cyrix group gets no L2 or EPM item from them. The values set here would show if it did.
TEST(CpuidReport, CyrixReadsLeaves6And7WithoutItems) {
  CpuidTable t;
  t.leaves[0] = VendorLeaf(1, "CyrixInstead");
  t.leaves[1] = CpuidRegs{0x600, 0, 0, 0x0080A135};
  t.leaves[0x80000000] = CpuidRegs{0x80000008, 0, 0, 0};
  t.leaves[0x80000006] = CpuidRegs{0, 0, 0x01008140, 0};
  t.leaves[0x80000007] = CpuidRegs{0, 0, 0, 0x6};
  ScopedProcessor cpu(t);
  ScopedLogCapture log;
  auto root = Report(0);
  EXPECT_EQ(Utf8NamesOf(root.get()), (Lines{"CPU Feature Flag", "Extended CPUID Functions", "Cyrix CPUID Functions"}));
  // Leaves 0x80000001 to 0x80000005 are not in the table and read as zeros, yet their items exist:
  // the maximum leaf decides which items are made, not what the leaves hold.
  EXPECT_EQ(Utf8NamesOf(Child(root.get(), "Cyrix CPUID Functions")),
            (Lines{"Extended Feature Flags", "Processor Name String", "L1 Cache Information"}));
  const Lines& lines = log.lines();
  // The two GENERIC lines show that the vendor section itself read the leaves. The register line
  // with EDX 6 may also come from the raw dump, which runs leaf 0x80000007 again.
  for (const char* line : {"    CYRIX CPUID COMMAND", "    CYRIX CPUID COMMAND - END",
                           "    GENERIC 0x80000006 CPUID COMMAND", "    GENERIC 0x80000007 CPUID COMMAND",
                           "QELVCPU:  -> EAX:0x00000000 EBX:0x00000000 ECX:0x00000000 EDX:0x00000006"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
}

// ---------------------------------------------------------------- Transmeta

TEST(CpuidReport, CrusoeReport) {
  ScopedProcessor cpu(LoadDump("GenuineTMx860000543_Crusoe_CPUID.txt"));
  auto root = Report(1);
  EXPECT_STREQ(root->m_strName, "Transmeta x86 Based CPU");
  // The CPU name is the maker name followed by the processor's own name string, which begins with
  // the maker too, so "Transmeta" appears twice.
  EXPECT_EQ(Utf8ShapeOf(root.get()), (Shape{
                                         {"CPU数", "1"},
                                         {"CPU名", "Transmeta Transmeta(tm) Crusoe(tm) Processor TM5800 "},
                                         {"CPUクロック", "1.00 GHz"},
                                         {"CPUID", "00 - 05 - 04 - 03"},
                                         {"CPU Feature Flag", ""},
                                         {"CPUID Functions", ""},
                                         {"CPUID Functions", ""},
                                         {"Transmeta CPUID Functions", ""},
                                     }));
  // Two groups bear the name "CPUID Functions", one for the basic leaves and one for the extended
  // ones. They are fetched by position, since a name cannot tell them apart. The extended dump
  // starts at 0x80000005 here, one leaf earlier than for AMD, because the Transmeta group covers
  // leaves only up to 0x80000004.
  EXPECT_EQ(LeafNames(ChildAt(root.get(), 5)), (Lines{"CPUID Function 0x00000002", "CPUID Function 0x00000003"}));
  EXPECT_EQ(LeafNames(ChildAt(root.get(), 6)), (Lines{"CPUID Function 0x80000005", "CPUID Function 0x80000006"}));

  CInfoItem* tm = Child(root.get(), "Transmeta CPUID Functions");
  EXPECT_EQ(Utf8ShapeOf(tm), (Shape{
                                 {"Extended Feature Flags", ""},
                                 {"Processor Name String", "Transmeta(tm) Crusoe(tm) Processor TM5800"},
                                 {"Revision ID", "1.5.0.2-1000"},
                                 {"Feature Flags", ""},
                                 {"Processor Core Frequency", "1000MHz"},
                                 {"Current Processor Core Frequency", "1000MHz"},
                                 {"Current Processor Core Voltage", "1400mV"},
                                 {"Current Performance Percentage ", "100%"},
                                 {"Code Morphing Software Revision", "4.4.3.10-184"},
                                 {"Information String", "20030618 15:27 official release 4.4.3#1"},
                             }));
  EXPECT_EQ(
      Utf8ShapeOf(ChildAt(tm, 0)),
      (Shape{{"0x0081813F", ""}, {"Model Specific Register", "Yes"}, {"Integer Conditional Move Instruction", "Yes"}}));
  // These rows come from EDX of leaf 0x80860001, here 0x1CE: bit 0 is clear, so no recovery, and
  // bit 1 is set, so LongRun is supported.
  EXPECT_EQ(Utf8ShapeOf(ChildAt(tm, 3)), (Shape{{"Recovery Active", "No"},
                                                {"LongRun(TM) supported", "Yes"},
                                                {"Persistent Translation supported", "Yes"}}));
  ExpectAttributesZero(root.get());
}

TEST(CpuidReport, CrusoeSectionLog) {
  ScopedProcessor cpu(LoadDump("GenuineTMx860000543_Crusoe_CPUID.txt"));
  ScopedLogCapture log;
  auto root = Report(0);
  // Leaf 0x80000000 is run twice, first as text to decide whether the section applies and then for
  // the maximum leaf. The raw dump of the extended leaves falls between the two leaf ranges, and
  // leaf 0x80860007 is read before 0x80860002, which is why the current clock values precede the
  // software revision in the tree.
  EXPECT_EQ(LinesFrom(log.lines(), "  CHECK NON INTEL'S CPU COMMAND"),
            (Lines{
                "  CHECK NON INTEL'S CPU COMMAND",
                "QELVCPU:  EXEC 0x80000000",
                // Leaf 0x80000000 read in the register order of the vendor text.
                "QELVCPU:  -> TransmetaCPU",
                "QELVCPU:  GET TRANSMETA SPECIFICATION REGISTER",
                "QELVCPU:  EXEC 0x80000000",
                "QELVCPU:  -> EAX:0x80000006 EBX:0x6E617254 ECX:0x55504361 EDX:0x74656D73",
                "    TRANSMETA 0x80000001 CPUID COMMAND",
                "QELVCPU:  EXEC 0x80000001",
                "QELVCPU:  -> EAX:0x00000543 EBX:0x00000000 ECX:0x00000000 EDX:0x0081813F",
                "    TRANSMETA 0x80000002-4 CPUID COMMAND",
                "QELVCPU:  EXEC 0x80000002",
                "QELVCPU:  EXEC 0x80000003",
                "QELVCPU:  EXEC 0x80000004",
                "QELVCPU:  -> Transmeta(tm) Crusoe(tm) Processor TM5800",
                "QELVCPU:  CHECK EX CPUID FROM 80000005 TO 80000006",
                "QELVCPU:  EXEC 0x80000005",
                "QELVCPU:  -> EAX:0x00000000 EBX:0x04FF04FF ECX:0x40100120 EDX:0x40080140",
                "QELVCPU:  EXEC 0x80000006",
                "QELVCPU:  -> EAX:0x00000000 EBX:0x00000000 ECX:0x02004180 EDX:0x00000000",
                "QELVCPU:  FIN",
                "    TRANSMETA 0x80860000 CPUID COMMAND",
                "QELVCPU:  EXEC 0x80860000",
                "    TRANSMETA 0x80860001 CPUID COMMAND",
                "QELVCPU:  EXEC 0x80860001",
                "QELVCPU:  -> EAX:0x00000543 EBX:0x01050002 ECX:0x000003E8 EDX:0x000001CE",
                "    TRANSMETA 0x80860007 CPUID COMMAND",
                "QELVCPU:  EXEC 0x80860007",
                "QELVCPU:  -> EAX:0x000003E8 EBX:0x00000578 ECX:0x00000064 EDX:0x000048CB",
                "    TRANSMETA 0x80860002 CPUID COMMAND",
                "QELVCPU:  EXEC 0x80860002",
                "QELVCPU:  -> EAX:0x00000000 EBX:0x0404030A ECX:0x000000B8 EDX:0x00000000",
                "    TRANSMETA 0x80860003-6 CPUID COMMAND",
                "QELVCPU:  EXEC 0x80860003",
                "QELVCPU:  EXEC 0x80860004",
                "QELVCPU:  EXEC 0x80860005",
                "QELVCPU:  EXEC 0x80860006",
                "QELVCPU:  -> 20030618 15:27 official release 4.4.3#1",
                "QELVCPU.DLL Exit:GetCPUInfoCore",
            }));
}

// Which processors get the Transmeta section: the leaf-0x80000000 text is
// read EBX, EDX, ECX, as a Crusoe spells "TransmetaCPU" there.
TEST(CpuidReport, TransmetaTest) {
  // `what` labels the case in a failure, `vendor` goes into leaf 0, `extended` replaces leaf
  // 0x80000000, and `section` says whether the Transmeta group must appear. Either the leaf-0
  // vendor or the text at leaf 0x80000000 can be the reason for the group.
  struct Case {
    const char* what;
    const char* vendor;
    CpuidRegs extended;
    bool section;
  } const cases[] = {
      {"leaf-0 vendor TransmetaCPU", "TransmetaCPU", VendorLeaf(0x80000006, "TransmetaCPU"), true},
      {"GenuineTMx86 with another leaf-0x80000000 text", "GenuineTMx86", VendorLeaf(0x80000006, "GenuineTMx86"), true},
      {"GenuineTMx86 without extended leaves", "GenuineTMx86", CpuidRegs{}, true},
      // "Tran" "smet" "aCPU" in EBX, ECX, EDX reads "TranaCPUsmet".
      {"TransmetaCPU in EBX, ECX, EDX", "GenuineIntel", CpuidRegs{0x80000004, 0x6E617254, 0x74656D73, 0x55504361},
       false},
      {"AuthenticAMD", "AuthenticAMD", VendorLeaf(0x80000006, "AuthenticAMD"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts again from the real Crusoe dump and changes two leaves, so a missing
    // section can be put down to the vendor test and not to missing Transmeta leaves.
    CpuidTable t = LoadDump("GenuineTMx860000543_Crusoe_CPUID.txt");
    t.leaves[0] = VendorLeaf(3, c.vendor);
    t.leaves[0x80000000] = c.extended;
    ScopedProcessor cpu(t);
    auto root = Report(0);
    EXPECT_EQ(Child(root.get(), "Transmeta CPUID Functions") != nullptr, c.section);
  }
}

// Only EAX of the two maximum leaves is replaced, so the vendor text beside it and the values of
// the Crusoe's other leaves stay real. Leaf 0 claims a maximum of 1, which removes the dump of
// basic leaves from the root.
CpuidTable FakeTransmeta(uint32_t maxExtended, uint32_t maxTransmeta) {
  CpuidTable t = LoadDump("GenuineTMx860000543_Crusoe_CPUID.txt");
  t.leaves[0] = VendorLeaf(1, "GenuineTMx86");
  t.leaves[0x80000000].eax = maxExtended;
  t.leaves[0x80860000].eax = maxTransmeta;
  return t;
}

TEST(CpuidReport, TransmetaItemsFollowTheMaximumLeaves) {
  // Each row raises one or both maximum leaves and lists what is added. Leaf 0x80860001 brings the
  // revision, flags and frequency, 0x80860006 the software revision and information string, and
  // 0x80860007 puts the three current values in front of those two. Leaves above 0x80860007 have
  // no items of their own and get a raw dump.
  struct Case {
    uint32_t maxExtended, maxTransmeta;
    Lines root, group;
  } const cases[] = {
      {0x80000000, 0x80860000, {"CPU Feature Flag", "Transmeta CPUID Functions"}, {}},
      {0x80000004,
       0x80860001,
       {"CPU Feature Flag", "Transmeta CPUID Functions"},
       {"Extended Feature Flags", "Processor Name String", "Revision ID", "Feature Flags", "Processor Core Frequency"}},
      {0x80000004,
       0x80860006,
       {"CPU Feature Flag", "Transmeta CPUID Functions"},
       {"Extended Feature Flags", "Processor Name String", "Revision ID", "Feature Flags", "Processor Core Frequency",
        "Code Morphing Software Revision", "Information String"}},
      {0x80000004,
       0x80860007,
       {"CPU Feature Flag", "Transmeta CPUID Functions"},
       {"Extended Feature Flags", "Processor Name String", "Revision ID", "Feature Flags", "Processor Core Frequency",
        "Current Processor Core Frequency", "Current Processor Core Voltage", "Current Performance Percentage ",
        "Code Morphing Software Revision", "Information String"}},
      {0x80000005,
       0x80860009,
       {"CPU Feature Flag", "CPUID Functions", "Transmeta Extended CPUID Functions", "Transmeta CPUID Functions"},
       {"Extended Feature Flags", "Processor Name String", "Revision ID", "Feature Flags", "Processor Core Frequency",
        "Current Processor Core Frequency", "Current Processor Core Voltage", "Current Performance Percentage ",
        "Code Morphing Software Revision", "Information String"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.maxExtended << " " << c.maxTransmeta);
    ScopedProcessor cpu(FakeTransmeta(c.maxExtended, c.maxTransmeta));
    auto root = Report(0);
    EXPECT_EQ(Utf8NamesOf(root.get()), c.root);
    EXPECT_EQ(Utf8NamesOf(Child(root.get(), "Transmeta CPUID Functions")), c.group);
    // The raw dump exists only in the last case, where the maximum of 0x80860009 leaves 8 and 9 to
    // be listed. There "CPUID Functions" is a unique name, as the basic leaves are not dumped, so
    // a lookup by name is enough.
    if (CInfoItem* dump = Child(root.get(), "Transmeta Extended CPUID Functions")) {
      EXPECT_EQ(LeafNames(dump), (Lines{"CPUID Function 0x80860008", "CPUID Function 0x80860009"}));
      EXPECT_EQ(LeafNames(Child(root.get(), "CPUID Functions")), (Lines{"CPUID Function 0x80000005"}));
    }
  }
}

TEST(CpuidReport, TransmetaValues) {
  CpuidTable t = FakeTransmeta(0x80000004, 0x80860007);
  t.leaves[0x80860001] = CpuidRegs{0, 0x01020304, 700, 2};
  t.leaves[0x80860007] = CpuidRegs{600, 1250, 85, 0};
  // Bytes and words at their limits: 0xFF must print as 255 and 0xFFFFFFFF as 4294967295, so
  // neither may be treated as signed.
  t.leaves[0x80860002] = CpuidRegs{0, 0xFF00FF01, 0xFFFFFFFF, 0};
  ScopedProcessor cpu(t);
  auto root = Report(0);
  CInfoItem* tm = Child(root.get(), "Transmeta CPUID Functions");
  EXPECT_STREQ(Child(tm, "Revision ID")->m_strValue, "1.2.3.4-700");
  EXPECT_STREQ(Child(tm, "Processor Core Frequency")->m_strValue, "700MHz");
  EXPECT_EQ(
      Utf8ShapeOf(Child(tm, "Feature Flags")),
      (Shape{{"Recovery Active", "No"}, {"LongRun(TM) supported", "Yes"}, {"Persistent Translation supported", "No"}}));
  EXPECT_STREQ(Child(tm, "Current Processor Core Frequency")->m_strValue, "600MHz");
  EXPECT_STREQ(Child(tm, "Current Processor Core Voltage")->m_strValue, "1250mV");
  // The item's name ends in a blank, which is part of the lookup key and must be kept here and in
  // the other tests.
  EXPECT_STREQ(Child(tm, "Current Performance Percentage ")->m_strValue, "85%");
  EXPECT_STREQ(Child(tm, "Code Morphing Software Revision")->m_strValue, "255.0.255.1-4294967295");
}

TEST(CpuidReport, TransmetaPercentageIsSigned) {
  CpuidTable t = FakeTransmeta(0x80000004, 0x80860007);
  // 0xFFFFFFFB is -5 as a signed 32-bit number. The percentage is printed signed, whereas the
  // revision word in the test above is printed unsigned.
  t.leaves[0x80860007] = CpuidRegs{600, 1250, 0xFFFFFFFB, 0};
  ScopedProcessor cpu(t);
  auto root = Report(0);
  EXPECT_STREQ(Child(Child(root.get(), "Transmeta CPUID Functions"), "Current Performance Percentage ")->m_strValue,
               "-5%");
}

// ---------------------------------------------------------------- clock

CpuidTable FakeIntel(DWORD features, unsigned clock_mhz) {
  // The clock_mhz field stands for what a measurement would find, and bit 28 of the feature word
  // decides whether WMI is asked before measuring. Keeping the two sources at different values
  // lets a test tell which one was used.
  CpuidTable t;
  t.leaves[0] = VendorLeaf(1, "GenuineIntel");
  t.leaves[1] = CpuidRegs{0xF29, 0x00020800, 0, features};
  t.clock_mhz = clock_mhz;
  return t;
}

std::string ClockValue(const CInfoItem* root) {
  // The clock is the third item, after the CPU count and the name. A shorter summary gives an
  // empty string, so the comparison fails instead of reading past the end.
  const std::vector<CInfoItem*> c = Children(root);
  return c.size() > 2 ? Utf8(c[2]->m_strValue) : std::string();
}

TEST(CpuidReport, HyperThreadingProcessorsTakeTheClockFromWmi) {
  // The text from WMI may come with or without quotation marks. From 1000 MHz on the clock is
  // shown in GHz with two decimals. 2394 reads 2.40 and not 2.39, so it is rounded to a usual
  // clock first, while 1010 stays 1.01.
  struct Case {
    const char* wmi;
    const char* shown;
  } const cases[] = {
      {"2394", "2.40 GHz"}, {"\"2394\"", "2.40 GHz"}, {"990", "990 MHz"},
      {"1000", "1.00 GHz"}, {"1010", "1.01 GHz"},     {"450", "450 MHz"},
  };
  // The measured clock would read 233 MHz.
  ScopedProcessor cpu(FakeIntel(0xBFEBFBFF, 233));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wmi);
    // A new service is set up for each case, so the call count below covers one report and shows
    // that the report asks just once.
    ScopedWmiService wmi(qelv_test::ProcessorAnswer({c.wmi}));
    auto root = Report(1);
    EXPECT_EQ(ClockValue(root.get()), c.shown);
    EXPECT_EQ(wmi.calls(), 1);
  }
}

TEST(CpuidReport, ClockIsMeasuredWhenWmiHasNone) {
  ScopedProcessor cpu(FakeIntel(0xBFEBFBFF, 233));
  // An answer of "0" counts as no clock. WMI is still asked once, and then the measured 233 MHz is
  // shown.
  ScopedWmiService wmi(qelv_test::ProcessorAnswer({"0"}));
  auto root = Report(1);
  EXPECT_EQ(wmi.calls(), 1);
  EXPECT_EQ(ClockValue(root.get()), "233 MHz");
}

TEST(CpuidReport, WithoutHyperThreadingWmiIsNotAsked) {
  ScopedProcessor cpu(FakeIntel(0xAFEBFBFF, 233));  // bit 28 clear
  // The service has an answer ready, so a report that asked it by mistake would show 2.40 GHz and
  // a call count of 1.
  ScopedWmiService wmi(qelv_test::ProcessorAnswer({"2394"}));
  auto root = Report(1);
  EXPECT_EQ(wmi.calls(), 0);
  EXPECT_EQ(ClockValue(root.get()), "233 MHz");
}

}  // namespace
