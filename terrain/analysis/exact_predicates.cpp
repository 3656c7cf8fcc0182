#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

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

// A signed 256-bit integer in two's complement, four 64-bit words, least first: room for
// the circle determinant of differences under 2^62 units.
struct Int256 {
  std::uint64_t w[4] = {0, 0, 0, 0};
};

__extension__ typedef unsigned __int128 U128;
__extension__ typedef __int128 I128;

// acc += a * b, |a| and |b| under 2^126.
void AddProduct(Int256& acc, I128 a, I128 b) {
  const bool negative = (a < 0) != (b < 0);
  const U128 ua = a < 0 ? -static_cast<U128>(a) : static_cast<U128>(a);
  const U128 ub = b < 0 ? -static_cast<U128>(b) : static_cast<U128>(b);
  const auto a0 = static_cast<std::uint64_t>(ua), a1 = static_cast<std::uint64_t>(ua >> 64);
  const auto b0 = static_cast<std::uint64_t>(ub), b1 = static_cast<std::uint64_t>(ub >> 64);
  const U128 p00 = static_cast<U128>(a0) * b0, p01 = static_cast<U128>(a0) * b1;
  const U128 p10 = static_cast<U128>(a1) * b0, p11 = static_cast<U128>(a1) * b1;
  std::uint64_t m[4];
  m[0] = static_cast<std::uint64_t>(p00);
  const U128 mid = (p00 >> 64) + static_cast<std::uint64_t>(p01) + static_cast<std::uint64_t>(p10);
  m[1] = static_cast<std::uint64_t>(mid);
  const U128 high = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + static_cast<std::uint64_t>(p11);
  m[2] = static_cast<std::uint64_t>(high);
  m[3] = static_cast<std::uint64_t>((high >> 64) + (p11 >> 64));
  // Subtracting adds the complement plus one.
  U128 carry = negative ? 1 : 0;
  for (int i = 0; i < 4; ++i) {
    const U128 t = static_cast<U128>(acc.w[i]) + (negative ? ~m[i] : m[i]) + carry;
    acc.w[i] = static_cast<std::uint64_t>(t);
    carry = t >> 64;
  }
}

int Sign(const Int256& v) {
  if (static_cast<std::int64_t>(v.w[3]) < 0) return -1;
  return (v.w[0] | v.w[1] | v.w[2] | v.w[3]) != 0 ? 1 : 0;
}

// Whether finite values are whole multiples of one power of two, each under 2^62 of it,
// and those multiples: the unit is set by the largest.
template <size_t N>
bool ToUnits(const double (&v)[N], std::int64_t (&units)[N]) {
  double top = 0;
  for (const double x : v) top = std::fabs(x) > top ? std::fabs(x) : top;
  if (top == 0) {
    std::fill(units, units + N, 0);
    return true;
  }
  const int e = static_cast<int>(std::bit_cast<std::uint64_t>(top) >> 52) - 1023;  // top < 2^(e + 1)
  if (e < -900 || e > 900) return false;
  const double per_unit = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + 61 - e) << 52);
  bool whole = true;
  for (size_t i = 0; i < N; ++i) {
    const double t = v[i] * per_unit;  // |t| < 2^62, exact unless it underflows
    units[i] = static_cast<std::int64_t>(t);
    whole &= t == static_cast<double>(units[i]) && (t != 0 || v[i] == 0);
  }
  return whole;
}

// The circle determinant in integers, when the differences are exact and on one scale of
// under 2^62 units (a grid turned and rounded to the millimetre at a site's own origin:
// its near-square quads are ties to the last bits that the filter cannot tell): each
// product and sum then exact in 128 and 256 bits, far quicker than expansions.
bool InCircleInIntegers(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                        double dy, int& sign) {
  const double d[6] = {ax - dx, ay - dy, bx - dx, by - dy, cx - dx, cy - dy};
  if (!(ExactDifference(ax, dx, d[0]) & ExactDifference(ay, dy, d[1]) & ExactDifference(bx, dx, d[2]) &
        ExactDifference(by, dy, d[3]) & ExactDifference(cx, dx, d[4]) & ExactDifference(cy, dy, d[5]))) {
    return false;
  }
  std::int64_t u[6];
  if (!ToUnits(d, u)) return false;
  auto mul = [](std::int64_t a, std::int64_t b) { return static_cast<I128>(a) * b; };
  const I128 adx = u[0], ady = u[1], bdx = u[2], bdy = u[3], cdx = u[4], cdy = u[5];
  Int256 det;
  AddProduct(det, mul(u[0], u[0]) + mul(u[1], u[1]), bdx * cdy - bdy * cdx);
  AddProduct(det, mul(u[2], u[2]) + mul(u[3], u[3]), cdx * ady - cdy * adx);
  AddProduct(det, mul(u[4], u[4]) + mul(u[5], u[5]), adx * bdy - ady * bdx);
  sign = Sign(det);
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
  if (InCircleInIntegers(ax, ay, bx, by, cx, cy, dx, dy, sign)) return sign;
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
  // Longer exact differences on one scale of under 2^62 units: their products in 128 bits.
  std::int64_t u[4];
  if (ExactDifference(ax, cx, acx) && ExactDifference(by, cy, bcy) && ExactDifference(ay, cy, acy) &&
      ExactDifference(bx, cx, bcx) && ToUnits(d, u)) {
    const I128 det = static_cast<I128>(u[0]) * u[1] - static_cast<I128>(u[2]) * u[3];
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
