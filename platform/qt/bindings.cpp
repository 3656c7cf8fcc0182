/*
 * Ties the toolkit's control models to Qt widgets in both directions. Watch hangs a Keeper under
 * the widget, subscribes to the model and copies the model's state across with the widget's
 * signals held. After that, the Bind overload connects the user's signals or installs event
 * filters where the widget has something to report. These calls go through GuardedWhileBound,
 * which drops them once the Keeper's connection shows that the model is gone. CreateControlWidget
 * picks the widget class for a model and binds it before handing it out.
 */
#include "platform/qt/bindings.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTextBlock>
#include <QTreeWidget>

#include "base/error.h"
#include "base/words.h"
#include "platform/forms.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/qt/convert_p.h"
#include "platform/qt/guarded_p.h"
#include "platform/qt/host_objects_qt.h"

namespace mdv::platform::qt {

namespace {

// Holds a binding's subscription for as long as the widget lives.
class Keeper : public QObject {
 public:
  explicit Keeper(QObject* parent) : QObject(parent) {}
  ~Keeper() override {
    // A release function refers to the model, so it may run only while the connection shows that
    // the model still exists.
    if (release && connection.Connected()) release();
  }
  // Besides holding the subscription, this is the test for whether the model lives: a callback
  // must ask Connected() before it touches its model reference.
  Changed::Connection connection;
  // What the model must drop when the widget goes (a picture box's surface).
  std::function<void()> release;
};

// A user action reaches the model through here, unless the model is gone.
template <class F>
void GuardedWhileBound(Keeper* keeper, F&& action) {
  if (!keeper->connection.Connected()) return;  // the model is gone
  Guarded(action);
}

// Copies the common state and calls `refresh` now and after every change; signals the
// widget sends while we copy are blocked, so only user actions reach the model.
template <class W, class F>
Keeper* Watch(Control& model, W* widget, F refresh) {
  // The widget is the parent, so Qt deletes the keeper together with it. Callers use the returned
  // pointer as the context of their connections, which end at the same moment.
  auto* keeper = new Keeper(widget);
  // The model is held by reference and refresh by value, because the closure outlives this call
  // inside the model's subscription.
  auto apply = [&model, widget, refresh] {
    // Holds back only what the widget itself emits, and only until apply returns. Without it,
    // setValue or setCurrentIndex would come back to the model as if the user had acted.
    const QSignalBlocker block(widget);
    widget->setEnabled(model.Enabled());
    widget->setToolTip(Q(model.ToolTipText()));
    // A window of its own is shown by its owner, not by the model's flag.
    if (widget->parentWidget() != nullptr) widget->setVisible(model.Visible());
    refresh();
  };
  keeper->connection = model.OnChanged().Connect(apply);
  // This first copy runs before the caller connects any user signal, so a binding starts with the
  // widget already in step with the model.
  apply();
  return keeper;
}

// Focus events of a widget as the control's GotFocus and LostFocus.
class FocusWatch : public QObject {
 public:
  // As a child of the keeper, the filter goes away with it, so the keeper_ pointer stays valid for
  // as long as events can arrive here.
  FocusWatch(Control& model, Keeper* keeper) : QObject(keeper), model_(model), keeper_(keeper) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      // The form may have left the handler unset, so it is tested before the call.
      GuardedWhileBound(keeper_, [&] { if (model_.GotFocus) model_.GotFocus(); });
    } else if (event->type() == QEvent::FocusOut) {
      GuardedWhileBound(keeper_, [&] { if (model_.LostFocus) model_.LostFocus(); });
    }
    // The event is only observed; passing it on lets the widget still draw its caret and focus
    // frame.
    return QObject::eventFilter(watched, event);
  }

 private:
  Control& model_;
  Keeper* keeper_;
};

void WatchFocus(Control& model, QWidget* widget, Keeper* keeper) {
  // Qt runs the filter installed last first. This one passes every event on, so a key filter
  // installed earlier on the same widget still sees its keys.
  widget->installEventFilter(new FocusWatch(model, keeper));
}

// Typed characters of a text box as KeyPress: the handler may cancel (0) or replace
// the character.
template <class Model>
class KeyPressWatch : public QObject {
 public:
  KeyPressWatch(Model& model, Keeper* keeper) : QObject(keeper), model_(model), keeper_(keeper) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // While replacing_ is set, the event is the substitute sent further down. It must reach the
    // widget untouched, or the handler would be asked about its own answer.
    if (event->type() != QEvent::KeyPress || !model_.KeyPress || replacing_) {
      return QObject::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // Zero means there is nothing to ask the handler about. Typing "a" gives 97 and "é" gives 233,
    // while "€" (0x20AC) and keys without text stay at 0.
    int ascii = 0;
    // Enter and Backspace are recognised by key code, because the text they carry lies below 32
    // and would fail the range test at the end of this chain.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      ascii = 13;
    } else if (key->key() == Qt::Key_Backspace) {
      ascii = 8;
    } else if (key->text().size() == 1 && key->text().at(0).unicode() < 256 &&
               key->text().at(0).unicode() >= 32) {
      ascii = key->text().at(0).unicode();
    }
    // Keys without a code go straight to the widget, so moving the caret and the like never raises
    // KeyPress.
    if (ascii == 0) return false;
    // The handler may change ascii in place; the typed value is kept to tell a replacement from a
    // plain acceptance.
    const int typed = ascii;
    // Starts as true so that the key still works normally when the model is gone and the action
    // below is skipped.
    bool keep = true;
    GuardedWhileBound(keeper_, [&] { keep = model_.UserKeyPress(ascii); });
    // Returning true from an event filter swallows the event, so a cancelled character never
    // reaches the widget.
    if (!keep) return true;
    // If the handler turns "a" into "A", typed is 97 and ascii is 65: a new event carrying "A" is
    // sent and the original is swallowed. The range is the one accepted for typed characters.
    if (ascii != typed && ascii >= 32 && ascii < 256) {
      // The handler's character in place of the typed one; it is not asked again.
      QKeyEvent replaced(QEvent::KeyPress, 0, key->modifiers(), QString(QChar(ascii)));
      replacing_ = true;
      // sendEvent delivers before it returns, so replacing_ is set for exactly this one nested
      // pass. A posted event would arrive after the flag had been cleared.
      QCoreApplication::sendEvent(watched, &replaced);
      replacing_ = false;
      return true;
    }
    return false;
  }

 private:
  Model& model_;
  Keeper* keeper_;
  bool replacing_ = false;
};

// Clicks on a widget that has no click signal.
class ClickWatch : public QObject {
 public:
  ClickWatch(std::function<void()> click, QObject* parent)
      : QObject(parent), click_(std::move(click)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The stored function must do its own check for a living model; this class knows nothing of
    // the keeper.
    if (event->type() == QEvent::MouseButtonRelease) click_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> click_;
};

// Replaces the items of a list widget only when they differ.
template <class ItemsOf>
bool SameTexts(const std::vector<ListItem>& items, int count, ItemsOf text_at) {
  // Only compares; the callers clear and refill when the answer is false. Texts are matched by
  // position, so "a, b" and "b, a" differ. Testing the count first keeps text_at within the
  // widget's rows.
  if (static_cast<int>(items.size()) != count) return false;
  for (int i = 0; i < count; ++i) {
    if (text_at(i) != Q(items[static_cast<std::size_t>(i)].text)) return false;
  }
  return true;
}

// Red sits in the lowest byte: 0xFF8000 becomes rgb(0,128,255). A value outside 0 to 0xFFFFFF adds
// no rule, so the widget keeps its own colour there; with both outside, the empty sheet also
// removes an earlier one.
QString ColorSheet(std::int32_t back, std::int32_t fore) {
  const auto css = [](std::int32_t c) {
    return QString("rgb(%1,%2,%3)").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF);
  };
  QString sheet;
  if (back >= 0 && back <= 0xFFFFFF) sheet += "background-color:" + css(back) + ";";
  if (fore >= 0 && fore <= 0xFFFFFF) sheet += "color:" + css(fore) + ";";
  return sheet;
}

}  // namespace

QString PlainCaption(const std::string& caption) {
  QString out;
  const QString in = Q(caption);
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == '&') {
      // "Save && E&xit" becomes "Save & Exit": a pair writes one mark and skips the second, a
      // single mark is dropped and the next letter is copied on the following turn. The length
      // test covers a mark at the very end, which is dropped too.
      if (i + 1 < in.size() && in[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += in[i];
  }
  return out;
}

void Bind(Label& model, QLabel* widget) {
  Keeper* keeper = Watch(model, widget, [&model, widget] {
    widget->setText(PlainCaption(model.Caption()));
    widget->setStyleSheet(ColorSheet(model.BackColor(), model.ForeColor()));
  });
  // QLabel emits no clicked signal, hence the filter. The keeper is its parent, and the guard is
  // inside the function handed over.
  widget->installEventFilter(new ClickWatch(
      [&model, keeper] { GuardedWhileBound(keeper, [&] { model.UserClick(); }); }, keeper));
}

void Bind(TextBox& model, QLineEdit* widget) {
  Keeper* keeper = Watch(model, widget, [&model, widget] {
    const QString text = Q(model.Text());
    // setText moves the caret to the end and clears the undo history, so it must not run when a
    // change merely echoes what the user has just typed.
    if (widget->text() != text) widget->setText(text);
    widget->setReadOnly(model.Locked());
    // selectionStart() is -1 when nothing is selected; the caret position then stands for a
    // selection of length 0.
    const int start = widget->hasSelectedText() ? widget->selectionStart() : widget->cursorPosition();
    const int length = static_cast<int>(widget->selectedText().size());
    // Set only on a real difference: setSelection puts the caret at the right end, which would
    // disturb a selection the user is extending to the left. This follows the text, since
    // positions refer to the new one.
    if (start != model.SelStart() || length != model.SelLength()) {
      if (model.SelLength() > 0) {
        widget->setSelection(model.SelStart(), model.SelLength());
      } else {
        widget->setCursorPosition(model.SelStart());
      }
    }
  });
  QObject::connect(
      widget, &QLineEdit::textEdited, keeper, [&model, widget, keeper](const QString& t) {
        GuardedWhileBound(keeper,
                          [&] { model.UserEdit(t.toStdString(), widget->cursorPosition(), 0); });
      });
  QObject::connect(widget, &QLineEdit::selectionChanged, keeper, [&model, widget, keeper] {
    const int start = widget->hasSelectedText() ? widget->selectionStart() : widget->cursorPosition();
    const int length = static_cast<int>(widget->selectedText().size());
    // A selection the model already has is no news; sending it would only start another round of
    // refreshing.
    if (start == model.SelStart() && length == model.SelLength()) return;
    // The model's own text goes back with it, so this call reports a new selection and not an
    // edit.
    GuardedWhileBound(keeper, [&] { model.UserEdit(model.Text(), start, length); });
  });
  widget->installEventFilter(new KeyPressWatch<TextBox>(model, keeper));
  WatchFocus(model, widget, keeper);
}

void Bind(TextBox& model, QPlainTextEdit* widget) {
  Keeper* keeper = Watch(model, widget, [&model, widget] {
    const QString text = Q(model.Text());
    // setPlainText would send the caret to the start and drop the undo history, so the echo of
    // each typed character has to be stopped here.
    if (widget->toPlainText() != text) widget->setPlainText(text);
    widget->setReadOnly(model.Locked());
  });
  QObject::connect(widget, &QPlainTextEdit::textChanged, keeper, [&model, widget, keeper] {
    const std::string text = widget->toPlainText().toStdString();
    // textChanged does not tell the user's typing from other changes to the document; only a text
    // that differs from the model's counts as an edit.
    if (text == model.Text()) return;
    GuardedWhileBound(keeper, [&] { model.UserEdit(text, widget->textCursor().position(), 0); });
  });
  widget->installEventFilter(new KeyPressWatch<TextBox>(model, keeper));
  WatchFocus(model, widget, keeper);
}

void Bind(CheckBox& model, QCheckBox* widget) {
  // Lets the box show the model's value 2 as partly checked. The three-step click cycle that comes
  // with it is overruled after each click.
  widget->setTristate(true);
  Keeper* keeper = Watch(model, widget, [&model, widget] {
    // The caption keeps its & marks here, because the button classes turn them into access keys
    // themselves; the label has them stripped.
    widget->setText(Q(model.Caption()));
    widget->setCheckState(model.Value() == 1   ? Qt::Checked
                          : model.Value() == 2 ? Qt::PartiallyChecked
                                               : Qt::Unchecked);
  });
  // Qt has already moved the box to its next state when clicked arrives, so the model's value is
  // copied back afterwards even if the click left the model unchanged.
  QObject::connect(widget, &QCheckBox::clicked, keeper, [&model, widget, keeper] {
    GuardedWhileBound(keeper, [&] { model.UserClick(); });
    // The model decides the state, not the widget's own cycle.
    if (keeper->connection.Connected()) {
      const QSignalBlocker block(widget);
      widget->setCheckState(model.Value() == 1 ? Qt::Checked
                            : model.Value() == 2 ? Qt::PartiallyChecked
                                                 : Qt::Unchecked);
    }
  });
  WatchFocus(model, widget, keeper);
}

void Bind(OptionButton& model, QRadioButton* widget) {
  // The model keeps the groups.
  widget->setAutoExclusive(false);
  Keeper* keeper = Watch(model, widget, [&model, widget] {
    widget->setText(Q(model.Caption()));
    widget->setChecked(model.Value());
  });
  QObject::connect(widget, &QRadioButton::clicked, keeper, [&model, widget, keeper] {
    GuardedWhileBound(keeper, [&] { model.UserClick(); });
    // Asked again because the click's handler may have ended the model.
    if (keeper->connection.Connected()) {
      const QSignalBlocker block(widget);
      // With Qt's exclusive groups off, clicking a checked button unchecks it; this puts the mark
      // back when the model still has the option chosen.
      widget->setChecked(model.Value());
    }
  });
  WatchFocus(model, widget, keeper);
}

void Bind(ComboBox& model, QComboBox* widget) {
  Keeper* keeper = Watch(model, widget, [&model, widget] {
    // Style 2 is the plain drop-down without a text field. This has to come first, since
    // lineEdit() is null until the box is editable.
    widget->setEditable(model.Style() != 2);
    // Nor is the item of the typed text chosen when the typing ends (Enter, leaving
    // the field), nor completed while typing: the survey being renamed gave way to the
    // one whose name was typed. The model decides what a typed text does.
    if (QLineEdit* edit = widget->lineEdit()) {
      // Belongs in the refresh, because turning the box editable creates a new line edit with Qt's
      // own connection and completer. Repeating it on the same field does no harm.
      QObject::disconnect(edit, &QLineEdit::editingFinished, widget, nullptr);
      if (widget->completer() != nullptr) widget->setCompleter(nullptr);
    }
    if (!SameTexts(model.Items(), widget->count(), [widget](int i) { return widget->itemText(i); })) {
      widget->clear();
      for (const ListItem& item : model.Items()) widget->addItem(Q(item.text));
    }
    widget->setCurrentIndex(model.ListIndex());
    // Comes after the index: choosing an item writes its text into the field, and index -1 empties
    // it. With ListIndex -1 and the text "New", the field would otherwise end up blank.
    if (widget->isEditable() && widget->currentText() != Q(model.Text())) {
      widget->setEditText(Q(model.Text()));
    }
  });
  // Enter never adds the typed text to the list: the model's list is the list. Added,
  // it was chosen at once, an index the model does not have (error 380), or, when an
  // item had the text, that item instead of the one being renamed.
  widget->setInsertPolicy(QComboBox::NoInsert);
  // activated reports only the user's choice, including choosing the current item again; it does
  // not fire for setCurrentIndex.
  QObject::connect(widget, &QComboBox::activated, keeper, [&model, keeper](int index) {
    GuardedWhileBound(keeper, [&] { model.UserSelect(index); });
  });
  QObject::connect(widget, &QComboBox::editTextChanged, keeper,
                   [&model, widget, keeper](const QString& text) {
                     if (!widget->isEditable() || text.toStdString() == model.Text()) return;
                     // Choosing an item writes its text into the field before the
                     // choice is sent: that is a choice, not typing. As typing it
                     // renamed what was chosen before, and the copy back to the
                     // widget undid the choice.
                     const int chosen = widget->currentIndex();
                     // With item 0 chosen in the model, picking item 2 arrives with currentIndex 2
                     // and that item's text, so it goes out as a selection. Typing one more letter
                     // leaves currentIndex at 0, equal to the model's, and goes out as an edit.
                     if (chosen >= 0 && chosen != model.ListIndex() && widget->itemText(chosen) == text) {
                       GuardedWhileBound(keeper, [&] { model.UserSelect(chosen); });
                       return;
                     }
                     GuardedWhileBound(keeper, [&] { model.UserEdit(text.toStdString()); });
                   });
  // The line edit uses the combo box as its focus proxy, so keys typed in the field reach the
  // combo box first and a filter here is enough.
  widget->installEventFilter(new KeyPressWatch<ComboBox>(model, keeper));
  WatchFocus(model, widget, keeper);
}

void Bind(ListBox& model, QListWidget* widget) {
  Keeper* keeper = Watch(model, widget, [&model, widget] {
    widget->setSelectionMode(model.MultiSelect() == 0 ? QAbstractItemView::SingleSelection
                                                      : QAbstractItemView::MultiSelection);
    if (!SameTexts(model.Items(), widget->count(),
                   [widget](int i) { return widget->item(i)->text(); })) {
      widget->clear();
      for (const ListItem& item : model.Items()) widget->addItem(Q(item.text));
    }
    // Making a row current may also select it, depending on the mode. The loop over the rows
    // therefore follows, so that the model's flags have the last word.
    widget->setCurrentRow(model.ListIndex());
    for (int i = 0; i < widget->count(); ++i) widget->item(i)->setSelected(model.Selected(i));
  });
  QObject::connect(widget, &QListWidget::currentRowChanged, keeper, [&model, keeper](int row) {
    // In a list of ticks the selection carries them: the focus row moving (a click, the
    // focus arriving) must not tick a row the click is about to turn back.
    if (model.MultiSelect() != 0) return;
    GuardedWhileBound(keeper, [&] { model.UserSelect(row); });
  });
  QObject::connect(widget, &QListWidget::itemSelectionChanged, keeper, [&model, widget, keeper] {
    // In single selection currentRowChanged already reports the choice; handling it here as well
    // would report it twice.
    if (model.MultiSelect() == 0) return;
    GuardedWhileBound(keeper, [&] {
      // The signal does not say which rows changed, so all are sent. Both counts are read on each
      // turn, so neither side is asked for a row it lacks.
      for (int i = 0; i < widget->count() && i < model.ListCount(); ++i) {
        model.Selected(i, widget->item(i)->isSelected());
      }
    });
  });
  QObject::connect(widget, &QListWidget::itemDoubleClicked, keeper, [&model, keeper] {
    GuardedWhileBound(keeper, [&] { model.UserDoubleClick(); });
  });
  WatchFocus(model, widget, keeper);
}

void Bind(CommandButton& model, QPushButton* widget) {
  Keeper* keeper = Watch(model, widget, [&model, widget] {
    widget->setText(Q(model.Caption()));
    widget->setDefault(model.Default());
  });
  QObject::connect(widget, &QPushButton::clicked, keeper,
                   [&model, keeper] { GuardedWhileBound(keeper, [&] { model.UserClick(); }); });
  WatchFocus(model, widget, keeper);
}

void Bind(Frame& model, QGroupBox* widget) {
  // A frame has no user action to report, so the returned keeper is not needed here; the widget
  // owns it.
  Watch(model, widget, [&model, widget] { widget->setTitle(Q(model.Caption())); });
}

void Bind(Slider& model, QSlider* widget) {
  Keeper* keeper = Watch(model, widget, [&model, widget] {
    widget->setRange(model.Min(), model.Max());
    // Must follow setRange, because a slider clamps its value: with the default range of 0 to 99,
    // a value of 150 would be cut to 99 before the maximum of 200 arrived.
    widget->setValue(model.Value());
    widget->setSingleStep(model.SmallChange());
    widget->setPageStep(model.LargeChange());
  });
  // valueChanged also fires for setValue; the signal block in Watch is what leaves only the user's
  // moves.
  QObject::connect(widget, &QSlider::valueChanged, keeper, [&model, keeper](int value) {
    GuardedWhileBound(keeper, [&] { model.UserScroll(value); });
  });
  WatchFocus(model, widget, keeper);
}

void Bind(TabControl& model, QTabBar* widget) {
  Keeper* keeper = Watch(model, widget, [&model, widget] {
    while (widget->count() > model.Tabs()) widget->removeTab(widget->count() - 1);
    // Tabs are updated in place: the surplus has been removed from the end, existing ones are
    // renamed if needed and missing ones appended. Rebuilding them all would make the current tab
    // jump.
    for (int i = 0; i < model.Tabs(); ++i) {
      const QString caption = Q(model.TabAt(i).caption);
      if (i < widget->count()) {
        if (widget->tabText(i) != caption) widget->setTabText(i, caption);
      } else {
        widget->addTab(caption);
      }
    }
    widget->setCurrentIndex(model.CurrentTab());
  });
  QObject::connect(widget, &QTabBar::currentChanged, keeper, [&model, keeper](int index) {
    // Qt sends -1 when no tab is left, which is no choice of the user's.
    if (index < 0) return;
    GuardedWhileBound(keeper, [&] { model.UserSelect(index); });
  });
}

namespace {
// Holds an item's index in the model, so a signal that delivers an item can be traced back to its
// node or row. Whoever creates an item must set it.
constexpr int kIndexRole = Qt::UserRole + 1;

int IndexOf(const QTreeWidgetItem* item) {
  return item != nullptr ? item->data(0, kIndexRole).toInt() : -1;
}
}  // namespace

void Bind(TreeView& model, QTreeWidget* widget) {
  widget->setHeaderHidden(true);
  // The items are rebuilt only when the nodes change: a selection or an expansion
  // must not delete the item the widget is handling.
  auto items = std::make_shared<std::vector<QTreeWidgetItem*>>();
  // The node structure at the last rebuild, written as one string for comparison.
  auto shape = std::make_shared<std::string>();
  Keeper* keeper = Watch(model, widget, [&model, widget, items, shape] {
    std::string now;
    for (int i = 0; i < model.NodeCount(); ++i) {
      const TreeView::Node& node = model.NodeAt(i);
      // A root "A" with a child "B" gives "-1", 1F, "A", 1E, "0", 1F, "B", 1E when the root's
      // parent is -1. The separators keep neighbouring texts from running together; expansion and
      // selection are left out on purpose.
      now += std::to_string(node.parent) + '\x1f' + node.text + '\x1e';
    }
    if (now != *shape || items->size() != static_cast<std::size_t>(model.NodeCount())) {
      *shape = std::move(now);
      widget->clear();
      // clear() on the widget deletes the items, so the old pointers must go in the same step.
      items->clear();
      for (int i = 0; i < model.NodeCount(); ++i) {
        const TreeView::Node& node = model.NodeAt(i);
        // The parent's item is looked up in the list being filled, so a parent must have a lower
        // index than its children. A negative parent makes a top-level item.
        auto* item = node.parent < 0
                         ? new QTreeWidgetItem(widget)
                         : new QTreeWidgetItem((*items)[static_cast<std::size_t>(node.parent)]);
        item->setText(0, Q(node.text));
        item->setData(0, kIndexRole, i);
        items->push_back(item);
      }
    }
    // Runs after a rebuild as well, since new items start collapsed.
    for (int i = 0; i < model.NodeCount(); ++i) {
      QTreeWidgetItem* item = (*items)[static_cast<std::size_t>(i)];
      if (item->isExpanded() != model.NodeAt(i).expanded) item->setExpanded(model.NodeAt(i).expanded);
    }
    // The selected index is used directly, so it must be below the node count; a negative one
    // means no selection and clears the current item.
    QTreeWidgetItem* current =
        model.SelectedNode() >= 0 ? (*items)[static_cast<std::size_t>(model.SelectedNode())] : nullptr;
    if (widget->currentItem() != current) widget->setCurrentItem(current);
  });
  QObject::connect(widget, &QTreeWidget::currentItemChanged, keeper,
                   [&model, keeper](QTreeWidgetItem* current) {
                     // No current item means the tree was emptied or deselected, and there is no
                     // node to report.
                     if (current == nullptr) return;
                     GuardedWhileBound(keeper, [&] { model.UserSelect(IndexOf(current)); });
                   });
  QObject::connect(widget, &QTreeWidget::itemExpanded, keeper, [&model, keeper](QTreeWidgetItem* item) {
    // The widget has already opened the branch; when the model's change comes back, the refresh
    // finds both alike and does nothing.
    GuardedWhileBound(keeper, [&] { model.Expanded(IndexOf(item), true); });
  });
  QObject::connect(widget, &QTreeWidget::itemCollapsed, keeper, [&model, keeper](QTreeWidgetItem* item) {
    GuardedWhileBound(keeper, [&] { model.Expanded(IndexOf(item), false); });
  });
}

void Bind(ListView& model, QTreeWidget* widget) {
  widget->setRootIsDecorated(false);
  // Rows are rebuilt only when the texts change, never for a selection.
  auto shape = std::make_shared<std::string>();
  Keeper* keeper = Watch(model, widget, [&model, widget, shape] {
    // Column widths in the model are in twips: at 15 twips to the pixel, a width of 1500 becomes
    // 100 pixels.
    const float twips = Screen().TwipsPerPixelX();
    QStringList headers;
    for (int c = 0; c < model.ColumnCount(); ++c) headers << Q(model.Column(c).text);
    // One column remains even when the model has none, because the row's main text goes into
    // column 0.
    widget->setColumnCount(std::max(1, model.ColumnCount()));
    widget->setHeaderLabels(headers);
    for (int c = 0; c < model.ColumnCount(); ++c) {
      widget->setColumnWidth(c, static_cast<int>(model.Column(c).width / twips));
    }
    std::string now;
    for (int i = 0; i < model.ItemCount(); ++i) {
      const ListView::Item& item = model.ItemAt(i);
      // A row "a" with sub-items "1" and "2" gives "a", 1F, "1", 1F, "2", 1E, so moving a text to
      // another column or row changes the string.
      now += item.text;
      for (const std::string& sub : item.sub_items) now += '\x1f' + sub;
      now += '\x1e';
    }
    if (now != *shape || widget->topLevelItemCount() != model.ItemCount()) {
      *shape = std::move(now);
      widget->clear();
      for (int i = 0; i < model.ItemCount(); ++i) {
        const ListView::Item& item = model.ItemAt(i);
        auto* row = new QTreeWidgetItem(widget);
        row->setText(0, Q(item.text));
        row->setData(0, kIndexRole, i);
        for (std::size_t s = 0; s < item.sub_items.size(); ++s) {
          // Column 0 holds the row's own text, so sub-item 0 goes into column 1.
          row->setText(static_cast<int>(s) + 1, Q(item.sub_items[s]));
        }
      }
    }
    // Rows are created in model order and all at top level, so the model's index is also the
    // widget's. Sorting inside the widget would break this.
    QTreeWidgetItem* current =
        model.SelectedItem() >= 0 ? widget->topLevelItem(model.SelectedItem()) : nullptr;
    if (widget->currentItem() != current) widget->setCurrentItem(current);
  });
  QObject::connect(widget, &QTreeWidget::currentItemChanged, keeper,
                   [&model, keeper](QTreeWidgetItem* current) {
                     if (current == nullptr) return;
                     GuardedWhileBound(keeper, [&] { model.UserSelect(IndexOf(current)); });
                   });
  QObject::connect(widget->header(), &QHeaderView::sectionClicked, keeper, [&model, keeper](int c) {
    GuardedWhileBound(keeper, [&] { if (model.ColumnClick) model.ColumnClick(c); });
  });
  QObject::connect(widget, &QTreeWidget::itemDoubleClicked, keeper, [&model, keeper] {
    GuardedWhileBound(keeper, [&] { if (model.DblClick) model.DblClick(); });
  });
}

void Bind(ProgressBar& model, QProgressBar* widget) {
  Watch(model, widget, [&model, widget] {
    // Must come before the value, because QProgressBar ignores a value outside its current range.
    widget->setRange(static_cast<int>(model.Min()), static_cast<int>(model.Max()));
    widget->setValue(static_cast<int>(model.Value()));
  });
}

void Bind(PictureBox& model, DrawingBox* widget) {
  // Only the common state is copied; the picture is drawn through the surface passed over next,
  // not by a refresh.
  Keeper* keeper = Watch(model, widget, [] {});
  model.Surface(widget->surface().get());
  // The surface goes with the widget: the model must not keep it.
  keeper->release = [&model] { model.Surface(nullptr); };
  // These are callbacks assigned on the drawing box, not Qt signals, so Watch's signal block does
  // not hold them back. Assigning one replaces whatever was there before.
  widget->MouseDown = [&model, keeper](int b, int s, float x, float y) {
    GuardedWhileBound(keeper, [&] { if (model.MouseDown) model.MouseDown(b, s, x, y); });
  };
  widget->MouseMove = [&model, keeper](int b, int s, float x, float y) {
    GuardedWhileBound(keeper, [&] { if (model.MouseMove) model.MouseMove(b, s, x, y); });
  };
  widget->MouseUp = [&model, keeper](int b, int s, float x, float y) {
    GuardedWhileBound(keeper, [&] { if (model.MouseUp) model.MouseUp(b, s, x, y); });
  };
  widget->Click = [&model, keeper] {
    GuardedWhileBound(keeper, [&] {
      if (model.Click) model.Click();
    });
  };
  widget->DblClick = [&model, keeper] {
    GuardedWhileBound(keeper, [&] { if (model.DblClick) model.DblClick(); });
  };
  // The key is taken by reference from the drawing box and handed straight on, so a handler's
  // change to it can get back to the widget.
  widget->KeyDown = [&model, keeper](int& k, int s) {
    GuardedWhileBound(keeper, [&] { if (model.KeyDown) model.KeyDown(k, s); });
  };
  widget->KeyUp = [&model, keeper](int& k, int s) {
    GuardedWhileBound(keeper, [&] { if (model.KeyUp) model.KeyUp(k, s); });
  };
  widget->KeyPress = [&model, keeper](int& k) {
    GuardedWhileBound(keeper, [&] { if (model.KeyPress) model.KeyPress(k); });
  };
  widget->MouseWheel = [&model, keeper](int r, int s, float x, float y) {
    GuardedWhileBound(keeper, [&] { if (model.MouseWheel) model.MouseWheel(r, s, x, y); });
  };
  widget->Resize = [&model, keeper] {
    GuardedWhileBound(keeper, [&] {
      if (model.Resize) model.Resize();
    });
  };
  widget->OLEDragDrop = [&model, keeper](const std::vector<std::string>& files) {
    GuardedWhileBound(keeper, [&] { if (model.OLEDragDrop) model.OLEDragDrop(files); });
  };
}

QWidget* CreateControlWidget(Control& model, QWidget* parent) {
  // The kind is found by trying casts in turn and the first match wins, so a kind derived from
  // another must be tried before its base.
  if (auto* m = dynamic_cast<Label*>(&model)) {
    auto* w = new QLabel(parent);
    // Labels break their caption at their width, as the toolkit's did.
    w->setWordWrap(true);
    // Qt centres a label vertically by default; a caption shorter than its box is to start at the
    // top.
    w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Bind(*m, w);
    return w;
  }
  if (auto* m = dynamic_cast<TextBox*>(&model)) {
    // Read once, when the widget is made: the bindings do not swap the widget class or the echo
    // mode if the model changes these settings later.
    if (m->MultiLine()) {
      auto* w = new QPlainTextEdit(parent);
      Bind(*m, w);
      return w;
    }
    auto* w = new QLineEdit(parent);
    // Only whether a character is set counts; Qt draws its own mask character.
    if (m->PasswordChar()) w->setEchoMode(QLineEdit::Password);
    Bind(*m, w);
    return w;
  }
  if (auto* m = dynamic_cast<CheckBox*>(&model)) {
    auto* w = new QCheckBox(parent);
    Bind(*m, w);
    return w;
  }
  if (auto* m = dynamic_cast<OptionButton*>(&model)) {
    auto* w = new QRadioButton(parent);
    Bind(*m, w);
    return w;
  }
  if (auto* m = dynamic_cast<ComboBox*>(&model)) {
    auto* w = new QComboBox(parent);
    Bind(*m, w);
    return w;
  }
  if (auto* m = dynamic_cast<ListBox*>(&model)) {
    auto* w = new QListWidget(parent);
    Bind(*m, w);
    return w;
  }
  if (auto* m = dynamic_cast<CommandButton*>(&model)) {
    auto* w = new QPushButton(parent);
    Bind(*m, w);
    return w;
  }
  if (auto* m = dynamic_cast<Frame*>(&model)) {
    auto* w = new QGroupBox(parent);
    Bind(*m, w);
    return w;
  }
  if (auto* m = dynamic_cast<Slider*>(&model)) {
    auto* w = new QSlider(Qt::Horizontal, parent);
    Bind(*m, w);
    return w;
  }
  if (auto* m = dynamic_cast<TabControl*>(&model)) {
    auto* w = new QTabBar(parent);
    Bind(*m, w);
    return w;
  }
  if (auto* m = dynamic_cast<TreeView*>(&model)) {
    auto* w = new QTreeWidget(parent);
    Bind(*m, w);
    return w;
  }
  if (auto* m = dynamic_cast<ListView*>(&model)) {
    auto* w = new QTreeWidget(parent);
    Bind(*m, w);
    return w;
  }
  if (auto* m = dynamic_cast<ProgressBar*>(&model)) {
    auto* w = new QProgressBar(parent);
    Bind(*m, w);
    return w;
  }
  if (auto* m = dynamic_cast<PictureBox*>(&model)) {
    auto* w = new DrawingBox(parent);
    Bind(*m, w);
    return w;
  }
  return nullptr;
}

}  // namespace mdv::platform::qt
