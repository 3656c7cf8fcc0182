#include "platform/host_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"

namespace mdv::platform {

namespace {

HostScreen* g_screen = nullptr;

HeadlessScreen& DefaultScreen() {
  static HeadlessScreen screen;
  return screen;
}

[[noreturn]] void InvalidPropertyValue() {
  throw base::Error(kErrInvalidPropertyValue, "Invalid property value");
}

constexpr std::int32_t kInt16Low = -32768;
constexpr std::int32_t kInt16High = 32767;

void CheckInt16(std::int32_t v) {
  if (v < kInt16Low || v > kInt16High) InvalidPropertyValue();
}

float TwipsPerPixel(int dpi) { return dpi > 0 ? 1440.0f / static_cast<float>(dpi) : 15.0f; }

// One DIB section of the screen's depth where the raster layer offers it, else 32 bits.
gdi::HBITMAP NewRaster(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  gdi::BITMAPINFO info{};
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biBitCount = gdi::GetScreenInfo().bits_per_pixel == 24 ? 24 : 32;
  void* bits = nullptr;
  return gdi::CreateDIBSection(0, &info, gdi::DIB_RGB_COLORS, &bits);
}

void FillWith(gdi::HDC dc, int width, int height, std::int32_t color) {
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(static_cast<gdi::COLORREF>(color));
  const gdi::RECT all{0, 0, width, height};
  gdi::FillRect(dc, &all, brush);
  gdi::DeleteObject(brush);
}

}  // namespace

int HostObject::GetMemberId(std::string_view /*name*/) const { return base::kNoMember; }

base::Variant HostObject::Invoke(int /*id*/, base::InvokeKind /*kind*/,
                                 std::span<base::Variant> /*args*/) {
  throw base::Error(base::kErrNoSuchMember, "Object doesn't support this property or method");
}

HostScreen& Screen() { return g_screen != nullptr ? *g_screen : DefaultScreen(); }

void SetScreen(HostScreen* screen) { g_screen = screen; }

float HeadlessScreen::TwipsPerPixelX() const { return TwipsPerPixel(gdi::GetScreenInfo().dpi_x); }
float HeadlessScreen::TwipsPerPixelY() const { return TwipsPerPixel(gdi::GetScreenInfo().dpi_y); }

// ---- HeadlessPictureBox --------------------------------------------------------------

HeadlessPictureBox::HeadlessPictureBox(int width_pixels, int height_pixels) {
  static std::int32_t next_window = 1;
  hwnd_ = next_window++;
  dc_ = gdi::CreateCompatibleDC(0);
  initial_bitmap_ = gdi::GetCurrentObject(dc_, gdi::OBJ_BITMAP);
  initial_font_ = gdi::GetCurrentObject(dc_, gdi::OBJ_FONT);
  SetSize(width_pixels, height_pixels);
  SelectFont();
}

HeadlessPictureBox::~HeadlessPictureBox() {
  gdi::SelectObject(dc_, initial_font_);
  gdi::SelectObject(dc_, initial_bitmap_);
  gdi::DeleteObject(font_);
  gdi::DeleteObject(bitmap_);
  gdi::DeleteDC(dc_);
}

void HeadlessPictureBox::SetSize(int width_pixels, int height_pixels) {
  const int w = std::max(width_pixels, 0);
  const int h = std::max(height_pixels, 0);
  const gdi::HBITMAP raster = NewRaster(w, h);
  const gdi::HDC scratch = gdi::CreateCompatibleDC(dc_);
  const gdi::HGDIOBJ scratch_initial = gdi::SelectObject(scratch, raster);
  FillWith(scratch, w, h, back_color_);
  gdi::BitBlt(scratch, 0, 0, std::min(w, width_), std::min(h, height_), dc_, 0, 0,
              gdi::SRCCOPY);
  gdi::SelectObject(scratch, scratch_initial);
  gdi::DeleteDC(scratch);

  gdi::SelectObject(dc_, raster != 0 ? raster : initial_bitmap_);
  gdi::DeleteObject(bitmap_);
  bitmap_ = raster;
  width_ = raster != 0 ? w : 0;
  height_ = raster != 0 ? h : 0;
}

gdi::COLORREF HeadlessPictureBox::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return gdi::CLR_INVALID;
  return gdi::GetPixel(dc_, x, y);
}

void HeadlessPictureBox::ScaleMode(std::int16_t mode) {
  if (mode != kScaleTwips && mode != kScalePoints && mode != kScalePixels &&
      mode != kScaleMillimetres && mode != kScaleHimetric) {
    InvalidPropertyValue();
  }
  scale_mode_ = mode;
}

double HeadlessPictureBox::TwipsPerUnit(std::int16_t unit, bool vertical) const {
  switch (unit) {
    case kScaleTwips: return 1;
    case kScalePoints: return 20;
    case kScalePixels: {
      const int dpi = gdi::GetDeviceCaps(dc_, vertical ? gdi::LOGPIXELSY : gdi::LOGPIXELSX);
      return TwipsPerPixel(dpi);
    }
    case kScaleMillimetres: return 1440.0 / 25.4;
    case kScaleHimetric: return 1440.0 / 2540.0;
    default: throw base::Error(base::kErrInvalidCall);
  }
}

float HeadlessPictureBox::ScaleX(float value, std::int16_t from, std::int16_t to) const {
  return base::CSng(value * TwipsPerUnit(from, false) / TwipsPerUnit(to, false));
}

float HeadlessPictureBox::ScaleY(float value, std::int16_t from, std::int16_t to) const {
  return base::CSng(value * TwipsPerUnit(from, true) / TwipsPerUnit(to, true));
}

float HeadlessPictureBox::ScaleWidth() const {
  return ScaleX(static_cast<float>(width_), kScalePixels, scale_mode_);
}

float HeadlessPictureBox::ScaleHeight() const {
  return ScaleY(static_cast<float>(height_), kScalePixels, scale_mode_);
}

int HeadlessPictureBox::ToPixels(float v, bool vertical) const {
  const float pixels = vertical ? ScaleY(v, scale_mode_, kScalePixels)
                                : ScaleX(v, scale_mode_, kScalePixels);
  return base::CLng(pixels);
}

void HeadlessPictureBox::Cls() {
  ++cls_count_;
  FillWith(dc_, width_, height_, back_color_);
}

void HeadlessPictureBox::DrawMode(std::int32_t mode) {
  if (mode < gdi::R2_BLACK || mode > gdi::R2_WHITE) InvalidPropertyValue();
  draw_mode_ = mode;
}

void HeadlessPictureBox::DrawStyle(std::int32_t style) {
  if (style < gdi::PS_SOLID || style > gdi::PS_INSIDEFRAME) InvalidPropertyValue();
  draw_style_ = style;
}

void HeadlessPictureBox::Line(float x1, float y1, float x2, float y2, LineShape shape,
                              std::optional<std::int32_t> color) {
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
      gdi::Rectangle(dc_, left, top, right + 1, bottom + 1);
      gdi::SelectObject(dc_, old_brush);
    } else {
      gdi::MoveToEx(dc_, px1, py1, nullptr);
      gdi::LineTo(dc_, px2, py2);
    }
    gdi::SelectObject(dc_, old_pen);
    gdi::DeleteObject(pen);
  }
  gdi::SetROP2(dc_, previous_rop);
}

void HeadlessPictureBox::Circle(float x, float y, float radius, std::int32_t color, float start,
                                float end) {
  const int cx = ToPixels(x, false), cy = ToPixels(y, true);
  const double r = std::fabs(static_cast<double>(ScaleX(radius, scale_mode_, kScalePixels)));
  if (!(r > 0) || !std::isfinite(r)) return;
  constexpr double kTurn = 2 * std::numbers::pi;
  double sweep = static_cast<double>(end) - static_cast<double>(start);
  if (!std::isfinite(sweep)) return;
  sweep = std::fmod(sweep, kTurn);
  if (sweep <= 0) sweep += kTurn;
  // About two pixels of arc per chord; enough chords that a small circle stays round and
  // few enough that a huge radius stays cheap.
  const int chords = static_cast<int>(std::clamp(std::ceil(sweep * r / 2), 8.0, 4096.0));
  std::vector<gdi::POINT> points(static_cast<std::size_t>(chords) + 1);
  for (int i = 0; i <= chords; ++i) {
    const double a = static_cast<double>(start) + sweep * i / chords;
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

void HeadlessPictureBox::FontName(std::string name) {
  font_name_ = std::move(name);
  SelectFont();
}

void HeadlessPictureBox::FontSize(float points) {
  if (!(points > 0) || points > 2160) InvalidPropertyValue();
  font_size_ = points;
  SelectFont();
}

void HeadlessPictureBox::SelectFont() {
  gdi::LOGFONT lf;
  int dpi = gdi::GetDeviceCaps(dc_, gdi::LOGPIXELSY);
  if (dpi <= 0) dpi = 96;
  lf.lfHeight = -static_cast<std::int32_t>(std::lround(font_size_ * dpi / 72.0));
  const std::size_t n = std::min(font_name_.size(), sizeof lf.lfFaceName - 1);
  std::memcpy(lf.lfFaceName, font_name_.data(), n);
  const gdi::HFONT font = gdi::CreateFontIndirect(lf);
  gdi::SelectObject(dc_, font != 0 ? font : initial_font_);
  gdi::DeleteObject(font_);
  font_ = font;
}

gdi::SIZE HeadlessPictureBox::Extent(std::string_view text) const {
  gdi::SIZE size;
  gdi::GetTextExtentPoint32(dc_, text, &size);
  return size;
}

float HeadlessPictureBox::TextWidth(std::string_view text) const {
  return ScaleX(static_cast<float>(Extent(text).cx), kScalePixels, scale_mode_);
}

float HeadlessPictureBox::TextHeight(std::string_view text) const {
  return ScaleY(static_cast<float>(Extent(text).cy), kScalePixels, scale_mode_);
}

// ---- HeadlessScrollBar ---------------------------------------------------------------

void HeadlessScrollBar::Min(std::int32_t value) {
  CheckInt16(value);
  min_ = value;
  KeepValueInRange();
}

void HeadlessScrollBar::Max(std::int32_t value) {
  CheckInt16(value);
  max_ = value;
  KeepValueInRange();
}

void HeadlessScrollBar::Value(std::int32_t value) {
  if (value < std::min(min_, max_) || value > std::max(min_, max_)) InvalidPropertyValue();
  SetValue(value);
}

void HeadlessScrollBar::SmallChange(std::int32_t value) {
  if (value < 1 || value > kInt16High) InvalidPropertyValue();
  small_change_ = value;
}

void HeadlessScrollBar::LargeChange(std::int32_t value) {
  if (value < 1 || value > kInt16High) InvalidPropertyValue();
  large_change_ = value;
}

void HeadlessScrollBar::KeepValueInRange() {
  SetValue(std::clamp(value_, std::min(min_, max_), std::max(min_, max_)));
}

void HeadlessScrollBar::SetValue(std::int32_t value) {
  if (value == value_) return;
  value_ = value;
  if (on_change_) on_change_();
}

}  // namespace mdv::platform
