/*
 * Answers the Win32 calls for environment variables and for the Windows, system and temporary
 * folders out of the host's environment and file system. LookUp takes a CP932 name, searches the
 * UTF-8 environment and converts the value back. The Windows and system folder calls map a Windows
 * path to a Linux one and report the spelling of the directory found there. Except for
 * ExpandEnvironmentStringsA, which counts sizes differently, the calls hand back their text
 * through CopyOut.
 */
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/text_scan.h"
#include "platform/win_file.h"
#include "platform/win_kernel.h"
#include "platform/windows_path.h"

extern char** environ;

namespace {

// The variable's value in CP932; Windows matches names without regard to
// case, so an exact match first, then any spelling.
bool LookUp(const std::string& cp932_name, std::string* value) {
  std::string name = qelv::Cp932ToUtf8(cp932_name);
  const char* found = std::getenv(name.c_str());
  if (found == nullptr) {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      const char* eq = std::strchr(*e, '=');
      // The length test keeps PATH from matching PATHEXT, since strncasecmp looks only at the
      // first name.size() bytes.
      if (eq != nullptr && static_cast<size_t>(eq - *e) == name.size() &&
          strncasecmp(*e, name.c_str(), name.size()) == 0) {
        found = eq + 1;
        break;
      }
    }
  }
  // found may point into host, so host has to live until the copy into v.
  std::string host;
  if (found == nullptr && strcasecmp(name.c_str(), "COMPUTERNAME") == 0) {
    // Every Windows has a computer name; ours is the host's, as Windows
    // spells it.
    char buf[256] = {};
    // A truncated host name may come without its NUL, so the last byte of the zeroed buffer is
    // held back to end it.
    if (gethostname(buf, sizeof buf - 1) == 0 && buf[0] != '\0') {
      host = buf;
      host = host.substr(0, host.find('.'));
      for (char& c : host) c = qelv::text::AsciiUpper(c);
      found = host.c_str();
    }
  }
  if (found == nullptr) return false;
  std::string v = found;
  *value = qelv::Utf8ToCp932(v);
  return true;
}

// Returns the length without the NUL on success, but the size needed with the NUL when buffer is
// null or too small. For "abc", size 4 copies and returns 3; size 3 copies nothing and returns 4.
UINT CopyOut(const std::string& text, LPSTR buffer, UINT size) {
  if (buffer == nullptr || text.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<UINT>(text.size() + 1);
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<UINT>(text.size());
}

// The entry of dir spelled like name without regard to case, else name.
std::string ExistingSpelling(const std::string& dir, const char* name) {
  DIR* d = opendir(dir.c_str());
  std::string found = name;
  if (d == nullptr) return found;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name) == 0 && qelv::IsAscii(e->d_name)) {
      struct stat st;
      // stat follows links, so a link to a directory counts, while a plain file of that name is
      // passed over.
      if (stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        found = e->d_name;
        break;
      }
    }
  }
  closedir(d);
  return found;
}

std::string WindowsDirectory() {
  std::string root = qelv::MapWindowsPath("C:\\");
  if (root.empty()) return "C:\\WINDOWS";
  return "C:\\" + ExistingSpelling(root, "WINDOWS");
}

}  // namespace

DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  std::string value;
  if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr || !LookUp(name, &value)) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // An empty value that fits also returns 0; the last error, ERROR_SUCCESS then, tells it from an
  // unset name.
  return CopyOut(value, buffer, size);
}

DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR source, LPSTR dest, DWORD size) {
  if (source == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string out;
  const char* p = source;
  while (*p != '\0') {
    // With A set to x, "%%A%" gives "%x": the first sign encloses an empty name and is copied
    // alone, then the second pairs with the third.
    const char* close = *p == '%' ? std::strchr(p + 1, '%') : nullptr;
    std::string value;
    if (close != nullptr && close > p + 1 && LookUp(std::string(p + 1, close), &value)) {
      out += value;
      p = close + 1;
    } else if (close != nullptr && close > p + 1) {
      // An unset variable stays as written, both signs included.
      out.append(p, close + 1);
      p = close + 1;
    } else {
      out += *p++;
    }
  }
  if (dest == nullptr || out.size() + 1 > size) {
    // The size needed; nothing is written into a buffer that is too small.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(out.size() + 1);
  }
  std::memcpy(dest, out.c_str(), out.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(out.size() + 1);
}

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) { return CopyOut(WindowsDirectory(), buffer, size); }

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
  std::string windows = WindowsDirectory();
  // ExistingSpelling reads a Linux directory, so the Windows path is mapped first; if that fails,
  // plain "system32" is used.
  std::string dir = qelv::MapWindowsPath(windows);
  return CopyOut(windows + "\\" + (dir.empty() ? std::string("system32") : ExistingSpelling(dir, "system32")), buffer,
                 size);
}

DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = dir != nullptr && dir[0] == '/' ? dir : "/tmp";
  return CopyOut(qelv::ToZDrivePath(path) + (path.find_first_not_of('/') == std::string::npos ? "" : "\\"), buffer,
                 size);
}
