// The section, volume and DXF import commands run as the window runs them, each beside
// the library work it is made of, measured in the same run:
//
//   BM_SezioneSuPath1000: 1,000 equidistant sections along a line across a grid TIN of
//     1,002,001 points (2M triangles): perpendiculars, profiles named from the survey,
//     section models generated, the last one activated and redrawn. "library_ms" is the
//     TIN's GetCrossSection of the same 1,000 perpendiculars.
//   BM_Spiana1: cut and fill of that TIN against a typed plane (answered No: no lines),
//     beside "library_ms", the library's CutAndFillVolumes against the same plane.
//   BM_ImportFromDXF: a POINT file of about 100 MB into the active model, beside
//     "reader_ms", the DXF reader's pass over the same groups; "redraw_ms" is the
//     closing redraw of the imported points timed again alone.
//   BM_ImportFromDxf2: the same file through the pooled reader, every layer, beside
//     "loader_ms", the pooled reader's load of it alone; "redraw_ms" as above.
//   BM_ImportedPointsRedraw: that redraw alone, repeated on the imported project: "ms"
//     the median and "min_ms" the least of the repeats.
//
// Figures are processor time of the calling thread (one core). Run one at a time in a
// fresh process, e.g. --benchmark_filter=BM_Spiana1.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/collection.h"
#include "base/variant.h"
#include "drawing/exchange/dxf.h"
#include "drawing/exchange/dxf_pooled.h"
#include "platform/host.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/import_formats.h"
#include "program/commands/install.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/workspace/document.h"
#include "program/workspace/tests/grid_tin.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace sections_volumes_bench {

namespace {

constexpr int kSide = 1001;
constexpr double kX0 = 500000, kY0 = 5000000;

double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Height(int i, int j) {
  return 150 + 40 * std::sin(i / 97.0) * std::cos(j / 131.0) + 8 * std::sin((i + j) / 23.0);
}

struct Window {
  std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "mdv-cmd-bench-XXXXXX").string();
    return std::string(::mkdtemp(pattern.data()));
  }();
  mdv::platform::MemorySettingsStore store;
  mdv::platform::ScopedSettings settings{store};
  mdv::platform::ScriptedHost host{dir};
  mdv::platform::ScopedHost scoped{host};
  std::unique_ptr<mdv::drawing_window::GrafWindow> graf;

  explicit Window(bool with_tin) {
    mdv::drawing_window::SetCommandLine("");
    graf = std::make_unique<mdv::drawing_window::GrafWindow>();
    mdv::commands::InstallCommands(*graf);
    graf->Load();
    if (!with_tin) return;
    mdv::workspace::Document& d = graf->doc();
    mdv::workspace::Mesh& m = *d.ActiveMesh;
    mdv::workspace::FillGridTin(m, kSide, kX0, kY0, Height);
    d.DrawingExtents = {kX0, kY0, 100, kX0 + kSide - 1, kY0 + kSide - 1, 200};
    d.SetupDTMExtents();
  }
  ~Window() {
    graf.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  mdv::workspace::Document& doc() { return graf->doc(); }
};

std::shared_ptr<mdv::terrain::PointList> Line(double x1, double y1, double x2, double y2) {
  auto l = std::make_shared<mdv::terrain::PointList>();
  l->Model = mdv::terrain::tdPolyline;
  l->AddVertex(x1, y1, 0);
  l->AddVertex(x2, y2, 0);
  return l;
}

void BM_SezioneSuPath1000(benchmark::State& state) {
  Window w(true);
  mdv::workspace::Document& d = w.doc();
  // A diagonal across the grid, 1,000 steps of its length; sections 50 m wide.
  const double len = std::hypot(900.0, 900.0);
  const double step = len / 999.5;
  const auto path = Line(kX0 + 50, kY0 + 50, kX0 + 950, kY0 + 950);
  const auto model = d.ActiveMesh;
  double library = 0;
  {
    const double ux = 900 / len, uy = 900 / len;
    const double t0 = CpuNow();
    for (int k = 0; k < 1000; ++k) {
      const double px = kX0 + 50 + ux * step * k, py = kY0 + 50 + uy * step * k;
      const auto perp = Line(px - uy * 25, py + ux * 25, px + uy * 25, py - ux * 25);
      std::unique_ptr<mdv::terrain::PointList> profile(model->Tr->GetCrossSection(perp.get(), false));
      benchmark::DoNotOptimize(profile.get());
    }
    library = CpuNow() - t0;
  }
  double total = 0;
  std::size_t sections = 0;
  for (auto _ : state) {
    d.DrawingObjects.clear();
    d.MeshCollection.assign(1, model);
    d.ActiveMesh = model;
    d.DrawingObjects.emplace_back(path);
    w.graf->CurrentSelection = {"lin", "obj", 1, -1};
    w.host.QueueInputBox("1");
    w.host.QueueInputBox(std::to_string(step));
    w.host.QueueInputBox("50");
    const double t0 = CpuNow();
    w.graf->DoAction("ID_EquiSez");
    const double t = CpuNow() - t0;
    total += t;
    state.SetIterationTime(t);
    sections = d.MeshCollection.size() - 1;
  }
  state.counters["sections"] = static_cast<double>(sections);
  state.counters["ms"] = 1000 * total / static_cast<double>(state.iterations());
  state.counters["library_ms"] = 1000 * library;
}
BENCHMARK(BM_SezioneSuPath1000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

void BM_Spiana1(benchmark::State& state) {
  Window w(true);
  mdv::workspace::Document& d = w.doc();
  mdv::terrain::TriangleMesh& tr = *d.ActiveMesh->Tr;
  double library = 0;
  {
    // The plane the command cuts with: the extents widened by 100, at 150.
    const auto& e = d.DrawingExtents;
    mdv::terrain::PointList corners;
    for (auto [x, y] : {std::pair{e.xMin - 100, e.yMin - 100}, {e.xMax + 100, e.yMin - 100},
                        {e.xMax + 100, e.yMax + 100}, {e.xMin - 100, e.yMax + 100}}) {
      corners.AddVertex(x, y, 150, 0);
    }
    mdv::terrain::Triangulator t;
    t.Initialise(corners, nullptr);
    const std::unique_ptr<mdv::terrain::TriangleMesh> plane = t.GetTriangleMesh();
    auto lines = std::make_shared<mdv::base::Collection>();
    std::unique_ptr<mdv::terrain::TriangleMesh> r1, r2;
    double cut = 0, fill = 0;
    const double t0 = CpuNow();
    tr.CutAndFillVolumes(plane.get(), 0, r1, r2, lines, cut, fill);
    library = CpuNow() - t0;
    benchmark::DoNotOptimize(cut + fill);
  }
  double total = 0;
  for (auto _ : state) {
    w.host.QueueInputBox("150");
    w.host.QueueMessageBox(mdv::platform::kMbResNo);
    const double t0 = CpuNow();
    w.graf->DoAction("ID_Spiana1");
    const double t = CpuNow() - t0;
    total += t;
    state.SetIterationTime(t);
  }
  const double ms = 1000 * total / static_cast<double>(state.iterations());
  state.counters["ms"] = ms;
  state.counters["library_ms"] = 1000 * library;
  state.counters["over_library"] = ms / (1000 * library);
}
BENCHMARK(BM_Spiana1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// Written again when a benchmark before removed it.
std::string PointFile() {
  const std::string p = (std::filesystem::temp_directory_path() /
                         ("mdv-dxf-points-" + std::to_string(getpid()) + ".dxf"))
                            .string();
  if (!std::filesystem::exists(p)) {
    std::ofstream out(p, std::ios::binary);
    out << "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
    char buf[160];
    std::size_t bytes = 0;
    for (int i = 0; bytes < 100u * 1000 * 1000; ++i) {
      const int n = std::snprintf(buf, sizeof buf,
                                  "0\r\nPOINT\r\n8\r\nRILIEVO\r\n10\r\n%.4f\r\n20\r\n%.4f\r\n30\r\n%.4f\r\n",
                                  512345.0 + (i % 1000) * 1.25, 4987654.0 + (i / 1000) * 1.25,
                                  213.0 + (i % 97) * 0.013);
      out.write(buf, n);
      bytes += static_cast<std::size_t>(n);
    }
    out << "0\r\nENDSEC\r\n0\r\nEOF\r\n";
  }
  return p;
}

// Times one import command of `file` into a fresh window per iteration, and the redraw
// it ends with again alone; the figures beside `yard` seconds of the yardstick.
void TimeImport(benchmark::State& state, const std::string& file, const char* seam,
                const char* yard_name, double yard) {
  double total = 0, redraw = 0;
  std::int32_t points = 0;
  for (auto _ : state) {
    Window w(false);
    mdv::commands::ImportRequest.FileName = file;
    const double t0 = CpuNow();
    w.graf->RunSeam(seam);
    const double t = CpuNow() - t0;
    total += t;
    state.SetIterationTime(t);
    points = w.doc().ActiveMesh->pt->Count();
    const double r0 = CpuNow();
    w.graf->Redraw();
    redraw += CpuNow() - r0;
  }
  const double ms = 1000 * total / static_cast<double>(state.iterations());
  state.counters["points"] = points;
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
  state.counters["ms"] = ms;
  state.counters[std::string(yard_name) + "_ms"] = 1000 * yard;
  state.counters["redraw_ms"] = 1000 * redraw / static_cast<double>(state.iterations());
  state.counters[std::string("over_") + yard_name] = ms / (1000 * yard);
  std::filesystem::remove(file);
}

void BM_ImportFromDXF(benchmark::State& state) {
  const std::string file = PointFile();
  double reader = 0;
  {
    mdv::drawing::DXF dxf;
    const double t0 = CpuNow();
    dxf.OpenForInput(file);
    dxf.dxSeek(2, "ENTITIES");
    std::int32_t code = 0;
    std::string value;
    std::size_t groups = 0;
    while (!dxf.dxEOF()) {
      dxf.dxRead(code, value);
      ++groups;
    }
    dxf.CloseFile();
    reader = CpuNow() - t0;
    benchmark::DoNotOptimize(groups);
  }
  // The command ends with a redraw of every imported point: timed again alone.
  TimeImport(state, file, "Graf.ImportFromDXF", "reader", reader);
}
BENCHMARK(BM_ImportFromDXF)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

void BM_ImportFromDxf2(benchmark::State& state) {
  const std::string file = PointFile();
  double loader = 0;
  {
    mdv::drawing::cDXFPooled dxf;
    const double t0 = CpuNow();
    dxf.LoadDXF(file);
    loader = CpuNow() - t0;
    benchmark::DoNotOptimize(dxf.DXFCount);
  }
  // The layer window is closed: every layer.
  TimeImport(state, file, "Graf.ImportFromDxf2", "loader", loader);
}
BENCHMARK(BM_ImportFromDxf2)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

void BM_ImportedPointsRedraw(benchmark::State& state) {
  const std::string file = PointFile();
  Window w(false);
  mdv::commands::ImportRequest.FileName = file;
  w.graf->RunSeam("Graf.ImportFromDXF");
  std::vector<double> times;
  for (auto _ : state) {
    const double t0 = CpuNow();
    w.graf->Redraw();
    const double t = CpuNow() - t0;
    state.SetIterationTime(t);
    times.push_back(t);
  }
  std::sort(times.begin(), times.end());
  state.counters["points"] = w.doc().ActiveMesh->pt->Count();
  state.counters["ms"] = 1000 * times[times.size() / 2];
  state.counters["min_ms"] = 1000 * times.front();
  std::filesystem::remove(file);
}
BENCHMARK(BM_ImportedPointsRedraw)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

}  // namespace

}  // namespace sections_volumes_bench
