// Extreme and malformed input to every drawing call: coordinates at the limits, huge pens
// and fonts, empty and inverted rectangles. The calls must clip or fail, never write
// outside the bitmap (the sanitizer build checks the memory side).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/tests/gdi_test_canvas.h"

namespace mdv::platform::gdi {
namespace {

using gdi_test::kWhite;
using gdi_test::Rows;

// Bottom-up 24-bit, filled white.
struct Canvas : gdi_test::Canvas {
  Canvas(int w, int h) : gdi_test::Canvas(w, h, 24, Rows::kBottomUp) {}
};

// The tests below treat this as the last accepted coordinate: shapes reaching exactly this far
// must draw, and one step further must make the call return false.
constexpr int kMax = kMaxCoordinate;

TEST(GdiBadInput, ShapesAtTheCoordinateLimitsClip) {
  Canvas c(13, 7);
  // At any row of the canvas the triangle is roughly kMax wide, so the canvas lies wholly inside
  // it and a correct fill covers every pixel.
  const POINT huge_triangle[] = {{-kMax, -kMax}, {kMax, -kMax}, {0, kMax}};
  ASSERT_TRUE(Polygon(c.dc, huge_triangle, 3));
  EXPECT_EQ(GetPixel(c.dc, 6, 3), kWhite);  // the white brush fills it
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  ASSERT_TRUE(Polygon(c.dc, huge_triangle, 3));
  EXPECT_EQ(c.Inked(), 13 * 7);
  // The long edge drops one row over 2 * kMax columns, which strains the slope arithmetic of the
  // fill.
  const POINT sliver[] = {{-kMax, 3}, {kMax, 4}, {kMax, 3}};
  EXPECT_TRUE(Polygon(c.dc, sliver, 3));
  EXPECT_TRUE(Rectangle(c.dc, -kMax, -kMax, kMax, kMax));
  EXPECT_FALSE(Rectangle(c.dc, -kMax - 1, 0, 5, 5));
  const POINT curve[] = {{-kMax, 0}, {kMax, kMax}, {-kMax, kMax}, {kMax, 0}};
  EXPECT_TRUE(PolyBezier(c.dc, curve, 4));
  EXPECT_TRUE(Polyline(c.dc, curve, 4));
  const HRGN rgn = CreatePolygonRgn(huge_triangle, 3, WINDING);
  ASSERT_NE(rgn, 0u);
  // A triangle is not a rectangle, but the part of it over the canvas is, hence SIMPLEREGION.
  EXPECT_EQ(SelectClipRgn(c.dc, rgn), SIMPLEREGION);
  DeleteObject(rgn);
}

TEST(GdiBadInput, HugePensAndGradientsClip) {
  Canvas c(9, 9);
  // The narrowest pen already reaches about 500 pixels to either side of the line, enough for the
  // 9 x 9 canvas. The widest leaves little headroom in a 32-bit int.
  for (int width : {1000, 100000000, 2000000000}) {
    SCOPED_TRACE(width);
    const HPEN pen = CreatePen(PS_SOLID, width, RGB(0, 0, 0));
    const HGDIOBJ old = SelectObject(c.dc, pen);
    MoveToEx(c.dc, -kMax, 4, nullptr);
    EXPECT_TRUE(LineTo(c.dc, kMax, 5));
    // The old pen goes back first because GDI does not delete an object that is still selected
    // into a DC.
    SelectObject(c.dc, old);
    DeleteObject(pen);
  }
  EXPECT_EQ(c.Inked(), 81);
  TRIVERTEX v[3];
  v[0].x = -kMax;
  v[0].y = -kMax;
  // TRIVERTEX channels are 16 bits wide, so 0xFF00 is an 8-bit 0xFF in the high byte.
  v[0].Red = 0xFF00;
  v[1].x = kMax;
  v[1].y = -kMax;
  v[1].Green = 0xFF00;
  v[2].x = 0;
  v[2].y = kMax;
  v[2].Blue = 0xFF00;
  const GRADIENT_TRIANGLE tri{0, 1, 2};
  ASSERT_TRUE(GradientFill(c.dc, v, 3, &tri, 1, GRADIENT_FILL_TRIANGLE));
  // One vertex a single step past the limit refuses the whole call.
  v[2].y = kMax + 1;
  EXPECT_FALSE(GradientFill(c.dc, v, 3, &tri, 1, GRADIENT_FILL_TRIANGLE));
}

TEST(GdiBadInput, BlitsWithExtremeRectanglesClipOrFail) {
  Canvas src(4, 4), dst(6, 6);
  EXPECT_TRUE(
      StretchBlt(dst.dc, -1000000, -1000000, 2000000, 2000000, src.dc, 0, 0, 4, 4, SRCCOPY));
  EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 6, 6, src.dc, -100000000, -100000000, 200000000, 200000000,
                         SRCCOPY));
  EXPECT_FALSE(StretchBlt(dst.dc, 0, 0, (1 << 28) + 1, 6, src.dc, 0, 0, 4, 4, SRCCOPY));
  // Negative extents run left and up from the start point, on both sides of the copy.
  EXPECT_TRUE(StretchBlt(dst.dc, 5, 5, -2000000, -7, src.dc, 3, 3, -4, -4, SRCINVERT));
  // The right edge, -2147483647 + 2147483647 = 0, does not overflow, yet an extent this large is
  // refused. The next call passes because only its source position is extreme.
  EXPECT_FALSE(
      BitBlt(dst.dc, -2147483647, -2147483647, 2147483647, 2147483647, src.dc, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 6, 6, src.dc, 2147483647, -2147483647, SRCCOPY));
}

TEST(GdiBadInput, TextAtExtremesDrawsNothingOutsideOrFails) {
  Canvas c(40, 40);
  SetBkMode(c.dc, OPAQUE);
  struct Case {
    int height;
    int escapement;
    int x, y;
    bool ok;
  } cases[] = {
      {-16, 0, -2000000000, 2000000000, true},
      {-16, 450, 2000000000, -2000000000, true},
      {-3000, 0, -100, -100, true},  // glyphs larger than the cache renders, clipped
      {-3000, 3150, 10, 10, true},
      {-16384, 0, 0, 0, true},
      {-20000, 0, 0, 0, false},  // beyond the largest size the layer renders
      {1, 0, 5, 5, true},
      {-16, 2147483647, 5, 20, true},
      {-16, -2147483647, 5, 20, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.height << " " << k.escapement);
    // Escapement is in tenths of a degree, so 450 is 45 degrees. The two 1s switch on underline
    // and strikeout, which puts those lines through the same extremes as the glyphs.
    const HFONT f =
        CreateFont(k.height, 0, k.escapement, 0, FW_NORMAL, 0, 1, 1, 0, 0, 0, 0, 0, "Arial");
    const HGDIOBJ old = SelectObject(c.dc, f);
    EXPECT_EQ(TextOut(c.dc, k.x, k.y, "Wg\xC3\xA9"), k.ok);
    // Even for x = -2000000000 the subtraction gives -2000000100, which still fits a 32-bit int.
    RECT r{k.x, k.y, k.x - 100, k.y - 100};  // inverted
    DrawText(c.dc, "W g", &r, DT_WORDBREAK);
    // This rectangle is 4000000000 wide, more than a signed 32-bit int holds, so centring in it
    // needs wider arithmetic.
    RECT r2{-2000000000, -2000000000, 2000000000, 2000000000};
    DrawText(c.dc, "W g", &r2, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(c.dc, old);
    DeleteObject(f);
  }
}

}  // namespace
}  // namespace mdv::platform::gdi
