#pragma once
// The Qt view of the symbol chooser: the window's controls at their places, bound to
// the dialog's model; the preview box is a drawing box whose surface the canvas draws on.

#include <memory>

class QWidget;

namespace mdv::platform::qt {
class QtHost;
}

namespace mdv::symbols {

class dlgSelectSymb;

std::unique_ptr<QWidget> MakeSelectSymbolView(dlgSelectSymb& form);
// Makes the host show the chooser with this view.
void RegisterSymbolViews(platform::qt::QtHost& host);

}  // namespace mdv::symbols
