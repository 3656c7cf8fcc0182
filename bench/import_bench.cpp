// The survey import: a 1M-line (about 40 MB) file with a user format, one record per
// line, read into a point list with every point's properties, beside reading the same
// bytes from the file. Run alone in a fresh process:
//   mdv_bench --benchmark_filter=Import

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "program/commands/import_ascii.h"
#include "program/commands/import_formats.h"
#include "program/workspace/point_names.h"
#include "terrain/model/point_list.h"

namespace import_bench {

namespace {

using mdv::commands::ImportFormat;

constexpr int kLines = 1000000;

std::string BenchPath() {
  return (std::filesystem::temp_directory_path() /
          ("mdv-import-bench-" + std::to_string(getpid()) + ".csv"))
      .string();
}

std::string SurveyFile() {
  static const bool written = [] {
    std::ofstream out(BenchPath(), std::ios::binary);
    char line[96];
    for (int i = 0; i < kLines; ++i) {
      const int n = std::snprintf(line, sizeof line, "P%d;%.3f;%.3f;%.3f\r\n", i + 1,
                                  512345.0 + (i % 1000) * 1.25, 4987654.0 + (i / 1000) * 1.25,
                                  213.0 + (i % 97) * 0.013);
      out.write(line, n);
    }
    return true;
  }();
  (void)written;
  return BenchPath();
}

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

ImportFormat Format() {
  ImportFormat f;
  f.Separator = ";";
  f.Columns = {{"NAME", 0, 0}, {"EST", 0, 0}, {"NORD", 0, 0}, {"QUOTA", 0, 0}};
  f.ColumnCount = 4;
  f.CrFlag = -1;
  return f;
}

// The yardstick: the file's bytes into memory.
void BM_ImportYardstickReadFile(benchmark::State& state) {
  const std::string path = SurveyFile();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = ReadAll(path);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

// The import as the command does it: read the file, then every record into the list;
// with `named` (range 1), each point named by ImportNames, one name, one place.
void BM_ImportSurvey1M(benchmark::State& state) {
  const bool named = state.range(0) != 0;
  const std::string path = SurveyFile();
  const ImportFormat format = Format();
  mdv::commands::ImportLayer layer;
  layer.Name = "Punti";
  layer.Visible = true;
  std::size_t bytes = 0;
  int reports = 0;
  for (auto _ : state) {
    const std::string text = ReadAll(path);
    bytes = text.size();
    mdv::terrain::PointList points;
    reports = 0;
    mdv::workspace::ImportNames names(points, 0);
    const auto n = mdv::commands::ReadSurveyText(text, format, layer, points, [&reports](double) { ++reports; },
                                                 nullptr, nullptr, named ? &names : nullptr);
    if (n != kLines) state.SkipWithError("wrong point count");
    benchmark::DoNotOptimize(points.Count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["progress_calls"] = reports;
}

BENCHMARK(BM_ImportYardstickReadFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportSurvey1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

struct RemoveFile {
  ~RemoveFile() { std::remove(BenchPath().c_str()); }
} remove_file;

}  // namespace

}  // namespace import_bench
