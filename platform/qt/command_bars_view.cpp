#include "platform/qt/command_bars_view.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/error.h"
#include "base/words.h"
#include "platform/command_bars.h"
#include "platform/forms.h"
#include "platform/host.h"
#include "platform/qt/bindings.h"
#include "platform/qt/convert_p.h"
#include "platform/qt/guarded_p.h"

namespace mdv::platform::qt {

namespace {

// A subscription that lives with a widget; Alive() is false once the model is gone.
class Link : public QObject {
 public:
  explicit Link(QObject* parent) : QObject(parent) {}
  bool Alive() const { return connection.Connected(); }
  Changed::Connection connection;
};

// A handler's action, unless the model is gone.
template <class F>
void GuardedWhileLinked(const Link* link, F&& action) {
  if (!link->Alive()) return;
  Guarded(action);
}

// Runs `refresh` now and on every change of `changed`.
Link* WatchChanged(Changed& changed, QObject* owner, std::function<void()> refresh) {
  auto* link = new Link(owner);
  link->connection = changed.Connect(refresh);
  refresh();
  return link;
}

// Rebuilds a view once after the current event, however many changes came in it.
class Rebuilder : public QObject {
 public:
  Rebuilder(CommandBars& bars, QObject* owner, std::function<void()> rebuild)
      : QObject(owner), rebuild_(std::move(rebuild)) {
    link_ = new Link(this);
    link_->connection = bars.OnStructureChanged().Connect([this] { Schedule(); });
  }
  const Link* link() const { return link_; }
  void Now() { rebuild_(); }

 private:
  void Schedule() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      if (link_->Alive()) rebuild_();
    });
  }
  std::function<void()> rebuild_;
  Link* link_ = nullptr;
  bool pending_ = false;
};

// "Caption (Ctrl+T)": the tooltip text (the caption when it has none) and the first key
// bound to the command, unless the text already names a key.
QString ToolTipOf(CommandBars& bars, const CommandControl& c) {
  QString text = PlainCaption(c.ToolTipText().empty() ? c.Caption() : c.ToolTipText());
  if (text.isEmpty() || text.contains('(')) return text;
  for (const KeyBinding& k : bars.KeyBindings()) {
    if (k.command != c.Id()) continue;
    QString key;
    if (k.shift & 2) key += "Ctrl+";
    if (k.shift & 4) key += "Alt+";
    if (k.shift & 1) key += "Shift+";
    if (k.key >= 0x70 && k.key <= 0x87) key += "F" + QString::number(k.key - 0x70 + 1);
    else key += QChar(k.key);
    return text + " (" + key + ")";
  }
  return text;
}

QAction* MakeAction(CommandBars& bars, CommandControl& control, QObject* owner, QWidget* parent);

void FillMenu(CommandBars& bars, CommandBarControls& controls, QMenu* menu) {
  menu->clear();  // deletes the actions it owns, not the submenus
  for (QMenu* old : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
  bool first = true;
  for (const auto& c : controls.All()) {
    if (c->BeginGroup() && !first) menu->addSeparator();
    first = false;
    if (c->Type() == CommandType::kPopup) {
      QMenu* sub = MakeMenu(bars, c->Controls(), menu);
      sub->setTitle(PlainCaption(c->Caption()));
      sub->setIcon(CommandIcon(c->IconId()));
      sub->menuAction()->setVisible(c->Visible());
      sub->setEnabled(c->Enabled());
      menu->addMenu(sub);
    } else {
      menu->addAction(MakeAction(bars, *c, menu, menu));
    }
  }
}

// `owner` keeps the action; `parent` holds a popup's menu.
QAction* MakeAction(CommandBars& bars, CommandControl& control, QObject* owner, QWidget* parent) {
  auto* action = new QAction(owner);
  Link* link = WatchChanged(control.OnChanged(), action, [&bars, &control, action] {
    action->setText(PlainCaption(control.Caption()));
    action->setToolTip(ToolTipOf(bars, control));
    // No status tip: the status bar's temporary message would hide every pane.
    action->setIcon(CommandIcon(control.IconId()));
    action->setEnabled(control.Enabled());
    action->setVisible(control.Visible());
    // Only a checked command shows a check mark.
    action->setCheckable(control.Checked());
    action->setChecked(control.Checked());
  });
  if (control.Type() == CommandType::kPopup) {
    action->setMenu(MakeMenu(bars, control.Controls(), parent));
  } else {
    QObject::connect(action, &QAction::triggered, link, [&control, action, link] {
      GuardedWhileLinked(link, [&] { control.Execute(); });
      // The handler decides the checked state, not the click.
      if (link->Alive()) {
        action->setCheckable(control.Checked());
        action->setChecked(control.Checked());
      }
    });
  }
  return action;
}

// A large button's caption in two lines, broken at the blank nearest its middle, as
// ribbons do: one long line made the Model tab wider than a full-HD screen.
QString LargeCaption(const QString& caption) {
  if (caption.size() < 11) return caption;
  int best = -1;
  for (int i = 0; i < caption.size(); ++i) {
    if (caption[i] == ' ' && (best < 0 || std::abs(i - caption.size() / 2) < std::abs(best - caption.size() / 2)))
      best = i;
  }
  if (best < 0) return caption;
  QString two = caption;
  two[best] = '\n';
  return two;
}

// A tool button for a button or popup, or a captioned combo box.
QWidget* MakeControlWidget(CommandBars& bars, CommandControl& control, QWidget* parent,
                           bool large) {
  if (control.Type() == CommandType::kComboBox) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(box);
    auto* combo = new QComboBox(box);
    // Sized for its texts to come: an empty list would otherwise make it a sliver.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(14);
    row->addWidget(label);
    row->addWidget(combo, 1);
    box->setObjectName(QStringLiteral("Command%1").arg(control.Id()));
    Link* link = WatchChanged(control.OnChanged(), box, [&bars, &control, box, label, combo] {
      const QSignalBlocker block(combo);
      label->setText(PlainCaption(control.Caption()));
      label->setVisible(!control.Caption().empty());
      bool same = combo->count() == control.ListCount();
      for (int i = 0; same && i < combo->count(); ++i) same = combo->itemText(i) == Q(control.List(i + 1));
      if (!same) {
        combo->clear();
        for (int i = 1; i <= control.ListCount(); ++i) combo->addItem(Q(control.List(i)));
      }
      combo->setCurrentIndex(control.ListIndex() - 1);
      box->setToolTip(ToolTipOf(bars, control));
      box->setEnabled(control.Enabled());
      box->setVisible(control.Visible());
    });
    QObject::connect(combo, &QComboBox::activated, link, [&control, link](int index) {
      GuardedWhileLinked(link, [&] { control.UserSelect(index + 1); });
    });
    return box;
  }
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("Command%1").arg(control.Id()));
  button->setAutoRaise(true);
  const int size = large ? 32 : 16;
  button->setIconSize(QSize(size, size));
  Link* link = WatchChanged(control.OnChanged(), button, [&bars, &control, button, large] {
    const QString caption = PlainCaption(control.Caption());
    button->setText(large ? LargeCaption(caption) : caption);
    button->setToolTip(ToolTipOf(bars, control));
    button->setIcon(CommandIcon(control.IconId()));
    if (control.IconId() == 0) button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    else button->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    button->setEnabled(control.Enabled());
    button->setVisible(control.Visible());
    button->setCheckable(control.Checked());
    button->setChecked(control.Checked());
  });
  if (large) button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  if (control.Type() == CommandType::kPopup) {
    button->setMenu(MakeMenu(bars, control.Controls(), button));
    button->setPopupMode(QToolButton::InstantPopup);
  } else {
    QObject::connect(button, &QToolButton::clicked, link, [&control, button, link] {
      GuardedWhileLinked(link, [&] { control.Execute(); });
      if (link->Alive()) {
        button->setCheckable(control.Checked());
        button->setChecked(control.Checked());
      }
    });
  }
  return button;
}

// A group: large controls take the full height, small ones stack three to a column;
// a control that begins a group starts a new column.
QWidget* MakeGroup(CommandBars& bars, RibbonGroup& group, QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(4, 2, 4, 2);
  column->setSpacing(1);
  auto* body = new QGridLayout;
  body->setSpacing(1);
  int col = 0;
  int row = 0;
  for (const auto& c : group.controls.All()) {
    const bool large = c->Large();
    if (large || (c->BeginGroup() && row > 0) || row == 3) {
      if (row > 0) ++col;
      row = 0;
    }
    QWidget* w = MakeControlWidget(bars, *c, frame, large);
    if (large) {
      body->addWidget(w, 0, col, 3, 1);
      ++col;
    } else {
      body->addWidget(w, row, col, Qt::AlignLeft);
      ++row;
    }
  }
  column->addLayout(body, 1);
  auto* caption = new QLabel(PlainCaption(group.caption), frame);
  caption->setAlignment(Qt::AlignCenter);
  QFont small = caption->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  caption->setFont(small);
  caption->setStyleSheet("color: rgb(96,96,96);");
  column->addWidget(caption);
  return frame;
}

bool HasCombo(RibbonGroup& group) {
  for (const auto& c : group.controls.All()) {
    if (c->Type() == CommandType::kComboBox) return true;
  }
  return false;
}

// A group folded to one large drop-down button: its caption, the icon of its first
// control that has one, and a menu of its controls.
QToolButton* MakeFoldedGroup(CommandBars& bars, RibbonGroup& group, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("Group%1").arg(group.id));
  button->setAutoRaise(true);
  button->setIconSize(QSize(32, 32));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setPopupMode(QToolButton::InstantPopup);
  QString caption = PlainCaption(group.caption);
  int icon = 0;
  for (const auto& c : group.controls.All()) {
    if (caption.isEmpty()) caption = PlainCaption(c->Caption());
    if (icon == 0 && c->Type() != CommandType::kComboBox) icon = c->IconId();
  }
  button->setText(LargeCaption(caption));
  button->setToolTip(caption);
  if (icon != 0) button->setIcon(CommandIcon(icon));
  button->setMenu(MakeMenu(bars, group.controls, button));
  return button;
}

// A tab's page: its groups side by side at their natural widths. When they do not fit,
// groups fold to one drop-down button each, from the right (groups holding a list box
// last); when even that does not fit, two arrows scroll the page a group at a time.
class RibbonPage : public QWidget {
 public:
  RibbonPage(CommandBars& bars, RibbonTab& tab, QWidget* parent) : QWidget(parent) {
    for (const auto& group : tab.Groups()) {
      Entry e;
      e.full = MakeGroup(bars, *group, this);
      e.folded = MakeFoldedGroup(bars, *group, this);
      e.folded->hide();
      e.combo = HasCombo(*group);
      entries_.push_back(e);
    }
    left_ = MakeArrow(Qt::LeftArrow, "RibbonScrollLeft", -1);
    right_ = MakeArrow(Qt::RightArrow, "RibbonScrollRight", 1);
  }

  int NaturalHeight() const {
    int h = 0;
    for (const Entry& e : entries_) h = std::max({h, e.full->sizeHint().height(), e.folded->sizeHint().height()});
    return h + 2 * kMargin;
  }

  QSize sizeHint() const override { return {100, NaturalHeight()}; }
  QSize minimumSizeHint() const override { return {40, NaturalHeight()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    Arrange();
  }
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    Arrange();
  }

 private:
  static constexpr int kMargin = 2;
  static constexpr int kSpacing = 3;
  struct Entry {
    QWidget* full = nullptr;
    QWidget* folded = nullptr;
    bool combo = false;
    bool fold = false;
  };

  QToolButton* MakeArrow(Qt::ArrowType type, const char* name, int step) {
    auto* arrow = new QToolButton(this);
    arrow->setObjectName(name);
    arrow->setArrowType(type);
    arrow->setAutoRaise(true);
    arrow->hide();
    QObject::connect(arrow, &QToolButton::clicked, this, [this, step] {
      offset_ = std::clamp(offset_ + step, 0, std::max(0, static_cast<int>(entries_.size()) - 1));
      Arrange();
    });
    return arrow;
  }

  int Width(const Entry& e) const { return (e.fold ? e.folded : e.full)->sizeHint().width(); }

  int Total() const {
    int total = 0;
    for (const Entry& e : entries_) total += Width(e) + kSpacing;
    return total;
  }

  void Arrange() {
    const int avail = width() - 2 * kMargin;
    for (Entry& e : entries_) e.fold = false;
    // Fold from the right, the groups with a list box after the others.
    for (int pass = 0; pass < 2; ++pass) {
      for (auto it = entries_.rbegin(); it != entries_.rend() && Total() > avail; ++it) {
        if (it->combo == (pass == 1)) it->fold = true;
      }
    }
    const bool scroll = Total() > avail;
    if (!scroll) offset_ = 0;
    const int h = height() - 2 * kMargin;
    int x = kMargin;
    int end = width() - kMargin;
    if (scroll) {
      const int aw = left_->sizeHint().width();
      left_->setGeometry(x, kMargin, aw, h);
      x += aw + kSpacing;
      end -= aw;
      right_->setGeometry(end, kMargin, aw, h);
      end -= kSpacing;
    }
    bool more = false;
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
      Entry& e = entries_[static_cast<std::size_t>(i)];
      QWidget* shown = e.fold ? e.folded : e.full;
      (e.fold ? e.full : e.folded)->hide();
      const int w = shown->sizeHint().width();
      if (i < offset_ || (scroll && i > offset_ && x + w > end)) {
        if (i >= offset_) more = true;
        shown->hide();
        continue;
      }
      shown->setGeometry(x, kMargin, w, h);
      shown->show();
      x += w + kSpacing;
    }
    left_->setVisible(scroll);
    right_->setVisible(scroll);
    left_->setEnabled(offset_ > 0);
    right_->setEnabled(more);
  }

  std::vector<Entry> entries_;
  QToolButton* left_ = nullptr;
  QToolButton* right_ = nullptr;
  int offset_ = 0;  // the first group shown while the page scrolls
};

class RibbonWidget : public QWidget {
 public:
  RibbonWidget(CommandBars& bars, QWidget* parent) : QWidget(parent), bars_(bars) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rebuilder_ = new Rebuilder(bars, this, [this] { Rebuild(); });
    rebuilder_->Now();
    selection_ = WatchChanged(bars.OnChanged(), this, [this] { ShowSelected(); });
  }

 protected:
  // The controls about to show for the first time get their Update.
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    GuardedWhileLinked(rebuilder_->link(), [&] { bars_.UpdateShown(); });
  }

 private:
  void Rebuild() {
    delete content_;
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    CommandControl& system = bars_.SystemButton();
    auto* system_button = MakeControlWidget(bars_, system, content_, false);
    system_button->setObjectName("SystemButton");
    top->addWidget(system_button);
    tabs_ = new QTabBar(content_);
    tabs_->setObjectName("RibbonTabs");
    tabs_->setDrawBase(false);
    for (const auto& tab : bars_.Tabs()) tabs_->addTab(PlainCaption(tab->Caption()));
    top->addWidget(tabs_);
    top->addStretch(1);
    for (const auto& c : bars_.RibbonControls().All()) {
      top->addWidget(MakeControlWidget(bars_, *c, content_, false));
    }
    column->addLayout(top);
    pages_ = new QStackedWidget(content_);
    // Groups keep their natural width (a squeezed tool button cuts its caption short);
    // a page too narrow for them folds and scrolls them (RibbonPage).
    int height = 0;
    for (const auto& tab : bars_.Tabs()) {
      auto* page = new RibbonPage(bars_, *tab, pages_);
      page->setObjectName(QStringLiteral("RibbonPage%1").arg(tab->Id()));
      height = std::max(height, page->NaturalHeight());
      pages_->addWidget(page);
    }
    pages_->setFixedHeight(height);
    column->addWidget(pages_);
    const Link* link = rebuilder_->link();
    QObject::connect(tabs_, &QTabBar::currentChanged, content_, [this, link](int index) {
      pages_->setCurrentIndex(index);
      if (index >= 0 && index + 1 != bars_.SelectedTab()) {
        GuardedWhileLinked(link, [&] { bars_.SelectTab(index + 1); });
      }
    });
    ShowSelected();
  }

  void ShowSelected() {
    if (tabs_ == nullptr) return;
    const int index = bars_.SelectedTab() - 1;
    if (index < 0 || index >= tabs_->count()) return;
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(index);
    pages_->setCurrentIndex(index);
  }

  CommandBars& bars_;
  Rebuilder* rebuilder_ = nullptr;
  Link* selection_ = nullptr;
  QWidget* content_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  bool shown_ = false;
};

// A pane asks for the width of its text (never less than it asked before, so the bar
// does not jump at each move) but gives way when the window has no room: the status bar
// never makes the main window wider than the screen; a long text is cut instead.
constexpr int kPaneLeast = 40;

template <class Widget>
class Pane : public Widget {
 public:
  using Widget::Widget;
  void Want(int width) {
    if (width == want_) return;
    want_ = width;
    this->setMinimumWidth(std::min(width, kPaneLeast));
    this->updateGeometry();
  }
  int Wanted() const { return want_; }
  QSize sizeHint() const override {
    QSize s = Widget::sizeHint();
    if (want_ > 0) s.setWidth(want_);
    return s;
  }
  QSize minimumSizeHint() const override {
    QSize s = Widget::minimumSizeHint();
    s.setWidth(std::min(s.width(), kPaneLeast));
    return s;
  }

 private:
  int want_ = 0;
};

QWidget* MakePaneWidget(CommandBars& bars, StatusPane& pane, QWidget* parent) {
  if (TextBox* field = pane.Field()) {
    auto* edit = new Pane<QLineEdit>(parent);
    edit->setFrame(false);
    edit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Bind(*field, edit);
    // Wide enough for its text where there is room: the extents and counts outgrow the
    // set width, and a field cut at its right hid the counts.
    auto fit = [&pane, edit](bool keep) {
      if (pane.Width() <= 0) return;
      const QMargins m = edit->textMargins();
      const int room = edit->fontMetrics().horizontalAdvance(edit->text()) + m.left() + m.right() + 12;
      edit->Want(std::max({pane.Width(), room, keep ? edit->Wanted() : 0}));
      // Cut, a text shows its start; the caret and a selection the user made stay.
      if (!edit->hasFocus() && !edit->hasSelectedText()) edit->setCursorPosition(0);
    };
    WatchChanged(pane.OnChanged(), edit, [&pane, edit, fit] {
      fit(false);
      edit->setVisible(pane.Visible());
    });
    // After the binding's own refresh, which set the text with the field's signals held.
    WatchChanged(field->OnChanged(), edit, [fit] { fit(true); });
    return edit;
  }
  auto* button = new Pane<QToolButton>(parent);
  button->setAutoRaise(true);
  button->setIconSize(QSize(16, 16));
  button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  Link* link = WatchChanged(pane.OnChanged(), button, [&pane, button] {
    button->setText(Q(pane.Text()));
    button->setToolTip(Q(pane.ToolTipText()));
    button->setIcon(pane.IconId() == 0 ? QIcon() : CommandIcon(pane.IconId()));
    button->setToolButtonStyle(pane.Text().empty() ? Qt::ToolButtonIconOnly
                                                   : Qt::ToolButtonTextBesideIcon);
    if (pane.Width() > 0) {
      // Wide enough for its text where there is room: a centred text cut at both ends
      // read as nonsense.
      const int room = button->fontMetrics().horizontalAdvance(button->text()) +
                       (button->icon().isNull() ? 0 : button->iconSize().width() + 4) + 16;
      button->Want(std::max({pane.Width(), room, button->Wanted()}));
    } else {
      button->Want(0);
      button->setMinimumWidth(0);
    }
    button->setStyleSheet(pane.TextColor() >= 0 && pane.TextColor() <= 0xFFFFFF
                              ? "color:" + ColorOf(pane.TextColor()).name() + ";"
                              : QString());
    button->setVisible(pane.Visible());
  });
  QObject::connect(button, &QToolButton::clicked, link, [&bars, &pane, link] {
    GuardedWhileLinked(link, [&] { bars.UserPaneClick(pane); });
  });
  return button;
}

std::filesystem::path& IconFolderSetting() {
  static std::filesystem::path folder;
  return folder;
}

QHash<int, QIcon>& IconCache() {
  static QHash<int, QIcon> cache;
  return cache;
}

// A grey disc: plainly "no picture", and unlike a check box or a button.
QIcon NeutralIcon() {
  QIcon icon;
  for (int size : {16, 32}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 160, 172));
    const double r = size * 0.28;
    p.drawEllipse(QPointF(size / 2.0, size / 2.0), r, r);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QWidget* MakeRibbon(CommandBars& bars, QWidget* parent) {
  auto* ribbon = new RibbonWidget(bars, parent);
  ribbon->setObjectName("Ribbon");
  return ribbon;
}

QToolBar* MakeQuickAccessBar(CommandBars& bars, QWidget* parent) {
  auto* bar = new QToolBar(parent);
  bar->setObjectName("QuickAccess");
  bar->setIconSize(QSize(16, 16));
  bar->setMovable(false);
  auto* rebuilder = new Rebuilder(bars, bar, [&bars, bar] {
    bar->clear();
    // The actions of the previous build go with their holder.
    delete bar->findChild<QObject*>("actions", Qt::FindDirectChildrenOnly);
    auto* holder = new QObject(bar);
    holder->setObjectName("actions");
    bool first = true;
    for (const auto& c : bars.QuickAccess().All()) {
      if (c->BeginGroup() && !first) bar->addSeparator();
      first = false;
      bar->addAction(MakeAction(bars, *c, holder, bar));
    }
  });
  rebuilder->Now();
  return bar;
}

QStatusBar* MakeStatusBar(CommandBars& bars, QWidget* parent) {
  auto* bar = new QStatusBar(parent);
  bar->setObjectName("StatusBar");
  bar->setSizeGripEnabled(false);
  auto widgets = std::make_shared<std::vector<QWidget*>>();
  auto* rebuilder = new Rebuilder(bars, bar, [&bars, bar, widgets] {
    for (QWidget* w : *widgets) {
      bar->removeWidget(w);
      delete w;
    }
    widgets->clear();
    for (const auto& pane : bars.Panes()) {
      QWidget* w = MakePaneWidget(bars, *pane, bar);
      bar->addWidget(w);
      w->setVisible(pane->Visible());
      widgets->push_back(w);
    }
  });
  rebuilder->Now();
  WatchChanged(bars.OnChanged(), bar, [&bars, bar] {
    if (bar->parentWidget() != nullptr) bar->setVisible(bars.StatusBarVisible());
  });
  return bar;
}

QMenu* MakeMenu(CommandBars& bars, CommandBarControls& controls, QWidget* parent) {
  auto* menu = new QMenu(parent);
  auto* link = new Link(menu);
  link->connection = bars.OnStructureChanged().Connect([] {});
  QObject::connect(menu, &QMenu::aboutToShow, link, [&bars, &controls, menu, link] {
    GuardedWhileLinked(link, [&] { bars.UpdateControls(controls); });
    if (link->Alive()) FillMenu(bars, controls, menu);
  });
  // Filled now too, so the menu's actions exist before it first opens (tests, keys).
  FillMenu(bars, controls, menu);
  return menu;
}

void InstallKeyBindings(CommandBars& bars, QWidget* window) {
  auto* link = new Link(window);
  link->connection = bars.OnStructureChanged().Connect([] {});
  for (const KeyBinding& k : bars.KeyBindings()) {
    int qt_key = k.key;
    if (k.key >= 0x70 && k.key <= 0x87) qt_key = Qt::Key_F1 + (k.key - 0x70);
    Qt::KeyboardModifiers mods;
    if (k.shift & 1) mods |= Qt::ShiftModifier;
    if (k.shift & 2) mods |= Qt::ControlModifier;
    if (k.shift & 4) mods |= Qt::AltModifier;
    auto* shortcut = new QShortcut(QKeySequence(QKeyCombination(mods, Qt::Key(qt_key))), window);
    const int shift = k.shift;
    const int key = k.key;
    QObject::connect(shortcut, &QShortcut::activated, link, [&bars, link, shift, key] {
      GuardedWhileLinked(link, [&] { bars.UserKey(shift, key); });
    });
  }
}

void InstallCommandBars(CommandBars& bars, QMainWindow* window) {
  // Tooltips also while another window (a dialog, a tool window) has the focus.
  window->setAttribute(Qt::WA_AlwaysShowToolTips);
  window->setMenuWidget(MakeRibbon(bars, window));
  window->addToolBar(Qt::TopToolBarArea, MakeQuickAccessBar(bars, window));
  window->setStatusBar(MakeStatusBar(bars, window));
  InstallKeyBindings(bars, window);
  bars.ContextMenuPresenter = [window, &bars](ContextMenu& m) {
    QMenu* menu = MakeMenu(bars, m.controls, window);
    menu->exec(QCursor::pos());
    menu->deleteLater();
  };
}

void SetIconFolder(const std::filesystem::path& folder) {
  IconFolderSetting() = folder;
  IconCache().clear();
}

std::filesystem::path IconFolder() {
  if (!IconFolderSetting().empty()) return IconFolderSetting();
  if (const char* env = std::getenv("MDV_DATA_DIR"); env != nullptr && *env != '\0') {
    return std::filesystem::path(env) / "icons";
  }
  const std::filesystem::path exe = QCoreApplication::applicationDirPath().toStdString();
  for (const auto& candidate : {exe.parent_path() / "data" / "icons",
                                exe.parent_path() / "share" / "mendrova" / "icons"}) {
    std::error_code ec;
    if (std::filesystem::is_directory(candidate, ec)) return candidate;
  }
  return exe.parent_path() / "data" / "icons";
}

QIcon CommandIcon(int icon_id) {
  if (icon_id <= 0) return QIcon();
  auto& cache = IconCache();
  if (auto it = cache.constFind(icon_id); it != cache.constEnd()) return *it;
  const QString path = QString::fromStdString((IconFolder() / (std::to_string(icon_id) + ".svg")).string());
  QIcon icon;
  if (QFile::exists(path)) {
    QSvgRenderer renderer(path);
    if (renderer.isValid()) {
      for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        renderer.render(&p);
        p.end();
        icon.addPixmap(pixmap);
      }
    }
  }
  if (icon.isNull()) icon = NeutralIcon();
  cache.insert(icon_id, icon);
  return icon;
}

}  // namespace mdv::platform::qt
