// Faults a long session of random clicks met, each through the commands a user takes:
// the image map that never ended, the error box on every redraw after a typed point
// far off its survey, the properties panel's extents that lagged behind the drawing's.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "platform/command_bars.h"
#include "platform/host.h"
#include "platform/scripted_host.h"
#include "program/commands/import_dialogs.h"
#include "program/commands/tests/csv_import_env.h"
#include "program/drawing_window/commands.h"
#include "program/services/number_text.h"
#include "program/workspace/document.h"
#include "program/workspace/drawing_object.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace session_faults_test {

constexpr double kE = 1512000.25, kN = 5034000.5;

struct Env : test::CsvImportEnv {
  Env() { drawing_window::SetCommandFailureObserver(&Env::Failed); }
  ~Env() { drawing_window::SetCommandFailureObserver(nullptr); }
  static std::vector<std::string>& Failures() {
    static std::vector<std::string> list;
    return list;
  }
  static void Failed(const drawing_window::CommandRow& row, const std::string& why) {
    Failures().push_back(std::string(row.Action ? row.Action : "") + ": " + why);
  }
  bool Said(int number) const {
    for (const auto& c : host.calls("MessageBox"))
      if (c.args.at(0).find(std::to_string(number) + "-") != std::string::npos) return true;
    return false;
  }
  // A 6 x 6 survey at the national-grid origin, a breakline across it, triangulated.
  void Survey() {
    terrain::PointList& pt = *doc().ActiveMesh->pt;
    for (int j = 0; j < 6; ++j)
      for (int i = 0; i < 6; ++i) pt.AddVertex(kE + i * 10 + (j % 2) * 0.5, kN + j * 10, 100 + i + 0.5 * j);
    Line(terrain::csPath, {{5, 5}, {45, 42}});
    graf->DoAction("ID_Triangolazione");
    ASSERT_GT(doc().ActiveMesh->Tr->TriangleCount(), 0);
  }
  void Line(terrain::cEnumModel model, std::initializer_list<std::array<double, 2>> pts) {
    auto line = std::make_shared<terrain::PointList>();
    line->Model = model;
    for (const auto& p : pts) line->AddVertex(kE + p[0], kN + p[1], 100);
    doc().DrawingObjects.emplace_back(line);
  }
  void Select(std::int32_t object) { graf->CurrentSelection = {"lin", "obj", object, -1}; }
};

// The image map through a section's view (its rows 6.6e8 px off, where y + 1 == y in
// single precision) never ended: Section along the breakline, then Triangulation of the
// section model (its breaklines made it a TIN), then the image map. Triangulating a
// section is refused and said; the image map of a TIN far off the view ends at once.
TEST(SessionFaults, ImageMapAfterASectionEnds) {
  Env env;
  Env::Failures().clear();
  env.Survey();
  env.Select(1);  // the breakline
  env.graf->DoAction("ID_Sezione");
  ASSERT_TRUE(env.doc().ActiveMesh->IsSection());
  env.graf->DoAction("ID_Triangolazione");
  EXPECT_TRUE(env.Said(14350));
  EXPECT_EQ(env.doc().ActiveMesh->Tr->TriangleCount(), 0);
  env.graf->DoAction("ID_ImageMap");

  // The survey's own TIN painted through the section's view: far off, nothing to walk.
  const workspace::MeshPtr survey = env.doc().MeshCollection.front();
  env.doc().ActiveMesh = survey;
  env.graf->DoAction("ID_ImageMap");
  // A plane over the default extents (-100 ... 100) triangulated with national-grid
  // breaklines: triangles millions of pixels across.
  env.host.QueueInputBox("DTM plane");
  platform::CommandBars bars;
  platform::CommandControl add(bars, platform::CommandType::kButton, 4300);
  env.graf->Doaction_Execute(add);
  for (auto [x, y] : {std::pair{-100.0, -100.0}, {100, -100}, {100, 100}, {-100, 100}})
    env.doc().ActiveMesh->pt->AddVertex(x, y, 50);
  env.graf->DoAction("ID_Triangolazione");
  env.graf->DoAction("ID_ZoomTutto");
  env.graf->DoAction("ID_ImageMap");
  EXPECT_TRUE(Env::Failures().empty()) << Env::Failures().front();
}

// A point's X typed with three zeros too many raised "Overflow" from the raster on every
// redraw once its survey was chosen: the elevation legend spans the extents, a billion
// pixels wide at the survey's zoom.
TEST(SessionFaults, APointFarOffItsSurveyRedrawsWithoutAnError) {
  for (double far : {1.512e9, 2.2e9, 1.5e10}) {
    SCOPED_TRACE(far);
    Env env;
    Env::Failures().clear();
    env.Survey();
    env.graf->DoAction("ID_ZoomTutto");
    env.doc().ActiveMesh->pt->AddVertex(far, kN + 20, 103);
    env.doc().ActivateMesh(env.doc().ActiveMesh->Name, false);
    env.graf->DoAction("ID_Ridisegna");
    EXPECT_TRUE(Env::Failures().empty()) << Env::Failures().front();
    EXPECT_TRUE(env.host.calls("MessageBox").empty()) << env.host.CallLog();
  }
}

// Undo of a triangulation, Capture extents, then Section along the breakline: the
// capture left the view's extents an empty box, an 8-point text measured 3.55e28 pixels,
// the section's label was given a font of 2.67e28 m, the save wrote it and the open
// was partial. The label's size is the view's 8 points, and the save opens whole.
TEST(SessionFaults, ASectionLabelAfterCaptureExtentsOpensWhole) {
  Env env;
  Env::Failures().clear();
  env.Survey();
  env.graf->DoAction("ID_ZoomTutto");
  const double pixel = std::fabs(env.doc().CAD->yPixToPt(1) - env.doc().CAD->yPixToPt(0));
  env.graf->DoAction("ID_Undo");
  ASSERT_EQ(env.doc().ActiveMesh->Tr ? env.doc().ActiveMesh->Tr->TriangleCount() : 0, 0);
  env.graf->DoAction("ID_CaptureExtents");
  env.Select(1);
  env.graf->DoAction("ID_Sezione");
  std::shared_ptr<workspace::cObj> label;
  for (const workspace::DrawingObject& o : env.doc().DrawingObjects)
    if (const auto* t = std::get_if<std::shared_ptr<workspace::cObj>>(&o)) label = *t;
  ASSERT_TRUE(label);
  EXPECT_GT(label->FontSize, 0);
  EXPECT_LT(label->FontSize, 100 * pixel) << label->FontSize;
  const std::string path = env.dir.File("session.mdv");
  env.doc().SavePrj(path, true);
  workspace::Document opened;
  EXPECT_EQ(opened.OpenPrj(path, true), workspace::OpenResult::kOpened);
  EXPECT_TRUE(Env::Failures().empty()) << Env::Failures().front();
}

// After an import the properties panel's Extents stayed at -100 ... 100 while the
// status bar showed the survey's: they show what the drawing uses once it changes.
TEST(SessionFaults, ThePanelShowsTheExtentsTheDrawingUses) {
  Env env;
  std::string text;
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 20; ++i)
      text += "P" + std::to_string(j * 20 + i) + ";" + program::CommaToPoint(base::Variant(kE + i * 5)) + ";" +
              program::CommaToPoint(base::Variant(kN + j * 5)) + ";" + std::to_string(100 + i) + "\n";
  const std::string file = env.Write("survey.csv", text);
  env.host.QueueFormScript("fImport", [=](platform::Form& form) {
    auto& d = static_cast<fImport&>(form);
    d.Combo1.UserSelect(0);
    d.Combo2.UserSelect(0);
    d.Text1.Text(file);
    d.Command3_Click();
  });
  env.graf->DoAction("ID_Importa");
  ASSERT_EQ(env.doc().ActiveMesh->pt->Count(), 400);
  const workspace::DrawingExtentsRecord& e = env.doc().DrawingExtents;
  EXPECT_NEAR(e.xMin, kE, 1e-6);
  workspace::PropHandler& panel = env.doc().Panel();
  ASSERT_EQ(panel.ActiveGroup(), "app");
  int shown = 0;
  for (std::int32_t i = 1; i <= panel.nProps(); ++i) {
    const std::string key = panel.key(i);
    const double* want = key == "xMin" ? &e.xMin : key == "yMin" ? &e.yMin : key == "xMax" ? &e.xMax
                       : key == "yMax" ? &e.yMax : nullptr;
    if (want == nullptr) continue;
    EXPECT_EQ(panel.Row(i).display.ToDouble(), *want) << key;
    ++shown;
  }
  EXPECT_EQ(shown, 4);
}

// The data browser stayed open on a window that was gone: opened again from the next
// window it read the old one's drawing and crashed.
TEST(SessionFaults, TheDataBrowserOfAWindowGoneIsNotReused) {
  for (int window = 0; window < 3; ++window) {
    SCOPED_TRACE(window);
    auto env = std::make_unique<Env>();
    // Another window before this one's, so that it does not take the last one's place.
    std::vector<std::unique_ptr<Env>> keep;
    for (int k = 0; k < window; ++k) keep.push_back(std::make_unique<Env>());
    env->Line(terrain::tdPolyline, {{0, 0}, {10, 10}});
    env->graf->DoAction("ID_GrigliaDati");
    EXPECT_TRUE(Env::Failures().empty());
  }
}

}  // namespace session_faults_test
}  // namespace mdv::commands
