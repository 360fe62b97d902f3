// The platform settings that name files (QELV_CPUID_DUMP, QELV_REGISTRY),
// from the command line or the environment. The host reads each file once,
// checks it, and hands the module the very bytes it checked, in a sealed
// anonymous memory file, so a pipe or a process substitution works and a
// file that changes meanwhile cannot slip past the check.
#pragma once

#include <string>
#include <vector>

#include "platform/processor.h"

namespace qelv::host {

using qelv::CpuidTable;

// Every input file is refused past this size, before it is read whole.
constexpr size_t kMaxInputBytes = 64u << 20;

class HandedFiles {
 public:
  HandedFiles() = default;
  ~HandedFiles();
  HandedFiles(const HandedFiles&) = delete;
  HandedFiles& operator=(const HandedFiles&) = delete;

  // A path under which the module reads exactly bytes, for as long as this
  // object lives; false with "name: reason" in error.
  bool Hand(const std::string& name, const std::string& bytes, std::string* path, std::string* error);

 private:
  std::vector<int> fds_;
};

// Reads and checks the CPUID dump file, points QELV_CPUID_DUMP at the bytes
// checked and gives their table; false with one line ("FILE:LINE: expected
// ...", "FILE: ...") in error.
bool HandCpuidDump(const std::string& file, HandedFiles* handed, CpuidTable* table, std::string* error);

// Reads and checks each .reg file, in order, and points QELV_REGISTRY at
// the bytes checked; false with one line ("FILE:LINE: expected ...",
// "FILE: ...") in error.
bool HandRegistryFiles(const std::vector<std::string>& files, HandedFiles* handed, std::string* error);

// What the report and every command set up alike before the module or the
// utilities run: QELV_OS_VERSION checked (a bad word stops the run), and the
// .reg files of --registry, else those QELV_REGISTRY lists, handed on; false
// with one line in error.
bool PrepareIdentityAndRegistry(const std::vector<std::string>& registry_options, HandedFiles* handed,
                                std::string* error);

}  // namespace qelv::host
