// The VS_VERSIONINFO parser on arbitrary resources (the first byte picks
// the PE or the NE form): a block is made only of a sound tree, and every
// answer of VerQueryValueA lies inside the block, a text with its NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/version_block.h"
#include "platform/version_info.h"
#include "platform/win_version.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

const char* const kQueries[] = {
    "\\",
    "",
    "\\VarFileInfo\\Translation",
    "\\StringFileInfo\\040904b0\\CompanyName",
    "\\StringFileInfo\\040904B0\\FileVersion",
    "\\StringFileInfo\\041104b0\\FileDescription",
    "\\StringFileInfo\\040904e4\\ProductName",
    "\\StringFileInfo\\00000000\\Comments",
    "\\StringFileInfo\\040904b0",
    "\\StringFileInfo",
    "\\VarFileInfo",
    "\\\\StringFileInfo\\\\040904b0\\\\LegalCopyright\\\\",
    "\\a\\b\\c\\d\\e\\f\\g",
};

void Answer(const std::vector<uint8_t>& block, const char* query) {
  void* p = nullptr;
  UINT len = 0;
  if (!VerQueryValueA(block.data(), query, &p, &len)) return;
  const uint8_t* at = static_cast<const uint8_t*>(p);
  Check(at >= block.data() && len <= block.size() && static_cast<size_t>(at - block.data()) <= block.size() - len);
  Check(len > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto encoding = (data[0] & 1) != 0 ? qelv::version::Encoding::kAnsi : qelv::version::Encoding::kUtf16;
  std::string resource(reinterpret_cast<const char*>(data + 1), size - 1);
  // The parser alone, on the exact bytes.
  std::vector<uint8_t> exact(resource.begin(), resource.end());
  uint32_t length = 0;
  bool sound = qelv::version::Validate(exact.data(), exact.size(), encoding, &length);
  Check(!sound || length <= exact.size());
  qelv::version::ForEachText(exact.data(), exact.size(), encoding, [&](const qelv::version::Value& v) {
    Check(v.offset <= exact.size() && v.size <= exact.size() - v.offset);
  });

  std::vector<uint8_t> block;
  DWORD e = qelv::version::MakeBlock(resource, encoding, &block);
  Check((e == ERROR_SUCCESS) == sound);
  if (e != ERROR_SUCCESS) return 0;
  for (const char* q : kQueries) Answer(block, q);
  // Keys taken from the resource itself, so deep paths are reached too.
  std::string path;
  for (size_t i = 1; i + 1 < size && path.size() < 64; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == 0) {
      Answer(block, path.c_str());
      path += '\\';
    } else if (c >= 0x20 && c < 0x7F) {
      path += c;
    }
  }
  return 0;
}
