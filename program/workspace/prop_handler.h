#pragma once
// The property grid engine: every declared setting and object property (cProp), one
// group of them listed in the side panel's grid, an editor per kind, validation of
// what the user typed or chose, and the values' round trip through the settings store.
//
// Values keep the type their source gives them: a whole number read from the store or
// typed into the grid is a Double, a colour chosen or typed a Long, as the panel held
// them; the project file records each value with its own type.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/variant.h"

namespace mdv::platform {
class FlexGrid;
}

namespace mdv::workspace {

// Editor kinds.
enum PropType : int {
  kPropColor = 1,
  kPropYesNo = 2,
  kPropFont = 3,
  kPropText = 5,
  kPropList = 6,
  kPropFile = 7
};

class cProp {
 public:
  std::string
      Group;  // "app" or an object page: "pnt", "lin", "pol", "bmp", "dxf", "txt", "eff", "tri"
  std::int32_t CatId = 0;  // string-table number of the category
  std::string cat;         // the category's text as shown
  std::string key;
  std::string dex;     // caption; the key when declared empty
  std::string ExtDex;  // description under the grid
  base::Variant Value;
  int ptype = kPropText;
  int DataType = 5;  // 2 Integer, 3 Long, 4 Single, 5 Double, 8 String, 11 Boolean
  bool IsPrivate = false;
  bool Visible = true;
  std::vector<std::string> items;  // list choices, "0 - ..." first

  void AddComboValue(std::string text) { items.push_back(std::move(text)); }
  // Choice `index` (1-based); "" outside.
  std::string GetComboValue(std::int32_t index) const;
  std::int32_t ListCount() const { return static_cast<std::int32_t>(items.size()); }
};

// The settings-store section that holds a category's values. Fixed names, so that a
// change of language finds the values again: the drawing extents' category is
// "Proprietà disegno" (where New reads them), any other its number.
std::string SettingsSection(std::int32_t cat_id);

inline constexpr const char* kGridStateSection = "Grid State";

// The colour window a colour cell's button opens, its top right corner at (right, top)
// in screen twips: the chosen colour, or -1 when none was chosen. The program installs
// its palette window; without one the host's colour dialog answers.
using ColourPicker = std::function<std::int32_t(float right, float top)>;
void SetColourPicker(ColourPicker picker);
// Where a grid's top left corner lies on the screen, in twips; false when unknown. The
// view that shows the grid installs it.
using GridScreenOrigin = std::function<bool(const platform::FlexGrid& grid, int& left, int& top)>;
void SetGridScreenOrigin(GridScreenOrigin origin);

// A number as the settings store keeps it, 15 significant digits: the number rows keep
// what they take so, and a line's width read from a project is one of them.
double AsStored(double v);

class PropHandler {
 public:
  struct PanelRow {
    std::size_t prop = 0;  // index into Props()
    base::Variant display;
  };

  explicit PropHandler(platform::FlexGrid* grid = nullptr);
  ~PropHandler();
  PropHandler(const PropHandler&) = delete;
  PropHandler& operator=(const PropHandler&) = delete;

  // Declares a property; its value is the stored one, `Value` by default, converted by
  // DataType. Error 457 for a key already declared.
  void Additem(const std::string& Group, std::int32_t cat_id, const std::string& cat,
               const std::string& key, int DataType, const base::Variant& Value, int ptype,
               const std::string& dex, bool IsPrivate, const std::string& ExtDex, bool Visible);
  void AddComboItem(std::string text);

  // Keys compared without regard to case; Error 5 for an undeclared key.
  const base::Variant& Value(std::string_view key) const;
  void Value(std::string_view key, base::Variant value);
  bool Declared(std::string_view key) const;
  // Whether `value` is one the setting `key` can hold: a listed choice's number, a
  // yes/no, a finite number, any text. For values read from a file, which may hold
  // anything.
  // Only a value of its type (OfItsType) is one.
  bool Acceptable(std::string_view key, const base::Variant& value) const;
  // Whether `value` is of a type the setting holds, and so a save writes: Integer, Long,
  // Single or Double for a number, a text for a text, a yes/no for a yes/no.
  bool OfItsType(std::string_view key, const base::Variant& value) const;
  // The value of `key` when Acceptable, else `default_text` read as the store's texts
  // are (for a value read before the list's choices were added).
  void KeepAcceptable(std::string_view key, const std::string& default_text);
  cProp& Prop(std::string_view key);
  const std::vector<cProp>& Props() const { return props_; }

  // The listed rows, 1-based.
  std::int32_t nProps() const { return static_cast<std::int32_t>(rows_.size()); }
  std::string key(std::int32_t i) const;
  const PanelRow& Row(std::int32_t i) const;

  void InitList(const std::string& Group, bool LoadDefault);
  void Draw();
  // Lists "app" without reading the store and draws.
  void Refresh();
  void UpdateProp(std::int32_t i, const base::Variant& value);
  void SaveSettings(std::string_view key);
  // Whether the settings store holds a value of `key`: the user set it at some time.
  bool Stored(std::string_view key);

  // Takes the cell's text into the row's property; nullptr (Cancel true when the value
  // did not change) when nothing changed.
  cProp* ValidaEdit(int Row, int Col, bool& Cancel);
  int GetRowType(int Row) const;
  std::string GetDescription(int Row) const;
  bool ComboNext(int Row, int Col);

  static std::string FormatColor(std::int32_t color);
  static std::int32_t TranslateColor(std::string_view text);
  // A yes/no text: "Vero", "True" and the language's word for yes (exact case) are True.
  static bool YesNo(std::string_view text);
  // The words a yes/no row shows and offers, in the interface's language.
  static std::string YesText();
  static std::string NoText();

  // Grid events.
  void Event_BeforeRowColChange(int OldRow, int OldCol, int NewRow, int NewCol, bool& Cancel);
  void Event_BeforeUserResize(int Row, int Col, bool& Cancel);
  void Event_DblClick();
  void Event_DrawCell(int Row, int Col, std::int32_t& Swatch);
  void Event_BeforeEdit(int Row, int Col, bool& Cancel);
  void Event_StartEdit(int Row, int Col, bool& Cancel);
  void Event_KeyDown(int& KeyCode, int Shift);
  void Event_CellButtonClick(int Row, int Col);
  void Event_AfterCollapse(int Row, int State);

  // Connects the grid's events to the handlers above and to the window's reaction to a
  // validated property (`apply`) and description label (`describe`).
  void Wire(std::function<void(cProp&)> apply, std::function<void(const std::string&)> describe);
  const std::function<void(const std::string&)>& Describer() const { return describe_; }

  platform::FlexGrid* Flex1() const { return grid_; }
  const std::string& ActiveGroup() const { return active_group_; }
  bool PrivateProp = false;
  bool DontSave = false;
  int DrawMode = 0;  // 0 grouped by category, 1 flat

 private:
  std::size_t Find(std::string_view key) const;  // npos when undeclared
  cProp* RowProp(int Row);
  const cProp* RowProp(int Row) const;
  std::string DisplayText(const PanelRow& row, const cProp& p) const;
  void Apply(cProp& p);
  // A validated edit of the row applied (ValidaEdit, then the window's reaction).
  void Commit(int Row, int Col);

  platform::FlexGrid* grid_;
  std::vector<cProp> props_;
  std::unordered_map<std::string, std::size_t> index_;  // folded key -> props_
  std::vector<PanelRow> rows_;
  std::string active_group_;
  bool dbl_click_ = false;
  std::function<void(cProp&)> apply_;
  std::function<void(const std::string&)> describe_;
};

}  // namespace mdv::workspace
