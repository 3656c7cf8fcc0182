/*
 * Keeps the current printer and its provider, and implements a printer that draws on bitmaps in
 * memory. Changes of paper, resolution or orientation end in MakeDevice, which replaces the device
 * context, so they are refused while a document is open. Output opens a document on demand:
 * StartPage selects a new bitmap into the context, FinishPage takes it out, EndDoc moves the
 * finished bitmaps to the printed list and KillDoc deletes them. Each bitmap belongs to just one
 * of the current page, the open document and the printed list.
 */
#include "platform/printer.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/gdi/bmp.h"
#include "platform/pdf_output.h"
#include "platform/gdi_target_p.h"

namespace mdv::platform {

namespace {

// Null in either pointer means the built-in headless one; neither object is owned here.
HostPrinter* g_printer = nullptr;
PrinterProvider* g_provider = nullptr;

// DMPAPER sizes in millimetres, portrait (inch sizes converted exactly).
struct PaperRow {
  int code;
  double w, h;
};
constexpr double kIn = 25.4;
// Codes may share a size (1 and 2, 9 and 10). A lookup by size takes the first row that fits, so
// the order counts.
constexpr PaperRow kPapers[] = {
    {1, 8.5 * kIn, 11 * kIn},     {2, 8.5 * kIn, 11 * kIn},      {3, 11 * kIn, 17 * kIn},
    {4, 17 * kIn, 11 * kIn},      {5, 8.5 * kIn, 14 * kIn},      {6, 5.5 * kIn, 8.5 * kIn},
    {7, 7.25 * kIn, 10.5 * kIn},  {8, 297, 420},                 {9, 210, 297},
    {10, 210, 297},               {11, 148, 210},                {12, 250, 354},
    {13, 182, 257},               {14, 8.5 * kIn, 13 * kIn},     {15, 215, 275},
    {16, 10 * kIn, 14 * kIn},     {17, 11 * kIn, 17 * kIn},      {18, 8.5 * kIn, 11 * kIn},
    {19, 3.875 * kIn, 8.875 * kIn}, {20, 4.125 * kIn, 9.5 * kIn}, {21, 4.5 * kIn, 10.375 * kIn},
    {22, 4.75 * kIn, 11 * kIn},   {23, 5 * kIn, 11.5 * kIn},     {24, 17 * kIn, 22 * kIn},
    {25, 22 * kIn, 34 * kIn},     {26, 34 * kIn, 44 * kIn},      {27, 110, 220},
    {28, 162, 229},               {29, 324, 458},                {30, 229, 324},
    {31, 114, 162},               {32, 114, 229},                {33, 250, 353},
    {34, 176, 250},               {35, 176, 125},                {36, 110, 230},
    {37, 3.875 * kIn, 7.5 * kIn}, {38, 3.625 * kIn, 6.5 * kIn},  {39, 14.875 * kIn, 11 * kIn},
    {40, 8.5 * kIn, 12 * kIn},    {41, 8.5 * kIn, 13 * kIn},
};

bool Contains(const std::vector<int>& codes, int code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The headless list: the PDF entry, a printer kept for it.
class HeadlessProvider : public PrinterProvider {
 public:
  std::vector<PrinterInfo> InstalledPrinters() override {
    return {PrinterInfo{kPdfPrinterName, "PDF", "PDF:"}};
  }
  HostPrinter& Open(const PrinterInfo& /*printer*/) override {
    // One printer for the life of the program, separate from the one Printer() falls back on, so
    // pages printed on one do not show on the other.
    static HeadlessPrinter pdf;
    return pdf;
  }
};

PrinterProvider& Provider() {
  static HeadlessProvider headless;
  return g_provider != nullptr ? *g_provider : headless;
}

constexpr int kMaxPageDots = 32767;

// Rounds to whole dots: 210 mm at 300 dpi is 2480.3, so 2480.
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

bool PaperSizeMillimetres(int code, double& width_mm, double& height_mm) {
  for (const PaperRow& row : kPapers) {
    if (row.code == code) {
      width_mm = row.w;
      height_mm = row.h;
      return true;
    }
  }
  return false;
}

int QualityDpi(int quality) {
  switch (quality) {
    case -4: return 600;
    case -3: return 300;
    case -2: return 150;
    case -1: return 75;
    default: return 0;
  }
}

PrinterCapabilities PrinterCapabilities::All() {
  PrinterCapabilities c;
  for (const PaperRow& row : kPapers) c.papers.push_back(row.code);
  c.papers.push_back(kPaperUser);
  c.bins = {kBinAuto};
  c.qualities = {-4, -3, -2, -1};
  return c;
}

PrinterCapabilities PrinterCapabilities::None() {
  PrinterCapabilities c;
  c.color = false;
  return c;
}

std::vector<PrinterInfo> Printers() {
  std::vector<PrinterInfo> list = Provider().InstalledPrinters();
  const bool has_pdf = std::any_of(list.begin(), list.end(), [](const PrinterInfo& p) {
    return p.device_name == kPdfPrinterName;
  });
  // The provider may be asked to open this entry although it did not list it, because
  // SelectPrinter searches the completed list.
  if (!has_pdf) list.push_back(PrinterInfo{kPdfPrinterName, "PDF", "PDF:"});
  return list;
}

bool SelectPrinter(const std::string& device_name) {
  for (const PrinterInfo& p : Printers()) {
    if (p.device_name == device_name) {
      SetPrinter(&Provider().Open(p));
      return true;
    }
  }
  return false;
}

// The printer already selected stays current, so one opened by the former provider must live until
// another is selected.
void SetPrinterProvider(PrinterProvider* provider) { g_provider = provider; }

// ---- Set-up --------------------------------------------------------------------------

HeadlessPrinter::HeadlessPrinter(double paper_width_mm, double paper_height_mm, int dpi)
    : gdi_(std::make_unique<GdiTarget>(GdiUnits::kPrinter, "Arial", 10.0f)) {
  SetPaper(paper_width_mm, paper_height_mm, dpi);
  // The paper code of the sheet when it is one of the table's, else user-defined.
  paper_size_ = kPaperUser;
  // Half a millimetre of slack lets rounded inch sizes match: 216 x 279 finds code 1 (215.9 x
  // 279.4). 210 x 297 stops at 9, before 10. A sheet given as 297 x 210 finds no row and stays
  // user-defined.
  for (const PaperRow& row : kPapers) {
    if (std::abs(row.w - paper_width_mm) < 0.5 && std::abs(row.h - paper_height_mm) < 0.5) {
      paper_size_ = row.code;
      break;
    }
  }
}

HeadlessPrinter::HeadlessPrinter(PrinterInfo info, PrinterCapabilities capabilities)
    : HeadlessPrinter() {
  info_ = std::move(info);
  capabilities_ = std::move(capabilities);
  if (!capabilities_.color) color_mode_ = 1;
}

void HeadlessPrinter::CheckNoDocument() const {
  if (document_open_) {
    throw base::Error(base::kErrInvalidCall, "The page cannot change while a document is open");
  }
}

// The sheet is remade before the code is stored, so a throw from SetPaper leaves the old code.
// 256, or a code with no row in the table, keeps the present width and height.
void HeadlessPrinter::PaperSize(int code) {
  if (!Contains(capabilities_.papers, code)) RaiseInvalidPropertyValue();
  CheckNoDocument();
  double w = paper_width_mm_, h = paper_height_mm_;
  if (code != kPaperUser) PaperSizeMillimetres(code, w, h);
  SetPaper(w, h, dpi_);
  paper_size_ = code;
}

void HeadlessPrinter::PaperBin(int code) {
  if (!Contains(capabilities_.bins, code)) RaiseInvalidPropertyValue();
  paper_bin_ = code;
}

// Changes the resolution and keeps the paper, so a large sheet can be refused: 1500 mm is 17717
// dots at 300 dpi but 35433 at 600, over the limit.
void HeadlessPrinter::PrintQuality(int code) {
  if (!Contains(capabilities_.qualities, code) || QualityDpi(code) == 0) RaiseInvalidPropertyValue();
  CheckNoDocument();
  SetPaper(paper_width_mm_, paper_height_mm_, QualityDpi(code));
  quality_ = code;
}

void HeadlessPrinter::Copies(int copies) {
  if (copies < 1 || copies > 9999) RaiseInvalidPropertyValue();
  copies_ = copies;
}

void HeadlessPrinter::ColorMode(int mode) {
  if ((mode != 1 && mode != 2) || (mode == 2 && !capabilities_.color)) RaiseInvalidPropertyValue();
  color_mode_ = mode;
}

HeadlessPrinter::~HeadlessPrinter() {
  // The context lets go first, since page_ may still be selected into it and GDI does not delete a
  // selected bitmap.
  gdi_->Release();
  gdi::DeleteObject(page_);
  for (gdi::HBITMAP b : document_) gdi::DeleteObject(b);
  for (gdi::HBITMAP b : printed_) gdi::DeleteObject(b);
}

void HeadlessPrinter::SetPaper(double width_mm, double height_mm, int dpi) {
  if (document_open_) {
    throw base::Error(base::kErrInvalidCall, "The page cannot change while a document is open");
  }
  // Written as a negated test so that NaN fails too.
  if (!(width_mm > 0 && height_mm > 0) || dpi <= 0) RaiseInvalidPropertyValue();
  const int w = Dots(width_mm, dpi), h = Dots(height_mm, dpi);
  if (w < 1 || h < 1 || w > kMaxPageDots || h > kMaxPageDots) RaiseInvalidPropertyValue();
  // Nothing is stored until all the checks pass, so a refused size leaves the page as it was.
  paper_width_mm_ = width_mm;
  paper_height_mm_ = height_mm;
  dpi_ = dpi;
  MakeDevice();
}

void HeadlessPrinter::Orientation(PageOrientation orientation) {
  if (orientation != PageOrientation::kPortrait && orientation != PageOrientation::kLandscape) {
    RaiseInvalidPropertyValue();
  }
  if (document_open_) {
    throw base::Error(base::kErrInvalidCall, "The page cannot change while a document is open");
  }
  orientation_ = orientation;
  MakeDevice();
}

// The paper stays stored as held in portrait and only the dots are swapped: A4 at 300 dpi is 2480
// x 3508, in landscape 3508 x 2480. No page may be selected when this runs, because the old
// context is replaced.
void HeadlessPrinter::MakeDevice() {
  const int w = Dots(paper_width_mm_, dpi_), h = Dots(paper_height_mm_, dpi_);
  const bool landscape = orientation_ == PageOrientation::kLandscape;
  page_width_ = landscape ? h : w;
  page_height_ = landscape ? w : h;
  gdi::DeviceInfo info;
  info.technology = gdi::DT_RASPRINTER;
  info.width = page_width_;
  info.height = page_height_;
  info.bits_per_pixel = 24;
  info.dpi_x = dpi_;
  info.dpi_y = dpi_;
  info.physical_width = page_width_;
  info.physical_height = page_height_;
  gdi_->Attach(gdi::CreateDeviceDC(info));
  // A new context starts with an opaque background and the stock font, so both are set again.
  gdi::SetBkMode(gdi_->dc(), gdi::TRANSPARENT);
  gdi_->SelectFont();
}

// ---- Document ------------------------------------------------------------------------

void HeadlessPrinter::StartPage() {
  gdi::BITMAPINFO info{};
  info.bmiHeader.biWidth = page_width_;
  info.bmiHeader.biHeight = page_height_;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  const gdi::HDC dc = gdi_->dc();
  page_ = gdi::CreateDIBSection(dc, &info, gdi::DIB_RGB_COLORS, &bits);
  // On the first page this throws before OpenDocument sets its flag, so the document stays closed.
  // From NewPage the document stays open with its finished pages, which EndDoc can still print.
  if (page_ == 0) throw base::Error(7);  // "Out of memory", in the user's language
  gdi::SelectObject(dc, page_);
  FillWhite(dc, page_width_, page_height_);
  current_x_ = 0;
  current_y_ = 0;
}

void HeadlessPrinter::FinishPage() {
  // There is no page after NewPage has failed to make one; ending the document must still work.
  if (page_ == 0) return;
  // GDI allows a bitmap in one context at a time, so the page must leave this one before PagePixel
  // can select it or KillDoc delete it.
  gdi::SelectObject(gdi_->dc(), gdi_->initial_bitmap());
  document_.push_back(std::exchange(page_, 0));
}

void HeadlessPrinter::OpenDocument() {
  if (document_open_) return;
  StartPage();
  document_open_ = true;
}

// Without a document this leaves a blank first page: NewPage and then EndDoc print two pages.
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
  // The resolution cannot change while a document is open, so one value holds for all its pages.
  // printed_ and printed_dpi_ must keep the same length, as they share an index.
  printed_dpi_.insert(printed_dpi_.end(), document_.size(), dpi_);
  document_.clear();
  document_open_ = false;
  ++end_doc_count_;
}

void HeadlessPrinter::KillDoc() {
  if (!document_open_) return;
  // Puts the current page with the finished ones, so one loop frees them all; pages of earlier
  // documents stay.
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

// Reads through a context of its own, leaving any open page alone. The initial bitmap goes back
// before the context is deleted, which frees the page for later use.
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

void HeadlessPrinter::SavePagesPdf(const std::string& path) const {
  if (printed_.empty()) throw base::Error(base::kErrSubscript, "Subscript out of range");
  std::vector<PdfPage> pages;
  for (std::size_t k = 0; k < printed_.size(); ++k) pages.push_back({printed_[k], printed_dpi_[k]});
  // The qualifier is needed because the member of the same name hides the function.
  platform::SavePagesPdf(pages, path);
}

void HeadlessPrinter::ClearPages() {
  for (gdi::HBITMAP b : printed_) gdi::DeleteObject(b);
  printed_.clear();
  printed_dpi_.clear();
}

// ---- Scales --------------------------------------------------------------------------

std::int16_t HeadlessPrinter::ScaleMode() const { return gdi_->ScaleMode(); }
void HeadlessPrinter::ScaleMode(std::int16_t mode) { gdi_->ScaleMode(mode); }

float HeadlessPrinter::ScaleX(float value, std::int16_t from, std::int16_t to) const {
  return gdi_->ScaleX(value, from, to);
}

float HeadlessPrinter::ScaleY(float value, std::int16_t from, std::int16_t to) const {
  return gdi_->ScaleY(value, from, to);
}

float HeadlessPrinter::ScaleWidth() const { return gdi_->FromPixels(page_width_, false); }
float HeadlessPrinter::ScaleHeight() const { return gdi_->FromPixels(page_height_, true); }

// Goes by whole dots, so A4 at 300 dpi is 2480 * 1440 / 300 = 11904 twips, a little under the
// paper's 11905.5.
float HeadlessPrinter::Width() const {
  return ScaleX(static_cast<float>(page_width_), kScalePixels, kScaleTwips);
}

float HeadlessPrinter::Height() const {
  return ScaleY(static_cast<float>(page_height_), kScalePixels, kScaleTwips);
}

// ---- Output --------------------------------------------------------------------------

gdi::HDC HeadlessPrinter::hDC() const { return gdi_->dc(); }

void HeadlessPrinter::Cls() {
  if (page_ != 0) FillWhite(gdi_->dc(), page_width_, page_height_);
}

std::int32_t HeadlessPrinter::ForeColor() const { return gdi_->ForeColor(); }
void HeadlessPrinter::ForeColor(std::int32_t color) { gdi_->ForeColor(color); }
std::int32_t HeadlessPrinter::DrawMode() const { return gdi_->DrawMode(); }
void HeadlessPrinter::DrawMode(std::int32_t mode) { gdi_->DrawMode(mode); }
std::int32_t HeadlessPrinter::DrawStyle() const { return gdi_->DrawStyle(); }
void HeadlessPrinter::DrawStyle(std::int32_t style) { gdi_->DrawStyle(style); }

void HeadlessPrinter::Print(std::string_view text) {
  // Comes first because opening a document starts a page and resets the print position used below.
  OpenDocument();
  const gdi::HDC dc = gdi_->dc();
  gdi::SetTextColor(dc, static_cast<gdi::COLORREF>(gdi_->ForeColor()) & 0xFFFFFFu);
  gdi::SetTextAlign(dc, gdi::TA_LEFT | gdi::TA_TOP);
  gdi::TextOut(dc, gdi_->ToPixels(current_x_, false), gdi_->ToPixels(current_y_, true), text);
  // Only the position moves on; no new page is started when the text passes the bottom edge.
  current_x_ = 0;
  current_y_ += TextHeight(text);
}

void HeadlessPrinter::Line(float x1, float y1, float x2, float y2, LineShape shape,
                           std::optional<std::int32_t> color) {
  // A page must be in the context before drawing; the print position does not move.
  OpenDocument();
  gdi_->Line(x1, y1, x2, y2, shape, color);
}

void HeadlessPrinter::Circle(float x, float y, float radius, std::int32_t color, float start,
                             float end) {
  OpenDocument();
  gdi_->Circle(x, y, radius, color, start, end);
}

// ---- Fonts ---------------------------------------------------------------------------

std::string HeadlessPrinter::FontName() const { return gdi_->FontName(); }
void HeadlessPrinter::FontName(std::string name) { gdi_->FontName(std::move(name)); }
float HeadlessPrinter::FontSize() const { return gdi_->FontSize(); }
void HeadlessPrinter::FontSize(float points) { gdi_->FontSize(points); }

float HeadlessPrinter::TextWidth(std::string_view text) const { return gdi_->TextWidth(text); }
float HeadlessPrinter::TextHeight(std::string_view text) const { return gdi_->TextHeight(text); }

}  // namespace mdv::platform
