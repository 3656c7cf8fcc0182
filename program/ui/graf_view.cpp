/*
 * Builds the Qt widgets of a GrafWindow model and keeps the two in step. The constructor binds
 * each widget to its control, then connects the controls' change signals to Place, which copies
 * the model's pixel rectangles onto the widgets. Input goes the other way: a resize reaches the
 * model in twips, a wheel through MouseScroll, a splitter drop through xdrag_DragDrop. The model
 * is held by reference and holds callbacks into the view, which the destructor clears, so it must
 * outlive the view.
 */
#include "program/ui/graf_view.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTableView>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/host_objects.h"
#include "platform/qt/bindings.h"
#include "platform/qt/command_bars_view.h"
#include "platform/qt/flex_grid_view.h"
#include "platform/qt/host_objects_qt.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/preview3d.h"
#include "program/drawing_window/view3d.h"
#include "program/workspace/prop_handler.h"
#include "wheel/wheel_catcher.h"

namespace mdv::program::ui {

namespace {

using drawing_window::GrafWindow;

// In pixels. Both bars of P stop this far short of the corner: in a box of 400 by 300, Hs lies at
// (0, 284) and is 384 wide, VS lies at (384, 0) and is 284 high.
constexpr int kBarThickness = 16;

// Position and size are rounded separately, so the right edge is not itself rounded: Left 10.4 and
// Width 20.4 give 10 and 20, an edge at 30 where 30.8 would round to 31.
QRect PixelRect(const GrafWindow::Rect& r) {
  return QRect(qRound(r.Left), qRound(r.Top), qRound(r.Width), qRound(r.Height));
}

// The fallback for CursorOf. A number without a case of its own gives the arrow, so any number is
// accepted.
Qt::CursorShape ShapeOf(int n) {
  switch (n) {
    case 4:
      return Qt::SizeVerCursor;
    case 5:
    case 8:
    case 10:
    case 12:
      return Qt::CrossCursor;
    case 9:
      return Qt::OpenHandCursor;
    case 11:
      return Qt::IBeamCursor;
    default:
      return Qt::ArrowCursor;
  }
}

// Tool cursor n from the icon folder ("cursor-n.svg"); the toolkit's nearest shape when
// the picture is missing. The arrows point with their tip, the others with the centre.
QCursor CursorOf(int n) {
  if (n < 1 || n > 15) return QCursor(ShapeOf(n));
  const QString path =
      QString::fromStdString((platform::qt::IconFolder() / ("cursor-" + std::to_string(n) + ".svg")).string());
  if (!QFile::exists(path)) return QCursor(ShapeOf(n));
  QSvgRenderer renderer(path);
  // A file that exists but does not parse as SVG also falls back to the plain shape.
  if (!renderer.isValid()) return QCursor(ShapeOf(n));
  QPixmap pixmap(32, 32);
  // A new pixmap's content is undefined; without this, what the picture leaves unpainted would
  // show as noise.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  // The painter must let go of the pixmap before the cursor takes its copy.
  painter.end();
  const bool arrow = n == 2 || n == 3;
  // The hot spot is in pixels of the 32-pixel picture, 16 being its middle; another pixmap size
  // needs both values changed.
  return QCursor(pixmap, arrow ? 4 : 16, arrow ? 4 : 16);
}

// The splitter: a drag that starts on it ends with a drop on the widget under the
// pointer, which the model turns into a new panel width.
class SplitterLabel : public QLabel {
 public:
  SplitterLabel(QWidget* parent, std::function<void(QPoint global)> drop)
      : QLabel(parent), drop_(std::move(drop)) {
    setCursor(Qt::SplitHCursor);
    setAutoFillBackground(true);
    setStyleSheet("background: palette(mid);");
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) dragging_ = true;
  }
  // Qt sends the release to the widget that took the press, wherever the pointer is by then, so
  // the drop point can lie far outside the label.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!dragging_) return;
    dragging_ = false;
    drop_(e->globalPosition().toPoint());
  }

 private:
  std::function<void(QPoint)> drop_;
  bool dragging_ = false;
};

class GrafView : public QWidget {
 public:
  explicit GrafView(GrafWindow& graf) : graf_(graf) {
    using namespace platform::qt;
    setObjectName("Graf");
    setMinimumSize(200, 150);

    p_ = new DrawingBox(this);
    p_->setObjectName("P");
    p_->setFocusPolicy(Qt::StrongFocus);
    Bind(graf.P, p_);
    hs_ = new QScrollBar(Qt::Horizontal, p_);
    hs_->setObjectName("Hs");
    vs_ = new QScrollBar(Qt::Vertical, p_);
    vs_->setObjectName("VS");
    // Place dereferences the model's Hs and VS, so the bars must be handed over before its first
    // call; the same holds for Vsx below.
    graf.SetScrollBars(std::make_shared<QtScrollBar>(hs_), std::make_shared<QtScrollBar>(vs_));

    p3d_ = new DrawingBox(this);
    p3d_->setObjectName("P3D");
    Bind(graf.P3D, p3d_);

    // The 3D view over the whole window, with the eye's distance on its own bar.
    px_ = new DrawingBox(this);
    px_->setObjectName("PX");
    px_->setFocusPolicy(Qt::StrongFocus);
    Bind(graf.PX, px_);
    vsx_ = new QScrollBar(Qt::Vertical, px_);
    vsx_->setObjectName("Vsx");
    graf.view3d().SetVsx(std::make_shared<QtScrollBar>(vsx_));

    info_ = new QWidget(this);
    info_->setObjectName("PInfo");
    grid_ = MakeFlexGridView(graf.Flex1, info_);
    grid_->setObjectName("Flex1");
    tree_ = new QTreeWidget(info_);
    tree_->setHeaderHidden(true);
    Bind(graf.TV, tree_);
    strip_ = new QWidget(info_);
    strip_->setObjectName("pCmd");
    // The order here is the order Place lays the buttons out, left to right.
    for (platform::OptionButton* b : {&graf.cmds0, &graf.cmds1, &graf.cmds2}) {
      auto* radio = new QRadioButton(strip_);
      Bind(*b, radio);
      radios_.push_back(radio);
    }
    label1_ = new QLabel(info_);
    label1_->setObjectName("Label1");
    label1_->setWordWrap(true);
    label1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label1_->setFrameShape(QFrame::StyledPanel);
    Bind(graf.Label1, label1_);

    // The hover information over survey points, over the drawing box.
    label2_ = new QLabel(this);
    label2_->setObjectName("Label2");
    label2_->setStyleSheet("background: #ffffe1; border: 1px solid #808080; padding: 2px;");
    Bind(graf.Label2, label2_);

    xdrag_ = new SplitterLabel(this, [this](QPoint global) { Drop(global); });
    Bind(graf.xdrag, xdrag_);

    // Connected only once every widget exists, because a change of any one of these controls runs
    // the whole of Place.
    for (platform::Control* c : std::vector<platform::Control*>{
             &graf.P, &graf.P3D, &graf.PInfo, &graf.pCmd, &graf.Label1, &graf.xdrag, &graf.TV,
             &graf.Label2, &graf.PX}) {
      connections_.push_back(c->OnChanged().Connect([this] { Place(); }));
    }
    graf.OnCursor = [box = QPointer<QWidget>(p_)](std::int32_t n) {
      if (box) box->setCursor(CursorOf(n));
    };
    // The callback hears only later changes, so the pointer already chosen is read once here.
    p_->setCursor(CursorOf(graf.MousePointer));
    drawing_window::Preview3D& preview = graf.preview3d();
    preview.OnCursor = [box = QPointer<QWidget>(p3d_)](std::int32_t n) {
      if (box) box->setCursor(CursorOf(n));
    };
    p3d_->setCursor(CursorOf(preview.MousePointer));
    preview.OnPopupMenu = [this, &preview] {
      QMenu menu(this);
      menu.setObjectName("mnuq3d");
      menu.addAction("Max", [&preview] { preview.mnuMax_Click(); });
      menu.addAction("Restore", [&preview] { preview.mnuRestore_Click(); });
      menu.addAction("Print 3D", [&preview] { preview.mnuPrint3D_Click(); });
      // Blocks until the menu closes, which keeps the menu and the references its actions hold
      // alive while one runs.
      menu.exec(QCursor::pos());
    };
    // The wheel catcher of the window: a wheel over the drawing box zooms, one over any
    // other part (the panel, the grid, the preview) runs the zoom guard and a redraw.
    wheel_ = new wheel::WheelCatcher(this);
    wheel_->MouseScroll = [this](std::int32_t& keys, std::int32_t& rotation, std::int32_t& x,
                                 std::int32_t& y, std::int32_t& hwnd) {
      graf_.MouseScroll(keys, rotation, static_cast<float>(x), static_cast<float>(y), hwnd);
    };
    // Called after MouseScroll is set, and paired with FormUnload in the destructor.
    wheel_->FormLoad();
    // The settings grid's place on the screen, for the palette a colour cell opens.
    workspace::SetGridScreenOrigin([this](const platform::FlexGrid& grid, int& left, int& top) {
      // For another grid, left and top stay untouched and false tells the caller so.
      if (&grid != &graf_.Flex1) return false;
      const QPoint corner = grid_->mapToGlobal(QPoint(0, 0));
      // Screen pixels to twips: at 15 twips a pixel, a corner at 100 gives 1500.
      left = qRound(static_cast<float>(corner.x()) * platform::Screen().TwipsPerPixelX());
      top = qRound(static_cast<float>(corner.y()) * platform::Screen().TwipsPerPixelY());
      return true;
    });
    Place();
    // After Place, so that both boxes already have their size when they are reported ready.
    graf.view3d().BoxReady();
    graf.preview3d().BoxReady();
  }

  // The popup and grid callbacks capture this view; left in place, they would run on a destroyed
  // object.
  ~GrafView() override {
    wheel_->FormUnload(false);
    workspace::SetGridScreenOrigin(nullptr);
    graf_.OnCursor = nullptr;
    graf_.preview3d().OnCursor = nullptr;
    graf_.preview3d().OnPopupMenu = nullptr;
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    const float tx = platform::Screen().TwipsPerPixelX();
    const float ty = platform::Screen().TwipsPerPixelY();
    graf_.Resize(static_cast<float>(e->size().width()) * tx, static_cast<float>(e->size().height()) * ty);
    // Places the widgets even when the new size changed no connected control.
    Place();
  }

 private:
  // Every widget where the model's layout put its control.
  void Place() {
    // Moving a widget or a bar may signal a change that leads back here. The nested call returns
    // at once, so its change shows only where the outer pass has yet to read it.
    if (placing_) return;
    placing_ = true;
    const QRect p = PixelRect(GrafWindow::Pixels(graf_.P));
    p_->setGeometry(p);
    // Through the host bars, which keep their placement.
    PlaceBar(*graf_.Hs, 0, p.height() - kBarThickness, p.width() - kBarThickness, kBarThickness);
    PlaceBar(*graf_.VS, p.width() - kBarThickness, 0, kBarThickness, p.height() - kBarThickness);
    p3d_->setGeometry(PixelRect(GrafWindow::Pixels(graf_.P3D)));
    info_->setGeometry(PixelRect(GrafWindow::Pixels(graf_.PInfo)));
    // Hides the grid, the tree, the strip and Label1 too, as they are its children.
    info_->setVisible(graf_.PInfo.Visible());
    const QRect grid = PixelRect(GrafWindow::Pixels(graf_.Flex1Rect));
    grid_->setGeometry(grid);
    tree_->setGeometry(PixelRect(GrafWindow::Pixels(graf_.TV)));
    const QRect strip = PixelRect(GrafWindow::Pixels(graf_.pCmd));
    strip_->setGeometry(strip);
    int x = 4;
    for (QRadioButton* radio : radios_) {
      radio->adjustSize();
      radio->move(x, (strip.height() - radio->height()) / 2);
      // A hidden button takes no room: widths of 50 and 60 put the buttons at 4 and 62, the next
      // at 130. isHidden is asked, not isVisible, which is also false for every button while the
      // panel is hidden.
      if (!radio->isHidden()) x += radio->width() + 8;
    }
    label1_->setGeometry(PixelRect(GrafWindow::Pixels(graf_.Label1)));
    xdrag_->setGeometry(PixelRect(GrafWindow::Pixels(graf_.xdrag)));
    // A maximised preview lies over the panel and the drawing box.
    p3d_->raise();
    // The label's size comes from its text; only the position is the model's.
    label2_->adjustSize();
    label2_->move(PixelRect(GrafWindow::Pixels(graf_.Label2)).topLeft());
    label2_->raise();
    xdrag_->setVisible(graf_.PInfo.Visible());
    const QRect px = PixelRect(GrafWindow::Pixels(graf_.PX));
    px_->setGeometry(px);
    // Through the host bar, which keeps its placement when its range or value changes.
    PlaceBar(graf_.view3d().Vsx(), px.width() - kBarThickness, 0, kBarThickness, px.height());
    px_->setVisible(graf_.PX.Visible());
    // Raised last, so that the 3D view covers everything, the raised preview and hover label
    // included.
    if (graf_.PX.Visible()) px_->raise();
    placing_ = false;
  }

  static void PlaceBar(platform::HostScrollBar& bar, int left, int top, int width, int height) {
    bar.Left(static_cast<float>(left));
    bar.Top(static_cast<float>(top));
    bar.Width(static_cast<float>(width));
    bar.Height(static_cast<float>(height));
  }

  // The widget found may be an inner part, such as the grid's viewport, so the parents are climbed
  // until a known target turns up. The x passed on is relative to that target, in pixels for P and
  // P3D. A drop elsewhere, on the splitter itself or outside the program's windows does nothing.
  void Drop(QPoint global) {
    QWidget* under = QApplication::widgetAt(global);
    for (QWidget* w = under; w != nullptr; w = w->parentWidget()) {
      if (w == p_) {
        graf_.xdrag_DragDrop("P", "xDrag", static_cast<float>(p_->mapFromGlobal(global).x()));
        return;
      }
      if (w == p3d_) {
        graf_.xdrag_DragDrop("P3D", "xDrag", static_cast<float>(p3d_->mapFromGlobal(global).x()));
        return;
      }
      if (w == grid_) {
        // The grid measured in twips.
        const float x = static_cast<float>(grid_->mapFromGlobal(global).x());
        // At 15 twips a pixel, a drop 40 pixels into the grid passes 600.
        graf_.xdrag_DragDrop("Flex1", "xDrag", x * platform::Screen().TwipsPerPixelX());
        return;
      }
    }
  }

  GrafWindow& graf_;
  platform::qt::DrawingBox* p_;
  QScrollBar* hs_;
  QScrollBar* vs_;
  platform::qt::DrawingBox* p3d_;
  platform::qt::DrawingBox* px_;
  QScrollBar* vsx_;
  QWidget* info_;
  QTableView* grid_;
  QTreeWidget* tree_;
  QWidget* strip_;
  std::vector<QRadioButton*> radios_;
  QLabel* label1_;
  QLabel* label2_;
  SplitterLabel* xdrag_;
  std::vector<platform::Changed::Connection> connections_;
  wheel::WheelCatcher* wheel_ = nullptr;
  bool placing_ = false;
};

}  // namespace

// The caller owns the view, and through it the child widgets, but not the model.
std::unique_ptr<QWidget> MakeGrafView(drawing_window::GrafWindow& graf) {
  return std::make_unique<GrafView>(graf);
}

}  // namespace mdv::program::ui
