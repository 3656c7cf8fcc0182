/*
 * Holds the contents and state of a grid in memory and tells connected views what changed. Cell
 * texts lie row by row in one array, with a small record per row beside them; formats and exact
 * numbers sit in sparse maps keyed by row and column and must be moved along when rows are.
 * Setters check their indexes, change the state and then send a cell, layout or current-cell
 * notice, which Redraw can hold back. The User methods are the view's way in: they run the
 * program's event handlers around the same setters. Rows may also be marked pending, and their
 * texts are then produced at first access.
 */
#include "platform/flex_grid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/error.h"
#include "platform/host_objects.h"

namespace mdv::platform {

namespace {

[[noreturn]] void Subscript() { throw base::Error(base::kErrSubscript); }

// Per-cell records keyed by (row << 32 | col) follow their rows: `by` +1 for a row
// inserted at `row` (that row and those below move down), -1 for `row` removed.
template <class Map>
void ShiftRows(Map& cells, int row, int by) {
  // Builds a new map rather than changing keys in place, because a shifted key can equal that of a
  // neighbour not yet moved. With an insertion at row 3, key (3, 2) becomes (4, 2) while (2, 2)
  // stays; with row 3 removed, its own records are dropped and (4, 2) becomes (3, 2).
  if (cells.empty()) return;
  Map moved;
  for (auto& [key, record] : cells) {
    const int r = static_cast<int>(key >> 32);
    if (by < 0 && r == row) continue;
    const bool shifts = by > 0 ? r >= row : r > row;
    const std::uint64_t col = key & 0xFFFFFFFFu;
    moved.emplace((static_cast<std::uint64_t>(static_cast<std::uint32_t>(shifts ? r + by : r)) << 32) | col,
                  std::move(record));
  }
  cells = std::move(moved);
}

void CheckValue(bool ok) {
  if (!ok) throw base::Error(kErrInvalidPropertyValue);
}

}  // namespace

// --- GridListeners ------------------------------------------------------------------

GridListeners::GridListeners() : hub_(std::make_shared<Hub>()) {}

// The handler stays registered as long as the returned Connection lives, so the caller must store
// it; dropping it disconnects at once. Ids are never reused by a hub, which lets Notify and
// Disconnect recognise a handler by its number.
GridListeners::Connection GridListeners::Connect(std::function<void(const GridChange&)> handler) {
  const int id = hub_->next_id++;
  hub_->handlers.emplace_back(id, std::move(handler));
  return Connection(hub_, id);
}

// The local shared pointer keeps the hub alive even if a handler destroys the GridListeners
// object. Iterating over a copy lets handlers connect and disconnect freely; one connected during
// a notice first hears the next one.
void GridListeners::Notify(const GridChange& change) const {
  if (hub_->handlers.empty()) return;
  // As Changed::Notify: a copy, skipping handlers disconnected on the way.
  const std::shared_ptr<Hub> hub = hub_;
  const auto handlers = hub->handlers;
  for (std::size_t i = 0; i < handlers.size(); ++i) {
    const int id = handlers[i].first;
    // The first handler needs no check, as nothing has run yet that could have disconnected it.
    if (i > 0 && std::none_of(hub->handlers.begin(), hub->handlers.end(),
                              [id](const auto& h) { return h.first == id; })) {
      continue;
    }
    handlers[i].second(change);
  }
}

GridListeners::Connection::Connection(Connection&& other) noexcept
    : hub_(std::move(other.hub_)), id_(other.id_) {
  other.hub_.reset();
}

// The old registration must go first; overwriting hub_ and id_ alone would leave that handler
// connected with nothing left to remove it.
GridListeners::Connection& GridListeners::Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    Disconnect();
    hub_ = std::move(other.hub_);
    id_ = other.id_;
    other.hub_.reset();
  }
  return *this;
}

GridListeners::Connection::~Connection() { Disconnect(); }

// The hub is held weakly, so a Connection may outlive the listeners it came from: lock() then
// gives null and there is nothing to remove. A second call is harmless for the same reason, as
// hub_ is reset at the end.
void GridListeners::Connection::Disconnect() {
  if (auto hub = hub_.lock()) {
    auto& h = hub->handlers;
    h.erase(std::remove_if(h.begin(), h.end(), [this](const auto& p) { return p.first == id_; }),
            h.end());
  }
  hub_.reset();
}

// --- GridText -----------------------------------------------------------------------

GridText::GridText(GridText&& other) noexcept {
  // The raw bytes carry either the short text or the heap pointer with its size. Setting the
  // source's tag to 0 turns it into an empty short text, so the buffer keeps a single owner and is
  // freed once.
  std::memcpy(small_, other.small_, sizeof small_);
  other.small_[kTag] = 0;
}

GridText& GridText::operator=(GridText&& other) noexcept {
  if (this != &other) {
    Free();
    std::memcpy(small_, other.small_, sizeof small_);
    other.small_[kTag] = 0;
  }
  return *this;
}

void GridText::Free() {
  if (OnHeap()) std::free(heap_.data);
  small_[kTag] = 0;
}

std::string_view GridText::View() const {
  if (OnHeap()) return {heap_.data, heap_.size};
  return {small_, static_cast<std::size_t>(static_cast<unsigned char>(small_[kTag]))};
}

// Texts shorter than kTag bytes are stored inside the object, with their length in the tag byte;
// longer ones go to a malloc buffer and the tag becomes kHeap. Lengths are in bytes, not
// characters.
void GridText::Assign(std::string_view text) {
  if (text.size() < kTag) {
    Free();
    // An empty view may carry a null pointer, which memcpy must not get.
    if (!text.empty()) std::memcpy(small_, text.data(), text.size());
    small_[kTag] = static_cast<char>(text.size());
    return;
  }
  // The new buffer is filled before the old one is freed, so a failed allocation leaves the old
  // text intact, and a view of this cell's own heap text can still be read.
  char* data = static_cast<char*>(std::malloc(text.size()));
  if (data == nullptr) throw std::bad_alloc();
  std::memcpy(data, text.data(), text.size());
  Free();
  heap_.data = data;
  heap_.size = static_cast<std::uint32_t>(text.size());
  small_[kTag] = static_cast<char>(kHeap);
}

// --- FlexGrid: size and cells -------------------------------------------------------

FlexGrid::FlexGrid() = default;
FlexGrid::~FlexGrid() = default;

void FlexGrid::CheckCell(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) Subscript();
}
void FlexGrid::CheckRow(int row) const {
  if (row < 0 || row >= rows_) Subscript();
}
void FlexGrid::CheckCol(int col) const {
  if (col < 0 || col >= cols_) Subscript();
}

// Changes the size while keeping the cells that fit both sizes, then brings everything that
// depends on the size back into range. The sizes must not be negative, which the callers ensure.
void FlexGrid::Resize(int rows, int cols) {
  if (cols != cols_) {
    // A new column count changes where every row starts, so the cells are moved into a fresh
    // array: going from 3 to 4 columns, cell (1, 2) moves from 1*3+2 = 5 to 1*4+2 = 6. Index still
    // works with the old count here, which is why cols_ is assigned further down.
    std::vector<GridText> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    const int keep_rows = std::min(rows, rows_);
    const int keep_cols = std::min(cols, cols_);
    for (int r = 0; r < keep_rows; ++r) {
      for (int c = 0; c < keep_cols; ++c) {
        cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)] =
            std::move(cells_[Index(r, c)]);
      }
    }
    cells_ = std::move(cells);
    col_width_.resize(static_cast<std::size_t>(cols), -1);
    col_hidden_.resize(static_cast<std::size_t>(cols), false);
    col_combo_.resize(static_cast<std::size_t>(cols));
  } else {
    // With the column count unchanged, existing cells keep their positions and rows are simply
    // added or cut at the end.
    cells_.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  }
  row_info_.resize(static_cast<std::size_t>(rows));
  const auto outside = [rows, cols](const auto& f) {
    return static_cast<int>(f.first >> 32) >= rows || static_cast<int>(f.first & 0xFFFFFFFFu) >= cols;
  };
  std::erase_if(formats_, outside);
  std::erase_if(kept_, outside);
  rows_ = rows;
  cols_ = cols;
  fixed_rows_ = std::min(fixed_rows_, rows_);
  fixed_cols_ = std::min(fixed_cols_, cols_);
  // An empty grid leaves these at 0, which is then not a valid row or column. The inner max keeps
  // the upper bound from falling to -1, below the lower one, which std::clamp does not allow.
  row_ = std::clamp(row_, 0, std::max(0, rows_ - 1));
  col_ = std::clamp(col_, 0, std::max(0, cols_ - 1));
  row_sel_ = std::clamp(row_sel_, 0, std::max(0, rows_ - 1));
  col_sel_ = std::clamp(col_sel_, 0, std::max(0, cols_ - 1));
  top_row_ = std::clamp(top_row_, 0, std::max(0, rows_ - 1));
  // Must come after rows_ and fixed_rows_ are updated, since both steer the pass and hidden_rows_
  // is counted anew from them.
  ApplyOutline();
  SendLayout();
}

void FlexGrid::Rows(int rows) {
  CheckValue(rows >= 0);
  if (rows != rows_) Resize(rows, cols_);
}

void FlexGrid::Cols(int cols) {
  CheckValue(cols >= 0);
  if (cols != cols_) Resize(rows_, cols);
}

void FlexGrid::FixedRows(int n) {
  CheckValue(n >= 0 && n <= rows_);
  fixed_rows_ = n;
  SendLayout();
}

void FlexGrid::FixedCols(int n) {
  CheckValue(n >= 0 && n <= cols_);
  fixed_cols_ = n;
  SendLayout();
}

// Reading a pending row fills it first. The view points into the grid's own storage, so it is
// valid only until the cell is changed or the cells move, as when rows or columns are added; copy
// it to keep it.
std::string_view FlexGrid::TextMatrix(int row, int col) const {
  CheckCell(row, col);
  FillPending(row);
  return cells_[Index(row, col)].View();
}

void FlexGrid::TextMatrix(int row, int col, std::string_view text) {
  CheckCell(row, col);
  // A pending row is filled before the write, otherwise the later fill could overwrite the new
  // text.
  FillPending(row);
  cells_[Index(row, col)].Assign(text);
  SendCell(row, col);
}

// Index -1 appends, and rows_ is accepted as well for the same effect. Tabs split the text into
// columns: in a grid of 2 columns "a\tb\tc" fills a and b and drops c, while in one of 4 columns
// the last cell is blank.
void FlexGrid::AddItem(std::string_view tabbed, int index) {
  if (index == -1) index = rows_;
  if (index < 0 || index > rows_) Subscript();
  const bool quiet = !redraw_;
  redraw_ = false;  // one layout notice for the whole insertion
  Resize(rows_ + 1, cols_);
  // Move the rows from `index` down by one, formats too.
  for (int r = rows_ - 1; r > index; --r) {
    for (int c = 0; c < cols_; ++c) cells_[Index(r, c)] = std::move(cells_[Index(r - 1, c)]);
    row_info_[static_cast<std::size_t>(r)] = row_info_[static_cast<std::size_t>(r - 1)];
  }
  // The row that stood here was copied down, so without this reset the new row would share its
  // data, outline level and flags, including a pending fill.
  row_info_[static_cast<std::size_t>(index)] = RowInfo{};
  ShiftRows(formats_, index, +1);
  ShiftRows(kept_, index, +1);
  int c = 0;
  std::size_t start = 0;
  while (c < cols_) {
    const std::size_t tab = tabbed.find('\t', start);
    cells_[Index(index, c)].Assign(tabbed.substr(start, tab == std::string_view::npos ? tab : tab - start));
    ++c;
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  for (; c < cols_; ++c) cells_[Index(index, c)].Assign({});
  // Restores the caller's setting before the notice, as SendLayout is silent while redraw is off.
  // The outline is worked out again because the run inside Resize saw the rows before they were
  // moved.
  redraw_ = !quiet;
  ApplyOutline();
  SendLayout();
}

void FlexGrid::RemoveItem(int row) {
  CheckRow(row);
  for (int r = row; r + 1 < rows_; ++r) {
    for (int c = 0; c < cols_; ++c) cells_[Index(r, c)] = std::move(cells_[Index(r + 1, c)]);
    row_info_[static_cast<std::size_t>(r)] = row_info_[static_cast<std::size_t>(r + 1)];
  }
  // The records move up before Resize, which erases those beyond the new size; the other way
  // round, the last row's formats and numbers would be lost.
  ShiftRows(formats_, row, -1);
  ShiftRows(kept_, row, -1);
  for (int c = 0; c < cols_; ++c) cells_[Index(rows_ - 1, c)].Assign({});
  Resize(rows_ - 1, cols_);
}

// Empties texts, formats and kept numbers but leaves the size, row data, hiding and outline as
// they are. Pending flags are dropped too, or a later read would fill the rows again.
void FlexGrid::Clear() {
  for (GridText& t : cells_) t.Assign({});
  for (RowInfo& info : row_info_) info.flags &= static_cast<std::uint8_t>(~kPending);
  formats_.clear();
  kept_.clear();
  SendLayout();
}

// Stores the exact value beside the text shown for it. TextMatrix goes first, so a bad index
// throws before a record is made.
void FlexGrid::CellNumber(int row, int col, std::string_view text, double value) {
  TextMatrix(row, col, text);
  kept_[Key(row, col)] = Kept{value, std::string(text)};
}

// The number counts only while the cell still shows the text it was stored with. After CellNumber
// with "1.23" and 1.2345, this gives 1.2345; once the text is changed to "1.24", it gives nothing,
// so text setters need not touch kept_.
std::optional<double> FlexGrid::KeptNumber(int row, int col) const {
  CheckCell(row, col);
  const auto it = kept_.find(Key(row, col));
  if (it == kept_.end() || TextMatrix(row, col) != it->second.text) return std::nullopt;
  return it->second.value;
}

// --- Current cell -------------------------------------------------------------------

void FlexGrid::Row(int row) {
  // Moving the current row also collapses the row selection onto it, so a range is made by setting
  // Row first and RowSel afterwards. Unlike UserMoveTo, this raises no row or column events.
  CheckRow(row);
  row_ = row;
  row_sel_ = row;
  SendCurrent();
}

void FlexGrid::Col(int col) {
  CheckCol(col);
  col_ = col;
  col_sel_ = col;
  SendCurrent();
}

void FlexGrid::RowSel(int row) {
  CheckRow(row);
  row_sel_ = row;
  SendCurrent();
}

void FlexGrid::ColSel(int col) {
  CheckCol(col);
  col_sel_ = col;
  SendCurrent();
}

void FlexGrid::TopRow(int row) {
  CheckRow(row);
  top_row_ = row;
  SendCurrent();
}

// --- Columns and rows ---------------------------------------------------------------

int FlexGrid::ColWidth(int col) const {
  CheckCol(col);
  return col_width_[static_cast<std::size_t>(col)];
}

// A width of -1 means the default width, while 0 is a real width of nothing.
void FlexGrid::ColWidth(int col, int twips) {
  CheckCol(col);
  CheckValue(twips >= -1);
  col_width_[static_cast<std::size_t>(col)] = twips;
  SendLayout();
}

bool FlexGrid::ColHidden(int col) const {
  CheckCol(col);
  return col_hidden_[static_cast<std::size_t>(col)];
}

void FlexGrid::ColHidden(int col, bool hidden) {
  CheckCol(col);
  col_hidden_[static_cast<std::size_t>(col)] = hidden;
  SendLayout();
}

void FlexGrid::RowHeight(int twips) {
  CheckValue(twips >= 1);
  row_height_ = twips;
  SendLayout();
}

std::int32_t FlexGrid::RowData(int row) const {
  CheckRow(row);
  return row_info_[static_cast<std::size_t>(row)].data;
}

// Tells a row whose data was set to 0 from one that never had any, which RowData alone cannot.
bool FlexGrid::HasRowData(int row) const {
  CheckRow(row);
  return (row_info_[static_cast<std::size_t>(row)].flags & kHasData) != 0;
}

void FlexGrid::RowData(int row, std::int32_t data) {
  CheckRow(row);
  RowInfo& info = row_info_[static_cast<std::size_t>(row)];
  info.data = data;
  info.flags |= kHasData;
}

void FlexGrid::ClearRowData(int row) {
  CheckRow(row);
  RowInfo& info = row_info_[static_cast<std::size_t>(row)];
  info.data = 0;
  info.flags &= static_cast<std::uint8_t>(~kHasData);
}

bool FlexGrid::RowHidden(int row) const {
  CheckRow(row);
  return (row_info_[static_cast<std::size_t>(row)].flags & (kHidden | kHiddenByOutline)) != 0;
}

// The program's own hiding and hiding by the outline are separate flags, and a row shows only when
// both are off. The count changes by the difference in the combined state: hiding a row already
// hidden by the outline adds 0.
void FlexGrid::RowHidden(int row, bool hidden) {
  CheckRow(row);
  RowInfo& info = row_info_[static_cast<std::size_t>(row)];
  const bool was = (info.flags & (kHidden | kHiddenByOutline)) != 0;
  info.flags = hidden ? (info.flags | kHidden) : (info.flags & static_cast<std::uint8_t>(~kHidden));
  hidden_rows_ += static_cast<int>((info.flags & (kHidden | kHiddenByOutline)) != 0) - static_cast<int>(was);
  SendLayout();
}

// --- Formats ------------------------------------------------------------------------

FlexGrid::Format* FlexGrid::FindFormat(int row, int col) {
  auto it = formats_.find(Key(row, col));
  return it == formats_.end() ? nullptr : &it->second;
}

const FlexGrid::Format* FlexGrid::FindFormat(int row, int col) const {
  auto it = formats_.find(Key(row, col));
  return it == formats_.end() ? nullptr : &it->second;
}

std::int32_t FlexGrid::CellBackColor(int row, int col) const {
  CheckCell(row, col);
  const Format* f = FindFormat(row, col);
  return f == nullptr ? -1 : f->back;
}

void FlexGrid::CellBackColor(int row, int col, std::int32_t color) {
  CheckCell(row, col);
  // Indexing creates the record on first use, with the other settings at their defaults. The
  // getters use FindFormat instead, so reading a cell never makes one.
  formats_[Key(row, col)].back = color;
  SendCell(row, col);
}

std::int32_t FlexGrid::CellForeColor(int row, int col) const {
  CheckCell(row, col);
  const Format* f = FindFormat(row, col);
  return f == nullptr ? -1 : f->fore;
}

void FlexGrid::CellForeColor(int row, int col, std::int32_t color) {
  CheckCell(row, col);
  formats_[Key(row, col)].fore = color;
  SendCell(row, col);
}

bool FlexGrid::CellFontBold(int row, int col) const {
  CheckCell(row, col);
  const Format* f = FindFormat(row, col);
  return f != nullptr && f->bold;
}

void FlexGrid::CellFontBold(int row, int col, bool bold) {
  CheckCell(row, col);
  formats_[Key(row, col)].bold = bold;
  SendCell(row, col);
}

void FlexGrid::BackColorFixed(std::int32_t color) {
  back_color_fixed_ = color;
  SendLayout();
}

// --- Outline ------------------------------------------------------------------------

bool FlexGrid::IsSubtotal(int row) const {
  CheckRow(row);
  return (row_info_[static_cast<std::size_t>(row)].flags & kSubtotal) != 0;
}

void FlexGrid::IsSubtotal(int row, bool on) {
  CheckRow(row);
  RowInfo& info = row_info_[static_cast<std::size_t>(row)];
  // The collapsed flag is kept when a row stops being a subtotal; ApplyOutline ignores it until
  // the row is a heading again.
  info.flags = on ? (info.flags | kSubtotal) : (info.flags & static_cast<std::uint8_t>(~kSubtotal));
  ApplyOutline();
  SendLayout();
}

int FlexGrid::RowOutlineLevel(int row) const {
  CheckRow(row);
  return row_info_[static_cast<std::size_t>(row)].level;
}

void FlexGrid::RowOutlineLevel(int row, int level) {
  CheckRow(row);
  CheckValue(level >= 0 && level <= 255);
  row_info_[static_cast<std::size_t>(row)].level = static_cast<std::uint8_t>(level);
  ApplyOutline();
  SendLayout();
}

int FlexGrid::IsCollapsed(int row) const {
  CheckRow(row);
  return (row_info_[static_cast<std::size_t>(row)].flags & kCollapsed) != 0 ? 2 : 0;
}

// The accepted states are 0 for open and 2 for collapsed; another value is an error. On a row that
// is not a subtotal the call does nothing.
void FlexGrid::IsCollapsed(int row, int state) {
  CheckRow(row);
  CheckValue(state == 0 || state == 2);
  RowInfo& info = row_info_[static_cast<std::size_t>(row)];
  if ((info.flags & kSubtotal) == 0) return;
  info.flags = state == 2 ? (info.flags | kCollapsed) : (info.flags & static_cast<std::uint8_t>(~kCollapsed));
  ApplyOutline();
  SendLayout();
}

void FlexGrid::OutlineBar(bool on) {
  outline_bar_ = on;
  SendLayout();
}

// Recomputes the outline's hiding flags and hidden_rows_ from scratch, so it has to run after any
// change to levels, subtotal or collapsed flags or the order of rows. The program's own kHidden
// flag is only read.
void FlexGrid::ApplyOutline() {
  // One pass: a collapsed heading hides what follows up to a heading of its level or
  // a lower one; a stack of open headings tells which collapse is in force.
  int hiding_level = -1;  // level of the collapsed heading in force, -1 none
  hidden_rows_ = 0;
  for (int r = 0; r < rows_; ++r) {
    RowInfo& info = row_info_[static_cast<std::size_t>(r)];
    if (r >= fixed_rows_) {
      const bool heading = (info.flags & kSubtotal) != 0;
      // The order of these steps matters: a heading that ends the hiding is shown itself, and one
      // that starts it hides only what follows. Say row 1 is a collapsed heading of level 0, row 2
      // a collapsed one of level 1, row 3 plain and row 4 a heading of level 0. Rows 2 and 3 are
      // hidden, and row 4 ends it as 0 <= 0. When row 1 is opened, row 2 shows and still hides row
      // 3.
      if (heading && hiding_level >= 0 && info.level <= hiding_level) hiding_level = -1;
      if (hiding_level >= 0) info.flags |= kHiddenByOutline;
      else info.flags &= static_cast<std::uint8_t>(~kHiddenByOutline);
      if (heading && hiding_level < 0 && (info.flags & kCollapsed) != 0) hiding_level = info.level;
    }
    hidden_rows_ += (info.flags & (kHidden | kHiddenByOutline)) != 0 ? 1 : 0;
  }
}

// --- Editing ------------------------------------------------------------------------

void FlexGrid::Editable(int mode) {
  CheckValue(mode >= 0 && mode <= 2);
  editable_ = mode;
}

void FlexGrid::ComboList(std::string list) { combo_list_ = std::move(list); }

const std::string& FlexGrid::ColComboList(int col) const {
  CheckCol(col);
  return col_combo_[static_cast<std::size_t>(col)];
}

void FlexGrid::ColComboList(int col, std::string list) {
  CheckCol(col);
  col_combo_[static_cast<std::size_t>(col)] = std::move(list);
}

std::string FlexGrid::EditComboList() const {
  // The list set for the grid wins over the one of the current column. Without columns, col_ is 0
  // but col_combo_ is empty, hence the check.
  if (!combo_list_.empty() || cols_ == 0) return combo_list_;
  return col_combo_[static_cast<std::size_t>(col_)];
}

// Measures the column's texts in hidden rows too, and reading them fills pending rows, so a call
// on a grid filled on demand produces all its rows. Without a measuring function each character
// counts 105 twips: a two-byte letter adds 105 once, as its second byte is a continuation byte.
void FlexGrid::AutoSize(int col, int extra_twips) {
  CheckCol(col);
  int widest = 0;
  for (int r = 0; r < rows_; ++r) {
    const std::string_view text = TextMatrix(r, col);
    if (text.empty()) continue;
    int w = 0;
    if (measure_) {
      w = measure_(text);
    } else {
      // UTF-8 code points, not bytes.
      for (const char ch : text) w += (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 105 : 0;
    }
    widest = std::max(widest, w);
  }
  // Clamped at 0, as a negative extra could otherwise yield -1, the default width, or a value that
  // ColWidth refuses.
  ColWidth(col, std::max(0, widest + extra_twips));
}

std::int32_t FlexGrid::CellSwatch(int row, int col) const {
  CheckCell(row, col);
  std::int32_t swatch = -1;
  if (DrawCell) DrawCell(row, col, swatch);
  return swatch < 0 ? -1 : swatch;
}

// Notices raised while redraw is off are dropped, not queued; switching it on sends one layout
// notice in their place.
void FlexGrid::Redraw(bool on) {
  if (redraw_ == on) return;
  redraw_ = on;
  if (on) SendLayout();
}

// --- User actions -------------------------------------------------------------------

bool FlexGrid::UserMoveTo(int row, int col) {
  CheckCell(row, col);
  if (row == row_ && col == col_) return true;
  bool cancel = false;
  if (BeforeRowColChange) BeforeRowColChange(row_, col_, row, col, cancel);
  if (cancel) {
    SendCurrent();  // the view goes back to the model's cell
    return false;
  }
  row_ = row_sel_ = row;
  col_ = col_sel_ = col;
  SendCurrent();
  if (AfterRowColChange) AfterRowColChange();
  return true;
}

bool FlexGrid::UserBeginEdit(int row, int col) {
  if (editable_ == 0) return false;
  if (!UserMoveTo(row, col)) return false;
  // Cleared before BeforeEdit so that the handler can set a list for this edit; a list from an
  // earlier cell would otherwise hide the column's own. Either BeforeEdit or StartEdit can cancel,
  // but the current cell has moved by then.
  combo_list_.clear();
  bool cancel = false;
  if (BeforeEdit) BeforeEdit(row, col, cancel);
  if (cancel) return false;
  if (StartEdit) StartEdit(row, col, cancel);
  return !cancel;
}

void FlexGrid::UserEndEdit(int row, int col, std::string_view text) {
  CheckCell(row, col);
  bool cancel = false;
  // ValidateEdit runs while the cell still holds its old text, and a cancel keeps that text;
  // AfterEdit finds the new one stored.
  if (ValidateEdit) ValidateEdit(row, col, cancel);
  if (cancel) {
    SendCell(row, col);  // the view shows the kept text again
    return;
  }
  TextMatrix(row, col, text);
  if (AfterEdit) AfterEdit(row, col);
}

void FlexGrid::UserCellButtonClick(int row, int col) {
  CheckCell(row, col);
  if (CellButtonClick) CellButtonClick(row, col);
}

bool FlexGrid::UserKeyDown(int key_code, int shift) {
  if (KeyDown) KeyDown(key_code, shift);
  // False tells the view that the key is to be ignored, which is the case when key_code is 0 after
  // the handler has run.
  return key_code != 0;
}

void FlexGrid::UserClick() {
  if (Click) Click();
}

void FlexGrid::UserDblClick() {
  if (DblClick) DblClick();
}

bool FlexGrid::UserResizeColumn(int col, int twips) {
  CheckCol(col);
  bool cancel = false;
  // The -1 stands in the row's place, as a column is being resized.
  if (BeforeUserResize) BeforeUserResize(-1, col, cancel);
  if (cancel) {
    SendLayout();
    return false;
  }
  // A drag past the left edge gives 0; a raw -1 would mean the default width.
  ColWidth(col, std::max(0, twips));
  return true;
}

void FlexGrid::UserToggleCollapsed(int row) {
  CheckRow(row);
  if (!IsSubtotal(row)) return;
  const int state = IsCollapsed(row) == 2 ? 0 : 2;
  IsCollapsed(row, state);
  // AfterCollapse reports the new state for a user's toggle only; IsCollapsed set by the program
  // does not raise it.
  if (AfterCollapse) AfterCollapse(row, state);
}

void FlexGrid::UserMouseDown(int button, int shift, float x, float y, int row, int col) {
  // Stored before the handler runs, since the event passes only the coordinates and the handler
  // may need the cell under the pointer.
  mouse_row_ = row;
  mouse_col_ = col;
  if (MouseDown) MouseDown(button, shift, x, y);
}

void FlexGrid::UserMouseUp(int button, int shift, float x, float y, int row, int col) {
  mouse_row_ = row;
  mouse_col_ = col;
  if (MouseUp) MouseUp(button, shift, x, y);
}

// --- Cell geometry ------------------------------------------------------------------

void FlexGrid::CellRect(int& left, int& top, int& width, int& height) const {
  left = top = width = height = 0;
  if (rows_ == 0 || cols_ == 0) return;
  // A view's real geometry is preferred. The fallback below adds to left, so it relies on
  // geometry_ leaving that at 0 when it returns false.
  if (geometry_ && geometry_(row_, col_, left, top, width, height)) return;
  const auto width_of = [this](int c) {
    if (col_hidden_[static_cast<std::size_t>(c)]) return 0;
    const int w = col_width_[static_cast<std::size_t>(c)];
    return w < 0 ? 960 : w;
  };
  for (int c = 0; c < col_; ++c) left += width_of(c);
  width = width_of(col_);
  // Fixed rows stay at the top; scrolled rows start at TopRow.
  int shown = 0;
  // With 1 fixed row, TopRow 3, no hidden rows and a height of 300, row 5 has the fixed row and
  // rows 3 and 4 above it, so its top is 900. Row 1 lies scrolled off: 1 - (3 - 1) = -1 row gives
  // a top of -300.
  const int first = std::max(top_row_, fixed_rows_);
  if (row_ < fixed_rows_) {
    for (int r = 0; r < row_; ++r) shown += RowHidden(r) ? 0 : 1;
  } else {
    for (int r = 0; r < fixed_rows_; ++r) shown += RowHidden(r) ? 0 : 1;
    for (int r = first; r < row_; ++r) shown += RowHidden(r) ? 0 : 1;
    if (row_ < first) shown -= first - row_;  // above the scrolled part
  }
  top = shown * row_height_;
  height = RowHidden(row_) ? 0 : row_height_;
}

int FlexGrid::CellLeft() const {
  int l, t, w, h;
  CellRect(l, t, w, h);
  return l;
}

int FlexGrid::CellTop() const {
  int l, t, w, h;
  CellRect(l, t, w, h);
  return t;
}

int FlexGrid::CellWidth() const {
  int l, t, w, h;
  CellRect(l, t, w, h);
  return w;
}

int FlexGrid::CellHeight() const {
  int l, t, w, h;
  CellRect(l, t, w, h);
  return h;
}

// --- Notices ------------------------------------------------------------------------

void FlexGrid::FillRowsOnDemand(int first, int last, RowFill fill) {
  // An empty range returns before the checks and keeps the earlier fill function. The grid holds
  // one such function, so a later call also serves rows still pending from an earlier one.
  if (first > last) return;
  CheckRow(first);
  CheckRow(last);
  fill_ = std::move(fill);
  for (int r = first; r <= last; ++r) row_info_[static_cast<std::size_t>(r)].flags |= kPending;
}

bool FlexGrid::RowPending(int row) const {
  CheckRow(row);
  return (row_info_[static_cast<std::size_t>(row)].flags & kPending) != 0;
}

void FlexGrid::FillPending(int row) const {
  std::uint8_t& flags = const_cast<FlexGrid*>(this)->row_info_[static_cast<std::size_t>(row)].flags;
  if ((flags & kPending) == 0) return;
  // The flag is cleared before the fill function runs, because that function writes through
  // TextMatrix, which comes back here and would otherwise recurse without end.
  flags &= static_cast<std::uint8_t>(~kPending);
  if (!fill_) return;
  auto* self = const_cast<FlexGrid*>(this);
  // The previous value is restored rather than false, since a fill may read another pending row
  // and so start a nested fill.
  const bool was = self->filling_;
  self->filling_ = true;
  fill_(*self, row);
  self->filling_ = was;
}

void FlexGrid::SendCell(int row, int col) {
  // A fill happens inside a read, often while a view is drawing, so its cell writes send no
  // notices. Layout and current-cell notices are not held back by this.
  if (filling_) return;
  if (!redraw_ || listeners_.Empty()) return;
  listeners_.Notify({GridChange::kCells, row, col, row, col});
}

void FlexGrid::SendLayout() {
  if (!redraw_ || listeners_.Empty()) return;
  listeners_.Notify({GridChange::kLayout});
}

void FlexGrid::SendCurrent() {
  if (!redraw_ || listeners_.Empty()) return;
  listeners_.Notify({GridChange::kCurrent, row_, col_, row_sel_, col_sel_});
}

// An estimate: map entries are counted with two pointers of overhead each, and heap text inside
// kept numbers is left out. Cells are read directly, so pending rows are not filled by the count.
std::size_t FlexGrid::MemoryBytes() const {
  std::size_t bytes = cells_.capacity() * sizeof(GridText) + row_info_.capacity() * sizeof(RowInfo);
  for (const GridText& t : cells_) {
    // Shorter texts live inside the GridText and are already covered by the array's size.
    if (t.View().size() >= 15) bytes += t.View().size();
  }
  bytes += formats_.size() * (sizeof(Format) + sizeof(std::uint64_t) + 2 * sizeof(void*));
  bytes += kept_.size() * (sizeof(Kept) + sizeof(std::uint64_t) + 2 * sizeof(void*));
  return bytes;
}

}  // namespace mdv::platform
