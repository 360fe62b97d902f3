// The utilities' way into the registry: a key handle that closes itself,
// and a value read as text into a buffer of a fixed size.
#pragma once

#include "framework/cstring.h"
#include "platform/win_registry.h"

class CRegistryKey {
 public:
  CRegistryKey() = default;
  ~CRegistryKey() { Close(); }
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  LSTATUS Open(HKEY root, const char* sub_key, REGSAM access);
  // *disposition: REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
  LSTATUS Create(HKEY root, const char* sub_key, REGSAM access, DWORD* disposition);
  void Close();
  HKEY get() const { return m_hKey; }
  bool IsOpen() const { return m_hKey != nullptr; }

 private:
  HKEY m_hKey = nullptr;
};

// Why a value could not be read: the key or the value.
enum class RegTextResult { kRead, kNoKey, kNoValue };

// Reads value of root\sub_key (opened for reading) as text: the data up to
// its first NUL, whatever its type. Data that does not fit in buffer_size
// bytes counts as missing, as does any other failure to read it.
RegTextResult ReadRegistryText(HKEY root, const char* sub_key, const char* value, DWORD buffer_size, CString* text);
