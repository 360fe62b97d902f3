// GetPrivateProfileStringA over mapped paths; the file is read afresh on
// every call, as nothing of it is kept.
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_read.h"
#include "platform/ini_file.h"
#include "platform/win_file.h"
#include "platform/win_kernel.h"
#include "platform/win_profile.h"

namespace {

// "C:\...", "\\server\..." and POSIX paths are full; anything else is
// found in the Windows directory.
bool IsFullPath(const std::string& name) {
  // The colon needs a separator after it to count: "C:a.ini" is not a full path.
  if (name.size() >= 3 && name[1] == ':' && (name[2] == '\\' || name[2] == '/')) return true;
  return !name.empty() && (name[0] == '/' || name[0] == '\\');
}

// Gives an empty string when the Windows directory cannot be had; the caller then skips the read
// and goes on as with an unreadable file.
std::string FilePath(LPCSTR file_name) {
  std::string name = file_name != nullptr && *file_name != '\0' ? file_name : "win.ini";
  if (!IsFullPath(name)) {
    char dir[MAX_PATH + 1];
    const UINT n = GetWindowsDirectoryA(dir, sizeof dir);
    if (n == 0 || n >= sizeof dir) return std::string();
    name = std::string(dir, n) + "\\" + name;
  }
  return qelv::MapWindowsPath(name);
}

// Names each with its NUL, then one more: size - 2 and two NULs when cut.
DWORD CopyList(const std::vector<const std::string*>& names, LPSTR out, DWORD size) {
  // "ab" and "c" make a 5-byte list. With size 6 it fits, the extra NUL goes to index 5 and 5 is
  // returned. With size 5 three bytes are copied, NULs go to indexes 3 and 4, and 3 is returned.
  std::string list;
  for (const std::string* n : names) list.append(*n).push_back('\0');
  if (list.size() + 1 <= size) {
    std::memcpy(out, list.data(), list.size());
    out[list.size()] = '\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(list.size());
  }
  SetLastError(ERROR_MORE_DATA);
  // There is no room for two NULs here, and size - 2 below would wrap around.
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, list.data(), size - 2);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  return size - 2;
}

// The text, or size - 1 of it when it does not fit.
DWORD CopyText(const std::string& text, LPSTR out, DWORD size, DWORD error) {
  if (text.size() + 1 <= size) {
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    SetLastError(error);
    return static_cast<DWORD>(text.size());
  }
  // Needs size to be at least 1, which the entry point checks. A cut text reports ERROR_MORE_DATA
  // in place of the caller's error, even when it is the default.
  std::memcpy(out, text.data(), size - 1);
  out[size - 1] = '\0';
  SetLastError(ERROR_MORE_DATA);
  return size - 1;
}

}  // namespace

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR returned, DWORD size,
                                      LPCSTR file_name) {
  if (returned == nullptr || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string fallback = default_value != nullptr ? default_value : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();

  const std::string path = FilePath(file_name);
  std::string bytes;
  // A file that cannot be read counts as one without sections: lists come out empty and a key
  // lookup ends in the default.
  const bool read = !path.empty() && qelv::ReadRegularFileBytes(path, &bytes, nullptr, qelv::ini::kMaxIniFileBytes);
  const std::vector<qelv::ini::Section> sections = read ? qelv::ini::Parse(bytes) : std::vector<qelv::ini::Section>();

  if (section == nullptr) {
    std::vector<const std::string*> names;
    for (const auto& s : sections) names.push_back(&s.name);
    return CopyList(names, returned, size);
  }
  const qelv::ini::Section* found = qelv::ini::FindSection(sections, section);
  if (key == nullptr) {
    // The pointers lead into sections, which must stay unchanged until CopyList returns. An
    // unknown section gives an empty list and success.
    std::vector<const std::string*> names;
    if (found != nullptr) {
      for (const auto& e : found->entries) names.push_back(&e.key);
    }
    return CopyList(names, returned, size);
  }
  const std::string* value = found != nullptr ? qelv::ini::FindValue(*found, key) : nullptr;
  // The default stands in for a missing key or section; a value that is found is copied even when
  // it is empty.
  if (value == nullptr) return CopyText(fallback, returned, size, ERROR_FILE_NOT_FOUND);
  return CopyText(*value, returned, size, ERROR_SUCCESS);
}
