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
  int cpu = -1;  // -1: the first processor the run may use
  std::string save_cpuid_dump;
  std::string save_smbios;
};

// Exit status to end with (0 after --help), or -1 to go on; usage errors
// are one line on standard error, "qelvcheck: WHAT (see qelvcheck --help)",
// and status 2. A repeated option takes its last value; --registry adds.
int ParseOptions(int argc, char** argv, Options* options);

}  // namespace qelv::host
