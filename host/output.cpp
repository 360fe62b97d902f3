/*
 * Sends finished bytes to standard output or, through the atomic writer, to a file, and finds the
 * width to lay text out in. Standard output is flushed first, so that earlier stdio text keeps its
 * place ahead of the bytes.
 */
#include "host/output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/atomic_file.h"

namespace qelv::host {

bool WriteOutput(const std::string& path, const std::string& bytes, std::string* error) {
  if (path.empty() || path == "-") {
    // Straight to the descriptor after what stdio holds, not copied through
    // its buffer; a failure says why.
    if (!FlushStandardOutput(error)) return false;
    for (size_t done = 0; done < bytes.size();) {
      // May take only a part: if 4096 of 10000 bytes go, the next turn offers the remaining 5904.
      const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // Zero sets no errno, so it is reported as EIO.
      if (n <= 0) {
        *error = std::string("standard output: ") + std::strerror(n < 0 ? errno : EIO);
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }
  return WriteFileAtomically(path, bytes, error);
}

bool FlushStandardOutput(std::string* error) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  *error = std::string("standard output: ") + std::strerror(errno != 0 ? errno : EIO);
  return false;
}

int TerminalWidth() {
  winsize ws;
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

}  // namespace qelv::host
