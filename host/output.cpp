#include "host/output.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"

namespace qelv::host {

bool WriteOutput(const std::string& path, const std::string& bytes, std::string* error) {
  if (path.empty()) {
    size_t n = std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    if (std::fflush(stdout) != 0 || n != bytes.size()) {
      *error = std::string("standard output: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  return WriteFileAtomically(path, bytes, error);
}

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  struct stat st;
  if (!in || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    *error = path + ": cannot read the file";
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  *bytes = ss.str();
  return true;
}

int TerminalWidth() {
  winsize ws;
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

}  // namespace qelv::host
