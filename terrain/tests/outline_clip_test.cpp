// A TIN clipped to an outline, where the outline meets the ground's lattice in the ways a
// drawn outline does: vertices inside cells, on lattice points, on an edge, sides along
// edges and through vertices, a concave corner. The result covers the outline, every
// vertex of it lies on the ground, and its volume is the ground's over the outline (the
// oracle clips each ground triangle to the convex parts of the outline), at the origin
// and at a national-grid origin.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "terrain/analysis/outline_clip.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace outline_clip_test {

using Ring = std::vector<std::pair<double, double>>;

// Area and the integral of z over the part of triangle (x, y, z relative) inside the
// convex counter-clockwise polygon.
std::pair<double, double> InConvex(std::vector<std::array<double, 3>> poly, const Ring& convex) {
  for (std::size_t k = 0; k < convex.size() && poly.size() >= 3; ++k) {
    const auto [ax, ay] = convex[k];
    const auto [bx, by] = convex[(k + 1) % convex.size()];
    auto side = [&](const std::array<double, 3>& p) { return (bx - ax) * (p[1] - ay) - (by - ay) * (p[0] - ax); };
    std::vector<std::array<double, 3>> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const auto& p = poly[i];
      const auto& q = poly[(i + 1) % poly.size()];
      const double sp = side(p), sq = side(q);
      if (sp >= 0) out.push_back(p);
      if ((sp > 0 && sq < 0) || (sp < 0 && sq > 0)) {
        const double t = sp / (sp - sq);
        out.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]), p[2] + t * (q[2] - p[2])});
      }
    }
    poly = out;
  }
  double area = 0, integral = 0;
  for (std::size_t i = 1; i + 1 < poly.size(); ++i) {
    const auto &a = poly[0], &b = poly[i], &c = poly[i + 1];
    const double s = std::abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
    area += s;
    integral += s * (a[2] + b[2] + c[2]) / 3;
  }
  return {area, integral};
}

TEST(OutlineClip, TheGroundInsideAnOutlineWhereverItMeetsTheLattice) {
  const struct {
    const char* what;
    Ring ring;                 // relative to the origin
    std::vector<Ring> convex;  // its convex parts, counter-clockwise
  } cases[] = {
      {"L shape, vertices inside cells",
       {{5.5, 5.3}, {75.2, 5.3}, {75.2, 35.7}, {35.4, 35.7}, {35.4, 75.1}, {5.5, 75.1}},
       {{{5.5, 5.3}, {75.2, 5.3}, {75.2, 35.7}, {5.5, 35.7}}, {{5.5, 35.7}, {35.4, 35.7}, {35.4, 75.1}, {5.5, 75.1}}}},
      {"L shape on lattice points, sides along edges",
       {{10, 10}, {60, 10}, {60, 40}, {30, 40}, {30, 60}, {10, 60}},
       {{{10, 10}, {60, 10}, {60, 40}, {10, 40}}, {{10, 40}, {30, 40}, {30, 60}, {10, 60}}}},
      {"diamond through lattice points",
       {{0, 50}, {50, 0}, {100, 50}, {50, 100}},
       {{{0, 50}, {50, 0}, {100, 50}, {50, 100}}}},
      {"triangle with a vertex on an edge",
       {{15, 10}, {65, 23.7}, {40.3, 70}},
       {{{15, 10}, {65, 23.7}, {40.3, 70}}}},
  };
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, {1512000.0, 5034000.0}}) {
    // A 10 m lattice of 11 x 11 points on a curved ground.
    auto ground_z = [](double x, double y) { return 300 + 4 * std::sin(x / 13) * std::cos(y / 17) + x / 40; };
    PointList pts;
    for (int i = 0; i <= 10; ++i) {
      for (int j = 0; j <= 10; ++j) pts.AddVertex(ox + 10 * i, oy + 10 * j, ground_z(10 * i, 10 * j));
    }
    Triangulator t;
    t.Initialise(pts, nullptr);
    const std::unique_ptr<TriangleMesh> ground = t.GetTriangleMesh();
    ASSERT_TRUE(ground);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(ox));
      PointList ring;
      ring.Model = csHull;
      for (const auto& [x, y] : c.ring) ring.AddVertex(ox + x, oy + y, 0);
      std::int32_t code = -1;
      PointList boundary;
      const std::unique_ptr<TriangleMesh> clipped = ClipToOutline(*ground, ring, code, &boundary);
      ASSERT_TRUE(clipped);
      EXPECT_EQ(code, ecNoErrors);
      double want_area = 0, want_integral = 0;
      for (std::int32_t j = 1; j <= ground->TriangleCount(); ++j) {
        double g[9];
        ground->GetTriangle(j, g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8]);
        for (const Ring& part : c.convex) {
          const auto [a, v] = InConvex({{g[0] - ox, g[1] - oy, g[2]}, {g[3] - ox, g[4] - oy, g[5]},
                                        {g[6] - ox, g[7] - oy, g[8]}},
                                       part);
          want_area += a, want_integral += v;
        }
      }
      double area = 0, integral = 0;
      std::int32_t off = 0;
      const double none = std::numeric_limits<double>::quiet_NaN();
      for (std::int32_t j = 1; j <= clipped->TriangleCount(); ++j) {
        double g[9];
        clipped->GetTriangle(j, g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8]);
        const double s = ((g[3] - g[0]) * (g[7] - g[1]) - (g[6] - g[0]) * (g[4] - g[1])) / 2;
        EXPECT_LT(s, 0) << j;  // clockwise, as the triangulator writes them
        area += std::abs(s);
        integral += std::abs(s) * (g[2] + g[5] + g[8]) / 3;
        for (int k = 0; k < 9; k += 3) {
          off += std::abs(g[k + 2] - ground->InterpolateZ(g[k], g[k + 1], none)) <= 1e-9 ? 0 : 1;
        }
      }
      EXPECT_NEAR(area, want_area, 1e-6);
      EXPECT_NEAR(integral, want_integral, 1e-6 * want_area);
      EXPECT_EQ(off, 0);
      EXPECT_GE(boundary.Count(), static_cast<std::int32_t>(c.ring.size()) + 1);
    }
  }
}

}  // namespace outline_clip_test
}  // namespace mdv::terrain
