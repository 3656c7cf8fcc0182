// Geometry: polygon area by the shoelace formula, and the per-edge step of area,
// perimeter and first moments.
#include <cmath>
#include <cstddef>

#include "base/error.h"
#include "framework/engineering/arithmetic_p.h"
#include "framework/engineering/geometry.h"

namespace mdv::framework {

using arith::Fin;

double Geometry::PoligonArea(std::span<const Coord> Vert, std::int16_t Nv) {
  if (Nv <= 0) return 0;
  const size_t n = static_cast<size_t>(Nv);
  if (Vert.size() < n) throw base::Error(base::kErrSubscript);
  // Relative to the first vertex: products of survey coordinates cancel the area of a
  // small polygon away.
  const double ox = Vert[0].x, oy = Vert[0].Y;
  double s = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    s = Fin(s + (Vert[j].Y - oy) * (Vert[i].x - ox));
    s = Fin(s - (Vert[j].x - ox) * (Vert[i].Y - oy));
  }
  return s / 2;
}

namespace exact_terms {

// Double-double arithmetic: a value as an unevaluated sum hi + lo, |lo| <= ulp(hi) / 2.
// An edge's terms are products of absolute coordinates (1e13 at national grid) that the
// closed loop cancels down to a polygon's own size: each term is formed exactly so that
// only the one rounding into the caller's total remains.
struct Dd {
  double hi, lo;
};

Dd TwoSum(double a, double b) {
  const double s = a + b;
  const double v = s - a;
  return {s, (a - (s - v)) + (b - v)};
}
Dd TwoProduct(double a, double b) {
  const double p = a * b;
  return {p, std::fma(a, b, -p)};
}
Dd Plus(Dd a, Dd b) {
  const Dd s = TwoSum(a.hi, b.hi);
  return TwoSum(s.hi, s.lo + a.lo + b.lo);
}
Dd Times(Dd a, Dd b) {
  const Dd p = TwoProduct(a.hi, b.hi);
  return TwoSum(p.hi, p.lo + a.hi * b.lo + a.lo * b.hi);
}
Dd Over(Dd a, double d) {
  const double q = a.hi / d;
  const Dd back = TwoProduct(q, d);
  return TwoSum(q, ((a.hi - back.hi) - back.lo + a.lo) / d);
}
// (a^2 + a b + b^2) exactly but for the last bits of the double-double.
Dd SquareSum(double a, double b) {
  return Plus(Plus(TwoProduct(a, a), TwoProduct(a, b)), TwoProduct(b, b));
}
// The total plus the term, rounded once.
double Accumulate(double total, Dd term) {
  const Dd s = TwoSum(total, term.hi);
  return Fin(s.hi + (s.lo + term.lo));
}

}  // namespace exact_terms

void Geometry::AreaEx(double x, double Y, double x1, double y1, double& Sup, double& Perim,
                      double& Se, double& Sn) {
  // Each term from the edge alone: the result depends on nothing but the arguments,
  // whoever holds the totals (copies, by-name calls, threads, many sums at once). A total
  // is one double, so a running sum keeps 53 bits of its own size (about the northing
  // times the polygon's width for the area, its square for the moments).
  using namespace exact_terms;
  const Dd dx = TwoSum(x, -x1), dy = TwoSum(y1, -Y);
  Sup = Accumulate(Sup, Over(Times(dx, TwoSum(y1, Y)), 2));
  Se = Accumulate(Se, Over(Times(SquareSum(Y, y1), dx), 6));
  Sn = Accumulate(Sn, Over(Times(SquareSum(x, x1), dy), 6));
  Perim = Fin(Perim + Dist(x, Y, x1, y1));
}

}  // namespace mdv::framework
