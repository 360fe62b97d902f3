// Item trees as plain values, so tests compare and print them whole: the
// tree as a Node, the direct children as a list, names and values as text.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "infotree/info_item.h"
#include "platform/win_types.h"

namespace qelv_test {

// An item tree as a value: name, value and children in order, in the
// module's own code page (CP932). Printed as UTF-8.
struct Node {
  std::string name;
  std::string value;
  std::vector<Node> children;
  bool operator==(const Node& o) const { return name == o.name && value == o.value && children == o.children; }
  bool operator!=(const Node& o) const { return !(*this == o); }
};
Node ToNode(const CInfoItem* item);
std::ostream& operator<<(std::ostream& os, const Node& node);
// A leaf with an empty value.
inline Node Leaf(std::string name) { return Node{std::move(name), "", {}}; }
inline Node Item(std::string name, std::string value) { return Node{std::move(name), std::move(value), {}}; }

// The direct children in list order.
std::vector<CInfoItem*> Children(const CInfoItem* item);
// The i-th child, null past the last one.
CInfoItem* ChildAt(const CInfoItem* item, size_t i);
// The last child of that name (names may repeat), null when none has it.
CInfoItem* Child(const CInfoItem* item, const char* name);

// Names and values of the direct children, in order.
using Shape = std::vector<std::pair<std::string, std::string>>;
// As the module holds them (CP932).
Shape ShapeOf(const CInfoItem* item);
std::vector<std::string> NamesOf(const CInfoItem* item);
// Converted to UTF-8, for comparison with Japanese labels written in tests.
std::string Utf8(const CString& text);
Shape Utf8ShapeOf(const CInfoItem* item);
std::vector<std::string> Utf8NamesOf(const CInfoItem* item);

// A label as the module loads it (CP932); a test failure when it has none.
std::string Label(UINT id);

}  // namespace qelv_test
