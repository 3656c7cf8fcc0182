#include <QFrame>
#include <QWidget>

#include <cmath>
#include <memory>

#include "drawing/ui/dxf_import_view.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/qt/form_view.h"
#include "platform/qt/qt_host.h"

namespace mdv::drawing::ui {

namespace {

int Px(float twips, float per_pixel) { return static_cast<int>(std::lround(twips / per_pixel)); }

}  // namespace

std::unique_ptr<QWidget> MakeDxfImportView(platform::Form& form) {
  std::unique_ptr<QWidget> view = platform::qt::MakeFormView(form);
  // Line1 runs from (120, 1200) to (5280, 1200); the form model has no line control.
  auto* line = new QFrame(view.get());
  line->setObjectName("Line1");
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  const float tx = platform::Screen().TwipsPerPixelX();
  const float ty = platform::Screen().TwipsPerPixelY();
  line->setGeometry(Px(120, tx), Px(1200, ty) - 1, Px(5280 - 120, tx), 2);
  line->show();
  return view;
}

void RegisterDxfImportViews() {
  auto* host = dynamic_cast<platform::qt::QtHost*>(&platform::Host());
  if (host == nullptr) return;
  host->RegisterView("FImpDXF", [](platform::Form& form) { return MakeDxfImportView(form); });
}

}  // namespace mdv::drawing::ui
