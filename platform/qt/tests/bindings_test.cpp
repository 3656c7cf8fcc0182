// Each binding: a model change reaches the widget, a user action reaches the handler.
#include "platform/qt/bindings.h"

#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "platform/forms.h"
#include "platform/qt/tests/qt_test_app.h"
#include "platform/scripted_host.h"

namespace mdv::platform::qt {
namespace {

// A form with the control kinds under test, whose handlers write to one shared log. Since model
// changes and user actions both end up there, comparing the whole vector at the end of a test
// proves the order of the events and also that no extra one fired, such as an echo from the widget
// back to the model.
class AllKinds : public Form {
 public:
  // The members are built before this body runs, so the handlers can be attached here. They
  // capture this, so the form has to stay where it was made.
  AllKinds() : Form("frmAll") {
    lbl.Click = [this] { log.push_back("lbl_Click"); };
    txt.Change = [this] { log.push_back("txt_Change " + txt.Text()); };
    chk.Click = [this] { log.push_back("chk_Click " + std::to_string(chk.Value())); };
    opt0.Click = [this] { log.push_back("opt_Click 0"); };
    opt1.Click = [this] { log.push_back("opt_Click 1"); };
    cbo.Click = [this] { log.push_back("cbo_Click " + cbo.Text()); };
    lst.Click = [this] { log.push_back("lst_Click " + std::to_string(lst.ListIndex())); };
    cmd.Click = [this] { log.push_back("cmd_Click"); };
    sld.Change = [this] { log.push_back("sld_Change " + std::to_string(sld.Value())); };
    // The argument is the tab being left: going from tab 0 to tab 1 logs "tabs_Click 0".
    tabs.Click = [this](int previous) { log.push_back("tabs_Click " + std::to_string(previous)); };
    tree.NodeClick = [this](int node) { log.push_back("tree_NodeClick " + tree.NodeAt(node).text); };
    view.ItemClick = [this](int item) { log.push_back("view_ItemClick " + view.ItemAt(item).text); };
  }
  Label lbl{*this, "lblTitle"};
  TextBox txt{*this, "txtName"};
  CheckBox chk{*this, "chkDone"};
  // The two options share a name and differ by index; choosing one clears the other.
  OptionButton opt0{*this, "opt", 0};
  OptionButton opt1{*this, "opt", 1};
  ComboBox cbo{*this, "Combo1"};
  ListBox lst{*this, "List1"};
  CommandButton cmd{*this, "cmdOK"};
  Frame fra{*this, "Frame1"};
  Slider sld{*this, "Slider1"};
  TabControl tabs{*this, "SSTab1"};
  TreeView tree{*this, "TreeView1"};
  ListView view{*this, "ListView1"};
  ProgressBar pb{*this, "PB"};
  std::vector<std::string> log;
};

// Creates the control's widget and checks its kind. EXPECT is used because gtest's ASSERT cannot
// stand in a function that returns a value; on a mismatch the failure carries the control's name
// and the caller gets null.
template <class W>
W* Make(Control& model, QWidget* parent) {
  auto* w = dynamic_cast<W*>(CreateControlWidget(model, parent));
  EXPECT_NE(w, nullptr) << model.Name();
  return w;
}

// Member order matters: the application must exist before any QWidget, and the host is in place
// before the form is built. Destruction runs backwards, so parent_ and its remaining child widgets
// go before the form's models.
class BindingsTest : public ::testing::Test {
 protected:
  // A widget takes keyboard focus only in a window that is shown.
  void SetUp() override {
    parent_.resize(400, 300);
    parent_.show();
  }
  QApplication& app_ = TestApp();
  ScriptedHost host_;
  ScopedHost scoped_{host_};
  AllKinds form_;
  QWidget parent_;
};

TEST_F(BindingsTest, LabelTextBoxCheckAndOptionButtons) {
  auto* lbl = Make<QLabel>(form_.lbl, &parent_);
  form_.lbl.Caption("&File && more");
  // A QLabel without a buddy draws ampersands literally, so the binding must drop the access-key
  // mark and turn "&&" into a single "&".
  EXPECT_EQ(lbl->text(), "File & more");
  QTest::mouseClick(lbl, Qt::LeftButton);

  auto* txt = Make<QLineEdit>(form_.txt, &parent_);
  form_.txt.Text("quota");
  EXPECT_EQ(txt->text(), "quota");
  txt->setFocus();
  // Puts the cursor after "quota" with nothing selected, so the key is appended.
  txt->end(false);
  QTest::keyClicks(txt, "1");
  EXPECT_EQ(form_.txt.Text(), "quota1");
  form_.txt.SelStart(0);
  // A length past the end is cut to the text: 1000 selects the six characters of "quota1".
  form_.txt.SelLength(1000);
  EXPECT_EQ(txt->selectedText(), "quota1");
  int asked = 0;
  form_.txt.KeyPress = [&asked](int& k) {  // refuses x, turns a into b
    ++asked;
    k = k == 'x' ? 0 : k == 'a' ? 'b' : k;
  };
  // Drops the selection made above, which the first accepted key would otherwise replace. Of "x2a"
  // the x is refused, 2 passes and a becomes b, giving "quota12b" after three calls of KeyPress.
  txt->end(false);
  QTest::keyClicks(txt, "x2a");
  EXPECT_EQ(form_.txt.Text(), "quota12b");
  EXPECT_EQ(asked, 3);

  auto* chk = Make<QCheckBox>(form_.chk, &parent_);
  // The numbers differ between the sides: the model's 2 is Qt::PartiallyChecked (1 in Qt) and its
  // 1 is Qt::Checked (2 in Qt), so a plain cast would swap them.
  form_.chk.Value(2);
  EXPECT_EQ(chk->checkState(), Qt::PartiallyChecked);
  QTest::mouseClick(chk, Qt::LeftButton);
  EXPECT_EQ(form_.chk.Value(), 1);
  EXPECT_EQ(chk->checkState(), Qt::Checked);

  auto* opt0 = Make<QRadioButton>(form_.opt0, &parent_);
  auto* opt1 = Make<QRadioButton>(form_.opt1, &parent_);
  form_.opt1.Value(true);
  EXPECT_TRUE(opt1->isChecked());
  QTest::mouseClick(opt0, Qt::LeftButton);
  EXPECT_TRUE(form_.opt0.Value());
  EXPECT_FALSE(opt1->isChecked());

  // Values set by code fire handlers too: "chk_Click 2" and "opt_Click 1" come from the model
  // calls. The refused x and the selection changes leave no entry, and clearing opt1 by choosing
  // opt0 adds none.
  EXPECT_EQ(form_.log, (std::vector<std::string>{
                           "lbl_Click", "txt_Change quota", "txt_Change quota1",
                           "txt_Change quota12", "txt_Change quota12b", "chk_Click 2", "chk_Click 1", "opt_Click 1",
                           "opt_Click 0"}));
}

TEST_F(BindingsTest, ListsAndButtons) {
  auto* cbo = Make<QComboBox>(form_.cbo, &parent_);
  // The tests below leave the style alone and get a combo box one can type in.
  form_.cbo.Style(2);
  form_.cbo.AddItem("uno");
  form_.cbo.AddItem("due");
  EXPECT_EQ(cbo->count(), 2);
  form_.cbo.ListIndex(0);
  EXPECT_EQ(cbo->currentIndex(), 0);
  cbo->setCurrentIndex(1);
  // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so it is sent by
  // hand. The log must still hold "cbo_Click due" just once for the two calls.
  emit cbo->activated(1);  // what a user's choice sends
  EXPECT_EQ(form_.cbo.ListIndex(), 1);

  auto* lst = Make<QListWidget>(form_.lst, &parent_);
  for (const char* s : {"a", "b", "c"}) form_.lst.AddItem(s);
  EXPECT_EQ(lst->count(), 3);
  lst->setCurrentRow(2);
  EXPECT_EQ(form_.lst.ListIndex(), 2);
  form_.lst.ListIndex(0);
  EXPECT_EQ(lst->currentRow(), 0);
  // A list of ticks: a click turns the clicked row alone, a second click turns it back.
  auto logged = std::move(form_.lst.Click);
  form_.lst.ListIndex(-1);
  form_.lst.MultiSelect(1);
  for (int i = 0; i < 3; ++i) form_.lst.Selected(i, false);
  // Leaves the viewport room for row 1, so that the centre of its rectangle can be clicked.
  lst->resize(120, 90);
  for (const bool want : {true, false}) {
    // visualItemRect answers in viewport coordinates, so the click goes to the viewport and not to
    // the list widget.
    QTest::mouseClick(lst->viewport(), Qt::LeftButton, {}, lst->visualItemRect(lst->item(1)).center());
    EXPECT_EQ(form_.lst.Selected(1), want);
    EXPECT_FALSE(form_.lst.Selected(0));
    EXPECT_FALSE(form_.lst.Selected(2));
  }
  form_.lst.MultiSelect(0);
  form_.lst.Click = std::move(logged);

  auto* cmd = Make<QPushButton>(form_.cmd, &parent_);
  form_.cmd.Caption("&OK");
  form_.cmd.Default(true);
  // Unlike the label, a QPushButton reads the access-key mark itself, so the caption passes
  // unchanged.
  EXPECT_EQ(cmd->text(), "&OK");
  EXPECT_TRUE(cmd->isDefault());
  QTest::mouseClick(cmd, Qt::LeftButton);
  form_.cmd.Enabled(false);
  EXPECT_FALSE(cmd->isEnabled());
  form_.cmd.Visible(false);
  // isHidden tells the widget's own state, while isVisible would depend on its parents as well.
  EXPECT_TRUE(cmd->isHidden());

  auto* fra = Make<QGroupBox>(form_.fra, &parent_);
  form_.fra.Caption("Opzioni");
  EXPECT_EQ(fra->title(), "Opzioni");

  EXPECT_EQ(form_.log, (std::vector<std::string>{"cbo_Click uno", "cbo_Click due",
                                                 "lst_Click 2", "lst_Click 0", "cmd_Click"}));
}

// Choosing an item of a list one may type in wrote the item's text into the field
// first: the model took it as typing (the survey manager renamed the model shown before
// to the chosen one's name) and its copy back undid the choice.
TEST_F(BindingsTest, ChoosingFromATypableListIsAChoiceAndTypingStaysAnEdit) {
  auto* cbo = Make<QComboBox>(form_.cbo, &parent_);
  form_.cbo.AddItem("uno");
  form_.cbo.AddItem("due");
  form_.cbo.ListIndex(0);
  std::vector<std::string> edits;
  // Attached after the first ListIndex, so edits holds only what the steps below cause.
  form_.cbo.Change = [&] { edits.push_back(form_.cbo.Text()); };
  form_.log.clear();
  // Stops the test here if it fails, since lineEdit() is null on a combo box that is not editable.
  ASSERT_TRUE(cbo->isEditable());
  QTest::keyClick(cbo, Qt::Key_Down);  // a choice, as from the list
  EXPECT_EQ(form_.cbo.ListIndex(), 1);
  EXPECT_EQ(cbo->currentIndex(), 1);
  EXPECT_EQ(form_.cbo.Text(), "due");
  EXPECT_EQ(form_.log, std::vector<std::string>{"cbo_Click due"});
  EXPECT_TRUE(edits.empty());
  // Text that matches no item is an edit: Change fires once and the chosen index stays 1, though
  // the text is no longer that item's.
  cbo->lineEdit()->setText("tre");
  EXPECT_EQ(edits, std::vector<std::string>{"tre"});
  EXPECT_EQ(form_.cbo.ListIndex(), 1);
}

// Enter in a list one may type in added the typed text as an item and chose it: an
// index the model does not have ("Run-time error '380'") or, when an item had the text,
// that other item; so did the end of the typing (Enter, leaving the field) alone. The
// list stays the model's, the choice too, and Enter goes to KeyPress.
TEST_F(BindingsTest, EndingTheTypingInATypableListAddsOrChoosesNothing) {
  auto* cbo = Make<QComboBox>(form_.cbo, &parent_);
  form_.cbo.AddItem("uno");
  form_.cbo.AddItem("due");
  std::vector<int> keys;
  form_.cbo.KeyPress = [&](int& key) { keys.push_back(key); };
  for (const bool enter : {true, false}) {
    // The three texts match no item, match item 1 exactly, and match it except for case. In each
    // case index 0 must stay chosen.
    for (const char* typed : {"tre", "due", "DUE"}) {
      SCOPED_TRACE(std::string(typed) + (enter ? " Enter" : " left"));
      form_.cbo.ListIndex(0);
      keys.clear();
      // With the old text selected the first key replaces it, so the field ends up holding exactly
      // the typed word.
      cbo->lineEdit()->selectAll();
      QTest::keyClicks(cbo, typed);
      if (enter) {
        QTest::keyClick(cbo, Qt::Key_Return);
      } else {
        // Stands for leaving the field, without moving the focus.
        emit cbo->lineEdit()->editingFinished();
      }
      // A handler's error would show up as a message box on the scripted host.
      EXPECT_TRUE(host_.calls("MessageBox").empty()) << host_.CallLog();
      EXPECT_EQ(cbo->count(), 2);
      EXPECT_EQ(form_.cbo.ListCount(), 2);
      EXPECT_EQ(form_.cbo.ListIndex(), 0);
      EXPECT_EQ(form_.cbo.Text(), typed);
      // Three letters make three calls, and Enter adds a fourth with code 13. Without Enter the
      // last code is the word's third letter, as 101 for the e of "tre".
      EXPECT_EQ(keys.size(), enter ? 4u : 3u);
      EXPECT_EQ(keys.empty() ? 0 : keys.back(), enter ? 13 : static_cast<int>(typed[2]));
    }
  }
}

TEST_F(BindingsTest, SliderTabsTreeListViewAndProgress) {
  auto* sld = Make<QSlider>(form_.sld, &parent_);
  form_.sld.SetRange(0, 50);
  form_.sld.Value(20);
  EXPECT_EQ(sld->maximum(), 50);
  EXPECT_EQ(sld->value(), 20);
  sld->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // a user's arrow key
  EXPECT_EQ(form_.sld.Value(), 21);

  auto* tabs = Make<QTabBar>(form_.tabs, &parent_);
  form_.tabs.AddTab("Generale");
  form_.tabs.AddTab("Punti");
  EXPECT_EQ(tabs->count(), 2);
  form_.tabs.TabCaption(1, "Linee");
  EXPECT_EQ(tabs->tabText(1), "Linee");
  tabs->setCurrentIndex(1);
  EXPECT_EQ(form_.tabs.CurrentTab(), 1);

  auto* tree = Make<QTreeWidget>(form_.tree, &parent_);
  // Parent -1 makes a top-level node. The answer is the node's index, which the next call takes as
  // parent; the child then has index 1.
  const int root = form_.tree.AddNode(-1, "r", "Modelli");
  form_.tree.AddNode(root, "m1", "DTM 1");
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "DTM 1");
  QTreeWidgetItem* child = tree->topLevelItem(0)->child(0);
  tree->setCurrentItem(child);
  EXPECT_EQ(form_.tree.SelectedNode(), 1);
  // A selection does not rebuild the items (it used to delete the item being selected).
  EXPECT_EQ(tree->topLevelItem(0)->child(0), child);

  auto* view = Make<QTreeWidget>(form_.view, &parent_);
  form_.view.AddColumn("Nome", 1500);
  form_.view.AddColumn("Z", 900);
  // The first text fills column 0 and the list fills the columns from 1 on.
  form_.view.AddItem("P1", {"12.5"});
  form_.view.AddItem("P2", {"13"});
  EXPECT_EQ(view->headerItem()->text(1), "Z");
  EXPECT_EQ(view->columnWidth(0), 100);  // 1500 twips at 15 a pixel
  EXPECT_EQ(view->topLevelItem(1)->text(1), "13");
  QTreeWidgetItem* row = view->topLevelItem(1);
  view->setCurrentItem(row);
  EXPECT_EQ(form_.view.SelectedItem(), 1);
  EXPECT_EQ(view->topLevelItem(1), row);

  auto* pb = Make<QProgressBar>(form_.pb, &parent_);
  form_.pb.Max(200);
  form_.pb.Value(50);
  EXPECT_EQ(pb->maximum(), 200);
  EXPECT_EQ(pb->value(), 50);

  // Adding or renaming tabs, nodes, columns and items fires nothing, nor does setting the slider's
  // range; only the value change and the selections are logged.
  EXPECT_EQ(form_.log,
            (std::vector<std::string>{"sld_Change 20", "sld_Change 21", "tabs_Click 0",
                                      "tree_NodeClick DTM 1", "view_ItemClick P2"}));
}

// An exception must not pass through Qt's event dispatch, so the binding has to catch it around
// the handler and report it through the host.
TEST_F(BindingsTest, AHandlerErrorIsShownNotThrownThroughQt) {
  auto* cmd = Make<QPushButton>(form_.cmd, &parent_);
  form_.cmd.Click = [this] { form_.chk.Value(7); };  // raises 380
  QTest::mouseClick(cmd, Qt::LeftButton);
  // Stops the test unless there is exactly one box, as the next line indexes it.
  ASSERT_EQ(host_.calls("MessageBox").size(), 1u);
  EXPECT_NE(host_.calls("MessageBox")[0].args[0].find("380"), std::string::npos);
}

TEST_F(BindingsTest, TheWidgetMayOutliveTheModelAndTheModelTheWidget) {
  // On the heap, so that the model can be destroyed while its widget lives on under parent_.
  auto* model = new AllKinds;
  auto* cmd = Make<QPushButton>(model->cmd, &parent_);
  delete model;
  QTest::mouseClick(cmd, Qt::LeftButton);  // nothing to call: no crash
  // Deleting a child takes it out of its parent's list, so parent_ does not delete it again.
  delete cmd;
  form_.cmd.Caption("still fine");
}

}  // namespace
}  // namespace mdv::platform::qt
