// The Geometry members that take products of coordinates, at national-grid coordinates
// with inputs that are not whole numbers, against the same formulas worked relative to a
// point of the input: circle and line crossings had been metres off (and lost crossings),
// small polygons' areas percents, distances and crossings of lines micrometres to
// millimetres.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "framework/engineering/geometry.h"

namespace mdv::framework {
namespace {

using G = Geometry;

constexpr double kOx = 1512000.3717, kOy = 5034000.6183;

struct Site {
  std::mt19937 rng{81};
  double U(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
  Coord At(double x, double y) {
    Coord c;
    c.x = kOx + x;
    c.Y = kOy + y;
    return c;
  }
};

TEST(GeometrySurveyCoordinates, CircleAndLineCrossingsAsRelativeToTheCentre) {
  Site s;
  int crossed = 0;
  for (int k = 0; k < 200; ++k) {
    const double r = s.U(0.5, 40);
    const Coord centre = s.At(s.U(-50, 50), s.U(-50, 50));
    // A line through a point well inside the circle, in any direction.
    const double angle = s.U(0, 6.283), inside = s.U(0, 0.8) * r, along = s.U(-3, 3);
    const double px = centre.x + inside * std::cos(angle), py = centre.Y + inside * std::sin(angle);
    const double dir = s.U(0, 6.283);
    auto on_line = [&](double t) {
      Coord c;
      c.x = px + t * std::cos(dir);
      c.Y = py + t * std::sin(dir);
      return c;
    };
    const Coord p1 = on_line(along), p2 = on_line(along + 7);
    // The oracle: p1 + t (p2 - p1) on the circle, relative to the centre.
    const double ax = p1.x - centre.x, ay = p1.Y - centre.Y, dx = p2.x - p1.x, dy = p2.Y - p1.Y;
    const double qa = dx * dx + dy * dy, qb = 2 * (ax * dx + ay * dy), qc = ax * ax + ay * ay - r * r;
    const double root = std::sqrt(qb * qb - 4 * qa * qc);
    std::vector<std::pair<double, double>> want;
    for (const double t : {(-qb + root) / (2 * qa), (-qb - root) / (2 * qa)}) want.emplace_back(ax + t * dx, ay + t * dy);
    Coord i1, i2;
    const std::int16_t n = G::InterCerchioRetta(centre, r, p1, p2, i1, i2);
    crossed += n == 2 ? 1 : 0;
    for (const Coord* c : {&i1, &i2}) {
      double best = 1e9;
      for (const auto& [wx, wy] : want) best = std::min(best, std::hypot(c->x - centre.x - wx, c->Y - centre.Y - wy));
      EXPECT_LT(best, 1e-6) << k;
    }
  }
  EXPECT_EQ(crossed, 200);
}

TEST(GeometrySurveyCoordinates, SmallPolygonAreasAsRelativeToTheFirstVertex) {
  Site s;
  for (int k = 0; k < 100; ++k) {
    std::vector<Coord> v;
    const int n = 3 + k % 6;
    const double size = s.U(0.05, 2);
    for (int i = 0; i < n; ++i) {
      // A star-shaped ring round a point, so the polygon is simple.
      const double a = 6.283 * i / n, r = size * s.U(0.4, 1);
      v.push_back(s.At(5 + r * std::cos(a), -7 + r * std::sin(a)));
    }
    double want = 0;
    for (int i = 0; i < n; ++i) {
      const Coord& a = v[static_cast<std::size_t>(i)];
      const Coord& b = v[static_cast<std::size_t>((i + 1) % n)];
      want += (a.x - v[0].x) * (b.Y - v[0].Y) - (b.x - v[0].x) * (a.Y - v[0].Y);
    }
    want /= 2;
    EXPECT_NEAR(G::PoligonArea(v, static_cast<std::int16_t>(n)), want, 1e-9 * size * size) << k;
  }
}

TEST(GeometrySurveyCoordinates, LineDistancesAndCrossingsAsRelativeToTheirFirstPoint) {
  Site s;
  for (int k = 0; k < 200; ++k) {
    const Coord a = s.At(s.U(-500, 500), s.U(-500, 500));
    const double angle = s.U(0.1, 1.4), len = s.U(0.3, 300);
    const double bx = a.x + len * std::cos(angle), by = a.Y + len * std::sin(angle);
    const Coord p = s.At(s.U(-500, 500), s.U(-500, 500));
    const double dx = bx - a.x, dy = by - a.Y;
    const double want = std::abs(dy * (p.x - a.x) - dx * (p.Y - a.Y)) / std::hypot(dx, dy);
    EXPECT_NEAR(G::LINE_DISTANCE(p, a.x, a.Y, bx, by), want, 1e-9 * std::max(1.0, want)) << k;

    // A second segment through a point of the first, at another slope.
    const double t = s.U(0.1, 0.9), turn = s.U(0.2, 1.2), half = s.U(0.2, 50);
    const double mx = a.x + t * dx, my = a.Y + t * dy;
    const double cx = mx - half * std::cos(angle + turn), cy = my - half * std::sin(angle + turn);
    const double ex = mx + half * std::cos(angle + turn), ey = my + half * std::sin(angle + turn);
    // The oracle: the crossing of the two lines relative to the first point.
    const double fx = ex - cx, fy = ey - cy;
    const double u = ((cx - a.x) * fy - (cy - a.Y) * fx) / (dx * fy - dy * fx);
    double rx = 0, ry = 0;
    EXPECT_EQ(G::Intersez(a.x, a.Y, bx, by, cx, cy, ex, ey, rx, ry), -1) << k;
    EXPECT_NEAR(rx - a.x, u * dx, 1e-7) << k;
    EXPECT_NEAR(ry - a.Y, u * dy, 1e-7) << k;
  }
}

}  // namespace
}  // namespace mdv::framework
