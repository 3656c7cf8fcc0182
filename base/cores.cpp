/*
 * Uses the Linux affinity mask, falling back to hardware_concurrency, which may return 0 when
 * unknown, hence the floor of 1.
 */
#include "base/cores.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace mdv::base {

unsigned ProcessCores() {
#if defined(__linux__)
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof(cores), &cores) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&cores)));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace mdv::base
