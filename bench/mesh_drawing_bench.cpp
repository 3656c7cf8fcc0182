// Shaded drawing of a 1M-point mesh onto a canvas that does nothing, beside the
// yardstick of sorting as many doubles as the mesh has triangles in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "base/object.h"
#include "base/variant.h"
#include "terrain/model/triangle_mesh.h"

namespace mesh_drawing_bench {

namespace {

using mdv::terrain::TriangleMesh;

// Answers to every name; every call does nothing.
class NullCanvas : public mdv::base::Object {
 public:
  int GetMemberId(std::string_view) const override { return 0; }
  mdv::base::Variant Invoke(int, mdv::base::InvokeKind, std::span<mdv::base::Variant>) override {
    return {};
  }
};

constexpr int kSide = 1000;  // 1,000,000 points, 1,996,002 triangles

const TriangleMesh& Mesh() {
  static const std::unique_ptr<TriangleMesh> mesh = [] {
    auto m = std::make_unique<TriangleMesh>();
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> z(0, 50);
    for (int j = 0; j < kSide; ++j) {
      for (int i = 0; i < kSide; ++i) m->AddPoint(i, j, z(rng));
    }
    const std::int32_t palette[] = {0, 0x0000FF, 0x00FF00, 0xFF0000, 0x808080};
    double x[3], y[3], zz[3];
    const auto add = [&](int a, int b, int c) {
      m->GetPoint(a, x[0], y[0], zz[0]);
      m->GetPoint(b, x[1], y[1], zz[1]);
      m->GetPoint(c, x[2], y[2], zz[2]);
      m->AddTriangle(x[0], y[0], zz[0], a, x[1], y[1], zz[1], b, x[2], y[2], zz[2], c);
      m->SetColor(m->TriangleCount(), palette[rng() % 5]);
    };
    for (int j = 0; j + 1 < kSide; ++j) {
      for (int i = 0; i + 1 < kSide; ++i) {
        const int p = j * kSide + i + 1;
        add(p, p + 1, p + kSide + 1);
        add(p, p + kSide + 1, p + kSide);
      }
    }
    return m;
  }();
  return *mesh;
}

void BM_MeshDrawShaded(benchmark::State& state) {
  TriangleMesh& m = const_cast<TriangleMesh&>(Mesh());
  NullCanvas canvas;
  for (auto _ : state) {
    double xl = 0, yl = 0, zl = 0;
    m.Draw(&canvas, 3, 0, &xl, &yl, &zl);
    benchmark::DoNotOptimize(zl);
  }
  state.counters["triangles"] = m.TriangleCount();
}
BENCHMARK(BM_MeshDrawShaded)->Unit(benchmark::kMillisecond);

// Yardstick: std::sort of as many doubles as the mesh has triangles.
void BM_SortDoublesYardstick(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(Mesh().TriangleCount());
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> keys(n);
  for (double& k : keys) k = u(rng);
  std::vector<double> work;
  for (auto _ : state) {
    work = keys;
    std::sort(work.begin(), work.end());
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_SortDoublesYardstick)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace mesh_drawing_bench
