/*
 * Builds the Qt window for the symbol chooser out of the form model, which keeps the captions,
 * positions and behaviour. The constructor makes one widget for each control it shows, ties most
 * of them to their controls with Bind and lays them out with Place, converting twips to pixels.
 * The host gets the window through the factory that RegisterSymbolViews files under the form's
 * name.
 */
#include "symbols/ui/select_symbol_view.h"

#include <cmath>

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include "platform/host_objects.h"
#include "platform/qt/bindings.h"
#include "platform/qt/host_objects_qt.h"
#include "platform/qt/hwnd.h"
#include "platform/qt/qt_host.h"
#include "symbols/select_symbol_form.h"

namespace mdv::symbols {

namespace {

// Rounds to the nearest pixel: at 15 twips a pixel, 1000 twips are 66.67 and become 67. The
// vertical twin uses its own ratio, as the two may differ.
int PixelsX(float twips) {
  return static_cast<int>(std::lround(twips / platform::Screen().TwipsPerPixelX()));
}
int PixelsY(float twips) {
  return static_cast<int>(std::lround(twips / platform::Screen().TwipsPerPixelY()));
}

// Position and size are rounded separately, so an edge can move by a pixel: at 15 twips a pixel, a
// left and a width of 100 give 7 + 7 = 14, where 200 twips alone give 13.
void Place(const platform::Control& control, QWidget* widget) {
  widget->setGeometry(PixelsX(control.Left()), PixelsY(control.Top()), PixelsX(control.Width()),
                      PixelsY(control.Height()));
}

class SelectSymbolView : public QDialog {
 public:
  explicit SelectSymbolView(dlgSelectSymb& form) {
    using namespace platform::qt;
    // A fixed window with a close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QString::fromStdString(form.Caption()));
    setFixedSize(PixelsX(form.Width()), PixelsY(form.Height()));
    // A style sheet set here reaches the child widgets too, so those lying on a band set a
    // transparent background of their own.
    setStyleSheet("background: white;");
    HwndOf(this);
    QFont font("Tahoma");
    font.setPointSizeF(8.25);
    setFont(font);

    // The bands behind the captions, drawn first so the captions lie on them.
    for (platform::Label* band : {&form.Shape1_4, &form.Shape1_0}) {
      // The dialog is the parent and deletes the frame, as it does the other widgets made here.
      auto* frame = new QFrame(this);
      frame->setStyleSheet("background: palette(light); border: 1px solid palette(mid);");
      Place(*band, frame);
    }
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogListView).pixmap(16, 16));
    icon->setStyleSheet("background: transparent;");
    Place(form.Image1, icon);
    QFont bold = font;
    bold.setBold(true);
    for (platform::Label* caption : {&form.cmd4, &form.cmd0}) {
      auto* label = new QLabel(this);
      label->setFont(bold);
      label->setStyleSheet("background: transparent;");
      Bind(*caption, label);
      Place(*caption, label);
    }
    auto* list = new QListWidget(this);
    Bind(form.List1, list);
    Place(form.List1, list);
    // The drawing box first takes its surface, then its size: the model rebinds the
    // canvas to it when it is resized.
    auto* preview = new DrawingBox(this);
    Bind(form.P, preview);
    Place(form.P, preview);
    for (platform::Label* caption : {&form.Label6_0, &form.Label6_1}) {
      auto* label = new QLabel(this);
      Bind(*caption, label);
      Place(*caption, label);
    }
    for (platform::TextBox* text : {&form.Text6, &form.Text7}) {
      auto* edit = new QLineEdit(this);
      Bind(*text, edit);
      Place(*text, edit);
    }
    // Qt's default tab order follows creation, so Tab goes from the text boxes to Command3, then
    // Command2, then Command1.
    for (platform::CommandButton* button : {&form.Command3, &form.Command2, &form.Command1}) {
      auto* push = new QPushButton(this);
      push->setStyleSheet("");
      Bind(*button, push);
      Place(*button, push);
    }
  }

  // Esc and the close box are the host's to handle.
  void reject() override {}
};

}  // namespace

std::unique_ptr<QWidget> MakeSelectSymbolView(dlgSelectSymb& form) {
  return std::make_unique<SelectSymbolView>(form);
}

// Must run before the host shows the form. The name has to be that of the form, since the cast in
// the factory is unchecked and relies on that name standing for a dlgSelectSymb.
void RegisterSymbolViews(platform::qt::QtHost& host) {
  host.RegisterView("dlgSelectSymb", [](platform::Form& form) {
    return MakeSelectSymbolView(static_cast<dlgSelectSymb&>(form));
  });
}

}  // namespace mdv::symbols
