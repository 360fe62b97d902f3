#include "platform/win_kernel.h"

DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR, LPSTR, DWORD) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}
UINT WINAPI GetWindowsDirectoryA(LPSTR, UINT) { return 0; }
UINT WINAPI GetSystemDirectoryA(LPSTR, UINT) { return 0; }
