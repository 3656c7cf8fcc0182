// The settings catalogue, the property grid engine and the reactions to a setting.

#include "platform/settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/error.h"
#include "platform/flex_grid.h"
#include "program/services/install_folder.h"
#include "program/services/number_text.h"
#include "program/workspace/document.h"
#include "program/workspace/settings_catalogue.h"
#include "workspace_fixture.h"

namespace mdv::workspace {
namespace {

using testing::WorkspaceEnv;

// The grid row showing `key`, or -1.
int GridRow(const platform::FlexGrid& g, const PropHandler& p, const std::string& key) {
  for (int r = 1; r < g.Rows(); ++r) {
    if (g.HasRowData(r) && p.key(g.RowData(r)) == key) return r;
  }
  return -1;
}

TEST(SettingsCatalogue, AFreshStoreGivesTheDefaults) {
  WorkspaceEnv env;
  ASSERT_EQ(SettingsCatalogue().size(), 121u);
  Document doc;
  PropHandler& p = doc.Panel();
  EXPECT_EQ(p.Props().size(), 121u);
  EXPECT_EQ(p.Value("BackColor").ToDouble(), 16777215);
  EXPECT_EQ(p.Value("BackColor").VarType(), 5);  // a whole number from the store is a Double
  EXPECT_TRUE(p.Value("UndoOn").ToBool());
  EXPECT_FALSE(p.Value("triredo").ToBool());  // declared True, read as no number 1
  EXPECT_EQ(p.Value("ScalaFont").ToString(), "Arial");
  // Keys ignore case, as the commands spell them.
  EXPECT_EQ(p.Value("xmin").ToDouble(), -100);
  EXPECT_EQ(p.Value("SezSCaleX").ToDouble(), 100);
  EXPECT_THROW(p.Value("NoSuchKey"), base::Error);
  EXPECT_THROW(
      p.Additem("app", 10457, "", "backcolor", 3, base::Variant(0), 1, "", false, "", true),
      base::Error);
  // The "app" page lists the visible program settings only.
  EXPECT_EQ(p.ActiveGroup(), "app");
  EXPECT_EQ(p.nProps(), 67);
  EXPECT_EQ(doc.DrawingExtents.zMax, 20);
}

TEST(SettingsCatalogue, ValuesLiveUnderFixedSectionNames) {
  WorkspaceEnv env;
  env.store.Save(program::kAppKey, "Proprietà disegno", "xMax", "250");
  env.store.Save(program::kAppKey, "10457", "SelColor", "65280");
  env.store.Save(program::kAppKey, "10530", "triredo", "1");
  Document doc;
  EXPECT_EQ(doc.Panel().Value("SelColor").ToDouble(), 65280);
  EXPECT_TRUE(doc.Panel().Value("triredo").ToBool());
  EXPECT_EQ(doc.DrawingExtents.xMax, 250);  // New reads where the grid writes
  EXPECT_EQ(SettingsSection(10488), "Proprietà disegno");
  EXPECT_EQ(SettingsSection(10538), "10538");
}

// The store is a file anyone may edit: what it holds must not stop the program.
TEST(SettingsCatalogue, NumbersBeyondTheirRangeInTheStoreDoNotStopTheDocument) {
  WorkspaceEnv env;
  env.store.Save(program::kAppKey, "10457", "BackColor", "99999999999");  // beyond a Long
  env.store.Save(program::kAppKey, "10458", "LegTacche", "1e400");        // beyond a Double
  std::unique_ptr<Document> doc;
  ASSERT_NO_THROW(doc = std::make_unique<Document>());
  EXPECT_EQ(doc->Panel().Value("LegTacche").ToDouble(), 20);  // the default
  // No colour is beyond a Long: the default.
  EXPECT_EQ(doc->Panel().Value("BackColor").ToDouble(), 16777215);
  ASSERT_NO_THROW(doc->Panel().InitList("app", true));
}

// A list setting one past the end of its list was taken from the store (a file anyone
// may edit) and listed as a blank choice: it keeps its default, at the start and at New.
TEST(SettingsCatalogue, AStoredChoiceBeyondItsListKeepsTheDefault) {
  WorkspaceEnv env;
  env.store.Save(program::kAppKey, "10458", "2DView", "3");    // choices 0 to 2
  env.store.Save(program::kAppKey, "10458", "GridMode", "5");  // choices 0 to 4
  env.store.Save(program::kAppKey, "10530", "trimode", "2");   // the last choice
  Document doc;
  EXPECT_EQ(program::ToDouble(doc.Panel().Value("2DView")), 0);
  EXPECT_EQ(program::ToDouble(doc.Panel().Value("GridMode")), 4);
  EXPECT_EQ(program::ToDouble(doc.Panel().Value("trimode")), 2);
  env.store.Save(program::kAppKey, "10530", "trimode", "3");
  doc.Nuovo();
  EXPECT_EQ(program::ToDouble(doc.Panel().Value("trimode")), 2);  // kept
}

TEST(PropertyGrid, ShowsCategoriesColoursAndYesNo) {
  WorkspaceEnv env;
  Document doc;
  const platform::FlexGrid& g = *doc.Panel().Flex1();
  EXPECT_EQ(g.Cols(), 4);
  EXPECT_TRUE(g.IsSubtotal(1));
  EXPECT_TRUE(g.ColHidden(1));
  const int back = GridRow(g, doc.Panel(), "BackColor");
  EXPECT_EQ(g.TextMatrix(back, 3), "     &H00FFFFFF&");
  EXPECT_EQ(g.TextMatrix(GridRow(g, doc.Panel(), "ShowRuler"), 3), "Vero");
  EXPECT_EQ(g.TextMatrix(GridRow(g, doc.Panel(), "2DView"), 3), "0 - XY");
  EXPECT_EQ(g.Row(), 2);
  EXPECT_EQ(g.Col(), 3);

  EXPECT_EQ(PropHandler::FormatColor(255), "     &H000000FF&");
  EXPECT_EQ(PropHandler::FormatColor(0), "     &H00000000&");
  EXPECT_EQ(PropHandler::TranslateColor("     &H000000FF&"), 255);
  EXPECT_EQ(PropHandler::TranslateColor("&H80000005&"), 0xFFFFFF);  // the window colour
  std::int32_t swatch = -1;
  doc.Panel().Event_DrawCell(back, 3, swatch);
  EXPECT_EQ(swatch, 0xFFFFFF);
}

TEST(PropertyGrid, EditsAreReadByTypeAndWrittenOnlyWhenChanged) {
  WorkspaceEnv env;
  Document doc;
  platform::FlexGrid& g = *doc.Panel().Flex1();
  const struct {
    const char* key;
    const char* typed;
    double want;
  } cases[] = {
      {"LegTacche", "13,5", 14},   // a Long reads the comma as the decimal point, kept whole half to even
      {"LegTacche", "12,5", 12},
      {"LegTacche", "1.5", 2},
      {"lvlstepz", "12,5", 12.5},  // a Double takes it as the decimal separator
      {"lvlstepz", "1.5000000000000002", 1.5},  // 15 digits, as the store keeps it
      {"ScalaColor", "     &H000000FF&", 255},
      {"GridMode", "2 - ...", 2},  // a list keeps the number in front of the choice
  };
  for (const auto& c : cases) {
    const int row = GridRow(g, doc.Panel(), c.key);
    ASSERT_GT(row, 0) << c.key;
    g.UserEndEdit(row, 3, c.typed);
    EXPECT_EQ(doc.Panel().Value(c.key).ToDouble(), c.want) << c.key;
    EXPECT_NE(
        env.store.Get(program::kAppKey, SettingsSection(doc.Panel().Prop(c.key).CatId), c.key, "-"),
        "-")
        << c.key;
  }
  // The same choice again: nothing changes, nothing is written.
  env.store.DeleteKey(program::kAppKey, "10458", "GridMode");
  bool cancel = false;
  const int grid_mode = GridRow(g, doc.Panel(), "GridMode");
  g.TextMatrix(grid_mode, 3, "2 - ...");
  EXPECT_EQ(doc.Panel().ValidaEdit(grid_mode, 3, cancel), nullptr);
  EXPECT_TRUE(cancel);
  EXPECT_EQ(env.store.Get(program::kAppKey, "10458", "GridMode", "-"), "-");

  // Yes/no: "Falso" turns it off and is stored as 0.
  const int ruler = GridRow(g, doc.Panel(), "ShowRuler");
  g.UserEndEdit(ruler, 3, "Falso");
  EXPECT_FALSE(doc.Panel().Value("ShowRuler").ToBool());
  EXPECT_EQ(env.store.Get(program::kAppKey, "10457", "ShowRuler", "-"), "0");
}

TEST(PropertyGrid, DoubleClickStepsThroughChoicesAndKeysFindRows) {
  WorkspaceEnv env;
  Document doc;
  platform::FlexGrid& g = *doc.Panel().Flex1();
  const int view = GridRow(g, doc.Panel(), "2DView");
  g.Row(view);
  g.UserDblClick();
  EXPECT_EQ(doc.Panel().Value("2DView").ToDouble(), 1);
  g.UserDblClick();
  g.UserDblClick();  // past the last choice: the first
  EXPECT_EQ(g.TextMatrix(view, 3), "0 - XY");
  EXPECT_EQ(doc.Panel().Value("2DView").ToDouble(), 0);

  const int ruler = GridRow(g, doc.Panel(), "ShowRuler");
  g.Row(ruler);
  g.UserDblClick();
  EXPECT_EQ(g.TextMatrix(ruler, 3), "Falso");
  EXPECT_FALSE(doc.Panel().Value("ShowRuler").ToBool());

  // Ctrl+letter: the next row whose caption starts with it, wrapping to the top.
  g.Row(g.Rows() - 1);
  const std::string first(g.TextMatrix(GridRow(g, doc.Panel(), "BackColor"), 2));
  ASSERT_FALSE(first.empty());
  int key = std::toupper(static_cast<unsigned char>(first[0]));
  EXPECT_FALSE(g.UserKeyDown(key, 2));
  EXPECT_EQ(std::toupper(static_cast<unsigned char>(g.TextMatrix(g.Row(), 2)[0])), key);
  EXPECT_LT(g.Row(), g.Rows() - 1);

  // Left on a heading collapses it and remembers that under its section.
  g.Row(1);
  EXPECT_FALSE(g.UserKeyDown(37, 0));
  EXPECT_EQ(g.IsCollapsed(1), 2);
  EXPECT_EQ(env.store.Get(program::kAppKey, kGridStateSection, "10457", "-"), "2");
}

TEST(SettingReactions, ExtentsBackColourPointPagesAndRestore) {
  WorkspaceEnv env;
  Document doc;
  int redraws = 0;
  doc.OnRedraw = [&] { ++redraws; };
  platform::FlexGrid& g = *doc.Panel().Flex1();
  g.UserEndEdit(GridRow(g, doc.Panel(), "xMax"), 3, "300");
  EXPECT_EQ(doc.DrawingExtents.xMax, 300);
  EXPECT_EQ(redraws, 1);
  EXPECT_TRUE(doc.ProjectChanged);

  // A point-page setting without a selected point: stored, redrawn, no point touched.
  std::string touched;
  doc.OnObjectProp = [&](const std::string& k, const base::Variant&) { touched = k; };
  doc.Panel().InitList("pnt", false);
  doc.Panel().Draw();
  g.UserEndEdit(GridRow(g, doc.Panel(), "pntz"), 3, "5");
  EXPECT_EQ(touched, "");
  EXPECT_EQ(redraws, 2);
  EXPECT_EQ(env.store.Get(program::kAppKey, "10588", "pntz", "-"), "5");
  // A number beyond any a project holds (kMostStoredNumber) is refused on an object's
  // page: the object saved with it would read as damaged.
  env.host.ClearCalls();
  g.UserEndEdit(GridRow(g, doc.Panel(), "pntz"), 3, "1e20");
  EXPECT_EQ(doc.Panel().Value("pntz").ToDouble(), 5);
  EXPECT_EQ(env.host.calls("MessageBox").size(), 1u);
  g.UserEndEdit(GridRow(g, doc.Panel(), "pntz"), 3, "1e9");
  EXPECT_EQ(doc.Panel().Value("pntz").ToDouble(), 1e9);

  // Prop_Set shows a value in a listed row without changing the property.
  doc.Panel().InitList("pol", false);
  doc.Prop_Set("POLUSE", base::Variant(2));
  EXPECT_EQ(doc.Panel().Value("poluse").ToDouble(), 0);
  doc.Panel().Draw();
  EXPECT_EQ(g.TextMatrix(GridRow(g, doc.Panel(), "poluse"), 3), "2 - Area di esclusione");

  // Restore: the whole application key goes, every setting takes its default.
  env.store.Save(program::kAppKey, "Settings", "Language", "EN");
  doc.DoAction("ID_RestoreSettings");
  EXPECT_EQ(env.store.Get(program::kAppKey, "Settings", "Language", "-"), "-");
  EXPECT_EQ(doc.Panel().Value("pntz").ToDouble(), 0);
  EXPECT_EQ(doc.Panel().ActiveGroup(), "app");
}

// "DxEnable" acts only when the program starts. A project (or undo snapshot) set it in
// the panel without the store: the panel showed Yes, the next start found No. It keeps
// the user's stored value, shown as it is, and the project's other settings still come.
TEST(SettingsCatalogue, AProjectDoesNotSetWhatActsOnlyAtStart) {
  for (const bool stored : {false, true}) {
    for (const bool from_undo : {false, true}) {
      SCOPED_TRACE(std::string(stored ? "stored Yes" : "stored No") + (from_undo ? ", undo" : ""));
      WorkspaceEnv env;
      env.store.Save(program::kAppKey, "10457", "DxEnable", stored ? "1" : "0");
      const std::string path = env.dir.File("elsewhere.mdv");
      {
        Document elsewhere;  // saved where the setting was the other way
        elsewhere.Panel().Value("DxEnable", base::Variant(!stored));
        elsewhere.Panel().Value("lvlstepz", base::Variant(2.5));
        elsewhere.SavePrj(path, false);
      }
      Document doc;
      ASSERT_EQ(doc.OpenPrj(path, from_undo), OpenResult::kOpened);
      EXPECT_EQ(doc.Panel().Value("DxEnable").ToBool(), stored);
      EXPECT_EQ(env.store.Get(program::kAppKey, "10457", "DxEnable", "-"), stored ? "1" : "0");
      EXPECT_EQ(program::ToDouble(doc.Panel().Value("lvlstepz")), 2.5);
      EXPECT_TRUE(ActsAtStartOnly("dxenable"));
      EXPECT_FALSE(ActsAtStartOnly("lvlstepz"));
    }
  }
}

}  // namespace
}  // namespace mdv::workspace
