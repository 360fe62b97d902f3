/*
 * Checks how a CInfoItem tree is archived, cleared, cloned, extended and laid out in memory.
 * Archive turns a tree into bytes, which the format tests compare with lists made by Bytes; Shape
 * turns a tree into text for the clone tests. An archived item is its name, value, attribute and
 * child count, followed by its children in the same form. A parent owns its children and deletes
 * them with itself, whereas a clone belongs to the caller, so the tests delete each one.
 */
#include "infotree/info_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/file.h"
#include "platform/debug_output.h"

namespace {

// The bytes are copied out while the archive object still exists, so the result holds only what
// Serialize has already passed on to the file.
std::vector<BYTE> Archive(CInfoItem& item) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  item.Serialize(ar);
  return file.Data();
}

// Taking ints lets character literals and values such as 0xFF stand in one list without narrowing
// errors.
std::vector<BYTE> Bytes(std::initializer_list<int> list) {
  std::vector<BYTE> out;
  for (int b : list) out.push_back(static_cast<BYTE>(b));
  return out;
}

TEST(InfoItemArchive, SmallItems) {
  CInfoItem empty;
  // Ten bytes: one length byte for each of the two empty texts, four for the attribute and four
  // for the child count.
  EXPECT_EQ(Archive(empty), Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  CInfoItem cpu;
  cpu.SetName("CPU");
  EXPECT_EQ(Archive(cpu), Bytes({3, 'C', 'P', 'U', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Lengths up to 254 take one byte. From 255 on, 0xFF comes first and a 16-bit length follows, low
// byte first, so 65533 is FF FD FF. From 65534 on, FF FF FF comes before a 32-bit length.
TEST(InfoItemArchive, StringLengthBoundaries) {
  struct Case {
    int length;
    std::vector<BYTE> prefix;
  } cases[] = {
      {254, Bytes({0xFE})},
      {255, Bytes({0xFF, 0xFF, 0x00})},
      {65533, Bytes({0xFF, 0xFD, 0xFF})},
      {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
  };
  for (const Case& c : cases) {
    CInfoItem item;
    item.SetName(CString('n', c.length));
    std::vector<BYTE> bytes = Archive(item);
    // The 9 is the rest of the item: one length byte for the empty value, four attribute bytes and
    // four count bytes.
    ASSERT_EQ(bytes.size(), c.prefix.size() + c.length + 9) << c.length;
    EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
    EXPECT_EQ(bytes[c.prefix.size()], 'n');
    EXPECT_EQ(bytes[c.prefix.size() + c.length], 0) << "empty value follows the name";
  }
}

TEST(InfoItemArchive, NestedChildrenInListOrder) {
  CInfoItem root;
  root.SetNameValue("R", "v");
  // Four different bytes make the byte order visible: the archive must hold 4, 3, 2, 1.
  root.m_dwAttribute = 0x01020304;
  CInfoItem* a = root.AddChild(CString("A"), CString(""));
  a->AddChild(CString("A1"), CString("x"));
  root.AddChild(CString("B"), CString("y"));
  std::vector<BYTE> expected = Bytes({1, 'R', 1,   'v', 4,   3, 2, 1, 2, 0, 0, 0,     // root, two children
                                      1, 'A', 0,   0,   0,   0, 0, 1, 0, 0, 0,        // A, one child
                                      2, 'A', '1', 1,   'x', 0, 0, 0, 0, 0, 0, 0, 0,  // A1
                                      1, 'B', 1,   'y', 0,   0, 0, 0, 0, 0, 0, 0});   // B
  EXPECT_EQ(Archive(root), expected);
}

// A file that fails once it holds `limit` bytes.
class FullFile : public CMemFile {
 public:
  explicit FullFile(size_t limit) : limit_(limit) {}
  void Write(const void* buffer, UINT count) override {
    // The check comes before the write, so a block that does not fit leaves no partial bytes
    // behind. Filling the file exactly to the limit is allowed.
    if (GetLength() + count > limit_) throw CFileException(CFileException::diskFull);
    CMemFile::Write(buffer, count);
  }

 private:
  size_t limit_;
};

TEST(InfoItemArchive, WriteFailureIsSwallowedAndKeepsWhatWasWritten) {
  CInfoItem root;
  root.SetName("Root");
  root.AddChild(CString("Child"), CString("Value"));
  // The name takes 5 bytes and the empty value 1, which makes 6. The four attribute bytes would
  // bring it to 10, over the limit of 9, so that write throws and nothing after it is stored.
  FullFile file(9);
  CArchive ar(&file, CArchive::store);
  root.Serialize(ar);  // must not throw
  // Name and value fit; the attribute word does not.
  EXPECT_EQ(file.Data(), Bytes({4, 'R', 'o', 'o', 't', 0}));
}

TEST(InfoItemArchive, LoadingArchiveReadsAndWritesNothing) {
  CInfoItem item;
  item.SetNameValue("N", "V");
  CMemFile file;
  // With a loading archive Serialize leaves the item alone too: the old texts must not be cleared.
  CArchive ar(&file, CArchive::load);
  item.Serialize(ar);
  EXPECT_EQ(file.GetLength(), 0u);
  EXPECT_STREQ(item.m_strName, "N");
  EXPECT_STREQ(item.m_strValue, "V");
}

TEST(InfoItemClear, TraceOfEveryRemovedChild) {
  auto* root = new CInfoItem();
  root->SetNameValue("R", "v");
  CInfoItem* a = root->AddChild(CString("A"), CString("a"));
  a->AddChild(CString("A1"), CString(""));
  root->AddChild(CString("B"), CString(""));
  // Starts after the tree is built, so the text and the piece count cover the deletion alone.
  qelv::ScopedDebugCapture capture;
  delete root;
  // Each removal prints the parent's name and value with ">" before the child is deleted, and "<",
  // the name and a line end after it. Removing A1 therefore prints A's line inside the pair that R
  // prints for A. The parent's texts must still be set while its children go.
  EXPECT_EQ(capture.text(),
            "R  v>"
            "A  a><A\n"
            "<R\n"
            "R  v><R\n");
  // One call per piece: 7 per removed child, three children.
  EXPECT_EQ(capture.pieces(), 21u);
}

TEST(InfoItemClear, EmptiesTextsKeepsAttribute) {
  CInfoItem item;
  item.SetNameValue("n", "v");
  item.m_dwAttribute = 0x800;
  item.AddChild(CString("c"), CString("d"));
  item.Clear();
  EXPECT_TRUE(item.m_strName.IsEmpty());
  EXPECT_TRUE(item.m_strValue.IsEmpty());
  // Clear drops the texts and the children but not the attribute, so an item that is reused keeps
  // its old flags.
  EXPECT_EQ(item.m_dwAttribute, 0x800u);
  EXPECT_EQ(item.GetChildCount(), 0);
}

// Writes a leaf as name=value and puts children in parentheses after their parent, so one string
// comparison covers nesting, order and texts. Attributes are not included.
std::string Shape(const CInfoItem* item) {
  std::string s = std::string(item->m_strName) + "=" + std::string(item->m_strValue);
  if (item->GetChildCount() == 0) return s;
  s += "(";
  for (POSITION p = item->m_children.GetHeadPosition(); p != nullptr;) {
    s += Shape(item->m_children.GetNext(p));
    // GetNext has already moved p on, so a non-null p means another sibling follows.
    if (p != nullptr) s += ",";
  }
  return s + ")";
}

TEST(InfoItemClone, DeepCopyWithAttributes) {
  CInfoItem root;
  root.SetNameValue("R", "v");
  root.m_dwAttribute = 0x0400;
  // AddChild returns the new child, so the chained call puts A1 below A, not below the root.
  root.AddChild(CString("A"), CString("1"))->AddChild(CString("A1"), CString("2"));
  root.AddChild(CString("B"), CString(""));
  CInfoItem* copy = root.Clone();
  EXPECT_EQ(Shape(copy), "R=v(A=1(A1=2),B=)");
  EXPECT_EQ(copy->m_dwAttribute, 0x0400u);
  // Different head pointers show that the children were copied, not shared; sharing them would
  // delete them twice.
  EXPECT_NE(copy->m_children.GetHead(), root.m_children.GetHead());
  delete copy;
}

TEST(InfoItemClone, UnnamedWrappersCollapse) {
  CInfoItem wrapper;
  CInfoItem* inner = wrapper.AddChild(CString(""), CString(""));
  inner->AddChild(CString("X"), CString("x"))->AddChild(CString("Y"), CString("y"));
  CInfoItem* copy = CloneInfoItem(&wrapper);
  // Both unnamed levels have a single child and drop out, so the copy starts at X. X has a single
  // child as well but carries a name, so it stays.
  EXPECT_EQ(Shape(copy), "X=x(Y=y)");
  delete copy;

  CInfoItem two;
  two.AddChild(CString("P"), CString(""));
  two.AddChild(CString("Q"), CString(""));
  copy = two.Clone();
  // An unnamed item with two children is kept, since no single child could take its place.
  EXPECT_EQ(Shape(copy), "=(P=,Q=)");
  delete copy;
}

TEST(InfoItemClone, LongTextsAreCopiedWhole) {
  CInfoItem item;
  item.SetNameValue(CString('n', 3000), CString('v', 2000));
  CInfoItem* copy = item.Clone();
  EXPECT_EQ(copy->m_strName.GetLength(), 3000);
  EXPECT_EQ(copy->m_strValue.GetLength(), 2000);
  delete copy;
}

TEST(InfoItemCreate, ChildOrDefault) {
  CInfoItem item;
  // The default replaces only an empty value. The second call uses the same name and still adds a
  // new child, so duplicates are allowed.
  EXPECT_STREQ(item.AddChildOrDefault(CString("A"), CString(""), CString("x"))->m_strValue, "x");
  EXPECT_STREQ(item.AddChildOrDefault(CString("A"), CString("y"), CString("x"))->m_strValue, "y");
  EXPECT_EQ(item.GetChildCount(), 2);
}

TEST(InfoItemCreate, LabelsByIdAndMissingLabels) {
  CInfoItem item;
  CInfoItem* c = item.AddChild(2124u, CString("v"));
  EXPECT_STREQ(c->m_strName, "CPU\x8F\xEE\x95\xF1");
  c = item.AddChild(2999u, 2003u);
  EXPECT_STREQ(c->m_strName, "");
  EXPECT_STREQ(c->m_strValue, "CPU\x90\x94");
  // An id without a label yields an empty text, which then counts as an empty value and lets the
  // default in.
  c = item.AddChildOrDefault(2124u, 2999u, CString("d"));
  EXPECT_STREQ(c->m_strValue, "d");
  CInfoItem labelled;
  labelled.SetNameValue("old", "old");
  EXPECT_TRUE(labelled.SetNameLabel(2003));
  // A missing label is no failure: the call returns TRUE and the old value is emptied.
  EXPECT_TRUE(labelled.SetValueLabel(2999));
  EXPECT_STREQ(labelled.m_strName, "CPU\x90\x94");
  EXPECT_STREQ(labelled.m_strValue, "");
}

// Pins member positions, counted in pointer-sized words: name at 1, value at 2, attribute at 3,
// child list from 4. The texts are read straight as character pointers, so each string member must
// stay a single pointer to its characters. Adding or moving a member breaks this layout.
TEST(InfoItemLayout, WordsAsTheHostReadsThem) {
  CInfoItem item;
  item.SetNameValue("name", "value");
  item.m_dwAttribute = 0x12345678;
  item.AddChild(CString("c"), CString(""));
  const char* const* words = reinterpret_cast<const char* const*>(&item);
  EXPECT_STREQ(words[1], "name");
  EXPECT_STREQ(words[2], "value");
  // Read as a DWORD because the attribute is 32 bits wide; a 64-bit word would also take in bytes
  // that do not belong to it.
  EXPECT_EQ(*reinterpret_cast<const DWORD*>(&words[3]), 0x12345678u);
  const CObList::CNode* head = reinterpret_cast<const CObList::CNode* const*>(&words[4])[1];
  ASSERT_NE(head, nullptr);
  EXPECT_STREQ(static_cast<CInfoItem*>(reinterpret_cast<CInfoItem*>(head->data))->m_strName, "c");
  EXPECT_EQ(reinterpret_cast<const INT_PTR*>(&words[4])[3], 1) << "child count";
  EXPECT_EQ(reinterpret_cast<const INT_PTR*>(&words[4])[6], 10) << "block size";
}

}  // namespace
