// The project file of a large project: 1M survey points with a TIN of 2M triangles,
// 100 contour lines of 2,000 points, 1,000 drawing objects (500 polylines, 500 texts).
// SavePrj and Undo_Add are reported beside writing the same bytes as one buffer through
// the same atomic replacement ("x_one_buffer"); OpenPrj beside reading the bytes plus
// reindexing the TIN alone, which every open does ("x_read_reindex"). BM_ProjectCold
// saves and opens the project in fresh processes, as the program does, one beside the
// other ("open_x_save").

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "base/atomic_file.h"
#include "bench/big_project.h"
#include "bench/yardstick.h"
#include "program/workspace/document.h"
#include "program/workspace/project_file.h"
#include "terrain/model/triangle_mesh.h"

namespace workspace_bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using mdv::workspace::Document;

double Seconds(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string Folder() {
  static const std::string dir = [] {
    const fs::path p =
        fs::temp_directory_path() / ("mdv_workspace_bench_" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p.string();
  }();
  return dir;
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
  }
} cleanup;

Document& BigProject() {
  static const std::unique_ptr<Document> doc = [] {
    auto d = std::make_unique<Document>();
    mdv::bench::FillBigProject(*d);
    return d;
  }();
  return *doc;
}

// Seconds to write the bytes of `path` again as one buffer (best of three).
double OneBufferSeconds(const std::string& path) {
  const std::string bytes = mdv::base::ReadFileBytes(path);
  const std::string copy = Folder() + "/yardstick.mdv";
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = Clock::now();
    mdv::base::WriteFileAtomic(copy, bytes);
    best = std::min(best, Seconds(t0));
  }
  return best;
}

void BM_SavePrj(benchmark::State& state) {
  Document& doc = BigProject();
  const std::string path = Folder() + "/big.mdv";
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    doc.SavePrj(path, false);
    seconds = Seconds(t0);
  }
  state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
  state.counters["x_one_buffer"] = seconds / OneBufferSeconds(path);
}
BENCHMARK(BM_SavePrj)->Unit(benchmark::kMillisecond)->Iterations(3);

// What a project save spends so that its TIN holds no damage to a reader: the count of
// points in no triangle and the scan for a triangle naming one point twice, beside the
// TIN's bytes written as they stand (best of three each).
void BM_TinSaveChecks(benchmark::State& state) {
  mdv::terrain::TriangleMesh& tin = *BigProject().ActiveMesh->Tr;
  double plain = 1e9, checked = 1e9;
  for (auto _ : state) {
    for (const bool check : {false, true}) {
      std::string bytes;
      mdv::workspace::StringSink sink(bytes);
      std::ostream out(&sink);
      const auto t0 = Clock::now();
      if (check) benchmark::DoNotOptimize(tin.UnusedPointCount());
      tin.SaveToStream(out, check);
      (check ? checked : plain) = std::min(check ? checked : plain, Seconds(t0));
    }
  }
  state.counters["triangles"] = tin.TriangleCount();
  state.counters["checks_share_of_tin"] = (checked - plain) / plain;
}
BENCHMARK(BM_TinSaveChecks)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Undo_Add(benchmark::State& state) {
  Document& doc = BigProject();
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(doc.Undo_Add());
    seconds = Seconds(t0);
  }
  state.counters["x_one_buffer"] = seconds / OneBufferSeconds(doc.UndoFile(doc.UndoPosition()));
  doc.Undo_Init();
}
BENCHMARK(BM_Undo_Add)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenPrj(benchmark::State& state) {
  Document& doc = BigProject();
  const std::string path = Folder() + "/open.mdv";
  doc.SavePrj(path, true);
  Document reader;
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    reader.OpenPrj(path, true);
    seconds = Seconds(t0);
  }
  // The yardstick: the bytes read, and the TIN reindexed alone.
  double read = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(mdv::base::ReadFileBytes(path));
    read = std::min(read, Seconds(t0));
  }
  mdv::terrain::TriangleMesh& tin = *reader.ActiveMesh->Tr;
  const auto t0 = Clock::now();
  tin.Reindex();
  const double reindex = Seconds(t0);
  state.counters["triangles"] = tin.TriangleCount();
  state.counters["x_read_reindex"] = seconds / (read + reindex);
  state.counters["reindex_share"] = reindex / seconds;
}
BENCHMARK(BM_OpenPrj)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef MDV_COLD_PROJECT
// Each run: a fresh process builds the project and saves it, another opens that file
// (its TIN is renumbered on the way) and saves it again, a third opens that one and
// saves it again, which must give the same bytes.
void BM_ProjectCold(benchmark::State& state) {
  const std::string path = Folder() + "/cold.mdv", again = Folder() + "/cold_again.mdv",
                    third = Folder() + "/cold_third.mdv";
  double save = 0, open = 0, reopen = 0, open_rss = 0;
  for (auto _ : state) {
    double s = 0, o = 0, r = 0, ms = 0, rss = 0;
    long faults = 0;
    const std::string a = mdv::bench::RunFresh(MDV_COLD_PROJECT, {"save", path});
    const std::string b = mdv::bench::RunFresh(MDV_COLD_PROJECT, {"open", path, again});
    const std::string c = mdv::bench::RunFresh(MDV_COLD_PROJECT, {"open", again, third});
    if (std::sscanf(a.c_str(), "save_ms=%lf save_cpu_ms=%lf", &ms, &s) != 2 ||
        std::sscanf(b.c_str(), "open_ms=%lf open_cpu_ms=%lf minflt=%ld maxrss_kb=%lf", &ms, &o,
                    &faults, &rss) != 4 ||
        std::sscanf(c.c_str(), "open_ms=%lf open_cpu_ms=%lf", &ms, &r) != 2) {
      state.SkipWithError("a fresh run failed");
      return;
    }
    if (mdv::base::ReadFileBytes(again) != mdv::base::ReadFileBytes(third)) {
      state.SkipWithError("a project opened and saved again saves other bytes");
      return;
    }
    save += s, open += o, reopen += r, open_rss = std::max(open_rss, rss);
  }
  // CPU times: the machine is shared.
  const double k = static_cast<double>(state.iterations());
  state.counters["save_cpu_ms"] = save / k;
  state.counters["open_cpu_ms"] = open / k;
  state.counters["reopen_cpu_ms"] = reopen / k;
  state.counters["open_x_save"] = open / save;
  state.counters["reopen_x_save"] = reopen / save;
  state.counters["open_rss_MB"] = open_rss / 1024;
}
BENCHMARK(BM_ProjectCold)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

}  // namespace

}  // namespace workspace_bench
