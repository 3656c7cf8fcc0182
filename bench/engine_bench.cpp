// The scene engine as the drawing window drives it: a TIN pushed triangle by triangle
// through the mesh builder in pieces of at most 31,902 indices (1M triangles, 95
// pieces), the pushed 100k TIN drawn at 1920 x 1080, and a 1M-triangle text TIN
// resampled by the land loader. Reported beside a sort of as many doubles.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/yardstick.h"
#include "platform/host_objects.h"
#include "scene3d/d3d_init.h"
#include "scene3d/d3d_util.h"
#include "scene3d/engine/dx8_engine.h"
#include "scene3d/engine/land.h"

namespace engine_bench {

namespace {

using namespace mdv::scene3d;

struct Started {
  // Declared before the engine because InitDevice receives its address: members are destroyed in
  // reverse order, so the box outlives the engine.
  mdv::platform::HeadlessPictureBox box;
  Dx8Engine engine;
  Started(int w, int h) : box(w, h) {
    box.ScaleMode(3);
    engine.InitDevice(&box, IM_Windowed);
    engine.Window_Resize();
    engine.SetCameraView(0, 300, -700);
  }
};

// A grid TIN of about `triangles` triangles pushed as the drawing window pushes one.
void Push(Dx8Engine& e, int triangles) {
  // Two triangles fill a cell and the root is cut to a whole number: 1,000,000 gives 707 cells a
  // side and 999,698 triangles.
  const int cells = static_cast<int>(std::sqrt(triangles / 2.0));
  // Empties the scene first, so repeated pushes don't pile up and the mesh count is that of one
  // push.
  e.ClearScene();
  const std::string frame = "F-" + e.GenerateHandle();
  const std::int16_t fid = e.newFrame(frame);
  e.xMesh.Init();
  // The last index used in the current piece; -1 makes the first triangle 0, 1, 2. Triangles don't
  // share vertices, so each adds three.
  int last = -1;
  // Hands the finished piece to the engine under a new name, gives it a material, then restarts
  // the builder. ResolveMesh must come before Init, and `last` must go back to -1 together with
  // the builder, or the next piece's indexes would not start at 0.
  auto flush = [&] {
    const std::string name = "M-" + e.GenerateHandle();
    const std::int16_t id = e.AddUserMesh(frame, name, e.xMesh.ResolveMesh(), fid);
    std::int32_t mat = 0;
    e.Mesh_AddMaterial(name, mat, 0x808080, 0x808080, 0, 1.0f, -1, id);
    e.xMesh.Init();
    last = -1;
  };
  const float s = 1000.0f / static_cast<float>(cells);
  auto h = [](float x, float z) { return 40 * std::sin(x / 90) * std::cos(z / 70); };
  for (int r = 0; r < cells; ++r)
    for (int c = 0; c < cells; ++c) {
      const float x0 = c * s - 500, z0 = r * s - 500, x1 = x0 + s, z1 = z0 + s;
      // Both triangles share the diagonal from (x0, z1) to (x1, z0) and run in the same direction,
      // so they face the same way.
      const float t[2][6] = {{x0, z0, x0, z1, x1, z0}, {x1, z0, x0, z1, x1, z1}};
      for (const auto& q : t) {
        for (int k = 0; k < 3; ++k) e.xMesh.AddVertex(q[2 * k], h(q[2 * k], q[2 * k + 1]), q[2 * k + 1], 0, 0, 0);
        e.xMesh.ConnectIndexes(static_cast<std::int16_t>(last + 1), static_cast<std::int16_t>(last + 2),
                               static_cast<std::int16_t>(last + 3));
        last += 3;
        // After n triangles `last` is 3n - 1, so the piece closes at n = 10,634 with `last` at
        // 31,901. This keeps the indexes within a signed 16-bit integer.
        if (last > 31899) flush();
      }
    }
  // Pushes the remainder: 94 full pieces hold 999,596 of the 999,698 triangles, leaving 102 for
  // the 95th.
  if (e.xMesh.vCount > 0) flush();
}

void BM_EnginePushTin(benchmark::State& state) {
  Started s(320, 240);
  for (auto _ : state) Push(s.engine, static_cast<int>(state.range(0)));
  state.counters["meshes"] = s.engine.Mesh_Count();
  // Rate and invert together give elapsed time / (sort time x iterations). Three iterations in 1.5
  // s against a 0.05 s sort give 10.
  state.counters["x_sort"] = benchmark::Counter(mdv::bench::SortSeconds(std::size_t(state.range(0))) *
                                                    state.iterations(),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EnginePushTin)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_EngineDrawPushedTin(benchmark::State& state) {
  Started s(1920, 1080);
  // Pushed once outside the loop, so only drawing is timed.
  Push(s.engine, static_cast<int>(state.range(0)));
  for (auto _ : state) s.engine.DrawScene();
  const double memcpy_s = mdv::bench::MemcpySeconds(std::size_t(1920) * 1080 * 4);
  state.counters["memcpy_ms"] = memcpy_s * 1000;
}
BENCHMARK(BM_EngineDrawPushedTin)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_EngineLoadLand(benchmark::State& state) {
  const int cells = static_cast<int>(std::sqrt(state.range(0) / 2.0));
  const std::string file =
      (std::filesystem::temp_directory_path() / ("mdv-land-bench-" + std::to_string(::getpid()))).string();
  {
    // The inner block closes the stream, flushing the file before the loader opens it.
    std::ofstream out(file);
    out << (cells + 1) * (cells + 1) << "\n";
    for (int r = 0; r <= cells; ++r)
      for (int c = 0; c <= cells; ++c)
        out << "p," << c * 3.0 << "," << r * 3.0 << "," << 10 * std::sin(c / 30.0) << "\n";
    out << 2 * cells * cells << "\n";
    for (int r = 0; r < cells; ++r)
      for (int c = 0; c < cells; ++c) {
        // Points are numbered from 1, row by row. With 707 cells a side, the first cell of the
        // second row has a = 709, b = 710, d = 1417 and e = 1418.
        const int a = r * (cells + 1) + c + 1, b = a + 1, d = a + cells + 1, e = d + 1;
        out << a << "," << d << "," << b << "\n" << b << "," << d << "," << e << "\n";
      }
  }
  MeshBuilder builder;
  for (auto _ : state) {
    // Each iteration gets a new loader but shares the builder. Reading and parsing the text are
    // part of the time.
    cLand land(builder);
    land.LoadLandAsMesh(file);
  }
  std::filesystem::remove(file);
  state.counters["x_sort"] = benchmark::Counter(mdv::bench::SortSeconds(std::size_t(state.range(0))) *
                                                    state.iterations(),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineLoadLand)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace engine_bench
