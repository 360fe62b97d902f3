// A registry key handle that closes itself.
#pragma once

#include "platform/win_registry.h"

// Owns at most one key handle, with null for none; copying is disabled so that two objects cannot
// close the same handle.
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
  // Ownership stays here, so callers must not close it.
  HKEY get() const { return m_hKey; }
  bool IsOpen() const { return m_hKey != nullptr; }

 private:
  HKEY m_hKey = nullptr;
};
