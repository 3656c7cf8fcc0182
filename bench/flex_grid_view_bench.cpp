// The flex grid's table view on a 1,000,000 x 13 grid, offscreen: "open_ms" is making
// the view, showing it and painting its first page; "page_ms" the slowest of twenty
// page-downs, each painted. Both should stay under 50 ms. "collapse_ms": a heading
// over 100,000 rows collapsed and the view painted again.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>

#include "platform/flex_grid.h"
#include "platform/qt/flex_grid_view.h"

namespace flex_grid_view_bench {

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

QApplication& App() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "mdv_bench";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return *app;
}

void BM_FlexGridViewOpenAndPage(benchmark::State& state) {
  App();
  mdv::platform::FlexGrid grid;
  grid.Rows(1'000'001);
  grid.Cols(13);
  grid.FixedRows(1);
  for (int r = 0; r < grid.Rows(); ++r) {
    for (int c = 0; c < 13; ++c) grid.TextMatrix(r, c, std::to_string(r * 13 + c));
  }
  grid.IsSubtotal(1, true);
  grid.IsSubtotal(100'001, true);
  double open_ms = 0;
  double page_ms = 0;
  double collapse_ms = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::unique_ptr<QTableView> view(mdv::platform::qt::MakeFlexGridView(grid, nullptr));
    view->resize(1024, 768);
    view->show();
    QCoreApplication::processEvents();
    // grab() paints the whole view now, as a screen would.
    benchmark::DoNotOptimize(view->grab().width());
    open_ms = std::max(open_ms, Ms(t0));
    QScrollBar* bar = view->verticalScrollBar();
    for (int i = 0; i < 20; ++i) {
      const auto t1 = Clock::now();
      bar->setValue(bar->value() + bar->pageStep());
      benchmark::DoNotOptimize(view->grab().width());
      page_ms = std::max(page_ms, Ms(t1));
    }
    const auto t2 = Clock::now();
    grid.IsCollapsed(1, 2);
    benchmark::DoNotOptimize(view->grab().width());
    collapse_ms = std::max(collapse_ms, Ms(t2));
    grid.IsCollapsed(1, 0);
  }
  state.counters["open_ms"] = open_ms;
  state.counters["page_ms"] = page_ms;
  state.counters["collapse_ms"] = collapse_ms;
}
BENCHMARK(BM_FlexGridViewOpenAndPage)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace flex_grid_view_bench
