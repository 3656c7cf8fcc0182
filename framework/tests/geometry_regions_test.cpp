/*
 * Runs Geometry's point-in-polygon, circle-against-box and number-to-text members over tables of
 * worked inputs, each row holding its expected answer. Calls that must fail go through ErrorOf,
 * which hands back the number of the error raised. INSIDEP writes to the array it is given, so a
 * new polygon is built for every row of its table.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/error.h"
#include "framework/engineering/geometry.h"
#include "base/tests/error_of.h"

namespace mdv::framework {
namespace geometry_regions_test {

using base::Variant;
using G = Geometry;

Coord Pt(double x, double y) { return {"", x, y, 0}; }

using mdv::test::ErrorOf;

TEST(GeometryRegions, INSIDEP) {
  G g;
  // INSIDEP answers 4 inside, 3 on an edge, 2 on a vertex and 1 outside; a one-point polygon gives
  // 0 further down.
  struct Case {
    double x, y;
    int16_t expected;
  } cases[] = {{5, 5, 4}, {15, 5, 1}, {10, 0, 2}, {0, 10, 2}, {5, 0, 3}, {10, 5, 3},
               {-1, -1, 1}, {9.999, 0.001, 4}, {5, 10.5, 1}};
  for (bool clockwise : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(std::vector<double>{c.x, c.y, double(clockwise)}));
      std::vector<Coord> sq{Pt(0, 0), Pt(10, 0), Pt(10, 10), Pt(0, 10), Pt(77, 77)};
      // Swapping corners 1 and 3 walks the same square the other way round; the answers must not
      // depend on direction.
      if (clockwise) std::swap(sq[1], sq[3]);
      EXPECT_EQ(g.INSIDEP(sq, 4, c.x, c.y), c.expected);
      // A vertex leaves element 4 as it was; any other point closes the polygon.
      EXPECT_EQ(sq[4].x, c.expected == 2 ? 77 : 0);
    }
  }
  std::vector<Coord> two{Pt(0, 0), Pt(1, 1), Pt(2, 2)};
  EXPECT_EQ(g.INSIDEP(two, 1, 5, 5), 0);
  // Closing a ring of three needs index 3, which a three-element vector lacks, hence error 9.
  EXPECT_EQ(ErrorOf([&] { g.INSIDEP(two, 3, 5, 5); }), 9);
  // A concave L shape: the notch is outside.
  std::vector<Coord> ell{Pt(0, 0), Pt(6, 0), Pt(6, 2), Pt(2, 2), Pt(2, 6), Pt(0, 6), {}};
  EXPECT_EQ(g.INSIDEP(ell, 6, 1, 5), 4);
  EXPECT_EQ(g.INSIDEP(ell, 6, 4, 4), 1);
}

// The box's place about the centre comes back in ret even when the two do not meet: 5 is above
// right, 3 left, 9 around the centre. Touching is not meeting: corner (-3, -4) lies exactly 5
// away, so radius 5 gives false and 5.01 true.
TEST(GeometryRegions, CircleIntersectRect) {
  struct Case {
    Box box;
    double r;
    int16_t ret;
    bool meets;
  } cases[] = {
      {{Pt(1, 3), Pt(4, 4)}, 3, 5, false},      {{Pt(1, 3), Pt(4, 4)}, 3.2, 5, true},
      {{Pt(-4, -1), Pt(-2, 1)}, 2, 3, false},   {{Pt(-4, -1), Pt(-2, 1)}, 2.5, 3, true},
      {{Pt(-1, -1), Pt(1, 1)}, 0.001, 9, true}, {{Pt(-5, -5), Pt(-3, -4)}, 5, 1, false}, {{Pt(-5, -5), Pt(-3, -4)}, 5.01, 1, true},
      {{Pt(-5, 4), Pt(-3, 5)}, 5, 2, false},    {{Pt(3, -5), Pt(4, -4)}, 5, 4, false},
      {{Pt(3, -1), Pt(4, 1)}, 3.5, 6, true},    {{Pt(-1, -4), Pt(1, -3)}, 3, 7, false},
      {{Pt(-1, 3), Pt(1, 4)}, 3.01, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ret);
    int16_t ret = 0;
    EXPECT_EQ(G::CircleIntersectRect(c.box, Pt(0, 0), c.r, ret), c.meets);
    EXPECT_EQ(ret, c.ret);
  }
  // The same relations about another centre.
  int16_t ret = 0;
  EXPECT_TRUE(G::CircleIntersectRect({Pt(101, 203), Pt(104, 204)}, Pt(100, 200), 3.2, ret));
  EXPECT_EQ(ret, 5);
}

// Decimals are cut, not rounded, so 2.999 at two places gives 2.99, and short fractions are padded
// with zeros. Zero places still leave the point.
TEST(GeometryRegions, ConvStr) {
  struct Case {
    Variant d;
    Variant nl;
    std::string expected;
  } cases[] = {
      {Variant(3.14159), Variant(int16_t{2}), "3.14"}, {Variant(2.999), Variant(int16_t{2}), "2.99"},
      {Variant(3.0), Variant(int16_t{2}), "3.00"},     {Variant(3.5), Variant::Missing(), "3.5"},
      {Variant(3.0), Variant(int16_t{0}), "3."},       {Variant(-12.25), Variant(int16_t{4}), "-12.2500"},
      {Variant("7,5"), Variant(int16_t{3}), "7.500"},  {Variant(""), Variant(int16_t{1}), "0.0"},
      {Variant(2.0), Variant(int16_t{20}), "2.00000000000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(G::ConvStr(c.d, c.nl), c.expected) << c.expected;
  }
  EXPECT_EQ(ErrorOf([] { G::ConvStr(Variant::Null()); }), 94);
  EXPECT_EQ(ErrorOf([] { G::ConvStr(Variant(1.0), Variant(int16_t{-1})); }), 5);
}

// With "." as the separator the decimal text was never found: 1.5 with 2 decimals
// gave "1.5.00".
TEST(GeometryRegions, ConvStrWithAPointSeparator) {
  EXPECT_EQ(G::ConvStr(Variant(1.5), Variant(int16_t{2})), "1.50");
  EXPECT_EQ(G::ConvStr(Variant("1.5"), Variant(int16_t{2})), "1.50");
}

}  // namespace geometry_regions_test
}  // namespace mdv::framework
