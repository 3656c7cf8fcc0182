// Terrain analyses on large TINs of uniform random points, each beside yardsticks
// measured in the same run: std::sort of as many doubles as the TIN has triangles
// ("x_sort"), and our own triangulation of the points involved ("x_tri").
//
//   GetCrossSection: a 10 km, 1,000-vertex zigzag polyline over a 1M-point TIN on
//     10 x 10 km; the first call and the steady state.
//   VoronoiDiagram(7): cells of the 1M-point TIN, plain and in the command's box;
//     triangulation plus cells beside
//     qvoronoi (Debian's qhull-bin) on the same points, skipped without it; and the
//     same in fresh processes, with both peak RSS figures.
//   MultiPass mode 0: against triangulating its own output points.
//   CutAndFillVolumes: against a 2-triangle plane reaching beyond the TIN, and
//     against a second TIN of as many points over the same square; peak RSS of the
//     process after the run (ru_maxrss); and the same in fresh processes beside our
//     cold triangulations (mdv_cold_cut_and_fill).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "base/collection.h"
#include "base/tests/scratch_dir.h"
#include "bench/tin_yardstick.h"
#include "bench/yardstick.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain::analyses_bench {
namespace {

using Clock = std::chrono::steady_clock;
using mdv::bench::SortSeconds;
using mdv::bench::Triangulate;

constexpr double kSide = 10000;  // metres

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double PeakRssMB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

std::unique_ptr<PointList> Points(std::int64_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, kSide);
  auto list = std::make_unique<PointList>();
  for (std::int64_t k = 0; k < n; ++k) {
    const double x = u(rng), y = u(rng);
    list->AddVertex(x, y, 100 + 30 * std::sin(x / 700) * std::cos(y / 900));
  }
  return list;
}


struct Tin {
  std::unique_ptr<PointList> points;
  std::unique_ptr<TriangleMesh> mesh;
  double seconds = 0;
};

Tin& Cached(std::int64_t n, unsigned seed) {
  static std::map<std::pair<std::int64_t, unsigned>, Tin> cache;
  Tin& t = cache[{n, seed}];
  if (!t.mesh) {
    t.points = Points(n, seed);
    t.mesh = Triangulate(*t.points, &t.seconds);
  }
  return t;
}

void BM_GetCrossSection(benchmark::State& state) {
  TriangleMesh& m = *Cached(1000000, 1).mesh;
  auto line = std::make_shared<PointList>();
  line->Model = tdPolyline;
  // 1,000 vertices zigzagging across the square: about 10 km in all.
  for (int k = 0; k < 1000; ++k) {
    const double t = k / 999.0;
    line->AddVertex(500 + 7000 * t, 1000 + 7000 * t + ((k % 2) ? 3 : -3), 0);
  }
  m.InterpolateZ(1, 1);  // the point index exists, as after any query
  auto t0 = Clock::now();
  std::unique_ptr<PointList> s = m.GetCrossSection(line.get());
  const double first = Seconds(t0);
  double total = 0;
  for (auto _ : state) {
    t0 = Clock::now();
    s = m.GetCrossSection(line.get());
    total += Seconds(t0);
  }
  const double per = total / static_cast<double>(state.iterations());
  state.counters["points"] = s->Count();
  state.counters["first_ms"] = first * 1e3;
  state.counters["ms"] = per * 1e3;
  state.counters["x_sort"] = per / SortSeconds(static_cast<std::size_t>(m.TriangleCount()));
}
BENCHMARK(BM_GetCrossSection)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_VoronoiDiagram(benchmark::State& state) {
  Tin& tin = Cached(1000000, 1);
  double total = 0;
  base::CollectionPtr cells;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    cells = tin.mesh->VoronoiDiagram(tdPolygon);
    total += Seconds(t0);
  }
  const double per = total / static_cast<double>(state.iterations());
  state.counters["cells"] = cells->Count();
  state.counters["ms"] = per * 1e3;
  state.counters["tri_ms"] = tin.seconds * 1e3;
  state.counters["x_sort"] = per / SortSeconds(static_cast<std::size_t>(tin.mesh->TriangleCount()));
}
BENCHMARK(BM_VoronoiDiagram)->Iterations(2)->Unit(benchmark::kMillisecond);

// The program's command: the cells bounded by the TIN's extents widened by their own
// size, each the true cell cut at the box (the TIN checked for being Delaunay first).
void BM_VoronoiDiagramInABox(benchmark::State& state) {
  Tin& tin = Cached(1000000, 1);
  double x0, y0, z0, x1, y1, z1;
  tin.mesh->GetExtents(x0, y0, z0, x1, y1, z1);
  const double w = x1 - x0, h = y1 - y0;
  x0 -= w, x1 += w, y0 -= h, y1 += h;
  double total = 0;
  base::CollectionPtr cells;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    cells = tin.mesh->VoronoiDiagram(tdPolygon, x0, y0, x1, y1);
    total += Seconds(t0);
  }
  const double per = total / static_cast<double>(state.iterations());
  state.counters["cells"] = cells->Count();
  state.counters["ms"] = per * 1e3;
  state.counters["tri_ms"] = tin.seconds * 1e3;
}
BENCHMARK(BM_VoronoiDiagramInABox)->Iterations(2)->Unit(benchmark::kMillisecond);

// Ours: triangulation plus VoronoiDiagram(7). qvoronoi: the whole run writing the
// cells ("o", text in and out, "qv_ms") and its own hull time after reading the input
// ("qv_hull_ms", from its summary).
void BM_VoronoiAgainstQvoronoi(benchmark::State& state) {
  if (std::system("command -v qvoronoi > /dev/null 2>&1") != 0) {
    state.SkipWithError("qvoronoi (qhull-bin) is not installed");
    return;
  }
  Tin& tin = Cached(1000000, 1);
  const mdv::test::ScratchDir dir("mdv-qvoronoi-bench");
  const std::string in = dir.File("in.txt"), summary = dir.File("summary.txt");
  {
    std::FILE* f = std::fopen(in.c_str(), "w");
    std::fprintf(f, "2\n%d\n", tin.points->Count());
    for (std::int32_t i = 1; i <= tin.points->Count(); ++i) {
      double x = 0, y = 0, z = 0;
      tin.points->GetPoint(i, x, y, z);
      std::fprintf(f, "%.17g %.17g\n", x, y);
    }
    std::fclose(f);
  }
  double ours = 0, qv = 0, qv_hull = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    const base::CollectionPtr cells = tin.mesh->VoronoiDiagram(tdPolygon);
    ours += tin.seconds + Seconds(t0);
    t0 = Clock::now();
    const int rc = std::system(("qvoronoi o TI '" + in + "' TO /dev/null").c_str());
    qv += Seconds(t0);
    if (rc != 0 || std::system(("qvoronoi s TI '" + in + "' > '" + summary + "' 2>&1").c_str()) != 0) {
      state.SkipWithError("qvoronoi failed");
      return;
    }
    std::ifstream f(summary);
    for (std::string line; std::getline(f, line);) {
      const std::size_t at = line.find("CPU seconds to compute hull (after input):");
      if (at != std::string::npos) qv_hull += std::atof(line.c_str() + line.find(':', at) + 1);
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["tri_ms"] = tin.seconds * 1e3;
  state.counters["qv_ms"] = qv / n * 1e3;
  state.counters["qv_hull_ms"] = qv_hull / n * 1e3;
  state.counters["x_qv"] = ours / qv;
  state.counters["x_qv_hull"] = qv_hull > 0 ? ours / qv_hull : 0;
}
BENCHMARK(BM_VoronoiAgainstQvoronoi)->Iterations(1)->Unit(benchmark::kMillisecond);

// Fresh processes, as the program runs it: mdv_cold_voronoi triangulates 1M points and
// takes their cells (ours), and runs qvoronoi on the same points (peer), in the same
// run. Targets: peak RSS at most qvoronoi's (rss_x_qv <= 1), the cell step no slower
// than the triangulation of the same points (cells_x_tri <= 1, in CPU time). The
// cells' hash is printed, for comparing outputs before and after a change.
void BM_VoronoiColdAgainstQvoronoi(benchmark::State& state) {
  if (std::system("command -v qvoronoi > /dev/null 2>&1") != 0) {
    state.SkipWithError("qvoronoi (qhull-bin) is not installed");
    return;
  }
  const std::string n = std::to_string(state.range(0));
  double tri = 0, cells = 0, rss = 0, qv_ms = 0, qv_rss = 0, ours_ms = 0;
  unsigned long long hash = 0;
  for (auto _ : state) {
    double t = 0, tc = 0, c = 0, cc = 0, r = 0, q = 0, qr = 0;
    int count = 0;
    const std::string o = bench::RunFresh(MDV_COLD_VORONOI, {"ours", n});
    const std::string p = bench::RunFresh(MDV_COLD_VORONOI, {"qvoronoi", n});
    if (std::sscanf(o.c_str(), "tri_ms=%lf tri_cpu_ms=%lf cells_ms=%lf cells_cpu_ms=%lf maxrss_kb=%lf cells=%d hash=%llx",
                    &t, &tc, &c, &cc, &r, &count, &hash) != 7 ||
        std::sscanf(p.c_str(), "qv_ms=%lf qv_maxrss_kb=%lf", &q, &qr) != 2) {
      state.SkipWithError("a fresh run failed");
      return;
    }
    tri += tc, cells += cc, rss = std::max(rss, r), qv_ms += q, qv_rss = std::max(qv_rss, qr);
    ours_ms += t + c;
  }
  const double k = static_cast<double>(state.iterations());
  state.counters["tri_cpu_ms"] = tri / k;
  state.counters["cells_cpu_ms"] = cells / k;
  state.counters["cells_x_tri"] = cells / tri;
  state.counters["rss_MB"] = rss / 1024;
  state.counters["qv_rss_MB"] = qv_rss / 1024;
  state.counters["rss_x_qv"] = rss / qv_rss;
  state.counters["ours_ms"] = ours_ms / k;
  state.counters["qv_ms"] = qv_ms / k;
  std::printf("cells hash %016llx\n", hash);
}
BENCHMARK(BM_VoronoiColdAgainstQvoronoi)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_MultiPassIncircles(benchmark::State& state) {
  Tin& tin = Cached(state.range(0), 2);
  double total = 0;
  std::unique_ptr<TriangleMesh> out;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    out = tin.mesh->MultiPass(nullptr, 0, 0);
    total += Seconds(t0);
  }
  const double per = total / static_cast<double>(state.iterations());
  double tri = 0;
  Triangulate(*out->GetPointList(), &tri);
  state.counters["ms"] = per * 1e3;
  state.counters["x_tri"] = per / tri;
}
BENCHMARK(BM_MultiPassIncircles)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);

// A second TIN of as many points, or a plane reaching past the first one.
std::unique_ptr<TriangleMesh> OtherSurface(std::int64_t n, bool tin) {
  if (tin) return Triangulate(*Points(n, 4));
  auto plane = std::make_unique<TriangleMesh>();
  plane->AddTriangle(-10, -10, 90, 0, kSide + 10, -10, 90, 0, kSide + 10, kSide + 10, 90, 0);
  plane->AddTriangle(-10, -10, 90, 0, kSide + 10, kSide + 10, 90, 0, -10, kSide + 10, 90, 0);
  plane->Reindex();
  return plane;
}

void CutAndFill(benchmark::State& state, bool against_tin) {
  Tin& tin = Cached(state.range(0), 3);
  std::unique_ptr<TriangleMesh> other = OtherSurface(state.range(0), against_tin);
  double total = 0, cut = 0, fill = 0;
  for (auto _ : state) {
    std::unique_ptr<TriangleMesh> r1, r2;
    base::CollectionPtr lines;
    cut = fill = 0;
    const auto t0 = Clock::now();
    tin.mesh->CutAndFillVolumes(other.get(), 0, r1, r2, lines, cut, fill);
    total += Seconds(t0);
  }
  const double per = total / static_cast<double>(state.iterations());
  // The yardstick: the best of three triangulations of the first TIN's points, since
  // one run of a tenth of a second swings with the machine's load.
  double tri = tin.seconds;
  for (int k = 0; k < 3; ++k) {
    double s = 0;
    Triangulate(*tin.points, &s);
    tri = std::min(tri, s);
  }
  state.counters["ms"] = per * 1e3;
  state.counters["tri_ms"] = tri * 1e3;
  state.counters["x_tri"] = per / tri;
  state.counters["peak_MB"] = PeakRssMB();
  state.counters["net"] = fill - cut;
}

// The overlay of the 100k-point TIN with the plane of BM_CutAndFillAgainstPlane as
// line objects, made and released (processor time of the thread).
void BM_OverlayLinesAgainstPlane(benchmark::State& state) {
  Tin& tin = Cached(100000, 3);
  TriangleMesh plane;
  plane.AddTriangle(-10, -10, 90, 0, kSide + 10, -10, 90, 0, kSide + 10, kSide + 10, 90, 0);
  plane.AddTriangle(-10, -10, 90, 0, kSide + 10, kSide + 10, 90, 0, -10, kSide + 10, 90, 0);
  plane.Reindex();
  auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  double total = 0;
  std::int32_t count = 0;
  for (auto _ : state) {
    const double t0 = cpu();
    {
      base::CollectionPtr lines;
      tin.mesh->Mesh_Intersects_Mesh_2D(&plane, lines);
      count = lines->Count();
    }
    total += cpu() - t0;
  }
  state.counters["lines"] = count;
  state.counters["cpu_ms"] = total / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(BM_OverlayLinesAgainstPlane)->Iterations(5)->Unit(benchmark::kMillisecond);

// Volume of the 1M-point TIN above a base: one TriangleInfo per triangle.
void BM_Volume(benchmark::State& state) {
  TriangleMesh& m = *Cached(1000000, 1).mesh;
  double v = 0;
  for (auto _ : state) v += m.Volume(50);
  benchmark::DoNotOptimize(v);
}
BENCHMARK(BM_Volume)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_CutAndFillAgainstPlane(benchmark::State& state) { CutAndFill(state, false); }
BENCHMARK(BM_CutAndFillAgainstPlane)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CutAndFillAgainstTin(benchmark::State& state) { CutAndFill(state, true); }
BENCHMARK(BM_CutAndFillAgainstTin)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);


// What steps 8 and 10 cannot go below: triangulating the two results' point sets
// without any line, against the same yardstick as the cut and fill itself.
void CutAndFillBound(benchmark::State& state, bool against_tin) {
  Tin& tin = Cached(state.range(0), 3);
  std::unique_ptr<TriangleMesh> other = OtherSurface(state.range(0), against_tin);
  std::unique_ptr<TriangleMesh> r1, r2;
  base::CollectionPtr lines;
  double cut = 0, fill = 0;
  for (auto _ : state) tin.mesh->CutAndFillVolumes(other.get(), 0, r1, r2, lines, cut, fill);
  double tri = tin.seconds, t1 = 1e9, t2 = 1e9;
  for (int k = 0; k < 3; ++k) {
    double s = 0;
    Triangulate(*tin.points, &s);
    tri = std::min(tri, s);
    Triangulate(*r1->GetPointList(), &s);
    t1 = std::min(t1, s);
    Triangulate(*r2->GetPointList(), &s);
    t2 = std::min(t2, s);
  }
  state.counters["tri_ms"] = tri * 1e3;
  state.counters["n1"] = r1->GetPointList()->Count();
  state.counters["n2"] = r2->GetPointList()->Count();
  state.counters["lines"] = lines->Count();
  state.counters["t1_ms"] = t1 * 1e3;
  state.counters["t2_ms"] = t2 * 1e3;
  state.counters["x_bound"] = (t1 + t2) / tri;
}
void BM_CutAndFillBoundAgainstPlane(benchmark::State& state) { CutAndFillBound(state, false); }
BENCHMARK(BM_CutAndFillBoundAgainstPlane)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CutAndFillBoundAgainstTin(benchmark::State& state) { CutAndFillBound(state, true); }
BENCHMARK(BM_CutAndFillBoundAgainstTin)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Fresh processes, as the program runs it (mdv_cold_cut_and_fill run): the cut and fill
// against the program's plane (range 1 = 0) or a second TIN (1), beside our cold
// triangulation of the TIN's points, of the two results' point sets (the floor the
// steps prescribe) and PathLines making the returned lines alone, best CPU times of
// the rounds. Targets: against a plane x_tri <= 4 and peak_x_tri <= 3; against a TIN
// x_floor <= 2 and bytes_per_point <= 600. lines_x_tri and lines_peak_x_tri show what
// the returned line objects alone cost.
void BM_CutAndFillCold(benchmark::State& state) {
  const std::string n = std::to_string(state.range(0));
  const char* kind = state.range(1) == 0 ? "plane" : "tin";
  for (auto _ : state) {
    if (!bench::FreshCounters(state, MDV_COLD_CUT_AND_FILL, {"run", kind, n, "2"},
                              {"x_tri", "x_floor", "peak_x_tri", "bytes_per_point", "lines_x_tri",
                               "lines_peak_x_tri"}))
      return;
  }
}
BENCHMARK(BM_CutAndFillCold)->Args({100000, 0})->Args({30000, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mdv::terrain::analyses_bench
