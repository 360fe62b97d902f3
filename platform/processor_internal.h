// Pieces shared by the processor backends and the performance counter.
#pragma once

#include <cstdint>

namespace qelv {

// The clock the performance counter and the simulated time-stamp counter
// both run on, in nanoseconds (each platform's own monotonic clock).
uint64_t MonotonicRawNanoseconds();

// The count the performance counter last answered on this thread (100 ns
// units); the simulated time-stamp counter is read against it, so that a
// measurement of it is exact however the thread is scheduled.
uint64_t LastPerformanceCount();

}  // namespace qelv
