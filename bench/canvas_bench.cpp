// The fixed cost of every redraw of a 1920 x 1080 drawing view: clearing the back
// buffer, copying it to the window (Refresh), and both with the window's own clear as a
// host's redraw does them. Each is reported beside a memcpy of the same 8 MB buffer
// timed in the same iterations, as the counter "x_memcpy" = time of the operation / time
// of the memcpy.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/surface.h"
#include "platform/host_objects.h"

namespace canvas_bench {

namespace {

using Clock = std::chrono::steady_clock;
using mdv::drawing::Plandrix;
using mdv::platform::HeadlessPictureBox;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kBytes = std::size_t{kWidth} * kHeight * 4;

// A canvas bound to a full-HD picture box with a view applied.
struct View {
  View() : box(std::make_shared<HeadlessPictureBox>(kWidth, kHeight)) {
    canvas = std::make_shared<Plandrix>();
    canvas->Init(box);
    float v0 = 0, v1 = 0, v2 = kWidth, v3 = kHeight;
    canvas->SetBoxViewPort(v0, v1, v2, v3);
    double w0 = 500000, w1 = 5000000, w2 = 501920, w3 = 5001080;
    canvas->SetBoxWindow(w0, w1, w2, w3);
    canvas->SetViewPort();
    canvas->BackColor(0xFFFFFF);
  }
  std::shared_ptr<HeadlessPictureBox> box;
  std::shared_ptr<Plandrix> canvas;
};

// Times `op` and a memcpy of one buffer's bytes in every iteration.
template <class Op>
void RunBesideMemcpy(benchmark::State& state, Op op) {
  std::vector<std::uint8_t> from(kBytes, 0x5A), to(kBytes, 0);
  double seconds = 0;
  double memcpy_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    op();
    const auto t1 = Clock::now();
    std::memcpy(to.data(), from.data(), kBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    seconds += std::chrono::duration<double>(t1 - t0).count();
    memcpy_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["x_memcpy"] = seconds / memcpy_seconds;
  state.counters["memcpy_ms"] = memcpy_seconds / static_cast<double>(state.iterations()) * 1e3;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kBytes));
}

void BM_MemcpyYardstick(benchmark::State& state) {
  RunBesideMemcpy(state, [] {});
}
BENCHMARK(BM_MemcpyYardstick)->Unit(benchmark::kMillisecond);

// The back buffer alone filled with its background colour (SURFACE::Cls).
void BM_BackBufferCls(benchmark::State& state) {
  HeadlessPictureBox window(kWidth, kHeight);
  mdv::drawing::SURFACE buffer;
  buffer.Init(window.hDC(), kWidth, kHeight);
  buffer.BackColor(0xFFFFFF);
  RunBesideMemcpy(state, [&] { buffer.Cls(); });
}
BENCHMARK(BM_BackBufferCls)->Unit(benchmark::kMillisecond);

// Refresh: the whole back buffer copied to the window.
void BM_CanvasRefresh(benchmark::State& state) {
  View view;
  view.canvas->Cls();
  RunBesideMemcpy(state, [&] { view.canvas->Refresh(); });
}
BENCHMARK(BM_CanvasRefresh)->Unit(benchmark::kMillisecond);

// A redraw without drawing: Cls (window and back buffer) then Refresh.
void BM_CanvasClsRefresh(benchmark::State& state) {
  View view;
  RunBesideMemcpy(state, [&] {
    view.canvas->Cls();
    view.canvas->Refresh();
  });
}
BENCHMARK(BM_CanvasClsRefresh)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace canvas_bench
