// The second result of a cut and fill comes from the first one's triangles, the two
// working lists being one set of plan points: it must be what triangulating its own
// points with the returned lines gives, point table and triangles alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "base/collection.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace cut_and_fill_second_result_test {

// A Delaunay TIN of the corners of a w x h box at (x0, y0) and n random points in it.
std::unique_ptr<TriangleMesh> Survey(int n, double x0, double y0, double w, double h, double z0, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  PointList pts;
  for (const auto& [x, y] : {std::array{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}}) pts.AddVertex(x0 + x, y0 + y, z0);
  for (int k = 0; k < n; ++k) pts.AddVertex(x0 + w * u(rng), y0 + h * u(rng), z0 + 5 * u(rng));
  Triangulator t;
  t.Initialise(pts, nullptr);
  return t.GetTriangleMesh();
}

TEST(CutAndFillSecondResult, IsTheTriangulationOfItsOwnPoints) {
  struct Case {
    const char* name;
    std::unique_ptr<TriangleMesh> a, b;
  };
  Case cases[] = {
      {"on a larger plane", Survey(300, 0, 0, 100, 80, 10, 1), Survey(0, -20, -20, 140, 120, 12, 2)},
      {"two surveys overlapping in part", Survey(250, 0, 0, 100, 80, 10, 3), Survey(200, 31.7, -12.3, 90, 70, 11, 4)},
      {"at survey coordinates", Survey(250, 1.5e6, 5e6, 100, 80, 10, 5),
       Survey(200, 1.5e6 + 23.1, 5e6 + 17.9, 90, 70, 11, 6)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TriangleMesh> r1, r2;
    base::CollectionPtr lines;
    double cut = 0, fill = 0;
    c.a->CutAndFillVolumes(c.b.get(), 0, r1, r2, lines, cut, fill);
    ASSERT_TRUE(r1 && r2 && lines);
    ASSERT_GT(r2->TriangleCount(), 100);
    // Its points in their list's order (each point's T is its place in the list).
    std::vector<std::array<double, 4>> own;
    for (std::int32_t i = 1; i <= r2->PointCount(); ++i) {
      double x = 0, y = 0, z = 0, t = 0;
      r2->GetPoint(i, x, y, z, &t);
      own.push_back({t, x, y, z});
    }
    std::sort(own.begin(), own.end());
    PointList list;
    for (std::size_t k = 0; k < own.size(); ++k) {
      ASSERT_EQ(own[k][0], static_cast<double>(k + 1));
      list.AddVertex(own[k][1], own[k][2], own[k][3]);
    }
    Triangulator t;
    t.Initialise(list, lines.get());
    const std::unique_ptr<TriangleMesh> want = t.GetTriangleMesh();
    ASSERT_TRUE(want);
    ASSERT_EQ(r2->PointCount(), want->PointCount());
    for (std::int32_t i = 1; i <= want->PointCount(); ++i) {
      double g[4] = {}, w[4] = {};
      r2->GetPoint(i, g[0], g[1], g[2], &g[3]);
      want->GetPoint(i, w[0], w[1], w[2], &w[3]);
      for (int k = 0; k < 4; ++k) ASSERT_EQ(g[k], w[k]) << "point " << i;
    }
    ASSERT_EQ(r2->TriangleCount(), want->TriangleCount());
    for (std::int32_t i = 1; i <= want->TriangleCount(); ++i) {
      std::int32_t g[3] = {}, w[3] = {};
      r2->GetTriangleIndexes(i, g[0], g[1], g[2]);
      want->GetTriangleIndexes(i, w[0], w[1], w[2]);
      for (int k = 0; k < 3; ++k) ASSERT_EQ(g[k], w[k]) << "triangle " << i;
    }
  }
}

}  // namespace cut_and_fill_second_result_test
}  // namespace mdv::terrain
