#pragma once
// Private to the terrain library: robust plan predicates for the triangulator's own
// bookkeeping (point location, tiling checks).
// The library's own arithmetic (circles, slopes, the angle sums of polygon codes)
// never goes through these: they only decide questions whose answer must not depend
// on rounding, such as a point lying on a polygon's side.

#include <bit>
#include <cmath>
#include <cstdint>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

// Where d lies against the circle through a, b, c, a counterclockwise turn: +1 inside,
// -1 outside, 0 on it (the signs swap for a clockwise turn). Exact for any finite
// doubles.
int InCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
             double dy);

// The exact sign of the turn, for the calls the filter below leaves undecided.
int Orient2dExact(double ax, double ay, double bx, double by, double cx, double cy);

// The exact signs by expansions alone, whatever the doubles could have told.
int Orient2dByExpansions(double ax, double ay, double bx, double by, double cx, double cy);
int InCircleByExpansions(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                         double dy);

// Whether s, a - b in doubles, is the exact difference: the rounding error shows in the
// subtraction back from the larger of the two, which is itself exact (Dekker).
inline bool ExactDifference(double a, double b, double s) { return s - a == -b && s + b == a; }

// Whether finite values are whole multiples of one power of two, each less than 2^kBits
// of it: then a polynomial in them whose every step stays under 2^53 of that unit's
// power is evaluated exactly in doubles. The unit is set by the largest; its powers
// stay well inside the doubles' range.
template <int kBits, size_t N>
inline bool OnOneSmallScale(const double (&v)[N]) {
  double top = 0;
  for (const double x : v) top = std::fabs(x) > top ? std::fabs(x) : top;
  if (top == 0) return true;
  const int e = static_cast<int>(std::bit_cast<std::uint64_t>(top) >> 52) - 1023;  // top < 2^(e + 1)
  if (e < -200 || e > 200) return false;
  const double per_unit = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + kBits - 1 - e) << 52);
  bool whole = true;
  for (const double x : v) {
    const double t = x * per_unit;  // |t| < 2^kBits
    whole &= t == static_cast<double>(static_cast<std::int32_t>(t));
  }
  return whole;
}

// Sign of the turn a -> b -> c: +1 counterclockwise (c left of a-b), -1 clockwise,
// 0 collinear. Exact for any finite doubles: a floating-point filter answers almost
// every call inline, an exact expansion sum the rest.
inline int Orient2d(double ax, double ay, double bx, double by, double cx, double cy) {
  const double left = (ax - cx) * (by - cy);
  const double right = (ay - cy) * (bx - cx);
  const double det = left - right;
  // Shewchuk's bound for this evaluation order.
  const double bound = 3.3306690738754716e-16 * (std::fabs(left) + std::fabs(right));
  if (det > bound) return 1;
  if (-det > bound) return -1;
  return Orient2dExact(ax, ay, bx, by, cx, cy);
}

// Orient2d of three plan points.
inline int PlanTurn(const PlanPoint& a, const PlanPoint& b, const PlanPoint& c) {
  return Orient2d(a.X, a.Y, b.X, b.Y, c.X, c.Y);
}

// Whether the circle determinant of InCircleFiltered, from the differences adx = ax -
// dx ... cdy = cy - dy in doubles, is exact: the differences exact and on one scale of
// at most 2^12 units (a grid's squares, each a tie), every product and sum then a
// whole number of units^4 under 2^52.
inline bool CircleDeterminantIsExact(double ax, double ay, double bx, double by, double cx, double cy,
                                     double dx, double dy, double adx, double ady, double bdx, double bdy,
                                     double cdx, double cdy) {
  const double d[6] = {adx, ady, bdx, bdy, cdx, cdy};
  return (ExactDifference(ax, dx, adx) & ExactDifference(ay, dy, ady) & ExactDifference(bx, dx, bdx) &
          ExactDifference(by, dy, bdy) & ExactDifference(cx, dx, cdx) & ExactDifference(cy, dy, cdy)) &&
         OnOneSmallScale<12>(d);
}

// InCircle with a floating-point filter first (the classic adaptive test's first
// bound), which answers nearly every call inline.
inline int InCircleFiltered(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                            double dy) {
  const double adx = ax - dx, ady = ay - dy;
  const double bdx = bx - dx, bdy = by - dy;
  const double cdx = cx - dx, cdy = cy - dy;
  const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
  const double cdxady = cdx * ady, adxcdy = adx * cdy;
  const double adxbdy = adx * bdy, bdxady = bdx * ady;
  const double alift = adx * adx + ady * ady;
  const double blift = bdx * bdx + bdy * bdy;
  const double clift = cdx * cdx + cdy * cdy;
  const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
  const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                           (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                           (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
  const double bound = 1.1102230246251577e-15 * permanent;
  if (det > bound) return 1;
  if (-det > bound) return -1;
  if (CircleDeterminantIsExact(ax, ay, bx, by, cx, cy, dx, dy, adx, ady, bdx, bdy, cdx, cdy)) {
    return (det > 0) - (det < 0);
  }
  return InCircle(ax, ay, bx, by, cx, cy, dx, dy);
}

// Whether p lies strictly inside the circle through a, b and c, exact (false when a,
// b and c are collinear).
inline bool StrictlyInCircle(double ax, double ay, double bx, double by, double cx, double cy,
                             double px, double py) {
  const int turn = Orient2d(ax, ay, bx, by, cx, cy);
  return turn != 0 && InCircle(ax, ay, bx, by, cx, cy, px, py) == turn;
}

}  // namespace mdv::terrain
