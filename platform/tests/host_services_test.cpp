// Timers, deferred calls, the waiting pump, forms shown through the hosts, the font
// dialog and file-dialog filters.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/forms.h"
#include "platform/host.h"
#include "platform/scripted_host.h"

namespace mdv::platform {
namespace {

// The text is cut at each bar and taken in pairs, so a last piece without a partner is dropped.
// "Text|" still makes a pair, because its second piece is there but empty, and "|||" makes two out
// of four empty pieces.
TEST(FileFilterTest, ParsesPairsAndSurvivesMalformedFilters) {
  struct Case {
    const char* filter;
    std::vector<std::string> descriptions;
    std::vector<std::string> first_patterns;
  } const cases[] = {
      {"Text|*.txt", {"Text"}, {"*.txt"}},
      {"Points (*.txt;*.asc)|*.txt; *.asc|All|*.*", {"Points (*.txt;*.asc)", "All"},
       {"*.txt", "*.asc"}},
      {"", {}, {}},
      {"   ", {}, {}},
      {"Text", {}, {}},                        // a description without patterns
      {"Text|*.txt|Orphan", {"Text"}, {"*.txt"}},
      {"Text|", {"Text"}, {"*"}},              // empty patterns: every file
      {"|||", {"", ""}, {"*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    const std::vector<FileFilter> parsed = ParseFileFilter(c.filter);
    // Has to stop the test on a mismatch: the loop below indexes c.descriptions by the parsed
    // count and would run past its end.
    ASSERT_EQ(parsed.size(), c.descriptions.size());
    for (std::size_t i = 0; i < parsed.size(); ++i) {
      EXPECT_EQ(parsed[i].description, c.descriptions[i]);
    }
    if (!parsed.empty()) {
      EXPECT_EQ(parsed[0].patterns, c.first_patterns);
    }
  }
}

// Filters are numbered from 1. With three of them 2 and 3 stay, 4, 0 and -7 become 1, and with
// none the answer is 0, as there is no first filter to start on.
TEST(FileFilterTest, AnIndexOutsideTheFiltersStartsOnTheFirst) {
  EXPECT_EQ(ValidFilterIndex(2, 3), 2);
  EXPECT_EQ(ValidFilterIndex(3, 3), 3);
  EXPECT_EQ(ValidFilterIndex(4, 3), 1);
  EXPECT_EQ(ValidFilterIndex(0, 3), 1);
  EXPECT_EQ(ValidFilterIndex(-7, 3), 1);
  EXPECT_EQ(ValidFilterIndex(1, 0), 0);
}

TEST(ScriptedHostTimersTest, FireInDueOrderAsTheClockMoves) {
  ScriptedHost host;
  std::vector<std::string> fired;
  const TimerId a = host.StartTimer(30, [&] { fired.push_back("a@" + std::to_string(host.MonotonicMs())); });
  host.StartTimer(20, [&] { fired.push_back("b@" + std::to_string(host.MonotonicMs())); });
  host.StartTimer(60, [&] { fired.push_back("c@" + std::to_string(host.MonotonicMs())); });
  host.AdvanceClock(59);
  EXPECT_EQ(fired, (std::vector<std::string>{"b@20", "a@30", "b@40"}));
  fired.clear();
  host.AdvanceClock(1);  // 60: a, b and c all due; ties in start order
  EXPECT_EQ(fired, (std::vector<std::string>{"a@60", "b@60", "c@60"}));
  host.StopTimer(a);
  host.StopTimer(a);  // twice: ignored
  host.StopTimer(0);
  fired.clear();
  // From 60 to 90: b is due at 80 and c not before 120. If a were still running it would fire at
  // 90, so its absence shows that the stop worked.
  host.AdvanceClock(30);
  EXPECT_EQ(fired, (std::vector<std::string>{"b@80"}));
  EXPECT_EQ(host.MonotonicMs(), 90u);
}

TEST(ScriptedHostTimersTest, IntervalZeroStartsNothing) {
  ScriptedHost host;
  int fired = 0;
  EXPECT_EQ(host.StartTimer(0, [&] { ++fired; }), 0);
  EXPECT_EQ(host.StartTimer(-5, [&] { ++fired; }), 0);
  host.AdvanceClock(1000);
  host.WaitMessages();
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(host.RunningTimers(), 0u);
  HeadlessHost headless;
  EXPECT_EQ(headless.StartTimer(0, [] {}), 0);
  EXPECT_NE(headless.StartTimer(10, [] {}), 0);
}

TEST(ScriptedHostTimersTest, ATimerMayStopItselfAndStartAnother) {
  ScriptedHost host;
  std::vector<int> fired;
  TimerId self = 0;
  // self is captured by reference because its value is known only once StartTimer returns; the
  // callback first runs later, inside AdvanceClock.
  self = host.StartTimer(10, [&] {
    fired.push_back(1);
    // The callback goes on using its captures after stopping itself, so the host must keep it
    // alive until it returns.
    host.StopTimer(self);
    host.StartTimer(5, [&] { fired.push_back(2); });
  });
  host.AdvanceClock(25);
  EXPECT_EQ(fired, (std::vector<int>{1, 2, 2, 2}));  // at 10, then 15, 20, 25
}

TEST(ScriptedHostPumpTest, DeferredCallsRunAfterTheCurrentEventInOrder) {
  ScriptedHost host;
  std::vector<int> ran;
  host.Defer([&] {
    ran.push_back(1);
    host.Defer([&] { ran.push_back(3); });  // waits for the next round
  });
  host.Defer([&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty());
  // One round runs the calls that were waiting when it began. The nested one joins the queue
  // during the round and stays there, which keeps a call that defers itself from holding the pump
  // forever.
  host.PumpMessages();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  host.WaitMessages();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(ScriptedHostPumpTest, AWaitingPumpJumpsToTheNextDueTimer) {
  ScriptedHost host;
  host.SetClock(1000);
  int fired = 0;
  host.StartTimer(250, [&] { ++fired; });
  host.WaitMessages();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(host.MonotonicMs(), 1250u);
  host.WaitMessages();
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(host.MonotonicMs(), 1500u);
  // A deferred call is something to do: no jump.
  host.Defer([] {});
  // The timer is next due at 1750; with a deferred call to run, the wait ends before reaching it
  // and fired stays at 2.
  host.WaitMessages();
  EXPECT_EQ(fired, 2);
  // Nothing pending at all: returns without hanging.
  ScriptedHost idle;
  idle.WaitMessages();
  EXPECT_EQ(idle.MonotonicMs(), 0u);
}

// Logs its events in order, so a test can compare a whole run of the form with one list. The
// controls are built before the constructor body runs, which is why Click can be set there.
class Dialog : public Form {
 public:
  Dialog() : Form("frmDialog") {
    cmdOK.Click = [this] { cmdOK_Click(); };
  }
  TextBox txtName{*this, "txtName"};
  CommandButton cmdOK{*this, "cmdOK"};
  std::vector<std::string> log;
  // Copied into Cancel by Form_Unload: 0 lets the form go, and the 1 used below keeps it loaded.
  int cancel_unload = 0;

 protected:
  void Form_Load() override { log.push_back("Load"); }
  void Form_Activate() override { log.push_back("Activate"); }
  void Form_Unload(int& Cancel) override {
    log.push_back("Unload");
    Cancel = cancel_unload;
  }

 private:
  void cmdOK_Click() {
    log.push_back("OK " + txtName.Text());
    Hide();
  }
};

TEST(ScriptedHostFormsTest, AScriptPlaysTheUserOnAModalForm) {
  ScriptedHost host;
  Dialog dialog;
  // The script is found by form name without regard to case, and it runs after Load and Activate.
  // The cast inside holds only because the form shown under this name is a Dialog.
  host.QueueFormScript("FRMDIALOG", [](Form& form) {
    auto& d = static_cast<Dialog&>(form);
    d.txtName.UserEdit("Rilievo", 7, 0);
    d.cmdOK.UserClick();
  });
  host.ShowForm(dialog, true);
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"Load", "Activate", "OK Rilievo"}));
  EXPECT_TRUE(dialog.Loaded());  // hidden, not unloaded: the caller reads it
  EXPECT_FALSE(dialog.Visible());
  EXPECT_EQ(host.calls("ShowForm")[0].text, "ShowForm(\"frmDialog\", 1)");
  EXPECT_EQ(host.PendingAnswers(), 0u);
}

TEST(ScriptedHostFormsTest, WithoutAScriptAModalFormIsClosedAndMayCancel) {
  ScriptedHost host;
  Dialog dialog;
  host.ShowForm(dialog, true);
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"Load", "Activate", "Unload"}));
  EXPECT_FALSE(dialog.Loaded());

  Dialog stubborn;
  // A refused unload must not trap the caller: the form stays loaded but is hidden, and ShowForm
  // returns.
  stubborn.cancel_unload = 1;
  HeadlessHost headless;
  headless.ShowForm(stubborn, true);
  EXPECT_TRUE(stubborn.Loaded());
  EXPECT_FALSE(stubborn.Visible());

  Dialog modeless;
  host.ShowForm(modeless, false);
  EXPECT_TRUE(modeless.Visible());
  EXPECT_EQ(modeless.log, (std::vector<std::string>{"Load", "Activate"}));
}

TEST(ScriptedHostTest, FontDialogAndHelpAreScriptedAndRecorded) {
  ScriptedHost host;
  FontChoice initial;
  initial.name = "Arial";
  initial.size = 10;
  FontDialogResult chosen{true, {"Courier New", 12, true, false, false, false}};
  host.QueueFont(chosen);
  const FontDialogResult first = host.ChooseFont(initial);
  EXPECT_TRUE(first.accepted);
  EXPECT_EQ(first.font.name, "Courier New");
  // The queue held one answer, so this call counts as cancelled and hands back the initial font.
  const FontDialogResult second = host.ChooseFont(initial);
  EXPECT_FALSE(second.accepted);
  EXPECT_EQ(second.font.name, "Arial");
  EXPECT_FALSE(host.ShowHelp("Mendrova_IT.chm", "intro.htm"));
  host.SetShowHelpResult(true);
  EXPECT_TRUE(host.ShowHelp("Mendrova_IT.chm", ""));
  EXPECT_EQ(host.CallLog(),
            "ChooseFont(\"Arial\", 10)\nChooseFont(\"Arial\", 10)\n"
            "ShowHelp(\"Mendrova_IT.chm\", \"intro.htm\")\nShowHelp(\"Mendrova_IT.chm\", \"\")\n");
}

}  // namespace
}  // namespace mdv::platform
