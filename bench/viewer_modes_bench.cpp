// The software 3D viewer drawing TINs of 10k, 100k and 1M triangles into 800 x 600 and
// 1920 x 1080 picture boxes in each render mode. Reported as frames per second ("fps")
// and, beside a yardstick measured in the same run, as "x_sort" = frame time / time to
// std::sort as many doubles as the scene has triangles. The aim: a 100k-triangle TIN
// flat-shaded at 30 frames per second or more on one core.

#include <benchmark/benchmark.h>

#include "bench/yardstick.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>

#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/texture_mapper.h"
#include "platform/host_objects.h"

namespace viewer_modes_bench {

namespace {

using mdv::drawing::Daviv3I;
using mdv::drawing::TexturePicture;
using mdv::drawing::TriangleTexture;

constexpr std::int32_t kColour = 0x3C8C50;

// A small texture made in memory: no image file to load.
class GridTexture : public TexturePicture {
 public:
  std::int32_t Handle() const override { return 1; }
  std::shared_ptr<TriangleTexture> MakeTexture() const override {
    auto t = std::make_shared<mdv::drawing::clsTexture>();
    t->InitTextureBuffer(64, 64);
    return t;
  }
};

// Vertices per side of a grid whose 2 (side - 1)^2 triangles come nearest `triangles`.
int SideFor(std::int64_t triangles) {
  return static_cast<int>(std::lround(std::sqrt(static_cast<double>(triangles) / 2.0))) + 1;
}

// Rolling hills on a jittered grid, every triangle textured when `textured`.
void BuildTin(Daviv3I& viewer, int side, bool textured) {
  viewer.ClearScene();
  const std::int32_t obj = viewer.NewObject();
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      viewer.AddVertex(obj, i + jitter(rng), j + jitter(rng),
                       side * 0.3 + side * 0.04 * std::sin(i / 11.0) * std::cos(j / 7.0) +
                           side * 0.015 * std::sin((i + j) / 5.0));
    }
  }
  const std::shared_ptr<TexturePicture> texture =
      textured ? std::make_shared<GridTexture>() : nullptr;
  auto add = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
    const std::int32_t p = viewer.NewPoly(obj, kColour, texture);
    viewer.AddPolyVert(obj, p, a, 0, 0);
    viewer.AddPolyVert(obj, p, b, 1, 0);
    viewer.AddPolyVert(obj, p, c, 0, 1);
  };
  for (int j = 0; j + 1 < side; ++j) {
    for (int i = 0; i + 1 < side; ++i) {
      const std::int32_t k = j * side + i + 1;
      add(k, k + side, k + 1);
      add(k + 1, k + side, k + side + 1);
    }
  }
  viewer.NormalizeScene();
}

// One viewer kept across benchmarks: the scene is rebuilt only when the size or the
// texturing changes, so the 1M-triangle scene is built twice, not eight times.
struct SceneCache {
  Daviv3I viewer;
  int side = 0;
  bool textured = false;
};

SceneCache& Cache() {
  static SceneCache cache;
  return cache;
}

void BM_ViewerMode(benchmark::State& state) {
  const std::int64_t wanted = state.range(0);
  const int width = static_cast<int>(state.range(1));
  const int height = static_cast<int>(state.range(2));
  const auto mode = static_cast<std::int32_t>(state.range(3));
  const bool textured = mode == mdv::drawing::kRenderTextured;
  SceneCache& cache = Cache();
  const int side = SideFor(wanted);
  Daviv3I& viewer = cache.viewer;
  if (cache.side != side || cache.textured != textured) {
    BuildTin(viewer, side, textured);
    cache.side = side;
    cache.textured = textured;
  }
  viewer.Init(std::make_shared<mdv::platform::HeadlessPictureBox>(width, height));
  viewer.Resize();
  viewer.AutoCenter();
  viewer.RenderMode = mode;
  for (auto _ : state) viewer.DrawScene();
  const auto triangles = static_cast<std::size_t>(2) * (side - 1) * (side - 1);
  const double sort = mdv::bench::SortSeconds(triangles);
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["x_sort"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * sort,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["sort_ms"] = sort * 1e3;
}

void ModeArgs(benchmark::internal::Benchmark* b) {
  for (const std::int64_t triangles : {10'000, 100'000, 1'000'000}) {
    for (const auto& size : {std::pair<int, int>{800, 600}, std::pair<int, int>{1920, 1080}}) {
      for (const std::int64_t mode :
           {mdv::drawing::kRenderWireframe, mdv::drawing::kRenderFlat,
            mdv::drawing::kRenderGradient}) {
        b->Args({triangles, size.first, size.second, mode});
      }
    }
  }
  // Textured last: the scene is rebuilt with textures once per size.
  for (const std::int64_t triangles : {10'000, 100'000, 1'000'000}) {
    for (const auto& size : {std::pair<int, int>{800, 600}, std::pair<int, int>{1920, 1080}}) {
      b->Args({triangles, size.first, size.second, mdv::drawing::kRenderTextured});
    }
  }
  b->ArgNames({"triangles", "width", "height", "mode"});
}
BENCHMARK(BM_ViewerMode)->Apply(ModeArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace viewer_modes_bench
