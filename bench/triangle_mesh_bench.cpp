// Triangle mesh on a 1M-point, ~2M-triangle grid-like TIN: Reindex, GenerateEdgeList
// and 100k point queries (InterpolateZ, TriangleAt), each reported beside a yardstick
// measured in the same run, std::sort of as many doubles as the operation has inputs
// (1M points; 100k queries), as the counter "x_sort" = operation time / sort time.

#include <benchmark/benchmark.h>

#include "bench/yardstick.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "terrain/model/triangle_mesh.h"

namespace triangle_mesh_bench {

using mdv::bench::SortSeconds;

namespace {

using mdv::terrain::TriangleMesh;
using Clock = std::chrono::steady_clock;

constexpr int kSide = 1000;  // points per side: 1M points, 2 x 999^2 triangles
constexpr int kQueries = 100'000;
constexpr double kX0 = 500000, kY0 = 5000000;  // survey-like map coordinates


// A jittered grid of side x side points split into triangles as the triangulation
// writes them (clockwise), by coordinates (not indexed yet).
std::unique_ptr<TriangleMesh> GridTin(int side) {
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3), z(100, 200);
  std::vector<double> x(side * side), y(side * side), h(side * side);
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      const int k = j * side + i;
      x[k] = kX0 + i + jitter(rng);
      y[k] = kY0 + j + jitter(rng);
      h[k] = z(rng);
    }
  }
  auto m = std::make_unique<TriangleMesh>();
  auto add = [&](int a, int b, int c) {
    m->AddTriangle(x[a], y[a], h[a], 0, x[b], y[b], h[b], 0, x[c], y[c], h[c], 0);
  };
  for (int j = 0; j + 1 < side; ++j) {
    for (int i = 0; i + 1 < side; ++i) {
      const int k = j * side + i;
      add(k, k + side, k + 1);
      add(k + 1, k + side, k + side + 1);
    }
  }
  return m;
}

// The same, re-indexed.
TriangleMesh& Mesh() {
  static TriangleMesh* mesh = [] {
    TriangleMesh* m = GridTin(kSide).release();
    m->Reindex();
    return m;
  }();
  return *mesh;
}

const std::vector<std::pair<double, double>>& Queries() {
  static const std::vector<std::pair<double, double>> q = [] {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-2, kSide + 1);
    std::vector<std::pair<double, double>> v(kQueries);
    for (auto& p : v) p = {kX0 + u(rng), kY0 + u(rng)};
    return v;
  }();
  return q;
}

void Report(benchmark::State& state, double seconds, std::size_t yardstick_n) {
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["x_sort"] = per_run / SortSeconds(yardstick_n);
  state.counters["sort_ms"] = SortSeconds(yardstick_n) * 1e3;
}

void BM_MeshSortYardstick(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> keys(n);
  for (double& k : keys) k = u(rng);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<double> copy = keys;
    state.ResumeTiming();
    std::sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_MeshSortYardstick)->Arg(kQueries)->Arg(kSide * kSide)->Unit(benchmark::kMillisecond);

void BM_Reindex(benchmark::State& state) {
  TriangleMesh& m = Mesh();
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    m.Reindex();
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["triangles"] = m.TriangleCount();
  Report(state, seconds, kSide * kSide);
}
BENCHMARK(BM_Reindex)->Iterations(3)->Unit(benchmark::kMillisecond);

// The first re-index of a mesh built by coordinates (500 x 500 points, ~0.5M triangles).
void BM_ReindexByCoordinates(benchmark::State& state) {
  constexpr int kSmall = 500;
  double seconds = 0;
  std::int32_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TriangleMesh> m = GridTin(kSmall);
    state.ResumeTiming();
    const auto t0 = Clock::now();
    m->Reindex();
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    triangles = m->TriangleCount();
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
  state.counters["triangles"] = triangles;
  Report(state, seconds, kSmall * kSmall);
}
BENCHMARK(BM_ReindexByCoordinates)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_GenerateEdgeList(benchmark::State& state) {
  TriangleMesh& m = Mesh();
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    m.GenerateEdgeList();
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["edges"] = m.EdgeCount();
  Report(state, seconds, kSide * kSide);
}
BENCHMARK(BM_GenerateEdgeList)->Iterations(3)->Unit(benchmark::kMillisecond);

// 100k queries. With `fresh` the triangle table is touched before each batch, so every
// batch also pays for building the point-location index.
template <bool kTriangleAt>
void Queries100k(benchmark::State& state, bool fresh) {
  TriangleMesh& m = Mesh();
  const auto& q = Queries();
  double sum = 0;
  for (const auto& [x, y] : q) sum += m.InterpolateZ(x, y);  // warm up: the index exists
  double seconds = 0;
  for (auto _ : state) {
    if (fresh) m.SetColor(1, m.Color(1));
    const auto t0 = Clock::now();
    for (const auto& [x, y] : q) {
      if constexpr (kTriangleAt) {
        sum += m.TriangleAt(x, y);
      } else {
        sum += m.InterpolateZ(x, y);
      }
    }
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  benchmark::DoNotOptimize(sum);
  Report(state, seconds, kQueries);
}

void BM_InterpolateZ_100k(benchmark::State& state) { Queries100k<false>(state, false); }
BENCHMARK(BM_InterpolateZ_100k)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_InterpolateZ_100k_WithIndexBuild(benchmark::State& state) {
  Queries100k<false>(state, true);
}
BENCHMARK(BM_InterpolateZ_100k_WithIndexBuild)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TriangleAt_100k(benchmark::State& state) { Queries100k<true>(state, false); }
BENCHMARK(BM_TriangleAt_100k)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace triangle_mesh_bench
