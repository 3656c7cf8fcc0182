// The excavation command on outlines as users draw them: a vertex part-way along a
// side, chamfers, a ring closed by a click beside or past its start, a floor at
// elevation 0, a shrink that cannot fit told with where, an outline crossing itself
// named where, a floor corner on sloping ground, a pit the same at every origin, Esc at
// every report, the vertical walls' mark kept by every TIN made from a marked one, and a
// pit with vertical walls measured by the volume commands, its sloping floor crossed at
// its own vertices too.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/variant.h"
#include "platform/host.h"
#include "platform/scripted_host.h"
#include "program/commands/excavation.h"
#include "program/commands/install.h"
#include "program/commands/model_chooser.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/volumes.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/number_text.h"
#include "program/services/texts.h"
#include "program/workspace/document.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/overlay_oracle.h"

namespace mdv::commands {
namespace excavation_outline_test {

using Outline = std::vector<std::array<double, 2>>;

// Heights of the ground at (x, y) from the field's origin.
using Ground = std::function<double(double, double)>;
double Flat(double, double) { return 10; }

// A field 120 x 120 from (ox - 2.5, oy - 2.5), points 5 m apart, flat at elevation 10
// unless told: the outlines' sides, at whole metres, pass no point.
std::shared_ptr<terrain::TriangleMesh> Field(double ox, double oy, const Ground& ground = Flat) {
  terrain::PointList pts;
  for (int j = 0; j <= 24; ++j) {
    for (int i = 0; i <= 24; ++i) pts.AddVertex(ox - 2.5 + i * 5, oy - 2.5 + j * 5, ground(-2.5 + i * 5, -2.5 + j * 5));
  }
  terrain::Triangulator t;
  t.Initialise(pts, nullptr);
  return std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
}

struct Env : test::CommandEnv {
  double ox, oy;
  explicit Env(double x = 0, double y = 0, const Ground& ground = Flat) : CommandEnv(InstallCommands), ox(x), oy(y) {
    doc().ActiveMesh->Tr = Field(ox, oy, ground);
    graf->Redraw();  // sets the decimals FormatNum writes, as the running window has
  }
  bool Said(int number) const {
    for (const auto& c : host.calls("MessageBox"))
      if (c.args.at(0).find(std::to_string(number) + "-") != std::string::npos) return true;
    return false;
  }
  // Draws the outline (relative to the field's corner), selects it and digs with the
  // answers given.
  void Dig(const Outline& outline, std::initializer_list<const char*> answers) {
    auto list = std::make_shared<terrain::PointList>();
    list->Model = terrain::tdPolygon;
    for (const auto& p : outline) list->AddVertex(ox + p[0], oy + p[1], 0);
    doc().DrawingObjects.emplace_back(list);
    graf->CurrentSelection = {"pol", "obj", static_cast<std::int32_t>(doc().DrawingObjects.size()), -1};
    for (const char* a : answers) host.QueueInputBox(a);
    graf->DoAction("ID_Scavo");
  }
  std::string Place(double x, double y) const {
    return "X " + program::FormatNum(ox + x) + ", Y " + program::FormatNum(oy + y);
  }
  // The height of the active TIN's vertex at (x, y) from the field's origin; NaN if none.
  double VertexZ(double x, double y) {
    const terrain::TriangleMesh& m = *doc().ActiveMesh->Tr;
    for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
      double v[9];
      m.GetTriangle(t, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
      for (int k = 0; k < 9; k += 3) {
        if (std::abs(v[k] - ox - x) < 1e-6 && std::abs(v[k + 1] - oy - y) < 1e-6) return v[k + 2];
      }
    }
    return std::nan("");
  }
};

double PlanArea(double x1, double y1, double x2, double y2, double x3, double y3) {
  return ((x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1)) / 2;
}

const Outline kAlongASide = {{20, 20}, {30, 20}, {80, 20}, {80, 100}, {20, 100}};
const Outline kChamfered = {{40.5, 40}, {79.5, 40}, {80, 40.5}, {80, 79.5},
                            {79.5, 80}, {40.5, 80}, {40, 79.5}, {40, 40.5}};
const Outline kClickBeside = {{40, 40}, {80, 40}, {80, 80}, {40, 80}, {39.994, 40.008}};
const Outline kSquare = {{30, 30}, {70, 30}, {70, 70}, {30, 70}};

// Each outline is dug at the shrink its offset takes, at the origin and at survey
// coordinates: the floor is the outline set in by the shrink (a side that vanishes on
// the way in lets its neighbours meet), one sheet over the field, every new triangle
// clockwise as the triangulator's; an elevation of 0 is a floor.
TEST(ExcavationOutlines, DugAtTheShrinkTheirOffsetTakes) {
  const struct Case {
    const char* name;
    const Outline& outline;
    const char* kind;
    const char* answer;
    const char* shrink;
    double floor_z;
    std::array<double, 4> box;  // the floor's: x0, y0, x1, y1
    double within;              // of the box
    double volume;              // 0: not known in closed form
  } cases[] = {
      // Before: "The largest shrink it takes is about 10.21 m".
      {"a vertex 10 m from a corner", kAlongASide, "1", "3", "12", 7, {32, 32, 68, 88}, 1e-9,
       3 * (4800 - 280 * 6 + 4 * 144 / 3.0)},
      // Before: capped at 0.85 m.
      {"0.5 m chamfers", kChamfered, "1", "3", "5", 7, {45, 45, 75, 75}, 1e-9, 0},
      // Before: "about 0.00 m"; the floor's left edge leans with the last side.
      {"closed by a click 1 cm beside its start", kClickBeside, "1", "3", "5", 7, {45, 45, 75, 75}, 0.01, 0},
      // Before: 0 ended the command.
      {"a floor at elevation 0", kSquare, "2", "0", "2", 0, {32, 32, 68, 68}, 1e-9, 10 * (1600 - 160 + 4 * 4 / 3.0)},
  };
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, std::pair{1512000.0, 5034000.0}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (ox != 0 ? " at survey coordinates" : ""));
      Env env(ox, oy);
      const auto field = env.doc().ActiveMesh->Tr;
      env.Dig(c.outline, {c.kind, c.answer, c.shrink});
      ASSERT_TRUE(env.host.calls("MessageBox").empty()) << env.host.calls("MessageBox")[0].args.at(0);
      const terrain::TriangleMesh& dug = *env.doc().ActiveMesh->Tr;
      ASSERT_NE(&dug, field.get());
      double area = 0, floor_area = 0;
      std::array<double, 4> box{1e300, 1e300, -1e300, -1e300};
      for (std::int32_t t = 1; t <= dug.TriangleCount(); ++t) {
        double v[9];
        dug.GetTriangle(t, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
        const double a = PlanArea(v[0] - ox, v[1] - oy, v[3] - ox, v[4] - oy, v[6] - ox, v[7] - oy);
        ASSERT_LE(a, 0) << "triangle " << t << " runs counterclockwise";
        area -= a;
        if (v[2] != c.floor_z || v[5] != c.floor_z || v[8] != c.floor_z) continue;
        floor_area -= a;
        for (int k = 0; k < 9; k += 3) {
          box = {std::min(box[0], v[k] - ox), std::min(box[1], v[k + 1] - oy), std::max(box[2], v[k] - ox),
                 std::max(box[3], v[k + 1] - oy)};
        }
      }
      EXPECT_NEAR(area, 120 * 120, 1e-6);
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], c.box[k], c.within) << k;
      EXPECT_NEAR(floor_area, (c.box[2] - c.box[0]) * (c.box[3] - c.box[1]), 1e-6 + 100 * c.within);
      if (c.volume > 0) {
        EXPECT_NEAR(field->Volume(0) - dug.Volume(0), c.volume, 1e-6 * c.volume);
      }
    }
  }
}

// A shrink the outline really cannot take is refused before anything changes, with the
// largest it takes and where the floor gives out: the two sides whose floor edges meet,
// or the inward corner whose wall reaches another side's; at survey coordinates too.
TEST(ExcavationOutlines, AShrinkThatCannotFitSaysWhereTheFloorGivesOut) {
  const Outline neck = {{40, 40}, {70, 40}, {70, 60}, {56, 60}, {56, 44}, {54, 44}, {54, 60}, {40, 60}};
  const Outline rect = {{20, 14}, {56, 14}, {56, 44}, {20, 44}};
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, std::pair{1512000.0, 5034000.0}}) {
    SCOPED_TRACE(ox);
    {
      Env env(ox, oy);
      const auto field = env.doc().ActiveMesh->Tr;
      const int undo = env.doc().UndoPosition();
      env.Dig(neck, {"1", "3", "2.5"});
      const auto boxes = env.host.calls("MessageBox");
      ASSERT_EQ(boxes.size(), 1u);
      const std::string& said = boxes[0].args.at(0);
      EXPECT_EQ(env.doc().ActiveMesh->Tr, field);
      EXPECT_EQ(env.doc().UndoPosition(), undo);
      EXPECT_EQ(said.rfind("13002- " + program::FormatNum(2.5) + " 13003- " + program::FormatNum(1.99) + " m. ", 0),
                0u)
          << said;
      // Either inward corner of the neck reaches the bottom side's floor edge.
      const std::string bottom = "13506- " + env.Place(40, 40) + " 13507- " + env.Place(70, 40) + ".";
      const std::string right = "13504- " + env.Place(58, 42) + ", 13505- " + env.Place(56, 44) + " " + bottom;
      const std::string left = "13504- " + env.Place(52, 42) + ", 13505- " + env.Place(54, 44) + " " + bottom;
      EXPECT_TRUE(said.find(right) != std::string::npos || said.find(left) != std::string::npos) << said;
    }
    {
      Env env(ox, oy);
      env.Dig(rect, {"1", "3", "16"});
      ASSERT_EQ(env.host.calls("MessageBox").size(), 1u);
      const std::string said = env.host.calls("MessageBox")[0].args.at(0);
      EXPECT_NE(said.find("13003- " + program::FormatNum(14.99) + " m. 13500- "), std::string::npos) << said;
      // The floor edges along the bottom and the top meet on the line y = 29.
      const std::string bottom = env.Place(20, 14) + " 13507- " + env.Place(56, 14);
      const std::string top = env.Place(56, 44) + " 13507- " + env.Place(20, 44);
      const bool a = said.find("13501- " + bottom + " 13502- " + top + " 13503-") != std::string::npos;
      const bool b = said.find("13501- " + top + " 13502- " + bottom + " 13503-") != std::string::npos;
      EXPECT_TRUE(a || b) << said;
      EXPECT_TRUE(said.find(env.Place(41, 29)) != std::string::npos || said.find(env.Place(35, 29)) != std::string::npos)
          << said;
    }
  }
}

// Vertical walls put two vertices at each plan position of their outline, and cut and
// fill names that excavation only when the TIN carries the mark. A second excavation,
// a split at an elevation and a merge all make new TINs that still hold those walls:
// each keeps the mark, and cut and fill measures across pit A's walls.
TEST(ExcavationOutlines, TheVerticalWallsMarkStaysWithEveryTinMadeFromAMarkedOne) {
  Env env;
  workspace::Document& d = env.doc();
  env.Dig({{11, 11}, {41, 11}, {41, 41}, {11, 41}}, {"1", "3", "0"});
  ASSERT_TRUE(HasVerticalWallsMark(*d.ActiveMesh->Tr));
  env.Dig({{61, 61}, {101, 61}, {101, 101}, {61, 101}}, {"1", "2", "1"});
  ASSERT_TRUE(env.host.calls("MessageBox").empty());
  EXPECT_TRUE(HasVerticalWallsMark(*d.ActiveMesh->Tr));
  env.host.QueueInputBox("0");
  env.host.QueueMessageBox(platform::kMbResNo);
  env.graf->DoAction("ID_Spiana1");
  EXPECT_TRUE(env.Said(10726));  // the question
  EXPECT_FALSE(env.Said(11933));

  // Split between the floor of pit A (7) and the ground (10): both parts keep it.
  const std::size_t models = d.MeshCollection.size();
  d.DrawingExtents.zMin = 7;
  d.DrawingExtents.zMax = 10;
  env.host.QueueInputBox("8");
  env.graf->DoAction("ID_Spianaedividi");
  ASSERT_EQ(d.MeshCollection.size(), models + 2);
  for (std::size_t k = models; k < models + 2; ++k) {
    ASSERT_GT(d.MeshCollection[k]->Tr->TriangleCount(), 0);
    EXPECT_TRUE(HasVerticalWallsMark(*d.MeshCollection[k]->Tr)) << k;
  }

  // A survey merged with a marked one holds its walls too.
  const auto marked = d.ActiveMesh;
  auto other = std::make_shared<workspace::Mesh>();
  other->Name = "Field";
  other->Tr = Field(200, 0);
  other->pt = std::make_shared<terrain::PointList>();
  d.MeshCollection.push_back(other);
  d.ActiveMesh = other;
  ASSERT_FALSE(HasVerticalWallsMark(*other->Tr));
  env.host.QueueFormScript("ChooseDTM", [&](platform::Form& form) {
    auto& f = static_cast<ChooseDTM&>(form);
    for (int i = 0; i < f.List1.ListCount(); ++i) {
      if (f.List1.List(i) != marked->Name) continue;
      f.List1.Selected(i, true);
      f.List1_Click();
    }
    f.Command1_Click();
  });
  env.host.QueueMessageBox(platform::kMbResYes);
  env.graf->DoAction("ID_UnisciRilievi");
  EXPECT_GT(other->Tr->TriangleCount(), Field(200, 0)->TriangleCount());
  EXPECT_TRUE(HasVerticalWallsMark(*other->Tr));
}

// A ring closed a click past its start, landing within a millimetre of its first side
// (or on its line), closes there and digs at any shrink: the 40 x 40 m square, and a
// 36-vertex crest string overshooting 1 cm along its first side 0.5 mm inwards. A last
// side running 1 cm past the start leaves the last click out instead. Each digs the
// pit of its ring without the click: keeping it cut a 1 cm notch (482 or 480 triangles
// instead of 478). At the origin and at survey coordinates.
TEST(ExcavationOutlines, ARingClosedAClickPastItsStartDigs) {
  Outline crest;
  for (int k = 0; k < 36; ++k) {
    const double a = 6.283185307179586 * k / 36;
    crest.push_back({60 + 25 * std::cos(a), 60 + 25 * std::sin(a)});
  }
  const double ex = crest[1][0] - crest[0][0], ey = crest[1][1] - crest[0][1], len = std::hypot(ex, ey);
  crest.push_back({crest[0][0] + 0.01 * ex / len - 0.0005 * ey / len, crest[0][1] + 0.01 * ey / len + 0.0005 * ex / len});
  const Outline crest_ring(crest.begin() + 1, crest.end());  // the click in place of its start
  // Each outline, and the ring it closes to.
  const struct Case {
    const char* name;
    Outline outline, clean;
  } cases[] = {
      {"0.1 mm off the first side", {{40, 30}, {80, 30}, {80, 70}, {40, 70}, {40.01, 30.0001}},
       {{80, 30}, {80, 70}, {40, 70}, {40.01, 30.0001}}},
      {"on the first side's line", {{40, 30}, {80, 30}, {80, 70}, {40, 70}, {40.01, 30}},
       {{80, 30}, {80, 70}, {40, 70}, {40.01, 30}}},
      {"the last side 1 cm past the start", {{40, 30}, {80, 30}, {80, 70}, {40, 70}, {40.004, 29.99}},
       {{40, 30}, {80, 30}, {80, 70}, {40, 70}}},
      {"a crest string", crest, crest_ring},
  };
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, std::pair{1512000.0, 5034000.0}}) {
    for (const Case& c : cases) {
      for (const char* shrink : {"5", "0.5", "0"}) {
        SCOPED_TRACE(std::string(c.name) + ", shrink " + shrink + (ox != 0 ? " at survey coordinates" : ""));
        Env clean(ox, oy);
        clean.Dig(c.clean, {"1", "3", shrink});
        Env env(ox, oy);
        const auto field = env.doc().ActiveMesh->Tr;
        env.Dig(c.outline, {"1", "3", shrink});
        ASSERT_TRUE(env.host.calls("MessageBox").empty()) << env.host.calls("MessageBox")[0].args.at(0);
        EXPECT_NE(env.doc().ActiveMesh->Tr, field);
        const terrain::TriangleMesh& want = *clean.doc().ActiveMesh->Tr;
        const terrain::TriangleMesh& got = *env.doc().ActiveMesh->Tr;
        EXPECT_EQ(got.TriangleCount(), want.TriangleCount());
        EXPECT_NEAR(got.Volume(0), want.Volume(0), 1e-6 * std::abs(want.Volume(0)));
      }
    }
  }
}

// An outline the floor cannot stand in from at all is refused before anything changes,
// naming where: a finger drawn through the outline's own side (dug into 750 triangles
// when the offset did not check its ring), and a ring that runs back along itself.
TEST(ExcavationOutlines, AnOutlineCrossingItselfIsRefusedWithWhere) {
  const Outline finger = {{20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 50}, {90, 50}, {90, 45}, {20, 45}};
  const Outline back = {{30, 30}, {70, 30}, {70, 70}, {50, 70}, {50, 50}, {50, 60}, {30, 60}};
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, std::pair{1512000.0, 5034000.0}}) {
    for (const Outline* outline : {&finger, &back}) {
      for (const char* shrink : {"2", "0"}) {
        SCOPED_TRACE(std::string(outline == &finger ? "finger" : "back") + ", shrink " + shrink + (ox != 0 ? " at survey coordinates" : ""));
        Env env(ox, oy);
        const auto field = env.doc().ActiveMesh->Tr;
        const int undo = env.doc().UndoPosition();
        env.Dig(*outline, {"1", "3", shrink});
        EXPECT_EQ(env.doc().ActiveMesh->Tr, field);
        EXPECT_EQ(env.doc().UndoPosition(), undo);
        const auto boxes = env.host.calls("MessageBox");
        ASSERT_EQ(boxes.size(), 1u);
        const std::string& said = boxes[0].args.at(0);
        EXPECT_EQ(said.rfind("14100- ", 0), 0u) << said;
        EXPECT_NE(said.find("14103-"), std::string::npos) << said;
        if (outline == &finger) {
          EXPECT_TRUE(said.find(env.Place(80, 50)) != std::string::npos || said.find(env.Place(80, 45)) != std::string::npos)
              << said;
        }
      }
    }
  }
}

// On sloping ground the floor corner where a chamfer vanished stands the depth below
// the ground at the corner whose path goes on through the node (the first of the two
// that met), and the node between rim and floor as far as it lies in: the 1.4 m
// chamfer vanishes 1 + sqrt(2) / 2 m in, the floor corner is 4 m in from both sides.
TEST(ExcavationOutlines, AFloorCornerWhereASideVanishedOnSlopingGround) {
  const Ground slope = [](double x, double y) { return 100 + 0.2 * x + 0.06 * y; };
  const Outline chamfered = {{41, 40}, {80, 40}, {80, 80}, {40, 80}, {40, 41}};
  const double vanish = 1 + std::sqrt(0.5), node = 40.5 + vanish * std::sqrt(0.5);
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, std::pair{1512000.0, 5034000.0}}) {
    SCOPED_TRACE(ox);
    Env env(ox, oy, slope);
    env.Dig(chamfered, {"1", "3", "4"});
    ASSERT_TRUE(env.host.calls("MessageBox").empty()) << env.host.calls("MessageBox")[0].args.at(0);
    EXPECT_NEAR(env.VertexZ(44, 44), slope(40, 41) - 3, 1e-6);
    EXPECT_NEAR(env.VertexZ(node, node), slope(40, 41) - 3 * vanish / 4, 1e-6);
    EXPECT_NEAR(env.VertexZ(84 - 8, 44), slope(80, 40) - 3, 1e-6);  // a plain corner
  }
}

// "2 - Constant elevation" on a 40 x 30 m rectangle over curved ground: each wall quad
// between two rim points and the floor points straight in from them has its corners on
// one circle, and the triangulation's pick of a diagonal went by rounding. The dug
// surface is the same, shifted, at the origin and at survey coordinates.
TEST(ExcavationOutlines, AConstantElevationPitIsTheSameAtEveryOrigin) {
  const Ground curved = [](double x, double y) { return 10 + 0.004 * (x - 50) * (x - 50) - 0.003 * (y - 55) * (y - 62); };
  // Placed where the pick went one way at the origin and the other at survey
  // coordinates (21.6 cm apart).
  const Outline rect = {{40.37, 45.29}, {80.37, 45.29}, {80.37, 75.29}, {40.37, 75.29}};
  std::vector<std::vector<double>> heights;
  std::vector<double> volumes;
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, std::pair{1512000.0, 5034000.0}}) {
    Env env(ox, oy, curved);
    env.Dig(rect, {"2", "5", "3"});
    ASSERT_TRUE(env.host.calls("MessageBox").empty()) << env.host.calls("MessageBox")[0].args.at(0);
    terrain::TriangleMesh& dug = *env.doc().ActiveMesh->Tr;
    volumes.push_back(dug.Volume(0));
    heights.emplace_back();
    for (double y = 44.05; y < 77; y += 0.1) {
      for (double x = 39.05; x < 82; x += 0.1) heights.back().push_back(dug.InterpolateZ(ox + x, oy + y, -1));
    }
  }
  double worst = 0;
  for (std::size_t i = 0; i < heights[0].size(); ++i) worst = std::max(worst, std::abs(heights[0][i] - heights[1][i]));
  EXPECT_LT(worst, 1e-6);
  EXPECT_NEAR(volumes[0], volumes[1], 1e-6 * volumes[0]);
}

// Pits of 40 x 30 m over twisted ground, each placed at the origin and at survey
// coordinates: the pit's triangles are the same, shifted. Floor rectangles and the
// quads at a wall's end have their corners on one circle, and the triangulation's pick
// went by rounding: with a floor below the ground, 5 of these 8 places differed by up to
// 0.1 m.
TEST(ExcavationOutlines, PitsArePickedTheSameAtEveryOrigin) {
  const Ground twisted = [](double x, double y) { return 10 + 0.004 * (x - 50) * (x - 50) + 0.002 * (x - 47) * (y - 51); };
  const struct Kind {
    const char* name;
    std::initializer_list<const char*> answers;
  } kinds[] = {{"constant elevation", {"2", "5", "3"}}, {"3 m below the ground", {"1", "3", "4.5"}}};
  for (const Kind& kind : kinds) {
    for (int k = 2; k < 10; ++k) {
      const double x0 = 37.13 + 0.3671 * k, y0 = 39.7 + 0.318 * k;
      SCOPED_TRACE(std::string(kind.name) + " from " + std::to_string(x0) + ", " + std::to_string(y0));
      const Outline rect = {{x0, y0}, {x0 + 40, y0}, {x0 + 40, y0 + 30}, {x0, y0 + 30}};
      // Each pit's heights at its own triangles' middles and corners' midpoints, and
      // the other's there.
      std::vector<std::array<double, 2>> places[2];
      std::vector<std::unique_ptr<Env>> envs;
      for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, std::pair{1512000.0, 5034000.0}}) {
        envs.push_back(std::make_unique<Env>(ox, oy, twisted));
        envs.back()->Dig(rect, kind.answers);
        ASSERT_TRUE(envs.back()->host.calls("MessageBox").empty()) << envs.back()->host.calls("MessageBox")[0].args.at(0);
        const terrain::TriangleMesh& dug = *envs.back()->doc().ActiveMesh->Tr;
        for (std::int32_t t = 1; t <= dug.TriangleCount(); ++t) {
          if (dug.Group(t) != 1000) continue;
          double v[9];
          dug.GetTriangle(t, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
          places[envs.size() - 1].push_back({(v[0] + v[3] + v[6]) / 3 - ox, (v[1] + v[4] + v[7]) / 3 - oy});
        }
      }
      double worst = 0;
      for (const auto& from : places) {
        for (const auto& [x, y] : from) {
          const double z0 = envs[0]->doc().ActiveMesh->Tr->InterpolateZ(x, y, -1);
          const double z1 = envs[1]->doc().ActiveMesh->Tr->InterpolateZ(1512000 + x, 5034000 + y, -1);
          worst = std::max(worst, std::abs(z0 - z1));
        }
      }
      EXPECT_LT(worst, 1e-8);
      EXPECT_EQ(places[0].size(), places[1].size());
    }
  }
}

// The dig moves the bar, and Esc stops it at its first report, its second, within each
// third of them and at its last: the box says so, and the TIN, the drawing, the undo
// ring and the changed flag are as they were. Run to the end, the dig's bar reaches 100.
TEST(ExcavationOutlines, EscStopsTheDigAtItsReportsAndChangesNothing) {
  const Outline square = {{30.3, 30.2}, {70.4, 30.1}, {70.2, 70.3}, {30.1, 70.4}};
  std::vector<int> esc_at = {-1};
  for (std::size_t run = 0; run < esc_at.size(); ++run) {
    SCOPED_TRACE(esc_at[run] < 0 ? std::string("to the end") : "Esc at report " + std::to_string(esc_at[run]));
    Env env;
    workspace::Document& d = env.doc();
    env.host.SetClock(60000);
    env.host.SetClockStep(1000);
    d.ProjectChanged = false;
    const int undo = d.UndoPosition();
    const std::size_t objects = d.DrawingObjects.size() + 1;  // with the outline
    const auto field = d.ActiveMesh->Tr;
    terrain::Status& status = terrain::CurrentStatus();
    const auto window_progress = status.Progress;
    // The dig's reports: those up to its 100 (the snapshot that follows reports without
    // reading Esc).
    int seen = 0, last = -1;
    status.Progress = [&](std::int32_t percent) {
      window_progress(percent);
      if (d.ActiveMesh->Tr != field || last == 100) return;
      if (seen++ == esc_at[run]) env.host.QueueEscKey(true);
      last = percent;
    };
    env.Dig(square, {"1", "3", "2"});
    status.Progress = window_progress;
    if (esc_at[run] < 0) {
      ASSERT_TRUE(env.host.calls("MessageBox").empty());
      EXPECT_NE(d.ActiveMesh->Tr, field);
      EXPECT_EQ(last, 100);
      ASSERT_GE(seen, 6);
      esc_at.insert(esc_at.end(), {0, 1, seen / 3, seen / 2, 2 * seen / 3, seen - 1});
      continue;
    }
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].args.at(0), program::ProcessErrorText(terrain::ecInterruptByUser));
    EXPECT_EQ(d.ActiveMesh->Tr, field);
    EXPECT_EQ(d.UndoPosition(), undo);
    EXPECT_FALSE(d.ProjectChanged);
    EXPECT_EQ(d.DrawingObjects.size(), objects);
  }
}


// A basin with vertical walls (shrink 0) is measured by both volume commands as its
// prism: they had refused its TIN for the two vertices each wall stands on. Ground
// plane g over the field, an eight-sided basin of 4,258 m2 with its centroid at
// (55, 55); the plane at 99.95 lies below all the ground and above every floor, so it
// runs through the walls alone. At the origin and at survey coordinates.
TEST(ExcavationOutlines, AVerticalWalledBasinIsMeasuredAsItsPrism) {
  const Ground g = [](double x, double y) { return 100 + 0.02 * (x + 2.5) + 0.01 * (y + 2.5); };
  const Outline basin = {{10, 41}, {21, 30}, {89, 30}, {100, 41}, {100, 69}, {89, 80}, {21, 80}, {10, 69}};
  const double area = 90 * 50 - 2 * 11 * 11, field = 120 * 120, plane = 99.95;
  const double ground_on_basin = area * g(55, 55), ground_on_field = field * g(57.5, 57.5);
  const struct Case {
    const char* name;
    std::initializer_list<const char*> answers;
    double floor_on_basin;  // the floor's integral over the basin
  } cases[] = {
      {"3 m below the ground", {"1", "3", "0"}, ground_on_basin - 3 * area},
      {"floor at 98.5", {"2", "98.5", "0"}, 98.5 * area},
  };
  const auto row = [](int i) { return std::stod(LastVolumeTable.Rows.at(static_cast<std::size_t>(i))[1]); };
  const auto shown = [] { return 0.5 * std::pow(10.0, -program::DecimalCount) + 1e-4; };
  for (const Case& c : cases) {
    for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, std::pair{1512000.0, 5034000.0}}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(ox));
      Env env(ox, oy, g);
      workspace::Document& d = env.doc();
      auto ground = std::make_shared<workspace::Mesh>();
      ground->Name = "ground";
      ground->Tr = Field(ox, oy, g);
      d.MeshCollection.push_back(ground);
      env.Dig(basin, c.answers);
      ASSERT_TRUE(env.host.calls("MessageBox").empty()) << env.host.calls("MessageBox")[0].args.at(0);
      ASSERT_TRUE(HasVerticalWallsMark(*d.ActiveMesh->Tr));

      // Between the dug survey and the ground: all of it below, by the pit.
      env.graf->SetSeam("ChooseDTM", [&d] {
        for (auto& m : d.MeshCollection) m->Selected = true;
      });
      LastVolumeTable = {};
      env.host.QueueInputBox("0");
      env.host.QueueMessageBox(platform::kMbResNo);
      env.graf->DoAction("ID_Spiana2");
      ASSERT_EQ(LastVolumeTable.Rows.size(), 5u) << env.host.calls("MessageBox").back().args.at(0);
      EXPECT_NEAR(row(3), 0, shown());
      EXPECT_NEAR(row(4), ground_on_basin - c.floor_on_basin, shown());
      double cut = 0, fill = 0;  // and beyond the decimals shown
      ASSERT_TRUE(d.ActiveMesh->Tr->CutAndFillVolumesOnly(ground->Tr.get(), nullptr, cut, fill));
      EXPECT_NEAR(cut, ground_on_basin - c.floor_on_basin, 1e-6);
      EXPECT_NEAR(fill, 0, 1e-6);

      // Against the plane through the walls, its lines drawn too: the ground off the
      // basin above it, the floor below.
      LastVolumeTable = {};
      env.host.ClearCalls();
      env.host.QueueInputBox("99.95");
      env.host.QueueMessageBox(platform::kMbResYes);
      env.graf->DoAction("ID_Spiana1");
      ASSERT_EQ(LastVolumeTable.Rows.size(), 6u) << env.host.calls("MessageBox").back().args.at(0);
      EXPECT_NEAR(row(3), ground_on_field - ground_on_basin - (field - area) * plane, shown());
      EXPECT_NEAR(row(4), area * plane - c.floor_on_basin, shown());
    }
  }
}

// A basin dug 2.35 m under sloping ground surveyed to the millimetre, with the kind
// and shrink the prompts take first (below the ground, 0: vertical walls), measured by
// "Cut and fill at an elevation" at floor vertices' own elevations and 1e-12 either
// side of them, where a vertex's difference from the plane is 0 or a rounding whose
// sign goes by its last bit, beside walls without plan area: cut and fill are an
// independent integration of the dug TIN against the plane, and the same at the origin
// and at survey coordinates.
TEST(ExcavationOutlines, PlanesThroughTheSlopingFloorsVerticesSplitAsIntegrated) {
  const Ground g = [](double x, double y) {
    return std::round((410 + 0.03 * x + 0.02 * y + 0.013 * std::sin(x) * std::cos(y)) * 1000) / 1000;
  };
  const Outline basin = {{12.3, 17.9}, {97.6, 11.2}, {104.1, 88.4}, {15.2, 95.7}};
  const auto row = [](int i) { return std::stod(LastVolumeTable.Rows.at(static_cast<std::size_t>(i))[1]); };
  const auto shown = [] { return 0.5 * std::pow(10.0, -program::DecimalCount) + 1e-4; };
  std::vector<std::array<double, 2>> at_origin;
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, std::pair{2487300.0, 1108650.0}}) {
    SCOPED_TRACE(ox);
    Env env(ox, oy, g);
    env.Dig(basin, {"", "2.35", ""});
    ASSERT_TRUE(env.host.calls("MessageBox").empty()) << env.host.calls("MessageBox")[0].args.at(0);
    const std::shared_ptr<terrain::TriangleMesh> dug = env.doc().ActiveMesh->Tr;
    ASSERT_TRUE(HasVerticalWallsMark(*dug));
    // The floor's own vertices: the corners of the pit's triangles with plan area.
    std::vector<double> floor;
    for (std::int32_t t = 1; t <= dug->TriangleCount(); ++t) {
      double v[9];
      dug->GetTriangle(t, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
      if (dug->Group(t) != 1000 || PlanArea(v[0], v[1], v[3], v[4], v[6], v[7]) == 0) continue;
      floor.insert(floor.end(), {v[2], v[5], v[8]});
    }
    std::sort(floor.begin(), floor.end());
    ASSERT_GT(floor.size(), 40u);
    std::size_t k = 0;
    for (const double at : {0.1, 0.3, 0.5, 0.7, 0.9}) {
      const double z = floor[static_cast<std::size_t>(at * static_cast<double>(floor.size()))];
      for (const double h : {z, z - 1e-12, z + 1e-12}) {
        char typed[32];
        std::snprintf(typed, sizeof typed, "%.17g", h);
        SCOPED_TRACE(typed);
        LastVolumeTable = {};
        env.host.ClearCalls();
        env.host.QueueInputBox(typed);
        env.host.QueueMessageBox(platform::kMbResNo);
        env.graf->DoAction("ID_Spiana1");
        ASSERT_EQ(LastVolumeTable.Rows.size(), 6u);
        const double e = 1000;
        auto plane = std::make_shared<terrain::TriangleMesh>();
        plane->AddTriangle(ox - e, oy - e, h, 0, ox + e, oy - e, h, 0, ox + e, oy + e, h, 0);
        plane->AddTriangle(ox - e, oy - e, h, 0, ox + e, oy + e, h, 0, ox - e, oy + e, h, 0);
        plane->Reindex();
        const terrain::testing::OracleVolumes want = terrain::testing::OverlayOracle(*dug, *plane);
        ASSERT_GT(want.cut, 1);
        ASSERT_GT(want.fill, 1);
        EXPECT_NEAR(row(3), want.fill, shown());
        EXPECT_NEAR(row(4), want.cut, shown());
        if (ox == 0) {
          at_origin.push_back({row(3), row(4)});
        } else {
          EXPECT_EQ(row(3), at_origin.at(k)[0]);
          EXPECT_EQ(row(4), at_origin.at(k)[1]);
        }
        ++k;
      }
    }
  }
}

// The status bar's extents stayed those of the ground an excavation had dug into: they
// follow the survey a command reshapes, the floor 3 m below the lowest rim now their
// lowest elevation, in the bar and in the settings. A view of lines (extents set by
// hand) is kept while the survey stays as it was. At survey coordinates.
TEST(ExcavationOutlines, TheStatusExtentsFollowTheDug) {
  const Ground g = [](double x, double y) { return 100 + 0.02 * (x + 2.5) + 0.01 * (y + 2.5); };
  Env env(1512000, 5034000, g);
  workspace::Document& d = env.doc();
  std::string status;
  d.OnSetPanel = [&status](int pane, const std::string& text) {
    if (pane == 3) status = text;
  };
  d.ExtentsOfActiveSurvey();
  env.graf->Redraw();
  ASSERT_EQ(d.DrawingExtents.zMin, 100);
  env.Dig({{30, 30}, {70, 30}, {70, 70}, {30, 70}}, {"1", "3", "0"});
  ASSERT_TRUE(env.host.calls("MessageBox").empty()) << env.host.calls("MessageBox")[0].args.at(0);
  const double floor = g(30, 30) - 3;
  EXPECT_NEAR(d.DrawingExtents.zMin, floor, 1e-9);
  EXPECT_EQ(d.DrawingExtents.xMin, 1512000 - 2.5);
  EXPECT_EQ(d.Panel().Value("zMin").ToDouble(), d.DrawingExtents.zMin);
  EXPECT_NE(status.find("Zo " + program::FormatNum(d.DrawingExtents.zMin) + " "), std::string::npos) << status;

  // Extents typed, then a command that leaves the survey as it is: kept.
  d.DrawingExtents.zMin = 50;
  env.graf->DoAction("ID_Ridisegna");
  EXPECT_EQ(d.DrawingExtents.zMin, 50);
}

}  // namespace excavation_outline_test
}  // namespace mdv::commands
