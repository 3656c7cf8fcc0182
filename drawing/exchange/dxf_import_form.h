#pragma once
// FImpDXF: the DXF import filter window's model. It shows the file's name, size and
// line count from DxfFilterRecord, lets the user set the insertion point, scales,
// angle, a coordinate window and the layers to leave out, and writes them back to
// the record on "Continua" (Result "OK"); "Annulla" or closing leaves the record as
// it was (Result "CANCEL"). Positions are twips. The captions are Italian; each
// control that has words carries their number in the host's string tables as its tag,
// so the host translates the window (cDialog::FormTexts).

#include <deque>
#include <string>

#include "platform/forms.h"

namespace mdv::drawing {

class FImpDXF : public platform::Form {
 public:
  FImpDXF();

  platform::Label& Label1(int index);
  platform::TextBox& Text1(int index);

  platform::Frame Frame1;
  platform::CheckBox FiltroC;
  platform::CommandButton Command3;
  platform::ListBox List1;
  platform::CommandButton Command2;
  platform::CommandButton Command1;

  // Handlers.
  void Text1_GotFocus(int Index);
  void FiltroC_Click();
  void Command3_Click();
  void Command1_Click();
  void Command2_Click();

 protected:
  void Form_Load() override;

 private:
  std::deque<platform::Label> labels_;    // by index 0..15
  std::deque<platform::TextBox> texts_;   // by index 0..10
};

// A count as the window shows it: digits grouped by threes with the language's
// separator (base::Word::kDigitGroup: "," in English); 0 gives "".
std::string GroupedCount(long long n);

}  // namespace mdv::drawing
