/*
 * Feeds outlines to clsTri point by point and compares the whole triangle list, order included, so
 * a change in which corner is cut first fails even when the same area is covered. The remaining
 * checks pin two errors, a triangle index out of range and an overflow.
 */
#include "scene3d/tri.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "base/error.h"

namespace mdv::scene3d {
namespace {

using Tri = std::array<int, 3>;

std::pair<bool, std::vector<Tri>> Triangulate(const std::vector<std::pair<float, float>>& points) {
  clsTri t;
  for (auto [x, y] : points) t.AddPoint(x, y);
  const bool ok = t.Triangola();
  std::vector<Tri> out;
  for (std::int16_t i = 0; i < t.nTriangles; ++i) {
    std::int16_t a, b, c;
    t.GetTriangle(i, a, b, c);
    out.push_back({a, b, c});
  }
  return {ok, out};
}

TEST(PolygonTriangulator, TheOutlinesOfItsCases) {
  // Corners are numbered from 1 in the order the triangulator ends up with. For a reversed outline
  // that is the list read backwards: in the cw triangle, corner 1 is (10, 0).
  const struct {
    const char* name;
    std::vector<std::pair<float, float>> points;
    std::vector<Tri> triangles;
  } cases[] = {
      {"ccw triangle", {{0, 0}, {10, 0}, {0, 10}}, {{1, 2, 3}}},
      {"cw triangle, reversed", {{0, 0}, {0, 10}, {10, 0}}, {{1, 2, 3}}},
      {"convex square: a fan", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 2, 3}, {1, 3, 4}}},
      {"collinear corner dropped", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, {{1, 3, 4}, {1, 4, 5}}},
      {"ccw L", {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}, {{2, 3, 4}, {4, 5, 6}, {6, 1, 2}}},
      {"cw L, reversed", {{0, 0}, {0, 20}, {10, 20}, {10, 10}, {20, 10}, {20, 0}},
       {{3, 4, 5}, {3, 5, 6}, {3, 6, 1}, {3, 1, 2}}},
      {"reflex second corner fails the entry test", {{0, 0}, {5, 5}, {10, 0}, {10, 10}, {0, 10}}, {}},
      {"square of side 0.4 rounds to nothing", {{0, 0}, {0.4f, 0}, {0.4f, 0.4f}, {0, 0.4f}}, {}},
      {"three collinear points", {{0, 0}, {5, 0}, {10, 0}}, {{1, 2, 3}}},
      {"two points", {{0, 0}, {5, 0}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [ok, tris] = Triangulate(c.points);
    EXPECT_EQ(ok, !c.triangles.empty());
    EXPECT_EQ(tris, c.triangles);
  }
  clsTri t;
  std::int16_t a, b, c;
  EXPECT_THROW(t.GetTriangle(0, a, b, c), base::Error);
}

TEST(PolygonTriangulator, DifferencesBeyondThe32BitRangeAreOverflowNotACrash) {
  clsTri t;
  // The first turn needs the x difference 3e9 as a 32-bit whole number, whose largest value is
  // 2,147,483,647, so the error comes before any triangle is made.
  for (auto [x, y] : {std::pair{0.0f, 0.0f}, {3e9f, 0.0f}, {3e9f, 3e9f}}) t.AddPoint(x, y);
  try {
    t.Triangola();
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), 6);
  }
}

}  // namespace
}  // namespace mdv::scene3d
