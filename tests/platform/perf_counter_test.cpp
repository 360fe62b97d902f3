/*
 * Checks QueryPerformanceFrequency and QueryPerformanceCounter against CLOCK_MONOTONIC_RAW, read
 * directly and cut to the same 100 ns ticks. The failure paths are covered too: a scope that takes
 * the counter away, and null outputs.
 */
#include <gtest/gtest.h>
#include <time.h>

#include "platform/test_hooks.h"
#include "platform/win_kernel.h"

namespace {

int64_t RawTicks() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  // Nanoseconds are cut down to 100 ns ticks, so 2 s and 350 ns become 20000003, at 10000000 ticks
  // a second.
  return (static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec) / 100;
}

TEST(PerformanceCounter, FrequencyIsTenMegahertz) {
  LARGE_INTEGER f;
  f.QuadPart = 0;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(f.QuadPart, 10000000);
}

TEST(PerformanceCounter, CountsTheRawMonotonicClock) {
  for (int i = 0; i < 100; ++i) {
    int64_t before = RawTicks();
    LARGE_INTEGER c;
    ASSERT_TRUE(QueryPerformanceCounter(&c));
    int64_t after = RawTicks();
    // Equality is allowed, since all three reads can fall in one tick.
    EXPECT_LE(before, c.QuadPart);
    EXPECT_LE(c.QuadPart, after);
  }
}

TEST(PerformanceCounter, RunsForward) {
  LARGE_INTEGER first, c;
  ASSERT_TRUE(QueryPerformanceCounter(&first));
  int64_t previous = first.QuadPart;
  do {
    ASSERT_TRUE(QueryPerformanceCounter(&c));
    ASSERT_GE(c.QuadPart, previous);
    previous = c.QuadPart;
  } while (c.QuadPart - first.QuadPart < 1000);
}

TEST(PerformanceCounter, CanBeMadeUnavailable) {
  {
    qelv::ScopedNoPerformanceCounter none;
    LARGE_INTEGER f, c;
    // Both outputs start nonzero, so the zeros checked below must have been written by the failing
    // calls.
    f.QuadPart = c.QuadPart = 123;
    SetLastError(0);
    EXPECT_FALSE(QueryPerformanceFrequency(&f));
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(f.QuadPart, 0);
    EXPECT_FALSE(QueryPerformanceCounter(&c));
    EXPECT_EQ(c.QuadPart, 0);
  }
  LARGE_INTEGER f, c;
  EXPECT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_TRUE(QueryPerformanceCounter(&c));
}

TEST(PerformanceCounter, NullOutputFails) {
  SetLastError(0);
  EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

}  // namespace
