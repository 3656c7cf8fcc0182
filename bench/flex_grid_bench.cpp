// The flex grid filled cell by cell: 1,000,000 rows of 13 columns (the data browser's
// points grid), beside the same texts built into a std::vector<std::string> in the same
// run. Counters: "x_vector" = grid time / vector time; "rss_MB_grid" and
// "rss_MB_vector" = the peak resident memory each adds, measured in a child process of
// its own so neither inherits the other's pages.

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/flex_grid.h"

namespace flex_grid_bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 1'000'000;
constexpr int kCols = 13;

// The text of a cell: coordinates and codes as the points grid shows them.
std::string_view CellText(int row, int col, char (&buf)[32]) {
  const double v = 500000.0 + row * 0.731 + col * 17.25;
  const auto r = col < 2 ? std::to_chars(buf, buf + sizeof buf, row * kCols + col)
                         : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  return {buf, static_cast<std::size_t>(r.ptr - buf)};
}

void FillVector(std::vector<std::string>& texts) {
  texts.reserve(std::size_t{kRows + 1} * kCols);
  char buf[32];
  for (int r = 0; r <= kRows; ++r) {
    for (int c = 0; c < kCols; ++c) texts.emplace_back(CellText(r, c, buf));
  }
}

void FillGrid(mdv::platform::FlexGrid& grid) {
  grid.Rows(kRows + 1);
  grid.Cols(kCols);
  grid.FixedRows(1);
  char buf[32];
  for (int r = 0; r <= kRows; ++r) {
    for (int c = 0; c < kCols; ++c) grid.TextMatrix(r, c, CellText(r, c, buf));
  }
}

long RssKb() {
  long kb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
    }
    std::fclose(f);
  }
  return kb;
}

// Peak resident memory (MB) that `build` adds, in a child process.
template <class Build>
double ChildPeakMb(Build build) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    const long before = RssKb();
    build();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long added = usage.ru_maxrss - before;
    (void)!write(fds[1], &added, sizeof added);
    _exit(0);
  }
  close(fds[1]);
  long added = -1;
  (void)!read(fds[0], &added, sizeof added);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return added / 1024.0;
}

void BM_FlexGridFillMillionRows(benchmark::State& state) {
  double grid_s = 0;
  double vector_s = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      std::vector<std::string> texts;
      FillVector(texts);
      benchmark::DoNotOptimize(texts.data());
      vector_s += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    t0 = Clock::now();
    {
      mdv::platform::FlexGrid grid;
      FillGrid(grid);
      benchmark::DoNotOptimize(&grid);
      grid_s += std::chrono::duration<double>(Clock::now() - t0).count();
      state.counters["grid_MB"] = static_cast<double>(grid.MemoryBytes()) / (1 << 20);
    }
  }
  state.counters["x_vector"] = grid_s / vector_s;
  state.counters["rss_MB_grid"] = ChildPeakMb([] {
    mdv::platform::FlexGrid grid;
    FillGrid(grid);
    benchmark::DoNotOptimize(&grid);
  });
  state.counters["rss_MB_vector"] = ChildPeakMb([] {
    std::vector<std::string> texts;
    FillVector(texts);
    benchmark::DoNotOptimize(texts.data());
  });
}
BENCHMARK(BM_FlexGridFillMillionRows)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace flex_grid_bench
