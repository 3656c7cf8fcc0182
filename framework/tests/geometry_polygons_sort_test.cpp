#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "base/error.h"
#include "framework/engineering/geometry.h"
#include "base/tests/error_of.h"

namespace mdv::framework {
namespace geometry_polygons_sort_test {

using G = Geometry;

Coord Pt(double x, double y) { return {"", x, y, 0}; }

using mdv::test::ErrorOf;

TEST(GeometryPolygons, PoligonArea) {
  const std::vector<Coord> rect{Pt(0, 0), Pt(4, 0), Pt(4, 3), Pt(0, 3)};
  EXPECT_EQ(G::PoligonArea(rect, 4), 12);
  std::vector<Coord> reversed(rect.rbegin(), rect.rend());
  EXPECT_EQ(G::PoligonArea(reversed, 4), -12);
  EXPECT_EQ(G::PoligonArea(rect, 1), 0);
  EXPECT_EQ(G::PoligonArea(rect, 0), 0);
  std::vector<Coord> closed = rect;
  closed.push_back(Pt(0, 0));
  EXPECT_EQ(G::PoligonArea(closed, 5), 12);
  // A triangle with a known area: half the cross product.
  EXPECT_EQ(G::PoligonArea(std::vector<Coord>{Pt(1, 1), Pt(7, 2), Pt(3, 6)}, 3), 0.5 * (6 * 5 - 1 * 2));
  EXPECT_EQ(ErrorOf([&] { G::PoligonArea(rect, 5); }), 9);
}

TEST(GeometryPolygons, AreaExAccumulatesAreaPerimeterAndMoments) {
  const std::vector<Coord> square{Pt(0, 0), Pt(1, 0), Pt(1, 1), Pt(0, 1)};
  for (int dir : {1, -1}) {
    SCOPED_TRACE(dir);
    double sup = 0, perim = 0, se = 0, sn = 0;
    for (size_t k = 0; k < 4; ++k) {
      const size_t i = dir > 0 ? k : 3 - k;
      const size_t j = dir > 0 ? (i + 1) % 4 : (i + 3) % 4;
      G::AreaEx(square[i].x, square[i].Y, square[j].x, square[j].Y, sup, perim, se, sn);
    }
    EXPECT_EQ(sup, dir * 1.0);
    EXPECT_EQ(perim, 4);
    EXPECT_EQ(se, dir * 0.5);
    EXPECT_EQ(sn, dir * 0.5);
  }
  // The centroid of a right triangle is the mean of its corners.
  const std::vector<Coord> tri{Pt(0, 0), Pt(6, 0), Pt(0, 3)};
  double sup = 0, perim = 0, se = 0, sn = 0;
  for (size_t i = 0; i < 3; ++i) {
    const Coord& a = tri[i];
    const Coord& b = tri[(i + 1) % 3];
    G::AreaEx(a.x, a.Y, b.x, b.Y, sup, perim, se, sn);
  }
  EXPECT_DOUBLE_EQ(sup, 9);
  EXPECT_DOUBLE_EQ(sn / sup, 2);
  EXPECT_DOUBLE_EQ(se / sup, 1);
  EXPECT_DOUBLE_EQ(perim, 9 + std::sqrt(45.0));
}

// Small polygons at national-grid coordinates: the centroid within 1e-6 m of the
// exact one (the polygon's own, shifted), the area within rounding.
TEST(GeometryPolygons, AreaExCentroidHoldsAtSurveyCoordinates) {
  const struct {
    double ox, oy;
  } origins[] = {{0, 0}, {500000, 4500000}, {3500000, 6200000}};
  const double scales[] = {0.1, 0.3, 3, 20};
  // An irregular hexagon, counter-clockwise, about 1 across; its centroid below.
  const std::vector<Coord> shape{Pt(0, 0), Pt(1, 0.1), Pt(1.3, 0.7), Pt(0.9, 1.2), Pt(0.2, 1.1), Pt(-0.2, 0.5)};
  for (const auto& o : origins) {
    for (const double s : scales) {
      SCOPED_TRACE(::testing::Message() << o.ox << " x" << s);
      double sup = 0, perim = 0, se = 0, sn = 0, a = 0, cx = 0, cy = 0;
      for (size_t i = 0; i < shape.size(); ++i) {
        const Coord& p = shape[i];
        const Coord& q = shape[(i + 1) % shape.size()];
        G::AreaEx(o.ox + s * p.x, o.oy + s * p.Y, o.ox + s * q.x, o.oy + s * q.Y, sup, perim, se, sn);
        const double c = s * s * (p.x * q.Y - q.x * p.Y);
        a += c / 2, cx += c * s * (p.x + q.x) / 6, cy += c * s * (p.Y + q.Y) / 6;
      }
      EXPECT_NEAR(sup, a, 1e-9);
      EXPECT_NEAR(sn / sup - o.ox, cx / a, 1e-6);
      EXPECT_NEAR(se / sup - o.oy, cy / a, 1e-6);
    }
  }
}

// Two polygons summed in one loop, an edge of each in turn, each with its own totals:
// each comes out as it does alone, at the origin and at national-grid origins.
TEST(GeometryPolygons, AreaExSumsSideBySideStayApart) {
  const struct {
    double ox, oy;
  } origins[] = {{0, 0}, {431200, 4587300}, {1725000, 5610000}, {2690250, 1251750}, {7500000, 3200000}};
  // A plot of 24 x 17 m and a strip of 0.4 x 0.25 m beside it, counter-clockwise.
  const std::vector<Coord> plot{Pt(0, 0), Pt(24, 0), Pt(24, 17), Pt(0, 17)};
  const std::vector<Coord> strip{Pt(30, 5), Pt(30.4, 5), Pt(30.4, 5.25), Pt(30, 5.25)};
  for (const auto& o : origins) {
    SCOPED_TRACE(o.ox);
    double s[2][4] = {};
    const std::vector<Coord>* polys[2] = {&plot, &strip};
    for (size_t i = 0; i < 4; ++i) {
      for (int k = 0; k < 2; ++k) {
        const Coord& p = (*polys[k])[i];
        const Coord& q = (*polys[k])[(i + 1) % 4];
        G::AreaEx(o.ox + p.x, o.oy + p.Y, o.ox + q.x, o.oy + q.Y, s[k][0], s[k][1], s[k][2], s[k][3]);
      }
    }
    EXPECT_NEAR(s[0][0], 24 * 17, 1e-9);
    EXPECT_NEAR(s[0][3] / s[0][0] - o.ox, 12, 1e-6);
    EXPECT_NEAR(s[0][2] / s[0][0] - o.oy, 8.5, 1e-6);
    EXPECT_NEAR(s[0][1], 82, 1e-9);
    EXPECT_NEAR(s[1][0], 0.1, 1e-9);
    EXPECT_NEAR(s[1][3] / s[1][0] - o.ox, 30.2, 1e-6);
    EXPECT_NEAR(s[1][2] / s[1][0] - o.oy, 5.125, 1e-6);
  }
}

// The classic recursive quicksort with both recursions, as the reference for the
// exchanges (its result on equal keys of QuickSort3 is observable).
void Reference(int top, int bottom, std::vector<std::array<double, 4>>& ar) {
  if (bottom <= top) return;
  int lo = top, hi = bottom;
  const double pivot = ar[static_cast<size_t>((top + bottom) / 2)][1];
  do {
    while (ar[static_cast<size_t>(lo)][1] < pivot) ++lo;
    while (pivot < ar[static_cast<size_t>(hi)][1]) --hi;
    if (lo < hi) {
      for (int c = 1; c <= 3; ++c) std::swap(ar[static_cast<size_t>(lo)][static_cast<size_t>(c)], ar[static_cast<size_t>(hi)][static_cast<size_t>(c)]);
    }
    if (lo <= hi) {
      ++lo;
      --hi;
    }
  } while (lo <= hi);
  if (top < hi) Reference(top, hi, ar);
  if (lo < bottom) Reference(lo, bottom, ar);
}

TEST(GeometrySort, SmallCases) {
  std::vector<double> d{9, 3, 1, 2, -7};
  G::QuickSortD(1, 3, d);
  EXPECT_EQ(d, (std::vector<double>{9, 1, 2, 3, -7}));
  G::QuickSortD(3, 3, d);
  G::QuickSortD(4, 2, d);
  EXPECT_EQ(d, (std::vector<double>{9, 1, 2, 3, -7}));
  std::vector<int16_t> same(50, 4);
  G::QuickSort(0, 49, same);
  EXPECT_EQ(same, std::vector<int16_t>(50, 4));
  EXPECT_EQ(ErrorOf([&] { G::QuickSortD(1, 5, d); }), 9);

  std::vector<double> rows{0, 0, 0, 0,  0, 3, 30, 300,  0, 1, 10, 100,  0, 2, 20, 200};
  std::vector<double> with_extra{0, 0, 0, 0, 0,  0, 3, 30, 300, 7,  0, 1, 10, 100, 8,  0, 2, 20, 200, 9};
  G::QuickSort3(1, 3, rows, 4);
  EXPECT_EQ(rows, (std::vector<double>{0, 0, 0, 0, 0, 1, 10, 100, 0, 2, 20, 200, 0, 3, 30, 300}));
  G::QuickSort3(1, 3, with_extra, 5);
  EXPECT_EQ(with_extra[9], 7);  // the fourth column stays
  EXPECT_EQ(with_extra[6], 1);
}

// Top + Bottom was a 16-bit sum: ranges ending beyond about 16,000 overflowed.
TEST(GeometrySort, RangesBeyondSixteenBits) {
  std::vector<double> big(70001);
  std::mt19937 gen(3);
  for (double& v : big) v = std::uniform_real_distribution<double>(-1e6, 1e6)(gen);
  std::vector<double> expected = big;
  std::sort(expected.begin() + 1, expected.end());
  G::QuickSortD(1, 70000, big);
  EXPECT_EQ(big, expected);
}

TEST(GeometrySort, SameExchangesAsTheClassicRecursion) {
  std::mt19937 gen(11);
  // Keys with many repeats, strictly and loosely sorted or reversed, all equal, equal
  // up to NaN and signed zero, and sorted but for a NaN: the rows carry distinct
  // payloads, so any change in how equal keys end up shows.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr int kKinds = 8;
  for (int round = 0; round < 20 * kKinds; ++round) {
    const int n = 1 + (round / kKinds) * 37;
    const int kind = round % kKinds;
    std::vector<std::array<double, 4>> ref(static_cast<size_t>(n) + 1);
    for (size_t i = 0; i < ref.size(); ++i) {
      const auto k = static_cast<double>(i);
      const double key = std::array<double, kKinds>{
          static_cast<double>(gen() % 7), k, n - k, 5.0, std::floor(k / 3), std::floor((n - k) / 3),
          std::array<double, 3>{0.0, -0.0, nan}[gen() % 3], i == ref.size() / 2 ? nan : k}[static_cast<size_t>(kind)];
      ref[i] = {static_cast<double>(gen()), key, static_cast<double>(gen() % 1000), static_cast<double>(gen())};
    }
    std::vector<double> flat;
    for (const auto& r : ref) flat.insert(flat.end(), r.begin(), r.end());
    Reference(1, n, ref);
    G::QuickSort3(1, n, flat, 4);
    for (size_t i = 0; i < ref.size(); ++i) {
      for (size_t c = 0; c < 4; ++c) ASSERT_EQ(std::bit_cast<std::uint64_t>(flat[i * 4 + c]), std::bit_cast<std::uint64_t>(ref[i][c]))
            << kind << " " << n << " " << i;
    }
  }
}

TEST(GeometrySort, SortedReversedAndEqualInputs) {
  const int n = 5000;
  std::vector<int16_t> up(n + 1), down(n + 1), equal(n + 1, 9);
  for (int i = 0; i <= n; ++i) {
    up[static_cast<size_t>(i)] = static_cast<int16_t>(i);
    down[static_cast<size_t>(i)] = static_cast<int16_t>(n - i);
  }
  std::vector<int16_t> expected = up;
  G::QuickSort(0, n, up);
  G::QuickSort(0, n, down);
  G::QuickSort(0, n, equal);
  EXPECT_EQ(up, expected);
  EXPECT_EQ(down, expected);
  EXPECT_EQ(equal, std::vector<int16_t>(n + 1, 9));
}

}  // namespace geometry_polygons_sort_test
}  // namespace mdv::framework
