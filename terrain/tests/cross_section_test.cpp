// Cross-sections of a TIN along plan polylines, against the plain every-triangle,
// every-segment loop.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "mesh_oracles.h"

namespace mdv::terrain {
namespace cross_section_test {

using testing::GridMesh;
using testing::SoupMesh;
using testing::Tri;
using testing::TriangleOf;

std::shared_ptr<PointList> Polyline(const std::vector<std::array<double, 3>>& pts) {
  auto l = std::make_shared<PointList>();
  l->Model = tdPolyline;
  for (const auto& p : pts) l->AddVertex(p[0], p[1], p[2]);
  return l;
}

// PointList numbers its points from 1, so list point i lands in element i - 1. The result is a
// copy and stays valid after a temporary section list is gone.
std::vector<TerrainPoint> PointsOf(const PointList& l) {
  std::vector<TerrainPoint> out(static_cast<std::size_t>(l.Count()));
  for (std::int32_t i = 1; i <= l.Count(); ++i) {
    TerrainPoint& p = out[static_cast<std::size_t>(i - 1)];
    l.GetPoint(i, p.X, p.Y, p.Z, p.T);
  }
  return out;
}

// The section as the plain loops make it.
std::vector<TerrainPoint> PlainSection(const TriangleMesh& m, const PointList& line, bool outside0) {
  // Candidates are gathered in a fixed order, first the polyline's vertices, then triangle by
  // triangle and segment by segment, and only then given a chainage and sorted. The order matters
  // because the first candidate at a place supplies its coordinates and elevation.
  const std::vector<TerrainPoint> P = PointsOf(line);
  const std::size_t n = P.size();
  std::vector<TerrainPoint> table;
  // Adds a point unless an earlier one is within 0.001 in both X and Y, tested per axis and not as
  // a distance. A point with a NaN coordinate fails both comparisons and is therefore added each
  // time it is offered.
  auto offer = [&](double x, double y, double z) {
    for (const TerrainPoint& c : table) {
      if (std::abs(c.X - x) < 0.001 && std::abs(c.Y - y) < 0.001) return;
    }
    table.push_back({x, y, z, 0});
  };
  for (const TerrainPoint& p : P) {
    // A height of 0 from the surface counts as no height, and the vertex then takes its own
    // elevation. With outside0 false, a vertex whose resulting height is zero or negative is left
    // out; that test applies to this pass alone, as the triangle pass below offers points of any
    // height.
    double z = m.InterpolateZ(p.X, p.Y, 0);
    if (z == 0) z = p.Z;
    if (!outside0 && z <= 0) continue;
    offer(p.X, p.Y, z);
  }
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    const Tri v = TriangleOf(m, t);
    // a, b and c are the components of the triangle's normal, the cross product of (b - c) and (a
    // - c). For corners (0, 0, 1), (10, 0, 11), (0, 10, 1) they are 100, 0 and -100, so z_at(5, 0)
    // gives 1 - 500 / -100 = 6. A triangle with no plan area has c = 0, hence the SafeDivide.
    const double a = (v.b.Y - v.c.Y) * (v.a.Z - v.c.Z) - (v.b.Z - v.c.Z) * (v.a.Y - v.c.Y);
    const double b = (v.b.Z - v.c.Z) * (v.a.X - v.c.X) - (v.b.X - v.c.X) * (v.a.Z - v.c.Z);
    const double c = (v.b.X - v.c.X) * (v.a.Y - v.c.Y) - (v.b.Y - v.c.Y) * (v.a.X - v.c.X);
    auto z_at = [&](double x, double y) { return v.a.Z - SafeDivide(a * (x - v.a.X) + b * (y - v.a.Y), c); };
    // PointInPolygon is given a 1-based outline: element 0 is a filler, and the first corner is
    // repeated at the end to close the ring, which makes the count 4.
    const std::array<PlanPoint, 5> outline{PlanPoint{}, PlanPoint{v.a.X, v.a.Y}, PlanPoint{v.b.X, v.b.Y},
                                           PlanPoint{v.c.X, v.c.Y}, PlanPoint{v.a.X, v.a.Y}};
    // Writing j + 1 < n keeps the unsigned arithmetic from wrapping for an empty polyline; with no
    // or one vertex there are no segments and the loop is skipped.
    for (std::size_t j = 0; j + 1 < n; ++j) {
      // Both ends are tested for each segment, so an inner vertex comes up twice per triangle;
      // offer keeps just one of them.
      for (const TerrainPoint* e : {&P[j], &P[j + 1]}) {
        std::int16_t code = 0;
        PointInPolygon(outline, 4, e->X, e->Y, code);
        if (code >= 2) offer(e->X, e->Y, z_at(e->X, e->Y));
      }
      const std::array<std::pair<const TerrainPoint*, const TerrainPoint*>, 3> edges{
          std::pair{&v.a, &v.b}, std::pair{&v.b, &v.c}, std::pair{&v.a, &v.c}};
      for (const auto& [e1, e2] : edges) {
        if (!SegmentsIntersect(e1->X, e1->Y, e2->X, e2->Y, P[j].X, P[j].Y, P[j + 1].X, P[j + 1].Y)) continue;
        // x and y are filled in by IntersectLines, and a true result means the pair is passed
        // over.
        double x = 0, y = 0;
        if (IntersectLines(e1->X, e1->Y, e2->X, e2->Y, P[j].X, P[j].Y, P[j + 1].X, P[j + 1].Y, x, y)) continue;
        offer(x, y, z_at(x, y));
      }
    }
  }
  // T becomes the distance along the polyline: the lengths of the segments before the matching
  // one, plus the distance from that segment's start. On (0, 0), (10, 0), (10, 10) the point (10,
  // 4) gets 10 + 4 = 14. The first matching segment wins, so where a line runs over itself the
  // smaller distance is kept. A point matched by no segment keeps T 0.
  for (TerrainPoint& c : table) {
    double s = 0;
    for (std::size_t j = 0; j + 1 < n; ++j) {
      if (PointOnSegment(P[j].X, P[j].Y, P[j + 1].X, P[j + 1].Y, c.X, c.Y) == 2) {
        c.T = s + Distance2D(P[j].X, P[j].Y, c.X, c.Y);
        break;
      }
      s += Distance2D(P[j].X, P[j].Y, P[j + 1].X, P[j + 1].Y);
    }
  }
  // This exchange sort fixes the order of points with equal T as well, and the comparison is made
  // index by index, so another sort could give a different sequence. A NaN in T makes the
  // comparison false and the pair is not swapped.
  for (std::size_t i = 0; i + 1 < table.size(); ++i) {
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      if (table[i].T > table[j].T) std::swap(table[i], table[j]);
    }
  }
  return table;
}

// Equal, or both NaN.
bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Values are compared exactly, without tolerance, and in list order. The size check comes before
// the indexing; when it fails, it leaves this helper but not the calling test.
void ExpectSameSection(const PointList& got, const std::vector<TerrainPoint>& want) {
  EXPECT_EQ(got.Model, tdSection);
  const std::vector<TerrainPoint> g = PointsOf(got);
  ASSERT_EQ(g.size(), want.size());
  for (std::size_t k = 0; k < g.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_PRED2(Same, g[k].X, want[k].X);
    EXPECT_PRED2(Same, g[k].Y, want[k].Y);
    EXPECT_PRED2(Same, g[k].Z, want[k].Z);
    EXPECT_PRED2(Same, g[k].T, want[k].T);
  }
}

// A 2 x 2 grid of cells over (0, 0)-(20, 20) on the plane z = x + 1.
std::unique_ptr<TriangleMesh> TiltedSquare() {
  // GridMesh supplies only the plan layout; each corner is added again with the height x + 1, so
  // expected elevations can be worked out by hand.
  auto m = GridMesh(2, 10, 0, 1, false);
  auto flat = std::make_unique<TriangleMesh>();
  for (std::int32_t t = 1; t <= m->TriangleCount(); ++t) {
    const Tri v = TriangleOf(*m, t);
    flat->AddTriangle(v.a.X, v.a.Y, v.a.X + 1, 0, v.b.X, v.b.Y, v.b.X + 1, 0, v.c.X, v.c.Y, v.c.X + 1, 0);
  }
  // The index is rebuilt once, after the last triangle and before any section is taken.
  flat->Reindex();
  return flat;
}

TEST(CrossSectionTest, ProfileOfAPlane) {
  auto m = TiltedSquare();
  // Starts inside, ends outside.
  auto line = Polyline({{5, 3, 0}, {25, 3, 7}});
  const std::unique_ptr<PointList> s = m->GetCrossSection(line.get());
  const std::vector<TerrainPoint> p = PointsOf(*s);
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ(p.front().X, 5);
  EXPECT_EQ(p.front().T, 0);
  EXPECT_DOUBLE_EQ(p.front().Z, 6);
  // The line runs along y = 3 from x = 5, so the chainage is X - 5: the crossing at x = 10 has T 5
  // and Z 11. The last point is left out of the loop because it lies off the mesh, where its
  // elevation of 7 is not the plane's 26.
  for (std::size_t k = 0; k + 1 < p.size(); ++k) {
    EXPECT_LT(p[k].T, p[k + 1].T);
    EXPECT_DOUBLE_EQ(p[k].T, p[k].X - 5);
    EXPECT_DOUBLE_EQ(p[k].Z, p[k].X + 1);  // on the surface
  }
  EXPECT_EQ(p.back().X, 25);  // outside: its own elevation
  EXPECT_EQ(p.back().Z, 7);
  // Crossings at x = 10 (the cell edge) and x = 20 (the border) once each.
  int at10 = 0, at20 = 0;
  for (const TerrainPoint& q : p) at10 += q.X == 10, at20 += q.X == 20;
  EXPECT_EQ(at10, 1);
  EXPECT_EQ(at20, 1);
  ExpectSameSection(*s, PlainSection(*m, *line, true));
}

TEST(CrossSectionTest, VerticesOutsideTheMesh) {
  auto m = TiltedSquare();
  auto line = Polyline({{30, 30, 5}, {40, 30, 0}, {40, 40, -2}});
  // None of the three vertices is over the mesh, so their own elevations 5, 0 and -2 decide: true
  // keeps them all, false only the first.
  EXPECT_EQ(m->GetCrossSection(line.get(), true)->Count(), 3);
  const std::unique_ptr<PointList> positive = m->GetCrossSection(line.get(), false);
  ASSERT_EQ(positive->Count(), 1);
  double x, y, z, t;
  positive->GetPoint(1, x, y, z, t);
  EXPECT_EQ(z, 5);
  EXPECT_EQ(t, 0);
}

TEST(CrossSectionTest, ThroughAMeshVertexOnePoint) {
  auto m = TiltedSquare();
  auto line = Polyline({{0, 0, 0}, {20, 20, 0}});  // through the centre vertex (10, 10)
  const std::vector<TerrainPoint> p = PointsOf(*m->GetCrossSection(line.get()));
  int centre = 0;
  // Triangles meeting at the centre can each yield a crossing there, and these must merge into one
  // point.
  for (const TerrainPoint& q : p) centre += (std::abs(q.X - 10) < 0.001 && std::abs(q.Y - 10) < 0.001);
  EXPECT_EQ(centre, 1);
}

// A section passing within a millimetre of a vertex crosses the edges around it at
// places under 0.001 apart, which make one crossing; the lookup cells must reach
// every such neighbour.
TEST(CrossSectionTest, GrazingAVertexMatchesThePlainLoops) {
  auto m = TiltedSquare();
  int merged = 0;
  for (const double off : {0.0, 0.0001, -0.0003, 0.00049, 0.0006, -0.0008, 0.00099, 0.0013}) {
    for (const double slope : {0.0, 0.00003, -0.7, 1.0, 3.0, 1e4}) {
      SCOPED_TRACE(::testing::Message() << off << " " << slope);
      // Through (10 + off, 10 - off) towards either side of the centre vertex.
      const double cx = 10 + off, cy = 10 - off;
      // (dx, dy) is a unit vector, so even at slope 1e4 the line reaches 9 to either side of its
      // middle and ends inside the 20 by 20 square.
      const double dx = 1 / std::hypot(1.0, slope), dy = slope * dx;
      auto line = Polyline({{cx - 9 * dx, cy - 9 * dy, 0}, {cx + 9 * dx, cy + 9 * dy, 0}});
      const std::unique_ptr<PointList> got = m->GetCrossSection(line.get());
      const std::vector<TerrainPoint> want = PlainSection(*m, *line, true);
      ExpectSameSection(*got, want);
      int near = 0;
      for (const TerrainPoint& q : want) near += std::abs(q.X - 10) < 0.002 && std::abs(q.Y - 10) < 0.002;
      // Counts the lines for which a single point remains near the centre. The check after the
      // loops requires more than 30 of the 48 combinations to do so, which shows that the offsets
      // and slopes really bring the merging into play.
      merged += near == 1;
    }
  }
  EXPECT_GT(merged, 30);
}

TEST(CrossSectionTest, MatchesThePlainLoops) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-10, 90);
  auto grid = GridMesh(8, 10, 0.3, 3);
  auto soup = SoupMesh(50, 9);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::array<double, 3>> pts;
    const int n = 1 + round % 6;
    // Plan coordinates from -10 to 90 put some vertices off the 80 by 80 grid, and elevations from
    // -30 to 70 give outside0 both signs to deal with.
    for (int k = 0; k < n; ++k) pts.push_back({u(rng), u(rng), u(rng) - 20});
    // Applies to rounds 3 and 9, which have four vertices; the repeated start falls on a place
    // already in the table and must not add a second point.
    if (round % 3 == 0 && n >= 2) pts.push_back(pts[0]);  // doubles back over itself
    if (round == 4) pts.push_back({30, 30, 0}), pts.push_back({30, 60, 0});  // along grid lines
    auto line = Polyline(pts);
    for (const bool outside0 : {true, false}) {
      ExpectSameSection(*grid->GetCrossSection(line.get(), outside0), PlainSection(*grid, *line, outside0));
      ExpectSameSection(*soup->GetCrossSection(line.get(), outside0), PlainSection(*soup, *line, outside0));
    }
  }
}

// At national-grid coordinates a profile's chainages are the plan run along its points,
// as at the origin: a curve in 0.785 m chords, and a zig-zag through the TIN's own
// vertices below sea level (no vertex offers there: the crossings at the vertices come
// from the edges).
TEST(CrossSectionTest, NationalGridChainagesAreThePlanRun) {
  auto grid = GridMesh(8, 10, 0.3, 3);
  std::vector<Tri> tris;
  for (std::int32_t t = 1; t <= grid->TriangleCount(); ++t) tris.push_back(TriangleOf(*grid, t));
  const double E = 1512000, N = 5034000;
  // Builds the same triangles in the same order at an offset, so sections of two such meshes can
  // be compared point by point.
  auto shifted = [&](double dx, double dy, double dz) {
    auto m = std::make_unique<TriangleMesh>();
    for (const Tri& v : tris) {
      m->AddTriangle(v.a.X + dx, v.a.Y + dy, v.a.Z + dz, 0, v.b.X + dx, v.b.Y + dy, v.b.Z + dz, 0, v.c.X + dx,
                     v.c.Y + dy, v.c.Z + dz, 0);
    }
    m->Reindex();
    return m;
  };
  std::vector<std::vector<std::array<double, 2>>> traces(2);
  for (int k = 0; k <= 80; ++k) {
    const double a = kPi / 2 * k / 80;
    // A quarter circle of radius 30 from (65, 5) to (35, 35) in 80 steps, so the chainage is a sum
    // over many short segments.
    traces[0].push_back({35 + 30 * std::cos(a), 5 + 30 * std::sin(a)});
  }
  for (const int t : {1, 40, 3, 50, 14, 70, 36}) traces[1].push_back({tris[t].a.X, tris[t].a.Y});
  for (const double dz : {0.0, -100.0}) {
    auto here = shifted(0, 0, dz);
    auto there = shifted(E, N, dz);
    for (const auto& trace : traces) {
      auto local = std::make_shared<PointList>();
      auto far = std::make_shared<PointList>();
      for (const auto& p : trace) local->AddVertex(p[0], p[1], 0), far->AddVertex(p[0] + E, p[1] + N, 0);
      const std::vector<TerrainPoint> want = PointsOf(*here->GetCrossSection(local.get(), false));
      const std::unique_ptr<PointList> got = there->GetCrossSection(far.get(), false);
      ExpectSameSection(*got, PlainSection(*there, *far, false));
      const std::vector<TerrainPoint> g = PointsOf(*got);
      ASSERT_EQ(g.size(), want.size());
      for (std::size_t k = 0; k < g.size(); ++k) {
        SCOPED_TRACE(k);
        // Adding offsets in the millions rounds the coordinates, so the two positions are compared
        // to 1e-6, while the plain loops on the shifted mesh must agree exactly.
        EXPECT_NEAR(g[k].T, want[k].T, 1e-6);
        EXPECT_NEAR(g[k].Z, want[k].Z, 1e-6);
        if (k > 0) {
          // A chainage step equals the straight distance only when both points lie on one segment,
          // so a section that lost the point at a bend would fail here.
          EXPECT_NEAR(g[k].T - g[k - 1].T, std::hypot(g[k].X - g[k - 1].X, g[k].Y - g[k - 1].Y), 1e-6);
        }
      }
    }
  }
}

TEST(CrossSectionTest, BadInput) {
  auto m = TiltedSquare();
  TriangleMesh empty;
  auto none = Polyline({});
  EXPECT_EQ(m->GetCrossSection(none.get())->Count(), 0);
  // A null polyline gives an empty section, not a null pointer, just as a polyline without
  // vertices does.
  EXPECT_EQ(m->GetCrossSection(nullptr)->Count(), 0);
  auto one = Polyline({{5, 5, 0}});
  // A single vertex has no segment to cut edges with, yet it is still a point of the section.
  EXPECT_EQ(m->GetCrossSection(one.get())->Count(), 1);
  auto two = Polyline({{5, 5, 3}, {50, 5, 4}});
  EXPECT_EQ(empty.GetCrossSection(two.get())->Count(), 2);  // the vertices only
  auto nan = Polyline({{5, 5, 0}, {NAN, 5, 0}, {15, 15, 0}});
  // The vertex with a NaN X stays in the expected table, as no comparison can merge it away, and
  // Same lets it match its counterpart.
  ExpectSameSection(*m->GetCrossSection(nan.get()), PlainSection(*m, *nan, true));
}

}  // namespace cross_section_test
}  // namespace mdv::terrain
