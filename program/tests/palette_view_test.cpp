// The colour picker in its Qt view: a click on a basic colour or a system row answers
// it in Tag and hides the window; the system rows show the desktop's colours.

#include <QApplication>
#include <QMouseEvent>
#include <QTableView>

#include <gtest/gtest.h>

#include <string>

#include "platform/qt/qt_host.h"
#include "platform/settings.h"
#include "program/commands/palette.h"
#include "program/ui/command_views.h"

namespace palette_view_test {

// One application serves the whole process, made on first use and kept to the end. QApplication
// holds on to argc and argv, so these are static too.
QApplication& App() {
  static int argc = 1;
  static char name[] = "mdv_shell_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// Finds the named grid in a visible top-level window. Hidden windows are skipped, since a picker
// hides once it has answered; null when no window shows such a grid.
QTableView* Grid(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    if (auto* grid = w->findChild<QTableView*>(name)) return grid;
  }
  return nullptr;
}

// Presses and releases the left button at the cell's centre. visualRect is in viewport
// coordinates, so the events go to the viewport and not to the grid itself. On the release no
// button is held any more, hence NoButton.
void Click(QTableView* grid, int row, int col) {
  const QPoint at = grid->visualRect(grid->model()->index(row, col)).center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, QPointF(at), grid->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &e);
  }
  QApplication::processEvents();
}

TEST(PaletteView, ClickedCellsAnswerTheirColourAndTheSystemRowsShowSwatches) {
  App();
  mdv::platform::MemorySettingsStore settings;
  mdv::platform::ScopedSettings scoped(settings);
  mdv::platform::qt::QtHost host;
  mdv::platform::SetHost(&host);
  mdv::program::ui::RegisterCommandViews();
  struct Case {
    const char* grid;
    int row, col;
    std::string tag;
  };
  // Tag holds the colour as signed decimal text: 0x0000FF gives "255", and 0x80000005, with its
  // top bit set, gives "-2147483643".
  const Case cases[] = {{"fgPalette", 2, 1, std::to_string(0x0000FF)},
                        {"fgSystem", 5, 1, std::to_string(static_cast<std::int32_t>(0x80000005u))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grid);
    mdv::commands::frmPalette form;
    form.Load();
    host.ShowForm(form, false);
    QApplication::processEvents();
    QTableView* grid = Grid(c.grid);
    ASSERT_NE(grid, nullptr);
    if (std::string(c.grid) == "fgSystem") {
      EXPECT_TRUE(grid->model()->index(0, 0).data(Qt::DecorationRole).isValid());
      EXPECT_EQ(grid->model()->index(13, 1).data().toString(), "HighLight");
    }
    Click(grid, c.row, c.col);
    // The click only hides the form; it stays loaded, so Tag can still be read before Unload.
    EXPECT_EQ(form.Tag(), c.tag);
    EXPECT_FALSE(form.Visible());
    form.Unload();
    QApplication::processEvents();
  }
  // The host is a local of this test, so the global pointer is cleared before it goes.
  mdv::platform::SetHost(nullptr);
}

}  // namespace palette_view_test
