#include "drawing/ui/print_views.h"

#include <QColor>
#include <QCursor>
#include <QFrame>
#include <QMainWindow>
#include <QMenu>
#include <QPalette>
#include <QResizeEvent>
#include <QStatusBar>
#include <QToolBar>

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

QRect PixelRect(const platform::Control& c) {
  const float tx = platform::Screen().TwipsPerPixelX();
  const float ty = platform::Screen().TwipsPerPixelY();
  return QRect(qRound(c.Left() / tx), qRound(c.Top() / ty), qRound(c.Width() / tx),
               qRound(c.Height() / ty));
}

// The area under the bars: reports its size to the model as the window's inner size.
class Paper : public QWidget {
 public:
  Paper(fPrintPreview& form, QWidget* parent) : QWidget(parent), form_(form) {
    setAutoFillBackground(true);
    QPalette p = palette();
    const std::int32_t c = kPreviewBackColor;
    p.setColor(QPalette::Window, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    setPalette(p);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    form_.ClientResized(static_cast<float>(event->size().width()),
                        static_cast<float>(event->size().height()));
  }

 private:
  fPrintPreview& form_;
};

class PreviewWindow : public QMainWindow {
 public:
  explicit PreviewWindow(fPrintPreview& form) : form_(form) {
    setObjectName("fPrintPreview");
    addToolBar(Qt::TopToolBarArea, platform::qt::MakeQuickAccessBar(form.CommandBars, this));
    setStatusBar(platform::qt::MakeStatusBar(form.CommandBars, this));
    auto* paper = new Paper(form, this);
    setCentralWidget(paper);
    shadow_ = new QFrame(paper);
    shadow_->setAutoFillBackground(true);
    QPalette p = shadow_->palette();
    p.setColor(QPalette::Window, Qt::black);
    shadow_->setPalette(p);
    box_ = new platform::qt::DrawingBox(paper);
    box_->setObjectName("Pic");
    box_->setCursor(Qt::SizeAllCursor);
    form.UseSurface(box_->surface());
    platform::qt::Bind(form.Pic, box_);
    pic_changed_ = form.Pic.OnChanged().Connect([this] { Place(); });
    shape_changed_ = form.Shape1.OnChanged().Connect([this] { Place(); });
    form_changed_ = form.OnChanged().Connect([this] { FromModel(); });
    form.CommandBars.ContextMenuPresenter = [this](platform::ContextMenu& menu) {
      QMenu* m = platform::qt::MakeMenu(form_.CommandBars, menu.controls, this);
      m->exec(QCursor::pos());
      m->deleteLater();
    };
    wheel_ = new wheel::WheelCatcher(this);
    wheel_->MouseScroll = [this](std::int32_t& keys, std::int32_t& rotation, std::int32_t& x,
                                 std::int32_t& y, std::int32_t& hwnd) {
      form_.WheelCatcher1_MouseScroll(keys, rotation, x, y, hwnd);
    };
    wheel_->FormLoad();
    Place();
    FromModel();
    resize(1024, 768);
  }
  ~PreviewWindow() override {
    form_.CommandBars.ContextMenuPresenter = nullptr;
    wheel_->FormUnload(false);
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
  platform::Changed::Connection form_changed_;
};

}  // namespace

std::unique_ptr<QWidget> MakePrintPreviewView(fPrintPreview& form) {
  return std::make_unique<PreviewWindow>(form);
}

void RegisterPrintViews() {
  auto* host = dynamic_cast<platform::qt::QtHost*>(&platform::Host());
  if (host == nullptr) return;
  host->RegisterView("fPrintPreview", [](platform::Form& form) {
    return MakePrintPreviewView(static_cast<fPrintPreview&>(form));
  });
  for (const char* name : {"fPrint", "fScale", "fSetupPrinter"}) {
    host->RegisterView(name, [](platform::Form& form) { return platform::qt::MakeFormView(form); });
  }
}

}  // namespace mdv::drawing::ui
