// Breakline vertices are merged into the survey by their plan position, the answers
// remembered by exact (x, y) so that lines sharing an end are cheap. Vertices that share
// an X (a grid of breaklines, a vertical line) must each meet their own point: a memo
// matching on X alone passed every other test.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "base/collection.h"
#include "base/variant.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"

namespace mdv::terrain::testing {
namespace breakline_ends_test {

TEST(BreaklineEnds, VerticesThatShareAnXEachMeetTheirOwnPoint) {
  PointList points;
  points.AddVertex(-10.5, -10.5, 1);
  points.AddVertex(100.5, -10.5, 1);
  points.AddVertex(100.5, 3100.5, 1);
  points.AddVertex(-10.5, 3100.5, 1);
  base::Collection lines;
  auto line = [&lines] {
    auto l = std::make_shared<PointList>();
    l->Model = csPath;
    lines.Add(base::Variant(l));
    return l;
  };
  std::set<std::pair<double, double>> places;
  // One long vertical line, then a 30 x 30 grid: vertical lines, and horizontal ones
  // through the same vertices (whose answers the memo gives back).
  const auto vertical = line();
  for (int j = 0; j < 3000; ++j) {
    vertical->AddVertex(-5, j, 2);
    places.insert({-5, j});
  }
  for (int i = 0; i < 30; ++i) {
    const auto l = line();
    for (int j = 0; j < 30; ++j) {
      l->AddVertex(3 * i, 3 * j, 2);
      places.insert({3 * i, 3 * j});
    }
  }
  for (int j = 0; j < 30; ++j) {
    const auto l = line();
    for (int i = 0; i < 30; ++i) l->AddVertex(3 * i, 3 * j, 2);
  }
  Triangulator tri;
  tri.Initialise(points, &lines);
  ASSERT_EQ(points.Count(), 4 + static_cast<std::int32_t>(places.size()));
  std::set<std::pair<double, double>> merged;
  for (std::int32_t i = 5; i <= points.Count(); ++i) {
    double x = 0, y = 0, z = 0;
    points.GetPoint(i, x, y, z);
    merged.insert({x, y});
  }
  EXPECT_EQ(merged, places);
}

}  // namespace breakline_ends_test
}  // namespace mdv::terrain::testing
