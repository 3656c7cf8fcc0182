// The volume commands by action string: cut and fill against a typed plane, three
// picked points and a second model, and the table they show.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <array>
#include <filesystem>
#include <vector>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "mdv_test_paths.h"
#include "base/collection.h"
#include "platform/host.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/excavation.h"
#include "program/commands/layer_commands.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/origins.h"
#include "program/commands/volume_dialog.h"
#include "program/commands/volumes.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/geometry3d.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/services/texts.h"
#include "program/workspace/document.h"
#include "program/workspace/project_file.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace volumes_test {

using test::ScratchDir;

// A square pyramid 10 x 10 at its base (z = base), apex `height` above it, its corner
// at (dx, dy).
std::shared_ptr<terrain::TriangleMesh> Pyramid(double base, double height, double dx = 0, double dy = 0) {
  terrain::PointList pts;
  for (auto [x, y, z] : {std::tuple{0.0, 0.0, base}, {10, 0, base}, {10, 10, base}, {0, 10, base},
                         {5, 5, base + height}})
    pts.AddVertex(x + dx, y + dy, z);
  terrain::Triangulator t;
  t.Initialise(pts, nullptr);
  return std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
}

struct Env : test::CommandEnv {
  Env() : CommandEnv([](drawing_window::GrafWindow& g) {
              InstallVolumeCommands(g);
              InstallExcavationCommands(g);
            }) {
    doc().ActiveMesh->Tr = Pyramid(0, 10);
    graf->Redraw();  // sets the decimals FormatNum writes, as the running window has
    LastVolumeTable = {};
    program::ClearPoints3D();
  }
  ~Env() {
    program::ClearPoints3D();
  }
  bool Said(int number) const {
    for (const auto& c : host.calls("MessageBox"))
      if (c.args.at(0).find(std::to_string(number) + "-") != std::string::npos) return true;
    return false;
  }
};

// What the library gives for `a` against `b`: (its cut, its fill).
std::pair<double, double> Library(terrain::TriangleMesh& a, const terrain::TriangleMesh& b, double r) {
  auto lines = std::make_shared<base::Collection>();
  std::unique_ptr<terrain::TriangleMesh> r1, r2;
  double cut = 0, fill = 0;
  a.CutAndFillVolumes(&b, r, r1, r2, lines, cut, fill);
  return {cut, fill};
}

// A second survey, "under" the pyramid, and a chooser that ticks every survey.
void AddSecondSurveyBothTicked(Env& env) {
  workspace::Document& d = env.doc();
  auto second = std::make_shared<workspace::Mesh>();
  second->Name = "under";
  second->Tr = Pyramid(1, 2, 3, 2);
  d.MeshCollection.push_back(second);
  env.graf->SetSeam("ChooseDTM", [&d] {
    for (auto& m : d.MeshCollection) m->Selected = true;
  });
}

TEST(VolumeCommands, ShowVolFillsCutAndFillAPyramidAbovePlaneIsAllCut) {
  Env env;
  workspace::Document& d = env.doc();
  const std::size_t objects = d.DrawingObjects.size();
  const int undo = d.UndoPosition();
  env.host.QueueInputBox("0");
  env.host.QueueMessageBox(platform::kMbResNo);
  env.graf->DoAction("ID_Spiana1");
  ASSERT_EQ(LastVolumeTable.Rows.size(), 6u);
  EXPECT_EQ(LastVolumeTable.Title.substr(0, 6), "10730-");
  // The library on its own: the pyramid is its fill against the plane under it.
  const auto [lib_cut, lib_fill] = Library(*d.ActiveMesh->Tr, *Pyramid(0, 0), 0);
  EXPECT_NEAR(lib_fill, 1000.0 / 3, 1e-6);
  EXPECT_NEAR(lib_cut, 0, 1e-9);
  // Earthwork terms: the material above the plane is cut.
  EXPECT_EQ(LastVolumeTable.Rows[3][1], program::FormatNum(1000.0 / 3));
  EXPECT_EQ(LastVolumeTable.Rows[4][1], program::FormatNum(0.0));
  EXPECT_EQ(LastVolumeTable.Rows[1][1], program::FormatNum(0.0));
  EXPECT_EQ(LastVolumeTable.Rows[2][1], program::FormatNum(d.ActiveMesh->Tr->Volume(0)));
  // Answered No: no snapshot, no crossing lines.
  EXPECT_EQ(d.DrawingObjects.size(), objects);
  EXPECT_EQ(d.UndoPosition(), undo);
  // The last row says the plane's elevation, the reference staying the setting's.
  for (const double z : {0.0, 2.5}) {
    env.host.QueueInputBox(program::FormatNum(z));
    env.host.QueueMessageBox(platform::kMbResNo);
    env.graf->DoAction("ID_Spiana1");
    ASSERT_EQ(LastVolumeTable.Rows.size(), 6u);
    EXPECT_EQ(LastVolumeTable.Rows[5][0].substr(0, 6), "16200-");
    EXPECT_EQ(LastVolumeTable.Rows[5][1], program::FormatNum(z));
    EXPECT_EQ(LastVolumeTable.Rows[1][1], program::FormatNum(0.0));
  }
}

// Esc during the checks a volume command runs before its question (each survey's plan
// duplicates, the ground in common or under the plane) stops the command there: said as
// a stopped computation, no question, no table.
TEST(VolumeCommands, EscInTheChecksStopsBeforeTheQuestion) {
  const struct Case {
    const char* command;
    std::vector<bool> esc;  // the key at each report, from the first
    std::size_t asked;      // input boxes before the stop
  } cases[] = {
      // The survey's duplicates (the plane's triangulation reports before the ground
      // under it is looked for).
      {"Graf.Spiana1", {true}, 0},
      // Each survey's duplicates, then the ground in common.
      {"Graf.Spiana2", {true}, 0},
      {"Graf.Spiana2", {false, true}, 0},
      {"Graf.Spiana2", {false, false, true}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " Esc at report " + std::to_string(c.esc.size()));
    Env env;
    AddSecondSurveyBothTicked(env);
    env.host.SetClock(60000);
    env.host.SetClockStep(1000);
    for (const bool down : c.esc) env.host.QueueEscKey(down);
    if (std::string(c.command) == "Graf.Spiana1") env.host.QueueInputBox("5");
    env.graf->RunSeam(c.command);
    EXPECT_TRUE(LastVolumeTable.Rows.empty());
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.back().args.at(0), program::ProcessErrorText(terrain::ecInterruptByUser));
    EXPECT_EQ(env.host.calls("InputBox").size(), c.asked);
  }
}

TEST(VolumeCommands, PlaneThroughThePyramidAnsweredYesAddsItsCrossingLines) {
  Env env;
  workspace::Document& d = env.doc();
  const int undo = d.UndoPosition();
  env.host.QueueInputBox("5");
  env.host.QueueMessageBox(platform::kMbResYes);
  env.graf->DoAction("ID_Spiana1");
  EXPECT_GT(d.DrawingObjects.size(), 0u);
  EXPECT_NE(d.UndoPosition(), undo);
  // The library's fill is the cut row, its cut the fill row.
  const auto [lib_cut, lib_fill] = Library(*d.ActiveMesh->Tr, *Pyramid(5, 0), 0);
  EXPECT_EQ(LastVolumeTable.Rows[3][1], program::FormatNum(lib_fill));
  EXPECT_EQ(LastVolumeTable.Rows[4][1], program::FormatNum(lib_cut));
  EXPECT_GT(lib_cut + lib_fill, 0);

  // Cancel or Esc on the elevation: no question, nothing computed; an empty answer
  // confirmed with OK works at 0.
  LastVolumeTable = {};
  env.host.ClearCalls();
  env.host.QueueInputBoxCancel();
  env.graf->DoAction("ID_Spiana1");
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  EXPECT_TRUE(LastVolumeTable.Rows.empty());
  env.host.QueueInputBox("");
  env.host.QueueMessageBox(platform::kMbResNo);
  env.graf->DoAction("ID_Spiana1");
  ASSERT_EQ(env.host.calls("MessageBox").size(), 1u);
  const std::string question = env.host.calls("MessageBox")[0].args.at(0);
  const std::string first_line = question.substr(0, question.find("\r\n"));
  EXPECT_EQ(first_line.rfind("10726-", 0), 0u) << question;
  EXPECT_TRUE(first_line.ends_with(" " + program::FormatNum(0.0))) << question;
  EXPECT_EQ(LastVolumeTable.Rows.size(), 6u);

  // Cancel ends before anything is computed or shown.
  LastVolumeTable = {};
  env.host.QueueInputBox("5");
  env.host.QueueMessageBox(platform::kMbResCancel);
  env.graf->DoAction("ID_Spiana1");
  EXPECT_TRUE(LastVolumeTable.Rows.empty());
}

// Delete in the layer window on the cut and fill's layer clears its result lines by their
// mark, wherever they lie: one moved to another layer is still a result. A user's line
// stays; an unmarked line on that layer (a project older than the mark) is a result.
TEST(VolumeCommands, ClearingTheLayerTakesTheResultLinesByTheirMark) {
  Env env;
  workspace::Document& d = env.doc();
  env.host.QueueInputBox("5");
  env.host.QueueMessageBox(platform::kMbResYes);
  env.graf->DoAction("ID_Spiana1");
  const std::size_t results = d.DrawingObjects.size();
  ASSERT_GT(results, 0u);
  const auto vol = std::find_if(program::LayerTable.begin(), program::LayerTable.end(),
                                [](const program::LayerRecord& l) { return l.Key == "VOL"; });
  const auto other = std::find_if(program::LayerTable.begin(), program::LayerTable.end(),
                                  [](const program::LayerRecord& l) { return l.Key != "VOL"; });
  ASSERT_NE(vol, program::LayerTable.end());
  ASSERT_NE(other->Caption, vol->Caption);
  auto line = [&](const std::string& layer) {
    auto l = std::make_shared<terrain::PointList>();
    l->Model = terrain::tdPolyline;
    l->AddVertex(0, 0, 0);
    l->AddVertex(5, 5, 0);
    l->ClassProperty("Layer", base::Variant(layer));
    d.DrawingObjects.emplace_back(l);
    return l;
  };
  std::get<workspace::PointListPtr>(d.DrawingObjects.front())->ClassProperty("Layer", base::Variant(other->Caption));
  const workspace::PointListPtr mine = line(other->Caption);
  line(vol->Caption);  // unmarked, on the layer

  frmLayers form(env.graf.get());
  form.Load();
  form.Flex.Row(static_cast<std::int32_t>(vol - program::LayerTable.begin()) + 1);
  form.Flex_RowColChange();
  ASSERT_EQ(form.Remembered(), vol->Caption);
  env.host.ClearCalls();
  env.host.QueueMessageBox(platform::kMbResYes);
  form.Command2_Click();
  const auto boxes = env.host.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args[0].rfind(vol->Caption + ": " + std::to_string(results + 1) + " 11701-", 0), 0u)
      << boxes[0].args[0];
  ASSERT_EQ(d.DrawingObjects.size(), 1u);
  EXPECT_EQ(std::get<workspace::PointListPtr>(d.DrawingObjects[0]), mine);
}

TEST(VolumeCommands, ThreePointPlaneNeedsThreePickedPoints) {
  Env env;
  program::AddPoint3D(0, 0, 5);
  program::AddPoint3D(10, 0, 5);
  env.graf->RunSeam("Graf.Spiana3");
  EXPECT_TRUE(env.Said(10734));
  EXPECT_TRUE(LastVolumeTable.Rows.empty());
  program::AddPoint3D(0, 10, 5);
  const int undo = env.doc().UndoPosition();
  env.host.QueueMessageBox(platform::kMbResNo);
  env.graf->RunSeam("Graf.Spiana3");
  ASSERT_EQ(LastVolumeTable.Rows.size(), 5u);
  EXPECT_EQ(env.doc().UndoPosition(), undo);  // No changes nothing: no empty undo step
  // The same as the horizontal plane at 5 m.
  const auto [lib_cut, lib_fill] = Library(*env.doc().ActiveMesh->Tr, *Pyramid(5, 0), 0);
  EXPECT_EQ(LastVolumeTable.Rows[3][1], program::FormatNum(lib_fill));
  EXPECT_EQ(LastVolumeTable.Rows[4][1], program::FormatNum(lib_cut));
  EXPECT_EQ(LastVolumeTable.Title.substr(0, 6), "10737-");
}

// The plane reached 100 beyond the drawing extents alone, which stay those of a new
// project when the points were typed or generated: beside a survey at national-grid
// coordinates it missed the TIN (a bare run-time error), over part of it it gave that
// part's volumes. It covers the extents and the TIN.
TEST(VolumeCommands, ThePlaneCoversTheTinWhateverTheExtents) {
  const struct {
    const char* name;
    double x, y;                     // where the pyramid stands
    workspace::DrawingExtentsRecord extents;
  } cases[] = {
      {"national grid, stale extents", 1500000, 5000000, {-100, -100, 0, 100, 100, 20}},
      {"extents over part of the TIN", -205, 0, {-100, -100, 0, 100, 100, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    workspace::Document& d = env.doc();
    d.ActiveMesh->Tr = Pyramid(0, 10, c.x, c.y);
    d.DrawingExtents = c.extents;
    env.host.QueueInputBox("0");
    env.host.QueueMessageBox(platform::kMbResNo);
    env.graf->DoAction("ID_Spiana1");
    EXPECT_EQ(env.host.calls("MessageBox").size(), 1u);  // the question alone
    ASSERT_EQ(LastVolumeTable.Rows.size(), 6u);
    EXPECT_EQ(LastVolumeTable.Rows[3][1], program::FormatNum(1000.0 / 3));
    EXPECT_EQ(LastVolumeTable.Rows[4][1], program::FormatNum(0.0));
  }
}

// Without triangles the plane and the library's call failed with a bare run-time error:
// the commands say the survey has no TIN, before asking anything.
TEST(VolumeCommands, ASurveyWithoutTinIsNamedNotAnError) {
  Env env;
  env.doc().ActiveMesh->Tr = std::make_shared<terrain::TriangleMesh>();
  env.graf->DoAction("ID_Spiana1");
  EXPECT_TRUE(env.Said(11703));
  EXPECT_TRUE(env.host.calls("InputBox").empty());
  for (auto [x, y] : {std::pair{0.0, 0.0}, {10, 0}, {0, 10}}) program::AddPoint3D(x, y, 5);
  env.host.ClearCalls();
  env.graf->RunSeam("Graf.Spiana3");
  EXPECT_TRUE(env.Said(11703));
  EXPECT_EQ(env.host.calls("MessageBox").size(), 1u);
  EXPECT_TRUE(LastVolumeTable.Rows.empty());
  // The three-point dialog says so too, and keeps the volumes it showed.
  workspace::VolumeRecord = {};
  workspace::VolumeRecord.VolPos = 10;
  env.host.ClearCalls();
  env.host.QueueFormScript("FrmVolumi", [](platform::Form& form) {
    auto& f = static_cast<FrmVolumi&>(form);
    f.txtX2.Text("10");
    f.txtY3.Text("10");
    f.cmdCalcola.UserClick();
    f.Command1.UserClick();
  });
  env.graf->DoAction("ID_Spiana3");
  EXPECT_TRUE(env.Said(11703));
  EXPECT_EQ(workspace::VolumeRecord.VolPos, 10);
  env.graf->RunSeam("FrmVolumi.Unload");
  workspace::VolumeRecord = {};
}

TEST(VolumeCommands, BetweenTwoModelsUsesAndShowsTheTypedReference) {
  Env env;
  workspace::Document& d = env.doc();
  // Without a chooser, or with fewer than two models ticked: a message, nothing shown.
  env.graf->DoAction("ID_Spiana2");
  EXPECT_TRUE(LastVolumeTable.Rows.empty());
  auto second = std::make_shared<workspace::Mesh>();
  second->Name = "under";
  second->Tr = Pyramid(0, 0);
  d.MeshCollection.push_back(second);
  env.graf->SetSeam("ChooseDTM", [&d] { d.MeshCollection.front()->Selected = true; });
  env.graf->DoAction("ID_Spiana2");
  EXPECT_TRUE(env.Said(10731));
  EXPECT_TRUE(LastVolumeTable.Rows.empty());

  env.graf->SetSeam("ChooseDTM", [&d] {
    for (auto& m : d.MeshCollection) m->Selected = true;
  });
  d.Panel().Value("TriRifVol", base::Variant(3.0));
  env.host.QueueInputBox("1,5");
  env.host.QueueMessageBox(platform::kMbResYes);
  env.graf->DoAction("ID_Spiana2");
  ASSERT_EQ(LastVolumeTable.Rows.size(), 5u);
  EXPECT_EQ(LastVolumeTable.Rows[1][1], program::FormatNum(1.5));
  const auto boxes = env.host.calls("MessageBox");
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().args.at(0).find(program::FormatNum(1.5)), std::string::npos)
      << boxes.back().text;
  EXPECT_EQ(LastVolumeTable.Rows[3][1], program::FormatNum(1000.0 / 3));

  // Cancel or Esc on the reference elevation: no question, nothing shown.
  LastVolumeTable = {};
  env.host.ClearCalls();
  env.host.QueueInputBoxCancel();
  env.graf->DoAction("ID_Spiana2");
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  EXPECT_TRUE(LastVolumeTable.Rows.empty());

  // A cancelled chooser ends the command.
  env.graf->SetSeam("ChooseDTM", [] { DtmChooserCancelled = true; });
  env.graf->DoAction("ID_Spiana2");
  EXPECT_TRUE(LastVolumeTable.Rows.empty());
}

// A TIN of the points given in their order (point k is the k-th), at (x0, y0) plus each
// point's offset, with the triangles given by point numbers.
std::shared_ptr<terrain::TriangleMesh> TinInOrder(const std::vector<std::array<double, 3>>& points,
                                                  const std::vector<std::array<int, 3>>& triangles, double x0,
                                                  double y0) {
  auto tin = std::make_shared<terrain::TriangleMesh>();
  for (const auto& q : points) tin->AddPoint(x0 + q[0], y0 + q[1], q[2]);
  for (const auto& t : triangles) {
    const auto& a = points[static_cast<std::size_t>(t[0] - 1)];
    const auto& b = points[static_cast<std::size_t>(t[1] - 1)];
    const auto& c = points[static_cast<std::size_t>(t[2] - 1)];
    tin->AddTriangle(x0 + a[0], y0 + a[1], a[2], t[0], x0 + b[0], y0 + b[1], b[2], t[1], x0 + c[0], y0 + c[1], c[2],
                     t[2]);
  }
  return tin;
}

// "Volume between two surveys" checks both surveys for two points within 1 mm in plan,
// wherever the pair is in the TIN's table (its first point too): the survey is named
// and the command ends there, with no reference asked and no table.
TEST(VolumeCommands, BetweenTwoSurveysAPointDoubledInEitherIsNamedAndNothingComputed) {
  // A square 10 m across about its centre; the second shot 0.4 mm from point 1, or from
  // the last corner.
  const std::vector<std::array<double, 3>> at_first = {{5, 5, 3},  {5.0004, 5, 3.1}, {0, 0, 1},
                                                        {10, 0, 1}, {10, 10, 1},      {0, 10, 1}};
  const std::vector<std::array<int, 3>> at_first_tris = {{1, 3, 4}, {1, 4, 5}, {1, 5, 6}, {2, 6, 3}};
  const std::vector<std::array<double, 3>> at_corner = {{5, 5, 3},   {0, 0, 1}, {10, 0, 1},
                                                         {10, 10, 1}, {0, 10, 1}, {0.0004, 10, 1.1}};
  const std::vector<std::array<int, 3>> at_corner_tris = {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 6, 2}};
  // A step with a vertical wall at x = 5 (its ends one point to the check), the second
  // shot 0.4 mm from point 1.
  const std::vector<std::array<double, 3>> walled = {{0, 0, 0},  {5, 0, 0},   {5, 10, 0}, {0, 10, 0}, {5, 0, 2},
                                                      {10, 0, 2}, {10, 10, 2}, {5, 10, 2}, {0.0004, 0, 0.1}};
  const std::vector<std::array<int, 3>> walled_tris = {{1, 2, 3}, {1, 3, 4}, {5, 6, 7}, {5, 7, 8},
                                                       {2, 5, 8}, {2, 8, 3}, {9, 2, 3}};
  const struct Layout {
    const char* name;
    const std::vector<std::array<double, 3>>& points;
    const std::vector<std::array<int, 3>>& triangles;
    std::size_t named;  // the point the message names: the later of the pair
  } layouts[] = {{"point 1", at_first, at_first_tris, 2},
                 {"a corner", at_corner, at_corner_tris, 6},
                 {"point 1 beside a wall", walled, walled_tris, 9}};
  for (const test::Origin o : test::kOrigins) {
    for (const bool in_second : {false, true}) {
      for (const Layout& layout : layouts) {
        SCOPED_TRACE(std::to_string(o.x) + (in_second ? " second " : " first ") + layout.name);
        Env env;
        workspace::Document& d = env.doc();
        AddSecondSurveyBothTicked(env);
        workspace::Mesh& doubled = *d.MeshCollection[in_second ? 1 : 0];
        workspace::Mesh& clean = *d.MeshCollection[in_second ? 0 : 1];
        doubled.Tr = TinInOrder(layout.points, layout.triangles, o.x, o.y);
        clean.Tr = Pyramid(0, 2, o.x, o.y);
        env.host.QueueInputBox("0");
        env.host.QueueMessageBox(platform::kMbResYes);
        env.graf->DoAction("ID_Spiana2");
        const auto boxes = env.host.calls("MessageBox");
        ASSERT_EQ(boxes.size(), 1u) << env.host.CallLog();
        const std::string said = boxes[0].args.at(0);
        EXPECT_NE(said.find(program::GetLangString(11933) + " \"" + doubled.Name + "\""), std::string::npos) << said;
        const auto& p = layout.points[layout.named - 1];
        EXPECT_NE(said.find("X " + program::FormatNum(o.x + p[0]) + ", Y " + program::FormatNum(o.y + p[1])),
                  std::string::npos)
            << said;
        EXPECT_TRUE(env.host.calls("InputBox").empty());
        EXPECT_TRUE(LastVolumeTable.Rows.empty());
      }
    }
  }
}

// A TIN of the points given, at (x0, y0) plus each point's offset.
std::shared_ptr<terrain::TriangleMesh> TinOf(std::initializer_list<std::array<double, 3>> points, double x0,
                                             double y0) {
  terrain::PointList pts;
  for (const auto& p : points) pts.AddVertex(x0 + p[0], y0 + p[1], p[2]);
  terrain::Triangulator t;
  t.Initialise(pts, nullptr);
  return std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
}

// Walls alone, the ground around them gone: two upright triangles along x = 100 from
// y = -100 to 100, 0.5 high, about (x0, y0).
std::shared_ptr<terrain::TriangleMesh> WallsAlone(double x0, double y0) {
  auto tin = std::make_shared<terrain::TriangleMesh>();
  const std::array<double, 3> p[] = {{100, 100, 0.5}, {100, 100, 0}, {100, -100, 0}, {100, -100, 0.5}};
  for (const auto& q : p) tin->AddPoint(x0 + q[0], y0 + q[1], q[2]);
  for (const auto& [a, b, c] : {std::tuple{0, 1, 2}, {2, 3, 0}}) {
    tin->AddTriangle(x0 + p[a][0], y0 + p[a][1], p[a][2], a + 1, x0 + p[b][0], y0 + p[b][1], p[b][2], b + 1,
                     x0 + p[c][0], y0 + p[c][1], p[c][2], c + 1);
  }
  return tin;
}

// A TIN of walls alone covers no ground in plan: both plane commands say so by name
// before their question (the library failed on it with a bare run-time error) and
// change nothing.
TEST(VolumeCommands, ATinOfWallsAloneIsSaidToCoverNoGround) {
  for (const test::Origin o : test::kOrigins) {
    for (const std::string command : {"ID_Spiana1", "Graf.Spiana3"}) {
      SCOPED_TRACE(command + " at " + std::to_string(o.x));
      Env env;
      workspace::Document& d = env.doc();
      d.ActiveMesh->Name = "walls";
      d.ActiveMesh->Tr = WallsAlone(o.x, o.y);
      const std::size_t objects = d.DrawingObjects.size();
      const int undo = d.UndoPosition();
      for (auto [x, y] : {std::pair{0.0, 0.0}, {150, 0}, {0, 150}}) program::AddPoint3D(o.x + x, o.y + y, 3);
      env.host.QueueInputBox("3");
      env.host.QueueMessageBox(platform::kMbResYes);
      if (command == "ID_Spiana1") {
        env.graf->DoAction(command);
      } else {
        env.graf->RunSeam(command);
      }
      const auto boxes = env.host.calls("MessageBox");
      ASSERT_EQ(boxes.size(), 1u);
      const std::string& said = boxes[0].args.at(0);
      EXPECT_NE(said.find("15465- \"walls\" 15466-"), std::string::npos) << said;
      EXPECT_TRUE(LastVolumeTable.Rows.empty());
      EXPECT_EQ(d.DrawingObjects.size(), objects);
      EXPECT_EQ(d.UndoPosition(), undo);
    }
  }
}

// Two surveys with no ground in common are said to be so, by name, before the reference
// is asked, and no table is shown: side by side, touching along a side, on either side
// of one diagonal of a common box. Any ground in common, even a strip where two long
// survey strips cross with no corner of either inside the other, is computed. At
// national-grid coordinates, where the library's failure first showed.
TEST(VolumeCommands, SurveysWithNoGroundInCommonAreSaidSo) {
  constexpr double x0 = 1512000, y0 = 5034000;
  using Points = std::initializer_list<std::array<double, 3>>;
  const Points square = {{0, 0, 450}, {40, 0, 452}, {40, 40, 455}, {0, 40, 451}, {20, 20, 458}};
  struct Case {
    const char* what;
    Points base, other;
    bool overlap;
  };
  const Case cases[] = {
      {"side by side", square, {{60, 0, 440}, {100, 0, 440}, {100, 40, 441}, {60, 40, 442}}, false},
      {"touching along a side", square, {{40, 0, 440}, {80, 0, 440}, {80, 40, 441}, {40, 40, 442}}, false},
      {"within a millimetre of its side", square,
       {{39.9995, 0, 440}, {80, 0, 440}, {80, 40, 441}, {39.9995, 40, 442}}, false},
      // The boxes coincide, the ground does not.
      {"diagonal halves of one box", {{0, 0, 1}, {50, 0, 2}, {50, 50, 3}}, {{0, 0, 1}, {50, 50, 2}, {0, 50, 3}}, false},
      {"overlapping by a metre", square, {{39, 0, 440}, {80, 0, 440}, {80, 40, 441}, {39, 40, 442}}, true},
      // Every corner of each strip lies outside the other.
      {"two strips crossing", {{0, 0, 10}, {100, 0, 10}, {100, 2, 10}, {0, 2, 10}},
       {{49, -50, 12}, {51, -50, 12}, {51, 50, 12}, {49, 50, 12}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Env env;
    workspace::Document& d = env.doc();
    d.ActiveMesh->Name = "base";
    d.ActiveMesh->Tr = TinOf(c.base, x0, y0);
    auto other = std::make_shared<workspace::Mesh>();
    other->Name = "month 3";
    other->Tr = TinOf(c.other, x0, y0);
    d.MeshCollection.push_back(other);
    env.graf->SetSeam("ChooseDTM", [&d] {
      for (auto& m : d.MeshCollection) m->Selected = true;
    });
    env.host.QueueInputBox("0");
    env.host.QueueMessageBox(platform::kMbResNo);
    env.graf->DoAction("ID_Spiana2");
    if (c.overlap) {
      ASSERT_EQ(LastVolumeTable.Rows.size(), 5u);
      EXPECT_FALSE(env.Said(13552));
      continue;
    }
    EXPECT_TRUE(LastVolumeTable.Rows.empty());
    EXPECT_TRUE(env.host.calls("InputBox").empty());
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& said = boxes[0].args.at(0);
    EXPECT_NE(said.find("13550-"), std::string::npos) << said;
    EXPECT_NE(said.find("\"base\""), std::string::npos) << said;
    EXPECT_NE(said.find("\"month 3\""), std::string::npos) << said;
    EXPECT_NE(said.find("13552-"), std::string::npos) << said;
  }
  // The crossing of the two strips is computed: 2 x 2 m, the first 2 m under the other.
  EXPECT_EQ(LastVolumeTable.Rows[4][1], program::FormatNum(8.0));
}

// The three cut-and-fill commands with Esc pressed in each phase they go through: the
// bar had moved into that phase, the run stops there and says so, no table shows, and
// the drawing, the surveys, the undo ring, the changed flag and the status field's
// extents and counts are as they were. Run
// to the end, the progress reaches every phase and closes at 100.
TEST(VolumeCommands, EscStopsTheCutAndFillInEveryPhaseAndChangesNothing) {
  struct Run {
    const char* command;
    std::vector<std::string> phases;  // with their progress, in order
  } const runs[] = {
      {"Graf.Spiana1", {"OPTIMIZING_MESHES", "MESH_INTERSECTIONS", "CAF_CALC_VOLUME"}},
      {"Graf.Spiana2", {"OPTIMIZING_MESHES", "CAF_CALC_VOLUME"}},
      {"Graf.Spiana3", {"OPTIMIZING_MESHES", "MESH_INTERSECTIONS", "CAF_CALC_VOLUME"}},
  };
  for (const Run& run : runs) {
    for (std::size_t esc_at = 0; esc_at <= run.phases.size(); ++esc_at) {
      const bool stopped = esc_at < run.phases.size();
      SCOPED_TRACE(std::string(run.command) + (stopped ? " Esc in " + run.phases[esc_at] : " to the end"));
      Env env;
      workspace::Document& d = env.doc();
      AddSecondSurveyBothTicked(env);
      for (const auto& [x, y, z] : {std::tuple{0.0, 0.0, 5.0}, {10.0, 0.0, 4.0}, {0.0, 10.0, 6.0}}) {
        program::AddPoint3D(x, y, z);
      }
      if (std::string(run.command) != "Graf.Spiana3") env.host.QueueInputBox("5");
      env.host.QueueMessageBox(platform::kMbResYes);
      // Every report passes the reporter's delay, the first one included.
      env.host.SetClock(60000);
      env.host.SetClockStep(1000);
      d.ProjectChanged = false;
      const int undo = d.UndoPosition();
      const std::size_t objects = d.DrawingObjects.size();
      const auto tin = d.ActiveMesh->Tr;
      const std::int32_t triangles = tin->TriangleCount();

      // The status field the phases share with the extents and counts.
      std::string field;
      env.graf->OnStatus = [&field](std::int32_t idx, const std::string& text, bool) {
        if (idx >= 2) field = text;
      };
      env.graf->Redraw();
      const std::string extents = field;
      ASSERT_FALSE(extents.empty());

      terrain::Status& status = terrain::CurrentStatus();
      const auto window_phase = status.StatusPhase;
      const auto window_progress = status.Progress;
      // Each phase from the cut and fill's first on (the plane's triangulation comes
      // before), and "%" for a report within it.
      std::vector<std::string> phases;
      status.StatusPhase = [&](const std::string& code) {
        window_phase(code);
        if (phases.empty() && code != "OPTIMIZING_MESHES") return;
        phases.push_back(code);
        if (stopped && code == run.phases[esc_at]) env.host.QueueEscKey(true);
      };
      int last_percent = -1;
      // The snapshot after the run (its reports, Esc not read) is not the run's.
      status.Progress = [&](std::int32_t percent) {
        window_progress(percent);
        if (!phases.empty() && phases.back() == "IDLE") return;
        if (!phases.empty() && phases.back() != "%") phases.push_back("%");
        last_percent = percent;
      };
      env.graf->RunSeam(run.command);
      status.StatusPhase = window_phase;
      status.Progress = window_progress;

      std::vector<std::string> want;
      for (std::size_t k = 0; k < run.phases.size() && k <= esc_at; ++k) {
        want.push_back(run.phases[k]);
        want.push_back("%");
      }
      want.push_back("IDLE");
      EXPECT_EQ(phases, want);
      EXPECT_EQ(last_percent, 100);
      EXPECT_EQ(LastVolumeTable.Rows.empty(), stopped);
      const auto boxes = env.host.calls("MessageBox");
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.back().args.at(0) == program::ProcessErrorText(terrain::ecInterruptByUser), stopped)
          << boxes.back().text;
      if (!stopped) continue;
      EXPECT_EQ(field, extents) << "the status field after Esc";
      EXPECT_EQ(d.DrawingObjects.size(), objects);
      EXPECT_EQ(d.UndoPosition(), undo);
      EXPECT_FALSE(d.ProjectChanged);
      EXPECT_EQ(d.ActiveMesh->Tr, tin);
      EXPECT_EQ(tin->TriangleCount(), triangles);
      LastVolumeTable = {};
    }
  }
}

TEST(VolumeCommands, NewProjectForgetsTheLastVolumes) {
  Env env;
  workspace::VolumeRecord.VolPos = 12;
  workspace::VolumeRecord.X2 = 3;
  env.doc().ProjectChanged = false;
  env.doc().Nuovo();
  EXPECT_EQ(workspace::VolumeRecord.VolPos, 0);
  EXPECT_EQ(workspace::VolumeRecord.X2, 0);
}

TEST(VolumeDialog, FormatsGroupThousandsAndNameTheSense) {
  const std::pair<double, const char*> cases[] = {
      {0, "0.000"}, {1234.5, "1,234.500"}, {-1234567.0004, "-1,234,567.000"}, {999.9996, "1,000.000"},
      {-0.0001, "0.000"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(FormatVolume(v), text) << v;
  EXPECT_EQ(VolumeSense(0.5), "(Sterro)");
  EXPECT_EQ(VolumeSense(-0.5), "(Riporto)");
  EXPECT_EQ(VolumeSense(0), "()");
  // The English program read "(Sterro)" under the plane's total.
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  ASSERT_TRUE(program::LoadLanguageFile("EN", 3, "Mendrova"));
  EXPECT_EQ(VolumeSense(0.5), "(Cut)");
  EXPECT_EQ(VolumeSense(-0.5), "(Fill)");
  program::StringTable.clear();
  program::SetInstallFolder("");
}

// An elevation of 1e308 in the form gave an infinite volume, and the box read
// "basic_string::substr: __pos ..." from formatting it. A coordinate or elevation no
// survey holds is refused naming its field, the record and volumes as they were, and
// the form stays; a volume no number holds is shown as it is, never thrown.
TEST(VolumeDialog, AnElevationNoSurveyHoldsIsRefusedNamingItsField) {
  EXPECT_EQ(FormatVolume(HUGE_VAL), "inf");
  Env env;
  workspace::VolumeRecord = {};
  workspace::VolumeRecord.VolPos = 10;
  bool stays = false;
  env.host.QueueFormScript("FrmVolumi", [&](platform::Form& form) {
    auto& f = static_cast<FrmVolumi&>(form);
    f.txtX1.Text("0");  f.txtY1.Text("0");  f.txtZ1.Text("5");
    f.txtX2.Text("10"); f.txtY2.Text("0");  f.txtZ2.Text("1e308");
    f.txtX3.Text("0");  f.txtY3.Text("10"); f.txtZ3.Text("5");
    f.cmdCalcola.UserClick();
    f.txtZ2.Text("5");
    f.txtX3.Text("-1e10");
    f.Command1.UserClick();
    stays = f.Loaded();
  });
  env.graf->DoAction("ID_Spiana3");
  EXPECT_TRUE(stays);
  const auto boxes = env.host.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 2u) << env.host.CallLog();
  EXPECT_NE(boxes[0].args.at(0).find("14800-"), std::string::npos);
  EXPECT_NE(boxes[0].args.at(0).find(" Z\""), std::string::npos) << boxes[0].args.at(0);
  EXPECT_NE(boxes[1].args.at(0).find(" X\""), std::string::npos) << boxes[1].args.at(0);
  EXPECT_EQ(workspace::VolumeRecord.VolPos, 10);
  EXPECT_EQ(workspace::VolumeRecord.Z2, 0);
  env.graf->RunSeam("FrmVolumi.Unload");
  workspace::VolumeRecord = {};
}

TEST(VolumeDialog, ShowsTheRecordComputesAndKeepsThePoints) {
  Env env;
  workspace::VolumeRecord = {};
  workspace::VolumeRecord.X1 = 2;
  workspace::VolumeRecord.VolPos = 10;
  workspace::VolumeRecord.VolNeg = -10;
  std::string shown_x1, shown_total, shown_sense;
  double pos = 0, neg = 0;
  env.host.QueueFormScript("FrmVolumi", [&](platform::Form& form) {
    auto& f = static_cast<FrmVolumi&>(form);
    shown_x1 = f.txtX1.Text();
    shown_total = f.lblVolumeTot.Caption();
    shown_sense = f.lblVolTot_Op.Caption();
    // All X and Y zero (and Z1, Z2): nothing computed, whatever Z3 holds.
    for (platform::TextBox* b : {&f.txtX1, &f.txtY1, &f.txtZ1, &f.txtX2, &f.txtY2, &f.txtZ2, &f.txtX3, &f.txtY3})
      b->Text("0");
    f.txtZ3.Text("7");
    f.cmdCalcola.UserClick();
    EXPECT_EQ(workspace::VolumeRecord.VolPos, 10);
    // The plane at 5 m through three points.
    f.txtX1.Text("0");  f.txtY1.Text("0");  f.txtZ1.Text("5");
    f.txtX2.Text("10"); f.txtY2.Text("0");  f.txtZ2.Text("5");
    f.txtX3.Text("0");  f.txtY3.Text("10"); f.txtZ3.Text("5,0");
    f.cmdCalcola.UserClick();
    pos = workspace::VolumeRecord.VolPos;
    neg = workspace::VolumeRecord.VolNeg;
    EXPECT_EQ(f.lblVolumePos.Caption(), FormatVolume(pos));
    EXPECT_EQ(f.lblVolTot_Op.Caption(), VolumeSense(pos + neg));
    f.Command1.UserClick();
  });
  env.graf->DoAction("ID_Spiana3");
  EXPECT_EQ(env.host.PendingAnswers(), 0u);
  EXPECT_EQ(shown_x1, "2");
  EXPECT_EQ(shown_total, "0.000");
  EXPECT_EQ(shown_sense, "()");
  EXPECT_NE(pos + neg, 0);
  EXPECT_EQ(workspace::VolumeRecord.X2, 10);
  EXPECT_EQ(workspace::VolumeRecord.Z3, 5);
  env.graf->RunSeam("FrmVolumi.Unload");
  workspace::VolumeRecord = {};
}

std::shared_ptr<terrain::PointList> SelectOutline(Env& env, terrain::cEnumModel model,
                                                  std::initializer_list<std::array<double, 2>> pts) {
  auto list = std::make_shared<terrain::PointList>();
  list->Model = model;
  for (const auto& p : pts) list->AddVertex(p[0], p[1], 0);
  env.doc().DrawingObjects.emplace_back(list);
  env.graf->CurrentSelection = {"pol", "obj", static_cast<std::int32_t>(env.doc().DrawingObjects.size()), -1};
  return list;
}

TEST(ShapeCommands, ExtrusionStandsOnTheLowestGroundUnderItsOutline) {
  Env env;
  workspace::Document& d = env.doc();
  env.graf->DoAction("ID_Estrusione");
  EXPECT_TRUE(env.Said(10394));
  SelectOutline(env, terrain::tdPolyline, {{1, 1}, {2, 2}});
  env.graf->DoAction("ID_Estrusione");
  EXPECT_TRUE(env.Said(10376));

  auto outline = SelectOutline(env, terrain::tdPolygon, {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}});
  const std::int32_t before = d.ActiveMesh->Tr->TriangleCount();
  env.host.QueueInputBox("0");  // no height: nothing happens
  env.graf->DoAction("ID_Estrusione");
  EXPECT_EQ(d.ActiveMesh->Tr->TriangleCount(), before);
  env.host.QueueInputBox("3,9");  // "," is the decimal point: 3.9 (the comma had ended the number)
  env.graf->DoAction("ID_Estrusione");
  const terrain::TriangleMesh& tin = *d.ActiveMesh->Tr;
  ASSERT_GT(tin.TriangleCount(), before);
  // The corners lie 8 m up the pyramid's faces; the solid stands there, 3.9 m high.
  double zmin = 1e30, zmax = -1e30;
  for (std::int32_t i = before + 1; i <= tin.TriangleCount(); ++i) {
    double c[9] = {};
    tin.GetTriangle(i, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    for (int k : {2, 5, 8}) {
      zmin = std::min(zmin, c[k]);
      zmax = std::max(zmax, c[k]);
    }
  }
  EXPECT_NEAR(zmin, 8, 1e-9);
  EXPECT_NEAR(zmax, 11.9, 1e-9);
  double x = 0, y = 0, z = 0;
  outline->GetPoint(1, x, y, z);
  EXPECT_EQ(z, 0);  // the selected outline itself is not changed
}

// The extrusion changes the active TIN without a redraw; the triangle count in the status
// bar stayed the old one until the view was zoomed.
TEST(ShapeCommands, StatusCountsStaleAfterAnExtrusionRegression) {
  Env env;
  workspace::Document& d = env.doc();
  std::vector<std::string> shown;  // status pane 3
  env.graf->OnStatus = [&](std::int32_t pane, const std::string& text, bool) {
    if (pane == 3) shown.push_back(text);
  };
  auto count_shown = [&] {
    return shown.back().find(" " + std::to_string(d.ActiveMesh->Tr->TriangleCount()) + " tri, ") !=
           std::string::npos;
  };
  SelectOutline(env, terrain::tdPolygon, {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}});
  env.graf->Redraw();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(count_shown());
  env.host.QueueInputBox("0");  // nothing changes: the pane keeps what it shows
  env.graf->DoAction("ID_Estrusione");
  EXPECT_EQ(shown.size(), 1u);
  env.host.QueueInputBox("3");
  env.graf->DoAction("ID_Estrusione");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(count_shown()) << shown.back();
  // A section view shows no counts, so a change under it shows none either.
  d.SectionMode = true;
  env.host.QueueInputBox("2");
  env.graf->DoAction("ID_Estrusione");
  EXPECT_EQ(shown.size(), 2u);
  d.SectionMode = false;
}

TEST(ShapeCommands, ExcavationStopsOnItsAnswersAndDigsOnlyWithADepth) {
  Env env;
  workspace::Document& d = env.doc();
  const auto tin_before = d.ActiveMesh->Tr;
  env.graf->DoAction("ID_Scavo");  // nothing selected: says what it needs, asks nothing
  EXPECT_TRUE(env.Said(10996));
  EXPECT_TRUE(env.host.calls("InputBox").empty());
  env.host.ClearCalls();
  SelectOutline(env, terrain::tdPolygon, {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}});
  // A kind the prompt does not list or a depth of 0 stops, and so does Cancel or Esc on
  // any box (nullopt), the shrink's included: no new TIN, no snapshot.
  using Answers = std::vector<std::optional<std::string>>;
  // A shrink of 3 leaves the 4 x 4 outline no floor.
  for (const Answers& answers : {Answers{"3"}, Answers{"0"}, Answers{"1", "0"}, Answers{"2", ""}, Answers{std::nullopt},
                                 Answers{"1", std::nullopt}, Answers{"1", "2", std::nullopt},
                                 Answers{"1", "2", "3"}}) {
    for (const std::optional<std::string>& a : answers) {
      if (a) env.host.QueueInputBox(*a);
      else env.host.QueueInputBoxCancel();
    }
    const int undo = d.UndoPosition();
    const std::size_t asked = env.host.calls("InputBox").size();
    env.graf->DoAction("ID_Scavo");
    EXPECT_EQ(d.ActiveMesh->Tr, tin_before);
    EXPECT_EQ(d.UndoPosition(), undo);
    EXPECT_EQ(env.host.calls("InputBox").size(), asked + answers.size());
  }
  EXPECT_EQ(env.host.PendingAnswers(), 0u);
  EXPECT_TRUE(env.Said(11932));  // the kinds the prompt does not list are named
  EXPECT_TRUE(env.Said(13002) && env.Said(13003));  // and a shrink the outline cannot take
  env.host.ClearCalls();
  // An outline leaving the TIN is refused before the snapshot.
  SelectOutline(env, terrain::tdPolygon, {{8, 8}, {12, 8}, {12, 12}, {8, 12}, {8, 8}});
  for (const char* a : {"1", "2", "0"}) env.host.QueueInputBox(a);
  {
    const int undo = d.UndoPosition();
    env.graf->DoAction("ID_Scavo");
    EXPECT_TRUE(env.Said(10382));
    EXPECT_EQ(d.ActiveMesh->Tr, tin_before);
    EXPECT_EQ(d.UndoPosition(), undo);
  }
  SelectOutline(env, terrain::tdPolygon, {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}});
  env.host.ClearCalls();

  // Constant depth 2, no shrink: a new, lower TIN and no lines added, in one undo step
  // (the snapshot could go unseen: nothing undid an excavation).
  const std::size_t objects = d.DrawingObjects.size();
  const int undo = d.UndoPosition();
  for (const char* a : {"1", "2", "0"}) env.host.QueueInputBox(a);
  env.graf->DoAction("ID_Scavo");
  ASSERT_NE(d.ActiveMesh->Tr, tin_before);
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  EXPECT_EQ(d.DrawingObjects.size(), objects);
  EXPECT_LT(d.ActiveMesh->Tr->Volume(0), tin_before->Volume(0));
  EXPECT_EQ(d.UndoPosition(), undo % workspace::kUndoSlots + 1);
  env.graf->DoAction("ID_Undo");
  EXPECT_EQ(d.UndoPosition(), undo);
  EXPECT_DOUBLE_EQ(d.ActiveMesh->Tr->Volume(0), tin_before->Volume(0));
}

// The prompt lists "1 - Constant depth" and "2 - Constant elevation", but the command
// took 0 and 1: 1 with depth 2 dug down to elevation 2, and 2 did nothing. Then cut
// and fill after vertical walls (shrink 0) refused in Italian and showed a table of
// zeros. Each number digs as its words say, and cut and fill asks its question after
// vertical walls as after sloping ones.
TEST(ShapeCommands, ExcavationKindsAsThePromptNumbersThemAndVolumesAfterVerticalWalls) {
  const struct Case {
    const char* name;
    const char* kind;
    const char* shrink;
    double floor;  // the ground on the outline is at 6
  } cases[] = {
      {"constant depth, vertical walls", "1", "0", 4},
      {"constant elevation, vertical walls", "2", "0", 2},
      {"empty answer: constant depth", "", "0", 4},
      {"constant depth, sloping walls", "1", "0.5", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    workspace::Document& d = env.doc();
    SelectOutline(env, terrain::tdPolygon, {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}});
    for (const char* a : {c.kind, "2", c.shrink}) env.host.QueueInputBox(a);
    env.graf->DoAction("ID_Scavo");
    ASSERT_TRUE(env.host.calls("MessageBox").empty()) << env.host.calls("MessageBox")[0].args.at(0);
    EXPECT_NEAR(d.ActiveMesh->Tr->InterpolateZ(5, 5, -1), c.floor, 1e-9);

    env.host.QueueInputBox("0");
    env.host.QueueMessageBox(platform::kMbResNo);
    env.graf->DoAction("ID_Spiana1");
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    const std::string said = boxes[0].args.at(0);
    EXPECT_EQ(said.rfind("10726-", 0), 0u) << said;  // the question
    EXPECT_EQ(LastVolumeTable.Rows.size(), 6u);
  }
}

// The shipped tables: after "1" the second prompt asks for a depth below the ground on
// the outline, after "2" for the floor's elevation; the shrink prompt gives its unit and
// what 0 does. Each kind then digs as its prompt said.
TEST(ShapeCommands, ExcavationPromptsSayWhatEachKindTakes) {
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  const struct {
    const char* code;
    const char* depth;
    const char* elevation;
    const char* walls;
  } languages[] = {{"EN", "Depth", "Elevation", "vertical walls"}, {"IT", "Profondità", "Quota", "pareti verticali"}};
  for (const auto& l : languages) {
    for (const int kind : {1, 2}) {
      SCOPED_TRACE(std::string(l.code) + ", kind " + std::to_string(kind));
      Env env;
      ASSERT_TRUE(program::LoadLanguageFile(l.code, 3, "Mendrova"));
      SelectOutline(env, terrain::tdPolygon, {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}});
      for (const char* a : {kind == 1 ? "1" : "2", "2", "0.5"}) env.host.QueueInputBox(a);
      env.graf->DoAction("ID_Scavo");
      const auto asked = env.host.calls("InputBox");
      ASSERT_EQ(asked.size(), 3u);
      const std::string& second = asked[1].args.at(0);
      const std::string& third = asked[2].args.at(0);
      EXPECT_NE(second.find(kind == 1 ? l.depth : l.elevation), std::string::npos) << second;
      EXPECT_EQ(second.find(kind == 1 ? l.elevation : l.depth), std::string::npos) << second;
      EXPECT_NE(second.find(" m "), std::string::npos) << second;
      EXPECT_NE(third.find(" m,"), std::string::npos) << third;
      EXPECT_NE(third.find("(0 "), std::string::npos) << third;
      EXPECT_NE(third.find(l.walls), std::string::npos) << third;
      // The ground on the outline is at 6: a floor 2 below it, or at elevation 2.
      EXPECT_NEAR(env.doc().ActiveMesh->Tr->InterpolateZ(5, 5, -1), kind == 1 ? 4 : 2, 1e-9);
    }
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Cut and fill refuses a TIN with two vertices within 1 mm in plan other than a
// vertical wall's two ends. It names an excavation only when the TIN came from one with
// vertical walls (the mark it leaves, saved with the project); two survey points within
// 1 mm are told as such, with the thinning command, its tab and its setting as the same
// table words them; in both tables.
TEST(VolumeCommands, TwoVerticesAtOnePlaceAreToldByWhatPutThemThere) {
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  for (const char* code : {"EN", "IT"}) {
    SCOPED_TRACE(code);
    for (const bool dug : {false, true}) {
      Env env;
      ASSERT_TRUE(program::LoadLanguageFile(code, 3, "Mendrova"));
      if (dug) {
        SelectOutline(env, terrain::tdPolygon, {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}});
        for (const char* a : {"1", "2", "0"}) env.host.QueueInputBox(a);
        env.graf->DoAction("ID_Scavo");
        ASSERT_TRUE(env.host.calls("MessageBox").empty());
        // The mark goes with the TIN into the project.
        env.doc().SavePrj(env.dir.File("dug.mdv"), false);
        ASSERT_EQ(env.doc().OpenPrj(env.dir.File("dug.mdv"), false), workspace::OpenResult::kOpened);
        ASSERT_TRUE(HasVerticalWallsMark(*env.doc().ActiveMesh->Tr));
        env.host.ClearCalls();
      }
      // Its walls are measured; two points 0.4 mm apart are not a wall.
      terrain::PointList pts;
      for (int j = 0; j <= 4; ++j) {
        for (int i = 0; i <= 4; ++i) pts.AddVertex(i * 2.5, j * 2.5, i + j);
      }
      pts.AddVertex(5.0004, 5, 4.2);  // a second shot 0.4 mm from (5, 5)
      terrain::Triangulator t;
      t.Initialise(pts, nullptr);
      auto near = std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
      KeepVerticalWallsMark(*env.doc().ActiveMesh->Tr, *near);
      env.doc().ActiveMesh->Tr = near;
      env.graf->DoAction("ID_Spiana1");
      const auto boxes = env.host.calls("MessageBox");
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_TRUE(env.host.calls("InputBox").empty());
      const std::string said = boxes[0].args.at(0);
      EXPECT_EQ(said.find(program::GetLangString(11935)) != std::string::npos, dug) << said;
      EXPECT_EQ(said.find(program::GetLangString(13001)) != std::string::npos, !dug) << said;
      if (dug) {
        EXPECT_NE(said.find(program::GetLangString(2003)), std::string::npos) << said;  // Undo
      } else {
        EXPECT_NE(said.find("\"" + program::GetLangString(4360) + "\""), std::string::npos) << said;
        EXPECT_NE(said.find(program::GetLangString(10978)), std::string::npos) << said;
        EXPECT_NE(Lower(said).find(Lower(program::GetLangString(10500))), std::string::npos) << said;
      }
    }
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
}

// The check of the TIN's vertices against the outline says what it found, where, and
// what follows, in both tables: a vertex on an outline vertex (the rim goes through it,
// at its elevation, and the pit is dug); one on a side between two (refused before the
// shrink is asked, until the outline gets a vertex there); nothing for an outline clear
// of the vertices, nor for one crossing a breakline, which the check cannot see.
TEST(ShapeCommands, ExcavationSaysWhatTheOutlineMeetsAmongTheTinVertices) {
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  using Outline = std::vector<std::array<double, 2>>;
  const struct Case {
    const char* name;
    Outline outline;
    bool breakline;        // the TIN has a breakline across the outline
    std::vector<int> said;  // the texts of the one message, none when empty
    bool dug;
  } cases[] = {
      {"clear of the vertices", {{3, 3}, {7, 3}, {7, 7}, {3, 7}}, false, {}, true},
      {"a corner on the apex", {{5, 5}, {8, 3}, {8, 7}}, false, {13010, 13011}, true},
      {"a side through the apex", {{2, 5}, {8, 5}, {8, 8}, {2, 8}}, false, {10384, 13012, 13013}, false},
      {"a vertex given there", {{2, 5}, {5, 5}, {8, 5}, {8, 8}, {2, 8}}, false, {13010, 13011}, true},
      {"across a breakline", {{3, 3}, {7, 3}, {7, 7}, {3, 7}}, true, {}, true},
  };
  const std::vector<int> told = {10382, 10383, 10384, 13010, 13011, 13012, 13013};
  for (const char* code : {"EN", "IT"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(code) + ", " + c.name);
      Env env;
      ASSERT_TRUE(program::LoadLanguageFile(code, 3, "Mendrova"));
      workspace::Document& d = env.doc();
      if (c.breakline) {
        terrain::PointList pts;
        for (int j = 0; j <= 4; ++j) {
          for (int i = 0; i <= 4; ++i) pts.AddVertex(i * 2.5, j * 2.5, i + j);
        }
        auto kerb = std::make_shared<terrain::PointList>();
        kerb->Model = terrain::csPath;
        kerb->AddVertex(1, 6.2, 5);
        kerb->AddVertex(9, 6.2, 5);
        base::Collection lines;
        lines.Add(base::Variant(kerb));
        terrain::Triangulator t;
        t.Initialise(pts, &lines);
        d.ActiveMesh->Tr = std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
        ASSERT_NEAR(d.ActiveMesh->Tr->InterpolateZ(5, 6.2, -1), 5, 1e-9);
      }
      const auto before = d.ActiveMesh->Tr;
      auto outline = std::make_shared<terrain::PointList>();
      outline->Model = terrain::tdPolygon;
      for (const auto& p : c.outline) outline->AddVertex(p[0], p[1], 0);
      d.DrawingObjects.emplace_back(outline);
      env.graf->CurrentSelection = {"pol", "obj", static_cast<std::int32_t>(d.DrawingObjects.size()), -1};
      for (const char* a : {"1", "2", "0.5"}) env.host.QueueInputBox(a);
      const int undo = d.UndoPosition();
      env.graf->DoAction("ID_Scavo");
      const auto boxes = env.host.calls("MessageBox");
      ASSERT_EQ(boxes.size(), c.said.empty() ? 0u : 1u);
      if (!c.said.empty()) {
        const std::string& said = boxes[0].args.at(0);
        for (const int n : told) {
          const bool expected = std::find(c.said.begin(), c.said.end(), n) != c.said.end();
          EXPECT_EQ(said.find(program::GetLangString(n)) != std::string::npos, expected) << n << ": " << said;
        }
        // Where: the apex.
        const std::string place = " X " + program::FormatNum(5.0) + ", Y " + program::FormatNum(5.0) + ".";
        EXPECT_NE(said.find(place), std::string::npos) << said;
        EXPECT_EQ(boxes[0].args.at(1), std::to_string(c.dug ? platform::kMbInformation : platform::kMbOkOnly));
      }
      EXPECT_EQ(env.host.calls("InputBox").size(), c.dug ? 3u : 2u);
      if (!c.dug) {
        EXPECT_EQ(d.ActiveMesh->Tr, before);
        EXPECT_EQ(d.UndoPosition(), undo);
        EXPECT_EQ(env.host.PendingAnswers(), 1u);
        continue;
      }
      ASSERT_NE(d.ActiveMesh->Tr, before);
      EXPECT_LT(d.ActiveMesh->Tr->Volume(0), before->Volume(0));
      if (c.breakline) {
        EXPECT_NEAR(d.ActiveMesh->Tr->InterpolateZ(8.5, 6.2, -1), 5, 1e-9);  // beyond the walls
      } else {
        // A rim through the apex keeps its elevation; the square's floor is 2 below 6.
        EXPECT_NEAR(d.ActiveMesh->Tr->InterpolateZ(5, 5, -1), c.said.empty() ? 4 : 10, 1e-9);
      }
    }
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
}

// A basin dug through the command with sloping walls on a sloping field beside a kerb:
// the TIN still covers the field's plan area, and beyond the outline every elevation,
// the kerb's included, is the field's.
TEST(ShapeCommands, ExcavationKeepsTheGroundAndBreaklinesBeyondItsWalls) {
  Env env;
  auto ground = [](double x, double y) { return 30 + 0.05 * x + 0.03 * y + std::sin(x / 7); };
  terrain::PointList pts;
  for (int j = 0; j <= 20; ++j) {
    for (int i = 0; i <= 20; ++i) pts.AddVertex(i * 3, j * 3, ground(i * 3, j * 3));
  }
  auto kerb = std::make_shared<terrain::PointList>();
  kerb->Model = terrain::csPath;
  for (double x = 2; x <= 58; x += 8) kerb->AddVertex(x, 45 + 0.04 * x, ground(x, 45 + 0.04 * x) + 0.3);
  base::Collection lines;
  lines.Add(base::Variant(kerb));
  terrain::Triangulator t;
  t.Initialise(pts, &lines);
  std::shared_ptr<terrain::TriangleMesh> field(t.GetTriangleMesh());
  workspace::Document& d = env.doc();
  d.ActiveMesh->Tr = field;
  d.DrawingObjects.emplace_back(kerb);
  const std::vector<std::array<double, 2>> basin = {{12, 8}, {40, 10}, {44, 24}, {28, 34}, {10, 26}};
  SelectOutline(env, terrain::tdPolygon, {basin[0], basin[1], basin[2], basin[3], basin[4]});
  for (const char* a : {"1", "2.5", "1.5"}) env.host.QueueInputBox(a);
  env.graf->DoAction("ID_Scavo");
  ASSERT_TRUE(env.host.calls("MessageBox").empty());
  const terrain::TriangleMesh& dug = *d.ActiveMesh->Tr;
  ASSERT_NE(&dug, field.get());
  auto area = [](const terrain::TriangleMesh& m) {
    double sum = 0;
    for (std::int32_t i = 1; i <= m.TriangleCount(); ++i) {
      double s = 0;
      m.TriangleInfo(i, &s);
      sum += std::abs(s);
    }
    return sum;
  };
  EXPECT_NEAR(area(dug), 3600, 1e-6);
  EXPECT_LT(dug.Volume(0), field->Volume(0));
  auto inside = [&](double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = basin.size() - 1; i < basin.size(); j = i++) {
      const auto& a = basin[i];
      const auto& b = basin[j];
      if ((a[1] > y) != (b[1] > y) && x < b[0] + (y - b[1]) / (a[1] - b[1]) * (a[0] - b[0])) in = !in;
    }
    return in;
  };
  std::int32_t compared = 0;
  for (double y = 0.07; y < 60; y += 0.9) {
    for (double x = 0.05; x < 60; x += 0.9) {
      // Half a metre clear of the outline: the inside test is a plain one.
      bool clear = !inside(x, y);
      for (double dx : {-0.5, 0.5}) {
        for (double dy : {-0.5, 0.5}) clear = clear && !inside(x + dx, y + dy);
      }
      if (!clear) continue;
      ++compared;
      ASSERT_NEAR(dug.InterpolateZ(x, y, -1), field->InterpolateZ(x, y, -1), 1e-9) << x << " " << y;
    }
  }
  EXPECT_GT(compared, 3000);
  for (std::int32_t i = 1; i <= kerb->Count(); ++i) {
    double x = 0, y = 0, z = 0;
    kerb->GetPoint(i, x, y, z);
    EXPECT_NEAR(dug.InterpolateZ(x, y, -1), z, 1e-9);
  }
}

// The check tells only the first thing it meets: a corner on a TIN vertex met before a
// side through another hides that side, and the pit is dug. The dig must then be the one
// of the same outline given a vertex there: one sheet over the field's whole plan area,
// the same volume, the ground beyond the walls untouched; the message names the corner.
TEST(ShapeCommands, ExcavationWithACornerOnAVertexAndASideThroughAnother) {
  using Outline = std::vector<std::array<double, 2>>;
  const struct Case {
    const char* name;
    Outline drawn;   // the corner (5, 5) first, then a side through a grid vertex
    Outline given;   // the same with that vertex added
    const char* mode;
    const char* depth;
    const char* shrink;
  } cases[] = {
      {"along triangle sides, sloping walls", {{1, 4}, {5, 5}, {9, 5}, {9, 8}, {1, 8}},
       {{1, 4}, {5, 5}, {7.5, 5}, {9, 5}, {9, 8}, {1, 8}}, "1", "2", "0.5"},
      {"along triangle sides, vertical walls", {{1, 4}, {5, 5}, {9, 5}, {9, 8}, {1, 8}},
       {{1, 4}, {5, 5}, {7.5, 5}, {9, 5}, {9, 8}, {1, 8}}, "1", "2", "0"},
      {"along triangle sides, floor elevation", {{1, 4}, {5, 5}, {9, 5}, {9, 8}, {1, 8}},
       {{1, 4}, {5, 5}, {7.5, 5}, {9, 5}, {9, 8}, {1, 8}}, "2", "25", "0.5"},
      {"across triangles", {{1, 4}, {5, 5}, {6.5, 6}, {8.5, 9}, {1, 9}},
       {{1, 4}, {5, 5}, {6.5, 6}, {7.5, 7.5}, {8.5, 9}, {1, 9}}, "1", "2", "0.5"},
  };
  auto ground = [](double x, double y) { return 30 + 0.3 * x + 0.2 * y + std::sin(x / 2) + std::cos(y / 3); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double volumes[2] = {};
    for (const bool given : {false, true}) {
      Env env;
      terrain::PointList pts;
      for (int j = 0; j <= 4; ++j) {
        for (int i = 0; i <= 4; ++i) pts.AddVertex(i * 2.5, j * 2.5, ground(i * 2.5, j * 2.5));
      }
      terrain::Triangulator t;
      t.Initialise(pts, nullptr);
      std::shared_ptr<terrain::TriangleMesh> field(t.GetTriangleMesh());
      workspace::Document& d = env.doc();
      d.ActiveMesh->Tr = field;
      const Outline& o = given ? c.given : c.drawn;
      auto list = std::make_shared<terrain::PointList>();
      list->Model = terrain::tdPolygon;
      for (const auto& p : o) list->AddVertex(p[0], p[1], 0);
      d.DrawingObjects.emplace_back(list);
      env.graf->CurrentSelection = {"pol", "obj", static_cast<std::int32_t>(d.DrawingObjects.size()), -1};
      for (const char* a : {c.mode, c.depth, c.shrink}) env.host.QueueInputBox(a);
      env.graf->DoAction("ID_Scavo");
      const auto boxes = env.host.calls("MessageBox");
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_TRUE(env.Said(13010));
      EXPECT_FALSE(env.Said(10384));
      EXPECT_NE(boxes[0].args.at(0).find(" X " + program::FormatNum(5.0) + ", Y " + program::FormatNum(5.0) + "."),
                std::string::npos);
      const terrain::TriangleMesh& dug = *d.ActiveMesh->Tr;
      ASSERT_NE(&dug, field.get());
      volumes[given] = dug.Volume(0);
      EXPECT_LT(volumes[given], field->Volume(0));
      // One sheet: the triangles' plan areas add up to the field's, and every sample
      // lies inside exactly one of them.
      double area = 0;
      for (std::int32_t i = 1; i <= dug.TriangleCount(); ++i) {
        double s = 0;
        dug.TriangleInfo(i, &s);
        area += std::abs(s);
      }
      EXPECT_NEAR(area, 100, 1e-6);
      auto inside = [&](double x, double y) {
        bool in = false;
        for (std::size_t i = 0, j = o.size() - 1; i < o.size(); j = i++) {
          const auto& a = o[i];
          const auto& b = o[j];
          if ((a[1] > y) != (b[1] > y) && x < b[0] + (y - b[1]) / (a[1] - b[1]) * (a[0] - b[0])) in = !in;
        }
        return in;
      };
      for (double y = 0.013; y < 10; y += 0.13) {
        for (double x = 0.011; x < 10; x += 0.13) {
          int under = 0;
          for (std::int32_t i = 1; i <= dug.TriangleCount(); ++i) {
            double x1, y1, z1, x2, y2, z2, x3, y3, z3;
            dug.GetTriangle(i, x1, y1, z1, x2, y2, z2, x3, y3, z3);
            const double s1 = (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1);
            const double s2 = (x3 - x2) * (y - y2) - (y3 - y2) * (x - x2);
            const double s3 = (x1 - x3) * (y - y3) - (y1 - y3) * (x - x3);
            under += (s1 > 0 && s2 > 0 && s3 > 0) || (s1 < 0 && s2 < 0 && s3 < 0);
          }
          ASSERT_EQ(under, 1) << x << " " << y;
          // Beyond the walls (sloping ones reach half a metre out), the field's ground.
          bool clear = true;
          for (double dx : {-0.6, 0.6}) {
            for (double dy : {-0.6, 0.6}) clear = clear && !inside(x + dx, y + dy);
          }
          if (clear) {
            ASSERT_NEAR(dug.InterpolateZ(x, y, -1), field->InterpolateZ(x, y, -1), 1e-9) << x << " " << y;
          }
        }
      }
    }
    EXPECT_NEAR(volumes[0], volumes[1], 1e-6);
  }
}

}  // namespace volumes_test
}  // namespace mdv::commands
