/*
 * Builds a fixed-size Qt dialog out of the form's model controls. Each widget is created under its
 * parent, bound to its control and then given the control's rectangle, converted from twips to
 * pixels. MakeSelectDeviceView passes the finished dialog to its caller, and RegisterSceneViews
 * gives the host a factory that does the same for the form's name.
 */
#include "scene3d/ui/select_device_view.h"

#include <cmath>

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "platform/host_objects.h"
#include "platform/qt/bindings.h"
#include "platform/qt/hwnd.h"
#include "platform/qt/qt_host.h"
#include "scene3d/select_device_form.h"

namespace mdv::scene3d {

namespace {

// Rounds to the nearest pixel: at 15 twips per pixel, 1000 twips give 67, where a bare cast would
// cut 66.67 to 66.
int PixelsX(float twips) {
  return static_cast<int>(std::lround(twips / platform::Screen().TwipsPerPixelX()));
}
int PixelsY(float twips) {
  return static_cast<int>(std::lround(twips / platform::Screen().TwipsPerPixelY()));
}
void Place(const platform::Control& control, QWidget* widget) {
  widget->setGeometry(PixelsX(control.Left()), PixelsY(control.Top()), PixelsX(control.Width()),
                      PixelsY(control.Height()));
}
// The window's sizes were laid out for a narrower font: a caption gets the width it
// needs (nothing sits right of these within that width).
void PlaceCaption(const platform::Control& control, QWidget* widget) {
  Place(control, widget);
  // Only widens: a caption that needs less keeps the control's width, and the height stays as
  // placed.
  if (widget->sizeHint().width() > widget->width()) widget->resize(widget->sizeHint().width(), widget->height());
}

class SelectDeviceView : public QDialog {
 public:
  // Child widgets come from plain new with a parent, so Qt deletes them together with the dialog.
  explicit SelectDeviceView(frmSelectDevice& form) {
    using platform::qt::Bind;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QString::fromStdString(form.Caption()));
    setFixedSize(PixelsX(form.Width()), PixelsY(form.Height()));
    platform::qt::HwndOf(this);
    // The frames hold their controls: children are placed inside them.
    auto* device = new QGroupBox(this);
    Bind(form.Frame1, device);
    Place(form.Frame1, device);
    auto* mode = new QGroupBox(this);
    Bind(form.Frame2, mode);
    Place(form.Frame2, mode);
    auto* l1 = new QLabel(device);
    Bind(form.Label1, l1);
    PlaceCaption(form.Label1, l1);
    auto* adapter = new QComboBox(device);
    Bind(form.cboAdapter, adapter);
    Place(form.cboAdapter, adapter);
    auto* l2 = new QLabel(device);
    Bind(form.Label2, l2);
    PlaceCaption(form.Label2, l2);
    auto* type = new QComboBox(device);
    Bind(form.cboDevice, type);
    Place(form.cboDevice, type);
    // Both buttons share one parent, which makes Qt treat them as one exclusive group.
    for (platform::OptionButton* o : {&form.optRenderingMode0, &form.optRenderingMode1}) {
      auto* radio = new QRadioButton(mode);
      Bind(*o, radio);
      PlaceCaption(*o, radio);
    }
    auto* modes = new QComboBox(mode);
    Bind(form.cboFullScreenMode, modes);
    Place(form.cboFullScreenMode, modes);
    for (platform::CommandButton* b : {&form.cmdOk, &form.cmdCancel}) {
      auto* push = new QPushButton(this);
      Bind(*b, push);
      Place(*b, push);
    }
  }
  // Escape and the window's close button both end in QDialog::reject, which would hide the dialog;
  // with an empty body it stays visible until other code hides it.
  void reject() override {}
};

}  // namespace

std::unique_ptr<QWidget> MakeSelectDeviceView(frmSelectDevice& form) {
  return std::make_unique<SelectDeviceView>(form);
}

void RegisterSceneViews(platform::qt::QtHost& host) {
  // The downcast is unchecked, so this name must stay tied to frmSelectDevice.
  host.RegisterView("frmSelectDevice", [](platform::Form& form) {
    return MakeSelectDeviceView(static_cast<frmSelectDevice&>(form));
  });
}

}  // namespace mdv::scene3d
