// Printing on the printer page, pre-print items, the error path back to the screen,
// bitmap and PNG output, the display mode and the host utilities.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/cdialog.h"
#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/picture_file.h"
#include "drawing/canvas/png_output.h"
#include "drawing/canvas/surface.h"
#include "platform/gdi/bmp.h"
#include "platform/gdi/gdi.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/printer.h"
#include "platform/scripted_host.h"

namespace mdv::drawing {
namespace printing_test {

namespace gdi = platform::gdi;

constexpr gdi::COLORREF kWhite = 0xFFFFFF;
constexpr gdi::COLORREF kBlack = 0;
constexpr gdi::COLORREF kRed = 0x0000FF;

int ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.number();
  }
  return 0;
}

// A 1-inch square page at 72 dpi (72 x 72 dots; a character is 6 dots across, 12
// down), installed as the printer, and a canvas bound to it showing world 0..36 on the
// whole page: 2 dots a world unit.
class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CanvasShared() = CanvasSharedState{};
    printer = std::make_shared<platform::HeadlessPrinter>(25.4, 25.4, 72);
    platform::SetPrinter(printer.get());
  }
  void TearDown() override {
    platform::SetPrinter(nullptr);
    CanvasShared() = CanvasSharedState{};
  }
  void BindToPrinter(Plandrix& canvas) {
    canvas.Init(printer);
    double x0 = 0, y0 = 0, x1 = 36, y1 = 36;
    canvas.SetBoxWindow(x0, y0, x1, y1);
    float v0 = 0, w0 = 0, v1 = 72, w1 = 72;
    canvas.SetBoxViewPort(v0, w0, v1, w1);
    canvas.SetViewPort();
    // Paper is white: a line in the background colour would be drawn inverted.
    canvas.BackColor(0xFFFFFF);
  }
  std::shared_ptr<platform::HeadlessPrinter> printer;
};

TEST_F(PrintingTest, InitOnThePrinterOpensThePageAndSizesTheBufferFromIt) {
  Plandrix canvas;
  BindToPrinter(canvas);
  EXPECT_TRUE(printer->DocumentOpen());
  EXPECT_EQ(CanvasShared().gPrinterDC, printer->hDC());
  EXPECT_EQ(canvas.ScaleWidth(), 72);
  EXPECT_EQ(canvas.ScaleHeight(), 72);
  EXPECT_EQ(printer->ScaleMode(), platform::kScalePixels);
}

TEST_F(PrintingTest, RedrawWhilePrintingDrawsThePageAtThePageScale) {
  struct Case {
    bool mono;
    gdi::COLORREF expected;
  };
  for (const Case c : {Case{false, kRed}, Case{true, kBlack}}) {
    SCOPED_TRACE(c.mono);
    printer->ClearPages();
    Plandrix canvas;
    BindToPrinter(canvas);
    canvas.PrintMonoChrome(c.mono);
    canvas.PrinterOn(true);
    canvas.dwLine(5, 26, 30, 26, static_cast<std::int32_t>(kRed));  // page row 20
    canvas.PrinterOn(false);
    canvas.PrintMonoChrome(false);
    printer->EndDoc();
    ASSERT_EQ(printer->PageCount(), 1);
    EXPECT_EQ(printer->PagePixel(1, 10, 20), c.expected);
    EXPECT_EQ(printer->PagePixel(1, 40, 20), c.expected);
    EXPECT_EQ(printer->PagePixel(1, 40, 10), kWhite);
    EXPECT_EQ(printer->PagePixel(1, 5, 20), kWhite);
  }
}

// The page read back from the PNG file matches the printed page pixel for pixel; a page
// that does not exist, or a folder that does not, leaves the old file as it was.
TEST_F(PrintingTest, PrintedPageSavedAsPngReadsBackPixelForPixel) {
  Plandrix canvas;
  BindToPrinter(canvas);
  canvas.PrinterOn(true);
  canvas.dwLine(5, 26, 30, 26, static_cast<std::int32_t>(kRed));
  canvas.dwLine(10, 2, 10, 30, 0x00FF00);
  canvas.PrinterOn(false);
  printer->EndDoc();
  ASSERT_EQ(printer->PageCount(), 1);

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mdv_printing_png_test_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "page.png").string();
  SavePagePng(printer->Page(1), path);

  const auto picture = LoadPicture(path);
  const gdi::BmpImage page = gdi::BitmapToImage(printer->Page(1));
  const gdi::BmpImage back = gdi::BitmapToImage(picture->BitmapHandle());
  ASSERT_EQ(back.width, 72);
  ASSERT_EQ(back.height, 72);
  const int page_row = gdi::BmpRowBytes(page.width, page.bits_per_pixel);
  const int back_row = gdi::BmpRowBytes(back.width, back.bits_per_pixel);
  const int page_px = page.bits_per_pixel / 8, back_px = back.bits_per_pixel / 8;
  int differing = 0;
  for (int y = 0; y < 72; ++y) {
    for (int x = 0; x < 72; ++x) {
      for (int c = 0; c < 3; ++c) {
        differing += page.pixels[static_cast<std::size_t>(y * page_row + x * page_px + c)] !=
                     back.pixels[static_cast<std::size_t>(y * back_row + x * back_px + c)];
      }
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(printer->PagePixel(1, 40, 20), kRed);  // the page did hold the drawing

  // Failures: the earlier file stays.
  const std::string before = base::ReadFileBytes(path);
  EXPECT_EQ(ErrorNumber([&] { SavePagePng(printer->Page(2), path); }), base::kErrSubscript);
  EXPECT_EQ(ErrorNumber([&] { SavePagePng(0, path); }), base::kErrInvalidCall);
  EXPECT_EQ(ErrorNumber([&] { SavePagePng(printer->Page(1), (dir / "no" / "p.png").string()); }),
            base::kErrFileNotFound);
  EXPECT_EQ(base::ReadFileBytes(path), before);
  std::filesystem::remove_all(dir);
}

TEST_F(PrintingTest, SendToPrinterReplaysTheListAndDrawsThePrePrintItems) {
  Plandrix canvas;
  BindToPrinter(canvas);
  auto dialog = std::make_shared<cDialog>();
  PrePrintItem line;
  line.Kind = "lin";
  line.X1 = 1;
  line.Y1 = 5;
  line.X2 = 5;
  line.Y2 = 5;  // dots 6..29 of row 60
  PrePrintItem other;
  other.Kind = "box";  // not drawn
  dialog->PrePrintItems = {line, other};
  canvas.BindDialog(dialog);
  canvas.BufferState("StartCapture");
  canvas.dwLine(5, 26, 30, 26, static_cast<std::int32_t>(kRed));
  canvas.SendToPrinter();

  EXPECT_FALSE(canvas.PrinterOn());
  EXPECT_EQ(canvas.BackColor(), 0xFFFFFF);
  EXPECT_EQ(printer->ScaleMode(), platform::kScalePixels);  // DrawPrePrint gave it back
  EXPECT_EQ(printer->EndDocCount(), 1);
  ASSERT_EQ(printer->PageCount(), 1);
  EXPECT_EQ(printer->PagePixel(1, 10, 20), kRed);
  EXPECT_EQ(printer->PagePixel(1, 6, 60), kBlack);
  EXPECT_EQ(printer->PagePixel(1, 29, 60), kBlack);
  EXPECT_EQ(printer->PagePixel(1, 30, 60), kWhite);
}

// SendToPrinter replayed the display list before its Refresh, which replays it again:
// every recorded item reached the page twice.
TEST_F(PrintingTest, SendToPrinterReplaysTheDisplayListOnce) {
  Plandrix canvas;
  BindToPrinter(canvas);
  canvas.DrawKnotStyle(cwLight);
  canvas.BufferState("Stop");  // the display list is shared: start it empty
  canvas.BufferState("StartCapture");
  canvas.dwLine(5, 26, 30, 26, static_cast<std::int32_t>(kRed));
  ASSERT_EQ(canvas.KnotCount(), 0);
  canvas.SendToPrinter();
  EXPECT_EQ(canvas.KnotCount(), 2);  // the two ends of one drawn line
  canvas.BufferState("Stop");
  canvas.DrawKnotStyle(cwTransparent);
}

TEST_F(PrintingTest, SendToPrinterBeforeInitPrintsNothing) {
  Plandrix canvas;
  canvas.SendToPrinter();
  EXPECT_FALSE(printer->DocumentOpen());
  EXPECT_EQ(printer->PageCount(), 0);
}

// An error in the middle of the page used to leave the printer switch on, so every
// canvas went on drawing onto the printer.
TEST_F(PrintingTest, ErrorMidPrintRestoresTheScreenTarget) {
  Plandrix canvas;
  BindToPrinter(canvas);
  auto dialog = std::make_shared<cDialog>();
  PrePrintItem bad;
  bad.Kind = "txt";
  bad.Text = "x";
  bad.FontSize = 0;  // the printer refuses the size
  dialog->PrePrintItems = {bad};
  canvas.BindDialog(dialog);
  EXPECT_EQ(ErrorNumber([&] { canvas.SendToPrinter(); }), platform::kErrInvalidPropertyValue);
  EXPECT_FALSE(CanvasShared().gPrinterOn);
  EXPECT_NE(canvas.hDC(), printer->hDC());
  EXPECT_EQ(printer->ScaleMode(), platform::kScalePixels);
  EXPECT_FALSE(printer->DocumentOpen());
  EXPECT_EQ(printer->PageCount(), 0);
  EXPECT_EQ(printer->KillDocCount(), 1);
}

TEST_F(PrintingTest, Print3DPrintsThePageAndReturnsToTheWindow) {
  auto box = std::make_shared<platform::HeadlessPictureBox>(40, 30);
  Daviv3I viewer;
  viewer.Init(box);
  viewer.Resize();
  viewer.NewObject();
  viewer.AddTriangle(1, -1, -1, 0, 1, -1, 0, 0, 1, 0, static_cast<std::int32_t>(kRed));
  viewer.Print3D();
  EXPECT_FALSE(CanvasShared().gPrinterOn);
  ASSERT_EQ(printer->PageCount(), 1);
  int inked = 0;
  for (int y = 0; y < 72; ++y) {
    for (int x = 0; x < 72; ++x) inked += printer->PagePixel(1, x, y) != kWhite;
  }
  EXPECT_GT(inked, 0);
  EXPECT_EQ(viewer.Surface().ScaleWidth(), 40);
  EXPECT_NE(viewer.Surface().hDC(), printer->hDC());
}

// The same fault on the 3D viewer: a scene that fails half-way through the page.
TEST_F(PrintingTest, Print3DErrorRestoresTheWindowAndDiscardsThePage) {
  auto box = std::make_shared<platform::HeadlessPictureBox>(40, 30);
  Daviv3I viewer;
  viewer.Init(box);
  viewer.Resize();
  viewer.NewObject();
  viewer.AddVertex(1, 0, 0, 0);
  viewer.AddVertex(1, 1, 0, 0);
  viewer.NewPoly(1, 0);
  viewer.AddPolyVert(1, 1, 1);
  viewer.AddPolyVert(1, 1, 2);  // two corners: the scene cannot be normalised
  EXPECT_EQ(ErrorNumber([&] { viewer.Print3D(); }), base::kErrSubscript);
  EXPECT_FALSE(CanvasShared().gPrinterOn);
  EXPECT_FALSE(printer->DocumentOpen());
  EXPECT_EQ(printer->PageCount(), 0);
  EXPECT_EQ(viewer.Surface().ScaleWidth(), 40);
  EXPECT_NE(viewer.Surface().hDC(), printer->hDC());
}

TEST_F(PrintingTest, PaperForZoomScaleIsNineTenthsHighAndDiscardsTheDocument) {
  Plandrix canvas;
  BindToPrinter(canvas);
  double x0 = 0, y0 = 0, x1 = 100, y1 = 100;
  canvas.SetBoxWindow(x0, y0, x1, y1);
  canvas.PrinterOn(true);
  canvas.ZoomScale(1000, 0, 0, 1000);  // one world unit a millimetre: the paper itself
  canvas.PrinterOn(false);
  EXPECT_FALSE(printer->DocumentOpen());
  EXPECT_EQ(printer->KillDocCount(), 1);
  canvas.GetCurrentView(x0, y0, x1, y1);
  // 25.4 x 22.86 mm fitted to the square page: the height widens to the width.
  EXPECT_NEAR(x1 - x0, 25.4, 1e-3);
}

TEST(SaveImageToDiskTest, WritesA24BitBottomUpBitmapWithPaddedRows) {
  CanvasShared() = CanvasSharedState{};
  auto box = std::make_shared<platform::HeadlessPictureBox>(3, 2);
  Plandrix canvas;
  canvas.Init(box);
  canvas.BackColor(0xFFFFFF);
  canvas.Cls();
  // Top row: red, green, blue; bottom row: black, white, grey.
  const gdi::COLORREF top[] = {0x0000FF, 0x00FF00, 0xFF0000};
  const gdi::COLORREF bottom[] = {0x000000, 0xFFFFFF, 0x808080};
  for (int x = 0; x < 3; ++x) {
    gdi::SetPixel(canvas.hDC(), x, 0, top[x]);
    gdi::SetPixel(canvas.hDC(), x, 1, bottom[x]);
  }
  const std::string path =
      (std::filesystem::path(::testing::TempDir()) / "canvas_3x2.bmp").string();
  canvas.SaveImageToDisk(path);
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(b.size(), 54u + 2 * 12);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(b[10], 54);  // pixels follow the headers
  EXPECT_EQ(b[18], 3);   // width
  EXPECT_EQ(b[22], 2);   // height, positive: bottom-up
  EXPECT_EQ(b[28], 24);  // bits per pixel
  const std::vector<unsigned char> pixels(b.begin() + 54, b.end());
  const std::vector<unsigned char> expected = {
      0, 0, 0, 255, 255, 255, 128, 128, 128, 0, 0, 0,  // bottom row, then 3 pad bytes
      0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0,        // top row (B, G, R)
  };
  EXPECT_EQ(pixels, expected);
  std::filesystem::remove(path);
  EXPECT_NE(ErrorNumber([&] { canvas.SaveImageToDisk("/nonexistent-folder/x.bmp"); }), 0);
}

TEST(PrintUtilitiesTest, FormatsInvertsAndNamesTheVersion) {
  Plandrix canvas;
  struct Fmt {
    double v;
    std::int32_t ndc;
    std::uint8_t sign;
    const char* text;
  };
  for (const Fmt& f : {Fmt{3.14159, 2, 1, "3.14"}, Fmt{-2.5, 0, 0, "3"}, Fmt{-2.5, 0, 1, "-3"},
                       Fmt{-2.5, 1, 1, "-2.5"}}) {
    SCOPED_TRACE(f.text);
    EXPECT_EQ(canvas.UT_Fmt(f.v, f.ndc, f.sign), f.text);
  }
  EXPECT_EQ(canvas.UT_InvertRGB(0x00FF8000), 0x00007FFF);
  EXPECT_EQ(canvas.UT_InvertRGB(static_cast<std::int32_t>(0xFF000000u)), 0x00FFFFFF);
  EXPECT_EQ(canvas.UT_DLLVersion(), "1.0.0   ");
}

TEST(PrintUtilitiesTest, MembersByNameBindOnlyDialogs) {
  CanvasShared() = CanvasSharedState{};
  auto canvas = std::make_shared<Plandrix>();
  std::vector<base::Variant> args = {base::Variant(std::make_shared<platform::HeadlessPictureBox>(2, 2))};
  EXPECT_EQ(ErrorNumber([&] { base::CallByName(*canvas, "binddialog", base::InvokeKind::Method, args); }),
            base::kErrTypeMismatch);
  args = {base::Variant(std::make_shared<cDialog>())};
  base::CallByName(*canvas, "BindDialog", base::InvokeKind::Method, args);
  std::vector<base::Variant> on = {base::Variant(true)};
  base::CallByName(*canvas, "printeron", base::InvokeKind::PropertyLet, on);
  EXPECT_TRUE(CanvasShared().gPrinterOn);
  std::vector<base::Variant> fmt = {base::Variant(-2.5), base::Variant(1)};
  EXPECT_EQ(base::CallByName(*canvas, "UT_Fmt", base::InvokeKind::Method, fmt).ToString(), "-2.5");
  CanvasShared() = CanvasSharedState{};
}

// The screen's mode is the user's to set: every mode, common or not, is reported as not
// supported and the screen stays as it was, also when the canvas ends.
TEST(DisplayModeTest, EveryModeIsReportedNotSupportedAndChangesNothing) {
  struct Case {
    const char* name;
    std::int32_t width, height, bits;
  };
  const Case cases[] = {
      {"8 bits", 800, 600, 8},
      {"common mode", 1024, 768, 32},
      {"24 bits", 1920, 1080, 24},
      {"no size", 0, 0, 32},
  };
  CanvasShared() = CanvasSharedState{};
  platform::ScriptedHost host;
  platform::SetHost(&host);
  const gdi::DeviceInfo before = gdi::GetScreenInfo();
  {
    Plandrix canvas;
    std::size_t boxes = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      canvas.DEVMode_Init(c.width, c.height, c.bits);
      EXPECT_FALSE(CanvasShared().gDisplayModeChanged);
      const auto calls = host.calls("MessageBox");
      ASSERT_EQ(calls.size(), boxes + 2);
      EXPECT_EQ(calls[boxes].text, "MessageBox(\"Mode not supported\", 4096, \"Error\")");
      EXPECT_EQ(calls[boxes + 1].text,
                "MessageBox(\"change this in the module1.setdisplay... suppose 16 or 32 would "
                "work isntead\", 0, \"\")");
      boxes = calls.size();
      const gdi::DeviceInfo now = gdi::GetScreenInfo();
      EXPECT_EQ(now.width, before.width);
      EXPECT_EQ(now.height, before.height);
      EXPECT_EQ(now.bits_per_pixel, before.bits_per_pixel);
    }
    canvas.DEVMode_Reset();
    EXPECT_FALSE(CanvasShared().gDisplayModeChanged);
    EXPECT_EQ(host.calls("MessageBox").size(), boxes);
  }
  EXPECT_FALSE(CanvasShared().gDisplayModeChanged);
  EXPECT_EQ(gdi::GetScreenInfo().width, before.width);
  EXPECT_EQ(gdi::GetScreenInfo().height, before.height);
  platform::SetHost(nullptr);
}

}  // namespace printing_test
}  // namespace mdv::drawing
