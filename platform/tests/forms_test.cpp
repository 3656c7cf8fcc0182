/*
 * Checks the form and control models with no window: registration, events, selection rules, the
 * load and unload cycle, timers and change connections. Most tests share the Sample form, whose
 * handlers append to its log, so a whole sequence can be compared at once. Changes made by the
 * program raise the same events as the user's, and setting an unchanged value raises none. Timers
 * need a host, which the timer test replaces with one whose clock it moves by hand.
 */
#include "platform/forms.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "platform/scripted_host.h"
#include "base/tests/error_of.h"

namespace mdv::platform {
namespace {

using mdv::test::ErrorOf;

// A form with one of each common control. Each control registers itself with the form as it is
// constructed, so the declaration order of the members is the order of Controls(), and reordering
// them would break the test that indexes it.
class Sample : public Form {
 public:
  Sample() : Form("frmSample") {
    txt.Change = [this] { log.push_back("txt_Change " + txt.Text()); };
    chk.Click = [this] { log.push_back("chk_Click " + std::to_string(chk.Value())); };
    cbo.Click = [this] { log.push_back("cbo_Click " + cbo.Text()); };
    opt0.Click = [this] { log.push_back("opt_Click 0"); };
    opt1.Click = [this] { log.push_back("opt_Click 1"); };
    tmr.TimerEvent = [this] { log.push_back("tmr_Timer"); };
    // The container decides the option group: inside the frame, optInFrame is not switched off
    // when opt0 or opt1 is chosen.
    optInFrame.Container(&fra);
    optInFrame.Value(true);
  }
  Label lbl{*this, "lblTitle"};
  TextBox txt{*this, "txtName"};
  CheckBox chk{*this, "chkDone"};
  ComboBox cbo{*this, "Combo1"};
  // Two controls share a name and differ by index, forming a control array.
  OptionButton opt0{*this, "opt", 0};
  OptionButton opt1{*this, "opt", 1};
  Frame fra{*this, "fraOther"};
  OptionButton optInFrame{*this, "optOther"};
  Timer tmr{*this, "tmrBlink"};
  std::vector<std::string> log;
  int cancel = 0;

 protected:
  void Form_Load() override { log.push_back("Form_Load"); }
  void Form_Resize() override { log.push_back("Form_Resize"); }
  void Form_Unload(int& Cancel) override {
    log.push_back("Form_Unload");
    // A nonzero value refuses the unload and keeps the form loaded.
    Cancel = cancel;
  }
};

TEST(FormsTest, ControlsKeepNameTypeIndexAndOrder) {
  Sample f;
  ASSERT_EQ(f.Controls().size(), 9u);
  EXPECT_EQ(f.Controls()[0]->TypeName(), "Label");
  EXPECT_EQ(f.Controls()[3]->TypeName(), "ComboBox");
  // Names are matched without regard to case.
  EXPECT_EQ(f.FindControl("OPT", 1), &f.opt1);
  EXPECT_EQ(f.FindControl("opt"), nullptr);  // an array needs its index
  EXPECT_EQ(f.FindControl("txtname"), &f.txt);
  // Added after the nine members were counted, and declared after the form so that they are
  // destroyed before it.
  TabControl tabs(f, "SSTab1");
  TabControl strip(f, "TabStrip1", "TabStrip");
  EXPECT_EQ(tabs.TypeName(), "SSTab");
  EXPECT_EQ(strip.TypeName(), "TabStrip");
}

TEST(FormsTest, ProgramChangesRaiseTheUsersEvents) {
  Sample f;
  f.txt.Text("abc");
  f.txt.Text("abc");  // unchanged: no event
  f.chk.Value(1);
  f.cbo.AddItem("uno");
  f.cbo.AddItem("due");
  f.cbo.ListIndex(1);
  f.opt1.Value(true);
  f.opt0.UserClick();
  // Adding entries raises no Click; selecting one does. Choosing opt0 switches opt1 off without an
  // event from opt1.
  EXPECT_EQ(f.log, (std::vector<std::string>{"txt_Change abc", "chk_Click 1", "cbo_Click due",
                                             "opt_Click 1", "opt_Click 0"}));
  EXPECT_FALSE(f.opt1.Value());
  EXPECT_TRUE(f.optInFrame.Value());  // another container, another group
  // A click toggles the box from 1 back to 0.
  f.chk.UserClick();
  EXPECT_EQ(f.chk.Value(), 0);
  f.chk.Enabled(false);
  f.chk.UserClick();  // a disabled control ignores the user
  EXPECT_EQ(f.chk.Value(), 0);
}

TEST(FormsTest, ListsFollowTheirSelectionAndRefuseBadIndexes) {
  Sample f;
  ComboBox& c = f.cbo;
  c.AddItem("b");
  c.AddItem("a", 0);
  c.ListIndex(1);
  // The list goes from a, b to z, a, b, so "b" moves from 1 to 2. Removing it then leaves no
  // selection, read as -1, rather than passing it to a neighbour.
  c.AddItem("z", 0);  // inserted ahead: the selection moves with its item
  EXPECT_EQ(c.ListIndex(), 2);
  EXPECT_EQ(c.Text(), "b");
  c.RemoveItem(2);
  EXPECT_EQ(c.ListIndex(), -1);
  // The error depends on the call: 380 for a bad selection, 381 for reading or removing a missing
  // entry, 5 for a bad insertion position.
  EXPECT_EQ(ErrorOf([&] { c.ListIndex(5); }), 380);
  EXPECT_EQ(ErrorOf([&] { c.ListIndex(-2); }), 380);
  EXPECT_EQ(ErrorOf([&] { (void)c.List(7); }), 381);
  EXPECT_EQ(ErrorOf([&] { c.RemoveItem(-1); }), 381);
  EXPECT_EQ(ErrorOf([&] { c.AddItem("x", 9); }), 5);
  // In this style the text must be one of the entries: "a" selects its index in z, a, and an
  // unknown text is refused with 383.
  c.Style(2);
  c.Text("a");
  EXPECT_EQ(c.ListIndex(), 1);
  EXPECT_EQ(ErrorOf([&] { c.Text("missing"); }), 383);
  EXPECT_EQ(ErrorOf([&] { f.chk.Value(3); }), 380);

  ListBox list(f, "List1");
  for (const char* s : {"p", "q", "r"}) list.AddItem(s);
  // Without a multiple selection mode the second Selected call could not be expected to keep the
  // first.
  list.MultiSelect(1);
  list.Selected(0, true);
  list.Selected(2, true);
  EXPECT_EQ(list.SelCount(), 2);
  EXPECT_EQ(ErrorOf([&] { list.Selected(3, true); }), 381);
}

TEST(FormsTest, TextSelectionStaysInsideTheText) {
  Sample f;
  f.txt.Text("quota");
  f.txt.SelStart(0);
  f.txt.SelLength(1000);  // selects all, as an edit field's focus handler asks
  EXPECT_EQ(f.txt.SelLength(), 5);
  // A start beyond the end is pulled back to the text's length, 5, whereas a negative length is an
  // error.
  f.txt.SelStart(99);
  EXPECT_EQ(f.txt.SelStart(), 5);
  EXPECT_EQ(ErrorOf([&] { f.txt.SelLength(-1); }), 380);
  // The start was 5; selecting all 3 characters afterwards is possible only because the new text
  // put it back to 0.
  f.txt.Text("più");  // counted in characters, not bytes
  f.txt.SelLength(10);
  EXPECT_EQ(f.txt.SelLength(), 3);
  int key = 'a';
  // Setting the key to 0 discards it, and UserKeyPress reports false.
  f.txt.KeyPress = [](int& k) { k = 0; };
  EXPECT_FALSE(f.txt.UserKeyPress(key));
}

TEST(FormsTest, LoadResizeAndUnloadFollowTheLifecycle) {
  Sample f;
  f.Resize(6000, 4000);  // before loading: no event
  f.Load();
  f.Load();
  f.Resize(6000, 4000);  // same size: no event
  f.Resize(7000, 4000);
  f.cancel = 1;
  EXPECT_FALSE(f.Unload());
  EXPECT_TRUE(f.Loaded());
  f.cancel = 0;
  EXPECT_TRUE(f.Unload());
  EXPECT_FALSE(f.Loaded());
  // The second Load adds nothing, only the change to 7000 counts as a resize, and Form_Unload runs
  // for the refused attempt as well as the accepted one.
  EXPECT_EQ(f.log, (std::vector<std::string>{"Form_Load", "Form_Resize", "Form_Unload",
                                             "Form_Unload"}));
}

TEST(FormsTest, TimerRunsOnTheHostWhileEnabledAndLoaded) {
  // Host and guard are declared before the form, so they outlive its timer.
  ScriptedHost host;
  ScopedHost scoped(host);
  Sample f;
  f.tmr.Interval(100);
  EXPECT_FALSE(f.tmr.Running());  // not loaded yet
  f.Load();
  EXPECT_TRUE(f.tmr.Running());
  host.AdvanceClock(250);
  f.tmr.Enabled(false);
  host.AdvanceClock(250);
  f.tmr.Enabled(true);
  f.tmr.Interval(0);  // interval 0: stopped, no error
  EXPECT_FALSE(f.tmr.Running());
  f.tmr.Interval(50);
  host.AdvanceClock(50);
  EXPECT_TRUE(f.Unload());
  EXPECT_FALSE(f.tmr.Running());
  host.AdvanceClock(500);
  // Two ticks come from 250 at interval 100 and one from 50 at interval 50; the time spent
  // disabled or unloaded adds none.
  EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "tmr_Timer"), 3);
  EXPECT_EQ(host.RunningTimers(), 0u);
  EXPECT_EQ(ErrorOf([&] { f.tmr.Interval(-1); }), 380);
}

TEST(FormsTest, ChangeConnectionsEndWithTheViewOrTheModel) {
  int seen = 0;
  auto form = std::make_unique<Sample>();
  {
    // The connection lives only in this block, and its destruction unsubscribes the handler.
    Changed::Connection view = form->lbl.OnChanged().Connect([&] { ++seen; });
    form->lbl.Caption("10500");
    form->lbl.Caption("10500");  // unchanged
  }
  form->lbl.Caption("other");  // the view is gone
  EXPECT_EQ(seen, 1);
  Changed::Connection late = form->txt.OnChanged().Connect([&] { ++seen; });
  form.reset();  // the model goes first; the connection ends quietly
  late.Disconnect();
  EXPECT_EQ(seen, 1);
}

// Notices walked a copy of the handlers and called one whose view an earlier handler
// had just destroyed, reaching into freed memory.
TEST(FormsTest, AHandlerDisconnectedByAnEarlierOneIsNotCalled) {
  Sample form;
  std::vector<std::string> calls;
  // On the heap, so the first handler can destroy it in the middle of the notice; the third shows
  // that delivery carries on past the gap.
  auto second = std::make_unique<Changed::Connection>();
  Changed::Connection first = form.lbl.OnChanged().Connect([&] {
    calls.push_back("first");
    second.reset();  // the other view goes
  });
  *second = form.lbl.OnChanged().Connect([&] { calls.push_back("second"); });
  Changed::Connection third = form.lbl.OnChanged().Connect([&] { calls.push_back("third"); });
  form.lbl.Caption("x");
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
}

TEST(FormsTest, ModelsRefuseValuesOutOfRange) {
  Sample f;
  Slider s(f, "Slider1");
  s.SetRange(0, 20);
  s.Value(20);
  // Narrowing the range clamps 20 to 10, while setting an outside value directly is an error.
  s.SetRange(0, 10);  // Value follows the narrower range
  EXPECT_EQ(s.Value(), 10);
  EXPECT_EQ(ErrorOf([&] { s.Value(11); }), 380);
  EXPECT_EQ(ErrorOf([&] { s.SetRange(5, 1); }), 380);
  ProgressBar pb(f, "PB");
  pb.Max(50);
  EXPECT_EQ(ErrorOf([&] { pb.Value(51); }), 380);
  // Min must stay below Max, so even an equal value is refused.
  EXPECT_EQ(ErrorOf([&] { pb.Min(50); }), 380);
  TabControl tabs(f, "SSTab1");
  EXPECT_EQ(tabs.CurrentTab(), -1);
  tabs.AddTab("0;Generale");
  tabs.AddTab("1;Punti");
  int previous = -5;
  tabs.Click = [&](int p) { previous = p; };
  tabs.CurrentTab(1);
  // Click receives the tab being left. It is 0 rather than -1, so adding the first tab had already
  // made it current.
  EXPECT_EQ(previous, 0);
  EXPECT_EQ(ErrorOf([&] { tabs.CurrentTab(2); }), 380);
  TreeView tree(f, "TreeView1");
  const int root = tree.AddNode(-1, "r", "Root");
  tree.AddNode(root, "c", "Child");
  // Keys are unique within the tree, and a repeat gives 35602; a parent index that does not exist
  // gives 381. The root used -1 for no parent.
  EXPECT_EQ(ErrorOf([&] { tree.AddNode(root, "c", "Again"); }), 35602);
  EXPECT_EQ(ErrorOf([&] { tree.AddNode(9, "", "Orphan"); }), 381);
  ListView view(f, "ListView1");
  view.AddColumn("Nome", 2000, "10175");
  const int item = view.AddItem("P1");
  // Sub-items count from 1, so writing number 2 fills the skipped first one with an empty text,
  // even though only one column was added.
  view.ItemText(item, 2, "12.5");
  EXPECT_EQ(view.ItemAt(item).sub_items, (std::vector<std::string>{"", "12.5"}));
  EXPECT_EQ(ErrorOf([&] { view.SelectedItem(1); }), 381);
}

}  // namespace
}  // namespace mdv::platform
