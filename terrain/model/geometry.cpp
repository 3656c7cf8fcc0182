#include "terrain/model/geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "base/error.h"
#include "base/numbers.h"
#include "platform/host.h"
#include "terrain/analysis/exact_predicates_p.h"

namespace mdv::terrain {

namespace {

// The gon factor 200 / pi and the gon-to-degree divisor, as the library stores them.
constexpr double kGonFactor = 63.6619772367582;
constexpr double kGonPerDegree = 1.11111111111111;
// The Single pi that one branch of ArcTan2 answers with.
constexpr float kSinglePi = 3.1415927f;

void CheckOneBased(std::size_t size, std::int32_t n) {
  if (n > 0 && static_cast<std::size_t>(n) >= size) throw base::Error(base::kErrSubscript);
}

// Angle at the vertex between the sides `adjacent1` and `adjacent2`, from the
// half-angle formula, in gon narrowed to Single as stored. s - opposite
// is 0 only when the vertex lies between the other two: the quotient is then +inf and
// the angle 200 gon.
float HalfAngleGon(double s, double adjacent1, double adjacent2, double opposite) {
  return static_cast<float>(
      2 * std::atan(std::sqrt((s - adjacent1) * (s - adjacent2) / s / (s - opposite))) *
      kGonFactor);
}

}  // namespace

// --- Point and number comparisons, distances and bounds -----------------------

bool PointsEqual(const TerrainPoint& P1, const TerrainPoint& P2, bool Use3D) {
  if (!(std::abs(P1.X - P2.X) < kGeomTolerance && std::abs(P1.Y - P2.Y) < kGeomTolerance)) {
    return false;
  }
  return !Use3D || std::abs(P1.Z - P2.Z) < kGeomTolerance;
}

bool PointsEqual3D(const TerrainPoint& P1, const TerrainPoint& P2) {
  return std::abs(P1.X - P2.X) < kGeomTolerance && std::abs(P1.Y - P2.Y) < kGeomTolerance &&
         std::abs(P1.Z - P2.Z) < kGeomTolerance;
}

bool PointsEqual2D(const TerrainPoint& P1, const TerrainPoint& P2) {
  return std::abs(P1.X - P2.X) <= kGeomTolerance && std::abs(P1.Y - P2.Y) <= kGeomTolerance;
}

bool SegmentEndsMatch(const TerrainPoint& P1, const TerrainPoint& P2, const TerrainPoint& P3,
                      const TerrainPoint& P4) {
  return PointsEqual(P1, P3, false) || PointsEqual(P2, P4, false);
}

double SafeDivide(double a, double b) { return b == 0 ? 0 : a / b; }

double MinDouble(double a, double b) { return a >= b ? b : a; }

double MaxDouble(double a, double b) { return a <= b ? b : a; }

double Distance2D(double x1, double y1, double x2, double y2) {
  return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

double Distance3D(double x1, double y1, double z1, double x2, double y2, double z2) {
  return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2) + (z1 - z2) * (z1 - z2));
}

double PointDistance2D(const TerrainPoint& P1, const TerrainPoint& P2) {
  return Distance2D(P1.X, P1.Y, P2.X, P2.Y);
}

double PointDistance3D(const TerrainPoint& P1, const TerrainPoint& P2) {
  return Distance3D(P1.X, P1.Y, P1.Z, P2.X, P2.Y, P2.Z);
}

double PointToLineDistance(double px, double py, double x1, double y1, double x2, double y2) {
  if (x1 == x2) return std::abs(x1 - px);
  if (y1 == y2) return std::abs(y1 - py);
  // Taken from the first end: products of whole survey coordinates (about 1e13) keep
  // only millimetres, so a crossing read off its own short segment.
  return std::abs((px - x1) * (y2 - y1) - (py - y1) * (x2 - x1)) /
         std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1));
}

SegmentFoot NearestOnSegment(double px, double py, double x1, double y1, double x2, double y2) {
  const double ex = px - x1, ey = py - y1, dx = x2 - x1, dy = y2 - y1;
  const double len2 = dx * dx + dy * dy;
  const double s = len2 > 0 ? std::clamp((ex * dx + ey * dy) / len2, 0.0, 1.0) : 0.0;
  return {s, ex - s * dx, ey - s * dy};
}

double PointToSegmentDistance(double px, double py, double x1, double y1, double x2, double y2) {
  const SegmentFoot f = NearestOnSegment(px, py, x1, y1, x2, y2);
  return std::hypot(f.dx, f.dy);
}

double SignedLineDistance(double px, double py, double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double len = std::hypot(dx, dy);
  return len > 0 ? (dx * (py - y1) - dy * (px - x1)) / len : std::nan("");
}

bool InTriangleBox(double x, double y, const TerrainPoint& P1, const TerrainPoint& P2,
                   const TerrainPoint& P3) {
  const double min_x = std::min({P1.X, P2.X, P3.X});
  const double max_x = std::max({P1.X, P2.X, P3.X});
  const double min_y = std::min({P1.Y, P2.Y, P3.Y});
  const double max_y = std::max({P1.Y, P2.Y, P3.Y});
  return min_x <= x && x <= max_x && min_y <= y && y <= max_y;
}

void ResetBounds(Extents& E) {
  E.Min = {1e30, 1e30, 1e30, 0};
  E.Max = {-1e30, -1e30, -1e30, 0};
}

// --- Angles and vectors ---------------------------------------------------------

double DegreesToRadians(float a) { return static_cast<double>(a) * kPi / 180; }

double GonToDegrees(float g) { return g == 0 ? 0 : static_cast<double>(g) / kGonPerDegree; }

double ArcTan2(double y, double x) {
  if (x == 0) {
    if (y > 0) return kPi / 2;
    if (y < 0) return -kPi / 2;
    return 0;
  }
  if (y == 0) return x > 0 ? 0 : static_cast<double>(kSinglePi);
  if (x > 0) return std::atan(y / x);
  return y > 0 ? std::atan(y / x) + kPi : std::atan(y / x) - kPi;
}

double SegmentAngle(double x1, double y1, double x2, double y2) {
  if (x1 == x2 && y1 == y2) return 0;
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double c = dx / std::sqrt(dx * dx + dy * dy);
  // Arcsine through the arctangent; the poles are set apart because the quotient
  // would divide by zero there.
  double a = std::abs(c) == 1 ? c * 90 : std::atan(c / std::sqrt(1 - c * c)) * 180 / kPi;
  if (dy >= 0) {
    if (dx < 0) a = a + 360;
  } else {
    a = 180 - a;
  }
  a = a - 90;
  if (a < 0) a = a + 360;
  return a;
}

float ThreePointAngle(const TerrainPoint& P1, const TerrainPoint& P2, const TerrainPoint& P3) {
  const double d12 = PointDistance2D(P1, P2);
  const double d13 = PointDistance2D(P1, P3);
  const double d23 = PointDistance2D(P2, P3);
  float A = 0;
  if (d12 != 0 && d13 != 0 && d23 != 0) {
    const double s = (d23 + d12 + d13) * 0.5;
    if (s < d13 || s < d23 || s < d12) return 0;
    A = HalfAngleGon(s, d12, d13, d23);
    A = static_cast<float>(GonToDegrees(A));
  }
  // Quadrant fix-ups on P1 and P2 only; with a zero side they alone decide.
  if (P1.X == P2.X) {
    if (P1.Y > P2.Y) {
      A = 270;
    } else if (P1.Y < P2.Y) {
      A = 90;
    }
  } else if (P1.Y == P2.Y) {
    if (P1.X > P2.X) {
      A = 180;
    } else if (P1.X < P2.X) {
      A = 0;
    }
  } else if (P1.X > P2.X && P1.Y < P2.Y) {
    A = 180.0f - A;
  } else if (P1.X > P2.X && P1.Y > P2.Y) {
    A = A + 180.0f;
  } else if (P1.X < P2.X && P1.Y > P2.Y) {
    A = 360.0f - A;
  }
  return A;
}

float VertexAngle(const TerrainPoint& P1, TerrainPoint& P2, const TerrainPoint& P3) {
  if (P1.Y == P2.Y) P2.Y = P2.Y + 0.01;
  const double d12 = PointDistance2D(P1, P2);
  const double d13 = PointDistance2D(P1, P3);
  const double d23 = PointDistance2D(P2, P3);
  if (d12 == 0 || d13 == 0 || d23 == 0) return 0;
  const double s = (d12 + d13 + d23) * 0.5;
  if (s < d12 || s < d13 || s < d23) return 0;
  const float A = static_cast<float>(GonToDegrees(HalfAngleGon(s, d12, d13, d23)));
  if (A == 0) return 0;

  const float B = ThreePointAngle(P1, P2, TerrainPoint{P2.X, P1.Y, 0, 0});
  if (B == 0) return A;
  const TerrainPoint rel{P3.X - P1.X, P3.Y - P1.Y, 0, 0};
  const TerrainPoint turned = RotatePoint2D(rel, -B);
  return turned.Y + P1.Y < P1.Y ? 360.0f - A : A;
}

std::int32_t TurnDirection(double ax, double ay, double bx, double by) {
  const double cross =
      static_cast<double>(base::CLng(ax)) * by - static_cast<double>(base::CLng(ay)) * bx;
  // Only the sign matters to callers: clamp before narrowing, so long vectors give
  // +-1 instead of an overflow. nearbyint rounds half to even like CLng.
  const double r = std::nearbyint(cross);
  if (r < -250) return -1;
  if (r > 250) return 1;
  return base::CLng(r);
}

TerrainPoint RotatePoint2D(const TerrainPoint& P, float angle) {
  if (angle == 0) return P;
  const double a = DegreesToRadians(angle);
  const double c = std::cos(a);
  const double s = std::sin(a);
  return TerrainPoint{P.X * c - P.Y * s, P.X * s + P.Y * c, 0, 0};
}

void TriangleUnitNormal(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                        double y3, double z3, double& nx, double& ny, double& nz) {
  const double dx1 = x2 - x1;
  const double dy1 = y2 - y1;
  const double dz1 = z2 - z1;
  const double dx2 = x3 - x1;
  const double dy2 = y3 - y1;
  const double dz2 = z3 - z1;
  nx = dy1 * dz2 - dz1 * dy2;
  ny = dz1 * dx2 - dx1 * dz2;
  nz = dx1 * dy2 - dy1 * dx2;
  const double k = SafeDivide(1, std::sqrt(nx * nx + ny * ny + nz * nz));
  nx = nx * k;
  ny = ny * k;
  nz = nz * k;
}

void LineStepIncrements(double x1, double y1, double x2, double y2, double& stepX, double& stepY,
                        double& n) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  n = (std::abs(dx) > std::abs(dy) ? std::abs(dx) : std::abs(dy)) + 1;
  stepX = dx / n;
  stepY = dy / n;
}

TerrainPoint SegmentMidPoint(const TerrainPoint& P1, const TerrainPoint& P2) {
  TerrainPoint m;
  if (P1.X == P2.X) {
    m.X = P2.X;
  } else {
    const double hi = std::max(P1.X, P2.X);
    const double lo = std::min(P1.X, P2.X);
    m.X = hi - (hi - lo) * 0.5;
  }
  if (P1.Y == P2.Y) {
    m.Y = P2.Y;
  } else {
    const double hi = std::max(P1.Y, P2.Y);
    const double lo = std::min(P1.Y, P2.Y);
    m.Y = hi - (hi - lo) * 0.5;
  }
  return m;
}

TerrainPoint ProjectPointOnLine(const TerrainPoint& A, const TerrainPoint& B,
                                const TerrainPoint& P) {
  if (A.X == B.X) return TerrainPoint{A.X, P.Y, 0, 0};
  if (A.Y == B.Y) return TerrainPoint{P.X, A.Y, 0, 0};
  // Turn P into the segment's frame, drop its offset and turn the foot back.
  const TerrainPoint dir{B.X - A.X, B.Y - A.Y, 0, 0};
  const float d = ThreePointAngle(TerrainPoint{}, dir, TerrainPoint{B.X - A.X, 0, 0, 0});
  const TerrainPoint q = RotatePoint2D(TerrainPoint{P.X - A.X, P.Y - A.Y, 0, 0}, -d);
  const TerrainPoint foot = RotatePoint2D(TerrainPoint{q.X, 0, 0, 0}, d);
  return TerrainPoint{foot.X + A.X, foot.Y + A.Y, 0, 0};
}

// --- Segment, line and polygon predicates ---------------------------------------

std::int16_t PointOnSegment(double x1, double y1, double x2, double y2, double px, double py) {
  // Loose collinearity first: |cross| is the distance from the line times the length.
  const double cross = (px - x1) * (y2 - y1) - (py - y1) * (x2 - x1);
  if (std::abs(cross) >= std::max(std::abs(x2 - x1), std::abs(y2 - y1))) return 0;
  if ((x2 < x1 && x1 < px) || (y2 < y1 && y1 < py) || (px < x1 && x1 < x2) ||
      (py < y1 && y1 < y2)) {
    return 1;
  }
  if ((x1 < x2 && x2 < px) || (y1 < y2 && y2 < py) || (px < x2 && x2 < x1) ||
      (py < y2 && y2 < y1)) {
    return 3;
  }
  return PointToLineDistance(px, py, x1, y1, x2, y2) < kGeomTolerance ? 2 : 0;
}

namespace {

// The ends (ax, ay) and (bx, by) lie on different sides of, or on, the line through
// (x1, y1) and (x2, y2). Axis-parallel lines compare ranges directly.
bool EndsStraddleLine(double x1, double y1, double x2, double y2, double ax, double ay, double bx,
                      double by) {
  if (x1 == x2) return std::min(ax, bx) <= x1 && x1 <= std::max(ax, bx);
  if (y1 == y2) return std::min(ay, by) <= y1 && y1 <= std::max(ay, by);
  const double ca = (x2 - x1) * (ay - y1) - (y2 - y1) * (ax - x1);
  const double cb = (x2 - x1) * (by - y1) - (y2 - y1) * (bx - x1);
  return (ca >= 0 && cb <= 0) || (ca <= 0 && cb >= 0);
}

// (x, y) lies on the segment a-b, decided exactly. Not finite: never.
bool OnSide(const PlanPoint& a, const PlanPoint& b, double x, double y) {
  if (!std::isfinite(a.X) || !std::isfinite(a.Y) || !std::isfinite(b.X) || !std::isfinite(b.Y)) {
    return false;
  }
  if (x < std::min(a.X, b.X) || x > std::max(a.X, b.X) || y < std::min(a.Y, b.Y) ||
      y > std::max(a.Y, b.Y)) {
    return false;
  }
  return Orient2d(a.X, a.Y, b.X, b.Y, x, y) == 0;
}

}  // namespace

bool SegmentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                       double y4) {
  return EndsStraddleLine(x1, y1, x2, y2, x3, y3, x4, y4) &&
         EndsStraddleLine(x3, y3, x4, y4, x1, y1, x2, y2);
}

bool IntersectLines(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                    double y4, double& xi, double& yi) {
  // Worked out from differences and a parameter along one line, not from slopes and
  // intercepts: the intercepts of lines at survey coordinates (millions of metres) lose
  // micrometres to rounding, the differences nothing.
  if (x1 == x2) {
    if (x3 == x4) return true;
    xi = x1;
    yi = y3 + (y4 - y3) * ((x1 - x3) / (x4 - x3));
    return false;
  }
  if (x3 == x4) {
    xi = x3;
    yi = y1 + (y2 - y1) * ((x3 - x1) / (x2 - x1));
    return false;
  }
  const double dx1 = x2 - x1, dy1 = y2 - y1, dx2 = x4 - x3, dy2 = y4 - y3;
  const double cross = dx1 * dy2 - dy1 * dx2;
  // Parallel within the rounding of the two directions (as equal slopes were): beyond
  // that, a crossing would be rounding alone.
  if (!(std::abs(cross) > 4 * DBL_EPSILON * (std::abs(dx1 * dy2) + std::abs(dy1 * dx2)))) return true;
  const double t = ((x3 - x1) * dy2 - (y3 - y1) * dx2) / cross;
  xi = x1 + t * dx1;
  yi = y1 + t * dy1;
  return false;
}

void PointInPolygon(std::span<const PlanPoint> Poly, std::int32_t n, double x, double y,
                    std::int16_t& Code) {
  if (n < 3) {
    Code = 0;
    return;
  }
  CheckOneBased(Poly.size(), n);
  for (std::int32_t i = 1; i <= n; ++i) {
    if (std::abs(x - Poly[i].X) < kGeomTolerance && std::abs(y - Poly[i].Y) < kGeomTolerance) {
      Code = 2;
      return;
    }
  }
  // Sum of the signed angles under which the edges are seen from (x, y).
  const bool exact = std::isfinite(x) && std::isfinite(y);
  double sum = 0;
  for (std::int32_t i = 1; i <= n - 1; ++i) {
    if (exact && OnSide(Poly[i], Poly[i + 1], x, y)) {
      Code = 3;
      return;
    }
    const double a = ArcTan2(Poly[i].Y - y, Poly[i].X - x);
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double ex = Poly[i + 1].X - x;
    const double ey = Poly[i + 1].Y - y;
    const double u = ex * c + ey * s;
    const double v = ey * c - ex * s;
    const double b = ArcTan2(v, u);
    // Half a turn of either sign: which one a point on or by a side gets is the
    // rounding's choice, not the side's.
    if (std::abs(std::abs(b) - kPi) < kGeomTolerance) {
      Code = 3;
      return;
    }
    sum = sum + b;
  }
  if (std::abs(sum) < kGeomTolerance) {
    Code = 1;
  } else if (std::abs(sum) > kPi) {
    Code = 4;
  }
}

// --- Utilities --------------------------------------------------------------------

bool EscPressed() { return platform::Host().EscKeyDown(); }

void PlanarTextureCoords(std::span<const TerrainPoint> Pts, std::int32_t n, const Extents& E,
                         std::span<TerrainPoint> Out) {
  if (n < 3) return;
  CheckOneBased(Pts.size(), n);
  CheckOneBased(Out.size(), n);
  Extents own;
  ResetBounds(own);
  for (std::int32_t i = 1; i <= n; ++i) ExtendBounds(own, Pts[i]);
  const double w = own.Max.X - own.Min.X;
  const double h = own.Max.Y - own.Min.Y;
  // A box without width (or height) leaves its factor at 0, as the failed division did.
  const double ex = E.Max.X - E.Min.X;
  const double ey = E.Max.Y - E.Min.Y;
  const double kx = ex == 0 ? 0 : 1 / ex;
  const double ky = ey == 0 ? 0 : 1 / ey;
  for (std::int32_t i = 1; i <= n; ++i) {
    const double dx = Pts[i].X - E.Min.X;
    const double dy = Pts[i].Y - E.Min.Y;
    const double u = (dx > 0 && w != 0) ? dx * kx : 0;
    double v = 0;
    if (h != 0) {
      if (w == 0) {
        v = dy * ky / h;
      } else if (dy > 0) {
        v = dy * ky;
      }
    }
    Out[i].X = u;
    Out[i].Y = v;
  }
}

std::string TempPath() { return platform::Host().TempFolder(); }

bool FileExistsOnDisk(const std::string& FileName) {
  if (FileName.empty()) return false;
  try {
    std::string name = FileName;
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::filesystem::path path(name);
    // Dot-files stand for the hidden entries a directory search did not report.
    const std::string leaf = path.filename().string();
    if (leaf.empty() || leaf.front() == '.') return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && !ec;
  } catch (...) {
    return false;
  }
}

}  // namespace mdv::terrain
