#include "sysutil/registry_tree_ops.h"

#include <new>
#include <string>
#include <vector>

#include "platform/text_scan.h"
#include "sysutil/registry_key.h"

namespace {

// Windows' own limits: 255 characters for a key name, 16383 for a value name.
constexpr DWORD kKeyNameChars = 256;
constexpr DWORD kValueNameChars = 16384;
// The first try for a value's data; a larger one is read at the size it needs.
constexpr DWORD kFirstDataBytes = 4096;

struct ValueCopy {
  std::string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// A source key as it was read, before anything is written: a tree copied
// into its own subtree is copied as it stood.
struct KeyCopy {
  std::string name;
  std::vector<ValueCopy> values;
  std::vector<KeyCopy> subkeys;
  bool complete = true;  // every value and subkey was read
};

void ReadValues(HKEY key, KeyCopy* out) {
  std::vector<char> name(kValueNameChars);
  std::vector<BYTE> data(kFirstDataBytes);
  for (DWORD index = 0;;) {
    DWORD name_size = kValueNameChars, type = 0;
    DWORD data_size = static_cast<DWORD>(data.size());
    const LSTATUS r = RegEnumValueA(key, index, name.data(), &name_size, nullptr, &type, data.data(), &data_size);
    if (r == ERROR_NO_MORE_ITEMS) return;
    if (r == ERROR_MORE_DATA && data_size > data.size()) {
      data.resize(data_size);  // and the same index again
      continue;
    }
    if (r != ERROR_SUCCESS) {
      // A key that went meanwhile answers so for every index.
      out->complete = false;
      return;
    }
    out->values.push_back(ValueCopy{std::string(name.data(), name_size), type,
                                    std::vector<BYTE>(data.begin(), data.begin() + data_size)});
    ++index;
  }
}

// Reads source_root\source_sub_key whole; false when it cannot be opened.
bool ReadTree(HKEY source_root, const char* source_sub_key, KeyCopy* out) {
  CRegistryKey key;
  if (key.Open(source_root, source_sub_key, KEY_ALL_ACCESS) != ERROR_SUCCESS) return false;
  ReadValues(key.get(), out);
  char name[kKeyNameChars];
  for (DWORD index = 0;; ++index) {
    DWORD size = kKeyNameChars;
    const LSTATUS r = RegEnumKeyExA(key.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS) {
      out->complete = false;
      break;
    }
    KeyCopy sub;
    sub.name.assign(name, size);
    if (ReadTree(key.get(), sub.name.c_str(), &sub)) {
      out->subkeys.push_back(std::move(sub));
    } else {
      out->complete = false;
    }
  }
  return true;
}

// Writes the tree below a newly created destination; true when all of it
// was written.
bool WriteTree(HKEY dest_root, const char* dest_sub_key, const KeyCopy& tree) {
  CRegistryKey key;
  DWORD disposition = 0;
  if (key.Create(dest_root, dest_sub_key, KEY_ALL_ACCESS, &disposition) != ERROR_SUCCESS) return false;
  if (disposition != REG_CREATED_NEW_KEY) return false;
  bool complete = tree.complete;
  for (const ValueCopy& v : tree.values) {
    if (RegSetValueExA(key.get(), v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size())) !=
        ERROR_SUCCESS) {
      complete = false;
    }
  }
  for (const KeyCopy& sub : tree.subkeys) {
    if (!WriteTree(key.get(), sub.name.c_str(), sub)) complete = false;
  }
  return complete;
}

bool CopyTree(HKEY dest_root, const char* dest_sub_key, HKEY source_root, const char* source_sub_key) {
  try {
    KeyCopy tree;
    if (!ReadTree(source_root, source_sub_key, &tree)) return false;
    return WriteTree(dest_root, dest_sub_key, tree);
  } catch (const std::bad_alloc&) {
    return false;  // what was written stays; the copy is not complete
  }
}

bool DeleteTree(HKEY root, const char* sub_key) {
  {
    CRegistryKey key;
    if (key.Open(root, sub_key, KEY_ALL_ACCESS) == ERROR_SUCCESS) {
      char name[kKeyNameChars];
      for (;;) {
        DWORD size = kKeyNameChars;
        if (RegEnumKeyExA(key.get(), 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (!DeleteTree(key.get(), name)) break;
      }
    }
  }
  return RegDeleteKeyA(root, sub_key) == ERROR_SUCCESS;
}

// The names of a key path, without empty ones.
std::vector<std::string> PathParts(const char* path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = path != nullptr ? path : ""; *p != '\0'; ++p) {
    if (*p == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += *p;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && qelv::text::StartsWithNoCase(a, b);
}

// Whether dest names source or a key below it, under the same root
// handle (names compare without regard to ASCII case, as the registry's do).
bool IsWithin(HKEY dest_root, const char* dest_sub_key, HKEY source_root, const char* source_sub_key) {
  if (dest_root != source_root) return false;
  const std::vector<std::string> dest = PathParts(dest_sub_key), source = PathParts(source_sub_key);
  if (dest.size() < source.size()) return false;
  for (size_t i = 0; i < source.size(); ++i) {
    if (!SameNameNoCase(dest[i], source[i])) return false;
  }
  return true;
}

}  // namespace

void CopyRegistryTree(HKEY dest_root, const char* dest_sub_key, HKEY source_root, const char* source_sub_key) {
  CopyTree(dest_root, dest_sub_key, source_root, source_sub_key);
}

void DeleteRegistryTree(HKEY root, const CString& sub_key) { DeleteTree(root, sub_key); }

void MoveRegistryTree(HKEY dest_root, const char* dest_sub_key, HKEY source_root, const char* source_sub_key) {
  // Deleting the source would take a destination inside it along.
  if (IsWithin(dest_root, dest_sub_key, source_root, source_sub_key)) return;
  if (CopyTree(dest_root, dest_sub_key, source_root, source_sub_key)) DeleteTree(source_root, source_sub_key);
}
