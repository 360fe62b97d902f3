// Running qelvcheck as a user does, from a shell, in a temporary folder.
#pragma once

#include <string>

namespace qelv_e2e {

inline const std::string kBuild = QELV_BUILD_DIR;
inline const std::string kData = QELV_TEST_DATA;
inline const std::string kKatmai = kData + "/cpuid/GenuineIntel0000673_P3_Katmai_CPUID.txt";
// A simulated Katmai with no SMBIOS and no WMI clock.
inline const std::string kSimulated = " --smbios none --wmi none --cpuid-dump " + kKatmai;

struct Result {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out, err;
};

std::string Slurp(const std::string& path);

// A folder that goes with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The path of name in the folder, written with content unless it is "".
  std::string File(const std::string& name, const std::string& content = "") const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs "qelvcheck ARGS" through /bin/sh with standard input from /dev/null.
Result Qelvcheck(const std::string& args);
// The same through bash, after the shell words in prefix (redirections,
// variable settings, ulimit): "PREFIX qelvcheck ARGS".
Result QelvcheckInBash(const std::string& prefix, const std::string& args);

// Whether the run said exactly one line, "qelvcheck: ...", on standard error.
bool OneErrorLine(const Result& r);

}  // namespace qelv_e2e
