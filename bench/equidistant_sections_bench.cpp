// Equidistant sections on a small model, where the sections themselves are the work:
// 1,000 and 10,000 perpendiculars along a line across a TIN of 50 triangles, through
// "ID_EquiSez" as a click runs it (perpendiculars, profiles, section models, names,
// labels, the last one activated). "x_sort" is the command's time over a sort of as
// many doubles as there are sections, measured in the same run; "per_section_us" its
// time per section, which stays flat as the count grows (each new name was found by
// a walk over every model: 4,000 sections took 148 s). Run alone in a fresh process:
//   mdv_bench --benchmark_filter=EquidistantSections

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/yardstick.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/install.h"
#include "program/drawing_window/graf_window.h"
#include "program/workspace/document.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace equidistant_sections_bench {

namespace {

double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Window {
  std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "mdv-sections-bench-XXXXXX").string();
    return std::string(::mkdtemp(pattern.data()));
  }();
  mdv::platform::MemorySettingsStore store;
  mdv::platform::ScopedSettings settings{store};
  mdv::platform::ScriptedHost host{dir};
  mdv::platform::ScopedHost scoped{host};
  std::unique_ptr<mdv::drawing_window::GrafWindow> graf;

  Window() {
    mdv::drawing_window::SetCommandLine("");
    graf = std::make_unique<mdv::drawing_window::GrafWindow>();
    mdv::commands::InstallCommands(*graf);
    graf->Load();
    // A 6 x 6 grid of survey points over 100 m: 50 triangles.
    mdv::workspace::Mesh& m = *graf->doc().ActiveMesh;
    for (int j = 0; j < 6; ++j)
      for (int i = 0; i < 6; ++i) m.pt->AddVertex(i * 20.0, j * 20.0, 100 + 3 * std::sin(i + 2.0 * j));
    mdv::terrain::Triangulator t;
    t.Initialise(*m.pt, nullptr);
    m.Tr = std::shared_ptr<mdv::terrain::TriangleMesh>(t.GetTriangleMesh());
    graf->doc().DrawingExtents = {0, 0, 90, 100, 100, 110};
    graf->doc().SetupDTMExtents();
  }
  ~Window() {
    graf.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_EquidistantSectionsSmallModel(benchmark::State& state) {
  const auto sections = static_cast<int>(state.range(0));
  Window w;
  mdv::workspace::Document& d = w.graf->doc();
  const auto model = d.ActiveMesh;
  auto path = std::make_shared<mdv::terrain::PointList>();
  path->Model = mdv::terrain::tdPolyline;
  path->AddVertex(1, 50, 0);
  path->AddVertex(99, 50, 0);
  // Step 98 / (sections - 1) gives `sections` perpendiculars, both ends included.
  const double step = 98.0 / (sections - 1) * (1 - 1e-12);
  double total = 0;
  std::size_t made = 0;
  for (auto _ : state) {
    d.DrawingObjects.clear();
    d.MeshCollection.assign(1, model);
    d.ActiveMesh = model;
    d.DrawingObjects.emplace_back(path);
    w.graf->CurrentSelection = {"lin", "obj", 1, -1};
    w.host.QueueInputBox("1");
    w.host.QueueInputBox(std::to_string(step));
    w.host.QueueInputBox("10");
    if (sections > 10'000) w.host.QueueMessageBox(mdv::platform::kMbResYes);
    w.host.ClearCalls();
    const double t0 = CpuNow();
    w.graf->DoAction("ID_EquiSez");
    const double t = CpuNow() - t0;
    total += t;
    state.SetIterationTime(t);
    made = d.MeshCollection.size() - 1;
  }
  const double seconds = total / static_cast<double>(state.iterations());
  state.counters["sections"] = static_cast<double>(made);
  state.counters["s"] = seconds;
  state.counters["per_section_us"] = 1e6 * seconds / static_cast<double>(made);
  state.counters["x_sort"] = seconds / mdv::bench::SortSeconds(static_cast<std::size_t>(sections));
}
BENCHMARK(BM_EquidistantSectionsSmallModel)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace

}  // namespace equidistant_sections_bench
