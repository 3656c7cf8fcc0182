/*
 * Drives the command-bar model through a small fixture ribbon, with the test standing in for both
 * the program and the view. The fixture's Execute and Update handlers write to one shared log, so
 * most tests check the order of events as well as their number. Controls are looked up by id, so
 * the same command may sit in several places. Tests that replace a handler or care only about
 * later events clear the log first.
 */
#include "platform/command_bars.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/tests/error_of.h"

namespace mdv::platform {
namespace {

using mdv::test::ErrorOf;

// A small ribbon: two tabs, a command in two places, a popup, a combo, the
// quick-access bar and a context menu, with a log of the events.
class Bars : public ::testing::Test {
 protected:
  // Id 6590 is placed twice on purpose, on the Model tab and on the quick-access bar, so lookups
  // and updates have twins to tell apart.
  void SetUp() override {
    bars.SystemButton().Controls().Add(CommandType::kButton, 1010, "New");
    RibbonTab& home = bars.AddTab(1000, "HOME");
    RibbonGroup& file = home.AddGroup(1000, "File");
    file.controls.Add(CommandType::kButton, 4300);
    CommandControl& popup = file.controls.Add(CommandType::kPopup, 6800, "Options", true);
    popup.Controls().Add(CommandType::kButton, 6810);
    combo = &file.controls.Add(CommandType::kComboBox, 230, "Layer");
    RibbonTab& model = bars.AddTab(5500, "Model");
    model.AddGroup(5500, "").controls.Add(CommandType::kButton, 6590, "Labels");
    bars.QuickAccess().Add(CommandType::kButton, 6590);
    bars.AddContextMenu(10, "Context Menu1").controls.Add(CommandType::kButton, 8005);
    // The handlers go in last, so nothing done while building the bars can reach the log.
    bars.Execute = [this](CommandControl& c) { log.push_back("Execute " + std::to_string(c.Id())); };
    bars.Update = [this](CommandControl& c) { log.push_back("Update " + std::to_string(c.Id())); };
  }
  CommandBars bars;
  CommandControl* combo = nullptr;
  std::vector<std::string> log;
};

// The ids lie in the system button's menu, inside a popup, on a tab and in a context menu; an
// unknown id gives nullptr.
TEST_F(Bars, FindControlSearchesEveryPlaceAndPopups) {
  EXPECT_EQ(bars.FindControl(1010)->Caption(), "New");
  EXPECT_EQ(bars.FindControl(6810)->Id(), 6810);
  // The first of the twins: the Model tab's, before the quick-access bar's.
  EXPECT_EQ(bars.FindControl(6590), &bars.Tab(2).Group(1).controls.Item(1));
  EXPECT_EQ(bars.FindControl(8005)->Id(), 8005);
  EXPECT_EQ(bars.FindControl(4242), nullptr);
  EXPECT_EQ(bars.FindControl(6800)->IconId(), 6800);  // the icon follows the id
}

// Execute is logged first, since the Update pass must show the state the command left. Neither
// 6810 inside the closed popup nor 1010 under the system button is updated.
TEST_F(Bars, ExecuteThenUpdateForTheControlsOnShow) {
  bars.FindControl(4300)->Execute();
  // Quick-access bar, then the selected (Home) tab; the Model tab is not on show.
  EXPECT_EQ(log, (std::vector<std::string>{"Execute 4300", "Update 6590", "Update 4300",
                                           "Update 6800", "Update 230"}));
  log.clear();
  bars.SelectTab(2);
  // One Update only, although the id is on the quick-access bar and on the newly shown tab.
  EXPECT_EQ(log, (std::vector<std::string>{"Update 6590"}));
  // Tabs are numbered from 1 and there are two, so 3 is the first bad index.
  EXPECT_EQ(ErrorOf([&] { bars.SelectTab(3); }), 9);
}

TEST_F(Bars, DisabledOrHiddenControlsDoNotExecute) {
  CommandControl& c = *bars.FindControl(4300);
  c.Enabled(false);
  c.Execute();
  // Enabled again before hiding, so each condition is shown to block Execute on its own.
  c.Enabled(true);
  c.Visible(false);
  c.Execute();
  EXPECT_TRUE(log.empty());
}

TEST_F(Bars, KeyBindingUpdatesThenExecutesItsCommand) {
  bars.AddKeyBinding(2, 'S', 6590);
  bars.AddKeyBinding(2, 'Q', 4242);  // no such control
  EXPECT_TRUE(bars.UserKey(2, 'S'));
  // Stops the test here if an event is missing, because the next lines index the log directly.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "Update 6590");
  EXPECT_EQ(log[1], "Execute 6590");
  log.clear();
  // An Update that disables the control stops the command.
  bars.Update = [](CommandControl& c) { c.Enabled(false); };
  // The key still counts as handled when the Update refuses the command; false is kept for an
  // unbound key or a binding whose control does not exist.
  EXPECT_TRUE(bars.UserKey(2, 'S'));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(bars.UserKey(4, 'S'));
  EXPECT_FALSE(bars.UserKey(2, 'Q'));
}

TEST_F(Bars, ComboEntriesAreOneBasedAndAChoiceExecutes) {
  combo->AddItem("Terreno");
  combo->AddItem("Strade");
  EXPECT_EQ(combo->ListIndex(), 0);
  EXPECT_EQ(combo->Text(), "");
  combo->UserSelect(2);
  EXPECT_EQ(combo->Text(), "Strade");
  EXPECT_EQ(log.front(), "Execute 230");
  // Removing entry 1 shifts "Strade" from 2 to 1, and the selection follows it.
  combo->RemoveItem(1);
  EXPECT_EQ(combo->ListIndex(), 1);
  // One entry is left, so 2 is just past the end; 0 is not tried because it is ListIndex's value
  // for no choice.
  for (int bad : {-1, 2}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ErrorOf([&] { combo->ListIndex(bad); }), 9);
    EXPECT_EQ(ErrorOf([&] { (void)combo->List(bad); }), 9);
    EXPECT_EQ(ErrorOf([&] { combo->RemoveItem(bad); }), 9);
  }
  combo->Clear();
  EXPECT_EQ(combo->ListIndex(), 0);
}

TEST_F(Bars, ContextMenuUpdatesItsControlsBeforeThePresenter) {
  EXPECT_FALSE(bars.ShowContextMenu(10));  // no view presents menus
  bars.ContextMenuPresenter = [this](ContextMenu& m) { log.push_back("Show " + m.title); };
  // Drops whatever the refused call may have logged, so only the presented menu is compared.
  log.clear();
  EXPECT_TRUE(bars.ShowContextMenu(10));
  EXPECT_EQ(log, (std::vector<std::string>{"Update 8005", "Show Context Menu1"}));
  EXPECT_FALSE(bars.ShowContextMenu(11));
}

TEST_F(Bars, PanesNotifyAndReportClicks) {
  StatusPane& pane = bars.AddPane(2510);
  int changes = 0;
  auto c = pane.OnChanged().Connect([&] { ++changes; });
  pane.Text("ORTO");
  pane.Text("ORTO");
  pane.Width(120);
  // One notice for the first "ORTO", none for the repeat, one for the width.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(ErrorOf([&] { pane.Width(-1); }), 380);
  int clicked = 0;
  bars.PaneClick = [&](StatusPane& p) { clicked = p.Id(); };
  bars.UserPaneClick(pane);
  EXPECT_EQ(clicked, 2510);
  EXPECT_EQ(bars.FindPane(2510), &pane);
  EXPECT_EQ(bars.FindPane(1), nullptr);
}

TEST_F(Bars, StructureChangesAndControlChangesNotifySeparately) {
  int structure = 0;
  int control = 0;
  auto s = bars.OnStructureChanged().Connect([&] { ++structure; });
  CommandControl& c = *bars.FindControl(4300);
  auto k = c.OnChanged().Connect([&] { ++control; });
  c.Checked(true);
  c.Checked(true);
  c.Caption("Nuovo");
  bars.Tab(1).Group(1).controls.Add(CommandType::kButton, 4310);
  // Checked counts once and Caption once; adding 4310 afterwards raises the structure count and
  // leaves the control's own count alone.
  EXPECT_EQ(control, 2);
  EXPECT_EQ(structure, 1);
}

}  // namespace
}  // namespace mdv::platform
