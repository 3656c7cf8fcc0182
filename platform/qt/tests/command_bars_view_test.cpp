// The command bars on Qt: clicks reach Execute, model changes reach the widgets.
#include "platform/qt/command_bars_view.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/command_bars.h"
#include "platform/forms.h"
#include "platform/qt/tests/qt_test_app.h"

namespace mdv::platform::qt {
namespace {

// Drives command bars built from a `CommandBars` model through real Qt widgets and checks both
// directions. The fixture fills the model, points its handlers at a shared log and then installs
// the bars in a main window. Tests find a widget by its text or object name, act on it and compare
// the log, which they clear between steps so that earlier entries don't count. The lookup by text
// returns the first match or null, so a caption used twice would make it ambiguous. The ribbon
// folding and icon tests build what they need without the fixture.
template <class W>
W* FindByText(QWidget* root, const QString& text) {
  for (W* w : root->findChildren<W*>()) {
    if (w->text() == text) return w;
  }
  return nullptr;
}

class BarsView : public ::testing::Test {
 protected:
  void SetUp() override {
    bars.SystemButton().Caption("FLE");
    // A child of the system button. It appears in none of the expected logs of controls on show.
    bars.SystemButton().Controls().Add(CommandType::kButton, 1010, "New");
    RibbonTab& home = bars.AddTab(1000, "HOME");
    RibbonGroup& file = home.AddGroup(1000, "File");
    file.controls.Add(CommandType::kButton, 4300, "Model").Large(true);
    file.controls.Add(CommandType::kButton, 4310, "Import");
    CommandControl& popup = file.controls.Add(CommandType::kPopup, 6800, "Options");
    popup.Controls().Add(CommandType::kButton, 6810, "Restore");
    combo = &file.controls.Add(CommandType::kComboBox, 230, "Layer");
    // This tab isn't the selected one at the start, so 5550 is missing from the updates of
    // controls on show until a test selects it.
    bars.AddTab(5500, "Model").AddGroup(5500, "Model").controls.Add(CommandType::kButton, 5550, "TIN");
    bars.QuickAccess().Add(CommandType::kButton, 2003, "Undo");
    bars.AddPane(15).Width(300);
    bars.AddPane(10850).Text("IT");
    // The 2 stands for Ctrl here: the shortcut test expects this binding to come out as Ctrl+T.
    bars.AddKeyBinding(2, 'T', 5550);
    // The handlers record the kind of call and the id, so one log shows the order across all three
    // kinds.
    bars.Execute = [this](CommandControl& c) { log.push_back("Execute " + std::to_string(c.Id())); };
    bars.Update = [this](CommandControl& c) { log.push_back("Update " + std::to_string(c.Id())); };
    bars.PaneClick = [this](StatusPane& p) { log.push_back("PaneClick " + std::to_string(p.Id())); };
    window.setCentralWidget(new QWidget);
    InstallCommandBars(bars, &window);
  }
  QApplication& app = TestApp();  // before any widget
  // Declared before the window and therefore destroyed after it: the installed widgets go while
  // the model they mirror still exists.
  CommandBars bars;
  CommandControl* combo = nullptr;
  QMainWindow window;
  std::vector<std::string> log;
};

TEST_F(BarsView, RibbonButtonClickReachesExecuteAndModelReachesButton) {
  QToolButton* button = FindByText<QToolButton>(&window, "Import");
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "Execute 4310");
  // After Execute, the controls on show are updated: quick access, then Home's.
  EXPECT_EQ(log[1], "Update 2003");
  // The checks below follow the setters with no event processing between, so caption, enabled and
  // checked state must reach the widget within the call itself.
  CommandControl& model = *bars.FindControl(4310);
  model.Caption("Importa");
  model.Enabled(false);
  model.Checked(true);
  EXPECT_EQ(button->text(), "Importa");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(button->isChecked());
  log.clear();
  // The button is disabled now, so a click must run neither Execute nor the updates that would
  // follow it.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(log.empty());
  // A large button shows its caption under the icon.
  EXPECT_EQ(FindByText<QToolButton>(&window, "Model")->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

TEST_F(BarsView, TabsFollowTheModelAndASelectedTabIsUpdated) {
  auto* tabs = window.findChild<QTabBar*>("RibbonTabs");
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 2);
  // The model counts tabs from 1 and the tab bar from 0: index 1 here is model tab 2, and
  // SelectTab(1) below gives index 0.
  tabs->setCurrentIndex(1);
  EXPECT_EQ(bars.SelectedTab(), 2);
  // The whole log is compared, so this also shows that installing the bars ran no Update on its
  // own.
  EXPECT_EQ(log, (std::vector<std::string>{"Update 5550"}));
  bars.SelectTab(1);
  EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(BarsView, AControlAddedLaterAppearsAfterTheEvent) {
  bars.Tab(1).Group(1).controls.Add(CommandType::kButton, 4320, "Random");
  // The button for a control added after installation need not exist until events have run, so the
  // lookup comes after this.
  QCoreApplication::processEvents();
  QToolButton* button = FindByText<QToolButton>(&window, "Random");
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(log.front(), "Execute 4320");
}

TEST_F(BarsView, MenusQuickAccessCombosKeysAndPanes) {
  // A popup's menu: Update before it opens, a chosen entry executes.
  QToolButton* options = FindByText<QToolButton>(&window, "Options");
  ASSERT_NE(options, nullptr);
  QMenu* menu = options->menu();
  ASSERT_NE(menu, nullptr);
  // Emitted by hand, so the test gets the work done before opening without a menu on screen.
  emit menu->aboutToShow();
  EXPECT_EQ(log, (std::vector<std::string>{"Update 6810"}));
  ASSERT_EQ(menu->actions().size(), 1);
  menu->actions().front()->trigger();
  // The log isn't cleared in between: entry 0 is the Update from opening, entry 1 the command.
  EXPECT_EQ(log[1], "Execute 6810");
  // Opening again and again keeps one submenu per popup entry.
  bars.FindControl(6800)->Controls().Add(CommandType::kPopup, 6900, "More")
      .Controls().Add(CommandType::kButton, 6910, "Deeper");
  for (int i = 0; i < 3; ++i) {
    emit menu->aboutToShow();
    // Submenus dropped with deleteLater stay children until their delete events run. Sending those
    // here keeps them out of the count below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1);
  // Restore and More: after three openings a menu that appended instead of rebuilding would hold
  // more.
  EXPECT_EQ(menu->actions().size(), 2);
  log.clear();

  auto* quick = window.findChild<QToolBar*>("QuickAccess");
  ASSERT_NE(quick, nullptr);
  ASSERT_EQ(quick->actions().size(), 1);
  quick->actions().front()->trigger();
  EXPECT_EQ(log.front(), "Execute 2003");

  log.clear();
  combo->AddItem("Terreno");
  combo->AddItem("Strade");
  auto* box = window.findChild<QComboBox*>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->count(), 2);
  box->setCurrentIndex(1);
  // Qt emits activated for a choice by the user, not for setCurrentIndex from code, so the test
  // emits it. Index 1 in the box is ListIndex 2 in the model, which counts from 1.
  emit box->activated(1);
  EXPECT_EQ(combo->ListIndex(), 2);
  EXPECT_EQ(log.front(), "Execute 230");

  log.clear();
  auto shortcuts = window.findChildren<QShortcut*>();
  ASSERT_EQ(shortcuts.size(), 1);
  EXPECT_EQ(shortcuts.front()->key(), QKeySequence("Ctrl+T"));
  emit shortcuts.front()->activated();
  // The command is updated before it runs, so its state is current when the key arrives. The rest
  // are the controls on show; 5550 isn't among them because its tab isn't selected, yet its key
  // works.
  EXPECT_EQ(log, (std::vector<std::string>{"Update 5550", "Execute 5550", "Update 2003",
                                           "Update 4300", "Update 4310", "Update 6800",
                                           "Update 230"}));

  log.clear();
  QToolButton* language = FindByText<QToolButton>(window.statusBar(), "IT");
  ASSERT_NE(language, nullptr);
  QTest::mouseClick(language, Qt::LeftButton);
  EXPECT_EQ(log, (std::vector<std::string>{"PaneClick 10850"}));
  bars.FindPane(10850)->Text("EN");
  // The pointer found before the change is used again: the pane's button takes the new text rather
  // than being replaced.
  EXPECT_EQ(language->text(), "EN");
}

TEST_F(BarsView, TheControlsOnShowAreUpdatedWhenTheWindowFirstShows) {
  window.show();
  // Neither 6810, inside a closed menu, nor 5550, on the other tab, is on show, so neither is
  // updated.
  EXPECT_EQ(log, (std::vector<std::string>{"Update 2003", "Update 4300", "Update 4310",
                                           "Update 6800", "Update 230"}));
  log.clear();
  window.hide();
  window.show();
  EXPECT_TRUE(log.empty());
}

// A control's tooltip names its caption and its key; no action carries a status tip,
// which would replace every pane of the status bar while the pointer rests on it.
TEST_F(BarsView, TooltipsShowTheCaptionAndTheKeyAndNoStatusTipHidesThePanes) {
  QToolButton* tin = FindByText<QToolButton>(&window, "TIN");
  ASSERT_NE(tin, nullptr);
  EXPECT_EQ(tin->toolTip(), "TIN (Ctrl+T)");
  EXPECT_EQ(FindByText<QToolButton>(&window, "Import")->toolTip(), "Import");
  // A tooltip set on the model replaces the caption. This control has no key binding, so nothing
  // is appended and the key in the text is shown as written.
  bars.FindControl(4310)->ToolTipText("Import points (CTRL+F12)");
  EXPECT_EQ(FindByText<QToolButton>(&window, "Import")->toolTip(), "Import points (CTRL+F12)");
  auto* quick = window.findChild<QToolBar*>("QuickAccess");
  ASSERT_NE(quick, nullptr);
  EXPECT_EQ(quick->actions().front()->toolTip(), "Undo");
  EXPECT_TRUE(quick->actions().front()->statusTip().isEmpty());
  // Without this attribute Qt shows tooltips only while the window is active.
  EXPECT_TRUE(window.testAttribute(Qt::WA_AlwaysShowToolTips));
}

// A page too narrow for its groups folds them into one drop-down button each, from the
// right; narrower still, two arrows scroll it a group at a time.
TEST(RibbonPage, GroupsFoldFromTheRightAndThenScrollByAGroup) {
  QApplication& app = TestApp();
  (void)app;
  CommandBars bars;
  RibbonTab& tab = bars.AddTab(5500, "Model");
  for (int g = 1; g <= 4; ++g) {
    // Group g has id 100 * g and commands 100 * g to 100 * g + 3, so Command401 is the second
    // command of the fourth group and Group400 that group's folded button.
    RibbonGroup& group = tab.AddGroup(100 * g, "Group " + std::to_string(g));
    for (int c = 0; c < 4; ++c) {
      group.controls.Add(CommandType::kButton, 100 * g + c, "Command number " + std::to_string(100 * g + c))
          .Large(true);
    }
  }
  QWidget* ribbon = MakeRibbon(bars, nullptr);
  // A widget that doesn't exist counts as not visible, so the negative checks hold whether a
  // button is hidden or was never made. isVisible also needs the ancestors shown, hence the show()
  // below.
  auto visible = [&](const QString& name) {
    QWidget* w = ribbon->findChild<QWidget*>(name);
    return w != nullptr && w->isVisible();
  };
  ribbon->resize(4000, 150);
  ribbon->show();
  QCoreApplication::processEvents();
  for (int g = 1; g <= 4; ++g) EXPECT_FALSE(visible(QString("Group%1").arg(100 * g)));
  EXPECT_TRUE(visible("Command101"));

  // Room for two groups and two folded ones.
  QWidget* group1 = ribbon->findChild<QWidget*>("Command100")->parentWidget();
  // Two groups at full width plus 200 pixels for the two folded buttons, measured from the real
  // layout so that the test doesn't depend on the font.
  const int room = 2 * group1->sizeHint().width() + 200;
  ribbon->resize(room, 150);
  QCoreApplication::processEvents();
  EXPECT_TRUE(visible("Command101"));
  EXPECT_TRUE(visible("Group400"));
  EXPECT_FALSE(visible("Command401"));
  EXPECT_FALSE(visible("RibbonScrollLeft"));
  auto* folded = ribbon->findChild<QToolButton*>("Group400");
  ASSERT_NE(folded->menu(), nullptr);
  // The entries are counted after this signal, as the menu may be filled only when it is about to
  // open.
  emit folded->menu()->aboutToShow();
  EXPECT_EQ(folded->menu()->actions().size(), 4);

  // Too narrow for even the folded buttons: arrows, a group at a time.
  ribbon->resize(folded->sizeHint().width() + 60, 150);
  QCoreApplication::processEvents();
  ASSERT_TRUE(visible("RibbonScrollRight"));
  // The width is one folded button plus 60 pixels for the arrows, so one group fits. A click on
  // the right arrow then swaps Group100 for Group200.
  EXPECT_TRUE(visible("Group100"));
  EXPECT_FALSE(visible("Group200"));
  QTest::mouseClick(ribbon->findChild<QToolButton*>("RibbonScrollRight"), Qt::LeftButton);
  EXPECT_FALSE(visible("Group100"));
  EXPECT_TRUE(visible("Group200"));
  // Made without a parent, so the test has to delete it, and does so while the model is still
  // alive.
  delete ribbon;
}

// A form that gets no window of its own here: its text box is seen only through the status bar
// pane that hosts it.
class CommandBox : public Form {
 public:
  CommandBox() : Form("MDIForm1") {}
  TextBox TXTINFO{*this, "TXTINFO"};
};

TEST_F(BarsView, APaneHostsATextField) {
  CommandBox form;
  form.TXTINFO.Text("Pronto");
  bars.AddPane(13).Field(&form.TXTINFO);
  QCoreApplication::processEvents();
  auto* edit = window.statusBar()->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "Pronto");
  form.TXTINFO.Text("Triangolazione");
  EXPECT_EQ(edit->text(), "Triangolazione");
  // With room, a text longer than the pane's width widens the field, whole; a shorter one
  // after it keeps the width.
  window.resize(1400, 300);
  window.show();
  bars.FindPane(13)->Width(60);
  QCoreApplication::processEvents();
  // Looked up again after the pane changed, so the test doesn't rely on the old field surviving.
  edit = window.statusBar()->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  EXPECT_GE(edit->width(), 60);
  const QString counts = "Xo 1500000.07 Yo 5000000.06 Zo 409.03  1908 Points 3797 tri, 22 Contour";
  form.TXTINFO.Text(counts.toStdString());
  QCoreApplication::processEvents();
  const int whole = edit->fontMetrics().horizontalAdvance(counts);
  // Strictly wider than the bare text, since the field's frame and margins take room too.
  EXPECT_GT(edit->width(), whole);
  const int wide = edit->width();
  form.TXTINFO.Text("Pronto");
  QCoreApplication::processEvents();
  // Shrinking back for a short text would make the bar jump at each message.
  EXPECT_EQ(edit->width(), wide);
  // Without room the text is cut, its start shown: the bar never widens the window (the
  // main window grew past the screen after ordinary steps).
  window.resize(420, 300);
  form.TXTINFO.Text((counts + counts + counts).toStdString());
  QCoreApplication::processEvents();
  // A minimum above 420 would make Qt force the window wider than it was sized.
  EXPECT_LE(window.minimumSizeHint().width(), 420);
  EXPECT_EQ(window.width(), 420);
  EXPECT_LE(window.statusBar()->width(), 420);
  EXPECT_LT(edit->width(), whole);
  // A line edit scrolls to keep its cursor in view, so a cursor at 0 is what shows the start of a
  // cut text.
  EXPECT_EQ(edit->cursorPosition(), 0);
  window.hide();
}

TEST(CommandIcons, SvgFileOrNeutralFallback) {
  TestApp();
  // The process id keeps test runs at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("mdv-icons-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "7.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                                  "<rect width='16' height='16' fill='#ff0000'/></svg>";
  std::ofstream(dir / "8.svg") << "not an svg";
  SetIconFolder(dir);
  // Samples the middle of a 16 by 16 picture, well inside the red square that fills icon 7.
  const auto centre = [](int id) {
    return CommandIcon(id).pixmap(16, 16).toImage().pixelColor(8, 8);
  };
  EXPECT_EQ(centre(7), QColor(255, 0, 0));
  const QColor neutral = centre(9);  // no file
  EXPECT_EQ(neutral.alpha(), 255);
  EXPECT_NE(neutral, QColor(255, 0, 0));
  // A broken file gives the same picture as a missing one, while id 0 below gives no icon at all.
  EXPECT_EQ(centre(8), neutral);  // unreadable
  EXPECT_TRUE(CommandIcon(0).isNull());
  // The icon folder is shared by the whole process, so it is set back before the directory is
  // removed.
  SetIconFolder({});
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mdv::platform::qt
