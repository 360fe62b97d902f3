#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qelv {
namespace {

// Reads the open descriptor whole and closes it.
bool ReadOpened(int fd, std::string* bytes, std::string* reason, size_t max_bytes) {
  std::string text;
  int failure = 0;
  bool too_big = false;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    // A directory opens for reading; say so rather than read nothing.
    if (S_ISDIR(st.st_mode)) failure = EISDIR;
    // A file that says it is too large is refused unread (a sparse one
    // would take long to read); others are cut off at the limit.
    if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > max_bytes) too_big = true;
  }
  char buf[65536];
  while (failure == 0 && !too_big) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > max_bytes - text.size()) {
      too_big = true;
      break;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (too_big || failure != 0) {
    if (reason) *reason = too_big ? "larger than " + std::to_string(max_bytes >> 20) + " MiB" : std::strerror(failure);
    return false;
  }
  bytes->swap(text);
  return true;
}

}  // namespace

bool ReadFileBytes(const std::string& path, std::string* bytes, std::string* reason, size_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (reason) *reason = std::strerror(errno);
    return false;
  }
  return ReadOpened(fd, bytes, reason, max_bytes);
}

bool ReadRegularFileBytes(const std::string& path, std::string* bytes, std::string* reason, size_t max_bytes) {
  // Opened without waiting: a FIFO's open would block until a writer came.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (reason) *reason = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
    ::close(fd);
    if (reason) *reason = "not a regular file";
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return ReadOpened(fd, bytes, reason, max_bytes);
}

}  // namespace qelv
