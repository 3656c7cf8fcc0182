#pragma once
// KPar: the kriging parameter window's model. It shows and edits the dialog's copy of
// the kriging parameters, opens and saves variogram files (*.var) and reports its
// outcome in that copy's DialogStatus: OK stores the edits and confirms, Cancel or the
// close box leave it cancelled. Positions are twips; captions English, Italian on
// request.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/forms.h"

namespace mdv::terrain {

struct KrigingParameters;

// Texts of the window beyond its design, worded by the program in its language (English
// until it does): what the two range columns hold (the variogram frame's caption), the
// minor range's tip, that nothing is kept with the project, and the question before OK
// takes a minor range far below the range ("%1" the variogram's row), and what the
// mean's box holds.
struct KParNotes {
  std::string ranges = "Coeff.: range, Anisotr.: minor range, in metres";
  std::string minor_range_tip =
      "The range across the direction Azim. (the minor range), in metres, not a ratio: the same as "
      "Coeff. for no anisotropy";
  std::string not_kept = "Not saved with the project: save them in a .var file.";
  std::string far_below =
      "Variogram %1: its minor range (Anisotr.) is far below its range (Coeff.). Anisotr. is a range in "
      "metres, not a ratio: for no anisotropy it equals Coeff.";
  std::string keep = "Keep these values?";
  // What "Elevation for null heights" holds: the mean of the first kriging type.
  std::string mean_tip =
      "The mean that 0- Block Kriging (simple kriging) works around, in the data's units. Left empty, the "
      "mean of the data. 1- Point Kriging does not use it.";
};
KParNotes& KParTexts();

// What a box of the window holds: a number, a whole number (rounded half to even, held
// to a Long), or a trimming limit, whose defaults (-1e21, 1e21) stand for none.
enum class KParBox { kNumber, kWhole, kLimit };

// How a box's text becomes its number: `field` names the box. Nothing when the text is
// refused, the reader having said why; then OK and Save keep the window open with
// nothing stored. The program gives its one check of every typed number; without one a
// number box is read by TextToDouble, a whole-number box by its leading number, and a
// text that gives no finite number is refused.
using KParReader = std::function<std::optional<double>(const std::string& field, std::string_view text, KParBox box)>;
KParReader& KParNumbers();

class KPar : public platform::Form {
 public:
  KPar();

  platform::Frame Frame2;
  platform::Frame Frame1;
  platform::Label Label1, Label9, Label10, Label11, Label12, Label13, Label14, Label2;
  platform::Label Label4, Label5, Label6, Label7, Label8;
  // Under the variogram table: the parameters are not kept with the project.
  platform::Label Label15;
  platform::ComboBox Combo1;
  platform::CommandButton Command3, Command4, Command2, Command1;

  platform::Label& Label3(int index);
  platform::TextBox& Text7(int index);
  platform::ComboBox& Combo2(int index);
  platform::TextBox& Text3(int index);
  platform::TextBox& Text4(int index);
  platform::TextBox& Text5(int index);
  platform::TextBox& Text6(int index);

  // The Italian captions when value is KG_DialogLangItalian; anything else does nothing.
  void ChangeLanguage(int value);
  // The dialog's parameters into the controls, and back: false, with nothing stored,
  // when a box's text is refused (KParNumbers).
  void SetParameters();
  bool StoreVar();
  // A Double field's text: "," or "." as the decimal point in any locale, an optional
  // exponent, blanks around allowed; empty or not such a number gives 0.
  static double TextToDouble(std::string_view text);
  // The first structure in use (1-based) whose minor range is far below its range (a
  // minor range typed as a ratio), or 0.
  static int StretchedStructure(const KrigingParameters& p);

  void Command1_Click();  // OK
  void Command2_Click();  // Cancel
  void Command3_Click();  // Open
  void Command4_Click();  // Save
  void Text7_GotFocus(int Index);

 protected:
  void Form_Load() override;

 private:
  std::deque<platform::Label> label3_;
  std::deque<platform::TextBox> text7_, text3_, text4_, text5_, text6_;
  std::deque<platform::ComboBox> combo2_;
};

}  // namespace mdv::terrain
