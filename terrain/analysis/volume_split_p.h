#pragma once
// Private to the terrain library: the two sides of a linear difference over one plan
// triangle, for the volume measures that book a triangle to cut and to fill.

#include <cmath>

namespace mdv::terrain {

// Adds to `above` the integral of max(d, 0) and to `below` the integral of max(-d, 0)
// over a plan triangle of area `area`, where d is linear with the corner values d0,
// d1, d2 (so the zero line, when it crosses, cuts off one corner). Both sides are
// worked out from positive terms alone, so neither is a difference of the other and
// the net.
inline void SplitLinearVolume(double area, double d0, double d1, double d2, double& above,
                              double& below) {
  const double d[3] = {d0, d1, d2};
  int pos = 0, neg = 0;
  for (const double v : d) {
    pos += v > 0;
    neg += v < 0;
  }
  if (neg == 0) {
    above += area * (d0 + d1 + d2) / 3;
    return;
  }
  if (pos == 0) {
    below += area * -(d0 + d1 + d2) / 3;
    return;
  }
  // The corner alone on its side: the one positive corner, else the one negative.
  int lone = 0;
  if (pos == 1) {
    while (!(d[lone] > 0)) ++lone;
  } else {
    while (!(d[lone] < 0)) ++lone;
  }
  const double s = d[lone] > 0 ? 1.0 : -1.0;
  const double a = s * d[lone];                 // > 0
  const double b = -s * d[(lone + 1) % 3];      // >= 0
  const double c = -s * d[(lone + 2) % 3];      // >= 0
  // The zero line meets the lone corner's sides at fractions t1 and t2 from it: the
  // corner's triangle has area t1 t2 A; the rest splits into (cut1, B, C), of area
  // (1 - t1) A, and (cut1, C, cut2), of area t1 (1 - t2) A.
  const double t1 = a / (a + b), t2 = a / (a + c);
  const double corner = area * t1 * t2 * a / 3;
  const double rest = area * ((1 - t1) * (b + c) + t1 * (1 - t2) * c) / 3;
  if (s > 0) {
    above += corner;
    below += rest;
  } else {
    below += corner;
    above += rest;
  }
}

// Plan area of the triangle, worked out relative to its first corner so that survey
// coordinates keep their precision.
inline double PlanAreaRelative(double x1, double y1, double x2, double y2, double x3, double y3) {
  return std::abs((x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1)) * 0.5;
}

}  // namespace mdv::terrain
