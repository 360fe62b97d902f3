/*
 * Answers USER32 queries without a window system: an SSH session counts as remote, and no message
 * is ever waiting.
 */
#include <cstdlib>

#include "platform/win_kernel.h"
#include "platform/win_user.h"

int WINAPI GetSystemMetrics(int index) {
  if (index != SM_REMOTESESSION) return 0;
  const char* ssh = std::getenv("SSH_CONNECTION");
  return ssh != nullptr && *ssh != '\0' ? 1 : 0;
}

BOOL WINAPI PeekMessageA(LPMSG, HWND, UINT, UINT, UINT) {
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}
