// Pieces shared by the processor backends and the performance counter.
#pragma once

#include <time.h>

#include <cstdint>

namespace qelv {

// The clock the performance counter and the simulated time-stamp counter
// both run on, in nanoseconds.
inline uint64_t MonotonicRawNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// The count the performance counter last answered on this thread; the
// simulated time-stamp counter is read against it, so that a measurement
// of it is exact however the thread is scheduled.
uint64_t LastPerformanceCount();

}  // namespace qelv
