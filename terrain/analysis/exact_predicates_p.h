#pragma once
// Private to the terrain library: robust plan predicates for the triangulator's own
// bookkeeping (point location, tiling checks). The specified arithmetic (circles,
// slopes, polygon codes) never goes through these: they only decide questions whose
// answer must not depend on rounding.

#include <cmath>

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

}  // namespace mdv::terrain
