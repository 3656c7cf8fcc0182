/*
 * Keeps a table of named, typed settings, loads and saves them in the platform's settings store,
 * and lists a chosen group of them in a grid for editing. Additem declares the settings, InitList
 * picks those to show into rows_, and Draw writes them to the grid, where each setting's RowData
 * holds its 1-based position in rows_ and so leads back to it. Once Wire has hooked the grid's
 * events, an edit reaches Commit, which has ValidaEdit parse, check and store it before the apply
 * callback runs. A row's display value is kept apart from the setting's own value, so the same
 * list can show one object's values.
 */
#include "program/workspace/prop_handler.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "base/error.h"
#include "base/numbers.h"
#include "base/text_case.h"
#include "platform/flex_grid.h"
#include "platform/host.h"
#include "platform/settings.h"
#include "program/services/install_folder.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/services/typed_number.h"
#include "program/workspace/drawing_object.h"

namespace mdv::workspace {

namespace {
// Shared by every handler, not held per instance. A function-local static is built on first use,
// so a call made while other static objects are being built still finds it ready.
ColourPicker& Picker() {
  static ColourPicker picker;
  return picker;
}
GridScreenOrigin& Origin() {
  static GridScreenOrigin origin;
  return origin;
}
}  // namespace

// An empty picker brings back the host's own colour dialog, because Event_CellButtonClick tests it
// before calling.
void SetColourPicker(ColourPicker picker) { Picker() = std::move(picker); }
void SetGridScreenOrigin(GridScreenOrigin origin) { Origin() = std::move(origin); }

namespace {

// The last of the four columns Draw sets up. Several events test for Cols() - 1 instead, so the
// two have to agree.
constexpr int kValueCol = 3;
constexpr int kKeyLeft = 37, kKeyRight = 39, kKeyHome = 36, kKeyEnd = 35;
constexpr int kShiftCtrl = 2, kShiftAlt = 4;

// The classic default system colours by index (COLOR_SCROLLBAR ... COLOR_MENUBAR).
constexpr std::int32_t kSysColors[] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};

// Only the low byte selects the entry: 0x80000005 gives index 5, which is 0xFFFFFF. An index past
// the table gives 0, black.
std::int32_t SystemColor(std::int32_t color) {
  const auto index = static_cast<std::size_t>(color & 0xFF);
  return index < std::size(kSysColors) ? kSysColors[index] : 0;
}

// A Boolean is written as a digit because FromStore takes it as true only when the text's number
// is exactly 1.
std::string StoredText(const base::Variant& v) {
  if (v.kind() == base::VarKind::Boolean) return v.ToBool() ? "1" : "0";
  return v.ToString();
}

// A stored text as a property of `DataType` holds it.
base::Variant FromStore(const std::string& text, int DataType) {
  // The codes are Variant type numbers: 2 and 3 whole numbers, 4 and 5 floating point, 11 Boolean,
  // and the rest kept as text. A conversion may raise base::Error, which Additem and InitList
  // catch around the stored text.
  switch (DataType) {
    case 2:
    case 3:
      return base::Variant(base::Val(text));
    case 4:
    case 5:
      return base::Variant(program::ToDouble(base::Variant(text)));
    case 11:
      return base::Variant(base::Val(text) == 1);
    default:
      return base::Variant(text);
  }
}

// What a colour row shows: the colour's text, or for a value no colour can be (beyond
// a Long, as a junk store or project may hold) the value's own text, so that listing
// the group never fails.
base::Variant ColorDisplay(const base::Variant& v) {
  const double d = program::ToDouble(v);
  // The limits lie half a unit outside a Long, so a value that rounds into range still reaches
  // CLng: 2147483647.4 passes and 2147483647.5 does not. NaN fails both comparisons and is shown
  // as text.
  if (d > -2147483648.5 && d < 2147483647.5) {
    return base::Variant(PropHandler::FormatColor(base::CLng(d)));
  }
  try {
    return base::Variant(v.ToString());
  } catch (const base::Error&) {
    return base::Variant(std::string());
  }
}

// A value that cannot be turned into text counts as different, so the caller goes on with the edit
// instead of failing.
bool SameValue(const base::Variant& a, std::string_view text) {
  try {
    return a.ToString() == text;
  } catch (const base::Error&) {
    return false;
  }
}

}  // namespace

// The index here starts at 1, while a list setting stores its choice from 0; DisplayText adds the
// 1. Stored 0 asks for index 1 and gets items[0]. An index outside the list gives an empty text.
std::string cProp::GetComboValue(std::int32_t index) const {
  if (index < 1 || index > ListCount()) return {};
  return items[static_cast<std::size_t>(index - 1)];
}

// Loading, saving and the hidden key column of the grid all take the section name from here.
// Changing the result for a category would cut it off from the values already stored.
std::string SettingsSection(std::int32_t cat_id) {
  return cat_id == 10488 ? std::string("Proprietà disegno") : std::to_string(cat_id);
}

PropHandler::PropHandler(platform::FlexGrid* grid) : grid_(grid) {}

PropHandler::~PropHandler() = default;

// Keys are folded here and in Additem, so lookups ignore case. index_ holds positions, not
// pointers, so growth of props_ leaves them valid.
std::size_t PropHandler::Find(std::string_view key) const {
  const auto it = index_.find(base::FoldCase(key));
  return it == index_.end() ? std::string::npos : it->second;
}

bool PropHandler::Declared(std::string_view key) const { return Find(key) != std::string::npos; }

// The numeric types stand in for one another: a Double is accepted for a setting declared as type
// 3. A Boolean needs a Boolean, and everything else needs a string.
bool PropHandler::OfItsType(std::string_view key, const base::Variant& value) const {
  const std::size_t i = Find(key);
  if (i == std::string::npos) return false;
  const int type = value.VarType();
  switch (props_[i].DataType) {
    case 2:
    case 3:
    case 4:
    case 5:
      return type == 2 || type == 3 || type == 4 || type == 5;
    case 11:
      return type == 11;
    default:
      return type == 8;
  }
}

// Tests a value without changing the setting. An undeclared key, a wrong type or a failed
// conversion all give false instead of an error, so callers can pass values read from a file.
bool PropHandler::Acceptable(std::string_view key, const base::Variant& value) const {
  const std::size_t i = Find(key);
  if (i == std::string::npos || !OfItsType(key, value)) return false;
  const cProp& p = props_[i];
  try {
    if (p.DataType == 11) {
      // Called only for the error it may raise; the result is dropped, and a failure ends in the
      // catch below as false.
      value.ToBool();
      return true;
    }
    // A font's name holds no control character (the font chooser gives none; one read
    // from a file opened as another font).
    if (p.ptype == kPropFont) {
      const std::string name = value.ToString();
      return std::none_of(name.begin(), name.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    }
    // Text settings have no further limits. A list goes on whatever its DataType, since its value
    // has to be usable as an index.
    if (p.ptype != kPropList && p.DataType != 2 && p.DataType != 3 && p.DataType != 4 &&
        p.DataType != 5) {
      return true;
    }
    const double v = value.ToDouble();
    if (!std::isfinite(v)) return false;
    // A number beyond any a project holds (a line's width, a point's Z, a setting's start
    // elevation or base): saved, it would read as damage, or open as another number.
    if (std::fabs(v) > kMostStoredNumber) return false;
    // A colour is a whole number a Long holds (a system colour below 0).
    if (p.ptype == kPropColor) return v == std::floor(v) && v >= -2147483648.0 && v <= 2147483647.0;
    // Sizes and steps below or at 0 draw or count nothing.
    for (const char* key : {"Grip", "lvlstepz"}) {
      // The limit goes by key, not by type, so another setting that must stay above 0 has to be
      // added to this list.
      if (base::EqualsNoCase(p.key, key) && !(v > 0)) return false;
    }
    // A list value is an index from 0: with three choices 0, 1 and 2 pass, while 3 and 1.5 are
    // refused. An empty list accepts nothing.
    return p.ptype != kPropList || (v == std::floor(v) && v >= 0 && v < p.ListCount());
  } catch (const base::Error&) {
    return false;
  }
}

// The default is not checked in its turn, so the caller has to pass one that the setting can hold.
// An undeclared key raises the error from Prop.
void PropHandler::KeepAcceptable(std::string_view key, const std::string& default_text) {
  cProp& p = Prop(key);
  if (!Acceptable(key, p.Value)) p.Value = FromStore(default_text, p.DataType);
}

// The reference points into props_, so do not keep it across an Additem, which may move the
// elements.
cProp& PropHandler::Prop(std::string_view key) {
  const std::size_t i = Find(key);
  if (i == std::string::npos) {
    throw base::Error(base::kErrInvalidCall, "No setting named " + std::string(key));
  }
  return props_[i];
}

// Prop itself modifies nothing; casting away const just shares its lookup and its error for an
// unknown key.
const base::Variant& PropHandler::Value(std::string_view key) const {
  return const_cast<PropHandler*>(this)->Prop(key).Value;
}

// Sets the value in memory and nothing else: it is not checked, not saved, and rows already listed
// keep their old display until InitList runs again.
void PropHandler::Value(std::string_view key, base::Variant value) {
  Prop(key).Value = std::move(value);
}

// The order of the calls matters. InitList lists settings as declared and Draw starts a heading
// whenever the category changes, so the settings of one category belong together or its heading
// appears twice.
void PropHandler::Additem(const std::string& Group, std::int32_t cat_id, const std::string& cat,
                          const std::string& key, int DataType, const base::Variant& Value,
                          int ptype, const std::string& dex, bool IsPrivate,
                          const std::string& ExtDex, bool Visible) {
  // The test ignores case, so "Grip" and "grip" clash. It comes before anything is stored, which
  // leaves the table unchanged on failure.
  if (Declared(key)) throw base::Error(457, "The setting " + key + " is declared twice");
  cProp p;
  p.Group = Group;
  p.CatId = cat_id;
  p.cat = cat;
  p.key = key;
  p.dex = dex.empty() ? key : dex;
  p.ExtDex = ExtDex;
  p.ptype = ptype;
  p.DataType = DataType;
  p.IsPrivate = IsPrivate;
  p.Visible = Visible;
  // The declared value is passed as the fallback text, so with nothing stored it takes the same
  // path through FromStore and ends up in the declared type.
  const std::string text =
      platform::Settings().Get(program::kAppKey, SettingsSection(cat_id), key, Value.ToString());
  try {
    p.Value = FromStore(text, DataType);
  } catch (const base::Error&) {
    // A stored number beyond a Double: the declared default.
    p.Value = FromStore(Value.ToString(), DataType);
  }
  // The size before push_back is the position the new setting is about to take, so this line has
  // to stay ahead of it.
  index_.emplace(base::FoldCase(key), props_.size());
  props_.push_back(std::move(p));
}

// The choice goes to the setting declared last, so these calls must directly follow its Additem,
// in the order of the stored indexes.
void PropHandler::AddComboItem(std::string text) {
  if (props_.empty()) throw base::Error(base::kErrInvalidCall, "No property to add a choice to");
  props_.back().AddComboValue(std::move(text));
}

std::string PropHandler::key(std::int32_t i) const { return props_[Row(i).prop].key; }

const PropHandler::PanelRow& PropHandler::Row(std::int32_t i) const {
  if (i < 1 || i > nProps())
    throw base::Error(base::kErrSubscript, "No listed row " + std::to_string(i));
  return rows_[static_cast<std::size_t>(i - 1)];
}

// Rebuilds the rows from the settings' own values, which drops any display set by UpdateProp. The
// positions in RowData then belong to the old list until Draw runs, so the two go together. With
// LoadDefault the store is read again first, and the current value stays where the stored one is
// missing or refused.
void PropHandler::InitList(const std::string& Group, bool LoadDefault) {
  rows_.clear();
  active_group_ = Group;
  for (std::size_t i = 0; i < props_.size(); ++i) {
    cProp& p = props_[i];
    if (p.Group != Group || !p.Visible || (p.IsPrivate && !PrivateProp)) continue;
    if (LoadDefault) {
      const std::string text = platform::Settings().Get(program::kAppKey, SettingsSection(p.CatId),
                                                        p.key, p.Value.ToString());
      if (p.DataType == 11) {
        // The text "True"/"False" or a number; anything else keeps the value.
        try {
          p.Value = base::Variant(base::Variant(text).ToBool());
        } catch (const base::Error&) {
        }
      } else {
        try {
          // The store is a file too: a choice beyond its list, or a number that is
          // none, keeps the value, as a project's settings do.
          base::Variant stored = FromStore(text, p.DataType);
          if (Acceptable(p.key, stored)) p.Value = std::move(stored);
        } catch (const base::Error&) {
          // A stored number beyond a Double keeps the value.
        }
      }
    }
    PanelRow row;
    row.prop = i;
    // A copy, so later changes to the setting do not reach the row. A colour is kept as its
    // formatted text, the form ValidaEdit compares with the cell.
    row.display = p.ptype == kPropColor ? ColorDisplay(p.Value) : p.Value;
    rows_.push_back(std::move(row));
  }
}

// Turns a row's value into cell text: a list index into its choice, a yes/no value into the
// interface's word. A value that does not convert is shown as its own text instead of stopping the
// drawing.
std::string PropHandler::DisplayText(const PanelRow& row, const cProp& p) const {
  if (p.ptype == kPropList) {
    try {
      return p.GetComboValue(base::CLng(row.display.ToDouble()) + 1);
    } catch (const base::Error&) {
      return row.display.ToString();
    }
  }
  if (p.ptype == kPropYesNo || row.display.kind() == base::VarKind::Boolean) {
    try {
      return row.display.ToBool() ? YesText() : NoText();
    } catch (const base::Error&) {
    }
  }
  return row.display.ToString();
}

void PropHandler::Draw() {
  if (grid_ == nullptr) return;
  platform::FlexGrid& g = *grid_;
  // Holds back painting until the last line. Event_BeforeRowColChange looks at the same flag and
  // does not move the selection while the grid is being built.
  g.Redraw(false);
  g.Rows(1);
  g.Cols(4);
  g.FixedRows(1);
  g.FixedCols(0);
  g.Clear();
  g.ColWidth(0, 230);
  g.ColHidden(1, true);
  g.TextMatrix(0, 2, program::GetLangString(10958, "Proprietà"));
  g.TextMatrix(0, 3, program::GetLangString(10959, "Valore"));
  std::int32_t last_cat = -1;
  for (std::int32_t i = 1; i <= nProps(); ++i) {
    const PanelRow& row = rows_[static_cast<std::size_t>(i - 1)];
    const cProp& p = props_[row.prop];
    if (DrawMode == 0 && p.CatId != last_cat) {
      // A heading row per change of category.
      last_cat = p.CatId;
      const int h = g.Rows();
      // The leading tab leaves column 0 empty. Hidden column 1 takes the section name, which is
      // the key under which the heading's collapsed state is saved and found again.
      g.AddItem("\t" + SettingsSection(p.CatId) + "\t" + p.cat);
      g.IsSubtotal(h, true);
      g.RowOutlineLevel(h, 0);
      for (int c = 0; c < 4; ++c) {
        g.CellBackColor(h, c, g.BackColorFixed());
        g.CellFontBold(h, c, true);
      }
    }
    // Read before AddItem, this is the index the appended row will have.
    const int r = g.Rows();
    g.AddItem("\t" + SettingsSection(p.CatId) + "\t" + p.dex + "\t" + DisplayText(row, p));
    // The link from grid row to setting. Headings get none, which is how RowProp tells them apart.
    g.RowData(r, i);
    if (DrawMode == 0) g.RowOutlineLevel(r, 1);
  }
  g.AutoSize(2, 300);
  if (DrawMode == 0) {
    g.OutlineBar(true);
    g.ColHidden(0, false);
    for (int r = 1; r < g.Rows(); ++r) {
      if (!g.IsSubtotal(r)) continue;
      const std::string state = platform::Settings().Get(program::kAppKey, kGridStateSection,
                                                         std::string(g.TextMatrix(r, 1)), "0");
      // 2 is collapsed and 0 open. A heading with no saved state, or any state other than 2,
      // starts open.
      g.IsCollapsed(r, base::Val(state) == 2 ? 2 : 0);
    }
    g.ColWidth(2, 1500);
    // With headings, row 1 is the first heading and row 2 the first setting.
    if (g.Rows() > 2) g.Row(2);
  } else {
    g.OutlineBar(false);
    g.ColHidden(0, true);
    if (g.Rows() > 1) g.Row(1);
  }
  g.Col(kValueCol);
  g.Editable(2);
  g.Redraw(true);
}

// Lists the "app" group from memory without reading the store again.
void PropHandler::Refresh() {
  InitList("app", false);
  Draw();
}

// Changes the shown value only. The setting keeps its own, and the grid cell shows the new one
// after the next Draw.
void PropHandler::UpdateProp(std::int32_t i, const base::Variant& value) {
  if (i < 1 || i > nProps())
    throw base::Error(base::kErrSubscript, "No listed row " + std::to_string(i));
  PanelRow& row = rows_[static_cast<std::size_t>(i - 1)];
  const cProp& p = props_[row.prop];
  row.display = p.ptype == kPropColor ? ColorDisplay(value) : value;
}

// Saves under the key as declared, not as passed, so a different case in the argument does not
// make a second entry.
void PropHandler::SaveSettings(std::string_view k) {
  const cProp& p = Prop(k);
  platform::Settings().Save(program::kAppKey, SettingsSection(p.CatId), p.key, StoredText(p.Value));
}

// Goes through the section's entries because Get with a fallback cannot tell a missing entry from
// one equal to the fallback.
bool PropHandler::Stored(std::string_view k) {
  const cProp& p = Prop(k);
  for (const auto& [stored, value] : platform::Settings().GetAllSettings(program::kAppKey, SettingsSection(p.CatId))) {
    if (base::EqualsNoCase(stored, p.key)) return true;
  }
  return false;
}

// Gives null for the header, a heading, a row out of range or no grid at all, so event handlers
// can take any row number and stop on null.
cProp* PropHandler::RowProp(int Row) {
  if (grid_ == nullptr || Row < grid_->FixedRows() || Row >= grid_->Rows() ||
      !grid_->HasRowData(Row)) {
    return nullptr;
  }
  const std::int32_t i = grid_->RowData(Row);
  if (i < 1 || i > nProps()) return nullptr;
  return &props_[rows_[static_cast<std::size_t>(i - 1)].prop];
}

const cProp* PropHandler::RowProp(int Row) const {
  return const_cast<PropHandler*>(this)->RowProp(Row);
}

// Rounds to 15 significant digits through text, so a sum such as 0.30000000000000004 becomes 0.3,
// the value its 15-digit text reads back as.
double AsStored(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return std::strtod(text, nullptr);
}

// Expects the new text to be in the cell already. Returns the setting once its value is changed.
// Null with Cancel set means nothing changed or the value was refused; null with Cancel untouched
// means the row holds no setting.
cProp* PropHandler::ValidaEdit(int Row, int Col, bool& Cancel) {
  cProp* p = RowProp(Row);
  if (p == nullptr) return nullptr;
  const std::string text(grid_->TextMatrix(Row, Col));
  // An edit is weighed against what the row shows: an object's page shows the object's
  // values (UpdateProp), which the setting's own value need not be.
  const std::int32_t i = grid_->RowData(Row);
  const base::Variant& shown = rows_[static_cast<std::size_t>(i - 1)].display;
  if (p->ptype == kPropList) {
    try {
      if (shown.ToDouble() == base::Val(text)) {
        Cancel = true;
        return nullptr;
      }
    } catch (const base::Error&) {
    }
  }
  if (p->DataType == 11) {
    try {
      // Compared as Booleans, so "True" over a shown "Vero" counts as no change.
      if (shown.ToBool() == YesNo(text)) {
        Cancel = true;
        return nullptr;
      }
    } catch (const base::Error&) {
    }
  }
  // Stopping here keeps an edit that changes nothing from being saved or applied.
  if (SameValue(shown, text)) {
    Cancel = true;
    return nullptr;
  }
  // Kept because the new value is written into the setting before Acceptable judges it; a refusal
  // puts this one back.
  const base::Variant before = p->Value;
  // A number typed goes through the one check first: NaN, an infinity or "1e9999" had
  // become 0 without a word, or raised "Overflow".
  const bool number = p->ptype != kPropColor && p->ptype != kPropList && p->DataType >= 2 && p->DataType <= 5;
  const std::optional<double> typed =
      number ? program::CheckedNumber(p->dex, text, program::TypedKind::kAny) : std::nullopt;
  // typed is also empty for colours, lists and text, so number has to be tested as well to
  // recognise a refused entry.
  if (number && !typed) {
    grid_->TextMatrix(Row, Col, DisplayText(rows_[static_cast<std::size_t>(i - 1)], *p));
    Cancel = true;
    return nullptr;
  }
  switch (p->DataType) {
    case 2:
    case 3:
      // A whole-number row reads "1,5" as every number typed is read, 1.5 (it had read
      // 1), and keeps it whole, half to even.
      p->Value = p->ptype == kPropColor ? base::Variant(TranslateColor(text))
                 : typed                ? base::Variant(std::nearbyint(*typed))
                                        : base::Variant(base::Val(text));
      break;
    case 4:
    case 5:
      p->Value = base::Variant(AsStored(typed ? *typed : program::ToDouble(base::Variant(text))));
      break;
    case 11:
      p->Value = base::Variant(YesNo(text));
      break;
    default:
      p->Value = base::Variant(text);
      break;
  }
  // A value no setting of its kind holds (a grip or a contour step of 0 or less, a
  // colour beyond a Long) is refused: a project saved with it would read as damaged.
  if (!Acceptable(p->key, p->Value)) {
    p->Value = before;
    grid_->TextMatrix(Row, Col, DisplayText(rows_[static_cast<std::size_t>(i - 1)], *p));
    platform::Host().MessageBox(program::GetLangString(14210, "This setting cannot hold the value") + " \"" + text + "\"",
                                platform::kMbExclamation, p->dex);
    Cancel = true;
    return nullptr;
  }
  // Under PrivateProp the row shows one object's value, which must not become the stored default.
  // Saving comes after the check, so a refused value does not reach the store.
  if (!PrivateProp && !DontSave) SaveSettings(p->key);
  // The next edit of this row is weighed against the value just taken.
  rows_[static_cast<std::size_t>(i - 1)].display =
      p->ptype == kPropColor ? ColorDisplay(p->Value) : p->Value;
  return p;
}

int PropHandler::GetRowType(int Row) const {
  const cProp* p = RowProp(Row);
  return p == nullptr ? 0 : p->ptype;
}

std::string PropHandler::GetDescription(int Row) const {
  const cProp* p = RowProp(Row);
  return p == nullptr ? std::string() : p->ExtDex;
}

// Moves the cell to the choice after its present one and wraps at the end: with "Vero|Falso",
// "Vero" becomes "Falso" and "Falso" becomes "Vero". An empty text or one not in the list leaves
// the cell alone and gives false.
bool PropHandler::ComboNext(int Row, int Col) {
  std::string list = grid_->ComboList();
  if (!list.empty() && list.front() == '|') list.erase(0, 1);
  const std::string text(grid_->TextMatrix(Row, Col));
  const std::size_t at = list.find(text);
  if (text.empty() || at == std::string::npos) return false;
  std::size_t start = list.find('|', at + text.size());
  start = start == std::string::npos ? 0 : start + 1;
  const std::size_t end = list.find('|', start);
  grid_->TextMatrix(Row, Col,
                    list.substr(start, end == std::string::npos ? std::string::npos : end - start));
  return true;
}

// The cast prints a negative colour as its 32-bit pattern: 255 gives &H000000FF& and -2147483643
// gives &H80000005&. TranslateColor skips the leading blanks when it reads the text back.
std::string PropHandler::FormatColor(std::int32_t color) {
  char text[32];
  std::snprintf(text, sizeof text, "     &H%08X&", static_cast<unsigned>(color));
  return text;
}

// Gives a colour ready to paint, so a system colour is replaced by its table entry: &H80000005&
// reads as a negative number, its low byte is 5, and the result is 0xFFFFFF. The system reference
// itself is lost on the way.
std::int32_t PropHandler::TranslateColor(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  text.remove_prefix(i);
  // "&H80000005&": the trailing type mark is not part of the number.
  if (!text.empty() && text.back() == '&') text.remove_suffix(1);
  double v = base::Val(text);
  // For example &HFF00 reads as -256, and adding 65536 gives 65280, which is 0x00FF00.
  if (text.size() >= 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h') && v < 0 &&
      v >= -32768) {
    // A short hexadecimal reads as 16 bits; a colour is 32.
    v += 65536;
  }
  // Out of range becomes 0 here, since CLng would raise an overflow.
  const std::int32_t color = v > 2147483647.0 || v < -2147483648.0 ? 0 : base::CLng(v);
  return color < 0 ? SystemColor(color) : color;
}

// The words of the interface's language; the stored value stays a Boolean.
std::string PropHandler::YesText() { return program::GetLangString(11416, "Vero"); }
std::string PropHandler::NoText() { return program::GetLangString(11417, "Falso"); }

// Takes the fixed words as well as those of the current language. The match is exact in case, and
// any other text counts as false.
bool PropHandler::YesNo(std::string_view text) {
  return text == "Vero" || text == "True" || (!text.empty() && text == YesText());
}

// Keeps the selection in the value column: a move to another column is cancelled and replaced by
// one to the last column of the same row. A move already there passes at once, which ends any
// nested event raised by setting Row and Col.
void PropHandler::Event_BeforeRowColChange(int /*OldRow*/, int /*OldCol*/, int NewRow, int NewCol,
                                           bool& Cancel) {
  if (grid_ == nullptr || NewCol == grid_->Cols() - 1) return;
  Cancel = true;
  if (grid_->Redraw() && NewRow >= 0 && NewRow < grid_->Rows()) {
    grid_->Row(NewRow);
    grid_->Col(grid_->Cols() - 1);
  }
}

void PropHandler::Event_BeforeUserResize(int /*Row*/, int Col, bool& Cancel) {
  if (Col == 0) Cancel = true;
}

// On a heading it switches between open and collapsed and saves the state. On a setting it starts
// an edit, with dbl_click_ set just for that call so that Event_StartEdit can tell it from an edit
// begun by key or single click.
void PropHandler::Event_DblClick() {
  if (grid_ == nullptr) return;
  const int r = grid_->Row();
  if (r >= grid_->FixedRows() && r < grid_->Rows() && grid_->IsSubtotal(r)) {
    grid_->IsCollapsed(r, grid_->IsCollapsed(r) == 0 ? 2 : 0);
    Event_AfterCollapse(r, grid_->IsCollapsed(r));
    return;
  }
  dbl_click_ = true;
  grid_->UserBeginEdit(r, grid_->Col());
  dbl_click_ = false;
}

void PropHandler::Event_DrawCell(int Row, int Col, std::int32_t& Swatch) {
  if (Col != kValueCol) return;
  const cProp* p = RowProp(Row);
  if (p == nullptr || p->ptype != kPropColor) return;
  Swatch = TranslateColor(grid_->TextMatrix(Row, Col));
}

// Runs before the edit starts and fits the grid to the row: "..." for a dialog button, choices
// joined by bars for a list, empty for typing. Event_StartEdit and the double-click handler read
// this list afterwards, so it has to be set here first.
void PropHandler::Event_BeforeEdit(int Row, int Col, bool& Cancel) {
  const cProp* p = RowProp(Row);
  if (p == nullptr || Col != grid_->Cols() - 1) {
    Cancel = true;
    return;
  }
  std::string list;
  switch (p->ptype) {
    case kPropColor:
    case kPropFont:
    case kPropFile:
      list = "...";
      break;
    case kPropYesNo:
      list = YesText() + "|" + NoText();
      break;
    case kPropList:
      for (const std::string& item : p->items) list += (list.empty() ? "" : "|") + item;
      break;
    default:
      break;
  }
  grid_->ComboList(list);
  grid_->Editable(list.empty() ? 2 : 1);
}

// A double click on a row with choices steps to the next one and cancels the editor. Rows with a
// button or plain text open as usual.
void PropHandler::Event_StartEdit(int Row, int Col, bool& Cancel) {
  const bool dbl = dbl_click_;
  dbl_click_ = false;
  if (!dbl) return;
  const std::string& list = grid_->ComboList();
  if (!list.empty() && list != "...") {
    ComboNext(Row, Col);
    Cancel = true;
  }
}

void PropHandler::Event_KeyDown(int& KeyCode, int Shift) {
  if (grid_ == nullptr) return;
  platform::FlexGrid& g = *grid_;
  const int r = g.Row();
  if (KeyCode == kKeyRight || KeyCode == kKeyEnd || KeyCode == kKeyLeft || KeyCode == kKeyHome) {
    if (r >= g.FixedRows() && r < g.Rows() && g.IsSubtotal(r)) {
      const int state = KeyCode == kKeyRight || KeyCode == kKeyEnd ? 0 : 2;
      // Without this test each key press on a heading already in that state would write to the
      // store again.
      if (g.IsCollapsed(r) != state) {
        g.IsCollapsed(r, state);
        Event_AfterCollapse(r, state);
      }
    }
    g.Col(g.Cols() - 1);
    // A zero key code tells the grid that the key has been dealt with.
    KeyCode = 0;
    return;
  }
  if ((Shift & (kShiftCtrl | kShiftAlt)) != 0 && KeyCode >= 'A' && KeyCode <= 'Z') {
    const int n = g.Rows();
    for (int step = 1; step < n; ++step) {
      // Walks the rows below the header in a circle. With one fixed row, five rows and r at 3, it
      // visits 4, 1 and 2, then meets 3 and stops. With the header alone n is 1 and the loop does
      // not run, so there is no division by 0.
      const int row = (r - g.FixedRows() + step) % (n - g.FixedRows()) + g.FixedRows();
      if (row == r) break;
      if (g.RowHidden(row)) continue;
      const std::string_view caption = g.TextMatrix(row, 2);
      // The cast matters for accented letters: toupper is undefined for a negative char.
      if (!caption.empty() && std::toupper(static_cast<unsigned char>(caption[0])) == KeyCode) {
        g.Row(row);
        g.Col(g.Cols() - 1);
        g.TopRow(row);
        KeyCode = 0;
        return;
      }
    }
  }
}

// Writes the choice to the cell and leaves the setting alone; the handler in Wire calls Commit
// next. After a cancelled dialog the cell is unchanged, and ValidaEdit then finds nothing to do.
void PropHandler::Event_CellButtonClick(int Row, int Col) {
  cProp* p = RowProp(Row);
  if (p == nullptr) return;
  platform::HostServices& host = platform::Host();
  const std::string current(grid_->TextMatrix(Row, Col));
  if (p->ptype == kPropColor) {
    // -1 means no colour was chosen, from the picker and the dialog alike.
    std::int32_t chosen = -1;
    if (ColourPicker& picker = Picker()) {
      // Beside the value cell: the window's right edge at the cell's left edge, its top
      // level with the cell's.
      int left = 0, top = 0;
      if (!Origin() || !Origin()(*grid_, left, top)) left = top = 0;
      chosen = picker(static_cast<float>(left + grid_->CellLeft()),
                      static_cast<float>(top + grid_->CellTop()));
    } else {
      chosen = host.ChooseColor(TranslateColor(current));
    }
    if (chosen != -1) grid_->TextMatrix(Row, Col, FormatColor(chosen));
  } else if (p->ptype == kPropFont) {
    platform::FontChoice font;
    font.name = current;
    const platform::FontDialogResult result = host.ChooseFont(font);
    if (result.accepted) grid_->TextMatrix(Row, Col, result.font.name);
  } else if (p->ptype == kPropFile) {
    platform::FileDialogRequest request;
    request.filter = "File (bmp;jpg)|*.bmp;*.jpg";
    const platform::FileDialogResult result = host.OpenFileDialog(request);
    if (result.accepted && !result.path.empty()) grid_->TextMatrix(Row, Col, result.path);
  }
}

void PropHandler::Event_AfterCollapse(int Row, int State) {
  if (grid_ == nullptr) return;
  platform::Settings().Save(program::kAppKey, kGridStateSection,
                            std::string(grid_->TextMatrix(Row, 1)), std::to_string(State));
}

void PropHandler::Apply(cProp& p) {
  if (apply_) apply_(p);
}

// Validates the cell, then hands the changed setting to the apply callback. A cancelled or refused
// edit does not reach the callback.
void PropHandler::Commit(int Row, int Col) {
  const cProp* row = RowProp(Row);
  if (row == nullptr) return;
  // An edit on an object's page changes that object alone: the setting behind the row,
  // the style new objects take, keeps its value (a polygon turned into a boundary made
  // every later polygon one, for the rest of the run).
  const base::Variant before = row->Value;
  // Read before Apply, so a callback that changes the flag cannot alter whether the old value is
  // put back.
  const bool object = PrivateProp;
  bool cancel = false;
  cProp* p = ValidaEdit(Row, Col, cancel);
  if (p == nullptr || cancel) return;
  Apply(*p);
  // Has to follow Apply, which reads the edited value from the setting. The callback must not
  // declare settings, as p points into props_.
  if (object) p->Value = before;
}

// The handlers capture this, so the object has to stay alive and in place for as long as the grid
// can raise events. Without a grid just the callbacks are kept.
void PropHandler::Wire(std::function<void(cProp&)> apply,
                       std::function<void(const std::string&)> describe) {
  apply_ = std::move(apply);
  describe_ = std::move(describe);
  if (grid_ == nullptr) return;
  platform::FlexGrid& g = *grid_;
  g.KeyDown = [this](int& KeyCode, int Shift) { Event_KeyDown(KeyCode, Shift); };
  g.BeforeUserResize = [this](int Row, int Col, bool& Cancel) {
    Event_BeforeUserResize(Row, Col, Cancel);
  };
  g.BeforeRowColChange = [this](int OldRow, int OldCol, int NewRow, int NewCol, bool& Cancel) {
    Event_BeforeRowColChange(OldRow, OldCol, NewRow, NewCol, Cancel);
  };
  g.DrawCell = [this](int Row, int Col, std::int32_t& Swatch) { Event_DrawCell(Row, Col, Swatch); };
  g.BeforeEdit = [this](int Row, int Col, bool& Cancel) {
    Event_BeforeEdit(Row, Col, Cancel);
    if (describe_) describe_(GetDescription(Row));
  };
  g.StartEdit = [this](int Row, int Col, bool& Cancel) {
    Event_StartEdit(Row, Col, Cancel);
    // A double click has already stepped the choice; its commit is made by the DblClick handler
    // below.
    if (Cancel) return;
    Commit(Row, Col);
  };
  g.AfterEdit = [this](int Row, int Col) { Commit(Row, Col); };
  g.DblClick = [this] {
    Event_DblClick();
    const std::string& list = grid_->ComboList();
    // Commits the choice that Event_DblClick stepped to. Rows with a button or plain text are left
    // out, since their edit is still open or ends in another event.
    if (!list.empty() && list != "..." && RowProp(grid_->Row()) != nullptr) Commit(grid_->Row(), kValueCol);
  };
  g.CellButtonClick = [this](int Row, int Col) {
    Event_CellButtonClick(Row, Col);
    Commit(Row, Col);
  };
  g.AfterCollapse = [this](int Row, int State) { Event_AfterCollapse(Row, State); };
}

}  // namespace mdv::workspace
