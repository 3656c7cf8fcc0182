// Butterfly subdivision on the shared vertex list: counts on closed meshes, planes
// kept flat by the interior, border and missing-wing rules, modes, the fast twin
// pairing against the plain one, and bad tables.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "terrain/generators/butterfly_p.h"
#include "terrain/generators/generators.h"
#include "terrain/model/vertex_grid.h"

namespace mdv::terrain {
namespace {

using butterfly::ButterflyCorner;
using Tri = std::array<std::int32_t, 3>;

// Fills the shared vertex list and the triangle table.
void Load(const std::vector<TerrainPoint>& vertices, const std::vector<Tri>& tris) {
  GridVertices().assign(1, TerrainPoint{});
  for (const TerrainPoint& p : vertices) AppendGridVertex(p);
  std::vector<PointTriangle>& table = ButterflyTriangles();
  table.assign(1, PointTriangle{});
  for (const Tri& t : tris) {
    PointTriangle r{GridVertices()[static_cast<std::size_t>(t[0])],
                    GridVertices()[static_cast<std::size_t>(t[1])],
                    GridVertices()[static_cast<std::size_t>(t[2])]};
    r.V1.T = t[0];
    r.V2.T = t[1];
    r.V3.T = t[2];
    table.push_back(r);
  }
}

const std::vector<TerrainPoint> kOctahedron = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                               {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
const std::vector<Tri> kOctahedronFaces = {{1, 3, 5}, {3, 2, 5}, {2, 4, 5}, {4, 1, 5},
                                           {3, 1, 6}, {2, 3, 6}, {4, 2, 6}, {1, 4, 6}};

// Every triangle's points are its vertices, T their numbers, and the orientation of
// each triangle (as seen from outside the origin-centred closed mesh) is outward.
void ExpectConsistentTable(bool outward) {
  const auto& table = ButterflyTriangles();
  for (std::size_t t = 1; t < table.size(); ++t) {
    for (const TerrainPoint* p : {&table[t].V1, &table[t].V2, &table[t].V3}) {
      const auto k = static_cast<std::size_t>(p->T);
      ASSERT_GE(k, 1u);
      ASSERT_LT(k, GridVertices().size());
      EXPECT_EQ(p->X, GridVertices()[k].X);
      EXPECT_EQ(p->Z, GridVertices()[k].Z);
    }
    if (!outward) continue;
    const TerrainPoint &a = table[t].V1, &b = table[t].V2, &c = table[t].V3;
    const double nx = (b.Y - a.Y) * (c.Z - a.Z) - (b.Z - a.Z) * (c.Y - a.Y);
    const double ny = (b.Z - a.Z) * (c.X - a.X) - (b.X - a.X) * (c.Z - a.Z);
    const double nz = (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
    EXPECT_GT(nx * (a.X + b.X + c.X) + ny * (a.Y + b.Y + c.Y) + nz * (a.Z + b.Z + c.Z), 0) << t;
  }
}

TEST(ButterflyTest, ClosedOctahedronOneAndTwoPasses) {
  struct Case {
    std::int32_t passes;
    std::size_t triangles, vertices;
  };
  for (const Case& c : {Case{1, 32, 18}, Case{2, 128, 66}}) {
    Load(kOctahedron, kOctahedronFaces);
    ButterflySubdivide(c.passes, "GLOBAL");
    EXPECT_EQ(ButterflyTriangles().size() - 1, c.triangles);
    EXPECT_EQ(static_cast<std::size_t>(GridVertexCount()), c.vertices);
    ExpectConsistentTable(true);
  }
  // The stencil on the octahedron: edge (1, 3) has c, d = 5, 6 and wings 2, 4 twice:
  // (a + b)/2 + (c + d)/8 - (e + f + g + k)/16 = (0.5, 0.5, 0) + 0 - (-2, -2, 0)/16.
  Load(kOctahedron, kOctahedronFaces);
  ButterflySubdivide(1, "global");
  bool found = false;
  for (std::int32_t v = 7; v <= GridVertexCount(); ++v) {
    const TerrainPoint& p = GridVertices()[static_cast<std::size_t>(v)];
    if (std::abs(p.X - 0.625) < 1e-12 && std::abs(p.Y - 0.625) < 1e-12 && p.Z == 0) found = true;
  }
  EXPECT_TRUE(found);
}

TEST(ButterflyTest, APlaneStaysFlatInsideAndAtTheBorder) {
  // A 4 x 4 grid of squares on a tilted plane: inner edges take the full stencil,
  // border edges their midpoint, edges next to the border the four-point rule.
  std::vector<TerrainPoint> v;
  for (int j = 0; j <= 4; ++j) {
    for (int i = 0; i <= 4; ++i) v.push_back({i * 1.0, j * 1.5, 0.3 * i + 0.2 * j * 1.5 + 1});
  }
  std::vector<Tri> tris;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      const std::int32_t a = j * 5 + i + 1, b = a + 1, c = a + 6, d = a + 5;
      tris.push_back({a, b, c});
      tris.push_back({a, c, d});
    }
  }
  Load(v, tris);
  ButterflySubdivide(2, "Global");
  EXPECT_EQ(ButterflyTriangles().size() - 1, 32u * 16);
  for (std::int32_t k = 1; k <= GridVertexCount(); ++k) {
    const TerrainPoint& p = GridVertices()[static_cast<std::size_t>(k)];
    EXPECT_NEAR(p.Z, 0.3 * p.X + 0.2 * p.Y + 1, 1e-12) << k;
    EXPECT_GE(p.X, -1e-12);
    EXPECT_LE(p.X, 4 + 1e-12);
  }
  ExpectConsistentTable(false);
  // Adaptive: no point lies off its edge's midpoint on a plane's border... every
  // butterfly point on a regular plane grid is its midpoint, so nothing is split.
  Load(v, tris);
  ButterflySubdivide(3, "ADAPTIVE");
  EXPECT_EQ(ButterflyTriangles().size() - 1, tris.size());
  EXPECT_EQ(GridVertexCount(), 25);
}

TEST(ButterflyTest, AdaptiveSplitsOnlyTheBentEdges) {
  Load(kOctahedron, kOctahedronFaces);
  ButterflySubdivide(1, "adaptive");
  // Every edge of the octahedron bends (the point moves 1/8 of the way out): all split.
  EXPECT_EQ(ButterflyTriangles().size() - 1, 32u);
  ExpectConsistentTable(true);
  // A flat square of two triangles has only border edges: nothing moves.
  Load({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 4}});
  ButterflySubdivide(1, "ADAPTIVE");
  EXPECT_EQ(ButterflyTriangles().size() - 1, 2u);
}

TEST(ButterflyTest, ModesAndPassCounts) {
  struct Case {
    std::string mode;
    std::int32_t passes;
    std::size_t triangles;
  };
  const Case cases[] = {{"GLOBAL", 0, 8},  {"global", 1, 32}, {"Global ", 1, 8}, {"", 2, 8},
                        {"GLOBAL", -3, 8}, {"ADAPT", 1, 8}};
  for (const Case& c : cases) {
    Load(kOctahedron, kOctahedronFaces);
    ButterflyTriangles()[1].V1.T = 1.4;  // rounded to 1
    ButterflyTriangles()[2].V1.X = 99;   // rewritten from the vertex list, unless untouched
    ButterflySubdivide(c.passes, c.mode);
    SCOPED_TRACE(c.mode + " " + std::to_string(c.passes));
    EXPECT_EQ(ButterflyTriangles().size() - 1, c.triangles);
    const bool ran = c.mode == "GLOBAL" || c.mode == "global";
    EXPECT_EQ(ButterflyTriangles()[1].V1.T, ran ? 1 : 1.4);
    if (c.triangles == 8) {
      EXPECT_EQ(ButterflyTriangles()[2].V1.X, ran ? 0 : 99);
    }
  }
}

// The corners of `tris` linked as one pass links them.
std::vector<ButterflyCorner> Corners(const std::vector<Tri>& tris) {
  std::vector<ButterflyCorner> c(1);
  for (const Tri& t : tris) {
    const auto first = static_cast<std::int32_t>(c.size());
    for (int k = 0; k < 3; ++k) {
      ButterflyCorner r;
      r.Vertex = t[static_cast<std::size_t>(k)];
      r.Next = first + (k + 1) % 3;
      r.Prev = first + (k + 2) % 3;
      r.Active = true;
      c.push_back(r);
    }
  }
  return c;
}

TEST(ButterflyTest, FastPairingGivesThePlainTwins) {
  std::mt19937 rng(5);
  std::vector<std::vector<Tri>> meshes = {
      kOctahedronFaces,
      {{1, 2, 3}, {2, 1, 4}},                         // the same orientation
      {{1, 2, 3}, {1, 2, 4}},                         // opposite orientations
      {{1, 2, 3}, {2, 1, 4}, {1, 2, 5}, {5, 2, 1}},   // a non-manifold edge
      {{1, 1, 2}, {1, 2, 2}, {2, 1, 1}},              // degenerate corners
  };
  for (int m = 0; m < 20; ++m) {
    std::uniform_int_distribution<std::int32_t> pick(1, 3 + m);
    std::vector<Tri> tris;
    for (int t = 0; t < 60; ++t) tris.push_back({pick(rng), pick(rng), pick(rng)});
    meshes.push_back(tris);
  }
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    auto fast = Corners(meshes[m]), plain = Corners(meshes[m]);
    butterfly::PairCornerTwins(fast);
    butterfly::PairCornerTwinsPlain(plain);
    for (std::size_t i = 1; i < fast.size(); ++i) {
      ASSERT_EQ(fast[i].Twin, plain[i].Twin) << m << " " << i;
      ASSERT_EQ(fast[i].PrevTwin, plain[i].PrevTwin) << m << " " << i;
      ASSERT_EQ(fast[i].NextTwin, plain[i].NextTwin) << m << " " << i;
    }
  }
  // Opposite orientations pair all the same.
  auto c = Corners({{1, 2, 3}, {1, 2, 4}});
  butterfly::PairCornerTwins(c);
  EXPECT_EQ(c[3].Twin, 6);
  EXPECT_EQ(c[6].Twin, 3);
}

TEST(ButterflyTest, MixedOrientationGivesTheSamePoints) {
  std::vector<Tri> flipped = kOctahedronFaces;
  std::swap(flipped[2][0], flipped[2][1]);
  std::swap(flipped[5][1], flipped[5][2]);
  Load(kOctahedron, kOctahedronFaces);
  ButterflySubdivide(1, "GLOBAL");
  const std::vector<TerrainPoint> want = GridVertices();
  Load(kOctahedron, flipped);
  ButterflySubdivide(1, "GLOBAL");
  ASSERT_EQ(GridVertices().size(), want.size());
  for (std::size_t k = 1; k < want.size(); ++k) {
    bool found = false;
    for (std::size_t j = 1; j < want.size() && !found; ++j) {
      found = std::abs(GridVertices()[k].X - want[j].X) < 1e-12 &&
              std::abs(GridVertices()[k].Y - want[j].Y) < 1e-12 &&
              std::abs(GridVertices()[k].Z - want[j].Z) < 1e-12;
    }
    EXPECT_TRUE(found) << k;
  }
}

TEST(ButterflyTest, BadTablesAreLeftAsTheyWereOrStayInRange) {
  // A triangle naming no vertex of the list: nothing changes.
  for (double bad : {0.0, 7.0, -1.0, std::nan("")}) {
    Load(kOctahedron, kOctahedronFaces);
    ButterflyTriangles()[3].V2.T = bad;
    ButterflySubdivide(1, "GLOBAL");
    EXPECT_EQ(ButterflyTriangles().size() - 1, 8u);
    EXPECT_EQ(GridVertexCount(), 6);
  }
  // Non-manifold and mixed meshes subdivide into a table that names listed vertices.
  Load({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}},
       {{1, 2, 3}, {2, 1, 4}, {1, 2, 5}, {5, 2, 1}, {1, 1, 2}});
  ButterflySubdivide(2, "GLOBAL");
  EXPECT_EQ(ButterflyTriangles().size() - 1, 80u);
  ExpectConsistentTable(false);
  Load({}, {});
  ButterflySubdivide(3, "GLOBAL");
  EXPECT_EQ(ButterflyTriangles().size(), 1u);
}

}  // namespace
}  // namespace mdv::terrain
