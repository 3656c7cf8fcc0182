// Pits, B-spline surfaces and levelling maps on large TINs, each beside yardsticks
// measured in the same run: std::sort of as many doubles as the TIN has triangles
// ("x_sort") and our own triangulation of the TIN's points ("x_tri").
//
//   Excavation, Excavation2: a 200-vertex round pit in a 1M-point TIN on 10 x 10 km;
//   ExcavationCold: the same in fresh processes (mdv_cold_excavation), the command too.
//   BSPSurface: Accuracy 300, cells of 1/50 of the side, replacing and in place.
//   LevellingSystem: a 100k-triangle mesh in the pixels of a 1920 x 1080 surface.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/object.h"
#include "bench/tin_yardstick.h"
#include "bench/yardstick.h"
#include "platform/gdi/gdi.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain::solids_bench {
namespace {

using Clock = std::chrono::steady_clock;
using mdv::bench::SortSeconds;
using mdv::bench::Triangulate;

constexpr double kSide = 10000;

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::unique_ptr<PointList> Points(std::int64_t n, unsigned seed, double w, double h) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> ux(0, w), uy(0, h);
  auto list = std::make_unique<PointList>();
  for (std::int64_t k = 0; k < n; ++k) {
    const double x = ux(rng), y = uy(rng);
    list->AddVertex(x, y, 100 + 30 * std::sin(x / (w / 14)) * std::cos(y / (h / 11)));
  }
  return list;
}


struct Tin {
  std::unique_ptr<PointList> points;
  std::unique_ptr<TriangleMesh> mesh;
};

Tin& Cached(std::int64_t n, double w, double h) {
  static std::map<std::int64_t, Tin> cache;
  Tin& t = cache[n];
  if (!t.mesh) {
    t.points = Points(n, 7, w, h);
    t.mesh = Triangulate(*t.points);
  }
  return t;
}

std::shared_ptr<PointList> RoundPit(int n, double cx, double cy, double r) {
  auto path = std::make_shared<PointList>();
  path->Model = tdPolygon;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * 3.14159265358979 * k / n;
    path->AddVertex(cx + r * std::cos(a), cy + r * std::sin(a), 0);
  }
  return path;
}

void Excavate(benchmark::State& state, bool second) {
  Tin& tin = Cached(1000000, kSide, kSide);
  double total = 0;
  std::unique_ptr<TriangleMesh> out;
  for (auto _ : state) {
    auto path = RoundPit(200, 5000, 5000, 400);
    const auto t0 = Clock::now();
    out = second ? tin.mesh->Excavation2(path.get(), 5, nullptr, 0, 2)
                 : tin.mesh->Excavation(path.get(), 5, nullptr, 0, 2);
    total += Seconds(t0);
  }
  double tri = 0;
  Triangulate(*tin.points, &tri);
  const double per = total / static_cast<double>(state.iterations());
  state.counters["triangles"] = out ? out->TriangleCount() : -1;
  state.counters["ms"] = per * 1e3;
  state.counters["x_tri"] = per / tri;
  state.counters["x_sort"] = per / SortSeconds(static_cast<std::size_t>(tin.mesh->TriangleCount()));
}

void BM_Excavation(benchmark::State& state) { Excavate(state, false); }
BENCHMARK(BM_Excavation)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_Excavation2(benchmark::State& state) { Excavate(state, true); }
BENCHMARK(BM_Excavation2)->Iterations(2)->Unit(benchmark::kMillisecond);

#ifdef MDV_COLD_EXCAVATION
// Fresh processes, as the program runs it (mdv_cold_excavation run): the same pit in a
// TIN of 1M points, the library call and the command ("ID_Scavo", with and without its
// undo snapshot), beside the cold triangulation of the TIN's points; best CPU times of
// the rounds.
void BM_ExcavationCold(benchmark::State& state) {
  for (auto _ : state) {
    if (!bench::FreshCounters(state, MDV_COLD_EXCAVATION, {"run", "1000000", "2"},
                              {"x_tri", "command_x_tri", "noundo_x_tri", "tri_ms"}))
      return;
  }
}
BENCHMARK(BM_ExcavationCold)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif


void Spline(benchmark::State& state, bool in_place) {
  Tin& tin = Cached(1000000, kSide, kSide);
  double total = 0;
  std::int32_t triangles = 0;
  for (auto _ : state) {
    std::unique_ptr<TriangleMesh> target = in_place ? tin.mesh->Clone() : nullptr;
    TriangleMesh& m = in_place ? *target : *tin.mesh;
    const auto t0 = Clock::now();
    std::unique_ptr<TriangleMesh> out = m.BSPSurface(kSide / 50, 300, in_place);
    total += Seconds(t0);
    triangles = out ? out->TriangleCount() : m.TriangleCount();
  }
  const double per = total / static_cast<double>(state.iterations());
  state.counters["triangles"] = triangles;
  state.counters["ms"] = per * 1e3;
  state.counters["x_sort"] = per / SortSeconds(static_cast<std::size_t>(tin.mesh->TriangleCount()));
}

void BM_BSPSurfaceReplacing(benchmark::State& state) { Spline(state, false); }
BENCHMARK(BM_BSPSurfaceReplacing)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_BSPSurfaceInPlace(benchmark::State& state) { Spline(state, true); }
BENCHMARK(BM_BSPSurfaceInPlace)->Iterations(2)->Unit(benchmark::kMillisecond);

// A drawing surface reached by member name, as the canvas is: a 32-bit DIB.
class Surface : public base::Dispatch<Surface> {
 public:
  static std::vector<base::DispatchMember<Surface>> Members() {
    using Args = std::span<base::Variant>;
    return {{"ScaleWidth", base::InvokeKind::PropertyGet, [](Surface& s, Args) { return base::Variant(s.w); }},
            {"ScaleHeight", base::InvokeKind::PropertyGet, [](Surface& s, Args) { return base::Variant(s.h); }},
            {"hDC", base::InvokeKind::PropertyGet,
             [](Surface& s, Args) { return base::Variant(static_cast<std::int32_t>(s.dc)); }},
            {"Refresh", base::InvokeKind::Method, [](Surface&, Args) { return base::Variant(); }}};
  }
  Surface(std::int32_t width, std::int32_t height) : w(width), h(height) {
    namespace gdi = platform::gdi;
    dc = gdi::CreateCompatibleDC(0);
    bmp = gdi::CreateBitmap(w, h, 1, 32, nullptr);
    old = gdi::SelectObject(dc, bmp);
  }
  ~Surface() {
    namespace gdi = platform::gdi;
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bmp);
    gdi::DeleteDC(dc);
  }
  std::int32_t w, h;
  platform::gdi::HDC dc;
  platform::gdi::HBITMAP bmp;
  platform::gdi::HGDIOBJ old;
};

void BM_LevellingSystem(benchmark::State& state) {
  // 50,000 points in the pixels of the surface: about 100,000 triangles.
  static Tin tin;
  if (!tin.mesh) {
    tin.points = Points(50000, 3, 1920, 1080);
    tin.mesh = Triangulate(*tin.points);
  }
  auto surface = std::make_shared<Surface>(1920, 1080);
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    tin.mesh->LevellingSystem(surface.get(), 100, 0, 0x0000FF, 0x00FFFF, 0xFF0000, 0x00FF00);
    total += Seconds(t0);
  }
  const double per = total / static_cast<double>(state.iterations());
  state.counters["triangles"] = tin.mesh->TriangleCount();
  state.counters["ms"] = per * 1e3;
  state.counters["x_sort"] = per / SortSeconds(static_cast<std::size_t>(tin.mesh->TriangleCount()));
}
BENCHMARK(BM_LevellingSystem)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mdv::terrain::solids_bench
