// Raw leaf groups: shape, order, log lines and the cap on long ranges.
#include "cpuid/leaf_dump.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "infotree/info_item.h"
#include "platform/processor.h"
#include "support/log_capture.h"
#include "support/tree_shape.h"

namespace {

using qelv::CpuidRegs;
using qelv::CpuidTable;
using qelv::ScopedProcessor;
using qelv_test::Children;
using qelv_test::NamesOf;
using qelv_test::ScopedLogCapture;

// Every leaf answers its own number in EAX and fixed marks in the others,
// so a group shows which leaf each child came from.
CpuidTable NumberedLeaves(uint32_t first, uint32_t count) {
  CpuidTable t;
  t.leaves[0] = CpuidRegs{2, 0x756E6547, 0x6C65746E, 0x49656E69};
  t.leaves[1] = CpuidRegs{0x617, 0, 0, 0xFBFF};
  // The marks rise with i: with first 0x80000006, leaf 0x80000007 answers 0x80000007, 0xB1, 0xC1,
  // 0xD1. A count of 0 leaves only leaves 0 and 1, for tests that fill leaf 2 themselves.
  for (uint32_t i = 0; i < count; ++i) t.leaves[first + i] = CpuidRegs{first + i, 0xB0 + i, 0xC0 + i, 0xD0 + i};
  return t;
}

// Both ends are inclusive. leaves needs one name per leaf, because its size also decides how many
// leaves the simulated processor is given.
struct RangeCase {
  uint32_t first, last;
  std::vector<std::string> leaves;
};

TEST(LeafDump, OneChildPerLeafInAscendingOrder) {
  const RangeCase cases[] = {
      {2, 2, {"CPUID Function 0x00000002"}},
      {2,
       5,
       {"CPUID Function 0x00000002", "CPUID Function 0x00000003", "CPUID Function 0x00000004",
        "CPUID Function 0x00000005"}},
      {0x80000006, 0x80000008, {"CPUID Function 0x80000006", "CPUID Function 0x80000007", "CPUID Function 0x80000008"}},
      {0xFFFFFFFF, 0xFFFFFFFF, {"CPUID Function 0xFFFFFFFF"}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.first);
    // The processor has to be in place before BuildLeafDump runs, since the dump reads its
    // registers from it.
    ScopedProcessor cpu(NumberedLeaves(c.first, static_cast<uint32_t>(c.leaves.size())));
    std::unique_ptr<CInfoItem> group(BuildLeafDump("Group", c.first, c.last, LeafDumpLog::kExtended));
    EXPECT_STREQ(group->m_strName, "Group");
    EXPECT_STREQ(group->m_strValue, "");
    EXPECT_EQ(NamesOf(group.get()), c.leaves);
    uint32_t leaf = c.first;
    for (CInfoItem* child : Children(group.get())) {
      EXPECT_STREQ(child->m_strValue, "");
      EXPECT_EQ(child->m_dwAttribute, 0u);
      // An ASSERT, because regs is indexed up to 3 below.
      ASSERT_EQ(NamesOf(child), (std::vector<std::string>{"EAX", "EBX", "ECX", "EDX"}));
      const std::vector<CInfoItem*> regs = Children(child);
      // Index of the leaf within the range, which selects its marks: in the range 2 to 5, leaf 4
      // has i = 2 and must show EBX as 0x000000B2.
      uint32_t i = leaf - c.first;
      CString want[4];
      want[0].Format("0x%08X", leaf);
      want[1].Format("0x%08X", 0xB0 + i);
      want[2].Format("0x%08X", 0xC0 + i);
      want[3].Format("0x%08X", 0xD0 + i);
      for (int r = 0; r < 4; ++r) {
        EXPECT_STREQ(regs[r]->m_strValue, want[r]);
        EXPECT_EQ(regs[r]->m_children.GetCount(), 0);
      }
      // For the case at 0xFFFFFFFF this wraps to 0, harmlessly: that group has one child, so the
      // loop ends here.
      ++leaf;
    }
  }
}

TEST(LeafDump, RegisterValuesAreEightUpperCaseDigits) {
  CpuidTable t = NumberedLeaves(2, 0);
  // 0xabcdef covers both padding and letter case: it must come out as 0x00ABCDEF.
  t.leaves[2] = CpuidRegs{0x03020101, 0, 0xabcdef, 0x06040A42};
  ScopedProcessor cpu(t);
  std::unique_ptr<CInfoItem> group(BuildLeafDump("CPUID Functions", 2, 2, LeafDumpLog::kStandard));
  const std::vector<CInfoItem*> regs = Children(Children(group.get()).at(0));
  EXPECT_STREQ(regs[0]->m_strValue, "0x03020101");
  EXPECT_STREQ(regs[1]->m_strValue, "0x00000000");
  EXPECT_STREQ(regs[2]->m_strValue, "0x00ABCDEF");
  EXPECT_STREQ(regs[3]->m_strValue, "0x06040A42");
}

TEST(LeafDump, StandardGroupLogsTheMaximumWithEachLeaf) {
  CpuidTable t = NumberedLeaves(2, 0);
  t.leaves[2] = CpuidRegs{0x03020101, 0, 0, 0x06040A42};
  ScopedProcessor cpu(t);
  // The capture opens before the dump is built, as the lines are written during the build.
  ScopedLogCapture log;
  std::unique_ptr<CInfoItem> group(BuildLeafDump("CPUID Functions", 2, 2, LeafDumpLog::kStandard));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "QELVCPU:  CHECK EX CPUID FROM 00000002 TO 00000002",
                             "QELVCPU:  EXEC 0x00000002 - MAX 0x00000002",
                             "QELVCPU:  -> EAX:0x03020101 EBX:0x00000000 ECX:0x00000000 EDX:0x06040A42",
                             "QELVCPU:  FIN",
                         }));
}

// The log argument picks the form of the EXEC line, not the leaf numbers: the cap test below dumps
// 0x80000006 upwards with kStandard and does expect a MAX.
TEST(LeafDump, OtherGroupsLogTheLeafAlone) {
  ScopedProcessor cpu(NumberedLeaves(0x80000006, 2));
  ScopedLogCapture log;
  std::unique_ptr<CInfoItem> group(
      BuildLeafDump("Extended CPUID Functions", 0x80000006, 0x80000007, LeafDumpLog::kExtended));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "QELVCPU:  CHECK EX CPUID FROM 80000006 TO 80000007",
                             "QELVCPU:  EXEC 0x80000006",
                             "QELVCPU:  -> EAX:0x80000006 EBX:0x000000B0 ECX:0x000000C0 EDX:0x000000D0",
                             "QELVCPU:  EXEC 0x80000007",
                             "QELVCPU:  -> EAX:0x80000007 EBX:0x000000B1 ECX:0x000000C1 EDX:0x000000D1",
                             "QELVCPU:  FIN",
                         }));
}

TEST(LeafDump, WithoutCpuidTheLeavesShowZeros) {
  // Leaf 2 is given non-zero marks on purpose, so zeros in the group prove that the table was not
  // consulted once the probe reports no ID flag.
  CpuidTable t = NumberedLeaves(2, 1);
  t.probe = qelv::kProbeNoIdFlag;
  ScopedProcessor cpu(t);
  std::unique_ptr<CInfoItem> group(BuildLeafDump("CPUID Functions", 2, 2, LeafDumpLog::kStandard));
  for (CInfoItem* reg : Children(Children(group.get()).at(0))) EXPECT_STREQ(reg->m_strValue, "0x00000000");
}

// Long ranges stop after 256 leaves and say so; the end of the leaf space
// never wraps around to leaf 0.
struct CapCase {
  // final_leaf is first + leaves - 1, for example 0x80000006 + 255 = 0x80000105. cut is true only
  // when the range holds more than 256 leaves.
  uint32_t first, last;
  size_t leaves;
  uint32_t final_leaf;
  bool cut;
};

TEST(LeafDump, LongRangesAreCutAt256Leaves) {
  // The first two cases sit on either side of the limit: 2 to 257 is exactly 256 leaves and is not
  // cut, 2 to 258 is one more and is. The last two end at the highest leaf number, where a 32-bit
  // counter compared with <= would never stop.
  const CapCase cases[] = {
      {2, 257, 256, 257, false},
      {2, 258, 256, 257, true},
      {2, 0xFFFFFFFF, 256, 257, true},
      {0x80000006, 0xFFFFFFFF, 256, 0x80000105, true},
      {0xFFFFFFF0, 0xFFFFFFFF, 16, 0xFFFFFFFF, false},
      {0xFFFFFF00, 0xFFFFFFFF, 256, 0xFFFFFFFF, false},
  };
  // One processor serves all cases, as only names, counts and log lines are checked here, not
  // register values.
  ScopedProcessor cpu(NumberedLeaves(2, 0));
  for (const CapCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first << "-" << c.last);
    // A fresh capture for each case, since the line count below must cover one dump alone.
    ScopedLogCapture log;
    std::unique_ptr<CInfoItem> group(BuildLeafDump("CPUID Functions", c.first, c.last, LeafDumpLog::kStandard));
    const std::vector<CInfoItem*> leaves = Children(group.get());
    ASSERT_EQ(leaves.size(), c.leaves);
    CString last;
    last.Format("CPUID Function 0x%08X", c.final_leaf);
    EXPECT_STREQ(leaves.back()->m_strName, last);

    CString cutLine;
    cutLine.Format("QELVCPU:  RANGE CUT AT %08X (256 LEAVES AT MOST)", c.final_leaf);
    // Range line, optional cut line, two lines per leaf, FIN.
    ASSERT_EQ(log.lines().size(), 2 + (c.cut ? 1 : 0) + 2 * c.leaves);
    // The cut line comes straight after the range line, before any leaf is executed, hence index
    // 1.
    if (c.cut) {
      EXPECT_EQ(log.lines()[1], cutLine.c_str());
    }
    // The execution lines still name the maximum the processor reported.
    CString exec;
    // The figure after MAX is the last argument of the call, even for a cut range: leaf 0 answers
    // 2 here, yet 2 to 258 must log 0x00000102.
    exec.Format("QELVCPU:  EXEC 0x%08X - MAX 0x%08X", c.final_leaf, c.last);
    // The log ends with EXEC, registers, FIN, so the last EXEC is third from the end: a cut range
    // has 2 + 1 + 512 = 515 lines and its last EXEC at index 512.
    EXPECT_EQ(log.lines()[log.lines().size() - 3], exec.c_str());
    EXPECT_EQ(log.lines().back(), "QELVCPU:  FIN");
  }
}

}  // namespace
