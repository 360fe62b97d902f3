#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win_file.h"

namespace qelv {
namespace {

bool IsDirectory(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DriveCRoot() {
  if (const char* c = std::getenv("QELV_DRIVE_C"); c != nullptr && *c != '\0') return c;
  if (const char* w = std::getenv("WINEPREFIX"); w != nullptr && *w != '\0') {
    std::string p = std::string(w) + "/drive_c";
    if (IsDirectory(p)) return p;
  }
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
    std::string p = std::string(h) + "/.wine/drive_c";
    if (IsDirectory(p)) return p;
  }
  return std::string();
}

// Finds the entry of dir whose name equals name without regard to case;
// the name itself when none does (so new files keep their spelling).
std::string MatchComponent(const std::string& dir, const std::string& name) {
  std::string exact = dir + "/" + name;
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) return name;
  DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
  if (d == nullptr) return name;
  std::string found = name;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

std::string MapWindowsPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string root;
  std::string rest;
  if (path.size() >= 2 && path[1] == ':') {
    char drive = static_cast<char>(path[0] & ~0x20);
    if (drive == 'Z') {
      root = "";
    } else if (drive == 'C') {
      root = DriveCRoot();
      if (root.empty()) return std::string();
    } else {
      return std::string();
    }
    rest = path.substr(2);
  } else {
    // Relative to the working directory.
    root = ".";
    rest = path;
  }
  std::vector<std::string> parts;
  std::string cur;
  for (char ch : rest) {
    if (ch == '\\' || ch == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  std::string out = root;
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      size_t slash = out.rfind('/');
      if (slash != std::string::npos && slash > 0) out.erase(slash);
      continue;
    }
    out += "/" + MatchComponent(out, part);
  }
  if (out.empty()) out = "/";
  return out;
}

}  // namespace qelv
