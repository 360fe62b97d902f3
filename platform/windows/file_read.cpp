// Reading a file whole on Windows, with the same reasons as on Linux where
// the two systems share one.
#include "platform/file_read.h"

#include <windows.h>

#include <cstdint>

namespace qelv {
namespace {

// Maps the errors that have a Linux counterpart to the same wording; the rest keep their number,
// so ERROR_SHARING_VIOLATION (32) gives "Windows error 32".
std::string SystemText(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Cannot allocate memory";
    default:
      return "Windows error " + std::to_string(code);
  }
}

bool Fail(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
  return false;
}

// A handle closed on every path.
struct FileHandle {
  HANDLE h;
  ~FileHandle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

// *bytes changes only on success, by the swap at the end; after a failure it still holds what the
// caller had in it.
bool ReadPath(const std::string& path, std::string* bytes, std::string* reason, size_t max_bytes, bool regular) {
  // Asked before opening, because CreateFileA without backup semantics refuses a directory with
  // ERROR_ACCESS_DENIED, which would be reported as "Permission denied".
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Fail(reason, "Is a directory");
  }
  FileHandle file{CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) return Fail(reason, SystemText(GetLastError()));
  const DWORD type = GetFileType(file.h);
  if (regular && type != FILE_TYPE_DISK) return Fail(reason, "not a regular file");
  std::string text;
  // Only disk files have a size to ask for; a pipe or a device is limited by the read loop alone.
  if (type == FILE_TYPE_DISK) {
    // A file that says it is too large is refused unread.
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.h, &size) && static_cast<uint64_t>(size.QuadPart) > max_bytes) {
      return Fail(reason, "larger than " + std::to_string(max_bytes >> 20) + " MiB");
    }
  }
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.h, buf, sizeof buf, &n, nullptr)) {
      const DWORD error = GetLastError();
      // A pipe whose writer has closed its end fails with ERROR_BROKEN_PIPE instead of reading 0
      // bytes; here that is the normal end of the data.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
      return Fail(reason, SystemText(error));
    }
    if (n == 0) break;
    // Checked again because writers are let in by FILE_SHARE_WRITE and the file may grow. text
    // never exceeds max_bytes, so the subtraction cannot wrap: with a limit of 100000, 34464 bytes
    // remain after a first full buffer of 65536.
    if (n > max_bytes - text.size()) return Fail(reason, "larger than " + std::to_string(max_bytes >> 20) + " MiB");
    text.append(buf, n);
  }
  bytes->swap(text);
  return true;
}

}  // namespace

bool ReadFileBytes(const std::string& path, std::string* bytes, std::string* reason, size_t max_bytes) {
  return ReadPath(path, bytes, reason, max_bytes, false);
}

bool ReadRegularFileBytes(const std::string& path, std::string* bytes, std::string* reason, size_t max_bytes) {
  return ReadPath(path, bytes, reason, max_bytes, true);
}

}  // namespace qelv
