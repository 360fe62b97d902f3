/*
 * Checks that thread priorities are remembered for each thread and how they map to Linux
 * scheduling. The tests do their work on fresh threads that are joined before the test goes on, so
 * a changed policy ends with its thread. Current reads the real policy and priority through
 * pthreads, to be compared with what GetThreadPriority says. What time-critical should do depends
 * on FifoAllowed, which finds out by trying.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <thread>
#include <vector>

#include "platform/test_hooks.h"
#include "platform/win_kernel.h"

namespace {

struct Scheduling {
  int policy;
  int priority;
  bool operator==(const Scheduling& o) const { return policy == o.policy && priority == o.priority; }
};

// Reads the calling thread, so it has to be called inside the thread under test.
Scheduling Current() {
  Scheduling s{};
  sched_param p{};
  EXPECT_EQ(pthread_getschedparam(pthread_self(), &s.policy, &p), 0);
  s.priority = p.sched_priority;
  return s;
}

// Runs f on a fresh thread, so the test thread's scheduling is never touched.
template <typename F>
void OnNewThread(F f) {
  // The join comes before the return, so f may capture the caller's locals by reference and its
  // results can be read without a lock.
  std::thread t(f);
  t.join();
}

// Whether this process may put a thread under SCHED_FIFO.
bool FifoAllowed() {
  bool allowed = false;
  OnNewThread([&] {
    sched_param p{};
    p.sched_priority = sched_get_priority_min(SCHED_FIFO);
    allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
  });
  return allowed;
}

TEST(ThreadPriority, StartsNormalOnEveryThread) {
  OnNewThread([] { EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL); });
}

TEST(ThreadPriority, RemembersEachPriorityPerThread) {
  OnNewThread([] {
    const int all[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,       THREAD_PRIORITY_BELOW_NORMAL,
                       THREAD_PRIORITY_NORMAL,       THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                       THREAD_PRIORITY_TIME_CRITICAL};
    for (int p : all) {
      EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), p));
      EXPECT_EQ(GetThreadPriority(GetCurrentThread()), p);
      // A thread started from one with a changed priority still begins at normal: the value is not
      // inherited.
      OnNewThread([] { EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL); });
    }
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
  });
}

TEST(ThreadPriority, RefusesUnknownPrioritiesAndHandles) {
  OnNewThread([] {
    // A priority other than the default, so the check after the loop can tell that the refused
    // calls left it alone.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    // Mostly the neighbours of valid values: highest is 2, time-critical 15, lowest -2 and idle
    // -15, and nothing between or beyond them is accepted.
    for (int p : {3, 14, 16, -3, -16, 0x7FFFFFFF}) {
      SetLastError(0);
      EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), p)) << p;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);

    HANDLE other = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x1234));
    SetLastError(0);
    EXPECT_EQ(GetThreadPriority(other), THREAD_PRIORITY_ERROR_RETURN);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetThreadPriority(other, THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  });
}

// Time-critical is SCHED_FIFO where the process may; any other priority
// puts back exactly the scheduling the thread had.
TEST(ThreadPriority, TimeCriticalIsFifoAndRestoresExactly) {
  const bool fifo = FifoAllowed();
  struct Start {
    int policy;
    int priority;
  };
  // These three policies accept no static priority but 0.
  for (Start start : {Start{SCHED_OTHER, 0}, Start{SCHED_BATCH, 0}, Start{SCHED_IDLE, 0}}) {
    SCOPED_TRACE(start.policy);
    OnNewThread([&] {
      sched_param p{};
      p.sched_priority = start.priority;
      ASSERT_EQ(pthread_setschedparam(pthread_self(), start.policy, &p), 0);
      const Scheduling before = Current();
      for (int normal : {THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_IDLE}) {
        ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL));
        // Asked for twice on purpose: the second call must not save SCHED_FIFO as the scheduling
        // to go back to, or the restore below would fail.
        ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL));
        if (fifo) {
          EXPECT_EQ(Current().policy, SCHED_FIFO);
        } else {
          // Without the permission the call still succeeds and the priority is remembered, but the
          // scheduling stays as it was.
          EXPECT_EQ(Current(), before);
        }
        ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), normal));
        EXPECT_EQ(Current(), before);
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), normal);
      }
    });
  }
}

TEST(ThreadPriority, RealTimeThreadKeepsItsScheduling) {
  if (!FifoAllowed()) GTEST_SKIP() << "real-time scheduling is not permitted here";
  OnNewThread([] {
    sched_param p{};
    // One above the minimum, so that a reset to the lowest real-time priority would show as a
    // difference too.
    p.sched_priority = sched_get_priority_min(SCHED_RR) + 1;
    ASSERT_EQ(pthread_setschedparam(pthread_self(), SCHED_RR, &p), 0);
    const Scheduling before = Current();
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    EXPECT_EQ(Current(), before);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(Current(), before);
  });
}

TEST(ThreadPriority, ObserverSeesEveryChange) {
  std::vector<int> seen;
  qelv::ScopedThreadPriorityObserver observe([&](int p) { seen.push_back(p); });
  OnNewThread([] {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    SetThreadPriority(GetCurrentThread(), 99);  // refused: not seen
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
  });
  // The thread has been joined, so the list is complete. Time-critical is reported whether or not
  // SCHED_FIFO was permitted.
  EXPECT_EQ(seen, (std::vector<int>{THREAD_PRIORITY_TIME_CRITICAL, THREAD_PRIORITY_NORMAL}));
}

}  // namespace
