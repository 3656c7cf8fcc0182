#include "terrain/model/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include <unistd.h>

#include "base/error.h"
#include "platform/scripted_host.h"

namespace mdv::terrain {
namespace geometry_test {

TerrainPoint P(double x, double y, double z = 0, double t = 0) { return TerrainPoint{x, y, z, t}; }

TEST(GeometryEquality, ToleranceIsStrictExceptFor2D) {
  struct Case {
    TerrainPoint a, b;
    bool equal, equal_use3d, equal3d, equal2d;
  };
  const Case cases[] = {
      // A difference of exactly the tolerance: only the inclusive 2D test accepts it.
      {P(0, 0, 0), P(0.001, 0, 0), false, false, false, true},
      {P(0, 0, 0), P(0, -0.001, 0), false, false, false, true},
      {P(0, 0, 0), P(0.0009, -0.0009, 0), true, true, true, true},
      // Z differences count only in 3D.
      {P(1, 1, 0), P(1, 1, 50), true, false, false, true},
      {P(1, 1, 0), P(1, 1, 0.001), true, false, false, true},
      {P(1, 1, 0), P(1.0011, 1, 0), false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.a.X << "," << c.a.Y << "," << c.a.Z << ") vs ("
                                    << c.b.X << "," << c.b.Y << "," << c.b.Z << ")");
    EXPECT_EQ(PointsEqual(c.a, c.b, false), c.equal);
    EXPECT_EQ(PointsEqual(c.a, c.b, true), c.equal_use3d);
    EXPECT_EQ(PointsEqual3D(c.a, c.b), c.equal3d);
    EXPECT_EQ(PointsEqual2D(c.a, c.b), c.equal2d);
  }
  EXPECT_TRUE(SegmentEndsMatch(P(0, 0), P(5, 5), P(0.0005, 0), P(9, 9)));
  EXPECT_TRUE(SegmentEndsMatch(P(0, 0), P(5, 5), P(9, 9), P(5, 5.0005)));
  // The crossed pairing does not count.
  EXPECT_FALSE(SegmentEndsMatch(P(0, 0), P(5, 5), P(5, 5), P(0, 0)));
}

TEST(GeometryNumbers, SafeDivideMinMaxAndDistances) {
  EXPECT_EQ(SafeDivide(5, 0), 0);
  EXPECT_EQ(SafeDivide(0, 0), 0);
  EXPECT_EQ(SafeDivide(5, -0.0), 0);
  EXPECT_EQ(SafeDivide(6, 3), 2);
  EXPECT_EQ(MinDouble(2, 3), 2);
  EXPECT_EQ(MinDouble(3, 2), 2);
  EXPECT_EQ(MaxDouble(2, 3), 3);
  EXPECT_EQ(MaxDouble(3, 2), 3);
  EXPECT_EQ(Distance2D(0, 0, 3, 4), 5);
  EXPECT_EQ(Distance3D(1, 1, 1, 3, 4, 7), 7);  // 2, 3, 6
  EXPECT_EQ(PointDistance2D(P(0, 0, 100), P(3, 4, -100)), 5);
  EXPECT_EQ(PointDistance3D(P(0, 0, 0), P(2, 3, 6)), 7);

  struct LineCase {
    double px, py, x1, y1, x2, y2, expected;
  };
  const LineCase lines[] = {
      {5, 7, 2, 0, 2, 10, 3},                     // vertical line
      {5, 7, 0, 1, 10, 1, 6},                     // horizontal line
      {0, 1, 0, 0, 1, 1, std::sqrt(0.5)},         // diagonal
      {100, -3, 0, 1, 10, 1, 4},                  // beyond the ends: infinite line
  };
  for (const LineCase& c : lines) {
    SCOPED_TRACE(::testing::Message() << c.px << "," << c.py);
    EXPECT_DOUBLE_EQ(PointToLineDistance(c.px, c.py, c.x1, c.y1, c.x2, c.y2), c.expected);
  }
  // A 0.79 m chord at national-grid coordinates: products of whole coordinates read
  // half a millimetre as 1.2 mm.
  const double ax = 1512000.123, ay = 5034000.456, dx = 0.555, dy = 0.5553;
  const double len = std::hypot(dx, dy);
  for (const double off : {0.0, 0.0005, -0.0009, 0.3}) {
    SCOPED_TRACE(off);
    const double px = ax + dx / 2 - dy / len * off, py = ay + dy / 2 + dx / len * off;
    EXPECT_NEAR(PointToLineDistance(px, py, ax, ay, ax + dx, ay + dy), std::abs(off), 1e-8);
    EXPECT_EQ(PointOnSegment(ax, ay, ax + dx, ay + dy, px, py), std::abs(off) < 0.001 ? 2 : 0);
  }

  // The segment's nearest point: inside, beyond either end, on a segment of no length,
  // and a millimetre off a short chord at national-grid coordinates.
  struct SegmentCase {
    double px, py, x1, y1, x2, y2, s, distance, side;
  };
  const SegmentCase segments[] = {
      {3, 2, 0, 0, 4, 0, 0.75, 2, 2},
      {-3, -4, 0, 0, 4, 0, 0, 5, -4},
      {7, 4, 0, 0, 4, 0, 1, 5, 4},
      {2, 1, 1, 1, 1, 1, 0, 1, std::nan("")},
      {ax + 0.3, ay - 0.001, ax, ay, ax + 0.6, ay, 0.5, 0.001, -0.001},
  };
  for (const SegmentCase& c : segments) {
    SCOPED_TRACE(::testing::Message() << c.px << "," << c.py);
    const SegmentFoot f = NearestOnSegment(c.px, c.py, c.x1, c.y1, c.x2, c.y2);
    EXPECT_NEAR(f.s, c.s, 1e-9);
    EXPECT_NEAR(std::sqrt(f.Distance2()), c.distance, 1e-9);
    EXPECT_NEAR(PointToSegmentDistance(c.px, c.py, c.x1, c.y1, c.x2, c.y2), c.distance, 1e-9);
    if (std::isnan(c.side)) {
      EXPECT_TRUE(std::isnan(SignedLineDistance(c.px, c.py, c.x1, c.y1, c.x2, c.y2)));
    } else {
      EXPECT_NEAR(SignedLineDistance(c.px, c.py, c.x1, c.y1, c.x2, c.y2), c.side, 1e-9);
    }
  }

  EXPECT_TRUE(InTriangleBox(0, 0, P(0, 0), P(4, 1), P(2, 3)));   // corner included
  EXPECT_TRUE(InTriangleBox(4, 3, P(0, 0), P(4, 1), P(2, 3)));   // opposite corner
  EXPECT_FALSE(InTriangleBox(4.0001, 1, P(0, 0), P(4, 1), P(2, 3)));
  EXPECT_FALSE(InTriangleBox(1, -1e-9, P(0, 0), P(4, 1), P(2, 3)));
}

TEST(GeometryBounds, ResetThenExtendIndependently) {
  Extents e;
  e.Min.T = 7;
  e.Max.T = 8;
  ResetBounds(e);
  EXPECT_EQ(e.Min.X, 1e30);
  EXPECT_EQ(e.Min.Y, 1e30);
  EXPECT_EQ(e.Min.Z, 1e30);
  EXPECT_EQ(e.Max.X, -1e30);
  EXPECT_EQ(e.Max.Y, -1e30);
  EXPECT_EQ(e.Max.Z, -1e30);
  EXPECT_EQ(e.Min.T, 0);
  EXPECT_EQ(e.Max.T, 0);

  ExtendBounds(e, P(1, 2, 3, 99));
  EXPECT_EQ(e.Min.X, 1);
  EXPECT_EQ(e.Min.Y, 2);
  EXPECT_EQ(e.Min.Z, 3);
  EXPECT_EQ(e.Max.X, 1);
  EXPECT_EQ(e.Max.Y, 2);
  EXPECT_EQ(e.Max.Z, 3);
  EXPECT_EQ(e.Min.T, 0);
  EXPECT_EQ(e.Max.T, 0);

  ExtendBounds(e, P(-1, 5, 3));
  EXPECT_EQ(e.Min.X, -1);
  EXPECT_EQ(e.Max.X, 1);
  EXPECT_EQ(e.Min.Y, 2);
  EXPECT_EQ(e.Max.Y, 5);
}

TEST(GeometryAngles, ArcTan2Branches) {
  struct Case {
    double y, x, expected;
  };
  const Case cases[] = {
      {1, 0, kPi / 2},
      {-1, 0, -kPi / 2},
      {0, 0, 0},
      {0, 1, 0},
      {0, -1, 3.1415927410125732},  // the Single constant, not kPi
      {1, 1, std::atan(1.0)},
      {1, -1, std::atan(-1.0) + kPi},
      {-1, -1, std::atan(1.0) - kPi},
      {-1, 2, std::atan(-0.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "y=" << c.y << " x=" << c.x);
    EXPECT_EQ(ArcTan2(c.y, c.x), c.expected);
  }
  EXPECT_NE(ArcTan2(0, -1), kPi);
}

TEST(GeometryAngles, ConversionsUseTheStoredConstants) {
  EXPECT_EQ(DegreesToRadians(180.0f), 180.0 * 3.14159265358979 / 180);
  EXPECT_EQ(DegreesToRadians(0.1f), static_cast<double>(0.1f) * 3.14159265358979 / 180);
  EXPECT_EQ(GonToDegrees(0), 0);
  EXPECT_EQ(GonToDegrees(100), 100 / 1.11111111111111);
  EXPECT_NE(GonToDegrees(100), 90.0);  // the short divisor shows
}

TEST(GeometryAngles, SegmentAngleIsClockwiseFromEast) {
  struct Case {
    double x2, y2, expected;
  };
  const Case cases[] = {
      {1, 0, 0}, {0, -1, 90}, {-1, 0, 180}, {0, 1, 270},
      {1, 1, 315}, {1, -1, 45}, {-1, -1, 135}, {-1, 1, 225},
      {0, 0, 0},  // equal points
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "to (" << c.x2 << "," << c.y2 << ")");
    EXPECT_NEAR(SegmentAngle(0, 0, c.x2, c.y2), c.expected, 1e-9);
  }
  // Axis directions come out exactly; translation does not matter.
  EXPECT_EQ(SegmentAngle(10, 10, 10, 9), 90);
  EXPECT_EQ(SegmentAngle(10, 10, 9, 10), 180);
}

TEST(GeometryAngles, ThreePointAngleQuadrants) {
  struct Case {
    TerrainPoint p1, p2, p3;
    float expected;
  };
  const Case cases[] = {
      {P(0, 0), P(1, 1), P(1, 0), 45},
      {P(0, 0), P(-1, 1), P(-1, 0), 135},
      {P(0, 0), P(-1, -1), P(-1, 0), 225},
      {P(0, 0), P(1, -1), P(1, 0), 315},
      {P(0, 0), P(2, 1), P(2, 0), static_cast<float>(std::atan(0.5) * 180 / kPi)},
      // Zero sides: the fix-ups alone decide.
      {P(0, 0), P(0, 5), P(0, 0), 90},
      {P(0, 0), P(0, -5), P(0, -5), 270},
      {P(0, 0), P(-3, 0), P(-3, 0), 180},
      {P(0, 0), P(3, 0), P(3, 0), 0},
      {P(0, 0), P(0, 0), P(4, 4), 0},  // P2 = P1
      {P(0, 0), P(1, 1), P(0, 0), 0},
      {P(0, 0), P(-1, 1), P(0, 0), 180},
      {P(0, 0), P(-1, -1), P(0, 0), 180},
      {P(0, 0), P(1, -1), P(0, 0), 360},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "P2 (" << c.p2.X << "," << c.p2.Y << ") P3 (" << c.p3.X
                                    << "," << c.p3.Y << ")");
    EXPECT_FLOAT_EQ(ThreePointAngle(c.p1, c.p2, c.p3), c.expected);
  }
  EXPECT_EQ(ThreePointAngle(P(0, 0), P(0, 5), P(0, 0)), 90.0f);
}

TEST(GeometryAngles, VertexAngleIsCounterclockwiseFromP2ToP3) {
  struct Case {
    TerrainPoint p1, p2, p3;
    float expected;
    float tolerance;
  };
  const Case cases[] = {
      {P(0, 0), P(1, 1), P(-1, 1), 90, 1e-4f},
      {P(0, 0), P(1, 1), P(1, -1), 270, 1e-4f},
      {P(0, 0), P(1, 1), P(2, 2), 0, 0},    // P3 on the ray to P2
      {P(0, 0), P(1, 1), P(0, 0), 0, 0},    // zero side
      {P(0, 0), P(0, 1), P(-1, 0), 90, 1e-4f},
      {P(0, 0), P(0, 1), P(1, 0), 270, 1e-4f},
      {P(5, 5), P(5, 9), P(5, 1), 180, 1e-4f},  // straight angle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "P2 (" << c.p2.X << "," << c.p2.Y << ") P3 (" << c.p3.X
                                    << "," << c.p3.Y << ")");
    TerrainPoint p2 = c.p2;
    EXPECT_NEAR(VertexAngle(c.p1, p2, c.p3), c.expected, c.tolerance);
    EXPECT_EQ(p2.Y, c.p2.Y);
  }

  // A P2 level with P1 is raised by 0.01 first, in the caller's own point.
  TerrainPoint p2 = P(1, 0);
  const float a = VertexAngle(P(0, 0), p2, P(0, 1));
  EXPECT_NEAR(a, 90 - std::atan(0.01) * 180 / kPi, 1e-4);
  EXPECT_NE(a, 90.0f);
  EXPECT_EQ(p2.Y, 0.01);
}

TEST(GeometryAngles, TurnDirectionRoundsHalfToEvenAndClamps) {
  struct Case {
    double ax, ay, bx, by;
    std::int32_t expected;
  };
  const Case cases[] = {
      {0.4, 0, 0, 5, 0},     // ax rounds to 0
      {100, 0, 0, 5, 1},     // 500 is reported as 1
      {-100, 0, 0, 5, -1},
      {2.5, 0, 0, 100, 200},  // 2.5 -> 2
      {3.5, 0, 0, 10, 40},    // 3.5 -> 4
      {1, 0, 0, 2.5, 2},      // the product rounds half to even as well
      {1, 0, 0, 250, 250},
      {1, 0, 0, 250.5, 250},  // 250.5 -> 250: still itself
      {1, 0, 0, 251, 1},
      {0, 1, 3, 0, -3},
      // Long vectors only report the sign, instead of overflowing the product.
      {100000, 0, 0, 100000, 1},
      {0, 100000, 100000, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ax << "," << c.ay << " x " << c.bx << "," << c.by);
    EXPECT_EQ(TurnDirection(c.ax, c.ay, c.bx, c.by), c.expected);
  }
  try {
    TurnDirection(3e9, 0, 0, 1);
    ADD_FAILURE() << "no overflow";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrOverflow);
  }
}

TEST(GeometryVectors, RotateNormalStepsMidpointAndFoot) {
  const TerrainPoint r = RotatePoint2D(P(1, 0, 7, 3), 90);
  EXPECT_NEAR(r.X, 0, 1e-12);
  EXPECT_NEAR(r.Y, 1, 1e-12);
  EXPECT_EQ(r.Z, 0);
  EXPECT_EQ(r.T, 0);
  const TerrainPoint same = RotatePoint2D(P(1, 0, 7, 3), 0);
  EXPECT_EQ(same.X, 1);
  EXPECT_EQ(same.Y, 0);
  EXPECT_EQ(same.Z, 7);
  EXPECT_EQ(same.T, 3);

  double nx = 9, ny = 9, nz = 9;
  TriangleUnitNormal(0, 0, 0, 2, 0, 0, 0, 2, 0, nx, ny, nz);
  EXPECT_EQ(nx, 0);
  EXPECT_EQ(ny, 0);
  EXPECT_EQ(nz, 1);
  TriangleUnitNormal(0, 0, 0, 0, 0, 2, 0, 2, 0, nx, ny, nz);  // turned the other way
  EXPECT_EQ(nx, -1);
  TriangleUnitNormal(0, 0, 0, 1, 1, 1, 2, 2, 2, nx, ny, nz);  // degenerate
  EXPECT_EQ(nx, 0);
  EXPECT_EQ(ny, 0);
  EXPECT_EQ(nz, 0);

  double sx = 0, sy = 0, n = 0;
  LineStepIncrements(0, 0, 4, 2, sx, sy, n);
  EXPECT_EQ(n, 5);
  EXPECT_DOUBLE_EQ(sx, 0.8);
  EXPECT_DOUBLE_EQ(sy, 0.4);
  LineStepIncrements(0, 0, -3, 3, sx, sy, n);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(sx, -0.75);
  EXPECT_EQ(sy, 0.75);

  const TerrainPoint m = SegmentMidPoint(P(0, 4, 5, 9), P(2, 0, 1, 1));
  EXPECT_EQ(m.X, 1);
  EXPECT_EQ(m.Y, 2);
  EXPECT_EQ(m.Z, 0);
  EXPECT_EQ(m.T, 0);

  struct FootCase {
    TerrainPoint a, b, p;
    double x, y;
  };
  const FootCase feet[] = {
      {P(3, 0), P(3, 10), P(7, 4), 3, 4},     // vertical
      {P(0, 2), P(10, 2), P(7, -4), 7, 2},    // horizontal
      {P(0, 0), P(2, 2), P(0, 2), 1, 1},      // diagonal
      {P(1, 1), P(3, 3), P(1, 3), 2, 2},
  };
  for (const FootCase& c : feet) {
    SCOPED_TRACE(::testing::Message() << c.p.X << "," << c.p.Y);
    const TerrainPoint f = ProjectPointOnLine(c.a, c.b, c.p);
    EXPECT_NEAR(f.X, c.x, 1e-6);
    EXPECT_NEAR(f.Y, c.y, 1e-6);
    EXPECT_EQ(f.Z, 0);
    EXPECT_EQ(f.T, 0);
  }
}

TEST(GeometryPredicates, PointOnSegmentCodes) {
  struct Case {
    double x1, y1, x2, y2, px, py;
    std::int16_t expected;
  };
  const Case cases[] = {
      {0, 0, 10, 0, 5, 0, 2},
      {0, 0, 10, 0, 12, 0, 3},
      {0, 0, 10, 0, -2, 0, 1},
      {0, 0, 10, 0, 5, 0.5, 0},  // passes the loose collinearity step, fails 0.001
      {0, 0, 10, 0, 5, 20, 0},
      {0, 0, 10, 0, 0, 0, 2},    // on an end
      {0, 0, 10, 0, 10, 0.0009, 2},
      {10, 0, 0, 0, 12, 0, 1},   // reversed: beyond the first end
      {10, 0, 0, 0, -2, 0, 3},
      {0, 0, 0, 10, 0, -1, 1},   // vertical
      {0, 0, 0, 10, 0, 11, 3},
      {0, 0, 0, 10, 0, 4, 2},
      {0, 0, 0, 0, 0, 0, 0},     // degenerate segment fails the collinearity step
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2
                                    << ") P (" << c.px << "," << c.py << ")");
    EXPECT_EQ(PointOnSegment(c.x1, c.y1, c.x2, c.y2, c.px, c.py), c.expected);
  }
}

TEST(GeometryPredicates, SegmentsIntersectTouchingAndCollinear) {
  struct Case {
    double x1, y1, x2, y2, x3, y3, x4, y4;
    bool expected;
  };
  const Case cases[] = {
      {0, 0, 2, 2, 0, 2, 2, 0, true},    // crossing
      {0, 0, 1, 0, 2, 0, 3, 0, true},    // collinear, disjoint
      {0, 0, 1, 1, 1, 1, 2, 0, true},    // shared end point
      {0, 0, 2, 0, 1, 0, 1, 5, true},    // T junction
      {0, 0, 1, 0, 0, 1, 1, 1, false},   // parallel
      {0, 0, 1, 1, 3, 0, 2, 1, false},   // lines cross beyond the ends
      {0, 0, 0, 2, 1, 1, 2, 1, false},   // vertical first segment, second to its right
      {0, 0, 0, 2, -1, 1, 2, 1, true},
      {0, 1, 5, 1, 2, 0, 3, 0.5, false}, // horizontal first segment, second below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2
                                    << ") x (" << c.x3 << "," << c.y3 << ")-(" << c.x4 << ","
                                    << c.y4 << ")");
    EXPECT_EQ(SegmentsIntersect(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4), c.expected);
    EXPECT_EQ(SegmentsIntersect(c.x3, c.y3, c.x4, c.y4, c.x1, c.y1, c.x2, c.y2), c.expected);
  }
}

TEST(GeometryPredicates, IntersectLines) {
  struct Case {
    double x1, y1, x2, y2, x3, y3, x4, y4;
    bool parallel;
    double xi, yi;
  };
  const Case cases[] = {
      {0, 0, 0, 5, 2, 0, 2, 9, true, -7, -7},    // two verticals: outputs untouched
      {0, 0, 1, 1, 0, 1, 1, 2, true, -7, -7},    // equal slopes
      {0, 0, 1, 1, 2, 2, 5, 5, true, -7, -7},    // the same line
      {0, 0, 1, 1, 0, 2, 2, 0, false, 1, 1},     // y = x and y = -x + 2
      {1, 0, 1, 5, 0, 0, 2, 2, false, 1, 1},     // first vertical
      {0, 0, 2, 2, 1, 0, 1, 5, false, 1, 1},     // second vertical
      {0, 3, 4, 3, 1, 0, 2, 1, false, 4, 3},     // beyond both segments
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2
                                    << ") x (" << c.x3 << "," << c.y3 << ")-(" << c.x4 << ","
                                    << c.y4 << ")");
    double xi = -7, yi = -7;
    EXPECT_EQ(IntersectLines(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, xi, yi), c.parallel);
    EXPECT_DOUBLE_EQ(xi, c.xi);
    EXPECT_DOUBLE_EQ(yi, c.yi);
  }
}

// Crossings of lines up to 200 m long at survey coordinates (and at the origin, and
// lines crossing at a shallow angle or far beyond their ends) lie within 1e-9 m of the
// crossing worked out in extended precision.
TEST(GeometryPredicates, IntersectLinesAtSurveyCoordinates) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-100, 100), turn(-1, 1);
  int crossings = 0;
  for (const auto& [X, Y] : {std::pair{0.0, 0.0}, std::pair{1.5e6, 5e6}}) {
    for (int k = 0; k < 20000; ++k) {
      const double x1 = X + u(rng), y1 = Y + u(rng), x2 = X + u(rng), y2 = Y + u(rng);
      double x3 = X + u(rng), y3 = Y + u(rng), x4 = X + u(rng), y4 = Y + u(rng);
      if (k % 4 == 0) {  // nearly along the first line
        const double s = turn(rng) * 1e-3;
        x3 = x1 + (x2 - x1) * 0.3 - (y2 - y1) * s, y3 = y1 + (y2 - y1) * 0.3 + (x2 - x1) * s;
        x4 = x1 + (x2 - x1) * 0.8 + (y2 - y1) * s, y4 = y1 + (y2 - y1) * 0.8 - (x2 - x1) * s;
      }
      using R = long double;
      const R dx1 = R(x2) - x1, dy1 = R(y2) - y1, dx2 = R(x4) - x3, dy2 = R(y4) - y3;
      const R cross = dx1 * dy2 - dy1 * dx2;
      if (std::abs(cross) < 1e-6L * std::abs(dx1 * dy2)) continue;
      const R t = ((R(x3) - x1) * dy2 - (R(y3) - y1) * dx2) / cross;
      const R wx = x1 + t * dx1, wy = y1 + t * dy1;
      if (std::abs(t) > 50) continue;
      double xi = 0, yi = 0;
      ASSERT_FALSE(IntersectLines(x1, y1, x2, y2, x3, y3, x4, y4, xi, yi));
      EXPECT_LE(std::abs(xi - wx), 1e-9L) << X << " " << k;
      EXPECT_LE(std::abs(yi - wy), 1e-9L) << X << " " << k;
      ++crossings;
    }
  }
  EXPECT_GT(crossings, 30000);
}

// Two segments of one line at survey coordinates (x about 1,500,000, y about 5,000,000):
// the same line, overlapping or apart, in either direction, steep, flat or level. They are
// parallel, the outputs untouched; worked from the coordinates themselves rather than
// their differences, rounding made them cross thousands of kilometres away.
TEST(GeometryPredicates, CollinearSegmentsAtSurveyCoordinatesAreParallel) {
  std::mt19937_64 rng(23);
  // Points x0 + i dx, y0 + i dy with dx, dy on the grid of the coordinates' last bits,
  // so that every point lies on the line exactly.
  std::uniform_int_distribution<std::int64_t> bits(1, std::int64_t{1} << 38), start(0, 1 << 26);
  std::uniform_int_distribution<int> index(-4, 4);
  for (int k = 0; k < 5000; ++k) {
    const double x0 = 1.5e6 + std::ldexp(static_cast<double>(start(rng)), -20);
    const double y0 = 5e6 + std::ldexp(static_cast<double>(start(rng)), -20);
    double dx = std::ldexp(static_cast<double>(bits(rng)), -32), dy = std::ldexp(static_cast<double>(bits(rng)), -30);
    if (k % 3 == 0) dx = std::ldexp(static_cast<double>(bits(rng) >> 20), -32);  // steep
    if (k % 2 == 0) dy = -dy;
    if (k % 5 == 1) dy = 0;  // along the X axis: the tolerance is 0 there
    int i[4];
    do {
      for (int& v : i) v = index(rng);
    } while (i[0] == i[1] || i[2] == i[3]);
    double x[4], y[4];
    for (int p = 0; p < 4; ++p) x[p] = x0 + i[p] * dx, y[p] = y0 + i[p] * dy;
    double xi = -7, yi = -7;
    ASSERT_TRUE(IntersectLines(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], xi, yi))
        << k << ": a crossing at (" << xi << ", " << yi << ")";
    ASSERT_EQ(xi, -7);
    ASSERT_EQ(yi, -7);
  }
}

TEST(GeometryPredicates, PointInPolygonCodes) {
  // Slot 0 unused; the unit square closed by repeating its first vertex.
  const std::vector<PlanPoint> square = {{0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  const std::vector<PlanPoint> clockwise = {{0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
  struct Case {
    double x, y;
    std::int16_t expected;
  };
  const Case cases[] = {
      {0.5, 0.5, 4},
      {2, 2, 1},
      {1, 1, 2},         // on a vertex
      {1.0009, 1, 2},    // within the vertex tolerance
      {0.5, 0, 3},       // on an edge
      {-0.5, 0.5, 1},
      {0.999, 0.5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    std::int16_t code = 0;
    PointInPolygon(square, 5, c.x, c.y, code);
    EXPECT_EQ(code, c.expected);
    code = 0;
    PointInPolygon(clockwise, 5, c.x, c.y, code);
    EXPECT_EQ(code, c.expected);
  }

  std::int16_t code = 9;
  PointInPolygon(square, 2, 0.5, 0.5, code);  // a ring of 2 vertices
  EXPECT_EQ(code, 0);

  // An open, bent line seen under about 63 degrees from below: undecided, Code kept.
  const std::vector<PlanPoint> bent = {{0, 0}, {0, 0}, {1, 0}, {1, 1}};
  code = 7;
  PointInPolygon(bent, 3, 0.5, -0.5, code);
  EXPECT_EQ(code, 7);

  // A table shorter than n + 1 is a subscript error, not a read past its end.
  code = 0;
  EXPECT_THROW(PointInPolygon(square, 6, 0.5, 0.5, code), base::Error);
}

TEST(GeometryUtilities, PlanarTextureCoords) {
  const std::vector<TerrainPoint> pts = {P(0, 0), P(0, 0), P(10, 0), P(0, 10), P(5, 2.5)};
  std::vector<TerrainPoint> out(5, P(-1, -1, 42, 43));
  Extents e;
  e.Min = P(0, 0, 0);
  e.Max = P(10, 10, 0);
  PlanarTextureCoords(pts, 4, e, out);
  const double expected[][2] = {{0, 0}, {0, 0}, {1, 0}, {0, 1}, {0.5, 0.25}};
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(out[i].X, expected[i][0]);
    EXPECT_DOUBLE_EQ(out[i].Y, expected[i][1]);
    EXPECT_EQ(out[i].Z, 42);
    EXPECT_EQ(out[i].T, 43);
  }
  EXPECT_EQ(out[0].X, -1);  // slot 0 untouched

  // Fewer than three points: nothing happens.
  std::vector<TerrainPoint> untouched(5, P(-1, -1));
  PlanarTextureCoords(pts, 2, e, untouched);
  EXPECT_EQ(untouched[1].X, -1);

  // Points without plan width: u is 0, v is divided by the points' height too.
  const std::vector<TerrainPoint> column = {P(0, 0), P(5, 0), P(5, 5), P(5, 10)};
  std::vector<TerrainPoint> col_out(4);
  PlanarTextureCoords(column, 3, e, col_out);
  EXPECT_EQ(col_out[3].X, 0);
  EXPECT_DOUBLE_EQ(col_out[3].Y, 10 * 0.1 / 10);
  EXPECT_DOUBLE_EQ(col_out[2].Y, 5 * 0.1 / 10);

  // Extents without width: the factor stays 0.
  Extents flat;
  flat.Min = P(0, 0);
  flat.Max = P(0, 10);
  PlanarTextureCoords(pts, 4, flat, out);
  EXPECT_EQ(out[2].X, 0);
  EXPECT_DOUBLE_EQ(out[3].Y, 1);

  EXPECT_THROW(PlanarTextureCoords(pts, 5, e, out), base::Error);
}

TEST(GeometryUtilities, HostServices) {
  platform::ScriptedHost host;
  platform::ScopedHost scope(host);
  host.QueueEscKey(true);
  host.QueueEscKey(false);
  EXPECT_TRUE(EscPressed());
  EXPECT_FALSE(EscPressed());
  host.SetTempFolder("/somewhere/private/");
  EXPECT_EQ(TempPath(), "/somewhere/private/");
}

TEST(GeometryUtilities, FileExistsOnDisk) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mdv_geometry_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "folder");
  std::ofstream(dir / "plain.txt") << "x";
  std::ofstream(dir / ".hidden") << "x";
  const std::string base = dir.string();
  std::string backslashed = base + "/plain.txt";
  for (char& ch : backslashed) {
    if (ch == '/') ch = '\\';
  }

  struct Case {
    std::string name;
    bool expected;
  };
  const Case cases[] = {
      {"", false},
      {base + "/plain.txt", true},
      {backslashed, true},
      {base + "/missing.txt", false},
      {base + "/folder", false},
      {base + "/.hidden", false},
      {base + "/plain.txt/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileExistsOnDisk(c.name), c.expected);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace geometry_test
}  // namespace mdv::terrain
