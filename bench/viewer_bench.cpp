// The software 3D viewer on a 1M-vertex, ~2M-triangle TIN-like scene in a 1024 x 768
// picture box: a flat-shaded frame (transform, projection, depth sort, fill), and the
// scene built the way the terrain library builds it, by member name. Each is reported
// beside a yardstick measured in the same run: std::sort of as many doubles as the
// scene has triangles, as the counter "x_sort" = operation time / sort time.

#include <benchmark/benchmark.h>

#include "bench/yardstick.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/daviv3i.h"
#include "platform/host_objects.h"

namespace viewer_bench {

using mdv::bench::SortSeconds;

namespace {

using mdv::base::InvokeKind;
using mdv::base::Variant;
using mdv::drawing::Daviv3I;
using Clock = std::chrono::steady_clock;

constexpr int kSide = 1000;  // vertices per side: 1M vertices, 2 x 999^2 triangles
constexpr std::int32_t kColour = 0x3C8C50;

std::size_t TriangleCount() { return 2u * (kSide - 1) * (kSide - 1); }


// Rolling hills on a jittered grid, added through the late-bound members the terrain
// library calls (names looked up once, then invoked by id).
void BuildScene(Daviv3I& viewer) {
  mdv::base::Object& o = viewer;
  const int new_object = o.GetMemberId("NewObject");
  const int add_vertex = o.GetMemberId("AddVertex");
  const int new_poly = o.GetMemberId("NewPoly");
  const int add_poly_vert = o.GetMemberId("AddPolyVert");
  std::vector<Variant> none;
  const std::int32_t obj = o.Invoke(new_object, InvokeKind::Method, none).ToLong();
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  std::vector<Variant> args(4);
  for (int j = 0; j < kSide; ++j) {
    for (int i = 0; i < kSide; ++i) {
      args[0] = Variant(obj);
      args[1] = Variant(i + jitter(rng));
      args[2] = Variant(j + jitter(rng));
      args[3] = Variant(300 + 40 * std::sin(i / 61.0) * std::cos(j / 47.0) +
                        15 * std::sin((i + j) / 23.0));
      o.Invoke(add_vertex, InvokeKind::Method, args);
    }
  }
  std::vector<Variant> poly_args{Variant(obj), Variant(kColour)};
  std::vector<Variant> corner_args(3);
  auto add = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
    const Variant p = o.Invoke(new_poly, InvokeKind::Method, poly_args);
    for (const std::int32_t k : {a, b, c}) {
      corner_args[0] = Variant(obj);
      corner_args[1] = p;
      corner_args[2] = Variant(k);
      o.Invoke(add_poly_vert, InvokeKind::Method, corner_args);
    }
  };
  for (int j = 0; j + 1 < kSide; ++j) {
    for (int i = 0; i + 1 < kSide; ++i) {
      const std::int32_t k = j * kSide + i + 1;
      add(k, k + kSide, k + 1);
      add(k + 1, k + kSide, k + kSide + 1);
    }
  }
  viewer.NormalizeScene();
  viewer.AutoCenter();
}

void BM_ViewerSortYardstick(benchmark::State& state) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> keys(TriangleCount());
  for (double& k : keys) k = u(rng);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<double> copy = keys;
    state.ResumeTiming();
    std::sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_ViewerSortYardstick)->Unit(benchmark::kMillisecond);

void BM_DrawScene_Flat(benchmark::State& state) {
  auto box = std::make_shared<mdv::platform::HeadlessPictureBox>(1024, 768);
  Daviv3I viewer;
  viewer.Init(box);
  viewer.Resize();
  auto t0 = Clock::now();
  BuildScene(viewer);
  const double build = std::chrono::duration<double>(Clock::now() - t0).count();
  viewer.RenderMode = mdv::drawing::kRenderFlat;
  double seconds = 0;
  for (auto _ : state) {
    t0 = Clock::now();
    viewer.DrawScene();
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  const double sort = SortSeconds(TriangleCount());
  state.counters["triangles"] = static_cast<double>(TriangleCount());
  state.counters["x_sort"] = per_run / sort;
  state.counters["build_x_sort"] = build / sort;
  state.counters["sort_ms"] = sort * 1e3;
}
BENCHMARK(BM_DrawScene_Flat)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace viewer_bench
