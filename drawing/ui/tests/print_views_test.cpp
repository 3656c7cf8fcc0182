// The print preview's Qt view offscreen: bindings both ways, the wheel, and a page
// printed to the PDF printer.

#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "drawing/canvas/cdialog.h"
#include "drawing/canvas/page_scale.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/print_dialogs.h"
#include "drawing/canvas/print_preview.h"
#include "drawing/ui/print_views.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/printer.h"
#include "platform/qt/form_view.h"
#include "platform/qt/host_objects_qt.h"
#include "platform/qt/qt_printer.h"
#include "platform/scripted_host.h"

namespace mdv::drawing::ui {
namespace print_views_test {

// The one application of the test process, whichever test asks first.
QApplication& App() {
  // Qt allows one application object per process, so an existing one is reused. The cast gives
  // null when there is none yet.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  // QApplication keeps references to argc and argv for its whole life, so they are static rather
  // than locals of this call.
  static int argc = 1;
  static char name[] = "mdv_drawing_ui_tests";
  static char* argv[] = {name, nullptr};
  return *new QApplication(argc, argv);
}

// An empty result means pdfinfo is not on the path. Its error output is merged into the text, so a
// failed run shows up in the assertion messages.
std::string PdfInfo(const std::filesystem::path& file) {
  if (std::system("command -v pdfinfo > /dev/null 2>&1") != 0) return {};
  const std::string command = "pdfinfo '" + file.string() + "' 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    ::pclose(pipe);
  }
  return out;
}

// A captured drawing, 0..100 x 0..75, and a preview model initialised on a clone of it.
class PrintViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // The page scale and the canvas state live outside the fixture, so both are reset here, or a
    // test would start from what the one before it left.
    ResetSharedPageScale();
    CanvasShared() = CanvasSharedState{};
    box = std::make_shared<platform::HeadlessPictureBox>(200, 150);
    source = std::make_shared<Plandrix>();
    source->Init(box);
    double x0 = 0, y0 = 0, x1 = 100, y1 = 75;
    source->SetBoxWindow(x0, y0, x1, y1);
    // 100 x 75 units onto 200 x 150 pixels is 2 pixels per unit on both axes, so the drawing is
    // not stretched.
    float v0 = 0, w0 = 0, v1 = 200, w1 = 150;
    source->SetBoxViewPort(v0, w0, v1, w1);
    source->SetViewPort();
    source->BufferState("StartCapture");
    source->dwLine(0, 0, 100, 75, 0x0000FF);
    source->dwRect(0, 0, 100, 75, 0x0000FF, 0);
  }
  void TearDown() override {
    source->BufferState("Stop");
    ResetSharedPageScale();
  }
  void InitModel(fPrintPreview& p) {
    double step = 50;
    p.InitLanguage("EN");
    p.Init(source->Clone(), 0, 0, 100, 75, 0, 0, 100, 75, "EN", step);
  }
  platform::ScriptedHost host;
  // Declared after the host it refers to, so it is destroyed first.
  platform::ScopedHost scoped{host};
  std::shared_ptr<platform::HeadlessPictureBox> box;
  std::shared_ptr<Plandrix> source;
};

TEST_F(PrintViewsTest, ViewFollowsTheModelAndClicksReachIt) {
  fPrintPreview model;
  InitModel(model);
  auto view = MakePrintPreviewView(model);
  view->resize(900, 700);
  view->show();
  model.Activate();
  // Showing and resizing leave events in the queue; they are delivered here before any size is
  // read.
  QApplication::processEvents();
  EXPECT_EQ(view->windowTitle(), "Print Preview");
  auto* pic = view->findChild<platform::qt::DrawingBox*>("Pic");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->surface(), model.PicSurface);
  EXPECT_EQ(pic->width(), model.PicSurface->PixelWidth());
  EXPECT_GT(pic->height(), 200);

  QToolButton* fixed = nullptr;
  for (QToolButton* b : view->findChildren<QToolButton*>()) {
    if (b->text().contains("1:1000")) fixed = b;
  }
  ASSERT_NE(fixed, nullptr);
  fixed->click();
  QApplication::processEvents();
  // 1:1000 around the middle of what the sheet showed.
  EXPECT_EQ(model.CommandBars.FindPane(kPreviewScalePane)->Text().substr(0, 13), "Scale 1:1000 ");

  // The wheel over the sheet zooms in; elsewhere it only redraws.
  double before[4], after[4];
  model.Canvas()->GetCurrentView(before[0], before[1], before[2], before[3]);
  // One wheel notch (120) sent to the view itself, not to the sheet, so only the position tells
  // the two cases apart. sendEvent returns after the handling, so the canvas can be read at once.
  auto turn = [&](QPoint at) {
    QWheelEvent event(QPointF(at), view->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &event);
  };
  turn(QPoint(2, view->height() - 2));
  model.Canvas()->GetCurrentView(after[0], after[1], after[2], after[3]);
  EXPECT_DOUBLE_EQ(after[2] - after[0], before[2] - before[0]);
  turn(pic->mapTo(view.get(), QPoint(20, 20)));
  model.Canvas()->GetCurrentView(after[0], after[1], after[2], after[3]);
  // One notch leaves three quarters of the visible width: 100 units would become 75.
  EXPECT_NEAR(after[2] - after[0], 0.75 * (before[2] - before[0]), 1e-6);

  // The window going leaves the model on a headless sheet.
  view.reset();
  EXPECT_NE(model.PicSurface, nullptr);
  model.Unload();
}

TEST_F(PrintViewsTest, APagePrintedToThePdfPrinter) {
  // The process id keeps test processes running side by side from writing the same file.
  const auto file = std::filesystem::temp_directory_path() /
                    ("mdv-preview-" + std::to_string(::getpid()) + ".pdf");
  platform::qt::QtPrinter printer(platform::PrinterInfo{platform::kPdfPrinterName, "PDF", "PDF:"},
                                  platform::qt::QtCapabilities(platform::kPdfPrinterName));
  printer.OutputFileName(file.string());
  printer.PrintQuality(-1);  // 75 dpi keeps the test small
  platform::SetPrinter(&printer);
  auto dialog = std::make_shared<cDialog>();
  dialog->AddPrePrintString("Mendrova", 2, 1);
  dialog->AddPrePrintLine(1, 2, 40, 2);
  // Scripts are queued before the call that opens their form: this one runs inside
  // ShowPrintPreview below, and it queues those for fScale and fPrint just before the commands
  // that open them.
  host.QueueFormScript("fPrintPreview", [&](platform::Form& f) {
    auto& p = dynamic_cast<fPrintPreview&>(f);
    host.QueueFormScript("fScale", [](platform::Form& s) {
      auto& w = dynamic_cast<fScale&>(s);
      w.Text1[0].Text("500");
      w.Text1[1].Text("-10");
      w.Text1[2].Text("-10");
      w.Command1.UserClick();
    });
    p.CommandBars.ExecuteCommand(kPreviewScale);
    host.QueueFormScript("fPrint", [](platform::Form& w) {
      dynamic_cast<fPrint&>(w).Command3.UserClick();
    });
    p.CommandBars.ExecuteCommand(kPreviewPrint);
    // Read after printing, so it also shows that the print kept the scale and origin typed into
    // fScale.
    EXPECT_EQ(p.CommandBars.FindPane(kPreviewScalePane)->Text(),
              "Scale 1:500 Origin: -10.000  -10.000");
  });
  dialog->ShowPrintPreview(source, "EN");
  // The printer is a local, so its pointer is withdrawn before the first ASSERT that could leave
  // the test early.
  platform::SetPrinter(nullptr);
  EXPECT_EQ(printer.PagesSent(), 1);
  ASSERT_TRUE(std::filesystem::exists(file));
  const std::string info = PdfInfo(file);
  // Removed before the skip and the remaining checks, so neither way out leaves the file behind.
  std::filesystem::remove(file);
  if (info.empty()) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  const auto pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  // "Pages:" is six characters long; stoi skips the blanks after it and stops at the end of the
  // number.
  EXPECT_EQ(std::stoi(info.substr(pages + 6)), 1) << info;
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
}

TEST_F(PrintViewsTest, ScaleWindowOnTheGenericView) {
  fScale model;
  // The step of 50 is what "+" adds: 1000 becomes 1050.
  model.SetLang("EN", 50);
  model.Text1[0].Text("1000");
  auto view = platform::qt::MakeFormView(model);
  view->show();
  QPushButton* plus = nullptr;
  for (QPushButton* b : view->findChildren<QPushButton*>()) {
    if (b->text() == "+") plus = b;
  }
  ASSERT_NE(plus, nullptr);
  plus->click();
  EXPECT_EQ(model.Text1[0].Text(), "1050");
  bool shown = false;
  // The model already holds 1050; finding it in a line edit shows that the change also came back
  // to the widgets.
  for (QLineEdit* e : view->findChildren<QLineEdit*>()) shown |= e->text() == "1050";
  EXPECT_TRUE(shown);
  model.Unload();
}

// The host deletes a closed view after the event that closed it, when the facade has
// already released the model: the view must not reach back into it.
TEST_F(PrintViewsTest, AViewOutlivingItsModelLeavesItAlone) {
  // Held by pointer so that it can be destroyed while the view still exists.
  auto model = std::make_unique<fPrintPreview>();
  InitModel(*model);
  auto view = MakePrintPreviewView(*model);
  view->show();
  model->Activate();
  QApplication::processEvents();
  model.reset();
  // Gives the orphaned view a resize to handle; reaching the end without a crash is the whole
  // check.
  view->resize(500, 400);
  QApplication::processEvents();
  view.reset();
  SUCCEED();
}

}  // namespace print_views_test
}  // namespace mdv::drawing::ui
