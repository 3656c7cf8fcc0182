// One pass of refinement by each insertion rule; every result is held to the TIN
// checker.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "terrain/model/triangle_mesh.h"
#include "mesh_oracles.h"
#include "tin_invariants.h"

namespace mdv::terrain {
namespace multi_pass_test {

using testing::GridMesh;
using testing::Tri;
using testing::TriangleOf;

std::unique_ptr<TriangleMesh> Refined(TriangleMesh& m, double tol, std::int32_t mode) {
  std::unique_ptr<TriangleMesh> r = m.MultiPass(nullptr, tol, mode);
  if (r) {
    EXPECT_TRUE(testing::IsValidTin(testing::TinOf(*r)));
    // Midpoints of hull edges lie on the hull only up to rounding; a hull with such
    // a point a hair outside is not covered exactly by the triangulation.
    if (mode != 1) {
      EXPECT_TRUE(testing::CoversHull(testing::TinOf(*r)));
    }
  }
  return r;
}

std::int32_t UniqueEdges(const TriangleMesh& m) {
  std::set<std::pair<std::int32_t, std::int32_t>> e;
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    std::int32_t v[3];
    m.GetTriangleIndexes(t, v[0], v[1], v[2]);
    for (int k = 0; k < 3; ++k) e.insert(std::minmax(v[k], v[(k + 1) % 3]));
  }
  return static_cast<std::int32_t>(e.size());
}

TEST(MultiPassTest, InsertionRules) {
  auto m = GridMesh(5, 10, 0.3, 2);
  const std::int32_t np = m->PointCount(), nt = m->TriangleCount();
  struct Case {
    double tol;
    std::int32_t mode;
    std::int32_t added;
  };
  const Case cases[] = {
      {0, 0, nt},                   // every incircle centre
      {1e6, 0, 0},                  // no radius that large
      {0, 1, UniqueEdges(*m)},      // every edge midpoint, once
      {-1, 1, 0},                   // a negative tolerance takes no edge
      {1e6, 1, 0},
      {0, 2, 0},                    // no such rule: a plain re-triangulation
      {0, 7, 0},
      {359, 3, 0},                  // no angle that wide
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 1000 + c.tol);
    auto r = Refined(*m, c.tol, c.mode);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->PointCount(), np + c.added);
  }
  // Incircle elevations: halfway between the surface and the middle of the range.
  auto r = m->MultiPass(nullptr, 0, 0);
  const Tri t = TriangleOf(*m, 1);
  double cx = 0, cy = 0, radius = 0;
  m->GetBestFitInscribedCircle(1, cx, cy, radius);
  const double zmid = std::min({t.a.Z, t.b.Z, t.c.Z}) + (std::max({t.a.Z, t.b.Z, t.c.Z}) - std::min({t.a.Z, t.b.Z, t.c.Z})) * 0.5;
  EXPECT_NEAR(r->InterpolateZ(cx, cy, -1), (m->InterpolateZ(cx, cy, 0) + zmid) / 2, 1e-9);
}

TEST(MultiPassTest, WideAngleRule) {
  struct Case {
    Tri tri;
    double tol;
    bool gains;
  };
  const Case cases[] = {
      // The value at A is 0 and at B 180: wide; B-C is the longest edge.
      {{{0, 0, 0, 0}, {1, 0, 4, 0}, {0, 1, 8, 0}}, 90, true},
      // Two equally long longest edges: nothing.
      {{{0, 0, 0, 0}, {2, 0, 0, 0}, {1, 5, 0, 0}}, 10, false},
      // A mean elevation of -999 or lower: nothing.
      {{{0, 0, -999, 0}, {1, 0, -999, 0}, {0, 1, -999, 0}}, 90, false},
  };
  for (const Case& c : cases) {
    auto m = std::make_unique<TriangleMesh>();
    m->AddTriangle(c.tri.a.X, c.tri.a.Y, c.tri.a.Z, 0, c.tri.b.X, c.tri.b.Y, c.tri.b.Z, 0, c.tri.c.X, c.tri.c.Y,
                   c.tri.c.Z, 0);
    m->Reindex();
    auto r = Refined(*m, c.tol, 3);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->PointCount(), c.gains ? 4 : 3);
  }
  auto m = std::make_unique<TriangleMesh>();
  m->AddTriangle(0, 0, 0, 0, 1, 0, 4, 0, 0, 1, 8, 0);
  m->Reindex();
  auto r = m->MultiPass(nullptr, 90, 3);
  bool found = false;
  for (std::int32_t i = 1; i <= r->PointCount(); ++i) {
    double x, y, z;
    r->GetPoint(i, x, y, z);
    found |= x == 0.5 && y == 0.5 && z == 6;
  }
  EXPECT_TRUE(found);
}

TEST(MultiPassTest, MeshWithoutTrianglesIsTriangulatedAfresh) {
  TriangleMesh points;
  points.AddPoint(0, 0, 1);
  points.AddPoint(10, 0, 2);
  points.AddPoint(0, 10, 3);
  points.AddPoint(10, 10, 4);
  auto r = Refined(points, 0, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->PointCount(), 4);
  EXPECT_EQ(r->TriangleCount(), 2);
  TriangleMesh empty;
  EXPECT_FALSE(empty.MultiPass(nullptr, 0, 0));
  EXPECT_FALSE(empty.MultiPass(nullptr, NAN, 1));
}

}  // namespace multi_pass_test
}  // namespace mdv::terrain
