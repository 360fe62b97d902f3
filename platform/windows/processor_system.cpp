// The real processor backend's questions, answered by Windows.
#include "platform/processor_system.h"

#include <windows.h>

namespace qelv {

int CurrentProcessorNumber() { return static_cast<int>(GetCurrentProcessorNumber()); }

unsigned OnlineProcessorCount() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

// The clock Windows keeps for the first processor ("~MHz").
unsigned SystemNominalClockMhz() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS) {
    return 0;
  }
  DWORD type = 0, value = 0, size = sizeof value;
  const LONG status = RegQueryValueExA(key, "~MHz", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? value : 0;
}

}  // namespace qelv
