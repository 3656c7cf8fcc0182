#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QMdiArea>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "mdv_test_paths.h"
#include "platform/command_bars.h"
#include "platform/qt/qt_host.h"
#include "platform/settings.h"
#include "program/app/main_form.h"
#include "program/app/main_window.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/graf.h"
#include "program/services/install_folder.h"
#include "program/services/progress.h"
#include "program/services/string_table.h"

namespace main_window_test {

QApplication& App() {
  static int argc = 1;
  static char name[] = "mdv_shell_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// The English program's main window, its drawing windows real ones.
void ShowEnglishMainForm() {
  mdv::program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  ASSERT_TRUE(mdv::program::LoadLanguageFile("EN", 3, "Mendrova"));
  mdv::program::RegisterShellViews();
  mdv::program::SetGrafFactory([]() -> std::unique_ptr<mdv::program::Graf> {
    return std::make_unique<mdv::drawing_window::GrafWindow>();
  });
  mdv::program::ShowMainForm();
}

// Closes the main window with nothing to save and puts the process state back.
void CloseMainForm() {
  auto* graf = dynamic_cast<mdv::drawing_window::GrafWindow*>(mdv::program::CurrentGraf());
  ASSERT_NE(graf, nullptr);
  graf->doc().ProjectChanged = false;
  EXPECT_TRUE(mdv::program::MainForm().Unload());
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  mdv::program::ResetMainForm();
  mdv::program::SetGrafFactory(nullptr);
  mdv::platform::SetHost(nullptr);
  mdv::program::SetInstallFolder("");
  mdv::program::StringTable.clear();
}

// The main window on the Qt host: command bars, the drawing window inside the frame,
// and the status strip that shows only while the progress bar does.
TEST(MainWindow, ShowsCommandBarsChildAndProgressStrip) {
  App();
  mdv::platform::MemorySettingsStore settings;
  mdv::platform::ScopedSettings scoped(settings);
  mdv::platform::qt::QtHost host;
  mdv::platform::SetHost(&host);
  mdv::program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  ASSERT_TRUE(mdv::program::LoadLanguageFile("EN", 3, "Mendrova"));
  mdv::program::RegisterShellViews();

  mdv::program::ShowMainForm();
  auto* window = qobject_cast<mdv::program::MainWindow*>(QApplication::activeWindow()
                                                             ? QApplication::activeWindow()
                                                             : nullptr);
  if (window == nullptr) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<mdv::program::MainWindow*>(w)) window = m;
  }
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Mendrova");
  EXPECT_NE(window->menuWidget(), nullptr);  // the ribbon
  EXPECT_NE(window->statusBar(), nullptr);
  auto* area = window->findChild<QMdiArea*>();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->subWindowList().size(), 1);  // the drawing window, inside the frame

  // The command box selects its whole text on a double click.
  auto* box = window->statusBar()->findChild<QLineEdit*>();
  ASSERT_NE(box, nullptr);
  mdv::program::MainForm().TXTINFO.Text("uno due");
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box, &dbl);
  EXPECT_EQ(box->selectedText(), "uno due");

  auto* bar = window->findChild<QProgressBar*>("PB");
  ASSERT_NE(bar, nullptr);
  QWidget* strip = bar->parentWidget();
  EXPECT_FALSE(strip->isVisible());
  // Showing the strip leaves the drawing area's size alone: each resize redraws the plan.
  QApplication::processEvents();
  const QSize area_size = area->size();
  mdv::program::ProgressStart(10);
  EXPECT_TRUE(strip->isVisible());
  QApplication::processEvents();
  EXPECT_EQ(area->size(), area_size);
  EXPECT_EQ(strip->geometry().bottom(), strip->parentWidget()->height() - 1);
  EXPECT_EQ(bar->geometry().left(), 250 + 300 - 80);
  // On the header row, clear of the status words below it.
  EXPECT_LT(bar->geometry().bottom(), strip->height() - QFontMetrics(QFont("Tahoma", 8)).height() - 3);
  mdv::program::ProgressValue(5);
  EXPECT_EQ(bar->value(), 5);
  mdv::program::ProgressValue(0);
  EXPECT_FALSE(strip->isVisible());

  // Closing the frame unloads the model; the view goes with it.
  EXPECT_TRUE(mdv::program::MainForm().Unload());
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  mdv::program::ResetMainForm();
  mdv::platform::SetHost(nullptr);
  mdv::program::SetInstallFolder("");
  mdv::program::StringTable.clear();
}

// The 3D tab's "3D preview" and "Animation" buttons started up unchecked although both
// settings default to on: the drawing window's start-up now shows them.
TEST(MainWindow, The3DButtonsStartAsTheirSettings) {
  App();
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    mdv::platform::MemorySettingsStore settings;
    mdv::platform::ScopedSettings scoped(settings);
    if (!on) settings.Save("Quorvex Mendrova", "10457", "v3DAnimate", "0");
    mdv::platform::qt::QtHost host;
    mdv::platform::SetHost(&host);
    ASSERT_NO_FATAL_FAILURE(ShowEnglishMainForm());
    mdv::program::MDIForm1& main = mdv::program::MainForm();
    ASSERT_NE(main.Held.Window3DButton, nullptr);
    ASSERT_NE(main.Held.AnimationButton, nullptr);
    EXPECT_TRUE(main.Held.Window3DButton->Checked());
    EXPECT_EQ(main.Held.AnimationButton->Checked(), on);
    // Nothing to save: closing asks nothing.
    CloseMainForm();
  }
}

// Answers the file dialogs with a project and every box with its first choice, so the
// commands below run as clicked in the real window.
class AnsweringHost : public mdv::platform::qt::QtHost {
 public:
  std::string project;
  mdv::platform::FileDialogResult OpenFileDialog(const mdv::platform::FileDialogRequest&) override {
    return {true, project, 1};
  }
  int MessageBox(const std::string&, int, const std::string&) override { return mdv::platform::kMbResNo; }
};

// The main window grew past a 1,600 px screen after ordinary steps (switching the survey,
// New, Open, drawing a polygon): each status pane took the width of its text and the bar
// made the window wider. No step may widen it past the screen; a long text is cut.
TEST(MainWindow, StaysWithinTheScreenAfterOrdinarySteps) {
  App();
  mdv::platform::MemorySettingsStore settings;
  mdv::platform::ScopedSettings scoped(settings);
  AnsweringHost host;
  host.project = MDV_SOURCE_DIR "/program/workspace/tests/data/two_models.mdv";
  mdv::platform::SetHost(&host);
  ASSERT_NO_FATAL_FAILURE(ShowEnglishMainForm());
  QWidget* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<mdv::program::MainWindow*>(w) != nullptr) window = w;
  ASSERT_NE(window, nullptr);
  mdv::program::MDIForm1& main = mdv::program::MainForm();
  auto* graf = dynamic_cast<mdv::drawing_window::GrafWindow*>(mdv::program::CurrentGraf());
  ASSERT_NE(graf, nullptr);
  const int screen = window->screen()->availableGeometry().width();
  QApplication::processEvents();
  ASSERT_LE(window->frameGeometry().width(), screen);

  const std::string far_counts =
      "Xo 1512000.000 Yo 5034000.000 Zo 409.030  Dx 3001.000 Dy 1485.000 Dz 120.500   "
      "1000000 Points 1999987 tri, 412 Contour, 17 Lines, 3 Sections";
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"Open", [&] { graf->DoAction("ID_Apri"); }},
      {"another survey", [&] {
         mdv::platform::CommandControl* list = main.CommandBars1.FindControl(230);
         ASSERT_NE(list, nullptr);
         ASSERT_GE(list->ListCount(), 2);
         list->ListIndex(2);
         list->Execute();
       }},
      {"long counts", [&] { graf->SetPanel(2, far_counts, 0, 0); }},
      {"New", [&] {
         graf->doc().ProjectChanged = false;
         graf->DoAction("ID_Nuovo");
       }},
      {"polygon", [&] { graf->DoAction("ID_Poligono"); }},
      {"longer still", [&] { graf->SetPanel(2, far_counts + " " + far_counts, 0, 0); }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    step();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_LE(window->frameGeometry().width(), screen);
    EXPECT_LE(window->minimumSizeHint().width(), screen);
  }

  CloseMainForm();
}

// Message boxes and dialogs showed Yes, No and Cancel in English in an Italian run:
// Qt's own translation of the chosen language is loaded with the string table.
TEST(MainWindow, QtStandardButtonsStayEnglishInItalianRegression) {
  App();
  auto buttons = [] {
    QMessageBox box(QMessageBox::Question, "t", "?", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QStringList texts;
    for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
      texts << box.button(b)->text().remove('&');
    return texts.join(" ");
  };
  ASSERT_TRUE(mdv::program::LoadQtTranslation("IT"));
  EXPECT_EQ(buttons(), QString::fromUtf8("S\xC3\xAC No Annulla"));
  // Another language replaces it; one Qt does not know leaves Qt's English.
  EXPECT_TRUE(mdv::program::LoadQtTranslation("en"));
  EXPECT_EQ(buttons(), "Yes No Cancel");
  ASSERT_TRUE(mdv::program::LoadQtTranslation("it"));
  EXPECT_FALSE(mdv::program::LoadQtTranslation("XX"));
  EXPECT_EQ(buttons(), "Yes No Cancel");
  EXPECT_FALSE(mdv::program::LoadQtTranslation(""));
}

}  // namespace main_window_test
