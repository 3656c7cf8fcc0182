#include <cmath>

#include "terrain/analysis/exact_predicates_p.h"

namespace mdv::terrain {
namespace {

// Error-free transformations (Dekker, Knuth): a + b = s + e and a * b = p + e exactly.
inline void TwoSum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bv = s - a;
  const double av = s - bv;
  e = (a - av) + (b - bv);
}

inline void TwoProduct(double a, double b, double& p, double& e) {
  p = a * b;
  e = std::fma(a, b, -p);
}

// Sign of the exact sum of `n` doubles: an expansion grown term by term stays
// non-overlapping, so its most significant non-zero component carries the sign.
int ExactSumSign(const double* terms, int n) {
  double h[16];
  int len = 0;
  for (int t = 0; t < n; ++t) {
    double q = terms[t];
    int out = 0;
    for (int i = 0; i < len; ++i) {
      double s, e;
      TwoSum(q, h[i], s, e);
      q = s;
      if (e != 0) h[out++] = e;
    }
    if (q != 0) h[out++] = q;
    len = out;
  }
  for (int i = len - 1; i >= 0; --i) {
    if (h[i] > 0) return 1;
    if (h[i] < 0) return -1;
  }
  return 0;
}

// Expansions for the exact in-circle test, each held in place with room for as many
// terms as its operation can give (a grid's mm-rounded survey runs this test for most
// of its squares: on the heap it had been a fifth of the triangulation in allocations).
// Each operation grows a non-overlapping expansion term by term, dropping zeros.
template <int N>
struct Expansion {
  double t[N];
  int n = 0;
};

template <int N>
void Grow(Expansion<N>& e, double q) {
  int out = 0;
  for (int i = 0; i < e.n; ++i) {
    double s, err;
    TwoSum(q, e.t[i], s, err);
    q = s;
    if (err != 0) e.t[out++] = err;
  }
  e.n = out;
  if (q != 0) e.t[e.n++] = q;
}

// Each Grow adds at most one term.
template <int A, int B>
Expansion<A + B> Sum(const Expansion<A>& e, const Expansion<B>& f) {
  Expansion<A + B> r;
  for (int i = 0; i < e.n; ++i) r.t[i] = e.t[i];
  r.n = e.n;
  for (int i = 0; i < f.n; ++i) Grow(r, f.t[i]);
  return r;
}

template <int A, int B>
Expansion<2 * A * B> Product(const Expansion<A>& e, const Expansion<B>& f) {
  Expansion<2 * A * B> r;
  for (int i = 0; i < e.n; ++i) {
    for (int j = 0; j < f.n; ++j) {
      double p, err;
      TwoProduct(e.t[i], f.t[j], p, err);
      Grow(r, err);
      Grow(r, p);
    }
  }
  return r;
}

Expansion<2> Difference(double a, double b) {
  Expansion<2> e;
  Grow(e, a);
  Grow(e, -b);
  return e;
}

template <int N>
Expansion<N> Negated(Expansion<N> e) {
  for (int i = 0; i < e.n; ++i) e.t[i] = -e.t[i];
  return e;
}

template <int N>
int Sign(const Expansion<N>& e) {
  for (int i = e.n; i-- > 0;) {
    if (e.t[i] > 0) return 1;
    if (e.t[i] < 0) return -1;
  }
  return 0;
}

int InCircleExact(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                  double dy) {
  const Expansion<2> adx = Difference(ax, dx), ady = Difference(ay, dy);
  const Expansion<2> bdx = Difference(bx, dx), bdy = Difference(by, dy);
  const Expansion<2> cdx = Difference(cx, dx), cdy = Difference(cy, dy);
  auto cross = [](const Expansion<2>& px, const Expansion<2>& py, const Expansion<2>& qx,
                  const Expansion<2>& qy) {
    return Sum(Product(px, qy), Negated(Product(py, qx)));
  };
  auto lift = [](const Expansion<2>& px, const Expansion<2>& py) {
    return Sum(Product(px, px), Product(py, py));
  };
  const auto det = Sum(Sum(Product(lift(adx, ady), cross(bdx, bdy, cdx, cdy)),
                           Product(lift(bdx, bdy), cross(cdx, cdy, adx, ady))),
                       Product(lift(cdx, cdy), cross(adx, ady, bdx, bdy)));
  return Sign(det);
}

// The circle determinant as evaluated in doubles, when no step of it rounded (each
// difference, product and sum checked by its exact error): then its sign is exact. A
// grid's squares, every one a tie, have coordinates that small: the expansions, longer
// work, are left for the rest.
bool InCircleInDoubles(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                       double dy, int& sign) {
  bool exact = true;
  auto diff = [&](double a, double b) {
    double s = 0, e = 0;
    TwoSum(a, -b, s, e);
    exact = exact && e == 0;
    return s;
  };
  auto sum = [&](double a, double b) {
    double s = 0, e = 0;
    TwoSum(a, b, s, e);
    exact = exact && e == 0;
    return s;
  };
  auto mul = [&](double a, double b) {
    double p = 0, e = 0;
    TwoProduct(a, b, p, e);
    // Near the subnormals an error can round away: not trusted there.
    exact = exact && e == 0 && (std::fabs(p) > 1e-280 || (p == 0 && (a == 0 || b == 0)));
    return p;
  };
  const double adx = diff(ax, dx), ady = diff(ay, dy), bdx = diff(bx, dx), bdy = diff(by, dy);
  const double cdx = diff(cx, dx), cdy = diff(cy, dy);
  if (!exact) return false;
  const double bc = diff(mul(bdx, cdy), mul(bdy, cdx));
  const double ca = diff(mul(cdx, ady), mul(cdy, adx));
  const double ab = diff(mul(adx, bdy), mul(ady, bdx));
  const double alift = sum(mul(adx, adx), mul(ady, ady));
  const double blift = sum(mul(bdx, bdx), mul(bdy, bdy));
  const double clift = sum(mul(cdx, cdx), mul(cdy, cdy));
  if (!exact) return false;
  const double det = sum(sum(mul(alift, bc), mul(blift, ca)), mul(clift, ab));
  if (!exact || !std::isfinite(det)) return false;
  sign = (det > 0) - (det < 0);
  return true;
}

}  // namespace

int InCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
             double dy) {
  const double adx = ax - dx, ady = ay - dy, bdx = bx - dx, bdy = by - dy;
  const double cdx = cx - dx, cdy = cy - dy;
  const double bc = bdx * cdy - bdy * cdx, ca = cdx * ady - cdy * adx;
  const double ab = adx * bdy - ady * bdx;
  const double alift = adx * adx + ady * ady, blift = bdx * bdx + bdy * bdy;
  const double clift = cdx * cdx + cdy * cdy;
  const double det = alift * bc + blift * ca + clift * ab;
  const double permanent = (std::fabs(bdx * cdy) + std::fabs(bdy * cdx)) * alift +
                           (std::fabs(cdx * ady) + std::fabs(cdy * adx)) * blift +
                           (std::fabs(adx * bdy) + std::fabs(ady * bdx)) * clift;
  // Shewchuk's first bound for this evaluation, differences included.
  const double bound = 1.1102230246251577e-15 * permanent;
  if (det > bound) return 1;
  if (-det > bound) return -1;
  if (CircleDeterminantIsExact(ax, ay, bx, by, cx, cy, dx, dy, adx, ady, bdx, bdy, cdx, cdy)) {
    return (det > 0) - (det < 0);
  }
  int sign = 0;
  if (InCircleInDoubles(ax, ay, bx, by, cx, cy, dx, dy, sign)) return sign;
  return InCircleExact(ax, ay, bx, by, cx, cy, dx, dy);
}

int InCircleByExpansions(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                         double dy) {
  return InCircleExact(ax, ay, bx, by, cx, cy, dx, dy);
}

int Orient2dExact(double ax, double ay, double bx, double by, double cx, double cy) {
  const double acx = ax - cx, bcy = by - cy, acy = ay - cy, bcx = bx - cx;
  const double left = acx * bcy;
  const double right = acy * bcx;
  if (left == 0 && right == 0) {
    // Both products exact zeros only when a difference is exactly zero, which the
    // subtraction of two doubles never fakes.
    return 0;
  }
  // Exact differences on one scale of at most 2^26 units (points of a grid on one
  // line): both products and their difference are whole numbers of units^2 within 2^53.
  const double d[4] = {acx, bcy, acy, bcx};
  if ((ExactDifference(ax, cx, acx) & ExactDifference(by, cy, bcy) & ExactDifference(ay, cy, acy) &
       ExactDifference(bx, cx, bcx)) &&
      OnOneSmallScale<26>(d)) {
    const double det = left - right;
    return (det > 0) - (det < 0);
  }
  return Orient2dByExpansions(ax, ay, bx, by, cx, cy);
}

int Orient2dByExpansions(double ax, double ay, double bx, double by, double cx, double cy) {
  // det = ax*by - ax*cy - cx*by - ay*bx + ay*cx + cy*bx, each product split exactly.
  double terms[12];
  TwoProduct(ax, by, terms[0], terms[1]);
  TwoProduct(-ax, cy, terms[2], terms[3]);
  TwoProduct(-cx, by, terms[4], terms[5]);
  TwoProduct(-ay, bx, terms[6], terms[7]);
  TwoProduct(ay, cx, terms[8], terms[9]);
  TwoProduct(cy, bx, terms[10], terms[11]);
  return ExactSumSign(terms, 12);
}

}  // namespace mdv::terrain
