// The print preview on the scripted host with a real canvas and a headless printer:
// page layout, scale readout, commands, mouse and wheel, the overlay and printing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "drawing/canvas/cdialog.h"
#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/page_scale.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/print_dialogs.h"
#include "drawing/canvas/print_preview.h"
#include "drawing/tests/canvas_fixture.h"
#include "platform/gdi/gdi.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/printer.h"
#include "platform/scripted_host.h"

namespace mdv::drawing {
namespace print_preview_test {

constexpr std::int32_t kRed = 0x0000FF;

// Pixels of a sheet or a printed page, row by row, to compare two of them.
namespace gdi_pixels {
using Row = std::vector<platform::gdi::COLORREF>;
inline std::vector<Row> Of(const platform::HeadlessPictureBox& b) {
  std::vector<Row> rows(static_cast<std::size_t>(b.PixelHeight()));
  for (int y = 0; y < b.PixelHeight(); ++y) {
    for (int x = 0; x < b.PixelWidth(); ++x) rows[static_cast<std::size_t>(y)].push_back(b.Pixel(x, y));
  }
  return rows;
}
inline std::vector<Row> OfPage(const platform::HeadlessPrinter& pr) {
  std::vector<Row> rows(static_cast<std::size_t>(pr.PageHeightPixels()));
  if (pr.PageCount() < 1) return rows;
  for (int y = 0; y < pr.PageHeightPixels(); ++y) {
    for (int x = 0; x < pr.PageWidthPixels(); ++x) rows[static_cast<std::size_t>(y)].push_back(pr.PagePixel(1, x, y));
  }
  return rows;
}
}  // namespace gdi_pixels

struct ContextMenuCheck {
  platform::ContextMenu* menu;
};

// A printer that fails when the page opens, once armed.
class FailingPrinter : public platform::HeadlessPrinter {
 public:
  FailingPrinter() : HeadlessPrinter(210, 297, 50) {}
  bool armed = false;
  void Print(std::string_view text) override {
    if (armed) throw base::Error(482, "Printer error");
    HeadlessPrinter::Print(text);
  }
};

// A drawing 0..100 x 0..75 captured on a 200 x 150 canvas: a red frame and a diagonal.
class PrintPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    canvas_test::ResetCanvasState();
    ResetSharedPageScale();
    platform::SetPrinter(&printer);
    box = std::make_shared<platform::HeadlessPictureBox>(200, 150);
    ASSERT_NO_FATAL_FAILURE(CaptureDrawing(0, 0));
    dialog = std::make_shared<cDialog>();
  }
  // A fresh canvas on the box, its window the drawing's 100 x 75 from (x0, y0).
  void CaptureDrawing(double x0, double y0) {
    if (source) source->BufferState("Stop");  // the last drawing's records go
    source = std::make_shared<Plandrix>();
    ASSERT_TRUE(canvas_test::InitWhiteCanvas(*source, box, 200, 150));
    double x1 = x0 + 100, y1 = y0 + 75;
    source->SetBoxWindow(x0, y0, x1, y1);
    source->SetViewPort();
    source->BufferState("StartCapture");
    source->dwRect(x0, y0, x1, y1, kRed, 0);
    source->dwLine(x0, y0, x1, y1, kRed);
  }
  void TearDown() override {
    platform::SetPrinter(nullptr);
    ResetSharedPageScale();
    canvas_test::ResetCanvasState();
  }
  // Opens the preview and runs `script` on it while it is shown.
  void Preview(const std::function<void(fPrintPreview&)>& script, const std::string& lang = "EN",
               bool force = false) {
    host.QueueFormScript("fPrintPreview",
                         [script](platform::Form& f) { script(dynamic_cast<fPrintPreview&>(f)); });
    dialog->ShowPrintPreview(source, lang, force);
  }
  static std::string Pane(fPrintPreview& p, int id) { return p.CommandBars.FindPane(id)->Text(); }
  static void View(fPrintPreview& p, double v[4]) {
    p.Canvas()->GetCurrentView(v[0], v[1], v[2], v[3]);
  }
  static int Ink(const platform::HeadlessPictureBox& b, std::int32_t colour) {
    int n = 0;
    for (int y = 0; y < b.PixelHeight(); ++y) {
      for (int x = 0; x < b.PixelWidth(); ++x) n += b.Pixel(x, y) == static_cast<platform::gdi::COLORREF>(colour);
    }
    return n;
  }
  static int PageInk(const platform::HeadlessPrinter& pr, std::int32_t colour) {
    int n = 0;
    for (int y = 0; y < pr.PageHeightPixels(); y += 1) {
      for (int x = 0; x < pr.PageWidthPixels(); ++x) n += pr.PagePixel(1, x, y) == static_cast<platform::gdi::COLORREF>(colour);
    }
    return n;
  }
  void QueuePrintWindow(const char* copies, bool mono) {
    host.QueueFormScript("fPrint", [copies, mono](platform::Form& f) {
      auto& w = dynamic_cast<fPrint&>(f);
      w.Text1.Text(copies);
      if (mono) w.Mono.UserClick();
      w.Command3.UserClick();
    });
  }

  FailingPrinter printer;
  platform::ScriptedHost host;
  platform::ScopedHost scoped{host};
  std::shared_ptr<platform::HeadlessPictureBox> box;
  std::shared_ptr<Plandrix> source;
  std::shared_ptr<cDialog> dialog;
};

TEST_F(PrintPreviewTest, CaptionsFollowTheLanguageCodeExactly) {
  struct Case {
    const char* code;
    const char* title;
    const char* landscape;
    const char* setup;
  };
  const Case cases[] = {{"IT", "Anteprima di Stampa", "Orizzontale", "&Imposta"},
                        {"ITA", "Anteprima di Stampa", "Orizzontale", "&Imposta"},
                        {"RO", "Previzualizare imprimare", "Orizontala", "Seteaza"},
                        {"ES", "Vista preliminar", "Horizontal", "& Set"},
                        {"SPA", "Vista preliminar", "Horizontal", "& Set"},
                        {"it", "Print Preview", "Landscape", "&Set"},
                        {"", "Print Preview", "Landscape", "&Set"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    fPrintPreview p;
    p.InitLanguage(c.code);
    p.Load();
    EXPECT_EQ(p.Caption(), c.title);
    EXPECT_EQ(p.LandscapeText, c.landscape);
    EXPECT_EQ(p.CommandBars.FindControl(kPreviewSetup)->Caption(), c.setup);
  }
}

TEST_F(PrintPreviewTest, OpeningLaysTheSheetOutWithBarsAndReadout) {
  bool ran = false;
  Preview([&](fPrintPreview& p) {
    ran = true;
    // The sheet: 30 pixels above the bottom, the printer's aspect, centred.
    const float tpp = platform::Screen().TwipsPerPixelY();
    const float top = p.Pic.Top() / tpp;
    const int h = p.PicSurface->PixelHeight();
    EXPECT_EQ(h, static_cast<int>(p.ScaleHeight() - top - 30));
    EXPECT_EQ(p.PicSurface->PixelWidth(), static_cast<int>(std::floor(h * 210.0 / 297.0)));
    EXPECT_NEAR(p.Shape1.Left() - p.Pic.Left(), 6 * platform::Screen().TwipsPerPixelX(), 0.01);
    // Toolbar, status bar and caption.
    const auto& bar = p.CommandBars.QuickAccess().All();
    ASSERT_EQ(bar.size(), 8u);
    const int ids[] = {100, 102, 103, 109, 104, 105, 99, 107};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(bar[i]->Id(), ids[i]);
    EXPECT_EQ(bar[1]->ListIndex(), 1);
    EXPECT_EQ(bar[5]->Caption(), "Printer: Print to PDF     Color Enable: Color");
    const auto& panes = p.CommandBars.Panes();
    ASSERT_EQ(panes.size(), 5u);
    EXPECT_EQ(panes[4]->Id(), 88);
    EXPECT_EQ(panes[4]->Text(), "1.0.0");
    EXPECT_EQ(panes[0]->Width(), 128);
    EXPECT_EQ(panes[1]->TextColor(), 0x808080);
    EXPECT_EQ(p.Caption(), "Print Preview");
    // The whole view shown: 100 units over a 210 mm sheet is about 1:476.
    double v[4];
    View(p, v);
    const std::string expect = "Scale 1:" +
                               std::to_string(static_cast<long>(std::nearbyint((v[2] - v[0]) / 210.0 * 1000))) +
                               " Origin: ";
    EXPECT_EQ(Pane(p, kPreviewScalePane).substr(0, expect.size()), expect);
    EXPECT_EQ(SharedPageScale().UnitName, "mt");
    EXPECT_NEAR(SharedPageScale().PageWidthMm, 210, 0.3);  // whole dots at 50 dpi
    EXPECT_GT(Ink(*p.PicSurface, kRed), 100);
  });
  EXPECT_TRUE(ran);
}

TEST_F(PrintPreviewTest, ScaleWindowSetsScaleAndOriginAndCancelChangesNothing) {
  Preview([&](fPrintPreview& p) {
    host.QueueFormScript("fScale", [](platform::Form& f) {
      auto& w = dynamic_cast<fScale&>(f);
      EXPECT_EQ(w.Step(), 50);
      w.Text1[0].Text("500");
      w.Text1[1].Text("10");
      w.Text1[2].Text("-5");
      w.Command1.UserClick();
    });
    p.CommandBars.ExecuteCommand(kPreviewScale);
    EXPECT_EQ(Pane(p, kPreviewScalePane), "Scale 1:500 Origin: 10.000  -5.000");
    double v[4];
    View(p, v);
    EXPECT_DOUBLE_EQ(v[0], 10);
    EXPECT_DOUBLE_EQ(v[1], -5);
    EXPECT_EQ(SharedPageScale().KeptOf(PageKind::kDrawing).Scale, 500);
    EXPECT_EQ(SharedPageScale().CaptureBox.MaxCorner.X, 100);

    host.QueueFormScript("fScale", [](platform::Form& f) {
      auto& w = dynamic_cast<fScale&>(f);
      w.Text1[0].Text("2000");
      w.Command2.UserClick();
    });
    p.CommandBars.ExecuteCommand(kPreviewScale);
    EXPECT_EQ(Pane(p, kPreviewScalePane), "Scale 1:500 Origin: 10.000  -5.000");
  });
  // A new preview of the drawing opens at the kept scale and origin.
  Preview([&](fPrintPreview& p) {
    EXPECT_EQ(Pane(p, kPreviewScalePane), "Scale 1:500 Origin: 10.000  -5.000");
  });
}

TEST_F(PrintPreviewTest, FixedScaleInvertedOriginAndForcedScale) {
  Preview([&](fPrintPreview& p) {
    double before[4], after[4];
    View(p, before);
    p.CommandBars.ExecuteCommand(kPreviewFixedScale);
    View(p, after);
    EXPECT_EQ(Pane(p, kPreviewScalePane).substr(0, 13), "Scale 1:1000 ");
    // The page keeps the middle of the view.
    EXPECT_NEAR((after[0] + after[2]) / 2, (before[0] + before[2]) / 2, 1e-6);
    EXPECT_NEAR((after[1] + after[3]) / 2, (before[1] + before[3]) / 2, 1e-6);
  });
  ResetSharedPageScale();
  Preview([&](fPrintPreview& p) {
    EXPECT_EQ(Pane(p, kPreviewScalePane), "Scale 1:1000 Origin: 0.000  0.000");
    EXPECT_EQ(p.WindowState(), 2);
  }, "EN", true);
  ResetSharedPageScale();
  source->InvertOrigin(true);
  Preview([&](fPrintPreview& p) {
    EXPECT_EQ(Pane(p, kPreviewScalePane), "Scale 1:1000 Origin: 0.000  0.000");
  });
  source->InvertOrigin(false);
  // A kept scale of 0 is no kept scale.
  ResetSharedPageScale();
  Preview([&](fPrintPreview& p) {
    EXPECT_NE(Pane(p, kPreviewScalePane).substr(0, 12), "Scale 1:1000");
  });
}

// A survey at national-grid coordinates: 1:1000 moved the page to world (0, 0) and the
// sheet went blank; a scale typed as "1:500" was read as 1:1.
TEST_F(PrintPreviewTest, FixedAndTypedScalesKeepASurveyFarFromTheOriginOnThePage) {
  ASSERT_NO_FATAL_FAILURE(CaptureDrawing(1500000, 5000000));
  Preview([&](fPrintPreview& p) {
    p.CommandBars.ExecuteCommand(kPreviewFixedScale);
    EXPECT_EQ(Pane(p, kPreviewScalePane).substr(0, 13), "Scale 1:1000 ");
    EXPECT_GT(Ink(*p.PicSurface, kRed), 20);
    host.QueueFormScript("fScale", [](platform::Form& f) {
      auto& w = dynamic_cast<fScale&>(f);
      w.Text1[0].Text("1:500");
      w.Command1.UserClick();
    });
    p.CommandBars.ExecuteCommand(kPreviewScale);
    EXPECT_EQ(Pane(p, kPreviewScalePane).substr(0, 12), "Scale 1:500 ");
    EXPECT_EQ(SharedPageScale().KeptOf(PageKind::kDrawing).Scale, 500);
    EXPECT_GT(Ink(*p.PicSurface, kRed), 20);
  });
}

// After the printer set-up turned the paper, the orientation box still said Portrait.
TEST_F(PrintPreviewTest, TheOrientationBoxFollowsThePrinterSetUp) {
  Preview([&](fPrintPreview& p) {
    platform::CommandControl* combo = p.CommandBars.FindControl(kPreviewOrientation);
    ASSERT_EQ(combo->ListIndex(), 1);
    host.QueueFormScript("fSetupPrinter", [](platform::Form& f) {
      auto& w = dynamic_cast<fSetupPrinter&>(f);
      w.optOrient[1].UserClick();
      w.Command1.UserClick();
    });
    p.CommandBars.ExecuteCommand(kPreviewSetup);
    EXPECT_EQ(printer.Orientation(), platform::PageOrientation::kLandscape);
    EXPECT_EQ(combo->ListIndex(), 2);
    EXPECT_GT(p.PicSurface->PixelWidth(), p.PicSurface->PixelHeight());
  });
}

TEST_F(PrintPreviewTest, PanDragZoomWheelAndContextMenu) {
  Preview([&](fPrintPreview& p) {
    double before[4], after[4];
    View(p, before);
    const double unit = p.Canvas()->xPixToPt(1) - p.Canvas()->xPixToPt(0);
    p.Pic.MouseDown(1, 0, 50, 50);
    p.Pic.MouseMove(1, 0, 60, 50);  // the drawing follows the pointer 10 pixels right
    View(p, after);
    EXPECT_NEAR(after[0], before[0] - 10 * unit, 1e-9);
    EXPECT_EQ(SharedPageScale().KeptOf(PageKind::kDrawing).OriginX, after[0]);
    EXPECT_EQ(Pane(p, kPreviewPointerPane).substr(0, 7), "mt. X: ");
    EXPECT_NE(Pane(p, kPreviewPointerPane).find("    mm.:  X: "), std::string::npos);

    // Right drag zooms from the y where the button went down, then the menu opens.
    View(p, before);
    p.Pic.MouseDown(2, 0, 50, 50);
    p.Pic.MouseMove(2, 0, 50, 40);
    p.Pic.MouseMove(2, 0, 50, 30);
    View(p, after);
    EXPECT_NE(after[2] - after[0], before[2] - before[0]);
    p.Pic.MouseUp(2, 0, 50, 30);
    const ContextMenuCheck menu{p.CommandBars.FindContextMenu(kPreviewPopupMenu)};
    ASSERT_NE(menu.menu, nullptr);
    EXPECT_EQ(menu.menu->title, "Popup");
    ASSERT_EQ(menu.menu->controls.Count(), 3);
    EXPECT_EQ(menu.menu->controls.Item(1).Id(), 109);
    EXPECT_EQ(menu.menu->controls.Item(3).Caption(), "Exit");

    // The wheel zooms over the sheet only; elsewhere it just redraws.
    View(p, before);
    const int cls = p.PicSurface->ClsCount();
    std::int32_t keys = 0, rot = 1, x = 0, y = 0, hwnd = p.PicSurface->hWnd() + 1;
    p.WheelCatcher1_MouseScroll(keys, rot, x, y, hwnd);
    View(p, after);
    EXPECT_EQ(after[2] - after[0], before[2] - before[0]);
    EXPECT_GT(p.PicSurface->ClsCount(), cls);
    hwnd = p.PicSurface->hWnd();
    p.WheelCatcher1_MouseScroll(keys, rot, x, y, hwnd);
    View(p, after);
    EXPECT_NEAR(after[2] - after[0], 0.75 * (before[2] - before[0]), 1e-5);
  });
}

TEST_F(PrintPreviewTest, OrientationChangeLaysThePageOutOnlyWhenItChanges) {
  Preview([&](fPrintPreview& p) {
    platform::CommandControl* combo = p.CommandBars.FindControl(kPreviewOrientation);
    const int cls = p.PicSurface->ClsCount();
    combo->UserSelect(1);  // already portrait
    EXPECT_EQ(p.PicSurface->ClsCount(), cls);
    combo->UserSelect(2);
    EXPECT_EQ(printer.Orientation(), platform::PageOrientation::kLandscape);
    EXPECT_GT(p.PicSurface->PixelWidth(), p.PicSurface->PixelHeight());
  });
}

TEST_F(PrintPreviewTest, OverlayShrinksFontsByTheSheetRatio) {
  dialog->PPFontSize = 12;
  dialog->AddPrePrintString("Title", 2, 1);
  dialog->AddPrePrintLine(0, 3, 10, 3);
  Preview([&](fPrintPreview& p) {
    printer.ScaleMode(platform::kScaleCharacters);
    const float printer_chars = printer.ScaleWidth();
    printer.ScaleMode(platform::kScalePixels);
    const float pic_chars =
        p.PicSurface->PixelWidth() * platform::Screen().TwipsPerPixelX() / 120.0f;
    EXPECT_FLOAT_EQ(p.PicSurface->FontSize(), 12 / (printer_chars / pic_chars));
    // The line: character row 3 is 3 x 240 twips down.
    const int row = static_cast<int>(std::lround(3 * 240 / platform::Screen().TwipsPerPixelY()));
    EXPECT_EQ(p.PicSurface->Pixel(5, row), 0u);
    EXPECT_GT(Ink(*p.PicSurface, 0), 20);
  });
}

TEST_F(PrintPreviewTest, PrintingSendsOnePageAndKeepsTheSheet) {
  dialog->AddPrePrintLine(1, 1, 10, 1);
  source->ShowRulers = true;
  Preview([&](fPrintPreview& p) {
    p.CommandBars.ExecuteCommand(kPreviewFixedScale);
    const std::string scale = Pane(p, kPreviewScalePane);
    p.Canvas()->ShowRulers = true;
    QueuePrintWindow("2", false);
    p.CommandBars.ExecuteCommand(kPreviewPrint);
    ASSERT_EQ(printer.PageCount(), 1);
    EXPECT_EQ(printer.Copies(), 2);
    EXPECT_GT(PageInk(printer, kRed), 50);
    EXPECT_GT(PageInk(printer, 0), 5);  // the pre-print line
    EXPECT_FALSE(p.Canvas()->PrinterOn());
    EXPECT_FALSE(p.Canvas()->PrintMonoChrome());
    EXPECT_TRUE(p.Canvas()->ShowRulers);
    EXPECT_EQ(Pane(p, kPreviewScalePane), scale);
    EXPECT_EQ(host.cursor(), platform::Cursor::kDefault);
    EXPECT_GT(Ink(*p.PicSurface, kRed), 10);  // the sheet is drawn again in colour

    // Black only: no red reaches the second page.
    printer.ClearPages();
    QueuePrintWindow("1", true);
    p.CommandBars.ExecuteCommand(kPreviewPrint);
    ASSERT_EQ(printer.PageCount(), 1);
    EXPECT_EQ(PageInk(printer, kRed), 0);
    EXPECT_GT(PageInk(printer, 0), 50);
    EXPECT_FALSE(p.Canvas()->PrintMonoChrome());

    // Cancelled: nothing printed.
    printer.ClearPages();
    p.CommandBars.ExecuteCommand(kPreviewPrint);
    EXPECT_EQ(printer.PageCount(), 0);
  });
}

// A printer failing in the middle of the print command left the hourglass, the canvas
// on the printer and the shared switches on.
TEST_F(PrintPreviewTest, PrinterFailureRestoresEverything) {
  Preview([&](fPrintPreview& p) {
    p.Canvas()->ShowRulers = true;
    QueuePrintWindow("1", true);
    printer.armed = true;
    p.CommandBars.ExecuteCommand(kPreviewPrint);
    printer.armed = false;
    EXPECT_EQ(host.calls("MessageBox").size(), 1u);
    EXPECT_FALSE(p.Canvas()->PrinterOn());
    EXPECT_FALSE(p.Canvas()->PrintMonoChrome());
    EXPECT_TRUE(p.Canvas()->ShowRulers);
    EXPECT_FALSE(printer.DocumentOpen());
    EXPECT_EQ(printer.PageCount(), 0);
    EXPECT_EQ(host.cursor(), platform::Cursor::kDefault);
    // The canvas is back on the sheet.
    p.PicSurface->Cls();
    p.Canvas()->Cls();
    p.Canvas()->Refresh();
    EXPECT_GT(Ink(*p.PicSurface, kRed), 10);
  });
}

TEST_F(PrintPreviewTest, EmptyDisplayListOpensWithoutFailing) {
  canvas_test::ResetCanvasState();
  source->BufferState("Stop");
  bool ran = false;
  Preview([&](fPrintPreview& p) {
    ran = true;
    EXPECT_EQ(Pane(p, kPreviewScalePane).substr(0, 8), "Scale 1:");
  });
  EXPECT_TRUE(ran);
}

TEST_F(PrintPreviewTest, ShowPrintPrintsTheItemsOnEveryPage) {
  dialog->AddPrePrintLine(1, 1, 10, 1);
  dialog->ShowPrint(source);  // cancelled: no document
  EXPECT_EQ(printer.EndDocCount(), 0);
  for (int i = 0; i < 2; ++i) {
    QueuePrintWindow("1", false);
    dialog->ShowPrint(source);
  }
  ASSERT_EQ(printer.PageCount(), 2);
  const int row = static_cast<int>(std::lround(240.0 / 1440 * 50));  // character row 1
  EXPECT_EQ(printer.PagePixel(1, 8, row), 0u);
  EXPECT_EQ(printer.PagePixel(2, 8, row), 0u);
  EXPECT_GT(PageInk(printer, kRed), 50);
  EXPECT_FALSE(source->PrinterOn());
}

// The kept page was laid over whatever drawing came next: a survey elsewhere got a
// white sheet and a white printed page. The page comes back only over a drawing it
// shows; elsewhere the sheet shows the drawing's extents, and the kept page is still
// there for a drawing of its place.
TEST_F(PrintPreviewTest, AKeptPageIsLaidOnlyOverADrawingItShows) {
  auto choose = [this](const char* scale, const char* x, const char* y) {
    host.QueueFormScript("fScale", [=](platform::Form& f) {
      auto& w = dynamic_cast<fScale&>(f);
      w.Text1[0].Text(scale);
      w.Text1[1].Text(x);
      w.Text1[2].Text(y);
      w.Command1.UserClick();
    });
  };
  Preview([&](fPrintPreview& p) {
    choose("500", "10", "-5");
    p.CommandBars.ExecuteCommand(kPreviewScale);
  });
  struct Case {
    double x0, y0;    // the next drawing's corner
    double page_x0;   // where its sheet starts, at most this far left of the corner
    bool kept;        // the 1:500 page again
  };
  const Case cases[] = {
      {1500000, 5000000, 20, false},  // far away: its extents
      {60, 40, 1e9, true},            // overlapping the kept page by over a quarter
      {95, 70, 20, false},            // meeting its corner only
      {0, 0, 1e9, true},              // the drawing it was kept for
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x0);
    ASSERT_NO_FATAL_FAILURE(CaptureDrawing(c.x0, c.y0));
    Preview([&](fPrintPreview& p) {
      double v[4];
      View(p, v);
      EXPECT_EQ(Pane(p, kPreviewScalePane) == "Scale 1:500 Origin: 10.000  -5.000", c.kept);
      if (!c.kept) {
        EXPECT_LE(v[0], c.x0);
        EXPECT_GE(v[0], c.x0 - c.page_x0);
        EXPECT_GE(v[2], c.x0 + 100);
      }
      EXPECT_GT(Ink(*p.PicSurface, kRed), 150);
    });
  }
  // A drawing whose box takes in the whole kept page, none of its lines on it: the
  // extents. Nothing captured to judge by: the kept page.
  source->BufferState("Stop");
  source = std::make_shared<Plandrix>();
  ASSERT_TRUE(canvas_test::InitWhiteCanvas(*source, box, 200, 150));
  double a0 = -200, a1 = -200, b0 = 310, b1 = 310;
  source->SetBoxWindow(a0, a1, b0, b1);
  source->SetViewPort();
  source->BufferState("StartCapture");
  source->dwLine(-200, -200, -190, -190, kRed);
  source->dwLine(300, 300, 310, 310, kRed);
  Preview([&](fPrintPreview& p) {
    EXPECT_NE(Pane(p, kPreviewScalePane), "Scale 1:500 Origin: 10.000  -5.000");
    double v[4];
    View(p, v);
    EXPECT_LE(v[0], -200);
    EXPECT_GE(v[2], 310);
  });
  source->BufferState("Stop");
  source->BufferState("StartCapture");
  Preview([&](fPrintPreview& p) {
    EXPECT_EQ(Pane(p, kPreviewScalePane), "Scale 1:500 Origin: 10.000  -5.000");
  });
  EXPECT_EQ(SharedPageScale().KeptOf(PageKind::kDrawing).Scale, 500);
}

// Print asks before a page on which none of the drawing lies; No prints nothing.
TEST_F(PrintPreviewTest, APageWithoutTheDrawingIsPrintedOnlyWhenTheUserSaysSo) {
  Preview([&](fPrintPreview& p) {
    host.QueueFormScript("fScale", [](platform::Form& f) {
      auto& w = dynamic_cast<fScale&>(f);
      w.Text1[1].Text("1000");
      w.Command1.UserClick();
    });
    p.CommandBars.ExecuteCommand(kPreviewScale);
    host.QueueMessageBox(platform::kMbResNo);
    p.CommandBars.ExecuteCommand(kPreviewPrint);
    EXPECT_EQ(printer.PageCount(), 0);
    ASSERT_EQ(host.calls("MessageBox").size(), 1u);
    EXPECT_EQ(host.calls("MessageBox")[0].args[0], "None of the drawing lies on this page. Print it anyway?");
    host.QueueMessageBox(platform::kMbResYes);
    QueuePrintWindow("1", false);
    p.CommandBars.ExecuteCommand(kPreviewPrint);
    EXPECT_EQ(printer.PageCount(), 1);
    EXPECT_EQ(PageInk(printer, kRed), 0);
    // Back on the drawing, Print asks nothing.
    printer.ClearPages();
    host.QueueFormScript("fScale", [](platform::Form& f) {
      auto& w = dynamic_cast<fScale&>(f);
      w.Text1[1].Text("0");
      w.Command1.UserClick();
    });
    p.CommandBars.ExecuteCommand(kPreviewScale);
    host.ClearCalls();
    QueuePrintWindow("1", false);
    p.CommandBars.ExecuteCommand(kPreviewPrint);
    EXPECT_EQ(printer.PageCount(), 1);
    EXPECT_TRUE(host.calls("MessageBox").empty());
  });
  EXPECT_EQ(host.PendingAnswers(), 0u);
}

// A section's drawing unit is 100 m of chainage across and 20 m of height up. Its sheet
// said "H 1:100" at any page scale: 1:1,094 measured on paper. The legend replayed on
// the sheet and on the page states the ground's scale there, the one the pane states
// and a ruler measures; on a screen it keeps the section's own.
TEST_F(PrintPreviewTest, ASectionsScalesAreTheGroundsOnTheSheetThePaneAndThePage) {
  constexpr std::int32_t kBlack = 0;
  auto capture = [this](const std::function<void(Plandrix&)>& legend) {
    if (source) source->BufferState("Stop");
    source = std::make_shared<Plandrix>();
    ASSERT_TRUE(canvas_test::InitWhiteCanvas(*source, box, 200, 150));
    double x0 = -0.1, y0 = -0.1, x1 = 0.6, y1 = 0.5;
    source->SetBoxWindow(x0, y0, x1, y1);
    source->SetViewPort();
    source->BufferState("StartCapture");
    source->dwLine(0, 0.1, 0.5, 0.1, kRed);  // 50 m of chainage
    source->dwLine(0.25, 0.1, 0.25, 0.4, kRed);  // 6 m of height
    legend(*source);
  };
  dialog->PreviewPage = PageKind::kSection;
  dialog->PreviewGroundX = 100;
  dialog->PreviewGroundY = 20;
  struct Shown {
    std::string pane;
    std::vector<gdi_pixels::Row> sheet, page;
  };
  auto show = [&](platform::PageOrientation orientation) {
    printer.Orientation(orientation);
    Shown shown;
    Preview([&](fPrintPreview& p) {
      shown.pane = Pane(p, kPreviewScalePane);
      shown.sheet = gdi_pixels::Of(*p.PicSurface);
      printer.ClearPages();
      QueuePrintWindow("1", false);
      p.CommandBars.ExecuteCommand(kPreviewPrint);
      shown.page = gdi_pixels::OfPage(printer);
    });
    return shown;
  };
  for (const auto orientation : {platform::PageOrientation::kPortrait, platform::PageOrientation::kLandscape}) {
    SCOPED_TRACE(static_cast<int>(orientation));
    ASSERT_NO_FATAL_FAILURE(capture([](Plandrix& c) {
      c.dwPrintGroundScale(" H ", 100, false, 100, 0, 0.35, 0.02, 0, kBlack);
      c.dwPrintGroundScale(" V ", 20, true, 20, 0, 0.3, 0.02, 0, kBlack);
    }));
    const Shown scaled = show(orientation);
    long h = 0, v = 0;
    ASSERT_EQ(std::sscanf(scaled.pane.c_str(), "Scale 1:%ld Vertical 1:%ld Origin:", &h, &v), 2) << scaled.pane;
    EXPECT_EQ(v, std::lround(h * 20.0 / 100));
    // A ruler on the printed page: 50 m across, 6 m up, at 50 dots per inch.
    int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
    for (int y = 0; y < printer.PageHeightPixels(); ++y) {
      for (int x = 0; x < printer.PageWidthPixels(); ++x) {
        if (printer.PagePixel(1, x, y) != static_cast<platform::gdi::COLORREF>(kRed)) continue;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
    const double mm = 25.4 / 50;
    EXPECT_NEAR(50000 / ((x1 - x0) * mm), h, 0.01 * h);
    EXPECT_NEAR(6000 / ((y1 - y0) * mm), v, 0.01 * v);
    // The same sheet as plain texts of the pane's scales; the page the same as plain
    // texts of its own, which the sheet's whole pixels may shift by one.
    bool page_matched = false;
    for (const long dh : {0L, -1L, 1L}) {
      for (const long dv : {0L, -1L, 1L}) {
        if (page_matched) break;
        ASSERT_NO_FATAL_FAILURE(capture([&](Plandrix& c) {
          c.dwPrint(" H 1:" + std::to_string(h + dh), 0, 0.35, 0.02, 0, kBlack);
          c.dwPrint(" V 1:" + std::to_string(v + dv), 0, 0.3, 0.02, 0, kBlack);
        }));
        const Shown plain = show(orientation);
        if (dh == 0 && dv == 0) {
          EXPECT_EQ(plain.pane, scaled.pane);
          EXPECT_TRUE(plain.sheet == scaled.sheet);
        }
        page_matched = plain.page == scaled.page;
      }
    }
    EXPECT_TRUE(page_matched);
    drawing::ResetSharedPageScale();
  }
  // A user's 1:250 for a section is the ground's: 1 m of chainage in 4 mm on paper. The
  // scale window gives the drawing's size in metres of ground.
  printer.Orientation(platform::PageOrientation::kLandscape);
  Preview([&](fPrintPreview& p) {
    host.QueueFormScript("fScale", [](platform::Form& f) {
      auto& w = dynamic_cast<fScale&>(f);
      w.Text1[0].Text("250");
      w.Command1.UserClick();
    });
    p.CommandBars.ExecuteCommand(kPreviewScale);
    const CornerBox& box = SharedPageScale().CaptureBox;
    EXPECT_NEAR(box.MaxCorner.X - box.MinCorner.X, 50, 1e-6);
    EXPECT_NEAR(box.MaxCorner.Y - box.MinCorner.Y, 6, 1e-6);
    EXPECT_EQ(Pane(p, kPreviewScalePane).substr(0, 26), "Scale 1:250 Vertical 1:50 ");
    printer.ClearPages();
    QueuePrintWindow("1", false);
    p.CommandBars.ExecuteCommand(kPreviewPrint);
    int x0 = 1 << 30, x1 = -1;
    for (int y = 0; y < printer.PageHeightPixels(); ++y) {
      for (int x = 0; x < printer.PageWidthPixels(); ++x) {
        if (printer.PagePixel(1, x, y) != static_cast<platform::gdi::COLORREF>(kRed)) continue;
        x0 = std::min(x0, x), x1 = std::max(x1, x);
      }
    }
    EXPECT_NEAR((x1 - x0) * 25.4 / 50, 200, 2);
  });

  // On a screen the section's own scales: what the drawing window shows.
  auto screen = [this](const std::function<void(Plandrix&)>& draw) {
    Plandrix c;
    EXPECT_TRUE(canvas_test::InitWhiteCanvas(c, box, 200, 150));
    double x0 = 0, y0 = 0, x1 = 0.5, y1 = 0.4;
    c.SetBoxWindow(x0, y0, x1, y1);
    c.SetViewPort();
    c.Cls();
    draw(c);
    c.Refresh();
    return gdi_pixels::Of(*box);
  };
  EXPECT_TRUE(screen([](Plandrix& c) { c.dwPrintGroundScale(" H ", 100, false, 100, 0, 0.35, 0.05, 0, kBlack); }) ==
              screen([](Plandrix& c) { c.dwPrint(" H 1:100", 0, 0.35, 0.05, 0, kBlack); }));
}

// Print kept the page the preview had laid out itself, and the other orientation laid
// it again from its corner: a section lost its ground line off the page. A page the
// user did not choose is laid afresh; a chosen scale on other paper is centred on the
// drawing; a page that cuts the drawing is said before printing.
TEST_F(PrintPreviewTest, OnlyAChosenPageIsKeptCentredOnOtherPaperAndACutIsSaid) {
  auto whole = [](fPrintPreview& p) {
    double v[4];
    View(p, v);
    EXPECT_LE(v[0], 0);
    EXPECT_LE(v[1], 0);
    EXPECT_GE(v[2], 100);
    EXPECT_GE(v[3], 75);
  };
  Preview([&](fPrintPreview& p) {
    QueuePrintWindow("1", false);
    p.CommandBars.ExecuteCommand(kPreviewPrint);
    EXPECT_EQ(printer.PageCount(), 1);
  });
  EXPECT_EQ(SharedPageScale().KeptOf(PageKind::kDrawing).Scale, 0);
  printer.Orientation(platform::PageOrientation::kLandscape);
  Preview(whole);

  // A scale typed with the origin left: the middle of the sheet stays.
  Preview([&](fPrintPreview& p) {
    double before[4], after[4];
    View(p, before);
    host.QueueFormScript("fScale", [](platform::Form& f) {
      auto& w = dynamic_cast<fScale&>(f);
      w.Text1[0].Text("700");
      w.Command1.UserClick();
    });
    p.CommandBars.ExecuteCommand(kPreviewScale);
    View(p, after);
    EXPECT_EQ(Pane(p, kPreviewScalePane).substr(0, 12), "Scale 1:700 ");
    EXPECT_NEAR((after[0] + after[2]) / 2, (before[0] + before[2]) / 2, 1e-6);
    EXPECT_NEAR((after[1] + after[3]) / 2, (before[1] + before[3]) / 2, 1e-6);
  });
  EXPECT_EQ(SharedPageScale().KeptOf(PageKind::kDrawing).Scale, 700);
  // Portrait again: the kept scale, centred on the drawing, which it holds whole.
  printer.Orientation(platform::PageOrientation::kPortrait);
  Preview([&](fPrintPreview& p) {
    EXPECT_EQ(Pane(p, kPreviewScalePane).substr(0, 12), "Scale 1:700 ");
    double v[4];
    View(p, v);
    EXPECT_NEAR((v[0] + v[2]) / 2, 50, 1e-6);
    EXPECT_NEAR((v[1] + v[3]) / 2, 37.5, 1e-6);
    whole(p);
    // A page that leaves part of the drawing off is said; No prints nothing.
    host.QueueFormScript("fScale", [](platform::Form& f) {
      auto& w = dynamic_cast<fScale&>(f);
      w.Text1[0].Text("300");
      w.Text1[1].Text("40");
      w.Command1.UserClick();
    });
    p.CommandBars.ExecuteCommand(kPreviewScale);
    printer.ClearPages();
    host.ClearCalls();
    host.QueueMessageBox(platform::kMbResNo);
    p.CommandBars.ExecuteCommand(kPreviewPrint);
    EXPECT_EQ(printer.PageCount(), 0);
    ASSERT_EQ(host.calls("MessageBox").size(), 1u);
    EXPECT_EQ(host.calls("MessageBox")[0].args[0], "Part of the drawing lies off this page. Print it anyway?");
    host.QueueMessageBox(platform::kMbResYes);
    QueuePrintWindow("1", false);
    p.CommandBars.ExecuteCommand(kPreviewPrint);
    EXPECT_EQ(printer.PageCount(), 1);
    EXPECT_GT(PageInk(printer, kRed), 50);
  });
  EXPECT_EQ(host.PendingAnswers(), 0u);
}

// A viewer on an 80 x 60 box showing one red triangle.
struct TriangleViewer {
  TriangleViewer() {
    viewer.Init(box);
    viewer.Resize();
    viewer.NewObject();
    viewer.AddTriangle(1, -1, -1, 0, 1, -1, 0, 0, 1, 0, kRed);
    viewer.RenderMode = 1;  // flat: the triangle is captured as a filled polygon
  }
  std::shared_ptr<platform::HeadlessPictureBox> box = std::make_shared<platform::HeadlessPictureBox>(80, 60);
  Daviv3I viewer;
};

TEST_F(PrintPreviewTest, ViewerPreviewShowsItsCapturedSceneAndRedrawsAfterwards) {
  TriangleViewer scene;
  Daviv3I& viewer = scene.viewer;
  const std::shared_ptr<platform::HeadlessPictureBox>& viewer_box = scene.box;
  bool shown = false;
  host.QueueFormScript("fPrintPreview", [&](platform::Form& f) {
    shown = true;
    auto& p = dynamic_cast<fPrintPreview&>(f);
    EXPECT_EQ(p.Caption(), "Anteprima di Stampa");
    EXPECT_LT(CaptureExtents().MinCorner.X, CaptureExtents().MaxCorner.X);
    EXPECT_GT(Ink(*p.PicSurface, kRed) + Ink(*p.PicSurface, 0), 20);
    p.CommandBars.ExecuteCommand(kPreviewFixedScale);
  });
  viewer.PrintPreview(viewer_box, "IT");
  EXPECT_TRUE(shown);
  // The picture's pixels are no scale: 1:1000 keeps no page for it, nor for a drawing.
  EXPECT_EQ(SharedPageScale().KeptOf(PageKind::kPicture).Scale, 0);
  EXPECT_EQ(SharedPageScale().KeptOf(PageKind::kDrawing).Scale, 0);
  EXPECT_EQ(viewer.BufferState, "Stop");
  int drawn = 0;  // drawn again on its own box, shaded
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) drawn += viewer_box->Pixel(x, y) != viewer_box->Pixel(0, 0);
  }
  EXPECT_GT(drawn, 20);
}

// The 3D picture's page read "Scale 1:7961" (its pixels taken for metres) and 1:1000
// pushed it off the sheet. It is fitted to the sheet after every control: the scale
// buttons are off, drags and the wheel leave it, the orientation and printing refit it;
// the drawing's scale in the shared state is left alone.
TEST_F(PrintPreviewTest, AViewerPictureStaysFittedToTheSheetWhateverTheUserDoes) {
  TriangleViewer scene;
  SharedPageScale().PageScale = 250;
  bool shown = false;
  host.QueueFormScript("fPrintPreview", [&](platform::Form& f) {
    shown = true;
    auto& p = dynamic_cast<fPrintPreview&>(f);
    std::int32_t keys = 0, rot = 1, x = 0, y = 0, hwnd = p.PicSurface->hWnd();
    const struct {
      const char* control;
      std::function<void()> run;
    } steps[] = {
        {"opened", [] {}},
        {"Scale", [&] { p.CommandBars.ExecuteCommand(kPreviewScale); }},
        {"1:1000", [&] { p.CommandBars.ExecuteCommand(kPreviewFixedScale); }},
        {"landscape", [&] { p.CommandBars.FindControl(kPreviewOrientation)->UserSelect(2); }},
        {"drag", [&] { p.Pic.MouseDown(1, 0, 50, 50); p.Pic.MouseMove(1, 0, 90, 70); }},
        {"right drag", [&] { p.Pic.MouseDown(2, 0, 50, 50); p.Pic.MouseMove(2, 0, 50, 20); p.Pic.MouseUp(2, 0, 50, 20); }},
        {"wheel", [&] { p.WheelCatcher1_MouseScroll(keys, rot, x, y, hwnd); }},
        {"portrait", [&] { p.CommandBars.FindControl(kPreviewOrientation)->UserSelect(1); }},
        {"print", [&] { QueuePrintWindow("1", false); p.CommandBars.ExecuteCommand(kPreviewPrint); }},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.control);
      step.run();
      EXPECT_EQ(Pane(p, kPreviewScalePane), "3D picture fitted to the page");
      double v[4];
      View(p, v);
      // The whole 80 x 60 picture on the sheet, filling it along one side.
      EXPECT_LE(v[0], 0);
      EXPECT_LE(v[1], 0);
      EXPECT_GE(v[2], 80);
      EXPECT_GE(v[3], 60);
      EXPECT_GT(std::max(80 / (v[2] - v[0]), 60 / (v[3] - v[1])), 0.9);
      const int sheet = p.PicSurface->PixelWidth() * p.PicSurface->PixelHeight();
      EXPECT_GT(sheet - Ink(*p.PicSurface, 0xFFFFFF), sheet / 200);
    }
    EXPECT_FALSE(p.CommandBars.FindControl(kPreviewScale)->Enabled());
    EXPECT_FALSE(p.CommandBars.FindControl(kPreviewFixedScale)->Enabled());
    EXPECT_FALSE(p.CommandBars.FindContextMenu(kPreviewPopupMenu)->controls.Item(1).Enabled());
    EXPECT_EQ(Pane(p, kPreviewPointerPane).rfind("mm.:  X: ", 0), 0u) << Pane(p, kPreviewPointerPane);
    EXPECT_EQ(printer.PageCount(), 1);
  });
  scene.viewer.PrintPreview(scene.box, "EN");
  EXPECT_TRUE(shown);
  EXPECT_EQ(SharedPageScale().PageScale, 250);
  EXPECT_EQ(SharedPageScale().KeptOf(PageKind::kPicture).Scale, 0);
  EXPECT_TRUE(host.calls("MessageBox").empty());
}

}  // namespace print_preview_test
}  // namespace mdv::drawing
