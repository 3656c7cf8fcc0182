// Geometry: the circle through three points, the inscribed circle, circle and line
// crossings, circle measures.
#include <cmath>

#include "base/error.h"
#include "framework/engineering/arithmetic_p.h"
#include "framework/engineering/geometry.h"

namespace mdv::framework {

using arith::Fin;
using arith::Quot;

// Crosses the perpendicular bisectors of sides 1-2 and 2-3 to find the centre, and returns whether
// (xp, yp) is inside or on the circle. For (0, 0), (2, 0), (2, 2) the centre is (1, 1) and the
// squared radius 2.
bool Geometry::CircumCircle(double xp, double yp, double x1, double y1, double x2, double y2,
                            double X3, double Y3, double& xc, double& yc, double& R) {
  constexpr double eps = 0.0000001;
  // With all three points level there is no circle, and xc, yc and R are left untouched. The
  // dispatch table repeats this test, so the two must change together.
  if (std::fabs(y1 - y2) < eps && std::fabs(y2 - Y3) < eps) return false;
  double cx = 0, cy = 0;
  // A level side has a vertical bisector with no slope, so cx is read directly from that side's
  // midpoint and the other bisector gives cy.
  if (std::fabs(y2 - y1) < eps) {
    const double m2 = -Quot(X3 - x2, Y3 - y2);
    const double mx2 = (x2 + X3) / 2, my2 = (y2 + Y3) / 2;
    cx = (x2 + x1) / 2;
    cy = Fin(m2 * (cx - mx2) + my2);
  } else if (std::fabs(Y3 - y2) < eps) {
    const double m1 = -Quot(x2 - x1, y2 - y1);
    const double mx1 = (x1 + x2) / 2, my1 = (y1 + y2) / 2;
    cx = (X3 + x2) / 2;
    cy = Fin(m1 * (cx - mx1) + my1);
  } else {
    const double m1 = -Quot(x2 - x1, y2 - y1);
    const double m2 = -Quot(X3 - x2, Y3 - y2);
    const double mx1 = (x1 + x2) / 2, my1 = (y1 + y2) / 2;
    const double mx2 = (x2 + X3) / 2, my2 = (y2 + Y3) / 2;
    cx = Quot(m1 * mx1 - m2 * mx2 + my2 - my1, m1 - m2);
    cy = Fin(m1 * (cx - mx1) + my1);
  }
  const double rsqr = Fin((x2 - cx) * (x2 - cx) + (y2 - cy) * (y2 - cy));
  xc = cx;
  yc = cy;
  R = std::sqrt(rsqr);
  return (xp - cx) * (xp - cx) + (yp - cy) * (yp - cy) <= rsqr;
}

void Geometry::CircleInTriangle(const Coord& p1, const Coord& p2, const Coord& P3, Coord& Pc,
                                double& R, Coord& Q1, Coord& Q2, Coord& Q3) {
  const double dAB = Dist(p1.x, p1.Y, p2.x, p2.Y);
  const double dAC = Dist(p1.x, p1.Y, P3.x, P3.Y);
  // RedimLine takes its points by reference, so it works on copies. The change dAB - dAC is the
  // one that makes side p1-P3 as long as p1-p2; the midpoint of the base of that isosceles
  // triangle then lies on the bisector at p1. The same is done at P3.
  Coord from = p1, c_moved = P3;
  RedimLine(from, c_moved, dAB - dAC, 1);
  const Coord M1 = MidLine(p2, c_moved);
  const double dBC = Dist(p2.x, p2.Y, P3.x, P3.Y);
  Coord from3 = P3, a_moved = p1;
  RedimLine(from3, a_moved, dBC - dAC, 1);
  const Coord M2 = MidLine(p2, a_moved);
  LINE_INTERSECTION(p1.x, p1.Y, M1.x, M1.Y, P3.x, P3.Y, M2.x, M2.Y, Pc.x, Pc.Y);
  Q1 = CalcPerpend(p1.x, p1.Y, p2.x, p2.Y, Pc.x, Pc.Y);
  Q2 = CalcPerpend(p2.x, p2.Y, P3.x, P3.Y, Pc.x, Pc.Y);
  Q3 = CalcPerpend(P3.x, P3.Y, p1.x, p1.Y, Pc.x, Pc.Y);
  // The inscribed circle touches all three sides, so the distance to any one foot would serve as
  // the radius.
  R = Dist(Pc.x, Pc.Y, Q1.x, Q1.Y);
}

std::int16_t Geometry::InterCerchioRetta(const Coord& Centro, double Rag, const Coord& p1,
                                         const Coord& p2, Coord& Int1, Coord& Int2) {
  // Worked relative to the centre (D = E = 0 there): the squares of survey coordinates
  // put the crossings metres off. They are moved back at the end.
  const double ox = Centro.x, oy = Centro.Y;
  double a = 0, b = 0, c = 0;
  Coefficenti(p1.x - ox, p1.Y - oy, p2.x - ox, p2.Y - oy, a, b, c);
  double D = 0, E = 0;
  const double F = Fin(-(Rag * Rag));
  // The second coordinate is found by dividing by b, so for a vertical line the axes trade places
  // here and are put back when the results are stored.
  const bool exchanged = b == 0;
  if (exchanged) {
    b = a;
    a = 0;
    std::swap(D, E);
  }
  const double A = Fin(a * a + b * b);
  const double B = Fin(D * b * b + 2 * a * c - a * b * E);
  const double C = Fin(b * b * F + c * c - c * b * E);
  if (A == 0) throw base::Error(base::kErrDivisionByZero);  // the two points coincide
  const double delta = Fin(B * B - 4 * A * C);
  // No crossing leaves Int1 and Int2 as they were. A tangent returns 1 but still fills both with
  // the same point.
  if (delta < 0) return 0;
  const double root = std::sqrt(delta);
  // The line is treated as endless, so crossings may lie beyond p1 and p2. For radius 5 about the
  // origin and the line y = 3, u is 4 and -4, and w is 3 for both.
  const double u1 = Quot(-B + root, 2 * A), u2 = Quot(-B - root, 2 * A);
  const double w1 = Quot(-a * u1 - c, b), w2 = Quot(-a * u2 - c, b);
  Int1.x = Fin((exchanged ? w1 : u1) + ox);
  Int1.Y = Fin((exchanged ? u1 : w1) + oy);
  Int2.x = Fin((exchanged ? w2 : u2) + ox);
  Int2.Y = Fin((exchanged ? u2 : w2) + oy);
  return (w1 == w2 && u1 == u2) ? 1 : 2;
}

double Geometry::CircleArea(float R) {
  return Fin(static_cast<double>(R) * R * kGeometryPi);
}

// The centre coordinates take no part in the result.
double Geometry::CircleCirconferenza(double, double, float R) {
  return Fin(static_cast<double>(R) * 6.28318530717958);
}

}  // namespace mdv::framework
