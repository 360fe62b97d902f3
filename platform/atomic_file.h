// Writing a file whole, as a user expects of an output file.
//  - A regular file, or a new one, is replaced atomically: the bytes go to a
//    temporary file in the same folder, which is then renamed over it, so a
//    reader never sees a partial file. An existing file keeps its permission
//    bits (and owner, where we may set it); a new one gets 0666 less the
//    umask. The temporary file, ".NAME.qelv-PID-XXXXXX" in that folder, is
//    removed on every error, and SIGINT, SIGTERM and SIGHUP wait until it
//    is gone; stale ones of runs killed outright are removed by the next.
//  - A symlink is followed and its target replaced the same way, in the
//    target's folder.
//  - Anything else that exists (a device, a FIFO, one of our own open
//    descriptors named as /dev/stdout, /dev/fd/N or /proc/self/fd/N) is
//    written through, never replaced.
#pragma once

#include <string>

namespace qelv {

// False with "FILE: cannot be written: reason" in error when the file could
// not be written.
bool WriteFileAtomically(const std::string& file, const std::string& bytes, std::string* error);

}  // namespace qelv
