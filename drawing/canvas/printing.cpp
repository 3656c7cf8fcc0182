// Printing, bitmap output, the screen's display mode (never changed here) and the host
// utilities of the canvas. Printing renders no image of its own: while the shared printer switch is on
// the back buffer hands out the printer's DC, so a redraw draws the page.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/numbers.h"
#include "drawing/canvas/cdialog.h"
#include "drawing/canvas/colors.h"
#include "drawing/canvas/file_names.h"
#include "drawing/canvas/number_text.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "platform/host.h"
#include "platform/printer.h"

namespace mdv::drawing {

namespace {

// The library's version record.
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionRevision = 0;
constexpr const char* kVersionComments = "";

// Turns the printer switch on for one print and off again on every way out: an error in
// the middle of a page would otherwise leave every canvas drawing onto the printer.
class PrinterSwitch {
 public:
  PrinterSwitch() { CanvasShared().gPrinterOn = true; }
  ~PrinterSwitch() { CanvasShared().gPrinterOn = false; }
  PrinterSwitch(const PrinterSwitch&) = delete;
  PrinterSwitch& operator=(const PrinterSwitch&) = delete;
};

// ---- Display mode ----------------------------------------------------------------------
//
// A Linux program does not switch the screen's resolution or depth: that belongs to the
// user's display settings. Every mode therefore fails the mode test, the user is told as
// for any mode the display cannot show, and the screen is left as it is.

// The answer of the mode test: the display cannot show the mode asked for.
constexpr int kDisplayChangeBadMode = -2;

int TestDisplayMode(std::int32_t /*width*/, std::int32_t /*height*/, std::int32_t /*bits*/) {
  return kDisplayChangeBadMode;
}

void SetDisplayMode(std::int32_t width, std::int32_t height, std::int32_t bits) {
  if (TestDisplayMode(width, height, bits) != 0) {
    constexpr int kSystemModal = 4096;
    platform::Host().MessageBox("Mode not supported", kSystemModal, "Error");
    platform::Host().MessageBox(
        "change this in the module1.setdisplay... suppose 16 or 32 would work isntead", 0, "");
    CanvasShared().gDisplayModeChanged = false;
  }
}

// No mode was ever set, so there is nothing to return to.
void RestoreDisplayMode() { CanvasShared().gDisplayModeChanged = false; }

}  // namespace

// ---- Shared switches -----------------------------------------------------------------

bool Plandrix::PrinterOn() const { return CanvasShared().gPrinterOn; }
void Plandrix::PrinterOn(bool on) { CanvasShared().gPrinterOn = on; }
bool Plandrix::PrintMonoChrome() const { return CanvasShared().gPrintMonoChrome; }
void Plandrix::PrintMonoChrome(bool on) { CanvasShared().gPrintMonoChrome = on; }

// ---- Binding to the printer ----------------------------------------------------------

bool Plandrix::InitOnPrinter(const std::shared_ptr<platform::HostSurface>& Dest) {
  auto* printer = dynamic_cast<platform::HostPrinter*>(Dest.get());
  if (printer == nullptr) return false;
  Target = Dest;
  Target->ScaleMode(platform::kScalePixels);
  printer->Print(" ");
  CanvasShared().gPrinterDC = printer->hDC();
  // The page size comes from the toolkit's global printer, in twips.
  const platform::HostPrinter& page = platform::Printer();
  const float sx = base::CSng(printer->ScaleX(1, platform::kScaleTwips, platform::kScalePixels));
  const float sy = base::CSng(printer->ScaleY(1, platform::kScaleTwips, platform::kScalePixels));
  BackBuffer.Init(printer->hDC(), base::CLng(sx * page.Width()), base::CLng(sy * page.Height()));
  Initialised = true;
  return true;
}

void Plandrix::PrinterPaperMillimetres(double& pw, double& ph) {
  platform::HostPrinter& printer = platform::Printer();
  pw = printer.ScaleX(printer.Width(), platform::kScaleTwips, platform::kScaleMillimetres);
  ph = printer.ScaleY(printer.Height(), platform::kScaleTwips, platform::kScaleMillimetres);
  ph = ph - ph / 10;
  printer.KillDoc();
}

// ---- Printing ------------------------------------------------------------------------

void Plandrix::SendToPrinter() {
  if (!Initialised) return;
  platform::HostPrinter& printer = platform::Printer();
  printer.ScaleMode(platform::kScalePixels);
  printer.Print(" ");
  printer.CurrentX(0);
  printer.CurrentY(0);
  BackBuffer.BackColor(0xFFFFFF);
  try {
    PrinterSwitch on;
    // Refresh replays the display list itself; replaying it here as well drew it twice.
    Refresh();
  } catch (...) {
    // A half-drawn page is not printed.
    printer.KillDoc();
    throw;
  }
  printer.EndDoc();
}

void Plandrix::DrawPrePrint() {
  if (!BoundDialog) {
    throw base::Error(base::kErrObjectNotSet, "Object variable or With block variable not set");
  }
  platform::HostPrinter& printer = platform::Printer();
  // The scale mode comes back also when an item fails.
  struct KeepScaleMode {
    platform::HostPrinter& printer;
    std::int16_t mode;
    ~KeepScaleMode() {
      try {
        printer.ScaleMode(mode);
      } catch (...) {  // the mode was the printer's own: it takes it back
      }
    }
  } keep{printer, printer.ScaleMode()};
  printer.ScaleMode(platform::kScaleCharacters);
  const std::int32_t n = BoundDialog->PrePrintCount();
  for (std::int32_t i = 1; i <= n; ++i) {
    std::string kind, text, font;
    float size = 0, x = 0, y = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    BoundDialog->GetPPData(i, kind, text, font, size, x, y, x1, y1, x2, y2);
    if (kind == "txt") {
      printer.FontName(font);
      printer.FontSize(size);
      printer.CurrentX(x);
      printer.CurrentY(y);
      printer.Print(text);
    } else if (kind == "lin") {
      printer.Line(x1, y1, x2, y2, platform::LineShape::kSegment, 0);
    }
  }
}

void Plandrix::BindDialog(std::shared_ptr<cDialog> Obj) { BoundDialog = std::move(Obj); }

// ---- Display mode --------------------------------------------------------------------

void Plandrix::DEVMode_Init(std::int32_t x, std::int32_t y, std::int32_t Depth) {
  SetDisplayMode(x, y, Depth);
}

void Plandrix::DEVMode_Reset() { RestoreDisplayMode(); }

// ---- Image output and utilities ------------------------------------------------------

void Plandrix::SaveImageToDisk(const std::string& FileName, std::int32_t Width,
                               std::int32_t Height) {
  BackBuffer.SaveToDisk(FileName, Width, Height);
}

std::string Plandrix::UT_GetTempDir() { return TempFolderPath(); }
std::string Plandrix::UT_GetTempRandomFileName() { return RandomTempFileName(); }
std::int32_t Plandrix::UT_InvertRGB(std::int32_t cLr) const { return InvertColor(cLr); }

std::string Plandrix::UT_Fmt(double v, std::int32_t ndc, std::uint8_t Segno) {
  return FmtDecimals(v, ndc, Segno);
}

std::string Plandrix::UT_DLLVersion() {
  std::string text = std::to_string(kVersionMajor);
  text += '.';
  text += std::to_string(kVersionMinor);
  text += '.';
  text += std::to_string(kVersionRevision);
  text += "   ";
  text += kVersionComments;
  return text;
}

}  // namespace mdv::drawing
