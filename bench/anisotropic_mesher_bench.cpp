// The anisotropic mesher and the butterfly subdivision.
//
// Mesher: a square hull with 1k, 5k or 20k random points inside.
//   Mesher_Grading: Grading on, AngleBound 30, identity metric, budget large enough
//   that the angle bound ends refinement; beside CGAL's Delaunay mesher on the same
//   domain and bound (sin^2 30 as its shape bound, no size bound), when installed.
//   The machine is shared: five rounds alternate ours and the peer, each side's
//   best process CPU time counts (ns_per_tri and cgal_ns_per_tri are CPU time here).
//   Mesher_GradingCold: the same call once per fresh process (mdv_cold_mesher), as the
//   program meets it, alternating with CGAL's in its own fresh process; medians of
//   process CPU time per triangle (cold_ns_per_tri, cgal_cold_ns_per_tri, x_cgal_cold)
//   and of the call's minor page faults (minflt, cgal_minflt). Ours returns its mesh;
//   cgal_written_cold_ns_per_tri and x_cgal_written_cold time the peer with its mesh
//   written out as arrays too (like for like), beside the bare peer.
//   Mesher_Budget: Grading off, the budget MaxVert spent. Mesher_Plain: the same with
//   the plain scans, to show what the indexes save.
//     added            vertices added by enforcement and refinement
//     us_per_added     wall time per added vertex
//     ns_per_tri       wall time per output triangle; cgal_ns_per_tri the peer's
//     x_cgal           ns_per_tri / cgal_ns_per_tri
//     x_sort           wall time / std::sort of as many random doubles as vertices
//     lt20, lt25, lt30, ge30   share of live triangles by MinAngle (degrees)
// Butterfly: a terrain TIN of 100k triangles, 1 to 3 GLOBAL passes.
//     ns_per_tri       wall time per output triangle (linear per pass: flat)
//     x_sort           wall time / std::sort of as many doubles as output triangles

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/collection.h"
#include "bench/cgal_mesher_yardstick.h"
#include "bench/mesher_cases.h"
#include "bench/process_figures.h"
#include "bench/yardstick.h"
#include "terrain/generators/anisotropic_mesher_p.h"
#include "terrain/generators/anisotropic_triangulator.h"
#include "terrain/generators/generators.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/model/vertex_grid.h"

namespace mdv::terrain::anisotropic_mesher_bench {
namespace {

using Clock = std::chrono::steady_clock;

struct MeshFigures {
  double seconds = 0;
  double cpu_seconds = 0;
  std::int64_t added = 0, vertices = 0, triangles = 0;
  double share[4] = {0, 0, 0, 0};
};

MeshFigures RunMesher(std::int32_t n, bool grading, std::int32_t max_vert, bool plain) {
  PointList points;
  base::Collection cons;
  bench::MesherInput(n, points, cons);
  AnisotropicTriangulator mesher;
  mesher.Tables().plain_scans = plain;
  const double c0 = bench::CpuSeconds();
  const auto t0 = Clock::now();
  auto mesh = mesher.GetTriangleMesh(points, &cons, grading, max_vert, 30, false);
  MeshFigures f;
  f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  f.cpu_seconds = bench::CpuSeconds() - c0;
  const mesher::Mesher& m = mesher.Tables();
  f.vertices = m.VertexCount() - 3;
  f.added = m.VertexCount() - m.input_count;
  f.triangles = mesh->TriangleCount();
  std::int64_t live = 0;
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    const auto& r = m.triangles[static_cast<std::size_t>(t)];
    if (!r.Live) continue;
    ++live;
    f.share[r.MinAngle < 20 ? 0 : r.MinAngle < 25 ? 1 : r.MinAngle < 30 ? 2 : 3] += 1;
  }
  for (double& s : f.share) s = live > 0 ? s / static_cast<double>(live) : 0;
  return f;
}

void Report(benchmark::State& state, const MeshFigures& f) {
  state.counters["added"] = static_cast<double>(f.added);
  state.counters["us_per_added"] = f.added > 0 ? f.seconds * 1e6 / static_cast<double>(f.added) : 0;
  state.counters["ns_per_tri"] = f.seconds * 1e9 / static_cast<double>(std::max<std::int64_t>(1, f.triangles));
  state.counters["x_sort"] = f.seconds / bench::SortSeconds(static_cast<std::size_t>(f.vertices));
  state.counters["lt20"] = f.share[0];
  state.counters["lt25"] = f.share[1];
  state.counters["lt30"] = f.share[2];
  state.counters["ge30"] = f.share[3];
}

void Mesher_Grading(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  MeshFigures f;
  bench::PeerMesh peer;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      const MeshFigures run = RunMesher(n, true, 2'000'000, false);
      if (round == 0 || run.cpu_seconds < f.cpu_seconds) f = run;
      if (!bench::HaveCgal()) continue;
      const bench::PeerMesh p = bench::CgalMesh(bench::MesherPoints(n), bench::MesherHull(), 30);
      if (round == 0 || p.cpu_seconds < peer.cpu_seconds) peer = p;
    }
    f.seconds = f.cpu_seconds;
    state.SetIterationTime(f.seconds);
  }
  Report(state, f);
  if (bench::HaveCgal()) {
    const double ours = f.seconds * 1e9 / static_cast<double>(std::max<std::int64_t>(1, f.triangles));
    const double theirs =
        peer.cpu_seconds * 1e9 / static_cast<double>(std::max<std::int64_t>(1, peer.triangles));
    state.counters["cgal_ns_per_tri"] = theirs;
    state.counters["cgal_tris"] = static_cast<double>(peer.triangles);
    state.counters["x_cgal"] = ours / theirs;
  }
}
BENCHMARK(Mesher_Grading)->Arg(1000)->Arg(5000)->Arg(20000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One call per fresh process (mdv_cold_mesher), ours and CGAL's alternating; medians
// of the process CPU time per triangle, as a program's first mesh meets fresh memory.
struct ColdMesh {
  double cpu_ms = 0, minflt = 0, triangles = 0;
};

bool RunColdMesher(const char* side, std::int32_t n, ColdMesh& out) {
  const std::string text = bench::RunFresh(MDV_COLD_MESHER, {side, std::to_string(n)});
  return std::sscanf(text.c_str(), "cpu_ms=%lf minflt=%lf triangles=%lf", &out.cpu_ms, &out.minflt,
                     &out.triangles) == 3 &&
         out.triangles > 0;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

void Mesher_GradingCold(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const int runs = static_cast<int>(state.range(1));
  std::vector<double> ours, theirs, written, faults, peer_faults, call_ms;
  for (auto _ : state) {
    for (int r = 0; r < runs; ++r) {
      ColdMesh m;
      if (!RunColdMesher("ours", n, m)) {
        state.SkipWithError("mdv_cold_mesher failed");
        return;
      }
      ours.push_back(m.cpu_ms * 1e6 / m.triangles);
      faults.push_back(m.minflt);
      call_ms.push_back(m.cpu_ms);
      if (bench::HaveCgal() && RunColdMesher("cgal", n, m)) {
        theirs.push_back(m.cpu_ms * 1e6 / m.triangles);
        peer_faults.push_back(m.minflt);
      }
      if (bench::HaveCgal() && RunColdMesher("cgal-written", n, m)) {
        written.push_back(m.cpu_ms * 1e6 / m.triangles);
      }
    }
    state.SetIterationTime(Median(call_ms) / 1000);
  }
  state.counters["cold_ns_per_tri"] = Median(ours);
  state.counters["minflt"] = Median(faults);
  if (!theirs.empty()) {
    state.counters["cgal_cold_ns_per_tri"] = Median(theirs);
    state.counters["cgal_minflt"] = Median(peer_faults);
    state.counters["x_cgal_cold"] = Median(ours) / Median(theirs);
  }
  if (!written.empty()) {
    state.counters["cgal_written_cold_ns_per_tri"] = Median(written);
    state.counters["x_cgal_written_cold"] = Median(ours) / Median(written);
  }
}
BENCHMARK(Mesher_GradingCold)
    ->Args({1000, 15})
    ->Args({5000, 9})
    ->Args({20000, 5})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void Mesher_Budget(benchmark::State& state) {
  MeshFigures f;
  for (auto _ : state) {
    f = RunMesher(static_cast<std::int32_t>(state.range(0)), false,
                  static_cast<std::int32_t>(state.range(1)), false);
    state.SetIterationTime(f.seconds);
  }
  Report(state, f);
}
BENCHMARK(Mesher_Budget)
    ->Args({1000, 500})
    ->Args({1000, 5000})
    ->Args({1000, 50000})
    ->Args({5000, 50000})
    ->Args({20000, 200000})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void Mesher_Plain(benchmark::State& state) {
  MeshFigures f;
  for (auto _ : state) {
    f = RunMesher(static_cast<std::int32_t>(state.range(0)), false,
                  static_cast<std::int32_t>(state.range(1)), true);
    state.SetIterationTime(f.seconds);
  }
  Report(state, f);
}
BENCHMARK(Mesher_Plain)->Args({1000, 5000})->Args({1000, 20000})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A terrain TIN on a 224 x 224 grid: 99,458 triangles.
void LoadTerrain() {
  constexpr int kN = 224;
  GridVertices().assign(1, TerrainPoint{});
  for (int j = 0; j < kN; ++j) {
    for (int i = 0; i < kN; ++i) {
      AppendGridVertex({i * 10.0, j * 10.0, 50 * std::sin(i * 0.05) * std::cos(j * 0.07), 0});
    }
  }
  std::vector<PointTriangle>& tris = ButterflyTriangles();
  tris.assign(1, PointTriangle{});
  auto vertex = [](int i, int j) {
    const auto k = static_cast<std::size_t>(j * kN + i + 1);
    TerrainPoint p = GridVertices()[k];
    p.T = static_cast<double>(k);
    return p;
  };
  for (int j = 0; j + 1 < kN; ++j) {
    for (int i = 0; i + 1 < kN; ++i) {
      tris.push_back({vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1)});
      tris.push_back({vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1)});
    }
  }
}

void Butterfly(benchmark::State& state) {
  const auto passes = static_cast<std::int32_t>(state.range(0));
  double seconds = 0;
  std::size_t out = 0;
  for (auto _ : state) {
    state.PauseTiming();
    LoadTerrain();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    ButterflySubdivide(passes, "GLOBAL");
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(seconds);
    out = ButterflyTriangles().size() - 1;
  }
  state.counters["triangles"] = static_cast<double>(out);
  state.counters["ns_per_tri"] = seconds * 1e9 / static_cast<double>(out);
  state.counters["x_sort"] = seconds / bench::SortSeconds(out);
  ButterflyTriangles().assign(1, PointTriangle{});
  GridVertices().assign(1, TerrainPoint{});
  ButterflyTriangles().shrink_to_fit();
  GridVertices().shrink_to_fit();
}
BENCHMARK(Butterfly)->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mdv::terrain::anisotropic_mesher_bench
