#pragma once
// Private to the terrain library: robust plan predicates for the triangulator's own
// bookkeeping (point location, tiling checks).
// The library's own arithmetic (circles, slopes, the angle sums of polygon codes)
// never goes through these: they only decide questions whose answer must not depend
// on rounding, such as a point lying on a polygon's side.

#include <cmath>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

// Where d lies against the circle through a, b, c, a counterclockwise turn: +1 inside,
// -1 outside, 0 on it (the signs swap for a clockwise turn). Exact for any finite
// doubles.
int InCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
             double dy);

// The exact sign of the turn, for the calls the filter below leaves undecided.
int Orient2dExact(double ax, double ay, double bx, double by, double cx, double cy);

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
