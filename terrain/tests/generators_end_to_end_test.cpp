// The generators through their callers: a solid whose caps go to the anisotropic
// mesher, and the butterfly subdivision of a mesh.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "base/collection.h"
#include "base/variant.h"
#include "terrain/analysis/solid_mesh.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/tin_invariants.h"

namespace mdv::terrain {
namespace {

// An L-shaped prism 5 high: the caps have six corners and go to the mesher.
TEST(GeneratorsEndToEndTest, SolidCapsAreMeshedByTheAnisotropicMesher) {
  // Corners run counter-clockwise with a reflex corner at (3, 3), so the cap is not convex. Its
  // area is 8 * 3 + 3 * 6 = 42.
  const double ell[6][2] = {{0, 0}, {8, 0}, {8, 3}, {3, 3}, {3, 9}, {0, 9}};
  SolidMesh solid;
  solid.AnisotropicVertex = 80;
  // The bottom ring goes in before the top one, so corner k (from 1) is vertex k at z = 0 and
  // vertex k + 6 at z = 5. The face lists below rely on this numbering.
  for (int top = 0; top < 2; ++top) {
    for (const auto& p : ell) solid.AddVertex(p[0], p[1], top * 5.0);
  }
  auto face = [&](std::vector<std::int32_t> corners, std::int32_t group) {
    auto f = std::make_shared<cFace>();
    for (const std::int32_t c : corners) f->Indexes->Add(base::Variant(c));
    f->GroupID = group;
    solid.Faces->Add(base::Variant(f));
  };
  face({1, 2, 3, 4, 5, 6}, 1);
  face({7, 8, 9, 10, 11, 12}, 2);
  // Each side is a quad from bottom edge i to the top edge above it. The modulo closes the ring: i
  // = 1 gives {1, 2, 8, 7} and i = 6 gives {6, 1, 7, 12}. Groups 3 to 8 keep the sides apart from
  // the caps.
  for (std::int32_t i = 1; i <= 6; ++i) face({i, i % 6 + 1, i % 6 + 7, i + 6}, 2 + i);
  auto mesh = solid.GetTriangleMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(solid.LastErrorCode, ecNoErrors);
  double area[2] = {0, 0};
  std::int32_t cap_triangles[2] = {0, 0};
  std::vector<PlanPoint> outline;
  for (const auto& p : ell) outline.push_back({p[0], p[1]});
  outline.push_back(outline.front());
  for (std::int32_t t = 1; t <= mesh->TriangleCount(); ++t) {
    double x[3], y[3], z[3];
    mesh->GetTriangle(t, x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]);
    // Only level triangles at a cap height are kept. A wall triangle with any area spans more than
    // one height, so it drops out here.
    if (z[0] != z[1] || z[1] != z[2] || (z[0] != 0 && z[0] != 5)) continue;
    const int cap = z[0] == 0 ? 0 : 1;
    ++cap_triangles[cap];
    // The absolute value makes the sum independent of winding, so either cap may face up or down.
    area[cap] += std::abs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])) / 2;
    std::int16_t code = 0;
    // Slot 0 is a filler: the closed outline fills slots 1 to 7, which matches the count of 7
    // passed below. Testing centroids catches a triangle laid across the notch.
    const std::vector<PlanPoint> poly = [&] {
      std::vector<PlanPoint> v(1);
      v.insert(v.end(), outline.begin(), outline.end());
      return v;
    }();
    PointInPolygon(poly, 7, (x[0] + x[1] + x[2]) / 3, (y[0] + y[1] + y[2]) / 3, code);
    EXPECT_EQ(code, 4) << t;
  }
  for (int cap = 0; cap < 2; ++cap) {
    EXPECT_NEAR(area[cap], 42, 1e-9);
    EXPECT_GT(cap_triangles[cap], 20);  // refined well beyond the four of a plain split
  }
}

// One round splits each face into four, 8 * 4 = 32, and puts one new vertex on each of the 12
// edges, 6 + 12 = 18.
TEST(GeneratorsEndToEndTest, ButterflySubdivisionOfAnOctahedron) {
  TriangleMesh m;
  const double v[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& p : v) m.AddPoint(p[0] + 100, p[1] + 200, p[2] + 50);
  const int faces[8][3] = {{1, 3, 5}, {3, 2, 5}, {2, 4, 5}, {4, 1, 5},
                           {3, 1, 6}, {2, 3, 6}, {4, 2, 6}, {1, 4, 6}};
  for (const auto& f : faces) {
    const auto& a = v[f[0] - 1];
    const auto& b = v[f[1] - 1];
    const auto& c = v[f[2] - 1];
    m.AddTriangle(a[0] + 100, a[1] + 200, a[2] + 50, f[0], b[0] + 100, b[1] + 200, b[2] + 50, f[1],
                  c[0] + 100, c[1] + 200, c[2] + 50, f[2]);
  }
  m.Reindex();
  m.ButterflySubdivision(1);
  EXPECT_EQ(m.TriangleCount(), 32);
  EXPECT_EQ(m.PointCount(), 18);
  // Every new vertex lies on the sphere side of its edge: 1/8 beyond the midpoint.
  for (std::int32_t i = 7; i <= m.PointCount(); ++i) {
    double x = 0, y = 0, z = 0;
    m.GetPoint(i, x, y, z);
    // For the edge (1,0,0)-(0,1,0), the weights 1/2, 1/8 and -1/16 give (0.5, 0.5, 0) + 0 +
    // (0.125, 0.125, 0). The two opposite vertices cancel and the four outer ones sum to (-2, -2,
    // 0), so the radius is 0.625 * sqrt(2).
    const double r = std::hypot(x - 100, y - 200, z - 50);
    EXPECT_NEAR(r, 0.625 * std::sqrt(2.0), 1e-9) << i;
  }
}

TEST(GeneratorsEndToEndTest, ButterflySubdivisionOfATerrainTinKeepsItsPlane) {
  auto points = std::make_shared<PointList>();
  // A fixed seed gives the same points on each run, so a failing index can be reproduced.
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0, 500);
  for (int i = 0; i < 300; ++i) {
    const double x = 4e5 + u(rng), y = 5e6 + u(rng);
    points->AddVertex(x, y, 100 + 0.02 * (x - 4e5) - 0.03 * (y - 5e6));
  }
  Triangulator tri;
  tri.Initialise(*points, nullptr);
  auto tin = tri.GetTriangleMesh();
  ASSERT_NE(tin, nullptr);
  const std::int32_t triangles = tin->TriangleCount();
  tin->ButterflySubdivision(2);
  // Two rounds multiply the triangle count by 4 * 4.
  EXPECT_EQ(tin->TriangleCount(), 16 * triangles);
  const testing::Tin t = testing::TinOf(*tin);
  // Points count from 1, so slot 0 is skipped. The tolerance allows for rounding at coordinates in
  // the millions.
  for (std::size_t i = 1; i < t.points.size(); ++i) {
    const TerrainPoint& p = t.points[i];
    EXPECT_NEAR(p.Z, 100 + 0.02 * (p.X - 4e5) - 0.03 * (p.Y - 5e6), 1e-6) << i;
  }
  for (const auto& c : t.triangles) {
    for (const std::int32_t k : c) ASSERT_TRUE(k >= 1 && k < static_cast<std::int32_t>(t.points.size()));
  }
}

}  // namespace
}  // namespace mdv::terrain
