/*
 * Computes distances, angles, rotations, perpendiculars, arcs, intersections and containment for
 * points in the plane, keeping no state between calls. Most sloped cases share one path:
 * DirectionAngle gives the direction of a line, RotateXY turns the problem onto the X axis, a
 * single coordinate is changed or tested there, and the result is turned back. Vertical and
 * horizontal lines are usually split off first, because slopes and triangles degenerate there.
 * Results pass through Finite, so an overflow ends in an error instead of spreading as infinity.
 * The two arc functions run their steps through SkipOnFault and so keep what the other steps
 * produced.
 */
#include "drawing/canvas/plane_geometry.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "base/error.h"
#include "base/numbers.h"
#include "drawing/canvas/arithmetic_p.h"

namespace mdv::drawing {
namespace {

using detail::Divide;
using detail::Finite;
using detail::kPiLiteral;

// Z and W are dropped and the result is not checked here, so callers pass what they build from it
// through Finite.
Point4D Minus(const Point4D& a, const Point4D& b) { return {a.X - b.X, a.Y - b.Y, 0, 0}; }
Point4D Plus(const Point4D& a, const Point4D& b) { return {a.X + b.X, a.Y + b.Y, 0, 0}; }

// The angle opposite side a of the triangle with sides a, b, c (semi-perimeter s) by
// the half-angle formula, in gradians. Run as under "resume next":
// any fault inside it (a zero divisor for a degenerate triangle) leaves the angle 0.
float HalfAngleGradians(double a, double b, double c, double s) {
  // s - a is 0 when a = b + c, the flat triangle of a straight angle. It gives 0, not 200
  // gradians, and RayAngleCCW passes that 0 on.
  if (s == 0 || s - a == 0) return 0;
  // For sides a = 5, b = 3, c = 4, s is 6 and q is 3 * 2 / 6 / 1 = 1. The arc tangent is then pi /
  // 4, doubled to a right angle, which is 100 gradians.
  const double q = (s - b) * (s - c) / s / (s - a);
  if (!std::isfinite(q) || q < 0) return 0;
  const double g = 2 * std::atan(std::sqrt(q)) * 63.6619772367582;
  return static_cast<float>(g);
}

// Runs one step of a routine that skips failing steps and goes on.
template <class F>
void SkipOnFault(F&& step) {
  // Only base::Error is swallowed; other exceptions pass through. Whatever the step assigned
  // before the fault stays assigned.
  try {
    step();
  } catch (const base::Error&) {
  }
}

}  // namespace

void SwapDbl(double& a, double& b) { std::swap(a, b); }

double PlaneDist(double x1, double y1, double x2, double y2) {
  const double dx = x1 - x2;
  const double dy = y1 - y2;
  // The squares can overflow although the distance itself would fit: a difference of 1e200 already
  // faults here.
  return Finite(std::sqrt(dx * dx + dy * dy));
}

double PointDist3D(double x1, double y1, double z1, double x2, double y2, double z2) {
  const double dx = x1 - x2;
  const double dy = y1 - y2;
  const double dz = z1 - z2;
  return Finite(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// The range check runs on the double, before the rounding to float that RotateXY then works with.
float DegToRadSng(double angle) { return base::CSng(Finite(angle * kPiLiteral / 180)); }

float GradiansToDegrees(float g) {
  if (g == 0) return 0;
  return base::CSng(Finite(g / 1.11111111111111));
}

Point4D SegmentMidpoint(const Point4D& P1, const Point4D& P2) {
  Point4D m;
  // For 2 and 6 this is 6 - 4 / 2 = 4.
  m.X = Finite(MaxDbl(P1.X, P2.X) - std::fabs(P1.X - P2.X) / 2);
  m.Y = Finite(MaxDbl(P1.Y, P2.Y) - std::fabs(P1.Y - P2.Y) / 2);
  return m;
}

double ClockwiseDirection(double x1, double y1, double x2, double y2) {
  // Equal points must leave here, because d would be 0 and the division below would throw.
  if (x1 == x2 && y1 == y2) return 0;
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double d = Finite(std::sqrt(dx * dx + dy * dy));
  const double c = Divide(dx, d);
  double a;
  // A horizontal line makes 1 - c * c zero, which the arc tangent form would divide by. Its arc
  // sine is 90 or -90 outright.
  if (std::fabs(c) == 1) {
    a = 90 * c;
  } else {
    // The arc sine of c, written as an arc tangent.
    const double r = 1 - c * c;
    if (r < 0) throw base::Error(base::kErrInvalidCall);
    a = std::atan(Divide(c, std::sqrt(r))) * (180 / kPiLiteral);
  }
  // So far a is the angle from +Y towards +X, right only for the upper half. Downward directions
  // are mirrored to 180 - a, and the final -90 moves the zero to +X. Straight down: a = 0, then
  // 180, then 90.
  if (dy < 0) {
    a = 90 - a + 90;
  } else if (dx < 0) {
    a = a + 360;
  }
  a = a - 90;
  if (a < 0) a = a + 360;
  return a;
}

float DirectionAngle(const Point4D& A, const Point4D& B, const Point4D& H) {
  // With H at (B.X, A.Y), a is the vertical leg, b the hypotenuse and c the horizontal leg. The
  // angle opposite a is therefore the acute angle at A, between 0 and 90.
  const double a = PlaneDist(B.X, B.Y, H.X, H.Y);
  const double b = PlaneDist(A.X, A.Y, B.X, B.Y);
  const double c = PlaneDist(A.X, A.Y, H.X, H.Y);
  float R = 0;
  if (a != 0 && b != 0 && c != 0) {
    const double s = (a + b + c) * 0.5;
    // Rounding can make a very flat triangle break the triangle inequality. The function then
    // answers 0 at once, without the quadrant step below.
    if (s < c || s < a || s < b) return 0;
    R = GradiansToDegrees(HalfAngleGradians(a, b, c, s));
  }
  // The acute angle knows no quadrant, so the signs of the differences supply it; up and to the
  // right keeps R as it is. From (0, 0) to (-3, 4) R is about 53.13 and becomes 180 - 53.13 =
  // 126.87. Lines along an axis have no triangle and get their fixed angles here.
  const double X1 = A.X, Y1 = A.Y, X2 = B.X, Y2 = B.Y;
  if (X1 == X2) {
    if (Y1 > Y2) {
      R = 270;
    } else if (Y1 < Y2) {
      R = 90;
    }
  } else if (Y1 == Y2) {
    R = X1 > X2 ? 180.0f : 0.0f;
  } else if (X1 > X2 && Y1 < Y2) {
    R = static_cast<float>(90.0 - R + 90.0);
  } else if (X1 > X2 && Y1 > Y2) {
    R = static_cast<float>(R + 180.0);
  } else if (X1 < X2 && Y1 > Y2) {
    R = static_cast<float>(90.0 - R + 270.0);
  }
  return R;
}

float RayAngleCCW(const Point4D& A, Point4D& B, const Point4D& C) {
  // The raised point is used for everything that follows and stays in the caller's record, so
  // ArcFromCenter takes startRev from the moved P1.
  if (A.Y == B.Y) B.Y = B.Y + 0.01;
  const double b = PlaneDist(A.X, A.Y, B.X, B.Y);
  const double c = PlaneDist(A.X, A.Y, C.X, C.Y);
  const double a = PlaneDist(C.X, C.Y, B.X, B.Y);
  if (a == 0 || b == 0 || c == 0) return 0;
  const double s = (a + b + c) * 0.5;
  if (s < c || s < a || s < b) return 0;
  // The side lengths give only an unsigned angle, up to 180 degrees; which way C lies from AB is
  // settled below.
  float R = GradiansToDegrees(HalfAngleGradians(a, b, c, s));
  // A straight angle comes out as 0 here, like C on ray AB.
  if (R == 0) return 0;
  const float dir = DirectionAngle(A, B, Point4D{B.X, A.Y, 0, 0});
  if (dir != 0) {
    // Turning C back by the direction of AB puts AB on the +X axis. C below that axis means the
    // counterclockwise angle is over 180. With A at the origin, B (0, 1) and C (1, 0), R is 90, C
    // turns to (0, -1) and the result is 270.
    const Point4D turned = Plus(RotateXY(Minus(C, A), -dir), A);
    if (turned.Y < A.Y) R = static_cast<float>(360.0 - R);
  }
  return R;
}

float Atan2Sng(double y, double x) {
  double r;
  // The axes are answered without dividing, since y / x has no value at x = 0. The negative X axis
  // gives +pi, never -pi, which PointInPolygonCode relies on to find an edge.
  if (x == 0) {
    r = y > 0 ? std::numbers::pi / 2 : (y < 0 ? -std::numbers::pi / 2 : 0);
  } else if (y == 0) {
    r = x < 0 ? std::numbers::pi : 0;
  } else if (x < 0) {
    // The arc tangent covers only the right half plane, so the left half is shifted by pi towards
    // the sign of y. For (-1, -1) it is pi / 4 - pi = -3 pi / 4.
    r = y > 0 ? std::atan(y / x) + std::numbers::pi : std::atan(y / x) - std::numbers::pi;
  } else {
    r = std::atan(y / x);
  }
  return static_cast<float>(r);
}

Point4D RotateXY(const Point4D& P, float angle) {
  if (angle == 0) return P;
  // The angle in radians is rounded to float, so a quarter turn of (1, 0) lands close to (0, 1)
  // but not exactly on it.
  const double a = DegToRadSng(angle);
  const double ca = std::cos(a);
  const double sa = std::sin(a);
  Point4D r;
  r.X = Finite(P.X * ca - P.Y * sa);
  r.Y = Finite(P.X * sa + P.Y * ca);
  return r;
}

Point4D PerpendicularOffsetPoint(const Point4D& P1, const Point4D& P2, const Point4D& P3,
                                 double d) {
  // Equal end points also take this vertical branch, so the turning below always has a sloped
  // line.
  if (P1.X == P2.X) return {Finite(P3.X + d), P3.Y, 0, 0};
  if (P1.Y == P2.Y) return {P3.X, Finite(P3.Y + d), 0, 0};
  // Turn the line onto the X axis about the corner of its box, step d down (to the
  // right of the direction P1 to P2) and turn back.
  const Point4D o{MinDbl(P1.X, P2.X), MinDbl(P1.Y, P2.Y), 0, 0};
  // Subtracting the corner keeps large survey coordinates out of the rotation products; it is
  // added again at the end.
  const Point4D a = Minus(P1, o);
  const Point4D b = Minus(P2, o);
  const float theta = DirectionAngle(a, b, Point4D{b.X, a.Y, 0, 0});
  Point4D q = RotateXY(Minus(P3, o), -theta);
  // For the line (0, 0) to (1, 1), P3 at the origin and d = 1.414, theta is 45 and q becomes (0,
  // -1.414). Turned back, that is (1, -1), to the right of the line's direction.
  q.Y = Finite(q.Y - d);
  Point4D r = Plus(RotateXY(q, theta), o);
  r.X = Finite(r.X);
  r.Y = Finite(r.Y);
  return r;
}

Point4D PerpendicularFoot(const Point4D& P1, const Point4D& P2, const Point4D& P3) {
  if (P1.X == P2.X) return {P1.X, P3.Y, 0, 0};
  if (P1.Y == P2.Y) return {P3.X, P1.Y, 0, 0};
  const Point4D v = Minus(P2, P1);
  const float theta = DirectionAngle(Point4D{}, v, Point4D{v.X, 0, 0, 0});
  Point4D q = RotateXY(Minus(P3, P1), -theta);
  // On the X axis the foot is found by dropping Y. For the line (0, 0) to (2, 2) and P3 (2, 0), q
  // is (1.414, -1.414), then (1.414, 0), and turns back to (1, 1).
  q.Y = 0;
  Point4D r = Plus(RotateXY(q, theta), P1);
  r.X = Finite(r.X);
  r.Y = Finite(r.Y);
  return r;
}

int16_t PointSideOfLine(const Point4D& P1, const Point4D& P2, const Point4D& P) {
  // Two probe points one unit either side of P1 are compared by their distance to P. The sign
  // follows the offset rule, so a point above a horizontal line gives 1, while a point above a
  // line rising to the right gives -1.
  const Point4D q1 = PerpendicularOffsetPoint(P1, P2, P1, 1);
  const Point4D q2 = PerpendicularOffsetPoint(P1, P2, P1, -1);
  return PlaneDist(P.X, P.Y, q1.X, q1.Y) > PlaneDist(P.X, P.Y, q2.X, q2.Y) ? -1 : 1;
}

double DistanceToLine(const Point4D& P, double x1, double y1, double x2, double y2) {
  if (x1 == x2) return Finite(std::fabs(x1 - P.X));
  if (y1 == y2) return Finite(std::fabs(y1 - P.Y));
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  // The cross product of the line's direction with the vector to P, divided by the length, is the
  // height over the line. For (0, 0) to (3, 4) and P (3, 0) it is 12 / 5 = 2.4.
  const double L = Finite(std::sqrt(dx * dx + dy * dy));
  // From the first end: products of whole survey coordinates keep only millimetres.
  return Divide(std::fabs(dy * (P.X - x1) - dx * (P.Y - y1)), L);
}

void StepIncrements(double x1, double y1, double x2, double y2, double& ux, double& uy,
                    double& m) {
  const double dx = Finite(x2 - x1);
  const double dy = Finite(y2 - y1);
  // The added 1 keeps the divisor at 1 or more, even for equal points. Differences of 3 and 4 give
  // 5 steps of 0.6 and 0.8.
  const double steps = Finite(MaxDbl(std::fabs(dx), std::fabs(dy)) + 1);
  ux = dx / steps;
  uy = dy / steps;
  m = steps;
}

void StretchSegment(Point4D& P1, Point4D& P2, double d, int16_t mode) {
  if (mode != 1 && mode != 2) return;
  const double L = PlaneDist(P1.X, P1.Y, P2.X, P2.Y);
  if (!(L > 0)) return;
  // The recomputed point would differ from the old one in the last bits; d = 0 must
  // leave it exactly where it is.
  if (d == 0) return;
  double ux, uy, m;
  StepIncrements(P1.X, P1.Y, P2.X, P2.Y, ux, uy, m);
  // m steps span the old length, so scaling m by (L + d) / L spans the new one. From (0, 0) to (3,
  // 4) with d = 5, m goes from 5 to 10 and P2 lands on (6, 8). A negative d shortens the segment.
  m = Finite((L + d) / L * m);
  if (mode == 1) {
    // Both coordinates are computed before either is stored, so a fault cannot leave the point
    // half moved.
    const double x = Finite(P1.X + ux * m);
    const double y = Finite(P1.Y + uy * m);
    P2.X = x;
    P2.Y = y;
  } else {
    const double x = Finite(P2.X - ux * m);
    const double y = Finite(P2.Y - uy * m);
    P1.X = x;
    P1.Y = y;
  }
}

void ArcThroughThreePoints(const Point4D& P1, const Point4D& P2, const Point4D& P3, Point4D& C,
                           float& R, float& sAn, float& eAn) {
  // Thales: the perpendiculars to the chords at P1 and P3 meet at the point X of the
  // circle opposite P2, so P2-X is a diameter.
  Point4D M1, M2;
  // Only the direction of the perpendicular matters, as the intersection below uses infinite
  // lines. The 100 merely sets the second point apart from the first.
  SkipOnFault([&] { M1 = PerpendicularOffsetPoint(P1, P2, P1, 100); });
  SkipOnFault([&] { M2 = PerpendicularOffsetPoint(P2, P3, P3, 100); });
  // Starting as true makes a fault in the intersection count as collinear, and nothing is written.
  bool parallel = true;
  double xi = 0, yi = 0;
  SkipOnFault([&] {
    parallel = LineIntersection(P1.X, P1.Y, M1.X, M1.Y, P3.X, P3.Y, M2.X, M2.Y, xi, yi);
  });
  if (parallel) return;
  const Point4D X{xi, yi, 0, 0};
  // For (1, 0), (0, 1), (-1, 0) the perpendiculars meet at X (0, -1), so R is 1 and C is the
  // origin. C has to be set before the two angles, which are measured from it.
  SkipOnFault([&] { R = base::CSng(PlaneDist(X.X, X.Y, P2.X, P2.Y) * 0.5); });
  SkipOnFault([&] { C = SegmentMidpoint(X, P2); });
  SkipOnFault([&] { sAn = DirectionAngle(C, P1, Point4D{P1.X, C.Y, 0, 0}); });
  SkipOnFault([&] { eAn = DirectionAngle(C, P3, Point4D{P3.X, C.Y, 0, 0}); });
  // With P1 to P3 turned onto the +X axis, P2 above it lies on the left, where the
  // counterclockwise arc from P1 to P3 would miss it. Swapping the angles selects the other arc.
  SkipOnFault([&] {
    const Point4D q2 = Minus(P2, P1);
    const Point4D q3 = Minus(P3, P1);
    const float phi = DirectionAngle(Point4D{}, q3, Point4D{q3.X, 0, 0, 0});
    if (RotateXY(q2, -phi).Y > 0) std::swap(sAn, eAn);
  });
}

void ArcFromCenter(const Point4D& C, Point4D& P1, const Point4D& P2, float& R, float& sweep,
                   float& startRev, float& endRev) {
  // This runs first because it may move P1, and startRev below must describe the same point as the
  // sweep.
  SkipOnFault([&] { sweep = RayAngleCCW(C, P1, P2); });
  SkipOnFault([&] { R = base::CSng(PlaneDist(C.X, C.Y, P2.X, P2.Y)); });
  SkipOnFault([&] {
    startRev = static_cast<float>(360.0 - DirectionAngle(C, P1, Point4D{P1.X, C.Y, 0, 0}));
  });
  SkipOnFault([&] {
    // A P2 directly to the right of C has direction 0 and so gives 360, not 0.
    endRev = static_cast<float>(360.0 - DirectionAngle(C, P2, Point4D{P2.X, C.Y, 0, 0}));
  });
}

bool LineIntersection(double x1, double y1, double x2, double y2, double x3, double y3,
                      double x4, double y4, double& xi, double& yi) {
  double x, y;
  // A vertical line has no slope, so its x is taken as it is and y is read off the other line.
  if (x1 == x2) {
    if (x3 == x4) return true;
    x = x1;
    y = (y4 - y3) * (x - x3) / (x4 - x3) + y3;
  } else if (x3 == x4) {
    x = x3;
    y = (y2 - y1) * (x - x1) / (x2 - x1) + y1;
  } else {
    const double m1 = (y2 - y1) / (x2 - x1);
    const double q1 = y1 - m1 * x1;
    const double m2 = (y4 - y3) / (x4 - x3);
    const double q2 = y3 - m2 * x3;
    // The slopes are compared exactly, so nearly parallel lines still count as meeting, possibly
    // very far away. Slopes 1 and -1 with intercepts 0 and 4 give x = 4 / 2 = 2 and y = 2.
    if (m1 == m2) return true;
    x = (q2 - q1) / (m1 - m2);
    y = m1 * x + q1;
  }
  xi = Finite(x);
  yi = Finite(y);
  return false;
}

bool LineIntersectionSng(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, float& xi, float& yi) {
  // Locals take the result, so the caller's xi and yi stay unchanged for parallel lines and when a
  // value does not fit a float.
  double x = 0, y = 0;
  if (LineIntersection(x1, y1, x2, y2, x3, y3, x4, y4, x, y)) return true;
  const float fx = base::CSng(x);
  const float fy = base::CSng(y);
  xi = fx;
  yi = fy;
  return false;
}

bool LineIntersectionPts(const PointXYF& P1, const PointXYF& P2, const PointXYF& P3,
                         const PointXYF& P4, PointXYF& Pi) {
  return LineIntersectionSng(P1.X, P1.Y, P2.X, P2.Y, P3.X, P3.Y, P4.X, P4.Y, Pi.X, Pi.Y);
}

namespace {

// Whether segment 3-4 reaches across the line of segment 1-2 (end points included).
template <class Product>
bool ReachesLine(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                 double y4, Product product) {
  if (x1 == x2) return (x3 <= x1 && x1 <= x4) || (x4 <= x1 && x1 <= x3);
  if (y1 == y2) return (y3 <= y1 && y1 <= y4) || (y4 <= y1 && y1 <= y3);
  const auto A3 = product(x3 - x1, y2 - y1);
  const auto B3 = product(y3 - y1, x2 - x1);
  const auto A4 = product(x4 - x1, y2 - y1);
  const auto B4 = product(y4 - y1, x2 - x1);
  return (B3 <= A3 && B4 >= A4) || (B3 >= A3 && B4 <= A4);
}

template <class Product>
bool SegmentsCrossWith(double x1, double y1, double x2, double y2, double x3, double y3,
                       double x4, double y4, Product product) {
  if ((x1 == x2 && x3 == x4) || (y1 == y2 && y3 == y4)) return false;
  // One test is not enough, as a segment can cross the other's line beyond its ends. Both run
  // before they are combined, so a fault in the second surfaces even when the first is false.
  const bool r1 = ReachesLine(x1, y1, x2, y2, x3, y3, x4, y4, product);
  const bool r2 = ReachesLine(x3, y3, x4, y4, x1, y1, x2, y2, product);
  return r1 && r2;
}

}  // namespace

bool SegmentsCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                   double y4) {
  return SegmentsCrossWith(x1, y1, x2, y2, x3, y3, x4, y4,
                           [](double a, double b) { return Finite(a * b); });
}

bool SegmentsCrossSng(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                      float y4) {
  // Rounding the products can turn a near miss into a tie, and ties count as touching.
  return SegmentsCrossWith(x1, y1, x2, y2, x3, y3, x4, y4,
                           [](double a, double b) { return base::CSng(Finite(a * b)); });
}

bool SegmentsCrossPts(const PointXYF& P1, const PointXYF& P2, const PointXYF& P3,
                      const PointXYF& P4) {
  return SegmentsCrossSng(P1.X, P1.Y, P2.X, P2.Y, P3.X, P3.Y, P4.X, P4.Y);
}

int16_t PointInPolygonCode(std::span<Point4D> pts, int32_t n, double px, double py) {
  if (n < 2) return 0;
  // n counts the vertices without the closing one, so the ring needs slot n as well.
  if (pts.size() < static_cast<size_t>(n) + 1) throw base::Error(base::kErrSubscript);
  const size_t last = static_cast<size_t>(n);
  // A point on a vertex has no direction to it, and Atan2Sng would quietly answer 0, so this case
  // is settled before any turn is summed.
  for (size_t i = 0; i <= last; ++i) {
    if (pts[i].X == px && pts[i].Y == py) return 2;
  }
  // Closing the ring makes the edge from the last vertex back to the first count in the sum.
  pts[last] = pts[0];
  // Winding by summing the signed turns from each vertex to the next as seen from the
  // point: about 0 outside, about +-2 pi inside, exactly pi on an edge.
  const float pi_single = static_cast<float>(std::numbers::pi);
  double sum = 0;
  for (size_t i = 0; i < last; ++i) {
    const double dx = Finite(pts[i].X - px);
    const double dy = Finite(pts[i].Y - py);
    const double theta = Atan2Sng(dy, dx);
    const double ex = Finite(pts[i + 1].X - px);
    const double ey = Finite(pts[i + 1].Y - py);
    const double ct = std::cos(theta);
    const double st = std::sin(theta);
    // The next vertex is turned by -theta, which puts the current one on +X, so phi is the signed
    // turn between them. Seen from the centre of a square each turn is pi / 2, and the four add up
    // to 2 pi, code 4.
    const double u = Finite(ex * ct + ey * st);
    const double v = Finite(ey * ct - ex * st);
    const float phi = Atan2Sng(v, u);
    if (phi == pi_single) return 3;
    sum += phi;
  }
  // The turns are rounded to float, so an outside point may leave a small remainder instead of 0.
  // A sum between the two limits fits neither case and gives 0.
  if (std::fabs(sum) < 0.0001) return 1;
  if (std::fabs(sum) > std::numbers::pi) return 4;
  return 0;
}

}  // namespace mdv::drawing
