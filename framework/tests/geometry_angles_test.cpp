/*
 * Pins down the angle, rotation and matrix functions of Geometry, often with exact comparisons:
 * expected values are built with the same constants and the same rounding to single precision, so
 * a more accurate formula would fail too. The two arctangents are easily confused, since Atn2
 * takes x first and counts clockwise while Atan2 takes y first and counts counter-clockwise. Some
 * functions write into their arguments, which is why the tests pass named variables and look at
 * them afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/error.h"
#include "framework/engineering/geometry.h"

namespace mdv::framework {
namespace {

using base::Variant;
using G = Geometry;

// The rows follow atan(x / y) minus half of 3.141592, with the sign turned for the point below the
// axis: (1, 1) gives about -0.785 and (1, -1) about +0.785. The origin gives the same -pi/2 as (0,
// 1).
TEST(GeometryAngles, Atn2IsClockwiseWithTheShortPi) {
  struct Case {
    double x, y;
    float expected;
  } cases[] = {
      {1, 1, static_cast<float>(std::atan(1.0) - 3.141592 / 2)},
      {-1, 1, static_cast<float>(-std::atan(1.0) - 3.141592 / 2)},
      {1, -1, static_cast<float>(-(std::atan(1.0) - 3.141592 / 2))},
      {0, 1, static_cast<float>(-3.141592 / 2)},
      {0, 0, static_cast<float>(-3.141592 / 2)},
      {-1, 0, static_cast<float>(-std::atan(1e9) - 3.141592 / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<double>{c.x, c.y}));
    // A copy, because Atn2 takes y by reference and may change it.
    double y = c.y;
    EXPECT_EQ(G::Atn2(c.x, y), c.expected);
  }
  double one = 1;
  EXPECT_NEAR(G::Atn2(1, one), -0.7853978f, 1e-7);
  double y = 0;
  // A y of 0 is replaced by 1e-9 to keep the division possible. The angle of a point due east is
  // then not 0 but about 3.3e-7, the amount by which half the short pi falls below the true pi/2.
  const float r = G::Atn2(5, y);
  EXPECT_EQ(y, 1e-9);  // written back into the caller's variable
  EXPECT_NEAR(r, 3.3e-7, 0.1e-7);

  float angle = 0, dist = 0;
  // From (1,1) to (4,5) the steps are 3 and 4, so the length is 5 and the angle that of Atn2(3,
  // 4).
  G::LineAngleDistance(1, 1, 4, 5, angle, dist);
  EXPECT_EQ(dist, 5);
  double dy = 4;
  EXPECT_EQ(angle, G::Atn2(3, dy));
  // LineAngle returns a double, but its value is the same single-precision angle.
  EXPECT_EQ(G::LineAngle({"", 1, 1, 0}, {"", 4, 5, 0}), static_cast<double>(angle));
}

// Due west gives +pi, the quadrant below it negative angles, and the origin 0 instead of an error.
TEST(GeometryAngles, Atan2IsCounterClockwise) {
  const double pi = 4 * std::atan(1.0);
  struct Case {
    double y, x;
    float expected;
  } cases[] = {
      {0, -1, static_cast<float>(pi)},  {0, 0, 0},
      {-1, -1, static_cast<float>(std::atan(1.0) - pi)},
      {1, -1, static_cast<float>(std::atan(-1.0) + pi)},
      {1, 0, static_cast<float>(pi / 2)},  {-2, 0, static_cast<float>(-pi / 2)},
      {0, 3, 0},                          {1, 1, static_cast<float>(std::atan(1.0))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(G::Atan2(c.y, c.x), c.expected) << c.y << " " << c.x;
  }
  EXPECT_EQ(G::Atan2(0, -1), 3.1415927f);
  EXPECT_EQ(G::Atan2(-1, -1), static_cast<float>(-3 * pi / 4));
}

TEST(GeometryAngles, RadAndRuota) {
  EXPECT_EQ(G::Rad(30), 0.5235988f);
  EXPECT_EQ(G::Rad(180), static_cast<float>(180 * 3.14159265358979 / 180));
  const Coord p{"P", 1, 0, 7};
  const Coord turned = G::Ruota(p, 90);
  // Rad returns a single, so the cosine of 90 degrees is not quite zero. The exact checks repeat
  // the rotation formula with this rounded angle, and only the plain value 1 needs a tolerance.
  const double a = G::Rad(90);
  EXPECT_EQ(turned.x, std::cos(a) * 1 - std::sin(a) * 0);
  EXPECT_EQ(turned.Y, std::cos(a) * 0 + std::sin(a) * 1);
  EXPECT_NEAR(turned.Y, 1, 1e-7);
  // A real rotation returns a new point without name or z, whereas an angle of 0 hands back the
  // point as it came, with both.
  EXPECT_EQ(turned.Nome, "");
  EXPECT_EQ(turned.z, 0);
  const Coord same = G::Ruota(p, 0);
  EXPECT_EQ(same.Nome, "P");
  EXPECT_EQ(same.z, 7);
  // A turn and its opposite bring a point back (to single-precision radians).
  const Coord q{"", 123.5, -45.25, 0};
  // Both turns use the same rounded angle with opposite signs, so the rounding cancels out and
  // 1e-9 can be asked for.
  const Coord back = G::Ruota(G::Ruota(q, 37.5f), -37.5f);
  EXPECT_NEAR(back.x, q.x, 1e-9);
  EXPECT_NEAR(back.Y, q.Y, 1e-9);
  // Distances from the origin are kept.
  const Coord r = G::Ruota(q, 200);
  EXPECT_NEAR(std::hypot(r.x, r.Y), std::hypot(q.x, q.Y), 1e-9);
}

// Only a value equal to one of the four written constants gives whole numbers, held as Integer;
// other angles give the Double results of sin and cos. M_PI has more digits than the written pi
// and so takes the second way.
TEST(GeometryAngles, CsinCcosExactAtTheWrittenQuadrants) {
  struct Case {
    double caf;
    int16_t s, c;
  } cases[] = {{0, 0, 1},
               {3.14159265358979 / 2, 1, 0},
               {3.14159265358979, 0, -1},
               {3.14159265358979 / 2 + 3.14159265358979, -1, 0}};
  for (const Case& c : cases) {
    Variant s, co;
    G::CsinCcos(c.caf, s, co);
    EXPECT_EQ(s.kind(), base::VarKind::Integer);
    EXPECT_EQ(s.ToInteger(), c.s);
    EXPECT_EQ(co.ToInteger(), c.c);
  }
  Variant s, co;
  G::CsinCcos(M_PI, s, co);  // the true pi differs from the written one
  EXPECT_EQ(s.kind(), base::VarKind::Double);
  EXPECT_EQ(s.ToDouble(), std::sin(M_PI));
  EXPECT_EQ(co.ToDouble(), -1.0);
}

TEST(GeometryAngles, ProdMat) {
  // Rows and columns count from 1; index 0 is filler that stays zero, so whole matrices can be
  // compared.
  const Matrix2 id{{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const Matrix2 b{{{0, 0, 0}, {0, 1.5f, 2}, {0, -3, 4}}};
  Matrix2 c{};
  G::ProdMat(id, b, c);
  EXPECT_EQ(c, b);
  const Matrix2 a{{{0, 0, 0}, {0, 1, 2}, {0, 3, 4}}};
  G::ProdMat(a, b, c);
  // 1 * 1.5 + 2 * -3 = -4.5.
  EXPECT_EQ(c[1][1], 1 * 1.5f + 2 * -3.0f);
  EXPECT_EQ(c[1][2], 1 * 2.0f + 2 * 4.0f);
  EXPECT_EQ(c[2][1], 3 * 1.5f + 4 * -3.0f);
  EXPECT_EQ(c[2][2], 3 * 2.0f + 4 * 4.0f);
  // Into its own first factor: c(1,1) is cleared before it is read.
  Matrix2 self = a;
  // The product with the identity should give the matrix back, but the 1 in c(1,1) is gone before
  // it is used, leaving 0 * 1 + 2 * 0 = 0. A caller who wants the product in place must pass a
  // copy of the factor.
  G::ProdMat(self, id, self);
  EXPECT_NE(self, a);
  EXPECT_EQ(self[1][1], 0);
}

TEST(GeometryAngles, CalcolaAngolo) {
  struct Case {
    double x, y;
    float expected;
  } cases[] = {{1, 1, 45},  {-1, 1, 135}, {-1, -1, 225}, {1, -1, 315},
               {0, 5, 90},  {0, -5, 270}, {-2, 0, 180},  {2, 0, 0}, {0, 0, 0}};
  const Coord o{"", 0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<double>{c.x, c.y}));
    const Coord p2{"", c.x, c.y, 0};
    // The third point is the foot of the second on the x axis, so the expected angle is the
    // direction of the second point in degrees, from 0 up to 360. With x = 0 the foot falls on the
    // centre, and the rows expect 90 or 270 there.
    const Coord p3{"", c.x, 0, 0};
    EXPECT_NEAR(G::CalcolaAngolo(o, p2, p3), c.expected, 2e-5);
  }
  EXPECT_NEAR(G::CalcolaAngolo(o, {"", 3, 4, 0}, {"", 3, 0, 0}), 53.1301f, 1e-4);
  // The result is the single the half-angle formula gives through grads.
  const double s = (4 + 5 + 3) * 0.5;
  // Rounding to single while still in grads is part of the result; converting straight to degrees
  // could change the last digit.
  const float grads = static_cast<float>(2 * std::atan(std::sqrt((s - 5) * (s - 3) / s / (s - 4))) *
                                         63.6619772367582);
  EXPECT_EQ(G::CalcolaAngolo(o, {"", 3, 4, 0}, {"", 3, 0, 0}),
            static_cast<float>(grads / 1.11111111111111));
}

}  // namespace
}  // namespace mdv::framework
