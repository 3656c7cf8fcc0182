/*
 * Pins the results of the plane geometry helpers and the range of RandomHandle with GoogleTest,
 * one test per function or small family. Larger tests walk a local table of cases and put the case
 * in SCOPED_TRACE, so a failure inside the loop tells which row broke. EXPECT_EQ on doubles
 * demands an exact result, while EXPECT_NEAR marks results that pass through roots or
 * trigonometry. Output arguments are often preset to odd values so that a function that must leave
 * them alone can be caught writing. Calls that must raise go through ErrorOf, and the code it
 * yields is compared with a base::kErr constant.
 */
#include "drawing/canvas/plane_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "drawing/canvas/random_handle.h"
#include "base/tests/error_of.h"

namespace mdv::drawing {
namespace {

constexpr double kPi = 3.141592653589793;

using mdv::test::ErrorOf;

// Z and W default to 0, so plane cases can leave them out; tests that check whether Z or W
// survives a call pass nonzero values explicitly.
Point4D P(double x, double y, double z = 0, double w = 0) { return {x, y, z, w}; }

// An angle in degrees compared modulo 360 (an arc end at 0 may come out as 360).
double AngleGap(double a, double b) {
  // The fold to the shorter way round makes 359.995 against 0 a gap of 0.005, and 360 against 0 a
  // gap of 0, where a plain difference would fail both.
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

// Since 0.0 == -0.0, EXPECT_EQ could not show which argument came back on a tie, hence signbit.
// MaxDbl(0.0, -0.0) must give the second argument, so its sign bit is set.
TEST(PlaneGeometry, MinMaxReturnTheSecondOnTies) {
  // Equal values told apart by the sign of zero.
  EXPECT_TRUE(std::signbit(MaxDbl(0.0, -0.0)));
  EXPECT_FALSE(std::signbit(MinDbl(-0.0, 0.0)));
  EXPECT_TRUE(std::signbit(MaxSng(0.0f, -0.0f)));
  EXPECT_FALSE(std::signbit(MinSng(-0.0f, 0.0f)));
  EXPECT_EQ(MinSng(1, 2), 1);
  EXPECT_EQ(MaxSng(1, 2), 2);
  EXPECT_EQ(MaxDbl(-1, -2), -1);
  EXPECT_EQ(MinLng(-5, 3), -5);
  EXPECT_EQ(MaxLng(-5, 3), 3);
  double a = 1, b = 2;
  SwapDbl(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
}

TEST(PlaneGeometry, SmallFunctions) {
  EXPECT_EQ(PlaneDist(0, 0, 3, 4), 5);
  // The differences are 2, 3 and 6, and the root of 4 + 9 + 36 is exactly 7.
  EXPECT_EQ(PointDist3D(1, 2, 3, 3, 5, 9), 7);
  EXPECT_EQ(DegToRadSng(180), static_cast<float>(3.14159265358979));
  EXPECT_EQ(GradiansToDegrees(0), 0);
  EXPECT_EQ(GradiansToDegrees(100), 90);
  EXPECT_EQ(GradiansToDegrees(400), 360);
  // The midpoint is taken in X and Y only: (0, 2) and (4, 0) give (2, 1), while Z and W come back
  // as 0 although both inputs carry nonzero values.
  const Point4D m = SegmentMidpoint(P(0, 2, 5, 5), P(4, 0, 7, 7));
  EXPECT_EQ(m.X, 2);
  EXPECT_EQ(m.Y, 1);
  EXPECT_EQ(m.Z, 0);
  EXPECT_EQ(m.W, 0);
  // Equal X: P2's value (told apart by the sign of zero).
  EXPECT_TRUE(std::signbit(SegmentMidpoint(P(0.0, 0), P(-0.0, 0)).X));
}

TEST(PlaneGeometry, ClockwiseDirection) {
  struct Case {
    double x2, y2;
    double degrees;
  };
  // Angles run clockwise from the positive X axis with Y pointing up, so straight up is 270 and
  // (1, -1) is 45. Coinciding points have no direction and give 0.
  const Case cases[] = {
      {0, 1, 270}, {1, -1, 45}, {-1, 0, 180}, {1, 0, 0},    {0, 0, 0},
      {0, -1, 90}, {-1, 1, 225}, {-1, -1, 135}, {1, 1, 315}, {2, -2 * std::sqrt(3.0), 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x2) + "," + std::to_string(c.y2));
    EXPECT_NEAR(ClockwiseDirection(0, 0, c.x2, c.y2), c.degrees, 1e-9);
  }
  EXPECT_EQ(ClockwiseDirection(0, 0, 0, 1), 270);
  EXPECT_EQ(ClockwiseDirection(5, 5, 5, 5), 0);
  // The X difference of 2e300 still fits a double but its square does not; the call must raise the
  // overflow error instead of returning an angle.
  EXPECT_EQ(ErrorOf([] { ClockwiseDirection(-1e300, 0, 1e300, 0); }), base::kErrOverflow);
}

TEST(PlaneGeometry, DirectionAngleFromTriangleSides) {
  struct Case {
    double bx, by;
    float degrees;
  };
  // These angles run counterclockwise, opposite to ClockwiseDirection: (0, -5) is 270 here, while
  // straight down is 90 there.
  const Case cases[] = {
      {1, 1, 45},  {-1, -1, 225}, {0, -5, 270}, {0, 5, 90},   {-3, 0, 180},
      {3, 0, 0},   {-1, 1, 135},  {1, -1, 315}, {0, 0, 0},    {2, 2 * std::sqrt(3.0), 60},
  };
  const Point4D a = P(0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bx) + "," + std::to_string(c.by));
    const Point4D b = P(c.bx, c.by);
    // The third argument is the right-angled corner of the triangle, level with a and straight
    // above or below b. For b = (1, 1) it is (1, 0), giving two legs of length 1 and 45 degrees.
    EXPECT_NEAR(DirectionAngle(a, b, P(b.X, a.Y)), c.degrees, 1e-4);
  }
  // Straight directions come from the quadrant step alone, exactly.
  EXPECT_EQ(DirectionAngle(a, P(0, -5), P(0, 0)), 270.0f);
  EXPECT_EQ(DirectionAngle(P(2, 3), P(-7, 3), P(-7, 3)), 180.0f);
}

TEST(PlaneGeometry, RayAngleCCW) {
  struct Case {
    const char* name;
    Point4D b, c;
    double degrees;
    double tolerance;
  };
  // About 0.573 degrees. When B lies level with A it is lifted by 0.01 before measuring, so the
  // quarter turn from (1, 0) to (0, 1) reads about 89.427 instead of 90.
  const double nudge = std::atan(0.01) * 180 / kPi;  // B raised to (1, 0.01)
  // A tolerance of 0 asks for an exact 0. The angle goes counterclockwise from AB to AC, and a
  // straight angle gives 0 just as coinciding rays do, so callers cannot tell the two apart by the
  // result.
  const Case cases[] = {
      {"quarter, B raised", P(1, 0), P(0, 1), 90 - nudge, 1e-4},
      {"three quarters, B raised", P(1, 0), P(0, -1), 270 - nudge, 1e-4},
      {"quarter", P(1, 1), P(-1, 1), 90, 1e-4},
      {"three quarters", P(1, 1), P(1, -1), 270, 1e-4},
      {"straight angle gives 0", P(1, 1), P(-1, -1), 0, 0},
      {"C on ray AB", P(1, 1), P(2, 2), 0, 0},
      {"C at A", P(1, 1), P(0, 0), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // RayAngleCCW may change B through its reference, so the const table row is copied first.
    Point4D b = c.b;
    EXPECT_NEAR(RayAngleCCW(P(0, 0), b, c.c), c.degrees, c.tolerance);
  }
  Point4D b = P(1, 0);
  RayAngleCCW(P(0, 0), b, P(0, 1));
  EXPECT_EQ(b.Y, 0.01);  // raised in the caller's record
  // B is not level with A here, so its Y must stay as it was.
  Point4D b2 = P(1, 1);
  RayAngleCCW(P(0, 0), b2, P(0, 1));
  EXPECT_EQ(b2.Y, 1);
}

TEST(PlaneGeometry, Atan2Sng) {
  struct Case {
    double y, x;
    double radians;
  };
  const Case cases[] = {
      {0, 0, 0},          {1, 0, kPi / 2},        {-1, 0, -kPi / 2},      {0, -1, kPi},
      {0, 1, 0},          {1, -1, 3 * kPi / 4},   {-1, -1, -3 * kPi / 4}, {1, 1, kPi / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + "," + std::to_string(c.x));
    // The arguments go y first, then x. The comparison is exact after narrowing the expected
    // double to float, and (0, -1) must give +pi, not -pi.
    EXPECT_EQ(Atan2Sng(c.y, c.x), static_cast<float>(c.radians));
  }
}

TEST(PlaneGeometry, RotateXY) {
  const Point4D same = RotateXY(P(1, 2, 5, 7), 0);
  EXPECT_EQ(same.X, 1);
  EXPECT_EQ(same.Y, 2);
  EXPECT_EQ(same.Z, 5);  // an angle of 0 keeps Z and W
  EXPECT_EQ(same.W, 7);
  // Positive angles turn counterclockwise, taking (1, 0) to (0, 1). Unlike the zero angle, a real
  // turn returns Z and W as 0. The coordinate that should vanish gets the looser tolerance,
  // because the cosine of a rounded right angle is not exactly 0.
  const Point4D turned = RotateXY(P(1, 0, 5, 7), 90);
  EXPECT_NEAR(turned.X, 0, 1e-6);
  EXPECT_NEAR(turned.Y, 1, 1e-12);
  EXPECT_EQ(turned.Z, 0);
  EXPECT_EQ(turned.W, 0);
  const Point4D back = RotateXY(P(0, 2), -90);
  EXPECT_NEAR(back.X, 2, 1e-12);
  EXPECT_NEAR(back.Y, 0, 1e-6);
}

TEST(PlaneGeometry, PerpendicularOffsetPointSides) {
  struct Case {
    const char* name;
    Point4D p1, p2, p3;
    double d;
    double x, y;
    double tolerance;
  };
  // Exactly horizontal and vertical lines ignore the order of P1 and P2: positive d goes up or to
  // the right. Other lines offset to the right of P1 to P2, so a tilt of 0.001 over 10 flips the
  // result from (5, 1) to about (5, -1). For the north-east line the right-hand unit vector is (1,
  // -1) / sqrt(2); times d = sqrt(2) it moves (5, 5) to (6, 4).
  const Case cases[] = {
      {"horizontal: +d upwards", P(0, 0), P(10, 0), P(5, 0), 1, 5, 1, 0},
      {"horizontal reversed: still upwards", P(10, 0), P(0, 0), P(5, 0), 1, 5, 1, 0},
      {"vertical: +d to the right", P(0, 0), P(0, 10), P(0, 5), 2, 2, 5, 0},
      {"vertical reversed: still right", P(0, 10), P(0, 0), P(0, 5), 2, 2, 5, 0},
      {"almost horizontal: right of the direction", P(0, 0), P(10, 0.001), P(5, 0), 1, 5, -1,
       1e-3},
      {"north-east: right is south-east", P(0, 0), P(10, 10), P(5, 5), std::sqrt(2.0), 6, 4,
       1e-6},
      {"south-west: right is north-west", P(10, 10), P(0, 0), P(5, 5), std::sqrt(2.0), 4, 6,
       1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Point4D r = PerpendicularOffsetPoint(c.p1, c.p2, c.p3, c.d);
    EXPECT_NEAR(r.X, c.x, c.tolerance);
    EXPECT_NEAR(r.Y, c.y, c.tolerance);
    EXPECT_EQ(r.Z, 0);
    EXPECT_EQ(r.W, 0);
  }
}

TEST(PlaneGeometry, PerpendicularFootSideAndDistance) {
  struct Case {
    const char* name;
    Point4D p1, p2, p;
    double foot_x, foot_y;
    int16_t side;
    double distance;
  };
  const double diag = std::sqrt(50.0);
  // On sloped lines side +1 means right of P1 to P2, and a point on the line also counts as +1.
  // Vertical lines give +1 for larger X whatever their direction, and the horizontal rows give +1
  // above. The distance carries no sign: (0, 10) and (10, 0) are both sqrt(50) from the diagonal.
  const Case cases[] = {
      {"diagonal, left", P(0, 0), P(10, 10), P(0, 10), 5, 5, -1, diag},
      {"diagonal, right", P(0, 0), P(10, 10), P(10, 0), 5, 5, 1, diag},
      {"diagonal, on the line", P(0, 0), P(10, 10), P(3, 3), 3, 3, 1, 0},
      {"vertical, right: +1 side", P(3, 0), P(3, 10), P(7, 4), 3, 4, 1, 4},
      {"vertical, left", P(3, 0), P(3, 10), P(1, 4), 3, 4, -1, 2},
      {"vertical downwards, right still +1", P(3, 10), P(3, 0), P(7, 4), 3, 4, 1, 4},
      {"horizontal, above", P(0, 2), P(10, 2), P(7, 9), 7, 2, 1, 7},
      {"horizontal, below", P(0, 2), P(10, 2), P(7, -1), 7, 2, -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Point4D foot = PerpendicularFoot(c.p1, c.p2, c.p);
    EXPECT_NEAR(foot.X, c.foot_x, 1e-6);
    EXPECT_NEAR(foot.Y, c.foot_y, 1e-6);
    EXPECT_EQ(PointSideOfLine(c.p1, c.p2, c.p), c.side);
    EXPECT_NEAR(DistanceToLine(c.p, c.p1.X, c.p1.Y, c.p2.X, c.p2.Y), c.distance, 1e-12);
  }
  // Half a millimetre off a short chord at national-grid coordinates (read as 1.2 mm
  // from products of whole coordinates).
  const double h = 0.0005 / std::sqrt(2.0);
  // The point is the chord's middle moved by (-h, +h), square to its 45 degree direction, so the
  // true distance is h * sqrt(2) = 0.0005. Products of whole coordinates reach about 7.6e12, where
  // neighbouring doubles lie about 0.001 apart, which would swamp the answer; differences must be
  // formed before multiplying.
  EXPECT_NEAR(DistanceToLine(P(1512000.3995 - h, 5034000.6995 + h), 1512000.1, 5034000.4, 1512000.699, 5034000.999),
              0.0005, 1e-8);
}

TEST(PlaneGeometry, StretchSegment) {
  double ux = 0, uy = 0, m = 0;
  // ux and uy receive the unit direction and m the length: (3, 4) gives 3/5, 4/5 and 5.
  StepIncrements(0, 0, 3, 4, ux, uy, m);
  EXPECT_EQ(m, 5);
  EXPECT_EQ(ux, 0.6);
  EXPECT_EQ(uy, 0.8);

  struct Case {
    const char* name;
    Point4D p1, p2;
    double d;
    int16_t mode;
    Point4D new1, new2;
  };
  // Mode 1 moves P2 and mode 2 moves P1, each by d along the line away from the other point; other
  // modes change nothing. With d = 5, P2 goes from (3, 4) to (3 + 5 * 0.6, 4 + 5 * 0.8) = (6, 8),
  // and a negative d pulls it back. A zero-length segment has no direction and must stay put.
  const Case cases[] = {
      {"mode 1 lengthens past P2", P(0, 0, 9), P(3, 4, 9), 5, 1, P(0, 0, 9), P(6, 8, 9)},
      {"mode 1 shortens", P(0, 0), P(3, 4), -2.5, 1, P(0, 0), P(1.5, 2)},
      {"mode 2 lengthens past P1", P(0, 0), P(3, 4), 5, 2, P(-3, -4), P(3, 4)},
      {"zero length", P(2, 2), P(2, 2), 5, 1, P(2, 2), P(2, 2)},
      {"d = 0", P(0.1, 0.7), P(0.3, 1.9), 0, 1, P(0.1, 0.7), P(0.3, 1.9)},
      {"mode 0", P(0, 0), P(3, 4), 5, 0, P(0, 0), P(3, 4)},
      {"mode 3", P(0, 0), P(3, 4), 5, 3, P(0, 0), P(3, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Point4D p1 = c.p1, p2 = c.p2;
    StretchSegment(p1, p2, c.d, c.mode);
    EXPECT_EQ(p1.X, c.new1.X);
    EXPECT_EQ(p1.Y, c.new1.Y);
    EXPECT_EQ(p2.X, c.new2.X);
    EXPECT_EQ(p2.Y, c.new2.Y);
    EXPECT_EQ(p1.Z, c.new1.Z);  // only X and Y are written
    EXPECT_EQ(p2.Z, c.new2.Z);
  }
}

TEST(PlaneGeometry, ArcThroughThreePoints) {
  struct Case {
    const char* name;
    Point4D p1, p2, p3;
    double cx, cy, r, s, e;
  };
  // The arc runs counterclockwise from s to e, whatever order the points come in. Through (0, -1)
  // it must start at 180 and end at 0, since 0 to 180 would trace the upper half. The clockwise
  // row therefore expects the same 0 and 90 as the quarter above it.
  const Case cases[] = {
      {"upper half", P(1, 0), P(0, 1), P(-1, 0), 0, 0, 1, 0, 180},
      {"lower half: ends exchanged", P(1, 0), P(0, -1), P(-1, 0), 0, 0, 1, 180, 0},
      {"off-origin quarter", P(10, 5), P(5 + 5 / std::sqrt(2.0), 5 + 5 / std::sqrt(2.0)),
       P(5, 10), 5, 5, 5, 0, 90},
      {"clockwise order", P(5, 10), P(5 + 5 / std::sqrt(2.0), 5 + 5 / std::sqrt(2.0)),
       P(10, 5), 5, 5, 5, 0, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nonzero presets make sure the centre, its Z included, is really written.
    Point4D centre = P(99, 99, 9, 9);
    float r = -1, s = -1, e = -1;
    ArcThroughThreePoints(c.p1, c.p2, c.p3, centre, r, s, e);
    EXPECT_NEAR(centre.X, c.cx, 1e-4);
    EXPECT_NEAR(centre.Y, c.cy, 1e-4);
    EXPECT_EQ(centre.Z, 0);
    EXPECT_NEAR(r, c.r, 1e-4);
    EXPECT_LT(AngleGap(s, c.s), 1e-2);
    EXPECT_LT(AngleGap(e, c.e), 1e-2);
  }
  // Collinear points write nothing.
  const Point4D lines[][3] = {{P(0, 0), P(1, 0), P(2, 0)}, {P(0, 0), P(0, 1), P(0, 2)}};
  for (const auto& l : lines) {
    Point4D centre = P(7, 7);
    float r = 3, s = 4, e = 5;
    ArcThroughThreePoints(l[0], l[1], l[2], centre, r, s, e);
    EXPECT_EQ(centre.X, 7);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(s, 4);
    EXPECT_EQ(e, 5);
  }
  // Overflowing steps are skipped, never raised.
  Point4D centre;
  float r = 0, s = 0, e = 0;
  EXPECT_NO_THROW(ArcThroughThreePoints(P(1e300, 0), P(0, 1e300), P(-1e300, 0), centre, r, s, e));
}

TEST(PlaneGeometry, ArcFromCenter) {
  Point4D p1 = P(1, 0);
  float r = 0, sweep = 0, start_rev = 0, end_rev = 0;
  // The radius comes from the third point, 2 away from the centre, not from p1, which is about 1
  // away. The sweep is counterclockwise while start_rev and end_rev are clockwise directions, so
  // start_rev minus sweep gives end_rev: about 359.427 - 89.427 = 270.
  ArcFromCenter(P(0, 0), p1, P(0, 2), r, sweep, start_rev, end_rev);
  const double nudge = std::atan(0.01) * 180 / kPi;
  EXPECT_EQ(p1.Y, 0.01);  // raised before the start direction is taken
  EXPECT_EQ(r, 2);
  EXPECT_NEAR(sweep, 90 - nudge, 1e-4);
  EXPECT_NEAR(start_rev, 360 - nudge, 1e-4);
  EXPECT_EQ(end_rev, 270);
  EXPECT_NO_THROW(ArcFromCenter(P(0, 0), p1, P(1e300, 1e300), r, sweep, start_rev, end_rev));
}

TEST(PlaneGeometry, LineIntersection) {
  struct Case {
    const char* name;
    double l[8];
    bool parallel;
    double x, y;
  };
  // Each row holds x1, y1, x2, y2 of the first line, then of the second. The lines are endless: x
  // = 3 meets the line through (0, 0) and (1, 1) at (3, 3), beyond both given points. Coinciding
  // lines count as parallel.
  const Case cases[] = {
      {"y = x and y = -x + 2", {0, 0, 1, 1, 0, 2, 2, 0}, false, 1, 1},
      {"first vertical", {3, -1, 3, 7, 0, 0, 1, 1}, false, 3, 3},
      {"second vertical", {0, 0, 1, 1, 2, -5, 2, 5}, false, 2, 2},
      {"vertical and horizontal", {4, 0, 4, 1, 0, 6, 1, 6}, false, 4, 6},
      {"both vertical", {0, 0, 0, 1, 2, 0, 2, 1}, true, 0, 0},
      {"parallel sloped", {0, 0, 1, 1, 0, 1, 1, 2}, true, 0, 0},
      {"same line", {0, 0, 1, 1, 2, 2, 3, 3}, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double* l = c.l;
    // A parallel result must leave the outputs untouched, so these presets have to survive it.
    double xi = -77, yi = -88;
    EXPECT_EQ(LineIntersection(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], xi, yi),
              c.parallel);
    EXPECT_EQ(xi, c.parallel ? -77 : c.x);
    EXPECT_EQ(yi, c.parallel ? -88 : c.y);
    float fx = -77, fy = -88;
    EXPECT_EQ(LineIntersectionSng(static_cast<float>(l[0]), static_cast<float>(l[1]),
                                  static_cast<float>(l[2]), static_cast<float>(l[3]),
                                  static_cast<float>(l[4]), static_cast<float>(l[5]),
                                  static_cast<float>(l[6]), static_cast<float>(l[7]), fx, fy),
              c.parallel);
    EXPECT_EQ(fx, c.parallel ? -77.0f : static_cast<float>(c.x));
    EXPECT_EQ(fy, c.parallel ? -88.0f : static_cast<float>(c.y));
  }
  PointXYF pi{-1, -1};
  EXPECT_FALSE(LineIntersectionPts({0, 0}, {1, 1}, {0, 2}, {2, 0}, pi));
  EXPECT_EQ(pi.X, 1);
  EXPECT_EQ(pi.Y, 1);
  // A meeting point beyond the float range cannot be narrowed.
  float fx = 0, fy = 0;
  // The first line has slope 1e-30 and the second lies at Y = 1e10, so they meet at X = 1e40,
  // above the largest float of about 3.4e38.
  EXPECT_EQ(ErrorOf([&] { LineIntersectionSng(0, 0, 1e30f, 1, 0, 1e10f, 1, 1e10f, fx, fy); }),
            base::kErrOverflow);
}

TEST(PlaneGeometry, SegmentsCross) {
  struct Case {
    const char* name;
    double s[8];
    bool cross;
  };
  // Touching counts as crossing, be it at an end point or in a T junction. Collinear sloped
  // segments give true whether or not they overlap, while two vertical or two horizontal segments
  // give false even when they do.
  const Case cases[] = {
      {"X", {0, 0, 2, 2, 0, 2, 2, 0}, true},
      {"meet at an end point", {0, 0, 2, 2, 2, 2, 4, 0}, true},
      {"T junction", {0, 0, 4, 0, 2, 0, 2, 3}, true},
      {"both vertical, overlapping", {0, 0, 0, 5, 0, 1, 0, 3}, false},
      {"both horizontal, overlapping", {0, 1, 5, 1, 2, 1, 7, 1}, false},
      {"collinear sloped, overlapping", {0, 0, 2, 2, 1, 1, 3, 3}, true},
      {"collinear sloped, apart", {0, 0, 1, 1, 2, 2, 3, 3}, true},
      {"parallel sloped", {0, 0, 2, 2, 0, 1, 2, 3}, false},
      {"short of the line", {0, 0, 1, 1, 3, 0, 4, -1}, false},
      {"vertical across sloped", {1, -5, 1, 5, 0, 0, 2, 2}, true},
      {"vertical beside sloped", {3, -5, 3, 5, 0, 0, 2, 2}, false},
      {"horizontal across vertical", {-1, 2, 1, 2, 0, 0, 0, 4}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double* s = c.s;
    EXPECT_EQ(SegmentsCross(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), c.cross);
    // The table holds only small whole numbers, which a float stores exactly, so the float and
    // point variants must agree with the double one.
    const auto f = [&](int i) { return static_cast<float>(s[i]); };
    EXPECT_EQ(SegmentsCrossSng(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7)), c.cross);
    EXPECT_EQ(SegmentsCrossPts({f(0), f(1)}, {f(2), f(3)}, {f(4), f(5)}, {f(6), f(7)}), c.cross);
  }
  // Each coordinate fits a double, but a product of two such coordinates is 1e400 and does not.
  EXPECT_EQ(ErrorOf([] { SegmentsCross(0, 0, 1e200, 1e200, 0, 1e200, 1e200, 0); }),
            base::kErrOverflow);
}

TEST(PlaneGeometry, PointInPolygonCode) {
  struct Case {
    const char* name;
    double x, y;
    int16_t code;
  };
  // Codes are 4 inside, 1 outside, 2 on a vertex and 3 on an edge; 0 is returned for the counts of
  // 1 and -1 tested below.
  const Case cases[] = {
      {"inside", 5, 5, 4},
      {"outside", 15, 5, 1},
      {"vertex", 10, 10, 2},
      {"closing vertex", 0, 0, 2},
      {"on the top edge (turn exactly pi)", 5, 10, 3},
      {"far outside", -1000, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count is 4 but the vector has 5 slots, because the function writes the first point into
    // the slot after the last vertex. The polygon is built anew for each case since the call may
    // modify it.
    std::vector<Point4D> square = {P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)};
    EXPECT_EQ(PointInPolygonCode(square, 4, c.x, c.y), c.code);
    std::vector<Point4D> clockwise = {P(0, 0), P(0, 10), P(10, 10), P(10, 0), P(0, 0)};
    const int16_t mirrored = PointInPolygonCode(clockwise, 4, c.x, c.y);
    if (c.code != 3) {
      EXPECT_EQ(mirrored, c.code);  // the edge rule depends on direction
    }
  }
  // The closing slot is overwritten by the first.
  std::vector<Point4D> open = {P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(55, 55)};
  EXPECT_EQ(PointInPolygonCode(open, 4, 5, 5), 4);
  EXPECT_EQ(open[4].X, 0);
  EXPECT_EQ(open[4].Y, 0);
  // Too few slots.
  std::vector<Point4D> two = {P(0, 0), P(1, 0), P(0, 0)};
  EXPECT_EQ(PointInPolygonCode(two, 1, 0.5, 0), 0);
  EXPECT_EQ(PointInPolygonCode(two, -1, 0.5, 0), 0);
  // Three slots cannot hold 5 vertices plus the closing one, so the access must raise the
  // subscript error.
  EXPECT_EQ(ErrorOf([&] { PointInPolygonCode(two, 5, 0.5, 0); }), base::kErrSubscript);
}

TEST(PlaneGeometry, RandomHandleIsNeverPositive) {
  // Each tracker starts at the opposite end of the allowed range, so the first draw can replace
  // it. If every draw were the same, both would end on that value and the final strict comparison
  // would fail.
  int32_t lowest = 0, highest = -64000000;
  for (int i = 0; i < 2000; ++i) {
    const int32_t h = RandomHandle();
    // ASSERT ends the test at the first value out of range instead of reporting up to 2000
    // failures.
    ASSERT_LE(h, 0);
    ASSERT_GE(h, -64000000);
    lowest = std::min(lowest, h);
    highest = std::max(highest, h);
  }
  EXPECT_LT(lowest, highest);  // not one value over and over
}

}  // namespace
}  // namespace mdv::drawing
