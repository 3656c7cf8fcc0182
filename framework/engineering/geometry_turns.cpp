// Geometry: which way three points turn, and angles between directions.
#include <cmath>

#include "base/error.h"
#include "base/numbers.h"
#include "framework/engineering/arithmetic_p.h"
#include "framework/engineering/geometry.h"

namespace mdv::framework {

using arith::Fin;

// The cross product u x v, whose sign gives the turn. (10,0) and (0,5) return 50, while (10,0) and
// (0,50) make 500 and return 1, so the size of the result means nothing.
std::int32_t Geometry::Orientation(double u1, double U2, double v1, double v2) {
  // Only u is rounded before the products; large turns are reported as +-1.
  const double cu1 = base::CLng(u1), cu2 = base::CLng(U2);
  const std::int32_t o = base::CLng(cu1 * v2 - cu2 * v1);
  if (o < -250) return -1;
  if (o > 250) return 1;
  return o;
}

// Turn at Pnr from Qnr towards Rnr, with indices from 0. An error while rounding gives 0, the same
// answer as collinear points.
std::int32_t Geometry::orienta(std::span<const Coord> v, std::int16_t Pnr, std::int16_t Qnr,
                               std::int16_t Rnr) {
  auto in = [&](int i) { return i >= 0 && static_cast<size_t>(i) < v.size(); };
  auto at = [&](int i) -> const Coord& { return v[static_cast<size_t>(i)]; };
  // A difference that names a missing point counts as 0.
  auto diff = [&](int a, int b, bool x) {
    if (!in(a) || !in(b)) return 0.0;
    return x ? at(a).x - at(b).x : at(a).Y - at(b).Y;
  };
  try {
    return Orientation(diff(Qnr, Pnr, true), diff(Qnr, Pnr, false), diff(Rnr, Pnr, true),
                       diff(Rnr, Pnr, false));
  } catch (const base::Error&) {
    return 0;
  }
}

// Direction from the first point to the second in degrees, counterclockwise from the x axis. It is
// not wrapped to 0..360: the step (-1,1) gives a = -45 + 360 = 315 and returns -225.
double Geometry::cAngle2(double xOne, double yOne, double x, double Y) {
  if (xOne == x && yOne == Y) return 0;
  const double dx = Fin(x - xOne), dy = Fin(Y - yOne);
  const double r = arith::Root(Fin(dx * dx + dy * dy));
  const double s = dx / r;
  // At +-1 the arctangent form would divide by 0.
  double a = std::fabs(s) == 1 ? 90 * s
                               : std::atan(s / std::sqrt(1 - s * s)) * (180 / kGeometryPi);
  if (dy >= 0 && dx < 0) a += 360;
  if (dy < 0) a = 180 - a;
  return 90 - a;
}

float Geometry::CAngolo(const Coord& p1, Coord& p2, const Coord& P3) {
  // This shift reaches the caller's p2, which is passed by reference.
  if (p1.Y == p2.Y) p2.Y = Fin(p2.Y + 0.01);
  const double A = Dist(p1.x, p1.Y, p2.x, p2.Y);
  const double B = Dist(p1.x, p1.Y, P3.x, P3.Y);
  const double C = Dist(P3.x, P3.Y, p2.x, p2.Y);
  if (C == 0 || A == 0 || B == 0) return 0;
  const double s = (C + A + B) * 0.5;
  if (s < B || s < C || s < A) return 0;
  // From here a failing step is skipped: p1 on the segment p2-P3 (s = C) keeps 0.
  float g = 0;
  // Half-angle formula for the angle at p1, opposite side C. Sides A = 3, B = 4, C = 5 give s = 6
  // and t = 1, hence 100 grads.
  const double t = (s - A) * (s - B) / s / (s - C);
  if (std::isfinite(t) && t >= 0) {
    const double grads = 2 * std::atan(std::sqrt(t)) * 63.6619772367582;
    if (std::isfinite(grads)) g = static_cast<float>(grads);
  }
  const float a = An360(g);
  if (a == 0) return 0;
  Coord corner;
  corner.x = p2.x;
  corner.Y = p1.Y;
  const float theta = CalcolaAngolo(p1, p2, corner);
  double qy = p1.Y;
  if (theta != 0) {
    const Coord q = Ruota(cSub(P3, p1), -theta);
    qy = q.Y + p1.Y;
  }
  // The side lengths cannot tell an angle from its reflex, so the side on which the turned P3
  // falls decides: 90 becomes 270 when it is below p1.
  return qy < p1.Y ? base::CSng(360.0 - a) : a;
}

}  // namespace mdv::framework
