// The import window's Extract on 100,000 lines with its views open, offscreen: the
// extraction, the grid of every sample and the chart's one replace, events processed.
// Beside it the yardstick of splitting the same lines with two strtod per line.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "framework/engineering/accelerogram.h"
#include "framework/services/earthquake_import.h"
#include "framework/ui/seismic_views.h"

namespace accelerogram_view_bench {

namespace {

using namespace mdv::framework;

void EnsureApp() {
  if (QApplication::instance() != nullptr) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "mdv_bench";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

std::vector<std::string> Lines(int n) {
  std::vector<std::string> lines;
  char line[64];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "%.2f  %.6f", i * 0.01, 2.5 * std::sin(0.3 * i));
    lines.emplace_back(line);
  }
  return lines;
}

void BM_ViewYardstickStrtod(benchmark::State& state) {
  const auto lines = Lines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<float> t, a;
    for (const std::string& l : lines) {
      char* end = nullptr;
      t.push_back(static_cast<float>(std::strtod(l.c_str(), &end)));
      a.push_back(static_cast<float>(std::strtod(end, &end)));
    }
    benchmark::DoNotOptimize(a.data());
  }
}
BENCHMARK(BM_ViewYardstickStrtod)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ExtractWithViews(benchmark::State& state) {
  EnsureApp();
  const auto lines = Lines(static_cast<int>(state.range(0)));
  FRM_Earthquake_Import& form = EarthquakeImportForm();
  EarthquakeImportState() = ImportState{"EN", {0}, {0}, {0}, {0}, 0, 1, 0};
  form.Load();
  std::unique_ptr<QWidget> view = ui::MakeEarthquakeImportView(form);
  view->show();
  for (const std::string& l : lines) form.List1_E.AddItem(l);
  QApplication::processEvents();
  for (auto _ : state) {
    form.FlaNewStep.Text("0.01");
    form.PusEstrai.UserClick();
    QApplication::processEvents();
  }
  view.reset();
  form.Unload();
}
BENCHMARK(BM_ExtractWithViews)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

}  // namespace accelerogram_view_bench
