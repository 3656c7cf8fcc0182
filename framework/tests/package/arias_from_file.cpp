// arias_from_file FILE: reads a blank-separated accelerogram (seconds, m/s²) and prints
// its Arias intensity, crossing intensity and 5-95 % duration.
#include <cstdio>
#include <string>

#include "base/atomic_file.h"
#include "base/error.h"
#include "framework/engineering/accelerogram.h"
#include "framework/engineering/numeric_helpers.h"

// Exits with 2 for a wrong argument count, with 1 when the file can't be read, holds no record or
// gives no result, and with 0 once the line is printed. Errors go to stderr, so stdout carries
// results alone.
int main(int argc, char** argv) {
  namespace fw = mdv::framework;
  if (argc != 2) {
    std::fprintf(stderr, "usage: arias_from_file FILE\n");
    return 2;
  }
  std::string text;
  try {
    text = mdv::base::ReadFileBytes(argv[1]);
  } catch (const mdv::base::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  fw::AccelerogramRecord record;
  fw::ReadReport report;
  if (!fw::ReadAccelerogramRecord(text, " ", 1, 1, record, &report)) {
    std::fprintf(stderr, "no record read (line %lld)\n", static_cast<long long>(report.line));
    return 1;
  }
  const float pi = fw::Math().pi;
  float ia = 0, crossings = 0, duration = 0;
  // The order matters: AriasIntensity fills ia, which TrifunacDuration then takes as input. The
  // short-circuit stops at the first failure, so the duration is never computed from an ia that
  // was not obtained.
  if (!fw::AriasIntensity(record, pi, ia) || !fw::CrossingIntensity(record, crossings) ||
      !fw::TrifunacDuration(record, pi, ia, duration)) {
    std::fprintf(stderr, "not computed\n");
    return 1;
  }
  std::printf("samples %d Ia %.6f n %.6f TD %.6f\n", record.NP, ia, crossings, duration);
  return 0;
}
