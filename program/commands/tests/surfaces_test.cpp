// The surface commands by action string: kriging, the linear grid, B-splines, Voronoi
// cells, slope arrows, the horizontal plane, generated points and the best-fit plane.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <memory>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/exchange/dxf_pooled.h"
#include "platform/host.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/basin.h"
#include "program/commands/surfaces.h"
#include "program/commands/tests/command_env.h"
#include "program/drawing_window/export_dxf.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/generators/generators.h"
#include "terrain/generators/kriging_dialog.h"
#include "terrain/model/point_list.h"
#include "terrain/model/quad_mesh.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace surfaces_test {

using test::ScratchDir;

// A gently curved surface over a grid of (n + 1)^2 points, `w` x `h` map units.
std::shared_ptr<terrain::PointList> Hill(double w, double h, int n) {
  auto pts = std::make_shared<terrain::PointList>();
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const double x = w * i / n, y = h * j / n;
      pts->AddVertex(x, y, 10 + 0.001 * x * x + 0.02 * y);
    }
  return pts;
}

std::shared_ptr<terrain::TriangleMesh> Triangulated(terrain::PointList& pts) {
  terrain::Triangulator t;
  t.Initialise(pts, nullptr);
  return std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
}

struct Env : test::CommandEnv {
  Env() : CommandEnv([](drawing_window::GrafWindow& g) {
              InstallSurfaceCommands(g);
              InstallBasinCommands(g);
            }) {
    // No variogram yet, as at start: the commands set the defaults themselves.
    terrain::SetKrigingParameter(terrain::KG_TotalVariograms, base::Variant(std::int32_t{0}));
  }
  ~Env() {
    SeedRandomPoints(std::nullopt);
  }
  workspace::Mesh& model() { return *doc().ActiveMesh; }
  void SetHill(double w, double h, int n) {
    model().pt = Hill(w, h, n);
    model().Tr = Triangulated(*model().pt);
  }
  std::size_t ArrowCount() {
    std::size_t n = 0;
    for (const auto& o : doc().DrawingObjects)
      if (const auto* l = std::get_if<workspace::PointListPtr>(&o))
        if (!(*l)->ClassProperty("arr").IsEmpty()) ++n;
    return n;
  }
};

TEST(SurfaceCommands, KrigingUsesTheTinsVerticesAndACancelledDialogChangesNothing) {
  Env env;
  env.SetHill(20, 20, 6);  // samples closer than the default variogram's range
  // Survey points far away from the TIN: a grid over them would lie elsewhere.
  auto far = std::make_shared<terrain::PointList>();
  for (int i = 0; i < 9; ++i) far->AddVertex(1000 + 20 * (i % 3), 1000 + 20 * (i / 3), i);
  env.model().pt = far;
  const auto before = env.model().Tr;
  const int undo = env.doc().UndoPosition();

  env.host.QueueFormScript("KPar", [](platform::Form& f) { static_cast<terrain::KPar&>(f).Command2_Click(); });
  env.graf->DoAction("ID_Kriging");
  EXPECT_EQ(env.model().Tr, before);
  EXPECT_EQ(env.doc().UndoPosition(), undo);

  env.host.QueueFormScript("KPar", [](platform::Form& f) { static_cast<terrain::KPar&>(f).Command1_Click(); });
  env.graf->DoAction("ID_Kriging");
  ASSERT_NE(env.model().Tr, before);
  std::unique_ptr<terrain::QuadMesh> expected = terrain::KrigeToQuadMesh(*before);
  ASSERT_TRUE(expected);
  const auto tin = expected->GetTriangleMesh();
  EXPECT_EQ(env.model().Tr->TriangleCount(), tin->TriangleCount());
  double x0, y0, z0, x1, y1, z1;
  env.model().Tr->GetExtents(x0, y0, z0, x1, y1, z1);
  EXPECT_LE(x1, 20.0 + 1e-9);
  EXPECT_EQ(env.model().Tr->EdgeColor(), 0xC0C0C0);
  EXPECT_NE(env.doc().UndoPosition(), undo);
}

TEST(SurfaceCommands, KrigingThatMakesNoGridKeepsTheTin) {
  Env env;
  env.SetHill(20, 20, 4);
  // A search radius of 0 finds no samples: the library makes no estimate and says so.
  terrain::SetKrigingParameter(terrain::KG_DEFAULT, base::Variant(std::int32_t{1}));
  terrain::SetKrigingParameter(terrain::KG_MaxPntRadius, base::Variant(0.0));
  const auto before = env.model().Tr;
  env.host.QueueFormScript("KPar", [](platform::Form& f) { static_cast<terrain::KPar&>(f).Command1_Click(); });
  env.graf->DoAction("ID_Kriging");
  EXPECT_EQ(env.host.calls("MessageBox").size(), 1u);
  EXPECT_EQ(env.model().Tr, before);
  EXPECT_GT(before->TriangleCount(), 0);
}

TEST(SurfaceCommands, LinearGridReplacesTheTinOnlyWhenAnsweredYes) {
  Env env;
  env.SetHill(100, 60, 5);
  const auto before = env.model().Tr;
  env.host.QueueMessageBox(platform::kMbResNo);
  env.graf->DoAction("ID_Interpolazionelineare");
  EXPECT_EQ(env.model().Tr, before);

  env.doc().DrawingExtents.zMin = 3;
  env.host.QueueMessageBox(platform::kMbResYes);
  env.graf->DoAction("ID_Interpolazionelineare");
  const auto grid = before->GetSquareQuadMesh(25, 3)->GetTriangleMesh();
  EXPECT_GT(grid->TriangleCount(), 0);
  EXPECT_EQ(env.model().Tr->TriangleCount(), grid->TriangleCount());
}

TEST(SurfaceCommands, BSplineAnswersOutOfRangeStopBeforeAnyChange) {
  const struct {
    const char* mode;
    const char* accuracy;
  } cases[] = {{"", "2"}, {"0", "2"}, {"4", "2"}, {"abc", "1"}, {"2", ""}, {"2", "0.5"}, {"2", "3.5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " / " + c.accuracy);
    Env env;
    env.SetHill(100, 100, 4);
    const auto before = env.model().Tr;
    const int undo = env.doc().UndoPosition();
    env.host.QueueInputBox(c.mode);
    env.host.QueueInputBox(c.accuracy);
    env.graf->DoAction("ID_Interpolazionecubica");
    EXPECT_EQ(env.model().Tr, before);
    EXPECT_EQ(env.doc().UndoPosition(), undo);
    EXPECT_EQ(env.doc().MeshCollection.size(), 1u);
  }
}

TEST(SurfaceCommands, BSplineCellSizeFollowsTheAccuracyAndModeThreeAddsAModel) {
  Env env;
  env.SetHill(500, 300, 5);
  const auto before = env.model().Tr;
  // Accuracy 2 on a TIN 500 wide: cells of 20.
  const auto expected = before->Clone()->BSPSurface(20, 300, false, false);
  ASSERT_TRUE(expected);
  env.host.QueueInputBox("3");
  env.host.QueueInputBox("2");
  env.graf->DoAction("ID_Interpolazionecubica");
  ASSERT_EQ(env.doc().MeshCollection.size(), 2u);
  EXPECT_EQ(env.model().Tr, before);  // the active model keeps its TIN
  const workspace::Mesh& added = *env.doc().MeshCollection[1];
  EXPECT_EQ(added.Name, "Cubic interpolation #1");
  EXPECT_EQ(added.Tr->TriangleCount(), expected->TriangleCount());

  // An accuracy inside the range but not whole keeps the undivided size: one cell
  // across 300 is no surface, and the TIN stays. Accuracy 1 (cells of 500 / 15)
  // replaces it.
  env.host.QueueInputBox("2");
  env.host.QueueInputBox("2.5");
  env.graf->DoAction("ID_Interpolazionecubica");
  EXPECT_EQ(env.model().Tr, before);
  const auto fine = before->Clone()->BSPSurface(500.0 / 15, 300, false, false);
  ASSERT_TRUE(fine);
  env.host.QueueInputBox("2");
  env.host.QueueInputBox("1");
  env.graf->DoAction("ID_Interpolazionecubica");
  ASSERT_NE(env.model().Tr, before);
  EXPECT_EQ(env.model().Tr->TriangleCount(), fine->TriangleCount());
}

// A planar survey whose outline is a triangle, at survey coordinates: smoothed in
// place, replaced, or stored as a new model, the TIN the user then has lies on the
// plane (the control points off the survey took its lowest elevation).
TEST(SurfaceCommands, BSplineKeepsAPlanarTriangleOnItsPlane) {
  const double x0 = 1500000, y0 = 5000000;
  auto plane = [&](double x, double y) { return 120 + 0.04 * (x - x0) - 0.03 * (y - y0); };
  for (const char* mode : {"1", "2", "3"}) {
    SCOPED_TRACE(mode);
    Env env;
    auto pts = std::make_shared<terrain::PointList>();
    for (int j = 0; j <= 10; ++j) {
      for (int i = 0; i <= 10 - j; ++i) {
        const double x = x0 + 30.0 * i + 15.0 * j, y = y0 + 26.0 * j;
        pts->AddVertex(x, y, plane(x, y));
      }
    }
    env.model().pt = pts;
    env.model().Tr = Triangulated(*pts);
    env.host.QueueInputBox(mode);
    env.host.QueueInputBox("2");
    env.graf->DoAction("ID_Interpolazionecubica");
    const terrain::TriangleMesh& tin = *env.doc().MeshCollection.back()->Tr;
    ASSERT_GT(tin.PointCount(), 50);
    for (std::int32_t i = 1; i <= tin.PointCount(); ++i) {
      double x, y, z;
      tin.GetPoint(i, x, y, z);
      ASSERT_NEAR(z, plane(x, y), 1e-6) << x - x0 << ", " << y - y0;
    }
  }
}

TEST(SurfaceCommands, VoronoiKindAndColourFollowTheSettings) {
  const struct {
    int setting;
    terrain::cEnumModel model;
  } cases[] = {{0, terrain::tdPolygon}, {1, terrain::tdPoint}, {2, terrain::tdPolyline}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    Env env;
    env.SetHill(100, 100, 4);
    env.doc().Panel().Value("triVor", base::Variant(std::int32_t{c.setting}));
    env.doc().Panel().Value("triVorCol", base::Variant(std::int32_t{0x123456}));
    env.model().Vor.push_back(std::make_shared<terrain::PointList>());
    env.graf->DoAction("ID_VoronoiDiagram");
    ASSERT_FALSE(env.model().Vor.empty());
    for (const auto& list : env.model().Vor) {
      EXPECT_EQ(list->Model, c.model);
      EXPECT_EQ(list->Color, 0x123456);
    }
  }
}

// The corners of a 140 x 100 m site and eight points inside: the corners' cells came
// out as a back-and-forth line or a triangle beside the corner, the outline's cells
// reached kilometres out (Zoom extents showed an 8 km sheet), and the DXF export put the
// cells on whichever layer was drawn last. Every point lies in its own cell, the cells
// end at the box the status states, and they go out on a layer of their own.
TEST(SurfaceCommands, VoronoiCellsHoldTheirPointsWithinTheStatedBoxOnTheirOwnLayer) {
  Env env;
  auto pts = std::make_shared<terrain::PointList>();
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{
           {0, 0}, {140, 0}, {140, 100}, {0, 100}, {30, 20}, {70, 15}, {110, 25}, {25, 55},
           {60, 50}, {100, 60}, {45, 85}, {115, 80}})
    pts->AddVertex(x, y, 100 + x / 10);
  env.model().pt = pts;
  env.model().Tr = Triangulated(*pts);
  // A contour drawn just before the cells, on its own layer.
  auto level = std::make_shared<terrain::PointList>();
  level->Model = terrain::tdPolyline;
  level->AddVertex(50, 0, 105);
  level->AddVertex(50, 100, 105);
  env.model().Levels.push_back(level);
  std::vector<std::string> status;
  env.graf->OnStatus = [&](std::int32_t pane, const std::string& text, bool) {
    if (pane == 2) status.push_back(text);
  };
  env.graf->DoAction("ID_VoronoiDiagram");
  ASSERT_EQ(env.model().Vor.size(), 12u);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.back().rfind("11939- X ", 0), 0u) << status.back();
  double area = 0;
  for (const auto& cell : env.model().Vor) {
    double px, py, pz;
    env.model().Tr->GetPoint(cell->Tag.ToLong(), px, py, pz);
    SCOPED_TRACE(std::to_string(px) + ", " + std::to_string(py));
    ASSERT_GE(cell->Count(), 4);
    bool holds = false;
    double a = 0;
    for (std::int32_t k = 1; k < cell->Count(); ++k) {
      double ax, ay, az, bx, by, bz;
      cell->GetPoint(k, ax, ay, az);
      cell->GetPoint(k + 1, bx, by, bz);
      EXPECT_TRUE(ax >= -140 && ax <= 280 && ay >= -100 && ay <= 200) << ax << ", " << ay;
      ax -= px, ay -= py, bx -= px, by -= py;
      a += ax * by - bx * ay;
      if ((ay > 0) != (by > 0) && ax - ay * (bx - ax) / (by - ay) > 0) holds = !holds;
    }
    EXPECT_TRUE(holds);
    area += std::abs(a) / 2;
  }
  EXPECT_NEAR(area, 420.0 * 300, 1e-6);

  const std::string file = env.dir.File("cells.dxf");
  drawing_window::Export2DXF(env.doc(), file);
  drawing::cDXFPooled dxf;
  dxf.LoadDXF(file);
  std::map<std::string, int> polylines;
  for (std::int32_t i = 1; i <= dxf.DXFCount; ++i) {
    if (dxf.Record(i).Kind == drawing::kDxfPolyline) ++polylines[dxf.Record(i).Layer];
  }
  EXPECT_EQ(polylines["11938-"], 12);
  EXPECT_EQ(polylines["10209-"], 1);  // the contour's layer holds the contour alone
  // Hidden with their layer.
  for (program::LayerRecord& l : program::LayerTable)
    if (l.Key == "VOR") l.Visible = false;
  env.graf->Redraw();
  drawing_window::Export2DXF(env.doc(), file);
  drawing::cDXFPooled hidden;
  hidden.LoadDXF(file);
  for (std::int32_t i = 1; i <= hidden.DXFCount; ++i) EXPECT_NE(hidden.Record(i).Layer, "11938-");
}

TEST(SurfaceCommands, SlopeArrowsAreTenPixelsAtAnyZoomAndOnlyTheyAreDeleted) {
  Env env;
  env.SetHill(100, 100, 6);
  auto line = std::make_shared<terrain::PointList>();
  line->Model = terrain::tdPolyline;
  line->AddVertex(0, 0, 0);
  line->AddVertex(5, 5, 0);
  env.doc().DrawingObjects.emplace_back(line);
  drawing::Plandrix& cad = *env.doc().CAD;
  for (int zoom : {0, 1}) {
    SCOPED_TRACE(zoom);
    if (zoom == 1) cad.Zoom(drawing::VIEW_ZOOM_IN);
    const double unit = cad.xPixToPt(5) - cad.xPixToPt(0);
    const std::size_t before = env.ArrowCount();
    env.graf->DoAction("ID_VectorMap");
    ASSERT_GT(env.ArrowCount(), before);
    const auto& last = std::get<workspace::PointListPtr>(env.doc().DrawingObjects.back());
    EXPECT_DOUBLE_EQ(last->ClassProperty("arrds").ToDouble(), unit);
    EXPECT_EQ(last->ClassProperty("arr").ToDouble(), 2);
    EXPECT_EQ(last->ClassProperty("Layer").ToString(), program::CurrentLayer.Caption);
  }
  env.graf->DoAction("ID_DeltevectorDraw");
  EXPECT_EQ(env.ArrowCount(), 0u);
  ASSERT_EQ(env.doc().DrawingObjects.size(), 1u);
  EXPECT_EQ(std::get<workspace::PointListPtr>(env.doc().DrawingObjects[0]), line);
}

TEST(SurfaceCommands, HorizontalPlaneReplacesTheModelOrBecomesANewOne) {
  Env env;
  env.SetHill(100, 100, 3);
  env.doc().DrawingExtents = {0, 0, 0, 50, 40, 10};
  env.host.QueueInputBox("7,5");
  env.host.QueueMessageBox(platform::kMbResNo);
  env.graf->DoAction("ID_PianoH");
  ASSERT_EQ(env.doc().MeshCollection.size(), 1u);
  EXPECT_EQ(env.model().pt->Count(), 4);
  EXPECT_EQ(env.model().Tr->TriangleCount(), 2);
  double x0, y0, z0, x1, y1, z1;
  env.model().Tr->GetExtents(x0, y0, z0, x1, y1, z1);
  EXPECT_EQ(std::vector<double>({x0, y0, z0, x1, y1, z1}), std::vector<double>({0, 0, 7.5, 50, 40, 7.5}));

  const auto first = env.doc().ActiveMesh;
  // Cancel or Esc: nothing asked after it, nothing made.
  env.host.ClearCalls();
  env.host.QueueInputBoxCancel();
  env.graf->DoAction("ID_PianoH");
  EXPECT_EQ(env.doc().MeshCollection.size(), 1u);
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  env.host.QueueInputBox("");  // an empty answer confirmed with OK is elevation 0
  env.host.QueueMessageBox(platform::kMbResYes);
  env.graf->DoAction("ID_PianoH");
  ASSERT_EQ(env.doc().MeshCollection.size(), 2u);
  EXPECT_NE(env.doc().ActiveMesh, first);
  EXPECT_EQ(env.doc().ActiveMesh, env.doc().MeshCollection[1]);
  env.model().Tr->GetExtents(x0, y0, z0, x1, y1, z1);
  EXPECT_EQ(z1, 0);
  EXPECT_EQ(first->pt->Count(), 4);
}

TEST(SurfaceCommands, RegularGridStepsByTheExtentsOverNWithASineAboutTheElevation) {
  Env env;
  env.doc().DrawingExtents = {0, 0, 0, 100, 100, 50};
  env.model().Levels.push_back(std::make_shared<terrain::PointList>());
  env.host.QueueInputBox("10");
  env.host.QueueInputBox("1");
  env.host.QueueInputBox("100|S");
  env.graf->DoAction("ID_Casuali");
  const terrain::PointList& pt = *env.model().pt;
  ASSERT_EQ(pt.Count(), 121);
  EXPECT_TRUE(env.model().Levels.empty());
  for (int i = 1; i <= pt.Count(); ++i) {
    double x, y, z;
    pt.GetPoint(i, x, y, z);
    const int row = (i - 1) / 11, col = (i - 1) % 11;
    ASSERT_EQ(x, 10.0 * col);
    ASSERT_EQ(y, 10.0 * row);
    ASSERT_DOUBLE_EQ(z, 100 + 25 * std::sin(15.0 * (col + 1) / 57.35));
    ASSERT_EQ(pt.PointProperty(i, "Name").ToDouble(), i);
    ASSERT_EQ(pt.PointProperty(i, "Layer").ToString(), program::GetLangString(10192));
  }
  // A second part that is a number: rows rise from it by |zB - zA| / n, no wave.
  env.host.QueueInputBox("10");
  env.host.QueueInputBox("1");
  env.host.QueueInputBox("100|50");
  env.graf->DoAction("ID_Casuali");
  double x, y, z;
  env.model().pt->GetPoint(122, x, y, z);
  EXPECT_DOUBLE_EQ(z, 55);
  env.model().pt->GetPoint(242, x, y, z);
  EXPECT_DOUBLE_EQ(z, 105);
  // Named on from the first grid's numbers: one name, one place.
  EXPECT_EQ(env.model().pt->PointProperty(122, "Name").ToDouble(), 122);
  EXPECT_EQ(env.model().pt->PointProperty(242, "Name").ToDouble(), 242);
  // Cancel on the elevations: no point, no snapshot, the contours kept.
  env.model().Levels.push_back(std::make_shared<terrain::PointList>());
  const int undo = env.doc().UndoPosition();
  env.host.QueueInputBox("10");
  env.host.QueueInputBox("1");
  env.host.QueueInputBoxCancel();
  env.graf->DoAction("ID_Casuali");
  EXPECT_EQ(env.model().pt->Count(), 242);
  EXPECT_EQ(env.model().Levels.size(), 1u);
  EXPECT_EQ(env.doc().UndoPosition(), undo);
  // An elevation no survey holds (the open leaves such points out) is refused in words,
  // on either side of the bar, with nothing changed.
  for (const char* typed : {"1e308|S", "100|-2e6", "2e6"}) {
    SCOPED_TRACE(typed);
    env.host.ClearCalls();
    env.host.QueueInputBox("10");
    env.host.QueueInputBox("1");
    env.host.QueueInputBox(typed);
    env.graf->DoAction("ID_Casuali");
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u) << env.host.CallLog();
    EXPECT_NE(boxes[0].args[0].find("14800-"), std::string::npos) << boxes[0].args[0];
    EXPECT_EQ(env.model().pt->Count(), 242);
    EXPECT_EQ(env.model().Levels.size(), 1u);
    EXPECT_EQ(env.doc().UndoPosition(), undo);
  }
}

TEST(SurfaceCommands, RandomPointsStayInsideTheExtentsRepeatWithASeedAndZeroStops) {
  Env env;
  env.doc().DrawingExtents = {-10, 5, 100, 20, 9, 130};
  const int undo = env.doc().UndoPosition();
  // A count out of range is said, a word by the one number check; an empty answer (a
  // cancel) stops quietly.
  struct Count {
    const char* typed;
    const char* said;  // the message's number, or nothing
  };
  for (const Count& c : {Count{"0", "11802-"}, {"", nullptr}, {"-5", "11802-"}, {"40000", "11802-"},
                         {"abc", "14800-"}, {"  ", nullptr}}) {
    SCOPED_TRACE(c.typed);
    env.host.ClearCalls();
    env.host.QueueInputBox(c.typed);
    env.graf->DoAction("ID_Casuali");
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), c.said != nullptr ? 1u : 0u);
    if (c.said != nullptr) {
      EXPECT_NE(boxes[0].args[0].find(c.said), std::string::npos) << boxes[0].args[0];
    }
    EXPECT_EQ(env.host.calls("InputBox").size(), 1u);  // nothing more is asked
  }
  EXPECT_EQ(env.model().pt->Count(), 0);
  EXPECT_EQ(env.doc().UndoPosition(), undo);

  auto run = [&] {
    env.model().pt = std::make_shared<terrain::PointList>();
    SeedRandomPoints(42);
    env.host.QueueInputBox("500");
    env.host.QueueInputBox("0");
    env.graf->DoAction("ID_Casuali");
    return env.model().pt;
  };
  const auto a = run();
  const auto b = run();
  ASSERT_EQ(a->Count(), 500);
  double sx = 0;
  for (int i = 1; i <= a->Count(); ++i) {
    double x, y, z, x2, y2, z2;
    a->GetPoint(i, x, y, z);
    b->GetPoint(i, x2, y2, z2);
    ASSERT_TRUE(x >= -10 && x < 20 && y >= 5 && y < 9 && z >= 100 && z < 130);
    ASSERT_EQ(std::vector<double>({x, y, z}), std::vector<double>({x2, y2, z2}));
    sx += x;
  }
  EXPECT_NEAR(sx / 500, 5, 2);  // spread over the extents, not bunched
}

// "Random points" laid out (n + 1)^2 points for a regular grid (n = 32767: 7 GB within a
// minute, then the system ended the program with its unsaved project), and kriging
// filled up to 2^26 nodes frozen, with no way to stop it. Beyond a million the command
// asks, naming the count; Esc stops the work and keeps what was made.
TEST(SurfaceCommands, HugeCountsRanWithoutAskingAndCouldNotBeStopped) {
  Env env;
  env.doc().DrawingExtents = {0, 0, 0, 100, 100, 10};
  const int undo = env.doc().UndoPosition();
  env.host.QueueInputBox("32767");
  env.host.QueueInputBox("1");
  env.host.QueueMessageBox(platform::kMbResNo);
  env.graf->DoAction("ID_Casuali");
  ASSERT_FALSE(env.host.calls("MessageBox").empty());
  EXPECT_NE(env.host.calls("MessageBox").back().args[0].find("1073741824 11412-"), std::string::npos)
      << env.host.calls("MessageBox").back().args[0];
  EXPECT_EQ(env.model().pt->Count(), 0);
  EXPECT_EQ(env.doc().UndoPosition(), undo);

  // 999 a side: (999 + 1)^2 is a million, made without a question; Esc at the first
  // report stops it with what was made.
  env.host.ClearCalls();
  env.host.QueueInputBox("999");
  env.host.QueueInputBox("1");
  env.host.QueueInputBox("100|S");
  env.host.QueueEscKey(true);
  env.graf->DoAction("ID_Casuali");
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  EXPECT_LT(env.model().pt->Count(), 1'000'000);

  env.SetHill(20, 20, 6);
  const auto before = env.model().Tr;
  const int undo_before = env.doc().UndoPosition();
  env.host.ClearCalls();
  env.host.QueueFormScript("KPar", [](platform::Form& f) {
    auto& k = static_cast<terrain::KPar&>(f);
    k.Text7(8).Text("2000");
    k.Text7(9).Text("2001");
    k.Command1_Click();
  });
  env.host.QueueMessageBox(platform::kMbResNo);
  env.graf->DoAction("ID_Kriging");
  ASSERT_FALSE(env.host.calls("MessageBox").empty());
  EXPECT_NE(env.host.calls("MessageBox").back().args[0].find("4002000 11548-"), std::string::npos)
      << env.host.calls("MessageBox").back().args[0];
  EXPECT_EQ(env.model().Tr, before);
  EXPECT_EQ(env.doc().UndoPosition(), undo_before);

  // A grid within the bound: Esc during the estimate keeps the TIN.
  env.host.QueueFormScript("KPar", [](platform::Form& f) {
    auto& k = static_cast<terrain::KPar&>(f);
    k.Text7(8).Text("50");
    k.Text7(9).Text("50");
    k.Command1_Click();
  });
  env.host.AdvanceClock(1000);  // the last report is long past: the next one is made
  env.host.QueueEscKey(true);
  env.graf->DoAction("ID_Kriging");
  EXPECT_EQ(env.model().Tr, before);
}

// Kriging above the library's node limit asked "Go on?", then the library's "Out of
// memory" was passed over by the dispatcher: nothing happened, silently, after an undo
// step. Now it is refused before the question, naming the limit; and an error a
// command leaves to the dispatcher is said in a box.
TEST(SurfaceCommands, KrigingAboveItsNodeLimitIsRefusedAndNoErrorVanishes) {
  Env env;
  env.SetHill(20, 20, 6);
  const auto before = env.model().Tr;
  const int undo = env.doc().UndoPosition();
  env.host.QueueFormScript("KPar", [](platform::Form& f) {
    auto& k = static_cast<terrain::KPar&>(f);
    k.Text7(8).Text("10000");
    k.Text7(9).Text("10000");
    k.Command1_Click();
  });
  env.graf->DoAction("ID_Kriging");
  const std::vector<platform::HostCall> boxes = env.host.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].args[0].find("100000000"), std::string::npos) << boxes[0].args[0];
  EXPECT_NE(boxes[0].args[0].find(std::to_string(terrain::kKrigingMostNodes)), std::string::npos);
  EXPECT_EQ(std::stoi(boxes[0].args[1]) & platform::kMbCritical, platform::kMbCritical);
  EXPECT_EQ(env.model().Tr, before);
  EXPECT_EQ(env.doc().UndoPosition(), undo);

  const struct {
    const char* name;
    std::function<void()> fail;
    std::string said;
  } failures[] = {
      {"library error", [] { throw base::Error(7, "Out of memory"); }, "Out of memory"},
      {"no memory", [] { throw std::bad_alloc(); }, "11543-"},
      {"other", [] { throw std::length_error("vector too long"); }, "vector too long"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    env.graf->SetSeam("Graf.KrigingSurface", f.fail);
    env.host.ClearCalls();
    env.graf->DoAction("ID_Kriging");
    ASSERT_EQ(env.host.calls("MessageBox").size(), 1u);
    EXPECT_TRUE(env.host.calls("MessageBox")[0].args[0].starts_with(f.said))
        << env.host.calls("MessageBox")[0].args[0];
  }
}

TEST(SurfaceCommands, BestFitPlaneCorrectsOnlyOnYesAndLeavesPlanarPointsAlone) {
  Env env;
  auto planar = std::make_shared<terrain::PointList>();
  for (int i = 0; i < 16; ++i) {
    const double x = i % 4 * 10, y = i / 4 * 10;
    planar->AddVertex(x, y, 5 + 0.1 * x - 0.2 * y);
  }
  env.model().pt = planar;
  env.host.QueueInputBox("2");
  env.host.QueueMessageBox(platform::kMbResYes);
  env.graf->DoAction("ID_BestFitPlane");
  for (int i = 1; i <= 16; ++i) {
    double x, y, z;
    planar->GetPoint(i, x, y, z);
    EXPECT_NEAR(z, 5 + 0.1 * x - 0.2 * y, 1e-9);
  }

  // One point raised off a flat square: Yes lowers it along the normal's Z.
  // (The library fits nothing when the first three points are collinear.)
  auto bumped = std::make_shared<terrain::PointList>();
  for (auto [x, y, z] : {std::tuple{0.0, 0.0, 0.0}, {20, 0, 0}, {0, 20, 0}, {20, 20, 0}, {10, 10, 9},
                         {10, 0, 0}, {0, 10, 0}, {20, 10, 0}, {10, 20, 0}})
    bumped->AddVertex(x, y, z);
  env.model().pt = bumped;
  std::vector<double> d;
  double cx, cy, cz, vx, vy, vz;
  bumped->GetBestFitPlane(d, cx, cy, cz, vx, vy, vz);
  const int undo = env.doc().UndoPosition();
  env.host.QueueInputBox("0");  // no exaggeration: stop
  env.graf->DoAction("ID_BestFitPlane");
  env.host.QueueInputBox("1");
  env.host.QueueMessageBox(platform::kMbResNo);
  env.graf->DoAction("ID_BestFitPlane");
  EXPECT_EQ(env.doc().UndoPosition(), undo);
  double x, y, z;
  bumped->GetPoint(5, x, y, z);
  EXPECT_EQ(z, 9);
  env.host.QueueInputBox("1");
  env.host.QueueMessageBox(platform::kMbResYes);
  env.graf->DoAction("ID_BestFitPlane");
  bumped->GetPoint(5, x, y, z);
  EXPECT_DOUBLE_EQ(z, 9 - d[5] * vz);
  EXPECT_LT(z, 9);
}

}  // namespace surfaces_test
}  // namespace mdv::commands
