// Seams for tests of code above the platform layer: a machine without a
// performance counter, and a view of the thread priorities being set.
#pragma once

#include <functional>
#include <utility>

namespace qelv {

// While false, QueryPerformanceFrequency and QueryPerformanceCounter fail
// (return FALSE and store 0), as on a machine without the counter.
void SetPerformanceCounterAvailable(bool available);

class ScopedNoPerformanceCounter {
 public:
  ScopedNoPerformanceCounter() { SetPerformanceCounterAvailable(false); }
  ~ScopedNoPerformanceCounter() { SetPerformanceCounterAvailable(true); }
  ScopedNoPerformanceCounter(const ScopedNoPerformanceCounter&) = delete;
  ScopedNoPerformanceCounter& operator=(const ScopedNoPerformanceCounter&) = delete;
};

// Called on the setting thread with every priority SetThreadPriority
// accepts, after it took effect. An empty function removes the observer.
using ThreadPriorityObserver = std::function<void(int priority)>;
void SetThreadPriorityObserver(ThreadPriorityObserver observer);

class ScopedThreadPriorityObserver {
 public:
  explicit ScopedThreadPriorityObserver(ThreadPriorityObserver observer) {
    SetThreadPriorityObserver(std::move(observer));
  }
  ~ScopedThreadPriorityObserver() { SetThreadPriorityObserver(nullptr); }
  ScopedThreadPriorityObserver(const ScopedThreadPriorityObserver&) = delete;
  ScopedThreadPriorityObserver& operator=(const ScopedThreadPriorityObserver&) = delete;
};

// The process token's Administrators group: while set, present (true) or
// absent (false) whatever the account is; as found after the scope.
class ScopedAdministrator {
 public:
  explicit ScopedAdministrator(bool administrator);
  ~ScopedAdministrator();
  ScopedAdministrator(const ScopedAdministrator&) = delete;
  ScopedAdministrator& operator=(const ScopedAdministrator&) = delete;
};

}  // namespace qelv
