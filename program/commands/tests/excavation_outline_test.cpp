// The excavation command on outlines as users draw them: a vertex part-way along a
// side, chamfers, a ring closed by a click beside its start, a floor at elevation 0,
// a shrink that cannot fit told with where, and the vertical walls' mark kept by every
// TIN made from a marked one.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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
#include "program/drawing_window/graf_window.h"
#include "program/services/number_text.h"
#include "program/workspace/document.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace excavation_outline_test {

using Outline = std::vector<std::array<double, 2>>;

// A flat field 120 x 120 at elevation 10 from (ox - 2.5, oy - 2.5), points 5 m apart:
// the outlines' sides, at whole metres, pass no point.
std::shared_ptr<terrain::TriangleMesh> Field(double ox, double oy) {
  terrain::PointList pts;
  for (int j = 0; j <= 24; ++j) {
    for (int i = 0; i <= 24; ++i) pts.AddVertex(ox - 2.5 + i * 5, oy - 2.5 + j * 5, 10);
  }
  terrain::Triangulator t;
  t.Initialise(pts, nullptr);
  return std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
}

struct Env : test::CommandEnv {
  double ox, oy;
  explicit Env(double x = 0, double y = 0) : CommandEnv(InstallCommands), ox(x), oy(y) {
    doc().ActiveMesh->Tr = Field(ox, oy);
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
// each keeps the mark, and cut and fill names pit A, not two survey points.
TEST(ExcavationOutlines, TheVerticalWallsMarkStaysWithEveryTinMadeFromAMarkedOne) {
  Env env;
  workspace::Document& d = env.doc();
  env.Dig({{11, 11}, {41, 11}, {41, 41}, {11, 41}}, {"1", "3", "0"});
  ASSERT_TRUE(HasVerticalWallsMark(*d.ActiveMesh->Tr));
  env.Dig({{61, 61}, {101, 61}, {101, 101}, {61, 101}}, {"1", "2", "1"});
  ASSERT_TRUE(env.host.calls("MessageBox").empty());
  EXPECT_TRUE(HasVerticalWallsMark(*d.ActiveMesh->Tr));
  env.graf->DoAction("ID_Spiana1");
  EXPECT_TRUE(env.Said(11935));
  EXPECT_FALSE(env.Said(13001));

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

}  // namespace excavation_outline_test
}  // namespace mdv::commands
