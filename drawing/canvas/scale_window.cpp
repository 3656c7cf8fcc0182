// The paper-scale window.

#include <initializer_list>
#include <string>

#include "drawing/canvas/number_text.h"
#include "drawing/canvas/page_scale.h"
#include "drawing/canvas/print_dialogs.h"
#include "platform/host.h"

namespace mdv::drawing {

namespace {

// A number of the information list: 3 decimals, right-aligned in 10 characters.
std::string InfoNumber(double v) { return FixLenStr(FmtDecimals(v, 3, 1), 10); }

// The scale box under the caption "Scale 1:": a ratio typed whole ("1:500") counts by
// its denominator, not as the 1 in front of the colon.
double ReadScale(const std::string& text) {
  // Leading blanks are passed over before the prefix is tested, so "  1:200" yields 200. The two
  // characters must be adjacent: "1 :200" does not match and goes to SafeVal whole, as does a text
  // of nothing but blanks.
  const std::size_t first = text.find_first_not_of(' ');
  if (first != std::string::npos && text.compare(first, 2, "1:") == 0) {
    return SafeVal(text.substr(first + 2));
  }
  return SafeVal(text);
}

// Millimetres in one drawing unit. Any name other than "cm" and "mm" counts as metres, which
// agrees with SetLang choosing "mt" when the stored name is not in the list.
double UnitFactor(const std::string& unit) {
  if (unit == "cm") return 10;
  if (unit == "mm") return 1;
  return 1000;
}

}  // namespace

// Lays the form out once with English captions and wires the events. The values come later from
// SetLang, which also replaces captions for Italian.
fScale::fScale()
    : Form("fScale"),
      Frame1(*this, "Frame1"),
      Label1(*this, "Label1"),
      Text1{{*this, "Text1", 0}, {*this, "Text1", 1}, {*this, "Text1", 2}},
      spin{{*this, "spin", 0}, {*this, "spin", 1}},
      Label2{{*this, "Label2", 0}, {*this, "Label2", 1}},
      Label3(*this, "Label3"),
      Combo1(*this, "Combo1"),
      Label4(*this, "Label4"),
      Frame2(*this, "Frame2"),
      List1(*this, "List1"),
      Command1(*this, "Command1"),
      Command2(*this, "Command2") {
  Caption("Scale ");
  Resize(6600, 4500);
  Frame1.Caption("Scale To");
  Frame1.Move(120, 120, 6240, 1500);
  Label1.Caption("Scale 1: ");
  Label1.Move(240, 420, 900, 285);
  Text1[0].Move(1200, 360, 1500, 315);
  spin[0].Caption("+");
  spin[0].Move(2760, 360, 375, 315);
  spin[1].Caption("-");
  spin[1].Move(3180, 360, 375, 315);
  Label2[0].Caption("Origin X");
  Label2[0].Move(240, 900, 900, 285);
  Text1[1].Move(1200, 840, 1500, 315);
  Label2[1].Caption("Origin Y");
  Label2[1].Move(2880, 900, 900, 285);
  Text1[2].Move(3840, 840, 1500, 315);
  Label3.Caption("Draw Unit");
  Label3.Move(3720, 420, 900, 285);
  Combo1.Style(2);
  Combo1.Move(4680, 360, 1000, 315);
  Label4.Caption("(paper unit = mm.)");
  Label4.Move(240, 1260, 3000, 285);
  for (platform::Control* c : std::initializer_list<platform::Control*>{&Label1, &Text1[0], &spin[0],
                               &spin[1], &Label2[0], &Text1[1], &Label2[1], &Text1[2], &Label3,
                               &Combo1, &Label4}) {
    c->Container(&Frame1);
  }
  Frame2.Caption("Paper/Draw informations");
  Frame2.Move(120, 1740, 6240, 1680);
  List1.Move(120, 240, 6000, 1300);
  List1.Container(&Frame2);
  Command1.Caption("&Ok");
  Command1.Default(true);
  Command1.Move(3840, 3600, 1215, 375);
  Command2.Caption("&Cancel");
  Command2.Cancel(true);
  Command2.Move(5160, 3600, 1215, 375);

  Combo1.Click = [this] { Combo1_Click(); };
  // One method serves each control array, so the index is captured by value; a reference to the
  // loop variable would dangle by the time the event fires.
  for (int i = 0; i < 2; ++i) spin[i].Click = [this, i] { spin_Click(i); };
  for (int i = 0; i < 3; ++i) Text1[i].GotFocus = [this, i] { Text1_GotFocus(i); };
  Command1.Click = [this] { Command1_Click(); };
  Command2.Click = [this] { Command2_Click(); };
}

// Fills the form from the shared page state; Step is what one click on a spin button adds or
// subtracts. Both lists are cleared first, so a repeated call does not double their rows. For a
// language other than "IT" the captions are left as they stand.
void fScale::SetLang(const std::string& Language, double Step) {
  Load();
  PageScaleState& s = SharedPageScale();
  List1.Clear();
  Combo1.Clear();
  step_ = Step;
  Combo1.AddItem("mt");
  Combo1.AddItem("cm");
  Combo1.AddItem("mm");
  const int unit = Combo1.FindItem(s.UnitName);
  Combo1.ListIndex(unit >= 0 ? unit : 0);
  const bool italian = Language == "IT";
  italian_ = italian;
  if (italian) {
    Label3.Caption("U/M disegno:");
    Label4.Caption("U/M foglio = mm.");
    Caption("Imposta Scala");
    Frame1.Caption("");
    Label1.Caption("Scala 1:");
    Label2[0].Caption("Origine X");
    Label2[1].Caption("        Y");
    Command2.Caption("&Annulla");
    Frame2.Caption("Rapporti foglio/disegno");
  }
  // Ok reads these three boxes back, so their text is what gets stored: the scale without
  // decimals, the origins with three.
  Text1[0].Text(FmtDecimals(s.PageScale, 0, 1));
  Text1[1].Text(FmtDecimals(s.PageOriginX, 3, 1));
  Text1[2].Text(FmtDecimals(s.PageOriginY, 3, 1));
  const double width = s.CaptureBox.MaxCorner.X - s.CaptureBox.MinCorner.X;
  const double height = s.CaptureBox.MaxCorner.Y - s.CaptureBox.MinCorner.Y;
  List1.AddItem("                  *--- X ----* *--- Y ---*");
  // Each caption is 17 characters long in both languages and each number takes 10, which keeps the
  // X and Y columns aligned. A changed caption has to keep that length.
  List1.AddItem((italian ? "Origine disegno: " : "Draw Origin. . : ") + InfoNumber(s.PageOriginX) +
                " " + InfoNumber(s.PageOriginY) + " mt.");
  List1.AddItem((italian ? "Misure  disegno: " : "Draw Extents . : ") + InfoNumber(width) + " " +
                InfoNumber(height) + " mt.");
  List1.AddItem((italian ? "Misure  foglio.: " : "Paper Extentts : ") + InfoNumber(s.PageWidthMm) +
                " " + InfoNumber(s.PageHeightMm) + " mm.");
}

// The unit reaches the shared state as soon as it is picked, while the scale and origins wait for
// Ok. Name and factor are written together so that they agree.
void fScale::Combo1_Click() {
  if (Combo1.ListIndex() < 0) return;
  PageScaleState& s = SharedPageScale();
  s.UnitName = Combo1.List(Combo1.ListIndex());
  s.UnitToMillimetres = UnitFactor(s.UnitName);
}

// With a step of 50, "1:500" becomes 550 on "+" and 450 on "-"; the "1:" is not written back.
// There is no lower limit here, since Command1_Click refuses a scale that is not positive.
void fScale::spin_Click(int Index) {
  double v = ReadScale(Text1[0].Text());
  v += Index == 0 ? step_ : -step_;
  Text1[0].Text(FmtDecimals(v, 0, 1));
}

void fScale::Text1_GotFocus(int Index) {
  Text1[Index].SelStart(0);
  Text1[Index].SelLength(1000);
}

void fScale::Command1_Click() {
  // Checked before anything is stored, so a refused scale leaves the form open and the shared
  // scale and origins untouched. The negated comparison also catches NaN.
  const double scale = ReadScale(Text1[0].Text());
  // A scale of 0 or below gives the preview no page to lay out (or a mirrored one).
  if (!(scale > 0)) {
    platform::Host().MessageBox(italian_ ? "Scala errata" : "Wrong scale", platform::kMbCritical, Caption());
    return;
  }
  PageScaleState& s = SharedPageScale();
  s.PageScale = scale;
  s.PageOriginX = SafeVal(Text1[1].Text());
  s.PageOriginY = SafeVal(Text1[2].Text());
  s.ScaleAccepted = 1;
  Unload();
}

// Leaves ScaleAccepted as it was, so whoever tests it after the form closes must have cleared it
// beforehand.
void fScale::Command2_Click() { Unload(); }

}  // namespace mdv::drawing
