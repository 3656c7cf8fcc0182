// The check window and the model manager in their Qt views: each grid gives way to what
// takes its place (the 3D view's box, the other tab's page).

#include <QApplication>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

#include "platform/qt/qt_host.h"
#include "platform/settings.h"
#include "program/commands/compare.h"
#include "program/commands/model_groups.h"
#include "program/drawing_window/graf_window.h"
#include "program/ui/command_views.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "mdv_shell_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return *app;
}

QTableView* Grid() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    if (auto* grid = w->findChild<QTableView*>("Flex")) return grid;
  }
  return nullptr;
}

TEST(CheckAndGroupsViews, TheGridGivesWayToTheViewBoxAndToTheOtherTab) {
  App();
  mdv::platform::MemorySettingsStore settings;
  mdv::platform::ScopedSettings scoped(settings);
  mdv::platform::qt::QtHost host;
  mdv::platform::SetHost(&host);
  mdv::program::ui::RegisterCommandViews();
  {
    mdv::drawing_window::SetCommandLine("");
    mdv::drawing_window::GrafWindow graf;
    mdv::commands::FCompare check(graf);
    check.Load();
    mdv::terrain::PointList pt;
    pt.AddVertex(1, 2, 3);
    check.LoadPT1(pt, "survey");
    host.ShowForm(check, false);
    QApplication::processEvents();
    QTableView* grid = Grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 1);  // the heading row is the view's header
    // The view gave the box a surface to draw on.
    EXPECT_NE(check.P.Surface(), nullptr);
    check.Flex.TextMatrix(1, 0, "1");
    check.Check1.UserClick();
    QApplication::processEvents();
    EXPECT_TRUE(grid->isHidden());
    check.Check1.UserClick();
    EXPECT_FALSE(grid->isHidden());
    check.Unload();
    QApplication::processEvents();
  }
  {
    mdv::workspace::Document doc;
    mdv::commands::frmGroups groups(doc);
    groups.Load(doc.MeshCollection);
    host.ShowForm(groups, false);
    QApplication::processEvents();
    QTableView* grid = Grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(grid->isHidden());
    groups.SSTab1.UserSelect(1);
    EXPECT_TRUE(grid->isHidden());
    groups.SSTab1.UserSelect(0);
    EXPECT_FALSE(grid->isHidden());
    groups.Unload();
    QApplication::processEvents();
  }
  mdv::platform::SetHost(nullptr);
}

}  // namespace
