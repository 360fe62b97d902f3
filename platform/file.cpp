#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/file_open.h"
#include "platform/file_time.h"
#include "platform/handles.h"
#include "platform/win_file.h"
#include "platform/win_kernel.h"

namespace qelv {
namespace {

bool IsDirectoryPath(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

DWORD MapFileName(const char* name, std::string* path, bool* trailing_separator) {
  if (name == nullptr) return ERROR_INVALID_PARAMETER;
  size_t len = strnlen(name, MAX_PATH);
  if (len == 0) return ERROR_PATH_NOT_FOUND;
  // The A interface takes MAX_PATH characters with the NUL; a longer name
  // is refused rather than cut into the name of another file.
  if (len >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  // A POSIX path is taken as it is: there a backslash is part of a name.
  *trailing_separator = name[len - 1] == '/' || (name[0] != '/' && name[len - 1] == '\\');
  *path = MapWindowsPath(name);
  if (path->empty()) return ERROR_PATH_NOT_FOUND;
  return ERROR_SUCCESS;
}

DWORD OpenErrorToWin32(int err, const std::string& path) {
  switch (err) {
    case ENOENT: {
      size_t slash = path.rfind('/');
      std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
      return IsDirectoryPath(folder) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
    case ELOOP:
    case ENXIO:
      return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ETXTBSY:
    case EBUSY:
      return ERROR_SHARING_VIOLATION;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
      return ERROR_WRITE_FAULT;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

DWORD OpenForReading(const char* name, int* fd) {
  std::string path;
  bool trailing = false;
  if (DWORD e = MapFileName(name, &path, &trailing); e != ERROR_SUCCESS) return e;
  // O_NONBLOCK: opening a FIFO without a writer would wait for one.
  int d = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (d < 0) return OpenErrorToWin32(errno, path);
  struct stat st;
  if (fstat(d, &st) != 0) {
    int err = errno;
    close(d);
    return OpenErrorToWin32(err, path);
  }
  if (S_ISDIR(st.st_mode)) {
    close(d);
    return ERROR_ACCESS_DENIED;
  }
  if (trailing) {
    close(d);
    return ERROR_INVALID_NAME;
  }
  *fd = d;
  return ERROR_SUCCESS;
}

}  // namespace qelv

namespace {

// A file handle's object: the descriptor, closed with the handle. A FIFO
// or socket opened for reading stays non-blocking: a read takes what is
// there and never waits for a writer.
struct FileHandle : qelv::handles::Object {
  explicit FileHandle(int d) : fd(d) {}
  ~FileHandle() override { close(fd); }
  int fd;
};

// Null, INVALID_HANDLE_VALUE, the pseudo-handles (current process, current
// thread) and handles of other kinds are no files.
FileHandle* AsFile(HANDLE h) { return qelv::handles::Get<FileHandle>(h); }

constexpr DWORD kShareFlags = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

FILETIME ToFileTime(const struct timespec& ts) {
  int64_t t = (static_cast<int64_t>(ts.tv_sec) + qelv::kUnixEpochFileTimeSeconds) * qelv::kFileTimeTicksPerSecond +
              ts.tv_nsec / 100;
  if (t < 0) t = 0;  // before 1601: the earliest file time
  return qelv::FileTimeFromTicks(t);
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPVOID, DWORD disposition, DWORD, HANDLE) {
  if ((share & ~kShareFlags) != 0 || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  bool read = (access & GENERIC_READ) != 0, write = (access & GENERIC_WRITE) != 0;
  if (disposition == TRUNCATE_EXISTING && !write) return Fail(ERROR_INVALID_PARAMETER);
  std::string path;
  bool trailing = false;
  if (DWORD e = qelv::MapFileName(name, &path, &trailing); e != ERROR_SUCCESS) return Fail(e);
  if (trailing) return Fail(qelv::IsDirectoryPath(path) ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME);

  int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
  if (!write) flags |= O_NONBLOCK;
  bool existed = false;
  int fd = -1;
  switch (disposition) {
    case CREATE_NEW:
      fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      // Windows tells an existing file by ERROR_ALREADY_EXISTS on success.
      fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno == EEXIST) {
        existed = true;
        fd = open(path.c_str(), flags | (disposition == CREATE_ALWAYS ? O_TRUNC : 0));
      }
      break;
    case TRUNCATE_EXISTING:
      fd = open(path.c_str(), flags | O_TRUNC);
      break;
    default:  // OPEN_EXISTING
      fd = open(path.c_str(), flags);
      break;
  }
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT && disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING) {
      return Fail(ERROR_PATH_NOT_FOUND);  // creating: the folder is what is missing
    }
    // A directory opened for writing: the same answer as for reading.
    return Fail(err == EISDIR ? ERROR_ACCESS_DENIED : qelv::OpenErrorToWin32(err, path));
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return Fail(ERROR_ACCESS_DENIED);
  }
  HANDLE handle = qelv::handles::Add(std::make_unique<FileHandle>(fd));
  if (handle == nullptr) return Fail(ERROR_TOO_MANY_OPEN_FILES);  // the table closed fd
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD to_read, LPDWORD read_count, LPVOID) {
  FileHandle* f = AsFile(file);
  if (read_count != nullptr) *read_count = 0;
  if (f == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (buffer == nullptr && to_read != 0) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  DWORD total = 0;
  while (total < to_read) {
    ssize_t n = read(f->fd, static_cast<char*>(buffer) + total, to_read - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // a pipe with nothing more now
    if (n < 0) {
      if (read_count != nullptr) *read_count = total;
      SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
      return FALSE;
    }
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (read_count != nullptr) *read_count = total;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD to_write, LPDWORD written, LPVOID) {
  FileHandle* f = AsFile(file);
  if (written != nullptr) *written = 0;
  if (f == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (buffer == nullptr && to_write != 0) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  DWORD total = 0;
  while (total < to_write) {
    ssize_t n = write(f->fd, static_cast<const char*>(buffer) + total, to_write - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (written != nullptr) *written = total;
      SetLastError(n < 0 && errno == EBADF ? ERROR_ACCESS_DENIED : qelv::OpenErrorToWin32(errno, std::string()));
      return FALSE;
    }
    total += static_cast<DWORD>(n);
  }
  if (written != nullptr) *written = total;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD method) {
  FileHandle* f = AsFile(file);
  if (f == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  if (method > FILE_END) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t off = distance;
  if (distance_high != nullptr) {
    off = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distance_high)) << 32) |
                               static_cast<uint32_t>(distance));
  }
  // The new position is worked out first, so a refused move leaves the
  // pointer where it was.
  int64_t base = 0;
  if (method == FILE_CURRENT) {
    off_t cur = lseek(f->fd, 0, SEEK_CUR);
    if (cur < 0) {
      SetLastError(ERROR_INVALID_PARAMETER);  // a pipe has no position
      return INVALID_SET_FILE_POINTER;
    }
    base = cur;
  } else if (method == FILE_END) {
    struct stat st;
    if (fstat(f->fd, &st) != 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return INVALID_SET_FILE_POINTER;
    }
    base = st.st_size;
  }
  if ((off > 0 && base > INT64_MAX - off) || base + off < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target = base + off;
  // Without the high part the answer must fit in 32 bits.
  if (distance_high == nullptr && target > static_cast<int64_t>(0xFFFFFFFFu)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  off_t r = lseek(f->fd, static_cast<off_t>(target), SEEK_SET);
  if (r < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distance_high != nullptr) *distance_high = static_cast<LONG>(static_cast<uint64_t>(r) >> 32);
  // A position whose low part is 0xFFFFFFFF is told from a failure by this.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(r);
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD size_high) {
  FileHandle* f = AsFile(file);
  struct stat st;
  if (f == nullptr || fstat(f->fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size_high != nullptr) *size_high = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL WINAPI GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME last_access, LPFILETIME last_write) {
  FileHandle* f = AsFile(file);
  struct stat st;
  if (f == nullptr || fstat(f->fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Linux keeps no creation time in stat; the last status change is the
  // nearest it has.
  if (creation != nullptr) *creation = ToFileTime(st.st_ctim);
  if (last_access != nullptr) *last_access = ToFileTime(st.st_atim);
  if (last_write != nullptr) *last_write = ToFileTime(st.st_mtim);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR name) {
  std::string path;
  bool trailing = false;
  if (DWORD e = qelv::MapFileName(name, &path, &trailing); e != ERROR_SUCCESS) {
    SetLastError(e);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetLastError(qelv::OpenErrorToWin32(errno, path));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (trailing && !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!S_ISDIR(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    attributes |= FILE_ATTRIBUTE_READONLY;
  }
  // A dot file is what a Linux listing hides.
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.size() > 1 && base[0] == '.' && base != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  SetLastError(ERROR_SUCCESS);
  return attributes;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
  if (!qelv::handles::Close(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
