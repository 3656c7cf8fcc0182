// The closed 3D section: top, walls and bottom between the chosen surfaces, the plane or
// the lowered copy under a single one, and the checks that stop it before any change.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/tests/scratch_dir.h"
#include "platform/host.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/section3d.h"
#include "program/commands/volumes.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace section3d_test {

using test::ScratchDir;

// A flat survey 0..size x 0..size at elevation z (nine points), triangulated.
workspace::MeshPtr Flat(double z, const std::string& name, double size = 10) {
  auto m = std::make_shared<workspace::Mesh>();
  m->Name = name;
  for (double x : {0.0, size / 2, size})
    for (double y : {0.0, size / 2, size}) m->pt->AddVertex(x, y, z);
  terrain::Triangulator t;
  std::shared_ptr<terrain::PointList> copy = m->pt->Clone();
  t.Initialise(*copy, nullptr);
  m->Tr = std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
  return m;
}

struct Env {
  ScratchDir dir;
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host{dir.path()};
  platform::ScopedHost scoped{host};
  std::unique_ptr<drawing_window::GrafWindow> graf;
  std::vector<std::string> tick;  // the models the chooser ticks

  Env() {
    program::LanguageDebug = true;
    drawing_window::SetCommandLine("");
    graf = std::make_unique<drawing_window::GrafWindow>();
    InstallSection3D(*graf);
    graf->SetSeam("ChooseDTM", [this] {
      for (const auto& m : doc().MeshCollection)
        m->Selected = std::find(tick.begin(), tick.end(), m->Name) != tick.end();
      DtmChooserCancelled = tick.empty();
    });
    graf->Load();
    workspace::Document& d = doc();
    d.MeshCollection.clear();
    d.ActiveMesh = Flat(30, "A");
    d.MeshCollection.push_back(d.ActiveMesh);
    // The section polygon, closed: 2..8 square.
    auto poly = std::make_shared<terrain::PointList>();
    poly->Model = terrain::tdPolygon;
    for (auto [x, y] : {std::pair{2.0, 2.0}, {8.0, 2.0}, {8.0, 8.0}, {2.0, 8.0}, {2.0, 2.0}}) poly->AddVertex(x, y, 0);
    d.DrawingObjects.emplace_back(poly);
    graf->CurrentSelection = {"lin", "obj", static_cast<std::int32_t>(d.DrawingObjects.size()), -1};
  }
  ~Env() {
    program::ResetLayers();
    program::LanguageDebug = false;
  }
  workspace::Document& doc() { return graf->doc(); }
  bool Said(int number) const {
    for (const auto& c : host.calls("MessageBox"))
      if (c.args.at(0).find(std::to_string(number) + "-") != std::string::npos) return true;
    return false;
  }
  // The new model, null when none was made.
  workspace::MeshPtr Made() {
    for (const auto& m : doc().MeshCollection)
      if (m->Name.rfind("Sec 3D", 0) == 0) return m;
    return nullptr;
  }
};

// The elevations of the triangles: each one's set of distinct vertex Z.
std::vector<std::set<double>> Levels(const terrain::TriangleMesh& tr) {
  std::vector<std::set<double>> out;
  for (std::int32_t i = 1; i <= tr.TriangleCount(); ++i) {
    double x[3], y[3], z[3];
    tr.GetTriangle(i, x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]);
    out.push_back({z[0], z[1], z[2]});
  }
  return out;
}

bool Has(const std::vector<std::set<double>>& levels, const std::set<double>& s) {
  return std::find(levels.begin(), levels.end(), s) != levels.end();
}

TEST(Section3D, ThreeModelsTopFromFirstWallsBetweenEachPairBottomFromLast) {
  Env env;
  workspace::Document& d = env.doc();
  d.MeshCollection.push_back(Flat(20, "B"));
  d.MeshCollection.push_back(Flat(10, "C"));
  const std::int32_t points_a = d.MeshCollection[0]->pt->Count();
  env.tick = {"A", "B", "C"};
  env.graf->DoAction("ID_Sezione3D");
  const workspace::MeshPtr s = env.Made();
  ASSERT_TRUE(s);
  const auto levels = Levels(*s->Tr);
  EXPECT_TRUE(Has(levels, {30}));
  EXPECT_TRUE(Has(levels, {10}));
  EXPECT_FALSE(Has(levels, {20}));  // no surface in between
  EXPECT_TRUE(Has(levels, {20, 30}));
  EXPECT_TRUE(Has(levels, {10, 20}));
  EXPECT_FALSE(Has(levels, {10, 30}));
  // Inside the polygon only.
  double xmin = 1e30, xmax = -1e30;
  for (std::int32_t i = 1; i <= s->Tr->PointCount(); ++i) {
    double x = 0, y = 0, z = 0;
    s->Tr->GetPoint(i, x, y, z);
    xmin = std::min(xmin, x);
    xmax = std::max(xmax, x);
  }
  EXPECT_EQ(xmin, 2);
  EXPECT_EQ(xmax, 8);
  EXPECT_EQ(s->Tr->EdgeColor(), 0xC0C0C0);
  // The surveys keep their points: the polygon's corners are not added to them.
  EXPECT_EQ(d.MeshCollection[0]->pt->Count(), points_a);
}

TEST(Section3D, OneModelGoesDownToThePlaneOrToItsLoweredCopy) {
  struct Case {
    int answer;
    double bottom;
  };
  for (const Case c : {Case{platform::kMbResYes, 5}, Case{platform::kMbResNo, 26}}) {
    SCOPED_TRACE(c.answer);
    Env env;
    env.doc().Panel().Value("TriRifVol", base::Variant(c.answer == platform::kMbResYes ? "5" : "4"));
    env.host.QueueMessageBox(c.answer);
    env.graf->DoAction("ID_Sezione3D");
    EXPECT_TRUE(env.Said(10791));
    const workspace::MeshPtr s = env.Made();
    ASSERT_TRUE(s);
    const auto levels = Levels(*s->Tr);
    EXPECT_TRUE(Has(levels, {30}));
    EXPECT_TRUE(Has(levels, {c.bottom}));
    EXPECT_TRUE(Has(levels, {c.bottom, 30}));
  }
}

TEST(Section3D, StopsBeforeAnyChange) {
  struct Case {
    const char* name;
    bool select;
    int answer;          // to the one-model question; 0 with two models
    bool second_model;   // a second model, the chooser ticks `tick`
    std::vector<std::string> tick;
    int said;            // the message expected, 0 for none
  };
  const std::vector<Case> cases = {
      {"nothing selected", false, 0, false, {}, 10789},
      {"one model, cancelled", true, platform::kMbResCancel, false, {}, 0},
      {"chooser cancelled", true, 0, true, {}, 0},
      {"one chosen, cancelled", true, platform::kMbResCancel, true, {"B"}, 0},
      {"a chosen model without triangles", true, 0, true, {"A", "B"}, 10810},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    workspace::Document& d = env.doc();
    if (!c.select) env.graf->CurrentSelection = {};
    if (c.second_model) {
      auto b = std::make_shared<workspace::Mesh>();
      b->Name = "B";
      if (c.said == 0) b = Flat(20, "B");
      d.MeshCollection.push_back(b);
    }
    if (c.answer != 0) env.host.QueueMessageBox(c.answer);
    env.tick = c.tick;
    const int undo = d.UndoPosition();
    const std::size_t models = d.MeshCollection.size();
    env.graf->DoAction("ID_Sezione3D");
    EXPECT_EQ(d.MeshCollection.size(), models);
    EXPECT_EQ(d.UndoPosition(), undo);
    if (c.said != 0) {
      EXPECT_TRUE(env.Said(c.said));
    }
  }
}

// A polygon vertex off a surface took the lookup's 0 there, so the section reached down
// to sea level. It is named with the surface and nothing is made, whichever surface it
// misses: the only one, the lowest or one met by the walls alone.
TEST(Section3D, PolygonVertexOffASurfaceIsNamedAndNothingIsMade) {
  struct Case {
    const char* name;
    std::vector<std::string> tick;  // empty: the one-model question, answered Yes
    double x;                       // of the polygon's third vertex (8 on every surface)
    const char* said;
  };
  const std::vector<Case> cases = {
      {"off the only model", {}, 12, "11436- 3 11437- \"A\", 11438-"},
      {"off the lowest of two", {"A", "B"}, 8, "11436- 2 11437- \"B\", 11438-"},
      {"off the middle of three", {"A", "B", "C"}, 8, "11436- 2 11437- \"B\", 11438-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    workspace::Document& d = env.doc();
    d.MeshCollection.push_back(Flat(20, "B", 6));  // 0..6: the polygon's 8s are off it
    d.MeshCollection.push_back(Flat(10, "C"));
    if (c.tick.empty()) d.MeshCollection.resize(1);
    auto& polygon = std::get<workspace::PointListPtr>(d.DrawingObjects.back());
    polygon->ChangePoint(3, c.x, 8.0, 0.0);
    env.host.QueueMessageBox(platform::kMbResYes);
    env.tick = c.tick;
    const int undo = d.UndoPosition();
    const std::size_t models = d.MeshCollection.size();
    env.graf->DoAction("ID_Sezione3D");
    EXPECT_FALSE(env.Made());
    EXPECT_EQ(d.MeshCollection.size(), models);
    EXPECT_EQ(d.UndoPosition(), undo);
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().args.at(0).find(c.said), std::string::npos) << boxes.back().args.at(0);
  }
}

}  // namespace section3d_test
}  // namespace mdv::commands
