#pragma once
// Private to the terrain library: robust plan predicates for the triangulator's own
// bookkeeping (point location, tiling checks) and for the sweep's super-triangle.
// The library's own arithmetic (circles, slopes, the angle sums of polygon codes)
// never goes through these: they only decide questions whose answer must not depend
// on rounding, such as a point lying on a polygon's side.

#include <cfloat>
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

// The exact sign of cx (x1 - x0) + cy (y1 - y0), for the calls the filter below
// leaves undecided.
int LinearSignExact(int cx, double x1, double x0, int cy, double y1, double y0);

// Sign of cx (x1 - x0) + cy (y1 - y0) for small integer weights (|c| <= 3), exact.
inline int LinearSign(int cx, double x1, double x0, int cy, double y1, double y0) {
  const double a = cx * (x1 - x0), b = cy * (y1 - y0);
  const double s = a + b;
  // Three roundings at most per term and one for the sum.
  const double bound = 2 * DBL_EPSILON * (std::fabs(a) + std::fabs(b));
  if (s > bound) return 1;
  if (-s > bound) return -1;
  return LinearSignExact(cx, x1, x0, cy, y1, y0);
}

// The super-triangle's corners are points at infinity, so that no circle through
// three points reaches one and the triangulation covers the points' convex hull.
// Corner k (0 lower left, 1 top, 2 lower right) stands at t d_k + u e_k with
//   d = (-1, -1), (0, 1), (1, -1) and e = (1, -1), (1, 0), (1, 1) (e_k across d_k),
// in the limit t >> u^2 >> the coordinates. Each answer below is the sign that the
// finite configuration gives for all large enough t and u, so together they describe
// one real point set: the sweep stays a Delaunay sweep, and every answer is exact.
struct InfiniteCorners {
  static constexpr int kDx[3] = {-1, 0, 1}, kDy[3] = {-1, 1, -1};
  static constexpr int kEx[3] = {1, 1, 1}, kEy[3] = {-1, 0, 1};
};

// Turn a -> b -> corner k for plan points a and b: the side of line a-b that
// direction d_k points to, or, for a line along d_k, the side e_k points to. 0 only
// when a = b.
inline int OrientToCorner(double ax, double ay, double bx, double by, int k) {
  using C = InfiniteCorners;
  const int s = LinearSign(C::kDy[k], bx, ax, -C::kDx[k], by, ay);
  return s != 0 ? s : LinearSign(C::kEy[k], bx, ax, -C::kEx[k], by, ay);
}

// Turn p -> corner j -> corner k (j != k), the same for every plan point p: the
// corners run clockwise in the order 0, 1, 2.
constexpr int OrientCorners(int j, int k) { return (j + 1) % 3 == k ? -1 : 1; }

// Whether p lies strictly inside the circle through a, b and corner k: the half-plane
// beyond line a-b on the corner's side, and the open segment a-b itself.
inline bool InCircleCorner(double ax, double ay, double bx, double by, int k, double px,
                           double py) {
  const int side = OrientToCorner(ax, ay, bx, by, k);
  const int turn = Orient2d(ax, ay, bx, by, px, py);
  if (turn != 0 || side == 0) return turn == side && side != 0;
  if (ax != bx) return ax < bx ? ax < px && px < bx : bx < px && px < ax;
  return ay < by ? ay < py && py < by : by < py && py < ay;
}

// Whether p lies strictly inside the circle through a and corners j and k: the
// half-plane beyond the line through a across the direction to that circle's far
// centre ((-3, 1), (3, 1), (0, -1) for the corner pairs 01, 12, 02); on that line,
// the points right of a (the second-order term).
inline bool InCircleCorners(double ax, double ay, int j, int k, double px, double py) {
  const int pair = j + k;  // 1, 3 or 2
  const int s = pair == 1   ? LinearSign(-3, px, ax, 1, py, ay)
                : pair == 3 ? LinearSign(3, px, ax, 1, py, ay)
                            : LinearSign(0, px, ax, -1, py, ay);
  return s != 0 ? s > 0 : px > ax;
}

}  // namespace mdv::terrain
