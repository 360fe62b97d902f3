#include "platform/win_kernel.h"
#include "platform/win_security.h"

HANDLE WINAPI GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }
BOOL WINAPI OpenProcessToken(HANDLE, DWORD, PHANDLE token) {
  if (token != nullptr) *token = nullptr;
  SetLastError(ERROR_NO_TOKEN);
  return FALSE;
}
BOOL WINAPI GetTokenInformation(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD return_length) {
  if (return_length != nullptr) *return_length = 0;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                                     DWORD, PSID* sid) {
  if (sid != nullptr) *sid = nullptr;
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
BOOL WINAPI EqualSid(PSID, PSID) { return FALSE; }
PVOID WINAPI FreeSid(PSID) { return nullptr; }
BOOL WINAPI IsValidSid(PSID) { return FALSE; }
