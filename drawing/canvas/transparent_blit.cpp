/*
 * Composes the masked picture in memory and sends it to the destination in one final copy, so no
 * half-finished stage is drawn there. A black and white mask made from the source blanks the
 * picture's area in a copy of the background, the inverted mask blanks the left-out pixels in a
 * copy of the source, and the two are merged.
 */
#include "drawing/canvas/transparent_blit.h"

#include "platform/gdi/gdi.h"

namespace mdv::drawing {

namespace gdi = platform::gdi;

void TransparentBlit(uint32_t DestDC, uint32_t BackDC, uint32_t SrcDC, const PixelRect& SrcRect,
                     int32_t x, int32_t y, int32_t MaskColor) {
  // Both edges belong to the rectangle, hence the + 1: Left 0 and Right 15 make 16 columns.
  const int w = SrcRect.Right - SrcRect.Left + 1;
  const int h = SrcRect.Bottom - SrcRect.Top + 1;

  // Two monochrome masks (transparent = white) and two colour work bitmaps.
  const gdi::HDC mask_dc = gdi::CreateCompatibleDC(BackDC);
  const gdi::HDC inverse_dc = gdi::CreateCompatibleDC(BackDC);
  const gdi::HDC result_dc = gdi::CreateCompatibleDC(BackDC);
  const gdi::HDC source_dc = gdi::CreateCompatibleDC(BackDC);
  const gdi::HBITMAP mask_bmp = gdi::CreateBitmap(w, h, 1, 1, nullptr);
  const gdi::HBITMAP inverse_bmp = gdi::CreateBitmap(w, h, 1, 1, nullptr);
  // Made compatible with BackDC, not with the new memory context: that one still holds a
  // monochrome bitmap, and a bitmap matching it would lose the colours.
  const gdi::HBITMAP result_bmp = gdi::CreateCompatibleBitmap(BackDC, w, h);
  const gdi::HBITMAP source_bmp = gdi::CreateCompatibleBitmap(BackDC, w, h);
  const gdi::HGDIOBJ old_mask = gdi::SelectObject(mask_dc, mask_bmp);
  const gdi::HGDIOBJ old_inverse = gdi::SelectObject(inverse_dc, inverse_bmp);
  const gdi::HGDIOBJ old_result = gdi::SelectObject(result_dc, result_bmp);
  const gdi::HGDIOBJ old_source = gdi::SelectObject(source_dc, source_bmp);

  // Colour to monochrome turns pixels of the source's background colour white.
  const gdi::COLORREF old_back =
      gdi::SetBkColor(SrcDC, static_cast<gdi::COLORREF>(MaskColor));
  gdi::BitBlt(mask_dc, 0, 0, w, h, SrcDC, SrcRect.Left, SrcRect.Top, gdi::SRCCOPY);
  gdi::SetBkColor(SrcDC, old_back);
  gdi::BitBlt(inverse_dc, 0, 0, w, h, mask_dc, 0, 0, gdi::NOTSRCCOPY);

  // Background kept where the source is transparent...
  gdi::BitBlt(result_dc, 0, 0, w, h, BackDC, x, y, gdi::SRCCOPY);
  // In a new context the mask's white expands to all ones and its black to zeros, so AND keeps or
  // clears whole pixels.
  gdi::BitBlt(result_dc, 0, 0, w, h, mask_dc, 0, 0, gdi::SRCAND);
  // ...picture kept where it is not; the two never overlap, so XOR joins them.
  gdi::BitBlt(source_dc, 0, 0, w, h, SrcDC, SrcRect.Left, SrcRect.Top, gdi::SRCCOPY);
  gdi::BitBlt(source_dc, 0, 0, w, h, inverse_dc, 0, 0, gdi::SRCAND);
  gdi::BitBlt(result_dc, 0, 0, w, h, source_dc, 0, 0, gdi::SRCINVERT);
  gdi::BitBlt(DestDC, x, y, w, h, result_dc, 0, 0, gdi::SRCCOPY);

  // A bitmap cannot be deleted while selected into a context, so the original objects go back
  // first, then the bitmaps and contexts are released.
  gdi::SelectObject(mask_dc, old_mask);
  gdi::SelectObject(inverse_dc, old_inverse);
  gdi::SelectObject(result_dc, old_result);
  gdi::SelectObject(source_dc, old_source);
  gdi::DeleteObject(mask_bmp);
  gdi::DeleteObject(inverse_bmp);
  gdi::DeleteObject(result_bmp);
  gdi::DeleteObject(source_bmp);
  gdi::DeleteDC(mask_dc);
  gdi::DeleteDC(inverse_dc);
  gdi::DeleteDC(result_dc);
  gdi::DeleteDC(source_dc);
}

}  // namespace mdv::drawing
