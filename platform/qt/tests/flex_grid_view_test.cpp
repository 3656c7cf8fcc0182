// The flex grid on a QTableView: a cell change repaints that cell, edits go through the
// grid's events.
#include "platform/qt/flex_grid_view.h"

#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/flex_grid.h"
#include "platform/qt/tests/qt_test_app.h"

namespace mdv::platform::qt {
namespace {

class GridView : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.Rows(5);
    grid.Cols(4);
    grid.FixedRows(1);
    grid.FixedCols(1);
    grid.TextMatrix(0, 2, "Proprietà");
    grid.TextMatrix(0, 3, "Valore");
    grid.Editable(2);
    view.reset(MakeFlexGridView(grid, nullptr));
    view->resize(400, 300);
  }
  QApplication& app = TestApp();
  FlexGrid grid;
  std::unique_ptr<QTableView> view;
};

TEST_F(GridView, ACellChangeSignalsThatCellNotAReset) {
  QAbstractItemModel* model = view->model();
  EXPECT_EQ(model->rowCount(), 4);
  // The view itself knows the rows from the start (it once met a model not yet answering).
  EXPECT_EQ(view->verticalHeader()->count(), 4);
  EXPECT_EQ(view->horizontalHeader()->count(), 4);
  EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "Valore");
  QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(model, &QAbstractItemModel::modelReset);
  grid.TextMatrix(2, 3, "12,5");
  grid.CellForeColor(2, 3, 0xFF0000);
  ASSERT_EQ(changed.size(), 2);
  const auto index = changed.front().front().value<QModelIndex>();
  EXPECT_EQ(index.row(), 1);
  EXPECT_EQ(index.column(), 3);
  EXPECT_EQ(model->data(index).toString(), "12,5");
  EXPECT_EQ(model->data(index, Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 255));
  EXPECT_EQ(reset.size(), 0);
  grid.Rows(6);
  EXPECT_EQ(reset.size(), 1);
  EXPECT_EQ(model->rowCount(), 5);
}

TEST_F(GridView, EditorsFollowBeforeEditAndItsChoiceList) {
  std::vector<std::string> log;
  grid.BeforeEdit = [&](int row, int col, bool& cancel) {
    cancel = col != 3;
    grid.ComboList(row == 1 ? "Vero|Falso" : row == 2 ? "..." : "");
  };
  grid.AfterEdit = [&](int row, int col) { log.push_back("AfterEdit " + std::to_string(row) + "," + std::to_string(col)); };
  grid.CellButtonClick = [&](int row, int col) { grid.TextMatrix(row, col, "&H000000FF&"); };
  QAbstractItemDelegate* delegate = view->itemDelegate();
  QStyleOptionViewItem option;
  QModelIndex cell = view->model()->index(0, 3);  // grid row 1
  std::unique_ptr<QWidget> editor(delegate->createEditor(view->viewport(), option, cell));
  auto* combo = qobject_cast<QComboBox*>(editor.get());
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 2);
  combo->setCurrentIndex(1);
  delegate->setModelData(combo, view->model(), cell);
  EXPECT_EQ(grid.TextMatrix(1, 3), "Falso");
  EXPECT_EQ(log, (std::vector<std::string>{"AfterEdit 1,3"}));

  // A "..." cell: the button raises CellButtonClick and shows the new text.
  cell = view->model()->index(1, 3);
  editor.reset(delegate->createEditor(view->viewport(), option, cell));
  ASSERT_NE(editor, nullptr);
  auto* button = editor->findChild<QToolButton*>();
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_EQ(editor->findChild<QLineEdit*>("text")->text(), "&H000000FF&");

  // A handler whose window took the focus and so closed the editor's line: nothing is
  // written into the line that is gone.
  grid.CellButtonClick = [&](int row, int col) {
    delete editor->findChild<QLineEdit*>("text");
    grid.TextMatrix(row, col, "&H0000FF00&");
  };
  button->click();
  EXPECT_EQ(editor->findChild<QLineEdit*>("text"), nullptr);
  EXPECT_EQ(grid.TextMatrix(2, 3), "&H0000FF00&");

  // Refused by BeforeEdit: no editor.
  EXPECT_EQ(delegate->createEditor(view->viewport(), option, view->model()->index(1, 2)), nullptr);
}

TEST_F(GridView, OutlineRowsHideKeysReachKeyDownWidthsInTwips) {
  grid.IsSubtotal(1, true);
  grid.IsCollapsed(1, 2);
  EXPECT_EQ(view->model()->rowCount(), 1);  // the heading alone
  grid.IsCollapsed(1, 0);
  EXPECT_EQ(view->model()->rowCount(), 4);

  grid.ColWidth(2, 1500);
  const double twips_per_pixel = 1440.0 / view->logicalDpiX();
  EXPECT_NEAR(view->columnWidth(2), 1500 / twips_per_pixel, 1.0);

  std::vector<int> keys;
  grid.KeyDown = [&](int& key, int shift) {
    keys.push_back(key * 10 + shift);
    key = 0;
  };
  QTest::keyClick(view.get(), Qt::Key_B, Qt::ControlModifier);
  QTest::keyClick(view.get(), Qt::Key_Right);
  QTest::keyClick(view.get(), Qt::Key_Backspace);
  QTest::keyClick(view.get(), Qt::Key_1, Qt::KeypadModifier);
  // Ctrl is a key of its own (17) before Ctrl+B, as the toolkit reported it.
  EXPECT_EQ(keys, (std::vector<int>{17 * 10 + 2, 'B' * 10 + 2, 0x27 * 10, 8 * 10, 97 * 10}));

  grid.Row(3);
  grid.Col(3);
  EXPECT_EQ(view->currentIndex().row(), 2);
  EXPECT_EQ(view->currentIndex().column(), 3);
}

TEST_F(GridView, SwatchesFromDrawCellAndAutoSizeInTheViewsFont) {
  grid.TextMatrix(1, 3, "     &H000000FF&");
  grid.DrawCell = [this](int row, int col, std::int32_t& swatch) {
    if (col == 3 && grid.TextMatrix(row, col).find("&H") != std::string_view::npos) swatch = 0x0000FF;
  };
  const QVariant swatch = view->model()->data(view->model()->index(0, 3), Qt::DecorationRole);
  ASSERT_TRUE(swatch.canConvert<QPixmap>());
  const QImage image = swatch.value<QPixmap>().toImage();
  EXPECT_EQ(image.width(), 13);
  EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));  // the frame
  EXPECT_EQ(image.pixelColor(6, image.height() / 2), QColor(255, 0, 0));
  EXPECT_FALSE(view->model()->data(view->model()->index(1, 3), Qt::DecorationRole).isValid());

  grid.TextMatrix(2, 2, "a caption much longer than the column");
  grid.AutoSize(2, 300);
  const double twips_per_pixel = 1440.0 / view->logicalDpiX();
  const int text = view->fontMetrics().horizontalAdvance("a caption much longer than the column");
  EXPECT_GE(view->columnWidth(2), text + 300 / twips_per_pixel - 1);
}

TEST_F(GridView, CellRectanglesAndMouseButtonsComeFromTheView) {
  view->show();
  grid.Row(2);
  grid.Col(3);
  const double tpp = 1440.0 / view->logicalDpiX();
  QRect cell = view->visualRect(view->model()->index(1, 3)).translated(view->viewport()->pos());
  EXPECT_NEAR(grid.CellLeft(), cell.left() * tpp, 1);
  EXPECT_NEAR(grid.CellTop(), cell.top() * tpp, 1);
  EXPECT_NEAR(grid.CellWidth(), cell.width() * tpp, 1);
  std::vector<std::string> log;
  grid.MouseUp = [&](int button, int, float, float) {
    log.push_back(std::to_string(button) + "@" + std::to_string(grid.MouseRow()) + "," + std::to_string(grid.MouseCol()));
  };
  const QRect target = view->visualRect(view->model()->index(2, 2));
  QTest::mouseRelease(view->viewport(), Qt::RightButton, Qt::NoModifier, target.center());
  EXPECT_EQ(log, (std::vector<std::string>{"2@3,2"}));
}

// A collapsed heading used to hide its rows in the view one by one, which took seconds
// for a heading over ten thousand rows; the hidden rows now stay out of the view's model,
// so every view row must still lead to its own grid row.
TEST(GridViewCollapsed, HiddenRowsLeaveTheModelAndViewRowsStillReachTheirGridRows) {
  TestApp();
  FlexGrid grid;
  grid.Cols(3);
  grid.Rows(30);
  grid.FixedRows(1);
  grid.Editable(2);
  for (int r = 1; r < 30; ++r) grid.TextMatrix(r, 1, "r" + std::to_string(r));
  for (int r : {1, 10, 20}) grid.IsSubtotal(r, true);
  std::unique_ptr<QTableView> view(MakeFlexGridView(grid, nullptr));
  view->resize(400, 800);
  view->show();
  QAbstractItemModel* model = view->model();
  grid.IsCollapsed(10, 2);  // hides grid rows 11..19
  ASSERT_EQ(model->rowCount(), 20);
  EXPECT_EQ(model->data(model->index(9, 1)).toString(), "r10");
  EXPECT_EQ(model->data(model->index(10, 1)).toString(), "r20");

  QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
  grid.TextMatrix(15, 1, "hidden");
  grid.TextMatrix(21, 1, "shown");
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 11);

  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(12, 2)).center());
  EXPECT_EQ(grid.Row(), 22);
  model->setData(model->index(13, 2), "edited");
  EXPECT_EQ(grid.TextMatrix(23, 2), "edited");
  grid.Row(25);
  EXPECT_EQ(view->currentIndex().row(), 15);
  grid.Row(15);  // a hidden row has no place in the view
  EXPECT_EQ(view->currentIndex().row(), 15);

  grid.RowHidden(2, true);  // a hidden row and a collapsed heading at once
  EXPECT_EQ(model->rowCount(), 19);
  EXPECT_EQ(model->data(model->index(1, 1)).toString(), "r3");
  grid.RowHidden(2, false);
  grid.IsCollapsed(10, 0);
  ASSERT_EQ(model->rowCount(), 29);
  EXPECT_EQ(model->data(model->index(14, 1)).toString(), "hidden");
}

TEST(GridViewLifetime, AGridDestroyedBeforeItsViewLeavesAnEmptyView) {
  TestApp();
  auto grid = std::make_unique<FlexGrid>();
  grid->Rows(3);
  grid->Cols(2);
  std::unique_ptr<QTableView> view(MakeFlexGridView(*grid, nullptr));
  grid.reset();
  EXPECT_EQ(view->model()->rowCount(), 0);
  EXPECT_FALSE(view->model()->data(view->model()->index(0, 0)).isValid());
}

}  // namespace
}  // namespace mdv::platform::qt
