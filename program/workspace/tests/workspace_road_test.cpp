// The document's road as a user takes it, headless: survey points, a TIN, contours and
// objects; save, New, open and compare; six snapshots and six undos; the placeholder
// window routing the project commands to the document.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "program/workspace/document.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "workspace_fixture.h"

namespace mdv::workspace {
namespace {

using testing::ReadAll;
using testing::WorkspaceEnv;

void Survey(Document& doc) {
  Mesh& m = *doc.ActiveMesh;
  for (int i = 0; i < 15; ++i) {
    for (int j = 0; j < 15; ++j) {
      const double x = i * 10.0 + (j % 3) * 0.7;
      const double y = j * 10.0 + (i % 4) * 0.3;
      m.pt->AddVertex(x, y, 100 + 5 * std::sin(x / 30) + 3 * std::cos(y / 25), 0);
    }
  }
  EXPECT_TRUE(doc.Undo_Add());
  doc.Triangulator->Initialise(*m.pt, nullptr);
  std::unique_ptr<terrain::TriangleMesh> tin = doc.Triangulator->GetTriangleMesh();
  ASSERT_TRUE(tin);
  m.Tr = std::shared_ptr<terrain::TriangleMesh>(std::move(tin));
  EXPECT_TRUE(doc.Undo_Add());
  m.InterpolateCurveLevel(2, 0);
  ASSERT_FALSE(m.Levels.empty());
  EXPECT_TRUE(doc.Undo_Add());
  auto line = std::make_shared<terrain::PointList>();
  line->Model = terrain::tdPolyline;
  line->AddVertex(0, 0, 0, 0);
  line->AddVertex(140, 140, 0, 0);
  line->ClassProperty("Layer", base::Variant("Strade"));
  doc.DrawingObjects.emplace_back(line);
  auto text = std::make_shared<cObj>();
  text->ClassType = "txt";
  text->Model = 1500;
  text->Text = "Colle";
  text->XPos = 70;
  text->YPos = 70;
  text->Layer = "Testi";
  doc.DrawingObjects.emplace_back(text);
  doc.Redraw();
}

TEST(WorkspaceRoad, SaveNewOpenGivesTheSameProject) {
  WorkspaceEnv env;
  Document doc;
  Survey(doc);
  const std::string path = env.dir.File("colle.mdv");
  env.host.QueueFileDialog({true, path, 1});
  doc.DoAction("ID_Salva");  // no path yet: Save As
  ASSERT_EQ(doc.ProjectFileName, path);

  doc.ProjectChanged = false;
  doc.DoAction("ID_Nuovo");
  EXPECT_EQ(doc.ActiveMesh->pt->Count(), 0);
  EXPECT_TRUE(doc.DrawingObjects.empty());

  env.host.QueueFileDialog({true, path, 1});
  doc.DoAction("ID_Apri");
  const Mesh& m = *doc.ActiveMesh;
  EXPECT_EQ(m.pt->Count(), 225);
  EXPECT_GT(m.Tr->TriangleCount(), 400);
  EXPECT_FALSE(m.Levels.empty());
  ASSERT_EQ(doc.DrawingObjects.size(), 2u);
  EXPECT_EQ(std::get<PointListPtr>(doc.DrawingObjects[0])->ClassProperty("layer").ToString(),
            "Strade");
  EXPECT_EQ(std::get<std::shared_ptr<cObj>>(doc.DrawingObjects[1])->Layer, "Testi");
  // Opened, the TIN is reindexed (its points in order of first use); from then on
  // open and save give the same bytes.
  const std::string again = env.dir.File("again.mdv");
  doc.SavePrj(again, false);
  const std::string saved = ReadAll(again);
  doc.DoAction("ID_Nuovo");
  ASSERT_EQ(doc.OpenPrj(again, false), OpenResult::kOpened);
  doc.SavePrj(again, false);
  EXPECT_TRUE(ReadAll(again) == saved);
}

TEST(WorkspaceRoad, UndoGoesBackThroughTheSteps) {
  WorkspaceEnv env;
  Document doc;
  Survey(doc);     // snapshots 1 points, 2 TIN, 3 contours; then two objects
  EXPECT_TRUE(doc.Undo_Add());  // 4: two objects
  doc.DrawingObjects.pop_back();
  EXPECT_TRUE(doc.Undo_Add());  // 5: one
  doc.DrawingObjects.pop_back();
  EXPECT_TRUE(doc.Undo_Add());  // 6: none, over snapshot 1
  doc.ActiveMesh->EraseLevels();
  const std::size_t objects[] = {0, 1, 2, 0};
  for (std::size_t want : objects) {
    doc.Undo_Restore();
    EXPECT_EQ(doc.DrawingObjects.size(), want);
    EXPECT_FALSE(doc.ActiveMesh->Levels.empty());
  }
  doc.Undo_Restore();  // snapshot 2: the TIN without contours
  EXPECT_TRUE(doc.ActiveMesh->Levels.empty());
  EXPECT_GT(doc.ActiveMesh->Tr->TriangleCount(), 0);
  doc.Undo_Restore();  // snapshot 1 was overwritten: nothing changes
  EXPECT_GT(doc.ActiveMesh->Tr->TriangleCount(), 0);
  EXPECT_EQ(doc.ActiveMesh->pt->Count(), 225);
  EXPECT_EQ(doc.UndoPosition(), 0);
}

}  // namespace
}  // namespace mdv::workspace
