#include "platform/printer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "base/error.h"
#include "base/numbers.h"
#include "platform/gdi/bmp.h"

namespace mdv::platform {

namespace {

HostPrinter* g_printer = nullptr;

[[noreturn]] void InvalidPropertyValue() {
  throw base::Error(kErrInvalidPropertyValue, "Invalid property value");
}

constexpr int kMaxPageDots = 32767;

int Dots(double mm, int dpi) { return static_cast<int>(std::lround(mm / 25.4 * dpi)); }

void FillWhite(gdi::HDC dc, int width, int height) {
  const gdi::RECT all{0, 0, width, height};
  gdi::FillRect(dc, &all, gdi::GetStockObject(gdi::WHITE_BRUSH));
}

}  // namespace

HostPrinter& Printer() {
  if (g_printer != nullptr) return *g_printer;
  static HeadlessPrinter printer;
  return printer;
}

void SetPrinter(HostPrinter* printer) { g_printer = printer; }

// ---- Set-up --------------------------------------------------------------------------

HeadlessPrinter::HeadlessPrinter(double paper_width_mm, double paper_height_mm, int dpi) {
  SetPaper(paper_width_mm, paper_height_mm, dpi);
}

HeadlessPrinter::~HeadlessPrinter() {
  gdi::SelectObject(dc_, initial_font_);
  gdi::SelectObject(dc_, initial_bitmap_);
  gdi::DeleteObject(font_);
  gdi::DeleteObject(page_);
  for (gdi::HBITMAP b : document_) gdi::DeleteObject(b);
  for (gdi::HBITMAP b : printed_) gdi::DeleteObject(b);
  gdi::DeleteDC(dc_);
}

void HeadlessPrinter::SetPaper(double width_mm, double height_mm, int dpi) {
  if (document_open_) {
    throw base::Error(base::kErrInvalidCall, "The page cannot change while a document is open");
  }
  if (!(width_mm > 0 && height_mm > 0) || dpi <= 0) InvalidPropertyValue();
  const int w = Dots(width_mm, dpi), h = Dots(height_mm, dpi);
  if (w < 1 || h < 1 || w > kMaxPageDots || h > kMaxPageDots) InvalidPropertyValue();
  paper_width_mm_ = width_mm;
  paper_height_mm_ = height_mm;
  dpi_ = dpi;
  MakeDevice();
}

void HeadlessPrinter::Orientation(PageOrientation orientation) {
  if (orientation != PageOrientation::kPortrait && orientation != PageOrientation::kLandscape) {
    InvalidPropertyValue();
  }
  if (document_open_) {
    throw base::Error(base::kErrInvalidCall, "The page cannot change while a document is open");
  }
  orientation_ = orientation;
  MakeDevice();
}

void HeadlessPrinter::MakeDevice() {
  const int w = Dots(paper_width_mm_, dpi_), h = Dots(paper_height_mm_, dpi_);
  const bool landscape = orientation_ == PageOrientation::kLandscape;
  page_width_ = landscape ? h : w;
  page_height_ = landscape ? w : h;
  if (dc_ != 0) {
    gdi::SelectObject(dc_, initial_font_);
    gdi::SelectObject(dc_, initial_bitmap_);
    gdi::DeleteObject(font_);
    font_ = 0;
    gdi::DeleteDC(dc_);
  }
  gdi::DeviceInfo info;
  info.technology = gdi::DT_RASPRINTER;
  info.width = page_width_;
  info.height = page_height_;
  info.bits_per_pixel = 24;
  info.dpi_x = dpi_;
  info.dpi_y = dpi_;
  info.physical_width = page_width_;
  info.physical_height = page_height_;
  dc_ = gdi::CreateDeviceDC(info);
  initial_bitmap_ = gdi::GetCurrentObject(dc_, gdi::OBJ_BITMAP);
  initial_font_ = gdi::GetCurrentObject(dc_, gdi::OBJ_FONT);
  gdi::SetBkMode(dc_, gdi::TRANSPARENT);
  SelectFont();
}

// ---- Document ------------------------------------------------------------------------

void HeadlessPrinter::StartPage() {
  gdi::BITMAPINFO info{};
  info.bmiHeader.biWidth = page_width_;
  info.bmiHeader.biHeight = page_height_;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  page_ = gdi::CreateDIBSection(dc_, &info, gdi::DIB_RGB_COLORS, &bits);
  if (page_ == 0) throw base::Error(7, "Out of memory");
  gdi::SelectObject(dc_, page_);
  FillWhite(dc_, page_width_, page_height_);
  current_x_ = 0;
  current_y_ = 0;
}

void HeadlessPrinter::FinishPage() {
  if (page_ == 0) return;
  gdi::SelectObject(dc_, initial_bitmap_);
  document_.push_back(std::exchange(page_, 0));
}

void HeadlessPrinter::OpenDocument() {
  if (document_open_) return;
  StartPage();
  document_open_ = true;
}

void HeadlessPrinter::NewPage() {
  if (!document_open_) {
    OpenDocument();
  }
  FinishPage();
  StartPage();
}

void HeadlessPrinter::EndDoc() {
  if (!document_open_) return;
  FinishPage();
  printed_.insert(printed_.end(), document_.begin(), document_.end());
  document_.clear();
  document_open_ = false;
  ++end_doc_count_;
}

void HeadlessPrinter::KillDoc() {
  if (!document_open_) return;
  FinishPage();
  for (gdi::HBITMAP b : document_) gdi::DeleteObject(b);
  document_.clear();
  document_open_ = false;
  ++kill_doc_count_;
}

gdi::HBITMAP HeadlessPrinter::Page(int page) const {
  if (page < 1 || page > PageCount()) {
    throw base::Error(base::kErrSubscript, "Subscript out of range");
  }
  return printed_[static_cast<std::size_t>(page - 1)];
}

gdi::COLORREF HeadlessPrinter::PagePixel(int page, int x, int y) const {
  const gdi::HBITMAP bitmap = Page(page);
  const gdi::HDC dc = gdi::CreateCompatibleDC(0);
  const gdi::HGDIOBJ initial = gdi::SelectObject(dc, bitmap);
  const gdi::COLORREF c = gdi::GetPixel(dc, x, y);
  gdi::SelectObject(dc, initial);
  gdi::DeleteDC(dc);
  return c;
}

void HeadlessPrinter::SavePageBmp(int page, const std::string& path) const {
  gdi::SaveBitmapFile(path, Page(page));
}

void HeadlessPrinter::ClearPages() {
  for (gdi::HBITMAP b : printed_) gdi::DeleteObject(b);
  printed_.clear();
}

// ---- Scales --------------------------------------------------------------------------

void HeadlessPrinter::ScaleMode(std::int16_t mode) {
  if (mode != kScaleTwips && mode != kScalePoints && mode != kScalePixels &&
      mode != kScaleCharacters && mode != kScaleMillimetres && mode != kScaleHimetric) {
    InvalidPropertyValue();
  }
  scale_mode_ = mode;
}

double HeadlessPrinter::TwipsPerUnit(std::int16_t unit, bool vertical) const {
  switch (unit) {
    case kScaleTwips: return 1;
    case kScalePoints: return 20;
    case kScalePixels: return 1440.0 / dpi_;
    case kScaleCharacters: return vertical ? 240 : 120;
    case kScaleMillimetres: return 1440.0 / 25.4;
    case kScaleHimetric: return 1440.0 / 2540.0;
    default: throw base::Error(base::kErrInvalidCall);
  }
}

float HeadlessPrinter::ScaleX(float value, std::int16_t from, std::int16_t to) const {
  return base::CSng(value * TwipsPerUnit(from, false) / TwipsPerUnit(to, false));
}

float HeadlessPrinter::ScaleY(float value, std::int16_t from, std::int16_t to) const {
  return base::CSng(value * TwipsPerUnit(from, true) / TwipsPerUnit(to, true));
}

float HeadlessPrinter::ScaleWidth() const {
  return ScaleX(static_cast<float>(page_width_), kScalePixels, scale_mode_);
}

float HeadlessPrinter::ScaleHeight() const {
  return ScaleY(static_cast<float>(page_height_), kScalePixels, scale_mode_);
}

float HeadlessPrinter::Width() const {
  return ScaleX(static_cast<float>(page_width_), kScalePixels, kScaleTwips);
}

float HeadlessPrinter::Height() const {
  return ScaleY(static_cast<float>(page_height_), kScalePixels, kScaleTwips);
}

int HeadlessPrinter::ToPixels(float v, bool vertical) const {
  return base::CLng(vertical ? ScaleY(v, scale_mode_, kScalePixels)
                             : ScaleX(v, scale_mode_, kScalePixels));
}

// ---- Output --------------------------------------------------------------------------

void HeadlessPrinter::Cls() {
  if (page_ != 0) FillWhite(dc_, page_width_, page_height_);
}

void HeadlessPrinter::DrawMode(std::int32_t mode) {
  if (mode < gdi::R2_BLACK || mode > gdi::R2_WHITE) InvalidPropertyValue();
  draw_mode_ = mode;
}

void HeadlessPrinter::DrawStyle(std::int32_t style) {
  if (style < gdi::PS_SOLID || style > gdi::PS_INSIDEFRAME) InvalidPropertyValue();
  draw_style_ = style;
}

void HeadlessPrinter::Print(std::string_view text) {
  OpenDocument();
  gdi::SetTextColor(dc_, static_cast<gdi::COLORREF>(fore_color_) & 0xFFFFFFu);
  gdi::SetTextAlign(dc_, gdi::TA_LEFT | gdi::TA_TOP);
  gdi::TextOut(dc_, ToPixels(current_x_, false), ToPixels(current_y_, true), text);
  current_x_ = 0;
  current_y_ += TextHeight(text);
}

void HeadlessPrinter::Line(float x1, float y1, float x2, float y2, LineShape shape,
                           std::optional<std::int32_t> color) {
  OpenDocument();
  const auto c = static_cast<gdi::COLORREF>(color.value_or(fore_color_)) & 0xFFFFFFu;
  const int px1 = ToPixels(x1, false), py1 = ToPixels(y1, true);
  const int px2 = ToPixels(x2, false), py2 = ToPixels(y2, true);
  const int left = std::min(px1, px2), right = std::max(px1, px2);
  const int top = std::min(py1, py2), bottom = std::max(py1, py2);
  const int previous_rop = gdi::SetROP2(dc_, draw_mode_);
  if (shape == LineShape::kFilledBox) {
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
      const gdi::HGDIOBJ old_brush = gdi::SelectObject(dc_, gdi::GetStockObject(gdi::NULL_BRUSH));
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

void HeadlessPrinter::Circle(float x, float y, float radius, std::int32_t color, float start,
                             float end) {
  OpenDocument();
  const int cx = ToPixels(x, false), cy = ToPixels(y, true);
  const double r = std::fabs(static_cast<double>(ScaleX(radius, scale_mode_, kScalePixels)));
  if (!(r > 0) || !std::isfinite(r)) return;
  constexpr double kTurn = 2 * std::numbers::pi;
  double sweep = static_cast<double>(end) - static_cast<double>(start);
  if (!std::isfinite(sweep)) return;
  sweep = std::fmod(sweep, kTurn);
  if (sweep <= 0) sweep += kTurn;
  // About two dots of arc per chord, bounded so a huge radius stays cheap.
  const int chords = static_cast<int>(std::clamp(std::ceil(sweep * r / 2), 8.0, 4096.0));
  std::vector<gdi::POINT> points(static_cast<std::size_t>(chords) + 1);
  for (int i = 0; i <= chords; ++i) {
    const double a = static_cast<double>(start) + sweep * i / chords;
    points[static_cast<std::size_t>(i)] = {
        static_cast<std::int32_t>(std::lround(std::clamp(cx + r * std::cos(a), -1e9, 1e9))),
        static_cast<std::int32_t>(std::lround(std::clamp(cy - r * std::sin(a), -1e9, 1e9)))};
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

// ---- Fonts ---------------------------------------------------------------------------

void HeadlessPrinter::FontName(std::string name) {
  font_name_ = std::move(name);
  SelectFont();
}

void HeadlessPrinter::FontSize(float points) {
  if (!(points > 0) || points > 2160) InvalidPropertyValue();
  font_size_ = points;
  SelectFont();
}

void HeadlessPrinter::SelectFont() {
  gdi::LOGFONT lf;
  lf.lfHeight = -static_cast<std::int32_t>(std::lround(font_size_ * dpi_ / 72.0));
  const std::size_t n = std::min(font_name_.size(), sizeof lf.lfFaceName - 1);
  std::memcpy(lf.lfFaceName, font_name_.data(), n);
  const gdi::HFONT font = gdi::CreateFontIndirect(lf);
  gdi::SelectObject(dc_, font != 0 ? font : initial_font_);
  gdi::DeleteObject(font_);
  font_ = font;
}

float HeadlessPrinter::TextWidth(std::string_view text) const {
  gdi::SIZE size;
  gdi::GetTextExtentPoint32(dc_, text, &size);
  return ScaleX(static_cast<float>(size.cx), kScalePixels, scale_mode_);
}

float HeadlessPrinter::TextHeight(std::string_view text) const {
  gdi::SIZE size;
  gdi::GetTextExtentPoint32(dc_, text, &size);
  return ScaleY(static_cast<float>(size.cy), kScalePixels, scale_mode_);
}

}  // namespace mdv::platform
