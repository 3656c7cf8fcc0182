/*
 * Builds a dialog from a form model and keeps the two in step. The constructor makes the widgets,
 * moves them into their frames, then subscribes to changes so that later moves in the model are
 * placed again. Size travels both ways, and applying_ tells a resize that comes from the model
 * from one made by the user. The form is held by reference, so it must outlive the view.
 */
#include "platform/qt/form_view.h"

#include <cmath>
#include <map>

#include <QDialog>
#include <QResizeEvent>

#include "platform/forms.h"
#include "platform/host_objects.h"
#include "platform/qt/bindings.h"
#include "platform/qt/hwnd.h"

namespace mdv::platform::qt {

namespace {

// Rounds to the nearest pixel: at 15 twips per pixel, 1000 twips is 66.67 and gives 67.
int PixelsX(float twips) { return static_cast<int>(std::lround(twips / Screen().TwipsPerPixelX())); }
int PixelsY(float twips) { return static_cast<int>(std::lround(twips / Screen().TwipsPerPixelY())); }

class FormView : public QDialog {
 public:
  explicit FormView(Form& form) : form_(form) {
    HwndOf(this);
    setObjectName(QString::fromStdString(form.Name()));
    std::map<const Control*, QWidget*> widgets;
    for (Control* control : form.Controls()) {
      QWidget* widget = CreateControlWidget(*control, this);
      // A control without a widget gets no placement and no change connection.
      if (widget == nullptr) continue;
      // The control's own name, so scripts and tools find it as the form model names it.
      if (widget->objectName().isEmpty()) widget->setObjectName(QString::fromStdString(control->Name()));
      HwndOf(widget);
      widgets[control] = widget;
      placements_.emplace_back(control, widget);
    }
    // Into their frames, now that every frame exists.
    for (auto& [control, widget] : placements_) {
      // A second pass, because a control may be listed before its frame. If the container has no
      // widget, the control stays a child of the dialog.
      if (control->Container() == nullptr) continue;
      const auto frame = widgets.find(control->Container());
      if (frame != widgets.end()) widget->setParent(frame->second);
    }
    for (auto& [control, widget] : placements_) {
      connections_.push_back(control->OnChanged().Connect([c = control, w = widget] {
        Place(*c, w);
      }));
      Place(*control, widget);
    }
    connections_.push_back(form.OnChanged().Connect([this] { FromModel(); }));
    FromModel();
  }

  // Esc and the close box are the host's to handle; a dialog must not close itself.
  void reject() override {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QDialog::resizeEvent(event);
    // Without this, rounding would leak into the model: 1000 twips shown as 67 pixels would come
    // back as 1005.
    if (applying_) return;
    const float w = static_cast<float>(event->size().width()) * Screen().TwipsPerPixelX();
    const float h = static_cast<float>(event->size().height()) * Screen().TwipsPerPixelY();
    form_.Resize(w, h);
  }

 private:
  static void Place(const Control& control, QWidget* widget) {
    widget->setGeometry(PixelsX(control.Left()), PixelsY(control.Top()), PixelsX(control.Width()),
                        PixelsY(control.Height()));
  }

  void FromModel() {
    applying_ = true;
    setWindowTitle(QString::fromStdString(form_.Caption()));
    const QSize size(PixelsX(form_.Width()), PixelsY(form_.Height()));
    // An equal size is left alone, so a user's resize that the form reports back ends here.
    if (this->size() != size) resize(size);
    applying_ = false;
  }

  Form& form_;
  std::vector<std::pair<Control*, QWidget*>> placements_;
  std::vector<Changed::Connection> connections_;
  bool applying_ = false;
};

}  // namespace

std::unique_ptr<QWidget> MakeFormView(Form& form) { return std::make_unique<FormView>(form); }

}  // namespace mdv::platform::qt
