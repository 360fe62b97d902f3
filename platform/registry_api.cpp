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

// A handle holds a path and not a pointer into the tree, so rebuilding the tree leaves it usable.
// Each call looks the path up again, and that is how a key deleted in the meantime is noticed.
struct OpenKey {
  RegRoot root;
  std::vector<std::string> path;
  // Already passed through KeyRights, so it can be tested directly against the KEY_ rights.
  REGSAM access;
};

// The key rights a request stands for: the generic rights and
// MAXIMUM_ALLOWED map to the key rights as Windows maps them for a key.
REGSAM KeyRights(REGSAM desired) {
  // Drops the generic bits and other flags, so that the stored mask holds plain rights only. A
  // request of GENERIC_READ alone leaves 0 here and gains KEY_READ on the next line.
  REGSAM r = desired & 0x000F003Fu;
  if (desired & GENERIC_READ) r |= KEY_READ;
  if (desired & GENERIC_WRITE) r |= KEY_WRITE;
  if (desired & GENERIC_EXECUTE) r |= KEY_EXECUTE;
  if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED)) r |= KEY_ALL_ACCESS;
  return r;
}

// Windows' own limits, in characters.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;

// Guards g_open.set and the objects in it. Resolve copies the fields while holding it, so a
// RegCloseKey on another thread cannot free the object halfway. It is released before any call
// into qelv::registry, which has a lock of its own, so the two are not held together.
std::mutex g_mutex;
// The handles given out and not yet closed; what is still open when the
// code that opened it goes away is freed with it.
struct OpenKeys {
  ~OpenKeys() {
    for (OpenKey* key : set) delete key;
  }
  // A handle is the address of its OpenKey. Membership is tested before the pointer is followed,
  // so a closed or made-up handle is only compared, not read.
  std::unordered_set<OpenKey*> set;
};
OpenKeys g_open;

// Stores the code as the thread's last error and hands it back, so one return statement does both.
// A plain return would leave an older error standing, even after a success.
LSTATUS Done(LSTATUS code) {
  SetLastError(static_cast<DWORD>(code));
  return code;
}

// Writes root only when it answers true. 0x80000004 has no case, so it is looked up like an
// ordinary handle.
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

// The root, path and rights of a handle; false for one that is not open.
bool Resolve(HKEY key, RegRoot* root, std::vector<std::string>* path, REGSAM* access = nullptr) {
  // A predefined handle leaves the path empty, which stands for the root itself.
  path->clear();
  // Predefined roots count as opened with every right; for an opened key the stored mask replaces
  // this below.
  if (access) *access = KEY_ALL_ACCESS;
  if (IsPredefined(key, root)) return true;
  std::lock_guard<std::mutex> lock(g_mutex);
  OpenKey* open = reinterpret_cast<OpenKey*>(key);
  if (g_open.set.count(open) == 0) return false;
  *root = open->root;
  *path = open->path;
  if (access) *access = open->access;
  return true;
}

// ERROR_SUCCESS when the handle is open and has the right; its key then.
LSTATUS ResolveFor(HKEY key, REGSAM right, RegRoot* root, std::vector<std::string>* path) {
  // An unknown handle is reported before missing rights are. Success is 0, which lets callers
  // write "if (LSTATUS denied = ResolveFor(...))".
  REGSAM access = 0;
  if (!Resolve(key, root, path, &access)) return ERROR_INVALID_HANDLE;
  // All bits of right must be present. A handle opened with KEY_READ lacks KEY_SET_VALUE, so
  // writing through it gives ERROR_ACCESS_DENIED.
  return (access & right) == right ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The new object belongs to g_open until RegCloseKey takes it out. Null means the object could not
// be allocated, which callers report as ERROR_NOT_ENOUGH_MEMORY.
HKEY NewHandle(RegRoot root, const std::vector<std::string>& path, REGSAM desired) {
  const REGSAM access = KeyRights(desired);
  OpenKey* open = new (std::nothrow) OpenKey{root, path, access};
  RegRoot unused;
  // Resolve and RegCloseKey test for predefined roots first, so such an address would reach a
  // whole root and closing it would free nothing.
  if (open && IsPredefined(reinterpret_cast<HKEY>(open), &unused)) {
    // An address that reads as a predefined root: take another one.
    OpenKey* other = new (std::nothrow) OpenKey{root, path, access};
    // Freed only after the second allocation, so that the allocator cannot hand out the same
    // address again.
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
  // The length comes from RegNameLength and not from the byte count, and the limit itself is
  // allowed: a key name of 255 passes, one of 256 does not.
  return name.find('\n') == std::string::npos && qelv::RegNameLength(name) <= max;
}

// Splits the 64-bit time in two: 0x01D0000012345678 gives low 0x12345678 and high 0x01D00000. The
// out pointer must not be null; callers test it.
void PutFileTime(uint64_t ticks, PFILETIME out) {
  out->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

}  // namespace

// A null or empty sub_key opens the same key again under a new handle. The new handle's rights
// come from desired alone, whatever the given handle has.
LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD /*options*/, REGSAM desired, PHKEY result) {
  if (!result) return Done(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  RegRoot root;
  std::vector<std::string> base, sub, path;
  if (!Resolve(key, &root, &base)) return Done(ERROR_INVALID_HANDLE);
  LSTATUS r = qelv::registry::SplitSubKey(sub_key, &sub);
  // The path comes back with the names as stored, and the handle keeps that spelling.
  if (r == ERROR_SUCCESS) r = qelv::registry::OpenKey(root, base, sub, &path);
  if (r != ERROR_SUCCESS) return Done(r);
  *result = NewHandle(root, path, desired);
  return Done(*result ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
}

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD /*reserved*/, LPSTR /*class_name*/, DWORD /*options*/,
                               REGSAM desired, LPVOID /*security*/, PHKEY result, LPDWORD disposition) {
  // A null sub_key is refused here, unlike in RegOpenKeyExA; an empty one is accepted and opens
  // the key itself.
  if (!result || !sub_key) return Done(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  RegRoot root;
  std::vector<std::string> base, sub, path;
  REGSAM access = 0;
  if (!Resolve(key, &root, &base, &access)) return Done(ERROR_INVALID_HANDLE);
  LSTATUS r = qelv::registry::SplitSubKey(sub_key, &sub);
  if (r != ERROR_SUCCESS) return Done(r);
  // All parts are checked before anything is made, so a bad last name does not leave its parents
  // behind.
  for (const std::string& part : sub) {
    if (!IsStorableName(part, kMaxKeyName)) return Done(ERROR_INVALID_PARAMETER);
  }
  // Opening what exists needs no right on the parent; making a key does.
  if ((access & KEY_CREATE_SUB_KEY) == 0 && qelv::registry::OpenKey(root, base, sub, &path) != ERROR_SUCCESS) {
    return Done(ERROR_ACCESS_DENIED);
  }
  bool created = false;
  // After ERROR_REGISTRY_IO_FAILED the key does exist in the tree. The caller gets no handle, but
  // a later open finds it.
  r = qelv::registry::CreateKey(root, base, sub, &created, &path);
  if (r != ERROR_SUCCESS) return Done(r);
  *result = NewHandle(root, path, desired);
  if (!*result) return Done(ERROR_NOT_ENOUGH_MEMORY);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return Done(ERROR_SUCCESS);
}

// Closing a predefined root succeeds and does nothing.
LSTATUS WINAPI RegCloseKey(HKEY key) {
  RegRoot root;
  if (IsPredefined(key, &root)) return Done(ERROR_SUCCESS);
  OpenKey* open = reinterpret_cast<OpenKey*>(key);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Erasing under the lock decides who frees the object: of two threads closing one handle, one
    // gets past this line and the other gets ERROR_INVALID_HANDLE.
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
  if (LSTATUS denied = ResolveFor(key, KEY_QUERY_VALUE, &root, &path)) return Done(denied);
  uint32_t t = 0;
  std::string bytes;
  // A null name means the empty name, which is the key's default value.
  LSTATUS r = qelv::registry::QueryValue(root, path, value_name ? value_name : "", &t, &bytes);
  if (r != ERROR_SUCCESS) return Done(r);
  // Set before the size check, so a caller whose buffer is too small still learns the type.
  if (type) *type = t;
  DWORD size = static_cast<DWORD>(bytes.size());
  if (data) {
    // A 5-byte value and a 4-byte buffer give ERROR_MORE_DATA with *data_size set to 5 and the
    // buffer untouched. With no buffer at all the call succeeds and just reports the size.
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
  if (LSTATUS denied = ResolveFor(key, KEY_SET_VALUE, &root, &path)) return Done(denied);
  // Null data with size 0 is accepted and stores an empty value.
  if (!data && data_size) return Done(ERROR_NOACCESS);
  std::string name = value_name ? value_name : "";
  if (!IsStorableName(name, kMaxValueName)) return Done(ERROR_INVALID_PARAMETER);
  std::string bytes;
  // The bytes are kept exactly as counted by the caller: inner zeros survive, and a text has its
  // terminating zero only if data_size included it.
  if (data) bytes.assign(reinterpret_cast<const char*>(data), data_size);
  return Done(qelv::registry::SetValue(root, path, name, type, bytes));
}

LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR sub_key) {
  if (!sub_key) return Done(ERROR_INVALID_PARAMETER);
  RegRoot root;
  std::vector<std::string> base, sub;
  if (!Resolve(key, &root, &base)) return Done(ERROR_INVALID_HANDLE);
  LSTATUS r = qelv::registry::SplitSubKey(sub_key, &sub);
  // An empty sub_key names the key itself. DeleteKey answers ERROR_ACCESS_DENIED for a root and
  // for a key that still has subkeys.
  if (r == ERROR_SUCCESS) r = qelv::registry::DeleteKey(root, base, sub);
  return Done(r);
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR value_name) {
  RegRoot root;
  std::vector<std::string> path;
  if (LSTATUS denied = ResolveFor(key, KEY_SET_VALUE, &root, &path)) return Done(denied);
  return Done(qelv::registry::DeleteValue(root, path, value_name ? value_name : ""));
}

LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD reserved, LPSTR class_name,
                             LPDWORD class_size, PFILETIME last_write_time) {
  if (!name || !name_size || reserved || (class_name && !class_size)) return Done(ERROR_INVALID_PARAMETER);
  RegRoot root;
  std::vector<std::string> path;
  if (LSTATUS denied = ResolveFor(key, KEY_ENUMERATE_SUB_KEYS, &root, &path)) return Done(denied);
  std::string sub;
  uint64_t written = 0;
  // The index is a position in the subkeys as they are now. Nothing is remembered between calls,
  // so adding or deleting subkeys during a loop can change what an index means.
  LSTATUS r = qelv::registry::EnumKey(root, path, index, &sub, &written);
  if (r != ERROR_SUCCESS) return Done(r);
  // Sizes count characters with the terminating zero going in, without it
  // coming out.
  if (sub.size() + 1 > *name_size) return Done(ERROR_MORE_DATA);
  // The class is an empty text and needs one byte for its zero. Both buffers are checked before
  // the first write, so a call that fails here leaves every output as it was.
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
  if (LSTATUS denied = ResolveFor(key, KEY_QUERY_VALUE, &root, &path)) return Done(denied);
  std::string name, bytes;
  uint32_t t = 0;
  LSTATUS r = qelv::registry::EnumValue(root, path, index, &name, &t, &bytes);
  if (r != ERROR_SUCCESS) return Done(r);
  // A short name buffer is reported without the needed size, while a short data buffer gets it in
  // *data_size. RegQueryInfoKeyA gives the maxima for both.
  if (name.size() + 1 > *value_name_size) return Done(ERROR_MORE_DATA);
  DWORD size = static_cast<DWORD>(bytes.size());
  if (data && *data_size < size) {
    *data_size = size;
    return Done(ERROR_MORE_DATA);
  }
  // Reached only when both buffers are large enough, so a name is not handed out without its data.
  std::memcpy(value_name, name.c_str(), name.size() + 1);
  *value_name_size = static_cast<DWORD>(name.size());
  if (type) *type = t;
  if (data && size) std::memcpy(data, bytes.data(), size);
  if (data_size) *data_size = size;
  return Done(ERROR_SUCCESS);
}

LSTATUS WINAPI RegQueryInfoKeyA(HKEY key, LPSTR class_name, LPDWORD class_size, LPDWORD reserved, LPDWORD subkeys,
                                LPDWORD max_subkey_length, LPDWORD max_class_length, LPDWORD values,
                                LPDWORD max_value_name_length, LPDWORD max_value_length,
                                LPDWORD security_descriptor_size, PFILETIME last_write_time) {
  if (reserved || (class_name && !class_size)) return Done(ERROR_INVALID_PARAMETER);
  RegRoot root;
  std::vector<std::string> path;
  // This one right covers the subkey figures as well.
  if (LSTATUS denied = ResolveFor(key, KEY_QUERY_VALUE, &root, &path)) return Done(denied);
  qelv::registry::KeyInfo info;
  LSTATUS r = qelv::registry::QueryKeyInfo(root, path, &info);
  if (r != ERROR_SUCCESS) return Done(r);
  if (class_name) {
    if (*class_size < 1) return Done(ERROR_MORE_DATA);
    class_name[0] = '\0';
  }
  if (class_size) *class_size = 0;
  if (subkeys) *subkeys = info.subkeys;
  // Name lengths leave out the terminating zero: a longest name of 8 gives 8 here, but
  // RegEnumKeyExA then needs a buffer of 9.
  if (max_subkey_length) *max_subkey_length = info.max_subkey_name;
  if (max_class_length) *max_class_length = 0;
  if (values) *values = info.values;
  if (max_value_name_length) *max_value_name_length = info.max_value_name;
  if (max_value_length) *max_value_length = info.max_value_data;
  if (security_descriptor_size) *security_descriptor_size = 0;
  if (last_write_time) PutFileTime(info.written, last_write_time);
  return Done(ERROR_SUCCESS);
}
