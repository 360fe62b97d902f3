// The VS_VERSIONINFO tree of a version resource: nodes of a length, a
// value length, (in PE files) a type word, a key, a value and children,
// each part on a 32-bit boundary from the resource's start. PE files keep
// keys and texts in UTF-16, NE files in 8-bit characters. Every length and
// offset is checked against the node around it before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qelv::version {

enum class Encoding { kUtf16, kAnsi };

// Where a value lies in the resource.
struct Value {
  uint32_t offset = 0;
  uint32_t size = 0;  // bytes; for a text, those up to (not with) its NUL
  bool text = false;  // a string of a string table
};

// True when data holds a sound tree whose root is "VS_VERSION_INFO";
// *length is the root's own length (what the tree occupies).
bool Validate(const uint8_t* data, size_t size, Encoding encoding, uint32_t* length);

// Finds the value a query names: "\" (the root's value),
// "\VarFileInfo\Translation", "\StringFileInfo\<block>\<name>", or any
// path of keys, each matched without regard to case. Empty components are
// skipped. The query is in CP932. False when no node has that path; a
// string of a string table is found even when its text is empty.
bool Find(const uint8_t* data, size_t size, Encoding encoding, std::string_view query, Value* out);

// Calls visit for every string of every string table, in order.
void ForEachText(const uint8_t* data, size_t size, Encoding encoding, const std::function<void(const Value&)>& visit);

}  // namespace qelv::version
