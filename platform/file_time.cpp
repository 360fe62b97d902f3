#include "platform/win_file.h"
#include "platform/win_kernel.h"

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME*, LPFILETIME) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL WINAPI FileTimeToDosDateTime(const FILETIME*, LPWORD, LPWORD) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
