// The other way round from MapWindowsPath: a Linux path as the module
// spells a path, on drive Z: (which maps to /).
#pragma once

#include <string>

namespace qelv {

// "/opt/qelv/bin" -> "Z:\opt\qelv\bin" in CP932; "/" -> "Z:\". Empty for a
// relative path.
std::string ToZDrivePath(const std::string& posix);

// The running program's file, as a Linux path; empty when it cannot be
// read.
std::string ProgramPath();

// The folder that holds the running program, as a Linux path; empty when
// it cannot be read.
std::string ProgramFolder();

}  // namespace qelv
