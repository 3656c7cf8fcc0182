// Back-buffer lines into a 1920 x 1080 buffer: 1M short anti-aliased lines and 1M plain
// lines, each reported beside a yardstick measured in the same run (a memcpy of the whole
// buffer) as the counter "x_memcpy" = time of the lines / time of the copy. A tenth of the
// anti-aliased lines also go through the per-pixel GDI path (a redirected target) for
// comparison with the direct one.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/yardstick.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/surface.h"
#include "platform/gdi/gdi.h"

namespace raster_bench {

namespace {

namespace gdi = mdv::platform::gdi;
using mdv::drawing::CanvasShared;
using mdv::drawing::CanvasSharedState;
using mdv::drawing::SURFACE;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kLines = 1'000'000;

struct Line {
  float x1, y1, x2, y2;
};

// Short lines of every direction, 4 to 24 pixels long, at fractional positions.
const std::vector<Line>& Lines() {
  static const std::vector<Line> lines = [] {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> x(20, kWidth - 20), y(20, kHeight - 20);
    std::uniform_real_distribution<float> angle(0, 6.2831853f), length(4, 24);
    std::vector<Line> v(kLines);
    for (Line& l : v) {
      const float a = angle(rng), r = length(rng);
      l.x1 = x(rng);
      l.y1 = y(rng);
      l.x2 = l.x1 + r * std::cos(a);
      l.y2 = l.y1 + r * std::sin(a);
    }
    return v;
  }();
  return lines;
}

// Seconds for one memcpy of the buffer's pixels.
double MemcpySeconds() {
  return mdv::bench::MemcpySeconds(static_cast<std::size_t>(kWidth) * kHeight * 4);
}

void Report(benchmark::State& state, double seconds, std::int64_t runs) {
  state.counters["x_memcpy"] = seconds / static_cast<double>(runs) / MemcpySeconds();
  state.counters["memcpy_ms"] = MemcpySeconds() * 1e3;
}

struct Buffer {
  Buffer() {
    device = gdi::CreateCompatibleDC(0);
    surface.Init(device, kWidth, kHeight);
    surface.BackColor(0xFFFFFF);
    surface.ForeColor(0x1F4080);
    surface.Cls();
  }
  ~Buffer() { gdi::DeleteDC(device); }
  gdi::HDC device = 0;
  SURFACE surface;
};

// Draws `count` of the lines `state.iterations()` times, timing only the drawing.
void DrawLines(benchmark::State& state, bool antialiased, SURFACE& target, int count) {
  CanvasShared() = CanvasSharedState{};
  CanvasShared().gAntialiasing = antialiased;
  const std::vector<Line>& lines = Lines();
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
      const Line& l = lines[static_cast<std::size_t>(i)];
      target.xLine(l.x1, l.y1, l.x2, l.y2);
    }
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(target.hBITS());
  }
  Report(state, seconds * (static_cast<double>(kLines) / count), state.iterations());
  CanvasShared() = CanvasSharedState{};
}

void BM_RasterMemcpyYardstick(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
  std::vector<std::uint8_t> from(bytes, 7), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RasterMemcpyYardstick)->Unit(benchmark::kMillisecond);

void BM_AaLines1M(benchmark::State& state) {
  Buffer buffer;
  DrawLines(state, true, buffer.surface, kLines);
}
BENCHMARK(BM_AaLines1M)->Unit(benchmark::kMillisecond);

void BM_PlainLines1M(benchmark::State& state) {
  Buffer buffer;
  DrawLines(state, false, buffer.surface, kLines);
}
BENCHMARK(BM_PlainLines1M)->Unit(benchmark::kMillisecond);

// The same anti-aliased lines through GDI, one read and one write per pixel, as on a
// printer page or a metafile: 100k lines, reported as if 1M.
void BM_AaLinesPerPixelGdi1M(benchmark::State& state) {
  Buffer buffer, target;
  buffer.surface.AltDC = target.surface.hDC();
  buffer.surface.UseAltDC = true;
  DrawLines(state, true, buffer.surface, kLines / 10);
}
BENCHMARK(BM_AaLinesPerPixelGdi1M)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace raster_bench
