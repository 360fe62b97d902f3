/*
 * Narrows the calling thread's affinity mask to one processor, the requested one or the lowest
 * allowed. Without a number, an unreadable or empty mask is no error and the thread stays
 * unpinned; an explicit number then fails.
 */
#include "host/pinning.h"

#include <sched.h>

#include <cerrno>
#include <cstring>

namespace qelv::host {

bool PinToProcessor(int requested, std::string* error) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    // Nothing to choose from: ask wherever we run, unless told otherwise.
    if (requested < 0) return true;
    *error = std::string("--cpu: cannot read the processors this run may use (") + std::strerror(errno) + ")";
    return false;
  }
  int chosen = requested;
  if (chosen < 0) {
    for (int i = 0; i < CPU_SETSIZE && chosen < 0; ++i) {
      if (CPU_ISSET(i, &allowed)) chosen = i;
    }
    if (chosen < 0) return true;
  }
  // The range test comes first, because CPU_ISSET must not be asked about a number beyond the set.
  if (chosen >= CPU_SETSIZE || !CPU_ISSET(chosen, &allowed)) {
    std::string list;
    for (int i = 0; i < CPU_SETSIZE; ++i) {
      if (!CPU_ISSET(i, &allowed)) continue;
      // Neighbours are folded into ranges: processors 0, 1, 2, 3 and 8 read "0-3,8".
      int last = i;
      while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &allowed)) ++last;
      list += (list.empty() ? "" : ",") + std::to_string(i) + (last > i ? "-" + std::to_string(last) : "");
      i = last;
    }
    *error = "--cpu " + std::to_string(requested) + ": not a processor this run may use (" + list + ")";
    return false;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(chosen, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) {
    *error = "--cpu " + std::to_string(chosen) + ": cannot run there (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

}  // namespace qelv::host
