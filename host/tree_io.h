// The host's forms of a report tree: the archive bytes and their strict
// reader, JSON and text, which read a module's tree in place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CInfoItem;

namespace qelv::host {

struct ItemDeleter {
  void operator()(CInfoItem* item) const;
};
using TreePtr = std::unique_ptr<CInfoItem, ItemDeleter>;

// The archive form, written by the tree's own virtual Serialize.
std::vector<uint8_t> ArchiveTree(CInfoItem* root);

// Reads one archived item strictly: every length checked against the bytes
// left, nesting and counts bounded, trailing bytes refused.
constexpr int kMaxArchiveDepth = 64;
TreePtr ReadArchive(const std::vector<uint8_t>& bytes, std::string* error);

enum class Encoding { kUtf8, kCp932 };

std::string ToJson(const CInfoItem* root);
std::string ToText(const CInfoItem* root, int width, Encoding encoding);

}  // namespace qelv::host
