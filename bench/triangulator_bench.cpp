// Triangulator: Initialise + GetTriangleMesh on 1e4, 1e5 and 1e6 points, uniform, a
// regular grid, and survey-like data (1000-vertex hull, holes, 2000 breaklines); a
// given hull through half of the points against the same points without it; and at
// 1e6 the cases full of ties (a turned grid, concentric circles, rows).
//
// The headline is the cold run: each iteration runs mdv_cold_bench in a fresh process
// (input built there, then Initialise + GetTriangleMesh timed), the way a program's
// first triangulation meets fresh memory; the benchmark's time is that wall time.
// CGAL's constrained Delaunay triangulation of the same points and segments runs the
// same way in its own fresh process. No allocator tuning on either side.
//
//   cold_ms, cgal_cold_ms   wall time of the timed part, mean over the iterations
//   x_cgal                  cold_ms / cgal_cold_ms (both end to end)
//   cold_cpu_ms, cgal_cold_cpu_ms, x_cgal_cpu   the same in process CPU time, which
//                           other processes' load on the machine leaves alone
//   rss_MB, cgal_rss_MB     peak RSS of the process (input included)
//   rss_x_cgal              rss_MB / cgal_rss_MB
//   input_MB, cgal_input_MB RSS with the input built, before the timed part
//   minflt_k, cgal_minflt_k minor page faults of the timed part, thousands
//
// Beside it, in this process, a warm figure (a second run: its memory was touched by
// the first) with the phases, for profiling the algorithm apart from first touch:
//   warm_ms, cgal_warm_ms (best of two), x_cgal_warm
//   init_ms (copy, constraint merge, hull, kept vertices), sweep_ms (X sort and sweep),
//   constraints_ms (breaklines, outer and hole removal), save_ms (mesh filling)
//   sort_ms: std::sort of as many random doubles (yardstick.h); x_sort =
//   (sweep + constraints) / sort_ms
//   heap_MB: the largest live heap seen at a phase change (mallinfo2)

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/cgal_yardstick.h"
#include "bench/triangulation_cases.h"
#include "bench/yardstick.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain::triangulator_bench {
namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Live heap, the blocks malloc maps on their own included.
double HeapMB() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

struct ColdRun {
  bool ok = false;
  double ms = 0, maxrss_kb = 0, rss_before_kb = 0, minflt = 0, triangles = 0, code = 0;
  double cpu_ms = 0;
};

// Runs mdv_cold_bench once and reads its line.
ColdRun RunCold(const char* side, const char* name, std::int64_t n) {
  ColdRun r;
  const std::string out = bench::RunFresh(MDV_COLD_BENCH, {side, name, std::to_string(n)});
  r.ok = std::sscanf(out.c_str(),
                     "ms=%lf maxrss_kb=%lf rss_before_kb=%lf minflt=%lf triangles=%lf code=%lf "
                     "cpu_ms=%lf",
                     &r.ms, &r.maxrss_kb, &r.rss_before_kb, &r.minflt, &r.triangles, &r.code,
                     &r.cpu_ms) == 7;
  return r;
}

// Means of the cold runs of one side.
struct ColdMeans {
  int runs = 0;
  double ms = 0, cpu_ms = 0, rss_kb = 0, input_kb = 0, minflt = 0, triangles = 0, code = 0;
  void Add(const ColdRun& r) {
    if (!r.ok) return;
    ++runs;
    ms += r.ms, cpu_ms += r.cpu_ms, rss_kb += r.maxrss_kb, input_kb += r.rss_before_kb;
    minflt += r.minflt;
    triangles = r.triangles, code = r.code;
  }
  double Mean(double sum) const { return runs ? sum / runs : -1; }
};

// One in-process run: its phases and heap.
struct WarmRun {
  double total_ms = 0, init_ms = 0, heap_peak = 0;
  std::map<std::string, double> phase_ms;
  std::int64_t triangles = 0, code = 0;
};

WarmRun RunInProcess(const bench::TriangulationCase& in) {
  WarmRun w;
  Status status;
  status.SetDelay(0.5);
  std::string phase;
  Clock::time_point phase_start;
  status.StatusPhase = [&](const std::string& code) {
    const Clock::time_point now = Clock::now();
    if (!phase.empty()) w.phase_ms[phase] += Ms(now - phase_start);
    w.heap_peak = std::max(w.heap_peak, HeapMB());
    phase = code == "IDLE" ? std::string() : code;
    phase_start = now;
  };
  status.Listen();
  auto points = std::make_shared<PointList>();
  for (const TerrainPoint& p : in.points) points->AddVertex(p.X, p.Y, p.Z);
  const Clock::time_point t0 = Clock::now();
  Triangulator tri;
  tri.Initialise(*points, in.constraints.get());
  const Clock::time_point t1 = Clock::now();
  std::unique_ptr<TriangleMesh> mesh = tri.GetTriangleMesh();
  const Clock::time_point t2 = Clock::now();
  w.heap_peak = std::max(w.heap_peak, HeapMB());
  w.init_ms = Ms(t1 - t0);
  w.total_ms = Ms(t2 - t0);
  w.triangles = mesh ? mesh->TriangleCount() : 0;
  w.code = tri.LastErrorCode;
  return w;
}

void Run(benchmark::State& state, const char* name) {
  const std::int64_t n = state.range(0);
  ColdMeans ours, cgal;
  for (auto _ : state) {
    const ColdRun r = RunCold("ours", name, n);
    if (!r.ok) {
      state.SkipWithError("mdv_cold_bench failed");
      return;
    }
    ours.Add(r);
    state.SetIterationTime(r.ms / 1000);
    if (bench::HaveCgal()) cgal.Add(RunCold("cgal", name, n));
  }

  bench::TriangulationCase in;
  bench::MakeCase(name, n, in);
  const double sort_ms = 1000 * bench::SortSeconds(in.points.size());
  RunInProcess(in);
  const WarmRun w = RunInProcess(in);
  auto phase = [&](const char* p) {
    auto it = w.phase_ms.find(p);
    return it == w.phase_ms.end() ? 0.0 : it->second;
  };
  const double sweep_ms = phase("INITTRI") + phase("START_TRIANGULATION");
  const double constraint_ms =
      phase("SET_CONSTRAINTS") + phase("REMOVING_EXTERNAL_HULL") + phase("MAKING_AREAS");

  auto& c = state.counters;
  c["cold_ms"] = ours.Mean(ours.ms);
  c["cold_cpu_ms"] = ours.Mean(ours.cpu_ms);
  c["rss_MB"] = ours.Mean(ours.rss_kb) / 1024;
  c["input_MB"] = ours.Mean(ours.input_kb) / 1024;
  c["minflt_k"] = ours.Mean(ours.minflt) / 1000;
  c["warm_ms"] = w.total_ms;
  if (cgal.runs > 0) {
    const double cgal_warm_ms = 1000 * [&] {
      std::vector<bench::PeerPoint> plan;
      plan.reserve(in.points.size());
      for (const TerrainPoint& p : in.points) plan.push_back({p.X, p.Y});
      return bench::CgalCdtSeconds(plan, in.segments, 2);
    }();
    c["cgal_cold_ms"] = cgal.Mean(cgal.ms);
    c["cgal_rss_MB"] = cgal.Mean(cgal.rss_kb) / 1024;
    c["cgal_input_MB"] = cgal.Mean(cgal.input_kb) / 1024;
    c["cgal_minflt_k"] = cgal.Mean(cgal.minflt) / 1000;
    c["x_cgal"] = ours.Mean(ours.ms) / cgal.Mean(cgal.ms);
    c["cgal_cold_cpu_ms"] = cgal.Mean(cgal.cpu_ms);
    c["x_cgal_cpu"] = ours.Mean(ours.cpu_ms) / cgal.Mean(cgal.cpu_ms);
    c["rss_x_cgal"] = ours.Mean(ours.rss_kb) / cgal.Mean(cgal.rss_kb);
    c["cgal_warm_ms"] = cgal_warm_ms;
    c["x_cgal_warm"] = w.total_ms / cgal_warm_ms;
  }
  c["init_ms"] = w.init_ms;
  c["sweep_ms"] = sweep_ms;
  c["constraints_ms"] = constraint_ms;
  c["save_ms"] = phase("SAVING_TRIANGLES");
  c["sort_ms"] = sort_ms;
  c["x_sort"] = (sweep_ms + constraint_ms) / sort_ms;
  c["heap_MB"] = w.heap_peak;
  c["triangles"] = ours.triangles;
  c["code"] = ours.code;
}

void BM_TriangulateUniform(benchmark::State& state) { Run(state, "uniform"); }
void BM_TriangulateGrid(benchmark::State& state) { Run(state, "grid"); }
void BM_TriangulateSurvey(benchmark::State& state) { Run(state, "survey"); }
// Ties against the peer (x_cgal_cpu; under `taskset -c 0` for one core, which both
// sides' processes then run on): a grid turned 30 degrees and rounded to the millimetre
// at its site's origin, concentric circles, and rows of one X.
void BM_TriangulateTurnedGrid(benchmark::State& state) { Run(state, "turned"); }
void BM_TriangulateCircles(benchmark::State& state) { Run(state, "circles"); }
void BM_TriangulateRowsAgainstPeer(benchmark::State& state) { Run(state, "rows"); }

// A case against another of the same size, each in fresh processes, the figures under
// the two names given:
//   <a>_ms, <b>_ms, <a>_cpu_ms, <b>_cpu_ms   means over the iterations
//   x_<b>                    <a>_ms / <b>_ms
//   triangles, <b>_triangles, code
void RunPair(benchmark::State& state, const char* a_case, const char* b_case, const std::string& a,
             const std::string& b) {
  const std::int64_t n = state.range(0);
  ColdMeans one, other;
  for (auto _ : state) {
    const ColdRun r = RunCold("ours", a_case, n);
    const ColdRun f = RunCold("ours", b_case, n);
    if (!r.ok || !f.ok) {
      state.SkipWithError("mdv_cold_bench failed");
      return;
    }
    one.Add(r);
    other.Add(f);
    state.SetIterationTime(r.ms / 1000);
  }
  auto& c = state.counters;
  c[a + "_ms"] = one.Mean(one.ms);
  c[b + "_ms"] = other.Mean(other.ms);
  c[a + "_cpu_ms"] = one.Mean(one.cpu_ms);
  c[b + "_cpu_ms"] = other.Mean(other.cpu_ms);
  c["x_" + b] = one.Mean(one.ms) / other.Mean(other.ms);
  c["x_" + b + "_cpu"] = one.Mean(one.cpu_ms) / other.Mean(other.cpu_ms);
  c["triangles"] = one.triangles;
  c[b + "_triangles"] = other.triangles;
  c["code"] = one.code;
}
// A given hull through half of the points (960 sides, the rest inside) against the same
// points without it (ring_ms, free_ms, x_free: the hull's sides as constraints).
void RunRing(benchmark::State& state, const char* ring_case, const char* free_case) {
  RunPair(state, ring_case, free_case, "ring", "free");
}
void BM_TriangulateRing(benchmark::State& state) { RunRing(state, "ring", "ring_free"); }
// The same with a square whose top and bottom run in steps: most sides along two lines.
void BM_TriangulateSteps(benchmark::State& state) { RunRing(state, "steps", "steps_free"); }
// Half of the points on a round outline 2 mm apart against as many scattered over the
// same disk: the convex hull walks round every point of the outline (x_disk).
void BM_TriangulateCircle(benchmark::State& state) { RunPair(state, "circle", "disk", "circle", "disk"); }
// Profiles (points in rows of one X, row by row) against uniform points (x_uniform).
void BM_TriangulateRows(benchmark::State& state) { RunPair(state, "rows", "uniform", "rows", "uniform"); }
BENCHMARK(BM_TriangulateCircle)->Arg(100000)->Arg(1000000)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_TriangulateRows)->Arg(1000000)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_TriangulateTurnedGrid)->Arg(1000000)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_TriangulateCircles)->Arg(1000000)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_TriangulateRowsAgainstPeer)->Arg(1000000)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_TriangulateRing)->Arg(100000)->Arg(200000)->Arg(400000)->Arg(1000000)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_TriangulateSteps)->Arg(200000)->Arg(1000000)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

#define MDV_TRIANGULATOR_CASES(bm)                                                           \
  BENCHMARK(bm)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)       \
      ->UseManualTime()->Iterations(2)
MDV_TRIANGULATOR_CASES(BM_TriangulateUniform);
MDV_TRIANGULATOR_CASES(BM_TriangulateGrid);
MDV_TRIANGULATOR_CASES(BM_TriangulateSurvey);

}  // namespace
}  // namespace mdv::terrain::triangulator_bench

#undef MDV_TRIANGULATOR_CASES
