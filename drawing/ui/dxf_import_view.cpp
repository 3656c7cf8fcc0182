#include <QAbstractButton>
#include <QFontMetrics>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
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

// The room a caption needs beyond its width, or 0 when it shows whole. Labels of one
// line only: the file's name has two lines and may wrap.
int Shortfall(const QWidget& w) {
  const QFontMetrics fm(w.font());
  if (const auto* label = qobject_cast<const QLabel*>(&w)) {
    if (label->text().isEmpty() || label->height() >= 2 * fm.lineSpacing()) return 0;
    return std::max(0, fm.horizontalAdvance(label->text()) - label->contentsRect().width());
  }
  if (const auto* button = qobject_cast<const QPushButton*>(&w)) {
    const int pad = 6;  // the frame's own room
    return std::max(0, fm.horizontalAdvance(QString(button->text()).remove('&')) + pad - w.width());
  }
  if (qobject_cast<const QAbstractButton*>(&w) != nullptr) {
    return std::max(0, w.sizeHint().width() - w.width());
  }
  return 0;
}

bool CaptionsFit(const QWidget& view) {
  for (const QWidget* w : view.findChildren<QWidget*>()) {
    if (Shortfall(*w) > 0) return false;
  }
  return true;
}

// The window's places were laid out for a narrower font than the display's: the view
// takes the largest size of its font at which no caption is cut ("Dimensioni in bytes",
// "Filtro coordinate", "Angolo di rotazione" stand right beside other controls, so
// they cannot grow instead).
void FitFont(QWidget& view) {
  QFont font = view.font();
  constexpr double kSmallest = 6.5;  // points; below it a caption may stay cut
  while (!CaptionsFit(view) && font.pointSizeF() - 0.25 >= kSmallest) {
    font.setPointSizeF(font.pointSizeF() - 0.25);
    view.setFont(font);
  }
}

// The edit boxes select their whole text when they get the focus. A click gives the
// focus before the press is handled, and the press then puts the caret where it fell,
// so after a click the selection is made again once the press is done.
class SelectOnClickFocus : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
      auto* edit = static_cast<QLineEdit*>(watched);
      QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
    }
    return QObject::eventFilter(watched, event);
  }
};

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
  FitFont(*view);
  auto* select = new SelectOnClickFocus(view.get());
  for (QLineEdit* edit : view->findChildren<QLineEdit*>()) edit->installEventFilter(select);
  return view;
}

void RegisterDxfImportViews() {
  auto* host = dynamic_cast<platform::qt::QtHost*>(&platform::Host());
  if (host == nullptr) return;
  host->RegisterView("FImpDXF", [](platform::Form& form) { return MakeDxfImportView(form); });
}

}  // namespace mdv::drawing::ui
