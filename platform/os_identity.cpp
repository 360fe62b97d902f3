#include "platform/win_kernel.h"
#include "platform/win_osversion.h"

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA) {
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return FALSE;
}
