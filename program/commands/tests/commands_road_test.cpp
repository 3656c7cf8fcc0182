// The commands as a user reaches them: by action string on a loaded drawing window, the
// dialogs answered by scripts, the results checked on the project.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mdv_test_paths.h"
#include "base/atomic_file.h"
#include "base/tests/scratch_dir.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "platform/forms.h"
#include "platform/host.h"
#include "platform/printer.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/import_ascii.h"
#include "program/commands/import_dialogs.h"
#include "program/commands/import_formats.h"
#include "program/commands/install.h"
#include "program/commands/labels.h"
#include "program/commands/layer_commands.h"
#include "program/commands/model_chooser.h"
#include "program/commands/point_input.h"
#include "program/commands/tests/command_walk.h"
#include "program/commands/tests/csv_format.h"
#include "program/commands/tests/origins.h"
#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/plandrix.h"
#include "platform/host_objects.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/preview3d.h"
#include "program/drawing_window/printing.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/progress.h"
#include "program/services/string_table.h"
#include "program/services/texts.h"
#include "program/workspace/line_marks.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace commands_road_test {

using drawing_window::GrafWindow;

using test::ScratchDir;

ImportFormat CsvFormat() { return test::CsvFormat("Rilievo CSV"); }

struct Env {
  ScratchDir dir;
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host{dir.path()};
  platform::ScopedHost scoped{host};
  std::unique_ptr<GrafWindow> graf;

  Env() {
    program::LanguageDebug = true;
    SetImportFormatsPath(dir.File("MVimport.flt"));
    ImportFormats = {CsvFormat()};
    SaveImportFormats();
    drawing_window::SetCommandLine("");
    graf = std::make_unique<GrafWindow>();
    InstallCommands(*graf);
    graf->Load();
  }
  ~Env() {
    program::ResetLayers();
    program::LanguageDebug = false;
    SetImportFormatsPath("");
  }
  workspace::Document& doc() { return graf->doc(); }
  terrain::PointList& pt() { return *doc().ActiveMesh->pt; }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir.File(name), std::ios::binary) << text;
    return dir.File(name);
  }
  // The import dialog answered with the first format (or `entry`) and `file`.
  void Import(const std::string& file, int entry = 0) {
    host.QueueFormScript("fImport", [file, entry](platform::Form& form) {
      auto& d = static_cast<fImport&>(form);
      d.Combo1.UserSelect(entry);
      d.Text1.Text(file);
      d.Command3_Click();
    });
    graf->DoAction("ID_Importa");
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& c : host.calls("MessageBox")) out.push_back(c.args.at(0));
    return out;
  }
  bool Said(int number) const {
    for (const std::string& b : Boxes())
      if (b.find(std::to_string(number) + "-") != std::string::npos) return true;
    return false;
  }
};

// A 20 x 20 survey on a tilted plane, one point per line, with the line ends of Windows.
std::string Grid(bool decimal_comma) {
  std::string text;
  for (int j = 0; j < 20; ++j) {
    for (int i = 0; i < 20; ++i) {
      std::string x = std::to_string(i * 5) + (decimal_comma ? ",5" : ".5");
      text += "G" + std::to_string(j * 20 + i) + ";" + x + ";" + std::to_string(j * 5) + ";" +
              std::to_string(100 + i) + "\r\n";
    }
  }
  return text;
}

TEST(CommandsRoad, ImportTriangulateAndContourAUserFormat) {
  Env env;
  const std::string file = env.Write("survey.csv", Grid(true));
  const int undo_before = env.doc().UndoPosition();
  env.Import(file);
  ASSERT_EQ(env.pt().Count(), 400);
  double x = 0, y = 0, z = 0;
  env.pt().GetPoint(22, x, y, z);
  EXPECT_EQ(x, 5.5);
  EXPECT_EQ(y, 5);
  EXPECT_EQ(z, 101);
  EXPECT_EQ(env.pt().PointProperty(22, "Name").ToString(), "G21");
  EXPECT_EQ(env.pt().PointProperty(22, "Layer").ToString(), program::CurrentLayerName);
  EXPECT_NE(env.doc().UndoPosition(), undo_before);
  EXPECT_EQ(env.doc().DrawingExtents.xMax, 95.5);

  env.graf->DoAction("ID_Triangolazione");
  ASSERT_TRUE(env.doc().ActiveMesh->Tr);
  EXPECT_GT(env.doc().ActiveMesh->Tr->TriangleCount(), 600);
  EXPECT_TRUE(env.Boxes().empty());

  env.doc().Panel().Value("lvlstepz", base::Variant("1"));
  env.doc().Panel().Value("lvlstart", base::Variant(false));
  env.graf->DoAction("ID_CurvediLivello");
  // Elevations 100 to 119: one contour per metre inside the TIN.
  EXPECT_GE(env.doc().ActiveMesh->Levels.size(), 18u);
  EXPECT_LE(env.doc().ActiveMesh->Levels.size(), 20u);
}

// A project made through the commands, saved, opened and saved again, gave other bytes:
// the TIN's point table came back in the order the open numbers it. A save writes what
// an open then gives, at any origin.
TEST(CommandsRoad, AProjectSavedOpenedAndSavedAgainGivesTheSameBytes) {
  for (const auto& [e, n] : {std::pair{0.0, 0.0}, std::pair{1512000.0, 5034000.0}}) {
    SCOPED_TRACE(e);
    Env env;
    // The points in an order the triangulation does not use them in.
    std::string text;
    for (int k = 0; k < 144; ++k) {
      const int i = (k * 37) % 12, j = (k * 37) / 12 % 12;
      text += "P" + std::to_string(k) + ";" + std::to_string(e + i * 5 + (j % 3) * 0.7) + ";" +
              std::to_string(n + j * 5) + ";" + std::to_string(100 + i + (i * j) % 7) + "\r\n";
    }
    env.Import(env.Write("survey.csv", text));
    ASSERT_EQ(env.pt().Count(), 144);
    env.graf->DoAction("ID_Triangolazione");
    env.doc().Panel().Value("lvlstepz", base::Variant(1.0));
    env.graf->DoAction("ID_CurvediLivello");
    env.graf->DoAction("ID_VoronoiDiagram");
    ASSERT_GT(env.doc().ActiveMesh->Tr->TriangleCount(), 200);
    ASSERT_FALSE(env.doc().ActiveMesh->Levels.empty());
    ASSERT_FALSE(env.doc().ActiveMesh->Vor.empty());
    const std::string a = env.dir.File("a.mdv"), b = env.dir.File("b.mdv");
    env.doc().SavePrj(a, false);
    ASSERT_EQ(env.doc().OpenPrj(a, false), workspace::OpenResult::kOpened) << ::testing::PrintToString(env.Boxes());
    env.doc().SavePrj(b, false);
    EXPECT_TRUE(base::ReadFileBytes(a) == base::ReadFileBytes(b));
    EXPECT_TRUE(env.Boxes().empty());
  }
}

TEST(CommandsRoad, CancelledOrNamelessImportLeavesTheModelAndUndoAlone) {
  Env env;
  const int undo_before = env.doc().UndoPosition();
  env.host.QueueFormScript("fImport", [](platform::Form& form) {
    static_cast<fImport&>(form).Command4_Click();
  });
  env.graf->DoAction("ID_Importa");
  env.host.QueueFormScript("fImport", [](platform::Form& form) {
    static_cast<fImport&>(form).Command3_Click();  // no file name: a box, then the close box
  });
  env.graf->DoAction("ID_Importa");
  EXPECT_TRUE(env.Said(10169));
  EXPECT_EQ(env.pt().Count(), 0);
  EXPECT_EQ(env.doc().UndoPosition(), undo_before);
}

// A line that gives no point is counted and named in one message after the import: a
// short line, junk or letters in a coordinate, a point far beyond any survey (which
// would have made the extents and the view useless). Blank lines pass without a word.
TEST(CommandsRoad, AwkwardLinesGiveTheirPointOrAreReportedByLine) {
  Env env;
  // A UTF-16 mark, a short line, an empty line, junk, a very long line, letters in a
  // number, a point at 1.5e15 and a good one with a decimal comma.
  const std::string text = std::string("\xFF\xFEP1;10,5;20;3.25\n") + "P2;7\n" + "\n" +
                           "junk without separators\n" + "P5;1;2;3;" +
                           std::string(1 << 20, 'x') + "\n" + "P6;12a;5;5\n" +
                           "P7;1.5e15;5;5\n" + "P8; 4,25 ;5;6\n";
  env.Import(env.Write("awkward.csv", text));
  ASSERT_EQ(env.pt().Count(), 3);
  struct Want {
    int i;
    const char* name;
    double x, y, z;
  };
  const Want want[] = {{1, "P1", 10.5, 20, 3.25}, {2, "P5", 1, 2, 3}, {3, "P8", 4.25, 5, 6}};
  for (const Want& w : want) {
    double x = 0, y = 0, z = 0;
    env.pt().GetPoint(w.i, x, y, z);
    EXPECT_EQ(env.pt().PointProperty(w.i, "Name").ToString(), w.name) << w.i;
    EXPECT_EQ(x, w.x) << w.i;
    EXPECT_EQ(y, w.y) << w.i;
    EXPECT_EQ(z, w.z) << w.i;
  }
  EXPECT_LT(env.doc().DrawingExtents.xMax, 100);  // the far point did not stretch them
  const std::vector<std::string> boxes = env.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string& box = boxes.front();
  EXPECT_EQ(box.rfind("4 ", 0), 0u) << box;  // four lines gave no point
  for (const char* line : {"11405- 2: 11403-", "11405- 4: 11403-", "11405- 6: 11402-",
                           "11405- 7: 11404-"}) {
    EXPECT_NE(box.find(line), std::string::npos) << line << " in " << box;
  }
  // A second import appends, its names restarting at 1; no box when every line read.
  env.Import(env.Write("two.csv", ";1;1;1\n"));
  EXPECT_EQ(env.pt().PointProperty(4, "Name").ToString(), "1");
  EXPECT_EQ(env.Boxes().size(), 1u);
}

TEST(ReadSurveyText, SeveralRecordsPerLineAddEachCompleteRecordWithFreshValues) {
  ImportFormat f;
  f.Separator = " ";
  f.Columns = {{"NAME", 0, 0}, {"EST", 0, 0}, {"NORD", 0, 0}};
  f.ColumnCount = 3;
  f.CrFlag = 0;
  terrain::PointList points;
  // Three complete records on the first line (the last one included), an incomplete
  // fourth; the second line starts at the first column again.
  const std::int32_t n = ReadSurveyText("A 1 2  3 4 C 5 6 D\nE 7 8", f, {}, points);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(points.PointProperty(1, "Name").ToString(), "A");
  EXPECT_EQ(points.PointProperty(2, "Name").ToString(), "2");  // its own empty name
  EXPECT_EQ(points.PointProperty(3, "Name").ToString(), "C");
  EXPECT_EQ(points.PointProperty(4, "Name").ToString(), "E");
  EXPECT_TRUE(points.PointProperty(2, "Layer").ToString().empty());
  double x = 0, y = 0, z = 0;
  points.GetPoint(4, x, y, z);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
}

// The import stores its points by runs of shared sets; the saved list must be byte for
// byte what adding the points and setting their keys one by one gives, across runs
// that change (descriptions that come and go, missing names) and past a run's length.
TEST(ReadSurveyText, SharedSetsSaveAsPointByPointKeys) {
  struct Case {
    const char* what;
    std::int32_t crflag;
    bool descriptions;
  };
  const Case cases[] = {{"one record a line", -1, true},
                        {"one record a line, no descriptions", -1, false},
                        {"several records a line", 0, true}};
  for (const Case& c : cases) {
    ImportFormat f = CsvFormat();
    f.CrFlag = c.crflag;
    f.Columns.push_back({"DESCRIPTION", 0, 0});
    f.ColumnCount = 5;
    std::string text;
    struct Row {
      std::string name, dex;
      double x, y, z;
    };
    std::vector<Row> rows;
    // Names: none (the point's number), texts, numbers counting up (kept as numbers
    // until read) and texts that only look like numbers.
    const char* like_numbers[] = {"007", "-0", "+4", "9223372036854775808", "-12", "0"};
    auto name = [&](int i) -> std::string {
      if (i % 7 == 3) return "";
      if (i % 7 == 5) return like_numbers[(i / 7) % 6];
      return (i / 100) % 2 == 0 ? std::to_string(i + 1) : "P" + std::to_string(i);
    };
    for (int i = 0; i < 70000; ++i) {
      Row r{name(i),
            c.descriptions && (i / 5) % 3 == 0 ? "d" + std::to_string(i % 11) : "", 1000.5 + i,
            2000.25 + i % 300, 100.0 + i % 13};
      text += r.name + ";" + std::to_string(r.x) + ";" + std::to_string(r.y) + ";" +
              std::to_string(r.z) + ";" + r.dex + (c.crflag != 0 || i % 3 == 2 ? "\n" : ";");
      rows.push_back(std::move(r));
    }
    const ImportLayer layer{"Rilievo", true, false};
    terrain::PointList bulk;
    bulk.AddVertex(1, 2, 3, 0);  // an earlier point keeps its place
    ASSERT_EQ(ReadSurveyText(text, f, layer, bulk), 70000) << c.what;

    terrain::PointList oracle;
    oracle.AddVertex(1, 2, 3, 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      oracle.AddVertex(r.x, r.y, r.z, 0);
      const std::int32_t k = oracle.Count();
      oracle.PointProperty(k, "Name", base::Variant(r.name.empty() ? std::to_string(i + 1) : r.name));
      if (c.crflag != 0) oracle.PointProperty(k, "Layer", base::Variant(std::string("Rilievo")));
      oracle.PointProperty(k, "LayerVisible", base::Variant(static_cast<std::int16_t>(1)));
      oracle.PointProperty(k, "LayerLocked", base::Variant(static_cast<std::int16_t>(0)));
      if (!r.dex.empty()) oracle.PointProperty(k, "Dex", base::Variant(r.dex));
    }
    std::ostringstream want, got;
    oracle.SaveToStream(want);
    bulk.SaveToStream(got);
    EXPECT_TRUE(want.str() == got.str()) << c.what;
    EXPECT_EQ(bulk.PointProperty(70001, "Name").ToString(), "P69999") << c.what;
    EXPECT_EQ(bulk.PointProperty(2, "Name").ToString(), "1") << c.what;
  }
}

TEST(ReadSurveyText, FixedColumnsAreCutByStartAndLengthInCharacters) {
  ImportFormat f;
  f.Kind = 1;
  // Beyond the five read columns, ignored ones without a place or past any line.
  f.Columns = {{"NAME", 1, 4},        {"EST", 5, 8},        {"NORD", 13, 8},
               {"QUOTA", 21, 6},      {"DESCRIPTION", 27, 40}, {"<ignore>", 0, 5},
               {"<ignore>", 3, -1},   {"<ignore>", 2147483647, 2147483647}};
  f.ColumnCount = 8;
  f.CrFlag = 0;  // fixed columns read one record a line whatever the flag
  terrain::PointList points;
  // A UTF-8 name two bytes longer than its characters, a short line, an empty one.
  const std::string text =
      "P1    100.50  200,25 12.5  muro\r\n"
      "P\xC3\xA8\xC3\xA8  -3e2        7     1\n"
      "Q3      12\n"
      "\n";
  ImportLayer layer{"Rilievo", true, false};
  ImportReport report;
  // The short line lacks its north and elevation fields; the empty one is passed over.
  ASSERT_EQ(ReadSurveyText(text, f, layer, points, {}, &report), 2);
  EXPECT_EQ(report.TooFewFields, 1);
  ASSERT_EQ(report.First.size(), 1u);
  EXPECT_EQ(report.First[0].Number, 3);
  struct Want {
    const char* name;
    double x, y, z;
    const char* dex;
  };
  const Want want[] = {{"P1", 100.5, 200.25, 12.5, "muro"},
                       {"P\xC3\xA8\xC3\xA8", -300, 7, 1, ""}};
  for (std::int32_t i = 1; i <= 2; ++i) {
    const Want& w = want[i - 1];
    double x = 0, y = 0, z = 0;
    points.GetPoint(i, x, y, z);
    EXPECT_EQ(points.PointProperty(i, "Name").ToString(), w.name) << i;
    EXPECT_EQ(x, w.x) << i;
    EXPECT_EQ(y, w.y) << i;
    EXPECT_EQ(z, w.z) << i;
    EXPECT_EQ(points.PointProperty(i, "Dex").ToString(), w.dex) << i;
    EXPECT_EQ(points.PointProperty(i, "Layer").ToString(), "Rilievo") << i;
  }
}

// The duplicate question weighs its answers: Yes says how many points go and within what
// tolerance, No how many points stay within 1 mm of another (a TIN that cut and fill
// refuses) or that none does. No triangulates with them; Yes thins them out, says what
// it removed, builds no TIN and is one undo step; Cancel does nothing, and leaves no step.
TEST(CommandsRoad, DuplicatePromptAnswersDecideWhatIsBuilt) {
  struct Case {
    const char* last;  // the fourth point, near A (0, 0)
    int answer;
    bool tin;
    int points;
    const char* no;  // what the No line says it costs
  };
  const Case cases[] = {
      {"D;0,005;0,009;1", platform::kMbResNo, true, 4, "\r\n    13556-"},
      {"D;0,005;0,009;1", platform::kMbResYes, false, 3, "\r\n    13556-"},
      {"D;0,005;0,009;1", platform::kMbResCancel, false, 4, "\r\n    13556-"},
      {"D;0,0004;0;1", platform::kMbResNo, true, 4, "\r\n    13555- 1. 13562-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.last) + " " + std::to_string(c.answer));
    Env env;
    env.Import(env.Write("dup.csv", std::string("A;0;0;1\nB;10;0;2\nC;0;10;3\n") + c.last + "\n"));
    env.host.ClearCalls();
    const int undo = env.doc().UndoPosition();
    env.host.QueueMessageBox(c.answer);
    env.graf->DoAction("ID_Triangolazione");
    const std::vector<std::string> boxes = env.Boxes();
    ASSERT_FALSE(boxes.empty());
    const std::string& question = boxes[0];
    // "Points: 4 to triangulate.", and what each answer costs under it.
    EXPECT_NE(question.find("10742- 4 10743-"), std::string::npos) << question;
    EXPECT_NE(question.find("10745-\r\n    13553- 1 (13554- 0.01 13561-.\r\n10746-"), std::string::npos) << question;
    EXPECT_NE(question.find(std::string("10746-") + c.no), std::string::npos) << question;
    const auto& tr = env.doc().ActiveMesh->Tr;
    EXPECT_EQ(tr && tr->TriangleCount() > 0, c.tin);
    EXPECT_EQ(env.pt().Count(), c.points);
    if (c.answer == platform::kMbResYes) {
      // One box after the question: what went, the tolerance and mode, triangulate again.
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[1].rfind("1 13557- 4 10391-\r\n10500-: 0.01 (13558-)\r\n10502-: 10505-", 0), 0u)
          << boxes[1];
      EXPECT_NE(boxes[1].find("10750-"), std::string::npos) << boxes[1];
      EXPECT_EQ(env.doc().UndoPosition(), undo % workspace::kUndoSlots + 1);
    }
    if (c.answer == platform::kMbResCancel) {
      EXPECT_EQ(env.doc().UndoPosition(), undo);
    }
  }
  // 0.02 apart in X: no prompt whatever Y is.
  Env env;
  env.Import(env.Write("far.csv", "A;0;0;1\nB;10;0;2\nC;0;10;3\nD;0,02;0,001;1\n"));
  env.host.ClearCalls();
  env.graf->DoAction("ID_Triangolazione");
  EXPECT_FALSE(env.Said(10741));
}

// Thin out points says what it removed, of how many, with which tolerance and mode, and
// that the TIN is the one built before; with nothing to remove it says so and leaves no
// undo step.
TEST(CommandsRoad, ThinOutSaysWhatItRemoved) {
  Env env;
  env.Import(env.Write("dup.csv", "A;0;0;1\nB;10;0;2\nC;0;10;3\nD;0,005;0,009;1\nE;10,004;0;2\n"));
  env.host.QueueMessageBox(platform::kMbResNo);
  env.graf->DoAction("ID_Triangolazione");
  const std::shared_ptr<terrain::TriangleMesh> tin = env.doc().ActiveMesh->Tr;
  ASSERT_TRUE(tin && tin->TriangleCount() > 0);
  env.doc().Panel().Value("pntDecTol", base::Variant(0.005));
  env.doc().Panel().Value("pntDecMode", base::Variant(std::int32_t{0}));
  env.host.ClearCalls();
  const int undo = env.doc().UndoPosition();
  env.graf->DoAction("ID_Decima");
  EXPECT_EQ(env.pt().Count(), 4);
  ASSERT_EQ(env.Boxes().size(), 1u);
  EXPECT_EQ(env.Boxes()[0], "1 13557- 5 10391-\r\n10500-: 0.005 (13558-)\r\n10502-: 10504-\r\n\r\n13559-");
  EXPECT_EQ(env.host.calls("MessageBox")[0].args.at(2).substr(0, 5), "4360-");
  EXPECT_EQ(env.doc().ActiveMesh->Tr, tin);
  EXPECT_NE(env.doc().UndoPosition(), undo);

  env.host.ClearCalls();
  const int after = env.doc().UndoPosition();
  env.graf->DoAction("ID_Decima");
  EXPECT_EQ(env.pt().Count(), 4);
  ASSERT_EQ(env.Boxes().size(), 1u);
  EXPECT_EQ(env.Boxes()[0], "13560-\r\n10500-: 0.005 (13558-)");
  EXPECT_EQ(env.doc().UndoPosition(), after);
}

TEST(CommandsRoad, TooLittleToWorkOnGivesTheMessagesAndChangesNothing) {
  Env env;
  env.graf->DoAction("ID_CurvediLivello");
  EXPECT_TRUE(env.Said(10810));
  env.Import(env.Write("two.csv", "A;0;0;1\nB;10;0;2\nC;5;5;9\n"));
  // Points excluded from triangulation do not count.
  env.pt().PointProperty(3, "prj", base::Variant(std::int16_t{1}));
  env.graf->DoAction("ID_Triangolazione");
  EXPECT_TRUE(env.Said(10738));
  EXPECT_TRUE(!env.doc().ActiveMesh->Tr || env.doc().ActiveMesh->Tr->TriangleCount() == 0);
}

// A plane rising from 100 to 130 over 100 m in X, triangulated.
void TiltedTin(Env& env, double rise) {
  std::string text;
  for (int j = 0; j <= 5; ++j)
    for (int i = 0; i <= 10; ++i)
      text += "P;" + std::to_string(i * 10) + ";" + std::to_string(j * 10) + ";" +
              std::to_string(100 + rise * i / 10) + "\n";
  env.Import(env.Write("tilt.csv", text));
  env.graf->DoAction("ID_Triangolazione");
  ASSERT_GT(env.doc().ActiveMesh->Tr->TriangleCount(), 0);
}

// An outline drawn off the TIN got elevation 0 at its vertices (the lookup's default
// where there is no ground), and the TIN made within it was pulled down to sea level:
// thousands of cubic metres of false volume. A vertex at 0 takes the ground's
// elevation, from the TIN or, beside a clipped one, from the survey; one off the
// survey is named and refused; one with an elevation of its own keeps it.
TEST(CommandsRoad, OutlineVerticesWithoutElevationTakeTheGroundOrAreRefused) {
  Env env;
  TiltedTin(env, 30);  // z = 100 + 0.3 x over (0, 0)-(100, 50)
  workspace::Document& d = env.doc();
  auto plane = [](double x) { return 100 + 0.3 * x; };
  // As the drawing tools make an outline: each vertex takes the TIN's elevation, or 0
  // and the mark of a vertex without one.
  auto drawn = [&](std::initializer_list<std::pair<double, double>> corners) {
    auto l = std::make_shared<terrain::PointList>();
    l->Model = terrain::csHull;
    env.graf->ApplyPolygonStyle(*l);
    auto add = [&](double x, double y) {
      const double z = d.ActiveMesh->Tr->InterpolateZ(x, y, std::nan(""));
      l->AddVertex(x, y, std::isnan(z) ? 0 : z);
      if (std::isnan(z)) workspace::MarkNoElevation(*l, l->Count(), true);
    };
    for (const auto& [x, y] : corners) add(x, y);
    add(corners.begin()->first, corners.begin()->second);
    d.DrawingObjects.emplace_back(l);
    return l;
  };
  auto volume = [&] { return d.ActiveMesh->Tr->Volume(0); };
  auto on_the_plane = [&]() -> ::testing::AssertionResult {
    const terrain::TriangleMesh& tr = *d.ActiveMesh->Tr;
    if (tr.TriangleCount() == 0) return ::testing::AssertionFailure() << "no TIN";
    for (std::int32_t i = 1; i <= tr.PointCount(); ++i) {
      double x, y, z;
      tr.GetPoint(i, x, y, z);
      if (std::abs(z - plane(x)) > 1e-9) return ::testing::AssertionFailure() << "vertex " << i << " at " << z;
    }
    return ::testing::AssertionSuccess();
  };
  // Clipped to a first outline, off the survey's grid lines.
  const auto first = drawn({{21, 11}, {63, 11}, {63, 37}, {21, 37}});
  env.graf->DoAction("ID_Triangolazione");
  EXPECT_TRUE(on_the_plane());
  EXPECT_NEAR(volume(), 42 * 26 * plane(42), 1e-6);

  // A second one drawn beside the clipped TIN (its vertices at 0) becomes the outline.
  first->Model = terrain::tdPolygon;
  const auto second = drawn({{71, 12}, {93, 12}, {93, 44}, {71, 44}});
  double x, y, z;
  second->GetPoint(1, x, y, z);
  ASSERT_EQ(z, 0);
  env.host.ClearCalls();
  env.graf->DoAction("ID_Triangolazione");
  EXPECT_FALSE(env.Said(11419));
  EXPECT_TRUE(on_the_plane());
  EXPECT_NEAR(volume(), 22 * 32 * plane(82), 1e-6);
  second->GetPoint(1, x, y, z);
  EXPECT_EQ(z, 0);  // the drawing stays as drawn

  // One reaching off the survey: named and refused, the model keeping its TIN.
  second->Model = terrain::tdPolygon;
  const auto off = drawn({{80, 10}, {120, 10}, {120, 30}, {80, 30}});
  const std::shared_ptr<terrain::TriangleMesh> before = d.ActiveMesh->Tr;
  env.host.ClearCalls();
  env.graf->DoAction("ID_Triangolazione");
  ASSERT_TRUE(env.Said(11419));
  const std::string box = env.Boxes().back();
  EXPECT_NE(box.find("10768- 3, 11418- 2 11419-"), std::string::npos) << box;
  EXPECT_EQ(d.ActiveMesh->Tr, before);
  EXPECT_NEAR(volume(), 22 * 32 * plane(82), 1e-6);

  // The same vertices with elevations of their own are taken as they are.
  for (std::int32_t i = 1; i <= off->Count(); ++i) {
    off->GetPoint(i, x, y, z);
    if (z == 0) off->ChangePoint(i, std::nullopt, std::nullopt, 250.0);
    workspace::MarkNoElevation(*off, i, false);
  }
  env.host.ClearCalls();
  env.graf->DoAction("ID_Triangolazione");
  EXPECT_FALSE(env.Said(11419));
  double e[6];
  d.ActiveMesh->Tr->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  EXPECT_EQ(e[3], 120);
  EXPECT_EQ(e[5], 250);
}

// A survey from -2 to +3 m: z = -2 + 0.05 x over (0, 0)-(100, 50).
void ShoreTin(Env& env) {
  std::string text;
  for (int j = 0; j <= 5; ++j)
    for (int i = 0; i <= 10; ++i)
      text += "S;" + std::to_string(i * 10) + ";" + std::to_string(j * 10) + ";" + std::to_string(-2 + 0.5 * i) + "\n";
  env.Import(env.Write("shore.csv", text));
  env.graf->DoAction("ID_Triangolazione");
  ASSERT_GT(env.doc().ActiveMesh->Tr->TriangleCount(), 0);
}

// The elevation the TIN holds at a vertex of its own at (x, y); NaN when it has none.
double TinVertexZ(const terrain::TriangleMesh& tr, double x, double y) {
  for (std::int32_t i = 1; i <= tr.PointCount(); ++i) {
    double px, py, pz;
    tr.GetPoint(i, px, py, pz);
    if (px == x && py == y) return pz;
  }
  return std::nan("");
}

// A constraint vertex at 0 was read as one without an elevation: a breakline typed at
// exactly 0 inside a survey from -2 to +3 m was moved to the surface, and a hull at 0
// beside the survey was refused with advice that could not be followed. Only a vertex
// the drawing tools placed without an elevation (marked) takes the ground; a typed or
// imported 0 stays; an object without marks (an older project's) keeps the older rule
// and the status bar says how many vertices took the ground (a vertex on a survey point
// is the point, and takes nothing). A refusal leaves no undo step.
TEST(CommandsRoad, AVertexAtZeroStaysUnlessPlacedWithoutAnElevation) {
  enum Kind { kTyped, kPlacedOffTin, kOlderProject };
  const struct Case {
    const char* name;
    Kind kind;
    terrain::cEnumModel model;
    double x0, x1;  // the line from (x0, y0) to (x1, 25)
    bool refused;
    double z0, z1;  // what the TIN holds at its ends
    int took;       // vertices the status counts as having taken the ground
    double y0 = 25;  // between the survey points unless said
  } cases[] = {
      {"breakline typed at 0", kTyped, terrain::csPath, 35, 75, false, 0, 0, 0},
      {"breakline drawn without elevations", kPlacedOffTin, terrain::csPath, 35, 75, false, -0.25, 1.75, 0},
      {"breakline of an older project", kOlderProject, terrain::csPath, 35, 75, false, -0.25, 1.75, 2},
      {"breakline of an older project from a survey point", kOlderProject, terrain::csPath, 30, 75, false, -0.5,
       1.75, 1, 20},
      {"shoreline typed at 0 beyond the survey", kTyped, terrain::csPath, 35, 135, false, 0, 0, 0},
      {"line drawn beyond the survey", kPlacedOffTin, terrain::csPath, 35, 135, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    ShoreTin(env);
    workspace::Document& d = env.doc();
    std::vector<std::string> status;
    env.graf->OnStatus = [&](std::int32_t pane, const std::string& text, bool) {
      if (pane == 2) status.push_back(text);
    };
    auto line = std::make_shared<terrain::PointList>();
    line->Model = c.model;
    line->AddVertex(c.x0, c.y0, 0);
    line->AddVertex(c.x1, 25, 0);
    if (c.kind != kOlderProject) env.graf->ApplyLineStyle(*line);
    if (c.kind == kPlacedOffTin) {
      workspace::MarkNoElevation(*line, 1, true);
      workspace::MarkNoElevation(*line, 2, true);
    }
    d.DrawingObjects.emplace_back(line);
    // Through the project file, as a saved drawing comes back.
    d.SavePrj(env.dir.File("shore.mdv"), false);
    ASSERT_EQ(d.OpenPrj(env.dir.File("shore.mdv"), false), workspace::OpenResult::kOpened);
    const int undo = d.UndoPosition();
    const std::shared_ptr<terrain::TriangleMesh> before = d.ActiveMesh->Tr;
    env.host.ClearCalls();
    env.graf->DoAction("ID_Triangolazione");
    EXPECT_EQ(env.Said(11419), c.refused);
    if (c.refused) {
      EXPECT_EQ(d.ActiveMesh->Tr, before);
      EXPECT_EQ(d.UndoPosition(), undo);
      continue;
    }
    const terrain::TriangleMesh& tr = *d.ActiveMesh->Tr;
    EXPECT_NEAR(TinVertexZ(tr, c.x0, c.y0), c.z0, 1e-9);
    EXPECT_NEAR(TinVertexZ(tr, c.x1, 25), c.z1, 1e-9);
    const std::string said = status.empty() ? "" : status.back();
    const bool counted = said.find("11702-") != std::string::npos;
    EXPECT_EQ(counted, c.took > 0) << said;
    if (counted) {
      EXPECT_EQ(said.rfind(std::to_string(c.took) + " ", 0), 0u) << said;
    }
  }
}

// Yes to the cut and fill's question put every overlay line into the drawing as a
// breakline: a flat platform triangulated afterwards gave 13,104 triangles instead of
// 160 and wrong volumes, and the lines could be neither seen nor removed at once. They
// are plain lines on a layer of their own now, and Undo takes the whole command back.
TEST(CommandsRoad, CutAndFillLinesAreAResultNotBreaklines) {
  Env env;
  program::LoadDefaultLayers(nullptr);
  const std::size_t layers = program::LayerTable.size();
  TiltedTin(env, 30);  // z = 100 + 0.3 x over (0, 0)-(100, 50)
  workspace::Document& d = env.doc();
  const workspace::MeshPtr ground = d.ActiveMesh;
  auto platform = std::make_shared<workspace::Mesh>();
  platform->Name = "PLATFORM";
  for (int j = 0; j <= 4; ++j)
    for (int i = 0; i <= 4; ++i) platform->pt->AddVertex(20 + 10 * i, 5 + 10 * j, 110);
  d.MeshCollection.push_back(platform);
  // The platform's TIN, triangulated with the drawing as it is.
  auto platform_tin = [&] {
    d.ActiveMesh = platform;
    env.graf->DoAction("ID_Triangolazione");
    std::vector<std::array<double, 9>> tris;
    const terrain::TriangleMesh& tr = *platform->Tr;
    for (std::int32_t i = 1; i <= tr.TriangleCount(); ++i) {
      std::array<double, 9>& t = tris.emplace_back();
      tr.GetTriangle(i, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
    }
    d.ActiveMesh = ground;
    return tris;
  };
  const auto without = platform_tin();
  ASSERT_EQ(without.size(), 32u);
  const std::size_t objects = d.DrawingObjects.size();

  const int undo = d.UndoPosition();
  env.host.QueueInputBox("115");
  env.host.QueueMessageBox(platform::kMbResYes);
  env.graf->DoAction("ID_Spiana1");
  ASSERT_GT(d.DrawingObjects.size(), objects);
  EXPECT_EQ(d.UndoPosition(), undo % workspace::kUndoSlots + 1);
  std::string caption;
  for (const program::LayerRecord& l : program::LayerTable)
    if (l.Key == "VOL") caption = l.Caption;
  ASSERT_EQ(caption, "11700-");
  for (std::size_t i = objects; i < d.DrawingObjects.size(); ++i) {
    const terrain::PointList& l = *std::get<workspace::PointListPtr>(d.DrawingObjects[i]);
    EXPECT_EQ(l.Model, terrain::tdPolyline);
    EXPECT_EQ(l.ClassProperty("Layer").ToString(), caption);
  }
  EXPECT_EQ(platform_tin(), without);

  // The layer hides them in one step, and its Delete in the layer window clears them.
  const auto vol = std::find_if(program::LayerTable.begin(), program::LayerTable.end(),
                                [](const program::LayerRecord& l) { return l.Key == "VOL"; });
  program::CurrentLayerIndex = static_cast<std::int32_t>(vol - program::LayerTable.begin()) + 1;
  vol->Visible = false;
  env.graf->DoAction("ID_Livelli");
  const terrain::PointList& last = *std::get<workspace::PointListPtr>(d.DrawingObjects.back());
  EXPECT_EQ(last.ClassProperty("LayerVisible").ToLong(), 0);
  frmLayers form(env.graf.get());
  form.Load();
  form.Flex.Row(program::CurrentLayerIndex);
  form.Flex_RowColChange();
  env.host.ClearCalls();
  env.host.QueueMessageBox(platform::kMbResYes);
  form.Command2_Click();
  EXPECT_TRUE(env.Said(11701));
  EXPECT_FALSE(env.Said(10282));
  EXPECT_EQ(d.DrawingObjects.size(), objects);
  EXPECT_EQ(program::LayerTable.size(), layers);  // the layer stays
  form.Command2_Click();  // nothing left: a program layer, not deleted
  EXPECT_TRUE(env.Said(10282));

  // Undo brings the lines back; past the platform's triangulation, Undo takes the whole
  // cut and fill back.
  env.graf->DoAction("ID_Undo");
  EXPECT_GT(d.DrawingObjects.size(), objects);
  env.graf->DoAction("ID_Undo");
  EXPECT_GT(d.DrawingObjects.size(), objects);
  env.graf->DoAction("ID_Undo");
  EXPECT_EQ(d.DrawingObjects.size(), objects);
}

TEST(CommandsRoad, IsoZonesKeepTheTopBandOrMakeOneModelPerBand) {
  {
    Env env;
    TiltedTin(env, 30);
    env.doc().Panel().Value("lvlstepz", base::Variant("10"));
    env.doc().Panel().Value("lvlIsoZone", base::Variant(std::int32_t{0}));
    env.graf->DoAction("ID_ISOZONE");
    const auto& tr = env.doc().ActiveMesh->Tr;
    double x0, y0, z0, x1, y1, z1;
    tr->GetExtents(x0, y0, z0, x1, y1, z1);
    // The sliver above the last cut (129.99) stays as the top band.
    EXPECT_DOUBLE_EQ(z1, 130);
    EXPECT_DOUBLE_EQ(z0, 100);
    std::set<std::int32_t> groups;
    for (std::int32_t i = 1; i <= tr->TriangleCount(); ++i) groups.insert(tr->Group(i));
    EXPECT_EQ(groups, (std::set<std::int32_t>{5002, 5003, 5004, 5005}));
  }
  {
    Env env;
    TiltedTin(env, 30);
    env.doc().Panel().Value("lvlstepz", base::Variant("10"));
    env.doc().Panel().Value("lvlIsoZone", base::Variant(std::int32_t{1}));
    const std::size_t models = env.doc().MeshCollection.size();
    env.graf->DoAction("ID_ISOZONE");
    EXPECT_EQ(env.doc().ActiveMesh->Tr->TriangleCount(), 0);
    ASSERT_EQ(env.doc().MeshCollection.size(), models + 4);
    for (std::size_t i = models; i < models + 4; ++i)
      EXPECT_EQ(env.doc().MeshCollection[i]->Name.rfind("ISO-qt: ", 0), 0u);
  }
  struct Case {
    double rise;
    const char* step;
    int text;
  };
  // Flat, a step of nothing, a step longer than the rise.
  const Case refused[] = {{0.0005, "10", 10422}, {30, "0", 12902}, {30, "-5", 12902}, {30, "50", 10423}};
  for (const Case& c : refused) {
    Env env;
    TiltedTin(env, c.rise);
    env.doc().Panel().Value("lvlstepz", base::Variant(c.step));
    const std::int32_t before = env.doc().ActiveMesh->Tr->TriangleCount();
    env.graf->DoAction("ID_ISOZONE");
    EXPECT_TRUE(env.Said(c.text)) << c.step;
    EXPECT_EQ(env.doc().ActiveMesh->Tr->TriangleCount(), before);
  }
}

// A contour step of 0, a negative or NaN step, or text erased the model's contours and
// drew none without a word; a step giving more than 100000 levels erased them too, and
// the library's error escaped the command.
TEST(CommandsRoad, BadContourStepErasedTheContoursWithoutAWord) {
  Env env;
  TiltedTin(env, 30);
  env.doc().Panel().Value("lvlstart", base::Variant(false));
  env.doc().Panel().Value("lvlstepz", base::Variant("10"));
  env.graf->DoAction("ID_CurvediLivello");
  const std::size_t levels = env.doc().ActiveMesh->Levels.size();
  ASSERT_GE(levels, 3u);
  const int undo = env.doc().UndoPosition();
  struct Case {
    const char* step;
    const char* said;
  };
  const Case cases[] = {{"0", "must be a number greater than 0"},
                        {"-5", "must be a number greater than 0"},
                        {"abc", "must be a number greater than 0"},
                        {"nan", "must be a number greater than 0"},
                        {"0.0001", "more than 100000 levels"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    env.host.ClearCalls();
    env.doc().Panel().Value("lvlstepz", base::Variant(c.step));
    EXPECT_NO_THROW(env.graf->DoAction("ID_CurvediLivello"));
    ASSERT_EQ(env.Boxes().size(), 1u);
    EXPECT_NE(env.Boxes()[0].find(c.said), std::string::npos) << env.Boxes()[0];
    EXPECT_NE(env.Boxes()[0].find(c.step), std::string::npos) << env.Boxes()[0];
    EXPECT_EQ(env.doc().ActiveMesh->Levels.size(), levels);
    EXPECT_EQ(env.doc().UndoPosition(), undo);
  }
}

// The Italian program showed these messages in English, with English reasons inside.
TEST(CommandsRoad, RefusalsAndFailuresSpeakTheTablesLanguage) {
  struct Case {
    const char* name;
    std::function<void(Env&)> run;
    std::vector<const char*> it;  // words of the Italian message
    const char* en;               // English words it must not hold
  };
  const Case cases[] = {
      {"contour step 0",
       [](Env& env) {
         env.doc().Panel().Value("lvlstepz", base::Variant("0"));
         env.graf->DoAction("ID_CurvediLivello");
       },
       {"maggiore di 0, non \"0\""}, "greater"},
      {"contour step too small",
       [](Env& env) {
         env.doc().Panel().Value("lvlstepz", base::Variant("0.0001"));
         env.graf->DoAction("ID_CurvediLivello");
       },
       {"più di 100000 livelli", "Scegli un passo"}, "levels"},
      {"no project",
       [](Env& env) { env.doc().OpenPrj(env.Write("junk.mdv", "no project at all"), false); },
       {"non è un progetto che si possa aprire", "Record di blocco errato al byte 0"}, "Bad chunk"},
      {"project in a missing folder",
       [](Env& env) {
         env.doc().ProjectFileName = env.dir.File("missing") + "/site.mdv";
         env.doc().Salva();
       },
       {"Il progetto non si è potuto salvare", "Cartella non trovata"}, "not found"},
  };
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    TiltedTin(env, 30);
    ASSERT_TRUE(program::LoadLanguageFile("IT", 3, "Mendrova"));  // debug marks off
    env.host.ClearCalls();
    c.run(env);
    ASSERT_EQ(env.Boxes().size(), 1u);
    const std::string box = env.Boxes()[0];
    for (const char* words : c.it) EXPECT_NE(box.find(words), std::string::npos) << box;
    EXPECT_EQ(box.find(c.en), std::string::npos) << box;
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
}

// The default 10 m interval on a site of 5 m relief made no contour and said nothing: the
// surveyor took the empty drawing for a finished one. It says no level crosses the model.
TEST(CommandsRoad, ContoursWhereNoLevelCrossesTheModelSaySo) {
  Env env;
  std::string text;
  for (int j = 0; j <= 5; ++j)
    for (int i = 0; i <= 10; ++i)
      text += "P;" + std::to_string(i * 10) + ";" + std::to_string(j * 10) + ";" + std::to_string(101 + i / 2.0) + "\n";
  env.Import(env.Write("flat.csv", text));  // 101 to 106
  env.graf->DoAction("ID_Triangolazione");
  ASSERT_GT(env.doc().ActiveMesh->Tr->TriangleCount(), 0);
  const struct {
    bool start;
    const char* step;
    bool said;
  } cases[] = {{true, "10", true}, {false, "2", false}, {true, "1", false},
               // From the lowest (101): no ground lies below its level, the next is above all.
               {false, "10", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + (c.start ? " from 0" : " from the lowest"));
    env.host.ClearCalls();
    env.doc().Panel().Value("lvlstart", base::Variant(c.start));
    env.doc().Panel().Value("lvlstartz", base::Variant(0.0));
    env.doc().Panel().Value("lvlstepz", base::Variant(c.step));
    env.graf->DoAction("ID_CurvediLivello");
    EXPECT_EQ(env.doc().ActiveMesh->Levels.empty(), c.said);
    EXPECT_EQ(env.Said(11850), c.said);
    EXPECT_EQ(env.Boxes().size(), c.said ? 1u : 0u);
  }
}

// Setting choices as the shipped tables word them, against what the commands do with
// them: thinning's modes once read "by distance"/"by grid", the triangulation's modes
// named the refinement "anisotropic", "Automatic start" was the start elevation's switch
// the wrong way round and the elevation zones' result read "Off"/"On".
TEST(CommandsRoad, SettingChoicesNameWhatTheCommandsDo) {
  struct Case {
    std::int32_t text;
    const char* en;
    const char* it;
    std::function<bool(Env&)> does;  // runs the command, true when it did what the words say
  };
  auto thinned_z = [](Env& env, std::int32_t mode) {
    auto pt = std::make_shared<terrain::PointList>();
    pt->AddVertex(0, 0, 0);
    pt->AddVertex(0.005, 0, 2);
    env.doc().ActiveMesh->pt = pt;
    env.doc().Panel().Value("pntDecTol", base::Variant(0.01));
    env.doc().Panel().Value("pntDecMode", base::Variant(mode));
    env.graf->DoAction("ID_Decima");
    double x = 0, y = 0, z = -1;
    if (pt->Count() == 1) pt->GetPoint(1, x, y, z);
    return z;
  };
  auto first_level = [](Env& env, bool given) {
    env.doc().Panel().Value("lvlstart", base::Variant(given));
    env.doc().Panel().Value("lvlstartz", base::Variant(0.5));
    env.doc().Panel().Value("lvlstepz", base::Variant("1"));
    env.graf->DoAction("ID_CurvediLivello");
    const auto& levels = env.doc().ActiveMesh->Levels;
    return levels.empty() ? -1.0 : levels.front()->Elevation;
  };
  auto zones = [](Env& env, std::int32_t mode) {
    env.doc().Panel().Value("lvlIsoZone", base::Variant(mode));
    env.doc().Panel().Value("lvlstepz", base::Variant("10"));
    const std::size_t before = env.doc().MeshCollection.size();
    env.graf->DoAction("ID_ISOZONE");
    return env.doc().MeshCollection.size() - before;
  };
  const Case cases[] = {
      {10504, "first", "primo", [&](Env& env) { return thinned_z(env, 0) == 0; }},
      {10505, "average", "media", [&](Env& env) { return thinned_z(env, 1) == 1; }},
      {10536, "Refine", "Raffina",
       [](Env& env) {
         const std::int32_t before = env.doc().ActiveMesh->Tr->TriangleCount();
         env.doc().Panel().Value("trimode", base::Variant(std::int32_t{1}));
         env.graf->DoAction("ID_Triangolazione");
         env.doc().Panel().Value("trimode", base::Variant(std::int32_t{0}));
         return env.doc().ActiveMesh->Tr->TriangleCount() > before;
       }},
      {10549, "given elevation", "quota data",
       [&](Env& env) {
         const double off = first_level(env, false);
         return first_level(env, true) == 100.5 && off >= 100 && std::floor(off) == off;
       }},
      {10557, "current survey", "rilievo corrente", [&](Env& env) { return zones(env, 0) == 0; }},
      {10558, "new survey", "nuovo rilievo", [&](Env& env) { return zones(env, 1) >= 3; }},
  };
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  for (const char* code : {"EN", "IT"}) {
    ASSERT_TRUE(program::LoadLanguageFile(code, 3, "Mendrova"));
    for (const Case& c : cases) {
      const std::string text = program::GetLangString(c.text, "");
      SCOPED_TRACE(std::string(code) + " " + std::to_string(c.text) + " " + text);
      EXPECT_NE(text.find(std::string(code) == "EN" ? c.en : c.it), std::string::npos);
      Env env;
      TiltedTin(env, 30);
      env.host.ClearCalls();
      EXPECT_TRUE(c.does(env));
    }
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
}

// Messages and captions that said what the commands do not do: thinning "cannot be undone"
// (one Undo brings the points back), "many points" for one pair within the tolerance,
// "split in two" while the survey stays whole, "too large" for a step of 0 or none, an
// elevation refused when the survey had no TIN, the import's "Fields per record" over the
// point window's elevations, the capture and the bands emptying without a word, a mirror
// value of 0 that ends the command. Each text, as both shipped tables word it, against
// what its command does.
TEST(CommandsRoad, TextsSayWhatTheirCommandsDo) {
  const std::string dup = "A;0;0;1\nB;10;0;2\nC;0;10;3\nD;0,005;0,009;1\n";
  auto split = [](Env& env, const char* level) {
    const std::size_t models = env.doc().MeshCollection.size();
    env.host.QueueInputBox(level);
    env.graf->DoAction("ID_Spianaedividi");
    return env.doc().MeshCollection.size() - models;
  };
  auto zones = [](Env& env, const char* step, std::int32_t mode) {
    env.doc().Panel().Value("lvlIsoZone", base::Variant(mode));
    env.doc().Panel().Value("lvlstepz", base::Variant(step));
    const std::size_t models = env.doc().MeshCollection.size();
    env.graf->DoAction("ID_ISOZONE");
    return env.doc().MeshCollection.size() - models;
  };
  auto mirror = [](Env& env, const char* value) {
    env.host.QueueMessageBox(platform::kMbResYes);
    env.host.QueueInputBox("E");
    env.host.QueueInputBox(value);
    env.graf->DoAction("ID_InvertiCoordinate");
    double x = 0, y = 0, z = 0;
    env.pt().GetPoint(2, x, y, z);
    return x;
  };
  struct Case {
    std::int32_t text;
    const char* en;
    const char* it;
    std::function<bool(Env&)> does;  // runs the command, true when it did what the words say
  };
  const Case cases[] = {
      {10748, "Undo brings the points back", "Annulla riporta i punti",
       [&](Env& env) {
         env.Import(env.Write("dup.csv", dup));
         env.host.QueueMessageBox(platform::kMbResYes);  // thin out and stop
         env.graf->DoAction("ID_Triangolazione");
         const bool thinned = env.pt().Count() == 3;
         env.graf->DoAction("ID_Undo");
         return thinned && env.pt().Count() == 4;
       }},
      {10741, "within the duplicate tolerance", "meno della tolleranza punti doppi",
       [&](Env& env) {
         env.Import(env.Write("dup.csv", dup));  // four points, not many
         env.host.QueueMessageBox(platform::kMbResCancel);
         env.graf->DoAction("ID_Triangolazione");
         return env.Said(10741);
       }},
      {10364, "stays whole", "resta intero",
       [&](Env& env) {
         TiltedTin(env, 30);
         const std::int32_t triangles = env.doc().ActiveMesh->Tr->TriangleCount();
         return split(env, "115") == 2 && env.Said(10364) &&
                env.doc().ActiveMesh->Tr->TriangleCount() == triangles;
       }},
      {10362, "lowest and highest", "minima e la massima",
       [&](Env& env) {
         TiltedTin(env, 30);
         return split(env, "500") == 0 && env.Said(10362) && !env.Said(12903);
       }},
      {12903, "no TIN", "non ha un TIN",
       [&](Env& env) {
         env.Import(env.Write("three.csv", "A;0;0;1\nB;10;0;5\nC;0;10;9\n"));
         return split(env, "5") == 0 && env.Said(12903) && !env.Said(10362);
       }},
      {10423, "too large", "troppo grande",
       [&](Env& env) {
         TiltedTin(env, 30);
         return zones(env, "50", 0) == 0 && env.Said(10423) && !env.Said(12902);
       }},
      {12902, "greater than 0", "maggiore di 0",
       [&](Env& env) {
         TiltedTin(env, 30);
         const std::int32_t triangles = env.doc().ActiveMesh->Tr->TriangleCount();
         bool right = true;
         for (const char* step : {"0", "-5", "abc"}) {
           env.host.ClearCalls();
           right = right && zones(env, step, 0) == 0 && env.Said(12902) && !env.Said(10423) &&
                   env.Boxes().back().find(std::string("\"") + step + "\"") != std::string::npos;
         }
         return right && env.doc().ActiveMesh->Tr->TriangleCount() == triangles;
       }},
      {10558, "current TIN emptied", "TIN corrente svuotato",
       [&](Env& env) {
         TiltedTin(env, 30);
         return zones(env, "10", 1) >= 3 && env.doc().ActiveMesh->Tr->TriangleCount() == 0;
       }},
      {12901, "other surveys", "altri rilievi",
       [](Env& env) {
         // The heading of the grid of the point's elevations in the other surveys.
         std::string heading, column0, column1;
         env.host.QueueFormScript("FPnt", [&](platform::Form& form) {
           auto& f = static_cast<FPnt&>(form);
           heading = f.cmd0.Caption();
           column0 = f.Flex1.TextMatrix(0, 0);
           column1 = f.Flex1.TextMatrix(0, 1);
           f.Command2_Click();
         });
         env.graf->RunSeam("InputPoint(New)");
         return heading == program::GetLangString(12901, "") && heading != program::GetLangString(10148, "") &&
                column0 == program::GetLangString(10185, "") && column1 == program::GetLangString(10186, "");
       }},
      {4370, "Replace points", "Sostituisci punti",
       [](Env& env) {
         TiltedTin(env, 30);
         const std::int32_t vertices = env.doc().ActiveMesh->Tr->GetPointList()->Count();
         env.pt().AddVertex(500, 500, 1);  // no vertex of the TIN
         env.graf->DoAction("ID_CatturaPunti");
         return env.pt().Count() == vertices && env.pt().FindPoint(500, 500, 0.001, 0) == 0;
       }},
      {12905, "no points", "senza punti",
       [](Env& env) {
         TiltedTin(env, 30);
         const std::int32_t points = env.pt().Count();
         env.doc().ActiveMesh->Tr = std::make_shared<terrain::TriangleMesh>();
         env.graf->DoAction("ID_CatturaPunti");
         const bool emptied = env.pt().Count() == 0;
         env.graf->DoAction("ID_Undo");
         return emptied && env.pt().Count() == points;
       }},
      {10429, "0 cancels", "0 annulla",
       [&](Env& env) {
         TiltedTin(env, 30);
         double x = 0, y = 0, z = 0;
         env.pt().GetPoint(2, x, y, z);
         const int undo = env.doc().UndoPosition();
         const bool kept = mirror(env, "0") == x && env.doc().UndoPosition() == undo;
         return kept && mirror(env, "200") == 200 - x;
       }},
  };
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  for (const char* code : {"EN", "IT"}) {
    ASSERT_TRUE(program::LoadLanguageFile(code, 3, "Mendrova"));
    for (const Case& c : cases) {
      const std::string text = program::GetLangString(c.text, "");
      SCOPED_TRACE(std::string(code) + " " + std::to_string(c.text) + " " + text);
      EXPECT_NE(text.find(std::string(code) == "EN" ? c.en : c.it), std::string::npos);
      Env env;
      env.host.ClearCalls();
      EXPECT_TRUE(c.does(env));
    }
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
}

// Contours and the TIN of a large survey take long: Esc, where the library polls it, stops
// them, and the model keeps the contours or the TIN it had; the next run goes through.
TEST(CommandsRoad, EscStopsContoursAndTriangulationKeepingWhatTheModelHad) {
  Env env;
  TiltedTin(env, 30);
  env.doc().Panel().Value("lvlstart", base::Variant(false));
  env.doc().Panel().Value("lvlstepz", base::Variant("10"));
  env.graf->DoAction("ID_CurvediLivello");
  const auto levels = env.doc().ActiveMesh->Levels;
  ASSERT_GE(levels.size(), 3u);

  env.doc().Panel().Value("lvlstepz", base::Variant("1"));
  env.host.AdvanceClock(1000);  // the last report is long past: the next one is made
  env.host.QueueEscKey(true);
  env.host.ClearCalls();
  env.graf->DoAction("ID_CurvediLivello");
  EXPECT_EQ(env.doc().ActiveMesh->Levels, levels);
  ASSERT_EQ(env.Boxes().size(), 1u);
  EXPECT_EQ(env.Boxes()[0], program::ProcessErrorText(1));
  env.host.AdvanceClock(1000);
  env.host.ClearCalls();
  env.graf->DoAction("ID_CurvediLivello");
  EXPECT_GT(env.doc().ActiveMesh->Levels.size(), 3 * levels.size());
  EXPECT_TRUE(env.Boxes().empty());

  const auto tin = env.doc().ActiveMesh->Tr;
  env.host.ClearCalls();
  env.host.AdvanceClock(1000);
  env.host.QueueEscKey(true);
  env.graf->DoAction("ID_Triangolazione");
  EXPECT_EQ(env.doc().ActiveMesh->Tr, tin);
  ASSERT_EQ(env.Boxes().size(), 1u);
  EXPECT_EQ(env.Boxes()[0], program::ProcessErrorText(1));
  env.host.ClearCalls();
  env.host.AdvanceClock(1000);
  env.graf->DoAction("ID_Triangolazione");
  EXPECT_NE(env.doc().ActiveMesh->Tr, tin);
  EXPECT_TRUE(env.Boxes().empty());
}

// The undo snapshot and the duplicate check took seconds on a million points with
// nothing on screen: the strip and a status text show from the click on, and the strip
// goes when the command ends.
TEST(CommandsRoad, TriangulationAndContoursShowTheirWorkFromTheClick) {
  Env env;
  TiltedTin(env, 30);
  platform::Form owner("MDIForm1");
  platform::ProgressBar bar(owner, "PB");
  bar.Visible(false);
  program::SetProgressBar(&bar);
  std::vector<std::string> texts;  // pane 2's texts, "+" when the strip showed
  env.graf->OnStatus = [&](std::int32_t pane, const std::string& text, bool) {
    if (pane == 2 && !text.empty()) texts.push_back(text.substr(0, text.find('-')) + (bar.Visible() ? "+" : ""));
  };
  env.graf->DoAction("ID_Triangolazione");
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], "11471+");
  EXPECT_EQ(texts[1], "11472+");
  EXPECT_EQ(texts[2], "10751+");
  EXPECT_FALSE(bar.Visible());

  texts.clear();
  env.doc().Panel().Value("lvlstepz", base::Variant("10"));
  env.graf->DoAction("ID_CurvediLivello");
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "11471+");
  EXPECT_EQ(texts[1], "10811+");
  EXPECT_FALSE(bar.Visible());
  EXPECT_FALSE(env.doc().ActiveMesh->Levels.empty());
  program::SetProgressBar(nullptr);
}

// The preview's thinning of a large TIN took longer than its triangulation, inside the
// command: a TIN the preview thins (over 18,000 triangles) is put in once the command
// has returned, the scene the same as built at once; a smaller one at once. A command
// running when it comes due (its pump runs timers) holds it back to the next tick.
// The preview's scene: each vertex's model position, then each polygon's colour and
// corners.
std::vector<double> PreviewScene(const drawing::Daviv3I& v) {
  std::vector<double> out;
  for (std::int32_t o = 1; o <= v.Count; ++o) {
    const drawing::SceneObject& obj = v.SceneObjectAt(o);
    for (const drawing::SceneVertex& p : obj.Vertices) out.insert(out.end(), {p.ModelPos.X, p.ModelPos.Y, p.ModelPos.Z});
    for (const drawing::ScenePolygon& poly : obj.Polygons) {
      out.push_back(poly.Color);
      for (std::int32_t k = 1; k <= poly.VertexCount; ++k) out.push_back(obj.Corner(poly, k));
    }
  }
  return out;
}

TEST(CommandsRoad, ALargeTinsPreviewComesAfterTheCommandTheSameAsAtOnce) {
  const auto scene = PreviewScene;
  for (const double e : {0.0, 2618400.0}) {
    for (const auto& [side, later] : {std::pair{110, true}, {40, false}}) {
      SCOPED_TRACE(::testing::Message() << side << " x " << side << " at " << e);
      Env env;
      auto box = std::make_shared<platform::HeadlessPictureBox>(200, 150);
      env.graf->P3D.Surface(box.get());
      env.graf->preview3d().BoxReady();
      env.graf->P3D.Visible(true);
      for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) env.pt().AddVertex(e + i * 2.0 + (j % 3) * 0.1, 1187300 + j * 2.0, 100 + std::sin(i * 0.2) * j * 0.1);
      }
      env.graf->DoAction("ID_Triangolazione");
      ASSERT_GT(env.doc().ActiveMesh->Tr->TriangleCount(), later ? 18000 : 1000);
      drawing::Daviv3I& v = *env.graf->preview3d().Viewer();
      EXPECT_EQ(env.graf->PreviewTimer.Enabled(), later);
      if (later) {
        EXPECT_EQ(v.Count, 0);
        EXPECT_TRUE(env.graf->RunUnlessBusy([&] { env.host.AdvanceClock(1000); }));
        EXPECT_EQ(v.Count, 0);
        EXPECT_TRUE(env.graf->PreviewTimer.Enabled());
        env.host.AdvanceClock(1000);
        EXPECT_FALSE(env.graf->PreviewTimer.Enabled());
      }
      const std::vector<double> shown = scene(v);
      EXPECT_FALSE(shown.empty());
      env.graf->RunSeam("Send3D");
      EXPECT_EQ(shown, scene(v));
    }
  }
}

// Two surveys the preview thins, told apart by their relief, each triangulated, the
// second active; the project saved and remembered as the recent file; each survey's
// scene as built at once.
struct LargePreviews {
  std::shared_ptr<platform::HeadlessPictureBox> box = std::make_shared<platform::HeadlessPictureBox>(200, 150);
  workspace::MeshPtr first, second;
  std::vector<double> first_scene, second_scene;
  std::string path;
};

void MakeLargePreviews(Env& env, test::Origin o, LargePreviews& p) {
  env.graf->P3D.Surface(p.box.get());
  env.graf->preview3d().BoxReady();
  env.graf->P3D.Visible(true);
  drawing::Daviv3I& v = *env.graf->preview3d().Viewer();
  workspace::Document& d = env.doc();
  const auto survey = [&](double wave) {
    for (int j = 0; j < 110; ++j) {
      for (int i = 0; i < 110; ++i) env.pt().AddVertex(o.x + i * 2.0 + (j % 3) * 0.1, o.y + j * 2.0, 100 + std::sin(i * wave) * j * 0.1);
    }
    env.graf->DoAction("ID_Triangolazione");
    ASSERT_GT(d.ActiveMesh->Tr->TriangleCount(), 18000);
    env.host.AdvanceClock(1000);
  };
  survey(0.2);
  p.first = d.ActiveMesh;
  d.MeshCollection.push_back(std::make_shared<workspace::Mesh>());
  d.ActiveMesh = d.MeshCollection.back();
  d.ActiveMesh->Name = "DTM 2";
  survey(0.5);
  p.second = d.ActiveMesh;
  p.second_scene = PreviewScene(v);
  d.ActiveMesh = p.first;
  env.graf->RunSeam("Send3D");
  p.first_scene = PreviewScene(v);
  ASSERT_FALSE(p.first_scene.empty());
  ASSERT_NE(p.first_scene, p.second_scene);
  d.ActiveMesh = p.second;
  p.path = env.dir.File("month.mdv");
  d.SavePrj(p.path, false);
  platform::Settings().Save(program::kAppKey, "Settings", "Recent", p.path);
}

// `body` on a window holding LargePreviews, at the origin and at a national grid's.
void WithLargePreviews(const std::function<void(Env&, LargePreviews&)>& body) {
  for (const test::Origin o : {test::kOrigins[0], test::kOrigins[2]}) {
    SCOPED_TRACE(::testing::Message() << o.x << ", " << o.y);
    Env env;
    LargePreviews p;
    MakeLargePreviews(env, o, p);
    if (::testing::Test::HasFatalFailure()) return;
    body(env, p);
  }
}

// Open and Undo read a whole project and put its TIN in the preview: a TIN the preview
// thins (at millions of triangles as long as the reading) goes in once the command has
// returned, the scene the one it had before the save or the step; Undo keeps the survey
// worked on, Open shows the first. New empties the preview.
TEST(CommandsRoad, CommandsThatReplaceTheProjectBuildALargePreviewAfterReturning) {
  WithLargePreviews([](Env& env, LargePreviews& p) {
    drawing::Daviv3I& v = *env.graf->preview3d().Viewer();
    workspace::Document& d = env.doc();

    struct Row {
      const char* action;
      std::function<void()> prepare;
      bool later;
      const std::vector<double>* shown;
    };
    const std::vector<double> none;
    const Row rows[] = {
        {"ID_Undo", [&] {
           env.graf->DoAction("ID_Triangolazione");  // the step undone: the same TIN again
           env.host.AdvanceClock(1000);
         }, true, &p.second_scene},
        {"ID_Apri", [&] { env.host.QueueFileDialog({true, p.path, 1}); }, true, &p.first_scene},
        {"ID_RecentFile", [] {}, true, &p.first_scene},
        {"ID_Nuovo", [] {}, false, &none},
    };
    // A preview built inside the command and emptied again before it returned.
    int built = 0;
    const std::function<void()> send = d.OnSend3D;
    d.OnSend3D = [&] {
      ++built;
      send();
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.action);
      row.prepare();
      d.ProjectChanged = false;
      built = 0;
      env.graf->DoAction(row.action);
      EXPECT_EQ(built, 0);
      EXPECT_EQ(v.Count, 0);
      EXPECT_EQ(env.graf->PreviewTimer.Enabled(), row.later);
      env.host.AdvanceClock(1000);
      EXPECT_FALSE(env.graf->PreviewTimer.Enabled());
      EXPECT_EQ(PreviewScene(v), *row.shown);
    }
  });
}

// A command that shows a large TIN again on its way (an import into a new survey that
// brought no point gives the survey before back; an extrusion with nothing selected
// says so and sends the preview) leaves its preview for after it, as "Triangulation"
// does: built inside, its seconds at millions of triangles held the command and its
// Esc. The scene is the one built at once; Refresh 3D, and a setting applied outside
// any command, still build it at once.
TEST(CommandsRoad, ALargePreviewACommandAsksOnTheWayComesAfterIt) {
  Env env;
  LargePreviews p;
  MakeLargePreviews(env, test::kOrigins[2], p);
  if (HasFatalFailure()) return;
  drawing::Daviv3I& v = *env.graf->preview3d().Viewer();
  const std::string empty = env.Write("empty.csv", "");
  const struct {
    const char* name;
    std::function<void()> run;
    bool later;
  } rows[] = {
      {"import into a new survey, no point", [&] {
         env.host.QueueFormScript("fImport", [empty](platform::Form& form) {
           auto& dialog = static_cast<fImport&>(form);
           dialog.Combo1.UserSelect(0);
           dialog.Combo2.UserSelect(static_cast<int>(ImportOption::kNewSurvey));
           dialog.Text1.Text(empty);
           dialog.Command3_Click();
         });
         env.graf->DoAction("ID_Importa");
       }, true},
      {"extrusion, nothing selected", [&] { env.graf->DoAction("ID_Estrusione"); }, true},
      {"Refresh 3D", [&] { env.graf->DoAction("ID_Aggiorna3D"); }, false},
      // Outside a command nothing waits on it: at once, with its bar and Esc.
      {"the colouring applied from the settings panel", [&] {
         env.doc().ApplySetting(&env.doc().Panel().Prop("ColorTri"));
       }, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    env.graf->preview3d().Q3DClear();
    row.run();
    EXPECT_EQ(env.doc().ActiveMesh, p.second);
    EXPECT_EQ(env.graf->PreviewTimer.Enabled(), row.later);
    EXPECT_EQ(v.Count, row.later ? 0 : 1);
    env.host.AdvanceClock(1000);
    EXPECT_FALSE(env.graf->PreviewTimer.Enabled());
    EXPECT_EQ(PreviewScene(v), p.second_scene);
  }
}

// What the preview's build may not touch: each survey with its points and TIN, the
// survey shown, the undo ring, the changed flag and the file.
std::vector<std::string> ProjectState(const workspace::Document& d) {
  std::vector<std::string> out;
  for (const workspace::MeshPtr& m : d.MeshCollection) {
    std::ostringstream s;
    s << m->Name << ":" << (m->pt ? m->pt->Count() : 0) << "/" << m->Tr.get() << "/"
      << (m->Tr ? m->Tr->TriangleCount() : 0) << (m == d.ActiveMesh ? "*" : "");
    out.push_back(s.str());
  }
  out.push_back(std::to_string(d.UndoPosition()) + (d.ProjectChanged ? " changed " : " ") + d.ProjectFileName);
  return out;
}

// Esc at the first or the last report of a large TIN's preview built after Triangulation,
// Undo, Open or Recent (the key scripted at that report) stops the build: the project
// stays as the command left it, and the preview, emptied when the command handed it
// over, stays empty (no scene of the TIN before passes for this one's) with status
// pane 2 saying it is not shown (11409). Refresh 3D then builds the scene a build
// without Esc gives.
TEST(CommandsRoad, EscInALargePreviewsBuildKeepsTheProjectAndLeavesThePreviewEmptySayingSo) {
  WithLargePreviews([](Env& env, LargePreviews& p) {
    drawing::Daviv3I& v = *env.graf->preview3d().Viewer();
    workspace::Document& d = env.doc();
    std::string pane2;
    env.graf->OnStatus = [&](std::int32_t pane, const std::string& text, bool) {
      if (pane == 2) pane2 = text;
    };
    const auto looks = [&] { return env.host.calls("EscKeyDown").size(); };
    struct Row {
      const char* action;
      std::function<void()> prepare;
      const std::vector<double>* shown;
    };
    const Row rows[] = {
        {"ID_Triangolazione", [] {}, &p.second_scene},
        {"ID_Undo", [&] {
           env.graf->DoAction("ID_Triangolazione");
           env.host.AdvanceClock(1000);
         }, &p.second_scene},
        {"ID_Apri", [&] { env.host.QueueFileDialog({true, p.path, 1}); }, &p.first_scene},
        {"ID_RecentFile", [] {}, &p.first_scene},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.action);
      // Built whole first: how many reports the build reads the key at.
      std::size_t reports = 0;
      for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(at);
        row.prepare();
        d.ProjectChanged = false;  // no question whether to save
        env.graf->DoAction(row.action);
        ASSERT_TRUE(env.graf->PreviewTimer.Enabled());
        const std::vector<std::string> before = ProjectState(d);
        const std::size_t press = at == 2 ? reports : at;
        for (std::size_t k = 1; k <= press; ++k) env.host.QueueEscKey(k == press);
        const std::size_t looked = looks();
        env.host.AdvanceClock(1000);
        EXPECT_FALSE(env.graf->PreviewTimer.Enabled());
        EXPECT_EQ(ProjectState(d), before);
        if (at == 0) {
          reports = looks() - looked;
          ASSERT_GE(reports, 2u);
          EXPECT_EQ(PreviewScene(v), *row.shown);
          EXPECT_EQ(pane2, "");
          continue;
        }
        EXPECT_EQ(looks() - looked, press);
        EXPECT_EQ(v.Count, 0);
        EXPECT_EQ(pane2.rfind("11409", 0), 0u) << pane2;
        env.graf->DoAction("ID_Aggiorna3D");
        EXPECT_EQ(PreviewScene(v), *row.shown);
      }
    }
  });
}

// A TIN of 65,536 triangles or more takes seconds to paint, where no report can come:
// it is painted once the command has returned, at the window's next message, and once;
// when a command runs then, at the message after it. A smaller one at once. A window
// gone by then paints nothing. A volume's command ends the same way.
TEST(CommandsRoad, ALargeTinIsPaintedOnceTheCommandHasReturned) {
  const auto survey = [](Env& env, int side) {
    for (int j = 0; j < side; ++j) {
      for (int i = 0; i < side; ++i) env.pt().AddVertex(2618400 + i * 2.0 + (j % 3) * 0.1, 1187300 + j * 2.0, 100 + std::sin(i * 0.2) * j * 0.1);
    }
  };
  for (const auto& [side, later] : {std::pair{200, true}, {40, false}}) {
    SCOPED_TRACE(side);
    Env env;
    survey(env, side);
    int paints = 0;
    const std::function<void()> paint = env.doc().OnRedraw;
    env.doc().OnRedraw = [&] {
      ++paints;
      paint();
    };
    env.graf->DoAction("ID_Triangolazione");
    ASSERT_EQ(env.doc().ActiveMesh->Tr->TriangleCount() >= 65536, later);
    const int at_once = paints;
    EXPECT_EQ(at_once, later ? 0 : 1);
    EXPECT_TRUE(env.graf->RunUnlessBusy([&] { env.host.PumpMessages(); }));
    EXPECT_EQ(paints, at_once);
    env.host.PumpMessages();
    env.host.PumpMessages();
    EXPECT_EQ(paints, 1);
    // A volume's command paints the same plan again, the same way.
    paints = 0;
    env.host.ClearCalls();
    env.host.QueueInputBox("100");
    env.host.QueueMessageBox(platform::kMbResNo);
    env.graf->DoAction("ID_Spiana1");
    ASSERT_TRUE(env.Said(10726));
    EXPECT_EQ(paints, later ? 0 : 1);
    env.host.PumpMessages();
    env.host.PumpMessages();
    EXPECT_EQ(paints, 1);
  }
  Env env;
  survey(env, 200);
  env.graf->DoAction("ID_Triangolazione");
  env.graf.reset();
  env.host.PumpMessages();
}

// Every command of the table, under each kind of selection, on a plan that counts as
// large: none paints the window before it has returned, and one that paints does so
// once after. A paint read back at once (print, DXF, extents) is the command's work.
TEST(CommandsRoad, NoCommandPaintsALargePlanBeforeItHasReturned) {
  struct Lowered {
    std::int64_t was = drawing_window::PaintLaterTriangles;
    Lowered() { drawing_window::PaintLaterTriangles = 0; }
    ~Lowered() { drawing_window::PaintLaterTriangles = was; }
  } lowered;
  using Walk = test::WalkEnv;
  const auto second_survey = [](Walk& env) {
    auto other = std::make_shared<workspace::Mesh>();
    other->Name = "Other";
    other->Tr = env.doc().ActiveMesh->Tr->Clone();
    other->pt = std::make_shared<terrain::PointList>();
    env.doc().MeshCollection.push_back(other);
  };
  const auto choose = [](std::vector<int> entries) {
    return [entries](platform::Form& form) {
      auto& f = static_cast<ChooseDTM&>(form);
      for (const int i : entries) f.List1.Selected(i, true);
      f.Command1_Click();
    };
  };
  platform::HeadlessPrinter printer(210, 297, 25);
  struct Restore {
    drawing_window::PrintDialogFunction dialog = drawing_window::SetPrintDialog(nullptr);
    ~Restore() {
      SetImportFormatsPath("");
      platform::SetPrinter(nullptr);
      drawing_window::SetPrintDialog(dialog);
    }
  } restore;
  // What a command needs before it reaches its paint: a file to open, import or export
  // to, a printer, a copy to paste, a step for the zones, a vector map to delete, a
  // second survey, a dialog's answers.
  const std::map<std::int32_t, std::function<void(Walk&)>> prepare = {
      {1010, [](Walk& env) { env.host.QueueMessageBox(platform::kMbResNo); }},
      {1020,
       [](Walk& env) {
         const std::string path = env.dir.File("walk.mdv");
         env.doc().SavePrj(path, false);
         env.host.QueueFileDialog({true, path, 1});
         env.host.QueueMessageBox(platform::kMbResNo);
       }},
      {1047, [](Walk& env) { env.host.QueueFileDialog({true, env.dir.File("walk.dxf"), 1}); }},
      {1110,
       [&](Walk&) {
         platform::SetPrinter(&printer);
         drawing_window::SetPrintDialog([] { return std::string("OK"); });
       }},
      {2020,
       [](Walk& env) {
         env.Select(3);
         env.Execute(2010);
       }},
      {4310,
       [](Walk& env) {
         SetImportFormatsPath(env.dir.File("MVimport.flt"));
         ImportFormats = {CsvFormat()};
         SaveImportFormats();
         const std::string file = env.dir.File("survey.csv");
         std::ofstream(file, std::ios::binary) << Grid(true);
         env.host.QueueFormScript("fImport", [file](platform::Form& form) {
           auto& d = static_cast<fImport&>(form);
           d.Combo1.UserSelect(0);
           d.Text1.Text(file);
           d.Command3_Click();
         });
       }},
      {5570, [](Walk& env) { env.doc().Panel().Value("lvlstepz", base::Variant("1")); }},
      {5590, [](Walk& env) { env.Execute(5580); }},
      {5630,
       [&](Walk& env) {
         second_survey(env);
         env.host.QueueFormScript("ChooseDTM", choose({0, 1}));
         env.host.QueueInputBox("0");
         env.host.QueueMessageBox(platform::kMbResNo);
       }},
      {5656,
       [&](Walk& env) {
         second_survey(env);
         env.host.QueueFormScript("ChooseDTM", choose({1}));
         env.host.QueueMessageBox(platform::kMbResYes);
       }},
      {6590,
       [](Walk& env) {
         env.host.QueueFormScript("fEtichi", [](platform::Form& form) {
           auto& f = static_cast<fEtichi&>(form);
           f.Combo1.ListIndex(0);
           f.Command1_Click();
         });
       }},
  };
  std::set<std::int32_t> painted, read_back;
  for (const std::int32_t id : test::Commands()) {
    // A prepared command takes the road its preparation gives, under any selection.
    const int selections = prepare.contains(id) ? 1 : 5;
    for (int selection = 0; selection < selections; ++selection) {
      const std::string where = "command " + std::to_string(id) + ", selection " + std::to_string(selection);
      Walk env(test::kOrigins[1]);
      if (const auto p = prepare.find(id); p != prepare.end()) p->second(env);
      env.Select(selection);
      env.host.PumpMessages();
      bool running = false;
      int inside = 0, after = 0;
      const std::function<void()> paint = env.doc().OnRedraw;
      env.doc().OnRedraw = [&] {
        if (env.doc().CAD->DrawsToWindow()) {
          ++(running ? inside : after);
        } else if (running) {
          read_back.insert(id);
        }
        paint();
      };
      running = true;
      env.Execute(id);
      running = false;
      env.host.PumpMessages();
      env.host.PumpMessages();
      EXPECT_EQ(inside, 0) << where;
      EXPECT_LE(after, 1) << where;
      if (after > 0) painted.insert(id);
    }
  }
  // The walk reached the paint of each command that paints the plan: New, Open, Undo,
  // paste, delete, layers, redraw and zooms, a new survey, import, random points,
  // groups, decimation, the TIN's points, point tools, outlines, the triangulation,
  // contours, iso-zones, vector map, Voronoi, grids, volumes, excavation, merge,
  // sections, plane, offset, resizing, labels, iso-lines, outside triangles, extents,
  // settings, the panel and the 3D window, lines to points, deleting all objects,
  // sections removed, the selection's elevation.
  for (const std::int32_t id :
       {1010, 1020, 2003, 2020, 2030, 2120, 2130, 3010, 3034, 3035, 3036, 3045, 4300, 4310, 4320,
        4340, 4360, 4370, 5400, 5410, 5420, 5430, 5440, 5510, 5520, 5550, 5560, 5570, 5580, 5590,
        5602, 5606, 5608, 5615, 5630, 5640, 5656, 5660, 5670, 6540, 6550, 6570, 6580, 6590, 6600,
        6610, 6620, 6630, 6810, 6840, 7810, 7820, 8057, 8210, 9020, 10463, 10862, 10867, 10870, 10967}) {
    EXPECT_TRUE(painted.contains(id)) << "the walk never reached the paint of command " << id;
  }
  // The paints read back inside their command: the DXF export, the print preview, the
  // print, the zoom to the extents.
  for (const std::int32_t id : {1047, 1080, 1110, 3045}) {
    EXPECT_TRUE(read_back.contains(id)) << "command " << id << " put off the paint it reads back";
  }
  // Outside a command (a scroll, a mouse tool) the plan is painted at once.
  Walk env(test::kOrigins[1]);
  env.host.PumpMessages();
  int paints = 0;
  const std::function<void()> paint = env.doc().OnRedraw;
  env.doc().OnRedraw = [&] {
    ++paints;
    paint();
  };
  env.graf->Redraw();
  EXPECT_EQ(paints, 1);
  // A command waiting in a box after it put its paint off: its pump runs no call that
  // posts itself again and again; the paint comes once it has returned.
  env.host.ClearCalls();
  EXPECT_TRUE(env.graf->RunUnlessBusy([&] {
    env.graf->Redraw();
    for (int i = 0; i < 3; ++i) env.host.PumpMessages();
  }));
  EXPECT_EQ(env.host.calls("Defer").size(), 1u);
  // Another command ending before the window's next message posts it again: painted once.
  EXPECT_TRUE(env.graf->RunUnlessBusy([] {}));
  EXPECT_EQ(paints, 1);
  env.host.PumpMessages();
  env.host.PumpMessages();
  EXPECT_EQ(paints, 2);
}

// A triangulation stopped by Esc showed its refusal under "Triangulation done", and the
// status kept it: a stopped run never says done, a finished one does.
TEST(CommandsRoad, AStoppedTriangulationNeverSaysDone) {
  for (const bool esc : {true, false}) {
    SCOPED_TRACE(esc);
    Env env;
    TiltedTin(env, 30);
    const std::shared_ptr<terrain::TriangleMesh> before = env.doc().ActiveMesh->Tr;
    std::vector<std::string> texts;
    env.graf->OnStatus = [&](std::int32_t pane, const std::string& text, bool) {
      if (pane == 2) texts.push_back(text);
    };
    env.host.ClearCalls();
    env.host.AdvanceClock(1000);  // the last report is long past: the next one is made
    env.host.QueueEscKey(esc);
    env.graf->DoAction("ID_Triangolazione");
    bool done = false;
    for (const std::string& t : texts) done = done || t.rfind("10752-", 0) == 0;
    EXPECT_EQ(done, !esc);
    EXPECT_EQ(env.Boxes().size(), esc ? 1u : 0u);
    if (esc) {
      EXPECT_EQ(env.Boxes()[0], program::ProcessErrorText(terrain::ecInterruptByUser));
      EXPECT_EQ(env.doc().ActiveMesh->Tr, before);
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts.back(), "");
    }
  }
}

// The readers opened files with a plain stream: the ASCII import of /dev/zero grew past
// 840 MB, of a pipe waited in the open for a writer, and of a folder let a library
// exception escape with the hourglass left on. Only regular files are read; anything
// else is "file not found" with the reason.
TEST(CommandsRoad, ImportOfADeviceAPipeOrAFolderRanAwayOrHung) {
  Env env;
  ASSERT_EQ(::mkfifo(env.dir.File("pipe").c_str(), 0600), 0);
  std::filesystem::create_directories(env.dir.File("folder"));
  for (const std::string& file : {std::string("/dev/zero"), env.dir.File("pipe"), env.dir.File("folder")}) {
    SCOPED_TRACE(file);
    env.host.ClearCalls();
    EXPECT_NO_THROW(env.Import(file));
    EXPECT_EQ(env.pt().Count(), 0);
    bool said = false;
    for (const std::string& box : env.Boxes()) {
      said = said || (box.find(file) != std::string::npos && box.find("not a regular file") != std::string::npos);
    }
    EXPECT_TRUE(said);
    const auto cursors = env.host.calls("SetCursor");
    ASSERT_FALSE(cursors.empty());
    EXPECT_EQ(cursors.back().args[0], "kDefault");
  }
}

TEST(CommandsRoad, HidingALayerReachesThePointsOfEveryModel) {
  Env env;
  program::LoadDefaultLayers(nullptr);
  env.Import(env.Write("a.csv", "A;0;0;1\nB;10;0;2\n"));
  const auto first = env.doc().ActiveMesh;
  program::LayerRecord& layer = program::LayerTable.at(static_cast<std::size_t>(program::CurrentLayerIndex - 1));
  ASSERT_EQ(layer.Caption, program::CurrentLayerName);
  layer.Visible = false;
  env.graf->DoAction("ID_Livelli");
  EXPECT_EQ(program::ToDouble(first->pt->PointProperty(2, "LayerVisible")), 0);
  layer.Visible = true;
  env.graf->DoAction("ID_Livelli");
  EXPECT_EQ(program::ToDouble(first->pt->PointProperty(2, "LayerVisible")), 1);
  env.graf->DoAction("ID_SelXLivello");
  EXPECT_TRUE(first->pt->PointProperty(1, "Selected").ToBool());
}

TEST(CommandsRoad, LayerEditorRefusesCancelledDuplicateAndProgramLayers) {
  Env env;
  program::LoadDefaultLayers(nullptr);
  const std::size_t count = program::LayerTable.size();
  frmLayers form;
  form.Load();
  EXPECT_EQ(form.Flex.Rows(), static_cast<int>(count) + 1);
  env.host.QueueInputBox("");  // cancelled
  form.Command1_Click();
  env.host.QueueInputBox(base::FoldCase(program::LayerTable[0].Caption));
  form.Command1_Click();
  EXPECT_TRUE(env.Said(10281));
  EXPECT_EQ(program::LayerTable.size(), count);
  env.host.QueueInputBox("Rilievo 2026");
  form.Command1_Click();
  ASSERT_EQ(program::LayerTable.size(), count + 1);
  EXPECT_EQ(form.Flex.TextMatrix(static_cast<int>(count) + 1, 0), "Rilievo 2026");
  form.Flex.Row(1);
  form.Flex_RowColChange();
  form.Command2_Click();  // a program layer
  EXPECT_TRUE(env.Said(10282));
  form.Flex.Row(static_cast<int>(count) + 1);
  form.Flex_RowColChange();
  form.Command2_Click();
  EXPECT_EQ(program::LayerTable.size(), count);
  EXPECT_EQ(form.Flex.Rows(), static_cast<int>(count) + 1);
}

// The split triangulates its parts with the outlines: a vertex drawn off the TIN (at 0)
// is refused there too, and one at 0 on the TIN takes its elevation.
TEST(CommandsRoad, SplitRefusesOutlineVerticesWithoutElevationOffTheTin) {
  Env env;
  TiltedTin(env, 30);  // z = 100 + 0.3 x over (0, 0)-(100, 50)
  workspace::Document& d = env.doc();
  const std::size_t models = d.MeshCollection.size();
  auto hull = std::make_shared<terrain::PointList>();
  hull->Model = terrain::csHull;
  for (const auto& [x, y] : {std::pair{21.0, 11.0}, {63.0, 11.0}, {63.0, 37.0}, {21.0, 37.0}, {21.0, 11.0}})
    hull->AddVertex(x, y, 0);
  d.DrawingObjects.emplace_back(hull);
  auto off = std::make_shared<terrain::PointList>();
  off->Model = terrain::csPath;
  off->AddVertex(50, 20, 0);
  off->AddVertex(130, 20, 0);
  d.DrawingObjects.emplace_back(off);
  env.host.ClearCalls();
  env.host.QueueInputBox("115,5");
  env.graf->DoAction("ID_Spianaedividi");
  ASSERT_TRUE(env.Said(11419));
  EXPECT_NE(env.Boxes().back().find("10768- 2, 11418- 2 11419-"), std::string::npos) << env.Boxes().back();
  EXPECT_EQ(d.MeshCollection.size(), models);

  d.DrawingObjects.pop_back();
  env.host.ClearCalls();
  env.host.QueueInputBox("115,5");
  env.graf->DoAction("ID_Spianaedividi");
  EXPECT_FALSE(env.Said(11419));
  ASSERT_EQ(d.MeshCollection.size(), models + 2);
  for (std::size_t k = models; k < models + 2; ++k) {
    const terrain::TriangleMesh& tr = *d.MeshCollection[k]->Tr;
    ASSERT_GT(tr.TriangleCount(), 0);
    for (std::int32_t i = 1; i <= tr.PointCount(); ++i) {
      double x, y, z;
      tr.GetPoint(i, x, y, z);
      EXPECT_NEAR(z, 100 + 0.3 * x, 1e-9) << k << ": " << x << ", " << y;
    }
  }
}

TEST(CommandsRoad, SplitAtALevelInsideTheRangeAddsTwoModelsAndCaptureTakesTheTinVertices) {
  Env env;
  TiltedTin(env, 30);
  const std::size_t models = env.doc().MeshCollection.size();
  const std::int32_t triangles = env.doc().ActiveMesh->Tr->TriangleCount();
  // The range's ends and beyond are refused, nothing added.
  for (const char* level : {"100", "130", "", "abc", "1e300"}) {
    env.host.QueueInputBox(level);
    env.graf->DoAction("ID_Spianaedividi");
    EXPECT_EQ(env.doc().MeshCollection.size(), models) << level;
  }
  EXPECT_TRUE(env.Said(10362));
  // Cancel or Esc ends it with nothing said ("" above, confirmed with OK, reads 0).
  env.host.ClearCalls();
  env.host.QueueInputBoxCancel();
  env.graf->DoAction("ID_Spianaedividi");
  EXPECT_EQ(env.doc().MeshCollection.size(), models);
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  env.host.QueueInputBox("115,5");
  env.graf->DoAction("ID_Spianaedividi");
  ASSERT_EQ(env.doc().MeshCollection.size(), models + 2);
  EXPECT_TRUE(env.Said(10364));
  const auto& below = env.doc().MeshCollection[models];
  const auto& above = env.doc().MeshCollection[models + 1];
  double x0, y0, z0, x1, y1, z1;
  below->Tr->GetExtents(x0, y0, z0, x1, y1, z1);
  EXPECT_NEAR(z1, 115.5, 1e-9);
  above->Tr->GetExtents(x0, y0, z0, x1, y1, z1);
  EXPECT_NEAR(z0, 115.5, 1e-9);
  EXPECT_EQ(below->Name.rfind(env.doc().ActiveMesh->Name, 0), 0u);
  EXPECT_EQ(env.doc().ActiveMesh->Tr->TriangleCount(), triangles);  // the active model stays

  env.graf->DoAction("ID_CatturaPunti");
  EXPECT_EQ(env.pt().Count(), 66);
  EXPECT_EQ(env.pt().PointProperty(7, "Name").ToString(), "7");
}

}  // namespace commands_road_test
}  // namespace mdv::commands
