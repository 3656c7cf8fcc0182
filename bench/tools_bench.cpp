// The mouse tools on a large project: 1M survey points and 10,000 polylines of 100
// vertices on an 800 x 600 box. A hover move with point information and the
// coordinates pane; a press of the select tool on empty ground, which asks every kind in
// turn; the line hit test beside its plain scan ("x_plain"); the rectangle selection of
// 100k points; their removal in one pass beside one at a time ("x_one_by_one", on a
// tenth of the project: the plain removal is quadratic); the delete command as a whole
// (undo snapshot off; its redraw included); the redraw with and without the marks of
// 100k selected points.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/redraw.h"
#include "program/drawing_window/selection.h"
#include "program/drawing_window/snapping.h"
#include "program/services/layers.h"
#include "terrain/model/point_list.h"

namespace tools_bench {

namespace {

using mdv::drawing_window::GrafWindow;
using mdv::terrain::PointList;

constexpr double kSide = 10000;

std::shared_ptr<PointList> SurveyPoints(int n, unsigned seed) {
  auto pt = std::make_shared<PointList>();
  pt->Model = mdv::terrain::tdPoint;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> at(0, kSide);
  for (int i = 0; i < n; ++i) pt->AddVertex(at(rng), at(rng), at(rng) / 100);
  return pt;
}

struct World {
  std::string dir = (std::filesystem::temp_directory_path() / ("mdv_tools_bench_" + std::to_string(::getpid()))).string();
  mdv::platform::MemorySettingsStore store;
  mdv::platform::ScopedSettings settings{store};
  mdv::platform::ScriptedHost host{(std::filesystem::create_directories(dir), dir)};
  mdv::platform::ScopedHost scoped{host};
  std::unique_ptr<GrafWindow> graf;

  World() {
    graf = std::make_unique<GrafWindow>();
    graf->OnStatus = [](std::int32_t, const std::string&, bool) {};
    graf->Load();
    mdv::program::ResetLayers();
    mdv::program::LoadDefaultLayers(nullptr);
    auto& d = graf->doc();
    auto& cad = *d.CAD;
    float v0 = 0, v1 = 0, v2 = 800, v3 = 600;
    cad.SetBoxViewPort(v0, v1, v2, v3);
    double w0 = 0, w1 = 0, w2 = kSide, w3 = kSide * 0.75;
    cad.SetBoxWindow(w0, w1, w2, w3);
    cad.SetViewPort();
    d.Panel().Value("UndoOn", mdv::base::Variant(false));
    d.Panel().Value("DinInfo", mdv::base::Variant(true));
    d.ActiveMesh->pt = SurveyPoints(1000000, 1);
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> at(0, kSide), step(-50, 50);
    for (int i = 0; i < 10000; ++i) {
      auto line = std::make_shared<PointList>();
      line->Model = mdv::terrain::tdPolyline;
      double x = at(rng), y = at(rng);
      for (int k = 0; k < 100; ++k) {
        line->AddVertex(x, y, 0);
        x += step(rng);
        y += step(rng);
      }
      d.DrawingObjects.emplace_back(line);
    }
    graf->Redraw();  // sets the hover tolerance
  }
  ~World() {
    graf.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

World& TheWorld() {
  static World w;
  return w;
}

void BM_MouseMoveWithPointInfo(benchmark::State& state) {
  GrafWindow& g = *TheWorld().graf;
  float x = 10;
  std::int64_t shown = 0;
  for (auto _ : state) {
    g.P_MouseMove(0, 0, x, 300);
    x = x > 790 ? 10 : x + 7;
    if (!g.HoverText.empty()) ++shown;
  }
  state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_MouseMoveWithPointInfo)->Unit(benchmark::kMicrosecond);

void BM_SelectPressOnEmptyGround(benchmark::State& state) {
  GrafWindow& g = *TheWorld().graf;
  // Below the drawing: no text, line, point, picture or triangle answers.
  const float y = g.doc().CAD->yToPix(-500);
  for (auto _ : state) {
    g.P_MouseDown(1, 0, 400, y);
    g.P_MouseUp(1, 0, 400, y);
  }
}
BENCHMARK(BM_SelectPressOnEmptyGround)->Unit(benchmark::kMillisecond);

void BM_FindLine(benchmark::State& state) {
  auto& objects = TheWorld().graf->doc().DrawingObjects;
  for (auto _ : state) benchmark::DoNotOptimize(mdv::drawing_window::FindLineHit(objects, 5000, -500, 37.5));
}
BENCHMARK(BM_FindLine)->Unit(benchmark::kMillisecond);

void BM_FindLine_x_plain(benchmark::State& state) {
  auto& objects = TheWorld().graf->doc().DrawingObjects;
  for (auto _ : state) benchmark::DoNotOptimize(mdv::drawing_window::PlainLineHit(objects, 5000, -500, 37.5));
}
BENCHMARK(BM_FindLine_x_plain)->Unit(benchmark::kMillisecond);

// A square holding a tenth of the points: 100k.
void SelectTenth(GrafWindow& g) {
  auto& cad = *g.doc().CAD;
  g.SelectByRect(cad.xToPix(0), cad.yToPix(0), cad.xToPix(3162.3), cad.yToPix(3162.3));
}

void BM_SelectByRect100k(benchmark::State& state) {
  GrafWindow& g = *TheWorld().graf;
  for (auto _ : state) {
    SelectTenth(g);
    state.PauseTiming();
    g.DeselectAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SelectByRect100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void Mark(PointList& pt, int every) {
  for (std::int32_t i = 1; i <= pt.Count(); i += every) pt.PointProperty(i, "Selected", mdv::base::Variant(true));
}

void BM_RemoveSelected100kOf1M(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto pt = SurveyPoints(1000000, 3);
    Mark(*pt, 10);
    state.ResumeTiming();
    benchmark::DoNotOptimize(mdv::drawing_window::RemoveSelectedPoints(*pt));
  }
}
BENCHMARK(BM_RemoveSelected100kOf1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RemoveSelected10kOf100k(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto pt = SurveyPoints(100000, 3);
    Mark(*pt, 10);
    state.ResumeTiming();
    benchmark::DoNotOptimize(mdv::drawing_window::RemoveSelectedPoints(*pt));
  }
}
BENCHMARK(BM_RemoveSelected10kOf100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RemoveSelected10kOf100k_x_one_by_one(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto pt = SurveyPoints(100000, 3);
    Mark(*pt, 10);
    state.ResumeTiming();
    benchmark::DoNotOptimize(mdv::drawing_window::RemoveSelectedPointsOneByOne(*pt));
  }
}
BENCHMARK(BM_RemoveSelected10kOf100k_x_one_by_one)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RedrawWithMarksOf100k(benchmark::State& state) {
  GrafWindow& g = *TheWorld().graf;
  SelectTenth(g);
  for (auto _ : state) g.Redraw();
  g.DeselectAll();
}
BENCHMARK(BM_RedrawWithMarksOf100k)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RedrawWithoutMarks(benchmark::State& state) {
  GrafWindow& g = *TheWorld().graf;
  for (auto _ : state) g.Redraw();
}
BENCHMARK(BM_RedrawWithoutMarks)->Unit(benchmark::kMillisecond)->Iterations(2);

// Last: it empties a tenth of the project.
void BM_DeleteSelection100k(benchmark::State& state) {
  GrafWindow& g = *TheWorld().graf;
  for (auto _ : state) {
    state.PauseTiming();
    g.CurrentSelection = {};
    SelectTenth(g);
    state.ResumeTiming();
    g.DeleteSelection();
  }
}
BENCHMARK(BM_DeleteSelection100k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

}  // namespace tools_bench
