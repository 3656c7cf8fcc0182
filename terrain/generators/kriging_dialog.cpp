/*
 * Builds a window for kriging and variogram parameters and moves values between its boxes and the
 * record DialogParameters() returns. Form_Load fills the lists and then calls SetParameters, which
 * copies the record into the controls; StoreVar goes the other way and writes the record only when
 * no box was refused. OK, Save and Open all work through that shared record: OK and Save begin
 * from StoreVar, while Open replaces the record from a file and shows it again. Two replaceable
 * globals, the number reader and the texts, let the program adapt the window without changing it.
 */
#include "terrain/generators/kriging_dialog.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/numbers.h"
#include "platform/host.h"
#include "terrain/generators/generators.h"
#include "terrain/generators/kriging_p.h"
#include "terrain/model/dxf_output_p.h"
#include "terrain/model/table_index_p.h"

namespace mdv::terrain {
namespace {

// The position in the list is the KrigeType stored in the record, so entries cannot be reordered
// without changing what saved files mean.
constexpr std::array<const char*, 2> kTypes = {"0- Block Kriging", "1- Point Kriging"};
// Here too the position is the stored code, VariogramType. Entry 0 marks a row as not in use, and
// StoreVar stops at it.
constexpr std::array<const char*, 5> kModels = {"0-<none>", "1-Spherical", "2-Exponential", "3-Gaussian",
                                                "4-Power/Linear"};

std::string Decimals4(double v) { return DotDecimalText(v, 4); }

// A minor range more than this many times below the range is taken for a slip.
constexpr double kFarBelow = 10;

// The leading number of a whole-number field, "," or "." as the decimal point.
double LeadingNumber(std::string_view text) {
  std::string dotted(text);
  std::replace(dotted.begin(), dotted.end(), ',', '.');
  try {
    return base::Val(dotted);
  } catch (const base::Error&) {
    // Infinity stands for an error from Val, so that ReadAlone's finite check refuses the text
    // instead of the exception leaving the dialog.
    return std::numeric_limits<double>::infinity();
  }
}

// A whole-number field's number rounded half to even and held to the Long range.
std::int32_t Whole(double v) {
  // The clamp comes before the cast because converting a double outside the Long range is
  // undefined. Half to even means 2.5 gives 2 and 3.5 gives 4.
  return static_cast<std::int32_t>(std::nearbyint(std::clamp(v, -2147483648.0, 2147483647.0)));
}

// The reader used until the program sets its own; it ignores the field name and shows no message.
// The box kind decides how strict it is: "12abc" is 12 in a whole-number box but 0 in a number
// box, where the entire text has to be a number.
std::optional<double> ReadAlone(const std::string&, std::string_view text, KParBox box) {
  // A number beyond a double ("1e9999") reads as none by TextToDouble, 0: refused too.
  const double leading = LeadingNumber(text);
  const double v = box == KParBox::kWhole ? leading : KPar::TextToDouble(text);
  // Both values are tested because each catches a different text: from_chars accepts "inf" and
  // "nan", which show up in v, while an overflowing number shows up only in leading.
  if (!std::isfinite(v) || !std::isfinite(leading)) return std::nullopt;
  return v;
}

// Reads a variogram file into the dialog's record; a file shorter than a record, or
// none, changes nothing.
bool ReadRecord(const std::string& path, KrigingParameters& into) {
  std::string bytes, why;
  // The size is checked first because KrigingRecordFromBytes throws on a shorter string. A longer
  // file is accepted.
  if (base::ReadRegularFile(path, bytes, why) != 0 || bytes.size() < kKrigingRecordSize) return false;
  into = KrigingRecordFromBytes(bytes);
  return true;
}

// True for an empty text as well, which is how an untouched mean box counts as no mean.
bool Blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The text with "%1" replaced by what.
std::string Replace1(std::string text, const std::string& what) {
  // Replaces the first "%1" and no later one; a text without the marker comes back unchanged, so a
  // translated text may leave it out.
  if (const std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, what);
  return text;
}

}  // namespace

// Returns a reference so that the program can assign its own reader. StoreVar fetches it anew for
// each box, so a replacement takes effect at the next read.
KParReader& KParNumbers() {
  static KParReader reader = ReadAlone;
  return reader;
}

// The constructor copies the frame caption, the tips and the note from here, so those must be set
// before a KPar is built. The question asked on OK is read at the click.
KParNotes& KParTexts() {
  static KParNotes texts;
  return texts;
}

KPar::KPar()
    : platform::Form("KPar"),
      Frame2(*this, "Frame2"),
      Frame1(*this, "Frame1"),
      Label1(*this, "Label1"),
      Label9(*this, "Label9"),
      Label10(*this, "Label10"),
      Label11(*this, "Label11"),
      Label12(*this, "Label12"),
      Label13(*this, "Label13"),
      Label14(*this, "Label14"),
      Label2(*this, "Label2"),
      Label4(*this, "Label4"),
      Label5(*this, "Label5"),
      Label6(*this, "Label6"),
      Label7(*this, "Label7"),
      Label8(*this, "Label8"),
      Label15(*this, "Label15"),
      Combo1(*this, "Combo1"),
      Command3(*this, "Command3"),
      Command4(*this, "Command4"),
      Command2(*this, "Command2"),
      Command1(*this, "Command1") {
  Caption("Variograms");
  // One line taller than the design: the note under the variogram table.
  Resize(6045, 5445);
  Frame2.Caption("Global Settings");
  Frame2.Move(60, 60, 5895, 2655);
  // The table's frame says what its two ranges hold, where they are typed.
  Frame1.Caption(KParTexts().ranges);
  Frame1.Move(60, 2700, 5895, 1995);

  auto label = [](platform::Label& l, const char* caption, float left, float top, float width,
                       platform::Frame& in) {
    l.Caption(caption);
    l.Move(left, top, width, 195);
    l.Container(&in);
  };
  label(Label1, "Kriging Type . . . ", 120, 300, 2100, Frame2);
  label(Label9, "Trimming Limit       ZMIN :", 120, 660, 2955, Frame2);
  label(Label10, "ZMAX :", 4080, 660, 735, Frame2);
  label(Label11, "Points per block along  X :", 120, 900, 2955, Frame2);
  label(Label12, " , Y :", 4080, 900, 735, Frame2);
  label(Label13, "Samples for kriging   MIN :", 120, 1140, 2955, Frame2);
  label(Label14, " MAX :", 4080, 1140, 735, Frame2);
  label(Label2, "Elevation for null heights:", 120, 1380, 2955, Frame2);
  // The caption does not say it: the number is the mean of simple kriging.
  Label2.ToolTipText(KParTexts().mean_tip);
  const std::array<std::pair<const char*, float>, 3> label3 = {
      {{"Isotropy Nugget. . . . . .:", 1620}, {"Horiz. Subdivision (n.Cells)", 1980},
       {"Vert.  Subdivision (n.Cells)", 2220}}};
  // The index ties each caption to its box: StoreVar pairs Label3(0) with Text7(7), Label3(1) with
  // Text7(8) and Label3(2) with Text7(9).
  for (int i = 0; i < 3; ++i) {
    label(label3_.emplace_back(*this, "Label3", i), label3[At(i)].first, 120, label3[At(i)].second, 2955, Frame2);
  }
  Combo1.Style(2);
  Combo1.Move(2280, 240, 2475, 315);
  Combo1.Container(&Frame2);
  // Text7(i): left column at 3120, right column at 4860.
  const std::array<std::pair<float, float>, 10> text7 = {{{3120, 660}, {4860, 660}, {3120, 900}, {4860, 900},
                                                          {3120, 1140}, {4860, 1140}, {3120, 1380}, {3120, 1620},
                                                          {3120, 1980}, {3120, 2220}}};
  // The creation order fixes what each index means to SetParameters and StoreVar: 0 and 1 the
  // trimming limits, 2 and 3 the points per block, 4 and 5 the sample counts, 6 the mean, 7 the
  // nugget, 8 and 9 the cells. The handler captures i by value, so it keeps its own box's index
  // after the loop.
  for (int i = 0; i < 10; ++i) {
    platform::TextBox& t = text7_.emplace_back(*this, "Text7", i);
    t.Move(text7[At(i)].first, text7[At(i)].second, 855, 225);
    t.Container(&Frame2);
    t.GotFocus = [this, i] { Text7_GotFocus(i); };
  }
  Text7(6).ToolTipText(Label2.ToolTipText());

  label(Label4, "Variogram", 120, 180, 1935, Frame1);
  label(Label5, "Scale", 2160, 180, 855, Frame1);
  label(Label6, "Azim.", 3120, 180, 615, Frame1);
  label(Label7, "Coeff.", 3840, 180, 615, Frame1);
  label(Label8, "Anisotr.", 4560, 180, 855, Frame1);
  Label8.ToolTipText(KParTexts().minor_range_tip);
  Label15.Caption(KParTexts().not_kept);
  Label15.Move(120, 4740, 5835, 195);
  // One table row per structure, at tops 480, 840, 1200 and 1560. The same index i reaches the
  // row's list, its four boxes and entry i of the record's arrays.
  for (int i = 0; i < 4; ++i) {
    const float top = 480 + 360.0f * static_cast<float>(i);
    platform::ComboBox& c = combo2_.emplace_back(*this, "Combo2", i);
    c.Style(2);
    c.Move(120, top, 1935, 315);
    c.Container(&Frame1);
    auto box = [&](std::deque<platform::TextBox>& boxes, const char* name, float left, float width) {
      platform::TextBox& t = boxes.emplace_back(*this, name, i);
      t.Move(left, top, width, 285);
      t.Container(&Frame1);
    };
    box(text3_, "Text3", 2160, 855);
    box(text4_, "Text4", 3120, 615);
    box(text5_, "Text5", 3840, 615);
    box(text6_, "Text6", 4560, 855);
    text6_.back().ToolTipText(Label8.ToolTipText());
  }

  Command3.Caption("Open");
  Command3.Move(240, 4980, 735, 375);
  Command3.Click = [this] { Command3_Click(); };
  Command4.Caption("Save");
  Command4.Move(1080, 4980, 735, 375);
  Command4.Click = [this] { Command4_Click(); };
  Command2.Caption("&Cancel");
  Command2.Move(4020, 4980, 855, 375);
  Command2.Cancel(true);
  Command2.Click = [this] { Command2_Click(); };
  Command1.Caption("&Ok");
  Command1.Move(4980, 4980, 855, 375);
  Command1.Click = [this] { Command1_Click(); };
}

// The accessors go through deque::at, so an index past the last control throws instead of reading
// beyond it. Growing a deque at its end does not move its elements, so references handed out stay
// valid.
platform::Label& KPar::Label3(int index) { return label3_.at(At(index)); }
platform::TextBox& KPar::Text7(int index) { return text7_.at(At(index)); }
platform::ComboBox& KPar::Combo2(int index) { return combo2_.at(At(index)); }
platform::TextBox& KPar::Text3(int index) { return text3_.at(At(index)); }
platform::TextBox& KPar::Text4(int index) { return text4_.at(At(index)); }
platform::TextBox& KPar::Text5(int index) { return text5_.at(At(index)); }
platform::TextBox& KPar::Text6(int index) { return text6_.at(At(index)); }

// Works in one direction: no branch puts the English captions back. Captions not listed here, such
// as "Azim." and "Coeff.", stay as built. StoreVar derives field names from the captions, so the
// names given to the reader follow the language.
void KPar::ChangeLanguage(int value) {
  if (value != KG_DialogLangItalian) return;
  Caption("Variogramma");
  Frame2.Caption("Impostazioni Globali");
  Label1.Caption("Tipo di kriging");
  Label9.Caption("Limite quote  ZMIN ");
  Label11.Caption("Punti per blocco in X");
  Label13.Caption("N° di Samples MIN ");
  Label2.Caption("Valore per quote nulle");
  Label3(0).Caption("Coeff. Isotropia");
  Label3(1).Caption("N° di Celle per X");
  Label3(2).Caption("N° di Celle per Y");
  Label4.Caption("Variogramma");
  Label5.Caption("Scala");
  Command3.Caption("&Apri");
  Command4.Caption("&Salva");
  Command2.Caption("&Annulla");
}

// The lists are cleared before filling so that a second load does not double their entries. They
// must be full before SetParameters runs, because it compares each stored code with ListCount. The
// first row starts as spherical and the others as none, which remains for rows the record does not
// use.
void KPar::Form_Load() {
  for (auto& t : text7_) t.Text("");
  Combo1.Clear();
  for (const char* item : kTypes) Combo1.AddItem(item);
  Combo1.ListIndex(0);
  for (int i = 0; i < 4; ++i) {
    Combo2(i).Clear();
    for (const char* item : kModels) Combo2(i).AddItem(item);
    Combo2(i).ListIndex(0);
    Text3(i).Text("");
    Text4(i).Text("");
    Text5(i).Text("");
    Text6(i).Text("");
  }
  Combo2(0).ListIndex(1);
  SetParameters();
}

void KPar::SetParameters() {
  const KrigingParameters& p = DialogParameters();
  Text7(0).Text(base::CStr(p.MinTrimLim));
  Text7(1).Text(base::CStr(p.MaxTrimLim));
  Text7(2).Text(base::CStr(p.NdiscX));
  Text7(3).Text(base::CStr(p.NdiscY));
  Text7(4).Text(base::CStr(p.MinDataNum));
  Text7(5).Text(base::CStr(p.MaxDataNum));
  // No mean given (NaN): an empty box, the data's mean.
  Text7(6).Text(std::isnan(p.zMean) ? std::string() : Decimals4(p.zMean));
  Text7(7).Text(Decimals4(p.Nugget));
  Text7(8).Text(base::CStr(p.xCells));
  Text7(9).Text(base::CStr(p.yCells));
  // A type or model the lists do not have leaves the list as it was.
  if (p.KrigeType >= 0 && p.KrigeType < Combo1.ListCount()) Combo1.ListIndex(p.KrigeType);
  // Capped at 4 because a record read from a file can carry any count, while the window and the
  // arrays have four rows. A zero or negative count shows none.
  for (int i = 0; i < std::min(p.TotalVariograms, 4); ++i) {
    const std::size_t s = At(i);
    if (p.VariogramType[s] >= 0 && p.VariogramType[s] < Combo2(i).ListCount()) Combo2(i).ListIndex(p.VariogramType[s]);
    Text3(i).Text(Decimals4(p.Scale[s]));
    Text4(i).Text(Decimals4(p.Azimuth[s]));
    Text5(i).Text(Decimals4(p.Coeff[s]));
    Text6(i).Text(Decimals4(p.Aniso[s]));
  }
}

// Starting from a copy of the record keeps the fields that have no box, such as MaxPntRadius.
// Called by OK and by Save; both stop when it returns false.
bool KPar::StoreVar() {
  // Every box is read before anything is stored: one refused keeps the record whole.
  KrigingParameters p = DialogParameters();
  bool refused = false;
  const auto read = [&](const platform::Label& label, const std::string& row, const platform::TextBox& box,
                        KParBox kind) {
    // After the first refusal no further box goes to the reader, so the user hears of one bad box
    // at a time. The zeros returned from then on never reach the record.
    if (refused) return 0.0;
    // The caption without its colon, dot leaders and the comma between two boxes.
    std::string field = label.Caption();
    // A dot is stripped only after a space or another dot, so an abbreviation keeps its own:
    // "Azim." stays whole, and "Isotropy Nugget. . . . . .:" becomes "Isotropy Nugget.".
    const auto leader = [&field] {
      const std::size_t n = field.size();
      return n > 0 && (field[n - 1] == ' ' || field[n - 1] == ':' ||
                       (field[n - 1] == '.' && n > 1 && (field[n - 2] == ' ' || field[n - 2] == '.')));
    };
    while (leader()) field.pop_back();
    // Turns " , Y" into "Y". With nothing but spaces and commas left, find_first_not_of gives
    // npos, and the min makes that erase the whole text.
    field.erase(0, std::min(field.size(), field.find_first_not_of(" ,")));
    const std::optional<double> v = KParNumbers()(field + row, box.Text(), kind);
    refused = !v;
    return v.value_or(0);
  };
  p.MinTrimLim = read(Label9, "", Text7(0), KParBox::kLimit);
  p.MaxTrimLim = read(Label10, "", Text7(1), KParBox::kLimit);
  // An empty mean box gives no mean: simple kriging takes the data's.
  p.zMean = Blank(Text7(6).Text()) ? std::numeric_limits<double>::quiet_NaN()
                                   : read(Label2, "", Text7(6), KParBox::kNumber);
  p.Nugget = read(Label3(0), "", Text7(7), KParBox::kNumber);
  p.NdiscX = Whole(read(Label11, "", Text7(2), KParBox::kWhole));
  p.NdiscY = Whole(read(Label12, "", Text7(3), KParBox::kWhole));
  p.MinDataNum = Whole(read(Label13, "", Text7(4), KParBox::kWhole));
  p.MaxDataNum = Whole(read(Label14, "", Text7(5), KParBox::kWhole));
  p.xCells = Whole(read(Label3(1), "", Text7(8), KParBox::kWhole));
  p.yCells = Whole(read(Label3(2), "", Text7(9), KParBox::kWhole));
  p.KrigeType = Combo1.ListIndex();
  for (int i = 0; i < 4; ++i) {
    const int model = Combo2(i).ListIndex();
    // The first row set to none ends the table. With models in rows 1, 2 and 4, TotalVariograms
    // becomes 2 and row 4 is not read.
    if (model < 1) break;
    const std::size_t s = At(i);
    // Makes the field name tell the rows apart: the azimuth of the second row is "Azim. 2".
    const std::string row = " " + std::to_string(i + 1);
    p.TotalVariograms = i + 1;
    p.VariogramType[s] = model;
    p.Scale[s] = read(Label5, row, Text3(i), KParBox::kNumber);
    p.Azimuth[s] = read(Label6, row, Text4(i), KParBox::kNumber);
    p.Coeff[s] = read(Label7, row, Text5(i), KParBox::kNumber);
    p.Aniso[s] = read(Label8, row, Text6(i), KParBox::kNumber);
  }
  if (refused) return false;
  DialogParameters() = p;
  return true;
}

double KPar::TextToDouble(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // One decimal separator at most, "," or "."; the rest as from_chars reads it.
  std::string number(text);
  // Commas and dots count together, so "1,5" is read as 1.5 but "1.234,5", with a thousands
  // separator, gives 0 rather than a wrong guess.
  const std::size_t separators = static_cast<std::size_t>(std::count_if(
      number.begin(), number.end(), [](char c) { return c == ',' || c == '.'; }));
  if (number.empty() || separators > 1) return 0;
  std::replace(number.begin(), number.end(), ',', '.');
  const char* first = number.data();
  // from_chars does not accept a leading plus sign, so it is skipped here.
  if (*first == '+') ++first;
  double v = 0;
  const auto [end, error] = std::from_chars(first, number.data() + number.size(), v, std::chars_format::general);
  // The whole text must be used up: "12 m" gives 0, as does a number too large for a double.
  if (error != std::errc() || end != number.data() + number.size()) return 0;
  return v;
}

int KPar::StretchedStructure(const KrigingParameters& p) {
  for (int i = 0; i < std::min(p.TotalVariograms, 4); ++i) {
    const std::size_t s = At(i);
    // The power model's Coeff. is an exponent, not a range.
    if (p.VariogramType[s] < KG_Spherical || p.VariogramType[s] > KG_Gaussian) continue;
    // With a range of 3000, a minor range of 1 is reported (10 is below 3000) and one of 300 is
    // not (3000 equals 3000). The negated comparison also reports a minor range that is NaN.
    if (p.Coeff[s] > 0 && !(p.Aniso[s] * kFarBelow >= p.Coeff[s])) return i + 1;
  }
  return 0;
}

// The values are stored before the question is asked, so after No the record already holds them,
// but the status is not set to confirmed and the window stays open.
void KPar::Command1_Click() {
  if (!StoreVar()) return;
  // A minor range of 1 under a range of thousands is most likely a ratio typed where a
  // range belongs: said, and No goes back to the values.
  if (const int s = StretchedStructure(DialogParameters()); s > 0) {
    // StretchedStructure counts rows from 1 and the arrays from 0.
    const std::size_t k = At(s - 1);
    const KrigingParameters& p = DialogParameters();
    const std::string text = Replace1(KParTexts().far_below, std::to_string(s)) + "\r\n" +
                             Label8.Caption() + " " + Decimals4(p.Aniso[k]) + ", " + Label7.Caption() + " " +
                             Decimals4(p.Coeff[k]) + "\r\n\r\n" + KParTexts().keep;
    if (platform::Host().MessageBox(text, platform::kMbYesNo + platform::kMbExclamation, Caption()) !=
        platform::kMbResYes)
      return;
  }
  DialogParameters().DialogStatus = KG_DialogWasConfirmed;
  Unload();
}

// Touches neither the record nor its status, so values that Open or Save already put in the
// dialog's copy stay there.
void KPar::Command2_Click() { Unload(); }

void KPar::Command3_Click() {
  platform::FileDialogRequest request;
  request.filter = "Variogramma (*.var)|*.var";
  const platform::FileDialogResult r = platform::Host().OpenFileDialog(request);
  if (!r.accepted || r.path.empty()) return;
  // The boxes are refreshed only after a successful read; otherwise the record and the typed
  // values both stay as they were.
  if (ReadRecord(r.path, DialogParameters())) SetParameters();
}

void KPar::Command4_Click() {
  platform::FileDialogRequest request;
  request.filter = "Variogram (*.var)|*.var";
  const platform::FileDialogResult r = platform::Host().SaveFileDialog(request);
  if (!r.accepted || r.path.empty()) return;
  // A refused box ends the save before the file is touched. When accepted, the edits are in the
  // dialog's record too, although nothing is confirmed.
  if (!StoreVar()) return;
  // The whole file is the record: a longer old file does not keep its tail.
  base::WriteFileAtomic(r.path, KrigingRecordBytes(DialogParameters()));
}

void KPar::Text7_GotFocus(int Index) {
  // Selects up to 1000 characters from the start, far more than these numbers need, so that typing
  // replaces the old value.
  Text7(Index).SelStart(0);
  Text7(Index).SelLength(1000);
}

}  // namespace mdv::terrain
