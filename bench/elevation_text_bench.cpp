// The elevation text import: a 1M-line x;y;z file opened as a new drawing by the
// command (read, every point's properties, extents, the closing redraw), beside reading
// the same bytes from the file. Run alone in a fresh process:
//   mdv_bench --benchmark_filter=ElevationText

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/elevation_text.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"

namespace elevation_text_bench {

namespace {

constexpr int kLines = 1000000;

std::string Folder() {
  return (std::filesystem::temp_directory_path() / ("mdv-srtm-bench-" + std::to_string(getpid()))).string();
}

std::string ElevationFile() {
  static const std::string path = [] {
    std::filesystem::create_directories(Folder());
    const std::string p = Folder() + "/srtm.txt";
    std::ofstream out(p, std::ios::binary);
    char line[96];
    for (int i = 0; i < kLines; ++i) {
      const int n = std::snprintf(line, sizeof line, "%.3f;%.3f;%.2f\r\n", 512345.0 + (i % 1000) * 30.0,
                                  4987654.0 + (i / 1000) * 30.0, 213.0 + (i % 97) * 0.5);
      out.write(line, n);
    }
    return p;
  }();
  return path;
}

// The yardstick: the file's bytes into memory.
void BM_ElevationTextYardstickReadFile(benchmark::State& state) {
  const std::string path = ElevationFile();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::ifstream file(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

// The command on a headless window, from the file to the redrawn drawing.
void BM_ElevationTextOpen1M(benchmark::State& state) {
  const std::string path = ElevationFile();
  mdv::platform::MemorySettingsStore store;
  mdv::platform::ScopedSettings settings{store};
  mdv::platform::ScriptedHost host{Folder()};
  mdv::platform::ScopedHost scoped{host};
  auto graf = std::make_unique<mdv::drawing_window::GrafWindow>();
  graf->OnStatus = [](std::int32_t, const std::string&, bool) {};
  graf->Load();
  mdv::program::ResetLayers();
  mdv::program::LoadDefaultLayers(nullptr);
  for (auto _ : state) {
    mdv::commands::importa_srtm(*graf, path);
    if (graf->doc().ActiveMesh->pt->Count() != kLines) state.SkipWithError("wrong point count");
  }
  graf.reset();
  mdv::program::ResetLayers();
}

BENCHMARK(BM_ElevationTextYardstickReadFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ElevationTextOpen1M)->Unit(benchmark::kMillisecond)->Iterations(3);

struct RemoveFolder {
  ~RemoveFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  }
} remove_folder;

}  // namespace

}  // namespace elevation_text_bench
