// Duplicate search and thinning of a million survey points, the check the program runs
// before every triangulation, and the check of a constraint against those points. Each figure is
// also given as "x_sort": its time divided by the time of sorting a million doubles, measured in
// the same run.

#include <benchmark/benchmark.h>

#include "bench/yardstick.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "terrain/model/point_list.h"

namespace point_list_ops_bench {

using mdv::bench::SortSeconds;

namespace {

using mdv::terrain::PointList;
using Clock = std::chrono::steady_clock;

constexpr int kPoints = 1'000'000;

std::vector<double> RandomDoubles() {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> u(0, 1e6);
  std::vector<double> v(kPoints);
  for (double& x : v) x = u(rng);
  return v;
}


// A survey in projected coordinates: a million points about a metre apart over a
// square kilometre, in the order a surveyor walks the rows, with `dup_share` of them
// repeated within a few millimetres of an earlier point.
std::shared_ptr<PointList> Survey(double dup_share) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  auto list = std::make_shared<PointList>();
  const double x0 = 512000;
  const double y0 = 5012000;
  for (int i = 0; i < kPoints; ++i) {
    double x, y;
    if (i > 0 && u(rng) < dup_share) {
      const int k = static_cast<int>(u(rng) * i);
      double px, py, pz;
      list->GetPoint(k + 1, px, py, pz);
      x = px + (u(rng) - 0.5) * 0.008;
      y = py + (u(rng) - 0.5) * 0.008;
    } else {
      x = x0 + (i % 1000) + u(rng) * 0.9;
      y = y0 + (i / 1000) + u(rng) * 0.9;
    }
    list->AddVertex(x, y, 100 + u(rng) * 20);
  }
  return list;
}

const PointList& CleanSurvey() {
  static const auto list = Survey(0);
  return *list;
}

const PointList& DirtySurvey() {
  static const auto list = Survey(0.02);
  return *list;
}

void ReportRatio(benchmark::State& state, double seconds) {
  state.counters["x_sort"] = seconds / static_cast<double>(state.iterations()) / SortSeconds(1000000);
}

void BM_Yardstick_SortMillionDoubles(benchmark::State& state) {
  const std::vector<double> data = RandomDoubles();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<double> v = data;
    state.ResumeTiming();
    const auto t0 = Clock::now();
    std::sort(v.begin(), v.end());
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(v.data());
  }
  ReportRatio(state, seconds);
}
BENCHMARK(BM_Yardstick_SortMillionDoubles)->Unit(benchmark::kMillisecond);

// The check before triangulation: is there any pair at all? A clean survey has to be
// searched to the end.
void BM_CheckForDuplicates_Any_Clean(benchmark::State& state) {
  PointList& list = const_cast<PointList&>(CleanSurvey());
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(list.CheckForDuplicates(0.01, false, false));
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  ReportRatio(state, seconds);
}
BENCHMARK(BM_CheckForDuplicates_Any_Clean)->Unit(benchmark::kMillisecond);

// The duplicates table: every duplicate listed.
void BM_CheckForDuplicates_All_Dirty(benchmark::State& state) {
  PointList& list = const_cast<PointList&>(DirtySurvey());
  double seconds = 0;
  std::string dup;
  std::int32_t n = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    n = list.CheckForDuplicates(0.01, state.range(0) != 0, true, &dup);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["duplicates"] = n;
  ReportRatio(state, seconds);
}
BENCHMARK(BM_CheckForDuplicates_All_Dirty)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("VerifyZ")
    ->Unit(benchmark::kMillisecond);

// Thinning with the average of the dropped points, on a fresh copy each time.
void BM_Decimate_Dirty(benchmark::State& state) {
  double seconds = 0;
  std::int32_t removed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = DirtySurvey().Clone();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    removed = copy->Decimate(0.01, false, state.range(0) != 0);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    state.PauseTiming();
    copy.reset();
    state.ResumeTiming();
  }
  state.counters["removed"] = removed;
  ReportRatio(state, seconds);
}
BENCHMARK(BM_Decimate_Dirty)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("KeepsAverage")
    ->Unit(benchmark::kMillisecond);

// Radius thinning (mode 2) with progress reports, 3 m discs.
void BM_Reduce_Radius(benchmark::State& state) {
  double seconds = 0;
  std::int32_t removed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = CleanSurvey().Clone();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    removed = copy->Reduce(static_cast<std::int32_t>(state.range(0)), 0, 0, 3);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    state.PauseTiming();
    copy.reset();
    state.ResumeTiming();
  }
  state.counters["removed"] = removed;
  ReportRatio(state, seconds);
}
BENCHMARK(BM_Reduce_Radius)->Arg(2)->Arg(3)->ArgName("Mode")->Unit(benchmark::kMillisecond);

// The constraint check: a hull of 2000 vertices around the survey, 2 m outside it, so
// that every round is made (the answer is 5: no vertex is a survey point).
void BM_PointListRelations_Hull(benchmark::State& state) {
  const PointList& points = CleanSurvey();
  PointList hull;
  hull.Model = mdv::terrain::csHull;
  constexpr int kVertices = 2000;
  for (int k = 0; k <= kVertices; ++k) {
    const double a = 2 * 3.14159265358979 * (k % kVertices) / kVertices;
    hull.AddVertex(512500 + 710 * std::cos(a), 5012500 + 710 * std::sin(a), 0);
  }
  double seconds = 0;
  std::int32_t code = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    code = points.PointListRelations(hull);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["code"] = code;
  ReportRatio(state, seconds);
}
BENCHMARK(BM_PointListRelations_Hull)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace point_list_ops_bench
