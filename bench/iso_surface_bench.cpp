// Marching cubes over a 256^3 field of the distance to a centre (a sphere of radius
// 100 nodes), as cubes a second and beside std::sort of as many doubles as there are
// cubes ("x_sort").

#include <benchmark/benchmark.h>

#include "bench/yardstick.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "terrain/generators/generators.h"

namespace iso_surface_bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t kNodes = 256;

void BM_ExtractIsoSurface_Sphere256(benchmark::State& state) {
  ::setenv("MDV_DATA_DIR", MDV_SOURCE_DIR "/data", 0);
  const std::size_t side = kNodes + 1;
  std::vector<double> field(side * side * side, 0.0);
  for (std::int64_t k = 1; k <= kNodes; ++k) {
    for (std::int64_t j = 1; j <= kNodes; ++j) {
      for (std::int64_t i = 1; i <= kNodes; ++i) {
        const double x = i - 128.3, y = j - 127.6, z = k - 128.1;
        field[static_cast<std::size_t>(i) + side * (static_cast<std::size_t>(j) + side * static_cast<std::size_t>(k))] =
            std::sqrt(x * x + y * y + z * z);
      }
    }
  }
  std::vector<double> d(12, 0.0);
  d[1] = d[2] = d[3] = kNodes;
  d[7] = d[8] = d[9] = 1;
  std::vector<mdv::terrain::PointTriangle> triangles;
  std::int32_t count = 0;
  mdv::terrain::ExtractIsoSurface(d, field, 100, triangles, count);  // loads the table
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    mdv::terrain::ExtractIsoSurface(d, field, 100, triangles, count);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(triangles.data());
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  const double cubes = std::pow(kNodes - 1.0, 3);
  const double sort = mdv::bench::SortSeconds(static_cast<std::size_t>(cubes));
  state.counters["triangles"] = count;
  state.counters["Mcubes_per_s"] = cubes / per_run / 1e6;
  state.counters["x_sort"] = per_run / sort;
}
BENCHMARK(BM_ExtractIsoSurface_Sphere256)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace iso_surface_bench
