/*
 * Checks one masked copy between two memory bitmaps, pixel by pixel. A small source holding mask,
 * red, white and blue pixels is copied in part onto a plain background, and the whole destination
 * is then compared with a text map. The copy may change the source DC's background colour while it
 * works, so that colour is read before the call and compared after it.
 */
#include "drawing/canvas/transparent_blit.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/gdi.h"

namespace mdv::drawing {
namespace transparent_blit_test {

namespace gdi = platform::gdi;

// A memory DC holding a fresh 32-bit bitmap filled with one colour.
struct Surface {
  gdi::HDC dc = 0;
  gdi::HBITMAP bitmap = 0;
  gdi::HGDIOBJ old = 0;

  Surface(int w, int h, gdi::COLORREF fill) {
    dc = gdi::CreateCompatibleDC(0);
    bitmap = gdi::CreateBitmap(w, h, 1, 32, nullptr);
    // The bitmap selected before is kept, because GDI does not delete a bitmap that is still
    // selected into a DC.
    old = gdi::SelectObject(dc, bitmap);
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(fill);
    const gdi::RECT all{0, 0, w, h};
    gdi::FillRect(dc, &all, brush);
    gdi::DeleteObject(brush);
  }
  ~Surface() {
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bitmap);
    gdi::DeleteDC(dc);
  }
  // A copy would release the same handles twice.
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
};

TEST(TransparentBlit, MaskColourLetsTheBackgroundThrough) {
  constexpr gdi::COLORREF kBack = gdi::RGB(10, 20, 30);
  constexpr gdi::COLORREF kMask = gdi::RGB(255, 0, 255);
  constexpr gdi::COLORREF kRed = gdi::RGB(200, 0, 0);
  constexpr gdi::COLORREF kBlue = gdi::RGB(0, 0, 200);
  constexpr gdi::COLORREF kWhite = gdi::RGB(255, 255, 255);
  Surface dest(6, 4, kBack);
  Surface src(4, 3, kMask);
  // Source, column 0 outside the copied rectangle:
  //   row 0:  R  M  B  M
  //   row 1:  R  W  M  B
  //   row 2:  R  R  R  R   (outside)
  gdi::SetPixel(src.dc, 0, 0, kRed);
  gdi::SetPixel(src.dc, 2, 0, kBlue);
  gdi::SetPixel(src.dc, 0, 1, kRed);
  gdi::SetPixel(src.dc, 1, 1, kWhite);
  gdi::SetPixel(src.dc, 3, 1, kBlue);
  for (int x = 0; x < 4; ++x) gdi::SetPixel(src.dc, x, 2, kRed);
  const gdi::COLORREF src_back = gdi::GetBkColor(src.dc);

  // The rectangle's corners are inclusive: columns 1 to 3 and rows 0 to 1, 3 x 2 pixels. Source
  // (2, 0) lands at (2 + 1, 1 + 0) = (3, 1).
  TransparentBlit(dest.dc, dest.dc, src.dc, PixelRect{1, 0, 3, 1}, 2, 1,
                  static_cast<int32_t>(kMask));

  const char* expected[4] = {
      "......",
      "...B..",
      "..W.B.",
      "......",
  };
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
      const char want = expected[y][x];
      const gdi::COLORREF colour = want == 'B' ? kBlue : want == 'W' ? kWhite : kBack;
      EXPECT_EQ(gdi::GetPixel(dest.dc, x, y), colour);
    }
  }
  EXPECT_EQ(gdi::GetBkColor(src.dc), src_back);  // restored
}

}  // namespace transparent_blit_test
}  // namespace mdv::drawing
