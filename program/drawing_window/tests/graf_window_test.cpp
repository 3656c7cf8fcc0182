// The drawing window's model: load, first activation, layout and splitter, close, the
// command table and its actions, navigation and the status events.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/tests/scratch_dir.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/exchange/dxf_pooled.h"
#include "mdv_test_paths.h"
#include "platform/command_bars.h"
#include "platform/forms.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/drawing_window/commands.h"
#include "program/drawing_window/export_dxf.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/geometry3d.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/progress.h"
#include "program/services/string_table.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {
namespace {

using test::ScratchDir;

// A loaded window on a scripted host with an empty settings store.
struct Env {
  ScratchDir dir;
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host{dir.path()};
  platform::ScopedHost scoped{host};
  platform::CommandBars bars;
  std::unique_ptr<GrafWindow> graf;
  std::vector<std::string> panes;
  int quits = 0;

  Env() {
    SetCommandLine("");
    graf = std::make_unique<GrafWindow>();
    graf->OnStatus = [this](std::int32_t idx, const std::string& text, bool) {
      panes.push_back(std::to_string(idx) + ":" + text);
    };
    graf->OnQuit = [this] { ++quits; };
    graf->Load();
  }
  ~Env() { program::ResetLayers(); }
  GrafWindow& g() { return *graf; }
  Document& doc() { return graf->doc(); }
  void Execute(int id) {
    platform::CommandControl control(bars, platform::CommandType::kButton, id);
    graf->Doaction_Execute(control);
  }
  bool Checked(int id) {
    platform::CommandControl control(bars, platform::CommandType::kButton, id);
    graf->Doaction_Update(control);
    return control.Checked();
  }
  // Records every call of the seam `name`.
  int* Count(const std::string& name) {
    auto n = std::make_shared<int>(0);
    counters.push_back(n);
    graf->SetSeam(name, [n] { ++*n; });
    return n.get();
  }
  std::vector<std::shared_ptr<int>> counters;
};

// The window with the program's default layers, which Insert DXF draws on.
struct LayeredEnv : Env {
  LayeredEnv() { program::LoadDefaultLayers(nullptr); }
};

// Writes `bytes` to the file `name` in the scratch folder; its path.
std::string WriteDxfFile(Env& env, const std::string& name, const std::string& bytes) {
  const std::string path = env.dir.File(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A DXF file of `entities` alone, in their section; its path.
std::string WriteEntities(Env& env, const std::string& name, const std::string& entities) {
  return WriteDxfFile(env, name, "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n");
}

// Leaves the Insert DXF filter window by Continue, with what it shows.
void AcceptFilter(platform::Form& form) {
  if (auto* ok = dynamic_cast<platform::CommandButton*>(form.FindControl("Command1"))) ok->UserClick();
}

// Insert DXF of `dxf` into the box picked from (x, y) to (x + 20, y + 10); `answer` is
// the user of the filter window, by default accepting what it proposes.
void InsertInBox(Env& env, const std::string& dxf, std::function<void(platform::Form&)> answer = AcceptFilter,
                 double x = 200, double y = 300) {
  program::ClearPoints3D();
  program::AddPoint3D(x, y, 0);
  program::AddPoint3D(x + 20, y + 10, 0);
  env.host.QueueFileDialog({true, dxf, 1});
  env.host.QueueFormScript("FImpDXF", std::move(answer));
  env.g().InsertDxfDrawing();
  program::ClearPoints3D();
}

// The extents of what a redraw draws: xmin, ymin, xmax, ymax.
std::vector<double> RedrawnExtents(Env& env) {
  drawing::Plandrix& cad = *env.doc().CAD;
  cad.ZoomCaptureExtents(true);
  env.g().Redraw();
  cad.ZoomCaptureExtents(false);
  std::vector<double> drawn(4);
  cad.GetExtents(drawn[0], drawn[1], drawn[2], drawn[3]);
  return drawn;
}

// The drawing exported to DXF, read back into `back`.
void ReadExport(Env& env, drawing::cDXFPooled& back) {
  const std::string out = env.dir.File("out.dxf");
  Export2DXF(env.doc(), out);
  back.LoadDXF(out);
}

std::shared_ptr<terrain::PointList> Line(double x1, double y1, double x2, double y2) {
  auto list = std::make_shared<terrain::PointList>();
  list->Model = terrain::tdPolyline;
  list->AddVertex(x1, y1, 0);
  list->AddVertex(x2, y2, 0);
  return list;
}

// --- The command table ---------------------------------------------------------------

TEST(CommandTable, EveryIdOnceEveryActionFoundInAnyCaseAndEverySeamNamed) {
  std::set<int> ids;
  for (const CommandRow& row : CommandTable()) {
    SCOPED_TRACE(row.Id);
    EXPECT_NE(row.Id, 0);
    EXPECT_TRUE(ids.insert(row.Id).second) << "id listed twice";
    ASSERT_NE(row.Target, nullptr);
    EXPECT_NE(std::string(row.Target), "");
    if (row.Action == nullptr) continue;
    EXPECT_EQ(std::string(row.Action).rfind("ID_", 0), 0u);
    std::string upper(row.Action), lower(row.Action);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const CommandRow* found = FindAction(upper);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(FindAction(lower), found);
  }
  // The ids of every group of the ribbon, the direct targets and the two lists.
  for (int id : {1010, 1047, 1100, 2120, 3045, 4300, 5680, 6640, 6860, 7034, 7870, 8057, 8135, 8210, 9020, 2535,
                 10463, 10980, 220, 230})
    EXPECT_TRUE(ids.count(id)) << id;
  EXPECT_EQ(ids.size(), 132u);  // 2535 (information) and 5610 (image map) are ours
  ASSERT_NE(FindAction("ID_ProperitàPunto"), nullptr);
  EXPECT_EQ(FindAction("ID_ProperitàPunto")->Id, 6860);
  EXPECT_EQ(FindAction("ID_NoSuchAction"), nullptr);
  EXPECT_EQ(FindCommand(4242), nullptr);
  EXPECT_EQ(FindCommand(0), nullptr);
  ASSERT_NE(FindAction("ID_ImageMap"), nullptr);
  EXPECT_EQ(FindAction("ID_ImageMap"), FindCommand(5610));
}

TEST(CommandTable, SeamRowsReachTheirSeamAndAnUnconnectedSeamDoesNothing) {
  Env env;
  struct Case {
    int id;
    const char* seam;
  } cases[] = {{2030, "DeleteSelection"}, {9020, "DeleteSelection"}, {5550, "Graf.Triangulate"},
               {7870, "mnu_render"},      {10967, "SetSelectedZ"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    int* n = env.Count(c.seam);
    env.Execute(c.id);
    EXPECT_EQ(*n, 1);
  }
  Env bare;
  for (const CommandRow& row : CommandTable()) {
    // 6640 binds the selection to its model, and says so when nothing is selected.
    if (row.Run != nullptr || row.Id == 1100 || row.Id == 10850 || row.Id == 6640) continue;
    bare.Execute(row.Id);  // shows nothing, raises nothing
  }
  EXPECT_TRUE(bare.host.calls("MessageBox").empty());
}

// Which action and which target each id runs. A row whose action or seam was swapped
// with another's passed every test that only checked the table against itself.
TEST(CommandTable, EachIdRunsTheActionAndTheTargetOfItsOwn) {
  const struct {
    int id;
    const char* action;  // nullptr: a direct target
  } actions[] = {
      {1010, "ID_Nuovo"}, {1020, "ID_Apri"}, {1030, "ID_Salva"}, {1040, "ID_Salvaconnome"},
      {1047, "ID_EsportaDXF"}, {1080, "ID_Anteprimadistampa"}, {1090, "ID_RecentFile"},
      {1100, "ID_Chiudi"}, {1110, "ID_Stampa"}, {1120, "ID_Stampa3D"}, {2003, "ID_Undo"},
      {2010, "ID_Copia"}, {2020, "ID_Incolla"}, {2030, "ID_Elimina"}, {2050, "ID_Taglia"},
      {2080, "ID_Prop"}, {2120, "ID_Livelli"}, {2130, "ID_Bloccalivello"}, {2510, "ID_ORTO"},
      {2520, "ID_SNAPGRID"}, {2530, "ID_Distanza"}, {2535, "ID_Informazioni"}, {2540, "ID_Ancora"},
      {3010, "ID_Ridisegna"}, {3034, "ID_ZoomIn"}, {3035, "ID_ZoomTutto"}, {3036, "ID_ZoomOut"},
      {3045, "ID_ZoomExt"}, {4300, nullptr}, {4310, "ID_Importa"}, {4320, "ID_Casuali"},
      {4330, "ID_GrigliaDati"}, {4340, "ID_Gruppi"}, {4350, "ID_AnalizeDup"}, {4360, "ID_Decima"},
      {4370, "ID_CatturaPunti"}, {5400, "ID_Mediapunti"}, {5410, "ID_Traslazioni"},
      {5420, "ID_InvertiCoordinate"}, {5430, "ID_Cambiaquote"}, {5440, "ID_BestFitPlane"},
      {5450, "ID_CheckMis"}, {5510, "ID_CovexHull"}, {5520, "ID_Concave"},
      {5530, "ID_CollegaPunti"}, {5540, "ID_Controllavincoli"}, {5550, "ID_Triangolazione"},
      {5560, "ID_CurvediLivello"}, {5570, "ID_ISOZONE"}, {5580, "ID_VectorMap"},
      {5590, "ID_DeltevectorDraw"}, {5602, "ID_VoronoiDiagram"}, {5604, "ID_Kriging"},
      {5606, "ID_Interpolazionelineare"}, {5608, "ID_Interpolazionecubica"},
      {5610, "ID_ImageMap"}, {5615, "ID_Spiana1"}, {5620, "ID_Spiana3"}, {5630, "ID_Spiana2"},
      {5640, "ID_Scavo"}, {5652, "ID_Spianaedividi"}, {5656, "ID_UnisciRilievi"},
      {5660, "ID_Sezione"}, {5670, "ID_EquiSez"}, {5680, "ID_Sezione3D"},
      {6510, "ID_MedificaLivelli"}, {6520, "ID_TrovaPunto"}, {6530, "ID_Variogram"},
      {6540, "ID_PianoH"}, {6550, "ID_Offset"}, {6560, "ID_Estrusione"}, {6570, "ID_ResizeLine"},
      {6580, "ID_ResizePoly"}, {6590, "ID_Etichette"}, {6600, "ID_GetISOLINE"},
      {6610, "ID_DelExTri"}, {6620, "ID_CaptureExtents"}, {6630, "ID_EliminaPunti2"},
      {6640, "ID_LockObj"}, {6810, "ID_RestoreSettings"}, {6820, "ID_Aggiorna3D"},
      {7840, "ID_Aggiorna3D"}, {6840, "ID_PropWin"}, {7810, "ID_PropWin"}, {6850, "ID_Ambiente"},
      {6860, "ID_ProperitàPunto"}, {6870, "ID_ProprietàLinea"}, {6880, "ID_PropPoly"},
      {6890, "ID_PropText"}, {7010, "ID_Guida"}, {7034, nullptr}, {7790, nullptr},
      {7820, "ID_Finestra3D"}, {7830, "ID_Rendering"}, {7850, "ID_Animazione"},
      {7860, "ID_Bloccarotazione"}, {7870, "ID_DXRender"}, {8005, "ID_Selezione"},
      {8055, "ID_SelXTipo"}, {8057, "ID_SelXLivello"}, {8062, "ID_Perimetro"},
      {8064, "ID_BreakLine"}, {8066, "ID_Areadiesclusione"}, {8070, "ID_Punto"},
      {8080, "ID_linea"}, {8090, "ID_Rettangolo"}, {8100, "ID_Poligono"}, {8110, "ID_Testo"},
      {8130, "ID_Etichettedinamiche"}, {8135, "ID_Pendenze"}, {8150, "ID_InserisciImmagine"},
      {8160, "ID_InsertDXF"}, {8170, "ID_Symb"}, {8180, "ID_ZoomFinestra"},
      {8190, "ID_ZoomDinamico"}, {8200, "ID_Pan"}, {8210, "ID_Strumenti_Trasfpunti"},
      {9000, "ID_ESC"}, {9010, "ID_Prop"}, {9020, "ID_Elimina"}, {10463, nullptr},
      {10850, "ID_Language"}, {10855, nullptr}, {10856, nullptr}, {10859, nullptr},
      {10862, nullptr}, {10867, nullptr}, {10870, nullptr}, {10967, nullptr}, {10980, "ID_MAPS"},
      {220, nullptr}, {230, nullptr},
  };
  EXPECT_EQ(std::size(actions), CommandTable().size());
  for (const auto& a : actions) {
    SCOPED_TRACE(a.id);
    const CommandRow* row = FindCommand(a.id);
    ASSERT_NE(row, nullptr);
    if (a.action == nullptr) {
      EXPECT_EQ(row->Action, nullptr);
    } else {
      ASSERT_NE(row->Action, nullptr);
      EXPECT_EQ(std::string(row->Action), a.action);
    }
  }

  // The named target each id reaches, by id and by its action string alike; every
  // target of the list is watched, so a row that runs another's shows.
  const struct {
    int id;
    const char* seam;
  } seams[] = {
      {1120, "Preview3D.PrintPreview"}, {2030, "DeleteSelection"}, {4310, "Graf.Importa"},
      {4320, "GenerateRandomPoints"}, {4330, "OpenDataBrowser"}, {4340, "frmGroups.Load"},
      {4350, "Graf.CheckDup"}, {4360, "Graf.DecimaPunti"}, {4370, "Graf.CatturaPunti"},
      {5400, "AverageSelectedPoints"}, {5410, "FTrasla.LoadDati"}, {5420, "MirrorCoordinate"},
      {5430, "ShiftElevations"}, {5440, "ShowBestFitPlane"}, {5450, "FCompare.LoadPT1"},
      {5510, "Graf.GetHull"}, {5520, "AddConcaveHull"}, {5530, "FVinc"},
      {5540, "Graf.VerificaVincoli"}, {5550, "Graf.Triangulate"},
      {5560, "Graf.InterpolateLevels"}, {5570, "Graf.IsoZonePaint"}, {5580, "MakeVectorMap"},
      {5590, "DeleteVectorMap"}, {5602, "BuildVoronoi"}, {5604, "Graf.KrigingSurface"},
      {5606, "InterpolateLinearGrid"}, {5608, "Graf.InterpolazioneBezier"},
      {5610, "ShowImageMap"}, {5615, "Graf.Spiana1"}, {5620, "FrmVolumi"},
      {5630, "Graf.Spiana2"}, {5640, "Graf.Scavo"}, {5652, "Graf.DTM_Dividi"},
      {5656, "Graf.DTM_Unisci"}, {5660, "Graf.DoSezione"}, {5670, "Graf.SezioneSuPath"},
      {5680, "MakeSection3D"}, {6510, "frmLayers"}, {6520, "TrovaPunto"},
      {6530, "Graf.ShowKPar"}, {6540, "MakePlaneDtm"}, {6550, "Graf.MakeOffset"},
      {6560, "Graf.ExtrudePoly"}, {6570, "ResizeSelectedLine"}, {6580, "ResizeSelectedPolygon"},
      {6590, "ShowLabelDialog"}, {6600, "Graf.ConvertiISOLINE"},
      {6610, "Graf.RemoveExternalTriangles"}, {6640, "VincolaSelezione"},
      {7830, "Preview3D.RenderMode"}, {7860, "Preview3D.LockRotation"}, {7870, "mnu_render"}, {8057, "Graf.SelAllLayer"},
      {8070, "InputPoint(New)"}, {8170, "ChooseSymb"}, {8210, "PolylineToPoints"},
      {9020, "DeleteSelection"}, {10463, "Graf.Etichette_Cambia_dimensione"},
      {10855, "frmGroups"}, {10856, "Graf.EsportaAltrisoftwarequorvex"},
      {10859, "Graf.ElaboraBacino"}, {10867, "RemoveSection"}, {10870, "RemoveAllSections"},
      {10967, "SetSelectedZ"},
  };
  Env env;
  std::map<std::string, int*> counts;
  for (const auto& c : seams) {
    if (!counts.count(c.seam)) counts[c.seam] = env.Count(c.seam);
  }
  auto check = [&](const char* expected) {
    for (auto& [name, n] : counts) {
      EXPECT_EQ(*n, name == expected ? 1 : 0) << name;
      *n = 0;
    }
  };
  for (const auto& c : seams) {
    SCOPED_TRACE(c.id);
    env.Execute(c.id);
    check(c.seam);
    const CommandRow* row = FindCommand(c.id);
    if (row->Action == nullptr || FindAction(row->Action) != row) continue;
    env.g().DoAction(row->Action);
    check(c.seam);
  }
}

// After Restore settings the line under the grid stayed empty for every row: the new
// grid engine had lost the window's description callback.
TEST(CommandTable, RestoreSettingsKeepsTheDescriptionLineOfTheGrid) {
  struct NumberedTexts {  // every text shows its number, none is empty
    NumberedTexts() { program::LanguageDebug = true; }
    ~NumberedTexts() { program::LanguageDebug = false; }
  } numbered;
  Env env;
  auto described = [&env](const char* key) {
    platform::FlexGrid& grid = env.g().Flex1;
    env.g().Label1.Caption("");
    for (int r = grid.FixedRows(); r < grid.Rows(); ++r) {
      if (!grid.HasRowData(r) || env.doc().Panel().key(grid.RowData(r)) != key) continue;
      bool cancel = false;
      grid.BeforeEdit(r, 3, cancel);
      return env.g().Label1.Caption();
    }
    return std::string("no row");
  };
  EXPECT_EQ(described("BackColor"), "10436-");
  env.Execute(6810);
  EXPECT_EQ(described("BackColor"), "10436-");
  EXPECT_EQ(described("ShowRuler"), "10440-");
}

TEST(CommandTable, UnknownIdsAndActionsDoNothing) {
  Env env;
  const auto before = env.host.calls().size();
  env.Execute(4242);
  env.g().DoAction("ID_Nothing");
  env.g().DoAction("");
  EXPECT_EQ(env.host.calls().size(), before);
  EXPECT_EQ(env.g().Shape, 0);
}

TEST(CommandTable, ProjectCommandsRunOnTheDocumentAndTheSettingsShowInTheGrid) {
  Env env;
  EXPECT_GT(env.g().SettingsGrid()->Rows(), 60);
  Document& doc = env.doc();
  doc.DrawingObjects.emplace_back(std::make_shared<workspace::cObj>());
  env.Execute(10862);
  EXPECT_TRUE(doc.DrawingObjects.empty());

  const std::string path = env.dir.File("p.mdv");
  env.host.QueueFileDialog({true, path, 1});
  env.Execute(1040);
  EXPECT_EQ(doc.ProjectFileName, path);
  EXPECT_EQ(env.g().Caption(), "Mendrova " + path);
  env.host.QueueMessageBox(platform::kMbResNo);  // changed since: do not save
  env.g().DoAction("ID_Nuovo");
  EXPECT_EQ(doc.ProjectFileName, "");
  EXPECT_EQ(env.g().Caption(), "Mendrova ");
}

// --- Tools ---------------------------------------------------------------------------------

TEST(Tools, EachToolSetsShapePageUseFlagAndCursorAndTheButtonShowsIt) {
  Env env;
  struct Case {
    int id;
    int shape;
    const char* page;
    const char* use_key;
    double use;
    int cursor;
  } cases[] = {
      {8080, 12, "lin", "linuse", 0, 10}, {8064, 2, "lin", "linuse", 1, 10},
      {8100, 14, "pol", nullptr, 0, 5},   {8090, 15, "pol", nullptr, 0, 8},
      {8062, 1, "pol", "poluse", 1, 5},   {8066, 3, "pol", "poluse", 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    env.Execute(c.id);
    EXPECT_EQ(env.g().Shape, c.shape);
    EXPECT_EQ(env.g().MousePointer, c.cursor);
    EXPECT_EQ(env.doc().Panel().ActiveGroup(), c.page);
    EXPECT_TRUE(env.doc().Panel().DontSave);
    // The use flag shows in its listed row; the setting itself keeps its value.
    workspace::PropHandler& panel = env.doc().Panel();
    for (std::int32_t i = 1; c.use_key != nullptr && i <= panel.nProps(); ++i) {
      if (panel.key(i) == c.use_key) {
        EXPECT_EQ(panel.Row(i).display.ToDouble(), c.use);
      }
    }
    EXPECT_TRUE(env.Checked(c.id));
    EXPECT_FALSE(env.Checked(8005));
  }
  struct Plain {
    int id, shape, cursor;
  } plain[] = {{8110, 20, 11}, {8130, 24, 10}, {8160, 30, 10}, {8180, 16, 12},
               {8190, 10, 4},  {8200, 28, 9},  {2530, 26, 10}, {2535, 22, 10}};
  for (const Plain& c : plain) {
    SCOPED_TRACE(c.id);
    env.Execute(c.id);
    EXPECT_EQ(env.g().Shape, c.shape);
    EXPECT_EQ(env.g().MousePointer, c.cursor);
  }
  // The select tool, by its action string in any case.
  for (const char* action : {"ID_SELEZIONE", "id_selezione"}) {
    env.Execute(8080);
    env.g().DoAction(action);
    EXPECT_EQ(env.g().Shape, 0);
    EXPECT_EQ(env.g().MousePointer, 2);
    EXPECT_EQ(env.doc().Panel().ActiveGroup(), "app");
    EXPECT_TRUE(env.Checked(8005));
  }
}

TEST(Tools, DrawingAidsToggleAndShow) {
  Env env;
  for (int id : {2510, 2520, 2540}) {
    EXPECT_FALSE(env.Checked(id));
    env.Execute(id);
    EXPECT_TRUE(env.Checked(id));
    env.Execute(id);
    EXPECT_FALSE(env.Checked(id));
  }
}

// --- Actions -------------------------------------------------------------------------------

TEST(Actions, TwoPastesAfterOneCopyStepTwelveUnitsEachForLinesAndTexts) {
  Env env;
  Document& d = env.doc();
  d.DrawingObjects.push_back(Line(0, 0, 10, 5));
  auto text = std::make_shared<workspace::cObj>();
  text->ClassType = "txt";
  text->XPos = 100;
  text->YPos = 50;
  d.DrawingObjects.push_back(text);

  env.Execute(2020);  // an empty clipboard: nothing
  EXPECT_EQ(d.DrawingObjects.size(), 2u);

  env.g().CurrentSelection = {"lin", "", 1, 0};
  env.Execute(2010);
  EXPECT_EQ(d.DrawingObjects.size(), 2u);
  env.Execute(2020);
  env.Execute(2020);
  ASSERT_EQ(d.DrawingObjects.size(), 4u);
  for (std::size_t i : {2u, 3u}) {
    const auto& list = std::get<workspace::PointListPtr>(d.DrawingObjects[i]);
    double x, y, z, t;
    list->GetPoint(1, x, y, z, t);
    EXPECT_EQ(x, 12.0 * static_cast<double>(i));
    EXPECT_EQ(y, 12.0 * static_cast<double>(i));
  }
  // A text is found by its item index; the copied one does not move.
  env.g().CurrentSelection = {"txt", "", 0, 2};
  env.Execute(2010);
  env.Execute(2020);
  env.Execute(2020);
  ASSERT_EQ(d.DrawingObjects.size(), 6u);
  const auto& pasted = std::get<std::shared_ptr<workspace::cObj>>(d.DrawingObjects[5]);
  EXPECT_EQ(pasted->XPos, 136);
  EXPECT_EQ(pasted->YPos, 86);
  EXPECT_EQ(text->XPos, 100);
  EXPECT_NE(pasted.get(), std::get<std::shared_ptr<workspace::cObj>>(d.DrawingObjects[4]).get());
}

TEST(Actions, CloseAsksToSaveFirstAndCancelKeepsTheProgram) {
  Env env;
  env.doc().ProjectChanged = true;
  env.host.QueueMessageBox(platform::kMbResCancel);
  env.Execute(1100);
  EXPECT_EQ(env.quits, 0);
  EXPECT_EQ(env.host.calls("MessageBox").size(), 1u);
  env.host.QueueMessageBox(platform::kMbResNo);
  env.g().DoAction("ID_Chiudi");
  EXPECT_EQ(env.quits, 1);
  // Nothing changed: no question.
  env.Execute(1100);
  EXPECT_EQ(env.quits, 2);
  EXPECT_EQ(env.host.calls("MessageBox").size(), 2u);
}

TEST(Actions, ASecondCommandWhileOneRunsIsRefused) {
  Env env;
  int inner = 0;
  // A command that pumps messages: a click and an action string arrive meanwhile.
  env.g().SetSeam("Graf.Triangulate", [&] {
    env.Execute(8080);
    env.g().DoAction("ID_linea");
    ++inner;
  });
  env.Execute(5550);
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(env.g().Shape, 0);
  // The close box too keeps the window while a command runs.
  env.g().SetSeam("Graf.Triangulate", [&] { EXPECT_FALSE(env.g().Unload()); });
  env.Execute(5550);
  EXPECT_TRUE(env.g().Loaded());
  env.Execute(8080);
  EXPECT_EQ(env.g().Shape, 12);
}

// A named model becomes the active one and the list shows it: the list and the
// commands never part ways.
TEST(Actions, NewModelWithAnEmptyAnswerAddsNothingAndANameBecomesTheActiveModel) {
  Env env;
  Document& d = env.doc();
  const workspace::MeshPtr active = d.ActiveMesh;
  env.host.QueueInputBox("");
  env.Execute(4300);
  EXPECT_EQ(d.MeshCollection.size(), 1u);
  env.host.QueueInputBox("Rilievo B");
  env.Execute(4300);
  ASSERT_EQ(d.MeshCollection.size(), 2u);
  EXPECT_EQ(d.MeshCollection[1]->Name, "Rilievo B");
  EXPECT_NE(d.ActiveMesh, active);
  EXPECT_EQ(d.ActiveMesh, d.MeshCollection[1]);
  EXPECT_EQ(d.DtmCombo.items.size(), 2u);
  EXPECT_EQ(d.DtmCombo.ListIndex, 1);
}

TEST(Actions, CaptureExtentsOfAnEmptyModelChangesNothingAndOfPointsTakesTheirBox) {
  Env env;
  Document& d = env.doc();
  const workspace::DrawingExtentsRecord before = d.DrawingExtents;
  env.Execute(6620);
  EXPECT_EQ(d.DrawingExtents.xMin, before.xMin);
  EXPECT_EQ(d.DrawingExtents.zMax, before.zMax);
  d.ActiveMesh->pt->AddVertex(10, 20, 3);
  d.ActiveMesh->pt->AddVertex(40, 60, 9);
  env.Execute(6620);
  EXPECT_EQ(d.DrawingExtents.xMin, 10);
  EXPECT_EQ(d.DrawingExtents.yMax, 60);
  EXPECT_EQ(d.DrawingExtents.zMax, 9);
  EXPECT_EQ(d.Panel().Value("xMax").ToDouble(), 40);
}

TEST(Actions, LayerVisibilityAndLockStoreTheNewState) {
  LayeredEnv env;
  ASSERT_FALSE(program::LayerTable.empty());
  const std::string key = program::LayerTable[0].Key;
  program::CurrentLayerIndex = 1;
  env.Execute(2120);
  EXPECT_FALSE(program::LayerTable[0].Visible);
  EXPECT_EQ(env.store.Get("Quorvex Mendrova", "StatoLayers", key, ""), "False");
  platform::CommandControl lock(env.bars, platform::CommandType::kButton, 2130);
  env.g().Doaction_Execute(lock);
  EXPECT_TRUE(lock.Checked());
  EXPECT_TRUE(program::LayerTable[0].Locked);
  EXPECT_EQ(env.store.Get("Quorvex Mendrova", "LockLayers", key, ""), "True");
}

TEST(Actions, ThePanelAndThePreviewSwitchAndTheLayoutFollows) {
  Env env;
  env.g().Resize(1000 * 15, 700 * 15);
  env.g().PInfo.Visible(true);
  env.g().doc().Panel().Value("Win3D", base::Variant(true));
  env.g().Layout();
  const float with_panel = GrafWindow::Pixels(env.g().P).Width;
  env.Execute(6840);
  EXPECT_FALSE(env.g().PInfo.Visible());
  env.Execute(7820);  // preview off too: the drawing takes the whole width
  EXPECT_FALSE(env.g().P3D.Visible());
  EXPECT_EQ(GrafWindow::Pixels(env.g().P).Width, 990);
  EXPECT_GT(GrafWindow::Pixels(env.g().P).Width, with_panel);
  EXPECT_FALSE(env.doc().Panel().Value("Win3D").ToBool());
}

TEST(Actions, InsertDxfDrawingPlacesTheFileInThePickedBoxOnTheLayerBmp) {
  LayeredEnv env;
  program::ClearPoints3D();
  const std::string dxf = env.dir.File("insert.dxf");
  {
    std::FILE* f = std::fopen(dxf.c_str(), "wb");
    const char* text =
        "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n8\r\n0\r\n10\r\n0\r\n20\r\n0\r\n30\r\n0\r\n"
        "11\r\n10\r\n21\r\n5\r\n31\r\n0\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n";
    std::fputs(text, f);
    std::fclose(f);
  }
  // Cancelled file dialog: nothing.
  program::AddPoint3D(10, 20, 0);
  program::AddPoint3D(30, 60, 0);
  env.host.QueueFileDialog({false, "", 1});
  env.g().InsertDxfDrawing();
  EXPECT_TRUE(env.doc().DrawingObjects.empty());
  // Confirmed by the filter window.
  env.host.QueueFileDialog({true, dxf, 1});
  env.host.QueueFormScript("FImpDXF", [](platform::Form& form) {
    if (auto* ok = dynamic_cast<platform::CommandButton*>(form.FindControl("Command1"))) ok->UserClick();
  });
  env.g().InsertDxfDrawing();
  program::ClearPoints3D();
  ASSERT_EQ(env.doc().DrawingObjects.size(), 1u);
  const auto& obj = std::get<std::shared_ptr<workspace::cObj>>(env.doc().DrawingObjects[0]);
  EXPECT_EQ(obj->ClassType, "dxf");
  EXPECT_EQ(obj->Bitmap, dxf);
  EXPECT_GT(obj->ScaX, 0);
  EXPECT_EQ(obj->FontSize, 0);
  EXPECT_EQ(obj->Layer, program::CurrentLayer.Caption);
}

// Inserted with the window's defaults the drawing fills the picked box, also a box picked
// from the origin (it went to the drawing's own corner at the box's scale); with scale 1
// typed at 0 / 0 it stands at its own coordinates. Either way it is drawn on every
// redraw, zoomed to sanely and exported, also from a file whose header says "no extents
// yet" (1E+20).
TEST(Actions, AnInsertedDxfDrawingIsDrawnWhereItBelongsAndExported) {
  const struct {
    const char* name;
    double x0, y0;    // the drawing's lower corner; it is 100 x 50
    bool unset_header;
    bool own_place;   // scale 1 / 1 at 0 / 0
    double bx, by;    // the picked box's corner; it is 20 x 10
  } cases[] = {
      {"near the origin, defaults", 0, 0, false, false, 200, 300},
      {"national grid, defaults", 500000, 4000000, true, false, 200, 300},
      {"national grid, scale 1 at 0 / 0", 500000, 4000000, true, true, 200, 300},
      {"national grid, a box from the origin", 500000, 4000000, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayeredEnv env;
    const std::string dxf = env.dir.File("insert.dxf");
    {
      std::ofstream out(dxf, std::ios::binary);
      if (c.unset_header) {
        out << "0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$EXTMIN\r\n10\r\n1E+20\r\n20\r\n1E+20\r\n"
               "9\r\n$EXTMAX\r\n10\r\n-1E+20\r\n20\r\n-1E+20\r\n0\r\nENDSEC\r\n";
      }
      out << "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
      for (const auto& [a, b] : {std::pair{0.0, 0.0}, std::pair{100.0, 50.0}}) {
        out << "0\r\nLINE\r\n8\r\nroads\r\n10\r\n" << c.x0 + a << "\r\n20\r\n" << c.y0 + b
            << "\r\n11\r\n" << c.x0 + 100 - a << "\r\n21\r\n" << c.y0 + b << "\r\n";
      }
      out << "0\r\nENDSEC\r\n0\r\nEOF\r\n";
    }
    const bool own = c.own_place;
    InsertInBox(
        env, dxf,
        [own](platform::Form& form) {
          for (int i = 0; own && i < 4; ++i) {
            auto* box = dynamic_cast<platform::TextBox*>(form.FindControl("Text1", i));
            ASSERT_NE(box, nullptr);
            box->UserEdit(i < 2 ? "0" : "1", 0, 0);
          }
          AcceptFilter(form);
        },
        c.bx, c.by);
    ASSERT_EQ(env.doc().DrawingObjects.size(), 1u);
    const std::vector<double> box = c.own_place ? std::vector<double>{c.x0, c.y0, c.x0 + 100, c.y0 + 50}
                                                : std::vector<double>{c.bx, c.by, c.bx + 20, c.by + 10};
    for (int redraw = 0; redraw < 2; ++redraw) {
      const std::vector<double> drawn = RedrawnExtents(env);
      for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(drawn[i], box[i], 1e-6) << redraw << " " << i;
    }
    drawing::cDXFPooled back;
    ReadExport(env, back);
    const auto& obj = std::get<std::shared_ptr<workspace::cObj>>(env.doc().DrawingObjects[0]);
    int lines = 0;
    for (int i = 1; i <= back.DXFCount; ++i) {
      // The insert goes out on its object's layer; the scales have lines of their own.
      if (back.Record(i).Kind != drawing::kDxfLine || back.Record(i).Layer != DxfLayerName(obj->Layer)) {
        continue;
      }
      ++lines;
      for (const drawing::DxfVertex& v : back.Vertices(i)) {
        EXPECT_NEAR(v.x, v.x < (box[0] + box[2]) / 2 ? box[0] : box[2], 1e-6);
        EXPECT_NEAR(v.y, v.y < (box[1] + box[3]) / 2 ? box[1] : box[3], 1e-6);
      }
    }
    EXPECT_EQ(lines, 2);
  }
}

// Insert DXF draws lines, polylines and texts: what else a file holds is named once per
// insert, in the program's language (a file of points alone came in as nothing, without
// a word, and a polyface TIN was drawn as one zig-zag line). A closed 3D polyline is
// drawn closed (it lost its closing side).
TEST(Actions, InsertDxfNamesWhatItDoesNotDraw) {
  const std::string points = "0\nPOINT\n10\n500010\n20\n4000010\n30\n301\n"
                             "0\nPOINT\n10\n500020\n20\n4000020\n30\n302\n";
  std::string pond = "0\nPOLYLINE\n66\n1\n10\n0\n20\n0\n30\n0\n70\n9\n";
  for (const auto& [x, y] : {std::pair{0, 0}, {100, 0}, {100, 50}, {0, 50}}) {
    pond += "0\nVERTEX\n10\n" + std::to_string(500000 + x) + "\n20\n" + std::to_string(4000000 + y) +
            "\n30\n300\n70\n32\n";
  }
  pond += "0\nSEQEND\n";
  const std::string tin =
      "0\nPOLYLINE\n66\n1\n10\n0\n20\n0\n30\n0\n70\n64\n71\n3\n72\n1\n"
      "0\nVERTEX\n10\n500010\n20\n4000010\n30\n301\n70\n192\n"
      "0\nVERTEX\n10\n500090\n20\n4000010\n30\n302\n70\n192\n"
      "0\nVERTEX\n10\n500050\n20\n4000040\n30\n303\n70\n192\n"
      "0\nVERTEX\n10\n0\n20\n0\n30\n0\n70\n128\n71\n1\n72\n2\n73\n3\n0\nSEQEND\n";
  const std::string text = "0\nTEXT\n10\n500050\n20\n4000025\n40\n2\n1\nPond\n";
  const std::string faces = "0\n3DFACE\n10\n500000\n20\n4000000\n11\n500010\n21\n4000000\n"
                            "12\n500010\n22\n4000010\n13\n500000\n23\n4000010\n";
  // A 500 m parcel, one of its 10 m sides bulged 1E+4 (a circle of 25 km).
  const std::string parcel = "0\nLWPOLYLINE\n70\n1\n10\n500000\n20\n4000000\n10\n500010\n20\n4000000\n42\n1E+4\n"
                             "10\n500500\n20\n4000000\n10\n500500\n20\n4000500\n10\n500000\n20\n4000500\n";
  // Three circles of 100 km, each two half turns: 47,000 points at 2 mm, past a bound of
  // 10,000.
  std::string circles;
  for (int i = 0; i < 3; ++i) {
    circles += "0\nLWPOLYLINE\n70\n1\n10\n" + std::to_string(i) + "\n20\n0\n42\n1\n10\n" + std::to_string(i) +
               "\n20\n200000\n42\n1\n";
  }
  // Turned beyond what the canvas's fonts take.
  const std::string refused = "0\nTEXT\n10\n500060\n20\n4000025\n40\n2\n50\n4000\n1\nSpin\n";
  const struct {
    const char* name;
    const char* language;
    std::string entities;
    std::string message;  // "" for none
  } cases[] = {
      {"points only", "EN", points,
       "Not drawn (Insert DXF draws lines, polylines and texts): 2 POINT."},
      {"points only, in Italian", "IT", points,
       "Non disegnati (Inserisci DXF disegna linee, polilinee e testi): 2 POINT."},
      {"a closed 3D pond and its text", "EN", pond + text, ""},
      {"a polyface TIN in the pond", "EN", pond + tin + points,
       "Not drawn (Insert DXF draws lines, polylines and texts): 1 POLYLINE polyface mesh, 2 POINT."},
      {"two faces beside the pond", "EN", pond + faces + faces,
       "Not drawn (Insert DXF draws lines, polylines and texts): 2 3DFACE."},
      {"a text the canvas refuses, nothing else left out", "EN", pond + text + refused,
       "Could not be drawn: 1 entities (Overflow)."},
      {"an arc far beyond its parcel", "EN", parcel,
       "Arcs no drawing can mean (a bulge that is no number, or an arc reaching far beyond the drawing), taken as "
       "straight sides: 1."},
      {"circles past the bound", "EN", circles,
       "The arcs of this file would make more than 10000 vertices: 6 arcs came in with fewer sides, more than 2 mm "
       "off their curve."},
  };
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(program::LoadLanguageFile(c.language, 3, "Mendrova"));
    LayeredEnv env;
    env.doc().CAD->DXFArcPointLimit = 10000;
    const std::string dxf = WriteEntities(env, "site.dxf", c.entities);
    InsertInBox(env, dxf);
    const auto boxes = env.host.calls("MessageBox");
    if (c.message.empty()) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].args.at(0), c.message);
      EXPECT_EQ(boxes[0].args.at(2), program::GetLangString(8160));
    }
    // Once per insert: redraws say nothing more.
    env.g().Redraw();
    EXPECT_EQ(env.host.calls("MessageBox").size(), boxes.size());
    if (c.entities.find("70\n9\n") == std::string::npos) continue;
    // The pond goes out closed: the flag, its four corners once.
    drawing::cDXFPooled back;
    ReadExport(env, back);
    const auto& obj = std::get<std::shared_ptr<workspace::cObj>>(env.doc().DrawingObjects[0]);
    int rings = 0;
    for (int i = 1; i <= back.DXFCount; ++i) {
      if (back.Record(i).Kind != drawing::kDxfPolyline || back.Record(i).Layer != DxfLayerName(obj->Layer)) continue;
      const auto v = back.Vertices(i);
      ASSERT_EQ(v.size(), 4u);
      EXPECT_TRUE(v.front().x != v.back().x || v.front().y != v.back().y);
      EXPECT_NE(back.Record(i).Flag & 1, 0);
      ++rings;
    }
    EXPECT_EQ(rings, 1);
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
}

// A polyline whose bulge makes no arc (1E+300: its points are no numbers) stood first in
// the file: the canvas refused it, the redraw swallowed the refusal and nothing of the
// drawing was drawn. The rest of the drawing now fills the box, on every redraw, and the
// user hears of the refusal at most once.
TEST(Actions, AnAbsurdBulgeLeavesTheRestOfTheInsertDrawn) {
  LayeredEnv env;
  const std::string dxf =
      WriteEntities(env, "site.dxf",
                    "0\nLWPOLYLINE\n90\n2\n10\n500010\n20\n4000010\n42\n1E+300\n10\n500020\n20\n4000010\n"
                    "0\nLINE\n10\n500000\n20\n4000000\n11\n500100\n21\n4000050\n");
  InsertInBox(env, dxf);
  const auto boxes = env.host.calls("MessageBox");
  EXPECT_LE(boxes.size(), 1u);
  for (int redraw = 0; redraw < 2; ++redraw) {
    const std::vector<double> drawn = RedrawnExtents(env);
    const std::vector<double> box = {200, 300, 220, 310};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(drawn[i], box[i], 1e-6) << redraw << " " << i;
  }
  EXPECT_EQ(env.host.calls("MessageBox").size(), boxes.size());
}

// The filter window speaks the program's language: its words come from the string
// tables (they were Italian in the English program).
TEST(Actions, TheInsertDxfWindowSpeaksTheProgramsLanguage) {
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  for (const auto& [language, words] :
       {std::pair{"EN", std::vector<std::string>{"Insertion point", "Scale", "Coordinate filter", "Layers to leave out",
                                                  "Rotation angle", "&Cancel", "&Continue", "Select all"}},
        {"IT", std::vector<std::string>{"Pos. Inserim.", "Scala", "Filtro coordinate", "Esclusione Livelli",
                                         "Angolo di rotazione", "&Annulla", "&Continua", "Seleziona tutti"}}}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(program::LoadLanguageFile(language, 3, "Mendrova"));
    LayeredEnv env;
    const std::string dxf = WriteEntities(env, "line.dxf", "0\nLINE\n10\n0\n20\n0\n11\n10\n21\n5\n");
    std::vector<std::string> shown;
    InsertInBox(env, dxf, [&shown](platform::Form& form) {
      for (const char* name : {"Label1:0", "Label1:3", "FiltroC", "Label1:6", "Label1:15", "Command2", "Command1",
                               "Command3"}) {
        const std::string n = name;
        const std::size_t colon = n.find(':');
        const platform::Control* c = colon == std::string::npos
                                         ? form.FindControl(n)
                                         : form.FindControl(n.substr(0, colon), std::stoi(n.substr(colon + 1)));
        shown.push_back(c != nullptr ? c->Caption() : "?");
      }
      if (auto* cancel = dynamic_cast<platform::CommandButton*>(form.FindControl("Command2"))) cancel->UserClick();
    });
    EXPECT_EQ(shown, words);
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
}

// A CAD program's site (240 x 180 at national-grid coordinates) with a stale header box
// that still holds it, the polyline header points (0, 0) of R12 writers and a sheet in
// paper space, inserted with the window's defaults into a box of another shape: it
// fits the box at one scale from its corner, on every redraw, and the export holds no
// coordinate outside the box. The header box placed it 10 m beside its place; counting
// the header points shrank it to a dot; the sheet went out at its paper-space scale;
// each axis was filled alone. A scale box cleared is the same fit.
TEST(Actions, AnInsertedSiteFitsThePickedBoxByItsOwnGeometry) {
  for (const bool cleared : {false, true}) {
    SCOPED_TRACE(cleared ? "a scale cleared" : "defaults");
    LayeredEnv env;
    const std::string dxf = env.dir.File("site.dxf");
    {
      std::ofstream out(dxf, std::ios::binary);
      out << "0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n10\n1499990\n20\n4999995\n"
             "9\n$EXTMAX\n10\n1500250\n20\n5000185\n9\n$PLIMMIN\n10\n0\n20\n0\n"
             "9\n$PLIMMAX\n10\n420\n20\n297\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
             "0\nPOLYLINE\n8\nsite\n66\n1\n10\n0\n20\n0\n30\n0\n70\n1\n";
      for (const auto& [x, y] : {std::pair{0, 0}, {240, 0}, {240, 180}, {0, 180}}) {
        out << "0\nVERTEX\n8\nsite\n10\n" << 1500000 + x << "\n20\n" << 5000000 + y
            << "\n30\n0\n";
      }
      out << "0\nSEQEND\n0\nLINE\n8\nsheet\n67\n1\n10\n0\n20\n0\n11\n420\n21\n297\n"
             "0\nENDSEC\n0\nEOF\n";
    }
    InsertInBox(env, dxf, [cleared](platform::Form& form) {
      auto* scale_y = dynamic_cast<platform::TextBox*>(form.FindControl("Text1", 3));
      ASSERT_NE(scale_y, nullptr);
      if (cleared) scale_y->UserEdit("", 0, 0);
      AcceptFilter(form);
    });
    ASSERT_EQ(env.doc().DrawingObjects.size(), 1u);
    const auto& obj = std::get<std::shared_ptr<workspace::cObj>>(env.doc().DrawingObjects[0]);
    // The window shows its scale with the digits it needs: 10 / 180 as 0.0555556.
    EXPECT_EQ(obj->ScaX, obj->ScaY);
    EXPECT_NEAR(obj->ScaY, 10.0 / 180, 1e-4);
    const double s = obj->ScaX;
    const std::vector<double> box = {200, 300, 200 + 240 * s, 300 + 180 * s};
    for (int redraw = 0; redraw < 2; ++redraw) {
      const std::vector<double> drawn = RedrawnExtents(env);
      for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(drawn[i], box[i], 1e-6) << redraw << " " << i;
    }
    drawing::cDXFPooled back;
    ReadExport(env, back);
    int outlines = 0;
    for (int i = 1; i <= back.DXFCount; ++i) {
      if (back.Record(i).Layer != DxfLayerName(obj->Layer)) continue;
      ++outlines;
      for (const drawing::DxfVertex& v : back.Vertices(i)) {
        EXPECT_TRUE(v.x >= box[0] - 1e-6 && v.x <= box[2] + 1e-6 && v.y >= box[1] - 1e-6 &&
                    v.y <= box[3] + 1e-6)
            << v.x << " " << v.y;
      }
    }
    EXPECT_EQ(outlines, 1);
  }
}

// The filter window's layers and angle act: a layer selected there is left out, and the
// drawing turns by the angle about its middle, on every redraw, in the export and after
// the project is saved and opened again. Both were read and never used.
TEST(Actions, InsertDxfLeavesOutTheChosenLayersAndTurnsByTheAngle) {
  const struct {
    const char* name;
    int entry;  // the layer list's entry selected ("", "0", "roads", "Trees"), -1 none
    const char* angle;
    std::vector<double> box;  // what is drawn
    int exported;             // entities the export holds on the insert's layer
  } cases[] = {
      {"as proposed", -1, "0", {200, 300, 220, 310}, 2},
      {"the trees left out", 3, "0", {200, 300, 220, 310}, 1},
      {"turned by 90 degrees", -1, "90", {205, 295, 215, 315}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayeredEnv env;
    const std::string dxf =
        WriteEntities(env, "park.dxf",
                      "0\nLWPOLYLINE\n8\nroads\n70\n1\n10\n0\n20\n0\n10\n100\n20\n0\n10\n100\n20\n50\n10\n0\n20\n50\n"
                      "0\nLINE\n8\nTrees\n10\n10\n20\n10\n11\n30\n21\n30\n");
    const int entry = c.entry;
    const std::string angle = c.angle;
    InsertInBox(env, dxf, [entry, angle](platform::Form& form) {
      auto* list = dynamic_cast<platform::ListBox*>(form.FindControl("List1"));
      auto* turn = dynamic_cast<platform::TextBox*>(form.FindControl("Text1", 10));
      ASSERT_TRUE(list != nullptr && turn != nullptr);
      ASSERT_EQ(list->ListCount(), 4);
      if (entry >= 0) list->Selected(entry, true);
      turn->UserEdit(angle, 0, 0);
      AcceptFilter(form);
    });
    const std::string project = env.dir.File("park.mdv");
    for (int opened = 0; opened < 2; ++opened) {
      SCOPED_TRACE(opened ? "saved and opened again" : "inserted");
      ASSERT_EQ(env.doc().DrawingObjects.size(), 1u);
      const auto& obj = std::get<std::shared_ptr<workspace::cObj>>(env.doc().DrawingObjects[0]);
      EXPECT_EQ(obj->FontSize, std::stof(c.angle));
      EXPECT_EQ(obj->DxfLayersOut, c.entry < 0 ? "" : "|Trees");
      const std::vector<double> drawn = RedrawnExtents(env);
      for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(drawn[i], c.box[i], 1e-6) << i;
      drawing::cDXFPooled back;
      ReadExport(env, back);
      int exported = 0;
      for (int i = 1; i <= back.DXFCount; ++i) exported += back.Record(i).Layer == DxfLayerName(obj->Layer);
      EXPECT_EQ(exported, c.exported);
      env.doc().SavePrj(project, false);
      env.doc().OpenPrj(project, false);
    }
  }
}

// The closing box counts the arcs it draws: a layer left out takes its chords with it
// (they were counted all the same, a number the drawing did not bear out).
TEST(Actions, InsertDxfCountsOnlyTheArcsOfTheLayersItDraws) {
  // A 500 m parcel on "Ditch", one 10 m side bulged 1E+4, beside a road line.
  const std::string site =
      "0\nLWPOLYLINE\n8\nDitch\n70\n1\n10\n500000\n20\n4000000\n42\n1E+4\n10\n500010\n20\n4000000\n"
      "10\n500500\n20\n4000000\n10\n500500\n20\n4000500\n10\n500000\n20\n4000500\n"
      "0\nLINE\n8\nroads\n10\n500000\n20\n4000000\n11\n500500\n21\n4000500\n";
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  ASSERT_TRUE(program::LoadLanguageFile("EN", 3, "Mendrova"));
  for (const bool leave_out : {false, true}) {
    SCOPED_TRACE(leave_out ? "Ditch left out" : "as proposed");
    LayeredEnv env;
    InsertInBox(env, WriteEntities(env, "site.dxf", site), [leave_out](platform::Form& form) {
      auto* list = dynamic_cast<platform::ListBox*>(form.FindControl("List1"));
      ASSERT_TRUE(list != nullptr);
      for (int i = 0; leave_out && i < list->ListCount(); ++i) {
        if (list->List(i) == "Ditch") list->Selected(i, true);
      }
      AcceptFilter(form);
    });
    const auto boxes = env.host.calls("MessageBox");
    if (leave_out) {
      EXPECT_TRUE(boxes.empty()) << env.host.CallLog();
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].args.at(0).find("taken as straight sides: 1."), std::string::npos) << boxes[0].args.at(0);
    }
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
}

// A text goes where its alignment puts it, on the plan and in the export: a centred
// label about its point, a right-aligned one ending at it, a top-left MTEXT hanging
// from it. They started at their point, or stood one height above it.
TEST(Actions, InsertedTextsStandByTheirAlignment) {
  LayeredEnv env;
  const std::string dxf =
      WriteEntities(env, "labels.dxf",
                    "0\nLWPOLYLINE\n70\n1\n10\n0\n20\n0\n10\n100\n20\n0\n10\n100\n20\n50\n10\n0\n20\n50\n"
                    "0\nTEXT\n1\nPond\n40\n4\n10\n50\n20\n25\n11\n50\n21\n25\n72\n1\n"
                    "0\nTEXT\n1\nEast\n40\n4\n10\n100\n20\n5\n11\n100\n21\n5\n72\n2\n"
                    "0\nMTEXT\n1\nNorth\n40\n4\n10\n0\n20\n50\n71\n1\n");
  // At its own place and size: 0 / 0 and scale 1 typed.
  InsertInBox(env, dxf, [](platform::Form& form) {
    for (int i = 0; i < 4; ++i) {
      if (auto* box = dynamic_cast<platform::TextBox*>(form.FindControl("Text1", i))) box->UserEdit(i < 2 ? "0" : "1", 0, 0);
    }
    AcceptFilter(form);
  });
  drawing::cDXFPooled back;
  ReadExport(env, back);
  // The export writes each text from the left end of its baseline.
  const auto& obj = std::get<std::shared_ptr<workspace::cObj>>(env.doc().DrawingObjects.at(0));
  std::map<std::string, std::pair<double, double>> starts;
  for (int i = 1; i <= back.DXFCount; ++i) {
    const drawing::DxfEntityRecord& r = back.Record(i);
    if (r.Kind == drawing::kDxfText && r.Layer == DxfLayerName(obj->Layer)) {
      starts[r.Text] = {back.Vertices(i)[0].x, back.Vertices(i)[0].y};
    }
  }
  // Arial's advances, in heights: "Pond" 0.667 + 3 x 0.556, "East" 0.667 + 0.556 + 0.5 +
  // 0.278.
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_NEAR(starts["Pond"].first, 50 - 4 * 2.335 / 2, 0.1);
  EXPECT_NEAR(starts["Pond"].second, 25, 1e-6);
  EXPECT_NEAR(starts["East"].first, 100 - 4 * 2.001, 0.1);
  EXPECT_NEAR(starts["East"].second, 5, 1e-6);
  EXPECT_NEAR(starts["North"].first, 0, 1e-6);
  EXPECT_NEAR(starts["North"].second, 46, 1e-6);
}

// A file cut short or out of step draws what came before the fault, in the picked box,
// and the closing message says where it broke: such a file drew nothing (the filter
// window was refused).
TEST(Actions, InsertDxfDrawsTheFileUpToItsFault) {
  const std::string line = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nroads\n10\n500000\n20\n4000000\n"
                           "11\n500100\n21\n4000050\n";
  const struct {
    const char* name;
    std::string bytes;
    std::string said;
  } cases[] = {
      {"cut short", line + "0\nLINE\n8\nroads\n10\n5000",
       "Only what came before a fault in the file is drawn: Input past end of file: the file ends inside an "
       "entity (line 21)."},
      {"a line break inside a text", line + "0\nTEXT\n1\nPond\nNorth\n10\n500050\n20\n4000090\n0\nENDSEC\n0\nEOF\n",
       "The file is out of step from line 21: from there its lines no longer pair a group code with its value (a "
       "line missing, or a line break inside a text). Nothing from that line on came in, nor the entity it "
       "broke.\r\nThe entity being read there, left out with it: TEXT (line 17)."},
  };
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  ASSERT_TRUE(program::LoadLanguageFile("EN", 3, "Mendrova"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayeredEnv env;
    const std::string dxf = WriteDxfFile(env, "broken.dxf", c.bytes);
    InsertInBox(env, dxf);
    ASSERT_EQ(env.doc().DrawingObjects.size(), 1u);
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].args.at(0), c.said);
    const std::vector<double> drawn = RedrawnExtents(env);
    const std::vector<double> box = {200, 300, 220, 310};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(drawn[i], box[i], 1e-6) << i;
    EXPECT_EQ(env.host.calls("MessageBox").size(), 1u);
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
}

// A code line turned into another whole number ("-20" for "20") left a polyline's
// vertex, a line's end or a text's point at N 0: the drawing stretched from there to the
// site and shrank into a corner of its box. Each is left out, the rest fills the box,
// and the closing message names it with its line, at the origin and at the national
// grid alike.
TEST(Actions, InsertDxfLeavesOutAnEntityLackingACoordinate) {
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  ASSERT_TRUE(program::LoadLanguageFile("EN", 3, "Mendrova"));
  const struct {
    const char* name;
    std::string entity;  // after the site's outline, from line 21; {e} and {n} a place on the site
  } cases[] = {
      {"LWPOLYLINE", "0\nLWPOLYLINE\n10\n{e}\n20\n{n}\n10\n{e}\n-20\n{n}\n"},
      {"LINE", "0\nLINE\n10\n{e}\n20\n{n}\n11\n{e}\n-21\n{n}\n"},
      {"TEXT", "0\nTEXT\n1\nPond\n40\n2\n10\n{e}\n-20\n{n}\n"},
  };
  for (const double e0 : {0.0, 1512000.0}) {
    const double n0 = e0 == 0 ? 0 : 5034000;
    auto at = [](double v) { return std::to_string(static_cast<std::int64_t>(v)); };
    // The site's outline, 100 m by 50 m, 1 km from the origin.
    const std::string outline = "0\nLWPOLYLINE\n70\n1\n10\n" + at(e0 + 1000) + "\n20\n" + at(n0 + 1000) + "\n10\n" +
                                at(e0 + 1100) + "\n20\n" + at(n0 + 1000) + "\n10\n" + at(e0 + 1100) + "\n20\n" +
                                at(n0 + 1050) + "\n";
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " at " << e0);
      std::string entity = c.entity;
      for (std::size_t p; (p = entity.find("{e}")) != std::string::npos;) entity.replace(p, 3, at(e0 + 1050));
      for (std::size_t p; (p = entity.find("{n}")) != std::string::npos;) entity.replace(p, 3, at(n0 + 1020));
      LayeredEnv env;
      InsertInBox(env, WriteEntities(env, "site.dxf", outline + entity), AcceptFilter, e0 + 200, n0 + 300);
      ASSERT_EQ(env.doc().DrawingObjects.size(), 1u);
      const auto boxes = env.host.calls("MessageBox");
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].args.at(0),
                std::string("Entities left out for lacking a coordinate (X or Y): ") + c.name + " (line 21).");
      const std::vector<double> drawn = RedrawnExtents(env);
      const std::vector<double> box = {200, 300, 220, 310};
      for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(drawn[i] - (i % 2 == 0 ? e0 : n0), box[i], 1e-6) << i;
    }
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
}

// A file of spot heights out of step before anything drawable: a value line missing gave
// a bare "Type mismatch: group code "POINT" before line N" and inserted nothing, a name
// without a letter in the same place inserted an empty object at a scale of 1.8e-5, and a
// letter O in a code (" 2O") was read as code 2 and a bare "Could not be drawn" followed.
// Each is refused in the words every DXF route gives a file out of step, naming the
// entity left out with it; no object, no undo step, nothing to save.
TEST(Actions, InsertDxfRefusesAFileOutOfStepBeforeAnythingDrawableInOneWording) {
  using program::GetLangString;
  std::string spots = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < 3; ++i) {
    spots += "0\nPOINT\n8\nSPOT\n10\n" + std::to_string(500000 + i) + "\n20\n4000000\n30\n30" + std::to_string(i) + "\n";
  }
  // The fourth spot (lines 35 to 44) and a road after it.
  const std::string fourth = "0\nPOINT\n8\nSPOT\n10\n500009\n20\n4000009\n30\n309\n";
  const std::string road = "0\nLINE\n8\nroads\n10\n500000\n20\n4000000\n11\n500100\n21\n4000050\n0\nENDSEC\n0\nEOF\n";
  const struct {
    const char* name;
    std::string bytes;
    std::int64_t line;         // out of step from there
    std::int64_t entity_line;  // the spot left out with it
  } cases[] = {
      // "309" is the Y's value, "0" a code of 0 and "POINT" a code line.
      {"a value line missing", spots + "0\nPOINT\n8\nSPOT\n10\n500009\n20\n30\n309\n" + road, 45, 35},
      // The complete third spot goes with it: the name may be a value read as a name.
      {"a name without a letter", spots + "0\n12345\n8\nSPOT\n10\n500009\n20\n4000009\n30\n309\n" + road, 35, 25},
      {"a letter O for a digit", spots + "0\nPOINT\n8\nSPOT\n10\n500009\n 2O\n4000009\n30\n309\n" + road, 41, 35},
  };
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  ASSERT_TRUE(program::LoadLanguageFile("EN", 3, "Mendrova"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayeredEnv env;
    env.doc().ProjectChanged = false;
    const int undo = env.doc().UndoPosition();
    bool shown = false;
    InsertInBox(env, WriteDxfFile(env, "spots.dxf", c.bytes), [&shown](platform::Form& form) {
      shown = true;
      AcceptFilter(form);
    });
    EXPECT_FALSE(shown);
    EXPECT_TRUE(env.doc().DrawingObjects.empty());
    EXPECT_EQ(env.doc().UndoPosition(), undo);
    EXPECT_FALSE(env.doc().ProjectChanged);
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].args.at(0),
              "The file is out of step from line " + std::to_string(c.line) +
                  ": from there its lines no longer pair a group code with its value (a line missing, or a line "
                  "break inside a text). Nothing from that line on came in, nor the entity it broke.\r\nThe entity "
                  "being read there, left out with it: POINT (line " +
                  std::to_string(c.entity_line) + ").");
  }
  // The same letter O after the road: the road is drawn, and the closing box says the same.
  LayeredEnv env;
  const std::string after = "0\nSECTION\n2\nENTITIES\n" + road.substr(0, road.find("0\nENDSEC")) +
                            "0\nPOINT\n8\nSPOT\n10\n500009\n 2O\n4000009\n30\n309\n0\nENDSEC\n0\nEOF\n";
  InsertInBox(env, WriteDxfFile(env, "road.dxf", after));
  ASSERT_EQ(env.doc().DrawingObjects.size(), 1u);
  const auto boxes = env.host.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args.at(0).substr(0, 44), "The file is out of step from line 23: from t");
  EXPECT_NE(boxes[0].args.at(0).find("left out with it: POINT (line 17)."), std::string::npos) << boxes[0].args.at(0);
  program::StringTable.clear();
  program::SetInstallFolder("");
}

// --- Lifecycle and layout ------------------------------------------------------------------

TEST(Lifecycle, AFailingLoadStepShowsItsErrorAndTheNextStepsRun) {
  ScratchDir dir;
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host{dir.path()};
  platform::ScopedHost scoped{host};
  GrafWindow graf;
  graf.SetSeam("InitDirectX", [] { throw base::Error(429, "no 3D device"); });
  graf.Shape = 12;
  graf.Load();
  ASSERT_EQ(host.calls("MessageBox").size(), 1u);
  EXPECT_EQ(host.calls("MessageBox")[0].args.at(0), "no 3D device");
  EXPECT_EQ(graf.Shape, 0);  // the last step ran
  EXPECT_EQ(graf.doc().DtmCombo.items.size(), 1u);
  EXPECT_EQ(graf.doc().ActiveMesh->Name, "DTM 1");
}

TEST(Lifecycle, TogliApiciRemovesOnlyDoubleQuotes) {
  EXPECT_EQ(GrafWindow::TogliApici("\"/tmp/a b.mdv\""), "/tmp/a b.mdv");
  EXPECT_EQ(GrafWindow::TogliApici("it's \"x\"\"y\""), "it's xy");
  EXPECT_EQ(GrafWindow::TogliApici(""), "");
}

TEST(Lifecycle, TheCommandLineProjectOpensOnceAndANameOfNoFileIsIgnored) {
  ScratchDir dir;
  std::string path;
  {
    Env env;
    path = env.dir.File("cl.mdv");
    env.doc().ActiveMesh->pt->AddVertex(1, 2, 3);
    env.doc().SavePrj(path, false);
    std::filesystem::copy_file(path, dir.File("cl.mdv"));
  }
  path = dir.File("cl.mdv");
  Env env;
  SetCommandLine("\"" + path + "\"");
  env.g().Activate();
  EXPECT_EQ(env.doc().ProjectFileName, path);
  EXPECT_EQ(env.doc().ProjectTitle, path);
  EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), 1);
  EXPECT_EQ(env.store.Get("Quorvex Mendrova", "Settings", "Recent", ""), path);
  EXPECT_FALSE(env.doc().IgnoreScroll);
  env.doc().ProjectFileName.clear();
  env.g().Activate();  // later activations open nothing
  EXPECT_EQ(env.doc().ProjectFileName, "");

  Env other;
  SetCommandLine("/no/such/file.mdv");
  other.g().Activate();
  EXPECT_EQ(other.doc().ProjectFileName, "");
  EXPECT_TRUE(other.host.calls("MessageBox").empty());
  SetCommandLine("");
}

TEST(Layout, PreviewPanelAndDrawingBoxFollowTheStoredLayout) {
  Env env;
  GrafWindow& g = env.g();
  g.doc().Panel().Value("Win3D", base::Variant(true));
  g.Resize(1000 * 15, 700 * 15);
  g.Layout();
  const auto p3d = GrafWindow::Pixels(g.P3D);
  const auto info = GrafWindow::Pixels(g.PInfo);
  EXPECT_TRUE(g.P3D.Visible());
  EXPECT_EQ(p3d.Height, 190);
  EXPECT_EQ(p3d.Left, 1000 - kPanelWidth - 5);
  EXPECT_EQ(info.Top, 195);
  EXPECT_EQ(info.Left, 1000 - kPanelWidth - 5);
  EXPECT_EQ(info.Height, 700 - 195);
  EXPECT_EQ(GrafWindow::Pixels(g.P).Width, 1000 - (kPanelWidth + 10));
  EXPECT_EQ(GrafWindow::Pixels(g.xdrag).Left, info.Left - kSplitterWidth);
  EXPECT_EQ(GrafWindow::Pixels(g.Label1).Top, info.Height - kLabel1Height);

  // Preview off: hidden, its spin stopped.
  g.Timer2.Enabled(true);
  g.doc().Panel().Value("Win3D", base::Variant(false));
  g.Layout();
  EXPECT_FALSE(g.P3D.Visible());
  EXPECT_FALSE(g.Timer2.Enabled());
  EXPECT_EQ(GrafWindow::Pixels(g.PInfo).Top, 5);
  // Panel hidden, preview on: the preview takes the whole height.
  g.doc().Panel().Value("Win3D", base::Variant(true));
  g.PInfo.Visible(false);
  g.Layout();
  EXPECT_EQ(GrafWindow::Pixels(g.P3D).Height, 700);
  EXPECT_EQ(GrafWindow::Pixels(g.P).Width, 1000 - (kPanelWidth + 10));
}

// The settings panel's two order buttons were captioned in Italian whatever the language.
TEST(Layout, PanelOrderButtonsSpokeItalianInAnEnglishRunRegression) {
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  const struct {
    const char* language;
    const char* categories;
    const char* alphabetical;
  } cases[] = {{"EN", "Categories", "Alphabetical"}, {"IT", "Categorie", "Alfabetico"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(program::LoadLanguageFile(c.language, 3, "Mendrova"));
    Env env;
    EXPECT_EQ(env.g().cmds0.Caption(), c.categories);
    EXPECT_EQ(env.g().cmds1.Caption(), c.alphabetical);
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
}

TEST(Layout, SplitterDropsWidenOrNarrowThePanelAndOtherSourcesAreRefused) {
  Env env;
  GrafWindow& g = env.g();
  g.doc().Panel().Value("Win3D", base::Variant(true));
  g.Resize(1000 * 15, 700 * 15);
  g.Layout();
  struct Case {
    const char* target;
    const char* source;
    float x;
    float want;
  } cases[] = {
      {"P3D", "xDrag", -50, 330},    // left of the preview
      {"p3d", "XDRAG", 10, 300},     // any case
      {"P", "xDrag", 600, 480},      // from the drawing box's width (800)
      {"Flex1", "xDrag", -750, 510}, // twips
      {"P", "Label2", 0, 510},       // not the splitter
      {"P3D", "xDrag", 600, 510},    // to nothing: refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + c.source);
    g.xdrag_DragDrop(c.target, c.source, c.x);
    EXPECT_EQ(GrafWindow::Pixels(g.PInfo).Width, c.want);
    EXPECT_EQ(GrafWindow::Pixels(g.P3D).Width, c.want);
  }
  EXPECT_EQ(GrafWindow::Pixels(g.P).Width, 1000 - (510 + 10));
}

TEST(Lifecycle, CloseAsksAndCancelKeepsEverything) {
  Env env;
  env.doc().ProjectChanged = true;
  env.doc().DrawingObjects.push_back(Line(0, 0, 1, 1));
  env.host.QueueMessageBox(platform::kMbResCancel);
  EXPECT_FALSE(env.g().Unload());
  EXPECT_TRUE(env.g().Loaded());
  EXPECT_EQ(env.doc().DrawingObjects.size(), 1u);
  // With the 3D view showing, the first close only leaves it.
  env.doc().ProjectChanged = false;
  int* back = env.Count("ShowDirect3DView(0)");
  env.g().Direct3DShowing = true;
  EXPECT_FALSE(env.g().Unload());
  EXPECT_EQ(*back, 1);
  EXPECT_TRUE(env.g().Unload());
}

// --- Navigation and status -----------------------------------------------------------------

struct View {
  double x1, y1, x2, y2;
};
View ViewOf(Document& d) {
  View v{};
  d.CAD->GetCurrentView(v.x1, v.y1, v.x2, v.y2);
  return v;
}

TEST(Navigation, ScrollChangesUnderIgnoreScrollLeaveTheViewAndOthersMoveIt) {
  Env env;
  Document& d = env.doc();
  env.Execute(3034);  // zoomed in, so the bars have room
  const View before = ViewOf(d);
  d.IgnoreScroll = true;
  env.g().Hs->Value(env.g().Hs->Max());
  EXPECT_EQ(ViewOf(d).x1, before.x1);
  d.IgnoreScroll = false;
  env.g().Hs->Value(env.g().Hs->Min());
  EXPECT_NE(ViewOf(d).x1, before.x1);
  EXPECT_FALSE(d.IgnoreScroll);
}

// Find point was built but nothing reached it: its id now runs it, from the ribbon's
// Tools group.
TEST(Navigation, FindPointCentresTheViewOnTheNamedPointOrSaysItIsMissing) {
  Env env;
  Document& d = env.doc();
  d.DrawingExtents = {0, 0, 0, 300, 600, 10};
  terrain::PointList& pt = *d.ActiveMesh->pt;
  pt.AddVertex(10, 20, 1);
  pt.AddVertex(150, 420, 2);
  pt.PointProperty(1, "Name", base::Variant(std::string("A1")));
  pt.PointProperty(2, "Name", base::Variant(std::string("  b7 ")));
  env.host.QueueInputBox("B7");
  env.host.QueueMessageBox(platform::kMbResYes);  // centre the view
  const bool ignoring = d.IgnoreScroll;
  env.Execute(6520);
  const View v = ViewOf(d);
  EXPECT_NEAR((v.x1 + v.x2) / 2, 150, 1e-6);
  EXPECT_NEAR((v.y1 + v.y2) / 2, 420, 1e-6);
  EXPECT_EQ(d.IgnoreScroll, ignoring);

  env.host.QueueInputBox("C9");
  env.Execute(6520);
  const auto boxes = env.host.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 2u);  // the question above, then "not found"
  EXPECT_EQ(ViewOf(d).x1, v.x1);
  env.host.QueueInputBox("");  // cancelled: nothing asked
  env.Execute(6520);
  EXPECT_EQ(env.host.calls("MessageBox").size(), 2u);
  EXPECT_EQ(env.host.calls("InputBox").size(), 3u);
}

// Zoom to the drawn extents measures the survey's points wherever the view is: a survey
// of points alone, zoomed in, came back as a view of nothing.
TEST(Navigation, ZoomToTheDrawnExtentsTakesInThePointsOutsideTheView) {
  Env env;
  Document& d = env.doc();
  d.DrawingExtents = {1000, 2000, 0, 1300, 2600, 10};
  terrain::PointList& pt = *d.ActiveMesh->pt;
  for (auto [x, y] : {std::pair{1000.0, 2000.0}, {1300.0, 2600.0}, {1150.0, 2300.0}, {1010.0, 2590.0}}) {
    pt.AddVertex(x, y, 1);
    pt.PointProperty(pt.Count(), "LayerVisible", base::Variant(std::int32_t{1}));
  }
  double x1 = 1120, y1 = 2270, x2 = 1180, y2 = 2330;  // zoomed in on the middle point
  d.CAD->SetView(x1, y1, x2, y2);
  d.CAD->SetViewPort();
  ASSERT_GT(ViewOf(d).x1, 1010);
  env.Execute(3045);
  const View v = ViewOf(d);
  EXPECT_LE(v.x1, 1000);
  EXPECT_GE(v.x2, 1300);
  EXPECT_LE(v.y1, 2000);
  EXPECT_GE(v.y2, 2600);
  EXPECT_LT(v.y2 - v.y1, 2 * 600);  // the points' extents, not some far larger box
}

TEST(Navigation, TheWheelZoomsOnlyOverTheDrawingAndTheGuardJumpsToTheExtents) {
  Env env;
  Document& d = env.doc();
  const std::int32_t p = d.Box->hWnd();
  const View start = ViewOf(d);
  env.g().MouseScroll(0, 1, 0, 0, p + 1);  // over the preview: no zoom
  EXPECT_EQ(ViewOf(d).x2 - ViewOf(d).x1, start.x2 - start.x1);
  env.g().MouseScroll(0, 1, 0, 0, p);
  EXPECT_LT(ViewOf(d).x2 - ViewOf(d).x1, start.x2 - start.x1);
  env.g().MouseScroll(0, 0, 0, 0, p);  // no rotation: nothing
  // Zooming out until the drawing is narrower than 100 pixels jumps to the extents.
  for (int i = 0; i < 12; ++i) env.g().MouseScroll(0, -1, 0, 0, p);
  const View out = ViewOf(d);
  const double extent_width = d.DrawingExtents.xMax - d.DrawingExtents.xMin;
  EXPECT_LT(out.x2 - out.x1, extent_width * 3);
  // Zooming in until one unit is wider than the view jumps back too.
  for (int i = 0; i < 40; ++i) env.g().MouseScroll(0, 1, 0, 0, p);
  EXPECT_GT(ViewOf(d).x2 - ViewOf(d).x1, 1.0);
}

// A box that shrinks and grows back (the progress strip comes and goes with every long
// command) shows the same view again: a new size shows more or less of the drawing at
// the same scale about the same centre, where fitting the old window widened it.
TEST(Navigation, ANewBoxSizeKeepsTheScaleAndTheCentre) {
  Env env;
  Document& d = env.doc();
  auto* box = dynamic_cast<platform::HeadlessPictureBox*>(d.Box.get());
  ASSERT_NE(box, nullptr);
  env.g().Resize(1000 * 15, 700 * 15);
  env.g().Layout();
  env.Execute(3034);  // zoomed in: a view of the user's own
  const View before = ViewOf(d);
  const int w = static_cast<int>(box->ScaleWidth()), h = static_cast<int>(box->ScaleHeight());
  box->SetSize(w, h - 26);
  env.g().Layout();
  const View shorter = ViewOf(d);
  EXPECT_NEAR(shorter.x2 - shorter.x1, before.x2 - before.x1, 1e-6 * (before.x2 - before.x1));
  EXPECT_LT(shorter.y2 - shorter.y1, before.y2 - before.y1);
  for (int k = 0; k < 5; ++k) {
    box->SetSize(w, h);
    env.g().Layout();
    box->SetSize(w, h - 26);
    env.g().Layout();
  }
  box->SetSize(w, h);
  env.g().Layout();
  const View after = ViewOf(d);
  const double tolerance = 1e-6 * (before.x2 - before.x1);
  EXPECT_NEAR(after.x1, before.x1, tolerance);
  EXPECT_NEAR(after.x2, before.x2, tolerance);
  EXPECT_NEAR(after.y1, before.y1, tolerance);
  EXPECT_NEAR(after.y2, before.y2, tolerance);
}

// An opened project is sent to the 3D preview by the open (a large TIN once it has
// returned), not at the next Refresh 3D.
TEST(Navigation, AnOpenedProjectGoesToThePreview) {
  Env env;
  const std::string file = env.dir.path() + "/sent.mdv";
  env.doc().SavePrj(file, false);
  int* sent = env.Count("Send3DLater");
  ASSERT_EQ(env.doc().OpenPrj(file, false), workspace::OpenResult::kOpened);
  EXPECT_EQ(*sent, 1);
}

TEST(Navigation, ZoomWindowAndViewPlanes) {
  Env env;
  Document& d = env.doc();
  d.DrawingExtents = {0, 10, -5, 100, 60, 45};
  const View before = ViewOf(d);
  const double wx1 = d.CAD->xPixToPt(100), wx2 = d.CAD->xPixToPt(300);
  const double wy1 = d.CAD->yPixToPt(100), wy2 = d.CAD->yPixToPt(250);
  env.g().SetZoomWin(100, 100, 300, 250);
  const View zoomed = ViewOf(d);
  // The window shows the rectangle, widened on one axis to the box's shape.
  EXPECT_LE(zoomed.x1, std::min(wx1, wx2) + 1e-9);
  EXPECT_GE(zoomed.x2, std::max(wx1, wx2) - 1e-9);
  EXPECT_LE(zoomed.y1, std::min(wy1, wy2) + 1e-9);
  EXPECT_GE(zoomed.y2, std::max(wy1, wy2) - 1e-9);
  EXPECT_LT(zoomed.x2 - zoomed.x1, (before.x2 - before.x1) / 2);
  env.g().SetZoomWin(100, 100, 100, 250);  // no size: the view stays
  EXPECT_EQ(ViewOf(d).x1, zoomed.x1);
  struct Plane {
    int axe;
    double lo, hi;  // the vertical range that must be in view
  } planes[] = {{0, 10, 60}, {1, -5, 45}, {2, -5, 45}};
  for (const Plane& p : planes) {
    SCOPED_TRACE(p.axe);
    env.g().Set2DView(p.axe);
    const View v = ViewOf(d);
    EXPECT_LE(v.y1, p.lo + 1e-9);
    EXPECT_GE(v.y2, p.hi - 1e-9);
    EXPECT_TRUE(std::isfinite(v.x1));
  }
  const View kept = ViewOf(d);
  env.g().Set2DView(7);
  EXPECT_EQ(ViewOf(d).y1, kept.y1);
}

// The phases' status texts named other steps ("Contour lines..." while cut and fill ran,
// "Triangulating, step 3..." while it computed the volumes; "step 1 of 4" with no step 4
// ever shown): as the shipped tables word them, each names the step the library reports
// with it.
TEST(Status, PhaseTextsNameTheirStep) {
  const struct {
    const char* phase;
    const char* en;
    const char* it;
  } cases[] = {
      {"SET_CONSTRAINTS", "constraints", "vincoli"},
      {"SAVING_TRIANGLES", "triangles", "triangoli"},
      {"OPTIMIZING_MESHES", "surfaces", "superfici"},
      {"MESH_INTERSECTIONS", "Intersecting the surfaces", "Intersezione delle superfici"},
      {"CAF_STEP1", "step 1 of 4", "passo 1 di 4"},
      {"CAF_STEP2", "step 2 of 4", "passo 2 di 4"},
      {"CAF_STEP3", "step 3 of 4", "passo 3 di 4"},
      {"CAF_STEP4", "step 4 of 4", "passo 4 di 4"},  // it read "Starting the triangulation..."
      {"CAF_TRIANGULATING_STEP1", "first surface", "prima superficie"},
      {"CAF_TRIANGULATING_STEP2", "second surface", "seconda superficie"},
      {"CAF_CALC_VOLUME", "volumes", "volumi"},
  };
  Env env;
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  for (const char* code : {"EN", "IT"}) {
    ASSERT_TRUE(program::LoadLanguageFile(code, 3, "Mendrova"));
    for (const auto& c : cases) {
      env.g().Status_StatusPhase(c.phase);
      ASSERT_FALSE(env.panes.empty());
      EXPECT_NE(env.panes.back().find(std::string(code) == "EN" ? c.en : c.it), std::string::npos)
          << code << " " << c.phase << ": " << env.panes.back();
    }
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
}

TEST(Status, PhasesShowTheirTextNumbersAndProgressShowsTheBarWhileItRuns) {
  EXPECT_EQ(GrafWindow::PhaseText("start_triangulation"), 10829);
  EXPECT_EQ(GrafWindow::PhaseText("CAF_STEP4"), 12904);
  EXPECT_EQ(GrafWindow::PhaseText("Mesh_Intersections"), 10825);
  EXPECT_EQ(GrafWindow::PhaseText("IDLE"), 0);
  EXPECT_EQ(GrafWindow::PhaseText("WHATEVER"), 0);
  Env env;
  env.g().Status_StatusPhase("IDLE");
  ASSERT_FALSE(env.panes.empty());
  EXPECT_EQ(env.panes.back(), "2:");

  platform::Form owner("owner");
  platform::ProgressBar bar(owner, "PB");
  bar.Visible(false);
  program::SetProgressBar(&bar);
  env.g().Status_Progress(40);
  EXPECT_TRUE(bar.Visible());
  EXPECT_EQ(bar.Value(), 40);
  env.g().Status_Progress(100);
  EXPECT_FALSE(bar.Visible());
  program::SetProgressBar(nullptr);
  env.g().Status_Progress(50);  // no bar: nothing
}

TEST(BadInput, AnEmptyProjectRedrawsZoomsAndScrollsWithoutFailing) {
  Env env;
  for (int id : {3010, 3034, 3035, 3036, 3045, 6630, 2010, 2020, 2080, 8150}) env.Execute(id);
  env.doc().DrawingExtents = {-1e30, -1e30, -1e30, 1e30, 1e30, 1e30};
  env.g().MouseScroll(0, 1, 0, 0, env.doc().Box->hWnd());
  env.g().CheckZoom();
  env.doc().DrawingExtents = {5, 5, 5, 5, 5, 5};
  env.g().MouseScroll(0, -1, 0, 0, env.doc().Box->hWnd());
  env.g().Set2DView(1);
  EXPECT_TRUE(env.g().Loaded());
}

}  // namespace
}  // namespace mdv::drawing_window
