// Triangles crossing in space and overlaid in plan, one pair and whole meshes; the
// mesh members against the plain every-pair loops.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "base/collection.h"
#include "terrain/analysis/box_pairs_p.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/mesh_intersection.h"
#include "terrain/analysis/outline_position_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "mesh_oracles.h"

namespace mdv::terrain {
namespace mesh_intersection_test {

using testing::GridMesh;
using testing::SoupMesh;
using testing::Tri;
using testing::TriangleOf;

struct Line {
  TerrainPoint a, b;
};

std::vector<Line> LinesOf(const base::CollectionPtr& c) {
  std::vector<Line> out;
  if (!c) return out;
  for (const base::Variant& v : *c) {
    auto l = std::dynamic_pointer_cast<PointList>(v.ToObject());
    EXPECT_EQ(l->Model, csPath);
    EXPECT_EQ(l->Count(), 2);
    Line line;
    l->GetPoint(1, line.a.X, line.a.Y, line.a.Z);
    l->GetPoint(2, line.b.X, line.b.Y, line.b.Z);
    out.push_back(line);
  }
  return out;
}

bool SameLine(const Line& p, const Line& q) {
  return p.a.X == q.a.X && p.a.Y == q.a.Y && p.a.Z == q.a.Z && p.b.X == q.b.X && p.b.Y == q.b.Y &&
         p.b.Z == q.b.Z;
}

std::array<double, 9> Nine(const Tri& t) {
  return {t.a.X, t.a.Y, t.a.Z, t.b.X, t.b.Y, t.b.Z, t.c.X, t.c.Y, t.c.Z};
}

std::unique_ptr<TriangleMesh> OneTriangle(const Tri& t) {
  auto m = std::make_unique<TriangleMesh>();
  m->AddTriangle(t.a.X, t.a.Y, t.a.Z, 0, t.b.X, t.b.Y, t.b.Z, 0, t.c.X, t.c.Y, t.c.Z, 0);
  m->Reindex();
  return m;
}

// --- Plain oracles ----------------------------------------------------------------------------

std::vector<Line> PlainMeshIntersectsMesh(const TriangleMesh& m1, const TriangleMesh& m2) {
  std::vector<Line> out;
  for (std::int32_t i = 1; i <= m1.TriangleCount(); ++i) {
    for (std::int32_t j = 1; j <= m2.TriangleCount(); ++j) {
      TerrainPoint q1, q2;
      if (TriTriIntersect3D(Nine(TriangleOf(m1, i)), Nine(TriangleOf(m2, j)), q1, q2) == kCrossingSegment) {
        out.push_back({q1, q2});
      }
    }
  }
  return out;
}

std::vector<Line> PlainOverlay(const TriangleMesh& m1, const TriangleMesh& m2) {
  std::vector<Line> segs;
  for (std::int32_t i = 1; i <= m1.TriangleCount(); ++i) {
    for (std::int32_t j = 1; j <= m2.TriangleCount(); ++j) {
      const Tri t = TriangleOf(m2, j);
      base::CollectionPtr lines;
      m1.TriangleIntersectTriangle2D(i, t.a.X, t.a.Y, t.a.Z, t.b.X, t.b.Y, t.b.Z, t.c.X, t.c.Y, t.c.Z, lines);
      for (const Line& l : LinesOf(lines)) {
        if (!PointsEqual3D(l.a, l.b)) segs.push_back(l);
      }
    }
  }
  std::vector<bool> marked(segs.size(), false);
  for (std::size_t a = 0; a < segs.size(); ++a) {
    for (std::size_t b = a + 1; b < segs.size(); ++b) {
      if (marked[b]) continue;
      const bool same = PointsEqual2D(segs[a].a, segs[b].a) && PointsEqual2D(segs[a].b, segs[b].b);
      const bool cross = PointsEqual2D(segs[a].a, segs[b].b) && PointsEqual2D(segs[a].b, segs[b].a);
      if (same || cross) {
        marked[b] = true;
        break;
      }
    }
  }
  std::vector<Line> out;
  for (std::size_t s = 0; s < segs.size(); ++s) {
    if (!marked[s]) out.push_back(segs[s]);
  }
  return out;
}

void ExpectSameLines(const std::vector<Line>& got, const std::vector<Line>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) EXPECT_TRUE(SameLine(got[k], want[k])) << "line " << k;
}

// --- Module routines ----------------------------------------------------------------------------

TEST(PlaneRoutinesTest, PlaneAndElevation) {
  // z = 2x + 3y + 1.
  const Plane p = PlaneFromPoints(0, 0, 1, 1, 0, 3, 0, 1, 4);
  EXPECT_DOUBLE_EQ(p.a / p.c, -2);
  EXPECT_DOUBLE_EQ(p.b / p.c, -3);
  EXPECT_DOUBLE_EQ(p.d / p.c, -1);
  EXPECT_DOUBLE_EQ(PlaneZAt(2, 5, 0, 0, 1, 1, 0, 3, 0, 1, 4), 20);
  EXPECT_EQ(PlaneZAt(2, 5, 0, 0, 1, 1, 1, 3, 2, 2, 4), 0);  // collinear in plan
}

TEST(PlaneRoutinesTest, TriangleMeetsPlane) {
  const Plane z0{0, 0, 1, 0};  // z = 0
  struct Case {
    std::array<double, 3> z;
    std::int32_t count;
    TerrainPoint first;
  };
  const Case cases[] = {
      {{-1, 1, 1}, 2, {0.5, 0, 0, 0}},   // P1 alone: P1-P2 first
      {{1, -1, 1}, 2, {0.5, 0, 0, 0}},   // P2 alone: P2-P1 first
      {{1, 1, 2}, 0, {}},                // all above
      {{0, 1, 1}, 1, {0, 0, 0, 0}},      // touches at P1 only
      {{0, 1, -1}, 2, {0, 0, 0, 0}},     // P1 on it, opposite edge crossed
      {{0, 0, 1}, 2, {0, 0, 0, 0}},      // edge in it
      {{0, 0, 0}, 3, {0, 0, 0, 0}},      // lies in it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z[0] * 100 + c.z[1] * 10 + c.z[2]);
    PlaneCrossings s;
    TrianglePlaneCrossing({0, 0, c.z[0], 0}, {1, 0, c.z[1], 0}, {0, 1, c.z[2], 0}, z0, s);
    ASSERT_EQ(s.Count, c.count);
    if (c.count > 0) {
      EXPECT_DOUBLE_EQ(s.P[0].X, c.first.X);
      EXPECT_DOUBLE_EQ(s.P[0].Y, c.first.Y);
    }
  }
}

TEST(PlaneRoutinesTest, SegmentOverlapTable) {
  // S1 from x = 0 to x = 10 on the X axis; S2's ends at x = a and x = b.
  struct Case {
    double a, b;
    bool overlap;
    double q1, q2;
  };
  const Case cases[] = {
      {-5, -1, false, 0, 0}, {-5, 4, true, 0, 4},  {-5, 15, true, 0, 10},
      {3, -5, true, 0, 3},   {3, 4, true, 3, 4},   {3, 15, true, 3, 10},
      {15, -5, true, 0, 10}, {15, 4, true, 4, 10}, {15, 20, false, 0, 0},
      {0, 10, true, 0, 10},  // ends on ends: S2's own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a * 100 + c.b);
    PlaneCrossings s1, s2;
    s1.Append(0, 0, 0), s1.Append(10, 0, 0);
    s2.Append(c.a, 0, 0), s2.Append(c.b, 0, 0);
    TerrainPoint q1{-7, -7, -7, 0}, q2{-7, -7, -7, 0};
    EXPECT_EQ(SegmentOverlap(s1, s2, q1, q2), c.overlap);
    EXPECT_EQ(q1.X, c.overlap ? c.q1 : -7);
    EXPECT_EQ(q2.X, c.overlap ? c.q2 : -7);
  }
  // Off the line: no overlap.
  PlaneCrossings s1, s2;
  s1.Append(0, 0, 0), s1.Append(10, 0, 0);
  s2.Append(1, 1e-6, 0), s2.Append(2, 0, 0);
  TerrainPoint q1, q2;
  EXPECT_FALSE(SegmentOverlap(s1, s2, q1, q2));
}

TEST(TriTriIntersect3DTest, CodesAndSegments) {
  TerrainPoint q1{-7, -7, -7, 0}, q2 = q1;
  // Chain links: a horizontal triangle and a vertical one through it.
  const std::array<double, 9> flat{0, 0, 0, 10, 0, 0, 0, 10, 0};
  const std::array<double, 9> wall{2, 2, -5, 2, 2, 5, 2, 20, 0};
  ASSERT_EQ(TriTriIntersect3D(flat, wall, q1, q2), kCrossingSegment);
  EXPECT_DOUBLE_EQ(q1.X, 2);
  EXPECT_DOUBLE_EQ(q1.Y, 2);
  EXPECT_DOUBLE_EQ(q2.Y, 8);  // where the wall leaves the flat triangle's hypotenuse
  EXPECT_DOUBLE_EQ(q1.Z, 0);
  // The same wall moved beyond the flat triangle: the crossings share a line only.
  q1 = {-7, -7, -7, 0};
  EXPECT_EQ(TriTriIntersect3D(flat, {2, 12, -5, 2, 12, 5, 2, 20, 0}, q1, q2), kNoCrossing);
  // A touch at one vertex.
  EXPECT_EQ(TriTriIntersect3D(flat, {2, 2, 0, 3, 3, 5, 2, 4, 5}, q1, q2), kNoCrossing);
  // The same plane: no end points.
  EXPECT_EQ(TriTriIntersect3D(flat, {1, 1, 0, 20, 1, 0, 1, 20, 0}, q1, q2), kCoplanar);
  EXPECT_EQ(q1.X, -7);
}

// The shortcut for clear insides and outsides gives PointInPolygon's own code, near
// the outline as far from it, on triangles of every shape and turn.
TEST(PlaneRoutinesTest, OutlineCodeIsPointInPolygons) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-50, 50), near(-0.004, 0.004), t01(0, 1);
  for (int k = 0; k < 300; ++k) {
    std::array<PlanPoint, 5> o;
    for (int i = 1; i <= 3; ++i) o[static_cast<std::size_t>(i)] = {u(rng), u(rng)};
    if (k % 10 == 0) o[3] = {(o[1].X + o[2].X) / 2, (o[1].Y + o[2].Y) / 2};  // flat
    o[4] = o[1];
    for (int q = 0; q < 40; ++q) {
      double x = u(rng), y = u(rng);
      if (q % 2 == 0) {  // on or beside an edge or a corner
        const int e = 1 + q % 3;
        const double t = q % 4 == 0 ? 0 : t01(rng);
        x = o[static_cast<std::size_t>(e)].X + t * (o[static_cast<std::size_t>(e + 1)].X - o[static_cast<std::size_t>(e)].X) + near(rng);
        y = o[static_cast<std::size_t>(e)].Y + t * (o[static_cast<std::size_t>(e + 1)].Y - o[static_cast<std::size_t>(e)].Y) + near(rng);
      }
      std::int16_t want = 0;
      PointInPolygon(o, 4, x, y, want);
      ASSERT_EQ(TriangleOutlineCode(o, x, y), want) << k << " " << q;
    }
  }
}

// --- Members -------------------------------------------------------------------------------------

// The broad phase: the candidates of a box hold every box meeting it, ascending, and
// the bound the overlay reserves its tables by is never below their count. Small,
// flat, wide (past the cells a box may take) and unbounded boxes, at the origin and at
// survey coordinates.
TEST(BoxPairsTest, CandidatesHoldEveryMeetingBoxAndTheBoundHoldsThem) {
  for (const double at : {0.0, 5e6}) {
    SCOPED_TRACE(::testing::Message() << "at " << at);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1000), side(0, 8);
    auto box = [&](double w, double h) {
      const double x = at + u(rng), y = at + u(rng);
      return PlanBox{x, y, x + w, y + h};
    };
    std::vector<PlanBox> boxes(1);
    for (int k = 0; k < 3000; ++k) {
      switch (k % 50) {
        case 0: boxes.push_back(box(900, 700)); break;
        case 1: boxes.push_back(box(0, side(rng))); break;
        case 2: boxes.push_back({NAN, at, at + 1, at + 1}); break;
        default: boxes.push_back(box(side(rng), side(rng)));
      }
    }
    const BoxPairs pairs(boxes);
    std::vector<std::int32_t> got;
    for (int q = 0; q < 500; ++q) {
      const PlanBox query = q == 0 ? PlanBox{at, at, INFINITY, at + 1} : box(side(rng) * (q % 7), side(rng));
      pairs.Candidates(query, got);
      EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
      EXPECT_GE(pairs.CandidateBound(query), std::ssize(got));
      for (std::int32_t i = 1; i < std::ssize(boxes); ++i) {
        const PlanBox& b = boxes[static_cast<std::size_t>(i)];
        const bool meet = b.xmin <= query.xmax && query.xmin <= b.xmax && b.ymin <= query.ymax && query.ymin <= b.ymax;
        if (meet) {
          EXPECT_TRUE(std::binary_search(got.begin(), got.end(), i)) << "box " << i << " of query " << q;
        }
      }
    }
  }
}

// Filed as triangles, the candidates of a triangle hold every triangle whose closed
// outline meets it (touching at a corner or along a side included), ascending: long
// slivers across the grid, triangles sharing a corner on a cell's edge, fans round one
// point, at the origin and at survey coordinates. The plain reading is every pair.
TEST(BoxPairsTest, TriangleCandidatesHoldEveryMeetingTriangle) {
  // Closed triangles meet unless a side's line has the whole other strictly beyond it.
  const auto meet = [](const PlanTriangle& p, const PlanTriangle& q) {
    const auto apart = [](const PlanTriangle& a, const PlanTriangle& b) {
      const int sense = Orient2d(a.x[0], a.y[0], a.x[1], a.y[1], a.x[2], a.y[2]);
      for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        bool beyond = true;
        for (int k = 0; k < 3 && beyond; ++k) {
          beyond = Orient2d(a.x[i], a.y[i], a.x[j], a.y[j], b.x[k], b.y[k]) * sense < 0;
        }
        if (beyond) return true;
      }
      return false;
    };
    return !apart(p, q) && !apart(q, p);
  };
  for (const double at : {0.0, 5e6}) {
    SCOPED_TRACE(::testing::Message() << "at " << at);
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0, 1000), small(0, 6);
    std::vector<PlanTriangle> tris(1);
    const auto add = [&](double x0, double y0, double x1, double y1, double x2, double y2) {
      tris.push_back({{at + x0, at + x1, at + x2}, {at + y0, at + y1, at + y2}});
    };
    for (int k = 0; k < 2000; ++k) {
      const double x = u(rng), y = u(rng);
      switch (k % 40) {
        case 0: add(x, y, 1000 - x, 1000 - y, 1000 - x + 0.01, 1000 - y); break;  // a sliver across
        case 1: add(0, y, 1000, y + 0.5 * small(rng), 500, y + 0.001); break;       // a flat one along
        default: add(x, y, x + small(rng), y + small(rng) - 3, x - small(rng), y + small(rng));
      }
    }
    // A fan of eight round (500, 500), so that corners meet exactly at one point.
    for (int k = 0; k < 8; ++k) {
      const double a0 = k * 0.7853981633974483, a1 = (k + 1) * 0.7853981633974483;
      add(500, 500, 500 + 20 * std::cos(a0), 500 + 20 * std::sin(a0), 500 + 20 * std::cos(a1), 500 + 20 * std::sin(a1));
    }
    const BoxPairs pairs(tris);
    std::vector<std::int32_t> got;
    std::vector<PlanTriangle> queries(tris.begin() + 1, tris.end());
    queries.push_back({{at + 500, at + 700, at + 500}, {at + 500, at + 500, at + 500.0000001}});  // from the fan's point
    queries.push_back({{at, at + 1000, at}, {at, at + 1000, at + 1000}});                        // half the site
    // Those whose boxes meet a query's, as the overlay asks: the candidates its own box
    // test would leave. Boxes passed over (empty) meet nothing.
    std::vector<PlanBox> boxes(tris.size(), PlanBox{INFINITY, INFINITY, -INFINITY, -INFINITY});
    for (std::size_t i = 1; i < tris.size(); ++i) {
      if (i % 9 != 0) boxes[i] = tris[i].Box();
    }
    std::vector<std::int32_t> meeting, want;
    for (std::size_t q = 0; q < queries.size(); ++q) {
      pairs.Candidates(queries[q], got);
      ASSERT_TRUE(std::is_sorted(got.begin(), got.end()));
      for (std::int32_t i = 1; i < std::ssize(tris); ++i) {
        if (meet(queries[q], tris[static_cast<std::size_t>(i)])) {
          ASSERT_TRUE(std::binary_search(got.begin(), got.end(), i)) << "triangle " << i << " of query " << q;
        }
      }
      const PlanBox qb = queries[q].Box();
      want.clear();
      for (const std::int32_t i : got) {
        const PlanBox& b = boxes[static_cast<std::size_t>(i)];
        if (!(b.xmin > qb.xmax || b.xmax < qb.xmin || b.ymin > qb.ymax || b.ymax < qb.ymin)) want.push_back(i);
      }
      pairs.CandidatesMeeting(queries[q], qb, boxes, meeting);
      ASSERT_EQ(meeting, want) << "query " << q;
    }
  }
}

TEST(MeshIntersectionTest, TriangleIntersectTriangleOutputs) {
  auto m = OneTriangle({{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}});
  double o[6] = {-7, -7, -7, -7, -7, -7};
  EXPECT_FALSE(m->TriangleIntersectTriangle(2, 2, 2, -5, 2, 2, 5, 2, 20, 0, o[0], o[1], o[2], o[3], o[4], o[5]));
  EXPECT_EQ(o[0], -7);
  // Coplanar: True with the outputs untouched.
  EXPECT_TRUE(m->TriangleIntersectTriangle(1, 1, 1, 0, 20, 1, 0, 1, 20, 0, o[0], o[1], o[2], o[3], o[4], o[5]));
  EXPECT_EQ(o[0], -7);
  EXPECT_TRUE(m->TriangleIntersectTriangle(1, 2, 2, -5, 2, 2, 5, 2, 20, 0, o[0], o[1], o[2], o[3], o[4], o[5]));
  EXPECT_DOUBLE_EQ(o[4], 8);
}

TEST(MeshIntersectionTest, MeshesThatNeverCrossLeaveTheOutputAsPassed) {
  auto low = GridMesh(4, 10, 0, 1);
  auto high = GridMesh(4, 10, 0, 2);
  high->Translate(0, 0, 1000);
  auto passed = std::make_shared<base::Collection>();
  base::CollectionPtr out = passed;
  low->Mesh_Intersects_Mesh(high.get(), out);
  EXPECT_EQ(out, passed);
  TriangleMesh empty;
  empty.Mesh_Intersects_Mesh(low.get(), out);
  EXPECT_EQ(out, passed);
}

TEST(MeshIntersectionTest, MeshIntersectsMeshMatchesEveryPairLoop) {
  struct Case {
    int n1, n2;
    unsigned seed;
  };
  for (const Case c : {Case{6, 5, 1}, Case{9, 4, 7}, Case{3, 12, 11}}) {
    SCOPED_TRACE(c.seed);
    auto m1 = GridMesh(c.n1, 10, 0.3, c.seed);
    auto m2 = GridMesh(c.n2, 60.0 / c.n2, 0.3, c.seed + 100);
    m2->Translate(-3, 2, 0);
    base::CollectionPtr out;
    m1->Mesh_Intersects_Mesh(m2.get(), out);
    const std::vector<Line> want = PlainMeshIntersectsMesh(*m1, *m2);
    ASSERT_FALSE(want.empty());
    ExpectSameLines(LinesOf(out), want);
  }
  // Overlapping, flat and repeated-corner triangles.
  auto s1 = SoupMesh(60, 3), s2 = SoupMesh(60, 4);
  base::CollectionPtr out;
  s1->Mesh_Intersects_Mesh(s2.get(), out);
  ExpectSameLines(LinesOf(out), PlainMeshIntersectsMesh(*s1, *s2));
}

TEST(MeshOverlayTest, TriangleInsideGivesItsEdgesOnTheSurface) {
  // A: z = x over a big triangle; B wholly inside it.
  auto m = OneTriangle({{0, 0, 0, 0}, {100, 0, 100, 0}, {0, 100, 0, 0}});
  base::CollectionPtr out;
  m->TriangleIntersectTriangle2D(1, 10, 10, 5, 20, 10, 5, 10, 20, 5, out);
  const std::vector<Line> lines = LinesOf(out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].a.X, 10);
  EXPECT_EQ(lines[0].b.X, 20);
  for (const Line& l : lines) {
    EXPECT_DOUBLE_EQ(l.a.Z, l.a.X);
    EXPECT_DOUBLE_EQ(l.b.Z, l.b.X);
  }
}

// Every piece lies over both triangles, also where a corner of one lies a millimetre
// or two outside a long edge of the other (the angle sums had taken it as on the edge,
// and the piece reached past it), at the origin and at survey coordinates.
TEST(MeshOverlayTest, PiecesLieOverBothTriangles) {
  // Distance from (x, y) to the closed triangle t in plan (0 inside).
  auto off = [](const Tri& t, double x, double y) {
    const TerrainPoint v[4] = {t.a, t.b, t.c, t.a};
    const double turn = (t.b.X - t.a.X) * (t.c.Y - t.a.Y) - (t.c.X - t.a.X) * (t.b.Y - t.a.Y);
    double worst = 0;
    for (int k = 0; k < 3; ++k) {
      const double ex = v[k + 1].X - v[k].X, ey = v[k + 1].Y - v[k].Y;
      const double side = (ex * (y - v[k].Y) - ey * (x - v[k].X)) / std::hypot(ex, ey);
      worst = std::max(worst, turn > 0 ? -side : side);
    }
    return worst;
  };
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> u(0, 150), t01(0.1, 0.9), mm(0.0005, 0.003);
  int pieces = 0;
  for (const double X : {0.0, 1.5e6}) {
    for (int k = 0; k < 400; ++k) {
      const Tri a{{X + u(rng), u(rng), 5, 0}, {X + u(rng), u(rng), 7, 0}, {X + u(rng), u(rng), 9, 0}};
      Tri b{{X + u(rng), u(rng), 1, 0}, {X + u(rng), u(rng), 2, 0}, {X + u(rng), u(rng), 3, 0}};
      // A corner of b just outside the middle of a's first edge, on the far side of a.
      const double t = t01(rng), ex = a.b.X - a.a.X, ey = a.b.Y - a.a.Y, len = std::hypot(ex, ey);
      const double turn = ex * (a.c.Y - a.a.Y) - ey * (a.c.X - a.a.X);
      const double out = (turn > 0 ? -1 : 1) * mm(rng) / len;
      b.a.X = a.a.X + t * ex - ey * out;
      b.a.Y = a.a.Y + t * ey + ex * out;
      TriangleMesh m;
      m.AddTriangle(a.a.X, a.a.Y, a.a.Z, 0, a.b.X, a.b.Y, a.b.Z, 0, a.c.X, a.c.Y, a.c.Z, 0);
      base::CollectionPtr out_lines;
      m.TriangleIntersectTriangle2D(1, b.a.X, b.a.Y, b.a.Z, b.b.X, b.b.Y, b.b.Z, b.c.X, b.c.Y, b.c.Z, out_lines);
      if (!out_lines) continue;
      for (const Line& l : LinesOf(out_lines)) {
        for (const TerrainPoint& p : {l.a, l.b}) {
          EXPECT_LE(off(a, p.X, p.Y), 1e-9) << k;
          EXPECT_LE(off(b, p.X, p.Y), 1e-9) << k;
          ++pieces;
        }
      }
    }
  }
  EXPECT_GT(pieces, 1000);
}

TEST(MeshOverlayTest, NothingForAnIndexOutsideOrApartBoxes) {
  auto m = OneTriangle({{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}});
  auto passed = std::make_shared<base::Collection>();
  base::CollectionPtr out = passed;
  m->TriangleIntersectTriangle2D(0, 1, 1, 0, 2, 1, 0, 1, 2, 0, out);
  m->TriangleIntersectTriangle2D(1, 20, 20, 0, 30, 20, 0, 20, 30, 0, out);
  EXPECT_EQ(out, passed);
  // Boxes touching at a corner overlap: processed, an empty collection.
  m->TriangleIntersectTriangle2D(1, 10, 10, 0, 20, 10, 0, 10, 20, 0, out);
  ASSERT_NE(out, passed);
}

// An edge touching the other triangle's outline at one point (both ends outside)
// halted the program; it gives no line.
TEST(MeshOverlayTest, EdgeTouchingTheOutlineAtOnePointGivesNoLine) {
  auto m = OneTriangle({{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}});
  base::CollectionPtr out;
  // B's first edge passes through A's corner (10, 0) only; A's edges meeting B there
  // give pieces of no length, as an end on the outline does.
  m->TriangleIntersectTriangle2D(1, 5, -5, 0, 15, 5, 0, 20, -10, 0, out);
  for (const Line& l : LinesOf(out)) EXPECT_TRUE(PointsEqual3D(l.a, l.b));
}

// Pairs sharing the edge through A's first corner gave no lines at all, so an edge of
// the cutting mesh along it was lost when no other pair gave it.
TEST(MeshOverlayTest, PairSharingAnEdgeThroughTheFirstCornerIsProcessed) {
  auto m = OneTriangle({{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}});
  base::CollectionPtr out;
  // B shares A1-A2 and lies on the other side.
  m->TriangleIntersectTriangle2D(1, 0, 0, 0, 10, 0, 0, 5, -5, 0, out);
  const std::vector<Line> lines = LinesOf(out);
  ASSERT_FALSE(lines.empty());
  bool shared_edge = false;
  for (const Line& l : lines) shared_edge |= (l.a.X == 0 && l.b.X == 10 && l.a.Y == 0 && l.b.Y == 0);
  EXPECT_TRUE(shared_edge);
}

// Collinear overlapping edges have no crossing point of their lines; the piece ends at
// the end of the overlap, never at a point left from another edge.
TEST(MeshOverlayTest, CollinearOverlapEndsAtTheOverlapEnd) {
  auto m = OneTriangle({{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}});
  base::CollectionPtr out;
  // B1 inside on A1-A2 (at x = 4), B2 beyond A2 on the same line.
  m->TriangleIntersectTriangle2D(1, 4, 0, 0, 14, 0, 0, 9, -5, 0, out);
  const std::vector<Line> lines = LinesOf(out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].a.X, 4);
  EXPECT_EQ(lines[0].b.X, 10);
  EXPECT_EQ(lines[0].b.Y, 0);
  // Both ends outside, covering the whole edge: the edge itself.
  m->TriangleIntersectTriangle2D(1, -4, 0, 0, 14, 0, 0, 5, -5, 0, out);
  const std::vector<Line> whole = LinesOf(out);
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(whole[0].a.X, 0);
  EXPECT_EQ(whole[0].b.X, 10);
}

TEST(MeshOverlayTest, SharedPieceIsReturnedOnceAndZeroLengthNever) {
  // Two triangles of this mesh share the diagonal (0,0)-(10,10); the cutting mesh has
  // an edge along it.
  auto m = std::make_unique<TriangleMesh>();
  m->AddTriangle(0, 0, 0, 0, 10, 0, 0, 0, 10, 10, 0, 0);
  m->AddTriangle(0, 0, 0, 0, 10, 10, 0, 0, 0, 10, 0, 0);
  m->Reindex();
  auto cut = std::make_unique<TriangleMesh>();
  cut->AddTriangle(0, 0, 1, 0, 10, 10, 1, 0, 20, 0, 1, 0);
  cut->AddTriangle(10, 10, 1, 0, 20, 20, 1, 0, 20, 0, 1, 0);  // touches m at (10, 10) only
  cut->Reindex();
  base::CollectionPtr out;
  m->Mesh_Intersects_Mesh_2D(cut.get(), out);
  const std::vector<Line> lines = LinesOf(out);
  int diagonal = 0;
  for (const Line& l : lines) {
    EXPECT_FALSE(PointsEqual3D(l.a, l.b));
    const bool diag = (l.a.X == 0 && l.a.Y == 0 && l.b.X == 10 && l.b.Y == 10) ||
                      (l.b.X == 0 && l.b.Y == 0 && l.a.X == 10 && l.a.Y == 10);
    diagonal += diag ? 1 : 0;
  }
  EXPECT_EQ(diagonal, 1);
  ExpectSameLines(lines, PlainOverlay(*m, *cut));
}

TEST(MeshOverlayTest, OverlayMatchesEveryPairLoop) {
  struct Case {
    int n1, n2;
    unsigned seed;
    double shift;
  };
  for (const Case c : {Case{5, 4, 1, 3.5}, Case{6, 6, 2, 0}, Case{3, 8, 5, 0.25}}) {
    SCOPED_TRACE(c.seed);
    auto m1 = GridMesh(c.n1, 10, c.shift == 0 ? 0 : 0.25, c.seed);
    auto m2 = GridMesh(c.n2, 50.0 / c.n2, c.shift == 0 ? 0 : 0.25, c.seed + 50);
    m2->Translate(c.shift, c.shift, 0);
    base::CollectionPtr out;
    m1->Mesh_Intersects_Mesh_2D(m2.get(), out);
    ASSERT_TRUE(out);
    const std::vector<Line> want = PlainOverlay(*m1, *m2);
    ASSERT_FALSE(want.empty());
    ExpectSameLines(LinesOf(out), want);
  }
  auto s1 = SoupMesh(40, 5), s2 = SoupMesh(40, 6);
  base::CollectionPtr out;
  s1->Mesh_Intersects_Mesh_2D(s2.get(), out);
  ExpectSameLines(LinesOf(out), PlainOverlay(*s1, *s2));
  // Empty meshes: a new, empty collection.
  TriangleMesh empty;
  out = nullptr;
  empty.Mesh_Intersects_Mesh_2D(s1.get(), out);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Count(), 0);
}

// The line objects are the caller's: some kept after the collection is gone stay
// whole, and each grows on its own.
TEST(MeshOverlayTest, LinesKeptAfterTheirCollectionStayWhole) {
  auto m1 = GridMesh(12, 10, 0.25, 3);
  auto m2 = GridMesh(9, 120.0 / 9, 0.25, 4);
  base::CollectionPtr out;
  m1->Mesh_Intersects_Mesh_2D(m2.get(), out);
  const std::vector<Line> want = LinesOf(out);
  ASSERT_GT(want.size(), 500u);
  std::vector<std::shared_ptr<PointList>> kept;
  for (std::int32_t k = 1; k <= out->Count(); k += 7) {
    kept.push_back(std::dynamic_pointer_cast<PointList>(out->Item(k).ToObject()));
  }
  out.reset();
  for (std::size_t j = 0; j < kept.size(); ++j) {
    PointList& l = *kept[j];
    l.AddVertex(-1, -2, -3);
    ASSERT_EQ(l.Count(), 3);
    Line got;
    l.GetPoint(1, got.a.X, got.a.Y, got.a.Z);
    l.GetPoint(2, got.b.X, got.b.Y, got.b.Z);
    const Line& w = want[7 * j];
    EXPECT_TRUE(got.a.X == w.a.X && got.a.Y == w.a.Y && got.a.Z == w.a.Z && got.b.X == w.b.X &&
                got.b.Y == w.b.Y && got.b.Z == w.b.Z)
        << "line " << 7 * j + 1;
  }
}

// Layouts where pieces coincide, touch or repeat within the 0.001 tolerance: the
// de-duplication must mark exactly what the every-pair scan marks.
TEST(MeshOverlayTest, OverlayMatchesEveryPairLoopOnSpecialLayouts) {
  struct Case {
    const char* name;
    std::unique_ptr<TriangleMesh> m1, m2;
    bool empty;
  };
  auto shifted = [](std::unique_ptr<TriangleMesh> m, double dx, double dy) {
    m->Translate(dx, dy, 0);
    return m;
  };
  Case cases[] = {
      {"survey coordinates", shifted(GridMesh(6, 10, 0.25, 7), 5.1e6, 4.3e6),
       shifted(GridMesh(5, 12, 0.25, 8), 5.1e6 + 3.3, 4.3e6 - 1.7), false},
      {"coincident surfaces", GridMesh(5, 10, 0.25, 9), GridMesh(5, 10, 0.25, 9), false},
      {"coincident within the tolerance", GridMesh(5, 10, 0.25, 9),
       shifted(GridMesh(5, 10, 0.25, 9), 0.0004, -0.0007), false},
      {"touching along a side", GridMesh(4, 10, 0, 10), shifted(GridMesh(4, 10, 0, 11), 40, 0), false},
      {"one inside the other", GridMesh(3, 100, 0.2, 12), shifted(GridMesh(4, 5, 0.25, 13), 120, 110), false},
      {"disjoint", GridMesh(3, 10, 0.2, 14), shifted(GridMesh(3, 10, 0.2, 15), 100, 0), true},
      // Millimetre pieces: ends within the tolerance of each other lie in different
      // cells of the de-duplication's grid.
      {"millimetre mesh within the tolerance", GridMesh(6, 0.004, 0.25, 16),
       shifted(GridMesh(6, 0.004, 0.25, 16), 0.0006, 0.0009), false},
      {"millimetre mesh on a coarse one", GridMesh(4, 0.003, 0.2, 17), GridMesh(3, 0.005, 0.2, 18), false},
      // Beyond 2.5e12 the ends were filed nowhere and repeated pieces came back twice.
      {"far out", shifted(GridMesh(4, 10, 0, 20), 3e12, -3e12), shifted(GridMesh(3, 10, 0, 21), 3e12 + 5, -3e12 + 5),
       false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool swap : {false, true}) {
      const TriangleMesh& a = swap ? *c.m2 : *c.m1;
      const TriangleMesh& b = swap ? *c.m1 : *c.m2;
      base::CollectionPtr out;
      a.Mesh_Intersects_Mesh_2D(&b, out);
      ASSERT_TRUE(out);
      const std::vector<Line> want = PlainOverlay(a, b);
      EXPECT_EQ(want.empty(), c.empty);
      ExpectSameLines(LinesOf(out), want);
    }
  }
}

}  // namespace mesh_intersection_test
}  // namespace mdv::terrain
