// Printing as a user does it, in one program session: surveys at the origin and at
// national-grid coordinates triangulated and contoured through the commands, printed
// through File > Print and through the print preview (after other previews, the 3D
// view's among them), each page read back as pixels from the PDF the printer writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/tests/pdf_raster.h"
#include "base/variant.h"
#include "drawing/canvas/page_scale.h"
#include "drawing/canvas/print_dialogs.h"
#include "drawing/canvas/print_preview.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"
#include "platform/printer.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/install.h"
#include "program/commands/print_dialog.h"
#include "program/commands/tests/command_env.h"
#include "program/drawing_window/preview3d.h"
#include "program/services/install_folder.h"
#include "program/workspace/mesh.h"
#include "terrain/model/point_list.h"

namespace mdv::commands {
namespace print_road_test {

// The PDF entry, on a printer of the test's own at 50 dots per inch.
class PdfPrinter : public platform::PrinterProvider {
 public:
  explicit PdfPrinter(int dpi = 50) : printer(210, 297, dpi) {
    platform::SetPrinterProvider(this);
    platform::SelectPrinter(platform::kPdfPrinterName);
  }
  ~PdfPrinter() override {
    platform::SetPrinter(nullptr);
    platform::SetPrinterProvider(nullptr);
  }
  std::vector<platform::PrinterInfo> InstalledPrinters() override { return {}; }
  platform::HostPrinter& Open(const platform::PrinterInfo&) override { return printer; }
  platform::HeadlessPrinter printer;
};

constexpr double kGridE = 1512000, kGridN = 5034000;     // a national-grid origin
constexpr double kOtherE = 2603150, kOtherN = 1201480;  // another one

// A survey 80 x 60 m at (e, n): a jittered 4 m lattice on a hill, triangulated, its
// contours every metre, in a program window of its own.
struct Site {
  explicit Site(double e, double n) {
    std::ostringstream survey;
    survey.precision(17);
    std::uint32_t seed = 777;
    auto jitter = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<double>((seed >> 8) % 65) / 64 - 0.5;
    };
    for (int j = 0; j <= 15; ++j) {
      for (int i = 0; i <= 20; ++i) {
        const double x = 4 * i + jitter(), y = 4 * j + jitter();
        survey << e + x << ";" << n + y << ";" << 100 + 6 * std::exp(-((x - 40) * (x - 40) + (y - 30) * (y - 30)) / 400) << "\n";
      }
    }
    const std::string file = env.dir.File("survey.txt");
    base::WriteFileAtomic(file, std::string_view(survey.str()));
    test::MapTextImport(*env.graf, file);
    env.graf->RunSeam("Graf.ImportaFromASCII");
    env.graf->DoAction("ID_Triangolazione");
    env.doc().Panel().Value("lvlstepz", base::Variant("1"));
    env.doc().Panel().Value("lvlstart", base::Variant(false));
    env.graf->DoAction("ID_CurvediLivello");
    e_ = e;
    n_ = n;
  }

  // File > Print preview, `script` run on the sheet while it shows.
  void Preview(const std::function<void(drawing::fPrintPreview&)>& script) {
    bool shown = false;
    env.host.QueueFormScript("fPrintPreview", [&](platform::Form& f) {
      shown = true;
      script(dynamic_cast<drawing::fPrintPreview&>(f));
    });
    env.graf->DoAction("ID_Anteprimadistampa");
    EXPECT_TRUE(shown);
  }
  // The preview's Print, the print window confirmed.
  void PrintFrom(drawing::fPrintPreview& p) {
    env.host.QueueFormScript("fPrint", [](platform::Form& f) {
      dynamic_cast<drawing::fPrint&>(f).Command3.UserClick();
    });
    p.CommandBars.ExecuteCommand(drawing::kPreviewPrint);
  }
  // File > Print, the program's print dialog confirmed.
  void Print() {
    env.host.QueueFormScript("fPrint", [](platform::Form& f) {
      dynamic_cast<commands::fPrint&>(f).Command1.UserClick();
    });
    env.graf->DoAction("ID_Stampa");
  }
  // File > Print 3D view's preview, `script` run on its sheet.
  void Preview3D(const std::function<void(drawing::fPrintPreview&)>& script) {
    env.graf->P3D.Surface(box3d.get());
    env.graf->preview3d().BoxReady();
    env.graf->P3D.Visible(true);
    env.graf->RunSeam("Send3D");
    bool shown = false;
    env.host.QueueFormScript("fPrintPreview", [&](platform::Form& f) {
      shown = true;
      script(dynamic_cast<drawing::fPrintPreview&>(f));
    });
    env.graf->DoAction("ID_Stampa3D");
    EXPECT_TRUE(shown);
  }
  // A line across the survey cut as a section, which the window then shows.
  void Section(double x0 = 2, double y0 = 5, double x1 = 78, double y1 = 55) {
    auto line = std::make_shared<terrain::PointList>();
    line->Model = terrain::tdPolyline;
    line->AddVertex(e_ + x0, n_ + y0, 0);
    line->AddVertex(e_ + x1, n_ + y1, 0);
    env.doc().DrawingObjects.emplace_back(line);
    env.graf->CurrentSelection = {"lin", "obj", static_cast<std::int32_t>(env.doc().DrawingObjects.size()), -1};
    env.graf->DoAction("ID_Sezione");
    ASSERT_TRUE(env.doc().ActiveMesh->IsSection());
    ASSERT_TRUE(env.doc().SectionMode);
  }

  test::CommandEnv env{InstallCommands};
  std::shared_ptr<platform::HeadlessPictureBox> box3d = std::make_shared<platform::HeadlessPictureBox>(200, 150);

 private:
  double e_ = 0, n_ = 0;
};

class PrintRoad : public ::testing::Test {
 protected:
  PrintRoad() { drawing::ResetSharedPageScale(); }
  ~PrintRoad() override { drawing::ResetSharedPageScale(); }
  void SetUp() override {
    if (!test::HavePdfToPpm()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  }
  // The last printed page, through the PDF the printer writes.
  test::PageInk LastPage() {
    const int n = pdf.printer.PageCount();
    EXPECT_GT(n, 0);
    if (n == 0) return {};
    const std::string file = dir.File("pages.pdf");
    pdf.printer.SavePagesPdf(file);
    const std::optional<test::PdfRaster> page = test::ReadPdfPage(file, n, 50, dir.File("page"));
    EXPECT_TRUE(page.has_value());
    return page ? test::InkOf(*page) : test::PageInk{};
  }
  // A page that shows its drawing: ink across half its width or height at least (a
  // white page has none, a drawing laid elsewhere a corner).
  static void ExpectDrawing(const test::PageInk& ink) {
    EXPECT_GT(ink.share, 0.004);
    EXPECT_GT(std::max(ink.across, ink.down), 0.45);
    EXPECT_GT(std::min(ink.across, ink.down), 0.2);
  }

  test::ScratchDir dir;
  PdfPrinter pdf;
};

// A preview kept its page for the rest of the session: a survey elsewhere was laid out
// on it and printed as a white page, its status "Scale 1:1500 Origin: -7.500 -127.900".
// Each page now shows its drawing, portrait and landscape, whatever came before.
TEST_F(PrintRoad, APlanPreviewedAfterOtherPreviewsPrintsItsDrawing) {
  struct History {
    const char* name;
    std::function<void()> run;
    double e, n;  // where the plan printed next lies
  };
  const History histories[] = {
      {"a preview printed at the origin",
       [] {
         Site s(0, 0);
         s.Preview([&](drawing::fPrintPreview& p) { s.PrintFrom(p); });
       },
       kGridE, kGridN},
      {"1:1000 at the origin",
       [] {
         Site s(0, 0);
         s.Preview([](drawing::fPrintPreview& p) { p.CommandBars.ExecuteCommand(drawing::kPreviewFixedScale); });
       },
       kGridE, kGridN},
      {"a drag at another national-grid origin",
       [] {
         Site s(kOtherE, kOtherN);
         s.Preview([](drawing::fPrintPreview& p) {
           p.Pic_MouseDown(1, 0, 100, 100);
           p.Pic_MouseMove(1, 0, 140, 160);
         });
       },
       kGridE, kGridN},
      {"Print 3D view at the origin",
       [] {
         Site s(0, 0);
         s.Preview3D([&](drawing::fPrintPreview& p) {
           p.CommandBars.ExecuteCommand(drawing::kPreviewFixedScale);
           s.PrintFrom(p);
         });
       },
       0, 0},
      {"Print 3D view at the origin, then a national grid",
       [] {
         Site s(0, 0);
         s.Preview3D([&](drawing::fPrintPreview& p) { s.PrintFrom(p); });
       },
       kGridE, kGridN},
  };
  for (const auto orientation : {platform::PageOrientation::kPortrait, platform::PageOrientation::kLandscape}) {
    pdf.printer.Orientation(orientation);
    for (const History& h : histories) {
      SCOPED_TRACE(std::string(h.name) + (orientation == platform::PageOrientation::kPortrait ? ", portrait" : ", landscape"));
      drawing::ResetSharedPageScale();
      h.run();
      Site plan(h.e, h.n);
      std::string status;
      plan.Preview([&](drawing::fPrintPreview& p) {
        status = p.CommandBars.FindPane(drawing::kPreviewScalePane)->Text();
        plan.PrintFrom(p);
      });
      EXPECT_TRUE(plan.env.host.calls("MessageBox").empty()) << status;
      ExpectDrawing(LastPage());
    }
  }
}

// File > Print 3D view opened its preview in Italian whatever the program's language:
// it speaks the language of the settings, as the plan's preview does.
TEST_F(PrintRoad, ThePrint3DViewPreviewSpeaksTheProgramsLanguage) {
  struct Case {
    const char* stored;  // nullptr: none stored
    const char* title;
    const char* orientation;
    const char* portrait;
    const char* exit;
  };
  const Case cases[] = {{nullptr, "Print Preview", "Orientation", "Portrait", "Exit"},
                        {"EN", "Print Preview", "Orientation", "Portrait", "Exit"},
                        {"it", "Anteprima di Stampa", "Orientamento", "Verticale", "Esci"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    Site s(0, 0);
    if (c.stored) platform::Settings().Save(program::kAppKey, "Settings", "language", c.stored);
    s.Preview3D([&](drawing::fPrintPreview& p) {
      EXPECT_EQ(p.Caption(), c.title);
      EXPECT_EQ(p.CommandBars.FindControl(drawing::kPreviewOrientationLabel)->Caption(), c.orientation);
      EXPECT_EQ(p.CommandBars.FindControl(drawing::kPreviewOrientation)->List(1), c.portrait);
      EXPECT_EQ(p.CommandBars.FindControl(drawing::kPreviewExit)->Caption(), c.exit);
    });
  }
}

// Print 3D view's status read "Scale 1:7961 Origin: -39.800 -789.358", the picture's
// pixels taken for metres, and 1:1000 printed a page without the picture. The page
// holds the picture fitted to it, in either orientation, whatever the buttons.
TEST_F(PrintRoad, Print3DViewPrintsThePictureFittedToThePage) {
  Site site(kGridE, kGridN);
  for (const auto orientation : {platform::PageOrientation::kPortrait, platform::PageOrientation::kLandscape}) {
    SCOPED_TRACE(orientation == platform::PageOrientation::kPortrait ? "portrait" : "landscape");
    pdf.printer.Orientation(orientation);
    site.Preview3D([&](drawing::fPrintPreview& p) {
      p.CommandBars.ExecuteCommand(drawing::kPreviewFixedScale);
      p.CommandBars.ExecuteCommand(drawing::kPreviewScale);
      EXPECT_EQ(p.CommandBars.FindPane(drawing::kPreviewScalePane)->Text(), "3D picture fitted to the page");
      site.PrintFrom(p);
    });
    // The terrain seen from aside is low and wide: the picture spans the page one way.
    const test::PageInk ink = LastPage();
    EXPECT_GT(ink.share, 0.004);
    EXPECT_GT(std::max(ink.across, ink.down), 0.45);
  }
  EXPECT_TRUE(site.env.host.calls("MessageBox").empty());
}

// The kept page is for the same drawing printed again: it comes back at the scale and
// origin the user chose, and prints the drawing.
TEST_F(PrintRoad, TheSameDrawingPrintedTwiceKeepsTheChosenScale) {
  Site plan(kGridE, kGridN);
  std::string chosen;
  plan.Preview([&](drawing::fPrintPreview& p) {
    plan.env.host.QueueFormScript("fScale", [](platform::Form& f) {
      auto& w = dynamic_cast<drawing::fScale&>(f);
      w.Text1[0].Text("600");  // room for the scale's labels: no question
      w.Command1.UserClick();
    });
    p.CommandBars.ExecuteCommand(drawing::kPreviewScale);
    chosen = p.CommandBars.FindPane(drawing::kPreviewScalePane)->Text();
    plan.PrintFrom(p);
  });
  ASSERT_EQ(chosen.rfind("Scale 1:600 Origin: 1511", 0), 0u) << chosen;
  const test::PageInk first = LastPage();
  ExpectDrawing(first);
  plan.Preview([&](drawing::fPrintPreview& p) {
    EXPECT_EQ(p.CommandBars.FindPane(drawing::kPreviewScalePane)->Text(), chosen);
    plan.PrintFrom(p);
  });
  const test::PageInk second = LastPage();
  EXPECT_NEAR(second.share, first.share, 1e-9);
  EXPECT_NEAR(second.across, first.across, 1e-9);
  EXPECT_EQ(pdf.printer.PageCount(), 2);
  EXPECT_TRUE(plan.env.host.calls("MessageBox").empty()) << plan.env.host.CallLog();
}

// File > Print fitted the page to the plan's extents while a section is drawn in
// chainage and height: the PDF of a section was a white page. It now holds the section
// as the preview shows it, at either orientation; and the preview says where the relief
// is raised.
TEST_F(PrintRoad, FilePrintOfASectionGivesTheDrawingThePreviewShows) {
  Site site(kGridE, kGridN);
  ASSERT_NO_FATAL_FAILURE(site.Section());
  for (const auto orientation : {platform::PageOrientation::kPortrait, platform::PageOrientation::kLandscape}) {
    SCOPED_TRACE(orientation == platform::PageOrientation::kPortrait ? "portrait" : "landscape");
    pdf.printer.Orientation(orientation);
    drawing::ResetSharedPageScale();
    site.Print();
    const test::PageInk printed = LastPage();
    ExpectDrawing(printed);
    std::string note;
    site.Preview([&](drawing::fPrintPreview& p) {
      note = p.CommandBars.FindPane(0)->Text();
      site.PrintFrom(p);
    });
    const test::PageInk previewed = LastPage();
    ExpectDrawing(previewed);
    // The same drawing: its ink's box has the same shape on both pages.
    EXPECT_NEAR(printed.across / printed.down, previewed.across / previewed.down,
                0.2 * previewed.across / previewed.down);
    EXPECT_EQ(note.rfind("14265-", 0), 0u) << note;
  }
  // The plan's File > Print is as before.
  site.env.doc().ActivateMesh(site.env.doc().MeshCollection.front()->Name, false);
  ASSERT_FALSE(site.env.doc().SectionMode);
  site.Print();
  ExpectDrawing(LastPage());
}

// Print 3D view of an empty project printed a white page unasked. It asks, as a page
// without the drawing does, and No prints nothing.
TEST_F(PrintRoad, AnEmptyProjectsPictureIsAskedAbout) {
  test::CommandEnv env{InstallCommands};
  auto box = std::make_shared<platform::HeadlessPictureBox>(200, 150);
  env.graf->P3D.Surface(box.get());
  env.graf->preview3d().BoxReady();
  env.graf->P3D.Visible(true);
  env.graf->RunSeam("Send3D");
  {
    const char* action = "ID_Stampa3D";
    env.host.ClearCalls();
    bool shown = false;
    env.host.QueueFormScript("fPrintPreview", [&](platform::Form& f) {
      shown = true;
      env.host.QueueMessageBox(platform::kMbResNo);
      dynamic_cast<drawing::fPrintPreview&>(f).CommandBars.ExecuteCommand(drawing::kPreviewPrint);
    });
    env.graf->DoAction(action);
    EXPECT_TRUE(shown);
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u) << env.host.CallLog();
    EXPECT_EQ(boxes[0].args[0], "None of the drawing lies on this page. Print it anyway?");
    EXPECT_EQ(pdf.printer.PageCount(), 0);
  }
}

// Texts that reach the printer's page, as the GDI hands them.
class PageTexts : public platform::gdi::Recorder {
 public:
  explicit PageTexts(platform::gdi::HDC dc) : dc_(dc) { platform::gdi::SetRecorder(dc_, this); }
  ~PageTexts() override { platform::gdi::SetRecorder(dc_, nullptr); }
  // The number after `marker` in the last text holding it; 0 when none does.
  long After(const std::string& marker) const {
    long n = 0;
    for (const std::string& t : texts) {
      const std::size_t at = t.find(marker);
      if (at != std::string::npos) n = std::atol(t.c_str() + at + marker.size());
    }
    return n;
  }
  std::vector<std::string> texts;

  void TextOut(int, int, std::string_view text) override { texts.emplace_back(text); }
  void TextLine(int, int, std::u32string_view text, const platform::gdi::RECT*) override {
    std::string ascii;
    for (const char32_t c : text) ascii += c < 128 ? static_cast<char>(c) : '?';
    texts.push_back(ascii);
  }
  void MoveTo(int, int) override {}
  void LineTo(int, int) override {}
  void Polyline(const platform::gdi::POINT*, int) override {}
  void PolyBezier(const platform::gdi::POINT*, int) override {}
  void Polygon(const platform::gdi::POINT*, int) override {}
  void Rectangle(int, int, int, int) override {}
  void FillRect(const platform::gdi::RECT&, platform::gdi::HBRUSH) override {}
  void SetPixel(int, int, platform::gdi::COLORREF) override {}
  void SelectObject(platform::gdi::HGDIOBJ) override {}
  void SetBkColor(platform::gdi::COLORREF) override {}
  void SetBkMode(int) override {}
  void SetTextColor(platform::gdi::COLORREF) override {}
  void SetTextAlign(std::uint32_t) override {}
  void SetROP2(int) override {}
  void SetPolyFillMode(int) override {}

 private:
  platform::gdi::HDC dc_;
};

// What a ruler gives on the last printed page: the horizontal scale from the first and
// last dotted verticals (the section's ends), the vertical one from the tallest (its
// highest point over the reference), and whether the ground line lies clear of the
// page's edges.
struct Ruler {
  double h = 0, v = 0;
  bool ground_whole = false;
};

Ruler Measure(const platform::HeadlessPrinter& pr, const workspace::ViewSez& sec, int dpi) {
  const int page = pr.PageCount();
  const int w = pr.PageWidthPixels(), h = pr.PageHeightPixels();
  const auto vert = static_cast<platform::gdi::COLORREF>(sec.ColorVert);
  const auto slope = static_cast<platform::gdi::COLORREF>(sec.ColorSlope);
  std::vector<int> top(static_cast<std::size_t>(w), h), bottom(static_cast<std::size_t>(w), -1);
  int gx0 = w, gx1 = -1, gy0 = h, gy1 = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const platform::gdi::COLORREF c = pr.PagePixel(page, x, y);
      const auto k = static_cast<std::size_t>(x);
      if (c == vert) top[k] = std::min(top[k], y), bottom[k] = std::max(bottom[k], y);
      if (c == slope) gx0 = std::min(gx0, x), gx1 = std::max(gx1, x), gy0 = std::min(gy0, y), gy1 = std::max(gy1, y);
    }
  }
  int first = -1, last = -1, tallest = 0;
  for (int x = 0; x < w; ++x) {
    if (bottom[static_cast<std::size_t>(x)] < 0) continue;
    if (first < 0) first = x;
    last = x;
    tallest = std::max(tallest, bottom[static_cast<std::size_t>(x)] - top[static_cast<std::size_t>(x)]);
  }
  int pen = 0;  // the verticals' width in pixels
  while (first >= 0 && first + pen < w && bottom[static_cast<std::size_t>(first + pen)] >= 0) ++pen;
  double chainage = 0, zmax = -1e300;
  for (const workspace::ViewSez::Vertex& v : sec.Vertices) chainage += v.DistPlan, zmax = std::max(zmax, v.Z);
  const double mm = 25.4 / dpi;
  Ruler r;
  if (first < 0 || last - first - (pen - 1) <= 0 || tallest <= 0) return r;
  r.h = chainage * 1000 / ((last - first - (pen - 1)) * mm);
  r.v = (zmax - sec.BaseQ * sec.ScaY) * 1000 / (tallest * mm);
  r.ground_whole = gx1 >= 0 && gx0 > 0 && gy0 > 0 && gx1 < w - 1 && gy1 < h - 1;
  return r;
}

// A section sheet said "Scale H 1:100 / V 1:20" whatever the page: a ruler gave 1:1,094
// and more. Two sections of a site at the origin and at a national grid, printed
// through the preview portrait, landscape and portrait again (each page after the
// other, as a user goes), and through File > Print on A4 and A3: each page states the
// scales a ruler measures on it within 1 %, the preview's pane the same, and the ground
// line is whole on the page.
TEST(SectionSheet, EveryPageStatesTheScalesARulerMeasuresAndHoldsTheWholeSection) {
  constexpr int kDpi = 200;
  drawing::ResetSharedPageScale();
  PdfPrinter pdf(kDpi);
  struct Line {
    double x0, y0, x1, y1;
  };
  const Line lines[] = {{2, 5, 78, 55}, {30, 22, 50, 35}};  // 91 m and 24 m
  for (const auto& origin : {std::pair{0.0, 0.0}, std::pair{kOtherE, kOtherN}}) {
    for (const Line& l : lines) {
      SCOPED_TRACE("origin " + std::to_string(origin.first) + ", section to " + std::to_string(l.x1));
      Site site(origin.first, origin.second);
      site.env.doc().Panel().Value("SezScaleY", base::Variant("20"));
      site.env.doc().Panel().Value("SezBaseQ", base::Variant("90"));
      ASSERT_NO_FATAL_FAILURE(site.Section(l.x0, l.y0, l.x1, l.y1));
      const workspace::ViewSez& sec = site.env.doc().ActiveMesh->sec;
      ASSERT_EQ(sec.ScaY, 20);
      auto check = [&](const std::string& how, const PageTexts& texts, long pane_h, long pane_v) {
        SCOPED_TRACE(how);
        const long h = texts.After("H 1:"), v = texts.After("V 1:");
        const Ruler r = Measure(pdf.printer, sec, kDpi);
        EXPECT_NEAR(r.h, h, 0.01 * h);
        EXPECT_NEAR(r.v, v, 0.01 * v);
        EXPECT_TRUE(r.ground_whole);
        // The sheet's whole pixels leave the page a hair wider than the sheet.
        if (pane_h > 0) {
          EXPECT_NEAR(pane_h, h, 0.005 * h);
          EXPECT_NEAR(pane_v, v, 0.005 * v + 1);  // rounded to whole numbers
        }
      };
      for (const auto orientation : {platform::PageOrientation::kPortrait, platform::PageOrientation::kLandscape,
                                     platform::PageOrientation::kPortrait}) {
        pdf.printer.Orientation(orientation);
        PageTexts texts(pdf.printer.hDC());
        long pane_h = 0, pane_v = 0;
        site.Preview([&](drawing::fPrintPreview& p) {
          const std::string pane = p.CommandBars.FindPane(drawing::kPreviewScalePane)->Text();
          EXPECT_EQ(std::sscanf(pane.c_str(), "Scale 1:%ld Vertical 1:%ld", &pane_h, &pane_v), 2) << pane;
          site.PrintFrom(p);
        });
        check(orientation == platform::PageOrientation::kPortrait ? "preview, portrait" : "preview, landscape", texts,
              pane_h, pane_v);
      }
      for (const int paper : {9, 8}) {  // A4, A3
        pdf.printer.PaperSize(paper);
        PageTexts texts(pdf.printer.hDC());
        site.Print();
        check(paper == 9 ? "File > Print, A4" : "File > Print, A3", texts, 0, 0);
      }
      pdf.printer.PaperSize(9);
      EXPECT_TRUE(site.env.host.calls("MessageBox").empty());
    }
  }
  drawing::ResetSharedPageScale();
}

// The ink of the last printed page, in millimetres from each edge of the sheet.
struct InkMargins {
  double left = -1, top = -1, right = -1, bottom = -1;
};

InkMargins MarginsOfInk(const platform::HeadlessPrinter& pr, int dpi) {
  const int page = pr.PageCount(), w = pr.PageWidthPixels(), h = pr.PageHeightPixels();
  int x0 = w, x1 = -1, y0 = h, y1 = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (pr.PagePixel(page, x, y) == 0xFFFFFFu) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  InkMargins m;
  if (x1 < 0) return m;
  const double mm = 25.4 / dpi;
  m.left = x0 * mm, m.top = y0 * mm, m.right = (w - 1 - x1) * mm, m.bottom = (h - 1 - y1) * mm;
  return m;
}

// The preview's fitted page of a plan at national-grid coordinates cut the scale's
// labels ("5188360" printed "88360") and, landscape, lost the bottom labels and the
// legend; a page printed landscape then previewed portrait lost the east quarter. The
// fitted page keeps a paper margin round everything the plan draws, in either
// orientation and after the other; a chosen scale that cannot hold the plan on the
// other paper is said before printing.
TEST(PlanSheet, TheFittedPageHoldsLabelsAndLegendInEitherOrientationAfterTheOther) {
  drawing::ResetSharedPageScale();
  PdfPrinter pdf;
  for (const auto& origin : {std::pair{0.0, 0.0}, std::pair{kGridE, kGridN}}) {
    SCOPED_TRACE(origin.first);
    Site plan(origin.first, origin.second);
    plan.env.doc().Panel().Value("ShowLegenda", base::Variant(true));
    for (const auto orientation : {platform::PageOrientation::kLandscape, platform::PageOrientation::kPortrait,
                                   platform::PageOrientation::kLandscape}) {
      SCOPED_TRACE(orientation == platform::PageOrientation::kPortrait ? "portrait" : "landscape");
      pdf.printer.Orientation(orientation);
      plan.Preview([&](drawing::fPrintPreview& p) { plan.PrintFrom(p); });
      const InkMargins m = MarginsOfInk(pdf.printer, 50);
      // Within the 12 mm margin, less what the captured texts' estimated boxes leave out.
      for (const double side : {m.left, m.top, m.right, m.bottom}) EXPECT_GT(side, 8) << m.left << " " << m.top << " " << m.right << " " << m.bottom;
      // The plan fills the page one way: the fitted scale, not a corner of it.
      EXPECT_LT(std::min(m.left + m.right, m.top + m.bottom), 60);
    }
    EXPECT_TRUE(plan.env.host.calls("MessageBox").empty());
    // A scale chosen landscape, too large for portrait paper: centred, and said.
    pdf.printer.Orientation(platform::PageOrientation::kLandscape);
    plan.Preview([&](drawing::fPrintPreview& p) {
      plan.env.host.QueueFormScript("fScale", [](platform::Form& f) {
        auto& w = dynamic_cast<drawing::fScale&>(f);
        w.Text1[0].Text("350");
        w.Command1.UserClick();
      });
      p.CommandBars.ExecuteCommand(drawing::kPreviewScale);
    });
    pdf.printer.Orientation(platform::PageOrientation::kPortrait);
    const int pages = pdf.printer.PageCount();
    plan.env.host.QueueMessageBox(platform::kMbResNo);
    plan.Preview([&](drawing::fPrintPreview& p) { plan.PrintFrom(p); });
    EXPECT_EQ(pdf.printer.PageCount(), pages);
    const auto boxes = plan.env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].args[0], "Part of the drawing lies off this page. Print it anyway?");
    drawing::ResetSharedPageScale();
  }
}

}  // namespace print_road_test
}  // namespace mdv::commands
