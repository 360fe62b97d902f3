// A temporary folder for the file readers' tests, gone with everything in
// it, and drive C pointed at it while it lives.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/scoped_env.h"

namespace qelv_test {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = testing::TempDir() + "qelv_sysutil_XXXXXX";
    path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  ~TempFolder() {
    nftw(
        path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // Writes name (folders made as needed) and answers its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    MakeFolders(name);
    const std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    return p;
  }
  void MakeFolders(const std::string& name) const {
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
      mkdir((path_ + "/" + name.substr(0, slash)).c_str(), 0755);
    }
  }

 private:
  std::string path_;
};

// QELV_DRIVE_C set while it lives, restored after.
class ScopedDriveC : public ScopedEnv {
 public:
  explicit ScopedDriveC(const std::string& root) : ScopedEnv("QELV_DRIVE_C", root) {}
};

}  // namespace qelv_test
