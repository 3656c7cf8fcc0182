// A 1,000,000-sample record (5,000 s at 200 Hz) through both accelerogram windows'
// models, headless: the import window's Open and Extract, the Arias window's Open and
// its parameters; beside the library's own reading and parameters of the same file,
// which each window should stay within twice of.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "base/atomic_file.h"
#include "framework/engineering/accelerogram.h"
#include "framework/services/arias.h"
#include "framework/services/earthquake_import.h"
#include "platform/scripted_host.h"

namespace accelerogram_windows_bench {

namespace {

using namespace mdv::framework;

constexpr int kSamples = 1000000;

// The record's file, written once and removed at exit: a header, then "%10.3f %14.6E"
// lines.
struct TempFile {
  std::string path;
  ~TempFile() { std::remove(path.c_str()); }
};

// The static is built on the first call, which each benchmark makes before its timed loop, so
// writing the file is not measured. The stream closes when the lambda returns, flushing the last
// lines before the path is used. The process id keeps simultaneous runs from sharing a file.
const std::string& RecordFile() {
  static const TempFile file{[] {
    const std::string p = "/tmp/mdv_accelerogram_1m_" + std::to_string(getpid()) + ".txt";
    std::ofstream out(p, std::ios::binary);
    out << "time [s]  acceleration [m/s2]\n";
    char line[64];
    for (int i = 0; i < kSamples; ++i) {
      const double t = i * 0.005;
      // The decay takes the amplitude from 2.5 at the start to about 0.2 at 5,000 s (2.5 x
      // exp(-2.5)). A line is 26 characters long, well within the buffer.
      std::snprintf(line, sizeof line, "%10.3f %14.6E\n", t, 2.5 * std::sin(7.3 * t) * std::exp(-t / 2000));
      out << line;
    }
    return p;
  }()};
  return file.path;
}

void BM_LibraryReadAndParameters(benchmark::State& state) {
  const std::string& path = RecordFile();
  for (auto _ : state) {
    AccelerogramRecord r;
    // The file is read inside the loop, so the library's time includes file access, as an Open
    // does.
    ReadAccelerogramRecord(mdv::base::ReadFileBytes(path), " ", 1, 1, r);
    float ia = 0, n = 0, td = 0;
    AriasIntensity(r, 3.1415927f, ia);
    CrossingIntensity(r, n);
    TrifunacDuration(r, 3.1415927f, ia, td);
    SampleArray v;
    ModuleArias::CumulativeTrapezoid(r.A, r.T, v, 0);
    benchmark::DoNotOptimize(ModuleArias::PeakAbsValue(v));
  }
}
BENCHMARK(BM_LibraryReadAndParameters)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LibraryImport(benchmark::State& state) {
  const std::string& path = RecordFile();
  for (auto _ : state) {
    const auto lines = SplitAccelerogramLines(mdv::base::ReadFileBytes(path));
    const ImportExtraction x = ExtractAccelerogram(lines, 1, 0, 1, 1);
    SampleArray t, a;
    // The step asked for equals the file's own spacing of 0.005, so the record is made neither
    // finer nor coarser.
    ResampleAccelerogram(x.times, x.accelerations, 0.005, t, a);
    benchmark::DoNotOptimize(a.data());
  }
}
BENCHMARK(BM_LibraryImport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AriasWindowOpenAndCompute(benchmark::State& state) {
  const std::string& path = RecordFile();
  mdv::platform::ScriptedHost host;
  // Declared after host, so it is destroyed first and the host outlives its scope.
  mdv::platform::ScopedHost scope(host);
  FRM_ARIAS& w = AriasForm();
  // The state is reached through an accessor and outlives this function, so it is reset before
  // Load. The language is set afterwards because this assignment would overwrite it.
  AriasWindowState() = AriasState{};
  AriasWindowState().lang = "EN";
  w.Load();
  for (auto _ : state) {
    host.QueueFileDialog(mdv::platform::FileDialogResult{true, path, 1});
    w.cmd_LetturaAccelerogramma.UserClick();
    // Going to tab 0 first makes the selection of tab 1 a change even if the pass before ended
    // there.
    w.TabControl1.UserSelect(0);
    w.TabControl1.UserSelect(1);
    benchmark::DoNotOptimize(w.txt_IntensitaArias.Text());
  }
  w.Unload();
}
BENCHMARK(BM_AriasWindowOpenAndCompute)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportWindowOpenAndExtract(benchmark::State& state) {
  const std::string& path = RecordFile();
  mdv::platform::ScriptedHost host;
  mdv::platform::ScopedHost scope(host);
  FRM_Earthquake_Import& w = EarthquakeImportForm();
  EarthquakeImportState() = ImportState{"EN", {0}, {0}, {0}, {0}, 0, 1, 0};
  w.Load();
  for (auto _ : state) {
    // The answer has to be queued before the click that asks for it, one for each pass.
    host.QueueFileDialog(mdv::platform::FileDialogResult{true, path, 1});
    w.PusOpenFile.UserClick();
    w.PusEstrai.UserClick();
    benchmark::DoNotOptimize(w.FlaPga.Text());
  }
  w.Unload();
}
BENCHMARK(BM_ImportWindowOpenAndExtract)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

}  // namespace accelerogram_windows_bench
