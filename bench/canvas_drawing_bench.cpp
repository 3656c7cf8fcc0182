// The canvas primitives at the sizes a terrain drawing reaches, on a 1920 x 1080 view:
// a TIN of 100k filled and outlined triangles with 1,000 contours of 500 vertices,
// drawn directly and through display-list capture and replay; 200k anti-aliased lines;
// and DXF writing. Each figure is reported beside a memcpy of one full-HD back buffer
// (8 MB) measured in the same run: "x_memcpy" = time of one drawing / time of the
// memcpy, with the absolute "ms" next to it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/yardstick.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/exchange/dxf.h"
#include "platform/host_objects.h"

namespace canvas_drawing_bench {

namespace {

using Clock = std::chrono::steady_clock;
using mdv::drawing::DXF;
using mdv::drawing::Plandrix;
using mdv::platform::HeadlessPictureBox;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 4;

// World extents of the test data: a 2 km x 1.2 km sheet in map coordinates.
constexpr double kX0 = 500000, kY0 = 5000000, kW = 2000, kH = 1200;

double Yardstick() { return mdv::bench::MemcpySeconds(kFrameBytes); }

void Report(benchmark::State& state, double seconds) {
  const double per = seconds / static_cast<double>(state.iterations());
  state.counters["ms"] = per * 1e3;
  state.counters["x_memcpy"] = per / Yardstick();
  state.counters["memcpy_ms"] = Yardstick() * 1e3;
}

// A canvas on a full-HD picture box whose window maps the given world box.
struct View {
  View(double x0, double y0, double x1, double y1)
      : box(std::make_shared<HeadlessPictureBox>(kWidth, kHeight)) {
    canvas = std::make_shared<Plandrix>();
    canvas->Init(box);
    float v0 = 0, v1 = 0, v2 = kWidth, v3 = kHeight;
    canvas->SetBoxViewPort(v0, v1, v2, v3);
    canvas->SetBoxWindow(x0, y0, x1, y1);
    canvas->SetViewPort();
    canvas->BackColor(0xFFFFFF);
  }
  std::shared_ptr<HeadlessPictureBox> box;
  std::shared_ptr<Plandrix> canvas;
};

// A regular grid of jittered points split into 250 x 200 x 2 = 100k triangles, each a
// closed ring of four 1-based vertices; and 1,000 wavy contours of 500 vertices.
struct Terrain {
  static constexpr int kCols = 250, kRows = 200;
  std::vector<std::vector<double>> tri_x, tri_y;
  std::vector<std::int32_t> tri_color;
  std::vector<std::vector<double>> line_x, line_y;

  Terrain() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    const double dx = kW / kCols, dy = kH / kRows;
    std::vector<double> gx((kCols + 1) * (kRows + 1)), gy(gx.size());
    for (int r = 0; r <= kRows; ++r) {
      for (int c = 0; c <= kCols; ++c) {
        const bool inner = r > 0 && r < kRows && c > 0 && c < kCols;
        const std::size_t k = static_cast<std::size_t>(r * (kCols + 1) + c);
        gx[k] = kX0 + dx * (c + (inner ? jitter(rng) : 0));
        gy[k] = kY0 + dy * (r + (inner ? jitter(rng) : 0));
      }
    }
    auto add = [&](std::size_t a, std::size_t b, std::size_t c) {
      tri_x.push_back({0, gx[a], gx[b], gx[c], gx[a]});
      tri_y.push_back({0, gy[a], gy[b], gy[c], gy[a]});
      const auto shade = static_cast<std::int32_t>(60 + tri_color.size() % 180);
      tri_color.push_back(shade | (shade << 8) | (200 << 16));
    };
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        const auto k = static_cast<std::size_t>(r * (kCols + 1) + c);
        add(k, k + 1, k + kCols + 2);
        add(k, k + kCols + 2, k + kCols + 1);
      }
    }
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 1000; ++i) {
      std::vector<double> x(501), y(501);
      const double base = kY0 + kH * u(rng), phase = 6.28 * u(rng);
      for (int v = 1; v <= 500; ++v) {
        x[v] = kX0 + kW * (v - 1) / 499.0;
        y[v] = base + 40 * std::sin(phase + v * 0.05) + 5 * jitter(rng);
      }
      line_x.push_back(std::move(x));
      line_y.push_back(std::move(y));
    }
  }

  void Draw(Plandrix& canvas) {
    for (std::size_t i = 0; i < tri_x.size(); ++i) {
      canvas.dwPolyGon(tri_x[i], tri_y[i], 4, tri_color[i]);
    }
    for (std::size_t i = 0; i < line_x.size(); ++i) {
      canvas.dwPolyLine(line_x[i], line_y[i], 500, 0x000080);
    }
  }
};

Terrain& SharedTerrain() {
  static Terrain terrain;
  return terrain;
}

// (a) The TIN and contours drawn straight into the back buffer.
void BM_TinAndContoursDirect(benchmark::State& state) {
  Terrain& t = SharedTerrain();
  View view(kX0, kY0, kX0 + kW, kY0 + kH);
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    view.canvas->Cls();
    t.Draw(*view.canvas);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  Report(state, seconds);
}
BENCHMARK(BM_TinAndContoursDirect)->Unit(benchmark::kMillisecond);

// (b) The same under display-list capture: recording, then redrawing the list
// through Refresh as a host's repaint does.
void BM_TinAndContoursCaptureReplay(benchmark::State& state) {
  Terrain& t = SharedTerrain();
  View view(kX0, kY0, kX0 + kW, kY0 + kH);
  double capture = 0, replay = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    view.canvas->BufferState("StartCapture");
    t.Draw(*view.canvas);
    const auto t1 = Clock::now();
    view.canvas->Cls();
    view.canvas->Refresh();
    const auto t2 = Clock::now();
    view.canvas->BufferState("Stop");
    capture += std::chrono::duration<double>(t1 - t0).count();
    replay += std::chrono::duration<double>(t2 - t1).count();
  }
  Report(state, capture + replay);
  const double n = static_cast<double>(state.iterations());
  state.counters["capture_ms"] = capture / n * 1e3;
  state.counters["replay_ms"] = replay / n * 1e3;
  state.counters["replay_x_memcpy"] = replay / n / Yardstick();
}
BENCHMARK(BM_TinAndContoursCaptureReplay)->Unit(benchmark::kMillisecond);

// (c) 200k anti-aliased lines, lengths uniform in 20..60 pixels (mean 40), in every
// direction, over the whole view; world units are pixels.
void BM_AntialiasedLines(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> px(0, kWidth), py(0, kHeight), len(20, 60),
      angle(0, 6.283185307179586);
  std::vector<double> ends(4 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const double x = px(rng), y = py(rng), l = len(rng), a = angle(rng);
    ends[4 * i] = x;
    ends[4 * i + 1] = y;
    ends[4 * i + 2] = x + l * std::cos(a);
    ends[4 * i + 3] = y + l * std::sin(a);
  }
  View view(0, 0, kWidth, kHeight);
  view.canvas->Antialiasing(true);
  double seconds = 0;
  for (auto _ : state) {
    view.canvas->Cls();
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
      view.canvas->dwLine(ends[4 * i], ends[4 * i + 1], ends[4 * i + 2], ends[4 * i + 3],
                          static_cast<std::int32_t>(i * 2654435761u) & 0xFFFFFF);
    }
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  view.canvas->Antialiasing(false);
  Report(state, seconds);
  state.counters["lines_per_s"] =
      static_cast<double>(count) * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_AntialiasedLines)->Arg(200000)->Unit(benchmark::kMillisecond);

std::string TempDxf(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// (d) DXF writing: 200k LINE entities and 1,000 polylines of 500 vertices through the
// writer, then committed to disk; MB/s of the file's bytes over the writing time.
void BM_DxfWriter(benchmark::State& state) {
  Terrain& t = SharedTerrain();
  const std::string path = TempDxf("mdv_bench_writer.dxf");
  std::int64_t bytes = 0;
  double seconds = 0, commit = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    DXF dxf;
    dxf.OpenForOutput(path);
    dxf.WriteHeader(kX0, kY0, 0, kX0 + kW, kY0 + kH, 0);
    for (std::size_t i = 0; i < t.tri_x.size() * 2; ++i) {
      const auto& x = t.tri_x[i / 2];
      const auto& y = t.tri_y[i / 2];
      const std::size_t a = 1 + i % 2;
      dxf.WriteLine(x[a], y[a], 0, x[a + 1], y[a + 1], 0, std::nullopt,
                    static_cast<std::int32_t>(i % 255) + 1);
    }
    for (std::size_t i = 0; i < t.line_x.size(); ++i) {
      dxf.WritePolyLine_BEGIN(500, false, std::nullopt, 5);
      for (int v = 1; v <= 500; ++v) dxf.WritePolyLine_VERTEX(t.line_x[i][v], t.line_y[i][v], 0);
      dxf.WritePolyLine_END();
    }
    dxf.WriteEOF();
    const auto t1 = Clock::now();
    dxf.CloseFile();
    seconds += std::chrono::duration<double>(t1 - t0).count();
    commit += std::chrono::duration<double>(Clock::now() - t1).count();
    bytes += static_cast<std::int64_t>(std::filesystem::file_size(path));
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(bytes);
  Report(state, seconds);
  // The commit (temporary file, flush to disk, rename) is the disk's speed, not the
  // writer's: reported apart.
  state.counters["MB_per_s"] = static_cast<double>(bytes) / seconds / 1e6;
  state.counters["commit_ms"] = commit / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(BM_DxfWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

// (d) The same lines and contours through the canvas under DXF capture.
void BM_DxfCapture(benchmark::State& state) {
  Terrain& t = SharedTerrain();
  const std::string path = TempDxf("mdv_bench_capture.dxf");
  View view(kX0, kY0, kX0 + kW, kY0 + kH);
  std::int64_t bytes = 0;
  double seconds = 0, commit = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    view.canvas->DXF_CaptureOutput(true);
    DXF& dxf = *view.canvas->mDXF;
    dxf.OpenForOutput(path);
    dxf.WriteHeader(kX0, kY0, 0, kX0 + kW, kY0 + kH, 0);
    for (std::size_t i = 0; i < t.tri_x.size() * 2; ++i) {
      const auto& x = t.tri_x[i / 2];
      const auto& y = t.tri_y[i / 2];
      const std::size_t a = 1 + i % 2;
      view.canvas->dwLine(x[a], y[a], x[a + 1], y[a + 1], t.tri_color[i / 2]);
    }
    for (std::size_t i = 0; i < t.line_x.size(); ++i) {
      view.canvas->dwPolyLine(t.line_x[i], t.line_y[i], 500, 0x000080);
    }
    dxf.WriteEOF();
    const auto t1 = Clock::now();
    dxf.CloseFile();
    seconds += std::chrono::duration<double>(t1 - t0).count();
    commit += std::chrono::duration<double>(Clock::now() - t1).count();
    bytes += static_cast<std::int64_t>(std::filesystem::file_size(path));
  }
  view.canvas->DXF_CaptureOutput(false);
  std::filesystem::remove(path);
  state.SetBytesProcessed(bytes);
  Report(state, seconds);
  // The commit (temporary file, flush to disk, rename) is the disk's speed, not the
  // writer's: reported apart.
  state.counters["MB_per_s"] = static_cast<double>(bytes) / seconds / 1e6;
  state.counters["commit_ms"] = commit / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(BM_DxfCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace canvas_drawing_bench
