// The mouse tools on the drawing window: scripts of presses, moves and releases on the
// scripted host, checked on the tool, the picked points, the selection, the project and
// the undo ring; the object pages, snapping, picking, selection and entity input.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "mdv_test_paths.h"
#include "base/tests/scratch_dir.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "platform/command_bars.h"
#include "platform/flex_grid.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/private_props.h"
#include "program/drawing_window/redraw.h"
#include "program/drawing_window/selection.h"
#include "program/drawing_window/snapping.h"
#include "program/services/geometry3d.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/line_marks.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {
namespace {

using terrain::PointList;
using workspace::cObj;
using workspace::kUndoSlots;

using test::ScratchDir;

constexpr int kLeft = 1, kRight = 2, kMiddle = 4;

// A loaded window whose world window is 0..800 x 0..600 on its 800 x 600 box, with the
// program layers, an active model and recorded status panes and context menus.
class MouseTools : public ::testing::Test {
 protected:
  MouseTools() {
    SetCommandLine("");
    graf = std::make_unique<GrafWindow>();
    graf->OnStatus = [this](std::int32_t idx, const std::string& text, bool) {
      panes.push_back(std::to_string(idx) + ":" + text);
    };
    graf->OnContextMenu = [this](std::int32_t m) { menus.push_back(m); };
    graf->OnChooseSymbol = nullptr;
    graf->Load();
    program::ResetLayers();
    program::LoadDefaultLayers(nullptr);
    drawing::Plandrix& cad = *doc().CAD;
    float v0 = 0, v1 = 0, v2 = 800, v3 = 600;
    cad.SetBoxViewPort(v0, v1, v2, v3);
    double w0 = 0, w1 = 0, w2 = 800, w3 = 600;
    cad.SetBoxWindow(w0, w1, w2, w3);
    cad.SetViewPort();
    doc().DrawingExtents = {0, 0, 0, 800, 600, 10};
    doc().ActiveMesh->pt = std::make_shared<PointList>();
    Set("Grip", 3.0);
    Set("ScalaPasso", 20.0);
    Set("ScalaPassoY", 20.0);
    program::ClearPoints3D();
  }
  ~MouseTools() override {
    graf.reset();
    program::ResetLayers();
  }

  GrafWindow& g() { return *graf; }
  Document& doc() { return graf->doc(); }
  drawing::Plandrix& cad() { return *doc().CAD; }
  template <class T>
  void Set(const char* key, T value) {
    doc().Panel().Value(key, base::Variant(value));
  }
  float Px(double x) { return cad().xToPix(x); }
  float Py(double y) { return cad().yToPix(y); }
  // Mouse events at world points, as the drawing box sends them.
  void Down(double x, double y, int button = kLeft, int shift = 0) { g().P.MouseDown(button, shift, Px(x), Py(y)); }
  void Move(double x, double y, int button = kLeft, int shift = 0) { g().P.MouseMove(button, shift, Px(x), Py(y)); }
  void Up(double x, double y, int button = kLeft, int shift = 0) { g().P.MouseUp(button, shift, Px(x), Py(y)); }
  void Click(double x, double y, int button = kLeft, int shift = 0) {
    Down(x, y, button, shift);
    Up(x, y, button, shift);
  }
  void Drag(double x0, double y0, double x1, double y1) {
    Down(x0, y0);
    Move((x0 + x1) / 2, (y0 + y1) / 2);
    Move(x1, y1);
    Up(x1, y1);
  }
  void Action(const char* a) { g().DoAction(a); }
  std::shared_ptr<PointList> AddLine(std::vector<std::pair<double, double>> pts,
                                     terrain::cEnumModel model = terrain::tdPolyline) {
    auto list = std::make_shared<PointList>();
    list->Model = model;
    for (auto [x, y] : pts) list->AddVertex(x, y, 0);
    doc().DrawingObjects.emplace_back(list);
    return list;
  }
  std::shared_ptr<cObj> AddObj(const char* type, double x, double y, double w, double h) {
    auto o = std::make_shared<cObj>();
    o->ClassType = type;
    o->XPos = x;
    o->YPos = y;
    o->width = w;
    o->Height = h;
    o->ScaX = o->ScaY = 1;
    doc().DrawingObjects.emplace_back(o);
    return o;
  }
  PointList& Points() { return *doc().ActiveMesh->pt; }
  std::int32_t AddPoint(double x, double y, double z, const char* name = "") {
    Points().AddVertex(x, y, z);
    Points().PointProperty(Points().Count(), "Name", base::Variant(std::string(name)));
    return Points().Count();
  }
  PointList* ListAt(std::size_t i) {
    auto* p = std::get_if<workspace::PointListPtr>(&doc().DrawingObjects.at(i));
    return p ? p->get() : nullptr;
  }
  int Beeps() { return static_cast<int>(host.calls("Beep").size()); }

  ScratchDir dir;
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host{dir.path()};
  platform::ScopedHost scoped{host};
  std::unique_ptr<GrafWindow> graf;
  std::vector<std::string> panes;
  std::vector<std::int32_t> menus;
};

std::vector<std::pair<double, double>> Vertices(const PointList& l) {
  std::vector<std::pair<double, double>> out;
  for (std::int32_t i = 1; i <= l.Count(); ++i) {
    double x = 0, y = 0, z = 0;
    l.GetPoint(i, x, y, z);
    out.emplace_back(x, y);
  }
  return out;
}

// --- Figures -----------------------------------------------------------------------------

TEST_F(MouseTools, FigureScriptsStoreTheirObjectWithModelLayerAndOneSnapshot) {
  struct Case {
    const char* action;
    std::vector<std::pair<double, double>> clicks;
    int end_button;
    bool ortho, grid, ctrl;
    bool stored;
    terrain::cEnumModel model;
    const char* layer;
    std::vector<std::pair<double, double>> vertices;
  } cases[] = {
      {"ID_linea", {{100, 100}, {200, 150}, {300, 100}}, kRight, false, false, false, true,
       terrain::tdPolyline, "LINES", {{100, 100}, {200, 150}, {300, 100}}},
      {"ID_BreakLine", {{100, 100}, {200, 100}}, kRight, false, false, false, true, terrain::csPath,
       "VINC", {{100, 100}, {200, 100}}},
      {"ID_Poligono", {{100, 100}, {200, 100}, {150, 200}}, kRight, false, false, false, true,
       terrain::tdPolygon, "LINES", {{100, 100}, {200, 100}, {150, 200}, {100, 100}}},
      {"ID_Perimetro", {{100, 100}, {200, 100}, {150, 200}}, kRight, false, false, false, true,
       terrain::csHull, "VINC", {{100, 100}, {200, 100}, {150, 200}, {100, 100}}},
      {"ID_Areadiesclusione", {{100, 100}, {200, 100}, {150, 200}}, kRight, false, false, false, true,
       terrain::csHole, "VINC", {{100, 100}, {200, 100}, {150, 200}, {100, 100}}},
      // Ortho by the command or by Ctrl alone: the second vertex keeps the first's Y.
      {"ID_linea", {{100, 100}, {200, 110}}, kRight, true, false, false, true, terrain::tdPolyline,
       "LINES", {{100, 100}, {200, 100}}},
      {"ID_linea", {{100, 100}, {105, 200}}, kRight, false, false, true, true, terrain::tdPolyline,
       "LINES", {{100, 100}, {100, 200}}},
      // Grid of 20: the nearest line on both axes.
      {"ID_linea", {{31, 49}, {92, 108}}, kRight, false, true, false, true, terrain::tdPolyline,
       "LINES", {{40, 40}, {100, 100}}},
      // Too few points for the figure: nothing stored, a beep.
      {"ID_linea", {{100, 100}}, kRight, false, false, false, false, terrain::tdPolyline, "", {}},
      {"ID_Poligono", {{100, 100}, {200, 100}}, kRight, false, false, false, false, terrain::tdPolygon, "", {}},
      {"ID_Rettangolo", {{100, 100}, {300, 200}}, kLeft, false, false, false, true, terrain::tdPolygon,
       "LINES", {{100, 100}, {300, 100}, {300, 200}, {100, 200}, {100, 100}}},
      {"ID_Rettangolo", {{100, 100}, {100, 200}}, kLeft, false, false, false, false, terrain::tdPolygon, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.clicks.size()));
    doc().DrawingObjects.clear();
    cad().tmpSx = cad().tmpSy = 0;  // ortho measures from the last press: none yet
    g().OrthoMode = c.ortho;
    g().GridSnap = c.grid;
    Action(c.action);
    const int undo = doc().UndoPosition();
    const int beeps = Beeps();
    for (auto [x, y] : c.clicks) Click(x, y, kLeft, c.ctrl ? 2 : 0);
    if (std::string(c.action) != "ID_Rettangolo") Click(c.clicks.back().first, c.clicks.back().second, c.end_button);
    EXPECT_FALSE(cad().OnDraw);
    ASSERT_EQ(doc().DrawingObjects.size(), c.stored ? 1u : 0u);
    if (!c.stored) {
      EXPECT_EQ(Beeps(), beeps + 1);
      EXPECT_EQ(doc().UndoPosition(), undo);
      continue;
    }
    const PointList& l = *ListAt(0);
    EXPECT_EQ(l.Model, c.model);
    EXPECT_EQ(program::CurrentLayer.Key, c.layer);
    EXPECT_EQ(l.ClassProperty("Layer").ToString(), program::CurrentLayer.Caption);
    EXPECT_EQ(l.ClassProperty("LayerVisible").ToLong(), 1);
    ASSERT_EQ(Vertices(l).size(), c.vertices.size());
    for (std::size_t i = 0; i < c.vertices.size(); ++i) {
      EXPECT_NEAR(Vertices(l)[i].first, c.vertices[i].first, 1e-3) << i;
      EXPECT_NEAR(Vertices(l)[i].second, c.vertices[i].second, 1e-3) << i;
    }
    EXPECT_EQ(doc().UndoPosition(), undo % kUndoSlots + 1);
  }
}

// The command's caption, as the shipped tables word it, says what it does: new vertices
// snap to survey points (a breakline drawn by eye beside them once flattened a ridge).
TEST_F(MouseTools, SnapToSurveyPointsTakesVerticesFromThemAndRefusesEmptyGround) {
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  const struct {
    const char* code;
    const char* caption;  // words of the command's caption
    const char* refused;  // and of the status text when no point is there
  } texts[] = {{"EN", "survey points", "survey point"}, {"IT", "punti del rilievo", "punto del rilievo"}};
  for (const auto& t : texts) {
    ASSERT_TRUE(program::LoadLanguageFile(t.code, 3, "Mendrova"));
    EXPECT_NE(program::GetLangString(2540, "").find(t.caption), std::string::npos) << t.code;
    EXPECT_NE(program::GetLangString(10725, "").find(t.refused), std::string::npos) << t.code;
  }
  AddPoint(100, 100, 7, "P1");
  AddPoint(101, 101, 9, "P2");  // also within the grip: the lower index wins
  AddPoint(300, 120, 4, "P3");
  g().DoAction("ID_Ancora");
  ASSERT_TRUE(g().AnchorMode);
  Action("ID_linea");
  Click(101, 101);
  EXPECT_EQ(Beeps(), 0);
  Click(250, 250);  // no point there: refused, and the status says why
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(panes.back(), "2:" + program::GetLangString(10725, ""));
  program::StringTable.clear();
  program::SetInstallFolder("");
  EXPECT_EQ(program::PickedPoints().size(), 1u);
  Click(299, 121);
  Click(299, 121, kRight);
  ASSERT_EQ(doc().DrawingObjects.size(), 1u);
  const PointList& l = *ListAt(0);
  ASSERT_EQ(l.Count(), 2);
  double x = 0, y = 0, z = 0;
  l.GetPoint(1, x, y, z);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(z, 7);
  EXPECT_EQ(l.PointProperty(1, "Name").ToString(), "P1");
  l.GetPoint(2, x, y, z);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(z, 4);
  EXPECT_EQ(l.PointProperty(2, "Name").ToString(), "P3");
}

// Drawing a breakline on survey points, the status said no point was under the pointer
// after clicks whose vertices had snapped, and the user clicked again: it says so from a
// miss to the next snap only.
TEST_F(MouseTools, NoSurveyPointSaidFromAMissToTheNextSnap) {
  program::LanguageDebug = true;
  const std::string miss = "2:" + program::GetLangString(10725, "");
  AddPoint(100, 100, 7, "P1");
  AddPoint(200, 100, 8, "P2");
  AddPoint(300, 100, 9, "P3");
  g().AnchorMode = true;
  Action("ID_BreakLine");
  const struct {
    double x, y;
    bool said;  // the status says no point is there
  } clicks[] = {{100, 100, false}, {250, 250, true}, {200, 101, false}, {300, 99, false}};
  // What pane 2 shows: its last text.
  auto pane2 = [&] {
    const auto last = std::find_if(panes.rbegin(), panes.rend(),
                                   [](const std::string& p) { return p.rfind("2:", 0) == 0; });
    return last == panes.rend() ? std::string("2:") : *last;
  };
  for (const auto& c : clicks) {
    Click(c.x, c.y);
    EXPECT_EQ(pane2() == miss, c.said) << c.x << ", " << c.y;
  }
  Click(300, 100, kRight);
  program::LanguageDebug = false;
  g().AnchorMode = false;
  ASSERT_EQ(doc().DrawingObjects.size(), 1u);
  EXPECT_EQ(ListAt(0)->Model, terrain::csPath);
  EXPECT_EQ(ListAt(0)->Count(), 3);
}

TEST_F(MouseTools, EscEndsAFigureAndTheMiddleButtonPansForGood) {
  Action("ID_Poligono");
  Click(100, 100);
  Click(200, 100);
  int esc = 27;
  g().P.KeyPress(esc);
  EXPECT_EQ(esc, 0);
  EXPECT_EQ(g().Shape, 0);
  EXPECT_FALSE(cad().OnDraw);
  EXPECT_TRUE(program::PickedPoints().empty());
  EXPECT_TRUE(doc().DrawingObjects.empty());

  Action("ID_linea");
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cad().GetCurrentView(x0, y0, x1, y1);
  Down(400, 300, kMiddle);
  EXPECT_EQ(g().Shape, 28);
  Move(300, 300, kMiddle);
  Up(300, 300, kMiddle);
  EXPECT_EQ(g().Shape, 28);
  double a0 = 0, b0 = 0, a1 = 0, b1 = 0;
  cad().GetCurrentView(a0, b0, a1, b1);
  EXPECT_NEAR(a0 - x0, 100, 1e-6);  // the drawing followed the pointer left
  EXPECT_NEAR(b0 - y0, 0, 1e-6);
}

// --- Selection and editing ------------------------------------------------------------------

TEST_F(MouseTools, SelectPressesFollowThePriorityAndSetTheDragTool) {
  auto text = AddObj("txt", 90, 90, 40, 20);
  AddLine({{100, 300}, {300, 300}});
  AddPoint(500, 500, 3);
  auto pic = AddObj("bmp", 600, 50, 100, 100);
  struct Case {
    double x, y;
    int button;
    const char* kind;
    std::int32_t item;
    int shape;
  } cases[] = {
      {100, 100, kLeft, "txt", 1, 0},   // a text over nothing else
      {100, 300, kLeft, "lin", 1, 5},   // a vertex
      {200, 301, kLeft, "lin", -1, 11}, // the segment
      {501, 499, kLeft, "pnt", 1, 5},   // a survey point within the grip
      {501, 499, kRight, "pnt", 1, 0},  // ... with the right button: menu 2, tool stays
      {650, 100, kLeft, "bmp", -1, 11}, // inside the picture
      {700, 150, kLeft, "bmp", 3, 5},   // its corner 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    g().DoAction("ID_ESC");
    Down(c.x, c.y, c.button);
    EXPECT_EQ(g().CurrentSelection.Kind, c.kind);
    EXPECT_EQ(g().CurrentSelection.ItemIndex, c.item);
    EXPECT_EQ(g().Shape, c.shape);
    Up(c.x, c.y, c.button);
    EXPECT_EQ(g().Shape, 0);
  }
  EXPECT_EQ(menus, (std::vector<std::int32_t>{2}));
  EXPECT_TRUE(pic->Selected);
  // The selected object's page shows in private mode.
  EXPECT_TRUE(doc().Panel().PrivateProp);
  EXPECT_EQ(doc().Panel().ActiveGroup(), "bmp");
  (void)text;
}

TEST_F(MouseTools, EmptyGroundRightClickOpensMenuOneAndKeepsTheSelection) {
  AddPoint(500, 500, 3);
  Click(250, 250, kRight);
  EXPECT_EQ(menus, (std::vector<std::int32_t>{1}));
  Click(500, 500);
  ASSERT_EQ(g().CurrentSelection.Kind, "pnt");
  // A drag on empty ground with something clicked draws and selects nothing.
  Drag(10, 10, 700, 590);
  EXPECT_EQ(g().CurrentSelection.Kind, "pnt");
  // Far outside the drawing: nothing happens, nothing breaks.
  Click(1e7, -1e7);
  Click(-5000, 9000, kRight);
  EXPECT_EQ(g().Shape, 0);
}

TEST_F(MouseTools, RectangleSelectsCrossedLinesAndDeleteRemovesThemInOneUndoStep) {
  AddLine({{100, 100}, {400, 100}});   // crosses the box's left and right sides
  AddLine({{250, 50}, {250, 400}});    // crosses bottom and top
  AddLine({{220, 140}, {260, 160}});   // wholly inside
  AddPoint(230, 130, 1);
  AddPoint(600, 500, 2);
  Drag(200, 80, 300, 200);
  EXPECT_TRUE(ListAt(0)->Selected);
  EXPECT_TRUE(ListAt(1)->Selected);
  EXPECT_FALSE(ListAt(2)->Selected);
  EXPECT_TRUE(PointSelected(Points(), 1));
  EXPECT_FALSE(PointSelected(Points(), 2));

  const int undo = doc().UndoPosition();
  int del = 46;
  g().P.KeyDown(del, 0);
  EXPECT_EQ(del, 0);
  EXPECT_EQ(doc().UndoPosition(), undo % kUndoSlots + 1);
  ASSERT_EQ(doc().DrawingObjects.size(), 1u);
  EXPECT_EQ(Vertices(*ListAt(0)).front().first, 220);
  ASSERT_EQ(Points().Count(), 1);

  Action("ID_Undo");
  EXPECT_EQ(doc().DrawingObjects.size(), 3u);
  EXPECT_EQ(doc().ActiveMesh->pt->Count(), 2);
}

// Items clicked one by one all show selected; the Delete key and Edit > Delete remove
// every one of them, in one undo step, and leave the rest.
TEST_F(MouseTools, DeleteRemovesEverythingClickedIntoTheSelectionInOneUndoStep) {
  for (const bool by_key : {true, false}) {
    SCOPED_TRACE(by_key ? "Delete key" : "Edit > Delete");
    doc().DrawingObjects.clear();
    doc().ActiveMesh->pt = std::make_shared<PointList>();
    AddLine({{100, 100}, {300, 100}});
    AddLine({{100, 200}, {300, 200}});
    AddLine({{100, 300}, {300, 300}});
    auto text = AddObj("txt", 500, 100, 40, 20);
    AddPoint(600, 500, 1);
    AddPoint(650, 500, 2);
    Click(200, 101);
    Click(510, 110);
    Click(600, 500);
    Click(200, 301);  // the last one clicked
    EXPECT_TRUE(ListAt(0)->Selected);
    EXPECT_TRUE(ListAt(2)->Selected);
    EXPECT_TRUE(text->Selected);
    EXPECT_TRUE(PointSelected(Points(), 1));

    const int undo = doc().UndoPosition();
    if (by_key) {
      int del = 46;
      g().P.KeyDown(del, 0);
    } else {
      Action("ID_Elimina");
    }
    EXPECT_EQ(doc().UndoPosition(), undo % kUndoSlots + 1);
    ASSERT_EQ(doc().DrawingObjects.size(), 1u);
    EXPECT_EQ(Vertices(*ListAt(0)).front().second, 200);
    EXPECT_FALSE(ListAt(0)->Selected);
    ASSERT_EQ(Points().Count(), 1);
    EXPECT_EQ(Points().PointProperty(1, "Name").ToString(), "");
    double x = 0, y = 0, z = 0;
    Points().GetPoint(1, x, y, z);
    EXPECT_EQ(z, 2);
    EXPECT_EQ(g().CurrentSelection.Kind, "");

    Action("ID_Undo");
    EXPECT_EQ(doc().DrawingObjects.size(), 4u);
    EXPECT_EQ(Points().Count(), 2);
  }
}

TEST_F(MouseTools, ZeroSizeRectangleSelectsNothing) {
  AddLine({{100, 100}, {400, 100}});
  AddPoint(100, 100, 1);
  Click(100, 100);  // a vertex: selects the line
  int esc = 27;
  g().P.KeyPress(esc);
  Click(250, 100);  // on the line again (segment) then...
  esc = 27;
  g().P.KeyPress(esc);
  Down(250, 300);
  Up(250, 300);
  EXPECT_FALSE(ListAt(0)->Selected);
  EXPECT_FALSE(PointSelected(Points(), 1));
}

TEST_F(MouseTools, DragsMoveVerticesObjectsPointsAndPictureCorners) {
  auto line = AddLine({{100, 100}, {200, 100}, {300, 100}});
  AddPoint(220, 320, 6.5, "S1");
  auto pic = AddObj("bmp", 0, 400, 10, 10);
  auto ins = AddObj("dxf", 500, 400, 50, 20);

  // The whole line by a segment.
  Drag(150, 100, 160, 90);
  EXPECT_NEAR(Vertices(*line)[0].first, 110, 1e-3);
  EXPECT_NEAR(Vertices(*line)[2].second, 90, 1e-3);

  // A vertex dragged with anchor lands on the survey point and takes its elevation.
  g().AnchorMode = true;
  int undo = doc().UndoPosition();
  Drag(210, 90, 221, 319);
  EXPECT_EQ(Vertices(*line)[1], std::make_pair(220.0, 320.0));
  double x = 0, y = 0, z = 0;
  line->GetPoint(2, x, y, z);
  EXPECT_EQ(z, 6.5);
  EXPECT_EQ(doc().UndoPosition(), undo % kUndoSlots + 1);
  g().AnchorMode = false;

  // Picture corner 3 from (10, 410) to (15, 412): 15 by 12 at the same place.
  Drag(10, 410, 15, 412);
  EXPECT_NEAR(pic->XPos, 0, 1e-3);
  EXPECT_NEAR(pic->YPos, 400, 1e-3);
  EXPECT_NEAR(pic->width, 15, 1e-3);
  EXPECT_NEAR(pic->Height, 12, 1e-3);
  // A DXF insert's corner changes nothing; its inside moves it.
  Drag(550, 420, 560, 440);
  EXPECT_NEAR(ins->width, 50, 1e-3);
  EXPECT_NEAR(ins->XPos, 500, 1e-3);
  Drag(520, 410, 530, 415);
  EXPECT_NEAR(ins->XPos, 510, 1e-3);
  EXPECT_NEAR(ins->YPos, 405, 1e-3);

  // Two pixels sideways and no vertical change is no drag.
  undo = doc().UndoPosition();
  g().DoAction("ID_ESC");
  Down(310, 90);
  Move(312, 90.2);
  Up(312, 90.2);
  EXPECT_NEAR(Vertices(*line)[2].first, 310.0, 1e-3);
  EXPECT_NEAR(Vertices(*line)[2].second, 90.0, 1e-3);
  EXPECT_EQ(doc().UndoPosition(), undo);
}

TEST_F(MouseTools, MovingASurveyPointOfATinRunsTheTerrainCommands) {
  AddPoint(100, 100, 1);
  AddPoint(200, 100, 1);
  AddPoint(150, 200, 1);
  int triangulate = 0, levels = 0;
  g().SetSeam("Graf.Triangulate", [&] { ++triangulate; });
  g().SetSeam("Graf.InterpolateLevels", [&] { ++levels; });
  Drag(150, 200, 160, 210);
  double x = 0, y = 0, z = 0;
  Points().GetPoint(3, x, y, z);
  EXPECT_NEAR(x, 160, 1e-3);
  EXPECT_NEAR(y, 210, 1e-3);
  EXPECT_EQ(z, 1);  // the elevation stays
  EXPECT_EQ(triangulate + levels, 0);  // no TIN, no contours: nothing to rebuild

  auto tr = std::make_shared<terrain::TriangleMesh>();
  tr->AddTriangle(100, 100, 1, 1, 200, 100, 1, 2, 160, 210, 1, 3);
  doc().ActiveMesh->Tr = tr;
  doc().ActiveMesh->Levels.push_back(std::make_shared<PointList>());
  g().DoAction("ID_ESC");
  Drag(160, 210, 150, 220);
  EXPECT_EQ(triangulate, 1);
  EXPECT_EQ(levels, 1);
}

TEST_F(MouseTools, TextsMoveAndResizeByTheirCornersButRotatedOnesOnlyMove) {
  auto text = AddObj("txt", 100, 100, 60, 20);
  Click(120, 110);
  ASSERT_EQ(g().SelectedText, 1);
  Drag(120, 110, 140, 130);
  EXPECT_NEAR(text->XPos, 120, 1e-3);
  EXPECT_NEAR(text->YPos, 120, 1e-3);
  // The redraw drew the frame with knots; the top-right corner (3) is grabbed.
  Down(180, 140);
  EXPECT_EQ(g().Shape, 23);
  EXPECT_EQ(g().TextCorner, 3);
  Move(200, 160);
  Up(200, 160);
  EXPECT_EQ(g().Shape, 0);
  EXPECT_NEAR(text->XPos, 120, 1e-3);
  EXPECT_NEAR(text->width, 80, 1e-6);
  EXPECT_NEAR(text->Height, 40, 1e-6);

  text->FillColor = 30;  // rotated
  g().Redraw();
  EXPECT_FALSE(g().CheckTextCorner(200, 160));
}

TEST_F(MouseTools, PickingTieBreaksOfPicturesTextsAndLayers) {
  auto a = AddObj("bmp", 0, 0, 100, 100);
  auto b = AddObj("BMP", 50, 50, 100, 100);
  // The later picture wins, with its own corner: none here.
  ASSERT_TRUE(g().FindObj(50, 50, 3));
  EXPECT_EQ(g().CurrentSelection.ObjectIndex, 2);
  EXPECT_EQ(g().CurrentSelection.ItemIndex, 1);  // corner 1 of the second
  ASSERT_TRUE(g().FindObj(100, 100, 3));
  EXPECT_EQ(g().CurrentSelection.ObjectIndex, 2);
  EXPECT_EQ(g().CurrentSelection.ItemIndex, -1);  // a's corner 3 is not reported
  auto t1 = AddObj("txt", 200, 200, 50, 20);
  auto t2 = AddObj("txt", 210, 205, 50, 20);
  EXPECT_EQ(g().FindText(215, 210), 3);  // the earlier text
  t1->FillColor = 90;  // turned about its top-left corner (200, 220): x 200..220, y 220..270
  EXPECT_EQ(g().FindText(215, 210), 4);
  EXPECT_EQ(g().FindText(210, 260), 3);
  // A locked layer hides its objects from every pick.
  program::SelectLayer("BMP");
  for (program::LayerRecord& l : program::LayerTable)
    if (l.Key == "BMP") l.Locked = true;
  EXPECT_FALSE(g().FindObj(50, 50, 3));
  (void)a;
  (void)b;
  (void)t2;
}

TEST_F(MouseTools, DistanceToolPicksTheGroundsElevationAndTheRightButtonShowsThePath) {
  auto tr = std::make_shared<terrain::TriangleMesh>();
  tr->AddTriangle(0, 0, 10, 1, 800, 0, 10, 2, 0, 600, 70, 3);  // z = 10 + y / 10
  doc().ActiveMesh->Tr = tr;
  std::vector<program::Point3D> shown;
  g().SetSeam("ShowDistance", [&] { shown = program::PickedPoints(); });
  Action("ID_Distanza");
  Click(100, 100);
  Click(200, 300);
  Click(300, 200);
  EXPECT_TRUE(shown.empty());
  Click(300, 200, kRight);
  ASSERT_EQ(shown.size(), 3u);
  const double want[] = {20, 40, 30};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(shown[i].Z, want[i], 0.2) << i;
  EXPECT_TRUE(program::PickedPoints().empty());
}

// Off the TIN there is no ground: a point placed at the ground's elevation is refused
// in words (not placed at 0), and a distance pick is marked as having no elevation.
TEST_F(MouseTools, ClicksOffTheTinPlaceNoPointAtZeroAndPickNoElevation) {
  auto tr = std::make_shared<terrain::TriangleMesh>();
  tr->AddTriangle(0, 0, 300, 1, 800, 0, 300, 2, 0, 600, 360, 3);  // z = 300 + y / 10
  doc().ActiveMesh->Tr = tr;
  g().SetSeam("FPnt", [this] { g().PointInput.CaptureMode = "SELPT"; });
  Action("ID_Punto");
  Click(100, 100);
  ASSERT_EQ(Points().Count(), 1);
  const auto z_of = [this](std::int32_t i) {
    double x = 0, y = 0, z = 0;
    Points().GetPoint(i, x, y, z);
    return z;
  };
  EXPECT_NEAR(z_of(1), 310, 1e-3);
  const std::size_t boxes = host.calls("MessageBox").size();
  Click(700, 500);  // beyond the TIN's hull
  EXPECT_EQ(Points().Count(), 1);
  EXPECT_EQ(host.calls("MessageBox").size(), boxes + 1);
  // An elevation the user set is no ground's: it is taken off the TIN too.
  Set("pntz", 12.5);
  doc().Panel().SaveSettings("pntz");
  Click(700, 500);
  ASSERT_EQ(Points().Count(), 2);
  EXPECT_EQ(z_of(2), 12.5);

  std::vector<program::Point3D> shown;
  g().SetSeam("ShowDistance", [&] { shown = program::PickedPoints(); });
  Action("ID_Distanza");
  Click(100, 100);
  Click(700, 500);
  Click(200, 100);
  Click(200, 100, kRight);
  ASSERT_EQ(shown.size(), 3u);
  const auto grounded = [](const program::Point3D& p) { return p.Tag.IsEmpty(); };
  EXPECT_TRUE(grounded(shown[0]));
  EXPECT_FALSE(grounded(shown[1]));
  EXPECT_EQ(shown[1].Tag.ToString(), workspace::kNoElevation);
  EXPECT_TRUE(grounded(shown[2]));
}

TEST_F(MouseTools, InformationToolSelectsTheLineUnderTheClickAndShowsItsTable) {
  std::vector<std::string> shown;
  g().SetSeam("ShowPolyInfo", [&] { shown.push_back(g().CurrentSelection.Kind); });
  AddLine({{100, 100}, {300, 100}});
  auto outline = AddLine({{400, 400}, {500, 400}, {500, 500}}, terrain::tdPolygon);
  Action("ID_Informazioni");
  ASSERT_EQ(g().Shape, 22);
  Click(200, 300);  // nothing there
  Click(200, 101, kRight);
  EXPECT_TRUE(shown.empty());
  Click(200, 101);
  Click(450, 400);
  EXPECT_EQ(shown, (std::vector<std::string>{"lin", "pol"}));
  EXPECT_EQ(g().CurrentSelection.ObjectIndex, 2);
  EXPECT_TRUE(outline->Selected);
  EXPECT_EQ(g().Shape, 22);  // the tool stays for the next click
}

TEST_F(MouseTools, FindLineEdgeCases) {
  AddLine({{100, 100}, {200, 100}, {200, 200}}, terrain::tdPolygon);
  struct Case {
    double x, y;
    bool hit;
    std::int32_t item;
  } cases[] = {
      {103, 97, true, 1},      // the vertex on the grip box's corner
      {150, 103, true, -1},    // the segment touching the box's bottom side
      {150, 150, true, -1},    // the closing segment of a polygon
      {170, 130, false, 0},    // inside, away from the outline
      {150, 96.9, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(g().FindLine(c.x, c.y, 3), c.hit);
    if (c.hit) {
      EXPECT_EQ(g().CurrentSelection.Kind, "pol");
      EXPECT_EQ(g().CurrentSelection.ItemIndex, c.item);
    }
  }
}

TEST_F(MouseTools, FindLineAnswersAsThePlainScan) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> at(0, 800);
  for (int i = 0; i < 60; ++i) {
    std::vector<std::pair<double, double>> pts;
    for (int k = 0; k < 8; ++k) pts.emplace_back(at(rng), at(rng));
    AddLine(pts, i % 3 == 0 ? terrain::tdPolygon : terrain::tdPolyline);
  }
  for (int q = 0; q < 3000; ++q) {
    const double x = at(rng), y = at(rng), d = q % 2 ? 3 : 0.5;
    const LineHit a = PlainLineHit(doc().DrawingObjects, x, y, d);
    const LineHit b = FindLineHit(doc().DrawingObjects, x, y, d);
    ASSERT_EQ(a.ObjectIndex, b.ObjectIndex) << q;
    ASSERT_EQ(a.ItemIndex, b.ItemIndex) << q;
  }
}

// A cut and fill's lines lay thousands of result lines over the TIN's edges, before
// the user's own line in the drawing: a click on the user's line picked a result line,
// and Section cut along it. Result lines are picked only where no other line is, and
// never while hidden.
TEST_F(MouseTools, ResultLinesArePickedOnlyWhereNoOtherLineIs) {
  auto result = AddLine({{100, 100}, {300, 100}});
  result->ClassProperty(workspace::kCutFillLine, base::Variant(std::int16_t{1}));
  AddLine({{100, 300}, {300, 300}});
  AddLine({{100, 100}, {300, 100}});  // the user's, along the result line
  EXPECT_TRUE(g().FindLine(200, 100, 3));
  EXPECT_EQ(g().CurrentSelection.ObjectIndex, 3);
  doc().DrawingObjects.pop_back();
  EXPECT_TRUE(g().FindLine(200, 100, 3));
  EXPECT_EQ(g().CurrentSelection.ObjectIndex, 1);
  result->ClassProperty("LayerVisible", base::Variant(std::int16_t{0}));
  EXPECT_FALSE(g().FindLine(200, 100, 3));
  const LineHit a = PlainLineHit(doc().DrawingObjects, 200, 300, 3);
  const LineHit b = FindLineHit(doc().DrawingObjects, 200, 300, 3);
  EXPECT_EQ(a.ObjectIndex, 2);
  EXPECT_EQ(b.ObjectIndex, 2);
}

// A vertex drawn off the TIN held 0 like a vertex typed at 0, and a triangulation could
// not tell them apart. The tools mark what they place without an elevation: picks off
// the TIN, a rectangle's corners, a vertex dragged off a survey point; a typed Z is the
// vertex's own.
TEST_F(MouseTools, VerticesPlacedWithoutAnElevationAreMarked) {
  terrain::PointList corners;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {400, 0}, {400, 300}, {0, 300}}) corners.AddVertex(x, y, 5);
  terrain::Triangulator t;
  t.Initialise(corners, nullptr);
  doc().ActiveMesh->Tr = std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
  AddPoint(700, 500, 0, "S0");  // a survey point at 0, off the TIN

  Action("ID_BreakLine");
  Click(100, 100);
  Click(600, 100);
  Click(600, 100, kRight);
  ASSERT_EQ(doc().DrawingObjects.size(), 1u);
  PointList& line = *ListAt(0);
  ASSERT_EQ(line.Count(), 2);
  EXPECT_TRUE(workspace::HasVertexMarks(line));
  double x = 0, y = 0, z = 0;
  line.GetPoint(1, x, y, z);
  EXPECT_EQ(z, 5);
  EXPECT_FALSE(workspace::HasNoElevation(line, 1));
  line.GetPoint(2, x, y, z);
  EXPECT_EQ(z, 0);
  EXPECT_TRUE(workspace::HasNoElevation(line, 2));

  // Anchored on a survey point at 0: that 0 is an elevation.
  g().AnchorMode = true;
  Action("ID_Perimetro");
  Click(701, 501);
  g().AnchorMode = false;
  Click(600, 550);
  Click(650, 580);
  Click(650, 580, kRight);
  ASSERT_EQ(doc().DrawingObjects.size(), 2u);
  PointList& hull = *ListAt(1);
  ASSERT_EQ(hull.Count(), 4);
  EXPECT_FALSE(workspace::HasNoElevation(hull, 1));
  EXPECT_TRUE(workspace::HasNoElevation(hull, 2));
  EXPECT_FALSE(workspace::HasNoElevation(hull, 4));  // closes on the first

  Action("ID_Rettangolo");
  Click(50, 50);
  Click(80, 90);
  ASSERT_EQ(doc().DrawingObjects.size(), 3u);
  for (std::int32_t i = 1; i <= ListAt(2)->Count(); ++i) EXPECT_TRUE(workspace::HasNoElevation(*ListAt(2), i)) << i;

  // Dragged onto the survey point with the anchor, vertex 2 of the line takes its 0.
  Action("ID_Selezione");
  g().AnchorMode = true;
  Drag(600, 100, 701, 499);
  g().AnchorMode = false;
  line.GetPoint(2, x, y, z);
  ASSERT_EQ(x, 700);
  EXPECT_FALSE(workspace::HasNoElevation(line, 2));
}

TEST_F(MouseTools, SnapsToGridToRightAnglesAndToSurveyPoints) {
  struct Grid {
    double sx, sy, x, y, ex, ey;
  } grid[] = {
      {20, 20, 35, 35, 40, 40}, {20, 20, 40, 40, 40, 40}, {20, 20, -5, 29, 0, 20},
      {20, 20, -11, -31, -20, -40}, {10, 25, 14, 13, 10, 25},
      {0, 20, 35, 35, 35, 35},  {20, -5, 35, 35, 35, 35},  // no snap without a positive step
  };
  for (const Grid& c : grid) {
    Set("ScalaPasso", c.sx);
    Set("ScalaPassoY", c.sy);
    double x = c.x, y = c.y;
    g().SnapToGrid(x, y);
    EXPECT_EQ(x, c.ex) << c.x;
    EXPECT_EQ(y, c.ey) << c.y;
  }
  struct Orto {
    float sx, sy, x, y, ex, ey;
  } orto[] = {
      {0, 0, 30, 40, 30, 40},        // no start: unchanged
      {100, 100, 150, 150, 100, 150},  // 45 degrees: vertical
      {100, 100, 150, 140, 150, 100},
      {100, 100, 60, 170, 100, 170},
  };
  for (const Orto& c : orto) {
    cad().tmpSx = c.sx;
    cad().tmpSy = c.sy;
    float x = c.x, y = c.y;
    g().SnapToOrto(x, y);
    EXPECT_EQ(x, c.ex);
    EXPECT_EQ(y, c.ey);
  }
  AddPoint(100, 100, 5);
  double x = 101, y = 99, z = 0;
  EXPECT_EQ(g().SnapToNode(x, y, z), 1);
  EXPECT_EQ(z, 5);
  x = 300;
  EXPECT_EQ(g().SnapToNode(x, y, z), 0);
  EXPECT_EQ(panes.back(), "2:" + program::GetLangString(10725, ""));
  for (program::LayerRecord& l : program::LayerTable)
    if (l.Key == "PT") l.Visible = false;
  panes.clear();
  x = 100;
  EXPECT_EQ(g().SnapToNode(x, y, z), 0);
  EXPECT_TRUE(panes.empty());
}

// --- Object pages --------------------------------------------------------------------------

TEST_F(MouseTools, EveryApplyRowChangesItsAttributeAndEveryFillRowShowsIt) {
  auto line = AddLine({{0, 0}, {10, 10}, {20, 0}});
  auto pic = AddObj("bmp", 1, 2, 3, 4);
  auto ins = AddObj("dxf", 5, 6, 7, 8);
  for (auto [table, kind, index] : {std::tuple{LineApplyTable(), "lin", 1},
                                    std::tuple{PolApplyTable(), "pol", 1},
                                    std::tuple{BmpApplyTable(), "bmp", 2}}) {
    for (const PageKey& row : table) {
      SCOPED_TRACE(row.Key);
      std::string page = row.Page;
      const int obj = page == "dxf" ? 3 : index;
      g().CurrentSelection = SelectionRef{page, "obj", obj, 2};
      const int undo = doc().UndoPosition();
      base::Variant value = row.Field == PageField::kBitmap || (row.Field == PageField::kListProp)
                                ? base::Variant(std::string("7"))
                                : row.Field == PageField::kShowEdge ? base::Variant(true)
                                                                      : base::Variant(1.0);
      doc().Panel().PrivateProp = true;
      // The document's reaction hands private edits to the window.
      ASSERT_TRUE(doc().OnObjectProp);
      doc().OnObjectProp(row.Key, value);
      EXPECT_EQ(doc().UndoPosition(), undo % kUndoSlots + 1);
      switch (row.Field) {
        case PageField::kListProp: EXPECT_EQ(line->ClassProperty(row.ListKey).ToString(), "7"); break;
        case PageField::kColor: EXPECT_EQ(line->Color, 1); break;
        case PageField::kLineUse: EXPECT_EQ(line->Model, terrain::csPath); break;
        case PageField::kPolUse: EXPECT_EQ(line->Model, terrain::csHull); break;
        case PageField::kVertexX: EXPECT_EQ(Vertices(*line)[1].first, 1); break;
        case PageField::kVertexY: EXPECT_EQ(Vertices(*line)[1].second, 1); break;
        case PageField::kVertexZ: {
          double x = 0, y = 0, z = 0;
          line->GetPoint(2, x, y, z);
          EXPECT_EQ(z, 1);
          break;
        }
        case PageField::kBitmap: EXPECT_EQ(pic->Bitmap, "7"); break;
        case PageField::kShowEdge: EXPECT_TRUE(pic->BMP_ShowEdge); break;
        case PageField::kStretch: EXPECT_EQ(pic->BMP_Stretch, 1); break;
        case PageField::kXPos: EXPECT_EQ((page == "dxf" ? ins : pic)->XPos, 1); break;
        case PageField::kYPos: EXPECT_EQ((page == "dxf" ? ins : pic)->YPos, 1); break;
        case PageField::kWidth: EXPECT_EQ((page == "dxf" ? ins : pic)->width, 1); break;
        case PageField::kHeight: EXPECT_EQ((page == "dxf" ? ins : pic)->Height, 1); break;
        case PageField::kScaX: EXPECT_EQ(ins->ScaX, 1); break;
        case PageField::kScaY: EXPECT_EQ(ins->ScaY, 1); break;
        case PageField::kFontSize: EXPECT_EQ(ins->FontSize, 1); break;
        default: ADD_FAILURE() << "unexpected field";
      }
    }
  }
  // Filling: each listed row of the page shows the object's value.
  line->Model = terrain::csPath;
  line->Color = 255;
  line->ClassProperty("name", base::Variant(std::string("Road")));
  g().CurrentSelection = SelectionRef{"lin", "obj", 1, 3};
  g().DoPrivateProp();
  workspace::PropHandler& panel = doc().Panel();
  int checked = 0;
  for (std::int32_t i = 1; i <= panel.nProps(); ++i) {
    const std::string key = panel.key(i);
    const base::Variant& shown = panel.Row(i).display;
    if (key == "linName") { EXPECT_EQ(shown.ToString(), "Road"); ++checked; }
    if (key == "linuse") { EXPECT_EQ(shown.ToLong(), 1); ++checked; }
    if (key == "linx") { EXPECT_EQ(shown.ToString(), program::FormatNum(base::Variant(20.0))); ++checked; }
    if (key == "linColor") { EXPECT_EQ(shown.ToString(), workspace::PropHandler::FormatColor(255)); ++checked; }
  }
  EXPECT_EQ(checked, 4);
  // No vertex selected: the coordinates show 0 and an edit of linx changes nothing.
  g().CurrentSelection.ItemIndex = 0;
  g().ChangeLineProp("linx", base::Variant(99.0));
  EXPECT_EQ(Vertices(*line)[0].first, 0);
}

TEST_F(MouseTools, GripPointsFollowTheSelectionAndTheInsertScale) {
  auto ins = AddObj("dxf", 10, 20, 30, 40);
  ins->ScaX = 2;
  g().CurrentSelection = SelectionRef{"dxf", "obj", 1, -1};
  g().FillLocalData();
  ASSERT_EQ(program::PickedPoints().size(), 4u);
  EXPECT_EQ(program::PickedPoints()[1].X, 70);
  g().ChangeBmpProp("dxfSX", base::Variant(3.0));
  EXPECT_EQ(program::PickedPoints()[1].X, 100);
  EXPECT_EQ(program::PickedPoints()[2].X, 100);
  EXPECT_EQ(program::PickedPoints()[3].X, 10);
}

TEST_F(MouseTools, NewFiguresTakeThePageStyles) {
  Set("PolFill", 1);
  Set("PolColor", 0x123456);
  Set("linColor", 0x654321);
  program::SelectLayer("TEXT");
  auto pol = std::make_shared<PointList>();
  pol->Model = terrain::tdPolygon;
  g().ApplyLineStyle(*pol);  // handed on to the polygon style
  EXPECT_EQ(pol->Color, 0x123456);
  EXPECT_EQ(pol->ClassProperty("Fill").ToLong(), 1);
  EXPECT_EQ(pol->ClassProperty("Layer").ToString(), program::CurrentLayer.Caption);
  EXPECT_EQ(program::CurrentLayer.Key, "LINES");
  auto brk = std::make_shared<PointList>();
  brk->Model = terrain::csPath;
  g().ApplyLineStyle(*brk);
  EXPECT_EQ(brk->Color, 0x654321);
  EXPECT_EQ(program::CurrentLayer.Key, "VINC");
}

// --- Entity input --------------------------------------------------------------------------

TEST_F(MouseTools, PointDialogPlacesNamedPointsAndTheTextToolTypesItsText) {
  g().SetSeam("FPnt", [this] {
    g().PointInput.CaptureMode = "SELPT";
    g().PointInput.Type = 2;
  });
  struct Case {
    const char* autonum;
    const char* name;
    const char* next;
  } cases[] = {{"", "1", ""}, {"7", "7", "8"}, {"A1", "A1", "1"}};
  for (const Case& c : cases) {
    Set("pntAutoNum", std::string(c.autonum));
    Action("ID_Punto");
    EXPECT_EQ(g().Shape, 13);
    const std::int32_t before = Points().Count();
    Click(300, 200);
    ASSERT_EQ(Points().Count(), before + 1);
    EXPECT_EQ(Points().PointProperty(before + 1, "Name").ToString(), c.name);
    EXPECT_EQ(Points().PointProperty(before + 1, "Type").ToLong(), 2);
    EXPECT_EQ(doc().Panel().Value("pntAutoNum").ToString(), c.next);
  }
  // A vertex clicked within two pixels of a survey point takes its name.
  Action("ID_linea");
  Click(301, 201);
  Click(400, 300);
  Click(400, 300, kRight);
  const PointList& l = *ListAt(0);
  EXPECT_EQ(l.PointProperty(1, "Name").ToString(), "1");
  EXPECT_EQ(l.PointProperty(2, "Name").ToString(), "");

  g().SetSeam("FText", [this] { g().TextDialogObject->Text = "Hello"; });
  Action("ID_Testo");
  Click(100, 100);
  Click(160, 130);
  ASSERT_EQ(doc().DrawingObjects.size(), 2u);
  const auto& text = std::get<std::shared_ptr<cObj>>(doc().DrawingObjects[1]);
  EXPECT_EQ(text->Text, "Hello");
  EXPECT_NEAR(text->width, 60, 1e-3);
  EXPECT_FALSE(text->Selected);  // the tool deselects what it entered
  EXPECT_EQ(g().CurrentSelection.Kind, "");
  g().SetSeam("FText", [] {});  // cancelled: nothing added
  Click(100, 100);
  Click(160, 130);
  EXPECT_EQ(doc().DrawingObjects.size(), 2u);
}

TEST_F(MouseTools, SymbolChoiceAndTheSymbolTool) {
  g().OnChooseSymbol = [](std::int32_t, double) { return std::string("12|Tree|2.5|0"); };
  Action("ID_Symb");
  EXPECT_EQ(g().Shape, 27);
  EXPECT_EQ(g().PointInput.Symbol, 12);
  EXPECT_EQ(g().PointInput.SymbolScale, 2.5);
  Click(50, 60);
  ASSERT_EQ(Points().Count(), 1);
  EXPECT_EQ(Points().PointProperty(1, "prj").ToLong(), 1);
  EXPECT_EQ(Points().PointProperty(1, "Type").ToLong(), 3);
  EXPECT_EQ(Points().PointProperty(1, "simb").ToLong(), 12);
  g().OnChooseSymbol = [](std::int32_t, double) { return std::string(); };
  Action("ID_Symb");
  EXPECT_EQ(g().PointInput.Symbol, 12);
}

TEST_F(MouseTools, InsertDxfToolHandsItsRectangleToTheCommand) {
  Action("ID_InsertDXF");
  EXPECT_EQ(g().Shape, 30);
  host.QueueFileDialog({false, "", 1});  // the file chooser cancelled
  Click(100, 100);
  Click(300, 200);
  EXPECT_EQ(host.calls("OpenFileDialog").size(), 1u);
  EXPECT_TRUE(program::PickedPoints().empty());
  EXPECT_FALSE(cad().OnDraw);
}

// A Cancel of the filter window inserts nothing, leaves no undo step and no change to
// save: each left a step, and five of them pushed every real step out of the ring.
TEST_F(MouseTools, CancellingTheInsertDxfWindowLeavesNoUndoStep) {
  const std::string dxf = dir.File("line.dxf");
  std::ofstream(dxf, std::ios::binary)
      << "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n10\n21\n5\n0\nENDSEC\n0\nEOF\n";
  const auto insert = [&](const char* button) {
    Action("ID_InsertDXF");
    host.QueueFileDialog({true, dxf, 1});
    host.QueueFormScript("FImpDXF", [button](platform::Form& form) {
      if (auto* b = dynamic_cast<platform::CommandButton*>(form.FindControl(button))) b->UserClick();
    });
    Click(100, 100);
    Click(300, 200);
  };
  insert("Command1");
  ASSERT_EQ(doc().DrawingObjects.size(), 1u);
  const int undo = doc().UndoPosition();
  doc().ProjectChanged = false;  // as after a save
  for (int i = 0; i < kUndoSlots + 1; ++i) insert("Command2");
  EXPECT_EQ(host.calls("OpenFileDialog").size(), static_cast<std::size_t>(kUndoSlots + 2));
  EXPECT_EQ(doc().DrawingObjects.size(), 1u);
  EXPECT_EQ(doc().UndoPosition(), undo);
  EXPECT_FALSE(doc().ProjectChanged);
  // Undo still takes back the insert.
  doc().Undo_Restore();
  EXPECT_TRUE(doc().DrawingObjects.empty());
}

// --- Faults mended ---------------------------------------------------------------------------

TEST_F(MouseTools, DroppedProjectAsksToSaveAndBecomesTheSavePath) {
  AddPoint(1, 1, 1);
  const std::string other = dir.File("other.mdv");
  doc().SavePrj(other, false);
  const std::string mine = dir.File("mine.mdv");
  doc().SavePrj(mine, false);
  doc().ProjectFileName = mine;
  doc().ProjectChanged = true;
  host.QueueMessageBox(platform::kMbResCancel);
  g().P.OLEDragDrop({other});
  EXPECT_EQ(doc().ProjectFileName, mine);  // Cancel keeps the open project
  host.QueueMessageBox(platform::kMbResNo);
  g().P.OLEDragDrop({other});
  EXPECT_EQ(doc().ProjectFileName, other);
  EXPECT_EQ(doc().ProjectTitle, other);
  EXPECT_EQ(platform::Settings().Get(program::kAppKey, "Settings", "Recent", ""), other);
  // A folder, another kind of file, nothing: ignored without a question.
  const auto asked = host.calls("MessageBox").size();
  std::filesystem::create_directory(dir.File("x.mdv"));
  g().P.OLEDragDrop({dir.File("x.mdv")});
  g().P.OLEDragDrop({dir.File("a.txt")});
  g().P.OLEDragDrop({});
  EXPECT_EQ(host.calls("MessageBox").size(), asked);
  EXPECT_EQ(doc().ProjectFileName, other);
}

TEST_F(MouseTools, SelectionLeftFromBeforeNewOpenOrUndoDeletesNothing) {
  AddLine({{100, 100}, {200, 100}});
  AddLine({{100, 200}, {200, 200}});
  EXPECT_TRUE(doc().Undo_Add());
  doc().DrawingObjects.erase(doc().DrawingObjects.begin());
  Click(150, 200);  // now object 1
  ASSERT_EQ(g().CurrentSelection.ObjectIndex, 1);
  Action("ID_Undo");
  EXPECT_EQ(g().CurrentSelection.Kind, "");
  Action("ID_Elimina");
  EXPECT_EQ(doc().DrawingObjects.size(), 2u);
}

TEST_F(MouseTools, CompactionRemovesTheSelectedPointsAsOneByOneDoes) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> at(-50, 50);
  PointList a, b;
  for (int i = 1; i <= 400; ++i) {
    const double x = at(rng), y = at(rng), z = at(rng);
    for (PointList* p : {&a, &b}) {
      p->AddVertex(x, y, z);
      p->PointProperty(i, "Name", base::Variant(std::to_string(i)));
      if (i % 3 == 0 || i > 390) p->PointProperty(i, "Selected", base::Variant(true));
    }
  }
  EXPECT_EQ(RemoveSelectedPoints(a), RemoveSelectedPointsOneByOne(b));
  ASSERT_EQ(a.Count(), b.Count());
  for (std::int32_t i = 1; i <= a.Count(); ++i) {
    double ax = 0, ay = 0, az = 0, at_ = 0, bx = 0, by = 0, bz = 0, bt = 0;
    a.GetPoint(i, ax, ay, az, at_);
    b.GetPoint(i, bx, by, bz, bt);
    ASSERT_EQ(ax, bx);
    ASSERT_EQ(at_, bt);
    ASSERT_EQ(a.PointProperty(i, "Name").ToString(), b.PointProperty(i, "Name").ToString());
  }
  double e1[6], e2[6];
  a.GetExtents(e1[0], e1[1], e1[2], e1[3], e1[4], e1[5]);
  b.GetExtents(e2[0], e2[1], e2[2], e2[3], e2[4], e2[5]);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(e1[k], e2[k]);
}

// Command 6640 read "Lock selection", where it binds the selected object to the current
// survey (shown only with it): its caption, as the shipped tables word it, says so.
TEST_F(MouseTools, BindingTwiceFreesTheObjectAgain) {
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  for (const auto& [code, words] : {std::pair{"EN", "current survey"}, {"IT", "rilievo corrente"}}) {
    ASSERT_TRUE(program::LoadLanguageFile(code, 3, "Mendrova"));
    EXPECT_NE(program::GetLangString(6640, "").find(words), std::string::npos) << code;
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
  AddLine({{0, 0}, {1, 1}});
  doc().ActiveMesh->Id = "M1";
  g().CurrentSelection = SelectionRef{"lin", "obj", 1, -1};
  Action("ID_LockObj");
  EXPECT_EQ(ListAt(0)->ClassProperty("TIN-ID").ToString(), "M1");
  EXPECT_EQ(ListAt(0)->ClassProperty("Private").ToLong(), 1);
  EXPECT_EQ(panes.back(), "2:" + program::GetLangString(10777, ""));
  Action("ID_LockObj");
  EXPECT_EQ(ListAt(0)->ClassProperty("Private").ToLong(), 0);
  EXPECT_EQ(panes.back(), "2:" + program::GetLangString(10776, ""));
  g().CurrentSelection = SelectionRef{};
  Action("ID_LockObj");
  EXPECT_EQ(host.calls("MessageBox").size(), 1u);
}

}  // namespace
}  // namespace mdv::drawing_window

namespace mdv::drawing_window {
namespace {

// The zoom window spans its two corners whether they are dragged or clicked in turn: a
// click alone leaves the window open for the second corner.
TEST_F(MouseTools, ZoomWindowByDragOrByTwoClicks) {
  for (bool drag : {true, false}) {
    SCOPED_TRACE(drag ? "drag" : "two clicks");
    double w0 = 0, w1 = 0, w2 = 800, w3 = 600;
    cad().SetView(w0, w1, w2, w3);
    cad().SetViewPort();
    Action("ID_ZoomFinestra");
    if (drag) {
      Drag(100, 100, 300, 200);
    } else {
      Click(100, 100);
      EXPECT_TRUE(cad().OnDraw);
      Move(250, 150, 0);
      Click(300, 200);
    }
    EXPECT_FALSE(cad().OnDraw);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cad().GetCurrentView(x0, y0, x1, y1);
    // 200 x 100 widened to the box's shape: 200 x 150 about the same centre.
    EXPECT_NEAR(x0, 100, 1);
    EXPECT_NEAR(x1, 300, 1);
    EXPECT_NEAR(y0, 75, 1);
    EXPECT_NEAR(y1, 225, 1);
    EXPECT_EQ(g().Shape, 16);
  }
}

// The coordinates carry the drawing's decimals: a survey in millimetres shows them.
TEST_F(MouseTools, CoordinatesTakeTheDrawingsDecimals) {
  Set("pntDecimal", std::int32_t{3});
  g().Redraw();
  Move(301.25, 199.5, 0);
  ASSERT_FALSE(panes.empty());
  EXPECT_EQ(panes.back().rfind("1:Est : 301.250   Nord: 199.500", 0), 0u) << panes.back();
}

TEST_F(MouseTools, HoverShowsThePointUnderThePointerAndTheCoordinates) {
  const std::int32_t i = AddPoint(300, 200, 12.5, "K7");
  Points().PointProperty(i, "Type", base::Variant(std::int32_t{1}));
  Set("DinInfo", true);
  g().Redraw();  // the hover tolerance comes with the redraw
  Move(301, 199, 0);
  EXPECT_TRUE(g().Label2.Visible());
  EXPECT_NE(g().HoverText.find("Stazione o PF"), std::string::npos);
  EXPECT_NE(g().HoverText.find("Nome: K7"), std::string::npos);
  ASSERT_FALSE(panes.empty());
  EXPECT_EQ(panes.back().rfind("1:Est : 301.00   Nord: 199.00", 0), 0u) << panes.back();
  Move(400, 400, 0);
  EXPECT_FALSE(g().Label2.Visible());
  Move(301, 199, kLeft);  // a button down: no hover information
  EXPECT_FALSE(g().Label2.Visible());
}

}  // namespace
}  // namespace mdv::drawing_window

namespace mdv::drawing_window {
namespace {

// A line's Use on its page: the row shows the line's own value, which the page's setting
// need not hold. A double click steps to the next use and applies it; opening the
// drop-down changes nothing; a choice sticks and shows when the line is selected again.
TEST_F(MouseTools, ALinesUseEditedOnItsPageSticksAndShowsWhenSelectedAgain) {
  workspace::PropHandler& panel = doc().Panel();
  panel.Prop("linuse").items = {"0 - Line", "1 - Breakline"};
  ASSERT_EQ(panel.Value("linuse").ToDouble(), 0);
  auto line = AddLine({{100, 100}, {300, 100}}, terrain::csPath);
  platform::FlexGrid& grid = *panel.Flex1();
  auto select_again = [&] {
    g().DoAction("ID_ESC");
    Click(200, 101);
    for (int r = 1; r < grid.Rows(); ++r)
      if (grid.HasRowData(r) && base::EqualsNoCase(panel.key(grid.RowData(r)), "linuse")) return r;
    return -1;
  };
  int row = select_again();
  ASSERT_GT(row, 0);
  EXPECT_EQ(grid.TextMatrix(row, 3), "1 - Breakline");
  grid.Row(row);
  grid.UserDblClick();
  EXPECT_EQ(line->Model, terrain::tdPolyline);
  row = select_again();
  EXPECT_EQ(grid.TextMatrix(row, 3), "0 - Line");

  const int undo = doc().UndoPosition();
  ASSERT_TRUE(grid.UserBeginEdit(row, 3));
  EXPECT_EQ(grid.ComboList(), "0 - Line|1 - Breakline");
  EXPECT_EQ(line->Model, terrain::tdPolyline);
  EXPECT_EQ(doc().UndoPosition(), undo);
  grid.UserEndEdit(row, 3, "1 - Breakline");
  EXPECT_EQ(line->Model, terrain::csPath);
  row = select_again();
  EXPECT_EQ(grid.TextMatrix(row, 3), "1 - Breakline");
  ASSERT_TRUE(grid.UserBeginEdit(row, 3));
  grid.UserEndEdit(row, 3, "0 - Line");
  EXPECT_EQ(line->Model, terrain::tdPolyline);
  row = select_again();
  EXPECT_EQ(grid.TextMatrix(row, 3), "0 - Line");
}

// A polygon's use edited on its page changes that polygon alone: the page shows each
// outline's own use, and a new polygon starts as a plain one ("0"), also after File >
// New (one polygon turned into a boundary made every later one a boundary, and an
// annotation then clipped the next TIN).
TEST_F(MouseTools, APolygonsUseEditedOnItsPageStaysWithThatPolygon) {
  workspace::PropHandler& panel = doc().Panel();
  panel.Prop("poluse").items = {"0 - Polygon", "1 - Constrained outline", "2 - Exclusion area"};
  ASSERT_EQ(panel.Value("poluse").ToDouble(), 0);
  auto outline = AddLine({{100, 100}, {300, 100}, {300, 300}, {100, 100}}, terrain::tdPolygon);
  platform::FlexGrid& grid = *panel.Flex1();
  auto use_row = [&] {
    for (int r = 1; r < grid.Rows(); ++r)
      if (grid.HasRowData(r) && base::EqualsNoCase(panel.key(grid.RowData(r)), "poluse")) return r;
    return -1;
  };
  auto select = [&](double x, double y) {
    g().DoAction("ID_ESC");
    Click(x, y);
    return use_row();
  };
  int row = select(200, 100);
  ASSERT_GT(row, 0);
  EXPECT_EQ(grid.TextMatrix(row, 3), "0 - Polygon");
  ASSERT_TRUE(grid.UserBeginEdit(row, 3));
  grid.UserEndEdit(row, 3, "1 - Constrained outline");
  EXPECT_EQ(outline->Model, terrain::csHull);
  EXPECT_EQ(panel.Value("poluse").ToDouble(), 0);
  row = select(200, 100);
  EXPECT_EQ(grid.TextMatrix(row, 3), "1 - Constrained outline");

  auto draw = [&] {
    g().DoAction("ID_ESC");
    Action("ID_Poligono");
    for (auto [x, y] : {std::pair{400.0, 100.0}, {500, 100}, {450, 200}}) Click(x, y);
    Click(450, 200, kRight);
    const auto* last = std::get_if<workspace::PointListPtr>(&doc().DrawingObjects.back());
    return last != nullptr && *last ? (*last)->Model : terrain::tdPoint;
  };
  EXPECT_EQ(draw(), terrain::tdPolygon);
  // A plain polygon selected shows "0" though the last one edited was a boundary.
  row = select(450, 100);
  EXPECT_EQ(grid.TextMatrix(row, 3), "0 - Polygon");
  doc().ProjectChanged = false;
  Action("ID_Nuovo");
  EXPECT_EQ(draw(), terrain::tdPolygon);
}

TEST_F(MouseTools, AColourEditedOnTheSelectedLinesPageColoursTheLine) {
  auto line = AddLine({{100, 100}, {300, 100}});
  Click(200, 100);
  ASSERT_EQ(doc().Panel().ActiveGroup(), "lin");
  workspace::cProp& colour = doc().Panel().Prop("linColor");
  colour.Value = base::Variant(std::int32_t{0x0000FF});
  doc().ApplySetting(&colour);
  EXPECT_EQ(line->Color, 0x0000FF);
}

}  // namespace
}  // namespace mdv::drawing_window

namespace mdv::drawing_window {
namespace {

TEST_F(MouseTools, ALineWhoseVertexWasDraggedFarIsSelectedByARectangleThere) {
  auto line = AddLine({{100, 100}, {200, 100}});
  Drag(200, 100, 500, 400);
  int esc = 27;
  g().P.KeyPress(esc);
  // Only the dragged part crosses this rectangle, beyond the line's old extents.
  Drag(420, 300, 480, 350);
  EXPECT_TRUE(line->Selected);
}

}  // namespace
}  // namespace mdv::drawing_window
