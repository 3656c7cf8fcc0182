// Symbols at every point of a survey, as the drawing window redraws them: 10,000 points
// showing "Albero 9" (1,869 lines each, one late-bound dwLine call per line) on a real
// 1920 x 1080 canvas and on a canvas object that does nothing, beside a yardstick of
// the same number of direct virtual calls measured in the same run.
//   calls_per_s   late-bound calls a second
//   ns_per_call   the cost of one call
//   x_virtual     that cost over a direct virtual call's
//   ms            one redraw of the 10,000 points

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "drawing/canvas/plandrix.h"
#include "platform/host_objects.h"
#include "symbols/resource.h"

namespace symbols_bench {

namespace {

using Clock = std::chrono::steady_clock;
using mdv::base::Variant;

constexpr int kPoints = 10000;
constexpr double kLinesPerPoint = 1869;
constexpr double kWorld = 1000;

std::vector<std::pair<double, double>> Points() {
  std::mt19937_64 rng(20261214);
  std::uniform_real_distribution<double> u(0, kWorld);
  std::vector<std::pair<double, double>> pts(kPoints);
  for (auto& p : pts) p = {u(rng), u(rng)};
  return pts;
}

// A canvas that answers every drawing member and draws nothing.
class NoOpCanvas : public mdv::base::Object {
 public:
  int GetMemberId(std::string_view) const override { return 0; }
  Variant Invoke(int, mdv::base::InvokeKind, std::span<Variant> args) override {
    sink_ += args.size();
    return {};
  }
  std::size_t sink_ = 0;
};

// The yardstick: one direct virtual call per line.
struct LineSink {
  virtual ~LineSink() = default;
  virtual void Line(double x1, double y1, double x2, double y2, std::int32_t colour) = 0;
};
struct SumSink : LineSink {
  void Line(double x1, double y1, double x2, double y2, std::int32_t colour) override {
    sum += x1 + y1 + x2 + y2 + colour;
  }
  double sum = 0;
};

double VirtualCallSeconds() {
  static const double seconds = [] {
    std::unique_ptr<LineSink> sink = std::make_unique<SumSink>();
    benchmark::DoNotOptimize(sink);
    const auto n = static_cast<std::int64_t>(kLinesPerPoint * kPoints);
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
      const auto t0 = Clock::now();
      for (std::int64_t i = 0; i < n; ++i) {
        const double v = static_cast<double>(i & 1023);
        sink->Line(v, v + 1, v + 2, v + 3, 255);
      }
      best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    benchmark::DoNotOptimize(static_cast<SumSink&>(*sink).sum);
    return best / static_cast<double>(n);
  }();
  return seconds;
}

void Report(benchmark::State& state, double seconds) {
  const double per_redraw = seconds / static_cast<double>(state.iterations());
  const double per_call = per_redraw / (kLinesPerPoint * kPoints);
  state.counters["ms"] = per_redraw * 1e3;
  state.counters["calls_per_s"] = 1 / per_call;
  state.counters["ns_per_call"] = per_call * 1e9;
  state.counters["x_virtual"] = per_call / VirtualCallSeconds();
  state.counters["virtual_ns"] = VirtualCallSeconds() * 1e9;
}

void Redraw(benchmark::State& state, mdv::base::Object& canvas) {
  mdv::symbols::Resource res;  // the table of the data folder
  const auto pts = Points();
  const Variant tree("Albero 9");
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (const auto& [x, y] : pts) res.DrawSymbol(canvas, tree, x, y, 5, 0, 0x008000);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  Report(state, seconds);
}

void BM_SymbolRedrawNoOpCanvas(benchmark::State& state) {
  auto canvas = std::make_shared<NoOpCanvas>();
  Redraw(state, *canvas);
}
BENCHMARK(BM_SymbolRedrawNoOpCanvas)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SymbolRedrawFullHdCanvas(benchmark::State& state) {
  auto box = std::make_shared<mdv::platform::HeadlessPictureBox>(1920, 1080);
  auto canvas = std::make_shared<mdv::drawing::Plandrix>();
  canvas->Init(box);
  float v0 = 0, v1 = 0, v2 = 1920, v3 = 1080;
  canvas->SetBoxViewPort(v0, v1, v2, v3);
  double x0 = 0, y0 = 0, x1 = kWorld, y1 = kWorld;
  canvas->SetBoxWindow(x0, y0, x1, y1);
  canvas->SetViewPort();
  Redraw(state, *canvas);
}
BENCHMARK(BM_SymbolRedrawFullHdCanvas)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

}  // namespace symbols_bench
