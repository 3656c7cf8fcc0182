// Ties decided by the ground: four survey points on one circle and rows of points on
// one line give one TIN wherever the survey lies, and no triangle without area.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/collection.h"
#include "base/variant.h"
#include "terrain/analysis/tin_ties_p.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/tin_invariants.h"

namespace mdv::terrain::testing {
namespace tin_ties_test {

struct Origin {
  double x, y;
};
constexpr Origin kOrigins[] = {{0, 0}, {3'500'000, 6'200'000}, {2'618'400, 1'187'300}};

double Mm(double v) { return std::round(v * 1000) / 1000; }

double Ground(double x, double y) { return 180 + 0.08 * x - 0.05 * y + 3 * std::sin(x / 23) * std::cos(y / 17); }

// A jittered 3 m field on 150 x 90 m, nothing within 16 m of (75, 45) but 24 points at
// 15 m on a circle about it (a tank's rim from a CAD circle), all to the millimetre.
std::vector<TerrainPoint> RimSurvey() {
  std::mt19937_64 rng(93);
  std::uniform_real_distribution<double> jitter(-0.8, 0.8);
  std::vector<TerrainPoint> pts;
  for (double y = 0; y <= 90; y += 3) {
    for (double x = 0; x <= 150; x += 3) {
      const double px = x + jitter(rng), py = y + jitter(rng);
      if (std::hypot(px - 75, py - 45) < 16) continue;
      pts.push_back({Mm(px), Mm(py), Mm(Ground(px, py)), 0});
    }
  }
  for (int k = 0; k < 24; ++k) {
    const double a = k * std::numbers::pi / 12;
    const double px = 75 + 15 * std::cos(a), py = 45 + 15 * std::sin(a);
    pts.push_back({Mm(px), Mm(py), Mm(Ground(px, py)), 0});
  }
  return pts;
}

// A pentagon whose sides run in whole millimetre steps (every side point on its side
// in decimals, not in binary), a row of points across it the same way, and a jittered
// 0.5 m field inside.
std::vector<TerrainPoint> StraightSidedSurvey() {
  const std::array<std::array<double, 2>, 5> corner = {{{0, 0}, {12, 0}, {18, 8}, {6, 14}, {-3, 8}}};
  std::vector<TerrainPoint> pts;
  auto row = [&](std::array<double, 2> p, std::array<double, 2> q, int steps) {
    for (int i = 0; i < steps; ++i) {
      const double x = Mm(p[0] + (q[0] - p[0]) * i / steps), y = Mm(p[1] + (q[1] - p[1]) * i / steps);
      pts.push_back({x, y, Mm(Ground(x, y)), 0});
    }
  };
  for (size_t k = 0; k < corner.size(); ++k) row(corner[k], corner[(k + 1) % corner.size()], 1000);
  row({1, 1}, {7, 9}, 500);  // steps of 12 x 16 mm
  std::mt19937_64 rng(81);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  for (double y = 0.5; y < 14; y += 0.5) {
    for (double x = -2.5; x < 18; x += 0.5) {
      const double px = Mm(x + jitter(rng)), py = Mm(y + jitter(rng));
      // inside every side by 5 cm
      bool inside = true;
      for (size_t k = 0; k < corner.size(); ++k) {
        const auto& p = corner[k];
        const auto& q = corner[(k + 1) % corner.size()];
        const double cross = (q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0]);
        inside = inside && cross > 0.05 * std::hypot(q[0] - p[0], q[1] - p[1]);
      }
      if (inside) pts.push_back({px, py, Mm(Ground(px, py)), 0});
    }
  }
  return pts;
}

// The TIN of `pts` placed at `o`; triangles as sets of the survey numbers of their
// corners, the plan area summed relative to each triangle's first corner.
struct Made {
  Tin tin;
  std::set<std::array<std::int32_t, 3>> triangles;
  double area = 0;
};

Made Triangulate(const std::vector<TerrainPoint>& pts, Origin o, const base::Collection* constraints = nullptr) {
  PointList list;
  for (const TerrainPoint& p : pts) list.AddVertex(p.X + o.x, p.Y + o.y, p.Z, 0);
  Triangulator tri;
  tri.Initialise(list, constraints);
  const std::unique_ptr<TriangleMesh> mesh = tri.GetTriangleMesh();
  Made m;
  if (!mesh) return m;
  m.tin = TinOf(*mesh);
  for (const auto& t : m.tin.triangles) {
    std::array<std::int32_t, 3> key{};
    for (int k = 0; k < 3; ++k) key[static_cast<size_t>(k)] = static_cast<std::int32_t>(m.tin.points[static_cast<size_t>(t[static_cast<size_t>(k)])].T);
    std::sort(key.begin(), key.end());
    m.triangles.insert(key);
    const TerrainPoint& a = m.tin.points[static_cast<size_t>(t[0])];
    const TerrainPoint& b = m.tin.points[static_cast<size_t>(t[1])];
    const TerrainPoint& c = m.tin.points[static_cast<size_t>(t[2])];
    m.area += std::abs((b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X)) / 2;
  }
  return m;
}

TEST(TinTies, OneSurveyGivesOneTinAtEveryOrigin) {
  const struct {
    const char* name;
    std::vector<TerrainPoint> pts;
  } cases[] = {
      {"rim on one circle", RimSurvey()},
      {"straight-sided pentagon", StraightSidedSurvey()},
  };
  for (const auto& c : cases) {
    std::vector<Made> made;
    for (const Origin o : kOrigins) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(o.x));
      made.push_back(Triangulate(c.pts, o));
      EXPECT_TRUE(IsValidTin(made.back().tin));
      ASSERT_FALSE(made.back().triangles.empty());
      EXPECT_EQ(made.back().triangles, made.front().triangles);
    }
  }
}

// The pentagon's area by the shoelace of its corners, against the triangles' sum: the
// slivers cleared along its straight sides leave no gap, and no triangle counts twice.
TEST(TinTies, StraightSidesCoverTheSiteExactly) {
  const std::vector<TerrainPoint> pts = StraightSidedSurvey();
  const std::array<std::array<double, 2>, 5> corner = {{{0, 0}, {12, 0}, {18, 8}, {6, 14}, {-3, 8}}};
  double area = 0;
  for (size_t k = 0; k < corner.size(); ++k) {
    const auto& p = corner[k];
    const auto& q = corner[(k + 1) % corner.size()];
    area += (p[0] * q[1] - q[0] * p[1]) / 2;
  }
  for (const Origin o : kOrigins) {
    SCOPED_TRACE(o.x);
    const Made m = Triangulate(pts, o);
    EXPECT_NEAR(m.area, area, 1e-6);
  }
}

}  // namespace tin_ties_test
}  // namespace mdv::terrain::testing
