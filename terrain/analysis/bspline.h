#pragma once
// Open uniform B-splines of the terrain library: the Cox-de Boor basis and the curve
// sampler behind the contour smoothing.
//
// The knots of n + 1 control points at order c are x_0..x_{n+c+1}: 0 for i < c,
// i - c + 1 for c <= i <= n, n - c + 2 for i > n. The first-order functions are the
// half-open steps x_i <= t < x_{i+1}, so every function is 0 at the last knot.

#include <cstdint>
#include <span>
#include <vector>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

// The order-c basis values of n + 1 control points at t. B is resized to n + 2
// entries: B[0..n] the values, B[n + 1] = 0. A term whose divisor is 0 counts as 0.
// Equal, value for value, to the full recursion over every function and order; on the
// usual range (n >= c - 1, 0 <= t < n - c + 2) only the c functions that can be
// non-zero are computed. Error 5 when n < 0 or c < 1.
void BSplineBasis(std::int32_t n, double t, std::int32_t c, std::vector<double>& B);

// B-spline of the given order through controls C0..CN, sampled at out.size() points:
// out[0] = C0, out[M] = CN, out[i] at t = i / M * (N - order + 2), the sum of
// BSplineBasis(N, t, order) times the controls, without its zero terms.
// Needs N >= order - 1 and at least two output points.
void BSplineCurve(std::span<const PlanPoint> controls, std::int32_t order,
                  std::span<PlanPoint> out);

}  // namespace mdv::terrain
