// Scene files: MESH blocks of a 500k-triangle terrain in 48 pieces written and read,
// and text X files of up to 1M faces parsed and loaded. Reported beside std::to_chars
// and std::from_chars of the same floats in the same run ("x_yardstick").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "scene3d/d3d_util.h"
#include "scene3d/mesh_node.h"
#include "scene3d/pub_dx.h"
#include "scene3d/xfile/xfile.h"
#include "scene3d/xfile/xmesh.h"

namespace scene_files_bench {

namespace {

using namespace mdv::scene3d;

// A terrain as the drawing window sends it: three vertices per triangle, 16-bit pieces.
std::vector<CD3DMeshPtr> Pieces(int triangles, int pieces) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> h(0, 250), uv(0, 1);
  std::vector<CD3DMeshPtr> out;
  const int per = (triangles + pieces - 1) / pieces;
  for (int p = 0; p < pieces; ++p) {
    const int n = std::min(per, triangles - p * per);
    auto m = std::make_shared<D3DXMesh>(n, 3 * n, D3DXMESH_MANAGED);
    std::vector<std::uint32_t> idx(3 * static_cast<std::size_t>(n));
    auto v = m->Vertices();
    for (int i = 0; i < 3 * n; ++i) {
      const float x = static_cast<float>(p * 1000 + i % 997) * 0.731f, z = static_cast<float>(i / 997) * 1.37f;
      v[i] = {x, h(rng), z, 0, 0, 0, uv(rng), uv(rng)};
      idx[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i);
    }
    m->SetIndices(idx);
    m->ComputeNormals();
    auto node = std::make_shared<CD3DMesh>();
    node->InitFromD3DXMesh(m);
    node->ObjectName = "Piece" + std::to_string(p);
    D3DMATERIAL8 mat;
    mat.Diffuse = {0.5f, 0.6f, 0.3f, 1};
    node->SetMaterial(0, mat);
    out.push_back(node);
  }
  return out;
}

std::vector<float> Floats(const std::vector<CD3DMeshPtr>& pieces) {
  std::vector<float> f;
  for (const auto& p : pieces)
    for (const MeshVertex& v : p->Mesh->Vertices()) f.insert(f.end(), {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.tu, v.tv});
  return f;
}

// Thread CPU seconds: on a shared machine the wall clock counts other people's work.
double CpuNow() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <class F>
double Best(F f, int runs = 5) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    const double t0 = CpuNow();
    f();
    best = std::min(best, CpuNow() - t0);
  }
  return best;
}

// The yardstick: every float to its shortest text and back.
double ToCharsSeconds(const std::vector<float>& f) {
  std::vector<char> buf(f.size() * 16);
  return Best([&] {
    char* p = buf.data();
    for (float x : f) {
      p = std::to_chars(p, p + 16, x).ptr;
      *p++ = ';';
    }
    benchmark::DoNotOptimize(buf.data());
  });
}
double FromCharsSeconds(const std::vector<float>& f) {
  std::vector<char> buf(f.size() * 16);
  char* end = buf.data();
  for (float x : f) {
    end = std::to_chars(end, end + 16, x).ptr;
    *end++ = ';';
  }
  return Best([&] {
    float x = 0, sum = 0;
    for (const char* p = buf.data(); p < end;) {
      p = std::from_chars(p, end, x).ptr + 1;
      sum += x;
    }
    benchmark::DoNotOptimize(sum);
  });
}

struct Terrain {
  std::vector<CD3DMeshPtr> pieces = Pieces(500000, 48);
  std::vector<float> floats = Floats(pieces);
  std::string blocks = [this] {
    std::ostringstream out;
    for (const auto& p : pieces) p->SaveMesh(out, 2);
    return out.str();
  }();
};
Terrain& TheTerrain() {
  static Terrain t;
  return t;
}

// Best of five runs each, the yardstick's runs taken in the same stretch of time.
void BM_MeshBlocksWrite500k(benchmark::State& state) {
  Terrain& t = TheTerrain();
  double seconds = 0;
  for (auto _ : state)
    seconds = Best([&] {
      std::ostringstream out;
      for (const auto& p : t.pieces) p->SaveMesh(out, 2);
      benchmark::DoNotOptimize(out.tellp());
    });
  const double yard = ToCharsSeconds(t.floats);
  state.counters["x_yardstick"] = seconds / yard;
  state.counters["block_ms"] = seconds * 1e3;
  state.counters["to_chars_ms"] = yard * 1e3;
  state.counters["MB"] = static_cast<double>(t.blocks.size()) / 1e6;
}
BENCHMARK(BM_MeshBlocksWrite500k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MeshBlocksRead500k(benchmark::State& state) {
  Terrain& t = TheTerrain();
  double seconds = 1e30;
  for (auto _ : state)
    for (int r = 0; r < 5; ++r) {
      std::istringstream in(t.blocks);  // the copy of the input is not part of the read
      const double t0 = CpuNow();
      for (std::size_t i = 0; i < t.pieces.size(); ++i) {
        ReadKeywordValue("BEGIN MESH", in, false);
        CD3DMesh m;
        m.LoadFromScene(in);
        benchmark::DoNotOptimize(m.Mesh);
      }
      seconds = std::min(seconds, CpuNow() - t0);
    }
  const double yard = FromCharsSeconds(t.floats);
  state.counters["x_yardstick"] = seconds / yard;
  state.counters["block_ms"] = seconds * 1e3;
  state.counters["from_chars_ms"] = yard * 1e3;
}
BENCHMARK(BM_MeshBlocksRead500k)->Unit(benchmark::kMillisecond)->Iterations(1);

// One X file of n faces on a shared-vertex grid: parse and load; per-face time stays flat.
void BM_XFileLoad(benchmark::State& state) {
  const int side = static_cast<int>(std::sqrt(static_cast<double>(state.range(0)) / 2));
  const std::uint32_t nv = static_cast<std::uint32_t>((side + 1) * (side + 1));
  auto m = std::make_shared<D3DXMesh>(2 * side * side, nv, D3DXMESH_MANAGED | D3DXMESH_32BIT);
  std::vector<std::uint32_t> idx;
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      const std::uint32_t a = static_cast<std::uint32_t>(r * (side + 1) + c), b = a + 1,
                          d = a + static_cast<std::uint32_t>(side + 1), e = d + 1;
      idx.insert(idx.end(), {a, d, b, b, d, e});
    }
  m->SetIndices(idx);
  for (std::uint32_t i = 0; i < nv; ++i)
    m->Vertices()[i] = {static_cast<float>(i % (side + 1)) * 0.5f, std::sin(i * 0.01f),
                        static_cast<float>(i / (side + 1)) * 0.5f, 0, 1, 0, 0.25f, 0.75f};
  D3DMATERIAL8 mat;
  const std::string text = xfile::SaveMeshToX(*m, std::span(&mat, 1));
  for (auto _ : state) {
    const xfile::XMesh x = xfile::LoadMeshFromX(xfile::ParseXFile(text));
    benchmark::DoNotOptimize(x.mesh);
  }
  state.SetComplexityN(state.range(0));
  state.counters["faces_per_s"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_XFileLoad)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

}  // namespace scene_files_bench
