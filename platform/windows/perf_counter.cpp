// The simulated processor's clock on Windows: the system's performance
// counter, read in nanoseconds and in its 100 ns units.
#include <windows.h>

#include "platform/processor_internal.h"

namespace qelv {
namespace {

uint64_t Frequency() {
  static const uint64_t frequency = [] {
    LARGE_INTEGER f{};
    return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? static_cast<uint64_t>(f.QuadPart) : uint64_t{1};
  }();
  return frequency;
}

uint64_t Count() {
  LARGE_INTEGER c{};
  QueryPerformanceCounter(&c);
  return static_cast<uint64_t>(c.QuadPart);
}

// count * scale / frequency without overflow for any uptime.
uint64_t Scaled(uint64_t count, uint64_t scale) {
  const uint64_t f = Frequency();
  return count / f * scale + count % f * scale / f;
}

}  // namespace

uint64_t MonotonicRawNanoseconds() { return Scaled(Count(), 1000000000u); }

// The system's counter cannot tell what it last answered, so the simulated
// time-stamp counter reads the counter now; a measurement of it is then as
// exact as the thread's scheduling allows.
uint64_t LastPerformanceCount() { return Scaled(Count(), 10000000u); }

}  // namespace qelv
