// Activating models and fitting the canvas to the drawing extents.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drawing/canvas/plandrix.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "workspace_fixture.h"

namespace mdv::workspace {
namespace {

using testing::WorkspaceEnv;

TEST(ModelCollection, ActivationByNameIgnoresCaseAndKeepsTheModelForAnUnknownName) {
  WorkspaceEnv env;
  Document doc;
  int redraws = 0, previews = 0;
  doc.OnRedraw = [&] { ++redraws; };
  doc.OnSend3D = [&] { ++previews; };
  auto sec = std::make_shared<Mesh>();
  sec->Name = "Sec 1";
  sec->Model = "Section";
  doc.MeshCollection.push_back(sec);
  doc.RefreshMeshList();
  EXPECT_EQ(doc.DtmCombo.items.back(), "All sec");

  doc.ActivateMesh("SEC 1", false);
  EXPECT_EQ(doc.ActiveMesh, sec);
  EXPECT_TRUE(doc.SectionMode);
  EXPECT_EQ(doc.DtmCombo.ListIndex, 1);

  const MeshPtr before = doc.ActiveMesh;
  redraws = 0;
  doc.ActivateMesh("Nessuno", false);
  EXPECT_EQ(doc.ActiveMesh, before);
  EXPECT_GE(redraws, 1);

  doc.ActivateMesh("all sec", false);
  EXPECT_TRUE(doc.AllSectionsMode);
  EXPECT_EQ(doc.DtmCombo.ListIndex, 2);

  doc.ActivateMesh("dtm 1", false);
  EXPECT_FALSE(doc.SectionMode);
  EXPECT_EQ(doc.ActiveMesh, doc.MeshCollection.front());

  sec->Selected = doc.MeshCollection.front()->Selected = true;
  doc.UnselDTM();
  EXPECT_FALSE(sec->Selected);
  EXPECT_FALSE(doc.MeshCollection.front()->Selected);
}

// A 3D section is a terrain model named "Sec 3D": the list offered "All sec" for it, which
// showed no section at all.
TEST(ModelCollection, AllSectionsEntryOnlyWithSectionModelsNotForA3DSectionsName) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> models;  // after "DTM 1": name, model
    bool entry;
  } cases[] = {
      {"3D section alone", {{"Sec 3D", "mesh"}}, false},
      {"a terrain model named Sec...", {{"Secchia", "mesh"}}, false},
      {"one section", {{"Sec 1", "Section"}}, true},
      {"sections, then a 3D section", {{"Sec 1", "Section"}, {"Sec 3D", "mesh"}}, true},
      {"sections, then a terrain model", {{"Sec #1", "Section"}, {"DTM 2", "mesh"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkspaceEnv env;
    Document doc;
    for (const auto& [name, model] : c.models) {
      auto m = std::make_shared<Mesh>();
      m->Name = name;
      m->Model = model;
      doc.MeshCollection.push_back(m);
    }
    doc.RefreshMeshList();
    const std::vector<std::string>& items = doc.DtmCombo.items;
    ASSERT_EQ(items.size(), c.models.size() + 1 + (c.entry ? 1 : 0));
    EXPECT_EQ(items.back() == "All sec", c.entry);
  }
}

// A flat extent became 0 to 100: a levelling line along one northing at national-grid
// coordinates was drawn off the screen. It is widened to 100 about the data.
TEST(ModelCollection, EqualExtentsAreWidenedAboutTheirDataBeforeTheWindowIsSet) {
  WorkspaceEnv env;
  const struct Case {
    const char* name;
    double x0, x1, y0, y1;  // the extents set
    double want_x0, want_x1, want_y0, want_y1;
  } cases[] = {
      {"one easting", 5, 5, 0, 100, -45, 55, 0, 100},
      {"one northing at survey coordinates", 1500000, 1500400, 5000120, 5000120, 1500000, 1500400, 5000070,
       5000170},
      {"one point", 1500010, 1500010, 5000020, 5000020.0005, 1499960, 1500060, 4999970.00025, 5000070.00025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    doc.DrawingExtents.xMin = c.x0;
    doc.DrawingExtents.xMax = c.x1;
    doc.DrawingExtents.yMin = c.y0;
    doc.DrawingExtents.yMax = c.y1;
    doc.SetupDTMExtents();
    EXPECT_NEAR(doc.DrawingExtents.xMin, c.want_x0, 1e-6);
    EXPECT_NEAR(doc.DrawingExtents.xMax, c.want_x1, 1e-6);
    EXPECT_NEAR(doc.DrawingExtents.yMin, c.want_y0, 1e-6);
    EXPECT_NEAR(doc.DrawingExtents.yMax, c.want_y1, 1e-6);
    // The box is 800 x 600 pixels with a 5-pixel border: its centre shows the data's.
    const double span = std::max(c.want_x1 - c.want_x0, c.want_y1 - c.want_y0);
    EXPECT_NEAR(doc.CAD->xPixToPt(400), (c.x0 + c.x1) / 2, span / 100);
    EXPECT_NEAR(doc.CAD->yPixToPt(300), (c.y0 + c.y1) / 2, span / 100);
    // Wider than the extents by the margin and the zoom-out.
    EXPECT_LT(doc.CAD->xPixToPt(5), c.want_x0);
    EXPECT_FALSE(doc.IgnoreScroll);
  }
}

// The lists, the levelling chooser and activation find a model by its name: a project
// whose models shared a name (saved so, or names equal once cut at 100 characters)
// opened with both, and only the first could be activated. Open and Undo make them
// unique; the first keeps its name, and a box says which were renamed.
TEST(ModelCollection, EqualNamesFromAFileOrASnapshotAreMadeUnique) {
  WorkspaceEnv env;
  program::LanguageDebug = true;
  const std::string stem(100, 'R');
  const struct {
    std::vector<std::string> saved;
    std::vector<std::string> opened;
    std::string said;  // empty: no box
  } cases[] = {
      {{"PLATFORM", "platform", "Platform1"}, {"PLATFORM", "platform2", "Platform1"}, "\r\nplatform 12697-became platform2"},
      {{stem + "a", stem + "b"}, {stem, stem + "1"}, "\r\n" + stem + " 12697-became " + stem + "1"},
      {{"DTM 1", "DTM2"}, {"DTM 1", "DTM2"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved.front());
    Document doc;
    doc.MeshCollection.clear();
    for (const std::string& name : c.saved) {
      auto m = std::make_shared<Mesh>();
      m->Name = name;
      doc.MeshCollection.push_back(m);
    }
    doc.ActiveMesh = doc.MeshCollection.front();
    const std::string path = env.dir.File("names.mdv");
    doc.SavePrj(path, false);
    EXPECT_TRUE(doc.Undo_Add());
    std::vector<std::string> names;
    for (const auto& [how, open] : {std::pair<const char*, std::function<void()>>{
                                        "open", [&] { ASSERT_EQ(doc.OpenPrj(path, false), OpenResult::kOpened); }},
                                    {"undo", [&] { doc.Undo_Restore(); }}}) {
      SCOPED_TRACE(how);
      if (std::string(how) == "undo") {
        // The snapshot is written from the project as it stands.
        for (std::size_t i = 0; i < c.saved.size(); ++i) doc.MeshCollection[i]->Name = c.saved[i];
        EXPECT_TRUE(doc.Undo_Add());
      }
      env.host.ClearCalls();
      open();
      const auto boxes = env.host.calls("MessageBox");
      if (c.said.empty()) {
        EXPECT_TRUE(boxes.empty());
      } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].args[0], "12696-Surveys of the same name were renamed:" + c.said);
      }
      names.clear();
      for (const MeshPtr& m : doc.MeshCollection) names.push_back(m->Name);
      EXPECT_EQ(names, c.opened);
      doc.ActivateMesh(c.opened.back(), false);
      EXPECT_EQ(doc.ActiveMesh, doc.MeshCollection.back());
    }
  }
  program::LanguageDebug = false;
}

}  // namespace
}  // namespace mdv::workspace
