// Reading a file whole: one reader for the platform and the host, and one
// way of saying why it failed.
#pragma once

#include <cstddef>
#include <string>

namespace qelv {

// No limit on the size of what is read.
constexpr size_t kNoReadLimit = static_cast<size_t>(-1);

// Reads the file at path whole into *bytes, which a failure leaves alone.
// *reason then says why, without the file's name: the system's text for
// the error ("No such file or directory", "Is a directory") or, past
// max_bytes (a whole number of MiB), "larger than N MiB". For callers that
// name the file their own way.
bool ReadFileBytes(const std::string& path, std::string* bytes, std::string* reason, size_t max_bytes = kNoReadLimit);

// The same for a file that must be a regular one: a FIFO, device or socket
// is refused ("not a regular file") without waiting for a writer, for the
// files a program names itself (an INI file), where a pipe is no use and
// would hang the caller.
bool ReadRegularFileBytes(const std::string& path, std::string* bytes, std::string* reason,
                          size_t max_bytes = kNoReadLimit);

// The same with the error "<path>: cannot read (<reason>)".
inline bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error,
                          size_t max_bytes = kNoReadLimit) {
  std::string reason;
  if (ReadFileBytes(path, bytes, &reason, max_bytes)) return true;
  if (error) *error = path + ": cannot read (" + reason + ")";
  return false;
}

}  // namespace qelv
