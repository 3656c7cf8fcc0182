// Handles, device contexts, bitmaps and single pixels of the raster layer.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/tests/gdi_test_canvas.h"

namespace mdv::platform::gdi {
namespace gdi_handles_test {

using gdi_test::Canvas;

// Deleting a stock object reports success but does nothing, so the same handle still answers as a
// pen afterwards. Code that deletes whatever SelectObject returned therefore does no harm when
// that happens to be a stock pen.
TEST(GdiHandles, StockObjectsAreSharedAndSurviveDeletion) {
  const int pens[] = {WHITE_PEN, BLACK_PEN, NULL_PEN};
  for (int i : pens) {
    SCOPED_TRACE(i);
    const HGDIOBJ h = GetStockObject(i);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(GetObjectType(h), OBJ_PEN);
    EXPECT_EQ(GetStockObject(i), h);
    EXPECT_TRUE(DeleteObject(h));
    EXPECT_EQ(GetObjectType(h), OBJ_PEN);
  }
  EXPECT_EQ(GetObjectType(GetStockObject(NULL_BRUSH)), OBJ_BRUSH);
  EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_GUI_FONT)), OBJ_FONT);
  // 9 lies between the Win32 numbers of NULL_PEN (8) and OEM_FIXED_FONT (10) but names no object,
  // so a plain range check would let it through. -1 and 99 lie outside the range on either side.
  EXPECT_EQ(GetStockObject(9), 0u);
  EXPECT_EQ(GetStockObject(-1), 0u);
  EXPECT_EQ(GetStockObject(99), 0u);
}

TEST(GdiHandles, NewDcHasTheDocumentedDefaults) {
  const HDC dc = CreateCompatibleDC(0);
  ASSERT_NE(dc, 0u);
  EXPECT_EQ(GetObjectType(dc), OBJ_MEMDC);
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  EXPECT_EQ(GetTextAlign(dc), TA_LEFT | TA_TOP);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
  // A fresh memory DC already holds a 1 x 1 monochrome bitmap, so drawing to it shows almost
  // nothing until a real bitmap is selected.
  BITMAP bm;
  // GetObject returns the number of bytes it wrote. The ASSERT keeps the fields below from being
  // read out of an unfilled struct.
  ASSERT_EQ(GetObject(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm),
            static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmHeight, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_TRUE(DeleteDC(dc));
  // The first call ended the handle, so a second deletion reports failure.
  EXPECT_FALSE(DeleteDC(dc));
}

TEST(GdiHandles, SelectObjectReturnsTheReplacedObject) {
  Canvas c(4, 4);
  const HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  const HPEN blue = CreatePen(PS_DASH, 1, RGB(0, 0, 255));
  // The DC starts with the stock black pen, and the test keeps that handle so it can put it back
  // before the two created pens are deleted.
  const HGDIOBJ original = SelectObject(c.dc, red);
  EXPECT_EQ(original, GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(c.dc, blue), red);
  // Selecting the pen that is already in place succeeds and returns that same pen.
  EXPECT_EQ(SelectObject(c.dc, blue), blue);
  EXPECT_EQ(SelectObject(c.dc, original), blue);
  LOGPEN lp;
  ASSERT_EQ(GetObject(blue, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, static_cast<std::uint32_t>(PS_DASH));
  EXPECT_EQ(lp.lopnColor, RGB(0, 0, 255));
  // With no buffer, GetObject returns the size the caller must provide. With a buffer that is too
  // short, as with 3 bytes below, it returns 0.
  EXPECT_EQ(GetObject(blue, 0, nullptr), static_cast<int>(sizeof(LOGPEN)));
  EXPECT_EQ(GetObject(blue, 3, &lp), 0);
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_TRUE(DeleteObject(blue));
}

// A handle must identify one object for good, not just a slot in a table. Otherwise a stale pen
// number would select or delete the brush created after it.
TEST(GdiHandles, DeletedHandlesStayInvalidWhenSlotsAreReused) {
  Canvas c(4, 4);
  const HPEN pen = CreatePen(PS_SOLID, 1, 0);
  ASSERT_TRUE(DeleteObject(pen));
  // The slot goes to a new object; the old number must not reach it.
  const HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  EXPECT_EQ(GetObjectType(pen), 0);
  // Zero means failure here, since a successful selection returns the object it replaced.
  EXPECT_EQ(SelectObject(c.dc, pen), 0u);
  LOGPEN lp;
  EXPECT_EQ(GetObject(pen, sizeof lp, &lp), 0);
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_EQ(GetObjectType(brush), OBJ_BRUSH);
  EXPECT_TRUE(DeleteObject(brush));
}

// Deletion of a selected pen is deferred: the call succeeds at once, but the DC can go on drawing
// with the pen until another one replaces it.
TEST(GdiHandles, APenDeletedWhileSelectedLivesUntilDeselected) {
  Canvas c(8, 1);
  const HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  const HGDIOBJ old = SelectObject(c.dc, pen);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(SelectObject(c.dc, pen), 0u);  // no new selections of a deleted pen
  MoveToEx(c.dc, 0, 0, nullptr);
  // The line covers x = 0, 1 and 2, so the pixel read at x = 1 lies inside it and must have the
  // deleted pen's colour.
  LineTo(c.dc, 3, 0);
  EXPECT_EQ(GetPixel(c.dc, 1, 0), RGB(255, 0, 0));
  // The DC still reports the old pen number as the replaced object. After this call nothing holds
  // the pen, and its handle stops answering.
  EXPECT_EQ(SelectObject(c.dc, old), pen);
  EXPECT_EQ(GetObjectType(pen), 0);
}

// Bitmaps follow stricter rules than pens: a second DC cannot select one that is already in use,
// and deleting one that is selected is refused rather than deferred.
TEST(GdiHandles, ABitmapLivesInOneDcAndIsNotDeletedWhileSelected) {
  const HDC a = CreateCompatibleDC(0), b = CreateCompatibleDC(0);
  const HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
  const HGDIOBJ old = SelectObject(a, bmp);
  ASSERT_NE(old, 0u);
  EXPECT_EQ(SelectObject(b, bmp), 0u);
  // The refusal leaves the bitmap usable, so the caller must deselect it and delete it again or it
  // leaks.
  EXPECT_FALSE(DeleteObject(bmp));
  EXPECT_EQ(GetObjectType(bmp), OBJ_BITMAP);
  EXPECT_TRUE(DeleteDC(a));  // deselects it
  EXPECT_NE(SelectObject(b, bmp), 0u);
  // This DC has to go first, because while it holds the bitmap the DeleteObject below would be
  // refused.
  EXPECT_TRUE(DeleteDC(b));
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_EQ(GetObjectType(bmp), 0);
}

TEST(GdiHandles, InvalidHandlesFailWithoutEffect) {
  // The last entry is a live handle of the wrong kind, so a call must check that the handle is a
  // DC and not merely that it exists.
  const HDC bogus_dc[] = {0, 0xFFFFFFFFu, 12345u, static_cast<HDC>(GetStockObject(BLACK_PEN))};
  const POINT pts[3] = {{0, 0}, {5, 5}, {0, 5}};
  for (HDC dc : bogus_dc) {
    SCOPED_TRACE(dc);
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 0);
    EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_PEN)), 0u);
    EXPECT_FALSE(MoveToEx(dc, 0, 0, nullptr));
    EXPECT_FALSE(LineTo(dc, 5, 5));
    EXPECT_FALSE(Polyline(dc, pts, 3));
    EXPECT_FALSE(Polygon(dc, pts, 3));
    EXPECT_FALSE(Rectangle(dc, 0, 0, 5, 5));
    const RECT r{0, 0, 5, 5};
    EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
    EXPECT_EQ(SetPixel(dc, 0, 0, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetBkColor(dc, 0), CLR_INVALID);
    EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
    EXPECT_EQ(SetROP2(dc, R2_NOT), 0);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), 0);
    // Failure is GDI_ERROR here and not 0, because 0 is a real alignment: TA_LEFT and TA_TOP are
    // both 0 in Win32. The mode setters above can use 0, as none of their modes has that value.
    EXPECT_EQ(SetTextAlign(dc, TA_BASELINE), GDI_ERROR);
    EXPECT_FALSE(BitBlt(dc, 0, 0, 2, 2, 0, 0, 0, SRCCOPY));
    EXPECT_FALSE(StretchBlt(dc, 0, 0, 2, 2, 0, 0, 0, 1, 1, SRCCOPY));
    EXPECT_FALSE(TextOut(dc, 0, 0, "x"));
    RECT tr{0, 0, 10, 10};
    EXPECT_EQ(DrawText(dc, "x", &tr, 0), 0);
    // The size starts at 7 x 7 so that the zero read below shows the failing call cleared it.
    SIZE sz{7, 7};
    EXPECT_FALSE(GetTextExtentPoint32(dc, "x", &sz));
    EXPECT_EQ(sz.cx, 0);
    EXPECT_EQ(SelectClipRgn(dc, 0), REGION_ERROR);
    // A zero argument is valid for this call and means the screen, so that round passes another
    // bad handle instead.
    EXPECT_EQ(CreateCompatibleDC(dc == 0 ? 0xFFFFFFFFu : dc), 0u);
  }
  EXPECT_FALSE(DeleteObject(0));
  EXPECT_FALSE(DeleteObject(0xDEADBEEFu));
  EXPECT_EQ(GetObjectType(0xDEADBEEFu), 0);
  // A DC is not deleted by DeleteObject.
  const HDC dc = CreateCompatibleDC(0);
  // The DeleteDC that follows succeeds, which shows that the refused call left the DC intact.
  EXPECT_FALSE(DeleteObject(dc));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiHandles, InvalidValuesAreRefused) {
  Canvas c(2, 2);
  // The raster operations are numbered 1 to 16, so 0 and 17 are the nearest values outside. A
  // refused value leaves the current mode as it was.
  EXPECT_EQ(SetROP2(c.dc, 0), 0);
  EXPECT_EQ(SetROP2(c.dc, 17), 0);
  EXPECT_EQ(GetROP2(c.dc), R2_COPYPEN);
  EXPECT_EQ(SetBkMode(c.dc, 3), 0);
  EXPECT_EQ(SetPolyFillMode(c.dc, 0), 0);
  EXPECT_EQ(SetStretchBltMode(c.dc, 9), 0);
  // CreatePen takes the styles from PS_SOLID (0) to PS_INSIDEFRAME (6), and 7 and -1 lie just
  // beyond the ends.
  EXPECT_EQ(CreatePen(7, 1, 0), 0u);
  EXPECT_EQ(CreatePen(-1, 1, 0), 0u);
}

TEST(GdiDeviceCaps, MemoryDcsReportTheScreenAndDeviceDcsTheirDevice) {
  // The screen description is shared by the whole process. It is put back near the end so that
  // later tests see the usual values, and the EXPECT checks in between do not leave the function
  // early.
  const DeviceInfo saved = GetScreenInfo();
  const HDC screen = CreateCompatibleDC(0);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1920);
  EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 1080);
  EXPECT_EQ(GetDeviceCaps(screen, HORZSIZE), 508);  // 1920 px at 96 dpi
  EXPECT_EQ(GetDeviceCaps(screen, TECHNOLOGY), DT_RASDISPLAY);
  EXPECT_NE(GetDeviceCaps(screen, RASTERCAPS) & RC_BITBLT, 0);
  EXPECT_EQ(GetDeviceCaps(screen, 9999), 0);

  DeviceInfo printer;
  printer.technology = DT_RASPRINTER;
  printer.width = 4800;
  printer.height = 6600;
  printer.dpi_x = printer.dpi_y = 600;
  // The sheet is wider than the printable area: 4800 pixels plus an offset of 150 on each side
  // make 5100.
  printer.physical_width = 5100;
  printer.physical_height = 6600;
  printer.physical_offset_x = 150;
  const HDC page = CreateDeviceDC(printer);
  EXPECT_EQ(GetDeviceCaps(page, LOGPIXELSY), 600);
  EXPECT_EQ(GetDeviceCaps(page, PHYSICALWIDTH), 5100);
  EXPECT_EQ(GetDeviceCaps(page, PHYSICALOFFSETX), 150);
  // The size in millimetres comes from the printable width: 4800 / 600 * 25.4 = 203.2, cut to 203.
  // The full sheet would give 215.
  EXPECT_EQ(GetDeviceCaps(page, HORZSIZE), 203);
  // A memory DC made for the page answers for the page.
  const HDC compatible = CreateCompatibleDC(page);
  EXPECT_EQ(GetDeviceCaps(compatible, LOGPIXELSX), 600);

  DeviceInfo small;
  small.width = 800;
  small.height = 600;
  small.bits_per_pixel = 16;
  SetScreenInfo(small);
  const HDC other = CreateCompatibleDC(0);
  EXPECT_EQ(GetDeviceCaps(other, BITSPIXEL), 16);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);  // fixed when it was made
  SetScreenInfo(saved);
  for (HDC dc : {screen, page, compatible, other}) EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiBitmaps, A24BitDibSectionHasAlignedBottomUpRows) {
  const HDC dc = CreateCompatibleDC(0);
  BITMAPINFO bi{};
  bi.bmiHeader.biWidth = 3;
  // A positive height asks for bottom-up rows; a negative one would put the top row first in
  // memory.
  bi.bmiHeader.biHeight = 2;
  bi.bmiHeader.biBitCount = 24;
  void* p = nullptr;
  const HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_PAL_COLORS, &p);
  ASSERT_NE(bmp, 0u);
  ASSERT_NE(p, nullptr);
  auto* bits = static_cast<std::uint8_t*>(p);
  // Each row needs 3 * 3 = 9 bytes and is padded to a multiple of four, giving 12, so two rows
  // take 24 bytes.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(bits[i], 0) << i;  // zeroed
  BITMAP bm;
  ASSERT_GT(GetObject(bmp, sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidthBytes, 12);
  EXPECT_EQ(bm.bmBitsPixel, 24);
  EXPECT_EQ(bm.bmBits, p);
  const HGDIOBJ old = SelectObject(dc, bmp);
  // The first row in memory is the bottom row; pixels are B, G, R.
  bits[0] = 0x30;  // bottom-left blue
  bits[1] = 0x20;
  bits[2] = 0x10;
  // The bytes written through the pointer are read back through the DC. With a height of 2, the
  // bottom row is y = 1.
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(SetPixel(dc, 2, 0, RGB(1, 2, 3)), RGB(1, 2, 3));
  // Pixel x = 2 starts 2 * 3 = 6 bytes into its row, with blue first.
  EXPECT_EQ(bits[12 + 6], 3);  // top row starts at byte 12
  EXPECT_EQ(bits[12 + 7], 2);
  EXPECT_EQ(bits[12 + 8], 1);
  // The bitmap must leave the DC before it can be deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
}

TEST(GdiBitmaps, BadSizesAndDepthsMakeNoBitmap) {
  struct Case {
    // All but the last case spoil a single value. The last has a valid depth and positive sides,
    // but its byte count would wrap to 0 in 32-bit arithmetic.
    int width, height, bits;
  } cases[] = {{0, 4, 32}, {4, 0, 32}, {-4, 4, 32}, {4, 4, 16}, {4, 4, 8}, {1 << 30, 1 << 30, 32}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.width << "x" << k.height << "x" << k.bits);
    BITMAPINFO bi{};
    bi.bmiHeader.biWidth = k.width;
    bi.bmiHeader.biHeight = k.height;
    bi.bmiHeader.biBitCount = static_cast<std::uint16_t>(k.bits);
    // The pointer starts out non-null so that the check below proves a failed call resets it.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(0, &bi, DIB_RGB_COLORS, &p), 0u);
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(CreateDIBSection(0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(CreateBitmap(-1, 5, 1, 32, nullptr), 0u);
  EXPECT_EQ(CreateBitmap(5, 5, 1, 8, nullptr), 0u);
  // A zero size gives a 1 x 1 monochrome bitmap, as GDI gives.
  const HBITMAP tiny = CreateBitmap(0, 5, 1, 32, nullptr);
  BITMAP bm;
  ASSERT_GT(GetObject(tiny, sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  DeleteObject(tiny);
}

TEST(GdiBitmaps, CompatibleBitmapsTakeTheDepthOfTheSelectedBitmap) {
  const HDC fresh = CreateCompatibleDC(0);
  const HBITMAP mono = CreateCompatibleBitmap(fresh, 8, 8);
  BITMAP bm;
  GetObject(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);  // a new memory DC holds a monochrome bitmap
  // Only a DIB section exposes its pixel memory, so an ordinary bitmap reports a null pointer.
  EXPECT_EQ(bm.bmBits, nullptr);
  Canvas c(4, 4);
  const HBITMAP colour = CreateCompatibleBitmap(c.dc, 8, 8);
  GetObject(colour, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  DeleteObject(mono);
  DeleteObject(colour);
  DeleteDC(fresh);
}

TEST(GdiPixels, SetPixelMapsColoursToTheBitmapAndRespectsBounds) {
  Canvas c(4, 4);
  EXPECT_EQ(SetPixel(c.dc, 1, 2, RGB(10, 20, 30)), RGB(10, 20, 30));
  // The index is y * width + x = 9, which works because the canvas is top-down and 32-bit rows
  // need no padding. Red 10 (0x0A) sits in the third byte here, while a COLORREF keeps red in the
  // lowest.
  EXPECT_EQ(static_cast<std::uint32_t*>(c.bits)[2 * 4 + 1], 0x000A141Eu);  // B, G, R, 0 in memory
  EXPECT_EQ(SetPixel(c.dc, 3, 3, 0xFF000000u | RGB(1, 1, 1)), RGB(1, 1, 1));  // top byte ignored
  // Four points lie one pixel beyond each edge. The fifth is so far out that a byte offset worked
  // out in 32 bits before the bounds check would overflow.
  for (POINT p : {POINT{-1, 0}, POINT{4, 0}, POINT{0, -1}, POINT{0, 4}, POINT{1 << 30, 1 << 30}}) {
    EXPECT_EQ(SetPixel(c.dc, p.x, p.y, 0), CLR_INVALID);
    EXPECT_FALSE(SetPixelV(c.dc, p.x, p.y, 0));
    EXPECT_EQ(GetPixel(c.dc, p.x, p.y), CLR_INVALID);
  }
  // A monochrome bitmap keeps the nearer of black and white.
  const HDC mdc = CreateCompatibleDC(0);
  const HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
  const HGDIOBJ old = SelectObject(mdc, mono);
  // The three channels are summed, and a sum of up to 382, about half of 765, turns black.
  // SetPixel returns the colour actually stored, not the one asked for.
  EXPECT_EQ(SetPixel(mdc, 0, 0, RGB(200, 200, 0)), RGB(255, 255, 255));  // 400 > 382
  EXPECT_EQ(SetPixel(mdc, 1, 0, RGB(127, 127, 128)), RGB(0, 0, 0));      // 382
  EXPECT_EQ(GetPixel(mdc, 0, 0), RGB(255, 255, 255));
  SelectObject(mdc, old);
  DeleteObject(mono);
  DeleteDC(mdc);
}

}  // namespace gdi_handles_test
}  // namespace mdv::platform::gdi
