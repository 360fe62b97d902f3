#include "platform/version_info.h"

#include <vector>

#include "platform/codepage.h"

namespace qelv::version {
namespace {

// Deeper than any version resource goes (root, StringFileInfo, table,
// string); nodes below are neither checked nor found.
constexpr int kMaxDepth = 6;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Align4(uint32_t v) { return (v + 3) & ~uint32_t{3}; }

struct Node {
  uint32_t begin = 0, end = 0;
  uint32_t key_begin = 0, key_end = 0;  // the key's characters, without the NUL
  uint32_t value_begin = 0, value_end = 0;
  uint16_t value_length = 0;
  uint32_t children = 0;  // where the first child would start
};

class Tree {
 public:
  Tree(const uint8_t* data, size_t size, Encoding encoding)
      : data_(data),
        size_(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size)),
        wide_(encoding == Encoding::kUtf16) {}

  // The node at offset, which must end by limit.
  bool Parse(uint32_t offset, uint32_t limit, Node* node) const;
  bool Root(Node* node) const { return Parse(0, size_, node) && KeyIs(*node, "VS_VERSION_INFO"); }

  // Calls visit for each child until it answers false; false when a child
  // is damaged.
  template <typename Visit>
  bool Children(const Node& node, Visit visit) const;

  // The key equals name (CP932) without regard to case.
  bool KeyIs(const Node& node, std::string_view name) const;
  Value Text(const Node& node) const;
  // Every node below node, to kMaxDepth, is sound.
  bool Check(const Node& node, int depth) const;

 private:
  uint32_t Unit() const { return wide_ ? 2 : 1; }
  uint32_t HeaderSize() const { return wide_ ? 6 : 4; }

  const uint8_t* data_;
  uint32_t size_;
  bool wide_;
};

bool Tree::Parse(uint32_t offset, uint32_t limit, Node* node) const {
  if (limit > size_) limit = size_;
  if (offset > limit || limit - offset < HeaderSize()) return false;
  uint32_t length = Le16(data_ + offset);
  // A node holds at least its header and the key's NUL, and ends inside
  // the node around it.
  if (length < HeaderSize() + Unit() || length > limit - offset) return false;
  node->begin = offset;
  node->end = offset + length;
  node->value_length = Le16(data_ + offset + 2);
  bool text = wide_ && Le16(data_ + offset + 4) == 1;
  node->key_begin = offset + HeaderSize();
  uint32_t k = node->key_begin;
  while (k + Unit() <= node->end && (wide_ ? Le16(data_ + k) != 0 : data_[k] != 0)) k += Unit();
  if (k + Unit() > node->end) return false;  // the key runs past its node
  node->key_end = k;
  uint32_t value = Align4(k + Unit());
  // A text's value length counts characters, other values bytes.
  uint32_t bytes = text ? uint32_t{node->value_length} * 2 : node->value_length;
  node->value_begin = value < node->end ? value : node->end;
  node->value_end = node->value_begin + bytes < node->end ? node->value_begin + bytes : node->end;
  node->children = Align4(value + bytes);
  return true;
}

template <typename Visit>
bool Tree::Children(const Node& node, Visit visit) const {
  uint32_t at = node.children;
  while (at < node.end && node.end - at >= HeaderSize()) {
    if (Le16(data_ + at) == 0) break;  // padding after the last child
    Node child;
    if (!Parse(at, node.end, &child)) return false;
    if (!visit(child)) return true;
    at = Align4(child.end);
  }
  return true;
}

bool Tree::KeyIs(const Node& node, std::string_view name) const {
  auto fold = [](uint32_t c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; };
  if (wide_) {
    const std::string units = Cp932ToUtf16le(std::string(name));
    if (node.key_end - node.key_begin != units.size()) return false;
    for (size_t i = 0; i < units.size(); i += 2) {
      uint32_t a = Le16(data_ + node.key_begin + i);
      uint32_t b = Le16(reinterpret_cast<const uint8_t*>(units.data()) + i);
      if (fold(a) != fold(b)) return false;
    }
    return true;
  }
  if (node.key_end - node.key_begin != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char a = data_[node.key_begin + i], b = static_cast<unsigned char>(name[i]);
    if (IsCp932LeadByte(b) && i + 1 < name.size()) {
      // A double-byte character matches only itself.
      if (a != b || data_[node.key_begin + i + 1] != static_cast<unsigned char>(name[i + 1])) return false;
      ++i;
      continue;
    }
    if (fold(a) != fold(b)) return false;
  }
  return true;
}

Value Tree::Text(const Node& node) const {
  Value v;
  v.text = true;
  v.offset = node.value_begin;
  if (node.value_length == 0) return v;
  // The text runs to its NUL, whatever its value length says, but never
  // past its node.
  uint32_t k = node.value_begin;
  while (k + Unit() <= node.end && (wide_ ? Le16(data_ + k) != 0 : data_[k] != 0)) k += Unit();
  v.size = k - node.value_begin;
  return v;
}

bool Tree::Check(const Node& node, int depth) const {
  if (depth >= kMaxDepth) return true;
  bool sound = true;
  bool complete = Children(node, [&](const Node& child) {
    sound = Check(child, depth + 1);
    return sound;
  });
  return complete && sound;
}

std::vector<std::string_view> Components(std::string_view query) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= query.size(); ++i) {
    if (i < query.size() && IsCp932LeadByte(static_cast<unsigned char>(query[i])) && i + 1 < query.size()) {
      ++i;
      continue;
    }
    if (i == query.size() || query[i] == '\\') {
      if (i > start) parts.push_back(query.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

bool Validate(const uint8_t* data, size_t size, Encoding encoding, uint32_t* length) {
  Tree tree(data, size, encoding);
  Node root;
  if (!tree.Root(&root) || !tree.Check(root, 0)) return false;
  *length = root.end;
  return true;
}

bool Find(const uint8_t* data, size_t size, Encoding encoding, std::string_view query, Value* out) {
  Tree tree(data, size, encoding);
  Node node;
  if (!tree.Root(&node)) return false;
  std::vector<std::string_view> parts = Components(query);
  if (parts.size() >= kMaxDepth) return false;
  bool in_strings = false;
  for (size_t depth = 0; depth < parts.size(); ++depth) {
    bool found = false;
    Node next;
    if (!tree.Children(node,
                       [&](const Node& child) {
                         found = tree.KeyIs(child, parts[depth]);
                         if (found) next = child;
                         return !found;
                       }) ||
        !found) {
      return false;
    }
    node = next;
    if (depth == 0) in_strings = tree.KeyIs(node, "StringFileInfo");
  }
  // A string of a string table is a text, whatever its type word says.
  if (parts.size() == 3 && in_strings) {
    *out = tree.Text(node);
    return true;
  }
  out->offset = node.value_begin;
  out->size = node.value_end - node.value_begin;
  out->text = false;
  return true;
}

void ForEachText(const uint8_t* data, size_t size, Encoding encoding, const std::function<void(const Value&)>& visit) {
  Tree tree(data, size, encoding);
  Node root;
  if (!tree.Root(&root)) return;
  tree.Children(root, [&](const Node& info) {
    if (!tree.KeyIs(info, "StringFileInfo")) return true;
    tree.Children(info, [&](const Node& table) {
      tree.Children(table, [&](const Node& string) {
        visit(tree.Text(string));
        return true;
      });
      return true;
    });
    return true;
  });
}

}  // namespace qelv::version
