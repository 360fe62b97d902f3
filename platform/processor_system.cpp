// The real processor backend's questions, answered by Linux.
#include "platform/processor_system.h"

#include <sched.h>
#include <unistd.h>

#include "platform/nominal_clock.h"

namespace qelv {

int CurrentProcessorNumber() { return sched_getcpu(); }

unsigned OnlineProcessorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

unsigned SystemNominalClockMhz() { return MachineNominalClockMhz(); }

}  // namespace qelv
