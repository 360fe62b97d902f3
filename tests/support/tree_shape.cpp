/*
 * Copies a CInfoItem tree into plain values that tests can compare and print. Children walks an
 * item's linked list into a vector of borrowed pointers, and the other readers are built on it:
 * ToNode recurses through it to copy the whole tree, while the shapes and name lists stop at the
 * direct children. Text stays in CP932 until the Utf8 functions or the printing of a Node convert
 * it.
 */
#include "tree_shape.h"

#include <gtest/gtest.h>

#include "base/app.h"
#include "platform/codepage.h"

namespace qelv_test {
namespace {

void Print(std::ostream& os, const Node& node, int depth) {
  os << std::string(2 * depth, ' ') << '"' << qelv::Cp932ToUtf8(node.name) << "\" = \"" << qelv::Cp932ToUtf8(node.value)
     << "\"\n";
  for (const Node& c : node.children) Print(os, c, depth + 1);
}

}  // namespace

Node ToNode(const CInfoItem* item) {
  Node n{item->m_strName.c_str(), item->m_strValue.c_str(), {}};
  for (const CInfoItem* c : Children(item)) n.children.push_back(ToNode(c));
  return n;
}

std::ostream& operator<<(std::ostream& os, const Node& node) {
  os << "\n";
  Print(os, node, 0);
  return os;
}

std::vector<CInfoItem*> Children(const CInfoItem* item) {
  std::vector<CInfoItem*> out;
  // GetNext returns the item at pos and moves pos on, to null after the tail, so the loop has no
  // step of its own.
  for (POSITION pos = item->m_children.GetHeadPosition(); pos != nullptr;) out.push_back(item->m_children.GetNext(pos));
  return out;
}

CInfoItem* ChildAt(const CInfoItem* item, size_t i) {
  std::vector<CInfoItem*> c = Children(item);
  return i < c.size() ? c[i] : nullptr;
}

CInfoItem* Child(const CInfoItem* item, const char* name) {
  CInfoItem* found = nullptr;
  for (CInfoItem* c : Children(item))
    if (c->m_strName == name) found = c;
  return found;
}

Shape ShapeOf(const CInfoItem* item) {
  Shape out;
  for (const CInfoItem* c : Children(item)) out.emplace_back(c->m_strName.c_str(), c->m_strValue.c_str());
  return out;
}

std::vector<std::string> NamesOf(const CInfoItem* item) {
  std::vector<std::string> out;
  for (const CInfoItem* c : Children(item)) out.emplace_back(c->m_strName.c_str());
  return out;
}

std::string Utf8(const CString& text) { return qelv::Cp932ToUtf8(text.c_str()); }

Shape Utf8ShapeOf(const CInfoItem* item) {
  Shape out;
  for (const CInfoItem* c : Children(item)) out.emplace_back(Utf8(c->m_strName), Utf8(c->m_strValue));
  return out;
}

std::vector<std::string> Utf8NamesOf(const CInfoItem* item) {
  std::vector<std::string> out;
  for (const CInfoItem* c : Children(item)) out.push_back(Utf8(c->m_strName));
  return out;
}

std::string Label(UINT id) {
  char buffer[256] = {0};
  // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value; a
  // failed load is reported with its id and the test goes on.
  EXPECT_TRUE(LoadLabel(buffer, sizeof(buffer), id)) << id;
  return buffer;
}

}  // namespace qelv_test
