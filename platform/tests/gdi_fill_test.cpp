// Filled shapes: the polygon fill rule (checked against a brute-force oracle), the
// excluded edges of rectangles, clip regions and gradient triangles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/tests/gdi_test_canvas.h"

namespace mdv::platform::gdi {
namespace gdi_fill_test {

using gdi_test::Canvas;
using gdi_test::kBlack;
using gdi_test::kWhite;

// Draws filled shapes on small canvases and checks the resulting pixels against three kinds of
// reference: row-by-row text pictures, a pixel-by-pixel statement of the fill rule, and a second
// drawing call that must cover the same pixels. The text pictures are joined with a newline after
// every row and compared with what the canvas's Art call returns. The random tests use fixed
// seeds, so a failing trial number can be reproduced. They reuse their canvases and clear them at
// the start of a trial, since pixels left from an earlier one would break the comparison. Pens,
// brushes and clip regions stay selected in a DC until replaced, so the order of selecting,
// drawing and deselecting matters throughout.
std::string Join(std::initializer_list<const char*> rows) {
  std::string s;
  for (const char* r : rows) (s += r) += '\n';
  return s;
}

// Fill-only drawing: null pen, black brush.
void UseFillOnly(HDC dc) {
  // Without an outline the excluded right and bottom edges stay visible as unpainted pixels; a pen
  // would cover them.
  SelectObject(dc, GetStockObject(NULL_PEN));
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
}

// The fill rule stated pixel by pixel: count the edges that cross row Y (top vertex in,
// bottom vertex out) at or left of X, comparing exact rationals.
bool OracleInside(const std::vector<POINT>& p, int X, int Y, bool winding) {
  // Both rules come from one pass: count gives the parity for alternate filling, wind the signed
  // number of turns for winding.
  int count = 0, wind = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const POINT& a = p[i];
    const POINT& b = p[(i + 1) % p.size()];
    // A horizontal edge crosses no row, and skipping it also keeps den below from being zero.
    if (a.y == b.y) continue;
    const POINT& top = a.y < b.y ? a : b;
    const POINT& bot = a.y < b.y ? b : a;
    // Taking the top row in and the bottom row out makes a vertex between two descending edges
    // count once rather than twice.
    if (Y < top.y || Y >= bot.y) continue;
    // Ordering the ends by y makes den positive, so multiplying the comparison by it does not turn
    // the inequality round.
    const std::int64_t den = bot.y - top.y;
    // The crossing's x times den, kept whole to avoid rounding. For an edge from (0,0) to (10,4)
    // on row 1, x_num is 10 and den is 4, a crossing at 2.5: X = 2 gives 8 and lies left of it, X
    // = 3 gives 12 and counts the edge.
    const std::int64_t x_num =
        std::int64_t{top.x} * den + std::int64_t{Y - top.y} * (bot.x - top.x);
    if (x_num <= std::int64_t{X} * den) {
      ++count;
      // Edges going down add one and edges going up take one away, so opposite edges cancel under
      // the winding rule.
      wind += a.y < b.y ? 1 : -1;
    }
  }
  return winding ? wind != 0 : (count & 1) != 0;
}

TEST(GdiPolygon, AlternateLeavesTheCentreOfAStarOpenAndWindingFillsIt) {
  // Corners follow the pen stroke of a five-pointed star, so the middle is circled twice. At (50,
  // 50) two edges lie to the left, crossing near x = 23 and x = 34, both going up: count is 2,
  // even and so open, while wind is -2, nonzero and so filled.
  const POINT star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
  for (int mode : {ALTERNATE, WINDING}) {
    SCOPED_TRACE(mode);
    Canvas c(100, 100);
    UseFillOnly(c.dc);
    // The call returns the mode it replaces, so this also checks that a new DC starts in
    // ALTERNATE.
    EXPECT_EQ(SetPolyFillMode(c.dc, mode), ALTERNATE);
    ASSERT_TRUE(Polygon(c.dc, star, 5));
    EXPECT_EQ(GetPixel(c.dc, 50, 50), mode == ALTERNATE ? kWhite : kBlack);
    EXPECT_EQ(GetPixel(c.dc, 50, 10), kBlack);  // a tip
    EXPECT_EQ(GetPixel(c.dc, 90, 36), kBlack);  // another tip
    EXPECT_EQ(GetPixel(c.dc, 90, 80), kWhite);
    // On row 0 both edges at the apex cross at exactly x = 50, one going down and one up, so count
    // is 2 and wind is 0 and neither mode fills. On row 1 they cross at about 49.7 and 50.3, which
    // leaves pixel 50 between them.
    EXPECT_EQ(GetPixel(c.dc, 50, 0), kWhite);  // a sharp apex fills nothing on its row
    EXPECT_EQ(GetPixel(c.dc, 50, 1), kBlack);
  }
}

TEST(GdiPolygon, FillsMatchTheOracleOnRandomSelfIntersectingPolygons) {
  std::mt19937 rng(11);
  // The range passes the 30-pixel canvas on every side, so polygons are also cut by its edges.
  std::uniform_int_distribution<int> coord(-6, 36);
  std::uniform_int_distribution<int> count(3, 9);
  Canvas c(30, 30);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<POINT> pts(static_cast<std::size_t>(count(rng)));
    for (POINT& p : pts) p = POINT{coord(rng), coord(rng)};
    const bool winding = trial % 2 == 1;
    c.Clear();
    UseFillOnly(c.dc);
    SetPolyFillMode(c.dc, winding ? WINDING : ALTERNATE);
    Polygon(c.dc, pts.data(), static_cast<int>(pts.size()));
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 30; ++x) {
        ASSERT_EQ(GetPixel(c.dc, x, y) == kBlack, OracleInside(pts, x, y, winding))
            << "trial " << trial << " at " << x << "," << y;
      }
    }
  }
}

TEST(GdiPolygon, ARegionHoldsThePixelsThePolygonFills) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coord(-4, 28);
  Canvas a(24, 24), b(24, 24);
  for (int trial = 0; trial < 100; ++trial) {
    std::vector<POINT> pts(6);
    for (POINT& p : pts) p = POINT{coord(rng), coord(rng)};
    const int mode = trial % 2 ? WINDING : ALTERNATE;
    a.Clear();
    b.Clear();
    UseFillOnly(a.dc);
    SetPolyFillMode(a.dc, mode);
    Polygon(a.dc, pts.data(), 6);
    const HRGN rgn = CreatePolygonRgn(pts.data(), 6, mode);
    ASSERT_NE(rgn, 0u);
    SelectClipRgn(b.dc, rgn);
    // The region may go as soon as it is selected: the fill below still has to be limited by it.
    DeleteObject(rgn);
    const RECT all{0, 0, 24, 24};
    FillRect(b.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SelectClipRgn(b.dc, 0);  // GetPixel reads only inside the clip region
    ASSERT_EQ(a.Art(), b.Art()) << "trial " << trial;
  }
}

TEST(GdiPolygon, TheOutlineCoversTheExcludedEdgesAndTheBrushUsesTheRasterOp) {
  Canvas c(8, 6);
  // Fills columns 1 to 5 and rows 1 to 3; the outline in the second picture also takes column 6
  // and row 4.
  const POINT square[] = {{1, 1}, {6, 1}, {6, 4}, {1, 4}};
  UseFillOnly(c.dc);
  Polygon(c.dc, square, 4);
  EXPECT_EQ(c.Art(),
            Join({"........", ".#####..", ".#####..", ".#####..", "........", "........"}));
  c.Clear();
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  SelectObject(c.dc, GetStockObject(NULL_BRUSH));
  Polygon(c.dc, square, 4);
  EXPECT_EQ(c.Art(),
            Join({"........", ".######.", ".#....#.", ".#....#.", ".######.", "........"}));
  c.Clear();
  UseFillOnly(c.dc);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  // White XOR white gives black, so a brush that ignored the raster operation would leave the
  // pixel white.
  SetROP2(c.dc, R2_XORPEN);  // white XOR white
  Polygon(c.dc, square, 4);
  EXPECT_EQ(GetPixel(c.dc, 3, 2), kBlack);
  EXPECT_FALSE(Polygon(c.dc, square, 1));
  // One corner a single step past the coordinate limit is enough to have the whole call refused.
  const POINT far[] = {{0, 0}, {kMaxCoordinate + 1, 0}, {0, 5}};
  EXPECT_FALSE(Polygon(c.dc, far, 3));
}

TEST(GdiRectangle, RightAndBottomEdgesAreExcluded) {
  // For the bounds 2, 1, 7, 5 the pen covers columns 2 to 6 and rows 1 to 4. With the null pen the
  // brush stops one column and one row earlier, at column 5 and row 3.
  struct Case {
    const char* name;
    int pen;
    int brush;
    std::string art;
  } cases[] = {
      {"pen only", BLACK_PEN, NULL_BRUSH,
       Join({".........", "..#####..", "..#...#..", "..#...#..", "..#####..", "........."})},
      {"brush only", NULL_PEN, BLACK_BRUSH,
       Join({".........", "..####...", "..####...", "..####...", ".........", "........."})},
      {"both", BLACK_PEN, BLACK_BRUSH,
       Join({".........", "..#####..", "..#####..", "..#####..", "..#####..", "........."})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Corners given in the opposite order must produce the same picture.
    for (bool swapped : {false, true}) {
      Canvas c(9, 6);
      SelectObject(c.dc, GetStockObject(k.pen));
      SelectObject(c.dc, GetStockObject(k.brush));
      ASSERT_TRUE(swapped ? Rectangle(c.dc, 7, 5, 2, 1) : Rectangle(c.dc, 2, 1, 7, 5));
      EXPECT_EQ(c.Art(), k.art);
    }
  }
}

TEST(GdiRectangle, AnInsideFramePenStaysInsideTheBounds) {
  Canvas c(12, 12);
  const HPEN pen = CreatePen(PS_INSIDEFRAME, 3, kBlack);
  SelectObject(c.dc, pen);
  SelectObject(c.dc, GetStockObject(NULL_BRUSH));
  Rectangle(c.dc, 1, 1, 11, 11);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      // Right and bottom bounds of 11 are excluded, so the frame spans 1 to 10. Three pixels of
      // pen on each side take 1 to 3 and 8 to 10, leaving the hole at 4 to 7.
      const bool in_bounds = x >= 1 && x <= 10 && y >= 1 && y <= 10;
      const bool in_hole = x >= 4 && x <= 7 && y >= 4 && y <= 7;
      EXPECT_EQ(GetPixel(c.dc, x, y) == kBlack, in_bounds && !in_hole) << x << "," << y;
    }
  }
  // The pen is taken out of the DC before it is deleted, so the delete does not meet a pen still
  // in use.
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

TEST(GdiFillRect, FillsRightAndBottomExclusiveAndIgnoresTheRasterOp) {
  Canvas c(8, 5);
  const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // R2_NOT inverts the destination, so the white background would turn black instead of red if the
  // fill obeyed it.
  SetROP2(c.dc, R2_NOT);
  const RECT r{2, 1, 6, 4};
  EXPECT_EQ(FillRect(c.dc, &r, red), 1);
  EXPECT_EQ(c.Art(RGB(255, 0, 0)),
            Join({"........", "..####..", "..####..", "..####..", "........"}));
  const RECT inverted{6, 4, 2, 1};
  c.Clear();
  EXPECT_EQ(FillRect(c.dc, &inverted, red), 1);
  EXPECT_EQ(FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))), 1);
  // The width, 4000000000, does not fit a 32-bit int, so the rectangle has to be clipped without
  // first computing its size that way.
  const RECT huge{-2000000000, -2000000000, 2000000000, 2000000000};
  EXPECT_EQ(FillRect(c.dc, &huge, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1);
  EXPECT_EQ(c.Art(), Join({"########", "########", "########", "########", "########"}));
  EXPECT_EQ(FillRect(c.dc, &r, 0), 0);
  EXPECT_EQ(FillRect(c.dc, nullptr, red), 0);
  DeleteObject(red);
  EXPECT_EQ(FillRect(c.dc, &r, red), 0);  // deleted brush
}

TEST(GdiClip, ClipRegionsLimitEveryDrawingCall) {
  Canvas c(10, 8);
  const HRGN rgn = CreateRectRgn(2, 1, 7, 5);
  EXPECT_EQ(SelectClipRgn(c.dc, rgn), SIMPLEREGION);
  DeleteObject(rgn);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.bottom, 5);
  // Intersecting 2, 1, 7, 5 with 4, 0, 20, 3 takes the larger left and top and the smaller right
  // and bottom: 4, 1, 7, 3.
  EXPECT_EQ(IntersectClipRect(c.dc, 4, 0, 20, 3), SIMPLEREGION);
  GetClipBox(c.dc, &box);
  EXPECT_EQ((std::vector<int>{box.left, box.top, box.right, box.bottom}),
            (std::vector<int>{4, 1, 7, 3}));
  const RECT all{0, 0, 10, 8};
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Inside the clip this line runs over pixels the fill has already blackened, so it changes the
  // picture only if it leaks outside.
  MoveToEx(c.dc, 0, 2, nullptr);
  LineTo(c.dc, 10, 2);
  EXPECT_EQ(SetPixel(c.dc, 0, 0, kBlack), CLR_INVALID);
  EXPECT_EQ(GetPixel(c.dc, 0, 0), CLR_INVALID);  // outside the clip region
  EXPECT_EQ(SelectClipRgn(c.dc, 0), SIMPLEREGION);
  EXPECT_EQ(c.Art(), Join({"..........", "....###...", "....###...", "..........", "..........",
                           "..........", "..........", ".........."}));
  // A clip box never reaches beyond the bitmap; an empty intersection draws nothing.
  const HRGN wide = CreateRectRgn(-50, -50, 50, 50);
  SelectClipRgn(c.dc, wide);
  DeleteObject(wide);
  GetClipBox(c.dc, &box);
  EXPECT_EQ((std::vector<int>{box.left, box.top, box.right, box.bottom}),
            (std::vector<int>{0, 0, 10, 8}));
  EXPECT_EQ(IntersectClipRect(c.dc, 20, 20, 30, 30), NULLREGION);
  c.Clear();
  IntersectClipRect(c.dc, 20, 20, 30, 30);
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // The clip is still empty here, and reading a pixel through it would give CLR_INVALID instead of
  // the colour.
  SelectClipRgn(c.dc, 0);
  EXPECT_EQ(GetPixel(c.dc, 5, 5), kWhite);
  EXPECT_EQ(CreatePolygonRgn(nullptr, 3, ALTERNATE), 0u);
  const POINT one[] = {{0, 0}};
  EXPECT_EQ(CreatePolygonRgn(one, 1, ALTERNATE), 0u);
  EXPECT_EQ(SelectClipRgn(c.dc, 0xBADu), REGION_ERROR);
}

// ---- Gradient triangles ----------------------------------------------------------------

TRIVERTEX Vertex(int x, int y, int r, int g, int b) {
  TRIVERTEX v;
  v.x = x;
  v.y = y;
  // Channels are 16 bits wide with the 8-bit value in the high byte: 255 becomes 65280, and
  // shifting right by 8 gives it back.
  v.Red = static_cast<std::uint16_t>(r << 8);
  v.Green = static_cast<std::uint16_t>(g << 8);
  v.Blue = static_cast<std::uint16_t>(b << 8);
  return v;
}

TEST(GdiGradient, CornersGetTheirColoursAndTheInsideIsInterpolated) {
  Canvas c(12, 12);
  const TRIVERTEX v[3] = {Vertex(0, 0, 255, 0, 0), Vertex(10, 0, 0, 255, 0),
                          Vertex(0, 10, 0, 0, 255)};
  const GRADIENT_TRIANGLE tri{0, 1, 2};
  SetROP2(c.dc, R2_NOT);  // plays no part
  ASSERT_TRUE(GradientFill(c.dc, v, 3, &tri, 1, GRADIENT_FILL_TRIANGLE));
  EXPECT_EQ(GetPixel(c.dc, 0, 0), RGB(255, 0, 0));
  // (9, 0): weights 0.1, 0.9, 0: red 65280 - 58752 = 6528 -> 25, green 58752 -> 229.
  EXPECT_EQ(GetPixel(c.dc, 9, 0), RGB(25, 229, 0));
  EXPECT_EQ(GetPixel(c.dc, 0, 9), RGB(25, 0, 229));
  // (3, 3): weights 0.4, 0.3, 0.3: 26112 -> 102, 19584 -> 76, 19584 -> 76.
  EXPECT_EQ(GetPixel(c.dc, 3, 3), RGB(102, 76, 76));
  // The right and bottom corners lie on excluded edges.
  EXPECT_EQ(GetPixel(c.dc, 10, 0), kWhite);
  EXPECT_EQ(GetPixel(c.dc, 0, 10), kWhite);
  EXPECT_EQ(GetPixel(c.dc, 5, 5), kWhite);  // on the hypotenuse x + y = 10
  EXPECT_NE(GetPixel(c.dc, 4, 5), kWhite);
}

TEST(GdiGradient, EqualCornersFillFlatAndCoverThePolygonPixels) {
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> coord(-10, 40), channel(0, 255);
  Canvas g(32, 32), p(32, 32);
  for (int trial = 0; trial < 200; ++trial) {
    const POINT pts[3] = {
        {coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}};
    const int r = channel(rng), gr = channel(rng), b = channel(rng);
    TRIVERTEX v[3];
    // With one colour at all three corners, interpolation has to return exactly that colour; a
    // rounding error of one step would differ from the solid brush.
    for (int i = 0; i < 3; ++i) v[i] = Vertex(pts[i].x, pts[i].y, r, gr, b);
    // The corners are named in a different order from the polygon's, which must not change the
    // pixels covered.
    const GRADIENT_TRIANGLE tri{2, 0, 1};
    g.Clear();
    p.Clear();
    ASSERT_TRUE(GradientFill(g.dc, v, 3, &tri, 1, GRADIENT_FILL_TRIANGLE));
    UseFillOnly(p.dc);
    const HBRUSH brush = CreateSolidBrush(RGB(r, gr, b));
    SelectObject(p.dc, brush);
    Polygon(p.dc, pts, 3);
    SelectObject(p.dc, GetStockObject(BLACK_BRUSH));
    DeleteObject(brush);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        ASSERT_EQ(GetPixel(g.dc, x, y), GetPixel(p.dc, x, y))
            << "trial " << trial << " " << x << "," << y;
      }
    }
  }
}

TEST(GdiGradient, RandomCornersKeepTheirExactColours) {
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> coord(0, 30), channel(0, 255);
  Canvas c(32, 32, 24);
  for (int trial = 0; trial < 200; ++trial) {
    TRIVERTEX v[3];
    for (TRIVERTEX& t : v)
      t = Vertex(coord(rng), coord(rng), channel(rng), channel(rng), channel(rng));
    const GRADIENT_TRIANGLE tri{0, 1, 2};
    c.Clear();
    GradientFill(c.dc, v, 3, &tri, 1, GRADIENT_FILL_TRIANGLE);
    for (const TRIVERTEX& t : v) {
      const COLORREF got = GetPixel(c.dc, t.x, t.y);
      const COLORREF corner = RGB(t.Red >> 8, t.Green >> 8, t.Blue >> 8);
      // A corner pixel is drawn only when the fill rule takes it; then it is exact
      // unless another corner sits on the same pixel.
      int shared = 0;
      // A corner also matches itself, so a total of 1 means no other corner shares its pixel.
      for (const TRIVERTEX& o : v) shared += o.x == t.x && o.y == t.y;
      if (got != kWhite && shared == 1) {
        EXPECT_EQ(got, corner) << "trial " << trial;
      }
    }
  }
}

TEST(GdiGradient, BadMeshesAreRefused) {
  Canvas c(4, 4);
  const TRIVERTEX v[3] = {Vertex(0, 0, 1, 1, 1), Vertex(3, 0, 1, 1, 1), Vertex(0, 3, 1, 1, 1)};
  // Index 3 is one past the last of the three vertices.
  const GRADIENT_TRIANGLE bad{0, 1, 3};
  const GRADIENT_TRIANGLE good{0, 1, 2};
  EXPECT_FALSE(GradientFill(c.dc, v, 3, &bad, 1, GRADIENT_FILL_TRIANGLE));
  EXPECT_FALSE(GradientFill(c.dc, v, 3, &good, 1, 0));  // rectangles are not supported
  EXPECT_FALSE(GradientFill(c.dc, nullptr, 3, &good, 1, GRADIENT_FILL_TRIANGLE));
  EXPECT_FALSE(GradientFill(0, v, 3, &good, 1, GRADIENT_FILL_TRIANGLE));
  // Corners on one line form a valid mesh of zero area: the call succeeds, but there are no pixels
  // to fill.
  const TRIVERTEX line[3] = {Vertex(0, 0, 1, 1, 1), Vertex(1, 1, 1, 1, 1), Vertex(2, 2, 1, 1, 1)};
  EXPECT_TRUE(GradientFill(c.dc, line, 3, &good, 1, GRADIENT_FILL_TRIANGLE));
  EXPECT_EQ(c.Art(), Join({"....", "....", "....", "...."}));
}

}  // namespace gdi_fill_test
}  // namespace mdv::platform::gdi
