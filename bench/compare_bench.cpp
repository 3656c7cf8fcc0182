// The measurement check's pairing: 100,000 reference points matched by name and by
// description against 1,000,000 project points, beside a sort of 1M doubles.
// Run alone in a fresh process:
//   mdv_bench --benchmark_filter=Compare

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bench/yardstick.h"
#include "program/commands/compare.h"
#include "terrain/model/point_list.h"

namespace compare_bench {

namespace {

using mdv::terrain::PointList;

constexpr int kPoints = 1'000'000;
constexpr int kReference = 100'000;

std::string Code(int k) {
  std::string digits = std::to_string(k);
  return "P" + std::string(7 - digits.size(), '0') + digits;
}

const std::vector<mdv::commands::CheckRow>& Project() {
  static const auto* rows = [] {
    PointList pt;
    for (int i = 0; i < kPoints; ++i) {
      pt.AddVertex(i % 1000, i / 1000, 0, 0);
      pt.PointProperty(i + 1, "name", mdv::base::Variant(Code(i + 1)));
    }
    return new std::vector<mdv::commands::CheckRow>(mdv::commands::CheckRowsOf(pt));
  }();
  return *rows;
}

// Survey codes of one width ("P0001234"), so a description holds its own point's code
// and no shorter one; the reference names them in random order, padded with blanks.
const PointList& Reference() {
  static const PointList* pt = [] {
    auto* list = new PointList;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pick(1, kPoints);
    for (int i = 0; i < kReference; ++i) {
      const std::string name = Code(pick(rng));
      list->AddVertex(i % 1000 + 0.01, i / 1000 + 0.01, 0.02, 0);
      list->PointProperty(i + 1, "name", mdv::base::Variant(" " + name + " "));
      list->PointProperty(i + 1, "description", mdv::base::Variant("station " + name + " ok"));
    }
    return list;
  }();
  return *pt;
}

void BM_CompareSortYardstick(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mdv::bench::SortSeconds(kPoints));
  state.counters["sort_ms"] = mdv::bench::SortSeconds(kPoints) * 1e3;
}

void BM_Compare100kIn1M(benchmark::State& state) {
  const int rule = static_cast<int>(state.range(0));
  const PointList& ref = Reference();
  double seconds = 0;
  std::size_t paired = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<mdv::commands::CheckRow> rows = Project();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    mdv::commands::MatchReference(rows, ref, rule);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    paired = 0;
    for (const auto& r : rows) paired += r.HasRef ? 1 : 0;
    benchmark::DoNotOptimize(paired);
  }
  state.counters["paired"] = static_cast<double>(paired);
  state.counters["ms"] = seconds / static_cast<double>(state.iterations()) * 1e3;
  // The pairing's time in sorts of 1M doubles.
  state.counters["x_sort"] = seconds / static_cast<double>(state.iterations()) / mdv::bench::SortSeconds(kPoints);
}

}  // namespace

BENCHMARK(BM_CompareSortYardstick)->Unit(benchmark::kMillisecond)->Iterations(1);
// 2: by name, 3: by description.
BENCHMARK(BM_Compare100kIn1M)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace compare_bench
