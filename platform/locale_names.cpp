#include "platform/win_kernel.h"
#include "platform/win_locale.h"

int WINAPI GetLocaleInfoA(LCID, LCTYPE, LPSTR, int) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}
