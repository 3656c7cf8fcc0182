// Reading a large DXF drawing: LoadDXF, LoadDXF_small, and one pass each of the group
// reader's dxRetreiveLayers and GetExtents, over a generated file of another writer's
// style (R2000: handles, subclass markers, 20 layers, 50-vertex LWPOLYLINEs, LINEs and
// TEXTs), 100 MB unless MDV_DXF_BENCH_MB says otherwise. Each figure is reported beside
// yardsticks measured in the same run on the same bytes: "x_fread" = time / time of an
// fread of the file, "x_memcpy" = time / time of a memcpy of as many bytes; "MB_s" =
// file megabytes per second; "peak_MB" = the process's peak resident memory so far.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/yardstick.h"
#include "drawing/exchange/dxf.h"
#include "drawing/exchange/dxf_pooled.h"

namespace dxf_read_bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// An unset variable, text that atol reads as 0, and zero or a negative number all fall back to
// 100. The shift turns megabytes into bytes, so 100 becomes 104,857,600.
std::size_t TargetBytes() {
  const char* mb = std::getenv("MDV_DXF_BENCH_MB");
  const long n = mb != nullptr ? std::atol(mb) : 100;
  return static_cast<std::size_t>(n > 0 ? n : 100) << 20;
}

// Writes the code on one line and its value on the next. Nothing is padded here, so callers pass
// codes already three characters wide, such as "  0".
void Group(std::string& out, const char* code, const char* value) {
  out += code;
  out += '\n';
  out += value;
  out += '\n';
}

// Six decimals are written whatever the value, so 2.5 becomes "2.500000"; snprintf cuts a longer
// text at the buffer's end.
void Number(std::string& out, const char* code, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  Group(out, code, buf);
}

// The generated drawing, written once per process and removed at exit.
class DrawingFile {
 public:
  // Builds the whole drawing in memory, then writes it with one fwrite. The process id in the name
  // keeps two runs at the same time from sharing a file.
  DrawingFile()
      : path_((fs::temp_directory_path() / ("mdv_dxf_bench_" + std::to_string(::getpid()) + ".dxf"))
                  .string()) {
    std::string s;
    // The extra megabyte covers the overshoot: the entity loop stops only after the target is
    // passed, and a polyline takes about 1.8 KB. The string therefore never has to grow and copy
    // itself.
    s.reserve(TargetBytes() + (1 << 20));
    Group(s, "  0", "SECTION");
    Group(s, "  2", "HEADER");
    Group(s, "  9", "$ACADVER");
    Group(s, "  1", "AC1015");
    Group(s, "  9", "$EXTMIN");
    Number(s, " 10", 0);
    Number(s, " 20", 0);
    Group(s, "  9", "$EXTMAX");
    Number(s, " 10", 100000);
    Number(s, " 20", 100000);
    Group(s, "  0", "ENDSEC");
    Group(s, "  0", "SECTION");
    Group(s, "  2", "TABLES");
    Group(s, "  0", "TABLE");
    Group(s, "  2", "LAYER");
    // Declares Layer_0 to Layer_19, the names that the entities below refer to through e % 20.
    for (int l = 0; l < 20; ++l) {
      Group(s, "  0", "LAYER");
      Group(s, "  5", std::to_string(0x100 + l).c_str());
      Group(s, "100", "AcDbSymbolTableRecord");
      Group(s, "100", "AcDbLayerTableRecord");
      Group(s, "  2", ("Layer_" + std::to_string(l)).c_str());
      Group(s, " 70", "0");
      Group(s, " 62", std::to_string(1 + l % 7).c_str());
    }
    Group(s, "  0", "ENDTAB");
    Group(s, "  0", "ENDSEC");
    Group(s, "  0", "SECTION");
    Group(s, "  2", "ENTITIES");
    std::uint32_t handle = 0x1000;
    std::uint32_t seed = 1;
    // A linear congruential generator with a fixed seed, so each run gets the same drawing. The
    // unsigned arithmetic wraps at 32 bits, and the shift drops the low bits, which repeat
    // soonest. Results are whole numbers from 0 to 99,999; the first is 67065.
    const auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) % 100000;
    };
    char hex[16];
    const auto header = [&](const char* kind, int layer) {
      Group(s, "  0", kind);
      // Handles count up in hexadecimal from 1000, so no two entities share one.
      std::snprintf(hex, sizeof hex, "%X", handle++);
      Group(s, "  5", hex);
      Group(s, "330", "1F");
      Group(s, "100", "AcDbEntity");
      Group(s, "  8", ("Layer_" + std::to_string(layer)).c_str());
    };
    // The size is tested between entities, so the last one is complete. Because 3 and 20 have no
    // common factor, each kind of entity lands on each layer, and the pattern repeats after 60
    // entities.
    for (int e = 0; s.size() < TargetBytes(); ++e) {
      const int layer = e % 20;
      switch (e % 3) {
        case 0: {
          header("LWPOLYLINE", layer);
          Group(s, "100", "AcDbPolyline");
          Group(s, " 90", "50");
          Group(s, " 70", "0");
          const double x0 = next(), y0 = next();
          for (int v = 0; v < 50; ++v) {
            // The 50 vertices advance 49 x 1.25 = 61.25 units in x, while y climbs in steps of 0.5
            // from 0 to 3 and drops back every seventh vertex.
            Number(s, " 10", x0 + v * 1.25);
            Number(s, " 20", y0 + (v % 7) * 0.5);
          }
          break;
        }
        case 1:
          header("LINE", layer);
          Group(s, "100", "AcDbLine");
          Number(s, " 10", next());
          Number(s, " 20", next());
          Number(s, " 30", 0);
          Number(s, " 11", next());
          Number(s, " 21", next());
          Number(s, " 31", 0);
          break;
        default:
          header("TEXT", layer);
          Group(s, "100", "AcDbText");
          Number(s, " 10", next());
          Number(s, " 20", next());
          Number(s, " 30", 0);
          Number(s, " 40", 2.5);
          Group(s, "  1", ("Point " + std::to_string(e)).c_str());
          Number(s, " 50", 30);
          break;
      }
    }
    Group(s, "  0", "ENDSEC");
    Group(s, "  0", "EOF");
    bytes_ = s.size();
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
  }
  ~DrawingFile() {
    // The overload taking an error_code reports failure without throwing, which matters in a
    // destructor.
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::size_t bytes() const { return bytes_; }

 private:
  std::string path_;
  std::size_t bytes_ = 0;
};

const DrawingFile& File() {
  // Built on the first call and destroyed at normal exit. Run calls File() before its timing loop,
  // so generating the drawing is not counted in any pass.
  static const DrawingFile file;
  return file;
}

double FreadSeconds() {
  // Measured once per process and then reused, so all benchmarks here divide by the same figure.
  // It is the best of five reads.
  static const double seconds = [] {
    double best = 1e30;
    // Allocated and filled before the clock starts, so the reads don't pay for first touching its
    // pages. Opening and closing the file are timed.
    std::string buf(File().bytes(), '\0');
    for (int i = 0; i < 5; ++i) {
      const auto t0 = Clock::now();
      std::FILE* f = std::fopen(File().path().c_str(), "rb");
      const std::size_t got = std::fread(buf.data(), 1, buf.size(), f);
      std::fclose(f);
      benchmark::DoNotOptimize(got);
      best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
  }();
  return seconds;
}

double PeakMB() {
  // Linux gives ru_maxrss in kilobytes. It is a high-water mark that never falls, so it also
  // includes the string the drawing was built in, the fread buffer and whatever earlier benchmarks
  // used.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

template <class F>
void Run(benchmark::State& state, F&& pass) {
  // The yardsticks are taken before the loop, so their cost stays out of the measured passes.
  const double bytes = static_cast<double>(File().bytes());
  const double fread_s = FreadSeconds();
  const double memcpy_s = mdv::bench::MemcpySeconds(File().bytes());
  // Larger than any real time, so the first pass replaces it. The counters use the fastest pass,
  // while the library's own column averages them.
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    pass();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  // For a 100 MB file, a best pass of 0.5 s gives 200 MB_s; with an fread of 0.05 s, x_fread is
  // 10.
  state.counters["MB_s"] = bytes / (1 << 20) / best;
  state.counters["x_fread"] = best / fread_s;
  state.counters["x_memcpy"] = best / memcpy_s;
  state.counters["peak_MB"] = PeakMB();
  state.counters["file_MB"] = bytes / (1 << 20);
}

void BM_LoadDXF(benchmark::State& state) {
  Run(state, [] {
    // A new object for each pass, so nothing loaded earlier is reused; its construction and
    // destruction are part of the time.
    mdv::drawing::cDXFPooled d;
    d.LoadDXF(File().path());
    benchmark::DoNotOptimize(d.DXFCount);
  });
}
BENCHMARK(BM_LoadDXF)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LoadDXF_small(benchmark::State& state) {
  Run(state, [] {
    mdv::drawing::cDXFPooled d;
    d.LoadDXF_small(File().path());
    benchmark::DoNotOptimize(d.DXFCount);
  });
}
BENCHMARK(BM_LoadDXF_small)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_DxfRetreiveLayers(benchmark::State& state) {
  Run(state, [] {
    mdv::drawing::DXF d;
    // The file is opened and closed inside the pass, so each pass starts reading from a newly
    // opened file.
    d.OpenForInput(File().path());
    d.dxRetreiveLayers();
    benchmark::DoNotOptimize(d.DeclaredLayerCount());
    d.CloseFile();
  });
}
BENCHMARK(BM_DxfRetreiveLayers)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_DxfGetExtents(benchmark::State& state) {
  Run(state, [] {
    mdv::drawing::DXF d;
    d.OpenForInput(File().path());
    double e[6];
    d.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    benchmark::DoNotOptimize(e[0]);
    d.CloseFile();
  });
}
BENCHMARK(BM_DxfGetExtents)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The writer as the program runs it: one export per fresh process (the figures of
// mdv_dxf_writer_cold), beside a copy of the same bytes in that process. "MB_s" is the
// file over the writing time up to CloseFile; the commit (flush to disk, rename) is
// the disk's speed and reported apart.
void BM_DxfWriterCold(benchmark::State& state) {
  // The same path serves each iteration: the child deletes its file before it exits, and pclose
  // waits for that exit.
  const std::string path =
      (fs::temp_directory_path() / ("mdv_dxf_cold_" + std::to_string(::getpid()) + ".dxf")).string();
  double best_write = 1e30, best_commit = 0, best_copy = 0, bytes = 0;
  for (auto _ : state) {
    std::FILE* p = ::popen((std::string(MDV_DXF_WRITER_COLD) + " '" + path + "'").c_str(), "r");
    double w = 0, c = 0, k = 0;
    unsigned long long b = 0;
    // The child prints write, commit and copy seconds, then the byte count. Anything short of four
    // values, including a failed popen, ends the benchmark with an error.
    const int got = p != nullptr ? std::fscanf(p, "%lf %lf %lf %llu", &w, &c, &k, &b) : 0;
    if (p != nullptr) ::pclose(p);
    if (got != 4) {
      state.SkipWithError("the cold writer gave no figures");
      return;
    }
    // All four figures come from the run with the fastest write, so x_copy compares times from one
    // process. The commit time is therefore that run's, not the smallest seen.
    if (w < best_write) best_write = w, best_commit = c, best_copy = k, bytes = static_cast<double>(b);
  }
  state.counters["MB_s"] = bytes / (1 << 20) / best_write;
  state.counters["x_copy"] = best_write / best_copy;
  state.counters["copy_MB_s"] = bytes / (1 << 20) / best_copy;
  state.counters["commit_ms"] = best_commit * 1e3;
  state.counters["file_MB"] = bytes / (1 << 20);
}
BENCHMARK(BM_DxfWriterCold)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

}  // namespace dxf_read_bench
