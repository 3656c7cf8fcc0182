// Pen lines: the diamond rule and its ties, the excluded end pixel, clipping, styles,
// raster operations, wide pens, polylines and Bezier curves.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/tests/gdi_test_canvas.h"

namespace mdv::platform::gdi {
namespace gdi_lines_test {

using gdi_test::Canvas;
using gdi_test::kBlack;
using gdi_test::kWhite;

// Selects a pen for the scope of a test.
struct Pen {
  Pen(HDC dc, int style, int width, COLORREF color) : dc_(dc) {
    pen_ = CreatePen(style, width, color);
    old_ = SelectObject(dc, pen_);
  }
  ~Pen() {
    SelectObject(dc_, old_);
    DeleteObject(pen_);
  }
  HDC dc_;
  HPEN pen_;
  HGDIOBJ old_;
};

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

std::string Join(std::initializer_list<const char*> rows) {
  std::string s;
  for (const char* r : rows) (s += r) += '\n';
  return s;
}

TEST(GdiLines, TheEndPixelIsNotDrawn) {
  Canvas c(24, 12);
  Line(c.dc, 10, 10, 20, 10);
  for (int x = 0; x < 24; ++x) {
    EXPECT_EQ(GetPixel(c.dc, x, 10), (x >= 10 && x <= 19) ? kBlack : kWhite) << x;
  }
  POINT cp;
  MoveToEx(c.dc, 0, 0, &cp);
  EXPECT_EQ(cp.x, 20);  // LineTo moved the current position to its end
  EXPECT_EQ(cp.y, 10);
  // A zero-length line draws nothing.
  Canvas d(4, 4);
  Line(d.dc, 2, 2, 2, 2);
  EXPECT_EQ(d.Art(), Join({"....", "....", "....", "...."}));
}

TEST(GdiLines, TiesGoToTheUpperOrLeftPixelWhateverTheDirection) {
  struct Case {
    int x0, y0, x1, y1;
    std::string art;
  } cases[] = {
      // Ideal rows 0.5 and 1.5 at x = 1 and 3: the upper pixel.
      {0, 0, 4, 2, Join({"##...", "..##.", "....."})},
      {4, 2, 0, 0, Join({".#...", "..##.", "....#"})},
      // Ideal columns 0.5 and 1.5 at y = 1 and 3: the left pixel.
      {0, 0, 2, 4, Join({"#..", "#..", ".#.", ".#.", "..."})},
      {0, 2, 4, 0, Join({"...#.", ".##..", "#...."})},
      {0, 0, 3, 3, Join({"#...", ".#..", "..#.", "...."})},
      {0, 0, 5, 1, Join({"###...", "...##.", "......"})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.x0 << "," << k.y0 << " -> " << k.x1 << "," << k.y1);
    const int rows = static_cast<int>(std::count(k.art.begin(), k.art.end(), '\n'));
    const int cols = static_cast<int>(k.art.find('\n'));
    Canvas c(cols, rows);
    Line(c.dc, k.x0, k.y0, k.x1, k.y1);
    EXPECT_EQ(c.Art(), k.art);
  }
}

TEST(GdiLines, ClippingKeepsThePixelsOfTheWholeLine) {
  // Lines drawn on a small canvas must show exactly the pixels that the same lines
  // light inside that window on a large canvas, where nothing is clipped.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(-40, 72);
  for (int trial = 0; trial < 400; ++trial) {
    const int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
    SCOPED_TRACE(::testing::Message() << x0 << "," << y0 << " -> " << x1 << "," << y1);
    Canvas small(32, 32), big(160, 160);
    Line(small.dc, x0, y0, x1, y1);
    Line(big.dc, x0 + 64, y0 + 64, x1 + 64, y1 + 64);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        ASSERT_EQ(GetPixel(small.dc, x, y), GetPixel(big.dc, x + 64, y + 64)) << x << "," << y;
      }
    }
  }
}

TEST(GdiLines, FarCoordinatesAreClippedAndOutOfRangeOnesRefused) {
  Canvas c(16, 8);
  Line(c.dc, -100000000, 3, 100000000, 3);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(GetPixel(c.dc, x, 3), kBlack);
  Line(c.dc, -100000000, -100000000, 100000000, 100000000);  // the diagonal
  EXPECT_EQ(GetPixel(c.dc, 5, 5), kBlack);
  EXPECT_EQ(GetPixel(c.dc, 5, 4), kWhite);
  MoveToEx(c.dc, 0, 0, nullptr);
  EXPECT_FALSE(LineTo(c.dc, kMaxCoordinate + 1, 0));
  EXPECT_TRUE(LineTo(c.dc, kMaxCoordinate, 0));
}

TEST(GdiLines, EveryFormatGetsTheSamePixels) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> coord(-5, 25);
  Canvas c32(20, 20, 32), c24(20, 20, 24), c1(20, 20, 1);
  for (int i = 0; i < 30; ++i) {
    const int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
    for (Canvas* c : {&c32, &c24, &c1}) Line(c->dc, x0, y0, x1, y1);
  }
  EXPECT_EQ(c24.Pixels(), c32.Pixels());
  EXPECT_EQ(c1.Pixels(), c32.Pixels());
}

TEST(GdiLines, StylesFollowTheirPatternsAndRunOnAcrossLineTo) {
  struct Case {
    int style;
    const char* row;  // 48 pixels of a line from x = 0
  } cases[] = {
      {PS_DASH, "##################......##################......"},
      {PS_DOT, "###...###...###...###...###...###...###...###...."},
      {PS_DASHDOT, "#########......###......#########......###......"},
      {PS_DASHDOTDOT, "#########...###...###...#########...###...###..."},
      {PS_SOLID, "################################################"},
      {PS_INSIDEFRAME, "################################################"},
      {PS_NULL, "................................................"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.style);
    const std::string expected = std::string(k.row).substr(0, 48);
    Canvas c(48, 1);
    SetBkMode(c.dc, TRANSPARENT);
    Pen pen(c.dc, k.style, 1, kBlack);
    Line(c.dc, 0, 0, 20, 0);  // the pattern runs on into the next LineTo
    LineTo(c.dc, 48, 0);
    std::string art = c.Art();
    art.pop_back();
    EXPECT_EQ(art, expected);
  }
}

TEST(GdiLines, OpaqueBackgroundFillsTheGapsOfStyledPens) {
  Canvas c(12, 2);
  Pen pen(c.dc, PS_DOT, 1, kBlack);
  SetBkColor(c.dc, RGB(0, 0, 255));
  Line(c.dc, 0, 0, 12, 0);  // OPAQUE is the default
  SetBkMode(c.dc, TRANSPARENT);
  MoveToEx(c.dc, 0, 1, nullptr);  // MoveToEx restarts the pattern
  LineTo(c.dc, 12, 1);
  for (int x = 0; x < 12; ++x) {
    const bool on = x % 6 < 3;
    EXPECT_EQ(GetPixel(c.dc, x, 0), on ? kBlack : RGB(0, 0, 255)) << x;
    EXPECT_EQ(GetPixel(c.dc, x, 1), on ? kBlack : kWhite) << x;
  }
}

TEST(GdiLines, RasterOperationsMixPenAndScreen) {
  struct Case {
    int mode;
    COLORREF pen, before, after;
  } cases[] = {
      {R2_COPYPEN, RGB(1, 2, 3), RGB(200, 100, 50), RGB(1, 2, 3)},
      {R2_NOT, RGB(1, 2, 3), RGB(200, 100, 50), RGB(55, 155, 205)},
      {R2_XORPEN, RGB(255, 0, 15), RGB(200, 100, 50), RGB(55, 100, 61)},
      {R2_MASKPEN, RGB(0xF0, 0x0F, 0xFF), RGB(0x3C, 0x3C, 0x3C), RGB(0x30, 0x0C, 0x3C)},
      {R2_MERGEPEN, RGB(0xF0, 0x0F, 0x00), RGB(0x0C, 0x30, 0x01), RGB(0xFC, 0x3F, 0x01)},
      {R2_NOTCOPYPEN, RGB(1, 2, 3), RGB(9, 9, 9), RGB(254, 253, 252)},
      {R2_BLACK, RGB(1, 2, 3), RGB(9, 9, 9), RGB(0, 0, 0)},
      {R2_WHITE, RGB(1, 2, 3), RGB(9, 9, 9), RGB(255, 255, 255)},
      {R2_NOP, RGB(1, 2, 3), RGB(9, 9, 9), RGB(9, 9, 9)},
      {R2_MASKNOTPEN, RGB(0xF0, 0, 0), RGB(0xFF, 0x11, 0), RGB(0x0F, 0x11, 0)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    Canvas c(4, 1);
    for (int x = 0; x < 4; ++x) SetPixel(c.dc, x, 0, k.before);
    Pen pen(c.dc, PS_SOLID, 1, k.pen);
    SetROP2(c.dc, k.mode);
    Line(c.dc, 0, 0, 3, 0);
    EXPECT_EQ(GetPixel(c.dc, 1, 0), k.after);
    EXPECT_EQ(GetPixel(c.dc, 3, 0), k.before);  // the end pixel
  }
}

TEST(GdiLines, XorPolylinesTouchEveryPixelOnce) {
  Canvas c(8, 8);
  Pen pen(c.dc, PS_SOLID, 1, kWhite);
  SetROP2(c.dc, R2_XORPEN);  // white XOR white = black: a pixel drawn twice turns white again
  const POINT pts[] = {{1, 1}, {6, 1}, {6, 6}, {1, 6}, {1, 1}};
  ASSERT_TRUE(Polyline(c.dc, pts, 5));
  EXPECT_EQ(c.Art(), Join({"........", ".######.", ".#....#.", ".#....#.", ".#....#.", ".#....#.",
                           ".######.", "........"}));
  // The same outline again restores the background.
  Polyline(c.dc, pts, 5);
  EXPECT_EQ(c.Art(), Join({"........", "........", "........", "........", "........", "........",
                           "........", "........"}));
  EXPECT_FALSE(Polyline(c.dc, pts, 1));
  EXPECT_FALSE(Polyline(c.dc, nullptr, 3));
}

TEST(GdiLines, WidePensCoverTheRoundCappedStroke) {
  Canvas c(26, 16);
  {
    Pen pen(c.dc, PS_SOLID, 3, kBlack);
    Line(c.dc, 10, 10, 20, 10);
  }
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 26; ++x) {
      const bool in = y >= 9 && y <= 11 && x >= 9 && x <= 21;
      ASSERT_EQ(GetPixel(c.dc, x, y), in ? kBlack : kWhite) << x << "," << y;
    }
  }
  // Styles other than solid draw solid at wide widths; a point is a disc.
  Canvas d(9, 9);
  Pen pen(d.dc, PS_DOT, 5, kBlack);
  Line(d.dc, 4, 4, 4, 4);
  EXPECT_EQ(d.Art(), Join({".........", ".........", "...###...", "..#####..", "..#####..",
                           "..#####..", "...###...", ".........", "........."}));
}

TEST(GdiLines, WidePolylinesWithXorDrawEachPixelOnce) {
  Canvas c(20, 20);
  Pen pen(c.dc, PS_SOLID, 4, kWhite);
  SetROP2(c.dc, R2_XORPEN);
  const POINT pts[] = {{3, 3}, {15, 3}, {15, 15}};
  Polyline(c.dc, pts, 3);
  // The joint is inside the stroke, so it must be black, not toggled back to white.
  EXPECT_EQ(GetPixel(c.dc, 15, 3), kBlack);
  EXPECT_EQ(GetPixel(c.dc, 14, 4), kBlack);
  EXPECT_EQ(GetPixel(c.dc, 9, 3), kBlack);
  EXPECT_EQ(GetPixel(c.dc, 9, 10), kWhite);
}

TEST(GdiLines, AComplexClipRegionLimitsLinesPixelByPixel) {
  Canvas c(10, 10), reference(10, 10);
  const POINT l_shape[] = {{0, 0}, {4, 0}, {4, 6}, {10, 6}, {10, 10}, {0, 10}};
  const HRGN rgn = CreatePolygonRgn(l_shape, 6, ALTERNATE);
  ASSERT_EQ(SelectClipRgn(c.dc, rgn), COMPLEXREGION);
  DeleteObject(rgn);  // the DC keeps its own copy
  Line(c.dc, 0, 0, 10, 10);
  Line(c.dc, 9, 0, 0, 9);
  Line(reference.dc, 0, 0, 10, 10);
  Line(reference.dc, 9, 0, 0, 9);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = x < 4 || y >= 6;
      EXPECT_EQ(GetPixel(c.dc, x, y) == kBlack, inside && GetPixel(reference.dc, x, y) == kBlack)
          << x << "," << y;
    }
  }
}

TEST(GdiLines, PolyBezierNeedsThreePointsPerCurveAndEndsAtTheLastPoint) {
  Canvas c(40, 20);
  const POINT pts[] = {{2, 10}, {10, 0}, {30, 20}, {38, 10}, {38, 10}};
  EXPECT_FALSE(PolyBezier(c.dc, pts, 5));  // 3n + 2 points
  EXPECT_FALSE(PolyBezier(c.dc, pts, 3));
  ASSERT_TRUE(PolyBezier(c.dc, pts, 4));
  EXPECT_EQ(GetPixel(c.dc, 2, 10), kBlack);   // starts at the first point
  EXPECT_EQ(GetPixel(c.dc, 38, 10), kWhite);  // the last pixel, as with lines
  EXPECT_EQ(GetPixel(c.dc, 20, 10), kBlack);  // the curve's middle (symmetric S)
  int inked = 0;
  for (COLORREF p : c.Pixels()) inked += p == kBlack;
  EXPECT_GE(inked, 36);  // a connected curve across the width
  // A straight "curve" is the straight line.
  Canvas d(10, 1), e(10, 1);
  const POINT straight[] = {{0, 0}, {3, 0}, {6, 0}, {9, 0}};
  PolyBezier(d.dc, straight, 4);
  Line(e.dc, 0, 0, 9, 0);
  EXPECT_EQ(d.Art(), e.Art());
}

// A batch of strokes must give what LineWithPen gives stroke by stroke: every width, both
// directions, shapes cut by the bitmap's edges and by a region, repeated marks under a
// raster operation that reads the screen, three pixel formats.
TEST(GdiLines, PenStrokeBatchesDrawAsLineWithPenDoes) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> coord(-6, 30), pick(0, 9);
  const int lengths[] = {0, 1, 2, -1, -2, 8, -8, 5};
  const int widths[] = {0, 1, 2, 3, 4, 5, 6, 8, 10, 11};
  const COLORREF colours[] = {RGB(200, 10, 10), RGB(10, 10, 200)};
  const struct {
    int bits;
    int rop2;
    bool region;
  } modes[] = {{32, R2_COPYPEN, false}, {32, R2_XORPEN, false}, {32, R2_COPYPEN, true},
               {24, R2_COPYPEN, false}, {1, R2_NOTXORPEN, false}, {32, R2_NOTCOPYPEN, false}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(::testing::Message() << mode.bits << " bits, rop " << mode.rop2);
    Canvas batch(24, 20, mode.bits), single(24, 20, mode.bits);
    std::vector<PenStroke> strokes;
    for (int i = 0; i < 300; ++i) {
      // Marks of two strokes, a third of them repeating the mark before.
      if (i % 2 == 0 && i > 0 && pick(rng) < 3) {
        strokes.push_back(strokes[strokes.size() - 2]);
        strokes.push_back(strokes[strokes.size() - 2]);
        ++i;
        continue;
      }
      const int x = coord(rng), y = coord(rng), d = lengths[pick(rng) % 8];
      const bool across = pick(rng) < 5;
      strokes.push_back(PenStroke{POINT{x, y}, across ? POINT{x + d, y} : POINT{x, y + d},
                                  widths[pick(rng)], colours[pick(rng) % 2]});
    }
    if (strokes.size() % 2 != 0) strokes.pop_back();
    for (Canvas* c : {&batch, &single}) {
      SetROP2(c->dc, mode.rop2);
      if (mode.region) {
        const POINT l_shape[] = {{0, 0}, {10, 0}, {10, 12}, {24, 12}, {24, 20}, {0, 20}};
        const HRGN rgn = CreatePolygonRgn(l_shape, 6, ALTERNATE);
        SelectClipRgn(c->dc, rgn);
        DeleteObject(rgn);
      }
    }
    ASSERT_TRUE(DrawPenStrokes(batch.dc, strokes.data(), strokes.size(), 2));
    for (const PenStroke& p : strokes) {
      const HPEN pen = CreatePen(PS_SOLID, p.width, p.color);
      LineWithPen(single.dc, pen, p.a.x, p.a.y, p.b.x, p.b.y);
      DeleteObject(pen);
    }
    EXPECT_EQ(batch.Pixels(), single.Pixels());
    POINT at_batch{}, at_single{};
    MoveToEx(batch.dc, 0, 0, &at_batch);
    MoveToEx(single.dc, 0, 0, &at_single);
    EXPECT_EQ(at_batch.x, at_single.x);
    EXPECT_EQ(at_batch.y, at_single.y);
  }
  // A slanted stroke is not drawn by the batch: nothing of it is.
  Canvas c(8, 8);
  const PenStroke slanted[] = {{POINT{1, 1}, POINT{5, 1}, 1, kBlack},
                               {POINT{1, 1}, POINT{5, 3}, 1, kBlack}};
  EXPECT_FALSE(DrawPenStrokes(c.dc, slanted, 2));
  EXPECT_EQ(c.Art(), Join({"........", "........", "........", "........", "........",
                           "........", "........", "........"}));
}

}  // namespace gdi_lines_test
}  // namespace mdv::platform::gdi
