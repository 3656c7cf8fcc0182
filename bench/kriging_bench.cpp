// Kriging 10,000 scattered points onto a 317 x 317 grid (100,489 nodes) with 30
// samples a node, through the bucket search and through the scan of all data it
// replaces, each beside std::sort of as many doubles as there are nodes ("x_sort"); and
// beside gstat's krige() on the same input when R and gstat are installed.

#include <benchmark/benchmark.h>

#include "bench/yardstick.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "terrain/generators/generators.h"
#include "terrain/generators/kriging_p.h"
#include "base/tests/scratch_dir.h"
#include "terrain/tests/gstat_peer.h"

namespace kriging_bench {

namespace {

using namespace mdv::terrain;
using Clock = std::chrono::steady_clock;

constexpr int kPoints = 10000;
constexpr int kSide = 317;

struct Input {
  std::vector<double> x, y, z;
};

// Built on the first call and kept until the process ends, so the benchmarks share one set of
// samples from a fixed seed.
const Input& Data() {
  static const Input* in = [] {
    auto* d = new Input;
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> u(0, 1000);
    for (int i = 0; i < kPoints; ++i) {
      const double x = 500000 + u(rng), y = 5000000 + u(rng);
      d->x.push_back(x), d->y.push_back(y);
      // A smooth wave of 200 plus or minus 30 with uncorrelated noise from 0 to 10 on top, so z
      // stays between 170 and 240.
      d->z.push_back(200 + 30 * std::sin(x / 97.0) * std::cos(y / 131.0) + u(rng) * 0.01);
    }
    return d;
  }();
  return *in;
}

KrigingParameters Parameters() {
  KrigingParameters p;
  // These limits lie far outside the range of z in Data().
  p.MinTrimLim = -1e21, p.MaxTrimLim = 1e21;
  p.NdiscX = p.NdiscY = 1;
  p.MinDataNum = 4, p.MaxDataNum = 30;
  // More than the diagonal of the 1000 x 1000 square, about 1414, so no sample is farther than
  // this from a node.
  p.MaxPntRadius = 1500;
  p.KrigeType = 1;
  p.Nugget = 0.5;
  p.TotalVariograms = 1;
  p.VariogramType[0] = KG_Spherical;
  p.Scale[0] = 400, p.Coeff[0] = 250, p.Aniso[0] = 250;
  return p;
}

KrigingGrid Grid() {
  KrigingGrid grid;
  grid.nx = grid.ny = kSide;
  grid.xmin = 500000, grid.ymin = 5000000;
  // 317 nodes have 316 gaps, so the spacing is 1000 / 316 = 3.16 and the nodes span the full width
  // of the samples.
  grid.xsiz = grid.ysiz = 1000.0 / (kSide - 1);
  return grid;
}

void Krige(benchmark::State& state, SampleSearch search) {
  const Input& in = Data();
  double seconds = 0;
  // Declared outside the loop because the node count is read from it afterwards.
  KrigingGrid grid;
  for (auto _ : state) {
    // Parameters and grid are made afresh before the clock starts, so each run begins from the
    // same state and their setup stays out of `seconds`.
    KrigingParameters p = Parameters();
    grid = Grid();
    const auto t0 = Clock::now();
    KTB2D(in.x, in.y, in.z, p, grid, search);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(grid.z.data());
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  // Sorted once, after the loop, with 317 * 317 = 100,489 doubles.
  const double sort = mdv::bench::SortSeconds(static_cast<std::size_t>(kSide) * kSide);
  state.counters["nodes"] = static_cast<double>(grid.z.size());
  state.counters["x_sort"] = per_run / sort;
  state.counters["sort_ms"] = sort * 1e3;
}

// Both searches go through Krige() with the same data, parameters and grid, so only the search
// differs between the two results.
void BM_Kriging_BucketSearch(benchmark::State& state) { Krige(state, SampleSearch::kIndexed); }
BENCHMARK(BM_Kriging_BucketSearch)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_Kriging_ScanAllData(benchmark::State& state) { Krige(state, SampleSearch::kScanAll); }
BENCHMARK(BM_Kriging_ScanAllData)->Iterations(1)->Unit(benchmark::kMillisecond);

// "x_gstat" is our time over krige()'s alone (R's start and package load not counted);
// "max_rel" the largest relative difference of the estimates.
void BM_Kriging_AgainstGstat(benchmark::State& state) {
  if (!mdv::test::GstatInstalled()) {
    state.SkipWithError("R with gstat is not installed");
    return;
  }
  const Input& in = Data();
  for (auto _ : state) {
    KrigingParameters p = Parameters();
    KrigingGrid grid = Grid();
    const auto t0 = Clock::now();
    KTB2D(in.x, in.y, in.z, p, grid);
    // Read before the scratch folder is made and R is started, so neither counts as our time.
    const double ours = std::chrono::duration<double>(Clock::now() - t0).count();
    mdv::test::ScratchDir dir("mdv-gstat-bench");
    // Takes newly made parameters instead of `p`, so nothing KTB2D may have done to `p` reaches
    // the peer.
    const auto peer = mdv::test::KrigeWithGstat(in.x, in.y, in.z, Parameters(), grid, dir.path());
    if (!peer.ran) {
      state.SkipWithError(peer.why.c_str());
      return;
    }
    double max_rel = 0;
    for (std::size_t i = 0; i < grid.z.size(); ++i) {
      // Nodes without an estimate of ours are left out of the comparison.
      if (!grid.estimated[i]) continue;
      // Divided by the larger magnitude, so neither side is the reference: 200 against 202 gives 2
      // / 202, about 0.0099.
      max_rel = std::max(max_rel, std::abs(grid.z[i] - peer.z[i]) /
                                      std::max(std::abs(grid.z[i]), std::abs(peer.z[i])));
    }
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["gstat_ms"] = peer.krige_seconds * 1e3;
    // Below 1 means ours was faster.
    state.counters["x_gstat"] = ours / peer.krige_seconds;
    state.counters["max_rel"] = max_rel;
  }
}
BENCHMARK(BM_Kriging_AgainstGstat)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace kriging_bench
