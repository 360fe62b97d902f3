#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qelv {
namespace {

constexpr int kMaxLinks = 40;        // as the kernel follows them
constexpr size_t kMaxNameInTemp = 200;  // leaves room for ".qelv-PID-XXXXXX"
constexpr char kTempMark[] = ".qelv-";

std::string DirName(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool AllDigits(const std::string& s, size_t max) {
  if (s.empty() || s.size() > max) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// /dev/fd/N, /proc/self/fd/N and the like name a descriptor of ours: they
// all live in the folder /proc/PID/fd.
bool OwnDescriptor(const std::string& path, int* fd) {
  std::string base = BaseName(path);
  if (!AllDigits(base, 9)) return false;
  char* real = realpath(DirName(path).c_str(), nullptr);
  if (real == nullptr) return false;
  bool ours = std::string(real) == "/proc/" + std::to_string(getpid()) + "/fd";
  std::free(real);
  if (ours) *fd = std::atoi(base.c_str());
  return ours;
}

bool ReadLink(const std::string& path, std::string* target) {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = readlink(path.c_str(), &buf[0], buf.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      target->swap(buf);
      return true;
    }
    buf.resize(buf.size() * 2);
  }
}

struct Target {
  enum Kind { kReplace, kWriteThrough, kDescriptor } kind = kReplace;
  std::string path;  // the file itself, symlinks followed
  int fd = -1;       // kDescriptor
  bool exists = false;
  struct stat st {};
};

// Follows symlinks to what is to be written; false with errno set.
bool Resolve(std::string path, Target* t) {
  for (int hops = 0;; ++hops) {
    if (OwnDescriptor(path, &t->fd)) {
      t->kind = Target::kDescriptor;
      return true;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      t->path = path;  // new: made in its folder (a dangling link's too)
      return true;
    }
    if (S_ISLNK(st.st_mode)) {
      std::string link;
      if (hops == kMaxLinks) {
        errno = ELOOP;
        return false;
      }
      if (!ReadLink(path, &link)) return false;
      path = !link.empty() && link[0] == '/' ? link : DirName(path) + "/" + link;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return false;
    }
    t->kind = S_ISREG(st.st_mode) ? Target::kReplace : Target::kWriteThrough;
    t->path = path;
    t->exists = true;
    t->st = st;
    return true;
  }
}

// 0, or the errno of the failed write.
int WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int WriteThrough(const Target& t, const std::string& bytes) {
  if (t.kind == Target::kDescriptor) return WriteAll(t.fd, bytes);
  int fd = open(t.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  int failure = WriteAll(fd, bytes);
  if (close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
  return failure;
}

bool ProcessGone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

// ".NAME.qelv-": what our temporary files for file begin with; the
// process id and six random characters follow.
std::string TemporaryStem(const std::string& file) {
  return "." + BaseName(file).substr(0, kMaxNameInTemp) + kTempMark;
}

// Removes temporary files of this name that a run killed outright left:
// those whose process is gone. Another run's live one is left alone.
void RemoveStaleTemporaries(const std::string& folder, const std::string& stem) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.compare(0, stem.size(), stem) != 0) continue;
    const size_t dash = name.find('-', stem.size());
    if (dash == std::string::npos || name.size() - dash != 7) continue;
    const std::string pid = name.substr(stem.size(), dash - stem.size());
    if (!AllDigits(pid, 9) || !ProcessGone(static_cast<pid_t>(std::atol(pid.c_str())))) continue;
    unlinkat(dirfd(dir), name.c_str(), 0);
  }
  closedir(dir);
}

// Holds SIGINT, SIGTERM and SIGHUP back while a temporary file exists; one
// that came meanwhile takes effect when the file is gone.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    held_ = pthread_sigmask(SIG_BLOCK, &set, &old_) == 0;
  }
  ~HeldSignals() {
    if (held_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t old_;
  bool held_ = false;
};

// Opens a new temporary file; the kernel applies the umask to 0666.
int CreateTemporary(const std::string& prefix, std::string* name) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  uint64_t seed = static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 20);
  for (int attempt = 0; attempt < 100; ++attempt) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    std::string suffix(6, '0');
    uint64_t bits = seed >> 16;
    for (char& c : suffix) {
      c = kDigits[bits % 36];
      bits /= 36;
    }
    *name = prefix + suffix;
    int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int Replace(const Target& t, const std::string& bytes) {
  const std::string folder = DirName(t.path), stem = TemporaryStem(t.path);
  RemoveStaleTemporaries(folder, stem);
  HeldSignals held;
  std::string temp;
  int fd = CreateTemporary(folder + "/" + stem + std::to_string(getpid()) + "-", &temp);
  if (fd < 0) return errno;
  int failure = 0;
  if (t.exists) {
    // The file keeps what it was; an owner we may not set stays ours.
    if (fchmod(fd, t.st.st_mode & 07777) != 0) failure = errno;
    if (failure == 0 && (t.st.st_uid != geteuid() || t.st.st_gid != getegid())) {
      const int owned = fchown(fd, t.st.st_uid, t.st.st_gid);
      (void)owned;
    }
  }
  if (failure == 0) failure = WriteAll(fd, bytes);
  if (failure == 0 && fsync(fd) != 0) failure = errno;
  if (close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
  if (failure == 0 && std::rename(temp.c_str(), t.path.c_str()) != 0) failure = errno;
  if (failure != 0) unlink(temp.c_str());
  return failure;
}

}  // namespace

bool WriteFileAtomically(const std::string& file, const std::string& bytes, std::string* error) {
  Target t;
  int failure = 0;
  if (!Resolve(file, &t)) {
    failure = errno;
  } else {
    failure = t.kind == Target::kReplace ? Replace(t, bytes) : WriteThrough(t, bytes);
  }
  if (failure != 0 && error) *error = file + ": cannot be written: " + std::strerror(failure);
  return failure == 0;
}

}  // namespace qelv
