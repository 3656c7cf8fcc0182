#pragma once
// The flex grid on a QTableView: a table model reads the grid's cells as the view asks
// for them (nothing is copied, so a million rows open at once), fixed rows of the grid
// become the column headings (the last fixed row's texts), fixed columns are painted in
// the fixed back colour, and every row has the grid's one height. A cell change repaints
// that cell; a change of size, widths, hidden rows or the outline resets the view.
// Editing goes through the grid's events: BeforeEdit decides, and its ComboList gives a
// drop-down list or a "..." button.

class QTableView;
class QWidget;

namespace mdv::platform {
class FlexGrid;
}

namespace mdv::platform::qt {

// The grid must outlive the view's use; a view whose grid is gone shows nothing.
QTableView* MakeFlexGridView(FlexGrid& grid, QWidget* parent);

}  // namespace mdv::platform::qt
