/*
 * Checks Geometry's vector, centroid, segment and plane routines on small inputs whose answers can
 * be worked by hand, then its Bezier and dimension-line figures. Results come back through
 * reference parameters, often seeded with marker values so that an output left untouched can be
 * told from one set to zero. Polygon inputs and point outputs in vectors start at index 1, with
 * element 0 as filler; the vertices given to Quota2Linee start at 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "base/error.h"
#include "framework/engineering/geometry.h"
#include "base/tests/error_of.h"

namespace mdv::framework {
namespace {

using G = Geometry;

using mdv::test::ErrorOf;

TEST(GeometrySpace, CrossNormsAreas) {
  double x = 0, y = 0, z = 0;
  G::cross_3d(1, 0, 0, 0, 1, 0, x, y, z);
  EXPECT_EQ(std::vector<double>({x, y, z}), std::vector<double>({0, 0, 1}));
  // The first point is the common origin: the differences (1, 0, 0) and (0, 1, 0) are what get
  // crossed.
  G::cross0_3d(1, 1, 1, 2, 1, 1, 1, 2, 1, x, y, z);
  EXPECT_EQ(std::vector<double>({x, y, z}), std::vector<double>({0, 0, 1}));
  // (4, 0, 0) x (0, 3, 5) = (0, -20, 12).
  G::cross_3d(4, 0, 0, 0, 3, 5, x, y, z);
  EXPECT_EQ(std::vector<double>({x, y, z}), std::vector<double>({0, -20, 12}));
  double area = 0;
  G::triangle_area_3d(0, 0, 0, 4, 0, 0, 0, 3, 5, area);
  // Half the length of the cross product above: 20 squared plus 12 squared is 544.
  EXPECT_EQ(area, std::sqrt(544.0) / 2);
  EXPECT_EQ(G::enorm_3d(2, 3, 6), 7);
  EXPECT_EQ(G::enorm0_3d(1, 1, 1, 3, 4, 7), 7);
}

TEST(GeometrySpace, PolygonCentroid) {
  const std::vector<double> x{0, 0, 1, 1, 0}, y{0, 0, 0, 1, 1}, z{0, 0, 0, 0, 0};
  double cx = 9, cy = 9, cz = 9;
  G::polygon_centroid_3d(4, x, y, z, cx, cy, cz);
  EXPECT_DOUBLE_EQ(cx, 0.5);
  EXPECT_DOUBLE_EQ(cy, 0.5);
  EXPECT_EQ(cz, 0);
  // Two points enclose no area, so the call fails with error 6, but cx has been zeroed by then.
  // Asking for six points reads past the five elements and gives error 9.
  EXPECT_EQ(ErrorOf([&] { G::polygon_centroid_3d(2, x, y, z, cx, cy, cz); }), 6);
  EXPECT_EQ(cx, 0);
  EXPECT_EQ(ErrorOf([&] { G::polygon_centroid_3d(6, x, y, z, cx, cy, cz); }), 9);
  // A tilted triangle: the centroid is the mean of its corners.
  const std::vector<double> tx{0, 0, 6, 0}, ty{0, 0, 0, 3}, tz{0, 1, 4, 7};
  G::polygon_centroid_3d(3, tx, ty, tz, cx, cy, cz);
  EXPECT_DOUBLE_EQ(cx, 2);
  EXPECT_DOUBLE_EQ(cy, 1);
  EXPECT_DOUBLE_EQ(cz, 4);
}

TEST(GeometrySpace, PointsAgainstSegments) {
  // u is the position along the segment as a fraction of its length, and v the distance from its
  // line in the same unit: (1, 1, 0) is 1 away from a segment of length 2, so v is 0.5. Past the
  // end u exceeds 1. A zero-length segment gives u 0.5, with v 0 on the point and 1e38 off it.
  struct Case {
    double p1[3], p2[3], p3[3];
    double u, v;
  } cases[] = {
      {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, 0.5, 0.5},
      {{0, 0, 0}, {2, 0, 0}, {3, 0, 0}, 1.5, 0},
      {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0.5, 0},
      {{1, 1, 1}, {1, 1, 1}, {1, 1, 2}, 0.5, 1e38},
  };
  for (const Case& c : cases) {
    double u = 0, v = 0;
    G::line_seg_contains_point_3D(c.p1[0], c.p1[1], c.p1[2], c.p2[0], c.p2[1], c.p2[2], c.p3[0],
                                  c.p3[1], c.p3[2], u, v);
    EXPECT_EQ(u, c.u);
    EXPECT_EQ(v, c.v);
  }
  double u = 0, v = 0;
  G::line_seg_contains_point_2d(0, 0, 0, 4, 3, 2, u, v);
  EXPECT_EQ(u, 0.5);
  EXPECT_EQ(v, 0.75);
  // Beyond an end the distance is to that end, not to the line: (5, 4) is 3 across and 4 up from
  // (2, 0), so 5.
  struct Dist {
    double x, y, expected;
  } dists[] = {{1, 1, 1}, {-3, 4, 5}, {5, 4, 5}, {1, 0, 0}};
  for (const Dist& d : dists) {
    double dist = -1;
    G::line_seg_point_dist_3d(0, 0, 0, 2, 0, 0, d.x, d.y, 0, dist);
    EXPECT_EQ(dist, d.expected);
  }
  double dist = -1;
  G::line_seg_point_dist_3d(1, 2, 3, 1, 2, 3, 1, 2, 5, dist);
  EXPECT_EQ(dist, 2);
}

TEST(GeometrySpace, PlaneForms) {
  double a = 9, b = 9, c = 9, d = 9;
  G::plane_exp2imp_3d(0, 0, 5, 1, 0, 5, 0, 1, 5, a, b, c, d);
  EXPECT_EQ(std::vector<double>({a, b, c, d}), std::vector<double>({0, 0, 1, -5}));
  // Collinear points define no plane, and all four coefficients come back as 0, which overwrites
  // the 1 and -5 found before.
  G::plane_exp2imp_3d(0, 0, 0, 1, 1, 1, 2, 2, 2, a, b, c, d);
  EXPECT_EQ(std::vector<double>({a, b, c, d}), std::vector<double>({0, 0, 0, 0}));
  double xp, yp, zp, xn, yn, zn;
  // (2, 0, 0) x (0, 0, 2) = (0, -4, 0), scaled to unit length; the plane's point is the first one
  // given.
  EXPECT_TRUE(G::plane_exp2norm_3d(1, 2, 3, 3, 2, 3, 1, 2, 5, xp, yp, zp, xn, yn, zn));
  EXPECT_EQ(std::vector<double>({xp, yp, zp, xn, yn, zn}), std::vector<double>({1, 2, 3, 0, -1, 0}));
  EXPECT_FALSE(G::plane_exp2norm_3d(0, 0, 0, 1, 1, 1, 2, 2, 2, xp, yp, zp, xn, yn, zn));
  EXPECT_EQ(xn, 0);
  EXPECT_TRUE(G::plane_exp_normal_3d(0, 0, 0, 2, 0, 0, 0, 2, 0, xn, yn, zn));
  EXPECT_EQ(zn, 1);
  EXPECT_FALSE(G::plane_exp_normal_3d(0, 0, 0, 1, 1, 1, 2, 2, 2, xn, yn, zn));

  double dist = -1;
  // The normal need not have unit length: |2 * 3 - 10| / 2 = 2. With a zero normal the call
  // returns false and leaves dist alone.
  EXPECT_TRUE(G::plane_imp_point_dist_3d(0, 0, 2, -10, 7, 7, 3, dist));
  EXPECT_EQ(dist, 2);
  EXPECT_FALSE(G::plane_imp_point_dist_3d(0, 0, 0, 1, 7, 7, 3, dist));
  EXPECT_EQ(dist, 2);
  dist = -1;
  G::plane_exp_point_dist_3d(0, 0, 5, 1, 0, 5, 0, 1, 5, 3, 3, 1, dist);
  EXPECT_EQ(dist, 4);
  G::plane_exp_point_dist_3d(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 1, dist);
  EXPECT_EQ(dist, 4);  // collinear: untouched
}

TEST(GeometrySpace, PlaneAgainstTriangle) {
  // The plane is z = 0. The first triangle crosses it halfway along two edges, the second at a
  // corner and halfway along the opposite edge, and the third lies in it, so its three corners are
  // returned.
  struct Case {
    double t[9];
    std::vector<double> x, y, z;
  } cases[] = {
      {{0, 0, -1, 2, 0, 1, 0, 2, 1}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}},
      {{0, 0, 0, 2, 0, 1, 0, 2, -1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}},
      {{0, 0, 0, 2, 0, 0, 0, 2, 0}, {0, 0, 2, 0}, {0, 0, 0, 2}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<double> x, y, z;
    int32_t n = -1;
    const double* t = c.t;
    G::plane_imp_triangle_int_3d(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], 0, 0, 1, 0, n, x, y, z);
    EXPECT_EQ(n, static_cast<int32_t>(c.x.size() - 1));
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(z, c.z);
  }
  // With the whole triangle above the plane n becomes 0 and the vector keeps its old contents, so
  // n must be read before the points.
  std::vector<double> keep{5, 6}, ky{7}, kz{8};
  int32_t n = -1;
  G::plane_imp_triangle_int_3d(0, 0, 1, 2, 0, 1, 0, 2, 3, 0, 0, 1, 0, n, keep, ky, kz);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(keep, (std::vector<double>{5, 6}));
}

TEST(GeometrySpace, NearestPointsToAPlane) {
  // Segments run from (0, 0, z1) to (0, 0, z2) against the plane 2z = 0. The distance is unsigned
  // and divided by the normal's length; a segment that crosses or touches gives 0. The last row is
  // a segment of no length.
  struct Case {
    double z1, z2;
    double seg_z, dist;
  } cases[] = {{1, 3, 1, 1}, {-1, -3, -1, 1}, {-1, 3, 0, 0}, {0, 2, 0, 0}, {3, 3, 3, 3}};
  for (const Case& c : cases) {
    double d = -1, xp, yp, zp, xs, ys, zs;
    EXPECT_TRUE(G::plane_imp_line_seg_near_3d(0, 0, c.z1, 0, 0, c.z2, 0, 0, 2, 0, d, xp, yp, zp, xs, ys, zs));
    EXPECT_EQ(zs, c.seg_z);
    EXPECT_EQ(zp, 0);
    EXPECT_EQ(d, c.dist);
  }
  double d = 7, xp, yp, zp, xs, ys, zs;
  EXPECT_FALSE(G::plane_imp_line_seg_near_3d(0, 0, 1, 0, 0, 2, 0, 0, 0, 5, d, xp, yp, zp, xs, ys, zs));
  EXPECT_EQ(d, 7);

  // The caller supplies the storage: six points from index 1 need seven elements, and three
  // elements end in error 9. Points come in pairs, one on the triangle and then its foot on the
  // plane. The corner (4, 0, 1) appears twice, so repeats are kept.
  std::vector<double> x(7), y(7), z(7);
  int32_t n = 0;
  G::plane_imp_triangle_near_3d(0, 0, 1, 4, 0, 1, 0, 4, 3, 0, 0, 1, 0, d, n, x, y, z);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(x, (std::vector<double>{0, 4, 4, 4, 4, 0, 0}));
  EXPECT_EQ(z, (std::vector<double>{0, 1, 0, 1, 0, 1, 0}));
  std::vector<double> small(3);
  EXPECT_EQ(ErrorOf([&] { G::plane_imp_triangle_near_3d(0, 0, 1, 4, 0, 1, 0, 4, 3, 0, 0, 1, 0, d, n, small, small, small); }), 9);
}

}  // namespace
}  // namespace mdv::framework

namespace mdv::framework {
namespace {

TEST(GeometryFigures, BezierG) {
  std::vector<Coord> ret;
  int16_t nr = 0;
  Geometry::BezierG(0, 0, 30, 15, 10, 5, 20, 10, ret, nr);
  // The start is stored once by itself and again as the sample at t = 0, followed by twenty steps
  // of 0.05: 1 + 21 = 22. Index 12 is therefore t = 0.5.
  EXPECT_EQ(nr, 22);
  ASSERT_EQ(ret.size(), 23u);
  EXPECT_EQ(ret[1].x, 0);
  EXPECT_EQ(ret[2].x, 0);
  EXPECT_NEAR(ret[22].x, 30, 1e-9);
  EXPECT_NEAR(ret[22].Y, 15, 1e-9);
  for (size_t i = 1; i < ret.size(); ++i) EXPECT_NEAR(ret[i].Y, ret[i].x / 2, 1e-9);
  // A straight cubic with its control points at thirds moves evenly: t = 0.5 is halfway.
  EXPECT_NEAR(ret[12].x, 15, 1e-9);
  // A second call appends after nr instead of starting over, so figures can be chained in one
  // array.
  Geometry::BezierG(0, 0, 30, 15, 10, 5, 20, 10, ret, nr);
  EXPECT_EQ(nr, 44);
  // Another 22 points would take the count to 32782, past the 16-bit limit of 32767, hence error
  // 6.
  int16_t full = 32760;
  std::vector<Coord> big;
  try {
    Geometry::BezierG(0, 0, 1, 1, 0, 0, 1, 1, big, full);
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), 6);
  }
}

TEST(GeometryFigures, Quota2Linee) {
  auto P = [](double x, double y) { return Coord{"", x, y, 0}; };
  // The third vertex places the dimension line. In the first row it lies at height 3 and the side
  // lines run 1 past it, to 4. In the second its x is outside 0 to 10, so the line stands upright
  // at x = 15. Type 2 follows the slope, through (0, 10), and its side lines stop at the dimension
  // line.
  struct Case {
    int16_t tipo;
    std::vector<Coord> vert;
    std::vector<double> xy;  // x, Y of v(1..6)
  } cases[] = {
      {1, {P(0, 0), P(10, 0), P(5, 3)}, {0, 0, 0, 4, 10, 0, 10, 4, 0, 3, 10, 3}},
      {1, {P(0, 0), P(10, 0), P(15, 3)}, {0, 0, 16, 0, 10, 0, 16, 0, 15, 0, 15, 0}},
      {2, {P(0, 0), P(10, 10), P(0, 10)}, {0, 0, -5, 5, 10, 10, 5, 15, -5, 5, 5, 15}},
  };
  for (const Case& c : cases) {
    std::vector<Coord> v;
    int16_t n = -1;
    Geometry::Quota2Linee(c.tipo, c.vert, 99, 1, v, n);
    ASSERT_EQ(n, 6);
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_NEAR(v[i + 1].x, c.xy[2 * i], 1e-9) << c.tipo << " " << i;
      EXPECT_NEAR(v[i + 1].Y, c.xy[2 * i + 1], 1e-9) << c.tipo << " " << i;
    }
  }
  // Types outside 1 to 3 draw nothing: the count is zeroed and the old points are dropped, leaving
  // the filler element.
  for (int16_t tipo : {0, 4}) {
    std::vector<Coord> v{P(1, 1), P(2, 2)};
    int16_t n = 5;
    Geometry::Quota2Linee(tipo, std::vector<Coord>{P(0, 0), P(1, 0), P(2, 0)}, 3, 1, v, n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(v.size(), 1u);
  }
  // Angular: the arc about P0 at the distance of P3 from P1's direction to P2's, then
  // the two lines from P1 and P2 to its ends.
  std::vector<Coord> v;
  int16_t n = 0;
  Geometry::Quota2Linee(3, std::vector<Coord>{P(0, 0), P(10, 0.5), P(0.5, 10), P(5, 0)}, 4, 0, v, n);
  ASSERT_GT(n, 4);
  // The last four points are the ends of the two side lines, so the arc is 1 to n - 4, with radius
  // 5 from P3 = (5, 0).
  for (int16_t i = 1; i <= n - 4; ++i) EXPECT_NEAR(std::hypot(v[static_cast<size_t>(i)].x, v[static_cast<size_t>(i)].Y), 5, 1e-6);
  EXPECT_EQ(v[static_cast<size_t>(n) - 3].x, 10);
  EXPECT_EQ(v[static_cast<size_t>(n) - 1].Y, 10);
  // The angular type reads a fourth vertex, so three give error 9, and n is already 0 instead of
  // the previous count.
  std::vector<Coord> three{P(0, 0), P(1, 0), P(2, 0)};
  try {
    Geometry::Quota2Linee(3, three, 3, 0, v, n);
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), 9);
  }
  EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace mdv::framework
