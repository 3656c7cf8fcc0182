// mdv_cold_excavation: one excavation in a fresh process, as the program meets it, or
// the triangulation of the same points beside it.
//
//   mdv_cold_excavation tri N
//     N random points over 10 x 10 km on a smooth surface (the cut and fill figures'),
//     triangulated cold: Initialise + GetTriangleMesh.
//   mdv_cold_excavation lib N
//     triangulates the same points (not timed), then times TriangleMesh::Excavation of
//     a round pit of 200 vertices and 400 m radius in the middle: constant depth 5,
//     shrink 2.
//   mdv_cold_excavation command N [noundo]
//     the same TIN as the survey's in a drawing window with every command installed
//     (not timed), the pit's outline selected; times "ID_Scavo" answered 1, 5 and 2:
//     its checks, the excavation, the colours and the redraw, and the undo snapshot (a
//     project save, measured on its own by mdv_cold_project) unless noundo.
//   mdv_cold_excavation ring V NOISE [every]
//     20,000 random points over a 200 m square on a smooth surface, triangulated (not
//     timed); times the floor's offset and TriangleMesh::Excavation of a round pit of V
//     vertices and 60 m radius, each vertex moved up to NOISE m in X and in Y (as
//     surveyed crest strings are): depth 3, shrink 5, the offset weighed first as the
//     command does. With `every` the offset weighs every inward corner against every
//     side, twice, as the command and the library did before (the dig's own offset then
//     adds the new search's cost); else once, and the dig finds it kept.
//   mdv_cold_excavation rings [rounds]
//     spawns ring 5000 without and with 1 mm of noise, the same with `every`, and
//     2,500 and 10,000 vertices with noise, and prints the best CPU times, the peaks and
//     their ratios; a ring the dig refuses shows as failed and nan (the 5,000-vertex
//     runs must dig).
//   mdv_cold_excavation run N [rounds]
//     spawns the above in alternation, each in a fresh process, prints every line, the
//     best CPU times and their ratios to the triangulation's, and last one line of them
//     as key=value (solids_bench reads it).
//
// Each timed process prints cpu_ms=<CPU time of the timed part> ms=<wall> faults=<its
// minor page faults: fresh pages touched> maxrss_kb=<peak RSS of the process>
// triangles=<of the result>; lib and command also print a hash over the resulting TIN's
// triangles (the command must dig what the library digs) and the command the number of
// messages it showed (0: it dug without a word). No allocator tuning: whatever the
// timed part touches first, it pays for.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/variant.h"
#include "bench/process_figures.h"
#include "bench/yardstick.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/install.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/workspace/document.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/polygon_ops.h"
#include "terrain/model/ring_offset.h"
#include "terrain/model/ring_offset_p.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace {

using namespace mdv;

constexpr double kSide = 10000;

std::shared_ptr<terrain::PointList> Points(std::int64_t n) {
  auto list = std::make_shared<terrain::PointList>();
  list->Reserve(static_cast<std::int32_t>(n));
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(0, kSide);
  for (std::int64_t k = 0; k < n; ++k) {
    const double x = u(rng), y = u(rng);
    list->AddVertex(x, y, 100 + 30 * std::sin(x / 700) * std::cos(y / 900));
  }
  return list;
}

std::unique_ptr<terrain::TriangleMesh> Triangulate(terrain::PointList& points) {
  terrain::Triangulator tri;
  tri.Initialise(points, nullptr);
  return tri.GetTriangleMesh();
}

std::shared_ptr<terrain::PointList> Pit() {
  auto path = std::make_shared<terrain::PointList>();
  path->Model = terrain::tdPolygon;
  for (int k = 0; k < 200; ++k) {
    const double a = 2 * 3.14159265358979 * k / 200;
    path->AddVertex(kSide / 2 + 400 * std::cos(a), kSide / 2 + 400 * std::sin(a), 0);
  }
  return path;
}

struct Timed {
  double c0 = 0, cpu_ms = 0, ms = 0;
  long f0 = 0, faults = 0;
  std::chrono::steady_clock::time_point t0;
  void Start() {
    f0 = bench::MinorFaults();
    c0 = bench::CpuMs();
    t0 = std::chrono::steady_clock::now();
  }
  void Stop() {
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    cpu_ms = bench::CpuMs() - c0;
    faults = bench::MinorFaults() - f0;
  }
  void Print(const terrain::TriangleMesh* result) const {
    std::printf("cpu_ms=%.1f ms=%.1f faults=%ld maxrss_kb=%ld triangles=%d", cpu_ms, ms, faults, bench::MaxRssKb(),
                result ? result->TriangleCount() : 0);
  }
};

unsigned long long Hash(const terrain::TriangleMesh& m) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (std::int32_t i = 1; i <= m.TriangleCount(); ++i) {
    double v[9];
    m.GetTriangle(i, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    for (const double d : v) {
      std::uint64_t b = 0;
      std::memcpy(&b, &d, sizeof b);
      h = (h ^ b) * 0x100000001B3ull + (h >> 29);
    }
  }
  return static_cast<unsigned long long>(h);
}

int Tri(std::int64_t n) {
  const std::shared_ptr<terrain::PointList> points = Points(n);
  Timed t;
  t.Start();
  const std::unique_ptr<terrain::TriangleMesh> mesh = Triangulate(*points);
  t.Stop();
  t.Print(mesh.get());
  std::printf("\n");
  return mesh ? 0 : 1;
}

int Library(std::int64_t n) {
  std::unique_ptr<terrain::TriangleMesh> tin;
  {
    const std::shared_ptr<terrain::PointList> points = Points(n);
    tin = Triangulate(*points);
  }
  if (!tin) return 1;
  const std::shared_ptr<terrain::PointList> pit = Pit();
  Timed t;
  t.Start();
  const std::unique_ptr<terrain::TriangleMesh> dug = tin->Excavation(pit.get(), 5, nullptr, 0, 2);
  t.Stop();
  if (!dug) return 1;
  t.Print(dug.get());
  std::printf(" hash=%016llx\n", Hash(*dug));
  return 0;
}

int Command(std::int64_t n, bool undo) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("mdv_cold_excavation_" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  int rc = 1;
  {
    platform::MemorySettingsStore store;
    platform::ScopedSettings settings{store};
    platform::ScriptedHost host{dir};
    platform::ScopedHost scoped{host};
    auto graf = std::make_unique<drawing_window::GrafWindow>();
    graf->OnStatus = [](std::int32_t, const std::string&, bool) {};
    commands::InstallCommands(*graf);
    graf->Load();
    program::ResetLayers();
    program::LoadDefaultLayers(nullptr);
    workspace::Document& d = graf->doc();
    float v0 = 0, v1 = 0, v2 = 800, v3 = 600;
    d.CAD->SetBoxViewPort(v0, v1, v2, v3);
    double w0 = 0, w1 = 0, w2 = kSide, w3 = kSide * 0.75;
    d.CAD->SetBoxWindow(w0, w1, w2, w3);
    d.CAD->SetViewPort();
    d.Panel().Value("UndoOn", base::Variant(undo));
    d.ActiveMesh->pt = Points(n);
    d.ActiveMesh->Tr = std::shared_ptr<terrain::TriangleMesh>(Triangulate(*d.ActiveMesh->pt));
    const std::shared_ptr<terrain::TriangleMesh> before = d.ActiveMesh->Tr;
    d.DrawingObjects.emplace_back(Pit());
    graf->CurrentSelection = drawing_window::SelectionRef{"pol", "obj", static_cast<std::int32_t>(d.DrawingObjects.size()), 0};
    for (const char* a : {"1", "5", "2"}) host.QueueInputBox(a);
    Timed t;
    t.Start();
    graf->DoAction("ID_Scavo");
    t.Stop();
    const std::shared_ptr<terrain::TriangleMesh> dug = d.ActiveMesh->Tr;
    if (dug && dug != before) {
      t.Print(dug.get());
      std::printf(" hash=%016llx messages=%zu\n", Hash(*dug), host.calls("MessageBox").size());
      rc = 0;
    }
    graf.reset();
    program::ResetLayers();
  }
  std::filesystem::remove_all(dir);
  return rc;
}

int Ring(std::int32_t vertices, double noise, bool every) {
  std::unique_ptr<terrain::TriangleMesh> tin;
  {
    terrain::PointList points;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-100, 100);
    for (int k = 0; k < 20000; ++k) {
      const double x = u(rng), y = u(rng);
      points.AddVertex(x, y, 100 + 3 * std::sin(x / 40) * std::cos(y / 30));
    }
    tin = Triangulate(points);
  }
  if (!tin) return 1;
  auto pit = std::make_shared<terrain::PointList>();
  pit->Model = terrain::tdPolygon;
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> jitter(-noise, noise);
  for (std::int32_t k = 0; k < vertices; ++k) {
    const double a = 2 * 3.14159265358979 * k / vertices;
    pit->AddVertex(60 * std::cos(a) + jitter(rng), 60 * std::sin(a) + jitter(rng), 0);
  }
  Timed t;
  t.Start();
  terrain::CloseExcavationOutline(*pit);
  std::vector<terrain::PlanPoint> plan;
  for (std::int32_t i = 1; i <= pit->Count(); ++i) {
    double x = 0, y = 0, z = 0;
    pit->GetPoint(i, x, y, z);
    plan.push_back({x, y});
  }
  const std::vector<terrain::PlanPoint> corners = terrain::RingCorners(plan);
  if (every) {
    for (int k = 0; k < 2; ++k) terrain::OffsetRingSearching(corners, terrain::PitInset(5), terrain::ReachSearch::kEverySide);
  } else {
    terrain::OffsetRing(corners, terrain::PitInset(5));
  }
  const std::unique_ptr<terrain::TriangleMesh> dug = tin->Excavation(pit.get(), 3, nullptr, 0, 5);
  t.Stop();
  if (!dug) {
    std::printf("refused code=%d\n", tin->LastErrorCode());
    return 1;
  }
  t.Print(dug.get());
  std::printf(" hash=%016llx\n", Hash(*dug));
  return 0;
}

// The key=value pairs of a fresh run's line; empty when it failed.
std::map<std::string, double> Spawn(const std::vector<std::string>& args) {
  const std::string text = bench::RunFresh("/proc/self/exe", args);
  std::string label;
  for (const std::string& a : args) label += a + " ";
  std::printf("%s: %s", label.c_str(), text.empty() ? "failed\n" : text.c_str());
  std::fflush(stdout);
  std::map<std::string, double> out;
  std::istringstream words(text);
  for (std::string w; words >> w;) {
    const std::size_t eq = w.find('=');
    if (eq != std::string::npos) out[w.substr(0, eq)] = std::strtod(w.c_str() + eq + 1, nullptr);
  }
  return out;
}

int Run(const std::string& n, int rounds) {
  const char* kinds[] = {"tri", "lib", "command", "noundo"};
  double best[4] = {1e300, 1e300, 1e300, 1e300}, faults[4] = {0, 0, 0, 0};
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < 4; ++k) {
      std::map<std::string, double> f =
          k == 3 ? Spawn({"command", n, "noundo"}) : Spawn({kinds[k], n});
      if (!f.count("cpu_ms") || f["messages"] != 0) return 1;
      if (f["cpu_ms"] < best[k]) best[k] = f["cpu_ms"], faults[k] = f["faults"];
    }
  }
  std::printf("best cpu: triangulation %.0f ms (%.0f faults); excavation %.0f ms (x%.2f, %.0f faults); command %.0f ms "
              "(x%.2f, %.0f faults), without its undo snapshot %.0f ms (x%.2f)\n",
              best[0], faults[0], best[1], best[1] / best[0], faults[1], best[2], best[2] / best[0], faults[2], best[3],
              best[3] / best[0]);
  std::printf("x_tri=%.3f command_x_tri=%.3f noundo_x_tri=%.3f tri_ms=%.0f\n", best[1] / best[0], best[2] / best[0],
              best[3] / best[0], best[0]);
  return 0;
}

int Rings(int rounds) {
  const std::vector<std::vector<std::string>> runs = {{"ring", "5000", "0"},          {"ring", "5000", "0.001"},
                                                      {"ring", "5000", "0.001", "every"}, {"ring", "2500", "0.001"},
                                                      {"ring", "10000", "0.001"}};
  // A ring the dig refuses (a rare noisy one) prints its code and counts as NaN; the
  // 5,000-vertex pair the ratios rest on must dig.
  std::vector<double> best(runs.size(), 1e300), peak(runs.size(), 0);
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t k = 0; k < runs.size(); ++k) {
      std::map<std::string, double> f = Spawn(runs[k]);
      if (!f.count("cpu_ms")) {
        if (k < 3) return 1;
        best[k] = peak[k] = NAN;
        continue;
      }
      best[k] = std::min(best[k], f["cpu_ms"]);
      peak[k] = std::max(peak[k], f["maxrss_kb"]);
    }
  }
  std::printf("best cpu: 5,000 vertices %.0f ms, with 1 mm noise %.0f ms (x%.2f); the plain search, twice, %.0f ms "
              "(x%.2f of the new); 2,500 / 10,000 vertices with noise %.0f / %.0f ms\n",
              best[0], best[1], best[1] / best[0], best[2], best[2] / best[1], best[3], best[4]);
  std::printf("peak: %.0f / %.0f / %.0f kB (noise / plain search x%.2f); 2,500 %.0f kB, 10,000 %.0f kB\n", peak[0],
              peak[1], peak[2], peak[2] / peak[1], peak[3], peak[4]);
  std::printf("noise_x=%.3f plain_x=%.3f plain_peak_x=%.3f\n", best[1] / best[0], best[2] / best[1], peak[2] / peak[1]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  const std::int64_t n = argc >= 3 ? std::atoll(argv[2]) : 0;
  if (mode == "tri" && argc == 3) return Tri(n);
  if (mode == "lib" && argc == 3) return Library(n);
  if (mode == "command" && (argc == 3 || (argc == 4 && std::string(argv[3]) == "noundo"))) return Command(n, argc == 3);
  if (mode == "run" && (argc == 3 || argc == 4)) return Run(argv[2], argc == 4 ? std::atoi(argv[3]) : 3);
  if (mode == "ring" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "every"))) {
    return Ring(static_cast<std::int32_t>(n), std::atof(argv[3]), argc == 5);
  }
  if (mode == "rings" && argc <= 3) return Rings(argc == 3 ? std::atoi(argv[2]) : 3);
  std::fprintf(stderr, "usage: %s tri N | lib N | command N [noundo] | run N [rounds] | ring V NOISE [every] | rings [rounds]\n",
               argv[0]);
  return 2;
}
