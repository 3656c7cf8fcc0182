// Printing as a user does it, in one program session: surveys at the origin and at
// national-grid coordinates triangulated and contoured through the commands, printed
// through File > Print and through the print preview (after other previews, the 3D
// view's among them), each page read back as pixels from the PDF the printer writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/tests/pdf_raster.h"
#include "base/variant.h"
#include "drawing/canvas/page_scale.h"
#include "drawing/canvas/print_dialogs.h"
#include "drawing/canvas/print_preview.h"
#include "platform/host_objects.h"
#include "platform/printer.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/install.h"
#include "program/commands/print_dialog.h"
#include "program/commands/tests/command_env.h"
#include "program/drawing_window/preview3d.h"
#include "program/services/install_folder.h"
#include "terrain/model/point_list.h"

namespace mdv::commands {
namespace print_road_test {

// The PDF entry, on a printer of the test's own at 50 dots per inch.
class PdfPrinter : public platform::PrinterProvider {
 public:
  PdfPrinter() {
    platform::SetPrinterProvider(this);
    platform::SelectPrinter(platform::kPdfPrinterName);
  }
  ~PdfPrinter() override {
    platform::SetPrinter(nullptr);
    platform::SetPrinterProvider(nullptr);
  }
  std::vector<platform::PrinterInfo> InstalledPrinters() override { return {}; }
  platform::HostPrinter& Open(const platform::PrinterInfo&) override { return printer; }
  platform::HeadlessPrinter printer{210, 297, 50};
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
  void Section() {
    auto line = std::make_shared<terrain::PointList>();
    line->Model = terrain::tdPolyline;
    line->AddVertex(e_ + 2, n_ + 5, 0);
    line->AddVertex(e_ + 78, n_ + 55, 0);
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
      w.Text1[0].Text("400");
      w.Command1.UserClick();
    });
    p.CommandBars.ExecuteCommand(drawing::kPreviewScale);
    chosen = p.CommandBars.FindPane(drawing::kPreviewScalePane)->Text();
    plan.PrintFrom(p);
  });
  ASSERT_EQ(chosen.rfind("Scale 1:400 Origin: 1511", 0), 0u) << chosen;
  const test::PageInk first = LastPage();
  ExpectDrawing(first);
  plan.Preview([&](drawing::fPrintPreview& p) {
    EXPECT_EQ(p.CommandBars.FindPane(drawing::kPreviewScalePane)->Text(), chosen);
    plan.PrintFrom(p);
  });
  const test::PageInk second = LastPage();
  EXPECT_NEAR(second.share, first.share, 1e-9);
  EXPECT_NEAR(second.across, first.across, 1e-9);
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

}  // namespace print_road_test
}  // namespace mdv::commands
