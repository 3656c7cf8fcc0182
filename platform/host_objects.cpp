/*
 * Backs the host interfaces with plain memory: a picture box that is a bitmap selected into a
 * memory DC, a scroll bar made of range-checked numbers, and a process-wide current screen. The
 * picture box leaves scaling, pen, font and drawing to its GdiTarget and keeps the raster, its
 * pixel size and the background colour itself. SetSize is where the raster is replaced, and the
 * constructor goes through it once the DC is attached. Scroll bar changes end in SetValue, which
 * calls the change handler.
 */
#include "platform/host_objects.h"

#include <algorithm>
#include <utility>

#include "base/error.h"
#include "platform/gdi_target_p.h"

namespace mdv::platform {

namespace {

// Borrowed from the caller of SetScreen, so the object has to outlive its time here; null selects
// DefaultScreen.
HostScreen* g_screen = nullptr;

HeadlessScreen& DefaultScreen() {
  static HeadlessScreen screen;
  return screen;
}

constexpr std::int32_t kInt16Low = -32768;
constexpr std::int32_t kInt16High = 32767;

// Takes 32 bits so that 40000 reaches the check instead of wrapping to -25536 on the way in.
void CheckInt16(std::int32_t v) {
  if (v < kInt16Low || v > kInt16High) RaiseInvalidPropertyValue();
}

// One DIB section of the screen's depth where the raster layer offers it, else 32 bits.
gdi::HBITMAP NewRaster(int width, int height) {
  // Returning 0 for an empty size is what lets SetSize fall back to the DC's initial bitmap.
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
  // FillRect takes the brush as an argument and does not leave it selected, so it can be deleted
  // right after.
  gdi::FillRect(dc, &all, brush);
  gdi::DeleteObject(brush);
}

}  // namespace

int HostObject::GetMemberId(std::string_view /*name*/) const { return base::kNoMember; }

base::Variant HostObject::Invoke(int /*id*/, base::InvokeKind /*kind*/,
                                 std::span<base::Variant> /*args*/) {
  throw base::Error(base::kErrNoSuchMember, "Object doesn't support this property or method");
}

// Looked up on each call; a reference taken before SetScreen still names the earlier screen.
HostScreen& Screen() { return g_screen != nullptr ? *g_screen : DefaultScreen(); }

void SetScreen(HostScreen* screen) { g_screen = screen; }

float HeadlessScreen::TwipsPerPixelX() const { return TwipsPerPixel(gdi::GetScreenInfo().dpi_x); }
float HeadlessScreen::TwipsPerPixelY() const { return TwipsPerPixel(gdi::GetScreenInfo().dpi_y); }

// ---- HeadlessPictureBox --------------------------------------------------------------

HeadlessPictureBox::HeadlessPictureBox(int width_pixels, int height_pixels)
    : gdi_(std::make_unique<GdiTarget>(GdiUnits::kScreen, "MS Sans Serif", 8.25f)) {
  static std::int32_t next_window = 1;
  // Counting from 1 keeps 0 free, the value a window handle has when there is no window.
  hwnd_ = next_window++;
  // The DC must be attached before SetSize, which reads it back through dc() and selects the
  // raster into it.
  gdi_->Attach(gdi::CreateCompatibleDC(0));
  SetSize(width_pixels, height_pixels);
  gdi_->SelectFont();
}

HeadlessPictureBox::~HeadlessPictureBox() {
  // The DC still has bitmap_ selected, and GDI does not delete a selected bitmap, so the target
  // lets go first.
  gdi_->Release();
  gdi::DeleteObject(bitmap_);
}

// Paints the new raster on a scratch DC, then swaps it in. Going from 100 by 50 to 60 by 80 keeps
// 60 by 50 pixels and leaves the lower 30 rows in BackColor.
void HeadlessPictureBox::SetSize(int width_pixels, int height_pixels) {
  const gdi::HDC dc = gdi_->dc();
  const int w = std::max(width_pixels, 0);
  const int h = std::max(height_pixels, 0);
  const gdi::HBITMAP raster = NewRaster(w, h);
  const gdi::HDC scratch = gdi::CreateCompatibleDC(dc);
  const gdi::HGDIOBJ scratch_initial = gdi::SelectObject(scratch, raster);
  FillWith(scratch, w, h, back_color_);
  // width_ and height_ still hold the old size here, so they may be updated only after this copy.
  // In the constructor they are 0 and nothing is copied.
  gdi::BitBlt(scratch, 0, 0, std::min(w, width_), std::min(h, height_), dc, 0, 0,
              gdi::SRCCOPY);
  // A bitmap can be selected into one DC at a time, so the scratch DC gives it up before the real
  // one takes it.
  gdi::SelectObject(scratch, scratch_initial);
  gdi::DeleteDC(scratch);

  // Selecting a replacement frees the old bitmap for deletion. Without a new raster the initial
  // bitmap steps in and the DC stays usable.
  gdi::SelectObject(dc, raster != 0 ? raster : gdi_->initial_bitmap());
  gdi::DeleteObject(bitmap_);
  bitmap_ = raster;
  // A raster that could not be created counts as size 0, so the reported size matches what can be
  // drawn on.
  width_ = raster != 0 ? w : 0;
  height_ = raster != 0 ? h : 0;
}

gdi::COLORREF HeadlessPictureBox::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return gdi::CLR_INVALID;
  return gdi::GetPixel(gdi_->dc(), x, y);
}

std::int16_t HeadlessPictureBox::ScaleMode() const { return gdi_->ScaleMode(); }
void HeadlessPictureBox::ScaleMode(std::int16_t mode) { gdi_->ScaleMode(mode); }

float HeadlessPictureBox::ScaleX(float value, std::int16_t from, std::int16_t to) const {
  return gdi_->ScaleX(value, from, to);
}

float HeadlessPictureBox::ScaleY(float value, std::int16_t from, std::int16_t to) const {
  return gdi_->ScaleY(value, from, to);
}

// The flag picks the axis: false converts with the horizontal resolution, true with the vertical
// one.
float HeadlessPictureBox::ScaleWidth() const { return gdi_->FromPixels(width_, false); }
float HeadlessPictureBox::ScaleHeight() const { return gdi_->FromPixels(height_, true); }

gdi::HDC HeadlessPictureBox::hDC() const { return gdi_->dc(); }

void HeadlessPictureBox::Cls() {
  ++cls_count_;
  FillWith(gdi_->dc(), width_, height_, back_color_);
}

std::int32_t HeadlessPictureBox::ForeColor() const { return gdi_->ForeColor(); }
void HeadlessPictureBox::ForeColor(std::int32_t color) { gdi_->ForeColor(color); }
std::int32_t HeadlessPictureBox::DrawMode() const { return gdi_->DrawMode(); }
void HeadlessPictureBox::DrawMode(std::int32_t mode) { gdi_->DrawMode(mode); }
std::int32_t HeadlessPictureBox::DrawStyle() const { return gdi_->DrawStyle(); }
void HeadlessPictureBox::DrawStyle(std::int32_t style) { gdi_->DrawStyle(style); }

void HeadlessPictureBox::Line(float x1, float y1, float x2, float y2, LineShape shape,
                              std::optional<std::int32_t> color) {
  gdi_->Line(x1, y1, x2, y2, shape, color);
}

void HeadlessPictureBox::Circle(float x, float y, float radius, std::int32_t color, float start,
                                float end) {
  gdi_->Circle(x, y, radius, color, start, end);
}

std::string HeadlessPictureBox::FontName() const { return gdi_->FontName(); }
void HeadlessPictureBox::FontName(std::string name) { gdi_->FontName(std::move(name)); }
float HeadlessPictureBox::FontSize() const { return gdi_->FontSize(); }
void HeadlessPictureBox::FontSize(float points) { gdi_->FontSize(points); }

float HeadlessPictureBox::TextWidth(std::string_view text) const {
  return gdi_->TextWidth(text);
}

float HeadlessPictureBox::TextHeight(std::string_view text) const {
  return gdi_->TextHeight(text);
}

// ---- HeadlessScrollBar ---------------------------------------------------------------

void HeadlessScrollBar::Min(std::int32_t value) {
  // Checked before the assignment, so a rejected value leaves the bar as it was.
  CheckInt16(value);
  min_ = value;
  KeepValueInRange();
}

void HeadlessScrollBar::Max(std::int32_t value) {
  CheckInt16(value);
  max_ = value;
  // With Value 80, lowering Max from 100 to 50 moves Value to 50 and calls the handler.
  KeepValueInRange();
}

void HeadlessScrollBar::Value(std::int32_t value) {
  // The ends are sorted first, so a bar with Min 100 and Max 0 accepts 40. A value outside is an
  // error here, not clamped as it is when the range moves.
  if (value < std::min(min_, max_) || value > std::max(min_, max_)) RaiseInvalidPropertyValue();
  SetValue(value);
}

void HeadlessScrollBar::SmallChange(std::int32_t value) {
  if (value < 1 || value > kInt16High) RaiseInvalidPropertyValue();
  small_change_ = value;
}

void HeadlessScrollBar::LargeChange(std::int32_t value) {
  if (value < 1 || value > kInt16High) RaiseInvalidPropertyValue();
  large_change_ = value;
}

void HeadlessScrollBar::KeepValueInRange() {
  // std::clamp requires its low bound not to exceed its high one, hence the sorting.
  SetValue(std::clamp(value_, std::min(min_, max_), std::max(min_, max_)));
}

void HeadlessScrollBar::SetValue(std::int32_t value) {
  // Setting the present value is silent, which also ends the recursion when a handler writes the
  // same value back.
  if (value == value_) return;
  value_ = value;
  // Runs after the store so the handler reads the new value; calling an empty std::function would
  // throw.
  if (on_change_) on_change_();
}

}  // namespace mdv::platform
