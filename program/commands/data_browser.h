#pragma once
// The data browser: the project as a tree (terrain models with their points and
// triangles, section models, constraint and line objects, texts and pictures) and, for
// the chosen node, an editable grid written back when the user applies it. Each grid
// prints and exports as ";"-separated text. The window is not modal.
//
// Rows of the points grid remember the point they show (RowData), so an apply keeps
// every property the grid does not show and the exact coordinates of cells left as
// shown. A big model's rows get their texts only when first read.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/flex_grid.h"
#include "platform/forms.h"

namespace mdv::drawing_window {
class GrafWindow;
}
namespace mdv::terrain {
class PointList;
}
namespace mdv::workspace {
class Mesh;
}

namespace mdv::commands {

class frmPalette;

// Five spaces, "&H", eight hexadecimal digits and "&".
std::string FormatColor(std::int32_t clr);
// A colour cell back as a number ("&H" hexadecimal or a plain number); a negative value
// keeps only its low byte as a system colour (&H80000000 plus the index).
std::int32_t ReadColor(std::string_view text);
// The model number of a tree key's first part ("D07", "X123"): every digit after the
// letter; -1 when there is none.
int KeyNumber(std::string_view first_part);
// A section point's name as the grid shows it back: one trailing "-b" removed.
std::string SectionPointName(std::string_view cell);

// Points grid columns.
enum PointColumn : int {
  kPcRow = 0, kPcName, kPcX, kPcY, kPcZ, kPcType, kPcDex, kPcColor, kPcSymbol,
  kPcSymbolScale, kPcExcluded, kPcLayer, kPcSymbolLayer, kPointColumns
};

// The texts of the point types 0 to 3, in the current language.
using TypeNames = std::array<std::string, 4>;
TypeNames PointTypeNames();
// The texts of point `index` as the points grid shows them in `row`.
void PointRowTexts(const terrain::PointList& pt, std::int32_t index, int row, const TypeNames& types,
                   std::vector<std::string>& cells);
// Fills the points grid for a list: headings, one row per point, the texts made as rows
// are first read. Rows remember their point.
void FillPointsGrid(platform::FlexGrid& grid, const std::shared_ptr<terrain::PointList>& pt);
// The message that refuses an apply (empty type or layer cells), "" when none.
std::string CheckPointsGrid(platform::FlexGrid& grid, const terrain::PointList& old);
// The list the points grid describes, built row by row; `old` is the list the rows'
// remembered points index.
std::shared_ptr<terrain::PointList> PointsFromGrid(platform::FlexGrid& grid,
                                                   const terrain::PointList& old);

class frmGrid : public platform::Form {
 public:
  explicit frmGrid(drawing_window::GrafWindow& graf);
  const drawing_window::GrafWindow* Window() const { return &graf_; }
  ~frmGrid() override;

  platform::TreeView TV{*this, "TV"};
  platform::Label Label2_panel{*this, "Label2_panel"};
  platform::CheckBox Check1{*this, "Check1"};
  platform::CommandButton Command11{*this, "Command11"};
  platform::CommandButton Command10{*this, "Command10"};
  platform::CommandButton Command9{*this, "Command9"};
  platform::Frame Panel0{*this, "Panel", 0};
  platform::Frame Panel1{*this, "Panel", 1};
  platform::Frame Panel2{*this, "Panel", 2};
  platform::Frame Panel3{*this, "Panel", 3};
  platform::Frame Panel4{*this, "Panel", 4};
  platform::Frame Panel5{*this, "Panel", 5};
  platform::Frame Panel6{*this, "Panel", 6};
  platform::Label Label1_0{*this, "Label1", 0};
  platform::Label Label1_1{*this, "Label1", 1};
  platform::Label Label1_2{*this, "Label1", 2};
  platform::Label Label1_3{*this, "Label1", 3};
  platform::Label Label1_4{*this, "Label1", 4};
  platform::Label Label1_5{*this, "Label1", 5};
  platform::Label Label1_6{*this, "Label1", 6};
  platform::Label Label3{*this, "Label3"};
  platform::TextBox Text1{*this, "Text1"};
  platform::CommandButton Command1{*this, "Command1"};
  platform::CommandButton Command2{*this, "Command2"};
  platform::CommandButton Command3{*this, "Command3"};
  platform::CommandButton Command5{*this, "Command5"};
  platform::CommandButton Command6{*this, "Command6"};
  platform::CommandButton Command7{*this, "Command7"};

  platform::FlexGrid Flex;     // points
  platform::FlexGrid FlexT;    // triangles
  platform::FlexGrid FlexLvL;  // contours: headings only
  platform::FlexGrid FlexS;    // section header
  platform::FlexGrid FlexC;    // section points
  platform::FlexGrid FlexL;    // line vertices

  platform::Frame& Panel(int i);
  // The grid of a panel (null for 0); it fills the panel below GridTop twips.
  platform::FlexGrid* PanelGrid(int i);
  float GridTop = 480;
  float TreeTop = 760;

  // The project's models: a new tree with "root" and "Sec".
  void LoadObject(std::vector<std::shared_ptr<workspace::Mesh>>& meshes);
  // The window's drawing objects: "rCon" and "rObj".
  void LoadObjects();

  void TV_NodeClick(int node);
  // The visible panel, 0 when none.
  int ShownPanel() const;
  bool PointsChanged() const { return changed_; }

  // Points grid actions (context menu, keys).
  void InsertAtEnd();
  void InsertAtCurrent();
  void InsertRows();
  void DeleteRows();
  void CopyRows();
  void CutRows();
  void PasteRows();

  // Applies: points, triangles, section header, section points, line. False when refused.
  bool Command2_Click();
  void Command3_Click();
  void Command5_Click();
  void Command6_Click();
  void Command7_Click();
  void Command9_Click();
  void Command10_Click();
  void Command11_Click();

 protected:
  void Form_Load() override;
  void Form_Resize() override;
  void Form_Unload(int& Cancel) override;

 private:
  // Offers unsaved point edits: false when the user cancelled.
  bool OfferUnsaved();
  void HidePanels();
  void ShowPanel(int i);
  void Renumber(int row);
  void MarkChanged(int row, int col);
  void ClearMarks(platform::FlexGrid& grid);
  void DefaultRow(int row);
  void SetupGrids();
  void LoadHeadSez(int model);
  std::shared_ptr<workspace::Mesh> Model(int number) const;
  std::shared_ptr<terrain::PointList> ObjectList(int number) const;
  void PointsBeforeEdit(int row, int col, bool& cancel);
  void ColorButton(platform::FlexGrid& grid, int row, int col);

  drawing_window::GrafWindow& graf_;
  std::vector<std::shared_ptr<workspace::Mesh>>* meshes_ = nullptr;
  int shown_ = 0;       // the model or object shown, 0 before any
  bool loading_ = false;
  bool changed_ = false;
  std::unique_ptr<frmPalette> palette_;
};

// The command: loads the window with the project's models and objects and shows it.
void OpenDataBrowser(drawing_window::GrafWindow& Graf);
// The browser open now, if any (tests and the view's road).
frmGrid* OpenBrowser();

}  // namespace mdv::commands
