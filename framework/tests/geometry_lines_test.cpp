#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "base/error.h"
#include "framework/engineering/geometry.h"
#include "base/tests/error_of.h"

namespace mdv::framework {
namespace {

using G = Geometry;

using mdv::test::ErrorOf;

TEST(GeometryLines, IntersezioniretteParameters) {
  struct Case {
    float cx, cy, dx, dy;
    float px, py, r, s;
  } cases[] = {
      {1, -1, 1, 1, 1, 0, 0.5f, 0.5f},
      {1, -1, 1, -0.5f, 1, 0, 0.5f, 2},
      // CD is y = 3 - x/2, which meets y = 0 at x = 6: R = 6/2, S = 6/4.
      {0, 3, 4, 1, 6, 0, 3, 1.5f},
  };
  for (const Case& c : cases) {
    float px = 99, py = 99, r = 0, s = 0;
    G::Intersezionirette(0, 0, 2, 0, c.cx, c.cy, c.dx, c.dy, px, py, r, s);
    EXPECT_EQ(px, c.px);
    EXPECT_EQ(py, c.py);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(s, c.s);
  }
  float px = 99, py = 98, r = 0, s = 0;
  G::Intersezionirette(0, 0, 2, 0, 0, 1, 2, 1, px, py, r, s);  // parallel
  EXPECT_EQ(r, -1);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(px, 99);
  EXPECT_EQ(py, 98);
}

TEST(GeometryLines, LineIntersection) {
  double xi = 7, yi = 8;
  EXPECT_TRUE(G::LINE_INTERSECTION(0, 0, 0, 1, 2, 0, 2, 5, xi, yi));  // two verticals
  EXPECT_TRUE(G::LINE_INTERSECTION(0, 0, 1, 1, 0, 1, 2, 3, xi, yi));  // equal slopes
  EXPECT_TRUE(G::LINE_INTERSECTION(0, 0, 1, 1, 2, 2, 3, 3, xi, yi));  // coincident
  EXPECT_EQ(xi, 7);
  EXPECT_EQ(yi, 8);
  EXPECT_FALSE(G::LINE_INTERSECTION(3, 0, 3, 1, 0, 0, 1, 2, xi, yi));  // vertical first
  EXPECT_EQ(xi, 3);
  EXPECT_EQ(yi, 6);
  EXPECT_FALSE(G::LINE_INTERSECTION(0, 1, 2, 2, -1, 0, -1, 5, xi, yi));  // vertical second
  EXPECT_EQ(xi, -1);
  EXPECT_EQ(yi, 0.5);
  EXPECT_FALSE(G::LINE_INTERSECTION(0, 0, 2, 2, 0, 2, 2, 0, xi, yi));
  EXPECT_EQ(xi, 1);
  EXPECT_EQ(yi, 1);
}

TEST(GeometryLines, SegmentIntersect) {
  struct Case {
    double a[8];
    bool expected;
  } cases[] = {
      {{0, 0, 2, 2, 2, 2, 3, 0}, true},    // shared end point
      {{0, 0, 2, 2, 0, 2, 2, 0}, true},    // crossing
      {{0, 0, 1, 0, 2, -1, 2, 1}, false},  // the line of one crosses the other, not the segment
      {{0, 0, 0, 2, 1, 0, 1, 2}, false},   // two parallel verticals
      {{0, 0, 4, 0, 2, -1, 2, 1}, true},   // horizontal and vertical
      {{0, 0, 0, 4, -1, 2, 1, 2}, true},
      {{0, 0, 0, 4, 1, 2, 3, 2}, false},
      {{1, 1, 1, 1, 0, 0, 2, 2}, true},    // a point on the other segment
      {{1, 1, 1, 1, 0, 1, 2, 3}, false},   // a point off it
      {{1, 1, 1, 1, 1, 1, 1, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<double>(c.a, c.a + 8)));
    const double* a = c.a;
    EXPECT_EQ(G::SEGMENT_INTERSECT(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]), c.expected);
    // The relation is symmetric.
    EXPECT_EQ(G::SEGMENT_INTERSECT(a[4], a[5], a[6], a[7], a[0], a[1], a[2], a[3]), c.expected);
  }
}

// Collinear segments passed or failed by accident: two overlapping vertical (or
// horizontal) ones were apart, two disjoint oblique ones met.
TEST(GeometryLines, SegmentIntersectCollinearOverlapIsReal) {
  struct Case {
    double a[8];
    bool expected;
  } cases[] = {
      {{0, 0, 1, 1, 2, 2, 3, 3}, false},
      {{0, 0, 2, 2, 1, 1, 3, 3}, true},
      {{0, 0, 2, 2, 2, 2, 3, 3}, true},
      {{0, 0, 0, 2, 0, 1, 0, 3}, true},
      {{0, 0, 0, 1, 0, 2, 0, 3}, false},
      {{0, 5, 4, 5, 3, 5, 9, 5}, true},
      {{0, 5, 4, 5, 5, 5, 9, 5}, false},
      {{0, 5, 4, 5, 4, 5, 9, 5}, true},
  };
  for (const Case& c : cases) {
    const double* a = c.a;
    SCOPED_TRACE(::testing::PrintToString(std::vector<double>(a, a + 8)));
    EXPECT_EQ(G::SEGMENT_INTERSECT(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]), c.expected);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(ErrorOf([&] { G::SEGMENT_INTERSECT(nan, 0, 1, 1, 0, 1, 1, 0); }), 5);
}

TEST(GeometryLines, InterceptFormKeepsOrdinaryLines) {
  // (1, 0)-(0, 2): intercepts x0 = 1, y0 = 2, so -2x - y + 2 = 0.
  double ca = 0, cb = 0, cc = 0;
  G::Coefficenti(1, 0, 0, 2, ca, cb, cc);
  EXPECT_EQ(ca, -2);
  EXPECT_EQ(cb, -1);
  EXPECT_EQ(cc, 2);
  EXPECT_EQ(G::Get_x(1, 0, 0, 2, 0), 1);
  EXPECT_EQ(G::Get_x(1, 0, 0, 2, 1), 0.5);
  EXPECT_EQ(G::Get_y(1, 0, 0, 2, 0), 2);
  EXPECT_EQ(G::Get_y(1, 0, 0, 2, 0.25), 1.5);
  // Axis-parallel lines in Get_x: the substitute value bx + dy/(Ay - By).
  EXPECT_EQ(G::Get_x(3, 1, 3, 5, 2), 3 + 2.0 / (1 - 5));
  EXPECT_FALSE(std::isfinite(G::Get_y(3, 1, 3, 5, 2)));
  EXPECT_EQ(ErrorOf([] { G::GetX_Extend(3, 1, 3, 5, 2); }), 11);
  // From (0, 0) through (3, 4), 5 beyond: (6, 8); from the other side: (-3, -4) from (0, 0).
  EXPECT_NEAR(G::GetX_Extend(0, 0, 3, 4, 5), 6, 1e-12);
  EXPECT_NEAR(G::GetX_Extend(6, 8, 3, 4, 10), -3, 1e-12);
}

// Coefficenti built the line from its axis intercepts: a line through the origin
// gave (0, 0, 0) and an axis-parallel one no line at all, so Intersez missed every
// crossing there.
TEST(GeometryLines, CoefficentiDescribesLinesThroughTheOriginAndAxisParallel) {
  struct Case {
    double x1, y1, x2, y2;
  } lines[] = {{1, 1, 2, 2}, {-1, 3, 2, -6}, {3, 1, 3, 5}, {0, 2, 7, 2}, {0, 0, 0, 4}, {-2, 0, 5, 0}};
  for (const Case& l : lines) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<double>{l.x1, l.y1, l.x2, l.y2}));
    double ca = 0, cb = 0, cc = 0;
    G::Coefficenti(l.x1, l.y1, l.x2, l.y2, ca, cb, cc);
    EXPECT_TRUE(ca != 0 || cb != 0);
    EXPECT_EQ(ca * l.x1 + cb * l.y1 + cc, 0);
    EXPECT_EQ(ca * l.x2 + cb * l.y2 + cc, 0);
  }
  double rx = 9, ry = 9;
  EXPECT_EQ(G::Intersez(1, 1, 2, 2, 0, 3, 3, 0, rx, ry), -1);  // y = x against x + y = 3
  EXPECT_EQ(rx, 1.5);
  EXPECT_EQ(ry, 1.5);
  EXPECT_EQ(G::Intersez(3, 1, 3, 5, 0, 0, 6, 4, rx, ry), -1);  // vertical x = 3
  EXPECT_EQ(rx, 3);
  EXPECT_EQ(ry, 2);
  EXPECT_EQ(G::Intersez(3, 1, 3, 5, 0, -6, 6, -2, rx, ry), 0);  // crossing below the vertical
  EXPECT_EQ(rx, 3);
  EXPECT_EQ(ry, -4);
  EXPECT_EQ(G::Intersez(0, 2, 7, 2, 1, 0, 2, 4, rx, ry), -1);  // horizontal y = 2
  EXPECT_EQ(rx, 1.5);
  EXPECT_EQ(ry, 2);
  EXPECT_EQ(G::Intersez(0, 0, 1, 1, 0, 1, 1, 2, rx, ry), 0);  // parallel
  EXPECT_EQ(rx, 0);
  EXPECT_EQ(ry, 0);
  // A general pair: (0, 4)-(4, 0) against (0, 1)-(6, 4), crossing at (2, 2).
  EXPECT_EQ(G::Intersez(0, 4, 4, 0, 0, 1, 6, 4, rx, ry), -1);
  EXPECT_DOUBLE_EQ(rx, 2);
  EXPECT_DOUBLE_EQ(ry, 2);
}

TEST(GeometryLines, Distances) {
  EXPECT_EQ(G::Dist(0, 0, 3, 4), 5);
  EXPECT_EQ(G::dist3(1, 2, 3, 3, 5, 9), 7);
  EXPECT_EQ(G::Distanza_Single(0, 0, 1, 1), static_cast<float>(std::sqrt(2.0)));
  EXPECT_EQ(G::Distanza_Int(0, 0, 3, 4), 5);
  EXPECT_EQ(G::Distanza_Int(0, 0, 1, 1), 1);
  EXPECT_EQ(G::Distanza_Int(0, 0, 2, 2), 3);  // 2.83 rounds to 3
  EXPECT_EQ(ErrorOf([] { G::Distanza_Int(-30000, 0, 30000, 0); }), 6);
  EXPECT_EQ(ErrorOf([] { G::Distanza_Int(-20000, -20000, 20000, 0); }), 6);
  EXPECT_EQ(G::Ipotenusa(3, 4, 0), 0);
  const Coord p{"", 4, 3, 0};
  EXPECT_EQ(G::LINE_DISTANCE(p, 1, 0, 1, 9), 3);
  EXPECT_EQ(G::LINE_DISTANCE(p, 0, 1, 9, 1), 2);
  EXPECT_EQ(G::LINE_DISTANCE(p, 2, 2, 2, 2), 2);
  // Against y = x: |4 - 3| / sqrt 2.
  EXPECT_DOUBLE_EQ(G::LINE_DISTANCE(p, 0, 0, 1, 1), 1 / std::sqrt(2.0));
  EXPECT_EQ(ErrorOf([] { G::Dist(1e200, 0, -1e200, 0); }), 6);
}

TEST(GeometryLines, PntOnLine) {
  struct Case {
    double tx, ty;
    int16_t expected;
  } cases[] = {{6, 3, 2}, {6, 3.5, 2}, {0, 0, 1}, {14, 7, 3}, {6, 8, 0}, {2, 1, 2}, {12, 6, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<double>{c.tx, c.ty}));
    EXPECT_EQ(G::PntOnLine(2, 1, 12, 6, c.tx, c.ty), c.expected);
  }
  EXPECT_EQ(G::PntOnLine(2, 1, 2, 1, 2, 1), 0);
}

TEST(GeometryLines, CalcPerpend) {
  struct Case {
    double x1, y1, x2, y2, px, py, fx, fy;
  } cases[] = {
      {0, 0, 10, 0, 4, 3, 4, 0},        {0, 0, 10, 0, 12, 5, 12, 0},
      {0, 0, 10, 0, -3, 1, -3, 0},      {0, 0, 10, 0, 5, 0.005, 5, 0.005},
      {0, 0, 10, 0, 0.005, 4, 0, 0},    {0, 0, 10, 0, 9.995, 4, 10, 0},
      {1, 1, 1, 1, 5, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<double>{c.px, c.py}));
    const Coord f = G::CalcPerpend(c.x1, c.y1, c.x2, c.y2, c.px, c.py);
    EXPECT_NEAR(f.x, c.fx, 1e-12);
    EXPECT_NEAR(f.Y, c.fy, 1e-12);
    EXPECT_EQ(f.Nome, "");
    EXPECT_EQ(f.z, 0);
  }
  // An oblique line: the foot of (0, 4) on y = x is (2, 2), at the distance of a
  // plain projection.
  const Coord f = G::CalcPerpend(0, 0, 4, 4, 0, 4);
  EXPECT_NEAR(f.x, 2, 1e-12);
  EXPECT_NEAR(f.Y, 2, 1e-12);
}

}  // namespace
}  // namespace mdv::framework
