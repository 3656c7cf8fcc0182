// A whole terrain view drawn the way the program draws it: a 1M-point, ~2M-triangle
// grid TIN in each view mode, then its 100 contour levels, into a real 1920 x 1080
// canvas reached by member name. Each figure is reported beside std::sort of as many
// doubles as the mesh has triangles ("x_sort"). The target for outlines and fills is
// under a second on one core.
//
// The second group prices the late binding itself: a trivial member invoked by id
// through Object::Invoke, and through MemberCalls as the drawing code does it, against
// a direct virtual call on the same object.

#include <benchmark/benchmark.h>

#include "bench/yardstick.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "base/collection.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "platform/host_objects.h"
#include "terrain/analysis/draw_calls.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace terrain_drawing_bench {

namespace {

using Clock = std::chrono::steady_clock;
using mdv::drawing::Plandrix;
using mdv::platform::HeadlessPictureBox;
using mdv::terrain::PointList;
using mdv::terrain::TriangleMesh;

constexpr int kSide = 1000;  // 1,000,000 points, 1,996,002 triangles
constexpr int kLevels = 100;
constexpr double kX0 = 500000, kY0 = 5000000;  // survey-like map coordinates
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

double Height(int i, int j) {
  // Smooth hills, so 100 levels give long contour lines rather than noise.
  return 150 + 40 * std::sin(i / 97.0) * std::cos(j / 131.0) + 8 * std::sin((i + j) / 23.0);
}

TriangleMesh& Mesh() {
  static TriangleMesh* mesh = [] {
    auto* m = new TriangleMesh();
    for (int j = 0; j < kSide; ++j) {
      for (int i = 0; i < kSide; ++i) m->AddPoint(kX0 + i, kY0 + j, Height(i, j));
    }
    std::mt19937 rng(5);
    const std::int32_t palette[] = {0, 0x00A000, 0x40C0FF, 0x808080, 0xC08040};
    double x[3], y[3], z[3];
    const auto add = [&](int a, int b, int c) {
      m->GetPoint(a, x[0], y[0], z[0]);
      m->GetPoint(b, x[1], y[1], z[1]);
      m->GetPoint(c, x[2], y[2], z[2]);
      m->AddTriangle(x[0], y[0], z[0], a, x[1], y[1], z[1], b, x[2], y[2], z[2], c);
      m->SetColor(m->TriangleCount(), palette[rng() % 5]);
    };
    for (int j = 0; j + 1 < kSide; ++j) {
      for (int i = 0; i + 1 < kSide; ++i) {
        const int p = j * kSide + i + 1;  // points count from 1
        add(p, p + kSide, p + 1);
        add(p + 1, p + kSide, p + kSide + 1);
      }
    }
    m->Reindex();
    m->SetEdgeColor(0x202020);
    return m;
  }();
  return *mesh;
}

// The contour lists, traced once: only their drawing is timed.
const std::vector<std::shared_ptr<mdv::base::Object>>& Contours() {
  static const std::vector<std::shared_ptr<mdv::base::Object>> lists = [] {
    TriangleMesh& m = Mesh();
    double x0, y0, z0, x1, y1, z1;
    m.GetExtents(x0, y0, z0, x1, y1, z1);
    const double step = (z1 - z0) / (kLevels + 1);
    const mdv::base::CollectionPtr levels = m.InterpolateCurveLevel(step, z0 + step);
    std::vector<std::shared_ptr<mdv::base::Object>> out;
    for (std::int32_t i = 1; i <= levels->Count(); ++i) out.push_back(levels->Item(i).ToObject());
    return out;
  }();
  return lists;
}

// A full-HD canvas on a headless picture box, its window on the whole mesh.
struct View {
  View() : box(std::make_shared<HeadlessPictureBox>(kWidth, kHeight)) {
    canvas = std::make_shared<Plandrix>();
    canvas->Init(box);
    float v0 = 0, v1 = 0, v2 = kWidth, v3 = kHeight;
    canvas->SetBoxViewPort(v0, v1, v2, v3);
    double w0 = kX0, w1 = kY0, w2 = kX0 + kSide, w3 = kY0 + kSide;
    canvas->SetBoxWindow(w0, w1, w2, w3);
    canvas->SetViewPort();
    canvas->BackColor(0xFFFFFF);
  }
  std::shared_ptr<HeadlessPictureBox> box;
  std::shared_ptr<Plandrix> canvas;
};

void Report(benchmark::State& state, double seconds) {
  const double per_run = seconds / static_cast<double>(state.iterations());
  const auto n = static_cast<std::size_t>(Mesh().TriangleCount());
  state.counters["ms"] = per_run * 1e3;
  state.counters["x_sort"] = per_run / mdv::bench::SortSeconds(n);
  state.counters["sort_ms"] = mdv::bench::SortSeconds(n) * 1e3;
  state.counters["triangles"] = static_cast<double>(n);
}

// Arg: ViewAs (0 outlines, 1 fills, 2 both, 3 shaded, 4 shaded and outlined).
void BM_DrawMesh(benchmark::State& state) {
  TriangleMesh& m = Mesh();
  View view;
  const auto view_as = static_cast<std::int32_t>(state.range(0));
  double seconds = 0;
  for (auto _ : state) {
    view.canvas->Cls();
    const auto t0 = Clock::now();
    m.Draw(view.canvas.get(), view_as);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  Report(state, seconds);
}
BENCHMARK(BM_DrawMesh)->DenseRange(0, 4)->Iterations(3)->Unit(benchmark::kMillisecond);

// The contour levels alone, as the program draws them (Flag 0: curves).
void BM_DrawContours(benchmark::State& state) {
  const auto& lists = Contours();
  View view;
  std::int64_t points = 0;
  for (const auto& l : lists) points += static_cast<PointList&>(*l).Count();
  double seconds = 0;
  for (auto _ : state) {
    view.canvas->Cls();
    const auto t0 = Clock::now();
    for (const auto& l : lists) static_cast<PointList&>(*l).Draw(*view.canvas);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["lists"] = static_cast<double>(lists.size());
  state.counters["points"] = static_cast<double>(points);
  Report(state, seconds);
}
BENCHMARK(BM_DrawContours)->Iterations(3)->Unit(benchmark::kMillisecond);

// A whole redraw: the mesh in one mode, the contour levels on top, the copy to the
// window.
void BM_DrawMeshWithContours(benchmark::State& state) {
  TriangleMesh& m = Mesh();
  const auto& lists = Contours();
  View view;
  const auto view_as = static_cast<std::int32_t>(state.range(0));
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    view.canvas->Cls();
    m.Draw(view.canvas.get(), view_as);
    for (const auto& l : lists) static_cast<PointList&>(*l).Draw(*view.canvas);
    view.canvas->Refresh();
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  Report(state, seconds);
}
BENCHMARK(BM_DrawMeshWithContours)->DenseRange(0, 4)->Iterations(3)->Unit(benchmark::kMillisecond);

// --- The price of a late-bound call -----------------------------------------------------

// One trivial member, reachable both by name and as a virtual function.
class Ticker : public mdv::base::Dispatch<Ticker> {
 public:
  static std::vector<mdv::base::DispatchMember<Ticker>> Members() {
    return {{"Tick", mdv::base::InvokeKind::Method, [](Ticker& t, std::span<mdv::base::Variant>) {
               t.Tick();
               return mdv::base::Variant();
             }}};
  }
  // Out of line, so the direct call is not folded into the loop.
  [[gnu::noinline]] virtual void Tick() { ++ticks; }
  std::int64_t ticks = 0;
};

constexpr int kCalls = 1'000'000;

void BM_CallDirectVirtual(benchmark::State& state) {
  auto t = std::make_shared<Ticker>();
  Ticker* p = t.get();
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      benchmark::DoNotOptimize(p);  // keeps the call a real virtual call
      p->Tick();
    }
  }
  benchmark::DoNotOptimize(p->ticks);
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_CallDirectVirtual);

void BM_CallInvokeById(benchmark::State& state) {
  auto t = std::make_shared<Ticker>();
  mdv::base::Object* p = t.get();
  const int id = p->GetMemberId("tick");
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      benchmark::DoNotOptimize(p);
      p->Invoke(id, mdv::base::InvokeKind::Method, {});
    }
  }
  benchmark::DoNotOptimize(t->ticks);
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_CallInvokeById);

// As the drawing code calls: through MemberCalls, four arguments passed by reference.
void BM_CallMemberCalls(benchmark::State& state) {
  auto t = std::make_shared<Ticker>();
  mdv::terrain::MemberCalls calls(t.get(), {"Tick"});
  std::array<mdv::base::Variant, 4> args{mdv::base::Variant(1.0), mdv::base::Variant(2.0),
                                         mdv::base::Variant(std::int16_t{4}),
                                         mdv::base::Variant(std::int32_t{0})};
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) calls.Call(0, args);
  }
  benchmark::DoNotOptimize(t->ticks);
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_CallMemberCalls);

}  // namespace

}  // namespace terrain_drawing_bench
