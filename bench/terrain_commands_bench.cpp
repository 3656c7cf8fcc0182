// The terrain commands on large models, each beside a same-run yardstick. Run alone in
// a fresh process: mdv_bench --benchmark_filter=TerrainCommands
//  - IsoZonePaint: 50 bands of a TIN of about 2M triangles; yardstick: one cut of the
//    same TIN at one level (HorizontalSplitSimple), the least any band command does.
//  - Triangulate: 1M survey points through "ID_Triangolazione", command to redrawn view;
//    yardstick: the library's triangulator on the same points.
//  - RemoveExternalTriangles on a 2M-triangle TIN; beside it the one-by-one removal on
//    a 20k-triangle TIN ("x_one_by_one": it is quadratic).
//  - CheckDup listing 100k duplicates into the information window.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/info_table.h"
#include "program/commands/install.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace terrain_commands_bench {

namespace {

using mdv::base::Variant;
using mdv::drawing_window::GrafWindow;
using mdv::terrain::PointList;
using mdv::terrain::TriangleMesh;

// Edge of the survey square, also used for the view window. The hill centre at 5000 in Survey and
// the corners in Diamond are plain numbers, so a new size means changing those too.
constexpr double kSide = 10000;

// A hill on a tilt: n random points over the square.
std::shared_ptr<PointList> Survey(int n, unsigned seed) {
  auto pt = std::make_shared<PointList>();
  std::mt19937 rng(seed);
  // The generator is seeded by the caller, so a given n and seed repeat the same points from run
  // to run.
  std::uniform_real_distribution<double> at(0, kSide);
  for (int i = 0; i < n; ++i) {
    const double x = at(rng), y = at(rng);
    // At the centre this gives 200 + 50 + 80 = 330. At corner (0, 0) the exponent is -12.5, the
    // hill all but vanishes and z is about 200.
    const double z = 200 + 0.01 * x + 80 * std::exp(-((x - 5000) * (x - 5000) + (y - 5000) * (y - 5000)) / 4e6);
    pt->AddVertex(x, y, z);
  }
  return pt;
}

std::shared_ptr<TriangleMesh> Tin(int points) {
  const std::shared_ptr<PointList> pt = Survey(points, 7);
  mdv::terrain::Triangulator t;
  t.Initialise(*pt, nullptr);
  return std::shared_ptr<TriangleMesh>(t.GetTriangleMesh());
}

// The TIN of 1M points (about 2M triangles), made once.
const TriangleMesh& BigTin() {
  // Built on the first call. The benchmarks call this before their timed loops, so the build stays
  // out of the figures, and those that change the mesh work on clones.
  static const std::shared_ptr<TriangleMesh> tin = Tin(1000000);
  return *tin;
}

// Members are built in the order written: the store before the settings that wrap it, the folder
// name before the host that uses it. Keep that order when adding one.
struct World {
  std::string dir = (std::filesystem::temp_directory_path() /
                     ("mdv_terrain_commands_bench_" + std::to_string(::getpid())))
                        .string();
  mdv::platform::MemorySettingsStore store;
  mdv::platform::ScopedSettings settings{store};
  // The comma expression makes the folder first and then passes its name, so the folder exists by
  // the time the host is constructed.
  mdv::platform::ScriptedHost host{(std::filesystem::create_directories(dir), dir)};
  mdv::platform::ScopedHost scoped{host};
  std::unique_ptr<GrafWindow> graf;

  World() {
    graf = std::make_unique<GrafWindow>();
    graf->OnStatus = [](std::int32_t, const std::string&, bool) {};
    mdv::commands::InstallCommands(*graf);
    graf->Load();
    mdv::program::ResetLayers();
    mdv::program::LoadDefaultLayers(nullptr);
    auto& d = graf->doc();
    auto& cad = *d.CAD;
    float v0 = 0, v1 = 0, v2 = 800, v3 = 600;
    cad.SetBoxViewPort(v0, v1, v2, v3);
    // 10000 x 7500 has the 4:3 shape of the 800 x 600 box, 12.5 units to a pixel. The strip of the
    // survey above y = 7500 lies outside this window.
    double w0 = 0, w1 = 0, w2 = kSide, w3 = kSide * 0.75;
    cad.SetBoxWindow(w0, w1, w2, w3);
    cad.SetViewPort();
    d.Panel().Value("UndoOn", Variant(false));
    d.Panel().Value("exttri", Variant(false));
  }
  ~World() {
    // The window goes first, while the host and settings are still in place and before its folder
    // is deleted; left to the member destructors, it would go after the folder.
    graf.reset();
    mdv::program::ResetLayers();
    std::filesystem::remove_all(dir);
  }
  mdv::workspace::Document& doc() { return graf->doc(); }
};

void BM_TerrainCommandsIsoZonePaint50Bands(benchmark::State& state) {
  World w;
  const TriangleMesh& tin = BigTin();
  double x0, y0, z0, x1, y1, z1;
  tin.GetExtents(x0, y0, z0, x1, y1, z1);
  // The height range divided by 50 gives the 50 bands: heights from about 200 to 330 make a step
  // of about 2.6.
  w.doc().Panel().Value("lvlstepz", Variant((z1 - z0) / 50));
  w.doc().Panel().Value("lvlIsoZone", Variant(std::int32_t{0}));
  std::int32_t out = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh clone gives each run the uncut TIN and leaves the shared one unchanged. The copying
    // is done with the clock paused.
    w.doc().ActiveMesh->Tr = std::shared_ptr<TriangleMesh>(tin.Clone());
    state.ResumeTiming();
    w.graf->DoAction("ID_ISOZONE");
    out = w.doc().ActiveMesh->Tr->TriangleCount();
  }
  state.counters["triangles_in"] = tin.TriangleCount();
  state.counters["triangles_out"] = out;
}

void BM_TerrainCommandsIsoZoneYardstickOneCut(benchmark::State& state) {
  const TriangleMesh& tin = BigTin();
  double x0, y0, z0, x1, y1, z1;
  tin.GetExtents(x0, y0, z0, x1, y1, z1);
  std::unique_ptr<TriangleMesh> copy = tin.Clone();
  for (auto _ : state) {
    std::unique_ptr<TriangleMesh> lower, upper;
    // The cut is at mid-height, about 265 for this hill, so both halves get triangles. Freeing the
    // two halves at the end of the loop body is part of the time.
    copy->HorizontalSplitSimple((z0 + z1) / 2, lower, upper);
    benchmark::DoNotOptimize(lower.get());
  }
}

void BM_TerrainCommandsTriangulate1M(benchmark::State& state) {
  World w;
  // The same count and seed as the library yardstick, so both triangulate identical points.
  const std::shared_ptr<PointList> pt = Survey(1000000, 11);
  std::int32_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.doc().ActiveMesh->pt = pt;
    // An empty mesh, so that the count read after the command cannot come from an earlier run.
    w.doc().ActiveMesh->Tr = std::make_shared<TriangleMesh>();
    // Random points: a few pairs lie within the duplicate tolerance; go on with them.
    w.host.QueueMessageBox(mdv::platform::kMbResNo);
    state.ResumeTiming();
    w.graf->DoAction("ID_Triangolazione");
    triangles = w.doc().ActiveMesh->Tr->TriangleCount();
  }
  state.counters["triangles"] = triangles;
}

void BM_TerrainCommandsTriangulateYardstickLibrary1M(benchmark::State& state) {
  const std::shared_ptr<PointList> pt = Survey(1000000, 11);
  for (auto _ : state) {
    mdv::terrain::Triangulator t;
    t.Initialise(*pt, nullptr);
    std::unique_ptr<TriangleMesh> tin = t.GetTriangleMesh();
    benchmark::DoNotOptimize(tin.get());
  }
}

// The polygon: a diamond over the middle of the square.
std::shared_ptr<PointList> Diamond() {
  auto poly = std::make_shared<PointList>();
  poly->Model = mdv::terrain::tdPolygon;
  // The first corner is repeated to close the ring. The diagonals are 9000 long, so the diamond
  // covers 40.5 of the square's 100 million square units and well over half of the triangles lie
  // outside it.
  for (auto [x, y] : {std::pair{5000.0, 500.0}, {9500, 5000}, {5000, 9500}, {500, 5000}, {5000, 500}})
    poly->AddVertex(x, y, 0);
  return poly;
}

void BM_TerrainCommandsRemoveExternalTriangles2M(benchmark::State& state) {
  World w;
  const TriangleMesh& tin = BigTin();
  w.doc().DrawingObjects.emplace_back(Diamond());
  std::int32_t out = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.doc().ActiveMesh->Tr = std::shared_ptr<TriangleMesh>(tin.Clone());
    // Set again with the mesh, so a run does not depend on the selection the previous command
    // left.
    w.graf->CurrentSelection = mdv::drawing_window::SelectionRef{"pol", "obj", 1, 0};
    state.ResumeTiming();
    w.graf->DoAction("ID_DelExTri");
    out = w.doc().ActiveMesh->Tr->TriangleCount();
  }
  state.counters["triangles_in"] = tin.TriangleCount();
  state.counters["triangles_out"] = out;
}

void BM_TerrainCommandsRemoveExternalTriangles_x_one_by_one20k(benchmark::State& state) {
  static const std::shared_ptr<TriangleMesh> small = Tin(10000);
  const std::shared_ptr<PointList> poly = Diamond();
  double px0, py0, pz0, px1, py1, pz1;
  poly->GetExtents(px0, py0, pz0, px1, py1, pz1);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TriangleMesh> tr = small->Clone();
    state.ResumeTiming();
    std::int32_t k = 1;
    while (k <= tr->TriangleCount()) {
      double x0, y0, z0, x1, y1, z1;
      tr->GetTriangleExtents(k, x0, y0, z0, x1, y1, z1);
      // Cheap test first: a triangle whose box misses the polygon's box, such as one ending at x =
      // 480 when the polygon starts at 500, goes without a corner test.
      bool remove = x1 < px0 || x0 > px1 || y1 < py0 || y0 > py1;
      if (!remove) {
        double v[9];
        tr->GetTriangle(k, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
        // One corner inside is enough to keep a triangle. One that merely crosses the polygon with
        // its corners outside is removed.
        remove = !poly->IsPointInside(v[0], v[1]) && !poly->IsPointInside(v[3], v[4]) &&
                 !poly->IsPointInside(v[6], v[7]);
      }
      if (remove) {
        // k stays put, because after a removal another triangle, not yet tested, is expected under
        // the same number; stepping on would skip it.
        tr->RemoveTriangle(k);
      } else {
        ++k;
      }
    }
    // Once after the removals, and inside the timing.
    tr->Reindex();
  }
  state.counters["triangles_in"] = small->TriangleCount();
}

void BM_TerrainCommandsCheckDup100k(benchmark::State& state) {
  World w;
  // 100k pairs: every second point 1 mm from the one before.
  auto pt = std::make_shared<PointList>();
  for (int i = 0; i < 100000; ++i) {
    // 400 pairs to a row, 10 apart: i = 401 lands at (10, 10). Neighbouring pairs are far beyond
    // the 0.01 tolerance set below, so only the 0.001 twins count as duplicates.
    const double x = (i % 400) * 10.0, y = (i / 400) * 10.0;
    pt->AddVertex(x, y, 100);
    pt->AddVertex(x + 0.001, y, 100);
  }
  w.doc().ActiveMesh->pt = pt;
  w.doc().Panel().Value("pntDecTol", Variant(0.01));
  int rows = 0;
  for (auto _ : state) {
    // The answer and the form script are queued before the command that meets them, anew for each
    // run. The script reads the row count from the form itself, and its cast holds only for an
    // fDett.
    w.host.QueueMessageBox(mdv::platform::kMbResOk);
    w.host.QueueFormScript("fDett", [&rows](mdv::platform::Form& f) {
      rows = static_cast<mdv::commands::fDett&>(f).Flex.Rows();
    });
    w.graf->DoAction("ID_AnalizeDup");
  }
  state.counters["points"] = pt->Count();
  state.counters["rows"] = rows;
}

// A fixed single iteration keeps the library from repeating these long runs, so each time is one
// sample, not an average.
BENCHMARK(BM_TerrainCommandsIsoZonePaint50Bands)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TerrainCommandsIsoZoneYardstickOneCut)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TerrainCommandsTriangulate1M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TerrainCommandsTriangulateYardstickLibrary1M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TerrainCommandsRemoveExternalTriangles2M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TerrainCommandsRemoveExternalTriangles_x_one_by_one20k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TerrainCommandsCheckDup100k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

}  // namespace terrain_commands_bench
