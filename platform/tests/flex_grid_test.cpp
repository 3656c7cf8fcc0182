/*
 * Checks the grid model with no view attached: cell storage, indexes, change notices, outline
 * headings, editing, sizing and rows filled on demand. The tests set properties as a program would
 * and call the User... methods as a view would; those methods ask the grid's handlers, which may
 * refuse through a cancel flag or a zeroed key. Change notices reach subscribers as GridChange
 * records and last as long as the returned connection is held. Rows and columns count from 0,
 * fixed rows included.
 */
#include "platform/flex_grid.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/tests/error_of.h"

namespace mdv::platform {
namespace {

using mdv::test::ErrorOf;

TEST(GridText, ShortAndLongTextsRoundTripAndMove) {
  for (std::size_t n : {0u, 1u, 14u, 15u, 16u, 300u}) {
    SCOPED_TRACE(n);
    const std::string text(n, 'x');
    GridText a;
    // A longer text goes in first, so any leftover of it would show when the shorter one replaces
    // it.
    a.Assign("a longer text than fits inside the cell");
    a.Assign(text);
    EXPECT_EQ(a.View(), text);
    GridText b(std::move(a));
    EXPECT_EQ(b.View(), text);
    EXPECT_EQ(a.View(), "");  // NOLINT(bugprone-use-after-move): moved-from is empty
    // Moves back into the emptied object, which must still accept a new text.
    a = std::move(b);
    EXPECT_EQ(a.View(), text);
  }
}

FlexGrid& Sized(FlexGrid& g, int rows, int cols) {
  g.Rows(rows);
  g.Cols(cols);
  // Set after Rows, because a fixed count above the number of rows is refused with 380.
  g.FixedRows(1);
  return g;
}

TEST(FlexGrid, IndexesOutOfRangeAreError9BadValues380) {
  FlexGrid g;
  Sized(g, 3, 2);
  // The grid has rows 0 to 2 and columns 0 to 1, so each call has one index outside them.
  // IsCollapsed(3, 2) carries a valid state, which leaves the row as the only fault.
  const std::vector<std::function<void()>> subscript = {
      [&] { (void)g.TextMatrix(3, 0); },   [&] { g.TextMatrix(0, 2, "x"); },
      [&] { (void)g.TextMatrix(-1, 0); },  [&] { g.Row(3); },
      [&] { g.Col(-1); },                  [&] { (void)g.ColWidth(2); },
      [&] { g.RowData(5, 1); },            [&] { g.CellBackColor(0, 9, 0); },
      [&] { g.IsCollapsed(3, 2); },        [&] { g.RemoveItem(3); },
      [&] { g.AddItem("x", 4); },          [&] { (void)g.UserMoveTo(0, 2); },
  };
  for (std::size_t i = 0; i < subscript.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ErrorOf(subscript[i]), 9);
  }
  // Here the indexes are good and the value is not: 4 fixed rows exceed the 3 rows, and 1 is not
  // an accepted collapse state, unlike the 0 and 2 used further down.
  EXPECT_EQ(ErrorOf([&] { g.Rows(-1); }), 380);
  EXPECT_EQ(ErrorOf([&] { g.FixedRows(4); }), 380);
  EXPECT_EQ(ErrorOf([&] { g.IsCollapsed(1, 1); }), 380);
  EXPECT_EQ(ErrorOf([&] { g.Editable(3); }), 380);
  EXPECT_EQ(g.Rows(), 3);  // nothing changed
}

TEST(FlexGrid, ACellChangeNamesThatCellAndRedrawOffIsQuiet) {
  FlexGrid g;
  Sized(g, 4, 3);
  std::vector<GridChange> seen;
  auto c = g.Subscribe([&](const GridChange& ch) { seen.push_back(ch); });
  g.TextMatrix(2, 1, "12.5");
  g.CellFontBold(3, 2, true);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, GridChange::kCells);
  EXPECT_EQ(seen[0].row1, 2);
  EXPECT_EQ(seen[0].col1, 1);
  EXPECT_EQ(seen[1].row1, 3);
  seen.clear();
  // With Redraw off, eleven changes (one Rows, ten texts) pass unannounced; turning it on sends a
  // single layout notice in their place, so a view must then reread everything.
  g.Redraw(false);
  g.Rows(10);
  for (int r = 0; r < 10; ++r) g.TextMatrix(r, 0, std::to_string(r));
  EXPECT_TRUE(seen.empty());
  g.Redraw(true);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, GridChange::kLayout);
  EXPECT_EQ(g.TextMatrix(9, 0), "9");
}

TEST(FlexGrid, AViewDisconnectedByAnEarlierOneGetsNoNotice) {
  FlexGrid g;
  g.Rows(2);
  g.Cols(2);
  int late = 0;
  // Held through a pointer so that the first handler can end the second subscription while the
  // notice is still being delivered.
  auto second = std::make_unique<GridListeners::Connection>();
  auto first = g.Subscribe([&](const GridChange&) { second.reset(); });
  *second = g.Subscribe([&](const GridChange&) { ++late; });
  g.TextMatrix(1, 1, "x");
  EXPECT_EQ(late, 0);
}

TEST(FlexGrid, RowsAndColumnsKeepTheirCellsWhenResizedAndInserted) {
  FlexGrid g;
  Sized(g, 2, 2);
  g.TextMatrix(1, 1, "b");
  g.Cols(4);
  EXPECT_EQ(g.TextMatrix(1, 1), "b");
  // Tabs split the text into cells from column 0: "", "name", "1,5", "2". The fifth field has no
  // column in this four-column grid.
  g.AddItem("\tname\t1,5\t2\textra");
  EXPECT_EQ(g.Rows(), 3);
  EXPECT_EQ(g.TextMatrix(2, 1), "name");
  EXPECT_EQ(g.TextMatrix(2, 3), "2");
  // Row data and colour are set on row 1 to follow them through the insertion to row 2 and back to
  // row 1 after the removal.
  g.RowData(1, 7);
  g.CellForeColor(1, 1, 0xFF0000);
  g.AddItem("new", 1);  // rows from 1 move down with data and formats
  EXPECT_EQ(g.TextMatrix(1, 0), "new");
  // The inserted row starts without row data instead of inheriting that of the row it pushed down.
  EXPECT_FALSE(g.HasRowData(1));
  EXPECT_EQ(g.RowData(2), 7);
  EXPECT_EQ(g.CellForeColor(2, 1), 0xFF0000);
  EXPECT_EQ(g.TextMatrix(2, 1), "b");
  g.RemoveItem(1);
  EXPECT_EQ(g.TextMatrix(1, 1), "b");
  EXPECT_EQ(g.CellForeColor(1, 1), 0xFF0000);
  // 2 rows, plus two added, less one removed.
  EXPECT_EQ(g.Rows(), 3);
}

// Header, two categories of two rows each; a nested heading in the second.
//   0 header | 1 [A] | 2 a1 | 3 a2 | 4 [B] | 5 [B1] | 6 b1 | 7 b2
TEST(FlexGrid, CollapsedHeadingsHideTheirRowsUpToTheNextHeading) {
  FlexGrid g;
  Sized(g, 8, 2);
  for (int r : {1, 4}) g.IsSubtotal(r, true);
  g.IsSubtotal(5, true);
  g.RowOutlineLevel(5, 1);
  std::vector<std::pair<int, int>> collapses;
  // Only the user's toggles are reported: the list at the end holds row 1 going to 2 (collapsed)
  // and back to 0 (open), but neither of the IsCollapsed calls made by the program.
  g.AfterCollapse = [&](int row, int state) { collapses.emplace_back(row, state); };
  g.UserToggleCollapsed(1);
  g.IsCollapsed(5, 2);
  const auto hidden = [&] {
    std::string s;
    for (int r = 0; r < g.Rows(); ++r) s += g.RowHidden(r) ? 'h' : '.';
    return s;
  };
  // Heading 1 hides rows 2 and 3, heading 5 hides 6 and 7; the headings themselves stay visible.
  EXPECT_EQ(hidden(), "..hh..hh");
  EXPECT_EQ(g.HiddenRows(), 4);
  g.RowHidden(4, true);
  g.RowHidden(2, true);  // hidden already by its heading
  // Row 4 adds one to the four. Row 2 now has two reasons to be hidden but is counted once, and
  // clearing its own flag later does not show it while heading 1 is collapsed.
  EXPECT_EQ(g.HiddenRows(), 5);
  g.RowHidden(4, false);
  g.RowHidden(2, false);
  EXPECT_EQ(g.HiddenRows(), 4);
  g.IsCollapsed(4, 2);
  // Collapsing 4 also hides the nested heading 5, whose level is deeper, along with 6 and 7, which
  // were hidden already.
  EXPECT_EQ(hidden(), "..hh.hhh");
  g.UserToggleCollapsed(1);
  EXPECT_EQ(hidden(), ".....hhh");
  EXPECT_EQ(g.HiddenRows(), 3);
  EXPECT_EQ(collapses, (std::vector<std::pair<int, int>>{{1, 2}, {1, 0}}));
  g.UserToggleCollapsed(2);  // not a heading: nothing
  EXPECT_EQ(g.IsCollapsed(2), 0);
}

// Beginning an edit first asks for the move to the cell, then BeforeEdit; ending it asks
// ValidateEdit, stores the text and raises AfterEdit. A refusal at any of these steps stops the
// rest.
TEST(FlexGrid, EditEventsMayRefuseAndTheCellKeepsItsText) {
  FlexGrid g;
  Sized(g, 3, 4);
  g.Editable(2);
  g.TextMatrix(1, 3, "old");
  std::vector<std::string> log;
  g.BeforeRowColChange = [&](int, int, int, int new_col, bool& cancel) { cancel = new_col != 3; };
  g.BeforeEdit = [&](int row, int, bool& cancel) {
    cancel = row == 2;
    // The list set during BeforeEdit is the one offered for the edit that follows.
    g.ComboList("Vero|Falso");
  };
  // The cell still holds its old text while this runs, which is how "locked" can turn away "new".
  g.ValidateEdit = [&](int, int, bool& cancel) { cancel = g.TextMatrix(1, 3) == "locked"; };
  g.AfterEdit = [&](int row, int col) { log.push_back("AfterEdit " + std::to_string(row) + "," + std::to_string(col)); };
  EXPECT_FALSE(g.UserBeginEdit(1, 2));  // the move is refused
  EXPECT_TRUE(g.UserBeginEdit(1, 3));
  EXPECT_EQ(g.EditComboList(), "Vero|Falso");
  g.UserEndEdit(1, 3, "Falso");
  EXPECT_EQ(g.TextMatrix(1, 3), "Falso");
  EXPECT_FALSE(g.UserBeginEdit(2, 3));
  g.TextMatrix(1, 3, "locked");
  g.UserEndEdit(1, 3, "new");
  EXPECT_EQ(g.TextMatrix(1, 3), "locked");
  EXPECT_EQ(log, (std::vector<std::string>{"AfterEdit 1,3"}));
  g.Editable(0);
  EXPECT_FALSE(g.UserBeginEdit(1, 3));
}

TEST(FlexGrid, KeysAndResizesGoThroughTheirHandlers) {
  FlexGrid g;
  Sized(g, 2, 3);
  g.KeyDown = [](int& key, int shift) {
    // Zeroing the key swallows it, and UserKeyDown then returns false.
    if (shift == 2) key = 0;
  };
  EXPECT_FALSE(g.UserKeyDown('B', 2));
  EXPECT_TRUE(g.UserKeyDown('B', 0));
  g.BeforeUserResize = [](int, int col, bool& cancel) { cancel = col == 0; };
  EXPECT_FALSE(g.UserResizeColumn(0, 900));
  EXPECT_TRUE(g.UserResizeColumn(1, 900));
  // -1 is what a column reads when no width was set, so the refused resize stored nothing.
  EXPECT_EQ(g.ColWidth(0), -1);
  EXPECT_EQ(g.ColWidth(1), 900);
}

TEST(FlexGrid, AutoSizeTakesTheWidestTextPlusTheExtra) {
  FlexGrid g;
  Sized(g, 3, 2);
  g.TextMatrix(0, 1, "Proprietà");  // 9 characters, 10 bytes
  g.TextMatrix(2, 1, "abc");
  g.AutoSize(1, 300);
  // The built-in measure gives 105 per character, so the header row's text makes 945 + 300 = 1245.
  EXPECT_EQ(g.ColWidth(1), 9 * 105 + 300);
  // This measure counts bytes, so the same text gives 10 * 10 = 100 against 30 for "abc"; with no
  // extra passed, nothing is added.
  g.TextMeasure([](std::string_view t) { return static_cast<int>(t.size()) * 10; });
  g.AutoSize(1);
  EXPECT_EQ(g.ColWidth(1), 100);
  g.AutoSize(0, 50);  // an empty column
  EXPECT_EQ(g.ColWidth(0), 50);
  EXPECT_EQ(ErrorOf([&] { g.AutoSize(2); }), 9);
}

TEST(FlexGrid, DrawCellGivesTheSwatchOfACell) {
  FlexGrid g;
  Sized(g, 3, 4);
  EXPECT_EQ(g.CellSwatch(1, 3), -1);
  g.DrawCell = [](int row, int col, std::int32_t& swatch) {
    // A negative colour comes back as -1, the same answer as for a column the handler leaves
    // untouched.
    if (col == 3) swatch = row == 1 ? 0x0000FF : -2147483643;  // a system colour: none
  };
  EXPECT_EQ(g.CellSwatch(1, 3), 0x0000FF);
  EXPECT_EQ(g.CellSwatch(2, 3), -1);
  EXPECT_EQ(g.CellSwatch(1, 2), -1);
  EXPECT_EQ(ErrorOf([&] { (void)g.CellSwatch(3, 0); }), 9);
}

TEST(FlexGrid, CellRectangleAndMouseCellWithoutAView) {
  FlexGrid g;
  Sized(g, 6, 4);
  g.ColWidth(0, 230);
  g.ColHidden(1, true);
  g.ColWidth(2, 1500);
  g.RowHeight(300);
  g.Row(3);
  g.Col(3);
  // Hidden column 1 takes no room, so column 3 starts at 1730.
  EXPECT_EQ(g.CellLeft(), 230 + 1500);
  EXPECT_EQ(g.CellWidth(), 960);  // the default width
  EXPECT_EQ(g.CellTop(), 3 * 300);
  g.TopRow(2);  // rows 1 scrolled away; the fixed row stays
  // Above row 3 are now the fixed row and row 2; hiding row 2 next leaves only the fixed row's
  // 300.
  EXPECT_EQ(g.CellTop(), 2 * 300);
  g.RowHidden(2, true);
  EXPECT_EQ(g.CellTop(), 300);
  EXPECT_EQ(g.CellHeight(), 300);

  std::vector<std::string> log;
  g.MouseUp = [&](int button, int, float, float) {
    log.push_back(std::to_string(button) + "@" + std::to_string(g.MouseRow()) + "," + std::to_string(g.MouseCol()));
  };
  g.UserMouseUp(2, 0, 10, 10, 4, 3);
  // A position of -1, -1 reaches the handler as it is, without a subscript error.
  g.UserMouseUp(1, 0, 10, 10, -1, -1);
  EXPECT_EQ(log, (std::vector<std::string>{"2@4,3", "1@-1,-1"}));
}

TEST(FlexGrid, RowsFilledOnDemandQuietlyOnceAndFollowTheirRowsWhenMoved) {
  FlexGrid g;
  Sized(g, 5, 2);
  int fills = 0;
  // Rows 1 to 4 are pending. The callback writes through the same TextMatrix that triggers a fill,
  // yet its own writes must not start another one; the count of 1 below covers this.
  g.FillRowsOnDemand(1, 4, [&fills](FlexGrid& grid, int row) {
    ++fills;
    grid.TextMatrix(row, 0, "r" + std::to_string(row));
    grid.TextMatrix(row, 1, "x");
  });
  std::vector<GridChange> seen;
  auto c = g.Subscribe([&](const GridChange& ch) { seen.push_back(ch); });
  EXPECT_EQ(g.TextMatrix(2, 0), "r2");
  EXPECT_EQ(g.TextMatrix(2, 1), "x");
  EXPECT_EQ(fills, 1);
  EXPECT_TRUE(seen.empty());  // a view reading the row is not told it changed
  g.TextMatrix(3, 1, "typed");  // a write makes the row first, then wins
  EXPECT_EQ(g.TextMatrix(3, 0), "r3");
  EXPECT_EQ(g.TextMatrix(3, 1), "typed");
  g.AddItem("new", 1);  // pending row 1 moves to 2, still pending, filled by its new row
  EXPECT_FALSE(g.RowPending(1));
  EXPECT_TRUE(g.RowPending(2));
  EXPECT_EQ(g.TextMatrix(1, 0), "new");
  EXPECT_EQ(g.TextMatrix(2, 0), "r2");
  g.RemoveItem(2);
  // This is the original row 4, moved to 5 by the insertion and back to 4 by the removal, still
  // unfilled.
  EXPECT_TRUE(g.RowPending(4));
  // Clear also drops the pending fills; otherwise reading row 4 would bring text back.
  g.Clear();
  EXPECT_FALSE(g.RowPending(4));
  EXPECT_EQ(g.TextMatrix(4, 0), "");
}

}  // namespace
}  // namespace mdv::platform
