// The back buffer's raster, state, knots and output. Its drawing primitives live beside
// it in their own files.

#include "drawing/canvas/surface.h"

#include "drawing/canvas/colors.h"
#include "drawing/canvas/plandrix_shared.h"
#include "platform/gdi/bmp.h"
#include "platform/host.h"

namespace mdv::drawing {

namespace gdi = platform::gdi;

namespace {

// GDI leaves out the right and bottom edges of the rectangle, so {0, 0, 4, 4} fills 4 x 4 pixels.
// The brush lives only for this call.
void FillSolid(gdi::HDC dc, const gdi::RECT& r, std::int32_t color) {
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(static_cast<gdi::COLORREF>(color));
  gdi::FillRect(dc, &r, brush);
  gdi::DeleteObject(brush);
}

}  // namespace

// Destroy comes first because it needs the memory DC to take the bitmap out of it.
SURFACE::~SURFACE() {
  Destroy();
  if (memory_dc_ != 0) gdi::DeleteDC(memory_dc_);
}

// Picks where drawing goes: the printer when printing is on, else the alternative DC when chosen,
// else the buffer's own. Methods that call this, such as Cls and DrawKnot, therefore follow the
// switch without knowing of it.
gdi::HDC SURFACE::hDC() const {
  const CanvasSharedState& shared = CanvasShared();
  if (shared.gPrinterOn) return shared.gPrinterDC;
  if (UseAltDC) return AltDC;
  return memory_dc_;
}

// In monochrome printing any colour asked for is stored as 0, which is black.
void SURFACE::ForeColor(std::int32_t color) {
  fore_color_ = CanvasShared().gPrintMonoChrome ? 0 : color;
}

void SURFACE::Destroy() {
  DeletePenAndBrush();
  if (bitmap_ == 0) return;
  // GDI does not delete a bitmap that is still selected into a DC, so the one that was there first
  // is put back.
  if (memory_dc_ != 0 && initial_bitmap_ != 0) gdi::SelectObject(memory_dc_, initial_bitmap_);
  gdi::DeleteObject(bitmap_);
  bitmap_ = 0;
  // The pixel memory belongs to the DIB section and goes with it, so the pointer must not outlive
  // the bitmap.
  bits_ = nullptr;
}

// Builds the buffer at the given size, and can be called again to resize it: the old bitmap and DC
// are released first. A device without BitBlt support only brings up a message, and the set-up
// goes on.
void SURFACE::Init(gdi::HDC TargetDC, std::int32_t Width, std::int32_t Height) {
  Destroy();
  if (memory_dc_ != 0) gdi::DeleteDC(memory_dc_);
  memory_dc_ = 0;
  initial_bitmap_ = 0;

  const int bits_per_pixel = gdi::GetDeviceCaps(TargetDC, gdi::BITSPIXEL);
  const int planes = gdi::GetDeviceCaps(TargetDC, gdi::PLANES);
  if ((gdi::GetDeviceCaps(TargetDC, gdi::RASTERCAPS) & gdi::RC_BITBLT) == 0) {
    platform::Host().MessageBox(
        "La periferica di emissione non supporta le funzionalità avanzate di Windows a 32 "
        "bit. Errore di periferica",
        platform::kMbOkOnly, "");
  }

  gdi::BITMAPINFOHEADER& h = bitmap_info_.bmiHeader;
  h = gdi::BITMAPINFOHEADER{};
  h.biWidth = Width;
  h.biHeight = Height;
  h.biPlanes = static_cast<std::uint16_t>(planes);
  // The raster layer keeps 24- and 32-bit DIBs only; other device depths get 32 bits
  // rather than no buffer at all.
  h.biBitCount = static_cast<std::uint16_t>(bits_per_pixel == 24 ? 24 : 32);
  h.biCompression = gdi::BI_RGB;

  hDC(gdi::CreateCompatibleDC(TargetDC));
  void* bits = nullptr;
  hBmp(gdi::CreateDIBSection(TargetDC, &bitmap_info_, gdi::DIB_PAL_COLORS, &bits));
  hBITS(bits);
  // The bitmap the new DC came with is remembered so that Destroy can put it back.
  if (bitmap_ != 0) initial_bitmap_ = gdi::SelectObject(memory_dc_, bitmap_);
  ScaleHeight(Height);
  ScaleWidth(Width);
}

void SURFACE::Apply(gdi::HDC TargetDC) {
  gdi::BitBlt(TargetDC, 0, 0, scale_width_, scale_height_, hDC(), 0, 0, gdi::SRCCOPY);
}

void SURFACE::Cls() {
  FillSolid(hDC(), gdi::RECT{0, 0, scale_width_, scale_height_}, back_color_);
  // Slot 0 is a filler, so that knots are numbered from 1 as nKnots counts them.
  knots_.assign(1, gdi::POINT{});
  nKnots = 0;
}

void SURFACE::mFillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                        std::int32_t Color) {
  FillSolid(hDC(), gdi::RECT{x1, y1, x2, y2}, Color);
}

// Paints a square in the inverted background colour with a one-pixel rim in the background colour,
// and records its centre. For cwLight s is 2: a 4 x 4 square inside a 6 x 6 one. For a style other
// than the two named, s is 0, so the inner square is empty. With SkipKnots set the knot is neither
// painted nor recorded.
void SURFACE::DrawKnot(std::int32_t x, std::int32_t y) {
  if (SkipKnots) return;
  const std::int32_t style = CanvasShared().gKnotStyle;
  const std::int32_t s = style == cwLight ? 2 : style == cwHEavy ? 4 : 0;
  const gdi::HDC dc = hDC();
  FillSolid(dc, gdi::RECT{x - (s + 1), y - (s + 1), x + s + 1, y + s + 1}, back_color_);
  FillSolid(dc, gdi::RECT{x - s, y - s, x + s, y + s}, InvertColor(back_color_));
  ++nKnots;
  knots_.resize(static_cast<std::size_t>(nKnots) + 1);
  knots_[static_cast<std::size_t>(nKnots)] = gdi::POINT{x, y};
}

// Gives a box of 4 units either way around knot i, whatever style it was drawn in: a knot at (50,
// 30) gives 46, 26, 54, 34. For an index out of range the outputs are left untouched, so the
// caller must set them beforehand.
void SURFACE::GetKnot(std::int32_t i, std::int32_t& x1, std::int32_t& y1, std::int32_t& x2,
                      std::int32_t& y2) const {
  // nKnots is public: trust it only as far as the list reaches.
  if (i < 1 || i > nKnots || static_cast<std::size_t>(i) >= knots_.size()) return;
  const gdi::POINT& k = knots_[static_cast<std::size_t>(i)];
  x1 = k.x - 4;
  y1 = k.y - 4;
  x2 = k.x + 4;
  y2 = k.y + 4;
}

// Writes the picture through a 24-bit copy. A width or height of 0 means the surface's own, and
// another size stretches the picture to fit.
void SURFACE::SaveToDisk(const std::string& FileName, std::int32_t Width, std::int32_t Height) {
  const std::int32_t w = Width != 0 ? Width : this->Width();
  const std::int32_t h = Height != 0 ? Height : this->Height();
  gdi::BITMAPINFO info{};
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  const gdi::HDC dc = gdi::CreateCompatibleDC(0);
  const gdi::HBITMAP picture = w > 0 && h > 0
                                   ? gdi::CreateDIBSection(dc, &info, gdi::DIB_RGB_COLORS, &bits)
                                   : 0;
  const gdi::HGDIOBJ initial = gdi::SelectObject(dc, picture);
  gdi::StretchBlt(dc, 0, 0, w, h, hDC(), 0, 0, this->Width(), this->Height(), gdi::SRCCOPY);
  // Takes the copy out of the temporary DC before that DC is deleted and the bitmap is saved.
  if (initial != 0) gdi::SelectObject(dc, initial);
  gdi::DeleteDC(dc);
  try {
    gdi::SaveBitmapFile(FileName, picture);
  } catch (...) {
    // Frees the copy when saving fails, then lets the error go on to the caller.
    gdi::DeleteObject(picture);
    throw;
  }
  gdi::DeleteObject(picture);
}

// Brushes are kept in slots picked by colour, and one is made anew only when its slot is empty or
// holds another colour. There is room for just one previous brush, so RestoreBrush must follow
// before the next SetBrush, or the DC's original is lost.
void SURFACE::SetBrush(gdi::HDC DC) {
  const auto color = static_cast<gdi::COLORREF>(fore_color_);
  BrushEntry& e = brushes_[KeptSlot(color)];
  if (e.brush == 0 || e.made != color) {
    if (e.brush != 0) gdi::DeleteObject(e.brush);
    e.brush = gdi::CreateSolidBrush(color);
    e.made = color;
  }
  saved_brush_ = gdi::SelectObject(DC, e.brush);
}

void SURFACE::SetPen(gdi::HDC DC) { saved_pen_ = gdi::SelectObject(DC, KeptPen()); }

// A pen in the background colour would not show, so its colour is inverted first, and the slot is
// picked by the resulting colour. Style and width do not affect the slot, so they are compared as
// well before a kept pen is used again.
gdi::HPEN SURFACE::KeptPen() {
  gdi::LOGPEN pen;
  pen.lopnStyle = static_cast<std::uint32_t>(draw_style_);
  pen.lopnWidth = gdi::POINT{draw_width_, 1};
  pen.lopnColor = static_cast<gdi::COLORREF>(
      fore_color_ == back_color_ ? InvertColor(fore_color_) : fore_color_);
  PenEntry& e = pens_[KeptSlot(pen.lopnColor)];
  if (e.pen == 0 || pen.lopnStyle != e.made.lopnStyle || pen.lopnWidth.x != e.made.lopnWidth.x ||
      pen.lopnColor != e.made.lopnColor) {
    if (e.pen != 0) gdi::DeleteObject(e.pen);
    e.pen = gdi::CreatePenIndirect(pen);
    e.made = pen;
  }
  return e.pen;
}

void SURFACE::RestoreBrush(gdi::HDC DC) { gdi::SelectObject(DC, saved_brush_); }

void SURFACE::RestorePen(gdi::HDC DC) { gdi::SelectObject(DC, saved_pen_); }

// Still selected somewhere, an object is freed when it is put back (GDI's pending delete).
void SURFACE::DeletePenAndBrush() {
  // Setting the handles to 0 makes the next SetPen or SetBrush create new objects and keeps a
  // second call from deleting the same ones twice.
  for (PenEntry& e : pens_) {
    if (e.pen != 0) gdi::DeleteObject(e.pen);
    e.pen = 0;
  }
  for (BrushEntry& e : brushes_) {
    if (e.brush != 0) gdi::DeleteObject(e.brush);
    e.brush = 0;
  }
}

void SURFACE::ResetVertices() {
  // The room stays for the next polygon.
  vertex_count_ = 0;
}

}  // namespace mdv::drawing
