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
    size_t n = std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return n == bytes.size() && FlushStandardOutput(error);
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
