/*
 * Respells absolute Linux paths for drive Z: and finds the running program through /proc, its
 * folder being cut from the path of its file. Failure is an empty string throughout.
 */
#include "platform/windows_path.h"

#include <unistd.h>

#include "platform/codepage.h"

namespace qelv {

std::string ToZDrivePath(const std::string& posix) {
  if (posix.empty() || posix[0] != '/') return std::string();
  std::string out = "Z:";
  const std::string text = Utf8ToCp932(posix);
  // Runs of slashes are one separator; a trailing one goes (but "/" stays).
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '/') {
      if (out.back() != '\\') out += '\\';
    } else {
      out += text[i];
    }
  }
  if (out.size() > 3 && out.back() == '\\') out.pop_back();
  return out;
}

std::string ProgramPath() {
  std::string buf(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", &buf[0], buf.size());
  // readlink cuts a long target silently and writes no NUL, so a full buffer counts as a failure.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::string();
  buf.resize(static_cast<size_t>(n));
  return buf;
}

std::string ProgramFolder() {
  const std::string path = ProgramPath();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  // For "/prog" the cut would leave an empty string, which means failure here, so the root is
  // named explicitly.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace qelv
