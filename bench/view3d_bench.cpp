// The drawing window's two 3D views on a site of about a million triangles at a
// national-grid origin, coloured by elevation (1,280 colours), headless.
//
// BM_View3DPush/708: the command 7870 pushing the active TIN (708 x 708 points, 999,698
// triangles) into the scene view; "push_ms" the push, "faces" the triangles that reached
// the scene, "tri_ms" our triangulation of 500,000 random points measured in the same
// run, "push_per_tri" the ratio.
// BM_View3DFrame: see there.
// BM_PreviewFrame/708/1 (also /224 for 50,176 points; /0 in wireframe, the preview's
// first mode): the preview at 1280 x 960 drawn flat from above; "send_ms" the Send3D that builds it, "frame_ms" a frame
// (DrawScene, the median), "frame_per_tri" the frame's ratio to the triangulation,
// "coverage" the part of the whole TIN's footprint the preview covers (flat). Beside it, frame
// for frame, the preview as it was (every k-th triangle, about 20,000): "sieve_frame_ms"
// and "frame_per_sieve", the median of the frame-by-frame ratios; likewise the regular grid
// of the preview's budget (the preview before it was thinned): "grid_send_ms" its
// building, "send_per_grid", "grid_frame_ms" and "frame_per_grid".

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "bench/tin_yardstick.h"
#include "drawing/canvas/daviv3i.h"
#include "platform/command_bars.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/preview3d.h"
#include "program/drawing_window/preview_surface.h"
#include "program/drawing_window/tests/site_tin.h"
#include "program/drawing_window/view3d.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/string_table.h"
#include "scene3d/d3d_util.h"
#include "scene3d/device/device.h"
#include "scene3d/engine/dx8_engine.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace view3d_bench {

namespace {

using namespace mdv;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Our triangulation of 500,000 random points (about a million triangles), once a run.
double TriangulationMs() {
  static const double ms = [] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0, 1400);
    terrain::PointList pts;
    for (int k = 0; k < 500000; ++k) {
      const double x = u(rng), y = u(rng);
      pts.AddVertex(drawing_window::site_tin::kNationalE + x, drawing_window::site_tin::kNationalN + y,
                    drawing_window::site_tin::Elevation(x / 1400, y / 1400));
    }
    double seconds = 0;
    bench::Triangulate(pts, &seconds);
    return seconds * 1000;
  }();
  return ms;
}

struct Window {
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host;
  platform::ScopedHost scoped{host};
  platform::CommandBars bars;
  platform::HeadlessPictureBox px{1280, 960};
  std::shared_ptr<platform::HeadlessPictureBox> p3d = std::make_shared<platform::HeadlessPictureBox>(1280, 960);
  std::unique_ptr<drawing_window::GrafWindow> graf;
  std::shared_ptr<terrain::TriangleMesh> tin;

  explicit Window(int side) {
    store.Save(program::kAppKey, "10457", "DxEnable", "1");
    drawing_window::SetCommandLine("");
    graf = std::make_unique<drawing_window::GrafWindow>();
    graf->PX.Surface(&px);
    graf->P3D.Surface(p3d.get());
    graf->Load();
    graf->P3D.Visible(true);
    tin = drawing_window::site_tin::SiteTin(side, 2, drawing_window::site_tin::kNationalE,
                                            drawing_window::site_tin::kNationalN);
    graf->doc().SetTrColors(*tin);
    auto mesh = std::make_shared<workspace::Mesh>();
    mesh->Tr = tin;
    graf->doc().ActiveMesh = mesh;
  }
  ~Window() {
    graf.reset();
    scene3d::SetPresentWindow(px.hWnd(), nullptr);
    scene3d::Globals().g_dev.reset();
    program::ResetLayers();
  }
  void Execute(int id) {
    platform::CommandControl control(bars, platform::CommandType::kButton, id);
    graf->Doaction_Execute(control);
  }
};

std::vector<int> Inked(platform::HeadlessPictureBox& b) {
  const auto back = platform::gdi::GetPixel(b.hDC(), 0, 0);
  std::vector<int> at;
  for (int y = 0; y < b.PixelHeight(); ++y)
    for (int x = 0; x < b.PixelWidth(); ++x)
      if (platform::gdi::GetPixel(b.hDC(), x, y) != back) at.push_back(y * b.PixelWidth() + x);
  return at;
}

// BM_View3DFrame/708/1: a frame of the scene view (1280 x 960, solid) while the left
// button drags, each a mouse move of 4 pixels; /708/0 the still frame after the
// release; "frame_ms" the median of 12 frames.
void BM_View3DFrame(benchmark::State& state) {
  Window w(static_cast<int>(state.range(0)));
  w.Execute(7830);  // solid, as a client turns it
  w.Execute(7870);
  const bool drag = state.range(1) != 0;
  std::vector<double> ms;
  float x = 300;
  for (auto _ : state) {
    if (drag) w.graf->PX.MouseDown(1, 0, x, 480);
    for (int k = 0; k < 12; ++k) {
      const auto t0 = Clock::now();
      if (drag) {
        x += 4;
        w.graf->PX.MouseMove(1, 0, x, 480);
      } else {
        w.graf->view3d().Engine3D()->DrawScene();
      }
      ms.push_back(Ms(t0));
    }
    if (drag) w.graf->PX.MouseUp(1, 0, x, 480);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["frame_ms"] = ms[ms.size() / 2];
  state.counters["triangles"] = w.tin->TriangleCount();
}
BENCHMARK(BM_View3DFrame)->Args({708, 1})->Args({708, 0})->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_View3DPush(benchmark::State& state) {
  const double tri = TriangulationMs();
  Window w(static_cast<int>(state.range(0)));
  double push = 0;
  std::int64_t faces = 0;
  int runs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    w.Execute(7870);  // on: the push
    push += Ms(t0);
    ++runs;
    scene3d::Dx8Engine& e = *w.graf->view3d().Engine3D();
    faces = 0;
    for (int m = 1; m <= e.Mesh_Count(); ++m) faces += e.Mesh_GetObject(static_cast<std::int16_t>(m))->Mesh->GetNumFaces();
    w.Execute(7870);  // off again
  }
  state.counters["push_ms"] = push / runs;
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["triangles"] = w.tin->TriangleCount();
  state.counters["tri_ms"] = tri;
  state.counters["push_per_tri"] = push / runs / tri;
}
BENCHMARK(BM_View3DPush)->Arg(708)->Iterations(2)->Unit(benchmark::kMillisecond);

// The preview as it was, every k-th triangle of the TIN (k so that about 20,000 are
// kept), in a viewer of the same size drawn the same way.
void SendEveryKth(const terrain::TriangleMesh& tr, drawing::Daviv3I& v) {
  const std::int32_t n = tr.TriangleCount(), k = (n + 19999) / 20000;
  double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
  tr.GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
  const double cx = (xmin + xmax) / 2, cy = (ymin + ymax) / 2, cz = (zmin + zmax) / 2;
  const std::int32_t obj = v.NewObject();
  for (std::int32_t t = 1; t <= n; t += k) {
    double p[9];
    tr.GetTriangle(t, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    const std::int32_t poly = v.NewPoly(obj, tr.Color(t));
    for (int c = 0; c < 3; ++c) {
      v.AddVertex(obj, p[3 * c] - cx, p[3 * c + 1] - cy, p[3 * c + 2] - cz);
      v.AddPolyVert(obj, poly, v.GetVertexCount(obj));
    }
  }
  v.NormalizeScene();
  v.AutoCenter();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_PreviewFrame(benchmark::State& state) {
  const double tri = TriangulationMs();
  Window w(static_cast<int>(state.range(0)));
  drawing::Daviv3I& v = *w.graf->preview3d().Viewer();
  const auto mode = static_cast<std::int32_t>(state.range(1));
  v.RenderMode = mode;
  auto t0 = Clock::now();
  w.Execute(7840);  // Send3D
  const double send = Ms(t0);
  auto sieve_box = std::make_shared<platform::HeadlessPictureBox>(1280, 960);
  drawing::Daviv3I sieve;
  sieve.Init(sieve_box);
  sieve.Resize();
  sieve.RenderMode = mode;
  SendEveryKth(*w.tin, sieve);
  // The regular grid of the preview's budget, as the preview was sampled before it was
  // thinned.
  auto grid_box = std::make_shared<platform::HeadlessPictureBox>(1280, 960);
  drawing::Daviv3I grid;
  grid.Init(grid_box);
  grid.Resize();
  grid.RenderMode = mode;
  t0 = Clock::now();
  drawing_window::SendSampledTin(*w.tin, grid, 18000);
  const double grid_send = Ms(t0);
  for (drawing::Daviv3I* d : {&v, &sieve, &grid}) {
    d->RotAngleX(314);  // from above
    d->RotAngleY(0);
  }
  // Frame by frame in turn, each first in its turn, so that a drift of the machine's
  // speed falls on all.
  std::vector<double> frames, sieve_frames, grid_frames, ratios, grid_ratios;
  for (auto _ : state) {
    double ms[3];
    drawing::Daviv3I* const views[3] = {&v, &sieve, &grid};
    for (int k = 0; k < 3; ++k) {
      const int which = (k + static_cast<int>(frames.size())) % 3;
      t0 = Clock::now();
      views[which]->DrawScene();
      ms[which] = Ms(t0);
    }
    frames.push_back(ms[0]);
    sieve_frames.push_back(ms[1]);
    grid_frames.push_back(ms[2]);
    ratios.push_back(ms[0] / ms[1]);
    grid_ratios.push_back(ms[0] / ms[2]);
  }
  state.counters["send_ms"] = send;
  state.counters["grid_send_ms"] = grid_send;
  state.counters["send_per_grid"] = send / grid_send;
  state.counters["frame_ms"] = Median(frames);
  state.counters["sieve_frame_ms"] = Median(sieve_frames);
  state.counters["frame_per_sieve"] = Median(ratios);
  state.counters["grid_frame_ms"] = Median(grid_frames);
  state.counters["frame_per_grid"] = Median(grid_ratios);
  state.counters["grid_triangles"] = grid.SceneObjectAt(1).PolyCount();
  state.counters["tri_ms"] = tri;
  state.counters["frame_per_tri"] = Median(frames) / tri;
  state.counters["preview_triangles"] = v.SceneObjectAt(1).PolyCount();
  state.counters["sieve_triangles"] = sieve.SceneObjectAt(1).PolyCount();
  if (mode != drawing::kRenderFlat) return;
  // The whole TIN drawn the same way is the footprint.
  const std::vector<int> drawn = Inked(*w.p3d);
  auto box = std::make_shared<platform::HeadlessPictureBox>(1280, 960);
  drawing::Daviv3I whole;
  whole.Init(box);
  whole.Resize();
  whole.RenderMode = drawing::kRenderFlat;
  w.tin->InitQ3D(&whole);
  whole.RotAngleX(314);
  whole.RotAngleY(0);
  whole.DrawScene();
  const std::vector<int> footprint = Inked(*box);
  std::vector<int> both;
  std::set_intersection(footprint.begin(), footprint.end(), drawn.begin(), drawn.end(), std::back_inserter(both));
  state.counters["coverage"] = footprint.empty() ? 0 : static_cast<double>(both.size()) / static_cast<double>(footprint.size());
}
// BM_PreviewBuild/708 (999,698 triangles) and /1000 (1,996,002): Refresh 3D, the
// preview built from the whole TIN (thinned in tiles on four threads, then whole);
// "build_ms" its time, "build_cpu_ms" the processor time of all its threads, the means
// of the runs.
void BM_PreviewBuild(benchmark::State& state) {
  Window w(static_cast<int>(state.range(0)));
  double wall = 0, cpu = 0;
  int runs = 0;
  for (auto _ : state) {
    const std::clock_t c0 = std::clock();
    const auto t0 = Clock::now();
    w.Execute(7840);
    wall += Ms(t0);
    cpu += 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    ++runs;
  }
  state.counters["build_ms"] = wall / runs;
  state.counters["build_cpu_ms"] = cpu / runs;
  state.counters["triangles"] = w.tin->TriangleCount();
  state.counters["preview_triangles"] = w.graf->preview3d().Viewer()->SceneObjectAt(1).PolyCount();
}
BENCHMARK(BM_PreviewBuild)->Arg(708)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PreviewFrame)
    ->Args({224, drawing::kRenderFlat})
    ->Args({708, drawing::kRenderFlat})
    ->Args({224, drawing::kRenderWireframe})
    ->Args({708, drawing::kRenderWireframe})
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace view3d_bench
