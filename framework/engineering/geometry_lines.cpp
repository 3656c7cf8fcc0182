// Geometry: distances, the position of a point against a line, perpendicular feet and
// the three line forms with their intersections.
#include <algorithm>
#include <cmath>

#include "base/numbers.h"
#include "framework/engineering/arithmetic_p.h"
#include "framework/engineering/geometry.h"

namespace mdv::framework {

using arith::Fin;
using arith::Quot;
using arith::Root;

std::int16_t Geometry::PntOnLine(double Px, double Py, double qx, double qy, double tx,
                                 double Ty) {
  // Infinity-norm closeness: |cross| is the distance from the line times |PQ|.
  const double cross = std::fabs((tx - Px) * (qy - Py) - (qx - Px) * (Ty - Py));
  if (!std::isfinite(cross)) throw base::Error(base::kErrInvalidCall);
  if (cross >= std::max(std::fabs(qx - Px), std::fabs(qy - Py))) return 0;
  if ((qx < Px && Px < tx) || (qy < Py && Py < Ty) || (tx < Px && Px < qx) ||
      (Ty < Py && Py < qy)) {
    return 1;
  }
  if ((Px < qx && qx < tx) || (Py < qy && qy < Ty) || (tx < qx && qx < Px) ||
      (Ty < qy && qy < Py)) {
    return 3;
  }
  return 2;
}

Coord Geometry::CalcPerpend(double Xm1, double Ym1, double xm2, double ym2, double xp,
                            double yp) {
  Coord r;
  const double L = Dist(Xm1, Ym1, xm2, ym2);
  if (L == 0) return r;
  const double dist = std::fabs(Fin(((xm2 - xp) * Ym1 + (xp - Xm1) * ym2 + (Xm1 - xm2) * yp) / L));
  if (dist < 0.01) {
    r.x = xp;
    r.Y = yp;
    return r;
  }
  // From here a failing step leaves its value at 0 and the next one runs.
  auto leg = [&](double ax, double ay) {
    const double ex = ax - xp, ey = ay - yp;
    const double d = std::sqrt(ex * ex + ey * ey);  // as Dist computes L
    const double radicand = d * d - dist * dist;
    return radicand > 0 && std::isfinite(radicand) ? std::sqrt(radicand) : 0.0;
  };
  const double T1 = leg(Xm1, Ym1);
  if (T1 < 0.01) {
    r.x = Xm1;
    r.Y = Ym1;
    return r;
  }
  const double T2 = leg(xm2, ym2);
  if (T2 < 0.01) {
    r.x = xm2;
    r.Y = ym2;
    return r;
  }
  const double t = (L > T1 && L > T2) ? T1 / L : T1 / (T1 - T2);
  r.x = Xm1 + (xm2 - Xm1) * t;
  r.Y = Ym1 + (ym2 - Ym1) * t;
  return r;
}

double Geometry::Dist(double x1, double y1, double x2, double y2) {
  const double dx = x1 - x2, dy = y1 - y2;
  return Root(Fin(dx * dx + dy * dy));
}

double Geometry::dist3(double x1, double y1, double Z1, double x2, double y2, double Z2) {
  const double dx = x1 - x2, dy = y1 - y2, dz = Z1 - Z2;
  return Root(Fin(dx * dx + dy * dy + dz * dz));
}

float Geometry::Distanza_Single(float x1c, float y1c, float x2c, float y2c) {
  return base::CSng(Dist(x1c, y1c, x2c, y2c));
}

std::int16_t Geometry::Distanza_Int(std::int16_t x1c, std::int16_t y1c, std::int16_t x2c,
                                    std::int16_t y2c) {
  auto diff = [](int a, int b) {
    const int d = a - b;
    if (d < -32768 || d > 32767) throw base::Error(base::kErrOverflow);
    return static_cast<double>(d);
  };
  const double dy = diff(y1c, y2c);
  const double dx = diff(x1c, x2c);
  return base::CInt(std::sqrt(dx * dx + dy * dy));
}

double Geometry::LINE_DISTANCE(const Coord& p, double x1, double y1, double x2, double y2) {
  if (x1 == x2) return Fin(std::fabs(x1 - p.x));
  if (y1 == y2) return Fin(std::fabs(y1 - p.Y));
  // Relative to (x1, y1), the same expression without products of survey coordinates.
  const double dx = x2 - x1, dy = y2 - y1;
  return Quot(std::fabs(dy * (p.x - x1) - (p.Y - y1) * dx), Root(Fin(dy * dy + dx * dx)));
}

double Geometry::Get_x(double Ax, double Ay, double bx, double By, double dy) {
  double a = Ax - bx, b = Ay - By;
  const double c = bx - Ax;
  if (a == 0) a = 1;
  if (b == 0) b = 1;
  const double x0 = Fin(bx + Fin(By * c) / b);
  return Fin(x0 + Fin(dy * a) / b);
}

double Geometry::GetX_Extend(double Ax, double Ay, double bx, double By, double BC) {
  const double m = Quot(Ay - By, Ax - bx);
  const double q = Fin(By - m * bx);
  const double a = Fin(1 + m * m);
  const double Bq = Fin(2 * m * q - 2 * bx - 2 * By * m);
  const double Cq = Fin(bx * bx + By * By - 2 * By * q + q * q - BC * BC);
  const double root = Root(Fin(Bq * Bq - 4 * a * Cq));
  return Ax <= bx ? Quot(-Bq + root, 2 * a) : Quot(-Bq - root, 2 * a);
}

double Geometry::Get_y(double Ax, double Ay, double bx, double By, double dx) {
  // Arithmetic errors are ignored here: each step keeps its IEEE value.
  const double d = Ax - bx;
  const double y0 = (By - Ay) * bx / d + By;
  const double m = (Ay - By) / d;
  return m * dx + y0;
}

void Geometry::Coefficenti(double x1, double y1, double x2, double y2, double& CA, double& Cb,
                           double& CC) {
  if (x1 != x2 && y1 != y2) {
    const double x0 = Get_x(x1, y1, x2, y2, 0);
    const double y0 = Get_y(x1, y1, x2, y2, 0);
    if (x0 != 0 && y0 != 0 && std::isfinite(x0) && std::isfinite(y0)) {
      CA = -y0;
      Cb = -x0;
      CC = Fin(Cb * CA);
      return;
    }
  }
  // The intercept form gave (0, 0, 0) for a line through the origin and no line at
  // all for one parallel to an axis: those take the two-point form.
  CA = Fin(y1 - y2);
  Cb = Fin(x2 - x1);
  CC = Fin(x1 * y2 - x2 * y1);
}

std::int16_t Geometry::Intersez(double x11, double y11, double x21, double y21, double x12,
                                double y12, double x22, double y22, double& Rx, double& Ry) {
  // Worked relative to the first point, the lines by their two points: the intercepts
  // of lines far from the origin are products of survey coordinates, and those of a
  // line through the first point are lost to rounding. It is the same line, so the
  // same crossing; the crossing found is moved back.
  const double ox = x11, oy = y11;
  x11 = 0, y11 = 0, x21 -= ox, y21 -= oy, x12 -= ox, y12 -= oy, x22 -= ox, y22 -= oy;
  const double CA1 = Fin(y11 - y21), Cb1 = Fin(x21 - x11), CC1 = Fin(x11 * y21 - x21 * y11);
  const double CA2 = Fin(y12 - y22), Cb2 = Fin(x22 - x12), CC2 = Fin(x12 * y22 - x22 * y12);
  Rx = 0;
  Ry = 0;
  const double den = Fin(CA1 * Cb2 - CA2 * Cb1);
  if (den == 0) return 0;
  Rx = Quot(CC2 * Cb1 - CC1 * Cb2, den);
  Ry = Quot(CA2 * CC1 - CA1 * CC2, den);
  // Only the y extents are tested. A vertical segment has no y at an abscissa: its
  // crossing's own y is tested instead.
  auto within = [&](double xa, double ya, double xb, double yb) {
    const double y = xa == xb ? Ry : Get_y(xa, ya, xb, yb, Rx);
    return std::min(ya, yb) <= y && y <= std::max(ya, yb);
  };
  const bool crossed = within(x11, y11, x21, y21) && within(x12, y12, x22, y22);
  Rx = Fin(Rx + ox);
  Ry = Fin(Ry + oy);
  return crossed ? -1 : 0;
}

double Geometry::Ipotenusa(double, double, double) { return 0; }

bool Geometry::LINE_INTERSECTION(double x1, double y1, double x2, double y2, double X3,
                                 double Y3, double X4, double Y4, double& Xi, double& Yi) {
  if (x1 == x2) {
    if (X3 == X4) return true;
    const double xi = x1;
    const double yi = Fin(Quot((Y4 - Y3) * (xi - X3), X4 - X3) + Y3);
    Xi = xi;
    Yi = yi;
    return false;
  }
  if (X3 == X4) {
    const double xi = X3;
    const double yi = Fin(Quot((y2 - y1) * (xi - x1), x2 - x1) + y1);
    Xi = xi;
    Yi = yi;
    return false;
  }
  const double m1 = Quot(y2 - y1, x2 - x1);
  const double b1 = Fin(y1 - m1 * x1);
  const double m2 = Quot(Y4 - Y3, X4 - X3);
  const double b2 = Fin(Y3 - m2 * X3);
  if (m1 == m2) return true;
  const double xi = Quot(b2 - b1, m1 - m2);
  Xi = xi;
  Yi = Fin(xi * m1 + b1);
  return false;
}

bool Geometry::SEGMENT_INTERSECT(double x1, double y1, double x2, double y2, double X3,
                                 double Y3, double X4, double Y4) {
  // Which side of each segment's line the other's ends lie on, as the straddle tests
  // of stored results compute it.
  const double s3 = (Y3 - y1) * (x2 - x1) - (X3 - x1) * (y2 - y1);
  const double s4 = (Y4 - y1) * (x2 - x1) - (X4 - x1) * (y2 - y1);
  const double t1 = (y1 - Y3) * (X4 - X3) - (x1 - X3) * (Y4 - Y3);
  const double t2 = (y2 - Y3) * (X4 - X3) - (x2 - X3) * (Y4 - Y3);
  if (std::isnan(s3) || std::isnan(s4) || std::isnan(t1) || std::isnan(t2)) {
    throw base::Error(base::kErrInvalidCall);
  }
  if (s3 == 0 && s4 == 0 && t1 == 0 && t2 == 0) {
    // Collinear (or a segment of no length): they meet when their extents overlap on
    // both axes. Two vertical or two horizontal segments are not taken as apart,
    // nor two collinear oblique ones as meeting whether they overlap or not.
    return std::max(std::min(x1, x2), std::min(X3, X4)) <= std::min(std::max(x1, x2), std::max(X3, X4)) &&
           std::max(std::min(y1, y2), std::min(Y3, Y4)) <= std::min(std::max(y1, y2), std::max(Y3, Y4));
  }
  const bool test1 = (s4 <= 0 && s3 >= 0) || (s4 >= 0 && s3 <= 0);
  const bool test2 = (t2 <= 0 && t1 >= 0) || (t2 >= 0 && t1 <= 0);
  return test1 && test2;
}

void Geometry::Intersezionirette(float Ax, float Ay, float bx, float By, float Cx, float Cy,
                                 float dx, float dy, float& Px, float& Py, float& R, float& S) {
  const double ax = Ax, ay = Ay, Bx = bx, by = By, cx = Cx, cy = Cy, Dx = dx, Dy = dy;
  R = -1;
  S = -1;
  const float den = base::CSng((Dy - cy) * (Bx - ax) - (by - ay) * (Dx - cx));
  if (den == 0) return;
  const float r = base::CSng(Quot((ay - cy) * (Dx - cx) - (ax - cx) * (Dy - cy), den));
  const float s = base::CSng(Quot((ay - cy) * (Bx - ax) - (ax - cx) * (by - ay), den));
  R = r;
  S = s;
  Px = base::CSng((Bx - ax) * static_cast<double>(r) + ax);
  Py = base::CSng((by - ay) * static_cast<double>(r) + ay);
}

}  // namespace mdv::framework
