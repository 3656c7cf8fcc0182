#pragma once
// The Qt views of the print preview and its windows. The preview is a window with the
// toolbar "Standard", the status bar and, on a blue ground, the sheet (a drawing box)
// with its shadow; the wheel anywhere in it reaches the model with the widget under
// the pointer. The print, paper-scale and printer set-up windows use the generic
// form view.

#include <memory>

class QWidget;

namespace mdv::drawing {
class fPrintPreview;
}

namespace mdv::drawing::ui {

std::unique_ptr<QWidget> MakePrintPreviewView(fPrintPreview& form);
// Registers the views above with the Qt host; nothing when another host is installed.
void RegisterPrintViews();

}  // namespace mdv::drawing::ui
