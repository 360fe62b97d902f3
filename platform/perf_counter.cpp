// The performance counter: 10 MHz, counting CLOCK_MONOTONIC_RAW.
#include <atomic>

#include "platform/processor_internal.h"
#include "platform/test_hooks.h"
#include "platform/win_kernel.h"

namespace {

constexpr int64_t kFrequency = 10000000;
constexpr DWORD kErrorNotSupported = 50;  // ERROR_NOT_SUPPORTED
std::atomic<bool> g_available{true};

}  // namespace

namespace qelv {
void SetPerformanceCounterAvailable(bool available) { g_available.store(available); }
}  // namespace qelv

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!g_available.load()) {
    frequency->QuadPart = 0;
    SetLastError(kErrorNotSupported);
    return FALSE;
  }
  frequency->QuadPart = kFrequency;
  return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!g_available.load()) {
    count->QuadPart = 0;
    SetLastError(kErrorNotSupported);
    return FALSE;
  }
  count->QuadPart = static_cast<int64_t>(qelv::MonotonicRawNanoseconds() / 100);
  return TRUE;
}
