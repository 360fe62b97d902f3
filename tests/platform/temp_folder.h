// A folder of its own for a test, removed with everything in it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qelv::fixture {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = ::testing::TempDir() + "qelv_platform_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    return p;
  }

 private:
  std::string path_;
};

// The same path the Windows way, through drive Z:.
inline std::string OnDriveZ(const std::string& posix) {
  std::string w = "Z:" + posix;
  for (char& c : w) {
    if (c == '/') c = '\\';
  }
  return w;
}

}  // namespace qelv::fixture
