// Cox-de Boor on open uniform knots: the full recursion for odd arguments, and the
// c functions of the knot interval holding t everywhere else.

#include "terrain/analysis/bspline.h"
#include "terrain/model/table_index_p.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/error.h"

namespace mdv::terrain {
namespace {

double Knot(std::int32_t n, std::int32_t c, std::int32_t i) {
  if (i < c) return 0;
  return i <= n ? i - c + 1 : n - c + 2;
}

// The basis values of order c at t in [x_span, x_{span+1}) into w[0..c]: w[j] is the
// function of index span - c + 1 + j, w[c] = 0. Each order is built from the one
// below in ascending index order, in place: entry j + 1 still holds the lower order
// when entry j is replaced, as the full recursion has it.
void SpanBasis(std::int32_t n, std::int32_t c, std::int32_t span, double t, std::vector<double>& w) {
  const std::int32_t base = span - c + 1;
  w.assign(At(c) + 1, 0.0);
  w[At(span - base)] = 1;
  for (std::int32_t k = 2; k <= c; ++k) {
    for (std::int32_t j = std::max(0, span - k + 1); j <= span; ++j) {
      const double d1 = Knot(n, c, j + k - 1) - Knot(n, c, j);
      const double d2 = Knot(n, c, j + k) - Knot(n, c, j + 1);
      const double q1 = d1 == 0 ? 0 : (t - Knot(n, c, j)) * w[At(j - base)] / d1;
      const double q2 = d2 == 0 ? 0 : (Knot(n, c, j + k) - t) * w[At(j + 1 - base)] / d2;
      w[At(j - base)] = q1 + q2;
    }
  }
}

// Every function at every order: for t outside the knots, too few controls or a t
// that is not a number.
void FullBasis(std::int32_t n, double t, std::int32_t c, std::vector<double>& B) {
  for (std::int32_t i = 0; i <= n; ++i) {
    B[At(i)] = (Knot(n, c, i) <= t && t < Knot(n, c, i + 1)) ? 1 : 0;
  }
  std::vector<double> prev;
  for (std::int32_t k = 2; k <= c; ++k) {
    prev = B;
    for (std::int32_t i = 0; i <= n; ++i) {
      const double d1 = Knot(n, c, i + k - 1) - Knot(n, c, i);
      const double d2 = Knot(n, c, i + k) - Knot(n, c, i + 1);
      const double q1 = d1 == 0 ? 0 : (t - Knot(n, c, i)) * prev[At(i)] / d1;
      const double q2 = d2 == 0 ? 0 : (Knot(n, c, i + k) - t) * prev[At(i) + 1] / d2;
      B[At(i)] = q1 + q2;
    }
  }
}

}  // namespace

void BSplineBasis(std::int32_t n, double t, std::int32_t c, std::vector<double>& B) {
  if (n < 0 || c < 1) throw base::Error(base::kErrInvalidCall);
  B.assign(At(n) + 2, 0.0);
  const double end = Knot(n, c, n + 1);
  if (n < c - 1 || !(t >= 0 && t < end)) {
    FullBasis(n, t, c, B);
    return;
  }
  // The interior knots are the whole numbers 0..end: t lies in [floor(t), floor(t) + 1).
  const std::int32_t span = c - 1 + static_cast<std::int32_t>(std::floor(t));
  std::vector<double> w;
  SpanBasis(n, c, span, t, w);
  for (std::int32_t j = span - c + 1; j <= span; ++j) B[At(j)] = w[At(j - (span - c + 1))];
}

void BSplineCurve(std::span<const PlanPoint> controls, std::int32_t order,
                  std::span<PlanPoint> out) {
  const std::int32_t N = static_cast<std::int32_t>(controls.size()) - 1;
  const std::int32_t M = static_cast<std::int32_t>(out.size()) - 1;
  const std::int32_t c = order;
  out[0] = controls[0];
  std::vector<double> w;
  std::int32_t span = c - 1;
  for (std::int32_t i = 1; i <= M - 1; ++i) {
    const double t = static_cast<double>(i) / M * (N - c + 2);
    // The knot interval holding t; t grows with i, so the search only moves on.
    while (span < N && !(Knot(N, c, span) <= t && t < Knot(N, c, span + 1))) ++span;
    SpanBasis(N, c, span, t, w);
    const std::int32_t base = span - c + 1;
    double x = 0, y = 0;
    for (std::int32_t j = std::max(0, base); j <= span; ++j) {
      x += w[At(j - base)] * controls[At(j)].X;
      y += w[At(j - base)] * controls[At(j)].Y;
    }
    out[At(i)] = {x, y};
  }
  out[At(M)] = controls[At(N)];
}

}  // namespace mdv::terrain
