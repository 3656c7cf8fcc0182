/*
 * Builds the Qt window of the print preview around the model fPrintPreview and keeps the two in
 * step. Toolbar, status bar and sheet are filled from the model once at construction and again
 * whenever the model reports a change, while choices, clicks, resizes and wheel turns are passed
 * back to it. The window can outlive the model, so its connections also serve as the test of
 * whether the model may still be touched. RegisterPrintViews looks up the current host, so a Qt
 * host must be set before it is called.
 */
#include "drawing/ui/print_views.h"

#include <QColor>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPalette>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <vector>

#include "drawing/canvas/print_preview.h"
#include "platform/command_bars.h"
#include "platform/forms.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/qt/bindings.h"
#include "platform/qt/command_bars_view.h"
#include "platform/qt/form_view.h"
#include "platform/qt/host_objects_qt.h"
#include "platform/qt/qt_host.h"
#include "wheel/wheel_catcher.h"

namespace mdv::drawing::ui {

namespace {

// Turns a control's place from twips into pixels. Position and size are rounded separately: at 15
// twips per pixel, a Left and a Width of 1000 each become 67, so the right edge falls at 134,
// although 2000 twips alone would round to 133.
QRect PixelRect(const platform::Control& c) {
  const float tx = platform::Screen().TwipsPerPixelX();
  const float ty = platform::Screen().TwipsPerPixelY();
  return QRect(qRound(c.Left() / tx), qRound(c.Top() / ty), qRound(c.Width() / tx),
               qRound(c.Height() / ty));
}

// The area under the bars: reports its size to the model as the window's inner size.
class Paper : public QWidget {
 public:
  // The handler does nothing; the connection is kept only so that Connected() can tell whether the
  // form still exists.
  Paper(fPrintPreview& form, QWidget* parent)
      : QWidget(parent), form_(form), alive_(form.OnChanged().Connect([] {})) {
    // A child widget does not paint its palette's window colour unless this is set.
    setAutoFillBackground(true);
    QPalette p = palette();
    // The model's colours hold red in the lowest byte, then green, then blue, so 0x0000FF is red.
    const std::int32_t c = kPreviewBackColor;
    p.setColor(QPalette::Window, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    setPalette(p);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (!alive_.Connected()) return;  // the model went first
    // The size goes out in pixels, whereas the places PixelRect reads from the model are in twips.
    form_.ClientResized(static_cast<float>(event->size().width()),
                        static_cast<float>(event->size().height()));
  }

 private:
  fPrintPreview& form_;
  platform::Changed::Connection alive_;
};

// The bar tells these two apart by id, because by type it singles out only the combo box and would
// turn them into buttons.
bool IsLabel(int id) { return id == kPreviewOrientationLabel || id == kPreviewPrinterLabel; }

// The toolbar "Standard": labels, the orientation list and buttons with icon and
// caption, each following its control and running it when used.
QToolBar* MakeStandardBar(platform::CommandBars& bars, QWidget* parent,
                          std::vector<platform::Changed::Connection>& connections) {
  auto* bar = new QToolBar(parent);
  bar->setObjectName("Standard");
  bar->setMovable(false);
  bar->setIconSize(QSize(16, 16));
  // The handlers below keep references to the controls, so the command bars must own them for as
  // long as the widgets can call back.
  for (const auto& owned : bars.QuickAccess().All()) {
    platform::CommandControl& c = *owned;
    QWidget* widget = nullptr;
    std::function<void()> sync;
    if (c.Type() == platform::CommandType::kComboBox) {
      auto* combo = new QComboBox(bar);
      sync = [&c, combo] {
        // The list is rebuilt on every change; blocking the signals keeps the clearing and
        // refilling from being announced as selections.
        const QSignalBlocker block(combo);
        combo->clear();
        for (int i = 1; i <= c.ListCount(); ++i) combo->addItem(QString::fromStdString(c.List(i)));
        // The model counts from 1 and Qt from 0: ListIndex 1 selects row 0, and ListIndex 0 gives
        // -1, which selects nothing.
        combo->setCurrentIndex(c.ListIndex() - 1);
      };
      // activated comes only from the user, not from setCurrentIndex, so a sync cannot run back
      // into UserSelect.
      QObject::connect(combo, &QComboBox::activated, combo,
                       [&c](int index) { c.UserSelect(index + 1); });
      widget = combo;
    } else if (IsLabel(c.Id())) {
      auto* label = new QLabel(bar);
      label->setContentsMargins(6, 0, 6, 0);
      sync = [&c, label] { label->setText(platform::qt::PlainCaption(c.Caption())); };
      widget = label;
    } else {
      auto* button = new QToolButton(bar);
      button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      button->setIcon(platform::qt::CommandIcon(c.IconId()));
      // Only caption and enabled state follow later changes; the icon is read once, when the
      // button is made.
      sync = [&c, button] {
        button->setText(platform::qt::PlainCaption(c.Caption()));
        button->setEnabled(c.Enabled());
      };
      QObject::connect(button, &QToolButton::clicked, button, [&c] { c.Execute(); });
      widget = button;
    }
    widget->setObjectName(QString("cmd%1").arg(c.Id()));
    // OnChanged tells of later changes only, so the first state has to be copied by hand.
    sync();
    connections.push_back(c.OnChanged().Connect(sync));
    bar->addWidget(widget);
  }
  return bar;
}

// The status bar: pane 0 takes the spare width.
QStatusBar* MakePreviewStatusBar(platform::CommandBars& bars, QWidget* parent,
                                 std::vector<platform::Changed::Connection>& connections) {
  auto* bar = new QStatusBar(parent);
  bar->setSizeGripEnabled(false);
  for (const auto& owned : bars.Panes()) {
    platform::StatusPane& pane = *owned;
    auto* label = new QLabel(bar);
    label->setObjectName(QString("pane%1").arg(pane.Id()));
    auto sync = [&pane, label] {
      label->setText(QString::fromStdString(pane.Text()));
      // A width of 0 sets no minimum and leaves the label to its natural size.
      if (pane.Width() > 0) label->setMinimumWidth(pane.Width());
      // A negative colour leaves the label's style untouched; 0x0000FF would give rgb(255, 0, 0).
      if (pane.TextColor() >= 0) {
        const std::int32_t c = pane.TextColor();
        label->setStyleSheet(QString("color: rgb(%1, %2, %3)")
                                 .arg(c & 0xFF)
                                 .arg((c >> 8) & 0xFF)
                                 .arg((c >> 16) & 0xFF));
      }
    };
    sync();
    connections.push_back(pane.OnChanged().Connect(sync));
    bar->addWidget(label, pane.Id() == 0 ? 1 : 0);
  }
  return bar;
}

class PreviewWindow : public QMainWindow {
 public:
  explicit PreviewWindow(fPrintPreview& form) : form_(form) {
    setObjectName("fPrintPreview");
    addToolBar(Qt::TopToolBarArea, MakeStandardBar(form.CommandBars, this, connections_));
    setStatusBar(MakePreviewStatusBar(form.CommandBars, this, connections_));
    auto* paper = new Paper(form, this);
    setCentralWidget(paper);
    // Made before the drawing box so that it lies beneath it: of two siblings, Qt stacks the later
    // one on top.
    shadow_ = new QFrame(paper);
    shadow_->setAutoFillBackground(true);
    QPalette p = shadow_->palette();
    p.setColor(QPalette::Window, Qt::black);
    shadow_->setPalette(p);
    box_ = new platform::qt::DrawingBox(paper);
    box_->setObjectName("Pic");
    box_->setCursor(Qt::SizeAllCursor);
    // From here the model draws on this window's surface, until the destructor takes it back.
    form.UseSurface(box_->surface());
    platform::qt::Bind(form.Pic, box_);
    pic_changed_ = form.Pic.OnChanged().Connect([this] { Place(); });
    shape_changed_ = form.Shape1.OnChanged().Connect([this] { Place(); });
    form_changed_ = form.OnChanged().Connect([this] { FromModel(); });
    form.CommandBars.ContextMenuPresenter = [this](platform::ContextMenu& menu) {
      QMenu* m = platform::qt::MakeMenu(form_.CommandBars, menu.controls, this);
      // exec returns once the menu has closed; without the deleteLater after it, each menu would
      // stay a child of the window until that is destroyed.
      m->exec(QCursor::pos());
      m->deleteLater();
    };
    wheel_ = new wheel::WheelCatcher(this);
    wheel_->MouseScroll = [this](std::int32_t& keys, std::int32_t& rotation, std::int32_t& x,
                                 std::int32_t& y, std::int32_t& hwnd) {
      // The wheel may still turn in a window whose model has gone.
      if (form_changed_.Connected()) form_.WheelCatcher1_MouseScroll(keys, rotation, x, y, hwnd);
    };
    // Paired with FormUnload in the destructor.
    wheel_->FormLoad();
    Place();
    FromModel();
    // Maximised needs a window manager; without one the window still fills the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      resize(screen->availableGeometry().size());
    } else {
      resize(1024, 768);
    }
  }
  ~PreviewWindow() override {
    // Stands before the early return so that the catcher is unloaded whether or not the model is
    // still there.
    wheel_->FormUnload(false);
    // The host deletes a closed view later, when the model may be gone already.
    if (!form_changed_.Connected()) return;
    // The presenter captured this window and would otherwise be left pointing at a destroyed
    // object.
    form_.CommandBars.ContextMenuPresenter = nullptr;
    // The drawing box goes with this window: the sheet returns to a headless raster.
    form_.UseSurface(nullptr);
  }

 private:
  void Place() {
    shadow_->setGeometry(PixelRect(form_.Shape1));
    box_->setGeometry(PixelRect(form_.Pic));
  }
  void FromModel() {
    setWindowTitle(QString::fromStdString(form_.Caption()));
    // 2 stands for maximised. Only that flag is set or cleared, so a minimised or full-screen
    // state is kept.
    if (form_.WindowState() == 2) {
      setWindowState(windowState() | Qt::WindowMaximized);
    } else {
      setWindowState(windowState() & ~Qt::WindowMaximized);
    }
  }

  fPrintPreview& form_;
  QFrame* shadow_ = nullptr;
  platform::qt::DrawingBox* box_ = nullptr;
  wheel::WheelCatcher* wheel_ = nullptr;
  platform::Changed::Connection pic_changed_;
  platform::Changed::Connection shape_changed_;
  // Besides bringing title and window state up to date, this is the window's test that form_ is
  // still valid.
  platform::Changed::Connection form_changed_;
  // As a member, this list is destroyed before the QMainWindow base deletes the child widgets its
  // handlers point to.
  std::vector<platform::Changed::Connection> connections_;
};

}  // namespace

std::unique_ptr<QWidget> MakePrintPreviewView(fPrintPreview& form) {
  return std::make_unique<PreviewWindow>(form);
}

void RegisterPrintViews() {
  auto* host = dynamic_cast<platform::qt::QtHost*>(&platform::Host());
  if (host == nullptr) return;
  host->RegisterView("fPrintPreview", [](platform::Form& form) {
    // The cast is unchecked: a form shown under this name must be an fPrintPreview.
    return MakePrintPreviewView(static_cast<fPrintPreview&>(form));
  });
  for (const char* name : {"fPrint", "fScale", "fSetupPrinter"}) {
    host->RegisterView(name, [](platform::Form& form) { return platform::qt::MakeFormView(form); });
  }
}

}  // namespace mdv::drawing::ui
