#pragma once
// dlgSelectSymb: the modal window "Symbols" through which the user picks a built-in
// symbol with a scale and a rotation text. ChooseSymbol loads it, binds it to the
// caller's canvas with InitCad and shows it; the preview is drawn by that canvas on the
// picture box P, through members called by name, and by Resource::DrawSymbol.

#include <cstdint>
#include <memory>
#include <string>

#include "base/variant.h"
#include "platform/forms.h"

namespace mdv::base {
class Object;
}
namespace mdv::platform {
class HostSurface;
}

namespace mdv::symbols {

class Resource;

class dlgSelectSymb : public platform::Form {
 public:
  dlgSelectSymb();
  ~dlgSelectSymb() override;

  // Controls, in the window's order. The bands and the icon are drawn by the view.
  platform::Label cmd4{*this, "cmd", "Label", 4};        // "Symbol List"
  platform::Label Image1{*this, "Image1", "Image", 3};
  platform::Label Shape1_4{*this, "Shape1", "Shape", 4};
  platform::ListBox List1{*this, "List1"};
  platform::Label cmd0{*this, "cmd", "Label", 0};        // "Preview"
  platform::Label Shape1_0{*this, "Shape1", "Shape", 0};
  platform::PictureBox P{*this, "P"};
  platform::Label Label6_0{*this, "Label6", "Label", 0};  // "Scale"
  platform::TextBox Text6{*this, "Text6"};
  platform::Label Label6_1{*this, "Label6", "Label", 1};  // "Rotate"
  platform::TextBox Text7{*this, "Text7"};
  platform::CommandButton Command3{*this, "Command3"};  // "&Cancel"
  platform::CommandButton Command2{*this, "Command2"};  // "&Ok"
  platform::CommandButton Command1{*this, "Command1"};  // "Overview"

  // Binds the canvas (its Init on P, white background, the unit window, P's viewport
  // less 5 pixels a side) and pre-selects `initsymb` with `initscale` as the scale
  // text. A number that is not a list row raises 380.
  void InitCad(const std::shared_ptr<base::Object>& dcad, Resource& res,
               const base::Variant& initsymb, double initscale);
  // Previews symbol `index` centred in a window equal to its box.
  void ViewSymb(std::int32_t index);

  void List1_Click();
  // The overview: every symbol fitted into a 10-unit cell, ten to a row from the
  // bottom left.
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  // P took another surface or size (the view's drawing box): the canvas is bound to
  // it again and what it showed is drawn again.
  void P_Resize();

  // The selected symbol (0 for "<nessuno>").
  std::int32_t SelectedIndex() const { return selected_; }

 protected:
  void Form_Load() override;
  void Form_Unload(int& Cancel) override;

 private:
  enum class Shown { kNothing, kPreview, kOverview };
  base::Variant Call(const char* member, std::initializer_list<base::Variant> args);
  void BindCanvas();
  void ApplyUnitWindow();
  float PixelWidth() const;
  float PixelHeight() const;

  std::shared_ptr<base::Object> canvas_;
  Resource* res_ = nullptr;
  std::int32_t selected_ = 0;
  Shown shown_ = Shown::kNothing;
  // The surface the canvas draws on: kept, as a view that goes may take P's first.
  std::shared_ptr<platform::HostSurface> bound_surface_;
  // P's surface while no view gives one.
  std::shared_ptr<platform::HostSurface> own_surface_;
};

// The dialog of this thread, made on first use.
dlgSelectSymb& SelectSymbolForm();

}  // namespace mdv::symbols
