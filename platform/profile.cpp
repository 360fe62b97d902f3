#include "platform/win_kernel.h"
#include "platform/win_profile.h"

DWORD WINAPI GetPrivateProfileStringA(LPCSTR, LPCSTR, LPCSTR, LPSTR returned, DWORD size, LPCSTR) {
  if (returned != nullptr && size > 0) returned[0] = '\0';
  SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}
