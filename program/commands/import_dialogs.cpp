/*
 * Two modal forms that share the global ImportFormats list and ImportRequest. fImport offers the
 * stored formats plus one DXF entry; confirming it fills ImportRequest and ImportTarget and closes
 * the form, while the reading of the chosen file happens elsewhere. fImp edits the list in memory
 * and writes it to disk on save. Both reload the list when they load, so 1-based positions such as
 * selected_ and editing_ hold only until the next load.
 */
#include "program/commands/import_dialogs.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/numbers.h"
#include "platform/host.h"
#include "program/commands/import_ascii.h"
#include "program/commands/import_formats.h"
#include "program/services/string_table.h"

namespace mdv::commands {

namespace {

using program::GetLangString;

// Changes ASCII letters only and leaves accented bytes alone, whatever the locale. Used for the
// file dialog's pattern, while Upper gives the form in which an extension is stored.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return s;
}

// A typed number by its leading numeric part; 0 when unreadable or out of range.
double NumberOrZero(const std::string& text) {
  try {
    return base::Val(text);
  } catch (const base::Error&) {
    return 0;
  }
}

// The negated comparison also sends NaN to 0, because every comparison with NaN is false. Halves
// round away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int32_t RoundLong(double v) {
  if (!(std::fabs(v) < 2147483647.0)) return 0;
  return static_cast<std::int32_t>(std::lround(v));
}

// The editor's grid never grows beyond this many column rows from a typed count.
constexpr int kMostColumns = 1000;

void Box(std::int32_t text) { platform::Host().MessageBox(GetLangString(text), platform::kMbOkOnly, "Mendrova"); }

}  // namespace

// --- fImport -------------------------------------------------------------------------------

fImport::fImport() : Form("fImport") {
  Tag("10160");
  Caption("Importa dati");
  Resize(6300, 3900);
  Tip.Move(0, 0, 6300, 495);
  Tip.Tag("10164");
  Label1.Move(240, 660, 2000, 255);
  Label1.Tag("10009");
  Combo1.Move(240, 930, 4700, 315);
  Combo1.Style(2);
  Command1.Move(5040, 900, 1020, 375);
  Command1.Caption("...");
  Label2.Move(240, 1380, 2000, 255);
  Label2.Tag("10010");
  Text1.Move(240, 1650, 4700, 315);
  Command2.Move(5040, 1620, 1020, 375);
  Command2.Caption("...");
  Label4.Move(240, 2100, 2000, 255);
  Label4.Tag("10011");
  Combo2.Move(240, 2370, 4700, 315);
  Combo2.Style(2);
  CheckBox1.Move(240, 2800, 4700, 315);
  CheckBox1.Tag("10865");
  Command3.Move(3600, 3330, 1215, 375);
  Command3.Tag("10012");
  Command3.Default(true);
  Command4.Move(4920, 3330, 1215, 375);
  Command4.Tag("10001");
  Command4.Cancel(true);
  // The handlers capture this, so they are valid only while the form object stays where it was
  // built.
  Combo1.Click = [this] { Combo1_Click(); };
  CheckBox1.Click = [this] { CheckBox1_Click(); };
  Command1.Click = [this] { Command1_Click(); };
  Command2.Click = [this] { Command2_Click(); };
  Command3.Click = [this] { Command3_Click(); };
  Command4.Click = [this] { Command4_Click(); };
}

// The DXF entry comes right after the formats: with three formats it is position 4, with none it
// is position 1. The test depends on selected_ having been set from the current list.
bool fImport::DxfSelected() const {
  return selected_ == static_cast<std::int32_t>(ImportFormats.size()) + 1;
}

// Also run again after the format editor closes, so a file name typed before that is cleared.
// Extension stays empty when the form is closed through Command4_Click.
void fImport::Form_Load() {
  ImportRequest.CrFlag = 0;
  ImportRequest.Extension.clear();
  program::TranslateForm(*this);
  Text1.Text("");
  LoadImportFormats();
  // Without a stored format the list holds the DXF entry alone.
  Combo1.Clear();
  for (const ImportFormat& f : ImportFormats) Combo1.AddItem(f.FormatName);
  Combo1.AddItem(kDxfEntry);
  Combo1.ListIndex(0);
  // Called directly so that selected_ and the check box match the first entry even if setting
  // ListIndex raises no click.
  Combo1_Click();
  Combo2.Clear();
  // The order must follow ImportOption, because Command3_Click casts the position in this list
  // straight to that enum.
  for (std::int32_t t : {10995, 10171, 10172, 10173}) Combo2.AddItem(GetLangString(t));
  Combo2.ListIndex(0);
}

void fImport::Combo1_Click() {
  // A negative index, meaning no selection, counts as the first entry, so selected_ is at least 1.
  selected_ = std::max(Combo1.ListIndex(), 0) + 1;
  CheckBox1.Enabled(DxfSelected());
}

// The flag set here lasts only for a DXF import. For a text format Command3_Click overwrites the
// whole request, and the stored format's CrFlag takes its place.
void fImport::CheckBox1_Click() { ImportRequest.CrFlag = CheckBox1.Value() != 0 ? -1 : 0; }

void fImport::Command1_Click() {
  fImp editor;
  platform::Host().ShowForm(editor, true);
  // The editor may have added or changed formats, so the list is read again from disk and the
  // selection starts over. Entries that were never saved disappear here.
  Form_Load();
}

void fImport::Command2_Click() {
  platform::FileDialogRequest request;
  if (DxfSelected()) {
    request.filter = "AutoCad(tm) DXF|*.dxf";
  } else {
    // Past the DXF test, selected_ lies between 1 and the number of formats, so the index is
    // valid; an empty list makes DXF the only choice.
    const ImportFormat& f = ImportFormats[static_cast<std::size_t>(selected_ - 1)];
    const std::string ext = Lower(f.Extension);
    // A format named "Total" with extension "TXT" gives "Total (*.txt)|*.txt".
    request.filter = f.FormatName + " (*." + ext + ")|*." + ext;
  }
  request.file_name.clear();
  const platform::FileDialogResult chosen = platform::Host().OpenFileDialog(request);
  if (chosen.accepted && !chosen.path.empty()) Text1.Text(chosen.path);
}

void fImport::Command3_Click() {
  if (Text1.Text().empty()) {
    platform::Host().MessageBox(GetLangString(10169), platform::kMbInformation, "Mendrova");
    return;
  }
  // DXF sets the extension alone, which keeps the CrFlag ticked in the form. A text format
  // replaces every field of the request.
  if (DxfSelected()) {
    ImportRequest.Extension = "DXF";
  } else {
    ImportRequest = ImportFormats[static_cast<std::size_t>(selected_ - 1)];
  }
  // Must follow the copy above, which brings along the stored format's own FileName.
  ImportRequest.FileName = Text1.Text();
  // The clamp keeps the cast inside ImportOption; no selection (-1) becomes 0, kAdd.
  ImportTarget = static_cast<ImportOption>(std::clamp(Combo2.ListIndex(), 0, 3));
  Unload();
}

void fImport::Command4_Click() { Unload(); }

// --- fImp ----------------------------------------------------------------------------------

fImp::fImp() : Form("fImp") {
  Tag("10158");
  Caption("Definizione formato di importazione");
  Resize(6480, 6600);
  Label1.Move(240, 180, 3000, 255);
  Label1.Tag("10143");
  Combo1.Move(240, 450, 4800, 315);
  // This box has to accept free text, since Command5_Click takes the format's name from it.
  Combo1.Style(0);
  Command3.Move(5160, 420, 500, 375);
  Command3.Caption("+");
  Command3.ToolTipText("Nuovo");
  Command4.Move(5760, 420, 500, 375);
  Command4.Caption("-");
  Command4.ToolTipText("Elimina");
  Command4.Enabled(false);
  Label2.Move(240, 900, 1500, 255);
  Label2.Tag("10144");
  Text2.Move(240, 1170, 1500, 315);
  Label3.Move(1920, 900, 1500, 255);
  Label3.Tag("10145");
  Text3.Move(1920, 1170, 900, 315);
  Check1.Move(2900, 1170, 900, 315);
  Check1.Caption("Tab");
  cSep.Move(240, 1620, 2800, 315);
  cSep.Tag("10146");
  cCol.Move(3120, 1620, 3000, 315);
  cCol.Tag("10955");
  Label4.Move(240, 2040, 2000, 255);
  Label4.Tag("10954");
  Text4.Move(2280, 2000, 900, 315);
  Frame1.Move(120, 2400, 6240, 2520);
  Frame1.Tag("10956");
  // The box ticks one record per line; the count beside it is the fields per record
  // otherwise, so each carries its own text.
  cCR.Move(240, 5040, 2400, 315);
  cCR.Tag("11857");
  Label5.Move(2760, 5070, 2280, 255);
  Label5.Tag("10148");
  Text1.Move(5160, 5040, 900, 315);
  Command5.Move(3720, 5880, 1215, 375);
  Command5.Tag("10008");
  Command1.Move(5040, 5880, 1215, 375);
  Command1.Tag("10003");
  Command1.Cancel(true);
  Combo1.Click = [this] { Combo1_Click(); };
  Combo1.Change = [this] { Changed(); };
  Command3.Click = [this] { Command3_Click(); };
  Command5.Click = [this] { Command5_Click(); };
  Command1.Click = [this] { Command1_Click(); };
  cSep.Click = [this] { cSep_Click(); };
  cCol.Click = [this] { cCol_Click(); };
  Text4.Change = [this] {
    Text4_Change();
    Changed();
  };
  for (platform::TextBox* t : {&Text1, &Text2, &Text3}) t->Change = [this] { Changed(); };
  for (platform::CheckBox* c : {&Check1, &cCR}) c->Click = [this] { Changed(); };
  Flex1.Editable(2);
  Flex1.AfterEdit = [this](int, int) { Changed(); };
  Flex1.BeforeEdit = [](int row, int col, bool& cancel) {
    // Row numbers are the grid's own.
    if (row < 1 || col < 2) cancel = true;
  };
}

// Code that fills the controls raises filling_ first, so its own writes do not count as edits and
// leave the save button as it is.
void fImp::Changed() {
  if (!filling_) Command5.Enabled(true);
}

// Three columns serve separated fields; five add start and length in columns 3 and 4 for fixed
// columns. Row 0 must exist before the headings are written, which is why Form_Load sets the rows
// first.
void fImp::GridColumns(int cols) {
  Flex1.Cols(cols);
  Flex1.FixedCols(1);
  // The chosen word is stored unchanged as the column's name, so these entries are not translated
  // although the headings are.
  Flex1.ColComboList(2, "<ignore>|NAME|EST|NORD|QUOTA|DESCRIPTION");
  Flex1.TextMatrix(0, 2, GetLangString(10149, "Inserisci su"));
  if (cols >= 5) {
    Flex1.TextMatrix(0, 3, GetLangString(10150));
    Flex1.TextMatrix(0, 4, GetLangString(10151));
  }
}

void fImp::Form_Load() {
  filling_ = true;
  program::TranslateForm(*this);
  LoadImportFormats();
  Text2.Text("");
  Text3.Text("");
  Text1.Text("");
  Flex1.Rows(2);
  Flex1.FixedRows(1);
  GridColumns(3);
  Text4.Text("1");
  Flex1.ColWidth(0, 300);
  Flex1.ColWidth(1, 600);
  Flex1.ColWidth(2, 2400);
  Combo1.Clear();
  for (const ImportFormat& f : ImportFormats) Combo1.AddItem(f.FormatName);
  // Lowered before the branch below because Command3_Click and Show raise and lower the flag
  // themselves.
  filling_ = false;
  if (ImportFormats.empty()) {
    Command3_Click();
  } else {
    Combo1.ListIndex(0);
    Combo1_Click();
  }
}

void fImp::Combo1_Click() {
  // Text typed into the box matches no list entry; the format being edited then stays the same.
  if (Combo1.ListIndex() < 0) return;
  Show(Combo1.ListIndex() + 1);
}

void fImp::Show(std::int32_t index) {
  if (index < 1 || index > static_cast<std::int32_t>(ImportFormats.size())) return;
  editing_ = index;
  const ImportFormat& f = ImportFormats[static_cast<std::size_t>(index - 1)];
  filling_ = true;
  Text2.Text(f.Extension);
  if (f.Kind != 0) {
    cCol.Value(true);
    // The column count is set before the rows are filled, so that cells 3 and 4 exist when start
    // and length are written.
    GridColumns(5);
  } else {
    cSep.Value(true);
    GridColumns(3);
  }
  Text3.Enabled(f.Kind == 0);
  // A tab would be invisible in the text box, so it is shown as the tick instead.
  if (f.Separator == "\t") {
    Text3.Text("");
    Check1.Value(1);
  } else {
    Text3.Text(f.Separator);
    Check1.Value(0);
  }
  Text4.Text(std::to_string(f.ColumnCount));
  // The count comes from the file and may be negative or huge. One row is added for the heading: 5
  // gives 6 rows, 5000 gives 1001.
  Flex1.Rows(std::clamp(f.ColumnCount, 0, kMostColumns) + 1);
  cCR.Value(f.CrFlag != 0 ? 1 : 0);
  Text1.Text(std::to_string(f.SkipLines));
  for (int i = 1; i < Flex1.Rows(); ++i) {
    Flex1.TextMatrix(i, 1, std::to_string(i));
    // ColumnCount and the column table are stored separately and can differ; rows beyond the table
    // show an empty name and zeros.
    const bool has = static_cast<std::size_t>(i) <= f.Columns.size();
    const ImportColumn c = has ? f.Columns[static_cast<std::size_t>(i - 1)] : ImportColumn{};
    Flex1.TextMatrix(i, 2, c.name);
    if (f.Kind != 0) {
      Flex1.TextMatrix(i, 3, std::to_string(c.start));
      Flex1.TextMatrix(i, 4, std::to_string(c.length));
    }
  }
  filling_ = false;
  Command5.Enabled(false);
}

void fImp::Text4_Change() {
  // Column 1 is written below, so nothing can be done until the grid has it.
  if (Flex1.Cols() < 2) return;
  // An unreadable or negative count gives 0 and leaves the heading row alone; 1500 is cut to 1000.
  const int n = std::clamp(RoundLong(NumberOrZero(Text4.Text())), 0, kMostColumns);
  Flex1.Rows(n + 1);
  for (int i = 1; i <= n; ++i) Flex1.TextMatrix(i, 1, std::to_string(i));
}

void fImp::cSep_Click() {
  GridColumns(3);
  Text3.Enabled(true);
  Changed();
}

void fImp::cCol_Click() {
  GridColumns(5);
  Text3.Enabled(false);
  Changed();
}

// Clears the controls, then appends an empty format in memory and makes it the edited one: with
// two formats stored, editing_ becomes 3. Nothing reaches the disk until Command5_Click.
void fImp::Command3_Click() {
  if (editing_ >= 1 && editing_ <= static_cast<std::int32_t>(ImportFormats.size()) &&
      ImportFormats[static_cast<std::size_t>(editing_ - 1)].FormatName.empty())
    return;  // one unnamed new format at a time
  filling_ = true;
  Text1.Text("");
  Text2.Text("");
  Text3.Text("");
  Text4.Text("1");
  Text4_Change();
  Combo1.Text("");
  cSep.Value(true);
  GridColumns(3);
  Text3.Enabled(true);
  filling_ = false;
  ImportFormats.emplace_back();
  editing_ = static_cast<std::int32_t>(ImportFormats.size());
}

// Checks every control before touching ImportFormats, so a refused entry leaves the list
// unchanged.
void fImp::Command5_Click() {
  const bool separated = cSep.Value();
  const bool tab = Check1.Value() != 0;
  const bool one_per_line = cCR.Value() != 0;
  const double skip = NumberOrZero(Text1.Text());
  if (Combo1.Text().empty()) return Box(10152);
  if (Text2.Text().empty()) return Box(10153);
  if (separated && Text3.Text().empty() && !tab) return Box(10154);
  // A count below one would define a format that reads nothing.
  if (Text4.Text().empty() || RoundLong(NumberOrZero(Text4.Text())) < 1) return Box(10155);
  // The tick and the number exclude each other: ticked with 0 passes, ticked with 3 is refused,
  // and unticked with 0 is refused because the fields per record are then unknown. An unreadable
  // number counts as 0.
  if (one_per_line && skip > 0) return Box(10156);
  if (!one_per_line && skip == 0) return Box(10157);
  if (editing_ < 1 || editing_ > static_cast<std::int32_t>(ImportFormats.size())) {
    ImportFormats.emplace_back();
    editing_ = static_cast<std::int32_t>(ImportFormats.size());
  }
  ImportFormat& f = ImportFormats[static_cast<std::size_t>(editing_ - 1)];
  f.FormatName = Combo1.Text();
  Text2.Text(Upper(Text2.Text()));
  f.Extension = Text2.Text();
  f.Kind = separated ? 0 : 1;
  // A ticked tab wins over whatever separator was typed.
  f.Separator = tab ? std::string("\t") : Text3.Text();
  f.SkipLines = RoundLong(skip);
  f.CrFlag = one_per_line ? -1 : 0;
  f.ColumnCount = std::min(RoundLong(NumberOrZero(Text4.Text())), kMostColumns);
  // Starts from blank columns so that names or positions of the previous definition cannot remain.
  f.Columns.assign(static_cast<std::size_t>(f.ColumnCount), ImportColumn{});
  for (int i = 1; i <= f.ColumnCount; ++i) {
    ImportColumn& c = f.Columns[static_cast<std::size_t>(i - 1)];
    if (i >= Flex1.Rows()) break;
    c.name = std::string(Flex1.TextMatrix(i, 2));
    // With separated fields start and length stay 0, as only fixed columns use them.
    if (!separated && Flex1.Cols() >= 5) {
      c.start = RoundLong(NumberOrZero(std::string(Flex1.TextMatrix(i, 3))));
      c.length = RoundLong(NumberOrZero(std::string(Flex1.TextMatrix(i, 4))));
    }
  }
  // After a failed save the button stays enabled for another try, though the list in memory
  // already holds the new values.
  if (SaveImportFormats()) Command5.Enabled(false);
}

void fImp::Command1_Click() { Unload(); }

}  // namespace mdv::commands
