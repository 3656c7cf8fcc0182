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
    bars.SystemButton().Controls().Add(CommandType::kButton, 1010, "New");
    RibbonTab& home = bars.AddTab(1000, "HOME");
    RibbonGroup& file = home.AddGroup(1000, "File");
    file.controls.Add(CommandType::kButton, 4300, "Model").Large(true);
    file.controls.Add(CommandType::kButton, 4310, "Import");
    CommandControl& popup = file.controls.Add(CommandType::kPopup, 6800, "Options");
    popup.Controls().Add(CommandType::kButton, 6810, "Restore");
    combo = &file.controls.Add(CommandType::kComboBox, 230, "Layer");
    bars.AddTab(5500, "Model").AddGroup(5500, "Model").controls.Add(CommandType::kButton, 5550, "TIN");
    bars.QuickAccess().Add(CommandType::kButton, 2003, "Undo");
    bars.AddPane(15).Width(300);
    bars.AddPane(10850).Text("IT");
    bars.AddKeyBinding(2, 'T', 5550);
    bars.Execute = [this](CommandControl& c) { log.push_back("Execute " + std::to_string(c.Id())); };
    bars.Update = [this](CommandControl& c) { log.push_back("Update " + std::to_string(c.Id())); };
    bars.PaneClick = [this](StatusPane& p) { log.push_back("PaneClick " + std::to_string(p.Id())); };
    window.setCentralWidget(new QWidget);
    InstallCommandBars(bars, &window);
  }
  QApplication& app = TestApp();  // before any widget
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
  CommandControl& model = *bars.FindControl(4310);
  model.Caption("Importa");
  model.Enabled(false);
  model.Checked(true);
  EXPECT_EQ(button->text(), "Importa");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(button->isChecked());
  log.clear();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(log.empty());
  // A large button shows its caption under the icon.
  EXPECT_EQ(FindByText<QToolButton>(&window, "Model")->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

TEST_F(BarsView, TabsFollowTheModelAndASelectedTabIsUpdated) {
  auto* tabs = window.findChild<QTabBar*>("RibbonTabs");
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 2);
  tabs->setCurrentIndex(1);
  EXPECT_EQ(bars.SelectedTab(), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"Update 5550"}));
  bars.SelectTab(1);
  EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(BarsView, AControlAddedLaterAppearsAfterTheEvent) {
  bars.Tab(1).Group(1).controls.Add(CommandType::kButton, 4320, "Random");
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
  emit menu->aboutToShow();
  EXPECT_EQ(log, (std::vector<std::string>{"Update 6810"}));
  ASSERT_EQ(menu->actions().size(), 1);
  menu->actions().front()->trigger();
  EXPECT_EQ(log[1], "Execute 6810");
  // Opening again and again keeps one submenu per popup entry.
  bars.FindControl(6800)->Controls().Add(CommandType::kPopup, 6900, "More")
      .Controls().Add(CommandType::kButton, 6910, "Deeper");
  for (int i = 0; i < 3; ++i) {
    emit menu->aboutToShow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1);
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
  emit box->activated(1);
  EXPECT_EQ(combo->ListIndex(), 2);
  EXPECT_EQ(log.front(), "Execute 230");

  log.clear();
  auto shortcuts = window.findChildren<QShortcut*>();
  ASSERT_EQ(shortcuts.size(), 1);
  EXPECT_EQ(shortcuts.front()->key(), QKeySequence("Ctrl+T"));
  emit shortcuts.front()->activated();
  EXPECT_EQ(log, (std::vector<std::string>{"Update 5550", "Execute 5550", "Update 2003",
                                           "Update 4300", "Update 4310", "Update 6800",
                                           "Update 230"}));

  log.clear();
  QToolButton* language = FindByText<QToolButton>(window.statusBar(), "IT");
  ASSERT_NE(language, nullptr);
  QTest::mouseClick(language, Qt::LeftButton);
  EXPECT_EQ(log, (std::vector<std::string>{"PaneClick 10850"}));
  bars.FindPane(10850)->Text("EN");
  EXPECT_EQ(language->text(), "EN");
}

TEST_F(BarsView, TheControlsOnShowAreUpdatedWhenTheWindowFirstShows) {
  window.show();
  EXPECT_EQ(log, (std::vector<std::string>{"Update 2003", "Update 4300", "Update 4310",
                                           "Update 6800", "Update 230"}));
  log.clear();
  window.hide();
  window.show();
  EXPECT_TRUE(log.empty());
}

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
}

TEST(CommandIcons, SvgFileOrNeutralFallback) {
  TestApp();
  const auto dir = std::filesystem::temp_directory_path() / ("mdv-icons-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "7.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                                  "<rect width='16' height='16' fill='#ff0000'/></svg>";
  std::ofstream(dir / "8.svg") << "not an svg";
  SetIconFolder(dir);
  const auto centre = [](int id) {
    return CommandIcon(id).pixmap(16, 16).toImage().pixelColor(8, 8);
  };
  EXPECT_EQ(centre(7), QColor(255, 0, 0));
  const QColor neutral = centre(9);  // no file
  EXPECT_EQ(neutral.alpha(), 255);
  EXPECT_NE(neutral, QColor(255, 0, 0));
  EXPECT_EQ(centre(8), neutral);  // unreadable
  EXPECT_TRUE(CommandIcon(0).isNull());
  SetIconFolder({});
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mdv::platform::qt
