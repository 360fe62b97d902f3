// Items made in one call, labels into the shared buffer, and the utility
// library's version.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "infotree/info_item.h"
#include "res/labels.h"
#include "sysutil/child_items.h"
#include "sysutil/labels.h"
#include "sysutil/utility_version.h"

namespace {

// A label of the table and a number it lacks.
constexpr UINT kCpuInfoLabel = 2124;  // "CPU情報"
constexpr UINT kMissingLabel = 1999;

// Built from the length and not up to the first NUL, so a stray NUL inside the string would show
// in a comparison.
std::string Text(const CString& s) { return std::string(s.c_str(), static_cast<size_t>(s.GetLength())); }

TEST(ChildItems, TheThreeFormsWithAndWithoutAParent) {
  const std::string label = Text(LoadLabelString(kCpuInfoLabel));
  // An empty label would make the cases with a label look the same as those with a missing one.
  ASSERT_FALSE(label.empty());
  struct Case {
    const char* what;
    CInfoItem* (*make)(CInfoItem* parent);
    std::string name, value;
  };
  const Case cases[] = {
      {"texts", [](CInfoItem* p) { return CreateChildItem(p, CString("Name"), CString("Value")); }, "Name", "Value"},
      {"two labels", [](CInfoItem* p) { return CreateChildItem(p, kCpuInfoLabel, kCpuInfoLabel); }, label, label},
      {"missing labels", [](CInfoItem* p) { return CreateChildItem(p, kMissingLabel, kMissingLabel); }, "", ""},
      {"label and text", [](CInfoItem* p) { return CreateChildItem(p, kCpuInfoLabel, CString("1")); }, label, "1"},
      {"missing label and text", [](CInfoItem* p) { return CreateChildItem(p, kMissingLabel, CString("1")); }, "", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInfoItem parent;
    // With one child already there, the tail check below proves that the new item is appended and
    // not put in front.
    parent.AddChild(CString("first"), CString());
    CInfoItem* child = c.make(&parent);
    ASSERT_NE(nullptr, child);
    EXPECT_EQ(c.name, Text(child->m_strName));
    EXPECT_EQ(c.value, Text(child->m_strValue));
    EXPECT_EQ(0u, child->m_dwAttribute);
    ASSERT_EQ(2, parent.GetChildCount());
    EXPECT_EQ(child, parent.m_children.GetTail());

    // Without a parent no tree holds the item, so the test owns it and deletes it through the
    // unique_ptr.
    std::unique_ptr<CInfoItem> alone(c.make(nullptr));
    ASSERT_NE(nullptr, alone);
    EXPECT_EQ(c.name, Text(alone->m_strName));
    EXPECT_EQ(c.value, Text(alone->m_strValue));
    EXPECT_EQ(0, alone->GetChildCount());
  }
}

TEST(Labels, SharedBufferHoldsTheLastLabelLoaded) {
  const char* first = LoadLabelShared(kCpuInfoLabel);
  // This must be compared before the next load: first points into the shared buffer, and the
  // missing label then leaves an empty string there.
  EXPECT_EQ(Text(LoadLabelString(kCpuInfoLabel)), first);
  const char* second = LoadLabelShared(kMissingLabel);
  EXPECT_EQ(first, second);  // one buffer, overwritten
  EXPECT_STREQ("", second);
}

TEST(UtilityVersion, Is2_10_31_238) {
  // 0 is none of the expected parts, so an output that the call leaves unwritten fails its check.
  int a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(1, GetUtilityVersion(&a, &b, &c, &d));
  EXPECT_EQ(2, a);
  EXPECT_EQ(10, b);
  EXPECT_EQ(31, c);
  EXPECT_EQ(238, d);
}

}  // namespace
