#pragma once
// The print preview's small windows as form models: the print window (copies and
// black-only printing), the paper-scale window and the printer set-up window. They
// exchange their results through the page-scale state (page_scale.h) and the current
// printer; none returns a value. Texts are the windows' own, typos included, since
// users and documents refer to them.

#include <array>
#include <string>

#include "platform/forms.h"

namespace mdv::drawing {

// The print window: sets the printer's copy count, PrintConfirmed and PrintMonochrome.
// Its texts are not translated.
class fPrint : public platform::Form {
 public:
  fPrint();

  platform::Label Label2;
  platform::TextBox Text1;  // copies
  platform::CheckBox Mono;
  platform::CommandButton Command2;  // "&Cancel"
  platform::CommandButton Command3;  // "&Continue"

  void Text1_GotFocus();
  void Mono_Click();
  // A count that is no whole number of 1..32767 after rounding, or that the printer
  // refuses, shows "Wrong copies" and keeps the window open.
  void Command3_Click();
  void Command2_Click();

 protected:
  void Form_Load() override;
};

// The paper-scale window: scale, page origin and drawing unit, with the drawing's and
// the paper's sizes for information.
class fScale : public platform::Form {
 public:
  fScale();

  platform::Frame Frame1;
  platform::Label Label1;
  // 0 the scale, 1 and 2 the origin's X and Y.
  platform::TextBox Text1[3];
  platform::CommandButton spin[2];  // "+", "-"
  platform::Label Label2[2];
  platform::Label Label3;
  platform::ComboBox Combo1;  // "mt", "cm", "mm"
  platform::Label Label4;
  platform::Frame Frame2;
  platform::ListBox List1;
  platform::CommandButton Command1;  // "&Ok"
  platform::CommandButton Command2;  // "&Cancel"

  // Fills the window from the page-scale state; "IT" (exactly) gives Italian texts.
  void SetLang(const std::string& Language, double Step);
  double Step() const { return step_; }

  void Combo1_Click();
  void spin_Click(int Index);
  void Text1_GotFocus(int Index);
  // A scale of 0 or below is refused with a message; the window stays open.
  void Command1_Click();
  void Command2_Click();

 private:
  double step_ = 0;
  bool italian_ = false;  // SetLang was given "IT"
};

// The printer set-up window: printer, orientation, paper, bin and quality of the
// current printer, each written to it at once.
class fSetupPrinter : public platform::Form {
 public:
  fSetupPrinter();

  platform::Frame frame1;
  platform::Label Lblnome;
  platform::ComboBox Combo1;  // installed printers
  platform::Label Lbltipo;
  platform::Label label2;
  platform::Frame Frame2;
  platform::OptionButton optOrient[2];
  platform::Label Lblformato;
  platform::ComboBox cbodimens;  // paper codes as item data
  platform::CommandButton Command1;
  platform::Label lblimpo;
  platform::ComboBox cboQualita;  // hidden
  platform::Label Label1;
  platform::ComboBox cboAliment;  // hidden

  // High, medium, low and draft; set by Init.
  std::array<std::string, 4> QualityNames;

  // The texts of "ITA"/"IT", "SPA"/"ES" or "ENG"/"EN"; other codes change nothing.
  void Init(const std::string& Language);

  void Combo1_Click();
  void optOrient_Click(int Index);
  void cbodimens_Click();
  void cboAliment_Click();
  void cboQualita_Click();
  void Command1_Click();

  // The list text of a paper code; "" for codes the window does not offer.
  static std::string PaperText(int code);
  static std::string BinText(int code);

 protected:
  void Form_Load() override;

 private:
  void FillPapers();
  void FillBins();
  void FillQualities();
  void WriteOrientation(int orientation);
  // While the window fills its lists, its own selections write nothing to the printer.
  bool filling_ = false;
};

}  // namespace mdv::drawing
