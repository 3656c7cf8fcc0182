#pragma once
// The flex grid as a headless model: a table of texts with fixed rows and columns,
// colours and bold per cell, column widths in twips, data per row, a choice list or a
// "..." button for the cell being edited, an outline of heading rows that collapse,
// and the grid's events. A view (the Qt table view, or a test) draws it and turns the
// user's actions into the User* calls.
//
// Rows and columns are numbered from 0; fixed rows come first (row 0 holds headings).
// An index out of range raises base::Error 9; a bad property value 380.
//
// Memory: a cell is 16 bytes (texts up to 14 bytes inside it, longer ones on the heap);
// formats live in a side table for the cells that have one. A million rows of 13
// columns take about 210 MB.
//
// Change notices. Views subscribe with Subscribe(); a cell change names that cell, a
// change of rows, columns, widths or the outline is a layout change. While Redraw is
// off nothing is sent; turning it back on sends one layout change.

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mdv::platform {

struct GridChange {
  enum Kind { kCells, kLayout, kCurrent } kind;
  int row1 = 0;
  int col1 = 0;
  int row2 = 0;
  int col2 = 0;
};

// The flex grid's own subscription: views receive what changed.
class GridListeners {
  struct Hub;

 public:
  class Connection {
   public:
    Connection() = default;
    Connection(std::weak_ptr<Hub> hub, int id) : hub_(std::move(hub)), id_(id) {}
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    ~Connection();
    void Disconnect();
    bool Connected() const { return !hub_.expired(); }

   private:
    std::weak_ptr<Hub> hub_;
    int id_ = 0;
  };
  GridListeners();
  Connection Connect(std::function<void(const GridChange&)> handler);
  void Notify(const GridChange& change) const;
  bool Empty() const { return hub_->handlers.empty(); }

 private:
  struct Hub {
    std::vector<std::pair<int, std::function<void(const GridChange&)>>> handlers;
    int next_id = 1;
  };
  std::shared_ptr<Hub> hub_;
};

// One cell's text in 16 bytes.
class GridText {
 public:
  GridText() { small_[kTag] = 0; }
  GridText(const GridText&) = delete;
  GridText& operator=(const GridText&) = delete;
  GridText(GridText&& other) noexcept;
  GridText& operator=(GridText&& other) noexcept;
  ~GridText() { Free(); }
  std::string_view View() const;
  void Assign(std::string_view text);

 private:
  static constexpr int kTag = 15;
  static constexpr unsigned char kHeap = 0xFF;
  bool OnHeap() const { return static_cast<unsigned char>(small_[kTag]) == kHeap; }
  void Free();
  struct Heap {
    char* data;
    std::uint32_t size;
  };
  union {
    char small_[16];
    Heap heap_;
  };
};
static_assert(sizeof(GridText) == 16);

class FlexGrid {
 public:
  FlexGrid();
  ~FlexGrid();
  FlexGrid(const FlexGrid&) = delete;
  FlexGrid& operator=(const FlexGrid&) = delete;

  // Size. New cells are empty; FixedRows and FixedCols stay below Rows and Cols
  // (380 otherwise). Rows and Cols below 0 raise 380.
  int Rows() const { return rows_; }
  void Rows(int rows);
  int Cols() const { return cols_; }
  void Cols(int cols);
  int FixedRows() const { return fixed_rows_; }
  void FixedRows(int n);
  int FixedCols() const { return fixed_cols_; }
  void FixedCols(int n);

  std::string_view TextMatrix(int row, int col) const;
  void TextMatrix(int row, int col, std::string_view text);
  // The current cell's text.
  std::string_view Text() const { return TextMatrix(row_, col_); }
  void Text(std::string_view text) { TextMatrix(row_, col_, text); }
  // Appends a row (or inserts it before `index`), its cells taken from `tabbed`
  // split at tabs (extra pieces dropped). 9 for an index outside 0..Rows.
  void AddItem(std::string_view tabbed, int index = -1);
  void RemoveItem(int row);
  // Empties every cell and format; the size stays.
  void Clear();

  // The current cell and the selection's other corner (RowSel, ColSel).
  int Row() const { return row_; }
  void Row(int row);
  int Col() const { return col_; }
  void Col(int col);
  int RowSel() const { return row_sel_; }
  void RowSel(int row);
  int ColSel() const { return col_sel_; }
  void ColSel(int col);
  // Makes `row` the first non-fixed row shown (views scroll there).
  int TopRow() const { return top_row_; }
  void TopRow(int row);

  // The current cell's rectangle in twips, from the grid's top left corner as shown:
  // the view's when one is made, else reckoned from the widths, the row height and
  // TopRow (a default width counts 960 twips, hidden rows and columns none).
  int CellLeft() const;
  int CellTop() const;
  int CellWidth() const;
  int CellHeight() const;
  // The view's answer for a cell: false when it cannot tell.
  using CellGeometry = std::function<bool(int row, int col, int& left, int& top, int& width,
                                          int& height)>;
  void CellGeometrySource(CellGeometry source) { geometry_ = std::move(source); }

  // The cell under the pointer at the last mouse event; -1 outside the cells.
  int MouseRow() const { return mouse_row_; }
  int MouseCol() const { return mouse_col_; }

  // Widths in twips; -1 the default width.
  int ColWidth(int col) const;
  void ColWidth(int col, int twips);
  bool ColHidden(int col) const;
  void ColHidden(int col, bool hidden);
  // Row heights are fixed: one height for every row, in twips.
  int RowHeight() const { return row_height_; }
  void RowHeight(int twips);  // 380 below 1

  // A number shown in a cell: its text, and `value` kept while the cell shows that
  // text, so a cell the user did not change gives back what it was filled with to the
  // bit (the text is the display's rounding). KeptNumber is empty once the text differs.
  void CellNumber(int row, int col, std::string_view text, double value);
  std::optional<double> KeptNumber(int row, int col) const;

  // Row data (a Long); HasRowData false until set.
  std::int32_t RowData(int row) const;
  bool HasRowData(int row) const;
  void RowData(int row, std::int32_t data);
  void ClearRowData(int row);
  bool RowHidden(int row) const;
  void RowHidden(int row, bool hidden);
  // How many rows are hidden, by RowHidden or by a collapsed heading.
  int HiddenRows() const { return hidden_rows_; }

  // Cell formats: colours 0x00BBGGRR, -1 for the grid's colours.
  std::int32_t CellBackColor(int row, int col) const;
  void CellBackColor(int row, int col, std::int32_t color);
  std::int32_t CellForeColor(int row, int col) const;
  void CellForeColor(int row, int col, std::int32_t color);
  bool CellFontBold(int row, int col) const;
  void CellFontBold(int row, int col, bool bold);
  std::int32_t BackColorFixed() const { return back_color_fixed_; }
  void BackColorFixed(std::int32_t color);

  // Outline: heading rows (IsSubtotal) with a level; collapsing a heading hides the
  // rows below it up to the next heading of the same or a lower level.
  bool IsSubtotal(int row) const;
  void IsSubtotal(int row, bool on);
  int RowOutlineLevel(int row) const;
  void RowOutlineLevel(int row, int level);  // 0..255; 380 outside
  // 0 expanded, 2 collapsed (380 otherwise); only heading rows collapse.
  int IsCollapsed(int row) const;
  void IsCollapsed(int row, int state);
  bool OutlineBar() const { return outline_bar_; }
  void OutlineBar(bool on);

  // Editing: 0 none, 1 by keyboard, 2 by keyboard and mouse.
  int Editable() const { return editable_; }
  void Editable(int mode);  // 380 outside 0..2
  // The choices of the cell about to be edited, set in BeforeEdit: "" none, "..." a
  // button (CellButtonClick), "a|b|c" a list; a leading "|" lets the user type too.
  const std::string& ComboList() const { return combo_list_; }
  void ComboList(std::string list);
  // Per column, used when BeforeEdit leaves ComboList empty.
  const std::string& ColComboList(int col) const;
  void ColComboList(int col, std::string list);
  // The list text the editor of (row, col) offers.
  std::string EditComboList() const;

  // Widens column `col` to its widest text (every row) plus `extra_twips`. Texts are
  // measured by the view's font once a view is made, else 105 twips a character.
  void AutoSize(int col, int extra_twips = 0);
  // The measure AutoSize uses (twips of a text); empty for the estimate.
  void TextMeasure(std::function<int(std::string_view)> measure) { measure_ = std::move(measure); }

  // The swatch a view paints at the left of a cell: the DrawCell handler sets Swatch to
  // a colour (0x00BBGGRR); -1 (the default, and any negative value) paints none.
  std::int32_t CellSwatch(int row, int col) const;

  // Rows whose texts are made when first needed, so a huge grid opens at once: rows
  // first..last are marked and `fill` writes a marked row's cells (through TextMatrix)
  // the first time any cell of that row is read or written. A row keeps its mark as it
  // moves (AddItem, RemoveItem); Clear drops every mark.
  using RowFill = std::function<void(FlexGrid& grid, int row)>;
  void FillRowsOnDemand(int first, int last, RowFill fill);
  bool RowPending(int row) const;

  // Off: changes are kept quiet; on: views redraw once.
  bool Redraw() const { return redraw_; }
  void Redraw(bool on);

  // Events (Cancel by reference: a handler sets it to refuse).
  std::function<void(int OldRow, int OldCol, int NewRow, int NewCol, bool& Cancel)> BeforeRowColChange;
  std::function<void()> AfterRowColChange;
  std::function<void(int Row, int Col, bool& Cancel)> BeforeEdit;
  std::function<void(int Row, int Col, bool& Cancel)> StartEdit;
  std::function<void(int Row, int Col, bool& Cancel)> ValidateEdit;
  std::function<void(int Row, int Col)> AfterEdit;
  std::function<void(int Row, int Col)> CellButtonClick;
  std::function<void(int Row, int Col, bool& Cancel)> BeforeUserResize;
  std::function<void(int Row, int State)> AfterCollapse;
  std::function<void(int& KeyCode, int Shift)> KeyDown;
  std::function<void()> Click;
  std::function<void()> DblClick;
  // Button 1 left, 2 right, 4 middle; Shift 1 shift, 2 ctrl, 4 alt; X, Y in twips.
  std::function<void(int Button, int Shift, float X, float Y)> MouseDown;
  std::function<void(int Button, int Shift, float X, float Y)> MouseUp;
  // Asked for each cell a view paints; see CellSwatch.
  std::function<void(int Row, int Col, std::int32_t& Swatch)> DrawCell;

  // User actions from the view.
  // Moves the current cell; BeforeRowColChange may refuse; false when refused.
  bool UserMoveTo(int row, int col);
  // The user starts editing (row, col): BeforeEdit then StartEdit; false when either
  // refused or the grid is not editable. The current cell moves there first.
  bool UserBeginEdit(int row, int col);
  // The user's edited text: into the cell unless ValidateEdit refuses, then AfterEdit.
  void UserEndEdit(int row, int col, std::string_view text);
  void UserCellButtonClick(int row, int col);
  // A key on the grid; false when a handler consumed it (KeyCode set to 0).
  bool UserKeyDown(int key_code, int shift);
  void UserClick();
  void UserDblClick();
  // A resize of a column by dragging: BeforeUserResize may refuse.
  bool UserResizeColumn(int col, int twips);
  // The outline button of a heading row.
  void UserToggleCollapsed(int row);
  // Mouse buttons over the grid, with the cell under the pointer (-1 outside).
  void UserMouseDown(int button, int shift, float x, float y, int row, int col);
  void UserMouseUp(int button, int shift, float x, float y, int row, int col);

  GridListeners::Connection Subscribe(std::function<void(const GridChange&)> handler) {
    return listeners_.Connect(std::move(handler));
  }

  // Bytes held by cells, row records and formats (the benchmark reports it).
  std::size_t MemoryBytes() const;

 private:
  struct RowInfo {
    std::int32_t data = 0;
    std::uint8_t level = 0;
    std::uint8_t flags = 0;  // kHasData, kHidden, kSubtotal, kCollapsed
  };
  struct Format {
    std::int32_t back = -1;
    std::int32_t fore = -1;
    bool bold = false;
  };
  static constexpr std::uint8_t kHasData = 1, kHidden = 2, kSubtotal = 4, kCollapsed = 8,
                                kHiddenByOutline = 16, kPending = 32;

  void CheckCell(int row, int col) const;
  // Makes a pending row's texts (quietly: views are reading them already).
  void FillPending(int row) const;
  void CheckRow(int row) const;
  void CheckCol(int col) const;
  std::size_t Index(int row, int col) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
           static_cast<std::size_t>(col);
  }
  std::uint64_t Key(int row, int col) const {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 32) |
           static_cast<std::uint32_t>(col);
  }
  Format* FindFormat(int row, int col);
  const Format* FindFormat(int row, int col) const;
  void Resize(int rows, int cols);
  void ApplyOutline();
  void SendCell(int row, int col);
  void SendLayout();
  void SendCurrent();

  int rows_ = 0;
  int cols_ = 0;
  int hidden_rows_ = 0;
  int fixed_rows_ = 0;
  int fixed_cols_ = 0;
  std::vector<GridText> cells_;
  std::vector<RowInfo> row_info_;
  std::vector<int> col_width_;
  std::vector<bool> col_hidden_;
  std::vector<std::string> col_combo_;
  std::unordered_map<std::uint64_t, Format> formats_;
  struct Kept {
    double value;
    std::string text;
  };
  std::unordered_map<std::uint64_t, Kept> kept_;
  int row_ = 0;
  int col_ = 0;
  int row_sel_ = 0;
  int col_sel_ = 0;
  int top_row_ = 0;
  int row_height_ = 255;
  std::int32_t back_color_fixed_ = 0xC0C0C0;
  bool outline_bar_ = false;
  int editable_ = 0;
  std::string combo_list_;
  bool redraw_ = true;
  std::function<int(std::string_view)> measure_;
  RowFill fill_;
  bool filling_ = false;
  CellGeometry geometry_;
  int mouse_row_ = -1;
  int mouse_col_ = -1;
  void CellRect(int& left, int& top, int& width, int& height) const;
  GridListeners listeners_;
};

}  // namespace mdv::platform
