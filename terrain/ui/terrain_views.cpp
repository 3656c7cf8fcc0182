/*
 * Builds the Qt widgets for two terrain forms and registers a factory for each with the Qt host,
 * keyed by form name. The DEM viewer is laid out by hand from its form, whose captions, menus and
 * twip sizes are read once during construction. After that, window resizes go back to the form in
 * twips and menu clicks run the handlers stored in its menu items. The other form goes through the
 * generic form view.
 */
#include "terrain/ui/terrain_views.h"

#include <cmath>
#include <vector>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/qt/bindings.h"
#include "platform/qt/form_view.h"
#include "platform/qt/host_objects_qt.h"
#include "platform/qt/hwnd.h"
#include "platform/qt/qt_host.h"
#include "terrain/generators/dem_viewer.h"
#include "terrain/generators/kriging_dialog.h"

namespace mdv::terrain::ui {

namespace {

// Rounds to the nearest pixel instead of truncating: at 15 twips per pixel, 100 twips is 6.67 and
// gives 7.
int PixelsX(float twips) {
  return static_cast<int>(std::lround(twips / platform::Screen().TwipsPerPixelX()));
}
int PixelsY(float twips) {
  return static_cast<int>(std::lround(twips / platform::Screen().TwipsPerPixelY()));
}

class DemViewerView : public QDialog {
 public:
  explicit DemViewerView(fDEM& form) : form_(form) {
    using namespace platform::qt;
    setWindowFlags(Qt::Window);
    setWindowTitle(QString::fromStdString(form.Caption()));
    HwndOf(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    AddMenu(bar, form.File_m, {&form.Save_i, &form.Exit_i}, false);
    AddMenu(bar, form.opt_m, {&form.light_i, &form.Low_i, &form.High}, true);
    // The picture takes its surface first, then its size.
    box_ = new DrawingBox(this);
    Bind(form.P, box_);
    layout->addWidget(box_);
    QFont courier("Courier New");
    courier.setStyleHint(QFont::Monospace);
    courier.setPointSizeF(8.25);
    // These labels are children of the box but in no layout, so their geometry is set here,
    // relative to the box's corner.
    for (platform::Label* caption : {&form.Label1, &form.Label2}) {
      auto* label = new QLabel(box_);
      label->setFont(courier);
      Bind(*caption, label);
      label->setGeometry(PixelsX(caption->Left()), PixelsY(caption->Top()), PixelsX(caption->Width()),
                         PixelsY(caption->Height()));
    }
    // The menu bar takes its height from the window, so that is added to leave the box the form's
    // full height.
    resize(PixelsX(form.Width()), PixelsY(form.Height()) + bar->sizeHint().height());
  }

  // Esc and the close box are the host's to handle.
  void reject() override {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QDialog::resizeEvent(event);
    // A minimized window passes no size on, so the form keeps its last one.
    if (isMinimized()) return;
    // The form's size is the picture's: Form_Resize fits P to it and redraws.
    const QSize inside = box_->size();
    form_.Resize(static_cast<float>(inside.width()) * platform::Screen().TwipsPerPixelX(),
                 static_cast<float>(inside.height()) * platform::Screen().TwipsPerPixelY());
  }

 private:
  void AddMenu(QMenuBar* bar, ViewerMenuItem& menu, std::vector<ViewerMenuItem*> items, bool checkable) {
    QMenu* m = bar->addMenu(QString::fromStdString(menu.Caption));
    m->setObjectName(QString::fromStdString(menu.Name));
    for (ViewerMenuItem* item : items) {
      QAction* a = m->addAction(QString::fromStdString(item->Caption));
      a->setObjectName(QString::fromStdString(item->Name));
      // Qt toggles a checkable action by itself on a click; copying Checked at each opening
      // overrides that toggle.
      a->setCheckable(checkable);
      // The model keeps the check marks; the menu shows them as it opens.
      QObject::connect(m, &QMenu::aboutToShow, a, [a, item] { a->setChecked(item->Checked); });
      QObject::connect(a, &QAction::triggered, this, [item] {
        if (item->Click) item->Click();
      });
    }
  }

  // Not owned: the form must outlive this view, as the menu lambdas also hold pointers to its
  // items.
  fDEM& form_;
  platform::qt::DrawingBox* box_ = nullptr;
};

}  // namespace

std::unique_ptr<QWidget> MakeKParView(KPar& form) { return platform::qt::MakeFormView(form); }

std::unique_ptr<QWidget> MakeDemViewerView(fDEM& form) { return std::make_unique<DemViewerView>(form); }

void RegisterTerrainViews() {
  auto* host = dynamic_cast<platform::qt::QtHost*>(&platform::Host());
  if (host == nullptr) return;
  // The static_cast is unchecked, so each name must be registered with the factory for that exact
  // form type.
  host->RegisterView("KPar", [](platform::Form& form) { return MakeKParView(static_cast<KPar&>(form)); });
  host->RegisterView("fDEM", [](platform::Form& form) { return MakeDemViewerView(static_cast<fDEM&>(form)); });
}

}  // namespace mdv::terrain::ui
