// mdv_cold_project: one save or one open of a large project in a fresh process, as the
// program meets them.
//
//   mdv_cold_project save FILE
//     builds the project of workspace_bench (1M survey points on a grid with their TIN
//     of 2M triangles, 100 contour lines of 2,000 points, 500 polylines and 500 texts),
//     then times SavePrj(FILE); prints
//     save_ms=<wall> save_cpu_ms=<CPU> minflt=<minor faults of the timed part>
//     maxrss_kb=<peak RSS (VmHWM)>
//   mdv_cold_project save FILE N
//     builds instead two surveys of N points each (a grid, names counting up as an
//     import keeps them, one layer) with their TINs, and adds
//     held_bytes_a_point=<heap the project holds, a survey point>
//   mdv_cold_project open FILE [AGAIN]
//     times OpenPrj(FILE) in a process that has done nothing else; prints
//     open_ms=<wall> open_cpu_ms=<CPU> minflt=<minor faults> maxrss_kb=<peak RSS>
//     held_bytes_a_point=<heap the opened project holds, a survey point>
//     and, when AGAIN is named, saves what it opened there after the timed part, so
//     that a change meant only for speed can be checked byte for byte.
// Both add gap_ms (the longest time without a progress report, the start and the end
// counted as reports) and reports (how many). MDV_PROJECT_TRACE=1 adds each report's
// time from the start and its percentage on stderr.
//
// The save pays for its first payload buffer, as a program's first save does. No
// allocator tuning: whatever the timed part touches first, it pays for.

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>
#include <fstream>
#include <memory>
#include <string>

#include "bench/big_project.h"
#include "bench/process_figures.h"
#include "program/workspace/document.h"
#include "terrain/model/status.h"

namespace {

using mdv::workspace::Document;

struct Timed {
  double ms = 0, cpu_ms = 0;
  long faults = 0;
};

using Clock = std::chrono::steady_clock;
std::vector<Clock::time_point> Reports;
std::vector<std::int32_t> Percents;

// The longest wait between the reports of the timed part, its start and end counted.
double GapMs(Clock::time_point start, Clock::time_point end) {
  double gap = 0;
  Clock::time_point last = start;
  if (std::getenv("MDV_PROJECT_TRACE") != nullptr) {
    for (std::size_t i = 0; i < Reports.size(); ++i) {
      std::fprintf(stderr, "%.0f:%d ", std::chrono::duration<double, std::milli>(Reports[i] - start).count(), Percents[i]);
    }
    std::fprintf(stderr, "end %.0f\n", std::chrono::duration<double, std::milli>(end - start).count());
  }
  for (const Clock::time_point t : Reports) {
    gap = std::max(gap, std::chrono::duration<double, std::milli>(t - last).count());
    last = t;
  }
  return std::max(gap, std::chrono::duration<double, std::milli>(end - last).count());
}

double HeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}

// A survey of about n points in a model of its own: a grid at survey coordinates, each
// point named by its number as an import names it, one layer for all; its grid TIN.
void AddSurvey(Document& d, std::int64_t n, double x0) {
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  auto m = std::make_shared<mdv::workspace::Mesh>();
  static int made = 0;
  m->Name = "Survey " + std::to_string(++made);
  const auto height = [](int i, int j) { return 400 + 5 * std::sin(i / 300.0) * std::cos(j / 400.0); };
  std::vector<std::array<double, 3>> xyz;
  xyz.reserve(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) xyz.push_back({x0 + 0.3 * i, 5118900 + 0.3 * j, height(i, j)});
  }
  const std::array<std::string_view, 2> keys = {"Name", "Layer"};
  const std::array<mdv::base::Variant, 1> layer = {mdv::base::Variant("rilievo")};
  m->pt->AddVertices(xyz, keys, [](std::int32_t row, std::size_t) { return mdv::terrain::DecimalText{row + 1}; },
                     layer);
  mdv::terrain::TriangleMesh& tr = *m->Tr;
  for (const auto& p : xyz) tr.AddPoint(p[0], p[1], p[2]);
  const auto at = [&](int i, int j) { return xyz[static_cast<std::size_t>(j) * static_cast<std::size_t>(side) + static_cast<std::size_t>(i)]; };
  for (int j = 0; j + 1 < side; ++j) {
    for (int i = 0; i + 1 < side; ++i) {
      const std::int32_t a = j * side + i + 1, b = a + 1, c = a + side + 1, e = a + side;
      const auto pa = at(i, j), pb = at(i + 1, j), pc = at(i + 1, j + 1), pe = at(i, j + 1);
      tr.AddTriangle(pa[0], pa[1], pa[2], a, pb[0], pb[1], pb[2], b, pc[0], pc[1], pc[2], c);
      tr.AddTriangle(pa[0], pa[1], pa[2], a, pc[0], pc[1], pc[2], c, pe[0], pe[1], pe[2], e);
    }
  }
  if (d.MeshCollection.size() == 1 && d.MeshCollection.front()->pt->Count() == 0) d.MeshCollection.clear();
  d.MeshCollection.push_back(m);
  d.ActiveMesh = d.MeshCollection.front();
}

double SurveyPoints(const Document& d) {
  double n = 0;
  for (const auto& m : d.MeshCollection) n += m->pt->Count();
  return n;
}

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
  if (!(((side == "save" || side == "open") && (argc == 3 || argc == 4)))) {
    std::fprintf(stderr, "usage: %s save FILE [N] | open FILE [AGAIN]\n", argv[0]);
    return 2;
  }
  const std::string file = argv[2];
  mdv::terrain::Status status;
  status.Progress = [](std::int32_t percent) {
    Reports.push_back(Clock::now());
    Percents.push_back(percent);
  };
  status.Listen();
  Document doc;
  const double heap0 = HeapBytes();
  if (side == "save") {
    if (argc == 4) {
      const std::int64_t n = std::atoll(argv[3]);
      AddSurvey(doc, n, 612400);
      AddSurvey(doc, n, 612400 + 2000);
    } else {
      mdv::bench::FillBigProject(doc);
    }
    const double held = HeapBytes() - heap0;
    Reports.clear();
    Percents.clear();
    const Clock::time_point start = Clock::now();
    const Timed t = Time([&] { doc.SavePrj(file, false); });
    std::printf("save_ms=%.3f save_cpu_ms=%.3f minflt=%ld maxrss_kb=%ld gap_ms=%.0f reports=%zu", t.ms,
                t.cpu_ms, t.faults, mdv::bench::MaxRssKb(), GapMs(start, Clock::now()), Reports.size());
    if (argc == 4) std::printf(" held_bytes_a_point=%.1f", held / SurveyPoints(doc));
    std::printf("\n");
    return 0;
  }
  mdv::workspace::OpenResult result = mdv::workspace::OpenResult::kRefused;
  Reports.clear();
  Percents.clear();
  const Clock::time_point start = Clock::now();
  const Timed t = Time([&] { result = doc.OpenPrj(file, false); });
  const double gap = GapMs(start, Clock::now());
  if (result != mdv::workspace::OpenResult::kOpened) return 1;
  std::printf("open_ms=%.3f open_cpu_ms=%.3f minflt=%ld maxrss_kb=%ld gap_ms=%.0f reports=%zu held_bytes_a_point=%.1f\n",
              t.ms, t.cpu_ms, t.faults, mdv::bench::MaxRssKb(), gap, Reports.size(),
              (HeapBytes() - heap0) / SurveyPoints(doc));
  if (argc == 4) doc.SavePrj(argv[3], false);
  return 0;
}
