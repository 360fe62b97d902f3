// The feature-word report: its 30 items, the serial number, Hyper-Threading
// and filling an item the caller passes in.
#include "ident/feature_flags.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "infotree/info_item.h"
#include "platform/processor.h"
#include "support/dumps.h"
#include "support/log_capture.h"
#include "support/tree_shape.h"

namespace {

using qelv::CpuidRegs;
using qelv::CpuidTable;
using qelv::ScopedProcessor;
using qelv_test::ScopedLogCapture;
using qelv_test::Shape;
using qelv_test::ShapeOf;

// Finds the first row with this name. ADD_FAILURE marks the test as failed without stopping it, so
// the empty string returned lets the caller's comparison run too.
std::string ValueOf(const CInfoItem* item, const char* name) {
  for (const auto& nv : ShapeOf(item))
    if (nv.first == name) return nv.second;
  ADD_FAILURE() << "no item " << name;
  return std::string();
}

// The rows in display order, as the product shows them.
const char* const kNames[] = {
    "Floating-point Unit on Chip",
    "Virtual Mode Extension",
    "Debugging Extention",
    "Page Size Extention",
    "Time Stamp Counter",
    "Model Specific Register",
    "Physical Address Extention",
    "Machine Check Exception",
    "CMPXCHG8 Instruction Supported",
    "On-Chip APIC Hardware Supported",
    "Fast System Call",
    "Memory Type Range Registers",
    "Page Global Enable",
    "Machine Check Architecture",
    "Conditional Move Instruction Supported",
    "Page Attribute Table",
    "36bit Page Size Extention",
    "Processor Serial Number",
    "CLFLUSH Instruction Supported",
    "Debug Store",
    "Thermal Monitor and Software Controlled Clock Facilities Supported",
    "Intel Architecture MMX Technology Supported",
    "Fast Floating-point Save and Restore",
    "Streaming SIMD Extension supported",
    "Streaming SIMD Extensions 2",
    "Self-Snoop",
    "Hyper-Threading Technology",
    "Thermal Monitor Supported",
    "Signal Break on FERR",
};

Shape AllRows(const char* word, const char* value) {
  // The first row carries the word in its name and has an empty value. It shifts the others by
  // one: kNames[i] is row i + 1, and the 29 names make 30 rows in all.
  Shape s{{word, ""}};
  for (const char* n : kNames) s.emplace_back(n, value);
  return s;
}

// A Pentium III with a serial number and, in leaf 1 EBX, `siblings`
// logical processors.
CpuidTable Processor(uint32_t siblings) {
  CpuidTable t;
  t.leaves[0] = qelv_test::VendorLeaf(3, "GenuineIntel");
  // The shift puts the count in EBX bits 16 to 23, so 2 gives 0x00020000. The tests pass the
  // feature word themselves, so the EDX given here does not decide the rows.
  t.leaves[1] = CpuidRegs{0x673, siblings << 16, 0, 0x0387F9FF};
  // ECX and EDX hold the two lower groups of the serial number; EDX is printed before ECX.
  t.leaves[3] = CpuidRegs{0, 0, 0x8EF18AEE, 0x0000D043};
  return t;
}

TEST(FeatureFlags, WordZeroGivesANewItemOfThirtyNos) {
  ScopedProcessor cpu(Processor(1));
  // With a null third argument the function allocates the item and the caller must delete it,
  // hence the unique_ptr.
  std::unique_ptr<CInfoItem> item(GetCPUFeatureFlag(0, 1, nullptr));
  ASSERT_NE(item, nullptr);
  EXPECT_STREQ(item->m_strName, "CPU Feature Flag");
  EXPECT_STREQ(item->m_strValue, "");
  EXPECT_EQ(item->m_dwAttribute, 0u);
  EXPECT_EQ(ShapeOf(item.get()), AllRows("0x00000000", "No"));
}

TEST(FeatureFlags, EveryBitSetWithoutSerialSwitch) {
  // Two logical processors are needed for the all-Yes result; with one, the Hyper-Threading row
  // would say No although its bit is set.
  ScopedProcessor cpu(Processor(2));
  ScopedLogCapture log;
  std::unique_ptr<CInfoItem> item(GetCPUFeatureFlag(0xFFFFFFFF, 0, nullptr));
  EXPECT_EQ(ShapeOf(item.get()), AllRows("0xFFFFFFFF", "Yes"));
  // The switch keeps leaves 1 and 3 from being logged; the Hyper-Threading
  // check reads leaf 1 silently.
  EXPECT_TRUE(log.lines().empty());
}

// Each row follows its own bit; bits 10, 20 and 30 have no row.
TEST(FeatureFlags, EachRowFollowsItsBit) {
  const int bits[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15,
                      16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};
  // bits and kNames are paired by index, so a name added or dropped in only one of them must stop
  // the test here.
  ASSERT_EQ(sizeof bits / sizeof bits[0], sizeof kNames / sizeof kNames[0]);
  // Two logical processors again, so that bit 28 alone is enough for its row to say Yes.
  ScopedProcessor cpu(Processor(2));
  for (size_t i = 0; i < sizeof bits / sizeof bits[0]; ++i) {
    // The unsigned 1 keeps the shift by 31 well defined.
    const DWORD word = 1u << bits[i];
    SCOPED_TRACE(bits[i]);
    std::unique_ptr<CInfoItem> item(GetCPUFeatureFlag(word, 0, nullptr));
    Shape want = AllRows("", "No");
    CString hex;
    hex.Format("0x%08X", word);
    want[0].first = hex.c_str();
    // Index 10 is bit 11, "Fast System Call", which is row 11 because row 0 holds the word.
    want[i + 1].second = "Yes";
    EXPECT_EQ(ShapeOf(item.get()), want);
  }
  // 0x40100400 sets just bits 10, 20 and 30, so the word appears in the first row and no other row
  // changes.
  std::unique_ptr<CInfoItem> item(GetCPUFeatureFlag(0x40100400, 0, nullptr));
  EXPECT_EQ(ShapeOf(item.get()), AllRows("0x40100400", "No"));
}

TEST(FeatureFlags, SerialNumberFromLeavesOneAndThree) {
  ScopedProcessor cpu(Processor(1));
  ScopedLogCapture log;
  std::unique_ptr<CInfoItem> item(GetCPUFeatureFlag(0x0387F9FF, 1, nullptr));
  const std::string serial = ValueOf(item.get(), "Processor Serial Number");
  // The groups are leaf 1 EAX, leaf 3 EDX and leaf 3 ECX, each padded with zeros to eight digits.
  EXPECT_EQ(serial, "00000673-0000D043-8EF18AEE");
  // Three groups of eight upper-case hexadecimal digits.
  ASSERT_EQ(serial.size(), 26u);
  for (size_t i = 0; i < serial.size(); ++i) {
    const char ch = serial[i];
    if (i == 8 || i == 17) {
      EXPECT_EQ(ch, '-');
    } else {
      EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')) << serial;
    }
  }
  // Each leaf is logged once, leaf 1 before leaf 3, with the request before its answer.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "QELVCPU:  EXEC 0x00000001",
                             "QELVCPU:  -> EAX:0x00000673 EBX:0x00010000 ECX:0x00000000 EDX:0x0387F9FF",
                             "QELVCPU:  EXEC 0x00000003",
                             "QELVCPU:  -> EAX:0x00000000 EBX:0x00000000 ECX:0x8EF18AEE EDX:0x0000D043",
                         }));
}

TEST(FeatureFlags, SerialNumberSwitchAndBit) {
  struct Case {
    DWORD word;
    int serial_switch;
    // The number appears only when bit 18 and the switch are both set. Bit 18 without the switch
    // gives a plain Yes, and the switch without the bit gives No, even in 0xFFFBFFFF where every
    // other bit is set.
    const char* value;
  } const cases[] = {
      {0x00040000, 0, "Yes"},
      {0x00040000, 1, "00000673-0000D043-8EF18AEE"},
      {0x00000000, 1, "No"},
      {0xFFFBFFFF, 1, "No"},
  };
  ScopedProcessor cpu(Processor(1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    std::unique_ptr<CInfoItem> item(GetCPUFeatureFlag(c.word, c.serial_switch, nullptr));
    EXPECT_EQ(ValueOf(item.get(), "Processor Serial Number"), c.value);
  }
}

TEST(FeatureFlags, HyperThreadingNeedsTwoLogicalProcessors) {
  struct Case {
    uint32_t siblings;  // leaf 1 EBX bits 16-23
    DWORD word;
    const char* value;
  } const cases[] = {
      {0, 0x10000000, "No"},     {1, 0x10000000, "No"},     {2, 0x10000000, "Yes"},
      {0x80, 0x10000000, "Yes"}, {0xFF, 0x10000000, "Yes"}, {2, 0x00000000, "No"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.siblings);
    // Made anew in each round so that every case sees its own count; 0x80 and 0xFF show that the
    // count is read as an unsigned byte.
    ScopedProcessor cpu(Processor(c.siblings));
    std::unique_ptr<CInfoItem> item(GetCPUFeatureFlag(c.word, 0, nullptr));
    EXPECT_EQ(ValueOf(item.get(), "Hyper-Threading Technology"), c.value);
  }
  // Bits 8-15 and 24-31 of EBX are not the count.
  CpuidTable t = Processor(0);
  // Bits 16 to 23 hold 1 and the rest of EBX is all ones, so reading a wider or neighbouring field
  // would give more than one and turn the row to Yes.
  t.leaves[1].ebx = 0xFF01FFFF;
  ScopedProcessor cpu(t);
  std::unique_ptr<CInfoItem> item(GetCPUFeatureFlag(0x10000000, 0, nullptr));
  EXPECT_EQ(ValueOf(item.get(), "Hyper-Threading Technology"), "No");
}

TEST(FeatureFlags, WithoutCpuidTheLeavesReadZeros) {
  CpuidTable t = Processor(2);
  // The table still holds a serial number and two logical processors, so any use of its leaves
  // despite the missing CPUID would show in the rows.
  t.probe = qelv::kProbeNoIdFlag;
  ScopedProcessor cpu(t);
  // 0x10040000 sets bits 18 and 28, so both rows have to consult the leaves.
  std::unique_ptr<CInfoItem> item(GetCPUFeatureFlag(0x10040000, 1, nullptr));
  EXPECT_EQ(ValueOf(item.get(), "Processor Serial Number"), "00000000-00000000-00000000");
  EXPECT_EQ(ValueOf(item.get(), "Hyper-Threading Technology"), "No");
}

TEST(FeatureFlags, AnItemPassedInKeepsItsChildrenAndValue) {
  ScopedProcessor cpu(Processor(1));
  CInfoItem item;
  item.SetNameValue("Old name", "kept value");
  item.AddChild("first", "1");
  item.AddChild("second", "2");
  // The same pointer comes back and ownership stays with the caller. The item lives on the stack,
  // so the result must not go into a unique_ptr.
  EXPECT_EQ(GetCPUFeatureFlag(0x00000001, 0, &item), &item);
  EXPECT_STREQ(item.m_strName, "CPU Feature Flag");
  EXPECT_STREQ(item.m_strValue, "kept value");
  // Existing children stay in front and the report's rows are appended after them. Only the item's
  // own name is replaced.
  Shape want{{"first", "1"}, {"second", "2"}};
  Shape rows = AllRows("0x00000001", "No");
  // Row 1 belongs to bit 0, the one bit set in the word.
  rows[1].second = "Yes";
  want.insert(want.end(), rows.begin(), rows.end());
  EXPECT_EQ(ShapeOf(&item), want);
}

}  // namespace
