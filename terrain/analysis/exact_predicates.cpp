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

}  // namespace

int Orient2dExact(double ax, double ay, double bx, double by, double cx, double cy) {
  const double left = (ax - cx) * (by - cy);
  const double right = (ay - cy) * (bx - cx);
  if (left == 0 && right == 0) {
    // Both products exact zeros only when a difference is exactly zero, which the
    // subtraction of two doubles never fakes.
    return 0;
  }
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
