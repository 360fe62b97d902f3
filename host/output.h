// Writing the report: standard output, or a file replaced atomically.
#pragma once

#include <string>

#include "platform/file_read.h"

namespace qelv::host {

// Writes bytes to path through a temporary file in the same folder and a
// rename, so no partial file is left; "" writes to standard output.
bool WriteOutput(const std::string& path, const std::string& bytes, std::string* error);
// Files are read whole by the platform's reader; its errors read
// "<path>: cannot read (<reason>)".
using qelv::ReadWholeFile;
// The width of the terminal on standard output, or 80.
int TerminalWidth();

}  // namespace qelv::host
