// The data browser's points grid: opening a 1,000,000-point model and scrolling through
// it (texts made for the rows shown only), and applying every row back (each row made
// and read, the worst case) at 250k and 1M rows, beside a sort of 1M doubles.
// Run alone in a fresh process:
//   mdv_bench --benchmark_filter=DataBrowser

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/yardstick.h"
#include "platform/flex_grid.h"
#include "program/commands/data_browser.h"
#include "terrain/model/point_list.h"

namespace data_browser_bench {

namespace {

using mdv::terrain::PointList;

std::shared_ptr<PointList> Survey(int n) {
  auto list = std::make_shared<PointList>();
  for (int i = 1; i <= n; ++i) {
    list->AddVertex(i % 1000 + 0.125, i / 1000 + 0.5, 100 + (i % 97) * 0.01, 0);
    list->PointProperty(i, "Name", mdv::base::Variant("P" + std::to_string(i)));
    list->PointProperty(i, "Type", mdv::base::Variant(static_cast<std::int16_t>(1)));
    list->PointProperty(i, "Layer", mdv::base::Variant("Punti"));
    list->PointProperty(i, "Handle", mdv::base::Variant("{" + std::to_string(i) + "}"));
  }
  return list;
}

const std::shared_ptr<PointList>& Survey1M() {
  static const std::shared_ptr<PointList> pt = Survey(1'000'000);
  return pt;
}

void BM_DataBrowserSortYardstick(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mdv::bench::SortSeconds(1'000'000));
  state.counters["sort_ms"] = mdv::bench::SortSeconds(1'000'000) * 1e3;
}

// Open, show the first screen, then 20 jumps of the scroll bar with a screen each.
void BM_DataBrowserOpenAndScroll1M(benchmark::State& state) {
  const std::shared_ptr<PointList>& pt = Survey1M();
  double seconds = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto grid = std::make_unique<mdv::platform::FlexGrid>();
    mdv::commands::FillPointsGrid(*grid, pt);
    std::size_t chars = 0;
    for (int jump = 0; jump <= 20; ++jump) {
      const int top = 1 + static_cast<int>(static_cast<long long>(grid->Rows() - 41) * jump / 20);
      for (int r = top; r < top + 40; ++r) {
        for (int c = 0; c < grid->Cols(); ++c) chars += grid->TextMatrix(r, c).size();
      }
    }
    benchmark::DoNotOptimize(chars);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bytes = grid->MemoryBytes();
    grid.reset();
  }
  state.counters["open_scroll_s"] = seconds / static_cast<double>(state.iterations());
  state.counters["x_sort"] = state.counters["open_scroll_s"] / mdv::bench::SortSeconds(1'000'000);
  state.counters["grid_MB"] = static_cast<double>(bytes) / 1e6;
}

// Every row made and read: the apply's worst case. Per-row time at both sizes shows
// whether it stays linear.
void BM_DataBrowserApplyAllRows(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::shared_ptr<PointList> pt = n == 1'000'000 ? Survey1M() : Survey(n);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto grid = std::make_unique<mdv::platform::FlexGrid>();
    mdv::commands::FillPointsGrid(*grid, pt);
    for (int r = 1; r < grid->Rows(); ++r) benchmark::DoNotOptimize(grid->TextMatrix(r, 0));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const std::string refusal = mdv::commands::CheckPointsGrid(*grid, *pt);
    const std::shared_ptr<PointList> applied = mdv::commands::PointsFromGrid(*grid, *pt);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(applied->Count());
    benchmark::DoNotOptimize(refusal);
    state.PauseTiming();
    grid.reset();
    state.ResumeTiming();
  }
  const double each = seconds / static_cast<double>(state.iterations());
  state.counters["apply_s"] = each;
  state.counters["ns_per_row"] = each / n * 1e9;
  state.counters["x_sort"] = each / mdv::bench::SortSeconds(1'000'000);
}

}  // namespace

BENCHMARK(BM_DataBrowserSortYardstick)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DataBrowserOpenAndScroll1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataBrowserApplyAllRows)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace data_browser_bench
