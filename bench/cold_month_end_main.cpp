// mdv_cold_month_end: a quarry's month-end in one fresh process, as the program runs it.
//
//   mdv_cold_month_end N [dir]
//     writes two survey files of N points each ("name;x;y;z" lines, before the clock) at
//     E 2,618,400 N 1,187,300 on a jittered grid about 1 point in 0.1 m2, the second
//     with a stockpile grown on the first (a cone in the middle, a tenth of the side
//     across); then, each step timed: imports the first
//     ("ID_Importa"'s reading, into a drawing window of its own) and triangulates it
//     (the Triangulate command), the same for the second, and the volume between them
//     as "Volume between two surveys" computes it (the footprints' check, then
//     CutAndFillVolumesOnly). Every step reports progress and stops on Esc as the
//     commands do; nobody presses it here.
//
// Prints one line: for each step <step>_ms (wall) and <step>_cpu_ms (CPU of every
// thread) and its share of the whole wall time (<step>_share), held_bytes_a_point
// (the heap the first survey's window holds once triangulated, points, TIN and
// drawing, a point; of_them_points once imported), resident_bytes_a_point (the same as
// the process's resident set grew: room a table holds and has handed back to the
// system does not count there), maxrss_kb (the process's peak)
// and the volumes.

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/process_figures.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/import_ascii.h"
#include "program/commands/import_formats.h"
#include "program/commands/install.h"
#include "program/commands/tests/csv_format.h"
#include "program/commands/tin_commands.h"
#include "program/drawing_window/graf_window.h"
#include "program/workspace/document.h"
#include "terrain/analysis/footprints.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace cold_month_end_main {

using namespace mdv;

constexpr double kE = 2618400, kN = 1187300;

// Heap bytes in use (freed blocks the allocator keeps do not count, as they do in the
// resident size).
double HeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}

// The ground of the quarry's floor, and the stockpile grown on it by the second survey.
double Ground(double x, double y) { return 412 + 6 * std::sin(x / 90) * std::cos(y / 130) + 0.01 * x; }
// A cone over a tenth of the side, in the middle of the survey `side` metres across.
double Stockpile(double x, double y, double side) {
  const double r = std::hypot(x - 0.5 * side, y - 0.5 * side), foot = 0.1 * side;
  return r < foot ? 0.12 * foot * (1 - r / foot) : 0;
}

// N points on a square grid about 0.316 m apart, each moved up to a quarter step.
void WriteSurvey(const std::string& path, std::int64_t n, unsigned seed, bool grown) {
  const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
  const double step = 0.316;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.25 * step, 0.25 * step);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::exit(1);
  for (std::int64_t k = 0; k < n; ++k) {
    const double x = (k % side) * step + jitter(rng), y = (k / side) * step + jitter(rng);
    const double z = Ground(x, y) + (grown ? Stockpile(x, y, side * step) : 0);
    std::fprintf(f, "%lld;%.3f;%.3f;%.3f\n", static_cast<long long>(k + 1), kE + x, kN + y, z);
  }
  std::fclose(f);
}

struct Step {
  const char* name;
  double ms = 0, cpu_ms = 0;
};

template <class F>
Step Timed(const char* name, F&& f) {
  Step s{name};
  const double c0 = bench::CpuMs();
  const auto t0 = std::chrono::steady_clock::now();
  f();
  s.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  s.cpu_ms = bench::CpuMs() - c0;
  return s;
}

std::unique_ptr<drawing_window::GrafWindow> Window() {
  auto graf = std::make_unique<drawing_window::GrafWindow>();
  commands::InstallCommands(*graf);
  graf->Load();
  graf->doc().Panel().Value("UndoOn", base::Variant(false));
  return graf;
}

int Run(std::int64_t n, const std::string& dir) {
  const std::string first = dir + "/month-1.csv", second = dir + "/month-2.csv";
  WriteSurvey(first, n, 1, false);
  WriteSurvey(second, n, 2, true);

  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host{dir};
  platform::ScopedHost scoped{host};
  std::unique_ptr<drawing_window::GrafWindow> g1 = Window(), g2 = Window();
  const auto import = [](drawing_window::GrafWindow& g, const std::string& path) {
    commands::ImportRequest = test::CsvFormat();
    commands::ImportRequest.FileName = path;
    commands::ImportaFromASCII(g);
  };
  std::vector<Step> steps;
  const double heap0 = HeapBytes();
  const double rss0 = static_cast<double>(bench::RssKb());
  steps.push_back(Timed("import1", [&] { import(*g1, first); }));
  const double held_points = HeapBytes() - heap0;
  steps.push_back(Timed("tin1", [&] { commands::Triangulate(*g1); }));
  const double held = HeapBytes() - heap0;
  const double resident = 1024 * (static_cast<double>(bench::RssKb()) - rss0);
  steps.push_back(Timed("import2", [&] { import(*g2, second); }));
  steps.push_back(Timed("tin2", [&] { commands::Triangulate(*g2); }));
  const auto& m1 = g1->doc().ActiveMesh;
  const auto& m2 = g2->doc().ActiveMesh;
  if (!m1 || !m2 || !m1->Tr || !m2->Tr || m1->pt->Count() != n || m2->pt->Count() != n) {
    std::fprintf(stderr, "a survey was not imported or triangulated\n");
    return 1;
  }
  double cut = 0, fill = 0;
  bool done = false;
  steps.push_back(Timed("volume", [&] {
    done = terrain::FootprintsOverlap(*m2->Tr, *m1->Tr) && m2->Tr->CutAndFillVolumesOnly(m1->Tr.get(), nullptr, cut, fill);
  }));
  double whole = 0;
  for (const Step& s : steps) whole += s.ms;
  for (const Step& s : steps) {
    std::printf("%s_ms=%.0f %s_cpu_ms=%.0f %s_share=%.3f ", s.name, s.ms, s.name, s.cpu_ms, s.name, s.ms / whole);
  }
  std::printf("held_bytes_a_point=%.1f of_them_points=%.1f resident_bytes_a_point=%.1f maxrss_kb=%ld triangles=%d cut=%.3f fill=%.3f done=%d\n",
              held / static_cast<double>(n), held_points / static_cast<double>(n), resident / static_cast<double>(n), bench::MaxRssKb(),
              m1->Tr->TriangleCount(), cut, fill, done ? 1 : 0);
  return done ? 0 : 1;
}

}  // namespace cold_month_end_main

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s N [dir]\n", argv[0]);
    return 2;
  }
  const std::int64_t n = std::atoll(argv[1]);
  std::string dir = argc == 3 ? argv[2] : "";
  bool made = false;
  if (dir.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "mdv-month-end-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    dir = pattern;
    made = true;
  }
  const int rc = cold_month_end_main::Run(n, dir);
  if (made) std::filesystem::remove_all(dir);
  return rc;
}
