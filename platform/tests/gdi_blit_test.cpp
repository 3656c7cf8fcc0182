// Block transfers: raster operations, the colour/monochrome conversions, the masked copy
// built from them, stretching and the edges of the source.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/tests/gdi_test_canvas.h"

namespace mdv::platform::gdi {
namespace gdi_blit_test {

using gdi_test::kBlack;
using gdi_test::kWhite;
using gdi_test::Rows;

// Bottom-up, of the given depth (1 = monochrome), filled with `fill`.
struct Canvas : gdi_test::Canvas {
  Canvas(int w, int h, int bits_per_pixel = 32, COLORREF fill = kWhite)
      : gdi_test::Canvas(w, h, bits_per_pixel, Rows::kBottomUp, fill) {}
};

TEST(GdiBlit, RasterOperationsCombineSourceDestinationAndPattern) {
  // The three colours differ in enough bits to tell the operations apart. In red, S = F0 and D =
  // CC give C0 for AND, FC for OR and 3C for XOR.
  const COLORREF s = RGB(0xF0, 0x0F, 0x33), d = RGB(0xCC, 0xAA, 0x0F), p = RGB(0x55, 0xFF, 0x00);
  // Expected values are worked out per channel. In red, SRCERASE is S & ~D = F0 & 33 = 30,
  // NOTSRCERASE is ~(S | D) = ~FC = 03, MERGEPAINT is ~S | D = 0F | CC = CF, and MERGECOPY is S &
  // P = F0 & 55 = 50.
  struct Case {
    const char* name;
    std::uint32_t rop;
    COLORREF expected;
  } cases[] = {
      {"SRCCOPY", SRCCOPY, s},
      {"NOTSRCCOPY", NOTSRCCOPY, RGB(0x0F, 0xF0, 0xCC)},
      {"SRCAND", SRCAND, RGB(0xC0, 0x0A, 0x03)},
      {"SRCPAINT", SRCPAINT, RGB(0xFC, 0xAF, 0x3F)},
      {"SRCINVERT", SRCINVERT, RGB(0x3C, 0xA5, 0x3C)},
      {"SRCERASE", SRCERASE, RGB(0x30, 0x05, 0x30)},
      {"NOTSRCERASE", NOTSRCERASE, RGB(0x03, 0x50, 0xC0)},
      {"MERGEPAINT", MERGEPAINT, RGB(0xCF, 0xFA, 0xCF)},
      {"DSTINVERT", DSTINVERT, RGB(0x33, 0x55, 0xF0)},
      {"PATCOPY", PATCOPY, p},
      {"PATINVERT", PATINVERT, RGB(0x99, 0x55, 0x0F)},
      {"MERGECOPY", MERGECOPY, RGB(0x50, 0x0F, 0x00)},
      {"BLACKNESS", BLACKNESS, kBlack},
      {"WHITENESS", WHITENESS, kWhite},
      // DSx (0x66) through the generic path: 0x96 is D ^ S ^ P.
      {"DPSxx", 0x00960169, RGB(0xCC ^ 0xF0 ^ 0x55, 0xAA ^ 0x0F ^ 0xFF, 0x0F ^ 0x33 ^ 0x00)},
  };
  for (int bits : {32, 24}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(::testing::Message() << k.name << " at " << bits << " bits");
      // Only the middle of three pixels is written. The outer two must keep `d`, which catches a
      // copy that spills into a neighbour, a real risk at 24 bits where pixels are three bytes
      // apart.
      Canvas src(3, 1, bits, s), dst(3, 1, bits, d);
      const HBRUSH brush = CreateSolidBrush(p);
      // The selected brush supplies P. Operations without a pattern term must ignore it.
      const HGDIOBJ old = SelectObject(dst.dc, brush);
      ASSERT_TRUE(BitBlt(dst.dc, 1, 0, 1, 1, src.dc, 0, 0, k.rop));
      EXPECT_EQ(GetPixel(dst.dc, 1, 0), k.expected);
      EXPECT_EQ(GetPixel(dst.dc, 0, 0), d);
      EXPECT_EQ(GetPixel(dst.dc, 2, 0), d);
      SelectObject(dst.dc, old);
      DeleteObject(brush);
    }
  }
}

TEST(GdiBlit, ColourToMonochromeUsesTheSourceBackgroundColour) {
  const COLORREF key = RGB(255, 0, 255);
  Canvas src(4, 1);
  src.Row(0, {key, kBlack, kWhite, key});
  // The mask starts black, so its white pixels can only come from the blit.
  Canvas mask(4, 1, 1, kBlack);
  // The key is set on the source DC, not on the mask's. Pixels equal to it turn white and all
  // others black, even the plain white one at x = 2.
  SetBkColor(src.dc, key);
  ASSERT_TRUE(BitBlt(mask.dc, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(mask.RowOf(0), (std::vector<COLORREF>{kWhite, kBlack, kBlack, kWhite}));
  // Monochrome to colour: white becomes the destination's background colour and black
  // its text colour.
  Canvas out(4, 1);
  // In this direction the colours are read from the destination DC, and the odd values show that
  // they are not simply black and white.
  SetBkColor(out.dc, RGB(1, 2, 3));
  SetTextColor(out.dc, RGB(9, 8, 7));
  BitBlt(out.dc, 0, 0, 4, 1, mask.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(out.RowOf(0),
            (std::vector<COLORREF>{RGB(1, 2, 3), RGB(9, 8, 7), RGB(9, 8, 7), RGB(1, 2, 3)}));
  // NOTSRCCOPY inverts a mask.
  Canvas inverse(4, 1, 1);
  BitBlt(inverse.dc, 0, 0, 4, 1, mask.dc, 0, 0, NOTSRCCOPY);
  EXPECT_EQ(inverse.RowOf(0), (std::vector<COLORREF>{kBlack, kWhite, kWhite, kBlack}));
}

// The masked copy the drawing library builds from standard operations: the picture
// where it differs from the mask colour, the background elsewhere.
void TransparentBlit(HDC dest, HDC back, HDC src, int w, int h, int x, int y, COLORREF mask_color) {
  // A new memory DC holds only a 1 x 1 monochrome bitmap, so each needs a bitmap of the working
  // size selected before it can be drawn on.
  const HDC mask_dc = CreateCompatibleDC(back), inv_dc = CreateCompatibleDC(back);
  const HDC result_dc = CreateCompatibleDC(back), copy_dc = CreateCompatibleDC(back);
  const HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr), inv = CreateBitmap(w, h, 1, 1, nullptr);
  // These are made compatible with `back`, not with the new memory DCs, which would yield
  // monochrome bitmaps and lose the colours.
  const HBITMAP result = CreateCompatibleBitmap(back, w, h),
                copy = CreateCompatibleBitmap(back, w, h);
  const HGDIOBJ o1 = SelectObject(mask_dc, mask), o2 = SelectObject(inv_dc, inv);
  const HGDIOBJ o3 = SelectObject(result_dc, result), o4 = SelectObject(copy_dc, copy);
  // The caller's background colour is changed only for the one blit that builds the mask, then put
  // back.
  const COLORREF saved = SetBkColor(src, mask_color);
  // The mask becomes white where `src` has the mask colour and black over the picture.
  BitBlt(mask_dc, 0, 0, w, h, src, 0, 0, SRCCOPY);
  SetBkColor(src, saved);
  BitBlt(inv_dc, 0, 0, w, h, mask_dc, 0, 0, NOTSRCCOPY);
  BitBlt(result_dc, 0, 0, w, h, back, x, y, SRCCOPY);
  // White keeps the background and black clears the places the picture will take. This relies on
  // the default colours of a new DC, white background and black text, when the mask is expanded to
  // colour.
  BitBlt(result_dc, 0, 0, w, h, mask_dc, 0, 0, SRCAND);
  BitBlt(copy_dc, 0, 0, w, h, src, 0, 0, SRCCOPY);
  // The inverse mask does the opposite to the picture: its mask-coloured pixels become black and
  // the rest stay.
  BitBlt(copy_dc, 0, 0, w, h, inv_dc, 0, 0, SRCAND);
  // At each pixel one of the two operands is now black, and XOR with 0 returns the other
  // unchanged, so the halves join without mixing.
  BitBlt(result_dc, 0, 0, w, h, copy_dc, 0, 0, SRCINVERT);
  // `dest` is written once, with the finished picture, so it may be the same DC as `back`, as in
  // the test below.
  BitBlt(dest, x, y, w, h, result_dc, 0, 0, SRCCOPY);
  // Each bitmap must leave its DC before it can be deleted, so the original ones are selected
  // again first.
  SelectObject(mask_dc, o1);
  SelectObject(inv_dc, o2);
  SelectObject(result_dc, o3);
  SelectObject(copy_dc, o4);
  for (HGDIOBJ b : {mask, inv, result, copy}) DeleteObject(b);
  for (HDC dc : {mask_dc, inv_dc, result_dc, copy_dc}) DeleteDC(dc);
}

TEST(GdiBlit, TheMaskedCopyShowsTheBackgroundThroughTheMaskColour) {
  for (int bits : {32, 24}) {
    SCOPED_TRACE(bits);
    const COLORREF key = RGB(0, 255, 0), back = RGB(10, 20, 30);
    Canvas picture(3, 2, bits);
    picture.Row(0, {RGB(200, 0, 0), key, RGB(0, 0, 200)});
    picture.Row(1, {key, RGB(1, 1, 1), key});
    // The screen stays at 32 bits while the picture changes depth, so the 24-bit round also
    // converts between formats.
    Canvas screen(6, 4, 32, back);
    // The picture lands at (2, 1): its row 0 covers columns 2 to 4 of screen row 1, and its key
    // pixel in the middle shows `back` at column 3.
    TransparentBlit(screen.dc, screen.dc, picture.dc, 3, 2, 2, 1, key);
    EXPECT_EQ(screen.RowOf(0), std::vector<COLORREF>(6, back));
    EXPECT_EQ(screen.RowOf(1),
              (std::vector<COLORREF>{back, back, RGB(200, 0, 0), back, RGB(0, 0, 200), back}));
    EXPECT_EQ(screen.RowOf(2), (std::vector<COLORREF>{back, back, back, RGB(1, 1, 1), back, back}));
    EXPECT_EQ(screen.RowOf(3), std::vector<COLORREF>(6, back));
  }
}

TEST(GdiBlit, SourceOutsideItsBitmapLeavesTheDestinationAlone) {
  const COLORREF a = RGB(1, 0, 0), b = RGB(2, 0, 0), d = RGB(9, 9, 9);
  Canvas src(2, 1);
  src.Row(0, {a, b});
  Canvas dst(6, 1, 32, d);
  // Destination x reads source x - 2, so only x = 2 and 3 fall on the two-pixel source. The others
  // would read -2, -1, 2 and 3 and must keep `d`.
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 6, 1, src.dc, -2, 0, SRCCOPY));
  EXPECT_EQ(dst.RowOf(0), (std::vector<COLORREF>{d, d, a, b, d, d}));
  // Zero and negative sizes draw nothing; a destination far outside is clipped away.
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 0, 1, src.dc, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, -3, 1, src.dc, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(dst.dc, 2000000000, 0, 5, 1, src.dc, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 6, 1, src.dc, 0, 2000000000, SRCCOPY));
  EXPECT_EQ(dst.RowOf(0), (std::vector<COLORREF>{d, d, a, b, d, d}));
  EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 2, 1, 0, 0, 0, SRCCOPY));   // needs a source
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 2, 1, 0, 0, 0, BLACKNESS));  // does not
  EXPECT_EQ(GetPixel(dst.dc, 1, 0), kBlack);
}

TEST(GdiBlit, CopyingWithinOneBitmapReadsTheSourcePixelsBeforeTheCopy) {
  Canvas c(6, 3);
  // Each pixel stores its own coordinates as red and green, so a moved pixel tells where it came
  // from.
  for (int x = 0; x < 6; ++x) {
    for (int y = 0; y < 3; ++y) SetPixel(c.dc, x, y, RGB(x, y, 0));
  }
  // Source and destination overlap by a shift of (1, 1). A plain copy from the top left would
  // overwrite (1, 1) before it is read for (2, 2), which would then hold RGB(0, 0, 0) instead of
  // RGB(1, 1, 0).
  ASSERT_TRUE(BitBlt(c.dc, 1, 1, 5, 2, c.dc, 0, 0, SRCCOPY));
  for (int x = 1; x < 6; ++x) {
    EXPECT_EQ(GetPixel(c.dc, x, 1), RGB(x - 1, 0, 0)) << x;
    EXPECT_EQ(GetPixel(c.dc, x, 2), RGB(x - 1, 1, 0)) << x;
  }
  // Column 0 lies outside the destination rectangle and keeps its old value.
  EXPECT_EQ(GetPixel(c.dc, 0, 2), RGB(0, 2, 0));
}

TEST(GdiStretch, SamplesTheSourcePixelUnderEachDestinationPixel) {
  const COLORREF a = RGB(0xF0, 0xF0, 0xF0), b = RGB(0x0F, 0xFF, 0x0F), c = RGB(0x33, 0x33, 0xFF),
                 d = RGB(0xFF, 0x0F, 0x33);
  // Destination x starts at source floor(x * src_w / dst_w). For 3 to 5 that gives 0, 0, 1, 1, 2.
  // When shrinking, COLORONCOLOR keeps just that first pixel, while the other two modes combine
  // the whole span: for 4 to 3 the spans are {0}, {1} and {2, 3}, hence c & d at the end.
  struct Case {
    const char* name;
    int mode;
    int src_w;
    int dst_w;
    std::vector<COLORREF> expected;
  } cases[] = {
      {"enlarge 3 to 5", BLACKONWHITE, 3, 5, {a, a, b, b, c}},
      {"enlarge 2 to 6", COLORONCOLOR, 2, 6, {a, a, a, b, b, b}},
      {"shrink, one sample", COLORONCOLOR, 4, 2, {a, c}},
      {"shrink, AND", BLACKONWHITE, 4, 2, {a & b, c & d}},
      {"shrink, OR", WHITEONBLACK, 4, 2, {a | b, c | d}},
      {"shrink 4 to 3, AND", BLACKONWHITE, 4, 3, {a, b, c & d}},
      {"mirror", COLORONCOLOR, 4, -4, {d, c, b, a}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Canvas src(4, 1);
    src.Row(0, {a, b, c, d});
    const int w = k.dst_w < 0 ? -k.dst_w : k.dst_w;
    Canvas dst(w, 1);
    // The call returns the previous mode, so this also checks that a new DC starts with
    // BLACKONWHITE.
    EXPECT_EQ(SetStretchBltMode(dst.dc, k.mode), BLACKONWHITE);
    // A negative width runs left from x, so the mirrored copy has to start at the right edge to
    // cover columns 0 to w - 1.
    const int x = k.dst_w < 0 ? w : 0;
    ASSERT_TRUE(StretchBlt(dst.dc, x, 0, k.dst_w, 1, src.dc, 0, 0, k.src_w, 1, SRCCOPY));
    EXPECT_EQ(dst.RowOf(0), k.expected);
  }
}

TEST(GdiStretch, StretchesBothAxesAndClipsTheDestination) {
  Canvas src(2, 2, 24);
  src.Row(0, {RGB(1, 0, 0), RGB(2, 0, 0)});
  src.Row(1, {RGB(3, 0, 0), RGB(4, 0, 0)});
  Canvas dst(3, 3);
  // Each source pixel covers 2 x 2 destination pixels, and the first row and column fall off the
  // canvas. That is why RGB(1, 0, 0) shows only once.
  ASSERT_TRUE(StretchBlt(dst.dc, -1, -1, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
  // Destination (x, y) samples source (floor((x + 1) / 2), floor((y + 1) / 2)).
  EXPECT_EQ(dst.RowOf(0), (std::vector<COLORREF>{RGB(1, 0, 0), RGB(2, 0, 0), RGB(2, 0, 0)}));
  EXPECT_EQ(dst.RowOf(1), (std::vector<COLORREF>{RGB(3, 0, 0), RGB(4, 0, 0), RGB(4, 0, 0)}));
  EXPECT_EQ(dst.RowOf(2), (std::vector<COLORREF>{RGB(3, 0, 0), RGB(4, 0, 0), RGB(4, 0, 0)}));
  // A source of zero width still counts as success, whereas a handle that names no DC makes the
  // call fail.
  EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 3, 3, src.dc, 0, 0, 0, 2, SRCCOPY));
  EXPECT_FALSE(StretchBlt(dst.dc, 0, 0, 3, 3, 0xBAD, 0, 0, 2, 2, SRCCOPY));
}

}  // namespace gdi_blit_test
}  // namespace mdv::platform::gdi
