// Thread priorities. The priority a thread asks for is remembered; only
// time-critical changes the scheduling (SCHED_FIFO, where the process may),
// and leaving it puts back exactly the policy and parameter found before.
#include <pthread.h>
#include <sched.h>

#include <mutex>

#include "platform/test_hooks.h"
#include "platform/thread_state.h"
#include "platform/win_kernel.h"

namespace {

// The value is a constant, not a kernel object: it means whichever thread uses it, so one thread
// cannot address another with it.
HANDLE CurrentThreadPseudoHandle() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

struct ThreadPriorityState {
  int priority = THREAD_PRIORITY_NORMAL;
  bool raised = false;  // SCHED_FIFO applied; saved_* hold what was before
  int saved_policy = SCHED_OTHER;
  sched_param saved_param{};
};

// Each thread reaches only its own copy, so this state needs no lock, unlike the observer below.
QELV_THREAD_STATE ThreadPriorityState t_state;

std::mutex g_observer_mutex;
qelv::ThreadPriorityObserver g_observer;

// The accepted values are not contiguous, so a plain range check would let undefined priorities
// through.
bool IsThreadPriority(int p) {
  switch (p) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
      return true;
    default:
      return false;
  }
}

void RaiseToRealTime(ThreadPriorityState& s) {
  pthread_t self = pthread_self();
  int policy;
  sched_param param;
  if (pthread_getschedparam(self, &policy, &param) != 0) return;
  // raised stays false here, so a later lower priority will not touch scheduling that was set
  // elsewhere.
  if (policy == SCHED_FIFO || policy == SCHED_RR) return;  // already real-time
  sched_param fifo{};
  // The lowest real-time priority already runs ahead of all normally scheduled threads.
  fifo.sched_priority = sched_get_priority_min(SCHED_FIFO);
  // EPERM without the capability: the priority stays only remembered.
  if (pthread_setschedparam(self, SCHED_FIFO, &fifo) != 0) return;
  // Set only after the switch succeeded, so Restore never applies values that were not saved.
  s.raised = true;
  s.saved_policy = policy;
  s.saved_param = param;
}

void Restore(ThreadPriorityState& s) {
  pthread_setschedparam(pthread_self(), s.saved_policy, &s.saved_param);
  s.raised = false;
}

}  // namespace

namespace qelv {
void SetThreadPriorityObserver(ThreadPriorityObserver observer) {
  std::lock_guard<std::mutex> lock(g_observer_mutex);
  g_observer = std::move(observer);
}
}  // namespace qelv

HANDLE WINAPI GetCurrentThread() { return CurrentThreadPseudoHandle(); }

int WINAPI GetThreadPriority(HANDLE thread) {
  if (thread != CurrentThreadPseudoHandle()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  // Gives the priority last asked for, even when the scheduler refused the real-time switch.
  return t_state.priority;
}

BOOL WINAPI SetThreadPriority(HANDLE thread, int priority) {
  if (thread != CurrentThreadPseudoHandle()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!IsThreadPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ThreadPriorityState& s = t_state;
  if (priority == THREAD_PRIORITY_TIME_CRITICAL) {
    // When an earlier attempt was refused, raised is still false and a repeated request tries
    // again.
    if (!s.raised) RaiseToRealTime(s);
  } else if (s.raised) {
    Restore(s);
  }
  s.priority = priority;
  qelv::ThreadPriorityObserver observer;
  {
    // The observer is copied under the lock but called outside it, so it may itself set a priority
    // or replace the observer without deadlock. A call already under way can therefore outlast its
    // removal.
    std::lock_guard<std::mutex> lock(g_observer_mutex);
    observer = g_observer;
  }
  if (observer) observer(priority);
  return TRUE;
}
