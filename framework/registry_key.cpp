/*
 * Open and Create close the held key first and store the new handle only on success, so a failed
 * call leaves the object closed and returns the system's status.
 */
#include "framework/registry_key.h"

LSTATUS CRegistryKey::Open(HKEY root, const char* sub_key, REGSAM access) {
  Close();
  HKEY key = nullptr;
  LSTATUS r = RegOpenKeyExA(root, sub_key, 0, access, &key);
  if (r == ERROR_SUCCESS) m_hKey = key;
  return r;
}

LSTATUS CRegistryKey::Create(HKEY root, const char* sub_key, REGSAM access, DWORD* disposition) {
  Close();
  HKEY key = nullptr;
  char no_class[] = "";
  LSTATUS r = RegCreateKeyExA(root, sub_key, 0, no_class, REG_OPTION_NON_VOLATILE, access, nullptr, &key, disposition);
  if (r == ERROR_SUCCESS) m_hKey = key;
  return r;
}

void CRegistryKey::Close() {
  if (m_hKey != nullptr) RegCloseKey(m_hKey);
  m_hKey = nullptr;
}
