// Mesh and point-list binary files: SaveToBinary and LoadFromBinary of a mesh of 1M points
// and 2M triangles (and of a list of 1M points), in a temporary folder, each reported
// beside a yardstick measured in the same run: a plain fwrite (for saves) or fread (for
// loads) of the same number of bytes in the same folder. Counters: "x_fwrite" /
// "x_fread" = time of the operation / time of the yardstick, "MB_s" = file megabytes
// per second. Saves replace the file through a temporary file that is flushed to disk;
// "x_fwrite_fsync" compares them with fwrite followed by fsync.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace model_files_bench {

namespace {

namespace fs = std::filesystem;
using mdv::terrain::PointList;
using mdv::terrain::TriangleMesh;
using Clock = std::chrono::steady_clock;

// A grid of 1001 x 1001 points, two triangles per cell: 1,002,001 points, 2,000,000
// triangles.
constexpr int kSide = 1001;

// The benchmark's own folder, removed at exit.
class Folder {
 public:
  Folder()
      : dir_(fs::temp_directory_path() / ("mdv_model_files_bench_" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
};

const Folder& TempFolder() {
  static const Folder folder;
  return folder;
}

// Not const: SaveToBinary records its result code in the mesh.
TriangleMesh& GridMesh() {
  static const std::unique_ptr<TriangleMesh> mesh = [] {
    auto m = std::make_unique<TriangleMesh>();
    for (int j = 0; j < kSide; ++j) {
      for (int i = 0; i < kSide; ++i)
        m->AddPoint(500000 + i, 5000000 + j, 100 + 0.01 * ((i * j) % 97));
    }
    double x[3], y[3], z[3];
    auto corner = [&](int k, int i, int j) {
      const std::int32_t n = j * kSide + i + 1;
      m->GetPoint(n, x[k], y[k], z[k]);
      return n;
    };
    for (int j = 0; j + 1 < kSide; ++j) {
      for (int i = 0; i + 1 < kSide; ++i) {
        std::int32_t a = corner(0, i, j), b = corner(1, i + 1, j), c = corner(2, i + 1, j + 1);
        m->AddTriangle(x[0], y[0], z[0], a, x[1], y[1], z[1], b, x[2], y[2], z[2], c);
        b = corner(1, i + 1, j + 1), c = corner(2, i, j + 1);
        m->AddTriangle(x[0], y[0], z[0], a, x[1], y[1], z[1], b, x[2], y[2], z[2], c);
      }
    }
    return m;
  }();
  return *mesh;
}

const PointList& GridList() {
  static const std::unique_ptr<PointList> list = [] {
    auto l = std::make_unique<PointList>();
    for (int j = 0; j < kSide; ++j) {
      for (int i = 0; i < kSide; ++i) l->AddVertex(500000 + i, 5000000 + j, 100);
    }
    return l;
  }();
  return *list;
}

std::uintmax_t FileBytes(const std::string& path) { return fs::file_size(path); }

// Seconds for writing `bytes` bytes with one fwrite to a new file (best of three), with
// or without fsync before closing.
double FwriteSeconds(std::uintmax_t bytes, bool sync) {
  const std::vector<char> buffer(bytes, 'x');
  const std::string path = TempFolder().Path(sync ? "yard_sync.bin" : "yard.bin");
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = Clock::now();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(buffer.data(), 1, buffer.size(), f);
    std::fflush(f);
    if (sync) ::fsync(fileno(f));
    std::fclose(f);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  fs::remove(path);
  return best;
}

// Seconds for reading the whole file with one fread into a new buffer (best of three).
double FreadSeconds(const std::string& path) {
  const std::uintmax_t bytes = FileBytes(path);
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = Clock::now();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    std::vector<char> buffer(bytes);
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
    std::fclose(f);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

void ReportSave(benchmark::State& state, double seconds, std::uintmax_t bytes) {
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["x_fwrite"] = per_run / FwriteSeconds(bytes, false);
  state.counters["x_fwrite_fsync"] = per_run / FwriteSeconds(bytes, true);
  state.counters["MB_s"] = static_cast<double>(bytes) / 1e6 / per_run;
}

void ReportLoad(benchmark::State& state, double seconds, const std::string& path) {
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["x_fread"] = per_run / FreadSeconds(path);
  state.counters["MB_s"] = static_cast<double>(FileBytes(path)) / 1e6 / per_run;
}

void BM_MeshSave(benchmark::State& state) {
  TriangleMesh& mesh = GridMesh();
  const std::string path = TempFolder().Path("mesh.bin");
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    mesh.SaveToBinary(path);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  ReportSave(state, seconds, FileBytes(path));
}
BENCHMARK(BM_MeshSave)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_MeshLoad(benchmark::State& state) {
  const std::string path = TempFolder().Path("mesh_load.bin");
  GridMesh().SaveToBinary(path);
  double seconds = 0;
  for (auto _ : state) {
    TriangleMesh mesh;
    const auto t0 = Clock::now();
    const bool ok = mesh.LoadFromBinary(path);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    if (!ok || mesh.TriangleCount() != GridMesh().TriangleCount())
      state.SkipWithError("load failed");
  }
  ReportLoad(state, seconds, path);
}
BENCHMARK(BM_MeshLoad)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ListSave(benchmark::State& state) {
  const std::string path = TempFolder().Path("list.bin");
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    GridList().SaveToBinary(path);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  ReportSave(state, seconds, FileBytes(path));
}
BENCHMARK(BM_ListSave)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ListLoad(benchmark::State& state) {
  const std::string path = TempFolder().Path("list_load.bin");
  GridList().SaveToBinary(path);
  double seconds = 0;
  for (auto _ : state) {
    PointList list;
    const auto t0 = Clock::now();
    list.LoadFromBinary(path);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(list.Count());
  }
  ReportLoad(state, seconds, path);
}
BENCHMARK(BM_ListLoad)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace model_files_bench
