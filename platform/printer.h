#pragma once
// The printer: the toolkit's printer object as the libraries see it. It is a drawing
// surface (scale modes, device context, text and lines) whose raster is the current
// page of the open document. The real program installs the toolkit's printer; the
// headless one keeps its pages in memory as DIB sections of the GDI handle space, for
// the tests and for writing them out as bitmap files.
//
// Document. The first output (Print, Line, Circle, Cls, NewPage) opens a document and
// its first page; NewPage finishes the page and starts the next; EndDoc finishes the
// last page and prints the document; KillDoc discards it. GDI drawing on hDC() before
// the document is open goes nowhere (the DC holds no page yet).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"

namespace mdv::platform {

// The character scale of the printer: 120 twips a unit across, 240 down.
inline constexpr std::int16_t kScaleCharacters = 4;

enum class PageOrientation : std::int32_t { kPortrait = 1, kLandscape = 2 };

// Paper sizes are the Windows DMPAPER codes (1 Letter ... 9 A4 ... 41, 256 user-defined),
// bins the DMBIN codes (1 upper ... 7 automatic ... 14 cassette), print qualities the
// DMRES codes -4 high, -3 medium, -2 low, -1 draft. Colour mode 1 monochrome, 2 colour.
inline constexpr int kPaperUser = 256;
inline constexpr int kBinAuto = 7;
// The sheet of a paper code in millimetres, portrait; false for codes without a size
// (256 and unknown codes).
bool PaperSizeMillimetres(int code, double& width_mm, double& height_mm);
// The resolution a page is rastered at for a quality code; 0 for other codes.
int QualityDpi(int quality);

class HostPrinter : public HostSurface {
 public:
  // Which printer this is, as the installed printers list names it.
  virtual std::string DeviceName() const = 0;
  virtual std::string DriverName() const = 0;
  virtual std::string Port() const = 0;
  // Page set-up. A code the printer does not take raises 380 and changes nothing; a
  // change of the page while a document is open raises 5.
  virtual PageOrientation Orientation() const = 0;
  virtual void Orientation(PageOrientation orientation) = 0;
  virtual int PaperSize() const = 0;
  virtual void PaperSize(int code) = 0;
  virtual int PaperBin() const = 0;
  virtual void PaperBin(int code) = 0;
  virtual int PrintQuality() const = 0;
  virtual void PrintQuality(int code) = 0;
  virtual int Copies() const = 0;
  virtual void Copies(int copies) = 0;  // 1..9999
  virtual int ColorMode() const = 0;
  virtual void ColorMode(int mode) = 0;  // 1 or 2

  // The print position, in ScaleMode units.
  virtual float CurrentX() const = 0;
  virtual void CurrentX(float x) = 0;
  virtual float CurrentY() const = 0;
  virtual void CurrentY(float y) = 0;
  // Draws `text` at the print position in the font and ForeColor, transparently, then
  // moves the print position to the start of the next line. Opens the document.
  virtual void Print(std::string_view text) = 0;
  // Width() and Height(): the page in twips.
  virtual float Height() const = 0;
  virtual void NewPage() = 0;
  virtual void EndDoc() = 0;   // nothing when no document is open
  virtual void KillDoc() = 0;  // nothing when no document is open
};

// The printer the libraries print on: a headless A4 printer until another is installed.
HostPrinter& Printer();
// Installs a printer (nullptr restores the headless one); the caller keeps ownership.
void SetPrinter(HostPrinter* printer);

// An installed printer.
struct PrinterInfo {
  std::string device_name;
  std::string driver_name;
  std::string port;
};
// The name of the entry that prints to a PDF file, always among the printers.
inline constexpr const char* kPdfPrinterName = "Print to PDF";

// Where the installed printers come from: the headless list until a host installs its
// own. Open returns a printer the provider keeps.
class PrinterProvider {
 public:
  virtual ~PrinterProvider() = default;
  virtual std::vector<PrinterInfo> InstalledPrinters() = 0;
  virtual HostPrinter& Open(const PrinterInfo& printer) = 0;
};
// The installed printers in the order the system lists them; never empty.
std::vector<PrinterInfo> Printers();
// Makes the first installed printer of that name the current one; false, with the
// current printer kept, when none has that name.
bool SelectPrinter(const std::string& device_name);
// Installs a provider (nullptr restores the headless one); the caller keeps ownership.
void SetPrinterProvider(PrinterProvider* provider);

// The codes a printer takes.
struct PrinterCapabilities {
  std::vector<int> papers;     // DMPAPER codes
  std::vector<int> bins;       // DMBIN codes
  std::vector<int> qualities;  // DMRES codes
  bool color = true;
  // Every paper code with a size and 256, bin 7, the four qualities, colour.
  static PrinterCapabilities All();
  // Nothing at all: every code is refused.
  static PrinterCapabilities None();
};

// A printer whose page is the whole sheet (no margins) at `dpi` dots per inch, 24 bits
// per pixel, white. ScaleMode twips, font "Arial" 10 pt, ForeColor black, DrawMode 13,
// DrawStyle 0. Error 380 for a paper size or resolution that gives no page or a page
// over 32767 dots a side.
class HeadlessPrinter : public HostPrinter {
 public:
  explicit HeadlessPrinter(double paper_width_mm = 210, double paper_height_mm = 297,
                           int dpi = 300);
  // A named printer taking the given codes; A4 at 300 dots per inch to begin with.
  HeadlessPrinter(PrinterInfo info, PrinterCapabilities capabilities);
  ~HeadlessPrinter() override;
  HeadlessPrinter(const HeadlessPrinter&) = delete;
  HeadlessPrinter& operator=(const HeadlessPrinter&) = delete;

  // Page set-up: paper in millimetres as held in portrait, resolution, orientation
  // (landscape turns the paper). Error 5 while a document is open, 380 as above. The
  // device context is made anew: a DC read before the change draws nothing afterwards.
  void SetPaper(double width_mm, double height_mm, int dpi);
  const PrinterCapabilities& Capabilities() const { return capabilities_; }

  // HostPrinter set-up. PaperSize changes the sheet (256 keeps it); PrintQuality
  // changes the resolution (-4 600, -3 300, -2 150, -1 75 dots per inch).
  std::string DeviceName() const override { return info_.device_name; }
  std::string DriverName() const override { return info_.driver_name; }
  std::string Port() const override { return info_.port; }
  PageOrientation Orientation() const override { return orientation_; }
  void Orientation(PageOrientation orientation) override;
  int PaperSize() const override { return paper_size_; }
  void PaperSize(int code) override;
  int PaperBin() const override { return paper_bin_; }
  void PaperBin(int code) override;
  int PrintQuality() const override { return quality_; }
  void PrintQuality(int code) override;
  int Copies() const override { return copies_; }
  void Copies(int copies) override;
  int ColorMode() const override { return color_mode_; }
  void ColorMode(int mode) override;
  // The page in dots, after the orientation.
  int PageWidthPixels() const { return page_width_; }
  int PageHeightPixels() const { return page_height_; }
  int Dpi() const { return dpi_; }

  bool DocumentOpen() const { return document_open_; }
  // Pages of the ended documents, in printing order (1-based), kept until ClearPages.
  int PageCount() const { return static_cast<int>(printed_.size()); }
  // Error 9 outside 1..PageCount.
  gdi::HBITMAP Page(int page) const;
  gdi::COLORREF PagePixel(int page, int x, int y) const;
  // A printed page as a 24-bit bitmap file (through a temporary file). Error 9 outside
  // 1..PageCount; the errors of the file write.
  void SavePageBmp(int page, const std::string& path) const;
  // Every printed page, in order, as one PDF document (through a temporary file), each
  // the size of its sheet. Error 9 when no page has been printed; the errors of the
  // file write.
  void SavePagesPdf(const std::string& path) const;
  void ClearPages();
  int EndDocCount() const { return end_doc_count_; }
  int KillDocCount() const { return kill_doc_count_; }

  // HostPrinter.
  float CurrentX() const override { return current_x_; }
  void CurrentX(float x) override { current_x_ = x; }
  float CurrentY() const override { return current_y_; }
  void CurrentY(float y) override { current_y_ = y; }
  void Print(std::string_view text) override;
  float Height() const override;
  void NewPage() override;
  void EndDoc() override;
  void KillDoc() override;

  // HostSurface. ScaleMode also takes kScaleCharacters.
  std::int16_t ScaleMode() const override;
  void ScaleMode(std::int16_t mode) override;
  float ScaleWidth() const override;
  float ScaleHeight() const override;
  float ScaleX(float value, std::int16_t from, std::int16_t to) const override;
  float ScaleY(float value, std::int16_t from, std::int16_t to) const override;
  float Left() const override { return 0; }
  float Width() const override;
  gdi::HDC hDC() const override;
  std::int32_t hWnd() const override { return 0; }
  bool AutoRedraw() const override { return false; }
  void AutoRedraw(bool /*on*/) override {}
  std::int32_t BackColor() const override { return 0xFFFFFF; }
  void BackColor(std::int32_t /*color*/) override {}
  std::int32_t ForeColor() const override;
  void ForeColor(std::int32_t color) override;
  void Cls() override;  // clears the current page to white
  void Refresh() override {}
  std::int32_t DrawMode() const override;
  void DrawMode(std::int32_t mode) override;
  std::int32_t DrawStyle() const override;
  void DrawStyle(std::int32_t style) override;
  void Line(float x1, float y1, float x2, float y2, LineShape shape,
            std::optional<std::int32_t> color) override;
  void Circle(float x, float y, float radius, std::int32_t color, float start,
              float end) override;
  std::string FontName() const override;
  void FontName(std::string name) override;
  float FontSize() const override;
  void FontSize(float points) override;
  float TextWidth(std::string_view text) const override;
  float TextHeight(std::string_view text) const override;

 private:
  void MakeDevice();
  void OpenDocument();
  // Moves the current page to the document's pages and leaves the DC without a page.
  void FinishPage();
  void StartPage();

  void CheckNoDocument() const;

  PrinterInfo info_{kPdfPrinterName, "PDF", "PDF:"};
  PrinterCapabilities capabilities_ = PrinterCapabilities::All();
  int paper_size_ = 9;
  int paper_bin_ = kBinAuto;
  int quality_ = -3;
  int copies_ = 1;
  int color_mode_ = 2;
  double paper_width_mm_ = 210;
  double paper_height_mm_ = 297;
  int dpi_ = 300;
  PageOrientation orientation_ = PageOrientation::kPortrait;
  int page_width_ = 0;
  int page_height_ = 0;
  std::unique_ptr<GdiTarget> gdi_;  // the DC, its drawing state and font
  gdi::HBITMAP page_ = 0;            // the current page, selected into the DC
  bool document_open_ = false;
  std::vector<gdi::HBITMAP> document_;  // finished pages of the open document
  std::vector<gdi::HBITMAP> printed_;
  std::vector<int> printed_dpi_;  // per printed page: the resolution it was printed at
  int end_doc_count_ = 0;
  int kill_doc_count_ = 0;
  float current_x_ = 0;
  float current_y_ = 0;
};

}  // namespace mdv::platform
