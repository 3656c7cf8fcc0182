// Printing the drawing on the headless printer and opening its print preview, on the
// scripted host.

#include "program/drawing_window/printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/variant.h"
#include "drawing/canvas/cdialog.h"
#include "drawing/canvas/print_preview.h"
#include "platform/command_bars.h"
#include "platform/host.h"
#include "program/drawing_window/export_dxf.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/tests/printing_fixture.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"

namespace mdv::drawing_window {
namespace {

using printing_testing::kBlue;
using printing_testing::kRed;
using printing_testing::kWhite;

class StampaTest : public printing_testing::PrintingFixture {
 protected:
  StampaTest() { PrintColourMode().clear(); }
  ~StampaTest() override {
    SetPrintDialog(nullptr);
    PrintColourMode().clear();
  }
  void AnswerDialog(std::string answer) {
    SetPrintDialog([this, answer] {
      ++dialogs;
      return answer;
    });
  }
  struct View {
    double v[4];
    bool operator==(const View& o) const {
      return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2] && v[3] == o.v[3];
    }
  };
  View CurrentView() const {
    View view{};
    doc->CAD->GetCurrentView(view.v[0], view.v[1], view.v[2], view.v[3]);
    return view;
  }
  // The canvas is back on the box: a fresh redraw reaches it, on the kept ground.
  void ExpectCanvasOnTheBox() {
    EXPECT_FALSE(doc->CAD->PrinterOn());
    EXPECT_FALSE(doc->CAD->PrintMonoChrome());
    EXPECT_EQ(doc->CAD->BackColor(), kBlue);
    box->BackColor(kWhite);
    box->Cls();
    StandInRedraw();
    EXPECT_GT(BoxInk(kRed), 0);
    EXPECT_GT(BoxInk(kBlue), 150 * 100);
    EXPECT_EQ(host.cursor(), platform::Cursor::kDefault);
  }
  int dialogs = 0;
};

TEST_F(StampaTest, OnlyAnOkFromThePrintDialogPrints) {
  struct Case {
    const char* answer;  // nullptr: no dialog installed yet
    int pages;
  };
  const Case cases[] = {{nullptr, 0}, {"CANCEL", 0}, {"", 0}, {"OKAY", 0},
                        {"OK", 1},     {"ok", 1},     {"Ok", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "(none)");
    printer.ClearPages();
    if (c.answer) {
      AnswerDialog(c.answer);
    } else {
      SetPrintDialog(nullptr);
    }
    EXPECT_EQ(ShowPrintDialog(), c.answer ? c.answer : "CANCEL");
    const View before = CurrentView();
    redraws = 0;
    Stampa(*doc);
    EXPECT_EQ(printer.PageCount(), c.pages);
    EXPECT_EQ(printer.DocumentOpen(), false);
    EXPECT_TRUE(CurrentView() == before);
    // A cancelled print leaves the drawing alone: no redraw, no pointer change.
    if (c.pages == 0) {
      EXPECT_EQ(redraws, 0);
      EXPECT_TRUE(host.calls("SetCursor").empty());
    }
    host.ClearCalls();
  }
}

TEST_F(StampaTest, ThePageHoldsTheExtentsAndTheBoxGetsItsViewBack) {
  AnswerDialog("OK");
  // A view zoomed into the lower-left quarter, which the page must not follow.
  double x0 = 0, y0 = 0, x1 = 50, y1 = 37.5;
  doc->CAD->SetView(x0, y0, x1, y1);
  doc->CAD->SetViewPort();
  const View before = CurrentView();
  Stampa(*doc);
  ASSERT_EQ(printer.PageCount(), 1);
  // The extents fill the page's width within its margins (10 mm at least: 10 pixels
  // at 25 dpi), keeping their shape: the frame's top and bottom are the only rows red
  // from side to side, 75/100 of its width apart, and the diagonal passes through the
  // frame's centre.
  const int w = printer.PageWidthPixels();
  const int h = printer.PageHeightPixels();
  const auto red = static_cast<platform::gdi::COLORREF>(kRed);
  int left = w, right = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (printer.PagePixel(1, x, y) != red) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  ASSERT_LT(left, right);
  EXPECT_GE(left, 10);
  EXPECT_GE(w - 1 - right, 9);
  EXPECT_GT(right - left, w * 2 / 3);  // at 25 dpi the labels take room too
  std::vector<int> full_rows;
  for (int y = 0; y < h; ++y) {
    int n = 0;
    for (int x = left; x <= right; ++x) n += printer.PagePixel(1, x, y) == red;
    if (n >= right - left - 1) full_rows.push_back(y);
  }
  ASSERT_EQ(full_rows.size(), 2u);
  EXPECT_GE(full_rows[0], 10);
  EXPECT_GE(h - 1 - full_rows[1], 10);
  EXPECT_NEAR(full_rows[1] - full_rows[0], (right - left) * 0.75, 2);
  const int cx = (left + right) / 2, cy = (full_rows[0] + full_rows[1]) / 2;
  int centre = 0;
  for (int x = cx - 2; x <= cx + 2; ++x) centre += printer.PagePixel(1, x, cy) == red;
  EXPECT_GT(centre, 0);
  EXPECT_EQ(PageInk(1, kBlue), 0);  // printed on white, not on the box's ground
  EXPECT_GT(PageInk(1, kWhite), w * h / 2);
  EXPECT_TRUE(CurrentView() == before);
  const auto calls = host.calls("SetCursor");
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(host.cursor(), platform::Cursor::kDefault);
  ExpectCanvasOnTheBox();
}

// Each side of the page keeps the room of what is drawn there and no more: a 10 mm
// paper margin, plus the widest y label and its gap and ticks on the left, the x labels
// and the legend's band and labels below, a label's overhang above and right. Extents
// wider than the page meet its left and right margins, taller ones its top and bottom;
// the other two keep at least theirs. Each margin's slip moved no test before.
TEST_F(StampaTest, TheExtentsMeetThePagesFourMargins) {
  AnswerDialog("OK");
  printer.SetPaper(210, 297, 100);
  const double paper = 10 / 25.4 * 100;
  const double per_screen_pixel = 100.0 / 96;  // a 100 dpi page, a 96 dpi screen
  const double text = 8 * per_screen_pixel;      // the scale's labels: 8 screen pixels
  const double legend = 20 * per_screen_pixel;
  const double top = paper + text, right = paper + text, bottom = paper + 8.5 * text + legend + text;
  struct Case {
    workspace::DrawingExtentsRecord extents;
    int widest;  // characters of the widest label, at no decimals
    bool wide;   // the width fits the page, else the height
  };
  const Case cases[] = {
      {{0, 0, 0, 100, 75, 10}, 3, true},
      {{0, 0, 0, 10, 100, 10}, 3, false},
      {{-1500, 0, 0, -1300, 50, 10}, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extents.xMin + c.extents.yMax);
    doc->DrawingExtents = c.extents;
    printer.ClearPages();
    Stampa(*doc);
    ASSERT_EQ(printer.PageCount(), 1);
    const int w = printer.PageWidthPixels(), h = printer.PageHeightPixels();
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (printer.PagePixel(1, x, y) != static_cast<platform::gdi::COLORREF>(kRed)) continue;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
    ASSERT_LT(x0, x1);
    const double left = paper + 0.7 * text * c.widest + 2 * text;
    if (c.wide) {
      EXPECT_NEAR(x0, left, 1.5);
      EXPECT_NEAR(w - 1 - x1, right, 1.5);
      EXPECT_GE(y0, top - 1);
      EXPECT_GE(h - 1 - y1, bottom - 1);
    } else {
      EXPECT_NEAR(y0, top, 1.5);
      EXPECT_NEAR(h - 1 - y1, bottom, 1.5);
      EXPECT_GE(x0, left - 1);
      EXPECT_GE(w - 1 - x1, right - 1);
    }
  }
}

TEST_F(StampaTest, MonoPrintsInBlackAndTheSwitchDoesNotOutliveThePage) {
  AnswerDialog("OK");
  struct Case {
    const char* mode;
    bool black;
  };
  const Case cases[] = {{"MONO", true}, {"", false}, {"mono", false}, {"MONO", true}};
  int page = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    PrintColourMode() = c.mode;
    Stampa(*doc);
    ++page;
    ASSERT_EQ(printer.PageCount(), page);
    EXPECT_EQ(PageInk(page, kRed) == 0, c.black);
    EXPECT_EQ(PageInk(page, 0) > 0, c.black);
    EXPECT_FALSE(doc->CAD->PrintMonoChrome());
    EXPECT_EQ(PrintColourMode(), c.mode);  // kept for the next print
  }
  // The box is drawn in colour again.
  ExpectCanvasOnTheBox();
  EXPECT_EQ(BoxInk(0), 0);
}

TEST_F(StampaTest, AFailedPageIsDiscardedAndTheCanvasComesBack) {
  AnswerDialog("OK");
  PrintColourMode() = "MONO";
  struct Case {
    const char* where;
    std::function<void()> arm;
    int error;
    int kills;  // documents discarded: one when the page was open
  };
  const Case cases[] = {
      {"printer", [this] { printer.armed = true; }, 482, 0},
      {"redraw",
       [this] {
         doc->OnRedraw = [this] {
           StandInRedraw();
           if (doc->CAD->PrinterOn()) throw base::Error(7, "Out of memory");
         };
       },
       7, 1},
  };
  const View before = CurrentView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    c.arm();
    const int kills = printer.KillDocCount();
    try {
      Stampa(*doc);
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), c.error);
    }
    printer.armed = false;
    doc->OnRedraw = [this] { StandInRedraw(); };
    EXPECT_EQ(printer.PageCount(), 0);
    EXPECT_FALSE(printer.DocumentOpen());
    EXPECT_EQ(printer.KillDocCount(), kills + c.kills);
    EXPECT_TRUE(CurrentView() == before);
    ExpectCanvasOnTheBox();
  }
}

TEST_F(StampaTest, TheWindowLayoutRunsWithTheCanvasBackOnTheBox) {
  AnswerDialog("OK");
  int layouts = 0;
  Stampa(*doc, [&] {
    ++layouts;
    EXPECT_FALSE(doc->CAD->PrinterOn());
    EXPECT_EQ(doc->CAD->ScaleWidth(), 200);
    EXPECT_EQ(doc->CAD->ScaleHeight(), 150);
  });
  EXPECT_EQ(layouts, 1);
  EXPECT_EQ(printer.PageCount(), 1);
}

class PreviewDrawingTest : public printing_testing::PrintingFixture {
 protected:
  // Opens the preview through the command; `script` runs while it shows.
  void Preview(const std::function<void(drawing::fPrintPreview&)>& script) {
    host.QueueFormScript("fPrintPreview", [script](platform::Form& f) {
      script(dynamic_cast<drawing::fPrintPreview&>(f));
    });
    PreviewDrawing(*doc);
  }
};

TEST_F(PreviewDrawingTest, TheRecordedDrawingShowsInTheLanguageOfTheSettings) {
  struct Case {
    const char* stored;  // nullptr: no setting
    const char* language;
    const char* caption;
  };
  const Case cases[] = {{nullptr, "", "Print Preview"},
                        {"it", "IT", "Anteprima di Stampa"},
                        {"Es", "ES", "Vista preliminar"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    if (c.stored) platform::Settings().Save(program::kAppKey, "Settings", "language", c.stored);
    bool shown = false;
    Preview([&](drawing::fPrintPreview& p) {
      shown = true;
      EXPECT_EQ(p.Language(), c.language);
      EXPECT_EQ(p.Caption(), c.caption);
      // The sheet replays what the redraw recorded.
      int red = 0;
      const auto& pic = *p.PicSurface;
      for (int y = 0; y < pic.PixelHeight(); ++y)
        for (int x = 0; x < pic.PixelWidth(); ++x)
          red += pic.Pixel(x, y) == static_cast<platform::gdi::COLORREF>(kRed);
      EXPECT_GT(red, 0);
      EXPECT_EQ(doc->CAD->BufferState(), "OPEN");
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(doc->CAD->BufferState(), "STOP");
  }
}

TEST_F(PreviewDrawingTest, RecordingStopsWhenTheRedrawFails) {
  doc->OnRedraw = [this] {
    StandInRedraw();
    throw std::runtime_error("redraw failed");
  };
  EXPECT_THROW(PreviewDrawing(*doc), std::runtime_error);
  EXPECT_EQ(doc->CAD->BufferState(), "STOP");
  // Nothing recorded lingers: a plain redraw afterwards draws once, on the box.
  doc->OnRedraw = [this] { StandInRedraw(); };
  doc->Redraw();
  EXPECT_GT(BoxInk(kRed), 0);
}

// The drawing window's own print commands on a scripted host with an empty settings
// store, the print dialog answered OK.
class PrintCommands : public ::testing::Test {
 protected:
  PrintCommands() {
    SetPrintDialog([] { return std::string("OK"); });
    SetCommandLine("");
  }
  ~PrintCommands() override {
    SetPrintDialog(nullptr);
    platform::SetPrinter(nullptr);
    program::ResetLayers();
    drawing::CanvasShared() = drawing::CanvasSharedState{};
  }
  // The printer the commands print on until the test ends.
  platform::HeadlessPrinter& UsePrinter(double width_mm, double height_mm, int dpi) {
    used_printer = std::make_unique<platform::HeadlessPrinter>(width_mm, height_mm, dpi);
    platform::SetPrinter(used_printer.get());
    return *used_printer;
  }
  printing_testing::ScratchDir dir;
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host{dir.path()};
  platform::ScopedHost scoped{host};
  std::unique_ptr<platform::HeadlessPrinter> used_printer;
};

// A page fitted to the extents lost the scale's labels over its left edge. The real
// redraw's scale and legend are printed whole: nothing within 10 mm of an edge (20
// pixels at 50 dpi), and the labels left of the scale's vertical line are there.
TEST_F(PrintCommands, ThePageKeepsAMarginThatHoldsTheScalesLabels) {
  platform::HeadlessPrinter& printer = UsePrinter(210, 297, 50);
  {
    GrafWindow g;
    g.Load();
    g.DoAction("ID_Stampa");
    ASSERT_EQ(printer.PageCount(), 1);
    const int w = printer.PageWidthPixels(), h = printer.PageHeightPixels();
    const auto white = static_cast<platform::gdi::COLORREF>(printing_testing::kWhite);
    const auto scale = static_cast<platform::gdi::COLORREF>(0x808080);
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    std::vector<int> scale_in_column(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto c = printer.PagePixel(1, x, y);
        if (c == white) continue;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        scale_in_column[static_cast<std::size_t>(x)] += c == scale;
      }
    }
    ASSERT_LT(x0, x1);
    EXPECT_GE(x0, 20);
    EXPECT_GE(y0, 20);
    EXPECT_GE(w - 1 - x1, 19);
    EXPECT_GE(h - 1 - y1, 19);
    // The scale's vertical line: the left half's column with the most of its colour.
    const auto axis = static_cast<int>(
        std::max_element(scale_in_column.begin(), scale_in_column.begin() + w / 2) - scale_in_column.begin());
    int labels = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < axis - 2; ++x) labels += printer.PagePixel(1, x, y) != white;
    EXPECT_GT(labels, 20);
  }
}

// The scale's labels and the legend were sized in printer pixels: 0.5 mm high at 300
// dpi, in margins kept for them. On paper they are as large as on screen (8 pixels,
// 2.1 mm type), whatever the printer's resolution, and the y labels keep their distance
// from the scale's line (at 600 dpi they had run into it).
TEST_F(PrintCommands, LabelsAndLegendAreAsLargeOnPaperAsOnScreen) {
  struct Page {
    double labels = 0, legend = 0;  // mm: the tallest y label, the legend's labels
    double gap = 0;                 // mm from the y labels to the scale's line
  };
  // `drawn`: the window was drawn before; a first print draws the legend in the stroke
  // font, whose glyphs took as many printer pixels as the size had points.
  const auto print = [this](double width_mm, double height_mm, int dpi, bool drawn = true) {
    platform::HeadlessPrinter printer(width_mm, height_mm, dpi);
    platform::SetPrinter(&printer);
    GrafWindow g;
    g.Load();
    if (drawn) g.doc().Redraw();  // the scale's font is set for the legend too
    g.DoAction("ID_Stampa");
    platform::SetPrinter(nullptr);
    EXPECT_EQ(printer.PageCount(), 1);
    // The page as its 24-bit bitmap file holds it, rows from the bottom.
    const std::string file = dir.File("page.bmp");
    printer.SavePageBmp(1, file);
    std::ifstream in(file, std::ios::binary);
    const std::string bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int w = printer.PageWidthPixels(), h = printer.PageHeightPixels();
    std::uint32_t bits = 0;
    std::memcpy(&bits, bmp.data() + 10, 4);
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
    const auto inked = [&](int x, int y) {
      const auto* p = reinterpret_cast<const unsigned char*>(bmp.data()) + bits +
                      static_cast<std::size_t>(h - 1 - y) * stride + static_cast<std::size_t>(x) * 3;
      return (p[0] & p[1] & p[2]) != 0xFF;  // not white
    };
    const double mm = 25.4 / dpi;
    std::vector<int> column(static_cast<std::size_t>(w));
    std::vector<bool> left(static_cast<std::size_t>(h)), row(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (inked(x, y)) ++column[static_cast<std::size_t>(x)], row[static_cast<std::size_t>(y)] = true;
    // The y labels lie left of the scale's line, the column with the most ink, beyond
    // its ticks (2 screen pixels, under 1 mm).
    const int axis = static_cast<int>(std::max_element(column.begin(), column.begin() + w / 2) - column.begin());
    const int beyond = axis - static_cast<int>(1 / mm);
    int edge = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < beyond; ++x)
        if (inked(x, y)) left[static_cast<std::size_t>(y)] = true, edge = std::max(edge, x);
    // The height of the tallest run of inked rows; of the last run for the legend,
    // whose labels are the lowest ink on the page.
    const auto runs = [](const std::vector<bool>& ink, bool last) {
      int run = 0, most = 0, lowest = 0;
      for (const bool b : ink) {
        run = b ? run + 1 : 0;
        most = std::max(most, run);
        if (run > 0) lowest = run;
      }
      return last ? lowest : most;
    };
    return Page{runs(left, false) * mm, runs(row, true) * mm, (axis - edge) * mm};
  };
  const Page a4 = print(210, 297, 300), coarse = print(105, 148, 100), fine = print(105, 148, 600);
  EXPECT_GE(a4.labels, 1.4);  // digits of 2.1 mm type
  EXPECT_GE(a4.legend, 1.4);
  EXPECT_GE(print(210, 297, 300, false).legend, 1.4);
  EXPECT_GE(a4.gap, 2);
  for (const Page& p : {coarse, fine}) {
    EXPECT_NEAR(p.labels, a4.labels, 0.3);
    EXPECT_NEAR(p.legend, a4.legend, 0.3);
    EXPECT_NEAR(p.gap, a4.gap, 0.5);
  }
}

// Extents that fill the page's width met the viewport's left edge, where the canvas
// clips: the left scale was printed without its ticks (and stroke-font labels) while the
// bottom one kept them. Square extents on a portrait page, with either kind of font: the
// ticks stand left of the scale's line, one per step (20 over 200), and the labels beyond.
TEST_F(PrintCommands, TheLeftScaleKeepsItsTicksAndLabelsWhenTheExtentsFillTheWidth) {
  for (const char* font : {"Arial", "*VECT"}) {
    SCOPED_TRACE(font);
    platform::HeadlessPrinter printer(210, 297, 300);
    platform::SetPrinter(&printer);
    {
      GrafWindow g;
      g.Load();
      g.doc().Panel().Value("ScalaFont", base::Variant(std::string(font)));
      g.doc().Redraw();
      g.DoAction("ID_Stampa");
    }
    platform::SetPrinter(nullptr);
    ASSERT_EQ(printer.PageCount(), 1);
    const int w = printer.PageWidthPixels(), h = printer.PageHeightPixels();
    const auto white = static_cast<platform::gdi::COLORREF>(printing_testing::kWhite);
    const auto inked = [&](int x, int y) { return printer.PagePixel(1, x, y) != white; };
    std::vector<int> column(static_cast<std::size_t>(w / 2));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w / 2; ++x) column[static_cast<std::size_t>(x)] += inked(x, y);
    const int axis = static_cast<int>(std::max_element(column.begin(), column.end()) - column.begin());
    // Runs of inked rows in a column: the ticks (2 screen pixels, 6 at 300 dpi) in one
    // 3 pixels left of the line; the labels' rows anywhere further left than a tick.
    int ticks = 0, labels = 0;
    bool in_tick = false, in_label = false;
    for (int y = 0; y < h; ++y) {
      const bool tick = inked(axis - 3, y);
      bool label = false;
      for (int x = 0; x < axis - 8 && !label; ++x) label = inked(x, y);
      ticks += tick && !in_tick;
      labels += label && !in_label;
      in_tick = tick, in_label = label;
    }
    EXPECT_EQ(ticks, 11);
    EXPECT_GE(labels, 3);
  }
}

// The drawing window's command table reaches printing, the preview and the export, by
// id and by action string.
TEST_F(PrintCommands, TheWindowsRowsReachPrintingThePreviewAndTheExport) {
  platform::HeadlessPrinter& printer = UsePrinter(210, 297, 25);
  {
    GrafWindow g;
    g.Load();
    platform::CommandBars bars;
    auto execute = [&](int id) {
      platform::CommandControl control(bars, platform::CommandType::kButton, id);
      g.Doaction_Execute(control);
    };
    int dialogs = 0;
    SetPrintDialog([&] {
      ++dialogs;
      return std::string("OK");
    });
    execute(1110);
    g.DoAction("id_stampa");
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(printer.PageCount(), 2);
    EXPECT_FALSE(g.doc().CAD->PrinterOn());

    int previews = 0;
    host.QueueFormScript("fPrintPreview", [&](platform::Form&) { ++previews; });
    execute(1080);
    host.QueueFormScript("fPrintPreview", [&](platform::Form&) { ++previews; });
    g.DoAction("ID_ANTEPRIMADISTAMPA");
    EXPECT_EQ(previews, 2);
    EXPECT_EQ(g.doc().CAD->BufferState(), "STOP");

    const std::string file = dir.File("window.dxf");
    host.QueueFileDialog({true, file, 1});
    execute(1047);
    EXPECT_TRUE(std::filesystem::exists(file));
  }
}

}  // namespace
}  // namespace mdv::drawing_window
