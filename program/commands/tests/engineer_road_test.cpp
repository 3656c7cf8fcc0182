// A road engineer's day through the commands, as a user reaches them by action string:
// every step can be taken back, survey names stay unique, and the survey manager shows
// and edits the project's surveys as they are.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "platform/command_bars.h"
#include "platform/forms.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "program/commands/import_dialogs.h"
#include "program/commands/import_formats.h"
#include "program/commands/install.h"
#include "program/commands/model_groups.h"
#include "program/commands/tests/command_env.h"
#include "program/drawing_window/graf_window.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace engineer_road_test {

using workspace::Document;

// What a step of the road changes, to tell the states apart.
struct State {
  std::vector<std::string> names;
  std::int32_t points = 0, triangles = 0;
  std::size_t contours = 0, objects = 0;
  bool operator==(const State&) const = default;
};

std::ostream& operator<<(std::ostream& out, const State& s) {
  out << "{";
  for (const std::string& n : s.names) out << n << ",";
  return out << " points " << s.points << ", triangles " << s.triangles << ", contours " << s.contours
             << ", objects " << s.objects << "}";
}

struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallCommands) {
    SetImportFormatsPath(dir.File("MVimport.flt"));
    ImportFormat f;
    f.FormatName = "Rilievo CSV";
    f.Extension = "CSV";
    f.Separator = ";";
    f.Columns = {{"NAME", 0, 0}, {"EST", 0, 0}, {"NORD", 0, 0}, {"QUOTA", 0, 0}};
    f.ColumnCount = 4;
    f.CrFlag = -1;
    ImportFormats = {f};
    SaveImportFormats();
  }
  ~Env() { SetImportFormatsPath(""); }

  State Now() {
    State s;
    for (const workspace::MeshPtr& m : doc().MeshCollection) s.names.push_back(m->Name);
    const workspace::Mesh& a = *doc().MeshCollection.front();
    s.points = a.pt->Count();
    s.triangles = a.Tr->TriangleCount();
    s.contours = a.Levels.size();
    s.objects = doc().DrawingObjects.size();
    return s;
  }
  // A 20 x 20 survey on a tilted plane, 5 m apart, 100 to 119 m.
  void ImportSurvey() {
    std::string text;
    for (int j = 0; j < 20; ++j)
      for (int i = 0; i < 20; ++i)
        text += "G" + std::to_string(j * 20 + i) + ";" + std::to_string(i * 5) + ";" + std::to_string(j * 5) + ";" +
                std::to_string(100 + i) + "\r\n";
    const std::string file = dir.File("survey.csv");
    std::ofstream(file, std::ios::binary) << text;
    host.QueueFormScript("fImport", [file](platform::Form& form) {
      auto& d = static_cast<fImport&>(form);
      d.Combo1.UserSelect(0);
      d.Text1.Text(file);
      d.Command3_Click();
    });
    graf->DoAction("ID_Importa");
  }
  // A polyline through world points, clicked on the drawing box and ended with the
  // right button.
  void DrawLine(const std::vector<std::pair<double, double>>& points) {
    graf->DoAction("ID_linea");
    drawing::Plandrix& cad = *doc().CAD;
    for (auto [x, y] : points) {
      graf->P.MouseDown(1, 0, cad.xToPix(x), cad.yToPix(y));
      graf->P.MouseUp(1, 0, cad.xToPix(x), cad.yToPix(y));
    }
    const auto [x, y] = points.back();
    graf->P.MouseDown(2, 0, cad.xToPix(x), cad.yToPix(y));
    graf->P.MouseUp(2, 0, cad.xToPix(x), cad.yToPix(y));
    graf->DoAction("ID_Selezione");
  }
};

// Undo stepped back once, then did nothing without a word. Each step of the road takes
// a snapshot; Undo gives back the last five states newest first, and then says there is
// nothing left.
TEST(EngineerRoad, UndoStepsBackThroughEveryStep) {
  Env env;
  std::vector<std::string> panes;
  env.graf->OnStatus = [&](std::int32_t pane, const std::string& text, bool) {
    if (pane == 2) panes.push_back(text);
  };
  std::vector<State> states = {env.Now()};
  env.ImportSurvey();
  states.push_back(env.Now());
  ASSERT_EQ(states.back().points, 400);
  env.graf->DoAction("ID_Triangolazione");
  states.push_back(env.Now());
  ASSERT_GT(states.back().triangles, 600);
  env.doc().Panel().Value("lvlstepz", base::Variant("1"));
  env.doc().Panel().Value("lvlstart", base::Variant(false));
  env.graf->DoAction("ID_CurvediLivello");
  states.push_back(env.Now());
  ASSERT_GT(states.back().contours, 10u);
  env.host.QueueInputBox("110.5");
  env.host.QueueMessageBox(platform::kMbResYes);
  env.graf->DoAction("ID_Spiana1");
  states.push_back(env.Now());
  ASSERT_GT(states.back().objects, states[3].objects);
  env.host.QueueInputBox("PLATFORM");
  platform::CommandBars bars;
  platform::CommandControl new_survey(bars, platform::CommandType::kButton, 4300);
  env.graf->Doaction_Execute(new_survey);
  states.push_back(env.Now());
  ASSERT_EQ(states.back().names, (std::vector<std::string>{"DTM 1", "PLATFORM"}));
  env.DrawLine({{10, 10}, {60, 40}, {90, 80}});
  states.push_back(env.Now());
  ASSERT_EQ(states.back().objects, states[5].objects + 1);

  // Five snapshots: the import's gave way to the line's.
  for (std::size_t back = states.size() - 1; back >= 2; --back) {
    SCOPED_TRACE(back);
    panes.clear();
    env.graf->DoAction("ID_Undo");
    EXPECT_EQ(env.Now(), states[back - 1]);
    // The survey worked on stays shown while it is there.
    EXPECT_EQ(env.doc().ActiveMesh->Name, back == 6 ? "PLATFORM" : "DTM 1");
    EXPECT_EQ(env.doc().DtmCombo.ListIndex, back == 6 ? 1 : 0);
    for (const std::string& p : panes) EXPECT_EQ(p.rfind("11752-", 0), std::string::npos) << p;
  }
  panes.clear();
  env.graf->DoAction("ID_Undo");
  EXPECT_EQ(env.Now(), states[1]);
  ASSERT_FALSE(panes.empty());
  EXPECT_EQ(panes.back().rfind("11752-", 0), 0u) << panes.back();
}

// Two surveys once shared a name ("PLATFORM"), and "DTM 1" had gone: the lists, the
// levelling chooser and activation go by name. Every way of naming a survey keeps the
// names unique (without regard to case); the project saved and reopened keeps them.
TEST(EngineerRoad, SurveyNamesStayUnique) {
  Env env;
  platform::CommandBars bars;
  platform::CommandControl new_survey(bars, platform::CommandType::kButton, 4300);
  for (const char* typed : {"DTM 1", "platform", "PLATFORM"}) {
    env.host.QueueInputBox(typed);
    env.graf->Doaction_Execute(new_survey);
  }
  EXPECT_EQ(env.Now().names, (std::vector<std::string>{"DTM 1", "DTM2", "platform", "PLATFORM1"}));
  env.host.QueueInputBox("dtm2");
  env.host.QueueFormScript("frmGroups", [](platform::Form& form) {
    auto& f = static_cast<frmGroups&>(form);
    f.Combo2.UserSelect(2);  // "platform"
    for (const char* typed : {"D", "DT", "DTM 1", "dtm 1", "ROAD", ""}) f.Combo2.UserEdit(typed);
    f.Combo2.LostFocus();
    EXPECT_EQ(f.Combo2.Text(), "ROAD");
    EXPECT_EQ(f.Combo2.List(2), "ROAD");
    f.cNew.UserClick();  // "dtm2": taken
  });
  const int undo = env.doc().UndoPosition();
  env.graf->DoAction("ID_Gruppi");
  EXPECT_EQ(env.doc().UndoPosition(), undo % workspace::kUndoSlots + 1);  // one snapshot for the window
  const std::vector<std::string> names = {"DTM 1", "DTM2", "ROAD", "PLATFORM1", "dtm3"};
  EXPECT_EQ(env.Now().names, names);
  EXPECT_EQ(env.doc().DtmCombo.items, names);
  env.doc().ActivateMesh("road", false);
  EXPECT_EQ(env.doc().ActiveMesh, env.doc().MeshCollection[2]);

  const std::string path = env.dir.File("road.mdv");
  env.doc().SavePrj(path, false);
  ASSERT_EQ(env.doc().OpenPrj(path, false), workspace::OpenResult::kOpened);
  EXPECT_EQ(env.Now().names, names);
}

// The manager shown by its own id (no modal loop) showed the current survey's counts
// whatever survey was picked in its list. It shows the picked survey's, follows the
// project's surveys when they change elsewhere, and each change made in it can be
// taken back.
TEST(EngineerRoad, TheModelessSurveyManagerShowsAndEditsTheSurveysAsTheyAre) {
  Env env;
  Document& d = env.doc();
  d.ActiveMesh->pt->AddVertex(0, 0, 1);
  d.ActiveMesh->pt->AddVertex(10, 0, 2);
  d.ActiveMesh->pt->AddVertex(0, 10, 3);
  d.ActiveMesh->Tr->AddTriangle(0, 0, 1, 0, 10, 0, 2, 0, 0, 10, 3, 0);
  auto platform_survey = std::make_shared<workspace::Mesh>();
  platform_survey->Name = "PLATFORM";
  platform_survey->pt->AddVertex(5, 5, 7);
  d.MeshCollection.push_back(platform_survey);
  d.RefreshMeshList();
  frmGroups* shown = nullptr;
  env.host.QueueFormScript("frmGroups", [&](platform::Form& form) { shown = &static_cast<frmGroups&>(form); });
  platform::CommandBars bars;
  platform::CommandControl manager(bars, platform::CommandType::kButton, 10855);
  env.graf->Doaction_Execute(manager);
  ASSERT_NE(shown, nullptr);
  frmGroups& f = *shown;
  EXPECT_EQ(f.Label7_0.Caption(), "3");
  f.Combo2.UserSelect(1);
  EXPECT_EQ(f.Label7_0.Caption(), "1");
  EXPECT_EQ(f.Label7_1.Caption(), "0");
  EXPECT_EQ(d.MeshCollection[0]->Name, "DTM 1");

  // A survey made elsewhere shows in the list; the picked one stays picked.
  env.host.QueueInputBox("SECOND");
  platform::CommandControl new_survey(bars, platform::CommandType::kButton, 4300);
  env.graf->Doaction_Execute(new_survey);
  ASSERT_EQ(f.Combo2.ListCount(), 3);
  EXPECT_EQ(f.Combo2.List(2), "SECOND");
  EXPECT_EQ(f.SelectedModel(), 2);
  EXPECT_EQ(f.Label7_0.Caption(), "1");

  // A rename here takes one snapshot; Undo gives the name back, here and in the list.
  const int undo = d.UndoPosition();
  for (const char* typed : {"P", "PL", "PLAT"}) f.Combo2.UserEdit(typed);
  f.Combo2.LostFocus();
  EXPECT_EQ(d.UndoPosition(), undo % workspace::kUndoSlots + 1);
  EXPECT_EQ(d.MeshCollection[1]->Name, "PLAT");
  EXPECT_EQ(d.DtmCombo.items[1], "PLAT");
  env.graf->DoAction("ID_Undo");
  EXPECT_EQ(d.MeshCollection[1]->Name, "PLATFORM");
  EXPECT_EQ(f.Combo2.List(1), "PLATFORM");
  EXPECT_EQ(f.SelectedModel(), 2);
  EXPECT_EQ(f.Label7_0.Caption(), "1");
  // Deleting here can be taken back too.
  env.host.QueueMessageBox(platform::kMbResYes);
  f.cDel.UserClick();
  ASSERT_EQ(d.MeshCollection.size(), 2u);
  env.graf->DoAction("ID_Undo");
  ASSERT_EQ(d.MeshCollection.size(), 3u);
  EXPECT_EQ(f.Combo2.ListCount(), 3);
  // An empty survey has no extents to show.
  f.Combo2.UserSelect(2);
  EXPECT_EQ(f.Label7_0.Caption(), "0");
  EXPECT_EQ(f.Flex.TextMatrix(1, 1), "");
  f.Command4.UserClick();
}

}  // namespace engineer_road_test
}  // namespace mdv::commands
