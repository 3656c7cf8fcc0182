// The drawing window's whole Redraw of a large project at 1920 x 1080: 1M survey points,
// a grid TIN of 2M triangles, 100 contour levels, 1,000 drawing objects (500 polylines,
// 500 texts), legend and scales on. Arg: "TriPaint" (0 outlines, 1 fills, 2 both: the
// program's default).
//
// Every figure is processor time of the drawing thread (one core), so the machine's other
// load does not count. Counters: "cold_ms" is the first redraw of the process (run one benchmark per process,
// --benchmark_filter=BM_Redraw/0, for the fresh-process figure), "ms" the mean of the
// later ones. The split, each part timed alone on the same canvas: "tin_ms" (the TIN as
// the redraw draws it; "tin_by_name_ms" the TIN's own Draw through the canvas's names), "points_ms" (the survey points, of which "point_props_ms" is reading each
// point's layer and type properties), "objects_ms", "contours_ms", "legend_scale_ms" and
// "copy_ms" (clearing the back buffer and copying it to the window); "without_tin_ms" is
// the whole redraw with the TIN hidden. "memcpy_ms" is a
// plain copy of the 1920 x 1080 back buffer measured in the same run.
//
// BM_RedrawDxf: the same redraw under DXF capture, as the export runs it; "MB_per_s" of
// the file's bytes over the redraw's time (the writer alone reaches about 200 MB/s).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ctime>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "bench/yardstick.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/exchange/dxf.h"
#include "platform/host_objects.h"
#include "program/drawing_window/redraw.h"
#include "program/services/layers.h"
#include "program/workspace/document.h"
#include "program/workspace/tests/grid_tin.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace redraw_bench {

namespace {

using mdv::base::Variant;
using mdv::drawing_window::GrafRedraw;
using mdv::workspace::Document;

constexpr int kSide = 1001;  // 1,002,001 points, 2,000,000 triangles
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kX0 = 500000, kY0 = 5000000;

double Height(int i, int j) {
  return 150 + 40 * std::sin(i / 97.0) * std::cos(j / 131.0) + 8 * std::sin((i + j) / 23.0);
}

struct Project {
  Project() {
    mdv::program::ResetLayers();
    mdv::program::LoadDefaultLayers(nullptr);
    doc = std::make_unique<Document>(box);
    mdv::workspace::Mesh& m = *doc->ActiveMesh;
    auto& tr = *m.Tr;
    mdv::workspace::FillGridTin(m, kSide, kX0, kY0, Height);
    for (int n = 1; n <= m.pt->Count(); ++n)
      m.pt->PointProperty(n, "LayerVisible", Variant(std::int16_t{1}));
    redraw = std::make_unique<GrafRedraw>(*doc);
    redraw->Attach();
    redraw->SetTrColors(tr);
    m.InterpolateCurveLevel(80.0 / 100, 110);
    for (int k = 0; k < 500; ++k) {
      auto line = std::make_shared<mdv::terrain::PointList>();
      line->Model = mdv::terrain::tdPolyline;
      line->ClassProperty("LayerVisible", Variant(std::int16_t{1}));
      for (int p = 0; p < 10; ++p) line->AddVertex(kX0 + 2 * k + p, kY0 + 50 + 3 * p, 0, 0);
      doc->DrawingObjects.emplace_back(line);
      auto text = std::make_shared<mdv::workspace::cObj>();
      text->ClassType = "txt";
      text->Text = "Quota " + std::to_string(k);
      text->XPos = kX0 + 2 * k;
      text->YPos = kY0 + 500;
      text->width = 40;
      text->Height = 10;
      text->FontSize = 3;
      doc->DrawingObjects.emplace_back(text);
    }
    doc->DrawingExtents = {kX0, kY0, 110, kX0 + kSide - 1, kY0 + kSide - 1, 190};
    doc->Panel().Value("ShowLegenda", Variant(true));
    doc->Panel().Value("ScalaEnabled", Variant(true));
    doc->SetupDTMExtents();
  }
  ~Project() { redraw->Detach(); }

  std::shared_ptr<mdv::platform::HeadlessPictureBox> box =
      std::make_shared<mdv::platform::HeadlessPictureBox>(kWidth, kHeight);
  std::unique_ptr<Document> doc;
  std::unique_ptr<GrafRedraw> redraw;
};

Project& Big() {
  static Project p;
  return p;
}

// The calling thread's processor time (user and system) in seconds: the machine's
// other load does not count, and one thread is one core.
double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <class F>
double Time(F&& f) {
  const double t0 = CpuNow();
  f();
  return CpuNow() - t0;
}

void Split(benchmark::State& state, Project& p) {
  Document& doc = *p.doc;
  GrafRedraw& r = *p.redraw;
  mdv::drawing::Plandrix& cad = *doc.CAD;
  mdv::workspace::Mesh& m = *doc.ActiveMesh;
  r.ReadSettings();
  const auto& s = r.Settings();
  cad.Cls();
  state.counters["tin_ms"] = 1e3 * Time([&] { r.DrawTin(); });
  cad.Cls();
  state.counters["tin_by_name_ms"] = 1e3 * Time([&] { m.Tr->Draw(&cad, s.TriPaint, s.View); });
  state.counters["points_ms"] = 1e3 * Time([&] { r.DrawSurveyPoints(); });
  std::int64_t shown = 0;
  state.counters["point_props_ms"] = 1e3 * Time([&] {
    for (std::int32_t i = 1; i <= m.pt->Count(); ++i) {
      shown += m.pt->PointProperty(i, "LayerVisible") == Variant(std::int16_t{1});
      shown += m.pt->PointProperty(i, "Type").IsEmpty();
    }
  });
  benchmark::DoNotOptimize(shown);
  state.counters["objects_ms"] = 1e3 * Time([&] {
    for (auto& o : doc.DrawingObjects) {
      if (auto* l = std::get_if<mdv::workspace::PointListPtr>(&o)) r.DrawLine(**l);
      if (auto* t = std::get_if<std::shared_ptr<mdv::workspace::cObj>>(&o)) r.DrawObj(**t);
    }
  });
  state.counters["contours_ms"] = 1e3 * Time([&] {
    for (auto& l : m.Levels) l->Draw(cad, 0);
  });
  state.counters["legend_scale_ms"] = 1e3 * Time([&] {
    r.DrawLegendaQuote();
    r.DrawScale();
  });
  state.counters["copy_ms"] = 1e3 * Time([&] {
    cad.Cls();
    cad.Refresh();
  });
  // The whole redraw with the TIN hidden: what the redraw costs beside the TIN's Draw.
  m.Tr->SetClassProperty("LayerVisible", Variant(std::int16_t{0}));
  state.counters["without_tin_ms"] = 1e3 * Time([&] { doc.Redraw(); });
  m.Tr->SetClassProperty("LayerVisible", Variant(std::int16_t{1}));
  state.counters["memcpy_ms"] =
      1e3 * mdv::bench::MemcpySeconds(static_cast<std::size_t>(kWidth) * kHeight * 4);
}

void BM_Redraw(benchmark::State& state) {
  Project& p = Big();
  p.doc->Panel().Value("TriPaint", Variant(static_cast<std::int32_t>(state.range(0))));
  static bool first = true;
  const double cold = Time([&] { p.doc->Redraw(); });
  if (first) state.counters["cold_ms"] = 1e3 * cold;
  first = false;
  double seconds = 0;
  for (auto _ : state) seconds += Time([&] { p.doc->Redraw(); });
  state.counters["ms"] = 1e3 * seconds / static_cast<double>(state.iterations());
  state.counters["triangles"] = p.doc->ActiveMesh->Tr->TriangleCount();
  Split(state, p);
}
BENCHMARK(BM_Redraw)->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RedrawDxf(benchmark::State& state) {
  Project& p = Big();
  p.doc->Panel().Value("TriPaint", Variant(static_cast<std::int32_t>(state.range(0))));
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("mdv_redraw_bench_" + std::to_string(::getpid()) + ".dxf"))
                               .string();
  mdv::drawing::Plandrix& cad = *p.doc->CAD;
  double seconds = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    cad.DXF_CaptureOutput(true);
    mdv::drawing::DXF& dxf = *cad.mDXF;
    dxf.OpenForOutput(path);
    const auto& e = p.doc->DrawingExtents;
    dxf.WriteHeader(e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax);
    seconds += Time([&] { p.doc->Redraw(); });
    dxf.WriteEOF();
    dxf.CloseFile();
    cad.DXF_CaptureOutput(false);
    bytes += static_cast<std::int64_t>(std::filesystem::file_size(path));
  }
  std::filesystem::remove(path);
  state.counters["ms"] = 1e3 * seconds / static_cast<double>(state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / static_cast<double>(state.iterations()) / 1e6;
  state.counters["MB_per_s"] = static_cast<double>(bytes) / seconds / 1e6;
}
BENCHMARK(BM_RedrawDxf)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace redraw_bench
