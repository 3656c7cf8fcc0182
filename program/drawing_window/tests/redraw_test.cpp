/*
 * Draws small projects and checks the resulting picture pixel by pixel: a point is looked for at
 * the same numbers as its coordinates, and must differ from white when shown. Most cases build a
 * model through the fixture, change settings, layers or drawing objects, call the redraw, then
 * read the picture back. Others feed it broken extents, settings and files and ask only that no
 * exception escapes. The last one sends the same drawing through the DXF writer and reads the file
 * instead. Settings and the layer table are shared state, so the order of changes inside a test
 * matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "base/variant.h"
#include "program/drawing_window/redraw.h"
#include "program/drawing_window/tests/redraw_fixture.h"
#include "drawing/exchange/dxf.h"
#include "program/workspace/drawing_object.h"

namespace mdv::drawing_window::testing {
namespace {

using base::Variant;

TEST_F(RedrawFixture, DocumentRedrawPaintsThroughTheAttachedRedraw) {
  auto m = AddModel();
  AddShownPoint(*m->pt, 50, 60, 5);
  // Cleared after the model is built, so that a true value below can only come from the redraw.
  doc.ProjectChanged = false;
  doc.Redraw();
  EXPECT_NE(At(50, 60), kWhite);
  // Drawing changes no data: a zoom or a resize must not make New ask to save.
  EXPECT_FALSE(doc.ProjectChanged);
  EXPECT_EQ(box->RefreshCount() > 0, true);
  EXPECT_NE(panes[3].find("Xo 10"), std::string::npos) << panes[3];
  EXPECT_NE(panes[3].find(" 1 "), std::string::npos) << panes[3];
}

TEST_F(RedrawFixture, ViewPlaneChoosesTheDrawnCoordinates) {
  const struct {
    // The point (10, 20, 30) has three different coordinates, so each plane puts it on its own
    // pixel: 0 takes X and Y, 1 takes X and Z, 2 takes Y and Z.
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
    // Holds when all the ink has the colour found at the dot; ink in a second colour fails it.
    EXPECT_EQ(Ink(), Count(At(c.x, c.y))) << "plane " << c.plane << ": one dot only";
  }
}

TEST_F(RedrawFixture, HiddenPointsAndHiddenTinAreNotDrawn) {
  auto m = AddModel();
  m->pt->AddVertex(50, 60, 0);  // no "LayerVisible": not shown
  m->pt->AddVertex(70, 60, 0);
  // Point numbers start at 1, so this is the vertex at (70, 60). A missing property and a 0 must
  // both hide a point.
  m->pt->PointProperty(2, "LayerVisible", Variant(std::int32_t{0}));
  m->Tr = Square(100, 20, 180, 100, 0, 0, 0, 0);
  m->Tr->SetClassProperty("LayerVisible", Variant(std::int32_t{0}));
  redraw.Redraw();
  EXPECT_EQ(Ink(), 0);
}

// Hiding the points' layer hides the survey points, which carry no layer name of their
// own when imported; showing it brings them back.
TEST_F(RedrawFixture, TheHiddenPointsLayerHidesEverySurveyPoint) {
  auto m = AddModel();
  AddShownPoint(*m->pt, 50, 60, 0);
  AddShownPoint(*m->pt, 70, 80, 0);
  program::LayerRecord* points = nullptr;
  // Taken by reference: the pointer must lead into the table itself, since a change to a copy
  // would not reach the redraw.
  for (program::LayerRecord& l : program::LayerTable) {
    if (l.Key == "PT") points = &l;
  }
  ASSERT_NE(points, nullptr);
  // Hidden first, then shown, so the second pass proves that the same points come back without
  // being added again.
  for (bool visible : {false, true}) {
    points->Visible = visible;
    redraw.Redraw();
    EXPECT_EQ(At(50, 60) != kWhite, visible);
    EXPECT_EQ(At(70, 80) != kWhite, visible);
  }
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
    // The models and objects of the previous extents go first; otherwise only the first pass would
    // redraw an empty project with no active mesh.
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

TEST_F(RedrawFixture, OutlandishSettingsRedrawWithoutFault) {
  auto m = AddModel();
  AddShownPoint(*m->pt, 100, 75, 0);
  m->Tr = Square(20, 20, 170, 130, 0, 30, 30, 0);
  Set("ShowLegenda", true);
  Set("ScalaEnabled", true);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* key;
    Variant value;
  } cases[] = {{"ScalaFontSize", Variant(1e300)}, {"Grip", Variant(1e300)},
               {"HeightLegenda", Variant(nan)},   {"ScalaFontSize", Variant(-8.0)},
               {"ScalaDecimali", Variant(std::int32_t{-3})}, {"GridMode", Variant(std::int32_t{9})},
               {"TriPaint", Variant(std::int32_t{-1})},      {"ColorTri", Variant(std::int32_t{42})},
               {"2DView", Variant(std::int32_t{7})},         {"pntsymb", Variant("x")}};
  // Nothing is put back between cases, so each redraw also runs under the values set before it:
  // the huge Grip stays to the end, while the font size goes from 1e300 to -8.
  for (const auto& c : cases) {
    doc.Panel().Value(c.key, c.value);
    EXPECT_NO_THROW(redraw.Redraw()) << c.key;
  }
}

TEST_F(RedrawFixture, CorruptInsertsAndPicturesArePassedOver) {
  auto m = AddModel();
  AddShownPoint(*m->pt, 100, 75, 0);
  Set("pntsymb", std::int32_t{1});
  const std::string junk = env.dir.File("junk.dxf");
  const std::string picture = env.dir.File("junk.bmp");
  // The file breaks off inside a LINE entity, whose start X (group 10) is not a number, and the
  // section is never closed.
  workspace::testing::WriteAll(junk, std::string("0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n10\r\nx"));
  workspace::testing::WriteAll(picture, std::string("BM\x10\0\0\0garbage", 16));
  auto dxf = std::make_shared<workspace::cObj>();
  dxf->ClassType = "dxf";
  dxf->Bitmap = junk;
  dxf->ScaX = dxf->ScaY = 1;
  auto bmp = std::make_shared<workspace::cObj>();
  bmp->ClassType = "bmp";
  bmp->Bitmap = picture;
  bmp->width = bmp->Height = 20;
  bmp->BMP_ShowEdge = true;
  doc.DrawingObjects = {dxf, bmp};
  EXPECT_NO_THROW(redraw.Redraw());
  EXPECT_NE(At(100, 75), kWhite);  // the redraw went on after them
}

TEST_F(RedrawFixture, DxfCaptureWritesEntitiesOnLayerZero) {
  auto m = AddModel();
  AddShownPoint(*m->pt, 100, 75, 0);
  auto line = std::make_shared<terrain::PointList>();
  line->Model = terrain::tdPolyline;
  line->ClassProperty("LayerVisible", Variant(std::int32_t{1}));
  line->AddVertex(20, 20, 0);
  line->AddVertex(180, 130, 0);
  doc.DrawingObjects = {line};
  const std::string path = env.dir.File("out.dxf");
  doc.CAD->DXF_CaptureOutput(true);
  doc.CAD->mDXF->OpenForOutput(path);
  // A layer name planted before the redraw: if the redraw did not reset it, entities would carry
  // it into the file, where the last check searches for it.
  doc.CAD->mDXF->CurrentLayer = "LEFT-OVER";
  redraw.Redraw();
  EXPECT_EQ(doc.CAD->mDXF->CurrentLayer, "0");
  // Closed before reading, so that everything written is in the file.
  doc.CAD->mDXF->CloseFile();
  doc.CAD->DXF_CaptureOutput(false);
  const std::string text = workspace::testing::ReadAll(path);
  EXPECT_NE(text.find("POLYLINE"), std::string::npos);
  EXPECT_NE(text.find("LINE"), std::string::npos);
  EXPECT_EQ(text.find("LEFT-OVER"), std::string::npos);
}

}  // namespace
}  // namespace mdv::drawing_window::testing
