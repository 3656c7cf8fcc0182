// The USGS DEM reader on a 1201 x 1201 grid (a 30 m tile, 10.7 MB) in MB/s, and its
// lit map at step 1 into a 1920 x 1080 picture, each beside std::sort of as many
// doubles as the grid has cells ("x_sort").

#include <benchmark/benchmark.h>

#include "bench/yardstick.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "base/atomic_file.h"
#include "platform/host_objects.h"
#include "terrain/generators/dem.h"

namespace dem_bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSide = 1201;

// Columns count from 1, so column 1 is offset 0. The text overwrites as many characters as it has,
// which keeps the record's length as long as it ends inside the record.
void Put(std::string& record, std::size_t column, const std::string& text) {
  record.replace(column - 1, text.size(), text);
}

std::string I6(long v) {
  char b[16];
  std::snprintf(b, sizeof b, "%6ld", v);
  return b;
}

// Writes the tile once per process: rolling hills in whole metres.
const std::string& TileFile() {
  static const std::string path = [] {
    std::string bytes;
    std::string a(1024, ' ');
    Put(a, 1, "BENCH TILE");
    Put(a, 157, I6(1));
    Put(a, 529, I6(2));
    // Three 12-character numbers with D exponents, 36 characters in all, so they fill columns 817
    // to 852 and the next field starts at 853.
    Put(a, 817, "3.000000D+013.000000D+011.000000D+00");
    Put(a, 853, I6(1) + I6(kSide));
    bytes += a;
    for (int c = 1; c <= kSide; ++c) {
      std::string r(1024, ' ');
      Put(r, 1, I6(1) + I6(c));
      Put(r, 13, I6(kSide) + I6(1));
      // The first record of a profile has room for 146 heights (columns 145 to 1020) and each
      // further one for 170, so 1201 heights take 8 records: 146 + 6 x 170 + 35.
      std::size_t p = 145;
      for (int k = 1; k <= kSide; ++k) {
        if (p + 6 > 1024) {
          bytes += r;
          r.assign(1024, ' ');
          p = 1;
        }
        // Heights stay between 500 and 1100, so each fits its six columns with blanks in front
        // that keep it apart from its neighbour.
        Put(r, p, I6(std::lround(800 + 300 * std::sin(c / 97.0) * std::cos(k / 131.0))));
        p += 6;
      }
      // The last record goes out at its full 1024 characters, its unused tail blank.
      bytes += r;
    }
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("mdv_dem_bench_" + std::to_string(::getpid()) + ".dem")).string();
    mdv::base::WriteFileAtomic(file, bytes);
    return file;
  }();
  return path;
}

void BM_DemLoad_1201(benchmark::State& state) {
  const std::string& file = TileFile();
  const double bytes = static_cast<double>(std::filesystem::file_size(file));
  double seconds = 0;
  for (auto _ : state) {
    mdv::terrain::cDEM dem;
    const auto t0 = Clock::now();
    dem.Load(file);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(dem.zmax);
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["MB_per_s"] = bytes / per_run / 1e6;
  state.counters["x_sort"] = per_run / mdv::bench::SortSeconds(static_cast<std::size_t>(kSide) * kSide);
}
BENCHMARK(BM_DemLoad_1201)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_DemLitMap_1920x1080(benchmark::State& state) {
  mdv::terrain::cDEM dem;
  dem.Load(TileFile());
  dem.CreateShade(0x206040, 0xF0F0FF);
  mdv::platform::HeadlessPictureBox box(1920, 1080);
  box.ScaleMode(3);
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    dem.ShowMap(box, 1, true);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["x_sort"] = per_run / mdv::bench::SortSeconds(static_cast<std::size_t>(kSide) * kSide);
  // The path is made only once, so from here on TileFile() names a deleted file: whatever loads
  // the tile has to run earlier.
  std::filesystem::remove(TileFile());
}
// The fixed iteration count also keeps the library from calling the function again to find one,
// which would load the removed tile.
BENCHMARK(BM_DemLitMap_1920x1080)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace dem_bench
