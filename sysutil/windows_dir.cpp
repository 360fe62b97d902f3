/*
 * Takes the system's answer for the Windows directory first, then overwrites it with the expansion
 * of %windir% when version, server and registry checks all point to NT 4.0 Terminal Server. A
 * failed registry read counts as no, so the system's answer stands.
 */
#include "sysutil/windows_dir.h"

#include <cstring>

#include "framework/cstring.h"
#include "ident/os_checks.h"
#include "platform/win_kernel.h"
#include "sysutil/registry_key.h"

namespace {
const char kProductOptionsKey[] = "System\\CurrentControlSet\\Control\\ProductOptions";
constexpr DWORD kProductSuiteBytes = 512;
}  // namespace

UINT GetWindowsDir(char* buffer, UINT size) {
  const UINT result = GetWindowsDirectoryA(buffer, size);
  if (!IsTerminalServerNT4()) return result;
  const DWORD needed = ExpandEnvironmentStringsA("%windir%", buffer, size);
  // needed counts the NUL, so needed == size still fits.
  if (needed == 0 || needed > size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(lstrlenA(buffer));
}

BOOL IsTerminalServerNT4() {
  if (!IsWinNTMajor(4) || !IsNTServer()) return FALSE;
  CString suite;
  // The text up to the first NUL is the multi-string's first string.
  if (ReadRegistryText(HKEY_LOCAL_MACHINE, kProductOptionsKey, "ProductSuite", kProductSuiteBytes, &suite) !=
      RegTextResult::kRead) {
    return FALSE;
  }
  return std::strcmp(suite, "Terminal Server") == 0 ? TRUE : FALSE;
}
