// The advapi32 registry calls over the emulated registry. An opened key is
// a handle object naming its root and path; a key deleted behind a handle
// answers ERROR_KEY_DELETED. A change that cannot be saved answers
// ERROR_REGISTRY_IO_FAILED (registry_state.h). Every call also sets the
// thread's last error.
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/registry_state.h"
#include "platform/win_kernel.h"
#include "platform/win_registry.h"

namespace {

using qelv::RegRoot;

struct OpenKey {
  RegRoot root;
  std::vector<std::string> path;
};

// Windows' own limits, in characters.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;

std::mutex g_mutex;
// The handles given out and not yet closed; what is still open when the
// code that opened it goes away is freed with it.
struct OpenKeys {
  ~OpenKeys() {
    for (OpenKey* key : set) delete key;
  }
  std::unordered_set<OpenKey*> set;
};
OpenKeys g_open;

LSTATUS Done(LSTATUS code) {
  SetLastError(static_cast<DWORD>(code));
  return code;
}

bool IsPredefined(HKEY key, RegRoot* root) {
  switch (reinterpret_cast<uintptr_t>(key)) {
    case 0x80000000u:
      *root = RegRoot::kClassesRoot;
      return true;
    case 0x80000001u:
      *root = RegRoot::kCurrentUser;
      return true;
    case 0x80000002u:
      *root = RegRoot::kLocalMachine;
      return true;
    case 0x80000003u:
      *root = RegRoot::kUsers;
      return true;
    case 0x80000005u:
      *root = RegRoot::kCurrentConfig;
      return true;
    default:
      return false;
  }
}

// The root and path of a handle; false for one that is not open.
bool Resolve(HKEY key, RegRoot* root, std::vector<std::string>* path) {
  path->clear();
  if (IsPredefined(key, root)) return true;
  std::lock_guard<std::mutex> lock(g_mutex);
  OpenKey* open = reinterpret_cast<OpenKey*>(key);
  if (g_open.set.count(open) == 0) return false;
  *root = open->root;
  *path = open->path;
  return true;
}

HKEY NewHandle(RegRoot root, const std::vector<std::string>& path) {
  OpenKey* open = new (std::nothrow) OpenKey{root, path};
  RegRoot unused;
  if (open && IsPredefined(reinterpret_cast<HKEY>(open), &unused)) {
    // An address that reads as a predefined root: take another one.
    OpenKey* other = new (std::nothrow) OpenKey{root, path};
    delete open;
    open = other;
  }
  if (!open) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_open.set.insert(open);
  return reinterpret_cast<HKEY>(open);
}

// A name the save file could not hold on one line is refused.
bool IsStorableName(const std::string& name, size_t max) {
  return name.find('\n') == std::string::npos && qelv::RegNameLength(name) <= max;
}

void PutFileTime(uint64_t ticks, PFILETIME out) {
  out->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

}  // namespace

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD /*options*/, REGSAM /*desired*/, PHKEY result) {
  if (!result) return Done(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  RegRoot root;
  std::vector<std::string> base, sub, path;
  if (!Resolve(key, &root, &base)) return Done(ERROR_INVALID_HANDLE);
  LSTATUS r = qelv::registry::SplitSubKey(sub_key, &sub);
  if (r == ERROR_SUCCESS) r = qelv::registry::OpenKey(root, base, sub, &path);
  if (r != ERROR_SUCCESS) return Done(r);
  *result = NewHandle(root, path);
  return Done(*result ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
}

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD /*reserved*/, LPSTR /*class_name*/, DWORD /*options*/,
                               REGSAM /*desired*/, LPVOID /*security*/, PHKEY result, LPDWORD disposition) {
  if (!result) return Done(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  RegRoot root;
  std::vector<std::string> base, sub, path;
  if (!Resolve(key, &root, &base)) return Done(ERROR_INVALID_HANDLE);
  LSTATUS r = qelv::registry::SplitSubKey(sub_key, &sub);
  if (r != ERROR_SUCCESS) return Done(r);
  for (const std::string& part : sub) {
    if (!IsStorableName(part, kMaxKeyName)) return Done(ERROR_INVALID_PARAMETER);
  }
  bool created = false;
  r = qelv::registry::CreateKey(root, base, sub, &created, &path);
  if (r != ERROR_SUCCESS) return Done(r);
  *result = NewHandle(root, path);
  if (!*result) return Done(ERROR_NOT_ENOUGH_MEMORY);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return Done(ERROR_SUCCESS);
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
  RegRoot root;
  if (IsPredefined(key, &root)) return Done(ERROR_SUCCESS);
  OpenKey* open = reinterpret_cast<OpenKey*>(key);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_open.set.erase(open) == 0) return Done(ERROR_INVALID_HANDLE);
  }
  delete open;
  return Done(ERROR_SUCCESS);
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD data_size) {
  if (reserved || (data && !data_size)) return Done(ERROR_INVALID_PARAMETER);
  RegRoot root;
  std::vector<std::string> path;
  if (!Resolve(key, &root, &path)) return Done(ERROR_INVALID_HANDLE);
  uint32_t t = 0;
  std::string bytes;
  LSTATUS r = qelv::registry::QueryValue(root, path, value_name ? value_name : "", &t, &bytes);
  if (r != ERROR_SUCCESS) return Done(r);
  if (type) *type = t;
  DWORD size = static_cast<DWORD>(bytes.size());
  if (data) {
    if (*data_size < size) {
      *data_size = size;
      return Done(ERROR_MORE_DATA);
    }
    if (size) std::memcpy(data, bytes.data(), size);
  }
  if (data_size) *data_size = size;
  return Done(ERROR_SUCCESS);
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR value_name, DWORD /*reserved*/, DWORD type, const BYTE* data,
                              DWORD data_size) {
  RegRoot root;
  std::vector<std::string> path;
  if (!Resolve(key, &root, &path)) return Done(ERROR_INVALID_HANDLE);
  if (!data && data_size) return Done(ERROR_NOACCESS);
  std::string name = value_name ? value_name : "";
  if (!IsStorableName(name, kMaxValueName)) return Done(ERROR_INVALID_PARAMETER);
  std::string bytes;
  if (data) bytes.assign(reinterpret_cast<const char*>(data), data_size);
  return Done(qelv::registry::SetValue(root, path, name, type, bytes));
}

LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR sub_key) {
  if (!sub_key) return Done(ERROR_INVALID_PARAMETER);
  RegRoot root;
  std::vector<std::string> base, sub;
  if (!Resolve(key, &root, &base)) return Done(ERROR_INVALID_HANDLE);
  LSTATUS r = qelv::registry::SplitSubKey(sub_key, &sub);
  if (r == ERROR_SUCCESS) r = qelv::registry::DeleteKey(root, base, sub);
  return Done(r);
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR value_name) {
  RegRoot root;
  std::vector<std::string> path;
  if (!Resolve(key, &root, &path)) return Done(ERROR_INVALID_HANDLE);
  return Done(qelv::registry::DeleteValue(root, path, value_name ? value_name : ""));
}

LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD reserved, LPSTR class_name,
                             LPDWORD class_size, PFILETIME last_write_time) {
  if (!name || !name_size || reserved || (class_name && !class_size)) return Done(ERROR_INVALID_PARAMETER);
  RegRoot root;
  std::vector<std::string> path;
  if (!Resolve(key, &root, &path)) return Done(ERROR_INVALID_HANDLE);
  std::string sub;
  uint64_t written = 0;
  LSTATUS r = qelv::registry::EnumKey(root, path, index, &sub, &written);
  if (r != ERROR_SUCCESS) return Done(r);
  // Sizes count characters with the terminating zero going in, without it
  // coming out.
  if (sub.size() + 1 > *name_size) return Done(ERROR_MORE_DATA);
  if (class_name && *class_size < 1) return Done(ERROR_MORE_DATA);
  std::memcpy(name, sub.c_str(), sub.size() + 1);
  *name_size = static_cast<DWORD>(sub.size());
  if (class_name) {
    class_name[0] = '\0';
    *class_size = 0;
  } else if (class_size) {
    *class_size = 0;
  }
  if (last_write_time) PutFileTime(written, last_write_time);
  return Done(ERROR_SUCCESS);
}

LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR value_name, LPDWORD value_name_size, LPDWORD reserved,
                             LPDWORD type, LPBYTE data, LPDWORD data_size) {
  if (!value_name || !value_name_size || reserved || (data && !data_size)) {
    return Done(ERROR_INVALID_PARAMETER);
  }
  RegRoot root;
  std::vector<std::string> path;
  if (!Resolve(key, &root, &path)) return Done(ERROR_INVALID_HANDLE);
  std::string name, bytes;
  uint32_t t = 0;
  LSTATUS r = qelv::registry::EnumValue(root, path, index, &name, &t, &bytes);
  if (r != ERROR_SUCCESS) return Done(r);
  if (name.size() + 1 > *value_name_size) return Done(ERROR_MORE_DATA);
  DWORD size = static_cast<DWORD>(bytes.size());
  if (data && *data_size < size) {
    *data_size = size;
    return Done(ERROR_MORE_DATA);
  }
  std::memcpy(value_name, name.c_str(), name.size() + 1);
  *value_name_size = static_cast<DWORD>(name.size());
  if (type) *type = t;
  if (data && size) std::memcpy(data, bytes.data(), size);
  if (data_size) *data_size = size;
  return Done(ERROR_SUCCESS);
}
