#pragma once
// Late-bound access to a form model, as callers reached a dialog's controls by name
// (frm.TextDs(1).Text = ...). The form object answers its controls by name (an
// argument picks the element of a control array) and "Tag", "Caption", "Show" (modal,
// through the host); a control object answers "Text", "Value", "BackColor", "Caption",
// "Enabled", "Visible" as its kind has them. Any access loads the form. A name the form
// lacks raises 438.

#include <memory>

#include "base/object.h"

namespace mdv::platform {
class Form;
}

namespace mdv::framework {

// The form must outlive the object.
std::shared_ptr<base::Object> MakeFormObject(platform::Form& form);

}  // namespace mdv::framework
