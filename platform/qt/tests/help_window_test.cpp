// The help window behind the Qt host's help service, driven offscreen.
#include "platform/qt/help_window.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "platform/help_service.h"
#include "platform/qt/hwnd.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/tests/qt_test_app.h"
#include "platform/tests/help_fixture.h"

namespace mdv::platform::qt {
namespace {

// Opens help files through the host's two entry points, ShowHelp and HtmlHelp, and inspects the
// windows that result. HtmlHelp returns a window id, or 0 when nothing was opened, and the lookup
// here turns such an id back into a help window, giving null if the id is unknown or belongs to
// another kind of widget. The fixture supplies the host and a help file for the running test.
HelpWindow* WindowOf(std::int32_t id) { return dynamic_cast<HelpWindow*>(WidgetOfHwnd(id)); }

class HelpWindowTest : public ::testing::Test {
 protected:
  // The body runs before the members are destroyed, so help windows are closed while the host and
  // the help file still exist.
  ~HelpWindowTest() override { host_.HtmlHelp(0, "", kHhCloseAll, {}); }
  QApplication& app_ = TestApp();
  QtHost host_;
  // Takes the running test's name, which keeps the files of different tests apart.
  testing::TempHelpFile file_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(HelpWindowTest, ShowHelpOpensTheWindowOnAContextOrTheStartPage) {
  ASSERT_TRUE(host_.ShowHelp(file_.path(), "20"));
  HelpWindow* window = nullptr;
  // ShowHelp returns only success or failure, so the window has to be searched for. The visibility
  // check skips help windows that are closed but not yet deleted.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* h = dynamic_cast<HelpWindow*>(w); h != nullptr && h->isVisible()) window = h;
  }
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Guida di prova");
  EXPECT_EQ(window->CurrentTopic(), "/sub/tin.htm");
  EXPECT_TRUE(window->findChild<QTextBrowser*>()->toPlainText().contains("Citt\u00e0"));
  // An unmapped number falls back to the start page in the same window.
  ASSERT_TRUE(host_.ShowHelp(file_.path(), "77"));
  EXPECT_EQ(window->CurrentTopic(), "/index.htm");
  EXPECT_FALSE(host_.ShowHelp(file_.path() + ".missing", ""));
}

TEST_F(HelpWindowTest, TabsFollowTheCommandsAndLinksStayInTheFile) {
  HelpData none;
  EXPECT_EQ(host_.HtmlHelp(0, file_.path(), kHhHelpContext, none), 0);  // context 0
  const std::int32_t id = host_.HtmlHelp(0, file_.path() + "::/contours.htm", kHhDisplayToc, {});
  HelpWindow* window = WindowOf(id);
  ASSERT_NE(window, nullptr);
  // Tab 0 is the contents, 1 the index and 2 the search, as the three commands in this test show.
  EXPECT_EQ(window->CurrentTab(), 0);
  EXPECT_EQ(window->CurrentTopic(), "/contours.htm");
  auto* tree = window->findChild<QTreeWidget*>();
  EXPECT_EQ(tree->topLevelItemCount(), 2);
  // Opening a topic by its path also selects its entry in the contents tree.
  EXPECT_EQ(tree->currentItem()->text(0), "Contours & TIN");

  HelpData search;
  search.search.query = "grid";
  EXPECT_EQ(host_.HtmlHelp(0, file_.path(), kHhDisplaySearch, search), id);  // same window
  EXPECT_EQ(window->CurrentTab(), 2);
  auto lists = window->findChildren<QListWidget*>();
  // Two lists: the first belongs to the index, the second to the search results.
  ASSERT_EQ(lists.size(), 2);
  ASSERT_EQ(lists[1]->count(), 1);
  EXPECT_EQ(lists[1]->item(0)->text(), "Contour lines");

  EXPECT_EQ(host_.HtmlHelp(0, file_.path(), kHhDisplayIndex, {}), id);
  EXPECT_EQ(window->CurrentTab(), 1);
  EXPECT_EQ(lists[0]->count(), 2);

  // A relative link inside a page opens the page of the file.
  emit window->findChild<QTextBrowser*>()->anchorClicked(QUrl("sub/tin.htm"));
  EXPECT_EQ(window->CurrentTopic(), "/sub/tin.htm");

  // Another window type of the same file is another window.
  const std::int32_t other = host_.HtmlHelp(0, file_.path() + ">second", kHhDisplayTopic, {});
  EXPECT_NE(other, id);
  EXPECT_NE(WindowOf(other), nullptr);
  host_.HtmlHelp(0, "", kHhCloseAll, {});
  // A closed window may linger until events have run; after that its id must lead nowhere.
  QApplication::processEvents();
  EXPECT_EQ(WindowOf(id), nullptr);
}

TEST_F(HelpWindowTest, TextPopupShowsItsTextInItsFont) {
  HelpData data;
  data.popup.text = "A short note";
  data.popup.x = 800;
  data.popup.y = 40;
  // Face, size, character set and styles, separated by commas; the styles themselves are separated
  // by spaces. Italic isn't named, so it must stay off.
  data.popup.font = "Arial, 14, ascii, Bold Underline";
  const std::int32_t id = host_.HtmlHelp(0, "", kHhDisplayTextPopup, data);
  QWidget* popup = WidgetOfHwnd(id);
  ASSERT_NE(popup, nullptr);
  auto* label = popup->findChild<QLabel*>();
  EXPECT_EQ(label->text(), "A short note");
  EXPECT_TRUE(label->font().bold());
  EXPECT_TRUE(label->font().underline());
  EXPECT_FALSE(label->font().italic());
  popup->close();
  // The text is optional: with none there is nothing to show and the call returns 0.
  data.popup.text.reset();
  EXPECT_EQ(host_.HtmlHelp(0, "", kHhDisplayTextPopup, data), 0);
}

}  // namespace
}  // namespace mdv::platform::qt
