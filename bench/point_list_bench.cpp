// Point list storage and lookup: AddVertex of 1M points and FindPoint of 10k of them,
// each reported beside a yardstick measured in the same run (std::sort of 1M doubles),
// as the counter "x_sort" = time of the operation / time of the sort.

#include <benchmark/benchmark.h>

#include "bench/yardstick.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "terrain/model/point_list.h"

namespace point_list_bench {

using mdv::bench::SortSeconds;

namespace {

using mdv::terrain::PointList;
using Clock = std::chrono::steady_clock;

constexpr int kPoints = 1'000'000;
constexpr int kQueries = 10'000;

struct Xy {
  double x, y;
};

// Survey-like coordinates: map units far from the origin, about 1 m apart.
const std::vector<Xy>& Coordinates() {
  static const std::vector<Xy> xy = [] {
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> u(0, 1000);
    std::vector<Xy> v(kPoints);
    for (Xy& p : v) p = {500000 + u(rng), 5000000 + u(rng)};
    return v;
  }();
  return xy;
}


std::unique_ptr<PointList> FilledList() {
  auto list = std::make_unique<PointList>();
  for (const Xy& p : Coordinates()) list->AddVertex(p.x, p.y, 0);
  return list;
}

std::vector<std::int32_t> QueryIndexes() {
  std::mt19937_64 rng(11);
  std::vector<std::int32_t> idx(kQueries);
  for (auto& i : idx) i = 1 + static_cast<std::int32_t>(rng() % kPoints);
  return idx;
}

void Report(benchmark::State& state, double seconds, std::int64_t runs) {
  state.counters["x_sort"] = seconds / static_cast<double>(runs) / SortSeconds(kPoints);
  state.counters["sort_ms"] = SortSeconds(kPoints) * 1e3;
}

void BM_SortYardstick(benchmark::State& state) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> keys(kPoints);
  for (double& k : keys) k = u(rng);
  std::vector<double> copy;
  for (auto _ : state) {
    state.PauseTiming();
    copy = keys;
    state.ResumeTiming();
    std::sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_SortYardstick)->Unit(benchmark::kMillisecond);

// Also reports "x_push_back": the time over plain push_back of the same points into a
// std::vector, measured alongside (growing memory dominates both).
void BM_AddVertex1M(benchmark::State& state) {
  const std::vector<Xy>& xy = Coordinates();
  double seconds = 0;
  double raw_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      PointList list;
      for (const Xy& p : xy) list.AddVertex(p.x, p.y, 0);
      benchmark::DoNotOptimize(list.Count());
    }
    const auto t1 = Clock::now();
    {
      std::vector<mdv::terrain::TerrainPoint> raw;
      for (const Xy& p : xy) raw.push_back({p.x, p.y, 0, static_cast<double>(raw.size() + 1)});
      benchmark::DoNotOptimize(raw.data());
    }
    const auto t2 = Clock::now();
    seconds += std::chrono::duration<double>(t1 - t0).count();
    raw_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  Report(state, seconds, state.iterations());
  state.counters["x_push_back"] = seconds / raw_seconds;
}
BENCHMARK(BM_AddVertex1M)->Unit(benchmark::kMillisecond);

// 10k lookups on a fresh list of 1M points: the index is built inside the timing.
void BM_FindPoint10kCold(benchmark::State& state) {
  const std::vector<Xy>& xy = Coordinates();
  const std::vector<std::int32_t> queries = QueryIndexes();
  double seconds = 0;
  std::int64_t hits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto list = FilledList();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    for (std::int32_t i : queries) {
      const Xy& p = xy[static_cast<std::size_t>(i) - 1];
      hits += list->FindPoint(p.x, p.y, 0.001) != 0;
    }
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    state.PauseTiming();
    list.reset();
    state.ResumeTiming();
  }
  Report(state, seconds, state.iterations());
  state.counters["hit_rate"] =
      static_cast<double>(hits) / static_cast<double>(state.iterations() * kQueries);
}
BENCHMARK(BM_FindPoint10kCold)->Unit(benchmark::kMillisecond);

// 10k lookups once the index stands.
void BM_FindPoint10kWarm(benchmark::State& state) {
  const std::vector<Xy>& xy = Coordinates();
  const std::vector<std::int32_t> queries = QueryIndexes();
  auto list = FilledList();
  for (int k = 0; k < 4; ++k) list->FindPoint(0, 0, 0.001);  // past the scans that pay for it
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::int64_t hits = 0;
    for (std::int32_t i : queries) {
      const Xy& p = xy[static_cast<std::size_t>(i) - 1];
      hits += list->FindPoint(p.x, p.y, 0.001) != 0;
    }
    benchmark::DoNotOptimize(hits);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  Report(state, seconds, state.iterations());
}
BENCHMARK(BM_FindPoint10kWarm)->Unit(benchmark::kMillisecond);

// The plain reading for comparison: 100 lookups by a linear scan through GetPoint,
// scaled to 10k in "x_sort_per_10k".
void BM_FindPointScan100(benchmark::State& state) {
  const std::vector<Xy>& xy = Coordinates();
  const std::vector<std::int32_t> queries = QueryIndexes();
  auto list = FilledList();
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::int64_t found = 0;
    for (int q = 0; q < 100; ++q) {
      const Xy& p = xy[static_cast<std::size_t>(queries[static_cast<std::size_t>(q)]) - 1];
      for (std::int32_t i = 1; i <= list->Count(); ++i) {
        double x = 0, y = 0, z = 0;
        list->GetPoint(i, x, y, z);
        if (p.x - 0.001 <= x && x <= p.x + 0.001 && p.y - 0.001 <= y && y <= p.y + 0.001) {
          found += i;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(found);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  Report(state, seconds, state.iterations());
  state.counters["x_sort_per_10k"] = state.counters["x_sort"] * (kQueries / 100.0);
}
BENCHMARK(BM_FindPointScan100)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace point_list_bench
