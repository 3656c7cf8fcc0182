// The import window's Extract on 100,000 and 1,000,000 lines with its views open,
// offscreen: the extraction, the grid of every sample and the chart's one replace,
// events processed; and both windows' Open of a million-line file with their views.
// Beside it the yardstick of splitting the same lines with two strtod per line.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QWidget>

#include "base/atomic_file.h"
#include "framework/engineering/accelerogram.h"
#include "framework/services/arias.h"
#include "framework/services/earthquake_import.h"
#include "framework/ui/seismic_views.h"
#include "platform/scripted_host.h"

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

// Open (and for the Arias window its parameters) of a file of n lines with the views
// shown: the import's list of every line, the grids, the charts and the plot.
void OpenWithViews(benchmark::State& state, bool arias) {
  EnsureApp();
  const std::string path = "/tmp/mdv_accelerogram_view_" + std::to_string(getpid()) + ".txt";
  {
    std::string text;
    for (const std::string& l : Lines(static_cast<int>(state.range(0)))) text += l + "\n";
    mdv::base::WriteFileAtomic(path, text);
  }
  mdv::platform::ScriptedHost host;
  mdv::platform::ScopedHost scope(host);
  mdv::platform::Form& form = arias ? static_cast<mdv::platform::Form&>(AriasForm())
                                    : EarthquakeImportForm();
  EarthquakeImportState() = ImportState{"EN", {0}, {0}, {0}, {0}, 0, 1, 0};
  AriasWindowState() = AriasState{};
  form.Load();
  std::unique_ptr<QWidget> view =
      arias ? ui::MakeAriasView(form) : ui::MakeEarthquakeImportView(form);
  view->show();
  QApplication::processEvents();
  for (auto _ : state) {
    host.QueueFileDialog(mdv::platform::FileDialogResult{true, path, 1});
    if (arias) {
      AriasForm().cmd_LetturaAccelerogramma.UserClick();
      AriasForm().TabControl1.UserSelect(0);
      AriasForm().TabControl1.UserSelect(1);
    } else {
      EarthquakeImportForm().PusOpenFile.UserClick();
      EarthquakeImportForm().PusEstrai.UserClick();
    }
    QApplication::processEvents();
  }
  state.counters["samples"] = static_cast<double>(
      arias ? AriasWindowState().record.NP : EarthquakeImportState().raw_t.size() - 1);
  view.reset();
  form.Unload();
  std::remove(path.c_str());
}

void BM_ImportOpenExtractWithViews(benchmark::State& state) { OpenWithViews(state, false); }
BENCHMARK(BM_ImportOpenExtractWithViews)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AriasOpenComputeWithViews(benchmark::State& state) { OpenWithViews(state, true); }
BENCHMARK(BM_AriasOpenComputeWithViews)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

}  // namespace accelerogram_view_bench
