/*
 * Checks the sorts, lookups, text cleaning, filtering and comparison that work on the direct
 * children of a CInfoItem. Fill builds a parent from short child descriptions, the operation runs
 * on it, and Order or a single lookup shows the outcome. The lookups depend on the kind bits in a
 * child's attribute, while the order-key sort uses the top byte of the same word.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infotree/info_item.h"

namespace {

struct Child {
  const char* name;
  const char* value;
  DWORD attribute;
};

// The attribute is set on the child that AddChild returns, as the call itself takes only name and
// value.
void Fill(CInfoItem& parent, const std::vector<Child>& children) {
  for (const Child& c : children) parent.AddChild(CString(c.name), CString(c.value))->m_dwAttribute = c.attribute;
}

// Names and values in list order, "name:value" joined by blanks.
std::string Order(const CInfoItem& parent) {
  std::string s;
  for (POSITION p = parent.m_children.GetHeadPosition(); p != nullptr;) {
    const CInfoItem* c = parent.m_children.GetNext(p);
    if (!s.empty()) s += " ";
    // An empty value leaves out the colon, so values appear only in cases that use them to tell
    // equal names apart.
    s += std::string(c->m_strName) + (c->m_strValue.IsEmpty() ? "" : ":" + std::string(c->m_strValue));
  }
  return s;
}

enum class Sort { kName, kNameDescending, kOrderKey, kReverse };

// Equal children keep their earlier order: x:1, x:2, x:3 stay in sequence, and without case "a"
// stays ahead of "A", even in the descending sort. The order key is the top attribute byte,
// compared unsigned, so 0xFF000000 comes after 0x00FFFFFF.
TEST(TreeQueries, Sorts) {
  struct Case {
    Sort sort;
    BOOL case_sensitive;
    std::vector<Child> children;
    const char* expected;
  } cases[] = {
      {Sort::kName, TRUE, {{"b", "", 0}, {"A", "", 0}, {"a", "", 0}}, "A a b"},
      {Sort::kName, FALSE, {{"b", "", 0}, {"A", "", 0}, {"a", "", 0}}, "A a b"},
      {Sort::kName, FALSE, {{"a", "", 0}, {"A", "", 0}, {"b", "", 0}}, "a A b"},
      {Sort::kName, TRUE, {{"x", "1", 0}, {"x", "2", 0}, {"w", "", 0}, {"x", "3", 0}}, "w x:1 x:2 x:3"},
      // Full-width b and a (CP932): case folding maps them onto A and B.
      {Sort::kName, FALSE, {{"\x82\x82", "", 0}, {"\x82\x60", "", 0}}, "\x82\x60 \x82\x82"},
      {Sort::kNameDescending, TRUE, {{"a", "", 0}, {"c", "", 0}, {"b", "", 0}}, "c b a"},
      {Sort::kNameDescending, FALSE, {{"a", "1", 0}, {"B", "", 0}, {"A", "2", 0}}, "B a:1 A:2"},
      {Sort::kOrderKey,
       TRUE,
       {{"k2a", "", 2u << 24}, {"k1", "", 1u << 24}, {"k2b", "", 2u << 24}, {"k0", "", 0}},
       "k0 k1 k2a k2b"},
      {Sort::kOrderKey, TRUE, {{"high", "", 0xFF000000u}, {"low", "", 0x00FFFFFFu}}, "low high"},
      {Sort::kReverse, TRUE, {}, ""},
      {Sort::kReverse, TRUE, {{"only", "", 0}}, "only"},
      {Sort::kReverse, TRUE, {{"1", "", 0}, {"2", "", 0}, {"3", "", 0}}, "3 2 1"},
  };
  for (const Case& c : cases) {
    CInfoItem parent;
    Fill(parent, c.children);
    switch (c.sort) {
      case Sort::kName:
        parent.SortByName(c.case_sensitive);
        break;
      case Sort::kNameDescending:
        parent.SortByNameDescending(c.case_sensitive);
        break;
      case Sort::kOrderKey:
        parent.SortByOrderKey();
        break;
      case Sort::kReverse:
        parent.ReverseChildren();
        break;
    }
    EXPECT_EQ(Order(parent), c.expected);
    // Sorting and reversing may only relink children; none may be lost or doubled.
    EXPECT_EQ(parent.GetChildCount(), static_cast<INT_PTR>(c.children.size()));
  }
}

TEST(TreeQueries, SortsLeaveNamesUnchanged) {
  CInfoItem parent;
  Fill(parent, {{"b", "", 0}, {"a", "", 0}});
  // Ignoring case must affect the comparison only. Folding the stored names themselves would show
  // up here as "A B".
  parent.SortByName(FALSE);
  EXPECT_EQ(Order(parent), "a b");
}

TEST(TreeQueries, FindByKind) {
  CInfoItem parent;
  Fill(parent, {{"i0", "", 0x0400}, {"v0", "", 0x0800}, {"i1", "", 0x0400}, {"l0", "", 0x1000}, {"x", "", 0x0401}});
  // The index counts only children of the wanted kind: the instances are i0, i1 and x, so 1 is i1
  // although it is third in the list.
  EXPECT_STREQ(FindNthInstance(&parent, 1)->m_strName, "i1");
  EXPECT_STREQ(FindNthInstance(&parent, 2)->m_strName, "x") << "flags outside the kind mask do not matter";
  EXPECT_EQ(FindNthInstance(&parent, 3), nullptr);
  EXPECT_EQ(FindNthInstance(&parent, -1), nullptr);
  EXPECT_STREQ(FindNthValueItem(&parent, 0)->m_strName, "v0");
  EXPECT_STREQ(FindNthListItem(&parent, 0)->m_strName, "l0");
  EXPECT_EQ(FindNthChildOfKind(&parent, 0, 0x10400), nullptr) << "a kind with bits outside the mask never matches";
  EXPECT_STREQ(FindInstanceByName(&parent, "i1")->m_strName, "i1");
  // The name exists, but on an instance, so a lookup for value items does not return it.
  EXPECT_EQ(FindValueItemByName(&parent, "i1"), nullptr);
  EXPECT_STREQ(FindListItemByName(&parent, "l0")->m_strName, "l0");
  // GetChildAt counts children of every kind, so the valid indexes here are 0 to 4.
  EXPECT_STREQ(GetChildAt(&parent, 3)->m_strName, "l0");
  EXPECT_EQ(GetChildAt(&parent, 5), nullptr);
  EXPECT_EQ(GetChildAt(&parent, -1), nullptr);
  EXPECT_STREQ(parent.FindChild("v0")->m_strName, "v0");
  // The name comparison respects letter case.
  EXPECT_EQ(parent.FindChild("V0"), nullptr);
  CInfoItem empty;
  EXPECT_EQ(FindNthInstance(&empty, 0), nullptr);
  // A missing child gives an empty text, so callers cannot tell it from a child with an empty
  // value.
  EXPECT_STREQ(GetValueText(&empty, "x"), "");
}

// One outer pair of quotes is removed first and the blanks are trimmed after that. In " \"q\" "
// the ends are blanks, so no pair is found and the quotes survive the trim. A lone quote becomes
// empty, but an opening quote followed by text stays.
TEST(TreeQueries, ValueTextCleaning) {
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {
      {"\" 1000 \"", "1000"}, {"1000", "1000"},     {"  1000\t", "1000"}, {"\"", ""},
      {"\"\"", ""},           {" \"q\" ", "\"q\""}, {"\"a", "\"a"},       {"", ""},
  };
  for (const Case& c : cases) {
    CInfoItem parent;
    Fill(parent, {{"MaxClockSpeed", c.value, INFO_KIND_VALUE}});
    EXPECT_STREQ(GetValueText(&parent, "MaxClockSpeed"), c.expected) << "[" << c.value << "]";
  }
  CInfoItem parent;
  // Two children share a name and differ in kind, so the kind asked for decides which text comes
  // back.
  Fill(parent, {{"Name", "inst", INFO_KIND_INSTANCE}, {"Name", "\"val\"", INFO_KIND_VALUE}});
  EXPECT_STREQ(GetInstanceValueText(&parent, "Name"), "inst");
  EXPECT_STREQ(GetValueText(&parent, "Name"), "val");
  EXPECT_STREQ(GetChildValueText(&parent, "Name", INFO_KIND_LIST), "");
}

// The value is cleaned as above, then the text between the next two quotes is returned. "a","b" in
// quotes loses its outer pair and becomes a","b, whose first quoted text is the comma. Without a
// closing quote the result is empty.
TEST(TreeQueries, ListFirstText) {
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {
      {"\"a\"", ""},         // the pair is gone after cleaning
      {"\"a\",\"b\"", ","},  // the outer pair goes first
      {"x \"first\" \"second\"", "first"},
      {"x \"open", ""},
      // A trail byte 0x22 inside a double-byte character is no quote.
      {"\x81\x22 \"q\"", "q"},
  };
  for (const Case& c : cases) {
    CInfoItem parent;
    Fill(parent, {{"L", c.value, INFO_KIND_LIST}});
    EXPECT_STREQ(GetListFirstText(&parent, "L"), c.expected) << c.value;
  }
  CInfoItem parent;
  // The temporary string lives until the end of this statement, and Fill copies its text into a
  // CString before then.
  Fill(parent, {{"L", (std::string("x \"") + std::string(2000, 'z') + "\"").c_str(), INFO_KIND_LIST}});
  // A quoted text of 2000 characters is cut to 1023.
  EXPECT_EQ(GetListFirstText(&parent, "L").GetLength(), 1023);
}

TEST(TreeQueries, KeepInstanceChildren) {
  CInfoItem parent;
  Fill(parent, {{"a", "", 0x0400}, {"b", "", 0x0800}, {"c", "", 0x0400}});
  parent.m_children.GetHead()->AddChild(CString("kept"), CString(""));
  // The return value is the number of children left, not the number removed: a and c stay, b goes.
  EXPECT_EQ(KeepInstanceChildren(&parent), 2);
  EXPECT_EQ(Order(parent), "a c");
  CInfoItem empty;
  EXPECT_EQ(KeepInstanceChildren(&empty), 0);
}

// Two items are similar when name, value and number of children agree. The children themselves are
// not compared, so "g" and "other" match by count alone.
TEST(TreeQueries, SimilarChild) {
  CInfoItem parent;
  Fill(parent, {{"n", "v", 0}});
  parent.m_children.GetHead()->AddChild(CString("g"), CString(""));
  CInfoItem probe;
  probe.SetNameValue("n", "v");
  probe.m_dwAttribute = 0x0800;  // not compared
  EXPECT_FALSE(parent.HasSimilarChild(&probe)) << "child counts differ";
  probe.AddChild(CString("other"), CString("x"));
  EXPECT_TRUE(parent.HasSimilarChild(&probe));
  EXPECT_TRUE(parent.HasSimilarChild(probe));
  probe.SetValue("w");
  EXPECT_FALSE(parent.HasSimilarChild(&probe));
}

}  // namespace
