// Contour lines of a 1M-point, ~2M-triangle grid-like TIN at 50 levels, plain and
// B-spline smoothed, each reported beside a yardstick measured in the same run:
// std::sort of as many doubles as the mesh has triangles, as the counter "x_sort" =
// operation time / sort time.

#include <benchmark/benchmark.h>

#include "bench/yardstick.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "base/collection.h"
#include "terrain/model/triangle_mesh.h"

namespace contours_bench {

using mdv::bench::SortSeconds;

namespace {

using mdv::terrain::TriangleMesh;
using Clock = std::chrono::steady_clock;

constexpr int kSide = 1000;  // points per side: 1M points, 2 x 999^2 triangles
constexpr int kLevels = 50;
constexpr double kX0 = 500000, kY0 = 5000000;  // survey-like map coordinates

std::size_t TriangleCount() { return 2u * (kSide - 1) * (kSide - 1); }


// Rolling hills with survey noise on a jittered grid, re-indexed: long contours
// across the whole map and many small rings.
TriangleMesh& Mesh() {
  static TriangleMesh* mesh = [] {
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3), noise(-0.25, 0.25);
    std::vector<double> x(kSide * kSide), y(kSide * kSide), h(kSide * kSide);
    for (int j = 0; j < kSide; ++j) {
      for (int i = 0; i < kSide; ++i) {
        const int k = j * kSide + i;
        x[k] = kX0 + i + jitter(rng);
        y[k] = kY0 + j + jitter(rng);
        h[k] = 300 + 40 * std::sin(i / 61.0) * std::cos(j / 47.0) + 15 * std::sin((i + j) / 23.0) +
               noise(rng);
      }
    }
    auto* m = new TriangleMesh();
    auto add = [&](int a, int b, int c) {
      m->AddTriangle(x[a], y[a], h[a], 0, x[b], y[b], h[b], 0, x[c], y[c], h[c], 0);
    };
    for (int j = 0; j + 1 < kSide; ++j) {
      for (int i = 0; i + 1 < kSide; ++i) {
        const int k = j * kSide + i;
        add(k, k + kSide, k + 1);
        add(k + 1, k + kSide, k + kSide + 1);
      }
    }
    m->Reindex();
    return m;
  }();
  return *mesh;
}

void BM_ContoursSortYardstick(benchmark::State& state) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> keys(TriangleCount());
  for (double& k : keys) k = u(rng);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<double> copy = keys;
    state.ResumeTiming();
    std::sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_ContoursSortYardstick)->Unit(benchmark::kMillisecond);

void Contours(benchmark::State& state, std::int32_t format) {
  TriangleMesh& m = Mesh();
  double xmin, ymin, zmin, xmax, ymax, zmax;
  m.GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
  const double step = (zmax - zmin) / kLevels;
  // The first run also pays for memory fresh from the system; it is reported apart as
  // "first_x_sort", and the timed runs show the steady state.
  auto t0 = Clock::now();
  mdv::base::CollectionPtr c = m.InterpolateCurveLevel(step, -999, 2, format);
  const double first = std::chrono::duration<double>(Clock::now() - t0).count();
  double seconds = 0;
  for (auto _ : state) {
    t0 = Clock::now();
    c = m.InterpolateCurveLevel(step, -999, 2, format);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  const double sort = SortSeconds(TriangleCount());
  state.counters["lines"] = c ? c->Count() : 0;
  state.counters["x_sort"] = per_run / sort;
  state.counters["first_x_sort"] = first / sort;
  state.counters["sort_ms"] = sort * 1e3;
}

void BM_InterpolateCurveLevel_Plain(benchmark::State& state) { Contours(state, 1); }
BENCHMARK(BM_InterpolateCurveLevel_Plain)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_InterpolateCurveLevel_BSpline(benchmark::State& state) { Contours(state, 2); }
BENCHMARK(BM_InterpolateCurveLevel_BSpline)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace contours_bench
