// An import that fails part way, or is refused, leaves the project and the undo ring as
// they were: no points appended to the survey, no line, no undo step, and the step of
// the command before it still there.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/file_buffer.h"
#include "base/variant.h"
#include "base/words.h"
#include "platform/forms.h"
#include "program/commands/import_ascii.h"
#include "program/commands/import_dialogs.h"
#include "program/commands/tests/csv_import_env.h"
#include "program/services/geometry3d.h"
#include "program/services/string_table.h"
#include "program/drawing_window/graf_window.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"

namespace mdv::commands {
namespace import_failure_test {

std::string Survey() {
  std::string text;
  for (int i = 0; i < 9; ++i)
    text += "S" + std::to_string(i) + ";" + std::to_string(10 * (i % 3)) + ";" + std::to_string(10 * (i / 3)) +
            ";" + std::to_string(100 + i) + "\n";
  return text;
}

struct Env : test::CsvImportEnv {
  ~Env() { ImportMemoryFree = base::MemoryFree; }
  // The import dialog answered with `file`, the format (the DXF entry is the last), the
  // option and the DXF route (-1 the pooled reader, 0 the plain one).
  void Import(const std::string& file, bool dxf, ImportOption option, int route = 0) {
    host.QueueFormScript("fImport", [file, dxf, option, route](platform::Form& form) {
      auto& d = static_cast<fImport&>(form);
      d.Combo1.UserSelect(dxf ? d.Combo1.ListCount() - 1 : 0);
      d.Combo2.UserSelect(static_cast<int>(option));
      d.Text1.Text(file);
      d.Command3_Click();
      if (dxf) ImportRequest.CrFlag = route;
    });
    graf->DoAction("ID_Importa");
  }
  // A DXF file `name` holding `text` imported, its layer filter closed as it opens.
  void ImportDxf(const std::string& name, const std::string& text, ImportOption option, int route) {
    host.QueueFormScript("FFiltroDXF", [](platform::Form& form) { form.Hide(); });
    Import(Write(name, text), true, option, route);
  }
  std::int32_t Points() { return doc().ActiveMesh->pt->Count(); }
  // The nine points of Survey() imported by the command, the step a failure must keep;
  // the count before them.
  std::int32_t ImportSurvey() {
    const std::int32_t empty = Points();
    Import(Write("survey.csv", Survey()), false, ImportOption::kAdd);
    return empty;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& c : host.calls("MessageBox")) out.push_back(c.args.at(0));
    return out;
  }
};

// The command's ways in: the text file and the two DXF routes.
const struct Route {
  const char* name;
  bool dxf;
  int route;
} kRoutes[] = {{"text file", false, 0}, {"DXF, plain reader", true, 0}, {"DXF, layer filter", true, -1}};

// A breakline as each DXF route takes it: a LINE on the plain reader, a polyline on the
// one with the layer filter.
const char* kLineDxf =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nBREAK\n10\n2\n20\n3\n30\n101\n11\n18\n21\n15\n31\n104\n0\nENDSEC\n0\nEOF\n";
const char* kPolylineDxf =
    "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\nBREAK\n90\n2\n70\n0\n38\n101\n10\n2\n20\n3\n10\n18\n20\n15\n0\nENDSEC\n0\nEOF\n";

// "Constraints only" whose line cannot be made (the line style's colour reads past what a
// colour holds, as a project from elsewhere can set it): the text file's points stayed
// in the survey as points, no line came, and the import's undo step stayed; the DXF
// routes left their step too. Nothing of the file stays, the error is said with the
// words that nothing was imported, and Undo still takes back the survey's own import.
TEST(ImportFailure, AConstraintsOnlyImportThatFailsLeavesTheSurveyAsItWas) {
  for (const Route& c : kRoutes) {
    SCOPED_TRACE(c.name);
    Env env;
    workspace::Document& d = env.doc();
    const std::int32_t empty = env.ImportSurvey();
    ASSERT_EQ(env.Points(), empty + 9);
    const int undo = d.UndoPosition();
    const workspace::DrawingExtentsRecord extents = d.DrawingExtents;
    d.ProjectChanged = false;
    d.Panel().Value("linColor", base::Variant(1e12));
    env.host.ClearCalls();
    if (c.dxf) {
      env.ImportDxf("break.dxf", c.route == 0 ? kLineDxf : kPolylineDxf, ImportOption::kConstraintsOnly, c.route);
    } else {
      env.Import(env.Write("break.csv", "B1;2;3;101\nB2;18;15;104\n"), false, ImportOption::kConstraintsOnly);
    }
    EXPECT_EQ(env.Points(), empty + 9);
    EXPECT_TRUE(d.DrawingObjects.empty());
    EXPECT_EQ(d.UndoPosition(), undo);
    EXPECT_FALSE(d.ProjectChanged);
    EXPECT_EQ(d.DrawingExtents.xMax, extents.xMax);
    const std::vector<std::string> boxes = env.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << env.host.CallLog();
    EXPECT_NE(boxes[0].find("11963-"), std::string::npos) << boxes[0];
    env.graf->DoAction("ID_Undo");
    EXPECT_EQ(env.Points(), empty);
  }
}

// "Replace points" failing once the new points stood in the old ones' place (here the
// view failing to draw the replaced survey) lost the survey's own points for good; one
// failing while the drawing's line is made (its colour beyond what a colour holds) must
// keep them too. The survey's list, the lines, the extents and the undo ring are as they
// were, the error says nothing was imported, and Undo still takes back the survey's own
// import. The file-open dialog's text import keeps the survey as it was the same way.
TEST(ImportFailure, AReplacePointsImportThatFailsKeepsTheSurveysOwnPoints) {
  const struct Case {
    const char* name;
    int route;  // 1 the text file, 0 and -1 the DXF routes, 2 the file-open dialog's text import
    bool colour;
  } cases[] = {{"text file", 1, false},
               {"DXF, plain reader", 0, false},
               {"DXF, layer filter, line colour", -1, true},
               {"file-open dialog", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    workspace::Document& d = env.doc();
    const std::int32_t empty = env.ImportSurvey();
    ASSERT_EQ(env.Points(), empty + 9);
    const workspace::PointListPtr list = d.ActiveMesh->pt;
    std::vector<std::array<double, 3>> own(static_cast<std::size_t>(list->Count()));
    for (std::int32_t i = 1; i <= list->Count(); ++i) {
      auto& p = own[static_cast<std::size_t>(i - 1)];
      list->GetPoint(i, p[0], p[1], p[2]);
    }
    const int undo = d.UndoPosition();
    const workspace::DrawingExtentsRecord extents = d.DrawingExtents;
    const base::Variant panel_xmax = d.Panel().Value("xMax");
    d.ProjectChanged = false;
    env.host.ClearCalls();
    // The file brings two points (and a line from a drawing): the view fails on the
    // survey of those two, or on anything the file brought.
    const std::int32_t brought = c.route == 2 ? empty + 11 : 2;
    if (c.colour) {
      d.Panel().Value("linColor", base::Variant(1e12));
    } else {
      d.OnRedraw = [&d, brought] {
        if (d.ActiveMesh->pt->Count() == brought) throw base::Error(base::kErrOutOfMemory);
      };
    }
    if (c.route == 2) {
      test::MapTextImport(*env.graf, env.Write("map.txt", "2;3;101\n18;15;104\n"));
      EXPECT_THROW(env.graf->RunSeam("Graf.ImportaFromASCII"), base::Error);
    } else if (c.route == 1) {
      env.Import(env.Write("new.csv", "N1;2;3;101\nN2;18;15;104\n"), false, ImportOption::kReplacePoints);
    } else {
      // Two points ahead of the line's entity.
      const std::string head = "0\nSECTION\n2\nENTITIES\n";
      const std::string dxf = head + "0\nPOINT\n8\nP\n10\n5\n20\n6\n30\n120\n0\nPOINT\n8\nP\n10\n7\n20\n8\n30\n121\n" +
                              std::string(c.route == 0 ? kLineDxf : kPolylineDxf).substr(head.size());
      env.ImportDxf("new.dxf", dxf, ImportOption::kReplacePoints, c.route);
    }
    d.OnRedraw = nullptr;
    EXPECT_EQ(d.ActiveMesh->pt, list);
    ASSERT_EQ(env.Points(), empty + 9);
    for (std::int32_t i = 1; i <= list->Count(); ++i) {
      std::array<double, 3> p{};
      list->GetPoint(i, p[0], p[1], p[2]);
      EXPECT_EQ(p, own[static_cast<std::size_t>(i - 1)]) << i;
    }
    EXPECT_TRUE(d.DrawingObjects.empty());
    EXPECT_EQ(d.UndoPosition(), undo);
    EXPECT_FALSE(d.ProjectChanged);
    EXPECT_EQ(d.DrawingExtents.xMax, extents.xMax);
    EXPECT_EQ(d.DrawingExtents.zMin, extents.zMin);
    EXPECT_EQ(d.Panel().Value("xMax").ToString(), panel_xmax.ToString());
    if (c.route != 2) {
      // After the plain reader's count of what it read.
      const std::vector<std::string> boxes = env.Boxes();
      ASSERT_FALSE(boxes.empty()) << env.host.CallLog();
      EXPECT_NE(boxes.back().find("11963-"), std::string::npos) << boxes.back();
    }
    env.graf->DoAction("ID_Undo");
    EXPECT_EQ(env.Points(), empty);
  }
}

// Memory running out part way (while the text file is read, after its first piece is in;
// or while the view draws what came in, past every reader's own catch): the survey, the
// lines, the undo ring and the changed flag are as they were, the box says memory ran
// out, and Undo still takes back the survey's own import.
TEST(ImportFailure, AnImportThatRunsOutOfMemoryIsUndone) {
  const struct Case {
    const char* name;
    int route;  // 1 the text file, 0 and -1 the DXF routes, 2 the file-open dialog's text import
    bool reading;  // out of memory while the file is read, else while the view draws
    const char* said;
  } cases[] = {{"text file, reading", 1, true, "11962-"},
               {"text file", 1, false, "11543-"},
               {"DXF, plain reader", 0, false, "11543-"},
               {"DXF, layer filter", -1, false, "11543-"},
               {"file-open dialog", 2, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    workspace::Document& d = env.doc();
    const std::int32_t empty = env.ImportSurvey();
    ASSERT_EQ(env.Points(), empty + 9);
    const int undo = d.UndoPosition();
    d.ProjectChanged = false;
    env.host.ClearCalls();
    const std::int32_t full = empty + 11;
    terrain::Status& status = terrain::CurrentStatus();
    const std::function<void(std::int32_t)> progress = status.Progress;
    const double delay = status.Delay();
    if (c.reading) {
      status.SetDelay(0);
      // Once the snapshot is taken: memory running out in the snapshot is asked about.
      status.Progress = [&d, undo](std::int32_t) {
        if (d.UndoPosition() != undo) throw std::bad_alloc();
      };
    } else {
      d.OnRedraw = [&d, full] {
        if (d.ActiveMesh->pt->Count() == full) throw std::bad_alloc();
      };
    }
    if (c.route == 2) {
      test::MapTextImport(*env.graf, env.Write("map.txt", "2;3;101\n18;15;104\n"));
      EXPECT_THROW(env.graf->RunSeam("Graf.ImportaFromASCII"), std::bad_alloc);
    } else if (c.route == 1) {
      env.Import(env.Write("more.csv", "N1;2;3;101\nN2;18;15;104\n"), false, ImportOption::kAdd);
    } else {
      std::string dxf = kLineDxf;
      dxf.insert(dxf.find("0\nLINE"), "0\nPOINT\n10\n5\n20\n6\n30\n120\n0\nPOINT\n10\n7\n20\n8\n30\n121\n");
      env.ImportDxf("more.dxf", dxf, ImportOption::kAdd, c.route);
    }
    d.OnRedraw = nullptr;
    status.Progress = progress;
    status.SetDelay(delay);
    EXPECT_EQ(env.Points(), empty + 9);
    EXPECT_TRUE(d.DrawingObjects.empty());
    EXPECT_EQ(d.UndoPosition(), undo);
    EXPECT_FALSE(d.ProjectChanged);
    if (c.route != 2) {
      const std::vector<std::string> boxes = env.Boxes();
      ASSERT_EQ(boxes.size(), 1u) << env.host.CallLog();
      EXPECT_NE(boxes[0].find(c.said), std::string::npos) << boxes[0];
    }
    env.graf->DoAction("ID_Undo");
    EXPECT_EQ(env.Points(), empty);
  }
}

// "Replace the points" with a DXF that breaks part way (out of step at a letter O in a
// code, or cut short) made the survey's points the two read before the fault, with one
// undo step. On both routes the survey keeps its own list and points, no line comes, no
// undo step is left and the project is as changed as it was; one box says why. "Add"
// keeps what came before the fault, as the report says.
TEST(ImportFailure, ReplacingWithABrokenDxfKeepsTheSurvey) {
  using program::GetLangString;
  const std::string head = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nB\n10\n2\n20\n3\n11\n18\n21\n15\n";
  const std::string two = "0\nPOINT\n8\nP\n10\n5\n20\n6\n30\n120\n0\nPOINT\n8\nP\n10\n7\n20\n8\n30\n121\n";
  const struct Fault {
    const char* name;
    std::string text;
    std::string said;  // a part of the box
  } faults[] = {
      {"a letter O in a code", head + two + "0\nPOINT\n8\nP\n10\n9\n 2O\n10\n30\n122\n0\nENDSEC\n0\nEOF\n",
       GetLangString(11684) + " 43" + GetLangString(11685)},
      {"cut short", head + two + "0\nPOINT\n8\nP\n10\n9\n", "inside an entity"},
      // In step, but a point no survey holds: refused, so the file was not wholly read.
      {"a coordinate that is no number",
       head + two + "0\nPOINT\n8\nP\n10\n12.5abc\n20\n10\n30\n122\n0\nENDSEC\n0\nEOF\n",
       "11491- 1 11402-."},
      {"a coordinate beyond any survey",
       head + two + "0\nPOINT\n8\nP\n10\n1.5e15\n20\n10\n30\n122\n0\nENDSEC\n0\nEOF\n",
       "11491- 1 11404-."},
  };
  for (const Fault& f : faults) {
    for (const int route : {0, -1}) {
      for (const ImportOption option : {ImportOption::kReplacePoints, ImportOption::kAdd}) {
        const bool replace = option == ImportOption::kReplacePoints;
        SCOPED_TRACE(::testing::Message() << f.name << (route == 0 ? ", plain" : ", layer filter")
                                          << (replace ? ", replace" : ", add"));
        Env env;
        workspace::Document& d = env.doc();
        const std::int32_t empty = env.ImportSurvey();
        const workspace::PointListPtr list = d.ActiveMesh->pt;
        const int undo = d.UndoPosition();
        d.ProjectChanged = false;
        env.host.ClearCalls();
        env.ImportDxf("broken.dxf", f.text, option, route);
        const std::vector<std::string> boxes = env.Boxes();
        ASSERT_FALSE(boxes.empty()) << env.host.CallLog();
        if (!replace) {
          // What came before the fault stays, as the report says.
          EXPECT_EQ(env.Points(), empty + 11);
          EXPECT_NE(d.UndoPosition(), undo);
          EXPECT_TRUE(d.ProjectChanged);
          continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << env.host.CallLog();
        EXPECT_EQ(d.ActiveMesh->pt, list);
        EXPECT_EQ(env.Points(), empty + 9);
        double x = 0, y = 0, z = 0;
        list->GetPoint(1, x, y, z);
        EXPECT_EQ(z, 100);
        EXPECT_TRUE(d.DrawingObjects.empty());
        EXPECT_EQ(d.UndoPosition(), undo);
        EXPECT_FALSE(d.ProjectChanged);
        EXPECT_NE(boxes[0].find(f.said), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find("\r\n" + GetLangString(13751) + " " + std::to_string(empty + 9) + " " +
                                GetLangString(11412) + ". " + GetLangString(11963)),
                  std::string::npos)
            << boxes[0];
        env.graf->DoAction("ID_Undo");
        EXPECT_EQ(env.Points(), empty);
      }
    }
  }
}

// An entity short of a coordinate inside a BLOCK definition is no part of the survey
// (only the ENTITIES section is): a "Replace the points" with a file whose entities are
// whole replaces on both routes, and nothing is named as left out.
TEST(ImportFailure, AnEntityShortOfACoordinateInABlockIsNoneOfTheSurveys) {
  using program::GetLangString;
  const std::string text =
      "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nMARK\n10\n0\n20\n0\n30\n0\n"
      "0\nPOINT\n8\nB\n-10\n1\n-20\n2\n30\n3\n0\nENDBLK\n0\nENDSEC\n"
      "0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\nP\n10\n5\n20\n6\n30\n120\n0\nPOINT\n8\nP\n10\n7\n20\n8\n30\n121\n"
      "0\nENDSEC\n0\nEOF\n";
  for (const int route : {0, -1}) {
    SCOPED_TRACE(route == 0 ? "plain" : "layer filter");
    Env env;
    env.ImportSurvey();
    env.host.ClearCalls();
    env.ImportDxf("block.dxf", text, ImportOption::kReplacePoints, route);
    ASSERT_EQ(env.Points(), 2) << env.host.CallLog();
    double x = 0, y = 0, z = 0;
    env.doc().ActiveMesh->pt->GetPoint(1, x, y, z);
    EXPECT_EQ(z, 120);
    for (const std::string& box : env.Boxes()) EXPECT_EQ(box.find(GetLangString(14580)), std::string::npos) << box;
  }
}

// One code line of a spot height damaged, through every DXF route: open into the survey
// by the plain reader and by the layer filter, each into a new survey and replacing the
// points, and Insert DXF. A code of "1E400" or "99999999999" puts the file out of step:
// Insert DXF left out the line naming the spot dropped with it. A code of "-20" or "-10"
// is a whole number, so in step, and left the spot without its Y (it came in at N 0 and
// replaced a survey) or without its X (dropped without a word). Every route now gives
// one report naming the spot and its line, keeps what came whole, brings no point of the
// broken spot, and keeps the survey on a replace.
TEST(ImportFailure, EveryDxfRouteNamesTheSpotAFaultyCodeLineLeftOut) {
  using program::GetLangString;
  const std::string line_word = base::Say(base::Word::kLine);
  const struct Fault {
    const char* name;
    const char* code;  // in place of the broken spot's Y code, or of its X code
    bool x;
    bool out_of_step;
  } faults[] = {
      {"a code beyond a Double", "1E400", false, true},
      {"a code beyond a Long", "99999999999", false, true},
      {"a Y code turned negative", "-20", false, false},
      {"an X code turned negative", "-10", true, false},
  };
  enum class Way { kAdd, kNewSurvey, kReplace, kInsert };
  const struct Route {
    const char* name;
    Way way;
    int route;
  } routes[] = {{"plain reader", Way::kAdd, 0},        {"layer filter", Way::kAdd, -1},
                {"plain, new survey", Way::kNewSurvey, 0}, {"layer filter, new survey", Way::kNewSurvey, -1},
                {"plain, replace", Way::kReplace, 0},  {"layer filter, replace", Way::kReplace, -1},
                {"Insert DXF", Way::kInsert, 0}};
  using P = std::array<double, 3>;
  for (const std::array<double, 2> origin : {std::array<double, 2>{0, 0}, std::array<double, 2>{1512000, 5034000}}) {
    const bool grid = origin[0] != 0;
    auto spot = [&](double e, double n, double z, const char* x_code = "10", const char* y_code = "20") {
      return std::string("0\nPOINT\n8\nSPOT\n") + x_code + "\n" + std::to_string(origin[0] + e) + "\n" + y_code + "\n" +
             std::to_string(origin[1] + n) + "\n30\n" + std::to_string(z) + "\n";
    };
    const std::string head = "0\nSECTION\n2\nENTITIES\n" + spot(1, 2, 303) + "0\nLINE\n8\nROAD\n10\n" +
                             std::to_string(origin[0]) + "\n20\n" + std::to_string(origin[1]) + "\n11\n" +
                             std::to_string(origin[0] + 10) + "\n21\n" + std::to_string(origin[1] + 8) + "\n";
    const std::int64_t broken_line = std::count(head.begin(), head.end(), '\n') + 1;
    for (const Fault& f : faults) {
      // Where the file went out of step no coordinate is read.
      if (grid && f.out_of_step) continue;
      const std::string text = head + (f.x ? spot(4, 5, 304, f.code) : spot(4, 5, 304, "10", f.code)) +
                               spot(6, 7, 306) + "0\nENDSEC\n0\nEOF\n";
      // In the words of the tables each Env loads.
      const auto said = [&] {
        return f.out_of_step ? GetLangString(11684) + " " + std::to_string(broken_line + (f.x ? 4 : 6)) +
                              GetLangString(11685) + "\r\n" + GetLangString(13750) + " POINT (" + line_word + " " +
                              std::to_string(broken_line) + ")."
                        : GetLangString(14580) + " POINT (" + line_word + " " + std::to_string(broken_line) + ").";
      };
      std::vector<P> came = {{1, 2, 303}};
      if (!f.out_of_step) came.push_back({6, 7, 306});
      for (const Route& r : routes) {
        SCOPED_TRACE(::testing::Message() << f.name << ", " << r.name << " at " << origin[0]);
        Env env;
        workspace::Document& d = env.doc();
        const std::int32_t empty = r.way == Way::kReplace ? env.ImportSurvey() : env.Points();
        const workspace::MeshPtr survey = d.ActiveMesh;
        const workspace::PointListPtr list = survey->pt;
        const int undo = d.UndoPosition();
        env.host.ClearCalls();
        if (r.way == Way::kInsert) {
          program::ClearPoints3D();
          program::AddPoint3D(origin[0], origin[1], 0);
          program::AddPoint3D(origin[0] + 20, origin[1] + 10, 0);
          env.host.QueueFileDialog({true, env.Write("spots.dxf", text), 1});
          env.host.QueueFormScript("FImpDXF", [](platform::Form& form) {
            if (auto* ok = dynamic_cast<platform::CommandButton*>(form.FindControl("Command1"))) ok->UserClick();
          });
          env.graf->InsertDxfDrawing();
          program::ClearPoints3D();
          EXPECT_EQ(d.DrawingObjects.size(), 1u);
        } else {
          const ImportOption option = r.way == Way::kAdd         ? ImportOption::kAdd
                                      : r.way == Way::kNewSurvey ? ImportOption::kNewSurvey
                                                                 : ImportOption::kReplacePoints;
          env.ImportDxf("spots.dxf", text, option, r.route);
        }
        const std::vector<std::string> boxes = env.Boxes();
        ASSERT_EQ(boxes.size(), 1u) << env.host.CallLog();
        EXPECT_NE(boxes[0].find(said()), std::string::npos) << boxes[0];
        if (r.way == Way::kReplace) {
          EXPECT_EQ(d.ActiveMesh->pt, list);
          EXPECT_EQ(env.Points(), empty + 9);
          EXPECT_EQ(d.UndoPosition(), undo);
          EXPECT_TRUE(d.DrawingObjects.empty());
          EXPECT_NE(boxes[0].find(GetLangString(13751)), std::string::npos) << boxes[0];
          continue;
        }
        // What came whole, where it lies; nothing of the broken spot.
        const terrain::PointList& pt = *d.ActiveMesh->pt;
        const std::int32_t first = r.way == Way::kAdd ? empty : 0;
        if (r.way == Way::kInsert) {
          EXPECT_EQ(pt.Count(), empty);
          continue;
        }
        EXPECT_EQ(d.ActiveMesh != survey, r.way == Way::kNewSurvey);
        std::vector<P> got;
        for (std::int32_t i = first + 1; i <= pt.Count(); ++i) {
          P p{};
          pt.GetPoint(i, p[0], p[1], p[2]);
          got.push_back({p[0] - origin[0], p[1] - origin[1], p[2]});
        }
        EXPECT_EQ(got, came);
      }
    }
  }
}

// Undo of an import into a "New survey" left that survey behind, empty: the snapshot was
// taken after the survey was made. Undo now takes the survey back with its points, and
// the survey shown before comes back, on every route.
TEST(ImportFailure, UndoOfAnImportIntoANewSurveyTakesTheSurveyBack) {
  for (const Route& c : kRoutes) {
    SCOPED_TRACE(c.name);
    Env env;
    workspace::Document& d = env.doc();
    const std::int32_t empty = env.ImportSurvey();
    const workspace::MeshPtr first = d.ActiveMesh;
    const std::size_t surveys = d.MeshCollection.size();
    d.ProjectChanged = false;
    if (c.dxf) {
      env.ImportDxf("new.dxf", "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n5\n20\n6\n30\n120\n0\nENDSEC\n0\nEOF\n",
                    ImportOption::kNewSurvey, c.route);
    } else {
      env.Import(env.Write("new.csv", Survey()), false, ImportOption::kNewSurvey);
    }
    ASSERT_EQ(d.MeshCollection.size(), surveys + 1);
    EXPECT_NE(d.ActiveMesh, first);
    EXPECT_GT(d.ActiveMesh->pt->Count(), 0);
    env.graf->DoAction("ID_Undo");
    EXPECT_EQ(d.MeshCollection.size(), surveys);
    EXPECT_EQ(d.ActiveMesh->Id, first->Id);
    EXPECT_EQ(env.Points(), empty + 9);
    // The step before it is still there.
    env.graf->DoAction("ID_Undo");
    EXPECT_EQ(env.Points(), empty);
  }
}

// The import into a new survey takes the snapshot itself and tells the reader so; the
// word must end with that import, or a later text import takes no undo step of its own
// and its Undo takes back the step before.
TEST(ImportFailure, AnImportAfterOneIntoANewSurveyTakesItsOwnUndoStep) {
  Env env;
  workspace::Document& d = env.doc();
  env.Import(env.Write("new.csv", Survey()), false, ImportOption::kNewSurvey);
  const workspace::MeshPtr made = d.ActiveMesh;
  ASSERT_EQ(made->pt->Count(), 9);
  env.Import(env.Write("more.csv", Survey()), false, ImportOption::kAdd);
  ASSERT_EQ(made->pt->Count(), 18);
  env.graf->DoAction("ID_Undo");
  EXPECT_EQ(d.ActiveMesh->Id, made->Id);
  EXPECT_EQ(d.ActiveMesh->pt->Count(), 9);
}

// "Replace the points" with a text file one of whose lines gave no point replaced the
// survey's 9 points with the file's 3, the only word "1 lines of the file gave no point".
// A file not wholly read keeps the survey, and the box says why, as for a DXF.
TEST(ImportFailure, ReplacingWithATextFileWithABadLineKeepsTheSurvey) {
  Env env;
  workspace::Document& d = env.doc();
  const std::int32_t empty = env.ImportSurvey();
  const int undo = d.UndoPosition();
  env.host.ClearCalls();
  env.Import(env.Write("bad.csv", "Q1;1;2;3\nQ2;4;5;6\nQ3;abc;;\nQ4;7;8;9\n"), false, ImportOption::kReplacePoints);
  EXPECT_EQ(env.Points(), empty + 9);
  EXPECT_EQ(d.UndoPosition(), undo);
  const std::vector<std::string> boxes = env.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("1 16610-"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("13751- " + std::to_string(empty + 9)), std::string::npos) << boxes[0];
  // A whole file still replaces.
  env.Import(env.Write("good.csv", "Q1;1;2;3\nQ2;4;5;6\n"), false, ImportOption::kReplacePoints);
  EXPECT_EQ(env.Points(), 2);
}

// An import refused before it took its snapshot (the file larger than the memory free, a
// folder picked) must not take back the snapshot of the command before it.
TEST(ImportFailure, ARefusedImportKeepsThePreviousCommandsUndoStep) {
  Env env;
  workspace::Document& d = env.doc();
  const std::int32_t empty = env.ImportSurvey();
  ASSERT_EQ(env.Points(), empty + 9);
  const int undo = d.UndoPosition();
  ASSERT_GT(undo, 0);
  ImportMemoryFree = [] { return std::uint64_t{8}; };
  env.Import(env.Write("more.csv", Survey()), false, ImportOption::kAdd);
  ImportMemoryFree = base::MemoryFree;
  env.Import(env.dir.path(), false, ImportOption::kConstraintsOnly);
  EXPECT_EQ(env.Points(), empty + 9);
  EXPECT_EQ(d.UndoPosition(), undo);
  env.graf->DoAction("ID_Undo");
  EXPECT_EQ(env.Points(), empty);
}

}  // namespace import_failure_test
}  // namespace mdv::commands
