// The section commands as a user reaches them (action strings on a loaded window, the
// boxes answered by script) and the section view's table and export.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "mdv_test_paths.h"
#include "base/atomic_file.h"
#include "base/tests/scratch_dir.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/exchange/dxf.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/basin.h"
#include "program/commands/section_exports.h"
#include "program/commands/section_view.h"
#include "program/commands/sections.h"
#include "program/commands/tests/strict_dxf.h"
#include "program/drawing_window/export_dxf.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/geometry3d.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/line_marks.h"
#include "program/workspace/section_lines.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace sections_test {

using drawing_window::GrafWindow;

using test::ScratchDir;

struct Env {
  ScratchDir dir;
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host{dir.path()};
  platform::ScopedHost scoped{host};
  std::unique_ptr<GrafWindow> graf;

  Env() {
    program::LanguageDebug = true;
    drawing_window::SetCommandLine("");
    graf = std::make_unique<GrafWindow>();
    InstallSectionCommands(*graf);
    InstallSectionExports(*graf);
    InstallBasinCommands(*graf);
    graf->Load();
  }
  ~Env() {
    program::ResetLayers();
    program::LanguageDebug = false;
  }
  workspace::Document& doc() { return graf->doc(); }
  // Appends a polyline drawing object and selects it.
  std::shared_ptr<terrain::PointList> SelectLine(std::initializer_list<std::array<double, 3>> pts,
                                                 terrain::cEnumModel model = terrain::tdPolyline) {
    auto line = std::make_shared<terrain::PointList>();
    line->Model = model;
    for (const auto& p : pts) line->AddVertex(p[0], p[1], p[2]);
    doc().DrawingObjects.emplace_back(line);
    graf->CurrentSelection = {"lin", "obj", static_cast<std::int32_t>(doc().DrawingObjects.size()), -1};
    return line;
  }
  // The plan shown again (a section is cut from the plan).
  void ShowPlan() { doc().ActivateMesh(doc().MeshCollection[0]->Name, false); }
  std::vector<workspace::MeshPtr> Sections() {
    std::vector<workspace::MeshPtr> out;
    for (const auto& m : doc().MeshCollection)
      if (m->IsSection()) out.push_back(m);
    return out;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const auto& o : doc().DrawingObjects)
      if (const auto* t = std::get_if<std::shared_ptr<workspace::cObj>>(&o)) out.push_back((*t)->Text);
    return out;
  }
  bool Said(int number) const {
    for (const auto& c : host.calls("MessageBox"))
      if (c.args.at(0).find(std::to_string(number) + "-") != std::string::npos) return true;
    return false;
  }
};

std::shared_ptr<terrain::PointList> Points(std::initializer_list<std::array<double, 3>> pts) {
  auto list = std::make_shared<terrain::PointList>();
  for (const auto& p : pts) list->AddVertex(p[0], p[1], p[2]);
  return list;
}

TEST(SectionView, GenerateBuildsTheScaledVertexTable) {
  workspace::ViewSez sec;
  sec.PTSez = Points({{0, 0, 150}, {10, 0, 152}, {20, 0, 151}});
  sec.PTSez->PointProperty(2, "Name", base::Variant("P7"));
  sec.ScaX = 100;
  sec.ScaY = 100;
  sec.BaseQ = 140;
  sec.TextSize = 1.5;
  sec.DimRow = 12;
  Generate(sec);
  ASSERT_EQ(sec.Vertices.size(), 3u);
  EXPECT_EQ(sec.Vertices[0].Name, "a1");
  EXPECT_EQ(sec.Vertices[1].Name, "P7");
  EXPECT_EQ(sec.Vertices[2].Name, "a2");
  EXPECT_DOUBLE_EQ(sec.Vertices[1].X, 0.1);
  EXPECT_DOUBLE_EQ(sec.Vertices[2].X, 0.2);
  EXPECT_DOUBLE_EQ(sec.Vertices[1].Y, 1.52);
  EXPECT_DOUBLE_EQ(sec.Vertices[1].DistPlan, 10);
  EXPECT_DOUBLE_EQ(sec.Vertices[1].DistIncl, std::sqrt(104.0));
  EXPECT_DOUBLE_EQ(sec.BaseQ, 1.4);
  EXPECT_DOUBLE_EQ(sec.RowHeight, 0.12);
  EXPECT_DOUBLE_EQ(sec.CaptionWidth, 18 * 0.015);

  // Zero scales are taken as 1; the width returned lets the next section sit beside it.
  workspace::ViewSez flat;
  flat.PTSez = Points({{0, 0, 5}, {3, 4, 5}});
  Generate(flat);
  EXPECT_DOUBLE_EQ(flat.Vertices[1].X, 5);
  EXPECT_DOUBLE_EQ(flat.Vertices[1].Y, 5);
}

TEST(SectionView, ProfileExportIsLocaleFreeAndReplacesTheFile) {
  ScratchDir dir;
  workspace::ViewSez sec;
  sec.PTSez = Points({{0, 0, 100.5}, {6, 8, 101}});
  Generate(sec);
  const std::string file = dir.File("profile.edp");
  base::WriteFileAtomic(file, std::string("old content that is longer than the new one\r\n"));
  Esporta_edp(sec, file);
  EXPECT_EQ(base::ReadFileBytes(file),
            "\"VERTEXSEC\",\"0\",\"100.5\"\r\n\"VERTEXSEC\",\"10\",\"101\"\r\n");
  Esporta_edp(sec, "");  // an empty name writes nothing and does not fail
}

TEST(SectionView, DrawReturnsItsWidthAndSkipsAnEmptyProfile) {
  Env env;
  workspace::Document& d = env.doc();
  workspace::ViewSez sec;
  sec.PTSez = Points({{0, 0, 10}, {10, 0, 12}, {20, 0, 11}});
  GenerateSection(d, sec);
  double width = -1;
  Draw(sec, *d.CAD, 5, width, "Sec #1");
  // Caption column + last drawing X + 1 / ScaX.
  EXPECT_DOUBLE_EQ(width, 18 * 0.015 + 0.2 + 0.01);

  workspace::ViewSez empty;
  GenerateSection(d, empty);
  double untouched = 7;
  Draw(empty, *d.CAD, 0, untouched, "x");
  EXPECT_EQ(untouched, 7);
}

// The DXF's (code, value) pairs.
std::vector<std::pair<int, std::string>> DxfPairs(const std::string& text) {
  std::vector<std::pair<int, std::string>> out;
  std::istringstream in(text);
  std::string code, value;
  while (std::getline(in, code) && std::getline(in, value)) {
    if (!value.empty() && value.back() == '\r') value.pop_back();
    out.emplace_back(std::stoi(code), value);
  }
  return out;
}

TEST(SectionCommands, SectionExportsAsTwoDimensionalDxfOnTheSectionLayers) {
  Env env;
  env.SelectLine({{0, 0, 100}, {30, 0, 103}, {50, 0, 101}});
  env.graf->DoAction("ID_Sezione");
  ASSERT_TRUE(env.doc().ActiveMesh->IsSection());
  const std::string file = env.dir.File("section.dxf");
  drawing_window::Export2DXF(env.doc(), file);
  const test::StrictDxfRead strict = test::ReadDxfStrictly(file);
  if (strict.available) {
    EXPECT_TRUE(strict.clean) << strict.report;
  }
  const auto pairs = DxfPairs(base::ReadFileBytes(file));
  std::map<std::string, int> entities_on;  // layer -> entities
  std::string kind;
  bool has_z = false, has_name = false;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& [code, value] = pairs[i];
    if (code == 0) kind = value;
    if (code == 8 && (kind == "LINE" || kind == "TEXT" || kind == "LWPOLYLINE" || kind == "POLYLINE"))
      ++entities_on[value];
    if (code == 30 && kind == "LINE") has_z = true;
    if (code == 1 && value.find(env.doc().ActiveMesh->Name) != std::string::npos) has_name = true;
  }
  // Two profile segments on SPEZZATA, the table texts on QUOTE, its grid on TABELLA.
  EXPECT_EQ(entities_on["SPEZZATA"], 2);
  EXPECT_GT(entities_on["QUOTE"], 0);
  EXPECT_GT(entities_on["TABELLA"], 0);
  EXPECT_GT(entities_on["0"], 0);
  EXPECT_FALSE(has_z);
  EXPECT_TRUE(has_name);
}

TEST(SectionCommands, WrongSelectionsStopBeforeAnyChange) {
  Env env;
  const std::size_t models = env.doc().MeshCollection.size();
  env.graf->DoAction("ID_Sezione");
  EXPECT_TRUE(env.Said(10392));
  env.SelectLine({{0, 0, 0}, {1, 1, 0}}, terrain::tdPolygon);
  env.graf->DoAction("ID_Sezione");
  EXPECT_TRUE(env.Said(10393));
  env.graf->DoAction("ID_EquiSez");
  EXPECT_TRUE(env.Said(10376));
  env.graf->CurrentSelection = {};
  env.graf->DoAction("ID_EquiSez");
  EXPECT_TRUE(env.Said(10869));
  EXPECT_EQ(env.doc().MeshCollection.size(), models);
}

TEST(SectionCommands, SingleSectionAcrossATinNamesItsPointsAndIsShown) {
  Env env;
  workspace::Document& d = env.doc();
  // A plane rising 1 m every 10 m eastwards.
  terrain::PointList& pt = *d.ActiveMesh->pt;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {40, 0}, {40, 40}, {0, 40}, {20, 20}})
    pt.AddVertex(x, y, 100 + x / 10);
  pt.PointProperty(5, "Name", base::Variant("S5"));
  terrain::Triangulator t;
  t.Initialise(pt, nullptr);
  d.ActiveMesh->Tr = std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
  ASSERT_GT(d.ActiveMesh->Tr->TriangleCount(), 0);
  const std::string tin = d.ActiveMesh->Name;

  env.SelectLine({{5, 20, 0}, {35, 20, 0}});
  env.graf->DoAction("ID_Sezione");
  auto sections = env.Sections();
  ASSERT_EQ(sections.size(), 1u);
  workspace::Mesh& s = *sections[0];
  EXPECT_EQ(d.ActiveMesh.get(), &s);
  EXPECT_TRUE(d.SectionMode);
  const terrain::PointList& prof = *s.sec.PTSez;
  ASSERT_GE(prof.Count(), 2);
  double x = 0, y = 0, z = 0;
  bool named = false;
  for (std::int32_t i = 1; i <= prof.Count(); ++i) {
    prof.GetPoint(i, x, y, z);
    EXPECT_NEAR(z, 100 + x / 10, 1e-9) << i;
    if (std::fabs(x - 20) < 1e-6) named = prof.PointProperty(i, "Name").ToString() == "S5";
  }
  EXPECT_TRUE(named);
  EXPECT_EQ(s.sec.Vertices.size(), static_cast<std::size_t>(prof.Count()));
  EXPECT_DOUBLE_EQ(s.sec.Vertices.back().X, 30.0 / 100);  // default horizontal scale 100
  const auto texts = env.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], s.Name);
  EXPECT_NE(s.Name, tin);
}

// A section's label was given a font of 9 units in a box measured at 8 points on the
// screen: on a site tens of metres wide only a black fragment of one letter showed.
TEST(SectionCommands, SectionLabelWasAFragmentOfAHugeLetterRegression) {
  Env env;
  workspace::Document& d = env.doc();
  for (const double across : {40.0, 4000.0}) {  // a small site and a large one
    SCOPED_TRACE(across);
    auto fit = [&] {  // the site fills the view, as after opening it
      double x0 = 0, y0 = 0, x1 = across, y1 = across * 0.7;
      d.CAD->SetBoxWindow(x0, y0, x1, y1);
      d.CAD->SetViewPort();
    };
    fit();
    env.SelectLine({{0, across / 2, 0}, {across, across / 2, 0}}, terrain::csPath);
    env.graf->DoAction("ID_Sezione");
    std::shared_ptr<workspace::cObj> label;
    for (const auto& o : d.DrawingObjects)
      if (const auto* t = std::get_if<std::shared_ptr<workspace::cObj>>(&o)) label = *t;
    ASSERT_TRUE(label);
    d.ActivateMesh(d.MeshCollection.front()->Name, false);
    fit();
    drawing::Plandrix& cad = *d.CAD;
    const double pixels = std::fabs(cad.yToPix(label->FontSize) - cad.yToPix(0));
    EXPECT_GT(pixels, 6);  // readable
    EXPECT_LT(pixels, 30);
    EXPECT_LE(label->FontSize, label->Height);
    EXPECT_LE(cad.TextWidth(label->Text, label->FontSize), label->width);
  }
}

// A new section was zoomed to its extents with a margin of a fortieth: the ruler (20
// pixels) and the scroll bar (16) lie over the canvas, and hid the top of the profile and
// the last row of the table.
TEST(SectionCommands, SectionViewHidUnderTheRulersAndBarsRegression) {
  Env env;
  workspace::Document& d = env.doc();
  terrain::PointList& pt = *d.ActiveMesh->pt;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {60, 0}, {60, 60}, {0, 60}, {30, 30}})
    pt.AddVertex(x, y, 100 + x / 3);
  terrain::Triangulator t;
  t.Initialise(pt, nullptr);
  d.ActiveMesh->Tr = std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
  env.SelectLine({{5, 30, 0}, {55, 30, 0}});
  env.graf->DoAction("ID_Sezione");
  ASSERT_TRUE(d.SectionMode);
  drawing::Plandrix& cad = *d.CAD;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cad.GetExtents(x0, y0, x1, y1);
  const double width = d.Box->ScaleWidth(), height = d.Box->ScaleHeight();
  constexpr double kRuler = 20, kBar = 16;
  EXPECT_GT(std::min(cad.xToPix(x0), cad.xToPix(x1)), kRuler);
  EXPECT_LT(std::max(cad.xToPix(x0), cad.xToPix(x1)), width - kBar);
  EXPECT_GT(std::min(cad.yToPix(y0), cad.yToPix(y1)), kRuler);
  EXPECT_LT(std::max(cad.yToPix(y0), cad.yToPix(y1)), height - kBar);
}

TEST(SectionCommands, SectionWithoutTrianglesTakesTheTraceItself) {
  Env env;
  env.SelectLine({{0, 0, 7}, {3, 4, 9}}, terrain::csPath);
  env.graf->DoAction("ID_Sezione");
  auto sections = env.Sections();
  ASSERT_EQ(sections.size(), 1u);
  ASSERT_EQ(sections[0]->sec.PTSez->Count(), 2);
  double x = 0, y = 0, z = 0;
  sections[0]->sec.PTSez->GetPoint(2, x, y, z);
  EXPECT_EQ(z, 9);
  EXPECT_EQ(sections[0]->sec.Vertices[0].Name, "a1");
}

// A user once read a triangle count in the status bar that was not the active TIN's after
// sections and a return to the plan. Section views leave the plan's counts in place; back
// on the plan they are the TIN's again, with the sections' new drawing objects.
TEST(SectionCommands, StatusCountsAreTheTinsAfterSectionViews) {
  Env env;
  workspace::Document& d = env.doc();
  std::vector<std::string> shown;  // status pane 3
  env.graf->OnStatus = [&](std::int32_t pane, const std::string& text, bool) {
    if (pane == 3) shown.push_back(text);
  };
  terrain::PointList& pt = *d.ActiveMesh->pt;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {40, 0}, {40, 40}, {0, 40}, {20, 20}, {10, 30}})
    pt.AddVertex(x, y, 100 + x / 10);
  terrain::Triangulator t;
  t.Initialise(pt, nullptr);
  const workspace::MeshPtr tin = d.ActiveMesh;
  tin->Tr = std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
  const std::string counts = "6 10882-punti " + std::to_string(tin->Tr->TriangleCount()) + " tri, ";
  auto shows_tin = [&] {
    return !shown.empty() && shown.back().find(counts) != std::string::npos &&
           shown.back().ends_with(" " + std::to_string(d.DrawingObjects.size()) + " elem");
  };
  env.graf->Redraw();
  ASSERT_TRUE(shows_tin()) << shown.back();

  env.SelectLine({{5, 20, 0}, {35, 20, 0}});
  env.graf->DoAction("ID_Sezione");
  ASSERT_TRUE(d.SectionMode);
  EXPECT_NE(shown.back().find(counts), std::string::npos) << shown.back();  // not the section's
  d.ActivateMesh(tin->Name, false);
  EXPECT_TRUE(shows_tin()) << shown.back();

  env.graf->CurrentSelection = {"lin", "obj", 1, -1};
  for (const char* a : {"1", "10", "4"}) env.host.QueueInputBox(a);
  env.graf->DoAction("ID_EquiSez");
  d.ActivateMesh("All Sec", false);
  ASSERT_TRUE(d.ActiveMesh->IsSection());  // the all-sections view leaves the last one active
  EXPECT_NE(shown.back().find(counts), std::string::npos) << shown.back();
  d.ActivateMesh(tin->Name, false);
  EXPECT_EQ(d.ActiveMesh, tin);
  EXPECT_TRUE(shows_tin()) << shown.back();
}

struct EquiCase {
  const char* name;
  std::vector<std::string> answers;  // mode, step or count, width
  std::vector<std::array<double, 2>> trace;
  std::vector<double> centres_x;  // where each perpendicular crosses the trace
};

TEST(SectionCommands, EquidistantSectionsRestartOnEverySegment) {
  const EquiCase cases[] = {
      {"step 10 on 25 + 12 m", {"1", "10", "4"}, {{0, 0}, {25, 0}, {37, 0}}, {0, 10, 20, 25, 35}},
      {"4 sections on 100 m", {"2", "4", "2,5"}, {{0, 0}, {100, 0}}, {0, 25, 50, 75, 100}},
  };
  for (const EquiCase& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    auto line = std::make_shared<terrain::PointList>();
    line->Model = terrain::tdPolyline;
    for (const auto& p : c.trace) line->AddVertex(p[0], p[1], 0);
    env.doc().DrawingObjects.emplace_back(line);
    env.graf->CurrentSelection = {"lin", "obj", 1, -1};
    for (const std::string& a : c.answers) env.host.QueueInputBox(a);
    env.graf->DoAction("ID_EquiSez");
    auto sections = env.Sections();
    ASSERT_EQ(sections.size(), c.centres_x.size());
    const double width = c.answers[2] == "4" ? 4 : 2.5;
    for (std::size_t k = 0; k < sections.size(); ++k) {
      const terrain::PointList& trace = *sections[k]->sec.PT2D;
      ASSERT_EQ(trace.Count(), 2);
      double x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0;
      trace.GetPoint(1, x1, y1, z1);
      trace.GetPoint(2, x2, y2, z2);
      EXPECT_NEAR((x1 + x2) / 2, c.centres_x[k], 1e-9);
      EXPECT_NEAR(y1, width / 2, 1e-9);
      EXPECT_NEAR(y2, -width / 2, 1e-9);
    }
    const auto texts = env.Texts();
    ASSERT_EQ(texts.size(), sections.size());
    EXPECT_EQ(texts[0], "S1");
    EXPECT_EQ(texts[1], "S2");
    EXPECT_EQ(env.doc().ActiveMesh, sections.back());
    EXPECT_EQ(env.host.PendingAnswers(), 0u);
    // One undo step for the whole run: Undo takes every section and label back.
    env.graf->DoAction("ID_Undo");
    EXPECT_TRUE(env.Sections().empty());
    EXPECT_TRUE(env.Texts().empty());
    EXPECT_EQ(env.doc().DrawingObjects.size(), 1u);
  }
}

// A width typed as 1e308 drew perpendiculars ending near 1e307, which no project
// holds: the save wrote them and the open left them out. It is refused in words,
// nothing made.
TEST(SectionCommands, EquidistantSectionsRefuseAWidthBeyondAnySurvey) {
  for (const char* width : {"1e308", "2e9"}) {
    SCOPED_TRACE(width);
    Env env;
    auto line = std::make_shared<terrain::PointList>();
    line->Model = terrain::tdPolyline;
    line->AddVertex(1.5e6, 5e6, 0);
    line->AddVertex(1.5e6 + 100, 5e6, 0);
    env.doc().DrawingObjects.emplace_back(line);
    env.graf->CurrentSelection = {"lin", "obj", 1, -1};
    for (const char* a : {"1", "10", width}) env.host.QueueInputBox(a);
    env.graf->DoAction("ID_EquiSez");
    EXPECT_TRUE(env.Sections().empty());
    EXPECT_EQ(env.doc().DrawingObjects.size(), 1u);
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().text.find(program::GetLangString(10713, "")), std::string::npos) << boxes.back().text;
  }
}

// Equidistant sections at a step that divides a segment (25 m, step 5) made an extra
// section on the segment's end at the origin, on top of the next segment's first,
// and none at a national-grid origin, where the length comes out 24.999999996: the
// counts differed. A section on a vertex is made once, at every origin.
TEST(SectionCommands, EquidistantSectionsAreTheSameAtEveryOrigin) {
  // 25 m, 13 m and 10 m: the first and the last divide by the step.
  const std::array<std::array<double, 2>, 4> trace{{{0, 0}, {15, 20}, {27, 15}, {27, 25}}};
  const std::vector<double> chainages = {0, 5, 10, 15, 20, 25, 30, 35, 38, 43, 48};
  for (const auto& origin : {std::array<double, 2>{0, 0}, {1512000.1, 5034000.3}, {1512000.37, 5034000.61}}) {
    SCOPED_TRACE(origin[0]);
    Env env;
    auto line = std::make_shared<terrain::PointList>();
    line->Model = terrain::tdPolyline;
    for (const auto& p : trace) line->AddVertex(origin[0] + p[0], origin[1] + p[1], 0);
    env.doc().DrawingObjects.emplace_back(line);
    env.graf->CurrentSelection = {"lin", "obj", 1, -1};
    for (const char* a : {"1", "5", "4"}) env.host.QueueInputBox(a);
    env.graf->DoAction("ID_EquiSez");
    const auto sections = env.Sections();
    ASSERT_EQ(sections.size(), chainages.size());
    for (std::size_t k = 0; k < sections.size(); ++k) {
      double x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0;
      sections[k]->sec.PT2D->GetPoint(1, x1, y1, z1);
      sections[k]->sec.PT2D->GetPoint(2, x2, y2, z2);
      // The crossing's place along the trace, from the plan position of its centre.
      double cx = (x1 + x2) / 2 - origin[0], cy = (y1 + y2) / 2 - origin[1], along = 0;
      for (std::size_t i = 0; i + 1 < trace.size(); ++i) {
        const double dx = trace[i + 1][0] - trace[i][0], dy = trace[i + 1][1] - trace[i][1];
        const double len = std::hypot(dx, dy);
        const double t = ((cx - trace[i][0]) * dx + (cy - trace[i][1]) * dy) / len;
        const double off = std::fabs((cx - trace[i][0]) * dy - (cy - trace[i][1]) * dx) / len;
        if (t >= -1e-6 && t <= len + 1e-6 && off < 1e-6) {
          along += t;
          break;
        }
        along += len;
      }
      EXPECT_NEAR(along, chainages[k], 1e-6) << k;
    }
  }
}

// A section that meets the TIN in one point (a line starting on the data's edge and
// leaving it) was made with a single station and no word: it is left out and said,
// alone or among equidistant ones.
TEST(SectionCommands, SectionsMeetingTheTinInOnePointAreLeftOutAndSaid) {
  const auto square = [](Env& env) {
    terrain::PointList& pt = *env.doc().ActiveMesh->pt;
    for (auto [x, y] : {std::pair{0.0, 0.0}, {10, 0}, {10, 10}, {0, 10}}) pt.AddVertex(x, y, 100 + x);
    terrain::Triangulator t;
    t.Initialise(pt, nullptr);
    env.doc().ActiveMesh->Tr = std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
  };
  {
    Env env;
    square(env);
    env.SelectLine({{10, 5, 0}, {20, 5, 0}});
    const std::size_t objects = env.doc().DrawingObjects.size();
    env.graf->DoAction("ID_Sezione");
    EXPECT_TRUE(env.Sections().empty());
    EXPECT_EQ(env.doc().DrawingObjects.size(), objects);
    EXPECT_EQ(env.doc().UndoPosition(), 0);
    EXPECT_TRUE(env.Said(14351));
  }
  {
    // The first perpendicular crosses the corner the path starts on.
    Env env;
    square(env);
    env.SelectLine({{0, 0, 0}, {10, 10, 0}});
    for (const char* a : {"1", "5", "4"}) env.host.QueueInputBox(a);
    env.graf->DoAction("ID_EquiSez");
    const auto sections = env.Sections();
    ASSERT_EQ(sections.size(), 2u);
    for (const auto& s : sections) EXPECT_GE(s->sec.PTSez->Count(), 2);
    EXPECT_TRUE(env.Said(14702));
  }
}

// Equidistant sections along a line starting 23 m outside the survey left 5 of 7 out
// without a word (only those touching it in one point were counted). How many were left
// out and where along the line is said, at the origin and at a national grid.
TEST(SectionCommands, EquidistantSectionsOffTheGroundAreCountedAndPlaced) {
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  const std::int32_t decimals = std::exchange(program::DecimalCount, 2);  // the places' text
  for (const auto& o : {std::array<double, 2>{0, 0}, {2603150, 1201480}}) {
    SCOPED_TRACE(o[0]);
    Env env;
    ASSERT_TRUE(program::LoadLanguageFile("EN", 3, "Mendrova"));
    terrain::PointList& pt = *env.doc().ActiveMesh->pt;
    for (auto [x, y] : {std::pair{0.0, 0.0}, {10, 0}, {10, 10}, {0, 10}}) pt.AddVertex(o[0] + x, o[1] + y, 100 + x);
    terrain::Triangulator t;
    t.Initialise(pt, nullptr);
    env.doc().ActiveMesh->Tr = std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
    env.SelectLine({{o[0] - 23, o[1] + 5, 0}, {o[0] + 7, o[1] + 5, 0}});
    for (const char* a : {"1", "5", "4"}) env.host.QueueInputBox(a);
    env.graf->DoAction("ID_EquiSez");
    EXPECT_EQ(env.Sections().size(), 2u);
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].args[0],
              "5 of the 7 sections were left out: their lines miss the ground or touch it in one point. "
              "Their places along the line: 0.00, 5.00, 10.00, 15.00, 20.00");
  }
  program::DecimalCount = decimals;
  program::StringTable.clear();
  program::SetInstallFolder("");
}

// "Section" on a section view, a line drawn on the view selected, made "Sec #2" of the
// line's chainage and height taken for plan coordinates. A section is cut from the
// plan: both section commands refuse in words there and change nothing.
TEST(SectionCommands, SectionsAreRefusedOnASectionView) {
  Env env;
  env.SelectLine({{0, 0, 0}, {30, 10, 0}});
  env.graf->DoAction("ID_Sezione");
  ASSERT_EQ(env.Sections().size(), 1u);
  ASSERT_TRUE(env.doc().SectionMode);
  for (const char* action : {"ID_Sezione", "ID_EquiSez"}) {
    SCOPED_TRACE(action);
    env.host.ClearCalls();
    // As the polyline tool leaves it on the view: tagged with the view's name.
    env.SelectLine({{0.2, 0.5, 0}, {0.21, 0.5175, 0}})->Tag = base::Variant(env.Sections()[0]->Name);
    const std::size_t objects = env.doc().DrawingObjects.size();
    const int undo = env.doc().UndoPosition();
    env.graf->DoAction(action);
    EXPECT_TRUE(env.Said(14703));
    EXPECT_EQ(env.host.calls("InputBox").size(), 0u);
    EXPECT_EQ(env.Sections().size(), 1u);
    EXPECT_EQ(env.doc().DrawingObjects.size(), objects);
    EXPECT_EQ(env.doc().UndoPosition(), undo);
  }
  // With the plan shown again, a line of the plan makes a section.
  env.ShowPlan();
  env.SelectLine({{0, 5, 0}, {30, 15, 0}});
  env.graf->DoAction("ID_Sezione");
  EXPECT_EQ(env.Sections().size(), 2u);
}

// A line drawn with the polyline tool from `pts`, selected.
std::shared_ptr<terrain::PointList> DrawLine(Env& env, std::initializer_list<std::array<double, 2>> pts) {
  program::PickedPoints().clear();
  for (const auto& p : pts) program::PickedPoints().push_back({p[0], p[1], 0, {}});
  env.graf->StorePolyLine();
  program::PickedPoints().clear();
  workspace::Document& d = env.doc();
  env.graf->CurrentSelection = {"lin", "obj", static_cast<std::int32_t>(d.DrawingObjects.size()), -1};
  return std::get<std::shared_ptr<terrain::PointList>>(d.DrawingObjects.back());
}

// Whether `action` on the selected line is refused in words, changing nothing.
::testing::AssertionResult Refused(Env& env, const char* action) {
  env.host.ClearCalls();
  const std::size_t sections = env.Sections().size(), objects = env.doc().DrawingObjects.size();
  env.graf->DoAction(action);  // the equidistant sections' boxes answered with their defaults
  const bool same = env.Sections().size() == sections && env.doc().DrawingObjects.size() == objects;
  if (env.Said(14703) && same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << action << (same ? " went on without a word" : " made sections");
}

// The refusal keys on what the view shows and on a line's link to a section model,
// never on a name: a section renamed, a plan line cut while a section shows, and a
// survey whose name begins like a section's.
TEST(SectionCommands, RefusedByWhatTheViewShowsWhateverTheNames) {
  {
    SCOPED_TRACE("a section renamed, a line drawn on it");
    Env env;
    env.SelectLine({{0, 0, 0}, {30, 10, 0}});
    env.graf->DoAction("ID_Sezione");
    ASSERT_EQ(env.Sections().size(), 1u);
    env.Sections()[0]->Name = "Axis A-B";
    env.doc().RefreshMeshList();
    env.doc().ActivateMesh("Axis A-B", false);
    const auto line = DrawLine(env, {{0.2, 0.5}, {1.2, 0.52}});
    EXPECT_EQ(line->Tag.ToString(), "Axis A-B");
    EXPECT_TRUE(Refused(env, "ID_Sezione"));
    EXPECT_TRUE(Refused(env, "ID_EquiSez"));
    // With the plan shown, the line is still the section's.
    env.ShowPlan();
    EXPECT_TRUE(Refused(env, "ID_Sezione"));
  }
  {
    SCOPED_TRACE("a plan line picked, then a section shown");
    Env env;
    env.SelectLine({{0, 0, 0}, {30, 10, 0}});
    env.graf->DoAction("ID_Sezione");
    env.ShowPlan();
    env.SelectLine({{0, 5, 0}, {30, 15, 0}});
    env.doc().ActivateMesh("Sec #1", false);
    EXPECT_TRUE(Refused(env, "ID_Sezione"));
    EXPECT_TRUE(Refused(env, "ID_EquiSez"));
  }
  {
    SCOPED_TRACE("a survey named like a section");
    Env env;
    env.doc().ActiveMesh->Name = "Sector 4 basin";
    env.doc().RefreshMeshList();
    const auto line = DrawLine(env, {{0, 0}, {30, 10}});
    EXPECT_TRUE(line->Tag.IsEmpty());
    env.host.ClearCalls();
    env.graf->DoAction("ID_Sezione");
    EXPECT_FALSE(env.Said(14703));
    EXPECT_EQ(env.Sections().size(), 1u);
    env.doc().ActivateMesh("Sector 4 basin", false);
    DrawLine(env, {{0, 5}, {30, 15}});
    env.host.ClearCalls();
    for (const char* a : {"1", "5", "4"}) env.host.QueueInputBox(a);
    env.graf->DoAction("ID_EquiSez");
    EXPECT_FALSE(env.Said(14703));
    EXPECT_GT(env.Sections().size(), 1u);
  }
}

// Lines drawn on a section view (one section, or all side by side) are the sections':
// "Section" refuses them, removing the sections removes them and leaves the plan shown,
// a later section of the same name adopts none, and one Undo brings all back.
TEST(SectionCommands, LinesDrawnOnSectionsGoWithThemAndComeBackWithUndo) {
  Env env;
  workspace::Document& d = env.doc();
  env.SelectLine({{0, 0, 0}, {30, 10, 0}});
  env.graf->DoAction("ID_Sezione");
  ASSERT_EQ(env.Sections().size(), 1u);
  const std::string name = env.Sections()[0]->Name;
  const auto on_section = DrawLine(env, {{0.2, 0.5}, {1.2, 0.52}});
  EXPECT_EQ(on_section->Tag.ToString(), name);
  d.ActivateMesh("All sec", false);
  ASSERT_TRUE(d.AllSectionsMode);
  const auto on_all = DrawLine(env, {{0.3, 0.5}, {1.3, 0.52}});
  EXPECT_TRUE(workspace::LinkedToSection(d, *on_all));
  EXPECT_TRUE(Refused(env, "ID_Sezione"));
  const std::size_t objects = d.DrawingObjects.size();
  env.graf->RunSeam("RemoveAllSections");
  EXPECT_TRUE(env.Sections().empty());
  EXPECT_FALSE(d.SectionMode);
  EXPECT_FALSE(d.AllSectionsMode);
  EXPECT_EQ(d.DrawingObjects.size(), objects - 2);
  for (const auto& o : d.DrawingObjects) {
    const auto* l = std::get_if<workspace::PointListPtr>(&o);
    EXPECT_TRUE(l == nullptr || (*l != on_section && *l != on_all));
  }
  env.graf->DoAction("ID_Undo");
  EXPECT_EQ(env.Sections().size(), 1u);
  EXPECT_EQ(d.DrawingObjects.size(), objects);
  // Removed again, a new section of the same name finds no line of the old one.
  env.graf->RunSeam("RemoveAllSections");
  env.ShowPlan();
  env.SelectLine({{0, 5, 0}, {30, 15, 0}});
  env.graf->DoAction("ID_Sezione");
  ASSERT_EQ(env.Sections().size(), 1u);
  EXPECT_EQ(env.Sections()[0]->Name, name);
  for (const auto& o : d.DrawingObjects) {
    const auto* l = std::get_if<workspace::PointListPtr>(&o);
    if (l != nullptr) {
      EXPECT_FALSE(workspace::LinkedToSection(d, **l));
    }
  }
}

// Undo after a section kept "Sec #1" and took back an earlier step instead: the command
// took two snapshots, one before the label. One Undo takes back the whole command.
TEST(SectionCommands, UndoTakesTheSectionBack) {
  Env env;
  env.SelectLine({{0, 0, 0}, {30, 10, 0}});
  const std::size_t objects = env.doc().DrawingObjects.size();
  const std::size_t models = env.doc().MeshCollection.size();
  env.graf->DoAction("ID_Sezione");
  ASSERT_EQ(env.Sections().size(), 1u);
  env.graf->DoAction("ID_Undo");
  EXPECT_TRUE(env.Sections().empty());
  EXPECT_EQ(env.doc().MeshCollection.size(), models);
  EXPECT_EQ(env.doc().DrawingObjects.size(), objects);
  EXPECT_TRUE(env.Texts().empty());
}

// Removing the last models drops what was bound to them: a project left with sections
// alone (its survey deleted) kept the texts and lines bound to them, which no survey
// would draw again.
TEST(SectionCommands, RemovingTheLastSectionsDropsWhatWasBoundToThem) {
  Env env;
  workspace::Document& d = env.doc();
  env.SelectLine({{0, 0, 0}, {30, 10, 0}});
  env.graf->DoAction("ID_Sezione");
  const auto sections = env.Sections();
  ASSERT_EQ(sections.size(), 1u);
  auto text = std::make_shared<workspace::cObj>();
  text->ClassType = "txt";
  text->Text = "on the section";
  text->IsPrivate = true;
  text->LinkedMesh = sections[0]->Id;
  d.DrawingObjects.emplace_back(text);
  auto line = Points({{0, 0, 0}, {1, 1, 0}});
  workspace::BindToSurvey(*line, sections[0]->Id);
  d.DrawingObjects.emplace_back(line);
  // The survey goes as the model manager deletes a model.
  std::erase_if(d.MeshCollection, [](const workspace::MeshPtr& m) { return !m->IsSection(); });
  d.DropObjectsOfGoneSurveys();
  ASSERT_EQ(d.MeshCollection.size(), 1u);

  env.graf->RunSeam("RemoveAllSections");
  EXPECT_TRUE(d.MeshCollection.empty());
  for (const auto& o : d.DrawingObjects) {
    if (const auto* t = std::get_if<std::shared_ptr<workspace::cObj>>(&o)) {
      EXPECT_NE((*t)->Text, "on the section");
    } else {
      EXPECT_FALSE(workspace::BoundSurvey(*std::get<workspace::PointListPtr>(o)));
    }
  }
}

TEST(SectionCommands, CancelledOrNonPositiveAnswersChangeNothing) {
  const std::vector<std::vector<std::string>> answers = {
      {""}, {"0"}, {"abc"}, {"1", "0"}, {"1", "-3"}, {"2", ""}, {"1", "5", "0"}, {"1", "5", ""}};
  for (const auto& a : answers) {
    Env env;
    env.SelectLine({{0, 0, 0}, {50, 0, 0}});
    const std::size_t objects = env.doc().DrawingObjects.size();
    const int undo = env.doc().UndoPosition();
    for (const std::string& s : a) env.host.QueueInputBox(s);
    env.graf->DoAction("ID_EquiSez");
    EXPECT_TRUE(env.Sections().empty());
    EXPECT_EQ(env.doc().DrawingObjects.size(), objects);
    EXPECT_EQ(env.doc().UndoPosition(), undo);
  }
}

// A step far below a millimetre, or a count no memory holds: refused in words naming the
// real count (it had said 9223372036854775807, clamped, and Yes ran until memory ran
// out), with nothing made and no undo step.
TEST(SectionCommands, ACountBeyondTheMemoryIsRefusedNamingIt) {
  const struct {
    const char* name;
    std::vector<std::string> answers;
    const char* count;
  } cases[] = {
      {"step 1e-300 on 90 m", {"1", "1e-300", "4"}, " 9E+301 "},
      {"a millionth of a millimetre on 600 m", {"1", "1e-9", "4"}, " 60000000000"},
      {"1,999,999,999 sections (and the start)", {"2", "1999999999", "4"}, " 2000000000 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    env.SelectLine({{0, 0, 0}, {c.answers[1] == "1e-9" ? 600.0 : 90.0, 0, 0}});
    const std::size_t objects = env.doc().DrawingObjects.size();
    const int undo = env.doc().UndoPosition();
    for (const std::string& s : c.answers) env.host.QueueInputBox(s);
    env.host.QueueMessageBox(platform::kMbResYes);
    env.graf->DoAction("ID_EquiSez");
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& text = boxes[0].args[0];
    EXPECT_NE(text.find("16750-"), std::string::npos) << text;
    EXPECT_NE(text.find(c.count), std::string::npos) << text;
    EXPECT_TRUE(env.Sections().empty());
    EXPECT_EQ(env.doc().DrawingObjects.size(), objects);
    EXPECT_EQ(env.doc().UndoPosition(), undo);
  }
}

// Equidistant sections took any step or count: 100,000,000 sections filled 17 GB, a
// step of 0.001 on 90 m froze the program for over a minute. Beyond 10,000 the command
// asks, naming the count; Esc stops it, keeping each section made with its
// perpendicular and label.
TEST(SectionCommands, HugeSectionCountsAskFirstAndEscStops) {
  const struct {
    const char* name;
    std::vector<std::string> answers;
    double sections;
  } asks[] = {
      {"step 0.001 on 90 m", {"1", "0.001", "4"}, 90001},
      {"200,000 sections", {"2", "200000", "4"}, 2e5},
  };
  for (const auto& a : asks) {
    SCOPED_TRACE(a.name);
    Env env;
    env.SelectLine({{0, 0, 0}, {90, 0, 0}});
    const std::size_t objects = env.doc().DrawingObjects.size();
    const int undo = env.doc().UndoPosition();
    for (const std::string& s : a.answers) env.host.QueueInputBox(s);
    env.host.QueueMessageBox(platform::kMbResNo);
    env.graf->DoAction("ID_EquiSez");
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& text = boxes[0].args[0];
    EXPECT_NE(text.find("11549-"), std::string::npos) << text;
    const std::size_t at = text.find_first_of("0123456789", text.find("11544-") + 6);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NEAR(std::stod(text.substr(at)), a.sections, 1) << text;
    EXPECT_TRUE(env.Sections().empty());
    EXPECT_EQ(env.doc().DrawingObjects.size(), objects);
    EXPECT_EQ(env.doc().UndoPosition(), undo);

    // Go on, then Esc at the first report: nothing is made.
    for (const std::string& s : a.answers) env.host.QueueInputBox(s);
    env.host.QueueMessageBox(platform::kMbResYes);
    env.host.AdvanceClock(1000);  // the last report is long past: the next one is made
    env.host.QueueEscKey(true);
    env.graf->DoAction("ID_EquiSez");
    EXPECT_TRUE(env.Sections().empty());
    EXPECT_EQ(env.doc().DrawingObjects.size(), objects);
  }

  // Esc half way through the first pass, with perpendiculars laid out but no section
  // made yet: none of them stays.
  {
    Env first;
    first.SelectLine({{0, 0, 0}, {90, 0, 0}});
    for (const char* a : {"1", "0.5", "4"}) first.host.QueueInputBox(a);
    terrain::Status& status = terrain::CurrentStatus();
    const auto progress = status.Progress;
    std::int32_t pressed_at = -1;
    status.Progress = [&](std::int32_t percent) {
      if (pressed_at < 0 && percent >= 25 && percent < 50) {
        pressed_at = percent;
        first.host.QueueEscKey(true);
      }
    };
    first.host.SetClockStep(100);
    first.graf->DoAction("ID_EquiSez");
    first.host.SetClockStep(0);
    status.Progress = progress;
    ASSERT_GE(pressed_at, 25);
    EXPECT_TRUE(first.Sections().empty());
    EXPECT_EQ(first.doc().DrawingObjects.size(), 1u);
  }

  // Esc while the sections are made: those made stay whole. Esc was read once every
  // 256 sections, 7 s late at 3,500: it is read by the clock. Each reading of the clock
  // here is 100 ms later, and Esc goes down once the progress passes three quarters
  // (half way through the 181 sections of the second pass): the next report sees it.
  Env env;
  env.SelectLine({{0, 0, 0}, {90, 0, 0}});
  for (const char* a : {"1", "0.5", "4"}) env.host.QueueInputBox(a);
  terrain::Status& status = terrain::CurrentStatus();
  const auto progress = status.Progress;
  std::int32_t pressed_at = -1;
  status.Progress = [&](std::int32_t percent) {
    if (pressed_at < 0 && percent >= 75 && percent < 100) {
      pressed_at = percent;
      env.host.QueueEscKey(true);
    }
  };
  env.host.SetClockStep(100);
  env.graf->DoAction("ID_EquiSez");
  env.host.SetClockStep(0);
  status.Progress = progress;
  ASSERT_GE(pressed_at, 75);
  const std::size_t made = env.Sections().size();
  EXPECT_NEAR(static_cast<double>(made), 181.0 * (pressed_at - 50) / 50, 5);
  EXPECT_EQ(env.Texts().size(), made);
  EXPECT_EQ(env.doc().DrawingObjects.size(), 1 + 2 * made);
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
}

// Each section looked for its name by trying "Sec #1", "Sec #2" ... against every
// model: 4,000 sections took 148 s. The names stay those; a run on a model that holds
// some of them already (in other cases too) skips those, as one section at a time did.
TEST(SectionCommands, EquidistantSectionsTakeTheFreeNamesInTurn) {
  Env env;
  for (const char* name : {"sec #2", "Sec #5"}) {
    auto m = std::make_shared<workspace::Mesh>();
    m->Name = name;
    m->Model = "Section";
    env.doc().MeshCollection.push_back(m);
  }
  env.SelectLine({{0, 0, 0}, {50, 0, 0}});
  for (const char* a : {"1", "10", "4"}) env.host.QueueInputBox(a);
  env.graf->DoAction("ID_EquiSez");
  std::vector<std::string> names;
  for (const auto& m : env.Sections()) names.push_back(m->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"sec #2", "Sec #5", "Sec #1", "Sec #3", "Sec #4", "Sec #6",
                                             "Sec #7", "Sec #8"}));
  EXPECT_EQ(env.Texts(), (std::vector<std::string>{"S1", "S3", "S4", "S6", "S7", "S8"}));
}

TEST(SectionCommands, RemovingAllSectionsAnsweredNoKeepsModelsButDropsTheirLabels) {
  Env env;
  env.SelectLine({{0, 0, 0}, {50, 0, 0}});
  for (const char* a : {"1", "25", "4"}) env.host.QueueInputBox(a);
  env.graf->DoAction("ID_EquiSez");
  ASSERT_EQ(env.Sections().size(), 3u);
  auto keep = std::make_shared<workspace::cObj>();
  keep->ClassType = "txt";
  keep->Text = "plain note";
  auto hashed = std::make_shared<workspace::cObj>();
  hashed->ClassType = "TXT";
  hashed->Text = "note #2";
  env.doc().DrawingObjects.emplace_back(keep);
  env.doc().DrawingObjects.emplace_back(hashed);
  env.doc().ActivateMesh("All Sec", false);
  ASSERT_TRUE(env.doc().AllSectionsMode);

  env.host.QueueMessageBox(platform::kMbResNo);
  env.graf->RunSeam("RemoveSection");
  EXPECT_EQ(env.Sections().size(), 3u);
  // "S1".."S3" carry no "#": they stay; only the texts with "#" go.
  EXPECT_EQ(env.Texts(), (std::vector<std::string>{"S1", "S2", "S3", "plain note"}));

  // One section by name, answered Yes: the model and its full-name labels go.
  const std::string name = env.Sections()[1]->Name;
  env.doc().ActivateMesh(name, false);
  auto label = std::make_shared<workspace::cObj>();
  label->ClassType = "txt";
  label->Text = name;
  env.doc().DrawingObjects.emplace_back(label);
  // A line and a text bound to that section go with it (drawn with no model, they
  // would be saved bound to a key the open refuses).
  const std::string id = env.Sections()[1]->Id;
  auto bound_line = std::make_shared<terrain::PointList>();
  bound_line->Model = terrain::tdPolyline;
  bound_line->AddVertex(0, 0, 0);
  bound_line->AddVertex(5, 5, 0);
  workspace::BindToSurvey(*bound_line, id);
  env.doc().DrawingObjects.emplace_back(bound_line);
  auto bound_text = std::make_shared<workspace::cObj>();
  bound_text->ClassType = "txt";
  bound_text->Text = "bound note";
  bound_text->IsPrivate = true;
  bound_text->LinkedMesh = id;
  env.doc().DrawingObjects.emplace_back(bound_text);
  env.host.QueueMessageBox(platform::kMbResYes);
  env.graf->RunSeam("RemoveSection");
  EXPECT_EQ(env.Sections().size(), 2u);
  for (const auto& s : env.Sections()) EXPECT_NE(s->Name, name);
  for (const std::string& t : env.Texts()) EXPECT_NE(t, name);
  for (const workspace::DrawingObject& o : env.doc().DrawingObjects) {
    const auto* l = std::get_if<workspace::PointListPtr>(&o);
    EXPECT_FALSE(l != nullptr && *l == bound_line);
  }
  for (const std::string& t : env.Texts()) EXPECT_NE(t, "bound note");

  env.graf->RunSeam("RemoveAllSections");
  EXPECT_TRUE(env.Sections().empty());
  ASSERT_TRUE(env.doc().ActiveMesh);
  EXPECT_FALSE(env.doc().ActiveMesh->IsSection());
}

TEST(SectionExports, SecNamesStripTheRealExtension) {
  const struct {
    const char* file;
    const char* expected;
  } cases[] = {
      {"/w/site.mdv", "/w/site_Sec #1.sec"},
      {"/w/site", "/w/site_Sec #1.sec"},          // no extension: nothing cut
      {"/w/a.b/site.sec", "/w/a.b/site_Sec #1.sec"},  // a dot in a folder stays
      {"/w/site.markup", "/w/site_Sec #1.sec"},   // longer than three letters
  };
  for (const auto& c : cases) EXPECT_EQ(SectionFileName(c.file, "Sec #1"), c.expected) << c.file;
}

TEST(SectionExports, SaveAsWritesOneFilePerSectionWithItsLines) {
  Env env;
  env.SelectLine({{0, 0, 100}, {30, 0, 103}});
  env.graf->DoAction("ID_Sezione");
  env.ShowPlan();
  env.SelectLine({{0, 10, 50}, {6, 18, 52}});
  env.graf->DoAction("ID_Sezione");
  auto sections = env.Sections();
  ASSERT_EQ(sections.size(), 2u);
  // A line drawn on the first section belongs to its file.
  auto drawn = std::make_shared<terrain::PointList>();
  drawn->Model = terrain::tdPolyline;
  drawn->AddVertex(0.1, 1, 0);
  drawn->AddVertex(0.2, 1.5, 0);
  drawn->Tag = base::Variant(sections[0]->Name);
  env.doc().DrawingObjects.emplace_back(drawn);

  env.doc().ActivateMesh("All Sec", false);
  const std::string target = env.dir.File("site.mdv");
  env.host.QueueFileDialog({true, target, 2});
  env.doc().SavePrjAs();
  const std::string first = base::ReadFileBytes(SectionFileName(target, sections[0]->Name));
  const std::string second = base::ReadFileBytes(SectionFileName(target, sections[1]->Name));
  EXPECT_EQ(second, "\"" + sections[1]->Name +
                        "\",\"0\",\"0\"\r\n\"VERTEXSEC\",\"0\",\"50\"\r\n\"VERTEXSEC\",\"10\",\"52\"\r\n");
  EXPECT_EQ(first.rfind("\"" + sections[0]->Name + "\",\"0\",\"0\"\r\n\"VERTEXSEC\",\"0\",\"100\"\r\n", 0), 0u);
  EXPECT_NE(first.find("\"<BEGIN OBJ>\""), std::string::npos);
  // Drawn in section units, written back in metres (scale 100).
  EXPECT_NE(first.find("\"VERTEXOBJ\",10,100\r\n\"VERTEXOBJ\",20,150\r\n"), std::string::npos) << first;
  EXPECT_FALSE(std::filesystem::exists(target));  // the project itself is not written
  // No scratch files left beside them.
  for (const auto& e : std::filesystem::directory_iterator(env.dir.path()))
    if (e.is_regular_file()) {
      EXPECT_EQ(e.path().extension(), ".sec") << e.path();
    }

  // With one section shown, only its file; the TIN text through the export command.
  std::filesystem::remove(SectionFileName(target, sections[0]->Name));
  std::filesystem::remove(SectionFileName(target, sections[1]->Name));
  env.doc().ActivateMesh(sections[1]->Name, false);
  env.host.QueueFileDialog({true, target, 1});
  env.graf->RunSeam("Graf.EsportaAltrisoftwarequorvex");
  EXPECT_FALSE(std::filesystem::exists(SectionFileName(target, sections[0]->Name)));
  EXPECT_TRUE(std::filesystem::exists(SectionFileName(target, sections[1]->Name)));
}

// Save As with the section type writes files named after the typed name, which the
// dialog never asked about, and replaced them unasked; the export command the same. One
// question names those that exist; No writes none of them and leaves the project as it
// was, Yes writes them all. None there: no question.
TEST(SectionExports, SectionFilesThatExistAreAskedAboutOnce) {
  Env env;
  for (const double y : {0.0, 10.0, 20.0}) {
    env.ShowPlan();
    env.SelectLine({{0, y, 100}, {30, y, 103}});
    env.graf->DoAction("ID_Sezione");
  }
  const auto sections = env.Sections();
  ASSERT_EQ(sections.size(), 3u);
  env.doc().ActivateMesh("All Sec", false);
  const std::string target = env.dir.File("site");
  std::vector<std::string> files;
  for (const auto& m : sections) files.push_back(SectionFileName(target, m->Name));

  enum Road { kSaveAs, kExport };
  const auto save = [&](Road road) {
    env.host.ClearCalls();
    env.host.QueueFileDialog({true, target, road == kSaveAs ? 2 : 1});
    if (road == kSaveAs) {
      EXPECT_FALSE(env.doc().SavePrjAs());
    } else {
      env.graf->RunSeam("Graf.EsportaAltrisoftwarequorvex");
    }
  };
  for (const Road road : {kSaveAs, kExport}) {
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(std::to_string(road) + (replace ? " yes" : " no"));
      for (const auto& f : files) std::filesystem::remove(f);
      save(road);
      EXPECT_TRUE(env.host.calls("MessageBox").empty());
      for (const auto& f : files) EXPECT_TRUE(std::filesystem::exists(f)) << f;
      const std::string written = base::ReadFileBytes(files[1]);

      base::WriteFileAtomic(files[0], std::string("precious 0"));
      std::filesystem::remove(files[1]);
      base::WriteFileAtomic(files[2], std::string("precious 2"));
      env.doc().ProjectChanged = !replace;
      env.host.QueueMessageBox(replace ? platform::kMbResYes : platform::kMbResNo);
      save(road);
      const auto boxes = env.host.calls("MessageBox");
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].args[0].find(files[0]), std::string::npos) << boxes[0].args[0];
      EXPECT_EQ(boxes[0].args[0].find(files[1]), std::string::npos) << boxes[0].args[0];
      EXPECT_NE(boxes[0].args[0].find(files[2]), std::string::npos) << boxes[0].args[0];
      EXPECT_EQ(boxes[0].args[1], std::to_string(platform::kMbYesNo + platform::kMbExclamation + 256));
      EXPECT_EQ(env.doc().ProjectChanged, !replace);
      if (replace) {
        EXPECT_EQ(base::ReadFileBytes(files[1]), written);
        EXPECT_NE(base::ReadFileBytes(files[0]), "precious 0");
        EXPECT_NE(base::ReadFileBytes(files[2]), "precious 2");
      } else {
        EXPECT_FALSE(std::filesystem::exists(files[1]));
        EXPECT_EQ(base::ReadFileBytes(files[0]), "precious 0");
        EXPECT_EQ(base::ReadFileBytes(files[2]), "precious 2");
      }
      std::size_t entries = 0;
      for (const auto& e : std::filesystem::directory_iterator(env.dir.path())) entries += e.is_regular_file();
      EXPECT_EQ(entries, replace ? 3u : 2u);
    }
  }
}

// "Export for other programs" with its section type wrote nothing and said nothing when
// there was no section to write: it says there is none, or that the list shows none.
TEST(SectionExports, NoSectionToExportIsSaid) {
  Env env;
  const std::string target = env.dir.File("site.sec");
  env.host.QueueFileDialog({true, target, 1});
  env.graf->RunSeam("Graf.EsportaAltrisoftwarequorvex");
  EXPECT_TRUE(env.Said(11855));
  EXPECT_EQ(env.host.calls("MessageBox").size(), 1u);

  env.SelectLine({{0, 0, 100}, {30, 0, 103}});
  env.graf->DoAction("ID_Sezione");
  ASSERT_EQ(env.Sections().size(), 1u);
  env.doc().ActivateMesh(env.doc().MeshCollection[0]->Name, false);  // a terrain model shown
  env.host.ClearCalls();
  env.host.QueueFileDialog({true, target, 1});
  env.graf->RunSeam("Graf.EsportaAltrisoftwarequorvex");
  EXPECT_TRUE(env.Said(11856));
  EXPECT_EQ(env.host.calls("MessageBox").size(), 1u);
  for (const auto& e : std::filesystem::directory_iterator(env.dir.path()))
    EXPECT_NE(e.path().extension(), ".sec") << e.path();

  env.doc().ActivateMesh(env.Sections()[0]->Name, false);
  env.host.ClearCalls();
  env.host.QueueFileDialog({true, target, 1});
  env.graf->RunSeam("Graf.EsportaAltrisoftwarequorvex");
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  EXPECT_TRUE(std::filesystem::exists(SectionFileName(target, env.Sections()[0]->Name)));
}

TEST(SectionExports, TinTextHoldsTrianglesAndALongEnoughPolygon) {
  Env env;
  workspace::Document& d = env.doc();
  terrain::PointList& pt = *d.ActiveMesh->pt;
  for (auto [x, y, z] : {std::tuple{0.0, 0.0, 1.0}, {10, 0, 2}, {0, 10, 3}}) pt.AddVertex(x, y, z);
  terrain::Triangulator t;
  t.Initialise(pt, nullptr);
  d.ActiveMesh->Tr = std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
  ASSERT_EQ(d.ActiveMesh->Tr->TriangleCount(), 1);
  auto polygon = std::make_shared<terrain::PointList>();
  polygon->Model = terrain::tdPolygon;
  for (int i = 0; i < 4; ++i) polygon->AddVertex(i, i * 0.5, 0);
  d.DrawingObjects.emplace_back(polygon);
  const std::string file = env.dir.File("tin.txt");
  ExportTin3DText(d, file);
  const std::string four = base::ReadFileBytes(file);
  EXPECT_EQ(std::count(four.begin(), four.end(), '\n'), 1);  // four vertices: no block
  EXPECT_EQ(std::count(four.begin(), four.end(), ','), 8);
  polygon->AddVertex(4, 2, 0);
  ExportTin3DText(d, file);
  const std::string five = base::ReadFileBytes(file);
  EXPECT_EQ(five.substr(0, four.size()), four);
  EXPECT_EQ(five.substr(four.size()), "\"<POLYGON>\"\r\n0,0,0\r\n1,.5,0\r\n2,1,0\r\n3,1.5,0\r\n4,2,0\r\n");
}

// The command read "Catchment" and writes a file: its caption, as the shipped tables word
// it, says it exports.
TEST(BasinExport, PointsFirstPolygonAndTheFirstPolylineThatIsNoArrowAndItSaysSo) {
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  for (const auto& [code, words] : {std::pair{"EN", "Export"}, {"IT", "Esporta"}}) {
    ASSERT_TRUE(program::LoadLanguageFile(code, 3, "Mendrova"));
    EXPECT_EQ(program::GetLangString(10859, "").rfind(words, 0), 0u) << code;
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
  Env env;
  workspace::Document& d = env.doc();
  d.ActiveMesh->pt->AddVertex(1.5, 2, 3);
  auto arrow = std::make_shared<terrain::PointList>();
  arrow->Model = terrain::tdPolyline;
  arrow->AddVertex(0, 0, 0);
  arrow->AddVertex(1, 0, 0);
  arrow->ClassProperty("arr", base::Variant(2));
  d.DrawingObjects.emplace_back(arrow);
  auto note = std::make_shared<workspace::cObj>();
  note->ClassType = "txt";
  d.DrawingObjects.emplace_back(note);
  const std::string file = env.dir.File("basin.txt");
  // Without a polygon: nothing asked, nothing written, said; the arrows stay (they had
  // gone without a word).
  env.graf->RunSeam("Graf.ElaboraBacino");
  EXPECT_TRUE(env.host.calls("SaveFileDialog").empty());
  ASSERT_EQ(d.DrawingObjects.size(), 2u);
  ASSERT_EQ(env.host.calls("MessageBox").size(), 1u);
  EXPECT_EQ(env.host.calls("MessageBox")[0].args.at(0).rfind("14059-", 0), 0u);

  auto polygon = [&](double x) {
    auto p = std::make_shared<terrain::PointList>();
    p->Model = terrain::tdPolygon;
    p->AddVertex(x, 0, 0);
    p->AddVertex(x + 1, 0, 0.25);
    d.DrawingObjects.emplace_back(p);
  };
  polygon(0);
  polygon(100);  // only the first polygon is written
  auto river = std::make_shared<terrain::PointList>();
  river->Model = terrain::tdPolyline;
  river->AddVertex(5, 6, 7);
  d.DrawingObjects.emplace_back(river);
  env.host.QueueFileDialog({true, file, 1});
  env.graf->RunSeam("Graf.ElaboraBacino");
  EXPECT_EQ(base::ReadFileBytes(file),
            "\"VQ\",\"1\",\"1.5\",\"2\",\"3\"\r\n"
            "\"B\",\"1\",\"0\",\"0\",\"0\"\r\n\"B\",\"2\",\"1\",\"0\",\"0.25\"\r\n"
            "\"VAP\",\"1\",\"5\",\"6\",\"7\"\r\n");
  // What went in, the watercourse by its place among the drawing objects (the arrow
  // before it is none).
  const std::string said = env.host.calls("MessageBox").back().args.at(0);
  EXPECT_NE(said.find("\n1 14052-"), std::string::npos) << said;
  EXPECT_NE(said.find(" 3, 2 14055-"), std::string::npos) << said;
  EXPECT_NE(said.find(" 5, 1 14055-"), std::string::npos) << said;
}

}  // namespace sections_test
}  // namespace mdv::commands

