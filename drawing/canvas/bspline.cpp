#include "drawing/canvas/bspline.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"

namespace mdv::drawing {
namespace {

// Knot i of the open uniform vector for n + 1 points of order K.
double Knot(int64_t i, int64_t n, int64_t K) {
  if (i < K) return 0;
  if (i <= n) return static_cast<double>(i - K + 1);
  return static_cast<double>(n - K + 2);
}

// One Cox-de Boor term: (num x value) / den, or 0 when den is 0.
double Term(double num, double value, double den) { return den == 0 ? 0 : num * value / den; }

}  // namespace

void BSplineBasis(int32_t n, double t, int32_t K, std::vector<double>& N) {
  if (n < 0 || K < 1) throw base::Error(base::kErrInvalidCall);
  const size_t count = static_cast<size_t>(n) + 2;
  std::vector<double> tmp(count, 0.0);
  for (int64_t i = 0; i <= n; ++i) {
    const double a = Knot(i, n, K);
    const double b = Knot(i + 1, n, K);
    tmp[static_cast<size_t>(i)] = (a <= t && t < b) ? 1.0 : 0.0;
  }
  N.assign(count, 0.0);
  if (K == 1) {
    for (int64_t i = 0; i <= n; ++i) N[static_cast<size_t>(i)] = tmp[static_cast<size_t>(i)];
    return;
  }
  for (int64_t k = 2; k <= K; ++k) {
    for (int64_t i = 0; i <= n; ++i) {
      const size_t s = static_cast<size_t>(i);
      N[s] = Term(t - Knot(i, n, K), tmp[s], Knot(i + k - 1, n, K) - Knot(i, n, K)) +
             Term(Knot(i + k, n, K) - t, tmp[s + 1], Knot(i + k, n, K) - Knot(i + 1, n, K));
    }
    for (int64_t i = 0; i <= n; ++i) tmp[static_cast<size_t>(i)] = N[static_cast<size_t>(i)];
  }
}

void SampleBSpline(std::span<const PointXY> ctrl, int32_t K, std::span<PointXY> out) {
  if (ctrl.empty() || K < 1 || static_cast<size_t>(K) > ctrl.size()) {
    throw base::Error(base::kErrInvalidCall);
  }
  if (out.empty()) return;
  const int64_t n = static_cast<int64_t>(ctrl.size()) - 1;
  const size_t m = out.size() - 1;
  const double tmax = static_cast<double>(n - K + 2);
  const size_t order = static_cast<size_t>(K);

  // At t in the knot span j (knot j <= t < knot j + 1) only the basis functions
  // j - K + 1 .. j are non-zero. They are computed here with exactly the expressions
  // of BSplineBasis, and the other terms of the full sum are zeros, which change no
  // sum: the result is bit for bit that of the full evaluation.
  std::vector<double> tmp(order + 1), cur(order);
  out[0] = ctrl[0];
  for (size_t i = 1; i < m; ++i) {
    const double t = (static_cast<double>(i) / static_cast<double>(m)) * tmax;
    if (std::fabs(t - tmax) <= 1e-7) {
      out[i] = ctrl[static_cast<size_t>(n)];
      continue;
    }
    int64_t j = K - 1 + static_cast<int64_t>(std::floor(t));
    if (j > n) j = n;
    if (j < K - 1) j = K - 1;
    while (j > K - 1 && Knot(j, n, K) > t) --j;
    while (j < n && Knot(j + 1, n, K) <= t) ++j;
    const int64_t first = j - K + 1;  // >= 0 since j >= K - 1

    std::fill(tmp.begin(), tmp.end(), 0.0);
    tmp[order - 1] = 1.0;  // basis j of order 1
    for (int64_t k = 2; k <= K; ++k) {
      for (size_t w = 0; w < order; ++w) {
        const int64_t b = first + static_cast<int64_t>(w);
        cur[w] = Term(t - Knot(b, n, K), tmp[w], Knot(b + k - 1, n, K) - Knot(b, n, K)) +
                 Term(Knot(b + k, n, K) - t, tmp[w + 1], Knot(b + k, n, K) - Knot(b + 1, n, K));
      }
      std::copy(cur.begin(), cur.end(), tmp.begin());
    }
    PointXY p;
    for (size_t w = 0; w < order; ++w) {
      const PointXY& c = ctrl[static_cast<size_t>(first) + w];
      p.X += tmp[w] * c.X;
      p.Y += tmp[w] * c.Y;
    }
    out[i] = p;
  }
  out[m] = ctrl[static_cast<size_t>(n)];
}

}  // namespace mdv::drawing
