// The library's 24-bit image in its own memory device context, and the back buffer's
// pattern fill that tiles such an image over a polygon.

#include "drawing/canvas/cdib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/error.h"
#include "base/numbers.h"
#include "drawing/canvas/colors.h"
#include "drawing/canvas/picture_file.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/surface.h"
#include "drawing/canvas/texture_mapper.h"
#include "drawing/canvas/transparent_blit.h"
#include "platform/host_objects.h"

namespace mdv::drawing {

namespace gdi = platform::gdi;

namespace {

constexpr int kErrDib = -1;

std::int32_t CheckedMul(std::int32_t a, std::int32_t b) {
  std::int32_t r = 0;
  // Signed overflow is undefined in C++, so the builtin detects it instead: a width of 800000000
  // times 3 is 2400000000, past the 32-bit limit of 2147483647, and raises the overflow error.
  if (__builtin_mul_overflow(a, b, &r)) throw base::Error(base::kErrOverflow);
  return r;
}

std::int32_t CheckedAdd(std::int32_t a, std::int32_t b) {
  std::int32_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) throw base::Error(base::kErrOverflow);
  return r;
}

}  // namespace

// ---- PixelArray ------------------------------------------------------------------------

void PixelArray::Resize(std::int32_t upper_row, std::int32_t upper_column) {
  if (upper_row < 0 || upper_column < 0) {
    // With both upper bounds at -1, a loop from 0 to the bound runs zero times over an empty
    // array.
    upper_row_ = upper_column_ = -1;
    bytes_.clear();
    return;
  }
  upper_row_ = upper_row;
  upper_column_ = upper_column;
  // The bounds are inclusive and a pixel takes three bytes: Resize(2, 4) makes 3 rows of 5 pixels,
  // 45 bytes, all zero. Earlier contents are not kept.
  bytes_.assign(static_cast<std::size_t>(upper_row + 1) * static_cast<std::size_t>(upper_column + 1) * 3,
                0);
}

void PixelArray::Fill(std::uint8_t value) { std::fill(bytes_.begin(), bytes_.end(), value); }

// ---- CDIB ------------------------------------------------------------------------------

CDIB::CDIB() = default;

CDIB::~CDIB() {
  Release();
  own_view_ = {};
}

void CDIB::Release() {
  // Each handle is zeroed once freed, so a second call does nothing; Create and the destructor
  // both rely on that.
  if (memory_dc_ != 0) {
    if (previous_bitmap_ != 0) {
      // GDI deletes no bitmap that is still selected: put the old one back first.
      const gdi::HGDIOBJ section = gdi::SelectObject(memory_dc_, previous_bitmap_);
      // SelectObject returned the object it replaced, the section selected by Create; deleting it
      // also frees the pixels bits_ points to.
      gdi::DeleteObject(section);
      previous_bitmap_ = 0;
    }
    gdi::DeleteDC(memory_dc_);
    memory_dc_ = 0;
  }
  section_ = 0;
  bits_ = nullptr;
  // A view of the old pixels would dangle.
  own_view_ = {};
}

bool CDIB::Create(std::int32_t width, std::int32_t height) {
  // The sizes are checked before anything is released or made.
  const std::int32_t row = CheckedAdd(CheckedMul(width, 3), 3) & ~3;
  // Rows are padded to a multiple of 4 bytes: width 5 needs 15, so row is (15 + 3) & ~3 = 16, and
  // a height of 10 makes size 160.
  const std::int32_t size = CheckedMul(row, height);
  Release();
  gdi::BITMAPINFOHEADER& h = info_.bmiHeader;
  h = gdi::BITMAPINFOHEADER{};
  h.biSize = 40;
  h.biWidth = width;
  // A positive height means the rows are stored bottom up; GetBits and SetBits flip the row number
  // because of it.
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = gdi::BI_RGB;
  h.biSizeImage = static_cast<std::uint32_t>(size);
  memory_dc_ = gdi::CreateCompatibleDC(0);
  void* bits = nullptr;
  // The pixel memory belongs to the section, so bits_ is not freed on its own.
  section_ = gdi::CreateDIBSection(memory_dc_, &info_, gdi::DIB_RGB_COLORS, &bits);
  // At this point only the device context exists; the next Release deletes it.
  if (section_ == 0) throw base::Error(kErrDib, "DIB failed to create");
  bits_ = static_cast<std::uint8_t*>(bits);
  // The bitmap that was selected before is kept, because Release must put it back before the
  // section can be deleted.
  previous_bitmap_ = gdi::SelectObject(memory_dc_, section_);
  Cls();
  return true;
}

void CDIB::Clone(std::shared_ptr<const PictureObject> picture, bool createFirst) {
  picture_ = std::move(picture);
  const gdi::HBITMAP source = picture_ ? picture_->BitmapHandle() : 0;
  gdi::BITMAP bm{};
  // Without a bitmap, or when GetObject cannot describe it, bm is all zeros and the picture counts
  // as 0 x 0.
  if (source == 0 || gdi::GetObject(source, sizeof bm, &bm) == 0) bm = gdi::BITMAP{};
  // With createFirst the image takes the picture's size; otherwise the existing image keeps its
  // own and the picture is stretched to fit: 100 x 50 into 200 x 200 doubles the width and
  // quadruples the height.
  if (createFirst) Create(bm.bmWidth, bm.bmHeight);
  if (section_ == 0) throw base::Error(kErrDib, "DIB has to be created first");
  const gdi::HDC temp = gdi::CreateCompatibleDC(memory_dc_);
  const gdi::HGDIOBJ saved = gdi::SelectObject(temp, source);
  gdi::StretchBlt(memory_dc_, 0, 0, Width(), Height(), temp, 0, 0, bm.bmWidth, bm.bmHeight,
                  gdi::SRCCOPY);
  // The bitmap belongs to the picture and can be selected into only one device context at a time,
  // so it is released from temp before temp goes.
  gdi::SelectObject(temp, saved);
  gdi::DeleteDC(temp);
}

void CDIB::Cls() {
  // Zero bytes are black; biSizeImage covers the padding at the row ends too.
  if (section_ != 0 && bits_ != nullptr) std::memset(bits_, 0, info_.bmiHeader.biSizeImage);
}

void CDIB::PaintTo(gdi::HDC dest, std::int32_t x, std::int32_t y) {
  gdi::BitBlt(dest, x, y, Width(), Height(), memory_dc_, 0, 0, gdi::SRCCOPY);
}

void CDIB::StretchTo(gdi::HDC dest, std::int32_t x, std::int32_t y, float width, float height,
                     std::int32_t source_width, std::int32_t source_height) {
  const std::int32_t w = base::CLng(width);
  const std::int32_t h = base::CLng(height);
  // 0 stands for the image's full side; xFillRegion passes 0 for both.
  if (source_width == 0) source_width = Width();
  if (source_height == 0) source_height = Height();
  gdi::StretchBlt(dest, x, y, w, h, memory_dc_, 0, 0, source_width, source_height,
                  gdi::SRCCOPY);
}

void CDIB::DrawTransparent(gdi::HDC dest, gdi::HDC background, std::int32_t x, std::int32_t y,
                           std::int32_t mask_colour) {
  // The corners are inclusive, so an image 100 pixels wide runs from 0 to 99.
  const PixelRect source{0, 0, Width() - 1, Height() - 1};
  TransparentBlit(dest, background, memory_dc_, source, x, y, mask_colour);
}

std::int32_t CDIB::GetGray(std::int32_t red, std::int32_t green, std::int32_t blue) {
  // The weights add up to 1, so channels from 0 to 255 give a grey in the same range; pure red
  // gives 0.299 * 255, about 76.
  return base::CLng(0.299 * red + 0.587 * green + 0.114 * blue);
}

void CDIB::ChangeColors(std::int32_t light, std::int32_t dark) {
  // A negative colour switches its half off: pixels on that side of the threshold keep their
  // colour.
  const bool use_light = light >= 0;
  const bool use_dark = dark >= 0;
  std::int32_t lr = 0, lg = 0, lb = 0, dr = 0, dg = 0, db = 0;
  if (use_light) SplitRGB(light, lr, lg, lb);
  if (use_dark) SplitRGB(dark, dr, dg, db);
  PixelArray bits;
  std::int32_t w = 0, h = 0;
  GetBits(bits, w, h);
  // Pixels are stored blue, green, red, so the replacement colours are laid out in that order for
  // the memcpy below.
  const std::uint8_t light_bgr[3] = {static_cast<std::uint8_t>(lb), static_cast<std::uint8_t>(lg),
                                     static_cast<std::uint8_t>(lr)};
  const std::uint8_t dark_bgr[3] = {static_cast<std::uint8_t>(db), static_cast<std::uint8_t>(dg),
                                    static_cast<std::uint8_t>(dr)};
  // This also visits the spare row and column GetBits adds; they may be recoloured, but SetBits
  // does not copy them back.
  for (std::int32_t r = 0; r <= bits.UpperRow(); ++r) {
    for (std::int32_t c = 0; c <= bits.UpperColumn(); ++c) {
      std::uint8_t* p = bits.Pixel(r, c);
      const std::int32_t grey = GetGray(p[2], p[1], p[0]);
      const std::uint8_t* to = nullptr;
      // Exactly 128 counts as dark. Pure red, about 76, takes the dark colour; pure green, about
      // 150, takes the light one.
      if (grey <= 128) {
        if (use_dark) to = dark_bgr;
      } else if (use_light) {
        to = light_bgr;
      }
      if (to != nullptr) std::memcpy(p, to, 3);
    }
  }
  SetBits(bits, w, h);
  UnMapArray(own_view_);
}

std::int32_t CDIB::MapArray(std::span<std::uint8_t>& view) {
  // The height test also protects the division below from zero.
  if (section_ == 0 || bits_ == nullptr || Height() <= 0) {
    view = {};
    return 0;
  }
  // The view is the section's own memory, not a copy: writing to it changes the image, and it is
  // valid only until Release.
  view = std::span<std::uint8_t>(bits_, info_.bmiHeader.biSizeImage);
  // Bytes per row with the padding included: 160 bytes over 10 rows give 16, although 5 pixels
  // fill only 15.
  return static_cast<std::int32_t>(info_.bmiHeader.biSizeImage) / Height();
}

// Only the span is emptied; the pixels stay with the section.
void CDIB::UnMapArray(std::span<std::uint8_t>& view) { view = {}; }

std::int32_t CDIB::GetBits(PixelArray& bits, std::int32_t& width, std::int32_t& height) {
  const std::int32_t row_bytes = MapArray(own_view_);
  const std::int32_t w = Width();
  const std::int32_t h = Height();
  // The image size is used as the upper bound, so the array has one row and one column more than
  // the image, and these stay zero: a 4 x 2 image gives 3 rows of 5.
  bits.Resize(std::max(h, 0), std::max(w, 0));
  if (!own_view_.empty()) {
    // Memory row m is image row h - 1 - m; within it the k-th pixel from the end is
    // array column k.
    for (std::int32_t m = 0; m < h; ++m) {
      // Rows are stepped by row_bytes, not w * 3, which would drift by the padding on each row.
      const std::uint8_t* src = own_view_.data() + static_cast<std::size_t>(m) * row_bytes;
      const std::int32_t r = h - 1 - m;
      for (std::int32_t c = 0; c < w; ++c) {
        // Columns are mirrored: with w = 3, array column 0 reads the pixel at byte 6, the
        // rightmost. SetBits mirrors the same way, so reading and writing back leaves each pixel
        // in its place.
        const std::uint8_t* p = src + static_cast<std::size_t>(w - 1 - c) * 3;
        std::uint8_t* out = bits.Pixel(r, c);
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
      }
    }
  }
  width = w;
  height = h;
  return 0;
}

std::int32_t CDIB::SetBits(const PixelArray& bits, std::int32_t width, std::int32_t height) {
  const std::int32_t row_bytes = MapArray(own_view_);
  if (own_view_.empty()) return 0;
  // The smallest of the caller's size, the image and the array wins, so neither side is overrun.
  const std::int32_t w = std::min({width, Width(), bits.UpperColumn() + 1});
  const std::int32_t h = std::min({height, Height(), bits.UpperRow() + 1});
  const std::int32_t image_w = Width();
  const std::int32_t image_h = Height();
  for (std::int32_t r = 0; r < h; ++r) {
    std::uint8_t* dst = own_view_.data() + static_cast<std::size_t>(image_h - 1 - r) * row_bytes;
    for (std::int32_t c = 0; c < w; ++c) {
      // Counted from the image's right edge: an array 10 columns wide written to an image 40 wide
      // fills image columns 39 down to 30, from the top row on.
      std::memcpy(dst + static_cast<std::size_t>(image_w - 1 - c) * 3, bits.Pixel(r, c), 3);
    }
  }
  return 0;
}

clsTexture& CDIB::Texture() {
  // Made on first use and then reused; the CDIB owns it, so the reference must not outlive the
  // CDIB.
  if (!texture_) texture_ = std::make_unique<clsTexture>();
  return *texture_;
}

// ---- Pattern fill of the back buffer ----------------------------------------------------

void SURFACE::xFillRegion(CDIB& Pattern) {
  if (vertex_count_ < 2) return;
  // Entry 0 of vertices_ is not a vertex; the polygon starts at entry 1.
  const gdi::POINT* points = vertices_.data() + 1;
  // The starting values lie far outside the range of 32-bit coordinates, so the first vertex
  // replaces all four.
  double min_x = 1e30, min_y = 1e30, max_x = -1e30, max_y = -1e30;
  for (std::int32_t i = 0; i < vertex_count_; ++i) {
    min_x = std::min(min_x, static_cast<double>(points[i].x));
    max_x = std::max(max_x, static_cast<double>(points[i].x));
    min_y = std::min(min_y, static_cast<double>(points[i].y));
    max_y = std::max(max_y, static_cast<double>(points[i].y));
  }
  const gdi::HDC dc = hDC();
  const CanvasSharedState& shared = CanvasShared();
  float tw = static_cast<float>(Pattern.Width());
  float th = static_cast<float>(Pattern.Height());
  if (shared.gPrinterOn) {
    // Screen twips per pixel over printer twips per pixel: printer dots per screen
    // pixel, so the pattern keeps its size on paper.
    const int px = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSX);
    const int py = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY);
    if (px > 0 && py > 0) {
      // With 15 twips per screen pixel and a 600 dpi printer the factor is 15 / (1440 / 600) =
      // 6.25, so a tile 32 pixels wide becomes 200 dots.
      tw = static_cast<float>(platform::Screen().TwipsPerPixelX() / (1440.0 / px)) * tw;
      th = static_cast<float>(platform::Screen().TwipsPerPixelY() / (1440.0 / py)) * th;
    }
  }
  const double step_x = std::nearbyint(static_cast<double>(tw));
  const double step_y = std::nearbyint(static_cast<double>(th));
  // A picture that failed to load is 0 x 0: its tiling step would be 0 and the loop
  // would never end, so such a pattern paints nothing.
  if (step_x >= 1 && step_y >= 1 && Pattern.HasPixels()) {
    const gdi::HRGN region = gdi::CreatePolygonRgn(points, vertex_count_, 2);
    // Whole tiles are painted and the clip region cuts them to the polygon's outline. GDI keeps a
    // copy of the region, so the handle is still ours to delete.
    gdi::SelectClipRgn(dc, region);
    // Tiling starts at the polygon's smallest x and y, so the pattern moves with the polygon.
    double x0 = std::nearbyint(min_x), x1 = std::nearbyint(max_x);
    double y0 = std::nearbyint(min_y), y1 = std::nearbyint(max_y);
    // Only the tiles that can reach the clip box are visited, the first found by whole
    // steps so that they line up as before: a polygon far larger than the raster would
    // otherwise step through billions of tiles that paint nothing.
    gdi::RECT box{};
    // A metafile DC has no raster of its own (its clip box is one pixel): its tiles
    // reach as far as the buffer the recording stands for.
    const bool metafile = UseAltDC && dc == AltDC;
    if (metafile) box = gdi::RECT{0, 0, Width(), Height()};
    // If the clip box cannot be read, the loops cover the polygon's full extent.
    if (metafile || gdi::GetClipBox(dc, &box) != gdi::REGION_ERROR) {
      // With x0 = -1000, a tile and step of 32 and the box starting at 0, this is floor(968 / 32)
      // - 1 = 29, so x0 becomes -72. The extra step back leaves a margin before the first visible
      // tile, at -8.
      const double skip_x = std::floor((box.left - static_cast<double>(tw) - x0) / step_x) - 1;
      const double skip_y = std::floor((box.top - static_cast<double>(th) - y0) / step_y) - 1;
      // A skip of zero or less means the polygon starts in or near the box, and the start must not
      // move back.
      if (skip_x > 0) x0 += skip_x * step_x;
      if (skip_y > 0) y0 += skip_y * step_y;
      x1 = std::min(x1, static_cast<double>(box.right));
      y1 = std::min(y1, static_cast<double>(box.bottom));
    }
    for (double x = x0; x <= x1; x += step_x) {
      for (double y = y0; y <= y1; y += step_y) {
        const auto ix = static_cast<std::int32_t>(x);
        const auto iy = static_cast<std::int32_t>(y);
        if (shared.gPrinterOn) {
          Pattern.StretchTo(dc, ix, iy, tw, th, 0, 0);
        } else {
          Pattern.PaintTo(dc, ix, iy);
        }
      }
    }
    // Removes the clip; otherwise later drawing on this device context would stay cut to this
    // polygon.
    gdi::SelectClipRgn(dc, 0);
    gdi::DeleteObject(region);
  }
  // Drawn after the clip is gone, so knots on the outline are not cut in half; they appear even
  // when the pattern painted nothing.
  if (CanvasShared().gKnotStyle != cwTransparent) {
    for (std::int32_t i = 0; i < vertex_count_; ++i) DrawKnot(points[i].x, points[i].y);
  }
  ResetVertices();
}

}  // namespace mdv::drawing
