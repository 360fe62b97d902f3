// Writing the report: standard output, or a file.
#pragma once

#include <string>

#include "platform/file_read.h"

namespace qelv::host {

// Writes bytes to path by the platform's rules for output files (a file
// is replaced atomically, a device or FIFO written through); "" and "-"
// write to standard output.
bool WriteOutput(const std::string& path, const std::string& bytes, std::string* error);
// Whether everything written to standard output got there.
bool FlushStandardOutput(std::string* error);
// Files are read whole by the platform's reader; its errors read
// "<path>: cannot read (<reason>)".
using qelv::ReadWholeFile;
// The width of the terminal on standard output, or 80.
int TerminalWidth();

}  // namespace qelv::host
