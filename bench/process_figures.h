#pragma once
// What a fresh-process benchmark reads of itself around its timed part.

#include <sys/resource.h>
#include <time.h>

namespace mdv::bench {

// Process CPU time in milliseconds.
inline double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return 1e3 * static_cast<double>(ts.tv_sec) + 1e-6 * static_cast<double>(ts.tv_nsec);
}

inline long MinorFaults() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_minflt;
}

}  // namespace mdv::bench
