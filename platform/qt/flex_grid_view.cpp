/*
 * Builds a table view over a FlexGrid that stays the only owner of cells, widths and the current
 * cell; the model reads them on demand and keeps just a map of the rows on show. Input travels one
 * way, from Qt's signals, event filters and editors into the grid's User calls, and changes travel
 * back through one subscription that resets, lays out or repaints the view. A shared applying flag
 * keeps widths and positions set from the grid from returning as user actions. The order of setup
 * matters: subscribe, map the rows, attach the model, then connect to the selection model that
 * attaching creates.
 */
#include "platform/qt/flex_grid_view.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QBrush>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

#include "base/error.h"
#include "base/words.h"
#include "platform/flex_grid.h"
#include "platform/host.h"
#include "platform/qt/convert_p.h"
#include "platform/qt/guarded_p.h"
#include "platform/qt/host_objects_qt.h"

namespace mdv::platform::qt {

namespace {

// Negative values and values above 0xFFFFFF count as no colour, so the caller falls back to its
// next choice.
bool IsRgb(std::int32_t c) { return c >= 0 && c <= 0xFFFFFF; }

// Holds no cell text. First, GridRow, ViewRow and MapRows use the grid without testing Alive, so
// their callers must have done so.
class GridModel : public QAbstractTableModel {
 public:
  GridModel(FlexGrid& grid, QObject* parent) : QAbstractTableModel(parent), grid_(grid) {}
  // The grid is held by plain reference, so calls that arrive from Qt test this before touching
  // it.
  bool Alive() const { return connection.Connected(); }
  // The first row of the grid the view shows.
  int First() const { return grid_.FixedRows() > 0 ? grid_.FixedRows() : 0; }
  // Rows hidden by the grid are left out of the model instead of hidden in the view:
  // the view's header hides rows one at a time, each in time linear in the rows, so a
  // heading collapsing thousands of rows would freeze the window for seconds.
  // `shown_` lists the grid rows on show while any row is hidden.
  int GridRow(int view_row) const {
    // Example with one fixed row, six rows and rows 3 and 4 hidden: shown_ is {1, 2, 5}, so view
    // row 2 is grid row 5. With nothing hidden, view row 2 is grid row 3. The index is not checked
    // here and must be below rowCount.
    return mapped_ ? shown_[static_cast<std::size_t>(view_row)] : view_row + First();
  }
  // The view's row of a grid row; -1 for fixed and hidden rows.
  int ViewRow(int grid_row) const {
    if (grid_row < First()) return -1;
    if (!mapped_) return grid_row - First();
    // The binary search needs shown_ in ascending order, which MapRows ensures. In {1, 2, 5}, row
    // 5 is found at position 2, while row 3 lands on 5, does not match and gives -1.
    const auto it = std::lower_bound(shown_.begin(), shown_.end(), grid_row);
    return it != shown_.end() && *it == grid_row ? static_cast<int>(it - shown_.begin()) : -1;
  }
  // Takes the grid's rows on show anew (inside a model reset).
  void MapRows() {
    shown_.clear();
    // With no hidden rows the mapping is plain arithmetic, so a large grid costs neither a scan
    // nor a list.
    mapped_ = grid_.HiddenRows() > 0;
    if (!mapped_) return;
    shown_.reserve(static_cast<std::size_t>(grid_.Rows() - grid_.HiddenRows()));
    for (int r = First(); r < grid_.Rows(); ++r) {
      if (!grid_.RowHidden(r)) shown_.push_back(r);
    }
  }

  int rowCount(const QModelIndex& parent) const override {
    // A valid parent is a cell, and the cells of a table have no children.
    if (parent.isValid() || !Alive()) return 0;
    return mapped_ ? static_cast<int>(shown_.size()) : grid_.Rows() - First();
  }
  int columnCount(const QModelIndex& parent) const override {
    if (parent.isValid() || !Alive()) return 0;
    return grid_.Cols();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!Alive() || !index.isValid()) return {};
    // A stale index must not reach past the end of shown_, so this test comes before GridRow; the
    // test after it covers a grid that has shrunk since the map was taken.
    if (index.row() >= rowCount({})) return {};
    const int row = GridRow(index.row());
    const int col = index.column();
    if (row >= grid_.Rows() || col >= grid_.Cols()) return {};
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole: {
        // The view into the grid's text is copied into a QString at once, so nothing keeps
        // pointing at the grid's storage.
        const std::string_view t = grid_.TextMatrix(row, col);
        return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
      }
      case Qt::BackgroundRole: {
        // The cell's own colour wins. Without one, fixed columns and subtotal rows take the grid's
        // fixed colour, and an empty answer leaves the background to the view.
        const std::int32_t c = grid_.CellBackColor(row, col);
        if (IsRgb(c)) return QBrush(ColorOf(c));
        if (col < grid_.FixedCols() || grid_.IsSubtotal(row)) {
          if (IsRgb(grid_.BackColorFixed())) return QBrush(ColorOf(grid_.BackColorFixed()));
        }
        return {};
      }
      case Qt::ForegroundRole: {
        const std::int32_t c = grid_.CellForeColor(row, col);
        return IsRgb(c) ? QVariant(QBrush(ColorOf(c))) : QVariant();
      }
      case Qt::DecorationRole: {
        const std::int32_t swatch = grid_.CellSwatch(row, col);
        if (swatch < 0) return {};
        return Swatch(swatch);
      }
      case Qt::FontRole:
        if (grid_.CellFontBold(row, col)) {
          // Only the bold attribute is set, so the delegate fills in family and size from the
          // view's own font.
          QFont bold;
          bold.setBold(true);
          return bold;
        }
        return {};
      default:
        return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (!Alive() || role != Qt::DisplayRole) return {};
    // The header has one line, taken from the last fixed row: with two fixed rows it shows row 1.
    if (orientation == Qt::Horizontal && grid_.FixedRows() > 0 && section < grid_.Cols()) {
      const std::string_view t = grid_.TextMatrix(grid_.FixedRows() - 1, section);
      return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    }
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (Alive() && grid_.Editable() != 0 && index.column() >= grid_.FixedCols()) f |= Qt::ItemIsEditable;
    return f;
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!Alive() || role != Qt::EditRole) return false;
    // The index holds a view row, while the grid expects its own numbering. No dataChanged is
    // emitted here; a repaint follows when the grid reports the changed cell and CellChanged runs.
    Guarded([&] { grid_.UserEndEdit(GridRow(index.row()), index.column(), value.toString().toStdString()); });
    return true;
  }
  // The map changes between the begin and end calls so that the view drops its old indexes along
  // with it. A reset also clears the current cell, which is why ApplyCurrent follows it.
  void Reset() {
    beginResetModel();
    MapRows();
    endResetModel();
  }
  void CellChanged(int row, int col) {
    // Fixed rows live in the header, not in the model, so they have no index to report.
    if (row < First()) {
      emit headerDataChanged(Qt::Horizontal, col, col);
      return;
    }
    const int view_row = ViewRow(row);
    if (view_row < 0) return;  // hidden: nothing on show changed
    const QModelIndex i = index(view_row, col);
    emit dataChanged(i, i);
  }

  // Filled in by MakeFlexGridView after construction; until then Alive is false and the model
  // looks empty.
  GridListeners::Connection connection;
  // Kept by ApplyLayout and read by Swatch; the initial value only serves until the first layout.
  int row_pixels = 17;

 private:
  // A box 13 pixels wide, 5 less than the row, framed in black.
  QPixmap Swatch(std::int32_t rgb) const {
    // A row of 17 pixels gives a box 12 high, and very low rows still get 3.
    QPixmap pixmap(13, std::max(3, row_pixels - 5));
    pixmap.fill(ColorOf(rgb));
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    // Qt draws the right and bottom edges of a rectangle one pixel beyond its size, so 1 is taken
    // off to keep the frame inside the pixmap.
    p.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    return pixmap;
  }
  FlexGrid& grid_;
  std::vector<int> shown_;
  bool mapped_ = false;
};

// Editors by the grid's choice list: a list, a "..." button beside the text, or a line.
class GridDelegate : public QStyledItemDelegate {
 public:
  GridDelegate(FlexGrid& grid, GridModel* model, QObject* parent)
      : QStyledItemDelegate(parent), grid_(grid), model_(model) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    if (!model_->Alive()) return nullptr;
    const int row = model_->GridRow(index.row());
    const int col = index.column();
    bool go = false;
    // The grid may refuse the edit. The flag starts false, so a call that does not complete opens
    // no editor either. The choice list is read only after the grid has agreed.
    Guarded([&] { go = grid_.UserBeginEdit(row, col); });
    if (!go) return nullptr;
    const std::string list = grid_.EditComboList();
    // Tested before the general list case, which would otherwise offer the three dots as a choice.
    if (list == "...") {
      auto* box = new QWidget(parent);
      auto* line = new QHBoxLayout(box);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(0);
      auto* edit = new QLineEdit(box);
      // setEditorData and setModelData find the line edit inside the box by this name, so all
      // three must agree.
      edit->setObjectName("text");
      auto* button = new QToolButton(box);
      button->setText("...");
      line->addWidget(edit, 1);
      line->addWidget(button);
      // The click handler runs after createEditor has returned, so it captures pointers and the
      // grid's row number, not references to locals or a view row.
      FlexGrid* grid = &grid_;
      GridModel* model = model_;
      // The handler may open a window that takes the focus, which closes this editor.
      QObject::connect(button, &QToolButton::clicked, box, [grid, model, row, col, edit = QPointer<QLineEdit>(edit)] {
        if (!model->Alive()) return;
        Guarded([&] { grid->UserCellButtonClick(row, col); });
        // The handler may have closed the editor, ended the grid or removed rows, so each is
        // checked again before the new text is fetched.
        if (edit && model->Alive() && row < grid->Rows() && col < grid->Cols()) {
          const std::string_view t = grid->TextMatrix(row, col);
          edit->setText(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
        }
      });
      return box;
    }
    if (!list.empty()) {
      auto* combo = new QComboBox(parent);
      // A leading bar allows free text: "|Red|Blue" gives an editable box with Red and Blue, while
      // "Red|Blue" only lets the user pick.
      const bool typing = list.front() == '|';
      combo->setEditable(typing);
      const QString items = QString::fromStdString(typing ? list.substr(1) : list);
      combo->addItems(items.split('|'));
      return combo;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // The match is exact and case-sensitive. Text outside the list can still be shown when the
      // box is editable.
      const int i = combo->findText(text);
      if (i >= 0) combo->setCurrentIndex(i);
      else if (combo->isEditable()) combo->setEditText(text);
      return;
    }
    if (auto* edit = editor->findChild<QLineEdit*>("text")) {
      edit->setText(text);
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // This reaches GridModel::setData in the edit role, and from there the grid's UserEndEdit.
      model->setData(index, combo->currentText());
      return;
    }
    if (auto* edit = editor->findChild<QLineEdit*>("text")) {
      model->setData(index, edit->text());
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }

 private:
  FlexGrid& grid_;
  GridModel* model_;
};

// Keys as KeyDown (a handler may consume them), double clicks as DblClick.
class GridInput : public QObject {
 public:
  GridInput(FlexGrid& grid, GridModel* model, QObject* parent)
      : QObject(parent), grid_(grid), model_(model) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && model_->Alive()) {
      auto* key = static_cast<QKeyEvent*>(event);
      // The same codes as the drawing box's (Backspace, the keypad, Shift...).
      const int vk = VirtualKeyOf(key->key(), key->modifiers().testFlag(Qt::KeypadModifier));
      // Keys without a code skip the grid and go straight to Qt.
      if (vk != 0) {
        const int shift = ShiftOf(key->modifiers());
        // True by default, so a handler that fails does not swallow the key. When the grid answers
        // false, the view never sees the key and neither moves nor starts an edit.
        bool pass = true;
        Guarded([&] { pass = grid_.UserKeyDown(vk, shift); });
        if (!pass) return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  FlexGrid& grid_;
  GridModel* model_;
};

// Mouse buttons on the cells as MouseDown and MouseUp, with the cell under the pointer;
// never consumed.
class GridMouse : public QObject {
 public:
  GridMouse(FlexGrid& grid, GridModel* model, QTableView* view)
      : QObject(view), grid_(grid), model_(model), view_(view) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool down = event->type() == QEvent::MouseButtonPress;
    if ((down || event->type() == QEvent::MouseButtonRelease) && model_->Alive()) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Buttons are 1, 2 and 4, and any other button stays 0 and is not reported. Modifiers add up
      // as bits, so Shift with Ctrl is 3.
      int button = 0;
      if (mouse->button() == Qt::LeftButton) button = 1;
      if (mouse->button() == Qt::RightButton) button = 2;
      if (mouse->button() == Qt::MiddleButton) button = 4;
      int shift = 0;
      if (mouse->modifiers() & Qt::ShiftModifier) shift |= 1;
      if (mouse->modifiers() & Qt::ControlModifier) shift |= 2;
      if (mouse->modifiers() & Qt::AltModifier) shift |= 4;
      const QPoint at = mouse->position().toPoint();
      const QModelIndex index = view_->indexAt(at);
      // Outside the cells, such as below the last row, both row and column are -1.
      const int row = index.isValid() ? model_->GridRow(index.row()) : -1;
      const int col = index.isValid() ? index.column() : -1;
      const double tpp = 1440.0 / std::max(1, view_->logicalDpiX());
      // Mouse positions count from the viewport; adding its offset measures from the view's
      // corner, header included. At 96 dpi a pixel is 15 twips, so 10 pixels become 150.
      const auto x = static_cast<float>((at.x() + view_->viewport()->x()) * tpp);
      const auto y = static_cast<float>((at.y() + view_->viewport()->y()) * tpp);
      if (button != 0) {
        Guarded([&] {
          if (down) grid_.UserMouseDown(button, shift, x, y, row, col);
          else grid_.UserMouseUp(button, shift, x, y, row, col);
        });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  FlexGrid& grid_;
  GridModel* model_;
  QTableView* view_;
};

// Widths, hidden columns, row height: from the grid (its hidden rows are not in the
// model).
void ApplyLayout(FlexGrid& grid, GridModel* model, QTableView* view, bool& applying) {
  // Setting a width or hiding a column emits sectionResized at once, and the flag stops that from
  // reaching UserResizeColumn. It is cleared outright, not restored, so calls that use it must not
  // nest.
  applying = true;
  const double twips_per_pixel = 1440.0 / std::max(1, view->logicalDpiX());
  view->horizontalHeader()->setVisible(grid.FixedRows() > 0);
  for (int c = 0; c < grid.Cols(); ++c) {
    const int w = grid.ColWidth(c);
    // At 96 dpi a width of 1000 twips is 66.67 pixels and rounds to 67. A negative width leaves
    // the column as the view has it.
    if (w >= 0) view->setColumnWidth(c, static_cast<int>(w / twips_per_pixel + 0.5));
    view->setColumnHidden(c, grid.ColHidden(c));
  }
  model->row_pixels = std::max(1, static_cast<int>(grid.RowHeight() / twips_per_pixel + 0.5));
  // Only a real change: the header resizes (and signals) every row for it.
  if (view->verticalHeader()->defaultSectionSize() != model->row_pixels) {
    view->verticalHeader()->setDefaultSectionSize(model->row_pixels);
  }
  applying = false;
}

// Moves the view's current cell to the grid's without reporting it back as UserMoveTo. If the
// grid's row is fixed or hidden, the view keeps the cell it had.
void ApplyCurrent(FlexGrid& grid, GridModel* model, QTableView* view, bool& applying) {
  const int row = model->ViewRow(grid.Row());
  if (row < 0 || grid.Cols() == 0) return;
  applying = true;
  view->setCurrentIndex(model->index(row, grid.Col()));
  applying = false;
}

}  // namespace

// The view is the parent of the model, delegate and event filters, so they go with it. The grid is
// only referred to, never owned.
QTableView* MakeFlexGridView(FlexGrid& grid, QWidget* parent) {
  auto* view = new QTableView(parent);
  auto* model = new GridModel(grid, view);
  view->setItemDelegate(new GridDelegate(grid, model, view));
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectItems);
  view->verticalHeader()->setVisible(false);
  // One height for all rows: the view never measures a row, so a million rows open at once.
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->horizontalHeader()->setHighlightSections(false);
  view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  view->installEventFilter(new GridInput(grid, model, view));

  struct State {
    bool applying = false;
    int top_row = 0;  // the grid's TopRow the view last scrolled to
  };
  // On the heap because the closures below outlive this function; it is freed when the view is
  // destroyed.
  auto* state = new State;
  QObject::connect(view, &QObject::destroyed, [state] { delete state; });
  model->connection = grid.Subscribe([&grid, model, view, state](const GridChange& change) {
    switch (change.kind) {
      case GridChange::kCells:
        model->CellChanged(change.row1, change.col1);
        break;
      case GridChange::kLayout:
        // The reset must come first: layout and current cell are then applied to the new rows and
        // columns.
        model->Reset();
        ApplyLayout(grid, model, view, state->applying);
        ApplyCurrent(grid, model, view, state->applying);
        break;
      case GridChange::kCurrent:
        ApplyCurrent(grid, model, view, state->applying);
        // Only a new TopRow scrolls; a move of the current cell keeps the user's scroll.
        if (grid.TopRow() != state->top_row && model->ViewRow(grid.TopRow()) >= 0 && grid.Cols() > 0) {
          view->scrollTo(model->index(model->ViewRow(grid.TopRow()), 0), QAbstractItemView::PositionAtTop);
        }
        // Stored even when that row is hidden and nothing scrolled, so the same TopRow is not
        // tried again at the next move.
        state->top_row = grid.TopRow();
        break;
    }
  });
  // AutoSize measures in the view's font, with the cell's margins.
  const double twips_per_pixel = 1440.0 / std::max(1, view->logicalDpiX());
  // The closure holds copies and no pointer to the view. At 96 dpi a text 52 pixels wide gives (52
  // + 8) * 15 = 900 twips.
  grid.TextMeasure([metrics = view->fontMetrics(), twips_per_pixel](std::string_view text) {
    const QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return static_cast<int>((metrics.horizontalAdvance(q) + 8) * twips_per_pixel + 0.5);
  });
  // Cell rectangles as the view shows them, in twips from the view's corner.
  grid.CellGeometrySource([model, view, twips_per_pixel](int row, int col, int& left, int& top,
                                                          int& width, int& height) {
    QRect rect;
    // Fixed rows are drawn as the header, so each of them gets the header section's rectangle at
    // the top of the view.
    if (row < model->First()) {
      const QHeaderView* header = view->horizontalHeader();
      rect = QRect(header->sectionViewportPosition(col) + view->viewport()->x(), 0,
                   header->sectionSize(col), header->height());
    } else {
      const int view_row = model->ViewRow(row);
      // On false the four results are left untouched.
      if (view_row < 0) return false;
      rect = view->visualRect(model->index(view_row, col));
      if (!rect.isValid()) return false;
      rect.translate(view->viewport()->pos());
    }
    left = static_cast<int>(rect.left() * twips_per_pixel + 0.5);
    top = static_cast<int>(rect.top() * twips_per_pixel + 0.5);
    width = static_cast<int>(rect.width() * twips_per_pixel + 0.5);
    height = static_cast<int>(rect.height() * twips_per_pixel + 0.5);
    return true;
  });
  // Mouse events of a scroll area go to its viewport, so this filter sits there, while the key
  // filter sits on the view. It sees a press before the view does, so MouseDown comes before the
  // current cell moves.
  view->viewport()->installEventFilter(new GridMouse(grid, model, view));
  // The row height first, while the view has no rows to resize one by one; the model
  // answers only once it is subscribed, so the view meets it afterwards.
  view->verticalHeader()->setDefaultSectionSize(
      std::max(1, static_cast<int>(grid.RowHeight() / twips_per_pixel + 0.5)));
  // The view asks for the row count as soon as it gets the model, so the map must be ready by
  // then.
  model->MapRows();
  view->setModel(model);
  ApplyLayout(grid, model, view, state->applying);
  ApplyCurrent(grid, model, view, state->applying);

  // The selection model exists only once setModel has run.
  QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, view,
                   [&grid, model, state](const QModelIndex& current) {
                     if (state->applying || !model->Alive() || !current.isValid()) return;
                     Guarded([&] { grid.UserMoveTo(model->GridRow(current.row()), current.column()); });
                   });
  // The current cell changes on the press and clicked follows on the release, so the grid has
  // already moved when UserClick runs, which carries no position.
  QObject::connect(view, &QAbstractItemView::clicked, view, [&grid, model] {
    if (model->Alive()) Guarded([&] { grid.UserClick(); });
  });
  QObject::connect(view, &QAbstractItemView::doubleClicked, view, [&grid, model] {
    if (model->Alive()) Guarded([&] { grid.UserDblClick(); });
  });
  QObject::connect(view->horizontalHeader(), &QHeaderView::sectionResized, view,
                   [&grid, model, view, state](int col, int, int pixels) {
                     // Without this test, rounding would alter the grid's own widths: 1000 twips
                     // become 67 pixels, which would return as 1005.
                     if (state->applying || !model->Alive()) return;
                     const double twips_per_pixel = 1440.0 / std::max(1, view->logicalDpiX());
                     Guarded([&] { grid.UserResizeColumn(col, static_cast<int>(pixels * twips_per_pixel + 0.5)); });
                   });
  return view;
}

}  // namespace mdv::platform::qt
