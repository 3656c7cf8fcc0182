#include "terrain/analysis/exact_predicates_p.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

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

}  // namespace
}  // namespace mdv::terrain
