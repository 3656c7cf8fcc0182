// The scene device on a terrain: a TIN in 10 meshes, one directional light, Gouraud,
// depth on, 1920 x 1080, clear and present included, on one thread. Reported beside a
// memcpy of the frame measured in the same run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/yardstick.h"
#include "platform/host_objects.h"
#include "scene3d/device/device.h"
#include "scene3d/frame.h"
#include "scene3d/mesh.h"
#include "scene3d/pick.h"
#include "scene3d/tests/terrain_fixture.h"

namespace scene3d_bench {

namespace {

using namespace mdv::scene3d;

// Times drawing and picking on generated terrain, with the setup kept outside the timed loops.
// Both drawing benchmarks go through one routine that sets the device state once, then repeats
// clear, draw and present; a flag adds the effects. The picking benchmark draws nothing: it sets
// only the projection and view matrices and picks against a frame holding one mesh.
constexpr int kW = 1920, kH = 1080;

void Frame(benchmark::State& state, bool effects) {
  const int triangles = static_cast<int>(state.range(0));
  const auto meshes = test::Terrain(triangles, 10);
  mdv::platform::HeadlessPictureBox box(kW, kH);
  D3DPRESENT_PARAMETERS pp;
  pp.hDeviceWindow = box.hWnd();
  // Registered by address, so it is unregistered after the loop, before the local box is
  // destroyed.
  SetPresentWindow(box.hWnd(), &box);
  Direct3DDevice8 dev(pp, kW, kH);
  dev.SetTransform(D3DTS_PROJECTION,
                   D3DXMatrixPerspectiveFovLH(3.1415f / 4, float(kH) / kW, 1, 3000));
  dev.SetTransform(D3DTS_VIEW, D3DXMatrixLookAtLH({0, 420, -520}, {0, 0, -40}, {0, 1, 0}));
  dev.SetRenderState(D3DRS_AMBIENT, 0x10101010u);
  D3DLIGHT8 sun;
  sun.Direction = {0.3f, -1, 0.4f};
  dev.SetLight(0, sun);
  dev.LightEnable(0, true);
  D3DMATERIAL8 m;
  // The effects case lowers alpha to 0.7, which gives blending a translucent surface.
  m.Diffuse = {0.6f, 0.7f, 0.4f, effects ? 0.7f : 1.0f};
  m.Ambient = {1, 1, 1, 1};
  dev.SetMaterial(m);
  if (effects) test::TextureFogAndBlend(dev);
  for (auto _ : state) {
    // Depth goes back to 1, the far end, every frame; otherwise triangles would be tested against
    // the depths of the previous frame.
    dev.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040u, 1, 0);
    dev.BeginScene();
    for (const auto& mesh : meshes) dev.DrawSubset(*mesh, 0);
    dev.EndScene();
    dev.Present();
  }
  SetPresentWindow(box.hWnd(), nullptr);
  const double memcpy_s = mdv::bench::MemcpySeconds(std::size_t(kW) * kH * 4);
  // Rate divides by the elapsed time and invert flips it, giving time per frame over memcpy time:
  // 100 frames in 2 s with a 1 ms copy make 0.1 / 2 = 0.05, shown as 20.
  state.counters["x_memcpy"] = benchmark::Counter(
      memcpy_s * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["memcpy_ms"] = memcpy_s * 1000;
}

void BM_SceneTerrainGouraud(benchmark::State& state) { Frame(state, false); }
void BM_SceneTerrainTexturedFoggedBlended(benchmark::State& state) { Frame(state, true); }

BENCHMARK(BM_SceneTerrainGouraud)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneTerrainTexturedFoggedBlended)
    ->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);

// A pixel over a 1M-face terrain in one frame.
void BM_ScenePickMillionFaces(benchmark::State& state) {
  auto meshes = test::Terrain(1000000, 1);
  auto root = std::make_shared<CD3DFrame>();
  root->AddD3DXMesh(meshes[0]);
  // Nothing is presented here, so default parameters without a window are enough.
  Direct3DDevice8 dev(D3DPRESENT_PARAMETERS{}, kW, kH);
  dev.SetTransform(D3DTS_PROJECTION,
                   D3DXMatrixPerspectiveFovLH(3.1415f / 4, float(kH) / kW, 1, 3000));
  dev.SetTransform(D3DTS_VIEW, D3DXMatrixLookAtLH({0, 420, -520}, {0, 0, -40}, {0, 1, 0}));
  for (auto _ : state) {
    // A new pick each time, so no iteration starts with earlier hits.
    CD3DPick pick;
    pick.ViewportPick(dev, *root, kW / 2.0f, kH / 2.0f);
    benchmark::DoNotOptimize(pick.FindNearest());
  }
  state.counters["faces"] = static_cast<double>(meshes[0]->GetNumFaces());
}
BENCHMARK(BM_ScenePickMillionFaces)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace scene3d_bench
