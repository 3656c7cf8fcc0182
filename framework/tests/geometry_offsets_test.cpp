/*
 * Checks how Geometry offsets points and polylines to one side, projects onto a line, and turns a
 * point set. Perpend2 and PointSide are held to one side convention, which the expected corners of
 * OffsetLine also follow. RetriveMline is then compared with OffsetLine on the same polyline.
 * Vertex lists here are 1-based, with a filler in slot 0, so a line of n vertices needs n + 1
 * elements.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/error.h"
#include "framework/engineering/geometry.h"
#include "base/tests/error_of.h"

namespace mdv::framework {
namespace geometry_offsets_test {

using G = Geometry;

Coord Pt(double x, double y) { return {"", x, y, 0}; }

using mdv::test::ErrorOf;

// Compares position only; name and z need checks of their own. A tolerance of 0 demands exact
// equality.
void ExpectNear(const Coord& c, double x, double y, double tol = 1e-6) {
  EXPECT_NEAR(c.x, x, tol);
  EXPECT_NEAR(c.Y, y, tol);
}

// For horizontal and vertical lines a positive distance goes towards +y or +x, whichever way the
// line runs. For oblique lines it goes to the right of p1 to p2, so swapping the ends flips the
// side. With distance 2 on a 45 degree line, each coordinate moves by r = 2 / sqrt 2, about 1.414.
TEST(GeometryOffsets, Perpend2SideRules) {
  const double r = 2 / std::sqrt(2.0);
  struct Case {
    Coord p1, p2, p3;
    double dis, x, y;
  } cases[] = {
      {Pt(0, 0), Pt(10, 0), Pt(5, 0), 2, 5, 2},      {Pt(10, 0), Pt(0, 0), Pt(5, 0), 2, 5, 2},
      {Pt(0, 0), Pt(0, 10), Pt(0, 5), 2, 2, 5},      {Pt(0, 10), Pt(0, 0), Pt(0, 5), -2, -2, 5},
      {Pt(3, 3), Pt(3, 3), Pt(1, 1), 2, 3, 1},       // p1 = p2: the vertical rule
      {Pt(0, 0), Pt(10, 10), Pt(5, 5), 2, 5 + r, 5 - r},
      {Pt(10, 10), Pt(0, 0), Pt(5, 5), 2, 5 - r, 5 + r},
      {Pt(0, 0), Pt(10, 10), Pt(5, 5), -2, 5 - r, 5 + r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<double>{c.p1.x, c.p1.Y, c.p2.x, c.p2.Y}));
    const Coord q = G::Perpend2(c.p1, c.p2, c.p3, c.dis);
    ExpectNear(q, c.x, c.y);
    EXPECT_EQ(q.z, 0);
  }
  // An oblique line far from the origin: the offset point lies at Dis from the line.
  const Coord a = Pt(1000, 2000), b = Pt(1300, 2400), p = Pt(1150, 2200);
  const Coord q = G::Perpend2(a, b, p, 7.5);
  EXPECT_NEAR(G::LINE_DISTANCE(q, a.x, a.Y, b.x, b.Y), 7.5, 1e-4);
  EXPECT_EQ(G::PointSide(a, b, q), 1);
}

// PointSide returns 1 on the side where Perpend2 puts a positive distance, and also for a point on
// the line. That is why (5, -1) below a horizontal line gives -1, although it lies to the right of
// the line's direction.
TEST(GeometryOffsets, Perpend3AndPointSide) {
  ExpectNear(G::Perpend3(Pt(0, 0), Pt(10, 10), Pt(10, 0)), 5, 5);
  ExpectNear(G::Perpend3(Pt(2, 0), Pt(2, 9), Pt(7, 4)), 2, 4, 0);
  ExpectNear(G::Perpend3(Pt(0, 3), Pt(9, 3), Pt(7, 4)), 7, 3, 0);
  EXPECT_EQ(G::PointSide(Pt(0, 0), Pt(10, 10), Pt(10, 0)), 1);
  EXPECT_EQ(G::PointSide(Pt(0, 0), Pt(10, 10), Pt(0, 10)), -1);
  EXPECT_EQ(G::PointSide(Pt(0, 0), Pt(10, 0), Pt(5, 0)), 1);
  EXPECT_EQ(G::PointSide(Pt(0, 0), Pt(0, 10), Pt(0, 5)), 1);
  EXPECT_EQ(G::PointSide(Pt(0, 0), Pt(10, 0), Pt(5, -1)), -1);
}

TEST(GeometryOffsets, OffsetLine) {
  std::vector<Coord> out;
  double dim = 1;
  EXPECT_FALSE(G::OffsetLine(std::vector<Coord>{Pt(0, 0), Pt(1, 1)}, 1, out, dim, -1));
  EXPECT_EQ(dim, 1);  // untouched below two vertices

  // A corner is where the neighbouring offset lines cross: for (10, 0) the lines y = 1 and x = 11
  // meet at (11, 1). The expected lists have no filler, hence the index i - 1 below.
  struct Case {
    std::vector<Coord> vert;
    std::vector<Coord> expected;
  } cases[] = {
      {{{}, Pt(0, 0), Pt(10, 0), Pt(10, 10)}, {Pt(0, 1), Pt(11, 1), Pt(11, 10)}},
      {{{}, Pt(0, 0), Pt(5, 0), Pt(10, 0)}, {Pt(0, 1), Pt(5, 1), Pt(10, 1)}},
      {{{}, Pt(0, 0), Pt(10, 0)}, {Pt(0, 1), Pt(10, 1)}},
      // A closed square run clockwise (offsets go north of horizontals, east of
      // verticals): the corners where the offset lines cross.
      {{{}, Pt(0, 0), Pt(0, 10), Pt(10, 10), Pt(10, 0), Pt(0, 0)},
       {Pt(1, 1), Pt(1, 11), Pt(11, 11), Pt(11, 1), Pt(1, 1)}},
  };
  for (const Case& c : cases) {
    const auto nv = static_cast<int16_t>(c.vert.size() - 1);
    dim = 1;
    ASSERT_TRUE(G::OffsetLine(c.vert, nv, out, dim, 1));
    ASSERT_EQ(out.size(), c.vert.size());
    for (size_t i = 1; i < out.size(); ++i) {
      SCOPED_TRACE(i);
      ExpectNear(out[i], c.expected[i - 1].x, c.expected[i - 1].Y);
    }
  }
  // The distance is overwritten with its signed value, 2 * -1 = -2, so a caller reusing the
  // variable must set it again.
  dim = 2;
  std::vector<Coord> vert{{}, Pt(0, 0), Pt(10, 0)};
  EXPECT_TRUE(G::OffsetLine(vert, 2, out, dim, -1));
  EXPECT_EQ(dim, -2);
  ExpectNear(out[1], 0, -2);
  // Asking for three vertices when the last index is 2 raises error 9.
  EXPECT_EQ(ErrorOf([&] { G::OffsetLine(vert, 3, out, dim, 1); }), 9);
}

TEST(GeometryOffsets, OffsetPolylineKeepsItsDistance) {
  // Every offset vertex of an oblique polyline lies at the offset distance from the
  // lines of both segments that meet there.
  const std::vector<Coord> vert{{}, Pt(0, 0), Pt(30, 10), Pt(45, 40), Pt(90, 50)};
  std::vector<Coord> out;
  double dim = 2.5;
  ASSERT_TRUE(G::OffsetLine(vert, 4, out, dim, 1));
  // RetriveMline fills a vector the caller has already sized, whereas OffsetLine sizes its output
  // itself.
  std::vector<Coord> retrieved(5);
  G::RetriveMline(vert, 4, 2.5, retrieved);
  // Vertices 2 and 3 are the inner ones, each shared by the segments starting at k - 1 and k. The
  // two end vertices belong to one segment and are compared separately below.
  for (size_t k = 2; k <= 3; ++k) {
    SCOPED_TRACE(k);
    for (size_t s : {k - 1, k}) {
      EXPECT_NEAR(G::LINE_DISTANCE(out[k], vert[s].x, vert[s].Y, vert[s + 1].x, vert[s + 1].Y), 2.5, 1e-4);
    }
    ExpectNear(retrieved[k], out[k].x, out[k].Y, 1e-9);
  }
  ExpectNear(retrieved[1], out[1].x, out[1].Y, 1e-9);
  ExpectNear(retrieved[4], out[4].x, out[4].Y, 1e-9);
}

// Walking the vertex triple (1, 2, 2) of a two-vertex line ended on the offset of the
// last point against itself (east of it), off the offset line.
TEST(GeometryOffsets, RetriveMlineOfTwoVerticesIsTheOffsetSegment) {
  const std::vector<Coord> vert{{}, Pt(0, 0), Pt(10, 10)};
  std::vector<Coord> out(3);
  G::RetriveMline(vert, 2, 2, out);
  const double r = 2 / std::sqrt(2.0);
  ExpectNear(out[1], r, -r);
  ExpectNear(out[2], 10 + r, 10 - r);
  EXPECT_EQ(ErrorOf([&] { G::RetriveMline(vert, 1, 2, out); }), 5);
  // Two elements reach only index 1, but vertex 2 needs index 2, so the call raises error 9.
  std::vector<Coord> short_out(2);
  EXPECT_EQ(ErrorOf([&] { G::RetriveMline(vert, 2, 2, short_out); }), 9);
}

TEST(GeometryOffsets, RuotaSup) {
  // Element 1 is the pivot and stays put. Relative to it, "b" is (1, 2), which a counter-clockwise
  // quarter turn makes (-2, 1), so it lands on (-1, 2). Name and z travel along unchanged.
  std::vector<Coord> pts{{"zero", 9, 9, 9}, {"a", 1, 1, 5}, {"c", 2, 1, 6}, {"b", 2, 3, 7}};
  G::RuotaSup(pts, 1, 90);
  EXPECT_EQ(pts[0].x, 9);  // below index 1: untouched
  EXPECT_EQ(pts[1].x, 1);
  EXPECT_EQ(pts[1].Y, 1);
  ExpectNear(pts[2], 1, 2);
  ExpectNear(pts[3], -1, 2);
  EXPECT_EQ(pts[3].Nome, "b");
  EXPECT_EQ(pts[3].z, 7);
  G::RuotaSup(pts, 1, -90);
  ExpectNear(pts[3], 2, 3);
  // The pivot index must exist: the last element is 3, so 4 raises error 9.
  EXPECT_EQ(ErrorOf([&] { G::RuotaSup(pts, 4, 10); }), 9);
}

}  // namespace geometry_offsets_test
}  // namespace mdv::framework
