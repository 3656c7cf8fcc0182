// Geometry: arc tangents with their two conventions, rotation, degrees to radians,
// quadrant-exact sine and cosine, 2x2 products and the angle at a triangle corner.
#include <cmath>

#include "base/numbers.h"
#include "framework/engineering/arithmetic_p.h"
#include "framework/engineering/geometry.h"

namespace mdv::framework {

using arith::Fin;
using arith::Sgn;

// Gives the direction of (x, Y) in radians with the opposite sign to Atan2: for Y = 1 it returns
// -0.785 at x = 1 and -2.356 at x = -1, where Atan2 returns the positive values. The argument
// order is reversed as well.
float Geometry::Atn2(double x, double& Y) {
  // This changes the caller's variable, so callers pass a local copy or use the value before the
  // call.
  if (Y == 0) Y = 1e-9;
  // The short constant, halved at run time.
  const double half_pi = 3.141592 / 2;
  const double a = std::atan(std::fabs(x) / std::fabs(Y));
  return base::CSng(Fin((a * Sgn(x) - half_pi) * Sgn(Y)));
}

double Geometry::LineAngle(const Coord& p1, const Coord& p2) {
  double dy = p2.Y - p1.Y;
  return Atn2(p2.x - p1.x, dy);
}

void Geometry::LineAngleDistance(float P1_X, float P1_Y, float P2_X, float P2_Y, float& Angle,
                                 float& Dist) {
  const double dx = static_cast<double>(P2_X) - P1_X;
  double dy = static_cast<double>(P2_Y) - P1_Y;
  // Must come before Atn2, which turns a dy of 0 into 1e-9.
  const double d = std::sqrt(dy * dy + dx * dx);
  Angle = Atn2(dx, dy);
  Dist = base::CSng(d);
}

Coord Geometry::Ruota(const Coord& p, float Angolo) {
  // A zero angle returns the whole record, Nome and z included; a real rotation about the origin
  // fills x and Y alone.
  if (Angolo == 0) return p;
  const double a = Rad(Angolo);
  Coord r;
  r.x = Fin(std::cos(a) * p.x - std::sin(a) * p.Y);
  r.Y = Fin(std::cos(a) * p.Y + std::sin(a) * p.x);
  return r;
}

float Geometry::Rad(double Angle) { return base::CSng(Fin(Angle * kGeometryPi / 180)); }

float Geometry::Atan2(double Y, double x) {
  if (std::isnan(Y) || std::isnan(x)) throw base::Error(base::kErrInvalidCall);
  const double pi = 4 * std::atan(1.0);
  double r = 0;
  if (x == 0) {
    r = Y > 0 ? pi / 2 : (Y < 0 ? -pi / 2 : 0);
  } else if (Y == 0) {
    r = x < 0 ? pi : 0;
  } else if (x < 0) {
    // atan covers only the right half-plane, so the left half is shifted by pi: Y = 1, x = -1
    // gives -0.785 + 3.142 = 2.356.
    r = Y > 0 ? std::atan(Y / x) + pi : std::atan(Y / x) - pi;
  } else {
    r = std::atan(Y / x);
  }
  return base::CSng(r);
}

void Geometry::ProdMat(const Matrix2& a, const Matrix2& B, Matrix2& c) {
  // Element by element into c, so a product into one of its own factors reads
  // elements already cleared or summed, as it always did.
  for (size_t i = 1; i <= 2; ++i) {
    for (size_t j = 1; j <= 2; ++j) {
      c[i][j] = 0;
      for (size_t k = 1; k <= 2; ++k) {
        c[i][j] = base::CSng(static_cast<double>(a[i][k]) * B[k][j] + c[i][j]);
      }
    }
  }
}

void Geometry::CsinCcos(double Caf, base::Variant& Csin, base::Variant& Ccos) {
  const double pi = kGeometryPi;
  auto set = [&](int16_t s, int16_t c) {
    Csin = base::Variant(s);
    Ccos = base::Variant(c);
  };
  // Exact comparisons: these four angles give whole-number Variants, so the cosine of pi / 2 is 0
  // and not about 6e-17. Other angles, -pi / 2 and 2 pi among them, give doubles.
  if (Caf == 0) {
    set(0, 1);
  } else if (Caf == pi / 2) {
    set(1, 0);
  } else if (Caf == pi) {
    set(0, -1);
  } else if (Caf == pi / 2 + pi) {
    set(-1, 0);
  } else {
    if (!std::isfinite(Caf)) throw base::Error(base::kErrInvalidCall);
    Csin = base::Variant(std::sin(Caf));
    Ccos = base::Variant(std::cos(Caf));
  }
}

// Finds the corner at p1 from the three side lengths, then uses the position of p2 to place it in
// a full turn. With P3 level with p1 and directly above or below p2, the result is the direction
// from p1 to p2 in degrees.
float Geometry::CalcolaAngolo(const Coord& p1, const Coord& p2, const Coord& P3) {
  const double L12 = Dist(p1.x, p1.Y, p2.x, p2.Y);
  const double L13 = Dist(p1.x, p1.Y, P3.x, P3.Y);
  const double L23 = Dist(p2.x, p2.Y, P3.x, P3.Y);
  float ang = 0;
  if (L12 != 0 && L13 != 0 && L23 != 0) {
    const double s = (L23 + L12 + L13) * 0.5;
    if (s < L13 || s < L23 || s < L12) return 0;
    // Half-angle formula in grads; a failing step leaves the angle at 0.
    const double root = std::sqrt((s - L12) * (s - L13) / s / (s - L23));
    const double grads = 2 * std::atan(root) * 63.6619772367582;
    if (std::isfinite(grads) && std::fabs(grads) <= 3.4e38) {
      ang = An360(static_cast<float>(grads));
    }
  }
  // An axis-aligned arm overrides the computed corner. Otherwise p1 = (0, 0), p2 = (-1, 1), P3 =
  // (-1, 0) has a corner of 45 and gives 90 - 45 + 90 = 135.
  if (p1.x == p2.x) {
    if (p1.Y > p2.Y) ang = 270;
    else if (p1.Y < p2.Y) ang = 90;
  } else if (p1.Y == p2.Y) {
    ang = p1.x > p2.x ? 180 : 0;
  } else if (p1.x > p2.x && p1.Y < p2.Y) {
    ang = base::CSng(90.0 - ang + 90.0);
  } else if (p1.x > p2.x && p1.Y > p2.Y) {
    ang = base::CSng(static_cast<double>(ang) + 180.0);
  } else if (p1.x < p2.x && p1.Y > p2.Y) {
    ang = base::CSng(90.0 - ang + 270.0);
  }
  return ang;
}

}  // namespace mdv::framework
