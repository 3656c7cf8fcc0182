// What a form shows is what the project holds: a box or cell the user did not change
// gives back the stored number to the bit, an edit shown is an edit applied or refused
// in words, a point is named only with a name no other point holds, and no point or
// length takes an elevation where there is no ground.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/variant.h"
#include "platform/flex_grid.h"
#include "platform/forms.h"
#include "platform/host.h"
#include "platform/scripted_host.h"
#include "program/commands/compare.h"
#include "program/commands/data_browser.h"
#include "program/commands/import_ascii.h"
#include "program/commands/info_table.h"
#include "program/commands/install.h"
#include "program/commands/point_input.h"
#include "program/commands/tests/browser_driver.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/csv_format.h"
#include "program/commands/tests/origins.h"
#include "program/commands/text_dialog.h"
#include "program/commands/translate.h"
#include "program/commands/volume_dialog.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/geometry3d.h"
#include "program/services/number_text.h"
#include "program/services/shown_number.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "program/workspace/drawing_object.h"
#include "program/workspace/line_marks.h"
#include "program/workspace/mesh.h"
#include "program/workspace/project_file.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace shown_values_test {

using terrain::PointList;
using P3 = std::array<double, 3>;

// Bits, not values: -0.0 and 0.0 differ, as a saved file would.
bool SameBits(const P3& a, const P3& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }

P3 At(const PointList& list, std::int32_t i) {
  P3 p{};
  list.GetPoint(i, p[0], p[1], p[2]);
  return p;
}

// A survey of digits beyond any display's decimals at `o`, with its TIN; a section
// model with its points; a drawn line; a text.
struct Env : test::CommandEnv, test::BrowserDriver {
  std::shared_ptr<workspace::Mesh> section;
  std::shared_ptr<PointList> line;
  std::shared_ptr<workspace::cObj> text;

  explicit Env(test::Origin o = test::kOrigins[1]) : CommandEnv(InstallCommands) {
    graf->Redraw();
    workspace::Document& d = doc();
    PointList& pt = *d.ActiveMesh->pt;
    const P3 shots[] = {{0.123456789, 0.987654321, 312.3456789},  {20.004996, 0.0049, 313.0051},
                        {20.3333333, 15.6666667, 311.7777777},    {0.0012345, 14.9987654, 312.0000004},
                        {10.1010101, 7.5050505, 315.4321987}};
    for (const P3& s : shots) pt.AddVertex(o.x + s[0], o.y + s[1], s[2]);
    for (std::int32_t i = 1; i <= pt.Count(); ++i) {
      pt.PointProperty(i, "Name", base::Variant(std::to_string(800 + i)));
      pt.PointProperty(i, "Type", base::Variant(std::int16_t{1}));
      pt.PointProperty(i, "Layer", base::Variant(std::string("PUNTI")));
    }
    terrain::Triangulator t;
    t.Initialise(pt, nullptr);
    d.ActiveMesh->Tr = std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
    section = std::make_shared<workspace::Mesh>();
    section->Model = "Section";
    section->Name = "Sec #1";
    section->sec.BaseQ = 301.123456789;
    section->sec.ScaX = 1.0000001;
    section->sec.ScaY = 10.00000003;
    section->sec.PTSez = std::make_shared<PointList>();
    for (int i = 0; i < 4; ++i) {
      section->sec.PTSez->AddVertex(o.x + 3.14159265 * i, o.y + 2.71828183 * i, 310 + 0.333333333 * i);
      section->sec.PTSez->PointProperty(i + 1, "Name", base::Variant("S" + std::to_string(i)));
    }
    d.MeshCollection.push_back(section);
    line = std::make_shared<PointList>();
    line->Model = terrain::tdPolyline;
    for (int i = 0; i < 6; ++i) line->AddVertex(o.x + 1.0014 * i, o.y + 4.0042 / (i + 1), 312.0049 + i * 0.0071);
    d.DrawingObjects.push_back(line);
    text = std::make_shared<workspace::cObj>();
    text->ClassType = "txt";
    text->Text = "Casa";
    text->XPos = o.x + 5.55555;
    text->YPos = o.y + 6.66666;
    text->width = 3.33333;
    text->Height = 1.11111;
    d.DrawingObjects.push_back(text);
    // The three points of the volume form, beyond the fifteen digits it shows.
    workspace::VolumeRecord = {};
    workspace::VolumeData& v = workspace::VolumeRecord;
    v.X1 = o.x + 0.12345678901234567;
    v.Y1 = o.y + 1.0000000000000002;
    v.Z1 = 312.34567890123456;
    v.X2 = o.x + 20.000000000000004;
    v.Y2 = o.y + 0.30000000000000004;
    v.Z2 = 313.00000000000006;
    v.X3 = o.x + 7.7777777777777777;
    v.Y3 = o.y + 15.555555555555555;
    v.Z3 = 311.11111111111111;
  }
  ~Env() { workspace::VolumeRecord = {}; }

  PointList& pt() { return *doc().ActiveMesh->pt; }

  std::string ProjectBytes() {
    const std::string path = dir.File("walk.prj");
    doc().SavePrj(path, false);
    return base::ReadFileBytes(path);
  }
  frmGrid& Browser() { return OpenBrowser(*graf); }
  void PointDialog(const char* mode, const std::function<void(FPnt&)>& script) {
    host.QueueFormScript("FPnt", [script](platform::Form& form) { script(static_cast<FPnt&>(form)); });
    graf->RunSeam(std::string("InputPoint(") + mode + ")");
  }
  void Translation(const std::function<void(FTrasla&)>& script) {
    host.QueueFormScript("FTrasla", [script](platform::Form& form) { script(static_cast<FTrasla&>(form)); });
    graf->DoAction("ID_Traslazioni");
  }
  bool Said(int number) const {
    for (const auto& c : host.calls("MessageBox"))
      if (c.args.at(0).find(std::to_string(number) + "-") != std::string::npos) return true;
    return false;
  }
  int Boxes() const { return static_cast<int>(host.calls("MessageBox").size()); }
};

// Every number the project keeps: points, TIN vertices, section points and header,
// line vertices, the text's place.
std::vector<double> Numbers(Env& e) {
  std::vector<double> out;
  auto list = [&out](const PointList& l) {
    for (std::int32_t i = 1; i <= l.Count(); ++i) {
      const P3 p = At(l, i);
      out.insert(out.end(), p.begin(), p.end());
    }
  };
  list(e.pt());
  // The TIN's vertices as a set: a redraw or a save may order them anew.
  const terrain::TriangleMesh& tin = *e.doc().ActiveMesh->Tr;
  std::vector<P3> corners(static_cast<std::size_t>(tin.PointCount()));
  for (std::int32_t i = 1; i <= tin.PointCount(); ++i) {
    P3& p = corners[static_cast<std::size_t>(i - 1)];
    tin.GetPoint(i, p[0], p[1], p[2]);
  }
  std::sort(corners.begin(), corners.end());
  for (const P3& p : corners) out.insert(out.end(), p.begin(), p.end());
  list(*e.section->sec.PTSez);
  list(*e.line);
  out.insert(out.end(), {e.section->sec.BaseQ, e.section->sec.ScaX, e.section->sec.ScaY, e.text->XPos, e.text->YPos,
                         e.text->width, e.text->Height});
  const workspace::VolumeData& v = workspace::VolumeRecord;
  out.insert(out.end(), {v.X1, v.Y1, v.Z1, v.X2, v.Y2, v.Z2, v.X3, v.Y3, v.Z3});
  return out;
}

// Points as the import gives them, beside the survey's own: no type, no symbol, one
// without a description, one without a name (named by its count); and a section point
// off every survey point, which has no name either.
void AddImported(Env& e, test::Origin o) {
  ImportFormat f = test::CsvFormat();
  f.Columns.push_back({"DESCRIPTION", 0, 0});
  f.ColumnCount = 5;
  const auto at = [&o](double dx, double dy) {
    return std::to_string(o.x + dx) + ";" + std::to_string(o.y + dy) + ";";
  };
  const std::string text = "806;" + at(5.25, 2.125) + "312.5;\n;" + at(15.5, 12.75) + "313.75;muro\n";
  ImportLayer layer;
  layer.Name = "RILIEVO";
  ASSERT_EQ(ReadSurveyText(text, f, layer, e.pt()), 2);
  e.section->sec.PTSez->PointProperty(3, "Name", base::Variant());
}

// The survey's last point linked to a copy in a second survey, at an elevation of its
// own there.
void AddLinked(Env& e) {
  auto other = std::make_shared<workspace::Mesh>();
  other->Name = "Progetto";
  other->pt = std::make_shared<PointList>();
  const std::int32_t last = e.pt().Count();
  const P3 p = At(e.pt(), last);
  other->pt->AddVertex(p[0], p[1], 298.123456789);
  for (PointList* list : {&e.pt(), other->pt.get()}) {
    const std::int32_t i = list == other->pt.get() ? 1 : last;
    list->PointProperty(i, "Type", base::Variant(std::int32_t{2}));
    list->PointProperty(i, "Handle", base::Variant(std::string("K7Q2")));
    list->PointProperty(i, "Name", base::Variant(std::string("805")));
  }
  e.doc().MeshCollection.push_back(other);
}

// Every form and grid that shows stored numbers, confirmed without a change, on the
// survey as built, with imported points and with a linked point: every number to the
// bit, the file byte-identical (no attribute a point lacked is written as its shown
// default, no linked copy made anew).
struct Walk {
  const char* name;
  std::function<void(Env&)> confirm;
};

const Walk kWalk[] = {
    {"Modifica punto",
     [](Env& e) {
       const std::int32_t last = e.pt().Count();  // an imported point when there are some
       e.graf->CurrentSelection = {"pnt", "", last, last};
       e.PointDialog("Edit", [](FPnt& f) { f.Command1_Click(); });
     }},
    {"Traslazioni, P1 nella posizione digitata",
     [](Env& e) {
       e.Translation([](FTrasla& f) {
         f.List1.Selected(1, true);
         f.TAx5.UserClick();
         f.Command1_Click();
       });
     }},
    {"Rototraslazione attorno a P1",
     [](Env& e) {
       e.Translation([](FTrasla& f) {
         f.List1.Selected(1, true);
         f.SSTab1.UserSelect(1);
         f.Command2_Click();
       });
     }},
    {"Volumi a tre punti",
     [](Env& e) {
       FrmVolumi dialog(e.doc());
       dialog.Load();
       dialog.Command1_Click();
     }},
    {"Testo",
     [](Env& e) {
       FText dialog;
       dialog.Load();
       dialog.SetObj(e.text);
       dialog.Command1_Click();
     }},
    {"Griglia punti",
     [](Env& e) {
       e.Browser();
       e.Click("D01|PT");
       for (int r = 1; r < e.browser->Flex.Rows(); ++r) (void)e.browser->Flex.TextMatrix(r, 0);  // every row shown
       e.browser->Command2_Click();
     }},
    {"Griglia triangoli", [](Env& e) { e.Browser(); e.Click("D01|TRI"); e.browser->Command3_Click(); }},
    {"Testata sezione", [](Env& e) { e.Browser(); e.Click("X02"); e.browser->Command5_Click(); }},
    {"Punti sezione", [](Env& e) { e.Browser(); e.Click("X02|C01"); e.browser->Command6_Click(); }},
    // A line without a name and vertices without names or marks.
    {"Vertici linea", [](Env& e) { e.Browser(); e.Click("LIN|01"); e.browser->Command7_Click(); }},
};

TEST(ShownValues, OkOrApplyWithoutAChangeLeavesTheProjectByteIdentical) {
  for (const test::Origin& o : test::kOrigins) {
    for (const char* survey : {"as built", "imported", "linked"}) {
      for (const Walk& w : kWalk) {
        SCOPED_TRACE(std::string(w.name) + " (" + survey + ") at " + std::to_string(o.x));
        Env env(o);
        if (survey == std::string("imported")) AddImported(env, o);
        if (survey == std::string("linked")) AddLinked(env);
        const std::string before = env.ProjectBytes();
        const std::vector<double> numbers = Numbers(env);
        w.confirm(env);
        EXPECT_EQ(env.Boxes(), 0);
        const std::vector<double> now = Numbers(env);
        ASSERT_EQ(now.size(), numbers.size());
        EXPECT_EQ(std::memcmp(now.data(), numbers.data(), now.size() * sizeof(double)), 0);
        EXPECT_TRUE(env.ProjectBytes() == before);
      }
    }
  }
}

// An edit writes what the user changed, and only that: an imported point given a type
// and a description keeps lacking the attributes left as shown; a new point takes them
// all; a polygon's first corner moved in the vertex grid leaves its last corner and
// every vertex's other properties as they were.
TEST(ShownValues, AnEditWritesWhatChangedAndOnlyThat) {
  for (const test::Origin& o : test::kOrigins) {
    SCOPED_TRACE(o.x);
    Env env(o);
    AddImported(env, o);
    const std::int32_t first = 6, second = 7;  // the imported points
    env.graf->CurrentSelection = {"pnt", "", first, first};
    env.PointDialog("Edit", [](FPnt& f) {
      f.Combo1.ListIndex(1);
      f.Text5.Text("pozzetto");
      f.Command1_Click();
    });
    PointList& pt = env.pt();
    EXPECT_EQ(pt.PointProperty(first, "Type").ToString(), "1");
    EXPECT_EQ(pt.PointProperty(first, "Dex").ToString(), "pozzetto");
    for (const char* left : {"Simb", "SimbScale", "SimbLay", "Color", "prj"})
      EXPECT_TRUE(pt.PointProperty(first, left).IsEmpty()) << left;
    EXPECT_EQ(pt.PointProperty(first, "Layer").ToString(), "RILIEVO");
    EXPECT_EQ(pt.PointProperty(first, "Name").ToString(), "806");

    frmGrid& b = env.Browser();
    env.Click("D01|PT");
    env.Edit(b.Flex, second, kPcDex, "chiusino");
    EXPECT_TRUE(b.Command2_Click());
    const PointList& now = env.pt();
    EXPECT_EQ(now.PointProperty(second, "Dex").ToString(), "chiusino");
    for (const char* left : {"Type", "Simb", "SimbScale", "Color", "prj", "SimbLay"})
      EXPECT_TRUE(now.PointProperty(second, left).IsEmpty()) << left;
    b.Unload();

    env.PointDialog("New", [](FPnt& f) { f.Command1_Click(); f.Command2_Click(); });
    ASSERT_EQ(env.pt().Count(), 8);
    for (const char* all : {"Name", "Layer", "LayerVisible", "LayerLocked", "Type"})
      EXPECT_FALSE(env.pt().PointProperty(8, all).IsEmpty()) << all;

    auto polygon = std::make_shared<PointList>();
    polygon->Model = terrain::tdPolygon;
    const P3 corners[] = {{0, 0, 300}, {10, 0, 301}, {10, 10, 302}, {0, 10, 303}};
    for (const P3& c : corners) polygon->AddVertex(o.x + c[0], o.y + c[1], c[2]);
    polygon->PointProperty(4, "Codice", base::Variant(std::string("spigolo")));
    env.doc().DrawingObjects.push_back(polygon);
    frmGrid& g = env.Browser();
    env.Click("POL|03");
    ASSERT_EQ(g.FlexL.Rows(), 5);
    env.Edit(g.FlexL, 1, 2, program::FormatNum(base::Variant(o.x - 1)));
    g.Command7_Click();
    ASSERT_EQ(polygon->Count(), 4);
    EXPECT_EQ(At(*polygon, 1)[0], o.x - 1);
    EXPECT_TRUE(SameBits(At(*polygon, 4), {o.x, o.y + 10, 303}));
    EXPECT_EQ(polygon->PointProperty(4, "Codice").ToString(), "spigolo");

    // A linked copy's elevation typed alone is taken: the copy is made anew there.
    AddLinked(env);
    const std::shared_ptr<PointList> copies = env.doc().MeshCollection.back()->pt;
    const std::int32_t linked = env.pt().Count();
    env.graf->CurrentSelection = {"pnt", "", linked, linked};
    env.PointDialog("Edit", [](FPnt& f) {
      ASSERT_EQ(f.Flex1.Rows(), 2 + 1);  // the heading, the section, the linked survey
      for (int row = 1; row < f.Flex1.Rows(); ++row) {
        if (f.Flex1.TextMatrix(row, 1) == "Progetto") f.Flex1.TextMatrix(row, 0, "299.5");
      }
      f.Command1_Click();
    });
    ASSERT_EQ(copies->Count(), 1);
    EXPECT_EQ(At(*copies, 1)[2], 299.5);
  }
}

// A rename in the point dialog, the vertex grid and the section points grid moves
// nothing: every coordinate to the bit.
TEST(ShownValues, RenamesKeepEveryCoordinateToTheBit) {
  struct Rename {
    const char* name;
    std::function<void(Env&)> rename;
    std::function<const PointList&(Env&)> list;
  };
  const Rename cases[] = {
      {"Modifica punto",
       [](Env& e) {
         e.graf->CurrentSelection = {"pnt", "", 2, 2};
         e.PointDialog("Edit", [](FPnt& f) {
           f.Text1.Text("PN802");
           f.Command1_Click();
         });
         EXPECT_EQ(e.pt().PointProperty(2, "Name").ToString(), "PN802");
       },
       [](Env& e) -> const PointList& { return e.pt(); }},
      {"Vertici linea",
       [](Env& e) {
         frmGrid& b = e.Browser();
         e.Click("LIN|01");
         b.Text1.Text("Muro");
         e.Edit(b.FlexL, 3, 1, "V3");
         b.Command7_Click();
         EXPECT_EQ(e.line->PointProperty(3, "Name").ToString(), "V3");
       },
       [](Env& e) -> const PointList& { return *e.line; }},
      {"Punti sezione",
       [](Env& e) {
         frmGrid& b = e.Browser();
         e.Click("X02|C01");
         e.Edit(b.FlexC, 2, 0, "T1");
         b.Command6_Click();
         EXPECT_EQ(e.section->sec.PTSez->PointProperty(2, "Name").ToString(), "T1");
       },
       [](Env& e) -> const PointList& { return *e.section->sec.PTSez; }},
  };
  for (const test::Origin& o : test::kOrigins) {
    for (const Rename& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(o.x));
      Env env(o);
      const PointList& before = c.list(env);
      std::vector<P3> was;
      for (std::int32_t i = 1; i <= before.Count(); ++i) was.push_back(At(before, i));
      c.rename(env);
      const PointList& after = c.list(env);
      ASSERT_EQ(after.Count(), static_cast<std::int32_t>(was.size()));
      for (std::int32_t i = 1; i <= after.Count(); ++i)
        EXPECT_TRUE(SameBits(At(after, i), was[static_cast<std::size_t>(i - 1)])) << i;
    }
  }
}

// A typed number replaces the kept one; typing the shown text back gives the kept one
// again; a box never filled with a number reads its text.
TEST(ShownValues, AChangedTextIsReadAndTheShownTextKeepsTheNumber) {
  Env env;
  platform::Form form("F");
  platform::TextBox box(form, "Box");
  platform::FlexGrid grid;
  grid.Rows(3);
  grid.Cols(2);
  const double v = 1512345.678901234;
  program::ShowNumber(box, v);
  program::ShowNumber(grid, 2, 1, v);
  const std::string shown = program::FormatNum(base::Variant(v));
  ASSERT_NE(std::stod(shown), v);
  EXPECT_EQ(program::BoxNumber("X", box, program::TypedKind::kPlan), v);
  EXPECT_EQ(program::CellNumber("X", grid, 2, 1, program::TypedKind::kPlan), v);
  box.Text("12.5");
  grid.TextMatrix(2, 1, "12.5");
  EXPECT_EQ(program::BoxNumber("X", box, program::TypedKind::kPlan), 12.5);
  EXPECT_EQ(program::CellNumber("X", grid, 2, 1, program::TypedKind::kPlan), 12.5);
  box.Text(shown);
  EXPECT_EQ(program::BoxNumber("X", box, program::TypedKind::kPlan), v);
  // The kept number follows its row as rows are inserted and removed.
  grid.TextMatrix(2, 1, shown);
  grid.AddItem("", 2);  // inserted at the kept row: it moves down
  EXPECT_EQ(program::CellNumber("X", grid, 3, 1, program::TypedKind::kPlan), v);
  EXPECT_FALSE(grid.KeptNumber(2, 1));
  grid.RemoveItem(1);
  grid.AddItem("", 3);  // below it: it stays
  EXPECT_EQ(grid.KeptNumber(2, 1), v);
  grid.RemoveItem(3);
  EXPECT_EQ(program::CellNumber("X", grid, 2, 1, program::TypedKind::kPlan), v);
  grid.Rows(2);
  grid.Rows(3);
  EXPECT_FALSE(grid.KeptNumber(2, 1));
  platform::TextBox plain(form, "Plain");
  plain.Text(shown);
  EXPECT_EQ(program::BoxNumber("X", plain, program::TypedKind::kPlan), std::stod(shown));
}

// A rotation about the pre-filled pivot keeps the pivot where it was, to the bit, at
// every origin; the others turn about it.
TEST(ShownValues, ARotationAboutThePrefilledPivotKeepsThePivotFixed) {
  for (const test::Origin& o : test::kOrigins) {
    SCOPED_TRACE(o.x);
    Env env(o);
    const P3 pivot = At(env.pt(), 2);
    const P3 other = At(env.pt(), 3);
    env.Translation([](FTrasla& f) {
      f.List1.Selected(1, true);
      f.SSTab1.UserSelect(1);
      f.Text1_10.Text("100");
      f.Command2_Click();
    });
    EXPECT_TRUE(SameBits(At(env.pt(), 2), pivot));
    // A quarter turn clockwise about the pivot: (dx, dy) becomes (dy, -dx).
    const P3 moved = At(env.pt(), 3);
    EXPECT_NEAR(moved[0] - pivot[0], other[1] - pivot[1], 1e-6);
    EXPECT_NEAR(moved[1] - pivot[1], -(other[0] - pivot[0]), 1e-6);
    EXPECT_EQ(moved[2], other[2]);
  }
}

// "Nuovo punto" proposes a name no point holds, takes only such a name, or says so.
TEST(ShownValues, NewPointsTakeOnlyAFreeName) {
  Env env;
  env.pt().PointProperty(3, "Name", base::Variant(std::string("6")));  // count + 1
  env.PointDialog("New", [&](FPnt& f) {
    EXPECT_EQ(f.Text1.Text(), "806");
    f.Text1.Text("804");  // another shot's
    f.Text2.Text("1");
    f.Command1_Click();
    EXPECT_TRUE(env.Said(17170));
    EXPECT_EQ(env.pt().Count(), 5);
    f.Text1.Text("810");
    f.Command1_Click();
    EXPECT_EQ(f.Text1.Text(), "811");
    f.Text1.Text("5");
    f.Text2.Text("2");
    f.Command1_Click();
    EXPECT_EQ(f.Text1.Text(), "811");  // 6 is held
    f.Command2_Click();
  });
  ASSERT_EQ(env.pt().Count(), 7);
  EXPECT_EQ(env.pt().PointProperty(6, "Name").ToString(), "810");
  EXPECT_EQ(env.pt().PointProperty(7, "Name").ToString(), "5");
  // An edit keeps its own name, never takes another's.
  const int boxes = env.Boxes();
  env.graf->CurrentSelection = {"pnt", "", 1, 1};
  env.PointDialog("Edit", [](FPnt& f) {
    f.Text1.Text("802");
    f.Command1_Click();
    f.Text1.Text("801");
    f.Command1_Click();
  });
  EXPECT_EQ(env.Boxes(), boxes + 1);
  EXPECT_EQ(env.pt().PointProperty(1, "Name").ToString(), "801");
}

// The point page: a name and X typed are applied; a held name and a number no survey
// keeps are refused in words, and the page shows the point as it is.
TEST(ShownValues, ThePointPageAppliesNameAndCoordinatesOrRefusesThem) {
  for (const test::Origin& o : test::kOrigins) {
    SCOPED_TRACE(o.x);
    Env env(o);
    workspace::Document& d = env.doc();
    env.graf->CurrentSelection = {"pnt", "", 3, 3};
    env.graf->DoPrivateProp();
    d.Panel().PrivateProp = true;
    ASSERT_TRUE(d.OnObjectProp);
    const P3 was = At(env.pt(), 3);
    struct Case {
      const char* key;
      base::Variant value;
      bool applied;
    };
    // Y typed as the Italian write it, with a decimal comma.
    const std::string y = std::to_string(static_cast<long long>(o.y)) + ",25";
    const Case cases[] = {
        {"pntname", base::Variant(std::string("PN180")), true},
        {"pntx", base::Variant(o.x + 12.5), true},
        {"pnty", base::Variant(y), true},
        {"pntz", base::Variant(std::string("abc")), false},
        {"pntz", base::Variant(std::string("1e9999")), false},
        {"pntname", base::Variant(std::string("801")), false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.key);
      const int boxes = env.Boxes();
      d.OnObjectProp(c.key, c.value);
      EXPECT_EQ(env.Boxes(), boxes + (c.applied ? 0 : 1));
    }
    const P3 now = At(env.pt(), 3);
    EXPECT_EQ(env.pt().PointProperty(3, "Name").ToString(), "PN180");
    EXPECT_EQ(now[0], o.x + 12.5);
    EXPECT_EQ(now[1], o.y + 0.25);
    EXPECT_EQ(now[2], was[2]);
    workspace::PropHandler& panel = d.Panel();
    for (std::int32_t i = 1; i <= panel.nProps(); ++i) {
      const std::string shown = panel.Row(i).display.ToString();
      if (panel.key(i) == "pntname") {
        EXPECT_EQ(shown, "PN180");
      } else if (panel.key(i) == "pntx") {
        EXPECT_EQ(shown, program::FormatNum(base::Variant(o.x + 12.5)));
      }
    }
  }
}

// The data browser takes an edit of a survey as imported: no type on any point.
TEST(ShownValues, AnImportedSurveyWithoutTypesIsEditedInTheDataBrowser) {
  Env env;
  for (std::int32_t i = 1; i <= env.pt().Count(); ++i) env.pt().PointProperty(i, "Type", base::Variant());
  frmGrid& b = env.Browser();
  env.Click("D01|PT");
  env.Edit(b.Flex, 2, kPcName, "PN2");
  EXPECT_TRUE(b.Command2_Click());
  EXPECT_EQ(env.Boxes(), 0);
  EXPECT_EQ(env.pt().PointProperty(2, "Name").ToString(), "PN2");
  // A type the user empties is still refused.
  env.Edit(b.Flex, 3, kPcType, "x");
  env.Edit(b.Flex, 3, kPcType, "");
  env.pt().PointProperty(3, "Type", base::Variant(std::int16_t{1}));
  EXPECT_FALSE(b.Command2_Click());
  EXPECT_TRUE(env.Said(10252));
}


// A text that is no number at all, typed in any numeric box of any form or grid, is
// refused in words like any absurd number, and changes nothing.
TEST(ShownValues, AWordInEveryNumericBoxIsRefusedInWords) {
  struct Box {
    std::string name;
    std::function<void(Env&)> type_and_confirm;
  };
  std::vector<Box> boxes;
  // The move dialog's eleven boxes, each with the option and the points that read it.
  for (int k = 0; k <= 10; ++k) {
    boxes.push_back({"Traslazioni Text1(" + std::to_string(k) + ")", [k](Env& e) {
                       e.Translation([k](FTrasla& f) {
                         platform::TextBox* all[] = {&f.Text1_0, &f.Text1_1, &f.Text1_2, &f.Text1_3,
                                                     &f.Text1_4, &f.Text1_5, &f.Text1_6, &f.Text1_7,
                                                     &f.Text1_8, &f.Text1_9, &f.Text1_10};
                         f.List1.Selected(0, true);
                         if (k >= 7 && k <= 9) f.List1.Selected(1, true);
                         if (k <= 2) f.TAx5.UserClick();
                         if (k == 3) f.Text1_3.Text("5");
                         all[k]->Text("abc");
                         if (k <= 3) {
                           f.Command1_Click();
                         } else {
                           f.SSTab1.UserSelect(1);
                           f.Command2_Click();
                         }
                       });
                     }});
  }
  for (const char* which : {"Text2", "Text3", "Text4", "Text6"}) {
    boxes.push_back({std::string("Nuovo punto ") + which, [which = std::string(which)](Env& e) {
                       e.PointDialog("New", [&which](FPnt& f) {
                         f.Combo1.ListIndex(1);
                         platform::TextBox* box = which == "Text2"   ? &f.Text2
                                                  : which == "Text3" ? &f.Text3
                                                  : which == "Text4" ? &f.Text4
                                                                     : &f.Text6;
                         box->Text("abc");
                         f.Command1_Click();
                       });
                     }});
  }
  for (int k = 0; k < 5; ++k) {
    boxes.push_back({"Testo " + std::to_string(k), [k](Env& e) {
                       FText dialog;
                       dialog.Load();
                       dialog.SetObj(e.text);
                       platform::TextBox* all[] = {&dialog.Text30, &dialog.Text31, &dialog.Text32, &dialog.Text33,
                                                   &dialog.Text2};
                       all[k]->Text("abc");
                       dialog.Command1_Click();
                     }});
  }
  struct Cell {
    const char* node;
    int row, col;
    int apply;  // 2 points, 5 section header, 6 section points, 7 line
  };
  for (const Cell& c : {Cell{"D01|PT", 1, kPcX, 2}, {"D01|PT", 2, kPcZ, 2}, {"D01|PT", 3, kPcSymbolScale, 2},
                        {"X02", 2, 1, 5}, {"X02", 4, 1, 5}, {"X02|C01", 1, 2, 6}, {"X02|C01", 2, 3, 6},
                        {"LIN|01", 1, 2, 7}, {"LIN|01", 3, 4, 7}}) {
    boxes.push_back({std::string(c.node) + " " + std::to_string(c.row) + "," + std::to_string(c.col), [c](Env& e) {
                       frmGrid& b = e.Browser();
                       e.Click(c.node);
                       platform::FlexGrid& g = c.apply == 2 ? b.Flex : c.apply == 5 ? b.FlexS
                                               : c.apply == 6 ? b.FlexC : b.FlexL;
                       e.Edit(g, c.row, c.col, "abc");
                       if (c.apply == 2) b.Command2_Click();
                       if (c.apply == 5) b.Command5_Click();
                       if (c.apply == 6) b.Command6_Click();
                       if (c.apply == 7) b.Command7_Click();
                     }});
  }
  for (const Box& box : boxes) {
    SCOPED_TRACE(box.name);
    Env env;
    const std::vector<double> numbers = Numbers(env);
    const std::int32_t count = env.pt().Count();
    box.type_and_confirm(env);
    EXPECT_TRUE(env.Said(14800));
    EXPECT_EQ(env.pt().Count(), count);
    EXPECT_TRUE(Numbers(env) == numbers);
  }
  // Check measurements reads its three boxes as they are typed: a word keeps the value
  // before it and is said on leaving the box.
  Env env;
  FCompare* form = nullptr;
  env.host.QueueFormScript("FCompare", [&](platform::Form& f) { form = &static_cast<FCompare&>(f); });
  env.graf->DoAction("ID_CheckMis");
  ASSERT_NE(form, nullptr);
  platform::TextBox* settings[] = {&form->Text1_0, &form->Text1_1, &form->Text1_2};
  for (platform::TextBox* box : settings) {
    env.host.ClearCalls();
    const double before[] = {form->UpperTolerance(), form->LowerTolerance(), form->Factor()};
    box->Text("abc");
    box->LostFocus();
    EXPECT_TRUE(env.Said(14800));
    EXPECT_EQ(form->UpperTolerance(), before[0]);
    EXPECT_EQ(form->LowerTolerance(), before[1]);
    EXPECT_EQ(form->Factor(), before[2]);
  }
}


// A leg from or to a pick off the TIN has no space length: the distance table says so
// rather than measuring down to elevation 0; the plan lengths stay.
TEST(ShownValues, TheDistanceTableShowsNoSpaceLengthOffTheGround) {
  Env env;
  program::ClearPoints3D();
  program::AddPoint3D(0, 0, 300);
  program::AddPoint3D(10, 0, 0);
  program::PickedPoints().back().Tag = base::Variant(std::string(workspace::kNoElevation));
  program::AddPoint3D(10, 10, 300);
  program::AddPoint3D(10, 20, 300);
  std::vector<std::vector<std::string>> rows;
  env.host.QueueFormScript("fDett", [&](platform::Form& form) {
    auto& f = static_cast<fDett&>(form);
    for (int r = 1; r < f.Flex.Rows(); ++r) {
      rows.emplace_back();
      for (int c = 1; c < 5; ++c) rows.back().emplace_back(f.Flex.TextMatrix(r, c));
    }
  });
  env.graf->RunSeam("ShowDistance");
  program::ClearPoints3D();
  ASSERT_GE(rows.size(), 3u);
  const std::string none = program::GetLangString(17172, "n/a");
  const auto F = [](double v) { return program::FormatNum(base::Variant(v)); };
  EXPECT_EQ(rows[0], (std::vector<std::string>{F(10), F(10), none, none}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{F(10), F(20), none, none}));
  // Between two grounded picks the leg has its length; the total stays unknown.
  EXPECT_EQ(rows[2], (std::vector<std::string>{F(10), F(30), F(10), none}));
}


// The points grid takes a name typed in a row only when no other row holds it, or says
// so and applies nothing; names the survey held twice before stay as they were.
TEST(ShownValues, ThePointsGridTakesOnlyFreeNames) {
  Env env;
  env.pt().PointProperty(5, "Name", base::Variant(std::string("801")));  // twice, as imported
  frmGrid& b = env.Browser();
  env.Click("D01|PT");
  env.Edit(b.Flex, 2, kPcName, "803");  // point 3's
  EXPECT_FALSE(b.Command2_Click());
  EXPECT_TRUE(env.Said(17170));
  EXPECT_EQ(env.pt().PointProperty(2, "Name").ToString(), "802");
  env.Edit(b.Flex, 2, kPcName, "PN2");
  b.InsertAtEnd();
  env.Edit(b.Flex, 6, kPcName, " PN2 ");
  EXPECT_FALSE(b.Command2_Click());
  env.Edit(b.Flex, 6, kPcName, "PN6");
  const int boxes = env.Boxes();
  EXPECT_TRUE(b.Command2_Click());
  EXPECT_EQ(env.Boxes(), boxes);
  EXPECT_EQ(env.pt().PointProperty(2, "Name").ToString(), "PN2");
  EXPECT_EQ(env.pt().PointProperty(5, "Name").ToString(), "801");
  EXPECT_EQ(env.pt().PointProperty(6, "Name").ToString(), "PN6");
  // A new row's point takes every cell it shows.
  for (const char* all : {"Type", "Layer", "LayerVisible", "Dex", "Color"})
    EXPECT_FALSE(env.pt().PointProperty(6, all).IsEmpty()) << all;
}


// The roto-translation's typed positions: X and Y reach as plan coordinates, Z as an
// elevation, in both rows (a northing is no elevation, nor an elevation a northing).
TEST(ShownValues, TheRotationsTypedPositionsAreCheckedByWhatTheyAre) {
  struct Case {
    int row, axis;  // the position's row (P1, P2) and X, Y, Z
    const char* typed;
    bool refused;
  };
  const Case cases[] = {
      {0, 1, "5020450", false}, {1, 1, "5020450", false}, {0, 0, "1512345", false},
      {0, 2, "1e8", true},      {1, 2, "1e8", true},      {1, 1, "2e9", true},
      {1, 0, "-2e9", true},     {1, 2, "1500", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.axis) + " " + c.typed);
    Env env(test::kOrigins[0]);
    const std::vector<double> numbers = Numbers(env);
    env.Translation([&c](FTrasla& f) {
      f.List1.Selected(0, true);
      f.List1.Selected(1, true);
      f.SSTab1.UserSelect(1);
      platform::TextBox* boxes[2][3] = {{&f.Text1_6, &f.Text1_5, &f.Text1_4}, {&f.Text1_9, &f.Text1_8, &f.Text1_7}};
      boxes[c.row][c.axis]->Text(c.typed);
      f.Command2_Click();
    });
    EXPECT_EQ(env.Said(14800), c.refused);
    if (c.refused) {
      EXPECT_TRUE(Numbers(env) == numbers);
    }
  }
}

}  // namespace shown_values_test
}  // namespace mdv::commands
