/*
 * Checks plane geometry helpers on figures small enough to work by hand: turns and angles first,
 * then circles around, inside and across straight lines. Several helpers answer through reference
 * arguments, so some cases load these with a marker such as -1 or 9 and then check whether a call
 * that found nothing left them alone. Failures are read as error numbers through ErrorOf.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/error.h"
#include "framework/engineering/geometry.h"
#include "base/tests/error_of.h"

namespace mdv::framework {
namespace geometry_turns_circles_test {

using G = Geometry;

Coord Pt(double x, double y) { return {"", x, y, 0}; }

using mdv::test::ErrorOf;

TEST(GeometryTurns, Orientation) {
  // The result is u1*v2 - u2*v1 on components first rounded half to even, so 0.5 counts as 0 while
  // 1.5 and 2.5 both count as 2 and give 20 with v2 = 10. Products of 200 and -250 come back as
  // they are; 251 and -300 shrink to 1 and -1.
  struct Case {
    double u1, u2, v1, v2;
    int32_t expected;
  } cases[] = {{1, 0, 0, 1, 1},     {1, 0, 0, 200, 200}, {1, 0, 0, 251, 1},  {10, 0, 0, -30, -1},
               {0.5, 0, 0, 10, 0},  {1.5, 0, 0, 10, 20}, {2.5, 0, 0, 10, 20}, {0, 1, 1, 0, -1},
               {1, 0, 0, -250, -250}, {1, 1, 2, 2, 0},   {1, 0, 0, 0.4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<double>{c.u1, c.u2, c.v1, c.v2}));
    EXPECT_EQ(G::Orientation(c.u1, c.u2, c.v1, c.v2), c.expected);
  }
  EXPECT_EQ(ErrorOf([] { G::Orientation(1e12, 0, 0, 1); }), 6);
  // Index 0 holds an empty point because the indices passed below count from 1. Sides (10, 0) and
  // (0, 5) give 50, and swapping the last two corners flips the sign.
  const std::vector<Coord> v{{}, Pt(0, 0), Pt(10, 0), Pt(0, 5)};
  EXPECT_EQ(G::orienta(v, 1, 2, 3), 50);
  EXPECT_EQ(G::orienta(v, 1, 3, 2), -50);
  EXPECT_EQ(G::orienta(v, 1, 2, 9), 0);   // R missing: its differences are 0
  EXPECT_EQ(G::orienta(v, 9, 2, 3), 0);   // P missing: every difference is 0
  const std::vector<Coord> far{{}, Pt(0, 0), Pt(1e12, 0), Pt(0, 1e12)};
  EXPECT_EQ(G::orienta(far, 1, 2, 3), 0);  // overflow reads as 0
}

TEST(GeometryTurns, CAngle2Compass) {
  const double d = 1 / std::sqrt(2.0);
  // Directions past 90 degrees are expected as negative angles: 135 reads as 135 - 360 = -225, and
  // 270 as -90.
  struct Case {
    double x, y, expected;
  } cases[] = {{1, 0, 0},    {d, d, 45},     {0, 1, 90},   {-d, d, -225},
               {-1, 0, -180}, {-d, -d, -135}, {0, -1, -90}, {d, -d, -45}};
  for (const Case& c : cases) {
    EXPECT_NEAR(G::cAngle2(5, 5, 5 + 3 * c.x, 5 + 3 * c.y), c.expected, 1e-9) << c.expected;
  }
  EXPECT_EQ(G::cAngle2(5, 5, 5, 5), 0);
  EXPECT_EQ(G::cAngle2(0, 0, 0, 1), 90);
  EXPECT_EQ(G::cAngle2(0, 0, -1, 0), -180);
}

TEST(GeometryTurns, CAngolo) {
  // The angle sits at p1 and runs counterclockwise from p2 to p3, so north to west is 90 and north
  // to east is 270. A p3 straight opposite p2 gives 0, not 180.
  struct Case {
    Coord p1, p2, p3;
    double expected;
  } cases[] = {
      {Pt(0, 0), Pt(0, 10), Pt(-10, 0), 90},  {Pt(0, 0), Pt(0, 10), Pt(10, 0), 270},
      {Pt(0, 0), Pt(0, 10), Pt(0, 0), 0},     {Pt(0, 0), Pt(0, 10), Pt(0, 10), 0},
      {Pt(0, 0), Pt(0, 10), Pt(0, -10), 0},   {Pt(0, 0), Pt(10, 10), Pt(0, 10), 45},
      {Pt(0, 0), Pt(10, 10), Pt(10, 0), 315},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<double>{c.p3.x, c.p3.Y}));
    Coord p2 = c.p2;
    EXPECT_NEAR(G::CAngolo(c.p1, p2, c.p3), c.expected, 1e-4);
  }
  Coord p2 = Pt(10, 0);
  const float a = G::CAngolo(Pt(0, 0), p2, Pt(0, 10));
  EXPECT_EQ(p2.Y, 0.01);  // written into the caller's point
  EXPECT_LT(a, 90);
  // Raising p2 by 0.01 at a distance of 10 turns its side by about 0.057 degrees, which leaves
  // about 89.943.
  EXPECT_NEAR(a, 90 - std::atan2(0.01, 10) * 180 / M_PI, 1e-3);
  // p2 on p1 is first moved north, so the angle is measured from north.
  Coord on = Pt(0, 0);
  EXPECT_NEAR(G::CAngolo(Pt(0, 0), on, Pt(-5, 0.01)), 90, 0.2);
}

TEST(GeometryCircles, CircumCircle) {
  double xc = -1, yc = -1, r = -1;
  // The right angle at (0, 0) puts the centre halfway along the long side, at (2, 2). The point
  // (4, 4) is exactly one radius away and counts as inside.
  EXPECT_TRUE(G::CircumCircle(4, 4, 0, 0, 4, 0, 0, 4, xc, yc, r));
  EXPECT_EQ(xc, 2);
  EXPECT_EQ(yc, 2);
  EXPECT_EQ(r, std::sqrt(8.0));
  EXPECT_FALSE(G::CircumCircle(5, 5, 0, 0, 4, 0, 0, 4, xc, yc, r));
  // A general triangle: the centre is equally far from the three corners.
  EXPECT_TRUE(G::CircumCircle(1, 1, 1, 2, 7, 3, 4, -5, xc, yc, r));
  for (auto [x, y] : {std::pair{1.0, 2.0}, {7.0, 3.0}, {4.0, -5.0}}) {
    EXPECT_NEAR(std::hypot(x - xc, y - yc), r, 1e-12);
  }
  xc = yc = r = -1;
  // Corners on one horizontal line are answered with false, while the slanted line further down
  // raises error 11; xc keeps its -1 through both.
  EXPECT_FALSE(G::CircumCircle(0, 0, 0, 1, 5, 1, 9, 1, xc, yc, r));
  EXPECT_EQ(xc, -1);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(ErrorOf([&] { G::CircumCircle(0, 0, 0, 0, 1, 1, 2, 2, xc, yc, r); }), 11);
  EXPECT_EQ(xc, -1);
}

TEST(GeometryCircles, CircleInTriangle) {
  Coord pc{"centre", 0, 0, 4}, q1, q2, q3;
  double r = 0;
  G::CircleInTriangle(Pt(0, 0), Pt(4, 0), Pt(0, 3), pc, r, q1, q2, q3);
  EXPECT_NEAR(pc.x, 1, 1e-12);
  EXPECT_NEAR(pc.Y, 1, 1e-12);
  EXPECT_EQ(pc.Nome, "centre");
  EXPECT_EQ(pc.z, 4);
  EXPECT_NEAR(r, 1, 1e-12);
  EXPECT_NEAR(q1.x, 1, 1e-12);
  EXPECT_NEAR(q1.Y, 0, 1e-12);
  // For sides 3, 4 and 5 the radius is (3 + 4 - 5) / 2 = 1. The tangent point on the long side
  // lies 3 from (4, 0), at (4 - 2.4, 1.8).
  EXPECT_NEAR(q2.x, 1.6, 1e-12);
  EXPECT_NEAR(q2.Y, 1.8, 1e-12);
  EXPECT_NEAR(q3.x, 0, 1e-12);
  EXPECT_NEAR(q3.Y, 1, 1e-12);
  // Collinear corners: the centre is left where it was.
  Coord kept = Pt(7, 8);
  G::CircleInTriangle(Pt(0, 0), Pt(2, 2), Pt(5, 5), kept, r, q1, q2, q3);
  EXPECT_EQ(kept.x, 7);
  EXPECT_EQ(kept.Y, 8);
}

TEST(GeometryCircles, InterCerchioRetta) {
  Coord i1{"a", 0, 0, 3}, i2;
  EXPECT_EQ(G::InterCerchioRetta(Pt(0, 0), 5, Pt(0, 2), Pt(4, 0), i1, i2), 2);
  EXPECT_NEAR(i1.x, 4.976, 1e-3);
  EXPECT_NEAR(i1.Y, -0.488, 1e-3);
  EXPECT_NEAR(i2.x, -3.376, 1e-3);
  EXPECT_NEAR(i2.Y, 3.688, 1e-3);
  EXPECT_EQ(i1.Nome, "a");
  EXPECT_EQ(i1.z, 3);
  for (const Coord& p : {i1, i2}) EXPECT_NEAR(std::hypot(p.x, p.Y), 5, 1e-12);
  Coord u1 = Pt(9, 9), u2 = Pt(9, 9);
  EXPECT_EQ(G::InterCerchioRetta(Pt(0, 0), 5, Pt(0, 10), Pt(10, 0), u1, u2), 0);
  EXPECT_EQ(u1.x, 9);
  EXPECT_EQ(G::InterCerchioRetta(Pt(0, 0), 5, Pt(-7, 5), Pt(7, 5), u1, u2), 1);  // tangent
  EXPECT_EQ(u1.Y, 5);
  EXPECT_EQ(ErrorOf([&] { G::InterCerchioRetta(Pt(0, 0), 5, Pt(1, 1), Pt(1, 1), u1, u2); }), 11);
}

// Coefficenti gave no line for one through the origin or parallel to an axis, so the
// circle crossings of such lines failed.
TEST(GeometryCircles, InterCerchioRettaOnLinesThroughTheOriginAndAxisParallel) {
  struct Case {
    Coord centre;
    double r;
    Coord p1, p2;
    Coord e1, e2;
  } cases[] = {
      {Pt(0, 0), 5, Pt(1, 1), Pt(2, 2), Pt(5 / std::sqrt(2.0), 5 / std::sqrt(2.0)),
       Pt(-5 / std::sqrt(2.0), -5 / std::sqrt(2.0))},
      {Pt(1, 1), 5, Pt(4, -10), Pt(4, 10), Pt(4, 5), Pt(4, -3)},
      {Pt(1, 1), 5, Pt(-10, 4), Pt(10, 4), Pt(5, 4), Pt(-3, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p1.x);
    Coord i1, i2;
    ASSERT_EQ(G::InterCerchioRetta(c.centre, c.r, c.p1, c.p2, i1, i2), 2);
    // The order of the two crossings is not fixed here, so the expected pair is swapped when the
    // first one does not match.
    const bool same_order = std::fabs(i1.x - c.e1.x) + std::fabs(i1.Y - c.e1.Y) < 1e-9;
    const Coord& a = same_order ? c.e1 : c.e2;
    const Coord& b = same_order ? c.e2 : c.e1;
    EXPECT_NEAR(i1.x, a.x, 1e-9);
    EXPECT_NEAR(i1.Y, a.Y, 1e-9);
    EXPECT_NEAR(i2.x, b.x, 1e-9);
    EXPECT_NEAR(i2.Y, b.Y, 1e-9);
  }
}

TEST(GeometryCircles, Measures) {
  EXPECT_EQ(G::CircleArea(1), 3.14159265358979);
  // 2.5 and 0.5 are exact as floats, so widening them to double loses nothing and strict equality
  // can hold.
  EXPECT_EQ(G::CircleArea(2.5f), 2.5 * 2.5 * 3.14159265358979);
  EXPECT_EQ(G::CircleCirconferenza(7, -3, 1), 6.28318530717958);
  EXPECT_EQ(G::CircleCirconferenza(0, 0, 0.5f), 0.5 * 6.28318530717958);
}

}  // namespace geometry_turns_circles_test
}  // namespace mdv::framework
