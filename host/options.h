// qelvcheck's command line.
#pragma once

#include <string>
#include <vector>

#include "host/services.h"
#include "host/tree_io.h"

namespace qelv::host {

enum class Format { kText, kJson, kArchive };

struct Options {
  Format format = Format::kText;
  std::string output;  // empty: standard output
  int width = 0;       // 0: the terminal's, or 80
  Encoding encoding = Encoding::kUtf8;
  std::string cpuid_dump;
  std::string smbios = "auto";
  WmiSettings wmi;
  std::vector<std::string> registry;
  std::string log;
  bool log_given = false;
  std::string module;
  std::string read_archive;
  bool feature_flag_given = false;
  uint32_t feature_flag = 0;
  bool version = false;
};

// Exit status to end with (0 after --help), or -1 to go on; usage errors
// are one line on standard error and status 2.
int ParseOptions(int argc, char** argv, Options* options);

}  // namespace qelv::host
