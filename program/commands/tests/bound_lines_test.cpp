// Breaklines and the surveys they belong to, through the commands: a line bound to one
// survey shapes that survey's TIN only, a free line every survey's, and the lines a DXF
// brings in with "Constraints only" (or the points a text file brings, made one line)
// belong to the survey that was current.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/command_bars.h"
#include "platform/forms.h"
#include "platform/scripted_host.h"
#include "program/commands/import_ascii.h"
#include "program/commands/import_dialogs.h"
#include "program/commands/import_formats.h"
#include "program/commands/install.h"
#include "program/commands/model_groups.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/csv_format.h"
#include "program/commands/tests/csv_import_env.h"
#include "program/workspace/line_marks.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace bound_lines_test {

using Triangles = std::vector<std::array<double, 9>>;

struct Env : test::CsvImportEnv {
  Env() : CsvImportEnv("Rilievo CSV") {}
  // The import dialog answered with `file`, the format (the DXF entry is the last) and
  // the option, into the active survey.
  void Import(const std::string& file, bool dxf, ImportOption option) {
    host.QueueFormScript("fImport", [file, dxf, option](platform::Form& form) {
      auto& d = static_cast<fImport&>(form);
      d.Combo1.UserSelect(dxf ? d.Combo1.ListCount() - 1 : 0);
      d.Combo2.UserSelect(static_cast<int>(option));
      d.Text1.Text(file);
      d.Command3_Click();
    });
    graf->DoAction("ID_Importa");
  }
  workspace::MeshPtr NewSurvey(const std::string& name) {
    host.QueueInputBox(name);
    platform::CommandBars bars;
    platform::CommandControl new_survey(bars, platform::CommandType::kButton, 4300);
    graf->Doaction_Execute(new_survey);
    return doc().ActiveMesh;
  }
  Triangles Triangulate(const workspace::MeshPtr& survey) {
    doc().ActiveMesh = survey;
    graf->DoAction("ID_Triangolazione");
    Triangles out;
    const terrain::TriangleMesh& tr = *survey->Tr;
    for (std::int32_t i = 1; i <= tr.TriangleCount(); ++i) {
      std::array<double, 9>& t = out.emplace_back();
      tr.GetTriangle(i, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
    }
    return out;
  }
};

// The valley: z = 100 + 0.3 x over (0, 0)-(100, 50), points 10 m apart.
std::string ValleyCsv() {
  std::string text;
  for (int j = 0; j <= 5; ++j)
    for (int i = 0; i <= 10; ++i)
      text += "V" + std::to_string(j * 11 + i) + ";" + std::to_string(i * 10) + ";" + std::to_string(j * 10) + ";" +
              std::to_string(100 + 3 * i) + "\n";
  return text;
}

// The platform: 25 flat points at 110 over (20, 5)-(60, 45).
std::string PlatformCsv() {
  std::string text;
  for (int j = 0; j <= 4; ++j)
    for (int i = 0; i <= 4; ++i)
      text += "P" + std::to_string(j * 5 + i) + ";" + std::to_string(20 + 10 * i) + ";" +
              std::to_string(5 + 10 * j) + ";110\n";
  return text;
}

// A breakline across both surveys, with elevations of its own.
constexpr double kLine[2][3] = {{15, 25, 105}, {65, 27, 120}};

std::string LineDxf() {
  auto n = [](double v) { return std::to_string(v); };
  return "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nBREAK\n10\n" + n(kLine[0][0]) + "\n20\n" + n(kLine[0][1]) +
         "\n30\n" + n(kLine[0][2]) + "\n11\n" + n(kLine[1][0]) + "\n21\n" + n(kLine[1][1]) + "\n31\n" +
         n(kLine[1][2]) + "\n0\nENDSEC\n0\nEOF\n";
}

// The road engineer imported the valley's breaklines with "Constraints only" and made a
// second survey, PLATFORM: the valley's lines went into the platform's TIN, and binding
// them to the valley (6640) only hid them from its drawing. Each survey's TIN takes the
// free lines and its own; the import binds what it brings to the survey it goes into
// and says so.
TEST(BoundLines, ASurveysTinTakesFreeLinesAndItsOwnOnly) {
  enum Way { kFree, kBoundToValley, kBoundToPlatform, kImportedIntoValley, kTextIntoValley };
  const struct Case {
    const char* name;
    Way way;
    bool shapes_valley, shapes_platform;
  } cases[] = {
      {"free", kFree, true, true},
      {"bound to the valley", kBoundToValley, true, false},
      {"bound to the platform", kBoundToPlatform, false, true},
      {"imported into the valley with Constraints only", kImportedIntoValley, true, false},
      {"points of a text file made one breakline of the valley", kTextIntoValley, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    workspace::Document& d = env.doc();
    env.Import(env.Write("valley.csv", ValleyCsv()), false, ImportOption::kAdd);
    const workspace::MeshPtr valley = d.ActiveMesh;
    const workspace::MeshPtr platform = env.NewSurvey("PLATFORM");
    ASSERT_NE(valley, platform);
    env.Import(env.Write("platform.csv", PlatformCsv()), false, ImportOption::kAdd);
    ASSERT_EQ(platform->pt->Count(), 25);
    const Triangles valley_alone = env.Triangulate(valley), platform_alone = env.Triangulate(platform);
    ASSERT_EQ(platform_alone.size(), 32u);

    if (c.way == kImportedIntoValley) {
      d.ActiveMesh = valley;
      env.host.ClearCalls();
      env.Import(env.Write("break.dxf", LineDxf()), true, ImportOption::kConstraintsOnly);
      const auto boxes = env.host.calls("MessageBox");
      ASSERT_EQ(boxes.size(), 1u);
      const std::string said = boxes[0].args.at(0);
      EXPECT_NE(said.find("\r\n11930- \"" + valley->Name + "\": 11931-"), std::string::npos) << said;
      EXPECT_EQ(valley->pt->Count(), 66);  // the survey keeps its points
    } else if (c.way == kTextIntoValley) {
      d.ActiveMesh = valley;
      std::string text;
      for (const auto& p : kLine)
        text += "B;" + std::to_string(p[0]) + ";" + std::to_string(p[1]) + ";" + std::to_string(p[2]) + "\n";
      env.Import(env.Write("break.csv", text), false, ImportOption::kConstraintsOnly);
      EXPECT_EQ(valley->pt->Count(), 66);
    } else {
      auto line = std::make_shared<terrain::PointList>();
      line->Model = terrain::csPath;
      for (const auto& p : kLine) line->AddVertex(p[0], p[1], p[2]);
      env.graf->ApplyLineStyle(*line);
      d.DrawingObjects.emplace_back(line);
      if (c.way != kFree) {
        d.ActiveMesh = c.way == kBoundToValley ? valley : platform;
        env.graf->CurrentSelection = {"lin", "", static_cast<std::int32_t>(d.DrawingObjects.size()), 1};
        env.graf->DoAction("ID_LockObj");
      }
    }
    ASSERT_EQ(d.DrawingObjects.size(), 1u);
    const terrain::PointList& line = *std::get<workspace::PointListPtr>(d.DrawingObjects[0]);
    ASSERT_EQ(line.Model, terrain::csPath);
    EXPECT_EQ(workspace::BoundElsewhere(line, valley->Id), !c.shapes_valley);
    EXPECT_EQ(workspace::BoundElsewhere(line, platform->Id), !c.shapes_platform);

    // Through the project file, as a saved drawing comes back.
    d.SavePrj(env.dir.File("road.mdv"), false);
    ASSERT_EQ(d.OpenPrj(env.dir.File("road.mdv"), false), workspace::OpenResult::kOpened);
    ASSERT_EQ(d.MeshCollection.size(), 2u);
    const Triangles valley_now = env.Triangulate(d.MeshCollection[0]);
    const Triangles platform_now = env.Triangulate(d.MeshCollection[1]);
    EXPECT_EQ(valley_now != valley_alone, c.shapes_valley);
    EXPECT_EQ(platform_now != platform_alone, c.shapes_platform);
  }
}

// A 2D line (its vertices without elevations) drawn for the platform and bound to it,
// off the valley's ground: the valley's triangulation took it, found no ground under it
// and refused. It shapes the platform only, where the same line off the ground is
// refused, and the valley triangulates.
TEST(BoundLines, A2dLineBoundToAnotherSurveyBlocksNothing) {
  Env env;
  workspace::Document& d = env.doc();
  env.Import(env.Write("valley.csv", ValleyCsv()), false, ImportOption::kAdd);
  const workspace::MeshPtr valley = d.ActiveMesh;
  const workspace::MeshPtr platform = env.NewSurvey("PLATFORM");
  env.Import(env.Write("platform.csv", PlatformCsv()), false, ImportOption::kAdd);
  auto line = std::make_shared<terrain::PointList>();
  line->Model = terrain::csPath;
  line->AddVertex(300, 20, 0);
  line->AddVertex(340, 25, 0);
  env.graf->ApplyLineStyle(*line);
  workspace::MarkNoElevation(*line, 1, true);
  workspace::MarkNoElevation(*line, 2, true);
  workspace::BindToSurvey(*line, platform->Id);
  d.DrawingObjects.emplace_back(line);
  for (const auto& [survey, refused] : {std::pair{valley, false}, std::pair{platform, true}}) {
    SCOPED_TRACE(survey->Name);
    env.host.ClearCalls();
    env.Triangulate(survey);
    bool said = false;
    for (const auto& c : env.host.calls("MessageBox")) said = said || c.args.at(0).rfind("10768- 1, 11418- 1", 0) == 0;
    EXPECT_EQ(said, refused) << env.host.CallLog();
    EXPECT_EQ(survey->Tr->TriangleCount() > 0, !refused);
  }
}

// The entities of a DXF export of the drawing with `survey` on screen, by kind and
// layer.
std::map<std::string, int> ExportedEntities(Env& env, const workspace::MeshPtr& survey, const std::string& name) {
  env.doc().ActiveMesh = survey;
  const std::string file = env.dir.File(name);
  env.host.QueueFileDialog({true, file, 1});
  env.graf->DoAction("ID_EsportaDXF");
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.substr(std::min(line.size(), line.find_first_not_of(' '))));
  }
  std::map<std::string, int> out;
  bool entities = false;
  std::string kind;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    if (lines[i] == "2" && lines[i + 1] == "ENTITIES") entities = true;
    if (lines[i] == "0") kind = lines[i + 1];
    if (entities && lines[i] == "8") ++out[kind + " on " + lines[i + 1]];
  }
  return out;
}

// Survey manager ▸ Duplicate copied the TIN and the points but not the breaklines bound
// to the survey: the copy triangulated without them, 0.2 m off the ground at a ditch,
// and its DXF held no strings. The copy gets its own, bound to it: triangulated again
// it is its source's TIN, and its DXF holds what the source's does. At national-grid
// coordinates.
TEST(BoundLines, ADuplicatedSurveyKeepsItsBreaklines) {
  constexpr double x0 = 1512000, y0 = 5034000;
  Env env;
  workspace::Document& d = env.doc();
  std::string csv;
  for (int j = 0; j <= 5; ++j)
    for (int i = 0; i <= 10; ++i)
      csv += "V" + std::to_string(j * 11 + i) + ";" + std::to_string(x0 + i * 10) + ";" +
             std::to_string(y0 + j * 10) + ";" + std::to_string(100 + 3 * i) + "\n";
  env.Import(env.Write("valley.csv", csv), false, ImportOption::kAdd);
  const workspace::MeshPtr valley = d.ActiveMesh;
  auto n = [](double v) { return std::to_string(v); };
  env.Import(env.Write("break.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nBREAK\n10\n" + n(x0 + kLine[0][0]) +
                                        "\n20\n" + n(y0 + kLine[0][1]) + "\n30\n" + n(kLine[0][2]) + "\n11\n" +
                                        n(x0 + kLine[1][0]) + "\n21\n" + n(y0 + kLine[1][1]) + "\n31\n" +
                                        n(kLine[1][2]) + "\n0\nENDSEC\n0\nEOF\n"),
             true, ImportOption::kConstraintsOnly);
  ASSERT_EQ(d.DrawingObjects.size(), 1u);
  const Triangles source = env.Triangulate(valley);
  const std::map<std::string, int> source_dxf = ExportedEntities(env, valley, "valley.dxf");

  env.host.QueueInputBox("VALLEY COPY");
  env.host.QueueFormScript("frmGroups", [](platform::Form& form) {
    auto& f = static_cast<frmGroups&>(form);
    ASSERT_EQ(f.Combo2.ListIndex(), 0);  // the valley
    f.cDup.UserClick();
  });
  env.graf->DoAction("ID_Gruppi");
  ASSERT_EQ(d.MeshCollection.size(), 2u);
  const workspace::MeshPtr copy = d.MeshCollection[1];
  ASSERT_EQ(copy->Name, "VALLEY COPY");
  ASSERT_EQ(d.DrawingObjects.size(), 2u);
  const terrain::PointList& line = *std::get<workspace::PointListPtr>(d.DrawingObjects[1]);
  EXPECT_EQ(line.Model, terrain::csPath);
  EXPECT_FALSE(workspace::BoundElsewhere(line, copy->Id));
  EXPECT_TRUE(workspace::BoundElsewhere(line, valley->Id));
  EXPECT_EQ(env.Triangulate(copy), source);
  EXPECT_EQ(env.Triangulate(valley), source);  // the source keeps its own
  EXPECT_EQ(ExportedEntities(env, copy, "copy.dxf"), source_dxf);
}

// A line bound to a survey, copied, then File New and Paste: the pasted line stayed bound
// to a survey the project no longer held, and the saved file opened partial. It comes
// free of any survey; pasted where its survey is, it stays bound.
TEST(BoundLines, APastedLineBoundToASurveyNotInTheProjectComesFree) {
  for (const bool new_project : {false, true}) {
    SCOPED_TRACE(new_project ? "after File New" : "same project");
    Env env;
    workspace::Document& d = env.doc();
    auto line = std::make_shared<terrain::PointList>();
    line->Model = terrain::tdPolyline;
    line->AddVertex(0, 0, 100);
    line->AddVertex(10, 5, 100);
    d.DrawingObjects.emplace_back(line);
    workspace::BindToSurvey(*line, d.ActiveMesh->Id);
    env.graf->CurrentSelection = {"lin", "obj", 1, -1};
    env.graf->DoAction("ID_Copia");
    if (new_project) {
      env.host.QueueMessageBox(platform::kMbResNo);  // the changes are not saved
      env.graf->DoAction("ID_Nuovo");
      ASSERT_TRUE(d.DrawingObjects.empty());
    }
    const std::string survey = d.ActiveMesh->Id;
    env.graf->DoAction("ID_Incolla");
    ASSERT_FALSE(d.DrawingObjects.empty());
    const auto& pasted = std::get<workspace::PointListPtr>(d.DrawingObjects.back());
    const std::optional<std::string> bound = workspace::BoundSurvey(*pasted);
    if (new_project) {
      EXPECT_FALSE(bound.has_value());
    } else {
      EXPECT_EQ(bound, survey);
    }
    d.SavePrj(env.dir.File("pasted.mdv"), false);
    EXPECT_EQ(d.OpenPrj(env.dir.File("pasted.mdv"), false), workspace::OpenResult::kOpened) << env.host.CallLog();
  }
}

}  // namespace bound_lines_test
}  // namespace mdv::commands
