// Replacing a file whole: the bytes go to a temporary file in the same
// folder, which is then renamed over the target, so a reader never sees a
// partial file and a failed write leaves none behind.
#pragma once

#include <string>

namespace qelv {

// False with "FILE: reason" in error when the file could not be written.
bool WriteFileAtomically(const std::string& file, const std::string& bytes, std::string* error);

}  // namespace qelv
