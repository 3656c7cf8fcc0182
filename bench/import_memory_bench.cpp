// The point import's peak memory, beside the file it reads: 3M short lines (about
// 100 MB, as a survey export writes them) through "ID_Importa"'s reading
// (ImportaFromASCII, a piece of the file at a time), and the same file read whole and
// then into a point list, as the command read it before. Each reports "peak_mb" (the
// process's peak resident memory above where it started, the peak reset first),
// "peak_x_file" and, for the command, "foreseen_mb": what it foresaw the points would
// take, which it admits against the memory free. Run alone in a fresh process:
//   mdv_bench --benchmark_filter=ImportPeak

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bench/process_figures.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/import_ascii.h"
#include "program/commands/import_formats.h"
#include "program/commands/install.h"
#include "program/commands/tests/csv_format.h"
#include "program/drawing_window/graf_window.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"

namespace import_memory_bench {

namespace {


constexpr int kLines = 3'000'000;

std::string Folder() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "mdv-import-peak-XXXXXX").string();
    return std::string(::mkdtemp(pattern.data()));
  }();
  return dir;
}

std::string SurveyFile() {
  static const std::string path = [] {
    const std::string p = Folder() + "/survey.csv";
    std::ofstream out(p, std::ios::binary);
    char line[96];
    for (int i = 0; i < kLines; ++i) {
      const int n = std::snprintf(line, sizeof line, "%d;%.2f;%.2f;%.2f\n", i + 1, 5123.0 + (i % 1000) * 1.25,
                                  4987.0 + (i / 1000) * 1.25, 213.0 + (i % 97) * 0.13);
      out.write(line, n);
    }
    return p;
  }();
  return path;
}

long RssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The peak resident memory from here on, in kB above the present.
struct Peak {
  long start = [] {
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the present
    return RssKb();
  }();
  double Mb() const { return static_cast<double>(mdv::bench::MaxRssKb() - start) / 1024; }
};

void BM_ImportPeakCommand(benchmark::State& state) {
  const std::string path = SurveyFile();
  const double file_mb = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  double peak = 0;
  std::int32_t points = 0;
  for (auto _ : state) {
    state.PauseTiming();
    mdv::platform::MemorySettingsStore store;
    mdv::platform::ScopedSettings settings{store};
    mdv::platform::ScriptedHost host{Folder()};
    mdv::platform::ScopedHost scoped{host};
    auto graf = std::make_unique<mdv::drawing_window::GrafWindow>();
    mdv::commands::InstallCommands(*graf);
    graf->Load();
    graf->doc().Panel().Value("UndoOn", mdv::base::Variant(false));
    mdv::commands::ImportRequest = mdv::test::CsvFormat();
    mdv::commands::ImportRequest.FileName = path;
    const Peak at;
    state.ResumeTiming();
    mdv::commands::ImportaFromASCII(*graf);
    state.PauseTiming();
    peak = at.Mb();
    points = graf->doc().ActiveMesh->pt->Count();
    graf.reset();
    state.ResumeTiming();
  }
  if (points != kLines) state.SkipWithError("wrong point count");
  state.counters["file_mb"] = file_mb;
  state.counters["peak_mb"] = peak;
  state.counters["peak_x_file"] = peak / file_mb;
  state.counters["foreseen_mb"] = points * 112.0 / (1 << 20);  // short names: no text of their own
}

void BM_ImportPeakWholeText(benchmark::State& state) {
  const std::string path = SurveyFile();
  const double file_mb = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  double peak = 0;
  for (auto _ : state) {
    const Peak at;
    std::ifstream file(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    mdv::terrain::PointList points;
    mdv::commands::ReadSurveyText(text, mdv::test::CsvFormat(), {}, points);
    peak = at.Mb();
    benchmark::DoNotOptimize(points.Count());
  }
  state.counters["file_mb"] = file_mb;
  state.counters["peak_mb"] = peak;
  state.counters["peak_x_file"] = peak / file_mb;
}

BENCHMARK(BM_ImportPeakCommand)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportPeakWholeText)->Unit(benchmark::kMillisecond)->Iterations(1);

struct RemoveFolder {
  ~RemoveFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  }
} remove_folder;

}  // namespace

}  // namespace import_memory_bench
