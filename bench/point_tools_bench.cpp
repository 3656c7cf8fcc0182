// Links from a text: 100,000 point names (1,000 lines of 100) matched against a survey
// of 1,000,000 named points, index built and objects made, beside a sort of 1M doubles.
// Run alone in a fresh process:
//   mdv_bench --benchmark_filter=Links

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/yardstick.h"
#include "program/commands/point_tools.h"
#include "terrain/model/point_list.h"

namespace point_tools_bench {

namespace {

using mdv::terrain::PointList;

constexpr int kPoints = 1'000'000;
constexpr int kLines = 1'000;
constexpr int kNamesPerLine = 100;

// Built on the first call and then shared. The list is held by a raw pointer that is never
// deleted, so no time goes into tearing down a million points at exit.
const PointList& Survey() {
  static PointList* pt = [] {
    auto* list = new PointList;
    for (int i = 0; i < kPoints; ++i) {
      list->AddVertex(i % 1000, i / 1000, 0, 0);
      // Points count from 1 while the loop counts from 0: i = 1234 lies at (234, 1) and is point
      // 1235, named "P1235".
      list->PointProperty(i + 1, "Name", mdv::base::Variant("P" + std::to_string(i + 1)));
    }
    return list;
  }();
  return *pt;
}

// Gives 2,000 strings, in pairs of a heading, which may be empty, and its line of names. The fixed
// seed asks for the same names in every run.
std::vector<std::string> LinkLines() {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pick(1, kPoints);
  std::vector<std::string> lines;
  for (int l = 0; l < kLines; ++l) {
    lines.push_back(l % 10 == 0 ? "POLILINEA" : "");
    std::string& line = lines.emplace_back();
    // The names carry a small "p" where the survey has "P", so they match only if case is ignored.
    // The dot goes before every name but the first, as in "p12.p7".
    for (int k = 0; k < kNamesPerLine; ++k) line += (k ? "." : "") + std::string("p") + std::to_string(pick(rng));
  }
  return lines;
}

void BM_LinksSortYardstick(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mdv::bench::SortSeconds(kPoints));
  state.counters["sort_ms"] = mdv::bench::SortSeconds(kPoints) * 1e3;
}

void BM_Links100kNamesIn1MPoints(benchmark::State& state) {
  const PointList& pt = Survey();
  const std::vector<std::string> lines = LinkLines();
  std::size_t vertices = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto objects = mdv::commands::ParseLinks(pt, lines);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Starts again in each round, so the counter gives one run's vertices and not the sum of
    // three. The count comes after the clock is read and stays out of "x_sort".
    vertices = 0;
    for (const auto& o : objects) vertices += static_cast<std::size_t>(o->Count());
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  // The linking's time in sorts of 1M doubles.
  state.counters["x_sort"] = seconds / static_cast<double>(state.iterations()) / mdv::bench::SortSeconds(kPoints);
}

}  // namespace

BENCHMARK(BM_LinksSortYardstick)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Links100kNamesIn1MPoints)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace point_tools_bench
