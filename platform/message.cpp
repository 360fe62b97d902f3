#include <cstdlib>

#include "platform/win_kernel.h"
#include "platform/win_message.h"

HLOCAL WINAPI LocalAlloc(UINT flags, size_t bytes) {
  return (flags & LMEM_ZEROINIT) != 0 ? std::calloc(bytes == 0 ? 1 : bytes, 1) : std::malloc(bytes == 0 ? 1 : bytes);
}
HLOCAL WINAPI LocalFree(HLOCAL block) {
  std::free(block);
  return nullptr;
}
DWORD WINAPI FormatMessageA(DWORD, LPCVOID, DWORD, DWORD, LPSTR, DWORD, va_list*) {
  SetLastError(ERROR_MR_MID_NOT_FOUND);
  return 0;
}
