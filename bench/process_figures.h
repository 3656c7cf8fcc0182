#pragma once
// What a fresh-process benchmark reads of itself around its timed part.

#include <sys/resource.h>
#include <time.h>

#include <cstdlib>
#include <fstream>
#include <string>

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

// A figure of /proc/self/status in kB (its line starting `key`), or -1.
inline long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = key;
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  }
  return -1;
}

// The peak RSS of this process image in kB. Not getrusage's ru_maxrss: across exec it
// keeps the peak of the image it replaced, which after a vfork-style spawn is the parent's.
inline long MaxRssKb() { return StatusKb("VmHWM:"); }

// The resident set of this process now, in kB.
inline long RssKb() { return StatusKb("VmRSS:"); }

}  // namespace mdv::bench
