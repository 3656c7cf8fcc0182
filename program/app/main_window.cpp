#include "program/app/main_window.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QToolTip>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "platform/flex_grid.h"
#include "platform/host.h"
#include "platform/qt/bindings.h"
#include "platform/qt/command_bars_view.h"
#include "platform/qt/flex_grid_view.h"
#include "platform/qt/form_view.h"
#include "platform/qt/qt_host.h"
#include "program/app/main_form.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/graf.h"
#include "program/services/string_table.h"
#include "program/ui/graf_view.h"
#include "scene3d/ui/select_device_view.h"
#include "symbols/ui/select_symbol_view.h"

namespace mdv::program {

namespace {

QColor Rgb(std::int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The status strip: the records drawn as boxes with a grey header and their text, and
// the progress bar where the first two records meet.
class StatusStrip : public QWidget {
 public:
  StatusStrip(MDIForm1& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedHeight(34);  // 510 twips
    setObjectName("STB");
    bar_ = new QProgressBar(this);
    bar_->setObjectName("PB");
    bar_->setTextVisible(false);
    platform::qt::Bind(model.PB, bar_);
    redraw_ = model.OnStripChanged().Connect([this] { update(); });
    bar_changed_ = model.PB.OnChanged().Connect([this] { Follow(); });
    Follow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    QFont font("Tahoma");
    font.setPointSize(8);
    const int h = height();
    const int w = width();
    const int ty = h - QFontMetrics(font).height() - 3;
    int x = 0;
    const auto& records = model_.StatusRecords;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const StatusRecord& r = records[i];
      font.setBold(i == 1);
      p.setFont(font);
      const int right = i + 1 == records.size() ? w - 3 : x + r.Width - 3;
      p.setPen(QColor(128, 128, 128));
      p.drawRect(QRect(QPoint(x + 3, 3), QPoint(right, h - 3)));
      p.drawText(x + 6, QFontMetrics(font).ascent(), QString::fromStdString(r.Header));
      p.setPen(r.Highlight ? Rgb(r.Colour) : QColor(Qt::black));
      // Within its box: a long status ran on over the next record's text.
      const QFontMetrics fm(font);
      p.drawText(x + 6, ty + fm.ascent(), fm.elidedText(QString::fromStdString(r.Text), Qt::ElideRight, right - x - 9));
      x += r.Width;
    }
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(e);
      const std::string tip = model_.StripToolTip(help->pos().x(), width());
      if (tip.empty()) {
        QToolTip::hideText();
      } else {
        QToolTip::showText(help->globalPos(), QString::fromStdString(tip), this);
      }
      return true;
    }
    return QWidget::event(e);
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    Follow();
  }

 private:
  // The strip shows while the progress bar does. The bar lies on the records' header
  // row, beside the header: over the text row it hid the end of the status words.
  void Follow() {
    QFont font("Tahoma");
    font.setPointSize(8);
    const int text_top = height() - QFontMetrics(font).height() - 3;
    bar_->setGeometry(model_.ProgressLeft(), 5, MDIForm1::kProgressWidth, std::max(4, text_top - 7));
    const bool shown = model_.PB.Visible();
    setVisible(shown);
    if (shown) raise();
  }

  MDIForm1& model_;
  QProgressBar* bar_;
  platform::Changed::Connection redraw_;
  platform::Changed::Connection bar_changed_;
};

// Keeps the strip along the bottom edge of its parent, above the parent's other children.
class StripAtFoot : public QObject {
 public:
  StripAtFoot(QWidget* parent, QWidget* strip) : QObject(parent), strip_(strip) {
    parent->installEventFilter(this);
    Place(parent);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) Place(static_cast<QWidget*>(watched));
    return false;
  }

 private:
  void Place(QWidget* parent) {
    const int h = strip_->height();
    strip_->setGeometry(0, parent->height() - h, parent->width(), h);
    strip_->raise();
  }

  QWidget* strip_;
};

// A double click in a text field of the status bar (the command box) selects its whole
// text, not one word. It watches the application, as the bar rebuilds its fields.
class SelectAllOnDoubleClick : public QObject {
 public:
  explicit SelectAllOnDoubleClick(QMainWindow* window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonDblClick) return false;
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit == nullptr || !window_->statusBar()->isAncestorOf(edit)) return false;
    edit->selectAll();
    return true;
  }

 private:
  QMainWindow* window_;
};

}  // namespace

MainWindow::MainWindow(MDIForm1& model, QWidget* parent) : QMainWindow(parent), model_(model) {
  setObjectName("MDIForm1");
  resize(1024, 768);
  platform::qt::InstallCommandBars(model.CommandBars1, this);
  new SelectAllOnDoubleClick(this);
  // F1 anywhere in the frame shows the help, as the command box's "F1" does.
  new QShortcut(QKeySequence(Qt::Key_F1), this, [] { platform::Host().ShowHelp(HelpFile, ""); });

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  area_ = new QMdiArea(central);
  layout->addWidget(area_, 1);
  // The strip lies over the area's foot instead of taking a row of the layout: showing
  // it for a command's progress must not resize the drawing window, whose every resize
  // redraws the whole plan (seconds for a million points).
  strip_ = new StatusStrip(model, central);
  new StripAtFoot(central, strip_);
  setCentralWidget(central);

  if (!model.Style.ResourceFile.empty()) {
    QFile sheet(QString::fromStdString(model.Style.ResourceFile));
    if (sheet.open(QIODevice::ReadOnly)) setStyleSheet(QString::fromUtf8(sheet.readAll()));
  }
  if (!model.Style.FrameIcon.empty()) setWindowIcon(QIcon(QString::fromStdString(model.Style.FrameIcon)));

  // The drawing window lives inside the frame.
  model.ShowChild = [this](Graf& graf) {
    for (QMdiSubWindow* sub : area_->subWindowList()) {
      if (sub->property("mdvForm").toULongLong() == reinterpret_cast<quintptr>(&graf)) {
        sub->showMaximized();
        return;
      }
    }
    std::unique_ptr<QWidget> view;
    if (auto* window = dynamic_cast<drawing_window::GrafWindow*>(&graf)) {
      // The drawing window lays its settings panel out itself.
      view = ui::MakeGrafView(*window);
    } else {
      view = platform::qt::MakeFormView(graf);
      view->setWindowFlags(Qt::Widget);
    }
    if (platform::FlexGrid* grid = graf.SettingsGrid();
        grid != nullptr && dynamic_cast<drawing_window::GrafWindow*>(&graf) == nullptr) {
      // The settings panel at the window's right, as the drawing window lays it out.
      auto* both = new QWidget;
      auto* row = new QHBoxLayout(both);
      row->setContentsMargins(0, 0, 0, 0);
      row->addWidget(view.release(), 1);
      QTableView* table = platform::qt::MakeFlexGridView(*grid, both);
      table->setMinimumWidth(320);
      row->addWidget(table);
      view.reset(both);
    }
    QMdiSubWindow* sub = area_->addSubWindow(view.release());
    sub->setProperty("mdvForm", static_cast<qulonglong>(reinterpret_cast<quintptr>(&graf)));
    sub->setWindowTitle(QString::fromStdString(graf.Caption()));
    // The child's title follows the project's caption.
    graf_changed_ = graf.OnChanged().Connect([sub = QPointer<QMdiSubWindow>(sub), &graf] {
      if (sub) sub->setWindowTitle(QString::fromStdString(graf.Caption()));
    });
    sub->showMaximized();
  };
  if (Graf* graf = CurrentGraf(); graf != nullptr && graf->Visible()) model.ShowChild(*graf);
  changed_ = model.OnChanged().Connect([this] { FromModel(); });
  FromModel();
  if (model.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

MainWindow::~MainWindow() { model_.ShowChild = nullptr; }

void MainWindow::FromModel() { setWindowTitle(QString::fromStdString(model_.Caption())); }

bool LoadQtTranslation(const std::string& code) {
  static QTranslator* current = nullptr;
  if (current != nullptr) {
    QCoreApplication::removeTranslator(current);
    delete current;
    current = nullptr;
  }
  auto translator = std::make_unique<QTranslator>();
  const QString name = "qtbase_" + QString::fromStdString(code).toLower();
  if (code.empty() || !translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  current = translator.release();
  QCoreApplication::installTranslator(current);
  return true;
}

void RegisterShellViews() {
  auto* host = dynamic_cast<platform::qt::QtHost*>(&platform::Host());
  if (host == nullptr) return;
  host->RegisterView("MDIForm1", [](platform::Form& form) -> std::unique_ptr<QWidget> {
    return std::make_unique<MainWindow>(static_cast<MDIForm1&>(form));
  });
  symbols::RegisterSymbolViews(*host);
  scene3d::RegisterSceneViews(*host);
  host->RegisterView("FRM_Language", [](platform::Form& form) {
    std::unique_ptr<QWidget> view = platform::qt::MakeFormView(form);
    // A fixed dialog frame: neither resized nor minimised or maximised.
    view->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint);
    view->setFixedSize(view->size());
    return view;
  });
  host->RegisterView("frmSplash", [](platform::Form& form) {
    std::unique_ptr<QWidget> view = platform::qt::MakeFormView(form);
    view->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    view->setCursor(Qt::WaitCursor);
    return view;
  });
}

}  // namespace mdv::program
