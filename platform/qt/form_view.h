#pragma once
// The generic view of a form: a dialog window of the form's size with every control's
// widget at the control's position (twips turned into pixels by the screen), inside its
// frame when it has one. Caption and size follow the model; a user's resize reaches
// Form_Resize.

#include <memory>

class QWidget;

namespace mdv::platform {
class Form;
}

namespace mdv::platform::qt {

std::unique_ptr<QWidget> MakeFormView(Form& form);

}  // namespace mdv::platform::qt
