#pragma once
// What a fresh-process benchmark reads of itself around its timed part.

#include <sys/resource.h>
#include <time.h>

namespace mdv::bench {

// Process CPU time in seconds.
inline double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// The same in milliseconds.
inline double CpuMs() { return 1e3 * CpuSeconds(); }

inline long MinorFaults() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_minflt;
}

}  // namespace mdv::bench
