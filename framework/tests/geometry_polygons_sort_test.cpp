#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/object.h"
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

// Small polygons at national-grid coordinates: area and centroid as near the exact ones
// (the polygon's own, shifted) as running totals of one double each hold them: 53 bits
// of about the larger coordinate times the perimeter L for the area, its square times L
// for a moment, so within 2^-52 far L in area and 2^-52 far^2 L / A in the centroid.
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
      double sup = 0, perim = 0, se = 0, sn = 0, a = 0, cx = 0, cy = 0, length = 0;
      for (size_t i = 0; i < shape.size(); ++i) {
        const Coord& p = shape[i];
        const Coord& q = shape[(i + 1) % shape.size()];
        G::AreaEx(o.ox + s * p.x, o.oy + s * p.Y, o.ox + s * q.x, o.oy + s * q.Y, sup, perim, se, sn);
        const double c = s * s * (p.x * q.Y - q.x * p.Y);
        a += c / 2, cx += c * s * (p.x + q.x) / 6, cy += c * s * (p.Y + q.Y) / 6;
        length += s * std::hypot(q.x - p.x, q.Y - p.Y);
      }
      const double far = std::max(o.ox, o.oy) + 2 * s, eps = std::numeric_limits<double>::epsilon();
      const double held = 1e-9 + eps * far * far * length / a;
      EXPECT_NEAR(sup, a, 1e-12 + eps * far * length);
      EXPECT_NEAR(sn / sup - o.ox, cx / a, held);
      EXPECT_NEAR(se / sup - o.oy, cy / a, held);
    }
  }
}

// Two polygons summed in one loop, an edge of each in turn, each with its own totals:
// each comes out bit for bit as it does alone, at the origin and at national-grid
// origins; the plot within 1e-9 and 1 mm of its own area and centroid there.
TEST(GeometryPolygons, AreaExSumsSideBySideStayApart) {
  const struct {
    double ox, oy;
  } origins[] = {{0, 0}, {431200, 4587300}, {1725000, 5610000}, {2690250, 1251750}, {7500000, 3200000}};
  // A plot of 24 x 17 m and a strip of 0.4 x 0.25 m beside it, counter-clockwise.
  const std::vector<Coord> plot{Pt(0, 0), Pt(24, 0), Pt(24, 17), Pt(0, 17)};
  const std::vector<Coord> strip{Pt(30, 5), Pt(30.4, 5), Pt(30.4, 5.25), Pt(30, 5.25)};
  for (const auto& o : origins) {
    SCOPED_TRACE(o.ox);
    double s[2][4] = {}, alone[2][4] = {};
    const std::vector<Coord>* polys[2] = {&plot, &strip};
    for (int k = 0; k < 2; ++k) {
      for (size_t i = 0; i < 4; ++i) {
        const Coord& p = (*polys[k])[i];
        const Coord& q = (*polys[k])[(i + 1) % 4];
        G::AreaEx(o.ox + p.x, o.oy + p.Y, o.ox + q.x, o.oy + q.Y, alone[k][0], alone[k][1], alone[k][2], alone[k][3]);
      }
    }
    for (size_t i = 0; i < 4; ++i) {
      for (int k = 0; k < 2; ++k) {
        const Coord& p = (*polys[k])[i];
        const Coord& q = (*polys[k])[(i + 1) % 4];
        G::AreaEx(o.ox + p.x, o.oy + p.Y, o.ox + q.x, o.oy + q.Y, s[k][0], s[k][1], s[k][2], s[k][3]);
      }
    }
    for (int k = 0; k < 2; ++k) {
      for (int t = 0; t < 4; ++t) EXPECT_EQ(s[k][t], alone[k][t]) << k << " " << t;
    }
    const bool origin = o.ox == 0;
    EXPECT_NEAR(s[0][0], 24 * 17, 24 * 17 * 1e-9);
    EXPECT_NEAR(s[0][3] / s[0][0] - o.ox, 12, origin ? 1e-9 : 1e-3);
    EXPECT_NEAR(s[0][2] / s[0][0] - o.oy, 8.5, origin ? 1e-9 : 1e-3);
    EXPECT_NEAR(s[0][1], 82, 1e-9);
    EXPECT_NEAR(s[1][0], 0.1, origin ? 1e-12 : 1e-9);
    // The strip's running moments at N 5.6M are 1e12 m^3, their last bit 1e-4.
    EXPECT_NEAR(s[1][3] / s[1][0] - o.ox, 30.2, origin ? 1e-9 : 0.02);
    EXPECT_NEAR(s[1][2] / s[1][0] - o.oy, 5.125, origin ? 1e-9 : 0.02);
  }
}

// Sums of many polygons against exact ones: vertices on a 2^-20 m lattice, so that the
// edges' sums are integers in 128 bits and the closed loop's area, perimeter and
// centroid are known exactly, whatever else runs between a sum's edges and however
// its totals travel.
namespace exact_sums {

__extension__ typedef __int128 Wide;
constexpr double kUnit = 1 << 20;  // lattice steps per metre
struct Vertex {
  std::int64_t x, y;  // in steps
};
using Polygon = std::vector<Vertex>;
struct Totals {
  double sup = 0, perim = 0, se = 0, sn = 0;
};
enum class Via { kDirect, kByName, kByValue };

Totals ByValue(double x, double y, double x1, double y1, Totals t) {
  G::AreaEx(x, y, x1, y1, t.sup, t.perim, t.se, t.sn);
  return t;
}

// Edge k of p (from vertex k to the next) added to t.
void Edge(Via via, const Polygon& p, size_t k, Totals& t) {
  const Vertex& a = p[k];
  const Vertex& b = p[(k + 1) % p.size()];
  const double x = a.x / kUnit, y = a.y / kUnit, x1 = b.x / kUnit, y1 = b.y / kUnit;
  if (via == Via::kDirect) {
    G::AreaEx(x, y, x1, y1, t.sup, t.perim, t.se, t.sn);
  } else if (via == Via::kByValue) {
    t = ByValue(x, y, x1, y1, t);
  } else {
    Geometry g;
    std::vector<base::Variant> args{base::Variant(x),     base::Variant(y),       base::Variant(x1),
                                    base::Variant(y1),    base::Variant(t.sup),   base::Variant(t.perim),
                                    base::Variant(t.se),  base::Variant(t.sn)};
    base::CallByName(g, "AreaEx", base::InvokeKind::Method, args);
    t = {args[4].ToDouble(), args[5].ToDouble(), args[6].ToDouble(), args[7].ToDouble()};
  }
}

void Whole(Via via, const Polygon& p, Totals& t) {
  for (size_t k = 0; k < p.size(); ++k) Edge(via, p, k, t);
}

// A star-shaped polygon of 5-9 vertices, 20-80 m across, its centre within 2 km of
// (ox, oy); clockwise or counter-clockwise.
Polygon Random(std::mt19937_64& rng, double ox, double oy) {
  std::uniform_real_distribution<double> u(0, 1);
  const auto n = static_cast<size_t>(5 + rng() % 5);
  const double cx = ox + 4000 * (u(rng) - 0.5), cy = oy + 4000 * (u(rng) - 0.5);
  const double r = 20 + 20 * u(rng), turn = rng() % 2 == 0 ? 1 : -1;
  Polygon p;
  for (size_t i = 0; i < n; ++i) {
    const double a = turn * 2 * std::numbers::pi * (static_cast<double>(i) + 0.8 * u(rng)) / static_cast<double>(n);
    const double ri = r * (0.5 + 0.5 * u(rng));
    p.push_back({std::llround((cx + ri * std::cos(a)) * kUnit), std::llround((cy + ri * std::sin(a)) * kUnit)});
  }
  return p;
}

// The totals of a closed loop against the exact area, perimeter and centroid.
void ExpectExact(const Polygon& p, const Totals& t, double ox, double oy) {
  Wide a2 = 0, s6 = 0, n6 = 0;
  long double perim = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const Wide x = p[i].x, y = p[i].y, x1 = p[(i + 1) % p.size()].x, y1 = p[(i + 1) % p.size()].y;
    a2 += (x - x1) * (y1 + y);
    s6 += (y * y + y1 * y + y1 * y1) * (x - x1);
    n6 += (x * x + x1 * x + x1 * x1) * (y1 - y);
    perim += std::hypot(static_cast<long double>(x - x1), static_cast<long double>(y1 - y)) / kUnit;
  }
  const long double area = static_cast<long double>(a2) / (2 * kUnit * kUnit);
  // The centroid less the origin, exactly to the last division.
  const auto ox_steps = static_cast<Wide>(ox * kUnit), oy_steps = static_cast<Wide>(oy * kUnit);
  const long double cx = static_cast<long double>(n6 - 3 * a2 * ox_steps) / (3 * kUnit * static_cast<long double>(a2));
  const long double cy = static_cast<long double>(s6 - 3 * a2 * oy_steps) / (3 * kUnit * static_cast<long double>(a2));
  EXPECT_NEAR(t.sup, static_cast<double>(area), 1e-9 * std::fabs(static_cast<double>(area)));
  EXPECT_NEAR(t.perim, static_cast<double>(perim), 1e-9 * static_cast<double>(perim));
  EXPECT_NEAR(t.sn / t.sup - ox, static_cast<double>(cx), 1e-3);
  EXPECT_NEAR(t.se / t.sup - oy, static_cast<double>(cy), 1e-3);
}

constexpr struct {
  double ox, oy;
} kOrigins[] = {{0, 0}, {2480000, 5130000}, {1500000, 5000000}};

// Whether r is within half a unit in its last place (and a hair for the double-double
// term's own last bits) of t + num / (den * 2^shift), all exact in 128 bits.
bool RoundedOnce(double t, double r, Wide num, int den, int shift) {
  const auto scaled = [shift](double v) { return static_cast<Wide>(std::ldexp(v, shift)); };
  const Wide off = den * (scaled(r) - scaled(t)) - num;
  const Wide half_ulp = static_cast<Wide>(den) << (std::ilogb(r) - 53 + shift);
  return (off < 0 ? -off : off) <= half_ulp + (half_ulp >> 30);
}

// Each call adds its edge's terms to the caller's totals with one rounding: the terms are
// products of survey coordinates, several units in the last place off when rounded one by
// one, and the totals are where a closed loop's small area and moments are left.
TEST(GeometryPolygons, AreaExRoundsEachEdgeIntoTheTotalsOnce) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int k = 0; k < 2000; ++k) {
    const double e = 1500000 + 6000000 * (u(rng) + 1) / 2, n = 5000000 + 200000 * u(rng);
    const Vertex a{std::llround(e * kUnit), std::llround(n * kUnit)};
    const Vertex b{a.x + std::llround(60 * u(rng) * kUnit), a.y + std::llround(60 * u(rng) * kUnit)};
    // Running totals of a loop 60 m along so far, on whole steps of their last place.
    Totals t{std::ldexp(std::round(std::ldexp(n * 60 * u(rng), 20)), -20), 0,
             std::ldexp(std::round(std::ldexp(n * n * 30 * u(rng), 10)), -10),
             std::ldexp(std::round(std::ldexp(e * e * 30 * u(rng), 10)), -10)};
    const Totals before = t;
    Edge(Via::kDirect, Polygon{a, b}, 0, t);
    const Wide x = a.x, y = a.y, x1 = b.x, y1 = b.y;
    SCOPED_TRACE(::testing::Message() << k << ": " << e << " " << n);
    EXPECT_TRUE(RoundedOnce(before.sup, t.sup, (x - x1) * (y1 + y), 2, 40));
    EXPECT_TRUE(RoundedOnce(before.se, t.se, (y * y + y1 * y + y1 * y1) * (x - x1), 6, 60));
    EXPECT_TRUE(RoundedOnce(before.sn, t.sn, (x * x + x1 * x + x1 * x1) * (y1 - y), 6, 60));
  }
}

// 300 sums at once, an edge of each in turn, each through its own road.
void Interleaved(std::uint64_t seed, double ox, double oy) {
  std::mt19937_64 rng(seed);
  std::vector<Polygon> polys;
  for (int i = 0; i < 300; ++i) polys.push_back(Random(rng, ox, oy));
  std::vector<Totals> totals(polys.size());
  const Via roads[] = {Via::kDirect, Via::kByName, Via::kByValue};
  for (size_t k = 0; k < 9; ++k) {
    for (size_t i = 0; i < polys.size(); ++i) {
      if (k < polys[i].size()) Edge(roads[i % 3], polys[i], k, totals[i]);
    }
  }
  for (size_t i = 0; i < polys.size(); ++i) ExpectExact(polys[i], totals[i], ox, oy);
}

TEST(GeometryPolygons, AreaExManySumsAtOnceAreExact) {
  for (const auto& o : kOrigins) {
    SCOPED_TRACE(o.ox);
    Interleaved(7, o.ox, o.oy);
  }
}

TEST(GeometryPolygons, AreaExSumsOnFourThreadsAreExact) {
  for (const auto& o : kOrigins) {
    SCOPED_TRACE(o.ox);
    std::vector<std::thread> threads;
    for (std::uint64_t s = 0; s < 4; ++s) threads.emplace_back(Interleaved, 100 + s, o.ox, o.oy);
    for (std::thread& t : threads) t.join();
  }
}

// Totals in a vector that grows between a sum's edges (they move), and an outer
// polygon with 255 whole sums inside each of its steps.
TEST(GeometryPolygons, AreaExSumsThatMoveOrNestAreExact) {
  for (const auto& o : kOrigins) {
    SCOPED_TRACE(o.ox);
    std::mt19937_64 rng(11);
    std::vector<Polygon> polys;
    std::vector<Totals> totals;
    for (int i = 0; i < 10; ++i) {
      polys.push_back(Random(rng, o.ox, o.oy));
      totals.emplace_back();
      for (size_t j = 0; j < polys.size(); ++j) {
        if (static_cast<size_t>(i) - j < polys[j].size()) Edge(Via::kDirect, polys[j], static_cast<size_t>(i) - j, totals[j]);
      }
    }
    for (size_t k = 10; k < 20; ++k) {
      for (size_t j = 0; j < polys.size(); ++j) {
        if (k - j < polys[j].size()) Edge(Via::kDirect, polys[j], k - j, totals[j]);
      }
    }
    for (size_t j = 0; j < polys.size(); ++j) ExpectExact(polys[j], totals[j], o.ox, o.oy);

    const Polygon outer = Random(rng, o.ox, o.oy);
    Totals outer_totals;
    for (size_t k = 0; k < outer.size(); ++k) {
      Edge(Via::kByName, outer, k, outer_totals);
      for (int i = 0; i < 255; ++i) {
        const Polygon inner = Random(rng, o.ox, o.oy);
        Totals t;
        Whole(i % 2 == 0 ? Via::kDirect : Via::kByName, inner, t);
        if (i % 64 == 0) ExpectExact(inner, t, o.ox, o.oy);
      }
    }
    ExpectExact(outer, outer_totals, o.ox, o.oy);
  }
}

}  // namespace exact_sums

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
