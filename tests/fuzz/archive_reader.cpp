// The strict reader of report archives: any bytes, no crash, no read past
// the end; what it accepts archives back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/tree_io.h"
#include "infotree/info_item.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  std::string error;
  qelv::host::TreePtr tree = qelv::host::ReadArchive(bytes, &error);
  if (tree) {
    if (qelv::host::ArchiveTree(tree.get()) != bytes) std::abort();
    qelv::host::ToJson(tree.get());
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
