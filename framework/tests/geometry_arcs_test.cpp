/*
 * Tests the arc functions of Geometry: the circle through three points, the measures of an arc,
 * its polyline and the area of a segment. Results come back through reference parameters, so the
 * tests fill these with odd values beforehand to tell what was written from what was left alone.
 * Angles are in degrees, and failing calls are recognised by the error number that ErrorOf
 * returns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/error.h"
#include "framework/engineering/geometry.h"
#include "base/tests/error_of.h"

namespace mdv::framework {
namespace {

using G = Geometry;

Coord Pt(double x, double y) { return {"", x, y, 0}; }

using mdv::test::ErrorOf;

// The first two rows hold the same upper half circle with its ends swapped, and both run from 0 to
// 180: the order of the points does not matter, the middle one decides which half is meant.
TEST(GeometryArcs, CalcolaArco3P) {
  struct Case {
    Coord p1, p2, p3;
    float s, e;
  } cases[] = {{Pt(10, 0), Pt(0, 10), Pt(-10, 0), 0, 180},
               {Pt(-10, 0), Pt(0, 10), Pt(10, 0), 0, 180},
               {Pt(10, 0), Pt(0, -10), Pt(-10, 0), 180, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p1.x);
    Coord pa{"old", 0, 0, 5};
    float r = 0, s = -1, e = -1;
    G::CalcolaArco3P(c.p1, c.p2, c.p3, pa, r, s, e);
    EXPECT_NEAR(pa.x, 0, 1e-4);
    EXPECT_NEAR(pa.Y, 0, 1e-4);
    EXPECT_EQ(pa.Nome, "");
    EXPECT_NEAR(r, 10, 1e-4);
    // Directions compare round the circle: just below east reads as 360.
    EXPECT_NEAR(std::remainder(s - c.s, 360.0f), 0, 1e-3);
    EXPECT_NEAR(std::remainder(e - c.e, 360.0f), 0, 1e-3);
  }
  // A circle off the origin: centre (3, -2), radius 5.
  Coord pa;
  float r = 0, s = 0, e = 0;
  G::CalcolaArco3P(Pt(8, -2), Pt(3, 3), Pt(-2, -2), pa, r, s, e);
  EXPECT_NEAR(pa.x, 3, 1e-4);
  EXPECT_NEAR(pa.Y, -2, 1e-4);
  EXPECT_NEAR(r, 5, 1e-4);
  // Three points on a vertical and then on a horizontal line have no circle; the outputs keep the
  // values they came with.
  for (const Coord& line : {Pt(0, 1), Pt(1, 0)}) {
    Coord kept{"k", 7, 8, 9};
    float rk = 1, sk = 2, ek = 3;
    G::CalcolaArco3P(Pt(0, 0), Pt(line.x * 5, line.Y * 5), Pt(line.x * 9, line.Y * 9), kept, rk, sk, ek);
    EXPECT_EQ(kept.x, 7);
    EXPECT_EQ(kept.Y, 8);
    EXPECT_EQ(rk, 1);
    EXPECT_EQ(sk, 2);
    EXPECT_EQ(ek, 3);
  }
}

// The second point has Y equal to 0 and is moved to 0.01 in the caller's own variable. At radius
// 10 that is about 0.06 degrees, hence 89.94 and 359.94 instead of 90 and 360.
TEST(GeometryArcs, CalcolaArco2P) {
  Coord p2 = Pt(10, 0);
  float r = 0, ang = 0, s = 0, e = 0;
  G::CalcolaArco2P(Pt(0, 0), p2, Pt(0, 10), r, ang, s, e);
  EXPECT_EQ(r, 10);
  EXPECT_NEAR(ang, 89.94, 0.01);
  EXPECT_NEAR(s, 359.94, 0.01);
  EXPECT_NEAR(e, 270, 1e-4);
  EXPECT_EQ(p2.Y, 0.01);
}

TEST(GeometryArcs, GetMisureArco3P) {
  // Only x and Y of v1 are written; its name and z stay.
  Coord v1{"a", 0, 0, 4}, v2, ca, cb;
  double h = 0, l = 0;
  G::GetMisureArco3P(0, 0, 10, 0, 90, v1, v2, ca, cb, h, l);
  EXPECT_NEAR(v1.x, 10, 1e-12);
  EXPECT_EQ(v1.Nome, "a");
  EXPECT_EQ(v1.z, 4);
  EXPECT_NEAR(v2.x, 0, 1e-5);
  EXPECT_NEAR(v2.Y, 10, 1e-12);
  // For a quarter circle of radius 10, l is the chord of 14.14, cb its midpoint and ca the
  // midpoint of the arc. The rise h is what remains between them, 10 - 7.07 = 2.93.
  EXPECT_NEAR(l, std::sqrt(200.0), 1e-5);
  EXPECT_NEAR(cb.x, 5, 1e-5);
  EXPECT_NEAR(cb.Y, 5, 1e-5);
  EXPECT_NEAR(h, 10 - std::sqrt(50.0), 1e-5);
  EXPECT_NEAR(ca.x, 7.0710678, 1e-5);
  EXPECT_NEAR(ca.Y, 7.0710678, 1e-5);
}

TEST(GeometryArcs, Circle2LineFullTurnAndSegments) {
  // An end angle equal to the start means a full turn, just as 360 does.
  for (float end : {360.0f, 0.0f}) {
    SCOPED_TRACE(end);
    float aspect = 1;
    std::vector<Coord> out{Pt(1, 1), Pt(2, 2)};
    int16_t n = -1;
    G::Circle2Line(0, 0, 1, 0, end, aspect, out, n);
    // Element 0 is filler, so n is the last index and the size is n + 1. The 126 points are 63
    // segments of two, and the two old elements are gone.
    EXPECT_EQ(n, 126);
    ASSERT_EQ(out.size(), 127u);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[0].Nome, "");
    // Pairs (P2, P1), (P2, P3), (P4, P3)...: consecutive points, the even one first.
    EXPECT_EQ(out[1].x, out[3].x);
    EXPECT_EQ(out[4].x, out[6].x);
    for (size_t i = 1; i < out.size(); ++i) EXPECT_NEAR(std::hypot(out[i].x, out[i].Y), 1, 1e-12);
  }
  float aspect = 0;
  std::vector<Coord> out;
  int16_t n = 0;
  G::Circle2Line(0, 0, 2, 90, 180, aspect, out, n);
  // An aspect of 0 is replaced by 1 in the caller's variable.
  EXPECT_EQ(aspect, 1);
  // From 90 counter-clockwise to 180: the last point is due west.
  EXPECT_NEAR(out[static_cast<size_t>(n)].x, -2, 1e-6);
  EXPECT_NEAR(out[static_cast<size_t>(n)].Y, 0, 1e-6);
  // In the first pair the starting point comes second, so it is found at index 2.
  EXPECT_NEAR(out[2].x, 0, 1e-6);
  EXPECT_NEAR(out[2].Y, 2, 1e-6);
  aspect = -2;  // horizontal semi-axis twice the radius
  G::Circle2Line(0, 0, 1, 0, 360, aspect, out, n);
  EXPECT_NEAR(out[2].x, 2, 1e-6);
}

// The polyline was computed in single precision: at map coordinates its points moved
// by up to half a unit.
TEST(GeometryArcs, Circle2LineKeepsMapCoordinates) {
  float aspect = 1;
  std::vector<Coord> out;
  int16_t n = 0;
  // Single-precision numbers near 4,500,000 lie 0.5 apart, so the tolerance of 1e-6 can be met
  // only in double precision.
  G::Circle2Line(500000, 4500000, 10, 0, 90, aspect, out, n);
  ASSERT_GT(n, 0);
  for (size_t i = 1; i < out.size(); ++i) {
    EXPECT_NEAR(std::hypot(out[i].x - 500000, out[i].Y - 4500000), 10, 1e-6);
  }
  // An end angle of 1e30 raises error 6 instead of producing a list of points.
  EXPECT_EQ(ErrorOf([&] { G::Circle2Line(0, 0, 1, 1e30f, 0, aspect, out, n); }), 6);
}

TEST(GeometryArcs, AreaArcoAndArcCos) {
  EXPECT_NEAR(G::AreaArco(10, 10), 157.08, 0.01);
  // At a rise equal to the radius the segment is half the disc: 100 * pi / 2, about 157.08.
  EXPECT_EQ(G::AreaArco(10, 10), 100 * (std::atan(-0.0) + 2 * std::atan(1.0)));
  EXPECT_EQ(G::AreaArco(10, 0), 0);
  EXPECT_EQ(G::AreaArco(0, 3), 0);
  // A segment of rise 5 on radius 10: 100 acos(0.5) - 5 sqrt(75).
  EXPECT_NEAR(G::AreaArco(10, 5), 100 * std::acos(0.5) - 5 * std::sqrt(75.0), 1e-5);
  // The angle comes from the arc cosine of (radius - rise) / radius. A rise of 20 gives -1, the
  // end of the range, and error 11; a rise of 25 gives -1.5, outside it, and error 5.
  EXPECT_EQ(ErrorOf([] { G::AreaArco(10, 20); }), 11);
  EXPECT_EQ(ErrorOf([] { G::AreaArco(10, 25); }), 5);
  EXPECT_EQ(G::ArcCos(0), 2 * std::atan(1.0));
  EXPECT_NEAR(G::ArcCos(0.5), 1.0472, 1e-4);
  // The ends of the range are refused as well, although the arc cosine of 1 is mathematically 0.
  EXPECT_EQ(ErrorOf([] { G::ArcCos(1); }), 11);
  EXPECT_EQ(ErrorOf([] { G::ArcCos(-1.5); }), 5);
}

}  // namespace
}  // namespace mdv::framework
