#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/codepage.h"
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

// The components of a Windows path in CP932: a trail byte 0x5C of a
// double-byte character is part of its name, not a separator.
std::vector<std::string> SplitComponents(const std::string& rest) {
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < rest.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(rest[i]);
    if (IsCp932LeadByte(ch) && i + 1 < rest.size()) {
      cur += rest[i];
      cur += rest[++i];
    } else if (ch == '\\' || ch == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += rest[i];
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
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
  } else if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
    return std::string();  // a network path: no share is mapped
  } else {
    // Relative to the working directory.
    root = ".";
    rest = path;
  }
  std::string out = root;
  for (const std::string& part : SplitComponents(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      // Never above the drive's root, as on Windows.
      size_t slash = out.rfind('/');
      if (slash != std::string::npos && slash >= root.size() && out.compare(slash, 3, "/..") != 0) {
        out.erase(slash);
      } else if (root == ".") {
        out += "/..";  // a relative path may climb above the working folder
      }
      continue;
    }
    // Names on Linux are UTF-8; the A interface spells them in CP932.
    out += "/" + MatchComponent(out, Cp932ToUtf8(part));
  }
  if (out.empty()) out = "/";
  return out;
}

}  // namespace qelv
