/*
 * Checks the B-spline basis and curve sampler on values worked out by hand, then against a slow
 * evaluation kept here. The reference calls the library's own BSplineBasis for every interior
 * sample, so the random comparison tests how SampleBSpline sums and skips terms, while the basis
 * values rest on the hand-worked test.
 */
#include "drawing/canvas/bspline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "base/error.h"
#include "base/tests/error_of.h"

namespace mdv::drawing {
namespace {

using mdv::test::ErrorOf;

// The plain sampler: every basis value of every control point for every sample,
// O(m n K). The library's sampler must match it bit for bit.
void SampleBSplineReference(const std::vector<PointXY>& ctrl, int32_t K,
                            std::vector<PointXY>& out) {
  const int32_t n = static_cast<int32_t>(ctrl.size()) - 1;
  const size_t m = out.size() - 1;
  // The parameter runs from 0 to n - K + 2: six control points of order 3 give 5 - 3 + 2 = 4.
  const double tmax = n - K + 2;
  out[0] = ctrl[0];
  std::vector<double> N;
  for (size_t i = 1; i < m; ++i) {
    const double t = (static_cast<double>(i) / static_cast<double>(m)) * tmax;
    if (std::fabs(t - tmax) <= 1e-7) {
      out[i] = ctrl[static_cast<size_t>(n)];
      continue;
    }
    BSplineBasis(n, t, K, N);
    PointXY p;
    // Terms are added in ascending j; floating-point sums depend on order, so another order could
    // break the bitwise match.
    for (int32_t j = 0; j <= n; ++j) {
      p.X += N[static_cast<size_t>(j)] * ctrl[static_cast<size_t>(j)].X;
      p.Y += N[static_cast<size_t>(j)] * ctrl[static_cast<size_t>(j)].Y;
    }
    out[i] = p;
  }
  out[m] = ctrl[static_cast<size_t>(n)];
}

// Stricter than ==: 0.0 and -0.0 count as different.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(BSpline, BasisIsAPartitionOfUnity) {
  std::vector<double> N;
  BSplineBasis(5, 1.5, 3, N);
  // n = 5 means six basis values plus one extra slot, which stays 0.
  ASSERT_EQ(N.size(), 7u);
  EXPECT_EQ(N[6], 0);
  double sum = 0;
  for (size_t i = 0; i <= 5; ++i) {
    EXPECT_GE(N[i], 0);
    sum += N[i];
  }
  EXPECT_NEAR(sum, 1, 1e-15);
  // Knots 0 0 0 1 2 3 4 4 4: at t = 1.5 only basis 1..3 are non-zero.
  EXPECT_EQ(N[0], 0);
  EXPECT_EQ(N[4], 0);
  EXPECT_EQ(N[5], 0);
  // In the span from 1 to 2, basis 1 is (2 - 1.5)^2 / 2 = 0.125, basis 3 is (1.5 - 1)^2 / 2 =
  // 0.125, and basis 2 takes the remaining 0.75.
  EXPECT_DOUBLE_EQ(N[1], 0.125);
  EXPECT_DOUBLE_EQ(N[2], 0.75);
  EXPECT_DOUBLE_EQ(N[3], 0.125);
  // Order 1: the indicator of the knot span.
  BSplineBasis(3, 2.5, 1, N);
  EXPECT_EQ(N, (std::vector<double>{0, 0, 1, 0, 0}));
  EXPECT_EQ(ErrorOf([&] { BSplineBasis(-1, 0, 3, N); }), base::kErrInvalidCall);
  EXPECT_EQ(ErrorOf([&] { BSplineBasis(3, 0, 0, N); }), base::kErrInvalidCall);
}

TEST(BSpline, SampleKeepsTheEndPoints) {
  const std::vector<PointXY> ctrl = {{0, 0}, {1, 2}, {3, 3}, {4, 0}};
  for (size_t m : {1u, 2u, 7u, 8u}) {
    SCOPED_TRACE(m);
    // The -9 filler lies off the curve, so an end point left unwritten shows up.
    std::vector<PointXY> out(m + 1, PointXY{-9, -9});
    SampleBSpline(ctrl, 3, out);
    EXPECT_EQ(out.front().X, 0);
    EXPECT_EQ(out.front().Y, 0);
    EXPECT_EQ(out.back().X, 4);
    EXPECT_EQ(out.back().Y, 0);
  }
  // The quadratic through three points: the middle sample of a single span.
  const std::vector<PointXY> three = {{0, 0}, {2, 4}, {4, 0}};
  std::vector<PointXY> out(3);
  SampleBSpline(three, 3, out);
  // Here t = 0.5 and the weights are 0.25, 0.5, 0.25: X = 0.5 x 2 + 0.25 x 4 = 2, Y = 0.5 x 4 = 2.
  EXPECT_DOUBLE_EQ(out[1].X, 2);
  EXPECT_DOUBLE_EQ(out[1].Y, 2);

  std::vector<PointXY> single(1);
  SampleBSpline(three, 3, single);  // m = 0: the last control point wins
  EXPECT_EQ(single[0].X, 4);
  std::vector<PointXY> none;
  EXPECT_NO_THROW(SampleBSpline(three, 3, none));
  // The order may equal the number of control points but not exceed it.
  EXPECT_EQ(ErrorOf([&] { SampleBSpline(three, 4, out); }), base::kErrInvalidCall);
  EXPECT_EQ(ErrorOf([&] { SampleBSpline(three, 0, out); }), base::kErrInvalidCall);
  EXPECT_EQ(ErrorOf([&] { SampleBSpline({}, 3, out); }), base::kErrInvalidCall);
}

TEST(BSpline, SampleMatchesThePlainEvaluationBitForBit) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-1000, 1000);
  struct Case {
    size_t points;
    int32_t K;
    size_t samples;
  };
  // Includes order 1, and orders equal to the point count (3 and 9), where the curve is a single
  // span with t from 0 to 1.
  const Case cases[] = {{3, 3, 6}, {4, 3, 8},   {10, 3, 20}, {57, 3, 114}, {9, 1, 30},
                        {9, 2, 31}, {9, 4, 17}, {9, 9, 25}, {200, 3, 401}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + " points, order " + std::to_string(c.K));
    std::vector<PointXY> ctrl(c.points);
    for (PointXY& p : ctrl) p = {coord(rng), coord(rng)};
    std::vector<PointXY> fast(c.samples + 1), plain(c.samples + 1);
    SampleBSpline(ctrl, c.K, fast);
    SampleBSplineReference(ctrl, c.K, plain);
    for (size_t i = 0; i < fast.size(); ++i) {
      ASSERT_TRUE(SameBits(fast[i].X, plain[i].X) && SameBits(fast[i].Y, plain[i].Y))
          << "sample " << i << ": " << fast[i].X << "," << fast[i].Y << " vs " << plain[i].X
          << "," << plain[i].Y;
    }
  }
}

}  // namespace
}  // namespace mdv::drawing
