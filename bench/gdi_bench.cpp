// The raster layer on a 1920 x 1080 32-bit back buffer: clearing it, copying it out,
// a million short pen lines, a hundred thousand filled and gradient triangles. Each is
// reported beside a memcpy of the same 8 MB buffer timed in the same iterations, as the
// counter "x_memcpy" = time of the operation / time of the memcpy.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi_bench {

namespace {

namespace gdi = mdv::platform::gdi;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// 1920 * 1080 * 4 = 8,294,400 bytes. At four bytes a pixel a DIB row needs no padding, so the
// whole image is one unbroken block that a single memcpy covers.
constexpr std::size_t kBytes = std::size_t{kWidth} * kHeight * 4;

// A memory DC over a bottom-up 32-bit DIB section, as the canvas's back buffer is made.
struct Buffer {
  Buffer() {
    dc = gdi::CreateCompatibleDC(0);
    gdi::BITMAPINFO bi{};
    bi.bmiHeader.biWidth = kWidth;
    bi.bmiHeader.biHeight = kHeight;
    bi.bmiHeader.biBitCount = 32;
    bitmap = gdi::CreateDIBSection(dc, &bi, gdi::DIB_PAL_COLORS, &bits);
    // The DC's former bitmap is kept because the destructor has to put it back before it can
    // delete this one.
    old = gdi::SelectObject(dc, bitmap);
  }
  // The order matters: by GDI's rules a bitmap still selected into a DC cannot be deleted, so it
  // is deselected first and deleted last.
  ~Buffer() {
    gdi::SelectObject(dc, old);
    gdi::DeleteDC(dc);
    gdi::DeleteObject(bitmap);
  }
  gdi::HDC dc = 0;
  gdi::HBITMAP bitmap = 0;
  gdi::HGDIOBJ old = 0;
  void* bits = nullptr;
};

// Built on first use and shared by the benchmarks here, so both pixels and selected objects
// outlast a single benchmark. Whoever selects a pen or brush into this DC must restore the old one
// before returning, or the next benchmark draws with it.
Buffer& BackBuffer() {
  static Buffer b;
  return b;
}
// A second buffer of the same size, so that the copy benchmark reads and writes different memory.
Buffer& Window() {
  static Buffer b;
  return b;
}

// Runs `op` per iteration, timing it alone (manual time) and a memcpy of the buffer
// after it, and reports their ratio.
template <class Op>
void Measure(benchmark::State& state, std::int64_t items, Op op) {
  // Being static in a template, this is one buffer for each type of `op`. The vector zero-fills
  // it, so its pages are already touched before the first timed copy.
  static std::vector<std::uint8_t> yardstick(kBytes);
  Buffer& b = BackBuffer();
  double op_seconds = 0, copy_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    op();
    // Makes the compiler treat memory as read and written here, so the work of `op` cannot be
    // dropped or moved past the clock reading. The call after the memcpy does the same for a copy
    // whose result nobody reads.
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    std::memcpy(yardstick.data(), b.bits, kBytes);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    op_seconds += s;
    copy_seconds += std::chrono::duration<double>(t2 - t1).count();
    // Only the time of `op` goes to the library, so each registration needs UseManualTime();
    // without it the reported time would include the memcpy.
    state.SetIterationTime(s);
  }
  // A ratio of sums, not a mean of ratios: operations of 3 and 5 ms beside copies of 2 and 2 ms
  // give 8 / 4 = 2.
  state.counters["x_memcpy"] = op_seconds / copy_seconds;
  state.SetItemsProcessed(state.iterations() * items);
}

void BM_GdiMemcpy(benchmark::State& state) {
  static std::vector<std::uint8_t> target(kBytes);
  // Both sides of the ratio are the same copy, so x_memcpy should come out near 1; its distance
  // from 1 shows the noise in the other ratios.
  Measure(state, 1, [&] { std::memcpy(target.data(), BackBuffer().bits, kBytes); });
}
BENCHMARK(BM_GdiMemcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GdiClear(benchmark::State& state) {
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(gdi::RGB(255, 255, 255));
  // The right and bottom edges of a GDI rectangle are exclusive, so these values reach column 1919
  // and row 1079.
  const gdi::RECT all{0, 0, kWidth, kHeight};
  Measure(state, 1, [&] { gdi::FillRect(BackBuffer().dc, &all, brush); });
  gdi::DeleteObject(brush);
}
BENCHMARK(BM_GdiClear)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GdiCopy(benchmark::State& state) {
  Measure(state, 1, [&] {
    gdi::BitBlt(Window().dc, 0, 0, kWidth, kHeight, BackBuffer().dc, 0, 0, gdi::SRCCOPY);
  });
}
BENCHMARK(BM_GdiCopy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GdiShortLines(benchmark::State& state) {
  constexpr int kLines = 1000000;
  // The fixed seed gives the same lines each time the library calls this function while it settles
  // the iteration count.
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1), d(-12, 12);
  std::vector<gdi::POINT> ends(2 * kLines);
  for (int i = 0; i < kLines; ++i) {
    ends[2 * i] = gdi::POINT{x(rng), y(rng)};
    // Line i occupies entries 2i and 2i + 1. Only the start is sure to lie in the buffer: x = 5
    // with an offset of -12 ends at -7, so some lines need clipping.
    ends[2 * i + 1] = gdi::POINT{ends[2 * i].x + d(rng), ends[2 * i].y + d(rng)};
  }
  const gdi::HDC dc = BackBuffer().dc;
  const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::RGB(200, 30, 30));
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, pen);
  Measure(state, kLines, [&] {
    for (int i = 0; i < kLines; ++i) {
      gdi::MoveToEx(dc, ends[2 * i].x, ends[2 * i].y, nullptr);
      gdi::LineTo(dc, ends[2 * i + 1].x, ends[2 * i + 1].y);
    }
  });
  // The shared DC gets its old pen back first, since a selected pen must not be deleted.
  gdi::SelectObject(dc, old);
  gdi::DeleteObject(pen);
}
BENCHMARK(BM_GdiShortLines)->UseManualTime()->Unit(benchmark::kMillisecond);

// Three corners, each within 16 pixels of a random centre on both axes, so a triangle's box is at
// most 32 by 32. The fixed seed gives the filled, outlined and gradient benchmarks identical
// shapes, which makes their times comparable.
std::vector<gdi::POINT> Triangles(int count) {
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1), d(-16, 16);
  std::vector<gdi::POINT> pts(3 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const gdi::POINT c{x(rng), y(rng)};
    for (int k = 0; k < 3; ++k) pts[3 * i + k] = gdi::POINT{c.x + d(rng), c.y + d(rng)};
  }
  return pts;
}

void BM_GdiFilledTriangles(benchmark::State& state) {
  constexpr int kTriangles = 100000;
  const auto pts = Triangles(kTriangles);
  const gdi::HDC dc = BackBuffer().dc;
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(gdi::RGB(30, 120, 200));
  const gdi::HGDIOBJ old_brush = gdi::SelectObject(dc, brush);
  // With the null pen Polygon fills without drawing an outline. It is a stock object, so it is not
  // deleted below.
  const gdi::HGDIOBJ old_pen = gdi::SelectObject(dc, gdi::GetStockObject(gdi::NULL_PEN));
  Measure(state, kTriangles, [&] {
    for (int i = 0; i < kTriangles; ++i) gdi::Polygon(dc, &pts[3 * static_cast<std::size_t>(i)], 3);
  });
  gdi::SelectObject(dc, old_pen);
  gdi::SelectObject(dc, old_brush);
  gdi::DeleteObject(brush);
}
BENCHMARK(BM_GdiFilledTriangles)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GdiOutlinedTriangles(benchmark::State& state) {
  constexpr int kTriangles = 100000;
  const auto pts = Triangles(kTriangles);
  const gdi::HDC dc = BackBuffer().dc;
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(gdi::RGB(30, 120, 200));
  // No pen is selected here, so Polygon also strokes the edges with the DC's current pen; the gap
  // to BM_GdiFilledTriangles is the cost of the outlines.
  const gdi::HGDIOBJ old_brush = gdi::SelectObject(dc, brush);
  Measure(state, kTriangles, [&] {
    for (int i = 0; i < kTriangles; ++i) gdi::Polygon(dc, &pts[3 * static_cast<std::size_t>(i)], 3);
  });
  gdi::SelectObject(dc, old_brush);
  gdi::DeleteObject(brush);
}
BENCHMARK(BM_GdiOutlinedTriangles)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GdiGradientTriangles(benchmark::State& state) {
  constexpr int kTriangles = 100000;
  const auto pts = Triangles(kTriangles);
  std::vector<gdi::TRIVERTEX> v(pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) {
    v[i].x = pts[i].x;
    v[i].y = pts[i].y;
    // Channels are 16 bits wide with the 8-bit colour in the high byte: for i = 3, 291 % 256 = 35,
    // stored as 35 << 8 = 8960.
    v[i].Red = static_cast<std::uint16_t>((i * 97 % 256) << 8);
    v[i].Green = static_cast<std::uint16_t>((i * 31 % 256) << 8);
    v[i].Blue = static_cast<std::uint16_t>((i * 7 % 256) << 8);
  }
  // The indices count from the vertex pointer passed to GradientFill, which advances by three, so
  // one triple serves every triangle.
  const gdi::GRADIENT_TRIANGLE tri{0, 1, 2};
  const gdi::HDC dc = BackBuffer().dc;
  Measure(state, kTriangles, [&] {
    for (int i = 0; i < kTriangles; ++i) {
      gdi::GradientFill(dc, &v[3 * static_cast<std::size_t>(i)], 3, &tri, 1,
                        gdi::GRADIENT_FILL_TRIANGLE);
    }
  });
}
BENCHMARK(BM_GdiGradientTriangles)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace gdi_bench
