// Point and line tools: elevations, averages, mirroring, resizing, hulls, offsets,
// polylines to points, and the links dialog's text turned into line and constraint
// objects.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/text_case.h"
#include "mdv_test_paths.h"
#include "platform/host.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/point_tools.h"
#include "program/commands/tests/command_env.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/selection.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace point_tools_test {

using test::ScratchDir;
using terrain::PointList;
using workspace::PointListPtr;

// Runs the point, line, hull and link commands through the drawing window with scripted answers,
// then reads the document back. Env gives a test its own document and helpers that add points and
// drawing objects or list the messages shown. Answers for input boxes, message boxes and forms
// must be queued before the action that asks for them. LinkText outlives a single test, so Env
// empties it on both entry and exit; the tests that load a language file likewise clear the string
// table and install folder when done. The parsing of links is also tested directly, without the
// dialog.
struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallPointTools) {
    graf->Redraw();
    LinkText.clear();
  }
  ~Env() {
    LinkText.clear();
  }
  PointList& pt() { return *doc().ActiveMesh->pt; }
  // The count after AddVertex is the new point's index, since indices start at 1. A null name
  // stores no Name property at all, which is not the same as an empty one.
  void Add(double x, double y, double z, const char* name = nullptr, bool selected = false) {
    pt().AddVertex(x, y, z, 0);
    if (name != nullptr) pt().PointProperty(pt().Count(), "Name", base::Variant(std::string(name)));
    if (selected) pt().PointProperty(pt().Count(), "Selected", base::Variant(true));
  }
  double Z(std::int32_t i) {
    double x = 0, y = 0, z = 0;
    pt().GetPoint(i, x, y, z);
    return z;
  }
  // A drawing object of that model through the given vertices, selected as the
  // select tool does.
  PointListPtr AddObject(terrain::cEnumModel model, std::vector<std::pair<double, double>> v, bool select) {
    auto list = std::make_shared<PointList>();
    list->Model = model;
    for (auto [x, y] : v) list->AddVertex(x, y, 0, 0);
    doc().DrawingObjects.emplace_back(list);
    if (select) {
      // Selection lives in three places that have to agree: the object's own flag, the window's
      // current line and CurrentSelection. The object was just appended, so the size of
      // DrawingObjects is its position counted from 1.
      list->Selected = true;
      graf->SelectedLine = list;
      const bool line = model == terrain::tdPolyline;
      graf->CurrentSelection = {line ? "lin" : "pol", "obj",
                                static_cast<std::int32_t>(doc().DrawingObjects.size()), 1};
    }
    return list;
  }
  // Drawing objects may also be texts; those are skipped and the point lists keep their drawing
  // order.
  std::vector<PointListPtr> Lists() {
    std::vector<PointListPtr> out;
    for (const auto& o : doc().DrawingObjects)
      if (const auto* l = std::get_if<PointListPtr>(&o)) out.push_back(*l);
    return out;
  }
  // The numbers of the messages shown, in order (debug mode prefixes each text).
  std::vector<int> Messages() {
    std::vector<int> out;
    // atoi stops at the first character that is not a digit, which leaves the message number. A
    // text without a leading number would show up as 0.
    for (const auto& c : host.calls("MessageBox")) out.push_back(std::atoi(c.args.at(0).c_str()));
    return out;
  }
};

TEST(PointTools, SetSelectedZSetsTheSelectedPointsAndCancelChangesNothing) {
  struct Case {
    const char* answer;
    double z1, z2;  // the selected point, the other one
    bool snapshot;
  };
  // "0" is a real elevation and is applied; only the empty answer counts as cancel, and it must
  // not leave an undo step either.
  const Case cases[] = {{"12,5", 12.5, 2, true}, {"0", 0, 2, true}, {"", 1, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Env env;
    env.Add(0, 0, 1, "a", true);
    env.Add(1, 0, 2, "b");
    const int undo = env.doc().UndoPosition();
    env.host.QueueInputBox(c.answer);
    env.graf->RunSeam("SetSelectedZ");  // command 10967
    EXPECT_EQ(env.Z(1), c.z1);
    EXPECT_EQ(env.Z(2), c.z2);
    EXPECT_EQ(env.doc().UndoPosition() != undo, c.snapshot);
  }
}

TEST(PointTools, ShiftElevationsMovesEveryPointByTheSelectedPointsChange) {
  Env env;
  env.Add(0, 0, 10, "a");
  env.Add(1, 0, 20, "b");
  // No survey point selected: the message, nothing asked.
  env.graf->DoAction("ID_Cambiaquote");
  EXPECT_EQ(env.Messages(), std::vector<int>({10431}));
  EXPECT_TRUE(env.host.calls("InputBox").empty());
  env.graf->CurrentSelection = {"pnt", "", 1, 1};
  // Neither answer may shift anything. "12abc" is refused as a whole rather than read as 12.
  for (const char* no_number : {"", "12abc"}) {
    env.host.QueueInputBox(no_number);
    env.graf->DoAction("ID_Cambiaquote");
    EXPECT_EQ(env.Z(1), 10);
  }
  // The first prompt's third argument is the value offered in the box.
  EXPECT_EQ(env.host.calls("InputBox").front().args.at(2), "10");  // the point's own Z
  env.host.QueueInputBox("12,5");
  env.graf->DoAction("ID_Cambiaquote");
  // The selected point goes from 10 to 12.5, a change of 2.5, so the other goes from 20 to 22.5.
  EXPECT_EQ(env.Z(1), 12.5);
  EXPECT_EQ(env.Z(2), 22.5);
}

TEST(PointTools, AverageKeepsOnePointAtTheMeanAndRemovesTheOthersOnly) {
  Env env;
  env.Add(0, 0, 0, "1", true);
  env.Add(9, 9, 9, "keep");
  env.Add(3, 6, 3, "2", true);
  env.Add(6, 0, 9, "3", true);
  PointListPtr line = env.AddObject(terrain::tdPolyline, {{0, 0}, {5, 5}}, false);
  // A selected line stands by to show that the command removes survey points only, not other
  // selected things.
  line->Selected = true;
  env.graf->DoAction("ID_Mediapunti");
  ASSERT_EQ(env.pt().Count(), 2);
  double x = 0, y = 0, z = 0;
  env.pt().GetPoint(1, x, y, z);
  // The mean of the three selected points: x (0 + 3 + 6) / 3 = 3, y (0 + 6 + 0) / 3 = 2, z (0 + 3
  // + 9) / 3 = 4. The point "keep" takes no part.
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(z, 4);
  // The mean point comes out deselected, which is why selecting "keep" below leaves just one
  // selected point.
  EXPECT_FALSE(drawing_window::PointSelected(env.pt(), 1));
  EXPECT_EQ(env.pt().PointProperty(2, "Name").ToString(), "keep");
  EXPECT_EQ(env.Lists().size(), 1u);
  // One point left selected is not enough.
  env.pt().PointProperty(2, "Selected", base::Variant(true));
  env.graf->DoAction("ID_Mediapunti");
  EXPECT_EQ(env.Messages(), std::vector<int>({10802}));
  EXPECT_EQ(env.pt().Count(), 2);
}

TEST(PointTools, MirrorAsksTheAxisUntilItFitsAndStopsOnNoEmptyOrZero) {
  struct Case {
    const char* name;
    int question;
    std::vector<std::string> answers;
    double z;
  };
  // Q mirrors the elevation, 200 - 150 = 50, and E the x coordinate, so z stays 150 there. Either
  // letter may be lower case. The "x" is no axis and makes the command ask again, which is why
  // that case needs three answers. A value of 0 stops the command instead of mirroring to -150.
  const std::vector<Case> cases = {
      {"no", platform::kMbResNo, {}, 150},
      {"empty axis", platform::kMbResYes, {""}, 150},
      {"value 0", platform::kMbResYes, {"Q", "0"}, 150},
      {"Q 200", platform::kMbResYes, {"x", "q", "200"}, 50},
      {"E 200", platform::kMbResYes, {"e", "200"}, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    env.Add(30, 40, 150);
    env.host.QueueMessageBox(c.question);
    for (const std::string& a : c.answers) env.host.QueueInputBox(a);
    env.graf->DoAction("ID_Inverticoordinate");
    EXPECT_EQ(env.Z(1), c.z);
    // An answer left in the queue would mean the command stopped asking too early.
    EXPECT_EQ(env.host.PendingAnswers(), 0u);
  }
  // The table compares only z, which E leaves alone, so the x axis needs its own check: 200 - 30 =
  // 170.
  Env env;
  env.Add(30, 40, 150);
  env.host.QueueMessageBox(platform::kMbResYes);
  env.host.QueueInputBox("E");
  env.host.QueueInputBox("200");
  env.graf->DoAction("ID_Inverticoordinate");
  double x = 0, y = 0, z = 0;
  env.pt().GetPoint(1, x, y, z);
  EXPECT_EQ(x, 170);
  EXPECT_EQ(y, 40);
}

TEST(PointTools, ResizeNeedsTheRightKindOfObject) {
  struct Case {
    const char* action;
    terrain::cEnumModel model;
    int message;  // 0: resized
  };
  // An open line goes with one command and a closed outline with the other; the mismatched pairs
  // get the message and keep their length. The hull stands for the closed outlines ID_ResizePoly
  // accepts.
  const Case cases[] = {
      {"ID_ResizeLine", terrain::tdPolyline, 0},
      {"ID_ResizeLine", terrain::tdPolygon, 10780},
      {"ID_ResizePoly", terrain::csHull, 0},
      {"ID_ResizePoly", terrain::tdPolyline, 10800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + std::to_string(c.model));
    Env env;
    // Closed outlines repeat their first vertex at the end, so the square has five vertices.
    const bool closed = c.model != terrain::tdPolyline;
    PointListPtr list = closed ? env.AddObject(c.model, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true)
                               : env.AddObject(c.model, {{0, 0}, {10, 0}}, true);
    const double before = list->Length();
    // What the command should leave: the library's own resize of a copy.
    std::shared_ptr<PointList> expected = list->Clone();
    if (closed) {
      // The two kinds are resized by different library calls, so the expected length has to come
      // from the matching one.
      expected->Shrink(4);
    } else {
      expected->ResizePolyLine(4);
    }
    env.host.QueueInputBox("4");
    env.graf->DoAction(c.action);
    if (c.message != 0) {
      EXPECT_EQ(env.Messages(), std::vector<int>({c.message}));
      EXPECT_EQ(list->Length(), before);
    } else {
      EXPECT_TRUE(env.Messages().empty());
      EXPECT_EQ(list->Length(), expected->Length());
      // Matching the copy is not enough on its own: if both calls did nothing, the lengths would
      // still agree.
      EXPECT_NE(list->Length(), before);
    }
  }
  // Nothing selected: silence; a cancelled length: no change.
  Env env;
  env.graf->DoAction("ID_ResizeLine");
  EXPECT_TRUE(env.Messages().empty());
  PointListPtr line = env.AddObject(terrain::tdPolyline, {{0, 0}, {10, 0}}, true);
  // The empty answer stands for a cancelled box.
  env.host.QueueInputBox("");
  env.graf->DoAction("ID_ResizeLine");
  EXPECT_EQ(line->Length(), 10);
}

// "1e308" typed for a length or an elevation: the object or the points went where no
// survey holds them and every later redraw or save broke. Refused naming the field,
// nothing changed, no undo step.
TEST(PointTools, NumbersNoSurveyHoldsAreRefusedWithNothingChanged) {
  // Two commands take a length and two an elevation. The typed values are far too large in either
  // direction, one of them negative, and all four commands must answer with the same message.
  for (const char* road : {"ID_ResizeLine", "ID_ResizePoly", "SetSelectedZ", "ID_Cambiaquote"}) {
    for (const char* typed : {"1e308", "-2e9"}) {
      SCOPED_TRACE(std::string(road) + " " + typed);
      Env env;
      env.Add(0, 0, 1, "a", true);
      env.Add(1, 0, 2, "b");
      const bool line = std::string(road) == "ID_ResizeLine";
      // Every run gets a selected object, so the length check below also covers the elevation
      // commands.
      PointListPtr list = line ? env.AddObject(terrain::tdPolyline, {{0, 0}, {10, 0}}, true)
                               : env.AddObject(terrain::csHull, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true);
      // Must come after AddObject, which sets the current selection to the object; this command
      // needs a survey point there.
      if (std::string(road) == "ID_Cambiaquote") env.graf->CurrentSelection = {"pnt", "", 1, 1};
      const int undo = env.doc().UndoPosition();
      const double length = list->Length();
      env.host.QueueInputBox(typed);
      if (std::string(road) == "SetSelectedZ") {
        env.graf->RunSeam(road);
      } else {
        env.graf->DoAction(road);
      }
      EXPECT_EQ(env.Messages(), std::vector<int>({14800})) << env.host.CallLog();
      EXPECT_EQ(list->Length(), length);
      EXPECT_EQ(env.Z(1), 1);
      // An unchanged position shows that the input was refused before a snapshot was taken.
      EXPECT_EQ(env.doc().UndoPosition(), undo);
    }
  }
}

TEST(PointTools, HullAnswersYesNoCancel) {
  struct Case {
    int answer;
    std::vector<terrain::cEnumModel> models;  // the point lists afterwards
  };
  // Yes replaces the old hull, No keeps it and adds the outline as a plain polygon, Cancel leaves
  // the drawing as it was.
  const Case cases[] = {
      {platform::kMbResYes, {terrain::csHull}},
      {platform::kMbResNo, {terrain::csHull, terrain::tdPolygon}},
      {platform::kMbResCancel, {terrain::csHull}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Env env;
    for (auto [x, y] : {std::pair{0.0, 0.0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}}) env.Add(x, y, 1);
    // The old hull is a small triangle, so it cannot be mistaken for the outline of the points.
    PointListPtr old = env.AddObject(terrain::csHull, {{0, 0}, {1, 0}, {0, 1}, {0, 0}}, false);
    env.host.QueueMessageBox(c.answer);
    env.graf->DoAction("ID_CovexHull");
    std::vector<terrain::cEnumModel> models;
    for (const PointListPtr& l : env.Lists()) models.push_back(l->Model);
    EXPECT_EQ(models, c.models);
    if (c.answer != platform::kMbResCancel) {
      // With Yes and with No alike, the new outline is the last point list in the drawing.
      const PointListPtr hull = env.Lists().back();
      EXPECT_NE(hull, old);
      // The convex hull closed: its first vertex again at the end.
      EXPECT_EQ(hull->Count(), env.pt().GetConvexHull()->Count() + 1);
      EXPECT_LT(hull->Count(), 7);  // the centre is inside
    }
  }
  // A survey without points has no hull: a message and nothing else.
  Env empty;
  empty.graf->DoAction("ID_CovexHull");
  EXPECT_EQ(empty.Messages(), std::vector<int>({10400}));
}

// The hull command works on the active survey's hull: its ring is bound to that survey,
// the question is asked only about a hull that shapes this survey's TIN (another
// survey's never, so No no longer stacks a ring per survey), and a replaced hull is one
// undo step, which brings the old ring back.
TEST(PointTools, HullKeepsToTheActiveSurveyInOneStep) {
  Env env;
  workspace::Document& d = env.doc();
  for (auto [x, y] : {std::pair{0.0, 0.0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}}) env.Add(x, y, 1);
  // The Id is kept now because ActiveMesh changes to the second survey further down.
  const std::string first = d.ActiveMesh->Id;
  auto second = std::make_shared<workspace::Mesh>();
  second->Name = "month 3";
  for (auto [x, y] : {std::pair{100.0, 0.0}, {130, 0}, {130, 20}, {100, 20}}) second->pt->AddVertex(x, y, 2, 0);
  d.MeshCollection.push_back(second);
  // Gives the survey an object is bound to, or an empty string when its Private property is not 1,
  // so a stored TIN-ID alone does not count as bound.
  auto bound_to = [](const PointListPtr& l) {
    return l->ClassProperty("Private").ToDouble() == 1 ? l->ClassProperty("TIN-ID").ToString() : std::string();
  };
  // Looks the hulls up in the document on each call, so the checks after a replacement or an Undo
  // do not rely on older pointers.
  auto hulls = [&env](const std::string& id) {
    std::vector<PointListPtr> out;
    for (const PointListPtr& l : env.Lists())
      if (l->Model == terrain::csHull && l->ClassProperty("TIN-ID").ToString() == id) out.push_back(l);
    return out;
  };

  env.graf->DoAction("ID_CovexHull");
  d.ActivateMesh("month 3", false);
  env.graf->DoAction("ID_CovexHull");
  EXPECT_TRUE(env.Messages().empty());  // nothing asked about the first survey's hull
  ASSERT_EQ(env.Lists().size(), 2u);
  EXPECT_EQ(bound_to(env.Lists()[0]), first);
  EXPECT_EQ(bound_to(env.Lists()[1]), second->Id);
  ASSERT_EQ(hulls(second->Id).size(), 1u);
  // Four corners of the rectangle and the first one again to close the ring.
  EXPECT_EQ(hulls(second->Id)[0]->Count(), 5);

  // This survey's hull is asked about, once. No adds the outline as a polygon of its own.
  env.host.QueueMessageBox(platform::kMbResNo);
  env.graf->DoAction("ID_CovexHull");
  EXPECT_EQ(env.Messages(), std::vector<int>({10402}));
  ASSERT_EQ(env.Lists().size(), 3u);
  EXPECT_EQ(env.Lists()[2]->Model, terrain::tdPolygon);
  EXPECT_EQ(bound_to(env.Lists()[2]), second->Id);

  // Yes replaces it in one step: one Undo shows the drawing with the old ring again.
  second->pt->AddVertex(140, 10, 2, 0);
  // Forgets the earlier question, so the check below counts only what this run asks.
  env.host.ClearCalls();
  const int undo = d.UndoPosition();
  env.host.QueueMessageBox(platform::kMbResYes);
  env.graf->DoAction("ID_CovexHull");
  EXPECT_EQ(env.Messages(), std::vector<int>({10402}));
  // The undo positions form a ring numbered from 1: the next one is undo + 1, except that after
  // the last slot, kUndoSlots, the remainder is 0 and the position returns to 1.
  EXPECT_EQ(d.UndoPosition(), undo % workspace::kUndoSlots + 1);
  ASSERT_EQ(hulls(second->Id).size(), 1u);
  // The added point at (140, 10) lies outside the rectangle, whose x ends at 130, so the new hull
  // has five corners and the closing vertex.
  EXPECT_EQ(hulls(second->Id)[0]->Count(), 6);
  EXPECT_EQ(hulls(first).size(), 1u);
  // If the replacement took two steps, one Undo would bring back a drawing with no hull or with
  // both.
  env.graf->DoAction("ID_Undo");
  ASSERT_EQ(hulls(second->Id).size(), 1u);
  EXPECT_EQ(hulls(second->Id)[0]->Count(), 5);
  // The hulls of both surveys and the polygon that No added.
  EXPECT_EQ(env.Lists().size(), 3u);
}

TEST(PointTools, OffsetCopiesOutlinesAndTurnsPolylinesIntoBands) {
  Env env;
  env.graf->DoAction("ID_Offset");
  auto text = std::make_shared<workspace::cObj>();
  env.doc().DrawingObjects.emplace_back(text);
  env.graf->CurrentSelection = {"txt", "obj", 0, 1};
  env.graf->DoAction("ID_Offset");
  // The first run had nothing selected, the second a text, which has no outline to offset; each
  // has its own message.
  EXPECT_EQ(env.Messages(), std::vector<int>({10806, 10376}));
  PointListPtr square = env.AddObject(terrain::tdPolygon, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true);
  // An offset must be a number above zero; a cancelled box is treated the same way and adds
  // nothing.
  for (const char* refused : {"", "-2", "0"}) {
    env.host.QueueInputBox(refused);
    env.graf->DoAction("ID_Offset");
  }
  EXPECT_EQ(env.Lists().size(), 1u);
  env.host.QueueInputBox("1");
  env.graf->DoAction("ID_Offset");
  ASSERT_EQ(env.Lists().size(), 2u);
  // The outline itself stays as drawn, with a perimeter of 4 x 10; the offset is a new object.
  EXPECT_EQ(square->Length(), 40);
  EXPECT_NE(env.Lists().back()->Length(), 40);
  EXPECT_EQ(env.Lists().back()->Model, terrain::tdPolygon);
  PointListPtr line = env.AddObject(terrain::tdPolyline, {{0, 0}, {10, 0}}, true);
  env.host.QueueInputBox("1");
  env.graf->DoAction("ID_Offset");
  // No object is added for a polyline: the square, its copy and the line are the three. The line
  // itself becomes the band and stays a polyline by model.
  EXPECT_EQ(env.Lists().size(), 3u);
  EXPECT_EQ(line->Model, terrain::tdPolyline);
  EXPECT_EQ(line->Count(), 5);  // two vertices each side, then the first again
}

TEST(PointTools, PolylineToPointsAddsOnePointPerVertexWithTheDialogsAttributes) {
  Env env;
  env.graf->DoAction("ID_Strumenti_Trasfpunti");  // no objects: nothing asked
  EXPECT_TRUE(env.host.calls("InputBox").empty());
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  env.Add(100, 100, 1);
  // The new points take their attributes from the record the point dialog leaves in the window.
  env.graf->PointInput.Dex = "fence";
  env.graf->PointInput.Type = 1;
  PointListPtr square = env.AddObject(terrain::tdPolygon, {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, false);
  square->Selected = true;  // picked by a rectangle: no current line
  env.host.QueueInputBox("");
  env.graf->DoAction("ID_Strumenti_Trasfpunti");
  // The cancelled elevation leaves only the point that was there before.
  EXPECT_EQ(env.pt().Count(), 1);
  env.host.QueueInputBox("7,5");
  env.graf->DoAction("ID_Strumenti_Trasfpunti");
  // One earlier point and three from the ring's distinct vertices.
  ASSERT_EQ(env.pt().Count(), 4);  // the ring's repeated first vertex makes no point
  EXPECT_EQ(env.Z(4), 7.5);
  // A point made from a vertex is named by its index in the survey.
  EXPECT_EQ(env.pt().PointProperty(4, "Name").ToString(), "4");
  EXPECT_EQ(env.pt().PointProperty(3, "dex").ToString(), "fence");
  EXPECT_EQ(env.pt().PointProperty(3, "Type").ToDouble(), 1);
  EXPECT_FALSE(env.pt().PointProperty(3, "Layer").IsEmpty());
  // Nothing selected: the message.
  env.graf->DeselectAll();
  env.graf->SelectedLine.reset();
  env.graf->DoAction("ID_Strumenti_Trasfpunti");
  EXPECT_EQ(env.Messages(), std::vector<int>({10805}));
}

TEST(PointTools, ConcaveHullOfTheTinBecomesAPolygon) {
  Env env;
  env.graf->DoAction("ID_Concave");  // no TIN: nothing
  EXPECT_TRUE(env.Lists().empty());
  // Two triangles that share the diagonal from (0, 0) to (10, 10) and together fill a 10 x 10
  // square. The shared edge is not part of the border, so the outline's length is 4 x 10 = 40.
  auto tin = std::make_shared<terrain::TriangleMesh>();
  tin->AddTriangle(0, 0, 0, 0, 10, 0, 0, 0, 10, 10, 0, 0);
  tin->AddTriangle(0, 0, 0, 0, 10, 10, 0, 0, 0, 10, 0, 0);
  tin->Reindex();
  env.doc().ActiveMesh->Tr = tin;
  env.graf->DoAction("ID_Concave");
  ASSERT_EQ(env.Lists().size(), 1u);
  EXPECT_EQ(env.Lists()[0]->Model, terrain::tdPolygon);
  EXPECT_NEAR(env.Lists()[0]->Length(), 40, 1e-9);
}

// --- Links -----------------------------------------------------------------------------------

struct LinkObject {
  terrain::cEnumModel model;
  std::string name;                // class property "Name"
  std::vector<std::string> names;  // the vertices' names
  // Lets the tests compare whole lists of objects with a single EXPECT_EQ.
  bool operator==(const LinkObject&) const = default;
};

// Turns the built objects into plain values that can be compared with a table. An object without a
// Name property reads as an empty name.
std::vector<LinkObject> Describe(const std::vector<std::shared_ptr<PointList>>& lists) {
  std::vector<LinkObject> out;
  for (const auto& l : lists) {
    LinkObject o{l->Model, l->ClassProperty("Name").IsEmpty() ? "" : l->ClassProperty("Name").ToString(), {}};
    for (std::int32_t i = 1; i <= l->Count(); ++i) o.names.push_back(l->PointProperty(i, "Name").ToString());
    out.push_back(o);
  }
  return out;
}

// Points "1" .. "4" at x = 1..4, a second "2" further on, a point named " P7 " and one
// without a name (index 7).
PointList& LinkSurvey(PointList& pt) {
  // The second "2" is at index 5 with x 5 and z 14, the first at index 2 with x 2 and z 11, so the
  // coordinates tell which one a link took.
  const char* names[] = {"1", "2", "3", "4", "2", " P7 ", nullptr};
  for (int i = 0; i < 7; ++i) {
    pt.AddVertex(i + 1, 0, 10 + i, 0);
    if (names[i] != nullptr) pt.PointProperty(i + 1, "Name", base::Variant(std::string(names[i])));
  }
  return pt;
}

TEST(Links, TextsBecomeObjects) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<LinkObject> objects;
  };
  // Text after a keyword becomes the object's name with a space behind it, "P1" giving "P1 ". Of
  // two keywords in a row the second sets the kind, but the first one's name stays. Unknown and
  // empty names are skipped, and a block where no name is found builds nothing, as under AREA.
  // SEZIONE drops the lines up to the next keyword. The vertices keep the names as typed in the
  // link, so "p7" is expected although the survey has " P7 ".
  const std::vector<Case> cases = {
      {"hull", {"PERIMETRO P1", "1.2.3"}, {{terrain::csHull, "P1 ", {"1", "2", "3"}}}},
      {"two keywords in a row", {"PERIMETRO a", "polilinea", "1.2"}, {{terrain::tdPolyline, "a ", {"1", "2"}}}},
      {"names before any keyword", {"3.4"}, {{terrain::tdPoint, "", {"3", "4"}}}},
      {"unknown names and empty lines",
       {"", "VINCOLO", "1.nine..4", "", "AREA x y", "", "zz"},
       {{terrain::csPath, "", {"1", "4"}}}},
      {"a section block is dropped",
       {"POLILINEA", "1.2", "SEZIONE", "3.4", "POLIGONO", "2.3.4"},
       {{terrain::tdPolyline, "", {"1", "2"}}, {terrain::tdPolygon, "", {"2", "3", "4"}}}},
      {"trimmed, any case, unnamed by index, first of a name",
       {"poligono", "p7.7.2"},
       {{terrain::tdPolygon, "", {"p7", "7", "2"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointList pt;
    LinkSurvey(pt);
    const auto lists = ParseLinks(pt, c.lines);
    EXPECT_EQ(Describe(lists), c.objects);
    // Holds only for the last case, the one whose third name is the doubled "2".
    if (c.objects.size() == 1 && c.objects[0].names.size() == 3 && c.objects[0].names[2] == "2") {
      double x = 0, y = 0, z = 0;
      lists[0]->GetPoint(3, x, y, z);
      EXPECT_EQ(x, 2);  // the first point named "2", not the later one
      EXPECT_EQ(z, 11);
    }
  }
}

// The name index against a scan from the first point for every name.
TEST(Links, NameIndexFindsWhatAScanFinds) {
  // The fixed seed gives the same survey on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  PointList pt;
  // The pool mixes upper and lower case, spaces on either side and an empty name. "10" and "3" are
  // also the index names of unnamed points, so a stored name and a fallback can compete.
  const char* pool[] = {"a", "A", " a", "b ", "B", "", "10", "x1", "X1", "3"};
  for (int i = 0; i < 300; ++i) {
    pt.AddVertex(i, 0, 0, 0);
    const char* name = pool[rng() % 10];
    // An empty name is stored as empty text about half the time and otherwise left out; both have
    // to fall back to the index.
    if (*name != '\0' || rng() % 2 == 0) pt.PointProperty(i + 1, "Name", base::Variant(std::string(name)));
  }
  const PointNameIndex index(pt);
  // The plain rule the index must agree with: strip spaces, use the point's index if nothing is
  // left, compare without regard to case and take the first match. For a name of spaces alone,
  // find_first_not_of gives npos and the erase empties the string.
  auto scan = [&](const std::string& name) {
    for (std::int32_t i = 1; i <= pt.Count(); ++i) {
      const base::Variant v = pt.PointProperty(i, "Name");
      std::string n = v.IsEmpty() ? "" : v.ToString();
      n.erase(0, n.find_first_not_of(' '));
      n.erase(n.find_last_not_of(' ') + 1);
      if (n.empty()) n = std::to_string(i);
      if (base::EqualsNoCase(n, name)) return i;
    }
    // No point has index 0, so it can stand for not found.
    return 0;
  };
  // The probes themselves are not trimmed: "B " matches nothing, because the survey's names lose
  // their spaces. The empty probe finds nothing either, since unnamed points answer to their
  // index.
  for (const char* probe : {"a", "A", "b", "B ", "10", "x1", "3", "7", "250", "299", "nothing", ""})
    EXPECT_EQ(index.Find(probe), scan(probe)) << probe;
}

TEST(Links, DialogReplacesTheLineObjectsAndKeepsPointsAndTexts) {
  Env env;
  // The shipped texts: the keyword buttons must write words the links understand.
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  ASSERT_TRUE(program::LoadLanguageFile("EN", 3, "Mendrova"));
  LinkSurvey(env.pt());
  // Selected point and selected text are both there to be left alone; only the polyline should
  // give way to the new object.
  env.pt().PointProperty(1, "Selected", base::Variant(true));
  env.doc().Panel().Value("linColor", base::Variant(255.0));
  env.AddObject(terrain::tdPolyline, {{0, 0}, {1, 1}}, true);
  auto text = std::make_shared<workspace::cObj>();
  text->Selected = true;
  env.doc().DrawingObjects.emplace_back(text);
  env.host.QueueFormScript("FVinc", [](platform::Form& form) {
    auto& f = static_cast<FVinc&>(form);
    EXPECT_EQ(f.Text1.Text(), "");
    f.cmd_Click(5);  // a section block, dropped
    f.Text1.Text(f.Text1.Text() + "1.2\n");
    // This button writes the keyword that starts a hull, which also ends the dropped section
    // block.
    f.cmd_Click(2);
    f.Text1.Text(f.Text1.Text() + "1.2.3\n");
    EXPECT_TRUE(f.Changed());
    f.Command1_Click();  // changed: applied, then closed
  });
  env.graf->DoAction("ID_CollegaPunti");
  EXPECT_EQ(env.pt().Count(), 7);
  ASSERT_EQ(env.Lists().size(), 1u);
  // The new hull and the text; the old polyline is gone.
  ASSERT_EQ(env.doc().DrawingObjects.size(), 2u);
  const PointListPtr obj = env.Lists()[0];
  EXPECT_EQ(obj->Model, terrain::csHull);
  // The three linked points as typed: the parser does not add a closing vertex.
  EXPECT_EQ(obj->Count(), 3);
  // The colour comes from the panel's line colour set above.
  EXPECT_EQ(obj->Color, 255);
  // The text that was applied is kept for later, starting with the line the section button wrote.
  EXPECT_EQ(LinkText.front(), "SEZIONE");
  // The string table and the install folder are global, so they are reset before the rest of the
  // test and for the tests after it.
  program::StringTable.clear();
  program::SetInstallFolder("");
  // The same through the keyword the text names, saved and loaded again.
  ScratchDir dir;
  const std::string file = dir.File("links.txt");
  // One answer for saving and one for loading, both with the same file.
  env.host.QueueFileDialog({true, file, 1});
  env.host.QueueFileDialog({true, file, 1});
  env.host.QueueFormScript("FVinc", [](platform::Form& form) {
    auto& f = static_cast<FVinc&>(form);
    f.Text1.Text("PERIMETRO P1\r\n1.2.3");
    // Button 0 saves the text and button 1 loads it. The box is emptied in between, so the text
    // checked below can only have come from the file.
    f.cmd_Click(0);
    f.Text1.Text("");
    f.cmd_Click(1);
    EXPECT_EQ(f.Text1.Text(), "PERIMETRO P1\r\n1.2.3\r\n");
    // Applies the text and leaves the dialog open; from here it no longer counts as changed.
    f.Command2_Click();
    EXPECT_FALSE(f.Changed());
    f.Command1_Click();  // unchanged: closes only
  });
  env.graf->DoAction("ID_CollegaPunti");
  // Still a single list: the hull from the first run was replaced by this one.
  ASSERT_EQ(env.Lists().size(), 1u);
  EXPECT_EQ(env.Lists()[0]->Model, terrain::csHull);
  EXPECT_EQ(env.Lists()[0]->ClassProperty("Name").ToString(), "P1 ");
  // The solid line style (0) becomes the outlines' solid style (1), not "no outline".
  EXPECT_EQ(env.Lists()[0]->ClassProperty("style").ToDouble(),
            env.doc().Panel().Value("linstyle").ToDouble() + 1);
  // Stays false both when the layer table has no VINC entry and when the object's layer is not
  // that entry's caption.
  bool found = false;
  for (const auto& l : program::LayerTable)
    if (l.Key == "VINC") found = env.Lists()[0]->ClassProperty("Layer").ToString() == l.Caption;
  EXPECT_TRUE(found);
  // Binary mode keeps the line ends as written, so the CR LF pairs can be compared byte for byte.
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(bytes, "PERIMETRO P1\r\n1.2.3\r\n");
}

TEST(Links, CancelledDialogChangesNothing) {
  Env env;
  LinkSurvey(env.pt());
  env.AddObject(terrain::tdPolyline, {{0, 0}, {1, 1}}, false);
  const int undo = env.doc().UndoPosition();
  env.host.QueueFormScript("FVinc", [](platform::Form& form) {
    auto& f = static_cast<FVinc&>(form);
    f.cmd_Click(1);  // the open dialog cancelled: the text stays
    // These links would build a hull if applied, so the surviving polyline shows that the cancel
    // button dropped them.
    f.Text1.Text("PERIMETRO\r\n1.2.3");
    f.Command3_Click();
  });
  env.graf->DoAction("ID_CollegaPunti");
  ASSERT_EQ(env.Lists().size(), 1u);
  EXPECT_EQ(env.Lists()[0]->Model, terrain::tdPolyline);
  // Cancelling takes no snapshot either.
  EXPECT_EQ(env.doc().UndoPosition(), undo);
}

}  // namespace point_tools_test
}  // namespace mdv::commands

namespace mdv::commands {
namespace point_tools_test {

// The keyword buttons write the texts 10332..10337: in both shipped languages they must
// be the words the links read, or the buttons build nothing.
TEST(Links, KeywordButtonsWriteKeywordsInEveryLanguage) {
  ScratchDir dir;
  // No Env here: the test needs only a host and the string table, not a document or a window.
  platform::ScriptedHost host(dir.path());
  platform::ScopedHost scoped(host);
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  // One model for each keyword text from 10332 on. The entry at index 3 belongs to the section
  // keyword, which builds nothing, so it only keeps the others in place.
  const terrain::cEnumModel models[] = {terrain::csHull, terrain::csPath, terrain::csHole,
                                        terrain::tdPoint, terrain::tdPolyline, terrain::tdPolygon};
  PointList pt;
  LinkSurvey(pt);
  for (const char* language : {"EN", "IT"}) {
    ASSERT_TRUE(program::LoadLanguageFile(language, 3, "Mendrova"));
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(std::string(language) + " " + std::to_string(10332 + k));
      // Both names exist in the survey, so an empty result can only come from the keyword.
      const std::vector<std::string> lines = {program::GetLangString(10332 + k), "1.2"};
      const auto objects = ParseLinks(pt, lines);
      // The section keyword drops its block: nothing is built.
      ASSERT_EQ(objects.size(), k == 3 ? 0u : 1u);
      if (k != 3) {
        EXPECT_EQ(objects[0]->Model, models[k]);
      }
    }
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
}

}  // namespace point_tools_test
}  // namespace mdv::commands
