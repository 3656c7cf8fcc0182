// Horizontal splits of a TIN at a level, and the plan routines behind them. Every
// split is held to the split checker: no lower triangle above the level, no upper one
// below it, and (for the simple split, which keeps the triangles) the two parts
// together cover the input's plan area.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/scripted_host.h"
#include "terrain/analysis/horizontal_split.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "mesh_oracles.h"
#include "tin_invariants.h"

namespace mdv::terrain {
namespace horizontal_split_test {

using testing::GridMesh;
using testing::Tri;
using testing::TriangleOf;

double PlanArea(const TriangleMesh& m) {
  double area = 0;
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    const Tri v = TriangleOf(m, t);
    area += std::abs((v.b.X - v.a.X) * (v.c.Y - v.a.Y) - (v.c.X - v.a.X) * (v.b.Y - v.a.Y)) / 2;
  }
  return area;
}

::testing::AssertionResult IsSplitAt(double E, const TriangleMesh* lower, const TriangleMesh* upper) {
  for (const auto& [mesh, below] : {std::pair{lower, true}, std::pair{upper, false}}) {
    if (mesh == nullptr) continue;
    for (std::int32_t t = 1; t <= mesh->TriangleCount(); ++t) {
      const Tri v = TriangleOf(*mesh, t);
      for (const TerrainPoint* p : {&v.a, &v.b, &v.c}) {
        if (below ? p->Z > E : p->Z < E) {
          return ::testing::AssertionFailure()
                 << (below ? "lower" : "upper") << " triangle " << t << " has Z " << p->Z;
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

std::unique_ptr<TriangleMesh> Mesh(const std::vector<Tri>& tris) {
  auto m = std::make_unique<TriangleMesh>();
  for (const Tri& t : tris) m->AddTriangle(t.a.X, t.a.Y, t.a.Z, 0, t.b.X, t.b.Y, t.b.Z, 0, t.c.X, t.c.Y, t.c.Z, 0);
  m->Reindex();
  return m;
}

TEST(LevelCutTest, Cases) {
  struct Case {
    std::array<double, 3> z;
    std::int16_t result;
  };
  const Case cases[] = {
      {{1, 2, 3}, kTriangleAboveLevel}, {{-1, -2, -3}, kTriangleBelowLevel},
      {{-1, 1, 1}, kLevelCuts},          {{0, 1, 1}, kLevelTouches},
      {{0, -1, -1}, kLevelTouches},      {{0, 0, 1}, kLevelCuts},  // an edge on the level
      {{0, 1, -1}, kLevelCuts},          {{0, 0, 0}, kLevelCuts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z[0] * 100 + c.z[1] * 10 + c.z[2]);
    TerrainPoint s{-7, -7, -7, -7}, e = s;
    EXPECT_EQ(LevelCutSegment({0, 0, c.z[0], 0}, {10, 0, c.z[1], 0}, {0, 10, c.z[2], 0}, 0, s, e), c.result);
    EXPECT_EQ(s.Z, -7);  // only X and Y are written
    EXPECT_EQ(s.T, -7);
  }
}

TEST(LevelCutTest, SplitPolygons) {
  std::vector<TerrainPoint> up, low;
  // Cut through the interior: a triangle above, a quadrilateral below.
  SplitTriangleAtLevel({0, 0, -1, 0}, {10, 0, -1, 0}, {0, 10, 1, 0}, 0, up, low);
  ASSERT_EQ(up.size(), 3u);
  ASSERT_EQ(low.size(), 4u);
  EXPECT_EQ(up[1].Z, 0);
  EXPECT_EQ(up[1].T, 0);
  // The quadrilateral does not cross itself: its edges 1-2 and 3-4 do not meet.
  EXPECT_FALSE(SegmentsIntersect(low[0].X, low[0].Y, low[1].X, low[1].Y, low[2].X, low[2].Y, low[3].X, low[3].Y));
  // An edge on the level, apex above: the whole triangle up, the edge twice down.
  up.clear(), low.clear();
  SplitTriangleAtLevel({0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 5, 0}, 0, up, low);
  EXPECT_EQ(up.size(), 3u);
  EXPECT_EQ(low.size(), 4u);
  // No segment: nothing.
  up.clear(), low.clear();
  SplitTriangleAtLevel({0, 0, 0, 0}, {10, 0, 1, 0}, {0, 10, 1, 0}, 0, up, low);
  EXPECT_TRUE(up.empty() && low.empty());
}

// A cut 0.8 mm from a corner (which the triangulator would merge) passes through the
// corner: each side one triangle, the two covering the triangle exactly.
TEST(HorizontalSplitSimpleTest, ACutWithinAMillimetreOfACornerPassesThroughIt) {
  TriangleMesh m;
  m.AddTriangle(0, 0, 0, 0, 10, 0, 20, 0, 0, 10, 10.0008, 0);
  std::unique_ptr<TriangleMesh> lower, upper;
  m.HorizontalSplitSimple(10, lower, upper);
  ASSERT_TRUE(lower && upper);
  ASSERT_EQ(lower->TriangleCount(), 1);
  ASSERT_EQ(upper->TriangleCount(), 1);
  double area = 0;
  for (const TriangleMesh* part : {lower.get(), upper.get()}) {
    double c[9];
    part->GetTriangle(1, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    area += std::abs((c[3] - c[0]) * (c[7] - c[1]) - (c[4] - c[1]) * (c[6] - c[0])) / 2;
  }
  EXPECT_NEAR(area, 50, 1e-12);
}

TEST(HorizontalSplitSimpleTest, PartsCoverThePlanAreaOnEitherSide) {
  for (const double level : {10.0, 25.0, 25.5, 40.0, -5.0, 99.0}) {
    SCOPED_TRACE(level);
    auto m = GridMesh(6, 10, 0.2, 5);
    std::unique_ptr<TriangleMesh> lower, upper;
    m->HorizontalSplitSimple(level, lower, upper);
    ASSERT_TRUE(lower && upper);
    EXPECT_TRUE(IsSplitAt(level, lower.get(), upper.get()));
    EXPECT_NEAR(PlanArea(*lower) + PlanArea(*upper), PlanArea(*m), 1e-9 * PlanArea(*m));
    if (level > 50) {
      EXPECT_EQ(upper->TriangleCount(), 0);
    }
    if (level < 0) {
      EXPECT_EQ(lower->TriangleCount(), 0);
    }
  }
}

// A triangle touching the level at one vertex with the other two on one side gave no
// cut segment and was dropped from both parts, leaving a hole.
TEST(HorizontalSplitSimpleTest, TriangleTouchingTheLevelAtOneVertexGoesWholeToItsSide) {
  auto m = Mesh({{{0, 0, 0, 0}, {10, 0, 5, 0}, {0, 10, 5, 0}},     // touches, rest above
                 {{10, 0, 5, 0}, {10, 10, 0, 0}, {0, 10, 5, 0}},   // touches, rest above
                 {{0, 0, 0, 0}, {0, 10, 5, 0}, {-10, 0, -5, 0}}});  // cut
  std::unique_ptr<TriangleMesh> lower, upper;
  m->HorizontalSplitSimple(0, lower, upper);
  EXPECT_TRUE(IsSplitAt(0, lower.get(), upper.get()));
  EXPECT_EQ(upper->TriangleCount(), 3);  // two whole and the cut's upper triangle
  EXPECT_NEAR(PlanArea(*lower) + PlanArea(*upper), PlanArea(*m), 1e-9);
  // Two below and one on: wholly lower.
  auto low = Mesh({{{0, 0, 0, 0}, {10, 0, -5, 0}, {0, 10, -5, 0}}});
  low->HorizontalSplitSimple(0, lower, upper);
  EXPECT_EQ(lower->TriangleCount(), 1);
  EXPECT_EQ(upper->TriangleCount(), 0);
}

TEST(HorizontalSplitTest, RetriangulatedSidesAreValidTins) {
  auto m = GridMesh(7, 10, 0.25, 8);
  std::unique_ptr<TriangleMesh> lower, upper;
  m->HorizontalSplit(25, lower, upper);
  ASSERT_TRUE(lower && upper);
  EXPECT_TRUE(IsSplitAt(25, lower.get(), upper.get()));
  EXPECT_TRUE(testing::IsValidTin(testing::TinOf(*lower)));
  EXPECT_TRUE(testing::IsValidTin(testing::TinOf(*upper)));
  EXPECT_TRUE(testing::CoversHull(testing::TinOf(*lower)));
  EXPECT_TRUE(testing::CoversHull(testing::TinOf(*upper)));
  // Each side's points cover the input in plan with the other's (cut points shared).
  EXPECT_GE(PlanArea(*lower) + PlanArea(*upper), PlanArea(*m) * (1 - 1e-9));
  // Above every vertex: nothing to triangulate above.
  m->HorizontalSplit(1000, lower, upper);
  EXPECT_TRUE(!upper || upper->TriangleCount() == 0);
  ASSERT_TRUE(lower);
  EXPECT_GE(PlanArea(*lower), PlanArea(*m) * (1 - 1e-9));  // the points' convex hull
}

// A 25 x 24 grid survey split at a level: at the origin and at survey coordinates
// both sides are the same TINs, with no triangle without area. A cut point worked as a
// product of survey coordinates fell off its side, and the re-triangulations held
// slivers of well under a square millimetre.
TEST(HorizontalSplitTest, ASplitIsTheSameAtSurveyCoordinates) {
  struct Sides {
    std::int32_t lower = 0, upper = 0, tiny = 0;
  };
  std::vector<Sides> seen;
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, std::pair{1512345.678, 5034567.891}}) {
    SCOPED_TRACE(ox);
    PointList pts;
    for (int j = 0; j < 24; ++j) {
      for (int i = 0; i < 25; ++i) pts.AddVertex(ox + 2.5 * i, oy + 2.5 * j, 100 + 0.11 * i + 0.07 * j + 0.01 * ((i * j) % 7));
    }
    Triangulator tri;
    tri.Initialise(pts, nullptr);
    const std::unique_ptr<TriangleMesh> m = tri.GetTriangleMesh();
    ASSERT_TRUE(m);
    std::unique_ptr<TriangleMesh> lower, upper;
    m->HorizontalSplit(103.3, lower, upper);
    ASSERT_TRUE(lower && upper);
    EXPECT_TRUE(IsSplitAt(103.3, lower.get(), upper.get()));
    Sides s{lower->TriangleCount(), upper->TriangleCount(), 0};
    for (const TriangleMesh* side : {lower.get(), upper.get()}) {
      EXPECT_TRUE(testing::IsValidTin(testing::TinOf(*side)));
      for (std::int32_t t = 1; t <= side->TriangleCount(); ++t) {
        const Tri v = TriangleOf(*side, t);
        const double area = std::abs((v.b.X - v.a.X) * (v.c.Y - v.a.Y) - (v.c.X - v.a.X) * (v.b.Y - v.a.Y)) / 2;
        s.tiny += area < 1e-6 ? 1 : 0;
      }
    }
    seen.push_back(s);
    EXPECT_EQ(s.lower, seen.front().lower);
    EXPECT_EQ(s.upper, seen.front().upper);
    EXPECT_EQ(s.tiny, seen.front().tiny);
    EXPECT_LE(s.tiny, 3);
  }
}

TEST(HorizontalSplitTest, CancelLeavesTheOutputsAlone) {
  platform::ScriptedHost host;
  platform::ScopedHost scope(host);
  auto m = GridMesh(3, 10, 0, 1);
  host.QueueEscKey(true);
  auto keep_low = std::make_unique<TriangleMesh>();
  const TriangleMesh* was = keep_low.get();
  std::unique_ptr<TriangleMesh> lower = std::move(keep_low), upper;
  m->HorizontalSplitSimple(20, lower, upper);
  EXPECT_EQ(m->LastErrorCode(), ecInterruptByUser);
  EXPECT_EQ(lower.get(), was);
  EXPECT_FALSE(upper);
  host.QueueEscKey(true);
  m->HorizontalSplit(20, lower, upper);
  EXPECT_EQ(lower.get(), was);
}

TEST(HorizontalSplitTest, BadInput) {
  TriangleMesh empty;
  std::unique_ptr<TriangleMesh> lower, upper;
  empty.HorizontalSplitSimple(0, lower, upper);
  ASSERT_TRUE(lower && upper);
  EXPECT_EQ(lower->TriangleCount() + upper->TriangleCount(), 0);
  empty.HorizontalSplit(0, lower, upper);  // nothing to triangulate
  EXPECT_FALSE(lower || upper);
  // Flat and NaN triangles, a NaN level.
  auto m = Mesh({{{0, 0, 1, 0}, {10, 0, 1, 0}, {5, 0, 1, 0}}, {{0, 0, NAN, 0}, {10, 0, 1, 0}, {0, 10, 2, 0}}});
  m->HorizontalSplitSimple(1, lower, upper);
  m->HorizontalSplitSimple(NAN, lower, upper);
  m->HorizontalSplit(NAN, lower, upper);
}

}  // namespace horizontal_split_test
}  // namespace mdv::terrain
