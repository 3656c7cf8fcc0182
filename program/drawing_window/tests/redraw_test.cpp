#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "base/variant.h"
#include "program/drawing_window/redraw.h"
#include "program/drawing_window/tests/redraw_fixture.h"
#include "program/workspace/drawing_object.h"

namespace mdv::drawing_window::testing {
namespace {

using base::Variant;

TEST_F(RedrawFixture, DocumentRedrawPaintsThroughTheAttachedRedraw) {
  auto m = AddModel();
  AddShownPoint(*m->pt, 50, 60, 5);
  doc.ProjectChanged = false;
  doc.Redraw();
  EXPECT_NE(At(50, 60), kWhite);
  EXPECT_TRUE(doc.ProjectChanged);
  EXPECT_EQ(box->RefreshCount() > 0, true);
  EXPECT_NE(panes[3].find("Xo 10"), std::string::npos) << panes[3];
  EXPECT_NE(panes[3].find(" 1 "), std::string::npos) << panes[3];
}

TEST_F(RedrawFixture, ViewPlaneChoosesTheDrawnCoordinates) {
  const struct {
    std::int32_t plane;
    int x, y;
  } cases[] = {{0, 10, 20}, {1, 10, 30}, {2, 20, 30}};
  for (const auto& c : cases) {
    auto m = AddModel("p" + std::to_string(c.plane));
    AddShownPoint(*m->pt, 10, 20, 30);
    Set("2DView", c.plane);
    Set("pntds", 2.0);
    redraw.Redraw();
    EXPECT_NE(At(c.x, c.y), kWhite) << "plane " << c.plane;
    EXPECT_EQ(Ink(), Count(At(c.x, c.y))) << "plane " << c.plane << ": one dot only";
  }
}

TEST_F(RedrawFixture, HiddenPointsAndHiddenTinAreNotDrawn) {
  auto m = AddModel();
  m->pt->AddVertex(50, 60, 0);  // no "LayerVisible": not shown
  m->pt->AddVertex(70, 60, 0);
  m->pt->PointProperty(2, "LayerVisible", Variant(std::int32_t{0}));
  m->Tr = Square(100, 20, 180, 100, 0, 0, 0, 0);
  m->Tr->SetClassProperty("LayerVisible", Variant(std::int32_t{0}));
  redraw.Redraw();
  EXPECT_EQ(Ink(), 0);
}

TEST_F(RedrawFixture, BadProjectsRedrawWithoutFault) {
  const double unset = 1e30;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const workspace::DrawingExtentsRecord extents[] = {
      {10, 20, 0, 190, 140, 50},                 // plain
      {50, 50, 5, 50, 50, 5},                    // zero size
      {unset, unset, unset, -unset, -unset, -unset},  // unset
      {nan, 0, 0, 10, 10, 10},
  };
  Set("ShowLegenda", true);
  Set("ScalaEnabled", true);
  Set("GridMode", std::int32_t{4});
  for (const auto& e : extents) {
    doc.DrawingExtents = e;
    doc.MeshCollection.clear();
    doc.ActiveMesh = nullptr;
    doc.DrawingObjects.clear();
    EXPECT_NO_THROW(redraw.Redraw()) << "empty project";
    AddModel();  // points, no TIN
    auto dxf = std::make_shared<workspace::cObj>();
    dxf->ClassType = "dxf";
    dxf->Bitmap = "/nonexistent/insert.dxf";
    auto bmp = std::make_shared<workspace::cObj>();
    bmp->ClassType = "bmp";
    bmp->Bitmap = "/nonexistent/picture.bmp";
    doc.DrawingObjects = {dxf, bmp};
    EXPECT_NO_THROW(redraw.Redraw()) << "model without TIN";
  }
}

}  // namespace
}  // namespace mdv::drawing_window::testing
