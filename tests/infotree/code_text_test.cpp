// The code-to-text table.
#include "infotree/code_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace {

// The codes are distinct single bits, so a flag lookup can pick each entry on its own.
void Fill(CCodeTextTable& table) {
  table.Add(1, "A");
  table.Add(2, "B");
  table.Add(4, "C");
}

struct FlagsCase {
  DWORD bits;
  const char* text;
};

// The result joins, in insertion order, the texts of the entries that share a bit with the
// argument: 5 is 1 | 4, which gives "A, C". Bits without an entry, such as 8, add nothing.
TEST(CodeTextTable, LookupFlags) {
  CCodeTextTable table;
  Fill(table);
  table.Add(0, "Zero");  // shares a bit with nothing
  const FlagsCase cases[] = {
      {5, "A, C"}, {0, ""}, {8, ""}, {2, "B"}, {7, "A, B, C"}, {0xFFFFFFFF, "A, B, C"},
  };
  for (const FlagsCase& c : cases) EXPECT_STREQ(c.text, table.LookupFlags(c.bits)) << c.bits;
  // A code of several bits matches any one of them.
  table.Add(6, "BC");
  EXPECT_STREQ("B, BC", table.LookupFlags(2));
  // 5 & 6 is 4, so BC is included although bit 2 is not set in the argument.
  EXPECT_STREQ("A, C, BC", table.LookupFlags(5));
}

TEST(CodeTextTable, EmptyTextsStillJoin) {
  CCodeTextTable table;
  table.Add(1, "");
  table.Add(2, "B");
  // The separator depends on an earlier match, not on the text gathered so far, so the empty first
  // text still leaves its comma.
  EXPECT_STREQ(", B", table.LookupFlags(3));
  EXPECT_STREQ("", table.LookupFlags(1));
}

TEST(CodeTextTable, LookupTakesTheFirstEntry) {
  CCodeTextTable table;
  Fill(table);
  table.Add(2, "B2");
  table.Add(0, "Zero");
  EXPECT_STREQ("B", table.Lookup(2));
  EXPECT_STREQ("C", table.Lookup(4));
  // Here 0 is an ordinary code that can be found, unlike in LookupFlags, where it shares no bit.
  EXPECT_STREQ("Zero", table.Lookup(0));
}

TEST(CodeTextTable, UnknownCodeGivesTheUnknownLabel) {
  CCodeTextTable table;
  EXPECT_EQ(qelv::Utf8ToCp932("不明"), table.Lookup(0).c_str());
  Fill(table);
  // Lookup compares whole codes, so 3 is unknown even though 1 and 2 are both present.
  EXPECT_EQ(qelv::Utf8ToCp932("不明"), table.Lookup(3).c_str());
  EXPECT_STREQ("", table.LookupFlags(0));
}

TEST(CodeTextTable, EntriesInInsertionOrder) {
  CCodeTextTable table;
  EXPECT_EQ(0, table.GetCount());
  Fill(table);
  ASSERT_EQ(3, table.GetCount());
  const DWORD codes[] = {1, 2, 4};
  const char* texts[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(nullptr, table.GetAt(i));
    EXPECT_EQ(codes[i], table.GetAt(i)->m_dwCode);
    EXPECT_STREQ(texts[i], table.GetAt(i)->m_strText);
    // GetAt hands out the stored pointer itself, not a copy of the entry.
    EXPECT_EQ(table.GetAt(i), table.m_entries[i]);
  }
  EXPECT_EQ(nullptr, table.GetAt(3));
  EXPECT_EQ(nullptr, table.GetAt(-1));
}

// The table and its array keep the object base's slots.
TEST(CodeTextTable, ObjectBase) {
  CCodeTextTable table;
  CObject* as_object = &table;
  EXPECT_TRUE(as_object->IsKindOf(&CObject::classCObject));
  CObject* entry = new CCodeTextEntry(9, "nine");
  delete entry;  // through the virtual destructor
}

}  // namespace
