// mdv_cold_preview: the 3D preview of a large TIN built as the window builds it after a
// command has returned (Send3DLater, then the preview timer's tick), in a fresh process.
//
//   mdv_cold_preview N [tin=FILE] [esc=MS]
//     the TIN of N survey points on the month-end's ground (a jittered grid about 0.316 m
//     apart at E 2,618,400 N 1,187,300), triangulated by the library before the clock;
//     with tin=FILE read from that file when it exists, else written there once made.
//     With esc=MS the Esc key is down from MS milliseconds into the build on.
//
// Prints one line: build_ms (wall of the tick that builds the preview), build_cpu_ms
// (CPU of every thread), gap_ms (the longest time without a progress report, the build's
// start and end counted as reports), reports, triangles (the TIN's), preview_triangles
// (the scene's), digest (of the scene's vertices, polygons and colours: the same digest,
// the same preview), filing_ms, tiles_ms and last_pass_ms (the build's steps, by its
// bar: to 10 %, to 80 %, to the end) and with esc: esc_after_ms (from the press to the build's return),
// objects (the scene's objects after it) and status (status pane 2 after it).

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/process_figures.h"
#include "drawing/canvas/data_folder.h"
#include "drawing/canvas/daviv3i.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/preview3d.h"
#include "program/services/install_folder.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace cold_preview_main {

using namespace mdv;
using Clock = std::chrono::steady_clock;

constexpr double kE = 2618400, kN = 1187300;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The month-end's first survey: the quarry floor on a jittered grid.
std::unique_ptr<terrain::TriangleMesh> MakeTin(std::int64_t n) {
  const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
  const double step = 0.316;
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> jitter(-0.25 * step, 0.25 * step);
  terrain::PointList points;
  for (std::int64_t k = 0; k < n; ++k) {
    const double x = static_cast<double>(k % side) * step + jitter(rng);
    const double y = static_cast<double>(k / side) * step + jitter(rng);
    points.AddVertex(kE + x, kN + y, 412 + 6 * std::sin(x / 90) * std::cos(y / 130) + 0.01 * x);
  }
  terrain::Triangulator tri;
  tri.Initialise(points, nullptr);
  return tri.GetTriangleMesh();
}

// FNV-1a over bytes.
struct Digest {
  std::uint64_t h = 1469598103934665603ull;
  template <class T>
  void Add(const T& v) {
    const auto* b = reinterpret_cast<const unsigned char*>(&v);
    for (std::size_t i = 0; i < sizeof v; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
};

// The key down from a set time on; the real clock for the reporter.
class Host : public platform::ScriptedHost {
 public:
  using ScriptedHost::ScriptedHost;
  bool EscKeyDown() override { return armed && Clock::now() >= at; }
  void PumpMessages() override {}
  std::uint64_t MonotonicMs() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
  }
  bool armed = false;
  Clock::time_point at{};

 private:
  Clock::time_point start_ = Clock::now();
};

int Run(std::int64_t n, const std::string& file, double esc_ms) {
  std::shared_ptr<terrain::TriangleMesh> tin;
  if (!file.empty() && std::filesystem::exists(file)) {
    tin = std::make_shared<terrain::TriangleMesh>();
    if (!tin->LoadFromBinary(file)) return 1;
  } else {
    tin = MakeTin(n);
    if (!tin) return 1;
    if (!file.empty()) tin->SaveToBinary(file);
  }
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  Host host;
  platform::ScopedHost scoped{host};
  drawing_window::SetCommandLine("");
  // The English texts, so the status line reads as the user sees it.
  program::SetInstallFolder(drawing::DataFolder().string());
  program::LoadLanguageFile("EN", 3, "Mendrova");
  auto box = std::make_shared<platform::HeadlessPictureBox>(300, 190);
  auto g = std::make_unique<drawing_window::GrafWindow>();
  g->P3D.Surface(box.get());
  g->Load();
  g->P3D.Visible(true);
  std::string pane2;
  g->OnStatus = [&pane2](std::int32_t index, const std::string& text, bool) {
    if (index == 2) pane2 = text;
  };
  auto mesh = std::make_shared<workspace::Mesh>();
  mesh->Tr = tin;
  g->doc().ActiveMesh = mesh;
  std::vector<Clock::time_point> reports;
  // The first report at 10 % and at 80 %: where the tiles and the last pass begin.
  Clock::time_point tiles{}, last_pass{};
  terrain::CurrentStatus().Progress = [&](std::int32_t percent) {
    reports.push_back(Clock::now());
    if (percent >= 10 && tiles == Clock::time_point{}) tiles = reports.back();
    if (percent >= 80 && percent < 100 && last_pass == Clock::time_point{}) last_pass = reports.back();
  };

  g->preview3d().Send3DLater();
  const double c0 = bench::CpuMs();
  const auto t0 = Clock::now();
  if (esc_ms >= 0) {
    host.armed = true;
    host.at = t0 + std::chrono::microseconds(static_cast<std::int64_t>(1000 * esc_ms));
  }
  g->preview3d().PreviewTimer_Timer();
  const auto t1 = Clock::now();
  const double cpu = bench::CpuMs() - c0;
  double gap = 0;
  auto last = t0;
  for (const auto t : reports) gap = std::max(gap, Ms(last, t)), last = t;
  gap = std::max(gap, Ms(last, t1));

  const drawing::Daviv3I& v = *g->preview3d().Viewer();
  Digest d;
  std::int32_t polys = 0;
  for (std::int32_t o = 1; o <= v.Count; ++o) {
    const drawing::SceneObject& obj = v.SceneObjectAt(o);
    polys += obj.PolyCount();
    for (const drawing::SceneVertex& p : obj.Vertices) d.Add(p.ModelPos.X), d.Add(p.ModelPos.Y), d.Add(p.ModelPos.Z);
    for (const drawing::ScenePolygon& p : obj.Polygons) {
      d.Add(p.Color);
      for (std::int32_t k = 1; k <= p.VertexCount; ++k) d.Add(obj.Corner(p, k));
    }
  }
  std::printf("build_ms=%.0f build_cpu_ms=%.0f gap_ms=%.0f reports=%zu triangles=%d preview_triangles=%d digest=%016llx",
              Ms(t0, t1), cpu, gap, reports.size(), tin->TriangleCount(), polys, static_cast<unsigned long long>(d.h));
  if (esc_ms < 0 && tiles != Clock::time_point{} && last_pass != Clock::time_point{}) {
    std::printf(" filing_ms=%.0f tiles_ms=%.0f last_pass_ms=%.0f", Ms(t0, tiles), Ms(tiles, last_pass), Ms(last_pass, t1));
  }
  if (esc_ms >= 0) {
    std::printf(" esc_after_ms=%.0f objects=%d status=\"%s\"", Ms(host.at, t1), v.Count, pane2.c_str());
  }
  std::printf("\n");
  return 0;
}

}  // namespace cold_preview_main

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s N [tin=FILE] [esc=MS]\n", argv[0]);
    return 2;
  }
  std::string file;
  double esc_ms = -1;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("tin=", 0) == 0) file = a.substr(4);
    if (a.rfind("esc=", 0) == 0) esc_ms = std::atof(a.c_str() + 4);
  }
  return cold_preview_main::Run(std::atoll(argv[1]), file, esc_ms);
}
