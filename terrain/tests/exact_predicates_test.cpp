#include "terrain/analysis/exact_predicates_p.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace mdv::terrain {
namespace {

// The circle determinant of small integer points in integers: exact.
int InCircleOfIntegers(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by, std::int64_t cx,
                       std::int64_t cy, std::int64_t dx, std::int64_t dy) {
  using I = std::int64_t;
  const I adx = ax - dx, ady = ay - dy, bdx = bx - dx, bdy = by - dy, cdx = cx - dx, cdy = cy - dy;
  const I det = (adx * adx + ady * ady) * (bdx * cdy - bdy * cdx) + (bdx * bdx + bdy * bdy) * (cdx * ady - cdy * adx) +
                (cdx * cdx + cdy * cdy) * (adx * bdy - ady * bdx);
  return (det > 0) - (det < 0);
}

// Points on a grid of quarter units (every square's corners on one circle), near
// ties off it by a quarter unit, and points scaled down by 2^-40, set at a survey
// origin or scaled by 1 + 2^-40 (products too long for a double): the sign is the
// exact one whether the doubles hold the determinant or not.
TEST(ExactPredicates, InCircleGivesTheExactSignOnTiesAndNearTies) {
  std::mt19937_64 rng(105);
  std::uniform_int_distribution<std::int64_t> coord(-40, 40), nudge(-1, 1);
  const double scales[] = {0.25, 0x1p-40, 0.25, 1 + 0x1p-40};
  const double origins[] = {0, 0, 2618400, 0};
  int ties = 0;
  for (int s = 0; s < 4; ++s) {
    for (int k = 0; k < 20000; ++k) {
      // A square of the grid, its fourth corner sometimes nudged.
      const std::int64_t x = coord(rng), y = coord(rng), w = 1 + (coord(rng) & 7), h = 1 + (coord(rng) & 7);
      std::int64_t p[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
      if (k % 3 == 0) p[3][0] += nudge(rng), p[3][1] += nudge(rng);
      if (k % 5 == 0) {
        for (auto& q : p) q[0] = coord(rng), q[1] = coord(rng);
      }
      const int want = InCircleOfIntegers(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1]);
      auto at = [&](std::int64_t v) { return origins[s] + static_cast<double>(v) * scales[s]; };
      const int got = InCircle(at(p[0][0]), at(p[0][1]), at(p[1][0]), at(p[1][1]), at(p[2][0]), at(p[2][1]),
                               at(p[3][0]), at(p[3][1]));
      ASSERT_EQ(got, want) << s << " " << k;
      EXPECT_EQ(InCircleFiltered(at(p[0][0]), at(p[0][1]), at(p[1][0]), at(p[1][1]), at(p[2][0]), at(p[2][1]),
                                 at(p[3][0]), at(p[3][1])),
                want);
      ties += want == 0;
    }
  }
  EXPECT_GT(ties, 20000);
}


// The origin and a national-grid origin, every case below placed at both.
constexpr struct {
  double x, y;
} kOrigins[] = {{0, 0}, {1.5e6, 5e6}};

struct Quad {
  double x[4], y[4];
};

// The circle and turn tests with their shortcut for small exact differences against
// the expansions alone, sign for sign: on grids (every square a tie), points of an
// integer circle and those nudged off it, random points, differences that round (a
// tiny coordinate beside whole ones), and lattices too wide for the shortcut, whose
// sums in doubles round (a tie read as a turn, a near tie with the wrong sign); near
// ties 2^40 units wide and a turned millimetre grid's squares, whose determinants
// take the integers' every word.
TEST(ExactPredicates, TheShortcutForSmallExactDifferencesGivesTheExpansionsSign) {
  std::mt19937_64 rng(104);
  auto pick = [&](std::int64_t lo, std::int64_t hi) { return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng); };
  std::uniform_real_distribution<double> unit(-1, 1);
  // Points on x^2 + y^2 = 65^2 with whole coordinates.
  const std::int64_t rim[][2] = {{65, 0}, {63, 16}, {60, 25}, {56, 33}, {52, 39}, {39, 52}, {33, 56}, {25, 60}, {16, 63}, {0, 65}};
  auto on_rim = [&](double scale, double nudge) {
    Quad q{};
    for (int k = 0; k < 4; ++k) {
      const auto* r = rim[pick(0, 9)];
      const double sx = pick(0, 1) ? 1 : -1, sy = pick(0, 1) ? 1 : -1;
      q.x[k] = sx * static_cast<double>(r[0]) * scale;
      q.y[k] = sy * static_cast<double>(r[1]) * scale;
    }
    q.x[3] += nudge * static_cast<double>(pick(-1, 1));
    return q;
  };
  // Nearly on the circle of three whole points `span` apart: the whole point nearest it.
  auto near_circle = [&](std::int64_t span) {
    Quad q{};
    for (int k = 0; k < 3; ++k) q.x[k] = static_cast<double>(pick(0, span)), q.y[k] = static_cast<double>(pick(0, span));
    const long double ax = q.x[0], ay = q.y[0], bx = q.x[1], by = q.y[1], cx = q.x[2], cy = q.y[2];
    const long double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
    if (d == 0) return q;
    const long double ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) + (cx * cx + cy * cy) * (ay - by)) / d;
    const long double uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) + (cx * cx + cy * cy) * (bx - ax)) / d;
    const long double r = std::hypot(ax - ux, ay - uy), t = unit(rng) * 3.2;
    q.x[3] = static_cast<double>(std::llround(ux + r * std::cos(t)));
    q.y[3] = static_cast<double>(std::llround(uy + r * std::sin(t)));
    return q;
  };
  const struct {
    std::string name;
    std::function<Quad()> make;
  } cases[] = {
      {"a grid's squares",
       [&] {
         const double s = pick(0, 1) ? 1 : 0.25, x = static_cast<double>(pick(-50, 50)), y = static_cast<double>(pick(-50, 50));
         const double w = static_cast<double>(pick(1, 3)), h = static_cast<double>(pick(1, 3));
         return Quad{{x * s, (x + w) * s, (x + w) * s, x * s}, {y * s, y * s, (y + h) * s, (y + h) * s}};
       }},
      {"an integer circle", [&] { return on_rim(1, 0); }},
      {"an integer circle, one point nudged", [&] { return on_rim(1, 1); }},
      {"an integer circle in tenths", [&] { return on_rim(0.1, 0.1); }},
      {"random points",
       [&] {
         Quad q{};
         for (int k = 0; k < 4; ++k) q.x[k] = 100 * unit(rng), q.y[k] = 100 * unit(rng);
         return q;
       }},
      {"near a circle, small", [&] { return near_circle(60); }},
      {"near a circle, 2^12 units wide", [&] { return near_circle(4095); }},
      {"near a circle, too wide", [&] { return near_circle(8000); }},
      {"near a circle, far too wide", [&] { return near_circle(40000); }},
      {"near a circle, 2^40 units wide", [&] { return near_circle(std::int64_t{1} << 40); }},
      {"an integer circle, one point 2^-40 off", [&] { return on_rim(1, 0x1p-40); }},
      {"a grid turned 30 degrees, to the millimetre",
       [&] {
         // Most squares stay rectangles to the millimetre: ties a few units of the last
         // bit off in doubles, or none.
         const double c = std::cos(std::numbers::pi / 6);
         auto node = [&](std::int64_t i, std::int64_t j, double& x, double& y) {
           x = std::round((c * static_cast<double>(i) - 0.5 * static_cast<double>(j)) * 1000) / 1000;
           y = std::round((0.5 * static_cast<double>(i) + c * static_cast<double>(j)) * 1000) / 1000;
         };
         const std::int64_t i = pick(0, 999), j = pick(0, 999);
         Quad q{};
         node(i, j, q.x[0], q.y[0]);
         node(i + 1, j, q.x[1], q.y[1]);
         node(i + 1, j + 1, q.x[2], q.y[2]);
         node(i, j + 1, q.x[3], q.y[3]);
         return q;
       }},
      {"nearly on one line 2^13 units long",
       [&] {
         const double l = 8192;
         return Quad{{0, l, 2 * l, static_cast<double>(pick(0, 16384))},
                     {0, static_cast<double>(pick(-1, 1)), static_cast<double>(pick(-1, 1)), static_cast<double>(pick(-1, 1))}};
       }},
      {"a square 2^92 wide, a corner the least double off",
       [&] {
         const double w = static_cast<double>(2 * pick(2100, 4000) + 1) * 0x1p80, h = static_cast<double>(pick(1, 9)) * 0x1p80;
         return Quad{{4.9e-324 * static_cast<double>(pick(0, 2)), w, w, 0}, {0, 0, h, h}};
       }},
      {"a square too wide",
       [&] {
         const double w = static_cast<double>(pick(5000, 40000)) + 0.5, h = static_cast<double>(pick(5000, 40000));
         return Quad{{0, w, w, 0}, {0, 0, h, h}};
       }},
      {"a tiny coordinate beside whole ones",
       [&] {
         Quad q = on_rim(1, 0);
         q.x[pick(0, 3)] = 1e-20 * static_cast<double>(pick(1, 9));
         return q;
       }},
  };
  for (const auto& c : cases) {
    for (const auto& o : kOrigins) {
      SCOPED_TRACE(c.name + " at " + std::to_string(o.x));
      for (int k = 0; k < 4000; ++k) {
        Quad q = c.make();
        for (int i = 0; i < 4; ++i) q.x[i] += o.x, q.y[i] += o.y;
        const double *x = q.x, *y = q.y;
        const int want = InCircleByExpansions(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]);
        ASSERT_EQ(InCircleFiltered(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]), want) << k;
        ASSERT_EQ(InCircle(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]), want) << k;
        // The turn of three, and of the first two with the fourth put on their line.
        ASSERT_EQ(Orient2d(x[0], y[0], x[1], y[1], x[2], y[2]), Orient2dByExpansions(x[0], y[0], x[1], y[1], x[2], y[2])) << k;
        const double lx = x[0] + 3 * (x[1] - x[0]), ly = y[0] + 3 * (y[1] - y[0]);
        ASSERT_EQ(Orient2d(x[0], y[0], x[1], y[1], lx, ly), Orient2dByExpansions(x[0], y[0], x[1], y[1], lx, ly)) << k;
      }
    }
  }
  // Turns of one unit^2, a - c and b - c each 2^26 to 2^27 units long in X and Y
  // (u1 * v2 - v1 * u2 = 1): their products in doubles round.
  for (const auto& o : kOrigins) {
    int wrong_in_doubles = 0;
    for (int k = 0; k < 20000; ++k) {
      const std::int64_t lo = std::int64_t{1} << 26, hi = std::int64_t{1} << 27;
      const std::int64_t u1 = pick(lo, hi - 1), v1 = pick(lo, hi - 1);
      std::int64_t g0 = u1, g1 = v1, x0 = 1, x1 = 0, y0 = 0, y1 = 1;  // u1 * x + v1 * y = gcd
      while (g1 != 0) {
        const std::int64_t t = g0 / g1;
        std::tie(g0, g1) = std::pair{g1, g0 - t * g1};
        std::tie(x0, x1) = std::pair{x1, x0 - t * x1};
        std::tie(y0, y1) = std::pair{y1, y0 - t * y1};
      }
      if (g0 != 1) continue;
      std::int64_t u2 = -y0, v2 = x0;
      while (u2 < lo || v2 < lo) u2 += u1, v2 += v1;
      if (u2 >= hi || v2 >= hi) continue;
      const double cx = o.x, cy = o.y;
      const double ax = cx + static_cast<double>(u1), ay = cy + static_cast<double>(v1);
      const double bx = cx + static_cast<double>(u2), by = cy + static_cast<double>(v2);
      const int want = Orient2dByExpansions(ax, ay, bx, by, cx, cy);
      ASSERT_EQ(want, 1);
      ASSERT_EQ(Orient2d(ax, ay, bx, by, cx, cy), want) << k;
      const double det = (ax - cx) * (by - cy) - (ay - cy) * (bx - cx);
      wrong_in_doubles += det <= 0;
    }
    EXPECT_GT(wrong_in_doubles, 5) << o.x;  // the cases reach past the shortcut
  }
}

}  // namespace
}  // namespace mdv::terrain
