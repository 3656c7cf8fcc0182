// Contour lines: the case table, hand-built surfaces with pinned vertices, the run's
// protocol (results, progress, cancel), and the fast stages against their
// straightforward forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/error.h"
#include "platform/scripted_host.h"
#include "terrain/analysis/bspline.h"
#include "terrain/analysis/contours_p.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/contour_invariants.h"
#include "terrain/tests/mesh_oracles.h"

namespace mdv::terrain {
namespace contours_test {

using testing::ContourLists;
using testing::ContoursAreSound;

constexpr std::int32_t kPlain = 1;
constexpr std::int32_t kSpline = 2;

TerrainPoint P(double x, double y, double z) { return {x, y, z, 0}; }

using Corners = std::array<TerrainPoint, 3>;

MeshTriangle Tri(const Corners& c) { return {c[0], c[1], c[2], 0, false, 0}; }

std::unique_ptr<TriangleMesh> MeshOf(const std::vector<Corners>& tris) {
  auto m = std::make_unique<TriangleMesh>();
  for (const Corners& t : tris) {
    m->AddTriangle(t[0].X, t[0].Y, t[0].Z, 0, t[1].X, t[1].Y, t[1].Z, 0, t[2].X, t[2].Y, t[2].Z, 0);
  }
  m->Reindex();
  return m;
}

// n x n unit cells over (0, 0)..(n, n), each split along its rising diagonal:
// (i, j) (i+1, j) (i+1, j+1), then (i, j) (i+1, j+1) (i, j+1); rows from the south.
std::unique_ptr<TriangleMesh> FunctionMesh(int n, const std::function<double(double, double)>& f) {
  std::vector<Corners> tris;
  auto p = [&](int i, int j) { return P(i, j, f(i, j)); };
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      tris.push_back({p(i, j), p(i + 1, j), p(i + 1, j + 1)});
      tris.push_back({p(i, j), p(i + 1, j + 1), p(i, j + 1)});
    }
  }
  return MeshOf(tris);
}

// The pyramid over the square (0, 0)-(4, 4) with its apex (2, 2, 4): south, east,
// north and west faces in that order.
std::unique_ptr<TriangleMesh> Pyramid() {
  const TerrainPoint sw = P(0, 0, 0), se = P(4, 0, 0), ne = P(4, 4, 0), nw = P(0, 4, 0),
                     top = P(2, 2, 4);
  return MeshOf({{sw, se, top}, {se, ne, top}, {ne, nw, top}, {nw, sw, top}});
}

struct Line {
  double level = 0;
  std::vector<PlanPoint> points;
};

std::vector<Line> LinesOf(const base::Collection& c) {
  std::vector<Line> out;
  for (const auto& l : ContourLists(c)) {
    Line line{l->Elevation, {}};
    for (std::int32_t i = 1; i <= l->Count(); ++i) {
      double x = 0, y = 0, z = 0;
      l->GetPoint(i, x, y, z);
      line.points.push_back({x, y});
    }
    out.push_back(std::move(line));
  }
  return out;
}

::testing::AssertionResult SamePoints(const std::vector<PlanPoint>& got,
                                      const std::vector<PlanPoint>& want) {
  if (got.size() != want.size()) {
    return ::testing::AssertionFailure() << got.size() << " points, want " << want.size();
  }
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i].X != want[i].X || got[i].Y != want[i].Y) {
      return ::testing::AssertionFailure() << "point " << i + 1 << " is (" << got[i].X << ", "
                                           << got[i].Y << "), want (" << want[i].X << ", "
                                           << want[i].Y << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

std::vector<PlanPoint> Pts(std::initializer_list<std::array<double, 2>> xy) {
  std::vector<PlanPoint> v;
  for (const auto& p : xy) v.push_back({p[0], p[1]});
  return v;
}

// --- Straightforward forms, the oracles of the fast stages -----------------------------------

bool Eq(const PlanPoint& a, const PlanPoint& b) { return a.X == b.X && a.Y == b.Y; }

bool SameEnd(const ContourEnd& a, const ContourEnd& b) {
  return a.BX == b.BX && a.BY == b.BY && a.AX == b.AX && a.AY == b.AY;
}

// Rescans the remaining segments from the first after every attachment. Ends meet by
// the edges they cross where the level has them, else by their coordinates.
std::vector<ContourPolyline> PlainChain(const ContourLevel& level) {
  struct Seg {
    PlanPoint a, b;
    ContourEnd ka, kb;
  };
  std::vector<Seg> segs;
  const bool keyed = !level.Ends.empty();
  for (std::size_t i = 1; i < level.Segments.size(); ++i) {
    const ContourSegment& g = level.Segments[i];
    segs.push_back({{g.X1, g.Y1}, {g.X2, g.Y2},
                    keyed ? level.Ends[2 * i] : ContourEnd{g.X1, g.Y1, g.X1, g.Y1},
                    keyed ? level.Ends[2 * i + 1] : ContourEnd{g.X2, g.Y2, g.X2, g.Y2}});
  }
  // A crest: exactly two segments run along one edge, both ends on its vertices. They
  // go, and the edges crossed at each vertex on either side become one.
  if (keyed) {
    auto along = [](const Seg& g, PlanPoint& p, PlanPoint& q) {
      if (!Eq(g.a, {g.ka.AX, g.ka.AY}) || !Eq(g.b, {g.kb.AX, g.kb.AY}) || Eq(g.a, g.b)) return false;
      p = g.a, q = g.b;
      return true;
    };
    for (std::size_t i = 0; i < segs.size(); ++i) {
      PlanPoint p, q;
      if (!along(segs[i], p, q)) continue;
      std::vector<std::size_t> same;
      for (std::size_t j = 0; j < segs.size(); ++j) {
        PlanPoint r, t;
        if (along(segs[j], r, t) && ((Eq(p, r) && Eq(q, t)) || (Eq(p, t) && Eq(q, r)))) same.push_back(j);
      }
      if (same.size() != 2) continue;
      const Seg u = segs[same[0]], v = segs[same[1]];
      const bool same_way = Eq(u.a, v.a);
      const std::pair<ContourEnd, ContourEnd> joins[] = {{u.ka, same_way ? v.ka : v.kb},
                                                         {u.kb, same_way ? v.kb : v.ka}};
      segs.erase(segs.begin() + static_cast<std::ptrdiff_t>(same[1]));
      segs.erase(segs.begin() + static_cast<std::ptrdiff_t>(same[0]));
      for (const auto& [keep, gone] : joins) {
        for (Seg& g : segs) {
          if (SameEnd(g.ka, gone)) g.ka = keep;
          if (SameEnd(g.kb, gone)) g.kb = keep;
        }
      }
      i = static_cast<std::size_t>(-1);  // from the start again
    }
  }
  std::vector<ContourPolyline> out;
  while (!segs.empty()) {
    ContourPolyline p;
    p.Level = level.Level;
    p.Points = {PlanPoint{}, segs[0].a, segs[0].b};
    ContourEnd first = segs[0].ka, last = segs[0].kb;
    segs.erase(segs.begin());
    bool found = true;
    while (found && !segs.empty()) {
      found = false;
      for (std::size_t i = 0; i < segs.size(); ++i) {
        const Seg& g = segs[i];
        if (SameEnd(g.ka, first)) {
          p.Points.insert(p.Points.begin() + 1, g.b), first = g.kb;
        } else if (SameEnd(g.kb, first)) {
          p.Points.insert(p.Points.begin() + 1, g.a), first = g.ka;
        } else if (SameEnd(g.ka, last)) {
          p.Points.push_back(g.b), last = g.kb;
        } else if (SameEnd(g.kb, last)) {
          p.Points.push_back(g.a), last = g.ka;
        } else {
          continue;
        }
        segs.erase(segs.begin() + static_cast<std::ptrdiff_t>(i));
        found = true;
        break;
      }
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Cox-de Boor over every basis function, order by order.
void PlainBSplineBasis(int n, double t, int c, std::vector<double>& B) {
  std::vector<double> x(static_cast<std::size_t>(n + c + 2));
  for (int i = 0; i <= n + c + 1; ++i) x[i] = i < c ? 0 : (i <= n ? i - c + 1 : n - c + 2);
  B.assign(static_cast<std::size_t>(n + 2), 0.0);
  for (int i = 0; i <= n; ++i) B[i] = (x[i] <= t && t < x[i + 1]) ? 1 : 0;
  for (int k = 2; k <= c; ++k) {
    std::vector<double> prev = B;
    for (int i = 0; i <= n; ++i) {
      const double d1 = x[i + k - 1] - x[i], d2 = x[i + k] - x[i + 1];
      const double q1 = d1 == 0 ? 0 : (t - x[i]) * prev[i] / d1;
      const double q2 = d2 == 0 ? 0 : (x[i + k] - t) * prev[i + 1] / d2;
      B[i] = q1 + q2;
    }
  }
}

void PlainBSplineCurve(const std::vector<PlanPoint>& C, int c, std::vector<PlanPoint>& out) {
  const int N = static_cast<int>(C.size()) - 1, M = static_cast<int>(out.size()) - 1;
  out[0] = C[0];
  std::vector<double> B;
  for (int i = 1; i <= M - 1; ++i) {
    const double t = static_cast<double>(i) / M * (N - c + 2);
    PlainBSplineBasis(N, t, c, B);
    double x = 0, y = 0;
    for (int j = 0; j <= N; ++j) {
      x += B[j] * C[j].X;
      y += B[j] * C[j].Y;
    }
    out[i] = {x, y};
  }
  out[M] = C[N];
}

// The whole run the straightforward way: every triangle cut at every level, plain
// chaining, plain finishing.
std::vector<Line> PlainTrace(const TriangleMesh& m, double offset, double zStart, int smooth,
                             int format) {
  Extents e;
  m.GetExtents(e.Min.X, e.Min.Y, e.Min.Z, e.Max.X, e.Max.Y, e.Max.Z);
  std::vector<MeshTriangle> tris;
  for (std::int32_t i = 1; i <= m.TriangleCount(); ++i) {
    MeshTriangle t;
    m.GetTriangle(i, t.V1.X, t.V1.Y, t.V1.Z, t.V2.X, t.V2.Y, t.V2.Z, t.V3.X, t.V3.Y, t.V3.Z);
    tris.push_back(t);
  }
  const double start = zStart == -999 ? e.Min.Z : zStart;
  std::vector<ContourPolyline> polylines;
  for (double level = start; offset > 0 ? level <= e.Max.Z : level >= e.Max.Z; level += offset) {
    ContourLevel lv;
    lv.Level = level;
    for (const MeshTriangle& t : tris) {
      ContourSegment s;
      ContourEnd two[2];
      if (!CutTriangle(t, level, s, two)) continue;
      if (lv.Segments.empty()) lv.Segments.emplace_back(), lv.Ends.resize(2);
      lv.Segments.push_back(s);
      lv.Ends.push_back(two[0]);
      lv.Ends.push_back(two[1]);
    }
    if (lv.Segments.empty()) continue;
    for (ContourPolyline& p : PlainChain(lv)) polylines.push_back(std::move(p));
  }
  std::vector<Line> out;
  std::vector<PlanPoint> seq;
  for (ContourPolyline& p : polylines) {
    p.Closed = Eq(p.Points[1], p.Points.back());
    for (std::size_t j = p.Points.size() - 1; j >= 2; --j) {
      if (Eq(p.Points[j], p.Points[j - 1])) p.Points.erase(p.Points.begin() + static_cast<std::ptrdiff_t>(j));
    }
    if (p.Points.size() - 1 < 2) continue;
    Line line{p.Level, {}};
    if (p.Points.size() - 1 == 2) {
      line.points = {p.Points[1], p.Points[2]};
    } else {
      CornerCutSequence(p, smooth, seq);
      if (format == kPlain) {
        // Each point once where the corner cut lists it again right after itself.
        for (const PlanPoint& q : seq) {
          if (line.points.empty() || !Eq(q, line.points.back())) line.points.push_back(q);
        }
      } else {
        line.points.resize(static_cast<std::size_t>(SmoothPointCount(seq, e)));
        PlainBSplineCurve(seq, 3, line.points);
      }
    }
    out.push_back(std::move(line));
  }
  return out;
}

// --- The case table ------------------------------------------------------------------------------

// A corner on the level counts as above it: the cases with one on it are those of a
// corner above, the crossing at that corner the corner itself.
TEST(ContourCutTest, EachCaseGivesItsSegment) {
  struct Case {
    const char* name;
    Corners t;
    bool has;
    PlanPoint from, to;
    std::optional<std::array<ContourEnd, 2>> ends = std::nullopt;
  };
  const Case cases[] = {
      {"all below", {P(0, 0, -1), P(1, 0, -1), P(0, 1, -2)}, false, {}, {}},
      {"lowest above: skipped", {P(0, 0, 1), P(1, 0, 2), P(0, 1, 3)}, false, {}, {}},
      {"vertex touches from above", {P(0, 0, 0), P(1, 0, 1), P(0, 1, 2)}, false, {}, {}},
      {"vertex touches from below: no length, two edges",
       {P(0, 0, 0), P(1, 0, -1), P(0, 1, -1)}, true, {0, 0}, {0, 0},
       std::array{ContourEnd{1, 0, 0, 0}, ContourEnd{0, 1, 0, 0}}},
      {"V1 V2 on, V3 below", {P(0, 0, 0), P(1, 0, 0), P(0, 1, -1)}, true, {0, 0}, {1, 0},
       std::array{ContourEnd{0, 1, 0, 0}, ContourEnd{0, 1, 1, 0}}},
      {"V1 V3 on, V2 below", {P(0, 0, 0), P(1, 0, -1), P(0, 1, 0)}, true, {0, 1}, {0, 0}},
      {"V2 V3 on, V1 below", {P(0, 0, -1), P(1, 0, 0), P(0, 1, 0)}, true, {0, 1}, {1, 0}},
      {"two on, third above", {P(0, 0, 1), P(1, 0, 0), P(0, 1, 0)}, false, {}, {}},
      {"flat on the level", {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)}, false, {}, {}},
      {"m1 on, m2 above, m3 below", {P(0, 0, 0), P(2, 0, 1), P(0, 2, -1)}, true, {1, 1}, {0, 0},
       std::array{ContourEnd{0, 2, 2, 0}, ContourEnd{0, 2, 0, 0}}},
      {"m3 on", {P(0, 0, -1), P(2, 0, 1), P(0, 2, 0)}, true, {0, 2}, {1, 0}},
      {"7: one above", {P(0, 0, -1), P(2, 0, 1), P(0, 2, -1)}, true, {1, 0}, {1, 1}},
      {"8: two above, equal maxima", {P(0, 0, 1), P(2, 0, 1), P(0, 2, -1)}, true, {0, 1}, {1, 1}},
      {"9: two above", {P(0, 0, -1), P(2, 0, 1), P(0, 2, 1)}, true, {0, 1}, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContourSegment s{9, 9, 9, 9, 9, 9};
    ContourEnd ends[2];
    ASSERT_EQ(CutTriangle(Tri(c.t), 0, s, ends), c.has);
    if (!c.has) continue;
    EXPECT_EQ(s.X1, c.from.X);
    EXPECT_EQ(s.Y1, c.from.Y);
    EXPECT_EQ(s.X2, c.to.X);
    EXPECT_EQ(s.Y2, c.to.Y);
    EXPECT_EQ(s.Z1, 0);
    EXPECT_EQ(s.Z2, 0);
    if (c.ends) {
      EXPECT_TRUE(SameEnd(ends[0], (*c.ends)[0]));
      EXPECT_TRUE(SameEnd(ends[1], (*c.ends)[1]));
    }
  }
}

// Chaining matches ends exactly: the two triangles of an edge must agree to the bit.
TEST(ContourCutTest, BothTrianglesOfAnEdgeGiveTheSameCrossing) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1000, 1000);
  for (int k = 0; k < 2000; ++k) {
    const TerrainPoint a = P(u(rng), u(rng), u(rng) / 10), b = P(u(rng), u(rng), u(rng) / 10);
    const double level = (a.Z + b.Z) / 2 + (u(rng) / 1000) * std::abs(a.Z - b.Z) / 2.5;
    const TerrainPoint below = P(u(rng), u(rng), std::min(a.Z, b.Z) - 1);
    const TerrainPoint above = P(u(rng), u(rng), std::max(a.Z, b.Z) + 1);
    ContourSegment s1, s2;
    ASSERT_TRUE(CutTriangle(Tri({a, b, below}), level, s1));
    ASSERT_TRUE(CutTriangle(Tri({b, a, above}), level, s2));
    // The crossing on a-b is an end of both segments.
    const bool shared = (s1.X1 == s2.X1 && s1.Y1 == s2.Y1) || (s1.X1 == s2.X2 && s1.Y1 == s2.Y2) ||
                        (s1.X2 == s2.X1 && s1.Y2 == s2.Y1) || (s1.X2 == s2.X2 && s1.Y2 == s2.Y2);
    ASSERT_TRUE(shared) << k;
  }
}

// --- The checker itself -------------------------------------------------------------------------

std::shared_ptr<PointList> ListOf(double level, const std::vector<PlanPoint>& pts) {
  auto l = std::make_shared<PointList>();
  l->Model = tdCurveLevel;
  l->Elevation = level;
  for (const PlanPoint& p : pts) l->AddVertex(p.X, p.Y, level, 0);
  return l;
}

TEST(ContourInvariantsTest, FlagsBrokenLines) {
  auto m = Pyramid();
  const std::vector<PlanPoint> ring1 = Pts({{0.5, 0.5}, {3.5, 0.5}, {3.5, 3.5}, {0.5, 3.5}, {0.5, 0.5}});
  const std::vector<PlanPoint> ring2 = Pts({{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}});
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<PointList>> lines;
    bool smoothed;
    bool sound;
  };
  auto moved = ListOf(2, ring2);
  moved->ChangePoint(2, std::nullopt, std::nullopt, 1.5);  // a Z off its level
  auto wrong_model = ListOf(2, ring2);
  wrong_model->Model = tdPolyline;
  const Case cases[] = {
      {"two rings", {ListOf(1, ring1), ListOf(2, ring2)}, false, true},
      {"ring at the wrong level", {ListOf(1, ring2)}, false, false},
      {"open line ending inside", {ListOf(2, Pts({{1, 1}, {3, 1}, {3, 3}}))}, false, false},
      {"open line ending on the border", {ListOf(0, Pts({{0, 0}, {4, 0}}))}, false, true},
      {"crossing lines of two levels", {ListOf(1, ring1), ListOf(2, Pts({{0.2, 2}, {2, 2}, {0.2, 2}}))},
       true, false},
      {"one point", {ListOf(2, Pts({{1, 1}}))}, false, false},
      {"a piece drawn twice", {ListOf(2, ring2), ListOf(2, Pts({{3, 1}, {1, 1}}))}, false, false},
      {"a line that runs back", {ListOf(0, Pts({{0, 0}, {4, 0}, {0, 0}}))}, false, false},
      {"a point off its level", {moved}, false, false},
      {"not a contour list", {wrong_model}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Collection lines;
    for (const auto& l : c.lines) lines.Add(ContourListItem(l));
    EXPECT_EQ(static_cast<bool>(ContoursAreSound(*m, lines, c.smoothed)), c.sound);
  }
}

// --- Hand-built surfaces -------------------------------------------------------------------------

class ContoursTest : public ::testing::Test {
 protected:
  void SetUp() override { TakeCancel(); }
  void TearDown() override { TakeCancel(); }
};

// The corner cut with Smooth 2 puts both cuts of a segment on its midpoint, and a third
// of the points repeated the one before: each is listed once.
TEST_F(ContoursTest, PyramidRingsAreClosedAndListEachMidpointOnce) {
  auto m = Pyramid();
  base::CollectionPtr c = m->InterpolateCurveLevel(1, -999);
  ASSERT_TRUE(c);
  EXPECT_EQ(m->LastErrorCode(), ecNoErrors);
  EXPECT_TRUE(ContoursAreSound(*m, *c));
  const std::vector<Line> lines = LinesOf(*c);
  // Levels 1 to 3: no ground lies below the base (level 0), and the apex only touches
  // level 4.
  ASSERT_EQ(lines.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(lines[k].level, k + 1);
  // Level 2 chains to (1,3) (1,1) (3,1) (3,3) (1,3): the west face's segment ends at
  // the first point and goes in front.
  EXPECT_TRUE(SamePoints(lines[1].points, Pts({{1, 2}, {1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3},
                                               {2, 3}, {1, 3}, {1, 2}})));
}

// With Smooth 2 both corner cuts of a segment are its midpoint; reckoned from either
// end they missed each other by 1e-17 to 1e-15 m and stayed as zero-length pieces.
TEST_F(ContoursTest, SmoothTwoListsNoPointTwice) {
  std::mt19937 rng(55);
  std::uniform_real_distribution<double> u(0, 1);
  for (const double x0 : {0.0, 1500000.0}) {
    SCOPED_TRACE(x0);
    const double y0 = x0 == 0 ? 0 : 5000000.0;
    PointList pts;
    for (int i = 0; i < 400; ++i) {
      const double x = 200 * u(rng), y = 200 * u(rng);
      pts.AddVertex(x0 + x, y0 + y, 30 + 9 * std::sin(x / 23) * std::cos(y / 31) + 0.01 * x, 0);
    }
    Triangulator tri;
    tri.Initialise(pts, nullptr);
    const std::unique_ptr<TriangleMesh> m = tri.GetTriangleMesh();
    ASSERT_NE(m, nullptr);
    base::CollectionPtr c = m->InterpolateCurveLevel(0.37, -999, 2);
    ASSERT_TRUE(c);
    std::size_t points = 0;
    for (const Line& l : LinesOf(*c)) {
      for (std::size_t i = 1; i < l.points.size(); ++i) {
        ASSERT_GT(std::hypot(l.points[i].X - l.points[i - 1].X, l.points[i].Y - l.points[i - 1].Y), 1e-9)
            << "level " << l.level << ", point " << i + 1;
      }
      points += l.points.size();
    }
    EXPECT_GT(points, 3000u);
  }
}

TEST_F(ContoursTest, LevelsThroughVerticesEndSegmentsAtThem) {
  // z = x + y: level 1 runs from vertex (1, 0) through the diagonal's crossing (0.5,
  // 0.5) to vertex (0, 1); the triangles that only touch (1, 0) or (0, 1) add nothing.
  auto m = FunctionMesh(2, [](double x, double y) { return x + y; });
  base::CollectionPtr c = m->InterpolateCurveLevel(1, 1);
  ASSERT_TRUE(c);
  EXPECT_TRUE(ContoursAreSound(*m, *c));
  const std::vector<Line> lines = LinesOf(*c);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].level, 1);
  EXPECT_TRUE(SamePoints(lines[0].points, Pts({{1, 0}, {0.75, 0.25}, {0.5, 0.5}, {0.25, 0.75},
                                               {0, 1}})));
  for (const Line& l : lines) EXPECT_NE(l.level, 4);  // the top corner only touches
}

TEST_F(ContoursTest, SaddleGivesTwoLinesThroughItsVertex) {
  // A fan around (0, 0, 0): east and west rims up, north and south down.
  const TerrainPoint c0 = P(0, 0, 0), e = P(1, 0, 1), n = P(0, 1, -1), w = P(-1, 0, 1),
                     s = P(0, -1, -1);
  auto m = MeshOf({{c0, e, n}, {c0, n, w}, {c0, w, s}, {c0, s, e}});
  base::CollectionPtr c = m->InterpolateCurveLevel(0.5, -0.5);
  ASSERT_TRUE(c);
  EXPECT_TRUE(ContoursAreSound(*m, *c));
  std::vector<Line> at0;
  for (const Line& l : LinesOf(*c)) {
    if (l.level == 0) at0.push_back(l);
  }
  ASSERT_EQ(at0.size(), 2u);
  EXPECT_TRUE(SamePoints(at0[0].points, Pts({{0.5, 0.5}, {0.25, 0.25}, {0, 0}, {-0.25, 0.25},
                                             {-0.5, 0.5}})));
  EXPECT_TRUE(SamePoints(at0[1].points,
                         Pts({{-0.5, -0.5}, {-0.25, -0.25}, {0, 0}, {0.25, -0.25}, {0.5, -0.5}})));
}

// A level running along a row of edges: drawn once where ground lies below on one side
// only (it was drawn twice, from both triangles of each edge), and not at all on the
// floor of a valley or along a crest that only touches the level.
TEST_F(ContoursTest, EdgeOnALevelIsReturnedOnce) {
  struct Case {
    const char* name;
    std::function<double(double, double)> f;
    double level;
    std::vector<PlanPoint> want;  // the one line at the level; empty: none
  };
  const Case cases[] = {
      // The row y = 1 between a rising row below and one above.
      {"slope", [](double, double y) { return y; }, 1,
       Pts({{0, 1}, {0.5, 1}, {1, 1}, {1.5, 1}, {2, 1}, {2.5, 1}, {3, 1}})},
      // The floor of a valley: both triangles of each edge lie above the level.
      {"valley floor", [](double, double y) { return std::abs(y - 1); }, 0, {}},
      // A crest: both triangles of each edge lie below it.
      {"crest", [](double, double y) { return -std::abs(y - 1); }, 0, {}},
      // The mesh's top border: one triangle per edge, kept.
      {"border", [](double, double y) { return y + 2; }, 5,
       Pts({{0, 3}, {0.5, 3}, {1, 3}, {1.5, 3}, {2, 3}, {2.5, 3}, {3, 3}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = FunctionMesh(3, c.f);
    base::CollectionPtr got = m->InterpolateCurveLevel(1, c.level);
    ASSERT_TRUE(got);
    EXPECT_TRUE(ContoursAreSound(*m, *got));
    std::vector<Line> at;
    for (const Line& l : LinesOf(*got)) {
      if (l.level == c.level) at.push_back(l);
    }
    ASSERT_EQ(at.size(), c.want.empty() ? 0u : 1u);
    if (!c.want.empty()) {
      EXPECT_TRUE(SamePoints(at[0].points, c.want));
    }
  }
}

// A peak ringed by points at 6 m, one ring point and a spur point beyond it exactly
// at 5 m, the spur flanked by lower points: the TIN edge from the ring point to the
// spur lies on the 5 m level with both its triangles below. The 5 m contour round the
// peak is one closed line through the ring point, at the origin and at national-grid
// origins (the spur took the line out to a dead end and left it open, 2 m short).
TEST_F(ContoursTest, ACrestTouchingTheLevelLeavesTheLoopClosed) {
  std::vector<std::array<double, 3>> pts{{0, 0, 9}, {4, 0, 5}, {6, 0, 5}, {6.5, 1.5, 3}, {6.5, -1.5, 3}};
  for (int k = 1; k < 8; ++k) pts.push_back({4 * std::cos(k * M_PI / 4), 4 * std::sin(k * M_PI / 4), 6});
  for (int k = 0; k < 8; ++k) pts.push_back({9 * std::cos((k + 0.5) * M_PI / 4), 9 * std::sin((k + 0.5) * M_PI / 4), 2});
  ASSERT_EQ(pts.size(), 20u);
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, {431200.0, 4587300.0}, {7500000.0, 3200000.0}}) {
    SCOPED_TRACE(ox);
    PointList list;
    for (const auto& p : pts) list.AddVertex(std::round(p[0] * 1000) / 1000 + ox, std::round(p[1] * 1000) / 1000 + oy, p[2], 0);
    Triangulator tri;
    tri.Initialise(list, nullptr);
    const std::unique_ptr<TriangleMesh> tin = tri.GetTriangleMesh();
    ASSERT_TRUE(tin);
    // The TIN again, the two triangles on the spur's edge first, each from its third
    // corner: both give the edge (a triangle from a corner on the level may not), and
    // the chain starts along it.
    std::vector<std::array<double, 9>> spur, rest;
    for (std::int32_t i = 1; i <= tin->TriangleCount(); ++i) {
      std::array<double, 9> t;
      tin->GetTriangle(i, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
      int on = 0, third = 0;
      for (int k = 0; k < 3; ++k) {
        const double x = t[3 * k] - ox, y = t[3 * k + 1] - oy;
        if (y == 0 && (x == 4 || x == 6)) ++on;
        else third = k;
      }
      if (on == 2) std::rotate(t.begin(), t.begin() + 3 * third, t.end());
      (on == 2 ? spur : rest).push_back(t);
    }
    ASSERT_EQ(spur.size(), 2u);
    auto m = std::make_shared<TriangleMesh>();
    spur.insert(spur.end(), rest.begin(), rest.end());
    for (const auto& t : spur) m->AddTriangle(t[0], t[1], t[2], 0, t[3], t[4], t[5], 0, t[6], t[7], t[8], 0);
    m->Reindex();
    base::CollectionPtr c = m->InterpolateCurveLevel(5, 0);
    ASSERT_TRUE(c);
    std::vector<Line> at5;
    for (const Line& l : LinesOf(*c)) {
      if (l.level == 5) at5.push_back(l);
    }
    ASSERT_EQ(at5.size(), 1u);
    const std::vector<PlanPoint>& line = at5[0].points;
    EXPECT_TRUE(line.front().X == line.back().X && line.front().Y == line.back().Y);
    bool through = false;
    for (const PlanPoint& q : line) through = through || (q.X == 4 + ox && q.Y == oy);
    EXPECT_TRUE(through);
  }
}

TEST_F(ContoursTest, HillTopRingsCloseAndSlopeLinesEndAtTheBorder) {
  auto m = FunctionMesh(6, [](double x, double y) { return 20 - (x - 3) * (x - 3) - (y - 3) * (y - 3); });
  base::CollectionPtr c = m->InterpolateCurveLevel(1.5, 8.25);
  ASSERT_TRUE(c);
  EXPECT_TRUE(ContoursAreSound(*m, *c));
  int rings = 0, open = 0;
  for (const Line& l : LinesOf(*c)) {
    const bool closed = Eq(l.points.front(), l.points.back());
    // Above 11 (radius 3) the level stays inside the grid.
    if (l.level > 11) {
      EXPECT_TRUE(closed) << l.level;
    }
    (closed ? rings : open)++;
  }
  EXPECT_GT(rings, 3);
  EXPECT_GT(open, 0);
}

TEST_F(ContoursTest, TwoPointLinesStayTwoPointsInBothFormats) {
  auto m = MeshOf({{P(0, 0, 0), P(2, 0, 2), P(0, 2, 2)}});
  for (std::int32_t format : {kPlain, kSpline}) {
    SCOPED_TRACE(format);
    base::CollectionPtr c = m->InterpolateCurveLevel(0.5, 1, 2, format);
    ASSERT_TRUE(c);
    EXPECT_TRUE(ContoursAreSound(*m, *c));
    const std::vector<Line> lines = LinesOf(*c);
    ASSERT_EQ(lines.size(), 3u);  // 1, 1.5 and the top edge at 2 (case 2)
    EXPECT_TRUE(SamePoints(lines[0].points, Pts({{0, 1}, {1, 0}})));
    EXPECT_TRUE(SamePoints(lines[2].points, Pts({{0, 2}, {2, 0}})));
  }
}

TEST_F(ContoursTest, SmoothedLineHasItsDensityAndKeepsItsEnds) {
  auto m = Pyramid();
  base::CollectionPtr c = m->InterpolateCurveLevel(1, 2, 2, kSpline);
  ASSERT_TRUE(c);
  EXPECT_TRUE(ContoursAreSound(*m, *c, /*smoothed=*/true));
  const std::vector<Line> lines = LinesOf(*c);
  ASSERT_EQ(lines.size(), 2u);
  // Control polygon of the level-2 ring: length 8 from its second point on; the
  // plan range is 4: 100 / (4 / 8) = 200 points, from the first control point (1, 2)
  // to the last, the same point.
  ASSERT_EQ(lines[0].points.size(), 200u);
  EXPECT_TRUE(Eq(lines[0].points.front(), PlanPoint{1, 2}));
  EXPECT_TRUE(Eq(lines[0].points.back(), PlanPoint{1, 2}));
  // The curve stays inside the control polygon's box (up to rounding).
  constexpr double lo = 1 - 1e-12, hi = 3 + 1e-12;
  for (const PlanPoint& p : lines[0].points) {
    EXPECT_TRUE(p.X >= lo && p.X <= hi && p.Y >= lo && p.Y <= hi) << p.X << " " << p.Y;
  }
}

TEST(ContourSmoothTest, PointCountFollowsLengthOverRange) {
  // Larger plan range 100: the count is the control polygon's length, rounded.
  const Extents e{P(0, 0, 0), P(100, 40, 0)};
  struct Case {
    const char* name;
    double length;
    std::int32_t want;
  };
  const Case cases[] = {
      {"proportional", 37, 37},      {"half to even", 2.5, 2},
      {"capped", 5000, 1000},        {"rounds to 0", 0.2, 5},
      {"rounds to 1 (mended)", 1.2, 5}, {"rounds to 2", 2.4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // C0 is not counted: the whole length lies between C1 and C2.
    const std::vector<PlanPoint> controls = {{-50, -50}, {0, 0}, {c.length, 0}};
    EXPECT_EQ(SmoothPointCount(controls, e), c.want);
  }
  // Flat bounds: the densest line.
  EXPECT_EQ(SmoothPointCount(std::vector<PlanPoint>{{0, 0}, {0, 0}, {1, 0}}, Extents{}), 1000);
}

// --- The run: results, failures, progress ---------------------------------------------------

TEST_F(ContoursTest, TheCollectionBelongsToTheMeshAndIsRefilled) {
  auto m = Pyramid();
  base::CollectionPtr first = m->InterpolateCurveLevel(1, 1);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->Count(), 3);
  base::CollectionPtr second = m->InterpolateCurveLevel(2, 1);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->Count(), 2);  // levels 1 and 3 replace 1, 2, 3
  const std::vector<Line> lines = LinesOf(*second);
  EXPECT_EQ(lines[0].level, 1);
  EXPECT_EQ(lines[1].level, 3);
  // Another mesh has its own collection.
  auto other = Pyramid();
  EXPECT_NE(other->InterpolateCurveLevel(1, 1), first);
  EXPECT_EQ(first->Count(), 2);
}

TEST_F(ContoursTest, RunsWithoutLevelsGiveNothing) {
  auto m = Pyramid();  // Z from 0 to 4
  struct Case {
    const char* name;
    double offset, start;
    std::int32_t smooth;
    std::int32_t code;
  };
  const Case cases[] = {
      {"zero interval", 0, 1, 2, ecNoErrors},
      {"start above the top", 1, 4.5, 2, ecNoErrors},
      {"negative interval from below", -1, 1, 2, ecNoErrors},
      {"NaN start", 1, std::numeric_limits<double>::quiet_NaN(), 2, ecNoErrors},
      {"infinite start", 1, std::numeric_limits<double>::infinity(), 2, ecNoErrors},
      {"NaN interval", std::numeric_limits<double>::quiet_NaN(), 1, 2, ecNoErrors},
      {"infinite interval", std::numeric_limits<double>::infinity(), 1, 2, ecNoErrors},
      {"corner divisor 0", 1, 1, 0, ecGeneralFailure},
      {"negative corner divisor", 1, 1, -2, ecGeneralFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::CollectionPtr held = m->InterpolateCurveLevel(1, 1);
    ASSERT_EQ(held->Count(), 3);
    EXPECT_FALSE(m->InterpolateCurveLevel(c.offset, c.start, c.smooth));
    EXPECT_EQ(m->LastErrorCode(), c.code);
    // A rejected divisor loses nothing; a run without levels empties the collection.
    EXPECT_EQ(held->Count(), c.code == ecNoErrors ? 0 : 3);
  }
  // Levels that find no segment: the empty collection.
  base::CollectionPtr none = m->InterpolateCurveLevel(1, 4);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Count(), 0);
}

TEST_F(ContoursTest, MoreLevelsThanALongCountsOverflowAndLoseNothing) {
  auto m = Pyramid();
  base::CollectionPtr held = m->InterpolateCurveLevel(1, 1);
  try {
    m->InterpolateCurveLevel(1e-9, 0);
    ADD_FAILURE() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrOverflow);
  }
  EXPECT_EQ(held->Count(), 3);
}

// Regression: the levels were all made before any work, so a tiny interval (or
// bounds read from a file) asked for millions of levels, hours and gigabytes.
TEST_F(ContoursTest, MoreLevelsThanTheLimitAreRefusedBeforeAnything) {
  auto plane = [](double top) {
    return MeshOf({{P(0, 0, 0), P(4, 0, 0), P(4, 4, top)}, {P(0, 0, 0), P(4, 4, top), P(0, 4, top)}});
  };
  struct Case {
    const char* name;
    double top, offset, start;
  };
  const Case cases[] = {
      {"a micrometre step over 10 m", 10, 1e-6, -999},
      {"bounds spanning 1e300", 1e300, 1, 0},
      {"one level more than the limit", 100000, 1, -999},
      {"downwards", 4, -1e-5, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = plane(c.top);
    base::CollectionPtr held = m->InterpolateCurveLevel(c.top / 2, -999);
    ASSERT_TRUE(held);
    const std::int32_t lines = held->Count();
    ASSERT_GT(lines, 0);
    try {
      m->InterpolateCurveLevel(c.offset, c.start);
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), base::kErrOverflow);
      EXPECT_NE(e.description().find("100000"), std::string::npos) << e.description();
    }
    EXPECT_EQ(held->Count(), lines);
    EXPECT_EQ(m->LastErrorCode(), ecNoErrors);
  }
  // The limit itself is allowed: levels 0 to 99999.
  auto m = plane(99999);
  base::CollectionPtr c = m->InterpolateCurveLevel(1, -999);
  ASSERT_TRUE(c);
  // One line per level from 1 on, the north edge included: no ground lies below the
  // south edge.
  EXPECT_EQ(c->Count(), 99999);
}

TEST(ContourLevelsTest, SeriesCountsAndEnds) {
  EXPECT_EQ(CountContourLevels(0, 1, 99999, kMaxContourLevels), 100000);
  EXPECT_EQ(CountContourLevels(0, 1, 1e9, kMaxContourLevels), kMaxContourLevels + 1);
  EXPECT_EQ(CountContourLevels(1e17, 1, 1e18, kMaxContourLevels), 1);  // the step is lost
  EXPECT_EQ(CountContourLevels(5, -1, 2, 10), 4);                       // 5, 4, 3, 2
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const auto& [start, offset, top] : std::vector<std::array<double, 3>>{
           {0, 0, 1}, {0, inf, 1}, {0, nan, 1}, {inf, 1, 1}, {nan, 1, 1}, {0, 1, inf}, {0, 1, nan},
           {-inf, 1, 0}, {0, -1, -inf}}) {
    EXPECT_EQ(CountContourLevels(start, offset, top, 10), 0) << start << " " << offset << " " << top;
  }
}

TEST_F(ContoursTest, NegativeIntervalWalksDownToTheTop) {
  auto m = Pyramid();
  base::CollectionPtr c = m->InterpolateCurveLevel(-1, 6);  // 6, 5, 4: only touches
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Count(), 0);
}

// Regression: an interval larger than twice the distance from the start to the top
// rounded the level count to 0 and lost the start level's contour.
TEST_F(ContoursTest, ShortRangeBelowHalfAnIntervalKeepsItsLevel) {
  // A plane from 99.6 (its south edge) to 100.4.
  auto m = MeshOf({{P(0, 0, 99.6), P(4, 0, 99.6), P(4, 4, 100.4)},
                   {P(0, 0, 99.6), P(4, 4, 100.4), P(0, 4, 100.4)}});
  for (const double start : {100.0, 100.25}) {
    SCOPED_TRACE(start);
    base::CollectionPtr c = m->InterpolateCurveLevel(1, start);
    ASSERT_TRUE(c);
    EXPECT_TRUE(ContoursAreSound(*m, *c));
    const std::vector<Line> lines = LinesOf(*c);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, start);
    EXPECT_EQ(lines[0].points.size(), 5u);  // across the diagonal
  }
}

// Regression: a step below the precision of the levels never advanced the level.
TEST_F(ContoursTest, StepBelowTheLevelsPrecisionEnds) {
  auto m = MeshOf({{P(0, 0, 1e17), P(4, 0, 1e17 + 64), P(0, 4, 1e17 + 64)}});
  base::CollectionPtr c = m->InterpolateCurveLevel(1, -999);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Count(), 0);  // the one level, 1e17, only touches the lowest vertex
}

TEST_F(ContoursTest, EmptyMeshGivesNothing) {
  TriangleMesh m;
  EXPECT_FALSE(m.InterpolateCurveLevel(1, -999));
  EXPECT_FALSE(m.InterpolateCurveLevel(1, 0));
  EXPECT_EQ(m.LastErrorCode(), ecNoErrors);
}

class ContourProgressTest : public ContoursTest {
 protected:
  void SetUp() override {
    ContoursTest::SetUp();
    platform::SetHost(&host_);
    status_.SetDelay(0);
    status_.Progress = [this](std::int32_t p) { progress_.push_back(p); };
    status_.EscKeyPressed = [](bool& cancel) { cancel = true; };
    status_.Listen();
  }
  void TearDown() override {
    platform::SetHost(nullptr);
    ContoursTest::TearDown();
  }
  // Esc is down at the report-th report only.
  void CancelAt(int report) {
    for (int i = 1; i < report; ++i) host_.QueueEscKey(false);
    host_.QueueEscKey(true);
  }

  platform::ScriptedHost host_;
  Status status_;
  std::vector<std::int32_t> progress_;
};

TEST_F(ContourProgressTest, ReportsCuttingThenChaining) {
  auto m = Pyramid();
  ASSERT_TRUE(m->InterpolateCurveLevel(1, -999));
  // Cutting levels 0..4 of k / (n + 1), n = 4; chaining the four levels with segments,
  // then building their lines level by level.
  EXPECT_EQ(progress_, (std::vector<std::int32_t>{20, 40, 60, 80, 100, 100, 1, 25, 50, 75, 100, 25,
                                                  50, 75, 100, 100}));
}

TEST_F(ContourProgressTest, CancelWhileCuttingGivesNothing) {
  auto m = Pyramid();
  base::CollectionPtr held = m->InterpolateCurveLevel(1, -999);
  progress_.clear();
  CancelAt(3);
  EXPECT_FALSE(m->InterpolateCurveLevel(1, -999));
  EXPECT_EQ(m->LastErrorCode(), ecInterruptByUser);
  EXPECT_EQ(progress_, (std::vector<std::int32_t>{20, 40, 60, 100}));
  EXPECT_EQ(held->Count(), 0);
  // The next run is not stopped by the old cancel.
  EXPECT_TRUE(m->InterpolateCurveLevel(1, -999));
  EXPECT_EQ(m->LastErrorCode(), ecNoErrors);
}

TEST_F(ContourProgressTest, CancelWhileChainingKeepsTheLevelsChained) {
  auto m = Pyramid();
  CancelAt(9);  // the second level's chaining report
  base::CollectionPtr c = m->InterpolateCurveLevel(1, -999);
  ASSERT_TRUE(c);
  EXPECT_EQ(m->LastErrorCode(), ecInterruptByUser);
  const std::vector<Line> lines = LinesOf(*c);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, 1);
}

// Building the lines of a large TIN takes seconds: an Esc then stopped nothing.
TEST_F(ContourProgressTest, CancelWhileBuildingKeepsTheLinesBuilt) {
  auto m = Pyramid();
  CancelAt(14);  // the third level's building report
  base::CollectionPtr c = m->InterpolateCurveLevel(1, -999);
  ASSERT_TRUE(c);
  EXPECT_EQ(m->LastErrorCode(), ecInterruptByUser);
  const std::vector<Line> lines = LinesOf(*c);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, 1);
  EXPECT_EQ(lines[1].level, 2);
}

// --- Fast stages against the straightforward ones ---------------------------------------------

TEST(ContourChainTest, ChainerMatchesPlainChaining) {
  std::mt19937 rng(17);
  ContourChainer chainer;
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    // Ends on a 4 x 4 lattice, so segments meet in every way: reversed, repeated,
    // branching, zero length; -0 and NaN ends now and then.
    std::uniform_int_distribution<int> coord(0, 3), count(1, 40), odd(0, 30);
    auto end = [&]() {
      const int k = odd(rng);
      if (k == 0) return PlanPoint{-0.0, 0};
      if (k == 1) return PlanPoint{std::numeric_limits<double>::quiet_NaN(), 1};
      return PlanPoint{static_cast<double>(coord(rng)), static_cast<double>(coord(rng))};
    };
    ContourLevel level;
    level.Level = trial;
    level.Segments.emplace_back();
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
      const PlanPoint a = end(), b = end();
      level.Segments.push_back({a.X, a.Y, 0, b.X, b.Y, 0});
    }
    std::vector<ContourPolyline> fast;
    chainer.Chain(level, fast);
    const std::vector<ContourPolyline> plain = PlainChain(level);
    ASSERT_EQ(fast.size(), plain.size());
    for (std::size_t i = 0; i < fast.size(); ++i) {
      EXPECT_EQ(fast[i].Level, plain[i].Level);
      ASSERT_EQ(fast[i].Points.size(), plain[i].Points.size()) << "polyline " << i;
      for (std::size_t j = 1; j < fast[i].Points.size(); ++j) {
        const PlanPoint& f = fast[i].Points[j];
        const PlanPoint& p = plain[i].Points[j];
        // Bitwise, so that NaN ends compare too.
        EXPECT_TRUE(std::memcmp(&f, &p, sizeof f) == 0) << "polyline " << i << " point " << j;
      }
    }
  }
}

TEST(ContourSmoothTest, BSplineMatchesTheFullBasis) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-100, 100);
  for (int order : {2, 3, 4}) {
    for (int trial = 0; trial < 60; ++trial) {
      SCOPED_TRACE(::testing::Message() << "order " << order << " trial " << trial);
      const int N = order - 1 + trial % 30;
      const int m = 2 + (trial * 7) % 90;
      std::vector<PlanPoint> C(static_cast<std::size_t>(N + 1));
      for (PlanPoint& p : C) p = {std::round(u(rng) * 8) / 8, u(rng)};
      std::vector<PlanPoint> fast(static_cast<std::size_t>(m)), plain(fast.size());
      BSplineCurve(C, order, fast);
      PlainBSplineCurve(C, order, plain);
      for (std::size_t i = 0; i < fast.size(); ++i) {
        ASSERT_EQ(fast[i].X, plain[i].X) << i;
        ASSERT_EQ(fast[i].Y, plain[i].Y) << i;
      }
    }
  }
}

TEST(ContourSmoothTest, BSplineBasisMatchesTheFullRecursion) {
  // Every order and count around the knot range, at the knots, between them, at and
  // past the ends, with fewer controls than the order, and at a t that is no number.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> fast, plain;
  for (int c = 1; c <= 5; ++c) {
    for (int n = 0; n <= 12; ++n) {
      const double end = n - c + 2;
      for (double t : {0.0, -0.0, 0.25, 1.0, 1.5, 2.999999999, end - 1, end - 0.5,
                       std::nextafter(end, 0.0), end, end + 0.5, -1e-300, -3.0, 1e300, nan}) {
        SCOPED_TRACE(::testing::Message() << "c " << c << " n " << n << " t " << t);
        PlainBSplineBasis(n, t, c, plain);
        fast.assign(3, 7.0);  // resized and overwritten whatever it held
        BSplineBasis(n, t, c, fast);
        ASSERT_EQ(fast.size(), plain.size());
        for (std::size_t i = 0; i < fast.size(); ++i) {
          EXPECT_TRUE(fast[i] == plain[i] || (std::isnan(fast[i]) && std::isnan(plain[i])))
              << i << ": " << fast[i] << " vs " << plain[i];
        }
      }
    }
  }
  EXPECT_THROW(BSplineBasis(-1, 0, 3, fast), base::Error);
  EXPECT_THROW(BSplineBasis(4, 0, 0, fast), base::Error);
}

TEST_F(ContoursTest, InterpolateCurveLevelMatchesPlainTracing) {
  struct Case {
    std::string name;
    std::shared_ptr<TriangleMesh> mesh;
    double offset, start;
    std::size_t min_lines = 4;
    bool smoothed_sound = true;  // smoothing keeps lines of different levels apart
  };
  // The grid's heights changed by f, corner by corner.
  auto remade = [](const TriangleMesh& g, const std::function<double(double)>& f) {
    auto q = std::make_shared<TriangleMesh>();
    for (std::int32_t i = 1; i <= g.TriangleCount(); ++i) {
      double c[9];
      g.GetTriangle(i, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
      q->AddTriangle(c[0], c[1], f(c[2]), 0, c[3], c[4], f(c[5]), 0, c[6], c[7], f(c[8]), 0);
    }
    q->Reindex();
    return q;
  };
  std::vector<Case> cases;
  cases.push_back({"rough grid", testing::GridMesh(12, 1, 0.3, 1), 3.5, -999});
  // Whole-number heights: levels through vertices and along edges everywhere.
  const std::shared_ptr<TriangleMesh> terraced =
      remade(*testing::GridMesh(14, 1, 0, 3, false), [](double z) { return std::floor(z / 10); });
  cases.push_back({"terraced grid", terraced, 1, -999});
  // Walking down to the top from above: only the top level meets the surface.
  cases.push_back({"terraced grid, downwards", terraced, -1, 7, 1});
  // Levels that drift far from start + k * offset: near 1e15 a sum is a multiple of
  // 0.125, so steps of 0.3 and of 0.2 both go by 0.25.
  const std::shared_ptr<TriangleMesh> high =
      remade(*testing::GridMesh(30, 1, 0.2, 8, false), [](double z) { return 1e15 + z / 10; });
  cases.push_back({"levels closer than their interval", high, 0.3, -999, 4, false});
  cases.push_back({"levels further apart than their interval", high, 0.2, -999, 4, false});
  cases.push_back({"triangle soup", testing::SoupMesh(300, 4), 0.75, 0.5});
  for (const Case& c : cases) {
    for (std::int32_t format : {kPlain, kSpline}) {
      for (std::int32_t smooth : {2, 3}) {
        SCOPED_TRACE(::testing::Message() << c.name << " format " << format << " smooth " << smooth);
        base::CollectionPtr got = c.mesh->InterpolateCurveLevel(c.offset, c.start, smooth, format);
        ASSERT_TRUE(got);
        if (c.name != "triangle soup" && (format == kPlain || c.smoothed_sound)) {
          EXPECT_TRUE(ContoursAreSound(*c.mesh, *got, format != kPlain));
        }
        const std::vector<Line> fast = LinesOf(*got);
        const std::vector<Line> plain = PlainTrace(*c.mesh, c.offset, c.start, smooth, format);
        ASSERT_EQ(fast.size(), plain.size());
        EXPECT_GE(fast.size(), c.min_lines);
        for (std::size_t i = 0; i < fast.size(); ++i) {
          ASSERT_EQ(fast[i].level, plain[i].level) << "line " << i;
          ASSERT_TRUE(SamePoints(fast[i].points, plain[i].points)) << "line " << i;
        }
      }
    }
  }
}

}  // namespace contours_test
}  // namespace mdv::terrain
