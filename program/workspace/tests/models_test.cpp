// Activating models and fitting the canvas to the drawing extents.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "drawing/canvas/plandrix.h"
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

TEST(ModelCollection, EqualExtentsAreWidenedBeforeTheWindowIsSet) {
  WorkspaceEnv env;
  Document doc;
  doc.DrawingExtents.xMin = doc.DrawingExtents.xMax = 5;
  doc.DrawingExtents.yMin = 0;
  doc.DrawingExtents.yMax = 100;
  doc.SetupDTMExtents();
  EXPECT_EQ(doc.DrawingExtents.xMin, 0);
  EXPECT_EQ(doc.DrawingExtents.xMax, 100);
  // The box is 800 x 600 pixels with a 5-pixel border: its centre shows the extents'.
  EXPECT_NEAR(doc.CAD->xPixToPt(400), 50, 1);
  EXPECT_NEAR(doc.CAD->yPixToPt(300), 50, 1);
  // Wider than the extents by the margin and the zoom-out.
  EXPECT_LT(doc.CAD->xPixToPt(5), 0);
  EXPECT_FALSE(doc.IgnoreScroll);
}

}  // namespace
}  // namespace mdv::workspace
