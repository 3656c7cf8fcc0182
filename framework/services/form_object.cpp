/*
 * Lets callers reach a form and its controls by name at run time: a name is first turned into an
 * id, then the id is invoked as a get, a let or a method. The form object answers for itself under
 * ids 0 to 2 and for its controls from 3 up. Naming a control yields a fresh control object, on
 * which the caller then reads or writes a property. Both objects hold plain references to the form
 * model, so they must not be used after it is gone.
 */
#include "framework/services/form_object.h"

#include <string>
#include <vector>

#include "base/error.h"
#include "base/text_case.h"
#include "platform/forms.h"
#include "platform/host.h"

namespace mdv::framework {
namespace {

using base::InvokeKind;
using base::Variant;

// The enumerators double as ids and as indexes into kPropertyNames, so both lists must keep the
// same order.
enum Property { kText, kValue, kBackColor, kCaption, kEnabled, kVisible, kProperties };
constexpr const char* kPropertyNames[] = {"Text", "Value", "BackColor", "Caption", "Enabled", "Visible"};

class ControlObject : public base::Object {
 public:
  explicit ControlObject(platform::Control& c) : c_(c) {}
  int GetMemberId(std::string_view name) const override {
    for (int i = 0; i < kProperties; ++i) {
      if (base::EqualsNoCase(name, kPropertyNames[i])) return i;
    }
    return base::kNoMember;
  }
  // Text, Value and BackColor depend on the control's actual kind, found by the casts below; a
  // kind without the property breaks out of the switch to the error at the end. Caption, Enabled
  // and Visible go to the common base and need no cast.
  Variant Invoke(int id, InvokeKind kind, std::span<Variant> args) override {
    const bool set = kind == InvokeKind::PropertyLet;
    if (set && args.empty()) throw base::Error(base::kErrWrongArguments);
    // An assignment carries its new value as the last argument.
    const Variant* v = set ? &args.back() : nullptr;
    auto* text = dynamic_cast<platform::TextBox*>(&c_);
    auto* combo = dynamic_cast<platform::ComboBox*>(&c_);
    auto* check = dynamic_cast<platform::CheckBox*>(&c_);
    auto* option = dynamic_cast<platform::OptionButton*>(&c_);
    auto* label = dynamic_cast<platform::Label*>(&c_);
    switch (id) {
      case kText:
        if (text != nullptr) {
          if (set) text->Text(v->ToString());
          return set ? Variant() : Variant(text->Text());
        }
        if (combo != nullptr) {
          if (set) combo->Text(v->ToString());
          return set ? Variant() : Variant(combo->Text());
        }
        break;
      case kValue:
        if (check != nullptr) {
          if (set) check->Value(v->ToLong());
          return set ? Variant() : Variant(static_cast<std::int16_t>(check->Value()));
        }
        if (option != nullptr) {
          if (set) option->Value(v->ToBool());
          return set ? Variant() : Variant(option->Value());
        }
        break;
      case kBackColor:
        if (label != nullptr) {
          if (set) label->BackColor(v->ToLong());
          return set ? Variant() : Variant(label->BackColor());
        }
        break;
      case kCaption:
        if (set) c_.Caption(v->ToString());
        return set ? Variant() : Variant(c_.Caption());
      case kEnabled:
        if (set) c_.Enabled(v->ToBool());
        return set ? Variant() : Variant(c_.Enabled());
      case kVisible:
        if (set) c_.Visible(v->ToBool());
        return set ? Variant() : Variant(c_.Visible());
      default: break;
    }
    throw base::Error(base::kErrNoSuchMember);
  }

 private:
  platform::Control& c_;
};

class FormObject : public base::Object {
 public:
  // The elements of a control array share one name, so a name is kept once and the index is
  // settled later in Invoke. The list is taken at construction and fixes the ids: the first
  // control name has id 3, the second id 4.
  explicit FormObject(platform::Form& form) : form_(form) {
    for (platform::Control* c : form.Controls()) {
      bool known = false;
      for (const std::string& n : names_) known |= base::EqualsNoCase(n, c->Name());
      if (!known) names_.push_back(c->Name());
    }
  }
  // Ids: 0 Tag, 1 Caption, 2 Show, then the control names.
  int GetMemberId(std::string_view name) const override {
    // The form's own names are tried first, so they win over a control of the same name.
    static constexpr const char* kOwn[] = {"Tag", "Caption", "Show"};
    for (int i = 0; i < 3; ++i) {
      if (base::EqualsNoCase(name, kOwn[i])) return i;
    }
    for (size_t i = 0; i < names_.size(); ++i) {
      if (base::EqualsNoCase(name, names_[i])) return static_cast<int>(i) + 3;
    }
    return base::kNoMember;
  }
  Variant Invoke(int id, InvokeKind kind, std::span<Variant> args) override {
    form_.Load();
    const bool set = kind == InvokeKind::PropertyLet;
    switch (id) {
      case 0:
        if (set) form_.Tag(base::RequiredArg(args, 0).ToString());
        return set ? Variant() : Variant(form_.Tag());
      case 1:
        if (set) form_.Caption(base::RequiredArg(args, 0).ToString());
        return set ? Variant() : Variant(form_.Caption());
      case 2:
        platform::Host().ShowForm(form_, true);
        return {};
      default: break;
    }
    // Ids 0 to 2 have returned by now. A control is an object to be read, so an assignment to its
    // name ends in the error here.
    if (id < 3 || static_cast<size_t>(id - 3) >= names_.size() || kind != InvokeKind::PropertyGet) {
      if (id >= 3 && kind == InvokeKind::Method) {
        // A method call with the index reads the same as a property get.
      } else {
        throw base::Error(base::kErrNoSuchMember);
      }
    }
    // Without an argument the index passed on is -1.
    const int index = base::HasArg(args, 0) ? args[0].ToLong() : -1;
    platform::Control* c = form_.FindControl(names_[static_cast<size_t>(id - 3)], index);
    if (c == nullptr) throw base::Error(base::kErrSubscript);
    return Variant(std::shared_ptr<base::Object>(std::make_shared<ControlObject>(*c)));
  }

 private:
  platform::Form& form_;
  std::vector<std::string> names_;
};

}  // namespace

std::shared_ptr<base::Object> MakeFormObject(platform::Form& form) {
  return std::make_shared<FormObject>(form);
}

}  // namespace mdv::framework
