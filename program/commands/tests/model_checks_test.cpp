// The merge, the input checks, the cut to a polygon and the measurements, reached by
// action string (or the window's seams) with their windows read by scripts.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/variant.h"
#include "platform/host.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/info_table.h"
#include "program/commands/install.h"
#include "program/commands/measurements.h"
#include "program/commands/model_chooser.h"
#include "program/commands/number_format.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/origins.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/geometry3d.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/line_marks.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace model_checks_test {

using Table = std::vector<std::vector<std::string>>;

struct Env : test::CommandEnv {
  std::vector<Table> tables;  // every information window shown, as its cells
  std::vector<std::string> titles;

  Env() : CommandEnv(InstallCommands) {
    program::ClearPoints3D();
  }
  ~Env() {
    program::ClearPoints3D();
  }
  // The next information window is read into `tables`.
  void ReadTable() {
    host.QueueFormScript("fDett", [this](platform::Form& form) {
      auto& f = static_cast<fDett&>(form);
      Table t(static_cast<std::size_t>(f.Flex.Rows()));
      for (int r = 0; r < f.Flex.Rows(); ++r)
        for (int c = 0; c < f.Flex.Cols(); ++c) t[static_cast<std::size_t>(r)].emplace_back(f.Flex.TextMatrix(r, c));
      tables.push_back(std::move(t));
      titles.push_back(f.Caption());
    });
  }
  bool Said(int number) const {
    for (const auto& c : host.calls("MessageBox"))
      if (c.args.at(0).find(std::to_string(number) + "-") != std::string::npos) return true;
    return false;
  }
  std::size_t Add(std::shared_ptr<terrain::PointList> list) {
    doc().DrawingObjects.emplace_back(std::move(list));
    return doc().DrawingObjects.size();
  }
  // The merge's models: the active one (a 3 x 3 grid and one point) and two more, at
  // x = 100 and x = 200.
  void ThreeModels(const std::string& active, const std::string& second, const std::string& third);
  // The model chooser ticks `ticked` and answers OK, or Cancel.
  void QueueChooser(std::vector<std::string> ticked, bool ok) {
    host.QueueFormScript("ChooseDTM", [ticked, ok](platform::Form& form) {
      auto& f = static_cast<ChooseDTM&>(form);
      EXPECT_EQ(f.Caption(), "10365-");
      for (int i = 0; i < f.List1.ListCount(); ++i) {
        if (std::find(ticked.begin(), ticked.end(), f.List1.List(i)) != ticked.end()) {
          f.List1.Selected(i, true);
          f.List1_Click();
        }
      }
      if (ok) f.Command1_Click(); else f.Command2_Click();
    });
  }
  void Select(std::size_t index) {
    graf->CurrentSelection = drawing_window::SelectionRef{"pol", "obj", static_cast<std::int32_t>(index), 0};
  }
};

std::shared_ptr<terrain::PointList> List(terrain::cEnumModel model,
                                         std::initializer_list<std::array<double, 3>> points) {
  auto l = std::make_shared<terrain::PointList>();
  l->Model = model;
  for (const auto& p : points) l->AddVertex(p[0], p[1], p[2]);
  return l;
}

// An n x n grid of points 10 apart, z = x + y, triangulated.
std::shared_ptr<terrain::TriangleMesh> Grid(int n, double x0 = 0) {
  terrain::PointList pts;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) pts.AddVertex(x0 + i * 10, j * 10, x0 + i * 10 + j * 10);
  terrain::Triangulator t;
  t.Initialise(pts, nullptr);
  return std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
}

workspace::MeshPtr Model(const std::string& name, double x0) {
  auto m = std::make_shared<workspace::Mesh>();
  m->Name = name;
  m->Tr = Grid(3, x0);
  m->pt = List(terrain::tdPoint, {{x0, 0, 1}, {x0 + 5, 5, 2}});
  return m;
}

void Env::ThreeModels(const std::string& active, const std::string& second, const std::string& third) {
  workspace::Document& d = doc();
  d.ActiveMesh->Name = active;
  d.ActiveMesh->Tr = Grid(3);
  d.ActiveMesh->pt = List(terrain::tdPoint, {{0, 0, 0}});
  d.MeshCollection.push_back(Model(second, 100));
  d.MeshCollection.push_back(Model(third, 200));
}

TEST(ModelMerge, ChosenModelsJoinTheActiveOneWhichIsPassedOverAndTheOthersStay) {
  struct Case {
    int chooser;  // 1 OK, 2 Cancel
    int answer;
    bool merged;
  };
  const Case cases[] = {{1, platform::kMbResYes, true}, {1, platform::kMbResNo, false}, {2, 0, false}};
  for (const Case& c : cases) {
    Env env;
    auto& d = env.doc();
    env.ThreeModels("A", "B", "C");
    const std::int32_t before = d.ActiveMesh->Tr->TriangleCount();
    const int undo = d.UndoPosition();
    env.QueueChooser({"A", "B"}, c.chooser == 1);  // the active model and B
    if (c.answer != 0) env.host.QueueMessageBox(c.answer);
    env.graf->DoAction("ID_UnisciRilievi");
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(env.Said(10366), c.chooser == 1);
    EXPECT_EQ(d.MeshCollection.size(), 3u);
    if (c.merged) {
      EXPECT_EQ(d.ActiveMesh->Tr->TriangleCount(), 2 * before);
      EXPECT_EQ(d.ActiveMesh->pt->Count(), 3);
      double x0, y0, z0, x1, y1, z1;
      d.ActiveMesh->Tr->GetExtents(x0, y0, z0, x1, y1, z1);
      EXPECT_EQ(x1, 120);  // B reached it, C did not
      EXPECT_NE(d.UndoPosition(), undo);
    } else {
      EXPECT_EQ(d.ActiveMesh->Tr->TriangleCount(), before);
      EXPECT_EQ(d.ActiveMesh->pt->Count(), 1);
      EXPECT_EQ(d.UndoPosition(), undo);
    }
  }
}

// Names are compared as text: a chosen model whose name differs from the active one's
// only in case is the active model and is not merged into itself.
TEST(ModelMerge, ANameDifferingOnlyInCaseIsPassedOver) {
  Env env;
  auto& d = env.doc();
  env.ThreeModels("Rilievo", "RILIEVO", "B");
  const std::int32_t before = d.ActiveMesh->Tr->TriangleCount();
  env.QueueChooser({"RILIEVO", "B"}, true);
  env.host.QueueMessageBox(platform::kMbResYes);
  env.graf->DoAction("ID_UnisciRilievi");
  // B's triangles and points joined; "RILIEVO"'s did not.
  EXPECT_EQ(d.ActiveMesh->Tr->TriangleCount(), 2 * before);
  EXPECT_EQ(d.ActiveMesh->pt->Count(), 3);
}

// The merge appended bare coordinates: a merged shot lost its name and layer, and one
// survey held "3" twice. Merged points keep what they hold and a name no point holds;
// a held one takes the next free number and the merge says so, survey by survey; a
// nameless one takes its place in its survey when free.
TEST(ModelMerge, MergedPointsKeepTheirPropertiesAndTakeOnlyFreeNames) {
  for (const test::Origin o : test::kOrigins) {
    SCOPED_TRACE(o.x);
    Env env;
    auto& d = env.doc();
    env.ThreeModels("A", "B", "C");
    auto survey = [&](workspace::Mesh& m, const std::vector<std::string>& names, double y) {
      m.pt = std::make_shared<terrain::PointList>();
      for (std::size_t k = 0; k < names.size(); ++k) {
        m.pt->AddVertex(o.x + 10.25 * static_cast<double>(k), o.y + y, 300.5);
        if (!names[k].empty()) m.pt->PointProperty(m.pt->Count(), "Name", base::Variant(names[k]));
      }
    };
    survey(*d.ActiveMesh, {"1", "2", "3", "4", "12"}, 0);
    survey(*d.MeshCollection[1], {"3", "P9", "", "P9", "7", ""}, 35);
    d.MeshCollection[1]->pt->PointProperty(2, "Layer", base::Variant(std::string("MURO")));
    d.MeshCollection[1]->pt->PointProperty(2, "Dex", base::Variant(std::string("spigolo")));
    survey(*d.MeshCollection[2], {"P9", "20"}, 70);
    const terrain::PointList& a = *d.ActiveMesh->pt;
    env.QueueChooser({"B", "C"}, true);
    env.host.QueueMessageBox(platform::kMbResYes);
    env.graf->DoAction("ID_UnisciRilievi");
    const std::vector<std::string> names = {"1", "2", "3", "4", "12", "13", "P9", "14", "15", "7", "6", "16", "20"};
    ASSERT_EQ(a.Count(), static_cast<std::int32_t>(names.size()));
    std::set<std::string> held;
    for (std::int32_t i = 1; i <= a.Count(); ++i) {
      const std::string name = a.PointProperty(i, "Name").ToString();
      EXPECT_EQ(name, names[static_cast<std::size_t>(i - 1)]) << i;
      EXPECT_TRUE(held.insert(name).second) << name;
      double x = 0, y = 0, z = 0;
      a.GetPoint(i, x, y, z);
      const std::int32_t k = i <= 5 ? i - 1 : i <= 11 ? i - 6 : i - 12;
      EXPECT_EQ(x - o.x, 10.25 * k) << i;
      EXPECT_EQ(y - o.y, i <= 5 ? 0 : i <= 11 ? 35 : 70) << i;
    }
    EXPECT_EQ(a.PointProperty(7, "Layer").ToString(), "MURO");
    EXPECT_EQ(a.PointProperty(7, "Dex").ToString(), "spigolo");
    // The merged surveys stay as they were.
    EXPECT_EQ(d.MeshCollection[1]->pt->PointProperty(1, "Name").ToString(), "3");
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].args.at(0),
              "3 17184-points of the merged surveys took a new name: other points of the survey hold theirs:"
              "\r\nB: 3, 17182-now 13\r\nB: P9, 17182-now 15\r\nC: P9, 17182-now 16");
    EXPECT_EQ(boxes[1].args.at(2), "10367-");
  }
}

TEST(CheckDup, ListsEachDuplicateOnceWithItsCoordinatesOrSaysThereAreNone) {
  Env env;
  auto& pt = env.doc().ActiveMesh->pt;
  pt = List(terrain::tdPoint, {{0, 0, 1}, {10, 0, 2}, {0.005, 0.009, 3}, {10.001, 0, 4}, {50, 50, 5}});
  for (std::int32_t i = 1; i <= pt->Count(); ++i) pt->PointProperty(i, "Name", base::Variant("P" + std::to_string(i)));
  program::DecimalCount = 3;
  env.ReadTable();
  env.graf->DoAction("ID_AnalizeDup");
  EXPECT_TRUE(env.Said(10387));
  ASSERT_EQ(env.tables.size(), 1u);
  const Table& t = env.tables[0];
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0], (std::vector<std::string>{"10913-", "Coord. X", "Coord. Y", "Coord. Z"}));
  EXPECT_EQ(t[1], (std::vector<std::string>{"P3", "0.005", "0.009", "3.000"}));
  EXPECT_EQ(t[2], (std::vector<std::string>{"P4", "10.001", "0.000", "4.000"}));
  EXPECT_EQ(env.titles[0].rfind("10389- ", 0), 0u);

  pt = List(terrain::tdPoint, {{0, 0, 1}, {10, 0, 2}});
  env.host.ClearCalls();
  env.graf->DoAction("ID_AnalizeDup");
  EXPECT_TRUE(env.Said(10390));
  EXPECT_EQ(env.tables.size(), 1u);
  program::DecimalCount = 0;
}

TEST(VerificaVincoli, PointsOnAndMissingFromConstraintsAndCrossingConstraints) {
  Env env;
  auto& pt = env.doc().ActiveMesh->pt;
  // (5, 0) lies on the hull's first side; the paths' ends have no survey point.
  pt = List(terrain::tdPoint, {{50, 50, 0}, {5, 0, 0}});
  pt->PointProperty(2, "Name", base::Variant("  C7 "));
  env.Add(List(terrain::tdPolyline, {{50, 50, 0}, {60, 60, 0}}));  // not a constraint
  env.Add(List(terrain::csHull, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}));
  env.Add(List(terrain::csPath, {{20, 20, 0}, {30, 30, 0}}));
  env.Add(List(terrain::csPath, {{20, 30, 0}, {30, 20, 0}}));
  env.ReadTable();
  env.graf->DoAction("ID_Controllavincoli");
  ASSERT_EQ(env.tables.size(), 1u);
  const Table want = {{"10765-"},
                      {"10766- "},
                      {"    10767- 2)"},  // "TTX" is not in the debug text
                      {"    10768- 3 contiene 1 10769-"},
                      {"    10768- 4 contiene 1 10769-"},
                      {"10771- "},
                      {"    10772- 3 10773- 4"}};
  EXPECT_EQ(env.tables[0], want);

  // Nothing found: the "none" row under both headings.
  env.doc().DrawingObjects.resize(2);
  pt = List(terrain::tdPoint, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  env.ReadTable();
  env.graf->DoAction("ID_Controllavincoli");
  ASSERT_EQ(env.tables.size(), 2u);
  EXPECT_EQ(env.tables[1], (Table{{"10765-"}, {"10766- "}, {" 10770-"}, {"10771- "}, {" 10770-"}}));
}

TEST(VerificaVincoli, ThePointNameTakesThePlaceOfTtx) {
  Env env;
  program::StringTable.clear();
  program::LanguageDebug = false;
  auto& pt = env.doc().ActiveMesh->pt;
  pt = List(terrain::tdPoint, {{5, 0, 0}});
  pt->PointProperty(1, "Name", base::Variant("  C7 "));
  env.Add(List(terrain::csHull, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}));
  program::StringTable.push_back({10767, "Punto ttx sul vincolo", ""});
  env.ReadTable();
  env.graf->DoAction("ID_Controllavincoli");
  ASSERT_EQ(env.tables.size(), 1u);
  EXPECT_EQ(env.tables[0][2][0], "    Punto C7 sul vincolo 1)");
  program::StringTable.clear();
}

// A line bound to another survey does not shape this survey's TIN, yet Check
// constraints listed it: here its crossing with a free line. It
// checks the lines the active survey's triangulation takes, as that survey's TIN will
// have them; with the other survey active the bound line is checked.
TEST(VerificaVincoli, ChecksTheLinesTheActiveSurveysTriangulationTakes) {
  Env env;
  workspace::Document& d = env.doc();
  const workspace::MeshPtr own = d.ActiveMesh;
  auto other = std::make_shared<workspace::Mesh>();
  other->Name = "OTHER";
  d.MeshCollection.push_back(other);
  // Both lines' ends are survey points; they cross.
  for (const workspace::MeshPtr& m : {own, other})
    m->pt = List(terrain::tdPoint, {{20, 20, 0}, {30, 30, 0}, {20, 30, 0}, {30, 20, 0}});
  env.Add(List(terrain::csPath, {{20, 20, 0}, {30, 30, 0}}));
  auto bound = List(terrain::csPath, {{20, 30, 0}, {30, 20, 0}});
  workspace::BindToSurvey(*bound, other->Id);
  env.Add(bound);
  const Table none = {{"10765-"}, {"10766- "}, {" 10770-"}, {"10771- "}, {" 10770-"}};
  const Table found = {{"10765-"}, {"10766- "}, {" 10770-"}, {"10771- "}, {"    10772- 1 10773- 2"}};
  for (const auto& [active, want] : {std::pair{own, none}, std::pair{other, found}}) {
    SCOPED_TRACE(active->Name);
    d.ActiveMesh = active;
    env.tables.clear();
    env.ReadTable();
    env.graf->DoAction("ID_Controllavincoli");
    ASSERT_EQ(env.tables.size(), 1u);
    EXPECT_EQ(env.tables[0], want);
  }
}

// The plain removal, one triangle at a time, and the re-index after it.
void RemoveOneByOne(terrain::TriangleMesh& tr, const terrain::PointList& poly) {
  double px0, py0, pz0, px1, py1, pz1;
  poly.GetExtents(px0, py0, pz0, px1, py1, pz1);
  std::int32_t k = 1;
  while (k <= tr.TriangleCount()) {
    double x0, y0, z0, x1, y1, z1;
    tr.GetTriangleExtents(k, x0, y0, z0, x1, y1, z1);
    bool remove = x1 < px0 || x0 > px1 || y1 < py0 || y0 > py1;
    if (!remove) {
      double v[9];
      tr.GetTriangle(k, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
      remove = !poly.IsPointInside(v[0], v[1]) && !poly.IsPointInside(v[3], v[4]) &&
               !poly.IsPointInside(v[6], v[7]);
    }
    if (remove) {
      tr.RemoveTriangle(k);
    } else {
      ++k;
    }
  }
  tr.Reindex();
}

TEST(RemoveExternalTriangles, KeepsWhatTheOneByOneRemovalKeepsWithTheirProperties) {
  Env env;
  auto& tr = env.doc().ActiveMesh->Tr;
  tr = Grid(12);
  for (std::int32_t i = 1; i <= tr->TriangleCount(); ++i) {
    tr->SetGroup(i, i);
    tr->SetTriProperty(i, "was", base::Variant(i));
  }
  // A diamond: some triangles keep one vertex inside while lying mostly outside.
  auto poly = List(terrain::tdPolygon, {{55, 5, 0}, {105, 55, 0}, {55, 105, 0}, {5, 55, 0}});
  std::unique_ptr<terrain::TriangleMesh> oracle = tr->Clone();
  RemoveOneByOne(*oracle, *poly);
  env.Select(env.Add(poly));
  const int undo = env.doc().UndoPosition();
  env.graf->DoAction("ID_DelExTri");
  EXPECT_NE(env.doc().UndoPosition(), undo);
  ASSERT_GT(tr->TriangleCount(), 0);
  ASSERT_LT(tr->TriangleCount(), 242);
  ASSERT_EQ(tr->TriangleCount(), oracle->TriangleCount());
  ASSERT_EQ(tr->PointCount(), oracle->PointCount());
  for (std::int32_t i = 1; i <= tr->TriangleCount(); ++i) {
    double a[9], b[9];
    tr->GetTriangle(i, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    oracle->GetTriangle(i, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
    for (int k = 0; k < 9; ++k) ASSERT_EQ(a[k], b[k]) << i;
    EXPECT_EQ(tr->Group(i), oracle->Group(i));
    // Each kept triangle keeps its own property set.
    EXPECT_EQ(tr->TriProperty(i, "was").ToDouble(), tr->Group(i)) << i;
  }
}

TEST(RemoveExternalTriangles, NeedsASelectedOutline) {
  struct Case {
    terrain::cEnumModel model;
    bool select;
    int text;
  };
  const Case cases[] = {{terrain::tdPolygon, false, 10374}, {terrain::tdPolyline, true, 10376},
                        {terrain::csPath, true, 10376}};
  for (const Case& c : cases) {
    Env env;
    env.doc().ActiveMesh->Tr = Grid(4);
    const std::size_t i = env.Add(List(c.model, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
    if (c.select) env.Select(i);
    const int undo = env.doc().UndoPosition();
    env.graf->DoAction("ID_DelExTri");
    EXPECT_TRUE(env.Said(c.text)) << c.text;
    EXPECT_EQ(env.doc().ActiveMesh->Tr->TriangleCount(), 18);
    EXPECT_EQ(env.doc().UndoPosition(), undo);
  }
}

TEST(Measurements, DistanceTableNamesSurveyPointsAndTheRunningTotalIsSingle) {
  Env env;
  program::DecimalCount = 2;
  env.doc().ActiveMesh->pt = List(terrain::tdPoint, {{0, 0, 0}, {3, 4, 0}});
  env.doc().ActiveMesh->pt->PointProperty(2, "Name", base::Variant(" S2 "));
  EXPECT_EQ(ShowDistance_TOT(), 0);
  program::AddPoint3D(0.0005, 0, 0);  // no name: the point has none
  EXPECT_EQ(ShowDistance_TOT(), 0);
  program::AddPoint3D(3, 4, 12);      // S2
  program::AddPoint3D(3, 4, 12);      // S2 again
  program::AddPoint3D(1e7 + 3, 4, 12);  // far off
  const float total = ShowDistance_TOT();
  float want = 0;
  want += static_cast<float>(std::hypot(3 - 0.0005, 4.0));
  want += 0.0f;
  want += static_cast<float>(1e7);
  EXPECT_EQ(total, want);
  EXPECT_NE(static_cast<double>(total), std::hypot(3 - 0.0005, 4.0) + 1e7);
  env.ReadTable();
  env.graf->RunSeam("ShowDistance");
  ASSERT_EQ(env.tables.size(), 1u);
  const Table& t = env.tables[0];
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(env.titles[0], "10957-");
  EXPECT_EQ(t[0], (std::vector<std::string>{"10715-", "10716-", "10717-", "10718-", "10719-"}));
  EXPECT_EQ(t[1][0], "10369- 1 10370- S2");
  EXPECT_EQ(t[2][0], "10368- S2 10370- S2");
  EXPECT_EQ(t[3][0], "10368- S2 10371- 4");
  EXPECT_EQ(t[1][1], "5.00");  // 4.9997 at two decimals
  EXPECT_EQ(t[1][3], "13.00");
  EXPECT_EQ(t[3][2], "10000005.00");  // the table's total is double precision
  program::DecimalCount = 0;
}

TEST(Measurements, PolyInfoRowsSlopesAreaAndMeanElevation) {
  struct Case {
    terrain::cEnumModel model;
    bool area;
  };
  for (const Case& c : {Case{terrain::tdPolygon, true}, Case{terrain::tdPolyline, false}}) {
    Env env;
    program::DecimalCount = 1;
    // The third vertex stands on the second: no slope for that segment.
    auto l = List(c.model, {{0, 0, 10}, {10, 0, 15}, {10, 0, 20}, {10, 10, 15}});
    l->PointProperty(2, "name", base::Variant("V2"));
    env.Select(env.Add(l));
    env.ReadTable();
    env.graf->RunSeam("ShowPolyInfo");
    ASSERT_EQ(env.tables.size(), 1u);
    const Table& t = env.tables[0];
    SCOPED_TRACE(c.area);
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(env.titles[0], "10162-");
    EXPECT_EQ(t[0][5], "10720-");
    EXPECT_EQ(t[1][0], "10369- 1 10370- V2");
    EXPECT_EQ(t[2][0], "10368- V2 10371- 3");
    EXPECT_EQ(t[1][5], "50%");
    EXPECT_EQ(t[2][5], "");
    EXPECT_EQ(t[3][5], "50%");
    EXPECT_EQ(t[3][2], "20.0");
    EXPECT_EQ(t[4], std::vector<std::string>(6));
    const std::size_t mean = c.area ? 6 : 5;
    if (c.area) {
      EXPECT_EQ(t[5][0], "10721-");
      EXPECT_EQ(t[5][1], "50.0 mq");
    }
    EXPECT_EQ(t[mean][0], "10722-");
    EXPECT_EQ(t[mean][1], "15.0");
    program::DecimalCount = 0;
  }
  // Nothing selected: nothing shown.
  Env env;
  env.graf->RunSeam("ShowPolyInfo");
  EXPECT_TRUE(env.host.calls("ShowForm").empty());
}

TEST(CStr1, WritesAPointWhateverTheSign) {
  EXPECT_EQ(CStr1(-1234.5), "-1234.5");
  EXPECT_EQ(CStr1(2), "2");
  EXPECT_EQ(CStr1(-0.25), "-0.25");
  EXPECT_EQ(CStr1(1e20), "1E+20");
}

}  // namespace model_checks_test
}  // namespace mdv::commands
