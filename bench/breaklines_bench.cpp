// Breakline insertion as a cut and fill's re-triangulations meet it: every line of
// the overlay between two vertices of the points triangulated.
//
//   BM_BreaklinesAlongEdges: 100k uniform points with every edge of their own TIN as
//     a line (against a plane, nearly all overlay lines are such edges).
//   BM_BreaklinesAcrossSquares: a 300 x 300 grid with every row and column edge as a
//     line, and in each square the diagonal the triangulation did not pick (where a
//     re-triangulation of a grid picked the other diagonal: one flip each).
//
// "ms" is processor time of the calling thread for the triangulation with the lines,
// "plain_ms" without them (the best of three), "lines_ms" the difference. Run one at a
// time in a fresh process, e.g. --benchmark_filter=BM_Breaklines.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain::breaklines_bench {
namespace {

double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::unique_ptr<TriangleMesh> Triangulate(PointList& points, const base::Collection* lines) {
  Triangulator t;
  t.Initialise(points, lines);
  return t.GetTriangleMesh();
}

void AddLine(base::Collection& lines, double x1, double y1, double x2, double y2) {
  auto line = std::make_shared<PointList>();
  line->Model = csPath;
  line->AddVertex(x1, y1, 0);
  line->AddVertex(x2, y2, 0);
  lines.Add(base::Variant(line));
}

void Run(benchmark::State& state, PointList& points, const base::Collection& lines) {
  double total = 0;
  for (auto _ : state) {
    const double t0 = CpuNow();
    benchmark::DoNotOptimize(Triangulate(points, &lines));
    const double t = CpuNow() - t0;
    total += t;
    state.SetIterationTime(t);
  }
  double plain = 1e9;
  for (int k = 0; k < 3; ++k) {
    const double t0 = CpuNow();
    benchmark::DoNotOptimize(Triangulate(points, nullptr));
    plain = std::min(plain, CpuNow() - t0);
  }
  const double ms = 1000 * total / static_cast<double>(state.iterations());
  state.counters["ms"] = ms;
  state.counters["plain_ms"] = 1000 * plain;
  state.counters["lines_ms"] = ms - 1000 * plain;
  state.counters["lines"] = static_cast<double>(lines.Count());
}

// The edges of a mesh, each once, as (smaller, larger) point numbers.
std::set<std::pair<std::int32_t, std::int32_t>> Edges(const TriangleMesh& mesh) {
  std::set<std::pair<std::int32_t, std::int32_t>> edges;
  for (std::int32_t t = 1; t <= mesh.TriangleCount(); ++t) {
    std::int32_t c[3];
    mesh.GetTriangleIndexes(t, c[0], c[1], c[2]);
    for (int k = 0; k < 3; ++k) edges.insert({std::min(c[k], c[(k + 1) % 3]), std::max(c[k], c[(k + 1) % 3])});
  }
  return edges;
}

void BM_BreaklinesAlongEdges(benchmark::State& state) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0, 10000);
  PointList points;
  for (int k = 0; k < 100000; ++k) {
    const double x = u(rng), y = u(rng);
    points.AddVertex(x, y, 100 + 30 * std::sin(x / 700) * std::cos(y / 900));
  }
  const std::unique_ptr<TriangleMesh> mesh = Triangulate(points, nullptr);
  base::Collection lines;
  const std::unique_ptr<PointList> at = mesh->GetPointList();
  for (const auto& [i, j] : Edges(*mesh)) {
    double x1 = 0, y1 = 0, z = 0, x2 = 0, y2 = 0;
    at->GetPoint(i, x1, y1, z);
    at->GetPoint(j, x2, y2, z);
    AddLine(lines, x1, y1, x2, y2);
  }
  Run(state, points, lines);
}
BENCHMARK(BM_BreaklinesAlongEdges)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_BreaklinesAcrossSquares(benchmark::State& state) {
  constexpr int kSide = 300;
  PointList points;
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j < kSide; ++j) points.AddVertex(1000 + 2.0 * i, 2000 + 2.0 * j, (i * j) % 7);
  }
  const std::unique_ptr<TriangleMesh> mesh = Triangulate(points, nullptr);
  const std::unique_ptr<PointList> at = mesh->GetPointList();
  base::Collection lines;
  for (const auto& [i, j] : Edges(*mesh)) {
    double x1 = 0, y1 = 0, z = 0, x2 = 0, y2 = 0;
    at->GetPoint(i, x1, y1, z);
    at->GetPoint(j, x2, y2, z);
    if (x1 == x2 || y1 == y2) {
      AddLine(lines, x1, y1, x2, y2);
    } else {
      // The square's other diagonal.
      AddLine(lines, x1, y2, x2, y1);
    }
  }
  Run(state, points, lines);
}
BENCHMARK(BM_BreaklinesAcrossSquares)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
}  // namespace mdv::terrain::breaklines_bench
