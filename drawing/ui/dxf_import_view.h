#pragma once
// The Qt view of the DXF import filter window, registered with the Qt host by form
// name so that Host().ShowForm opens it.

#include <memory>

class QWidget;

namespace mdv::platform {
class Form;
}

namespace mdv::drawing::ui {

// The DXF import filter window (form "FImpDXF"): the form's controls at their places
// and the separator line between the file's facts and the values.
std::unique_ptr<QWidget> MakeDxfImportView(platform::Form& form);

// Registers the view above with the Qt host; nothing when another host is installed.
void RegisterDxfImportViews();

}  // namespace mdv::drawing::ui
