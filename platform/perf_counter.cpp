// The performance counter: 10 MHz, counting CLOCK_MONOTONIC_RAW.
#include <time.h>

#include <atomic>

#include "platform/processor_internal.h"
#include "platform/test_hooks.h"
#include "platform/thread_state.h"
#include "platform/win_kernel.h"

namespace {

constexpr int64_t kFrequency = 10000000;
constexpr DWORD kErrorNotSupported = 50;  // ERROR_NOT_SUPPORTED
std::atomic<bool> g_available{true};
// Zero stands for a thread that has not asked yet, which makes LastPerformanceCount fall back to a
// fresh clock reading.
QELV_THREAD_STATE uint64_t t_last_count = 0;

}  // namespace

namespace qelv {
uint64_t MonotonicRawNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  // The seconds are widened to 64 bits before the multiplication, so the product is not formed in
  // a narrower type: 2 s and 5 ns give 2000000005.
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}
void SetPerformanceCounterAvailable(bool available) { g_available.store(available); }
uint64_t LastPerformanceCount() { return t_last_count != 0 ? t_last_count : MonotonicRawNanoseconds() / 100; }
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
  // Whole 100 ns units match kFrequency: 1234567 ns gives 12345, and 10000000 counts make one
  // second. The count is kept before it is handed out, so LastPerformanceCount repeats exactly
  // what the caller got.
  t_last_count = qelv::MonotonicRawNanoseconds() / 100;
  count->QuadPart = static_cast<int64_t>(t_last_count);
  return TRUE;
}
