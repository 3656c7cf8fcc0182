/*
 * Draws lines, boxes and arcs and measures text on a device context it owns, in a unit the caller
 * selects. Attach takes over a context and remembers its bitmap and font; Release puts them back
 * and deletes the context, and runs on the next Attach and on destruction too. Conversions go
 * through twips: TwipsPerUnit gives the size of a unit and ScaleX and ScaleY take the ratio of
 * two. Drawing calls select their pen, brush and raster mode and restore the earlier ones before
 * returning. Font changes are applied to the context at once, so it must be attached first.
 */
#include "platform/gdi_target_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"
#include "platform/printer.h"

namespace mdv::platform {

void RaiseInvalidPropertyValue() {
  throw base::Error(kErrInvalidPropertyValue, "Invalid property value");
}

// An unknown resolution counts as 96 dpi, which is 15 twips per pixel.
float TwipsPerPixel(int dpi) { return dpi > 0 ? 1440.0f / static_cast<float>(dpi) : 15.0f; }

GdiTarget::GdiTarget(GdiUnits units, std::string font_name, float font_size)
    : units_(units), font_name_(std::move(font_name)), font_size_(font_size) {}

GdiTarget::~GdiTarget() { Release(); }

// The initial objects are read before anything else is selected through this class, since Release
// has to put exactly these back.
void GdiTarget::Attach(gdi::HDC dc) {
  Release();
  dc_ = dc;
  initial_bitmap_ = gdi::GetCurrentObject(dc_, gdi::OBJ_BITMAP);
  initial_font_ = gdi::GetCurrentObject(dc_, gdi::OBJ_FONT);
}

// The initial font is selected again before font_ is deleted, because GDI objects must not be
// deleted while selected. A cleared dc_ makes repeated calls harmless.
void GdiTarget::Release() {
  if (dc_ == 0) return;
  gdi::SelectObject(dc_, initial_font_);
  gdi::SelectObject(dc_, initial_bitmap_);
  gdi::DeleteObject(font_);
  font_ = 0;
  gdi::DeleteDC(dc_);
  dc_ = 0;
}

void GdiTarget::ScaleMode(std::int16_t mode) {
  // Character units are accepted for printers only, matching TwipsPerUnit, which throws for them
  // on other targets.
  const bool characters = units_ == GdiUnits::kPrinter && mode == kScaleCharacters;
  if (mode != kScaleTwips && mode != kScalePoints && mode != kScalePixels && !characters &&
      mode != kScaleMillimetres && mode != kScaleHimetric) {
    RaiseInvalidPropertyValue();
  }
  scale_mode_ = mode;
}

// An inch has 1440 twips, hence 20 for a point. Pixels depend on the resolution of the axis, and
// character cells are 120 wide and 240 high, so callers must pass the right direction.
double GdiTarget::TwipsPerUnit(std::int16_t unit, bool vertical) const {
  switch (unit) {
    case kScaleTwips: return 1;
    case kScalePoints: return 20;
    case kScalePixels: {
      const int dpi = gdi::GetDeviceCaps(dc_, vertical ? gdi::LOGPIXELSY : gdi::LOGPIXELSX);
      return units_ == GdiUnits::kPrinter ? 1440.0 / dpi : TwipsPerPixel(dpi);
    }
    case kScaleCharacters:
      if (units_ != GdiUnits::kPrinter) throw base::Error(base::kErrInvalidCall);
      return vertical ? 240 : 120;
    case kScaleMillimetres: return 1440.0 / 25.4;
    case kScaleHimetric: return 1440.0 / 2540.0;
    default: throw base::Error(base::kErrInvalidCall);
  }
}

float GdiTarget::ScaleX(float value, std::int16_t from, std::int16_t to) const {
  // At 96 dpi, 72 points become 72 * 20 / 15 = 96 pixels.
  return base::CSng(value * TwipsPerUnit(from, false) / TwipsPerUnit(to, false));
}

float GdiTarget::ScaleY(float value, std::int16_t from, std::int16_t to) const {
  return base::CSng(value * TwipsPerUnit(from, true) / TwipsPerUnit(to, true));
}

float GdiTarget::FromPixels(int pixels, bool vertical) const {
  const auto v = static_cast<float>(pixels);
  return vertical ? ScaleY(v, kScalePixels, scale_mode_) : ScaleX(v, kScalePixels, scale_mode_);
}

int GdiTarget::ToPixels(float v, bool vertical) const {
  return base::CLng(vertical ? ScaleY(v, scale_mode_, kScalePixels)
                             : ScaleX(v, scale_mode_, kScalePixels));
}

void GdiTarget::DrawMode(std::int32_t mode) {
  if (mode < gdi::R2_BLACK || mode > gdi::R2_WHITE) RaiseInvalidPropertyValue();
  draw_mode_ = mode;
}

void GdiTarget::DrawStyle(std::int32_t style) {
  if (style < gdi::PS_SOLID || style > gdi::PS_INSIDEFRAME) RaiseInvalidPropertyValue();
  draw_style_ = style;
}

void GdiTarget::Line(float x1, float y1, float x2, float y2, LineShape shape,
                     std::optional<std::int32_t> color) {
  // Keeps the 24 colour bits and drops the high byte.
  const auto c = static_cast<gdi::COLORREF>(color.value_or(fore_color_)) & 0xFFFFFFu;
  const int px1 = ToPixels(x1, false), py1 = ToPixels(y1, true);
  const int px2 = ToPixels(x2, false), py2 = ToPixels(y2, true);
  const int previous_rop = gdi::SetROP2(dc_, draw_mode_);
  const int left = std::min(px1, px2), right = std::max(px1, px2);
  const int top = std::min(py1, py2), bottom = std::max(py1, py2);
  if (shape == LineShape::kFilledBox) {
    // The brush alone covers the box: a pen frame over it would invert the edges twice.
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(c);
    const gdi::HGDIOBJ old_brush = gdi::SelectObject(dc_, brush);
    const gdi::HGDIOBJ old_pen = gdi::SelectObject(dc_, gdi::GetStockObject(gdi::NULL_PEN));
    // Rectangle leaves out the right and bottom edges, and with a null pen it ends one pixel
    // earlier still. Adding 2 makes the fill include the far corner: for 0 to 9 the call gets 11.
    gdi::Rectangle(dc_, left, top, right + 2, bottom + 2);
    gdi::SelectObject(dc_, old_pen);
    gdi::SelectObject(dc_, old_brush);
    gdi::DeleteObject(brush);
  } else {
    const gdi::HPEN pen = gdi::CreatePen(draw_style_, 1, c);
    const gdi::HGDIOBJ old_pen = gdi::SelectObject(dc_, pen);
    if (shape == LineShape::kBox) {
      const gdi::HGDIOBJ old_brush =
          gdi::SelectObject(dc_, gdi::GetStockObject(gdi::NULL_BRUSH));
      // The pen draws the frame here, so adding 1 is enough to put it on the far corner.
      gdi::Rectangle(dc_, left, top, right + 1, bottom + 1);
      gdi::SelectObject(dc_, old_brush);
    } else {
      gdi::MoveToEx(dc_, px1, py1, nullptr);
      gdi::LineTo(dc_, px2, py2);
    }
    // The pen is deselected first so that it can be deleted.
    gdi::SelectObject(dc_, old_pen);
    gdi::DeleteObject(pen);
  }
  gdi::SetROP2(dc_, previous_rop);
}

void GdiTarget::Circle(float x, float y, float radius, std::int32_t color, float start,
                       float end) {
  const int cx = ToPixels(x, false), cy = ToPixels(y, true);
  const double r = std::fabs(static_cast<double>(ScaleX(radius, scale_mode_, kScalePixels)));
  if (!(r > 0) || !std::isfinite(r)) return;
  constexpr double kTurn = 2 * std::numbers::pi;
  double sweep = static_cast<double>(end) - static_cast<double>(start);
  if (!std::isfinite(sweep)) return;
  // Reduces the angle to one turn above zero. Equal angles therefore draw a full circle, and going
  // from 270 to 90 degrees gives -180, which becomes 180.
  sweep = std::fmod(sweep, kTurn);
  if (sweep <= 0) sweep += kTurn;
  // About two pixels of arc per chord; enough chords that a small circle stays round and
  // few enough that a huge radius stays cheap.
  const int chords = static_cast<int>(std::clamp(std::ceil(sweep * r / 2), 8.0, 4096.0));
  std::vector<gdi::POINT> points(static_cast<std::size_t>(chords) + 1);
  for (int i = 0; i <= chords; ++i) {
    const double a = static_cast<double>(start) + sweep * i / chords;
    // Clamped before rounding so that a huge radius still fits 32-bit coordinates. The sine is
    // subtracted because y grows downwards, which makes angles run counterclockwise.
    const double px = std::clamp(cx + r * std::cos(a), -1e9, 1e9);
    const double py = std::clamp(cy - r * std::sin(a), -1e9, 1e9);
    points[static_cast<std::size_t>(i)] = {static_cast<std::int32_t>(std::lround(px)),
                                           static_cast<std::int32_t>(std::lround(py))};
  }
  const gdi::HPEN pen =
      gdi::CreatePen(draw_style_, 1, static_cast<gdi::COLORREF>(color) & 0xFFFFFFu);
  const gdi::HGDIOBJ old_pen = gdi::SelectObject(dc_, pen);
  const int previous_rop = gdi::SetROP2(dc_, draw_mode_);
  gdi::Polyline(dc_, points.data(), static_cast<int>(points.size()));
  gdi::SetROP2(dc_, previous_rop);
  gdi::SelectObject(dc_, old_pen);
  gdi::DeleteObject(pen);
}

void GdiTarget::FontName(std::string name) {
  font_name_ = std::move(name);
  SelectFont();
}

void GdiTarget::FontSize(float points) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(points > 0) || points > 2160) RaiseInvalidPropertyValue();
  font_size_ = points;
  SelectFont();
}

void GdiTarget::SelectFont() {
  gdi::LOGFONT lf;
  int dpi = gdi::GetDeviceCaps(dc_, gdi::LOGPIXELSY);
  if (dpi <= 0) dpi = 96;
  // A negative height asks for the em size instead of the cell height: 12 points at 96 dpi give
  // -16.
  lf.lfHeight = -static_cast<std::int32_t>(std::lround(font_size_ * dpi / 72.0));
  const std::size_t n = std::min(font_name_.size(), sizeof lf.lfFaceName - 1);
  std::memcpy(lf.lfFaceName, font_name_.data(), n);
  const gdi::HFONT font = gdi::CreateFontIndirect(lf);
  // The new font is selected before the old one is deleted. If creation fails, the context falls
  // back to its initial font and font_ becomes 0.
  gdi::SelectObject(dc_, font != 0 ? font : initial_font_);
  gdi::DeleteObject(font_);
  font_ = font;
}

gdi::SIZE GdiTarget::Extent(std::string_view text) const {
  gdi::SIZE size;
  gdi::GetTextExtentPoint32(dc_, text, &size);
  return size;
}

float GdiTarget::TextWidth(std::string_view text) const {
  return FromPixels(Extent(text).cx, false);
}

float GdiTarget::TextHeight(std::string_view text) const {
  return FromPixels(Extent(text).cy, true);
}

}  // namespace mdv::platform
