#pragma once
// Open uniform B-splines: the basis functions and the sampler behind the canvas's
// Bezier primitive.

#include <cstdint>
#include <span>
#include <vector>

#include "drawing/canvas/geometry_types.h"

namespace mdv::drawing {

// The order-K basis values of the n + 1 control points at parameter t, on the open
// uniform knots 0 (K times), 1, 2, ..., n - K + 2 (K times). N is resized to n + 2
// entries: N[0..n] the values, N[n + 1] = 0. Terms with a zero divisor count as 0.
// Error 5 when n < 0 or K < 1.
void BSplineBasis(int32_t n, double t, int32_t K, std::vector<double>& N);

// Fills every slot of `out` (m + 1 points) with the order-K B-spline of `ctrl`
// (n + 1 points) sampled at t = i / m x (n - K + 2): out[0] is ctrl[0] and out[m] is
// ctrl[n]. Sums the K non-zero terms per sample only, so it costs O(m K^2), with the
// same results as summing all n + 1 terms. Error 5 unless 1 <= K <= n + 1. An empty
// `out` is left alone.
void SampleBSpline(std::span<const PointXY> ctrl, int32_t K, std::span<PointXY> out);

}  // namespace mdv::drawing
