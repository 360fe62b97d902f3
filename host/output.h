// Writing the report: standard output, or a file replaced atomically.
#pragma once

#include <string>

namespace qelv::host {

// Writes bytes to path through a temporary file in the same folder and a
// rename, so no partial file is left; "" writes to standard output.
bool WriteOutput(const std::string& path, const std::string& bytes, std::string* error);
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error);
// The width of the terminal on standard output, or 80.
int TerminalWidth();

}  // namespace qelv::host
