// mdv_cold_project: one save or one open of a large project in a fresh process, as the
// program meets them.
//
//   mdv_cold_project save FILE
//     builds the project of workspace_bench (1M survey points on a grid with their TIN
//     of 2M triangles, 100 contour lines of 2,000 points, 500 polylines and 500 texts),
//     then times SavePrj(FILE); prints
//     save_ms=<wall> save_cpu_ms=<CPU> minflt=<minor faults of the timed part>
//     maxrss_kb=<peak RSS (VmHWM)>
//   mdv_cold_project open FILE [AGAIN]
//     times OpenPrj(FILE) in a process that has done nothing else; prints
//     open_ms=<wall> open_cpu_ms=<CPU> minflt=<minor faults> maxrss_kb=<peak RSS>
//     and, when AGAIN is named, saves what it opened there after the timed part, so
//     that a change meant only for speed can be checked byte for byte.
//
// The save pays for its first payload buffer, as a program's first save does. No
// allocator tuning: whatever the timed part touches first, it pays for.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench/big_project.h"
#include "bench/process_figures.h"
#include "program/workspace/document.h"

namespace {

using mdv::workspace::Document;

struct Timed {
  double ms = 0, cpu_ms = 0;
  long faults = 0;
};

template <class Fn>
Timed Time(Fn&& fn) {
  Timed t;
  const long f0 = mdv::bench::MinorFaults();
  const double c0 = mdv::bench::CpuMs();
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  t.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  t.cpu_ms = mdv::bench::CpuMs() - c0;
  t.faults = mdv::bench::MinorFaults() - f0;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string side = argc >= 3 ? argv[1] : "";
  if (!((side == "save" && argc == 3) || (side == "open" && (argc == 3 || argc == 4)))) {
    std::fprintf(stderr, "usage: %s save FILE | open FILE [AGAIN]\n", argv[0]);
    return 2;
  }
  const std::string file = argv[2];
  Document doc;
  if (side == "save") {
    mdv::bench::FillBigProject(doc);
    const Timed t = Time([&] { doc.SavePrj(file, false); });
    std::printf("save_ms=%.3f save_cpu_ms=%.3f minflt=%ld maxrss_kb=%ld\n", t.ms, t.cpu_ms,
                t.faults, mdv::bench::MaxRssKb());
    return 0;
  }
  mdv::workspace::OpenResult result = mdv::workspace::OpenResult::kRefused;
  const Timed t = Time([&] { result = doc.OpenPrj(file, false); });
  if (result != mdv::workspace::OpenResult::kOpened) return 1;
  std::printf("open_ms=%.3f open_cpu_ms=%.3f minflt=%ld maxrss_kb=%ld\n", t.ms, t.cpu_ms, t.faults,
              mdv::bench::MaxRssKb());
  if (argc == 4) doc.SavePrj(argv[3], false);
  return 0;
}
