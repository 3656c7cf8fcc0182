// Triangulator: Initialise + GetTriangleMesh on 1e4, 1e5 and 1e6 points, uniform, a
// regular grid, and survey-like data (1000-vertex hull, holes, 2000 breaklines).
//
// Counters, all from the same run:
//   sort_ms        yardstick: std::sort of as many random doubles as points (yardstick.h)
//   init_ms        Initialise (copy, constraint merge, hull, kept vertices)
//   sweep_ms       X sort and Delaunay sweep (INITTRI .. the next phase)
//   constraints_ms breaklines, outer and hole removal
//   save_ms        filling the TriangleMesh
//   total_ms       Initialise + GetTriangleMesh
//   x_sort         (sweep + constraints) / sort: the triangulator proper
//   x_sort_all     total / sort, mesh filling and Initialise included
//   cgal_ms        peer yardstick, when built with CGAL: its constrained Delaunay
//                  triangulation of the same points and constraint segments (range
//                  insertion, best of two; no region removal)
//   x_cgal         (sweep + constraints) / cgal_ms
//   heap_MB        largest live heap seen at a phase change (mallinfo2)
//   heap_<phase>_MB the live heap of a phase, at its start or end, whichever is larger
//                  (init: after Initialise; the input point list included)
//   cold_total_ms  total of the first run, whose fresh memory is all page faults
//
// Freed memory stays mapped (mallopt) and a first run goes before the timed ones, so
// the timed runs measure the algorithm rather than the first touch of its memory
// (which on a virtual machine can cost more than the whole computation: cold_total_ms).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/variant.h"
#include "bench/cgal_yardstick.h"
#include "bench/yardstick.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace {

using Clock = std::chrono::steady_clock;
using Ring = std::vector<PlanPoint>;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double HeapMB() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// A constraint list for the collection.
std::shared_ptr<PointList> Constraint(cEnumModel model, const Ring& ring) {
  auto list = std::make_shared<PointList>();
  list->Model = model;
  for (const PlanPoint& p : ring) list->AddVertex(p.X, p.Y, 0);
  return list;
}

struct Input {
  std::vector<TerrainPoint> points;
  base::CollectionPtr constraints;
  // The constraints again as segments, for the peer.
  std::vector<std::pair<bench::PeerPoint, bench::PeerPoint>> segments;

  void Add(cEnumModel model, const Ring& ring) {
    constraints->Add(base::Variant(Constraint(model, ring)));
    for (size_t k = 1; k < ring.size(); ++k) {
      segments.push_back({{ring[k - 1].X, ring[k - 1].Y}, {ring[k].X, ring[k].Y}});
    }
  }
};

Input Uniform(std::int64_t n) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(0, 1000);
  Input in;
  for (std::int64_t i = 0; i < n; ++i) in.points.push_back({u(rng), u(rng), u(rng) / 10, 0});
  return in;
}

Input Grid(std::int64_t n) {
  const auto side = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
  Input in;
  for (std::int64_t i = 0; i < side; ++i) {
    for (std::int64_t j = 0; j < side; ++j) {
      in.points.push_back(
          {static_cast<double>(i), static_cast<double>(j), static_cast<double>((i * j) % 17), 0});
    }
  }
  std::mt19937_64 rng(2);
  std::shuffle(in.points.begin(), in.points.end(), rng);
  return in;
}

// Survey-like: points in a 1000 x 1000 square in survey coordinates, a 1000-vertex
// hull, 20 holes, 2000 short breaklines, each in its own cell so none cross.
Input Survey(std::int64_t n) {
  constexpr double kOx = 512000, kOy = 4987000, kSide = 1000;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0, 1);
  Input in;
  for (std::int64_t i = 0; i < n; ++i) {
    in.points.push_back({kOx + kSide * u(rng), kOy + kSide * u(rng), 100 + 10 * u(rng), 0});
  }
  auto star = [&](double cx, double cy, double r0, double r1, int m) {
    Ring ring;
    for (int k = 0; k < m; ++k) {
      const double a = 2 * std::numbers::pi * k / m, r = r0 + (r1 - r0) * u(rng);
      ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    ring.push_back(ring.front());
    return ring;
  };
  in.constraints = std::make_shared<base::Collection>();
  in.Add(csHull, star(kOx + 500, kOy + 500, 470, 490, 1000));
  // Cells of a 48 x 48 lattice inside radius 400: breaklines, every 60th a hole.
  constexpr int kCells = 48;
  const double cell = kSide / kCells;
  int lines = 0, holes = 0;
  for (int cy = 0; cy < kCells && lines < 2000; ++cy) {
    for (int cx = 0; cx < kCells && lines < 2000; ++cx) {
      const double x0 = kOx + cx * cell, y0 = kOy + cy * cell;
      if (std::hypot(x0 + cell / 2 - kOx - 500, y0 + cell / 2 - kOy - 500) > 440) continue;
      if ((cx * 7 + cy * 13) % 60 == 0 && holes < 20) {
        in.Add(csHole, star(x0 + cell / 2, y0 + cell / 2, cell * 0.2, cell * 0.35, 9));
        ++holes;
        continue;
      }
      Ring line;
      for (int k = 0; k < 4; ++k) {
        line.push_back({x0 + cell * (0.1 + 0.27 * k), y0 + cell * (0.2 + 0.6 * u(rng))});
      }
      in.Add(csPath, line);
      ++lines;
    }
  }
  return in;
}

struct KeepMemoryMapped {
  KeepMemoryMapped() {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, -1);
  }
} keep_memory_mapped;

void Run(benchmark::State& state, Input (*make)(std::int64_t)) {
  const std::int64_t n = state.range(0);
  const Input in = make(n);
  const double sort_ms = 1000 * bench::SortSeconds(in.points.size());
  double cgal_ms = -1;
  if (bench::HaveCgal()) {
    std::vector<bench::PeerPoint> plan;
    plan.reserve(in.points.size());
    for (const TerrainPoint& p : in.points) plan.push_back({p.X, p.Y});
    cgal_ms = 1000 * bench::CgalCdtSeconds(plan, in.segments, 2);
  }

  Status status;
  status.SetDelay(0.5);
  std::map<std::string, double> phase_ms;
  std::string phase;
  Clock::time_point phase_start;
  double heap_peak = 0, heap_phase_start = 0;
  // Live heap per phase: the larger of its values when the phase starts and ends.
  std::map<std::string, double> phase_heap;
  status.StatusPhase = [&](const std::string& code) {
    const Clock::time_point now = Clock::now();
    const double heap = HeapMB();
    if (!phase.empty()) {
      phase_ms[phase] += Ms(now - phase_start);
      double& h = phase_heap[phase];
      h = std::max({h, heap, heap_phase_start});
    }
    heap_peak = std::max(heap_peak, heap);
    phase = code == "IDLE" ? std::string() : code;
    phase_start = now;
    heap_phase_start = heap;
  };
  status.Listen();

  double init_ms = 0, total_ms = 0, cold_ms = 0;
  std::int64_t triangles = 0, code = 0;
  {
    auto points = std::make_shared<PointList>();
    for (const TerrainPoint& p : in.points) points->AddVertex(p.X, p.Y, p.Z);
    const Clock::time_point t0 = Clock::now();
    Triangulator tri;
    tri.Initialise(*points, in.constraints.get());
    benchmark::DoNotOptimize(tri.GetTriangleMesh());
    cold_ms = Ms(Clock::now() - t0);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto points = std::make_shared<PointList>();
    for (const TerrainPoint& p : in.points) points->AddVertex(p.X, p.Y, p.Z);
    phase_ms.clear();
    state.ResumeTiming();

    const Clock::time_point t0 = Clock::now();
    Triangulator tri;
    tri.Initialise(*points, in.constraints.get());
    const Clock::time_point t1 = Clock::now();
    phase_heap["init"] = std::max(phase_heap["init"], HeapMB());
    std::unique_ptr<TriangleMesh> mesh = tri.GetTriangleMesh();
    const Clock::time_point t2 = Clock::now();

    state.PauseTiming();
    init_ms = Ms(t1 - t0);
    total_ms = Ms(t2 - t0);
    triangles = mesh ? mesh->TriangleCount() : 0;
    code = tri.LastErrorCode;
    heap_peak = std::max(heap_peak, HeapMB());
    mesh.reset();
    points.reset();
    state.ResumeTiming();
  }
  const double sweep_ms = phase_ms["INITTRI"] + phase_ms["START_TRIANGULATION"];
  const double constraint_ms =
      phase_ms["SET_CONSTRAINTS"] + phase_ms["REMOVING_EXTERNAL_HULL"] + phase_ms["MAKING_AREAS"];
  state.counters["sort_ms"] = sort_ms;
  state.counters["init_ms"] = init_ms;
  state.counters["sweep_ms"] = sweep_ms;
  state.counters["constraints_ms"] = constraint_ms;
  state.counters["save_ms"] = phase_ms["SAVING_TRIANGLES"];
  state.counters["total_ms"] = total_ms;
  state.counters["x_sort"] = (sweep_ms + constraint_ms) / sort_ms;
  state.counters["x_sort_all"] = total_ms / sort_ms;
  if (cgal_ms > 0) {
    state.counters["cgal_ms"] = cgal_ms;
    state.counters["x_cgal"] = (sweep_ms + constraint_ms) / cgal_ms;
  }
  state.counters["heap_MB"] = heap_peak;
  auto heap_of = [&](std::initializer_list<const char*> phases) {
    double h = 0;
    for (const char* p : phases) h = std::max(h, phase_heap[p]);
    return h;
  };
  state.counters["heap_init_MB"] = heap_of({"init"});
  state.counters["heap_sweep_MB"] = heap_of({"INITTRI", "START_TRIANGULATION"});
  state.counters["heap_constraints_MB"] =
      heap_of({"SET_CONSTRAINTS", "REMOVING_EXTERNAL_HULL", "MAKING_AREAS"});
  state.counters["heap_save_MB"] = heap_of({"SAVING_TRIANGLES"});
  state.counters["cold_total_ms"] = cold_ms;
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["code"] = static_cast<double>(code);
}

void BM_TriangulateUniform(benchmark::State& state) { Run(state, Uniform); }
void BM_TriangulateGrid(benchmark::State& state) { Run(state, Grid); }
void BM_TriangulateSurvey(benchmark::State& state) { Run(state, Survey); }

BENCHMARK(BM_TriangulateUniform)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_TriangulateGrid)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_TriangulateSurvey)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
}  // namespace mdv::terrain
