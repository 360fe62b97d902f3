/*
 * Turns input files into sealed in-memory copies and points environment variables at them. Each
 * file is read, parsed as a check, and only then passed to HandedFiles, which keeps the descriptor
 * open and gives back a /proc/self/fd path. The variables hold those paths, so the HandedFiles
 * object must outlive every reader of them.
 */
#include "host/inputs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/cpuid_dump.h"
#include "platform/file_read.h"
#include "platform/os_identity.h"
#include "platform/reg_file.h"
#include "platform/registry_state.h"

namespace qelv::host {

// Closing the descriptors makes the paths given out stop working.
HandedFiles::~HandedFiles() {
  for (int fd : fds_) close(fd);
}

bool HandedFiles::Hand(const std::string& name, const std::string& bytes, std::string* path, std::string* error) {
  // The name is only a label, so several files may share it. Without MFD_ALLOW_SEALING the seals
  // below would be refused.
  int fd = memfd_create("qelvcheck-input", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  int failure = fd < 0 ? errno : 0;
  size_t done = 0;
  while (failure == 0 && done < bytes.size()) {
    // A write may take only part of the bytes, so done moves on by what was accepted. An
    // interrupted call is retried, and a return of 0 becomes EIO so that the loop cannot spin
    // forever.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Sealed: what was checked is what is read.
  if (failure == 0 && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    failure = errno;
  }
  if (failure != 0) {
    if (fd >= 0) close(fd);
    if (error) *error = name + ": cannot be handed to the module (" + std::strerror(failure) + ")";
    return false;
  }
  // From here the object owns the descriptor; every failure path above has closed it already.
  fds_.push_back(fd);
  *path = "/proc/self/fd/" + std::to_string(fd);
  return true;
}


bool HandCpuidDump(const std::string& file, HandedFiles* handed, CpuidTable* table, std::string* error) {
  std::string bytes, path, where;
  if (!ReadWholeFile(file, &bytes, error, kMaxInputBytes)) return false;
  if (!qelv::ParseCpuidDump(bytes, table, &where)) {
    *error = file + ":" + where;
    return false;
  }
  if (!handed->Hand(file, bytes, &path, error)) return false;
  // Replaces the user's own path, so later readers get the checked copy.
  setenv("QELV_CPUID_DUMP", path.c_str(), 1);
  return true;
}

bool HandRegistryFiles(const std::vector<std::string>& files, HandedFiles* handed, std::string* error) {
  std::string joined;
  for (const std::string& file : files) {
    std::string bytes, path;
    std::vector<qelv::RegOp> ops;
    // The order matters: a file is handed over only after it was read and parsed. The parsed
    // operations are dropped, since parsing serves only as the check here.
    if (!ReadWholeFile(file, &bytes, error, kMaxInputBytes) || !qelv::ParseRegFile(bytes, file, &ops, error) ||
        !handed->Hand(file, bytes, &path, error)) {
      return false;
    }
    // Two files give something like "/proc/self/fd/5:/proc/self/fd/6". A colon in an original file
    // name does no harm, as that name never enters the list.
    joined += (joined.empty() ? "" : ":") + path;
  }
  // Set once after the loop, so a failing file leaves the variable as it was.
  setenv("QELV_REGISTRY", joined.c_str(), 1);
  return true;
}

bool PrepareIdentityAndRegistry(const std::vector<std::string>& registry_options, HandedFiles* handed,
                                std::string* error) {
  const char* version = std::getenv("QELV_OS_VERSION");
  OsIdentity identity;
  // An unset variable is checked as an empty string. The identity is discarded; only the verdict
  // is used.
  if (!ParseOsVersionSetting(version != nullptr ? version : "", &identity, error)) return false;
  const char* listed = std::getenv("QELV_REGISTRY");
  const std::vector<std::string> files =
      registry_options.empty() ? registry::RegistryFileList(listed != nullptr ? listed : "") : registry_options;
  // An empty list loads nothing; unset, a list of only ':' is no setting.
  if (files.empty()) {
    unsetenv("QELV_REGISTRY");
    return true;
  }
  return HandRegistryFiles(files, handed, error);
}

}  // namespace qelv::host
