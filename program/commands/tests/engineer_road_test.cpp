// A road engineer's day through the commands, as a user reaches them by action string:
// every step can be taken back, survey names stay unique, and the survey manager shows
// and edits the project's surveys as they are.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "base/text_case.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "platform/command_bars.h"
#include "platform/forms.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "program/commands/dxf_layer_filter.h"
#include "program/commands/import_dialogs.h"
#include "program/commands/import_formats.h"
#include "program/commands/install.h"
#include "program/commands/model_groups.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/csv_format.h"
#include "program/drawing_window/graf_window.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace engineer_road_test {

using workspace::Document;

// What a step of the road changes, to tell the states apart: per survey its points,
// triangles and contour lines; the drawing objects.
struct State {
  struct Counts {
    std::int32_t points = 0, triangles = 0;
    std::size_t contours = 0;
    bool operator==(const Counts&) const = default;
  };
  std::vector<std::string> names;
  std::vector<Counts> models;
  std::size_t objects = 0;
  bool operator==(const State&) const = default;
};

std::ostream& operator<<(std::ostream& out, const State& s) {
  out << "{";
  for (std::size_t i = 0; i < s.names.size(); ++i) {
    out << s.names[i] << ": " << s.models[i].points << " points, " << s.models[i].triangles << " triangles, "
        << s.models[i].contours << " contours; ";
  }
  return out << s.objects << " objects}";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The project's content as text, number by number: what a save and an open must keep.
std::string Content(const Document& d) {
  std::ostringstream out;
  out.precision(17);
  const auto list = [&out](const terrain::PointList& l) {
    out << " model " << l.Model << " [";
    for (std::int32_t i = 1; i <= l.Count(); ++i) {
      double x = 0, y = 0, z = 0;
      l.GetPoint(i, x, y, z);
      out << x << " " << y << " " << z << ";";
    }
    out << "]\n";
  };
  for (const workspace::MeshPtr& m : d.MeshCollection) {
    out << "survey " << m->Name << " " << m->Id << "\n points";
    list(*m->pt);
    out << " TIN";
    for (std::int32_t t = 1; t <= m->Tr->TriangleCount(); ++t) {
      std::int32_t a = 0, b = 0, c = 0;
      m->Tr->GetTriangleIndexes(t, a, b, c);
      for (const std::int32_t v : {a, b, c}) {
        double x = 0, y = 0, z = 0;
        m->Tr->GetPoint(v, x, y, z);
        out << " " << x << " " << y << " " << z;
      }
      out << ";";
    }
    out << "\n";
    for (const auto& l : m->Levels) list(*l);
  }
  for (const workspace::DrawingObject& o : d.DrawingObjects) {
    if (const auto* l = std::get_if<workspace::PointListPtr>(&o)) list(**l);
  }
  return out.str();
}

struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallCommands) {
    SetImportFormatsPath(dir.File("MVimport.flt"));
    ImportFormats = {test::CsvFormat("Rilievo CSV")};
    SaveImportFormats();
  }
  ~Env() { SetImportFormatsPath(""); }

  State Now() {
    State s;
    for (const workspace::MeshPtr& m : doc().MeshCollection) {
      s.names.push_back(m->Name);
      s.models.push_back({m->pt->Count(), m->Tr->TriangleCount(), m->Levels.size()});
    }
    s.objects = doc().DrawingObjects.size();
    return s;
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir.File(name), std::ios::binary) << text;
    return dir.File(name);
  }
  // The import dialog answered with `file`: a DXF through the layers' window with every
  // layer, or a text with the format above; into the active survey.
  void Import(const std::string& file, bool dxf) {
    host.QueueFormScript("fImport", [file, dxf](platform::Form& form) {
      auto& d = static_cast<fImport&>(form);
      d.Combo1.UserSelect(dxf ? d.Combo1.ListCount() - 1 : 0);
      if (dxf && d.CheckBox1.Value() == 0) d.CheckBox1.UserClick();
      d.Text1.Text(file);
      d.Command3_Click();
    });
    if (dxf) {
      host.QueueFormScript("FFiltroDXF", [](platform::Form& form) {
        static_cast<FFiltroDXF&>(form).PushButtonOk.UserClick();
      });
    }
    graf->DoAction("ID_Importa");
  }
  // A 20 x 20 survey on a tilted plane, 5 m apart, 100 to 119 m.
  void ImportSurvey() {
    std::string text;
    for (int j = 0; j < 20; ++j)
      for (int i = 0; i < 20; ++i)
        text += "G" + std::to_string(j * 20 + i) + ";" + std::to_string(i * 5) + ";" + std::to_string(j * 5) + ";" +
                std::to_string(100 + i) + "\r\n";
    Import(Write("survey.csv", text), false);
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
  ASSERT_EQ(states.back().models[0].points, 400);
  env.graf->DoAction("ID_Triangolazione");
  states.push_back(env.Now());
  ASSERT_GT(states.back().models[0].triangles, 600);
  env.doc().Panel().Value("lvlstepz", base::Variant("1"));
  env.doc().Panel().Value("lvlstart", base::Variant(false));
  env.graf->DoAction("ID_CurvediLivello");
  states.push_back(env.Now());
  ASSERT_GT(states.back().models[0].contours, 10u);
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
    // Typed to the end, a taken name leaves the name as it was, not "DTM " on the way.
    for (const char* typed : {"D", "DT", "DTM", "DTM ", "DTM 1"}) f.Combo2.UserEdit(typed);
    f.Combo2.LostFocus();
    EXPECT_EQ(f.Combo2.Text(), "platform");
    EXPECT_EQ(f.Combo2.List(2), "platform");
    for (const char* typed : {"R", "dtm 1", "", "ROAD"}) f.Combo2.UserEdit(typed);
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

// The valley of the road: z = 100 + 0.001 (x - 100)^2 over 0..200 x 0..200, as a CAD
// colleague sends it: spot heights every 20 m on "SPOT", contours at 101, 105 and 109 m
// (the lines x = 100 -+ sqrt(1000 (z - 100)) across the survey) on "CONTOURS", and a
// title block in paper space.
std::string ValleyDxf() {
  auto z_at = [](double x) { return 100 + 0.001 * (x - 100) * (x - 100); };
  auto num = [](double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6f", v);
    return std::string(text);
  };
  std::string dxf = "0\nSECTION\n2\nENTITIES\n";
  for (int j = 0; j <= 10; ++j) {
    for (int i = 0; i <= 10; ++i) {
      const double x = 20.0 * i, y = 20.0 * j;
      dxf += "0\nPOINT\n8\nSPOT\n10\n" + num(x) + "\n20\n" + num(y) + "\n30\n" + num(z_at(x)) + "\n";
    }
  }
  for (const double z : {101.0, 105.0, 109.0}) {
    for (const double side : {-1.0, 1.0}) {
      const double x = 100 + side * std::sqrt(1000 * (z - 100));
      dxf += "0\nLWPOLYLINE\n8\nCONTOURS\n90\n3\n70\n0\n38\n" + num(z) + "\n";
      for (const double y : {0.0, 100.0, 200.0}) dxf += "10\n" + num(x) + "\n20\n" + num(y) + "\n";
    }
  }
  // The title block, in paper space.
  dxf += "0\nLINE\n8\nTITLE\n67\n1\n10\n0\n20\n0\n30\n0\n11\n420\n21\n0\n31\n0\n";
  return dxf + "0\nENDSEC\n0\nEOF\n";
}

// A flat platform of 99 points (11 x 9, 4 m apart) at 104 m inside the valley.
std::string PlatformCsv() {
  std::string text;
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 11; ++i)
      text += "P" + std::to_string(j * 11 + i) + ";" + std::to_string(60 + 4 * i) + ";" + std::to_string(60 + 4 * j) +
              ";104\r\n";
  return text;
}

// The platform survey's TIN as plan triangles, corners sorted, to compare two runs.
std::vector<std::array<double, 9>> Triangles(const terrain::TriangleMesh& tin) {
  std::vector<std::array<double, 9>> out;
  for (std::int32_t t = 1; t <= tin.TriangleCount(); ++t) {
    std::int32_t a = 0, b = 0, c = 0;
    tin.GetTriangleIndexes(t, a, b, c);
    std::array<std::array<double, 3>, 3> corners{};
    const std::int32_t ids[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) tin.GetPoint(ids[k], corners[k][0], corners[k][1], corners[k][2]);
    std::sort(corners.begin(), corners.end());
    std::array<double, 9> flat{};
    for (int k = 0; k < 9; ++k) flat[k] = corners[k / 3][k % 3];
    out.push_back(flat);
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct RoadRun {
  std::vector<State> states;  // before the road and after each step
  std::vector<std::array<double, 9>> platform;
};

// Import the valley's DXF, triangulate it, cut and fill at 103 m answering `answer`,
// make the survey "PLATFORM", import its points and triangulate them.
RoadRun RunRoad(Env& env, int answer) {
  RoadRun run;
  run.states.push_back(env.Now());
  env.Import(env.Write("valley.dxf", ValleyDxf()), true);
  run.states.push_back(env.Now());
  env.graf->DoAction("ID_Triangolazione");
  run.states.push_back(env.Now());
  env.host.QueueInputBox("103");
  env.host.QueueMessageBox(answer);
  env.graf->DoAction("ID_Spiana1");
  run.states.push_back(env.Now());
  env.host.QueueInputBox("PLATFORM");
  platform::CommandBars bars;
  platform::CommandControl new_survey(bars, platform::CommandType::kButton, 4300);
  env.graf->Doaction_Execute(new_survey);
  run.states.push_back(env.Now());
  env.Import(env.Write("platform.csv", PlatformCsv()), false);
  run.states.push_back(env.Now());
  env.graf->DoAction("ID_Triangolazione");
  run.states.push_back(env.Now());
  run.platform = Triangles(*env.doc().ActiveMesh->Tr);
  return run;
}

// The road engineer's day. Yes to the cut and fill question added its lines as
// breaklines of every later triangulation: a 99-point flat platform gave thousands of
// triangles. Now the second survey is the same TIN whatever the answer; Undo steps back
// through the last five steps and then says there is nothing left; the survey names
// stay unique; the project saved and reopened is the one saved.
TEST(EngineerRoad, ADayFromTheColleaguesDxfToTheReopenedProject) {
  RoadRun without;
  {
    Env env;
    without = RunRoad(env, platform::kMbResNo);
  }
  Env env;
  const RoadRun with = RunRoad(env, platform::kMbResYes);
  const std::vector<State>& s = with.states;
  ASSERT_EQ(s.size(), 7u);
  EXPECT_EQ(s[1].models[0].points, 121);  // the spot heights
  EXPECT_EQ(s[2].models[0].triangles, 200);
  EXPECT_GT(s[3].objects, s[2].objects);  // the lines Yes adds
  EXPECT_EQ(without.states[3].objects, without.states[2].objects);
  EXPECT_EQ(s[5].models.at(1).points, 99);
  EXPECT_EQ(with.platform.size(), 160u);
  EXPECT_EQ(with.platform, without.platform);
  for (const State& state : s) {
    std::set<std::string> folded;
    for (const std::string& n : state.names) folded.insert(base::FoldCase(n));
    EXPECT_EQ(folded.size(), state.names.size()) << state;
  }

  const std::string path = env.dir.File("road.mdv");
  env.doc().SavePrj(path, false);
  const std::string saved = Content(env.doc());

  for (std::size_t back = s.size() - 1; back >= 2; --back) {
    SCOPED_TRACE(back);
    env.graf->DoAction("ID_Undo");
    EXPECT_EQ(env.Now(), s[back - 1]);
  }
  std::vector<std::string> panes;
  env.graf->OnStatus = [&](std::int32_t pane, const std::string& text, bool) {
    if (pane == 2) panes.push_back(text);
  };
  env.graf->DoAction("ID_Undo");
  EXPECT_EQ(env.Now(), s[1]);
  ASSERT_FALSE(panes.empty());
  EXPECT_EQ(panes.back().rfind("11752-", 0), 0u);

  env.host.QueueFileDialog({true, path, 1});
  env.host.QueueMessageBox(platform::kMbResNo);  // the changes of the undos are not saved
  env.graf->DoAction("ID_Apri");
  EXPECT_EQ(env.doc().ProjectFileName, path);
  EXPECT_EQ(env.Now(), s.back());
  EXPECT_TRUE(Content(env.doc()) == saved);
  // Saved again, it opens to the same bytes it was written with.
  env.doc().SavePrj(env.dir.File("again.mdv"), false);
  const std::string again = ReadAll(env.dir.File("again.mdv"));
  ASSERT_EQ(env.doc().OpenPrj(env.dir.File("again.mdv"), false), workspace::OpenResult::kOpened);
  env.doc().SavePrj(env.dir.File("third.mdv"), false);
  EXPECT_TRUE(ReadAll(env.dir.File("third.mdv")) == again);
}

// The survey chosen in the ribbon's list, as a click on its entry picks it.
void Show(Env& env, const std::string& name) {
  platform::CommandBars bars;
  platform::CommandControl list(bars, platform::CommandType::kComboBox, 230);
  for (const std::string& item : env.doc().DtmCombo.items) list.AddItem(item);
  for (int i = 1; i <= list.ListCount(); ++i) {
    if (list.List(i) == name) list.ListIndex(i);
  }
  env.graf->Doaction_Execute(list);
  ASSERT_EQ(env.doc().ActiveMesh->Name, name);
}

// The legend's labels in a DXF export of the drawing: the texts that read as numbers
// below 1000, decimals or none (the scales' labels are coordinates).
std::vector<std::string> LegendLabels(Env& env) {
  const std::string file = env.dir.File("plan.dxf");
  env.host.QueueFileDialog({true, file, 1});
  env.graf->DoAction("ID_EsportaDXF");
  std::istringstream in(ReadAll(file));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.substr(std::min(line.size(), line.find_first_not_of(' '))));
  }
  std::vector<std::string> out;
  std::string entity;
  bool entities = false;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    const std::string &code = lines[i], &v = lines[i + 1];
    if (code == "2" && v == "ENTITIES") entities = true;
    if (code == "0") entity = v;
    if (!entities || entity != "TEXT" || code != "1") continue;
    const std::string whole = v.substr(0, v.find('.'));
    const std::string part = whole.size() < v.size() ? v.substr(whole.size() + 1) : "0";
    if (!whole.empty() && whole.size() <= 3 && !part.empty() &&
        (whole + part).find_first_not_of("0123456789") == std::string::npos) {
      out.push_back(v);
    }
  }
  return out;
}

// The extents follow the survey on screen: after a survey of lines only (an architect's
// DXF) set them to its drawing, choosing a survey of points makes them that survey's
// (its TIN's), and the legend spans that TIN's elevations; choosing the lines again
// keeps them. Saved and reopened, the legend is the shown survey's, and choosing a
// survey still moves the extents. At national-grid coordinates.
TEST(EngineerRoad, ExtentsAndLegendFollowTheSurveyOnScreen) {
  constexpr double x0 = 1512000, y0 = 5034000;
  Env env;
  workspace::Document& d = env.doc();
  d.Panel().Value("ShowLegenda", base::Variant(true));
  d.Panel().Value("LegTacche", base::Variant(std::int32_t{4}));
  d.Panel().Value("ScalaDecimali", base::Variant(std::int32_t{0}));
  // A grid 5 m apart over x 0..width, y 0..95, its elevation rising eastwards z0..z1.
  auto survey = [&](const char* file, int width, double z0, double z1) {
    std::string text;
    const int n = width / 5;
    for (int j = 0; j < 20; ++j)
      for (int i = 0; i <= n; ++i)
        text += "P" + std::to_string(j * 100 + i) + ";" + std::to_string(x0 + 5 * i) + ";" +
                std::to_string(y0 + 5 * j) + ";" + std::to_string(z0 + (z1 - z0) * i / n) + "\r\n";
    env.Import(env.Write(file, text), false);
    env.graf->DoAction("ID_Triangolazione");
    ASSERT_GT(d.ActiveMesh->Tr->TriangleCount(), 0);
  };
  auto new_survey = [&](const char* name) {
    env.host.QueueInputBox(name);
    platform::CommandBars bars;
    platform::CommandControl button(bars, platform::CommandType::kButton, 4300);
    env.graf->Doaction_Execute(button);
  };
  auto extents = [&] {
    const workspace::DrawingExtentsRecord& e = d.DrawingExtents;
    return std::array<double, 6>{e.xMin - x0, e.yMin - y0, e.zMin, e.xMax - x0, e.yMax - y0, e.zMax};
  };
  const std::array<double, 6> base = {0, 0, 452, 70, 95, 460}, month3 = {0, 0, 437, 95, 95, 465};
  survey("base.csv", 70, 452, 460);
  new_survey("month 3");
  survey("month3.csv", 95, 437, 465);
  new_survey("design");
  const std::string dxf = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\nROAD\n90\n3\n10\n" + std::to_string(x0) +
                          "\n20\n" + std::to_string(y0) + "\n10\n" + std::to_string(x0 + 70) + "\n20\n" +
                          std::to_string(y0) + "\n10\n" + std::to_string(x0 + 70) + "\n20\n" +
                          std::to_string(y0 + 95) + "\n0\nENDSEC\n0\nEOF\n";
  env.Import(env.Write("design.dxf", dxf), true);
  ASSERT_EQ(d.ActiveMesh->pt->Count(), 0);
  ASSERT_EQ(d.DrawingExtents.xMax, x0 + 70);

  Show(env, "month 3");
  EXPECT_EQ(extents(), month3);
  EXPECT_EQ(d.Panel().Value("xMax").ToDouble(), x0 + 95);
  EXPECT_EQ(d.Panel().Value("zMin").ToDouble(), 437);
  EXPECT_EQ(LegendLabels(env), (std::vector<std::string>{"437", "444", "451", "458"}));
  Show(env, "design");
  EXPECT_EQ(extents(), month3);
  Show(env, "DTM 1");
  EXPECT_EQ(extents(), base);
  EXPECT_EQ(LegendLabels(env), (std::vector<std::string>{"452", "454", "456", "458"}));

  // The legend spans the TIN's elevations even where the extents were typed otherwise.
  Show(env, "month 3");
  d.Panel().Value("zMin", base::Variant(452.0));
  d.Panel().Value("zMax", base::Variant(460.0));
  d.DrawingExtents.zMin = 452;
  d.DrawingExtents.zMax = 460;
  EXPECT_EQ(LegendLabels(env), (std::vector<std::string>{"437", "444", "451", "458"}));

  const std::string path = env.dir.File("site.mdv");
  d.SavePrj(path, false);
  env.host.QueueMessageBox(platform::kMbResNo);  // saved already
  env.host.QueueFileDialog({true, path, 1});
  env.graf->DoAction("ID_Apri");
  // The project opens as saved, the first survey shown: the extents it was saved with
  // (month 3's), the legend that survey's own.
  ASSERT_EQ(d.ActiveMesh->Name, "DTM 1");
  EXPECT_EQ(d.DrawingExtents.xMax, x0 + 95);
  EXPECT_EQ(LegendLabels(env), (std::vector<std::string>{"452", "454", "456", "458"}));
  Show(env, "DTM 1");
  EXPECT_EQ(extents(), base);
  Show(env, "month 3");
  EXPECT_EQ(extents(), month3);
  EXPECT_EQ(LegendLabels(env), (std::vector<std::string>{"437", "444", "451", "458"}));
}

// The legend repeated whole numbers ("433 433 433 434 ...") where its classes were a
// fraction of a metre apart: its labels carry the decimals that tell them apart, and
// no more. A survey rising from 433 to 435 at national-grid coordinates.
TEST(EngineerRoad, TheLegendsLabelsTellItsClassesApart) {
  constexpr double x0 = 1512000, y0 = 5034000;
  Env env;
  workspace::Document& d = env.doc();
  d.Panel().Value("ShowLegenda", base::Variant(true));
  d.Panel().Value("ScalaDecimali", base::Variant(std::int32_t{0}));
  std::string text;
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i <= 16; ++i)
      text += "P" + std::to_string(j * 100 + i) + ";" + std::to_string(x0 + 5 * i) + ";" +
              std::to_string(y0 + 5 * j) + ";" + std::to_string(433 + i / 8.0) + "\r\n";
  env.Import(env.Write("basin.csv", text), false);
  env.graf->DoAction("ID_Triangolazione");
  ASSERT_GT(d.ActiveMesh->Tr->TriangleCount(), 0);
  const struct {
    std::int32_t parts;
    std::vector<std::string> labels;
  } cases[] = {
      {2, {"433", "434"}},
      {4, {"433.0", "433.5", "434.0", "434.5"}},
      {8, {"433.0", "433.2", "433.5", "433.8", "434.0", "434.2", "434.5", "434.8"}},
      {16, {"433.0", "433.1", "433.2", "433.4", "433.5", "433.6", "433.8", "433.9", "434.0", "434.1", "434.2",
            "434.4", "434.5", "434.6", "434.8", "434.9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parts);
    d.Panel().Value("LegTacche", base::Variant(c.parts));
    EXPECT_EQ(LegendLabels(env), c.labels);
  }
}

}  // namespace engineer_road_test
}  // namespace mdv::commands
