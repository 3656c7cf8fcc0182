#pragma once
// The print dialog: the printer to print on and black-and-white printing. Its answer
// and colour mode outlive it (DialogAnswer here, PrintColourMode in the window's
// printing).

#include <string>

#include "platform/forms.h"
#include "platform/printer_setup.h"

namespace mdv::commands {

// "CANCEL" from the moment the dialog loads; "OK" once it closes with OK.
extern std::string DialogAnswer;

class fPrint : public platform::Form {
 public:
  fPrint();

  platform::Label Label1{*this, "Label1"};
  platform::ComboBox Combo1{*this, "Combo1"};
  platform::CommandButton Command3{*this, "Command3"};  // printer set-up
  platform::CheckBox Mono{*this, "Mono"};
  platform::CommandButton Command1{*this, "Command1"};
  platform::CommandButton Command2{*this, "Command2"};

  void Combo1_Click();
  // The standard printer set-up dialog on the current printer.
  void Command3_Click();
  void Mono_Click();
  void Command1_Click();
  void Command2_Click();
  // Refreshes the current printer's data. No job is begun: an aborted job still shows
  // in the print queue.
  void SendEcho();
  // Makes the set-up's printer current and gives it the set-up's paper, orientation,
  // bin and file.
  void ApplySetup(const platform::PrinterSetup& setup);

 protected:
  void Form_Load() override;
};

// Shows the dialog modally and answers DialogAnswer.
std::string ShowPrintDialog();

}  // namespace mdv::commands
