// Reads arbitrary bytes as a .reg file. What reads must apply to a tree,
// and what the tree writes must read again; after one round of writing
// the text is stable (every text is then valid CP932).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/reg_file.h"
#include "platform/registry.h"

namespace {

std::string Write(const std::vector<qelv::RegOp>& ops) {
  qelv::RegistryTree tree;
  tree.Apply(ops);
  return qelv::FormatRegFile(tree.Dump(false));
}

std::vector<qelv::RegOp> ReadBack(const std::string& text) {
  std::vector<qelv::RegOp> ops;
  std::string error;
  if (!qelv::ParseRegFile(text, "written", &ops, &error)) {
    std::fprintf(stderr, "written file does not read: %s\n", error.c_str());
    abort();
  }
  return ops;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<qelv::RegOp> ops;
  std::string error;
  if (!qelv::ParseRegFile(bytes, "input", &ops, &error)) {
    if (error.compare(0, 6, "input:") != 0 || error.find(": expected ") == std::string::npos) abort();
    return 0;
  }
  std::string first = Write(ops);
  std::string second = Write(ReadBack(first));
  std::string third = Write(ReadBack(second));
  if (second != third) abort();
  return 0;
}
