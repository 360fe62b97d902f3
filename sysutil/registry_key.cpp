/*
 * Opens a key, reads one value into a heap buffer of the caller's size and cuts the bytes at the
 * first NUL; the text output is written only on success.
 */
#include "sysutil/registry_key.h"

#include <cstring>
#include <memory>
#include <new>

RegTextResult ReadRegistryText(HKEY root, const char* sub_key, const char* value, DWORD buffer_size, CString* text) {
  CRegistryKey key;
  if (key.Open(root, sub_key, KEY_READ) != ERROR_SUCCESS) return RegTextResult::kNoKey;
  std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[buffer_size]);
  if (data == nullptr) return RegTextResult::kNoValue;
  DWORD size = buffer_size;
  // On return size is the number of bytes the data takes, and it bounds the search for the NUL
  // below.
  if (RegQueryValueExA(key.get(), value, nullptr, nullptr, data.get(), &size) != ERROR_SUCCESS || size > buffer_size) {
    return RegTextResult::kNoValue;
  }
  // Data without a terminator ends where the data ends.
  const void* nul = std::memchr(data.get(), '\0', size);
  const DWORD length = nul != nullptr ? static_cast<DWORD>(static_cast<const BYTE*>(nul) - data.get()) : size;
  *text = CString(reinterpret_cast<const char*>(data.get()), static_cast<int>(length));
  return RegTextResult::kRead;
}
