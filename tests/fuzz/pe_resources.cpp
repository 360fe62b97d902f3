// The PE and NE resource readers on arbitrary file images: they answer one
// of their errors or resources that lie inside the image, and what they
// find reads as a version block without leaving it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pe_resources.h"
#include "platform/version_block.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool KnownError(DWORD e) {
  return e == ERROR_BAD_EXE_FORMAT || e == ERROR_RESOURCE_DATA_NOT_FOUND || e == ERROR_RESOURCE_TYPE_NOT_FOUND ||
         e == ERROR_BAD_FORMAT;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qelv::pe::MemorySource source(data, size);
  qelv::pe::VersionResources found;
  DWORD e = qelv::pe::FindVersionResources(source, &found);
  if (e != ERROR_SUCCESS) {
    Check(KnownError(e));
    return 0;
  }
  Check(!found.entries.empty());
  for (const qelv::pe::ResourceEntry& r : found.entries) {
    Check(r.offset <= size && r.size <= size - r.offset && r.size <= qelv::pe::kMaxVersionResource);
  }
  Check(qelv::pe::PreferredEntry(found.entries) < found.entries.size());
  std::string bytes;
  qelv::pe::Format format;
  Check(qelv::pe::ReadVersionResource(source, &bytes, &format) == ERROR_SUCCESS);
  Check(format == found.format);
  std::vector<uint8_t> block;
  DWORD made = qelv::version::MakeBlock(
      bytes, format == qelv::pe::Format::kPe ? qelv::version::Encoding::kUtf16 : qelv::version::Encoding::kAnsi, &block);
  Check(made == ERROR_SUCCESS || made == ERROR_INVALID_DATA);
  return 0;
}
