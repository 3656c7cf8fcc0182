// The command dispatcher: the table of every command id and action string, the tools'
// settings, and the actions the drawing window runs itself.

#include "program/drawing_window/commands.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"
#include "base/text_case.h"
#include "base/words.h"
#include "drawing/canvas/cdialog.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/exchange/dxf_filter.h"
#include "drawing/exchange/dxf_pooled.h"
#include "platform/command_bars.h"
#include "platform/host.h"
#include "platform/settings.h"
#include "program/drawing_window/dxf_fault_text.h"
#include "program/drawing_window/export_dxf.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/printing.h"
#include "program/drawing_window/redraw.h"
#include "program/services/frame.h"
#include "program/services/geometry3d.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/string_table.h"
#include "program/services/web_addresses.h"
#include "program/workspace/line_marks.h"
#include "program/workspace/mesh.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {

namespace {

constexpr const char* kWebMap = "https://www.mendrova.example/map/";
constexpr double kPasteStep = 12;

// --- Inserted drawings ---------------------------------------------------------------------

// What an inserted drawing holds that is not drawn (by kind, and for lacking a
// coordinate), its arcs taken as chords or followed coarsely, what the canvas could not
// draw and where the file broke, once per insert; nothing when the whole file is drawn
// as it is.
void TellNotDrawn(const drawing::cDXFPooled& pooled) {
  using program::GetLangString;
  const std::vector<drawing::DxfNotDrawn> kinds = pooled.NotDrawn();
  std::string text;
  const auto line = [&text](const std::string& words) { text += (text.empty() ? "" : "\r\n") + words; };
  if (const std::int64_t frame = pooled.FrameEntities(); frame > 0) line(FrameLeftOutText(frame));
  if (!kinds.empty()) {
    std::string words;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      const std::string& k = kinds[i].Kind;
      const std::string name = k == "PAPER"      ? GetLangString(11490)
                               : k == "POLYFACE" ? GetLangString(11607)
                               : k == "POLYMESH" ? GetLangString(11608)
                                                 : k;
      words += (i == 0 ? GetLangString(11634) + " " : ", ") + std::to_string(kinds[i].Count) + " " + name;
    }
    line(words + ".");
  }
  const std::vector<drawing::DxfLackingEntity> lacking = pooled.LackingDrawn();
  if (!lacking.empty()) {
    line(LackingText(static_cast<std::int64_t>(lacking.size()), lacking.front().Kind, lacking.front().Line));
  }
  // Only the arcs drawn: a layer left out takes its arcs with it.
  const drawing::cDXFPooled::ArcCounts arcs = pooled.DrawnArcs();
  if (arcs.Absurd > 0) line(GetLangString(11680) + " " + std::to_string(arcs.Absurd) + ".");
  if (arcs.Coarse > 0) {
    line(GetLangString(11681) + " " + std::to_string(pooled.ArcPointBound()) + " " + GetLangString(11682) + " " +
         std::to_string(arcs.Coarse) + " " + GetLangString(11683));
  }
  if (pooled.DrawFaults() > 0) {
    line(GetLangString(11635) + " " + std::to_string(pooled.DrawFaults()) + " " + GetLangString(11636) + " (" +
         pooled.DrawFault() + ").");
  }
  if (pooled.OutOfStepLine() > 0) {
    line(PooledFaultText(pooled));
  } else if (!pooled.Fault().empty()) {
    line(GetLangString(13350) + " " + PooledFaultText(pooled) + ".");
  }
  if (text.empty()) return;
  platform::Host().MessageBox(text, platform::kMbInformation, GetLangString(8160));
}

// --- Views ---------------------------------------------------------------------------------

void ZoomSteps(GrafWindow& g, std::initializer_list<std::int32_t> steps) {
  {
    IgnoreScrollScope ignore(g.doc());
    for (std::int32_t step : steps) g.doc().CAD->Zoom(step);
  }
  g.Redraw();
}

void ZoomExt(GrafWindow& g) {
  drawing::Plandrix& cad = *g.doc().CAD;
  IgnoreScrollScope ignore(g.doc());
  cad.ZoomCaptureExtents(true);
  try {
    g.Redraw();
  } catch (...) {
    cad.ZoomCaptureExtents(false);
    throw;
  }
  cad.ZoomCaptureExtents(false);
  cad.Zoom(drawing::VIEW_ZOOM_EXTENTS);
  g.Redraw();
}

// --- Settings pages and tools ----------------------------------------------------------------

void Page(GrafWindow& g, const char* page) {
  workspace::PropHandler& panel = g.doc().Panel();
  if (!base::EqualsNoCase(page, "app")) panel.DontSave = false;
  panel.PrivateProp = false;
  panel.InitList(page, false);
  panel.Draw();
}

// A tool chosen ends the one before: its picks in progress (so a measure or a line
// starts afresh, not from the last tool's points) and the status text of a tool that
// says what it waits for (placing points, the Insert DXF box), which would otherwise
// stay under every later tool.
void LeaveTool(GrafWindow& g, std::int32_t next) {
  // Zooming and panning move the view and pick nothing.
  if (next != 10 && next != 28) g.EndPicking();
  const bool prompts = g.Shape == 13 || g.Shape == 30;
  if (prompts && next != g.Shape) g.SetPanel(2, "", 0, 0);
}

void SelectTool(GrafWindow& g) {
  LeaveTool(g, 0);
  g.Shape = 0;
  workspace::PropHandler& panel = g.doc().Panel();
  panel.PrivateProp = false;
  panel.InitList("app", false);
  panel.Draw();
  g.SetCursor(2);
}

constexpr ToolRow kTools[] = {
    {"ID_linea", 12, "lin", "linuse", 0, 10},
    {"ID_BreakLine", 2, "lin", "linuse", 1, 10},
    {"ID_Poligono", 14, "pol", nullptr, 0, 5},
    {"ID_Rettangolo", 15, "pol", nullptr, 0, 8},
    {"ID_Perimetro", 1, "pol", "poluse", 1, 5},
    {"ID_Areadiesclusione", 3, "pol", "poluse", 2, 5},
};

template <std::size_t N>
void Tool(GrafWindow& g) {
  const ToolRow& t = kTools[N];
  LeaveTool(g, t.Shape);
  g.Shape = t.Shape;
  workspace::PropHandler& panel = g.doc().Panel();
  panel.DontSave = true;
  panel.PrivateProp = false;
  panel.InitList(t.Page, true);
  if (t.UseKey != nullptr) g.doc().Prop_Set(t.UseKey, base::Variant(static_cast<double>(t.UseValue)));
  panel.Draw();
  g.SetCursor(t.Cursor);
}

template <std::int32_t S, std::int32_t C>
void ShapeCursor(GrafWindow& g) {
  LeaveTool(g, S);
  g.Shape = S;
  g.SetCursor(C);
}

// --- Project -------------------------------------------------------------------------------

void Nuovo(GrafWindow& g) { g.doc().Nuovo(); }

void Apri(GrafWindow& g) {
  g.doc().ApriProgetto();
  g.doc().ProjectChanged = false;
}

// Ends the program; the save question comes first, and Cancel keeps it running.
void Chiudi(GrafWindow& g) {
  if (g.doc().CheckChanges()) return;
  g.doc().ProjectChanged = false;
  if (g.OnQuit) g.OnQuit();
}

// --- Objects -------------------------------------------------------------------------------

// The selected drawing object's 0-based position; -1 when none.
std::ptrdiff_t SelectedObject(const GrafWindow& g, const Document& d) {
  const SelectionRef& s = g.CurrentSelection;
  const std::int32_t index = base::EqualsNoCase(s.Kind, "txt") ? s.ItemIndex : s.ObjectIndex;
  if (index <= 0 || static_cast<std::size_t>(index) > d.DrawingObjects.size()) return -1;
  return index - 1;
}

// A copy of the object moved by (12, 12): lines through Clone and Translate, texts,
// pictures and DXF inserts as a copy of the record with XPos and YPos moved.
DrawingObject SteppedCopy(const DrawingObject& object) {
  if (const auto* list = std::get_if<workspace::PointListPtr>(&object)) {
    std::shared_ptr<terrain::PointList> copy = (*list)->Clone();
    copy->Translate(kPasteStep, kPasteStep, 0);
    return copy;
  }
  auto copy = std::make_shared<workspace::cObj>(*std::get<std::shared_ptr<workspace::cObj>>(object));
  copy->XPos += kPasteStep;
  copy->YPos += kPasteStep;
  return copy;
}

// A copy bound to a survey the project does not hold (copied before File New or Open)
// comes free of any survey: bound to none, it would be drawn with none, and the file
// would hold a binding its open refuses.
void FreeOfGoneSurvey(const Document& d, DrawingObject& object) {
  const auto held = [&d](const std::string& id, bool fold) {
    for (const workspace::MeshPtr& m : d.MeshCollection) {
      if (m && (fold ? base::EqualsNoCase(m->Id, id) : m->Id == id)) return true;
    }
    return false;
  };
  if (auto* list = std::get_if<workspace::PointListPtr>(&object)) {
    const std::optional<std::string> id = *list ? workspace::BoundSurvey(**list) : std::nullopt;
    if (!id || held(*id, true)) return;
    (*list)->ClassProperty("Private", base::Variant(std::int32_t{0}));
    (*list)->ClassProperty("TIN-ID", base::Variant(std::string()));
    return;
  }
  auto& text = std::get<std::shared_ptr<workspace::cObj>>(object);
  if (!text || !text->IsPrivate || held(text->LinkedMesh, false)) return;
  text->IsPrivate = false;
  text->LinkedMesh.clear();
}

void Prop(GrafWindow& g) {
  const std::string& kind = g.CurrentSelection.Kind;
  if (base::EqualsNoCase(kind, "pnt")) {
    g.RunSeam("InputPoint(Edit)");
  } else if (base::EqualsNoCase(kind, "txt")) {
    const std::ptrdiff_t i = SelectedObject(g, g.doc());
    if (i >= 0) {
      if (auto* obj = std::get_if<std::shared_ptr<workspace::cObj>>(&g.doc().DrawingObjects[static_cast<std::size_t>(i)]))
        g.TextDialogObject = *obj;
    }
    g.RunSeam("FText");
    g.TextDialogObject.reset();
    g.Redraw();
  }
}

// --- Layers --------------------------------------------------------------------------------

program::LayerRecord* CurrentLayerRow() {
  const std::int32_t i = program::CurrentLayerIndex;
  if (i < 1 || static_cast<std::size_t>(i) > program::LayerTable.size()) return nullptr;
  return &program::LayerTable[static_cast<std::size_t>(i - 1)];
}

void FlipLayerVisible(GrafWindow&, platform::CommandControl&) {
  program::LayerRecord* layer = CurrentLayerRow();
  if (layer == nullptr) return;
  layer->Visible = !layer->Visible;
  if (base::EqualsNoCase(program::CurrentLayer.Key, layer->Key)) program::CurrentLayer.Visible = layer->Visible;
  platform::Settings().Save(program::kAppKey, "StatoLayers", layer->Key,
                            layer->Visible ? "True" : "False");
}

void FlipLayerLock(GrafWindow&, platform::CommandControl& control) {
  control.Checked(!control.Checked());
  program::LayerRecord* layer = CurrentLayerRow();
  if (layer == nullptr) return;
  layer->Locked = control.Checked();
  if (base::EqualsNoCase(program::CurrentLayer.Key, layer->Key)) program::CurrentLayer.Locked = layer->Locked;
  platform::Settings().Save(program::kAppKey, "LockLayers", layer->Key,
                            layer->Locked ? "True" : "False");
}

void UpdateLayers(GrafWindow& g) {
  g.RunSeam("Graf.UpdateLayerObjects");
  g.Redraw();
}

void LayerListChanged(GrafWindow&, platform::CommandControl& control) {
  program::CurrentLayerIndex = control.ListIndex();
}

void ModelListChanged(GrafWindow& g, platform::CommandControl& control) {
  const int i = control.ListIndex();
  if (i < 1 || i > control.ListCount()) return;
  g.doc().ActivateMesh(control.List(i), false);
}

// --- Models --------------------------------------------------------------------------------

void NewModel(GrafWindow& g) {
  const std::string name =
      workspace::TypedMeshName(platform::Host().InputBox(program::GetLangString(10849, ""), "", ""));
  if (name.empty()) return;
  // A change of the project like any other: Undo takes it back.
  if (!g.doc().Undo_Add()) return;
  auto mesh = std::make_shared<workspace::Mesh>();
  // The lists and activation find a survey by its name: a name another survey has
  // becomes the next free one, as Duplicate names its copy, and a box says so.
  mesh->Name = g.doc().FreeMeshNameSaid(name);
  g.doc().MeshCollection.push_back(mesh);
  // The new survey is the one shown and worked on, as the list says.
  g.doc().RefreshMeshList();
  g.doc().ActivateMesh(mesh->Name, false);
}

// The tool waits for two corners: the status bar says so, else nothing seems to happen.
void InsertDxfTool(GrafWindow& g) {
  ShapeCursor<30, 10>(g);
  g.SetPanel(2, program::GetLangString(11410), 0, 0);
}

void CaptureExtents(GrafWindow& g) {
  Document& d = g.doc();
  if (!d.Undo_Add()) return;
  if (!d.ActiveMesh) return;
  if (!d.ExtentsOfActiveSurvey()) return;
  d.Panel().Refresh();
  ZoomExt(g);
}

void PointsOfTin(GrafWindow& g) {
  Document& d = g.doc();
  if (!d.Undo_Add()) return;
  if (!d.ActiveMesh || !d.ActiveMesh->Tr) return;
  d.ActiveMesh->Tr->RemoveUnusedPoints();
  d.ActiveMesh->Tr->Reindex();
  d.ActiveMesh->pt = std::shared_ptr<terrain::PointList>(d.ActiveMesh->Tr->GetPointList());
  g.Redraw();
}

// An undo snapshot, the dialog, then the drawing again.
template <const char* Seam>
void DialogWithUndo(GrafWindow& g) {
  if (!g.doc().Undo_Add()) return;
  g.RunSeam(Seam);
  g.Redraw();
}

constexpr char kGroups[] = "frmGroups.Load";
constexpr char kTrasla[] = "FTrasla.LoadDati";

void Gruppi(GrafWindow& g) {
  if (!g.doc().Undo_Add()) return;
  g.RunSeam(kGroups);
  g.doc().RefreshMeshList();
  g.Redraw();
}

// --- Panel and preview ---------------------------------------------------------------------

void PropWin(GrafWindow& g) {
  g.PInfo.Visible(!g.PInfo.Visible());
  if (program::Frame* frame = program::CurrentFrame()) {
    if (platform::CommandControl* c = frame->CommandBars1.FindControl(7810))
      c->Checked(g.PInfo.Visible());
  }
  g.Layout();
}

void Finestra3D(GrafWindow& g) {
  Document& d = g.doc();
  const bool on = !d.Panel().Value("Win3D").ToBool();
  d.Panel().Value("Win3D", base::Variant(on));
  d.Win3DChecked = on;
  d.Panel().SaveSettings("Win3D");
  if (program::Frame* frame = program::CurrentFrame()) {
    if (platform::CommandControl* c = frame->Held.Window3DButton) c->Checked(on);
  }
  g.Layout();
}

void Animazione(GrafWindow& g) {
  Document& d = g.doc();
  const bool on = !d.Panel().Value("v3DAnimate").ToBool();
  d.Panel().Value("v3DAnimate", base::Variant(on));
  d.AnimateChecked = on;
  d.Panel().SaveSettings("v3DAnimate");
  if (program::Frame* frame = program::CurrentFrame()) {
    if (platform::CommandControl* c = frame->Held.AnimationButton) c->Checked(on);
  }
  g.Timer2.Enabled(on);
}

// --- Help, web, language -------------------------------------------------------------------

void Guida(GrafWindow&) { platform::Host().ShowHelp(program::HelpFile, ""); }

void WebSite(GrafWindow&) { platform::Host().OpenUrl(program::kWebSite); }

// A new language applies when the program starts again, so the program closes, as
// Exit does after the save question; Cancel in either keeps it running, the language
// as it was.
void Language(GrafWindow& g) {
  program::Frame* frame = program::CurrentFrame();
  if (frame == nullptr) return;
  const std::string code = frame->ShowLanguageWindow();
  if (code.empty() || g.doc().CheckChanges()) return;
  platform::Settings().Save(program::kAppKey, "Settings", "language", code);
  g.doc().ProjectChanged = false;
  if (g.OnQuit) g.OnQuit();
}

void Maps(GrafWindow& g) {
  g.SetPanel(2, program::GetLangString(10981, "") + " " + kWebMap, 0, 0);
  if (!platform::Host().OpenUrl(kWebMap)) return;
  ImportFormatRecord& f = g.ImportFormat;
  f = ImportFormatRecord{};
  f.FormatName = "txt file";
  f.Extension = "TXT";
  f.Kind = 0;
  f.Columns = {"EST", "NORD", "QUOTA"};
  f.Separator = ";";
  f.ColumnCount = 3;
  f.SkipLines = 0;
  f.CR = true;
  platform::FileDialogRequest request;
  request.filter = "TXT FILE(*.txt)|*.txt";
  const platform::FileDialogResult chosen = platform::Host().OpenFileDialog(request);
  std::error_code ec;
  if (!chosen.accepted || chosen.path.empty() || !std::filesystem::is_regular_file(chosen.path, ec))
    return;
  f.FileName = chosen.path;
  g.RunSeam("Graf.ImportaFromASCII");
}

void Esc(GrafWindow& g) {
  int key = 27;
  g.P_KeyPress(key);
}

void Nothing(GrafWindow&) {}

void Redraw(GrafWindow& g) { g.Redraw(); }

template <std::int32_t... Steps>
void Zoom(GrafWindow& g) {
  ZoomSteps(g, {Steps...});
}

// Every command id. Rows without a function run the seam their target names.
const CommandRow kCommands[] = {
    {1010, "ID_Nuovo", "new project", Nuovo},
    {1020, "ID_Apri", "ApriProgetto", Apri},
    {1030, "ID_Salva", "SavePrj / SavePrjAs", [](GrafWindow& g) { g.doc().Salva(); }},
    {1040, "ID_Salvaconnome", "SavePrjAs", [](GrafWindow& g) { g.doc().SavePrjAs(); }},
    {1047, "ID_EsportaDXF", "Graf.mnu_export_dxf",
     [](GrafWindow& g) { mnu_export_dxf(g.doc()); }},
    {1080, "ID_Anteprimadistampa", "PreviewDrawing",
     [](GrafWindow& g) { PreviewDrawing(g.doc()); }},
    {1090, "ID_RecentFile", "mnu_recent", [](GrafWindow& g) { g.doc().mnu_recent(); }},
    {1100, "ID_Chiudi", "CheckChanges, then the program ends", Chiudi},
    {1110, "ID_Stampa", "Stampa",
     [](GrafWindow& g) { Stampa(g.doc(), [&g] { g.Layout(); }); }},
    {1120, "ID_Stampa3D", "Preview3D.PrintPreview", nullptr},
    {2003, "ID_Undo", "Undo_Restore", [](GrafWindow& g) { g.doc().Undo_Restore(); }},
    {2010, "ID_Copia", "copy", [](GrafWindow& g) { g.Copia(); }},
    {2020, "ID_Incolla", "paste", [](GrafWindow& g) { g.Incolla(); }},
    {2030, "ID_Elimina", "DeleteSelection", nullptr},
    {2050, "ID_Taglia", "nothing", Nothing},
    {2080, "ID_Prop", "properties of the selection", Prop},
    {2120, "ID_Livelli", "Graf.UpdateLayerObjects, redraw", UpdateLayers, FlipLayerVisible},
    {2130, "ID_Bloccalivello", "Graf.UpdateLayerObjects, redraw", UpdateLayers, FlipLayerLock},
    {2510, "ID_ORTO", "OrthoMode", [](GrafWindow& g) { g.OrthoMode = !g.OrthoMode; }},
    {2520, "ID_SNAPGRID", "GridSnap", [](GrafWindow& g) { g.GridSnap = !g.GridSnap; }},
    {2530, "ID_Distanza", "Shape 26, cursor 10", ShapeCursor<26, 10>},
    // No other row reaches the information tool.
    {2535, "ID_Informazioni", "Shape 22, cursor 10", ShapeCursor<22, 10>},
    {2540, "ID_Ancora", "AnchorMode", [](GrafWindow& g) { g.AnchorMode = !g.AnchorMode; }},
    {3010, "ID_Ridisegna", "redraw", Redraw},
    {3034, "ID_ZoomIn", "CAD.Zoom(1), redraw", Zoom<drawing::VIEW_ZOOM_IN>},
    {3035, "ID_ZoomTutto", "CAD.Zoom(4), CAD.Zoom(2), redraw",
     Zoom<drawing::VIEW_ZOOM_EXTENTS, drawing::VIEW_ZOOM_OUT>},
    {3036, "ID_ZoomOut", "CAD.Zoom(2), redraw", Zoom<drawing::VIEW_ZOOM_OUT>},
    {3045, "ID_ZoomExt", "zoom to the drawn extents", ZoomExt},
    {4300, nullptr, "new empty terrain model", NewModel},
    {4310, "ID_Importa", "Graf.Importa", nullptr},
    {4320, "ID_Casuali", "GenerateRandomPoints", nullptr},
    {4330, "ID_GrigliaDati", "OpenDataBrowser", nullptr},
    {4340, "ID_Gruppi", "frmGroups.Load", Gruppi},
    {4350, "ID_AnalizeDup", "Graf.CheckDup", nullptr},
    {4360, "ID_Decima", "Graf.DecimaPunti", nullptr},
    {4370, "ID_CatturaPunti", "Graf.CatturaPunti", nullptr},
    {5400, "ID_Mediapunti", "AverageSelectedPoints", nullptr},
    {5410, "ID_Traslazioni", "FTrasla.LoadDati", DialogWithUndo<kTrasla>},
    {5420, "ID_InvertiCoordinate", "MirrorCoordinate", nullptr},
    {5430, "ID_Cambiaquote", "ShiftElevations", nullptr},
    {5440, "ID_BestFitPlane", "ShowBestFitPlane", nullptr},
    {5450, "ID_CheckMis", "FCompare.LoadPT1", nullptr},
    {5510, "ID_CovexHull", "Graf.GetHull", nullptr},
    {5520, "ID_Concave", "AddConcaveHull", nullptr},
    {5530, "ID_CollegaPunti", "FVinc", nullptr},
    {5540, "ID_Controllavincoli", "Graf.VerificaVincoli", nullptr},
    {5550, "ID_Triangolazione", "Graf.Triangulate", nullptr},
    {5560, "ID_CurvediLivello", "Graf.InterpolateLevels, redraw",
     [](GrafWindow& g) {
       g.RunSeam("Graf.InterpolateLevels");
       g.Redraw();
     }},
    {5570, "ID_ISOZONE", "Graf.IsoZonePaint", nullptr},
    {5580, "ID_VectorMap", "MakeVectorMap", nullptr},
    {5590, "ID_DeltevectorDraw", "DeleteVectorMap", nullptr},
    {5602, "ID_VoronoiDiagram", "BuildVoronoi", nullptr},
    {5604, "ID_Kriging", "Graf.KrigingSurface", nullptr},
    // Ours: the image map had no row with a number and no control of the ribbon.
    {5610, "ID_ImageMap", "ShowImageMap", nullptr},
    {5606, "ID_Interpolazionelineare", "InterpolateLinearGrid", nullptr},
    {5608, "ID_Interpolazionecubica", "Graf.InterpolazioneBezier", nullptr},
    {5615, "ID_Spiana1", "Graf.Spiana1", nullptr},
    {5620, "ID_Spiana3", "FrmVolumi", nullptr},
    {5630, "ID_Spiana2", "Graf.Spiana2", nullptr},
    {5640, "ID_Scavo", "Graf.Scavo", nullptr},
    {5652, "ID_Spianaedividi", "Graf.DTM_Dividi", nullptr},
    {5656, "ID_UnisciRilievi", "Graf.DTM_Unisci", nullptr},
    {5660, "ID_Sezione", "Graf.DoSezione", nullptr},
    {5670, "ID_EquiSez", "Graf.SezioneSuPath", nullptr},
    {5680, "ID_Sezione3D", "MakeSection3D", nullptr},
    {6510, "ID_MedificaLivelli", "frmLayers, RefreshLayers",
     [](GrafWindow& g) {
       g.RunSeam("frmLayers");
       if (program::Frame* frame = program::CurrentFrame()) frame->RefreshLayers();
     }},
    {6520, "ID_TrovaPunto", "TrovaPunto", nullptr},
    {6530, "ID_Variogram", "Graf.ShowKPar", nullptr},
    {6540, "ID_PianoH", "MakePlaneDtm", nullptr},
    {6550, "ID_Offset", "Graf.MakeOffset", nullptr},
    {6560, "ID_Estrusione", "Graf.ExtrudePoly, Send3D",
     [](GrafWindow& g) {
       g.RunSeam("Graf.ExtrudePoly");
       g.doc().Send3D();
     }},
    {6570, "ID_ResizeLine", "ResizeSelectedLine", nullptr},
    {6580, "ID_ResizePoly", "ResizeSelectedPolygon", nullptr},
    {6590, "ID_Etichette", "ShowLabelDialog", nullptr},
    {6600, "ID_GetISOLINE", "Graf.ConvertiISOLINE", nullptr},
    {6610, "ID_DelExTri", "Graf.RemoveExternalTriangles", nullptr},
    {6620, "ID_CaptureExtents", "capture the extents", CaptureExtents},
    {6630, "ID_EliminaPunti2", "keep the points of the TIN", PointsOfTin},
    {6640, "ID_LockObj", "VincolaSelezione", nullptr},
    {6810, "ID_RestoreSettings", "RestoreSettings", [](GrafWindow& g) { g.doc().RestoreSettings(); }},
    // The preview's own command builds it now, with its bar and Esc.
    {6820, "ID_Aggiorna3D", "Send3D", [](GrafWindow& g) { g.RunSeam("Send3D"); }},
    {7840, "ID_Aggiorna3D", "Send3D", [](GrafWindow& g) { g.RunSeam("Send3D"); }},
    {6840, "ID_PropWin", "settings panel on/off", PropWin},
    {7810, "ID_PropWin", "settings panel on/off", PropWin},
    {6850, "ID_Ambiente", "settings page app", [](GrafWindow& g) { Page(g, "app"); }},
    {6860, "ID_ProperitàPunto", "settings page pnt", [](GrafWindow& g) { Page(g, "pnt"); }},
    {6870, "ID_ProprietàLinea", "settings page lin", [](GrafWindow& g) { Page(g, "lin"); }},
    {6880, "ID_PropPoly", "settings page pol", [](GrafWindow& g) { Page(g, "pol"); }},
    {6890, "ID_PropText", "settings page txt", [](GrafWindow& g) { Page(g, "txt"); }},
    {7010, "ID_Guida", "help file", Guida},
    {7034, nullptr, "the web site", WebSite},
    {7790, nullptr, "the web site", WebSite},
    {7820, "ID_Finestra3D", "3D preview on/off", Finestra3D},
    {7830, "ID_Rendering", "Preview3D.RenderMode", nullptr},
    {7850, "ID_Animazione", "preview spin on/off", Animazione},
    {7860, "ID_Bloccarotazione", "Preview3D.LockRotation", nullptr},
    {7870, "ID_DXRender", "mnu_render", nullptr},
    {8005, "ID_Selezione", "select tool", SelectTool},
    {8055, "ID_SelXTipo", "nothing", Nothing},
    {8057, "ID_SelXLivello", "Graf.SelAllLayer", nullptr},
    {8062, "ID_Perimetro", "drawing tool, Shape 1", Tool<4>},
    {8064, "ID_BreakLine", "drawing tool, Shape 2", Tool<1>},
    {8066, "ID_Areadiesclusione", "drawing tool, Shape 3", Tool<5>},
    {8070, "ID_Punto", "InputPoint(New)", nullptr},
    {8080, "ID_linea", "drawing tool, Shape 12", Tool<0>},
    {8090, "ID_Rettangolo", "drawing tool, Shape 15", Tool<3>},
    {8100, "ID_Poligono", "drawing tool, Shape 14", Tool<2>},
    {8110, "ID_Testo", "Shape 20, cursor 11", ShapeCursor<20, 11>},
    {8130, "ID_Etichettedinamiche", "Shape 24, cursor 10", ShapeCursor<24, 10>},
    {8135, "ID_Pendenze", "Shape 29, cursor 10", ShapeCursor<29, 10>},
    {8150, "ID_InserisciImmagine", "InsertPicture", [](GrafWindow& g) { g.InsertPicture(); }},
    {8160, "ID_InsertDXF", "Shape 30 (InsertDxfDrawing)", InsertDxfTool},
    {8170, "ID_Symb", "ChooseSymb, Shape 27, cursor 10",
     [](GrafWindow& g) {
       g.RunSeam("ChooseSymb");
       ShapeCursor<27, 10>(g);
     }},
    {8180, "ID_ZoomFinestra", "Shape 16, cursor 12", ShapeCursor<16, 12>},
    {8190, "ID_ZoomDinamico", "Shape 10, cursor 4", ShapeCursor<10, 4>},
    {8200, "ID_Pan", "Shape 28, cursor 9", ShapeCursor<28, 9>},
    {8210, "ID_Strumenti_Trasfpunti", "PolylineToPoints", nullptr},
    {9000, "ID_ESC", "P_KeyPress(27)", Esc},
    {9010, "ID_Prop", "as 2080", Prop},
    {9020, "ID_Elimina", "DeleteSelection", nullptr},
    {10463, nullptr, "Graf.Etichette_Cambia_dimensione", nullptr},
    {10850, "ID_Language", "language window, then the program closes", Language},
    {10855, nullptr, "frmGroups", nullptr},
    {10856, nullptr, "Graf.EsportaAltrisoftwarequorvex", nullptr},
    {10859, nullptr, "Graf.ElaboraBacino", nullptr},
    {10862, nullptr, "Elimina_Tutti_oggetti", [](GrafWindow& g) { g.doc().Elimina_Tutti_oggetti(); }},
    {10867, nullptr, "RemoveSection", nullptr},
    {10870, nullptr, "RemoveAllSections", nullptr},
    {10967, nullptr, "SetSelectedZ", nullptr},
    {10980, "ID_MAPS", "web map and point import", Maps},
    {220, nullptr, "layer list changed", Nothing, LayerListChanged},
    {230, nullptr, "model list changed", Nothing, ModelListChanged},
};

}  // namespace

std::span<const CommandRow> CommandTable() { return kCommands; }

std::span<const ToolRow> DrawingTools() { return kTools; }

const CommandRow* FindCommand(std::int32_t id) {
  // Rows of id 0 are reached by their action string only.
  if (id == 0) return nullptr;
  for (const CommandRow& row : kCommands) {
    if (row.Id == id) return &row;
  }
  return nullptr;
}

const CommandRow* FindAction(std::string_view action) {
  for (const CommandRow& row : kCommands) {
    if (row.Action != nullptr && base::EqualsNoCase(action, row.Action)) return &row;
  }
  return nullptr;
}

// --- The window's dispatcher -----------------------------------------------------------------

namespace {

CommandFailureObserver failure_observer = nullptr;

// Runs one row. A failure the command did not report itself is said in a box and the
// window goes on: passed over in silence, it looked like a command that did nothing.
void RunRow(GrafWindow& g, const CommandRow& row) {
  std::string why;
  try {
    if (row.Run != nullptr) {
      row.Run(g);
    } else {
      g.RunSeam(row.Target);
    }
  } catch (const base::Error& e) {
    why = e.description();
  } catch (const std::bad_alloc&) {
    why = program::GetLangString(11543, "There is not enough memory for this command.");
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (why.empty()) return;
  if (failure_observer != nullptr) failure_observer(row, why);
  platform::Host().MessageBox(why, platform::kMbCritical, g.doc().AppTitle);
}

// A command running; at its end, `ended` posts what it put off.
class BusyScope {
 public:
  BusyScope(bool& flag, std::function<void()> ended) : flag_(flag), ended_(std::move(ended)) { flag_ = true; }
  ~BusyScope() {
    flag_ = false;
    ended_();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& flag_;
  std::function<void()> ended_;
};

// The extents follow the survey on screen through every command that reshapes it: an
// excavation left the status bar, the legend and the plane of cut and fill on the
// ground it had dug away. Taken before a command; Follow after it makes the drawing
// extents the survey's own (its TIN's, else its points') when they were the survey's
// before, the survey moved them and the command set none of its own (an import sets
// those of all it read). Extents typed or taken from lines stay.
class SurveyExtentsWatch {
 public:
  explicit SurveyExtentsWatch(const Document& d)
      : survey_(d.ActiveMesh.get()), before_(Of(d)), drawing_(BoxOf(d.DrawingExtents)) {}
  void Follow(Document& d) const {
    if (d.ActiveMesh.get() != survey_ || survey_ == nullptr || survey_->IsSection() || d.SectionMode) return;
    if (!before_ || *before_ != drawing_ || BoxOf(d.DrawingExtents) != drawing_) return;
    const std::optional<Box> now = Of(d);
    if (now && now != before_) d.ExtentsOfActiveSurvey();
  }

 private:
  using Box = std::array<double, 6>;
  static Box BoxOf(const workspace::DrawingExtentsRecord& e) {
    return {e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax};
  }
  static std::optional<Box> Of(const Document& d) {
    const workspace::Mesh* m = d.ActiveMesh.get();
    Box b{};
    if (m != nullptr && m->Tr && m->Tr->TriangleCount() > 0) {
      m->Tr->GetExtents(b[0], b[1], b[2], b[3], b[4], b[5]);
    } else if (m != nullptr && m->pt && m->pt->Count() > 0) {
      m->pt->GetExtents(b[0], b[1], b[2], b[3], b[4], b[5]);
    } else {
      return std::nullopt;
    }
    return b;
  }
  const workspace::Mesh* survey_;
  std::optional<Box> before_;
  Box drawing_;
};

}  // namespace

void SetCommandFailureObserver(CommandFailureObserver observer) { failure_observer = observer; }

void GrafWindow::Doaction_Execute(platform::CommandControl& Control) {
  if (busy_) return;  // one command at a time: the pump may bring a second
  const CommandRow* row = FindCommand(Control.Id());
  if (row == nullptr) return;
  BusyScope busy(busy_, [this] { PostPaint(); });
  if (row->Before != nullptr) {
    try {
      row->Before(*this, Control);
    } catch (const base::Error&) {
    }
  }
  const SurveyExtentsWatch watch(doc());
  RunRow(*this, *row);
  watch.Follow(doc());
  redraw_->RefreshCounts();
}

bool GrafWindow::RunUnlessBusy(const std::function<void()>& f) {
  if (busy_) return false;
  BusyScope busy(busy_, [this] { PostPaint(); });
  f();
  return true;
}

void GrafWindow::DoAction(const std::string& action) {
  if (busy_) return;
  BusyScope busy(busy_, [this] { PostPaint(); });
  const SurveyExtentsWatch watch(doc());
  RunAction(action);
  watch.Follow(doc());
  redraw_->RefreshCounts();
}

bool GrafWindow::RunAction(const std::string& action) {
  const CommandRow* row = FindAction(action);
  if (row == nullptr) return false;
  RunRow(*this, *row);
  return true;
}

void GrafWindow::Doaction_Update(platform::CommandControl& Control) {
  auto check = [&Control](bool on) { Control.Checked(on); };
  switch (Control.Id()) {
    case 8005: check(Shape == 0); break;
    case 8062: check(Shape == 1); break;
    case 8064: check(Shape == 2); break;
    case 8066: check(Shape == 3); break;
    case 8070: check(Shape == 13); break;
    case 8080: check(Shape == 12); break;
    case 8090: check(Shape == 15); break;
    case 8100: check(Shape == 14); break;
    case 8110: check(Shape == 20); break;
    case 8130: check(Shape == 24); break;
    case 8160: check(Shape == 30); break;
    case 8180: check(Shape == 16); break;
    case 8190: check(Shape == 10); break;
    case 8200: check(Shape == 28); break;
    case 2510: check(OrthoMode); break;
    case 2520: check(GridSnap); break;
    case 2540: check(AnchorMode); break;
    case 2120:
    case 2130: {
      program::Frame* frame = program::CurrentFrame();
      if (!Loaded() || !base::EqualsNoCase(Name(), "Graf") || frame == nullptr) break;
      if (platform::CommandControl* list = frame->Held.LayerCombo)
        program::CurrentLayerIndex = list->ListIndex();
      if (const program::LayerRecord* layer = CurrentLayerRow())
        check(Control.Id() == 2120 ? layer->Visible : layer->Locked);
      break;
    }
    case 10967:
      Control.Enabled(doc().ActiveMesh && doc().ActiveMesh->pt && doc().ActiveMesh->pt->Count() > 0);
      break;
    default:
      break;
  }
}

// --- Actions ---------------------------------------------------------------------------------

std::int64_t PaintLaterTriangles = terrain::kQuietItems;

void GrafWindow::Redraw() { doc().Redraw(); }

// Decided by what the paint covers: the window's plan with the triangles of every
// survey. A paint the caller reads back (print, DXF, extents) is never put off.
bool GrafWindow::PaintLater() {
  if (!busy_ || !doc().CAD || !doc().CAD->DrawsToWindow()) return false;
  std::int64_t triangles = 0;
  for (const workspace::MeshPtr& m : doc().MeshCollection) {
    if (m && m->Tr) triangles += m->Tr->TriangleCount();
  }
  if (triangles < PaintLaterTriangles) return false;
  paint_pending_ = true;
  return true;
}

void GrafWindow::PostPaint() noexcept {
  if (!paint_pending_) return;
  try {
    platform::Host().Defer([window = std::weak_ptr<GrafWindow*>(self_)] {
      const std::shared_ptr<GrafWindow*> w = window.lock();
      // Painted already, or a command running then (its pump runs this): that command
      // posts it again as it ends, rather than this call spinning in its pump.
      if (!w || !(*w)->paint_pending_ || (*w)->busy_) return;
      GrafWindow& g = **w;
      g.paint_pending_ = false;
      g.RunUnlessBusy([&g] {
        if (g.doc().OnRedraw) g.doc().OnRedraw();
      });
    });
  } catch (...) {
    // No memory for the call: the paint stays owed, posted when the next command ends.
  }
}

void GrafWindow::SetCursor(std::int32_t n) {
  MousePointer = n;
  if (OnCursor) OnCursor(n);
}

void GrafWindow::Copia() {
  const std::ptrdiff_t i = SelectedObject(*this, doc());
  if (i < 0) return;
  Clipboard = SteppedCopy(doc().DrawingObjects[static_cast<std::size_t>(i)]);
}

void GrafWindow::Incolla() {
  if (!Clipboard) return;
  if (!doc().Undo_Add()) return;
  // The pasted object is the clipboard's new copy; the next paste copies it again, so
  // each paste lands one step further.
  Clipboard = SteppedCopy(*Clipboard);
  FreeOfGoneSurvey(doc(), *Clipboard);
  doc().DrawingObjects.push_back(*Clipboard);
  Redraw();
}

void GrafWindow::InsertPicture() {
  Document& d = doc();
  const std::ptrdiff_t selected = SelectedObject(*this, d);
  std::shared_ptr<workspace::cObj> edited;
  if (base::EqualsNoCase(CurrentSelection.Kind, "bmp") && selected >= 0) {
    if (auto* obj = std::get_if<std::shared_ptr<workspace::cObj>>(&d.DrawingObjects[static_cast<std::size_t>(selected)]))
      edited = *obj;
  }
  PictureRecord = PictureRequest{};
  if (edited) {
    PictureRecord.Mode = 2;
    PictureRecord.FileName = edited->Bitmap;
    PictureRecord.X = edited->XPos;
    PictureRecord.Y = edited->YPos;
    PictureRecord.Width = edited->width;
    PictureRecord.Height = edited->Height;
  } else {
    PictureRecord.Mode = 1;
  }
  RunSeam("ImportaRaster");
  if (PictureRecord.FileName.empty()) return;
  if (!d.Undo_Add()) return;
  std::shared_ptr<workspace::cObj> obj = edited ? edited : std::make_shared<workspace::cObj>();
  obj->ClassType = "bmp";
  obj->BMP_Stretch = 2;
  obj->Bitmap = PictureRecord.FileName;
  obj->XPos = PictureRecord.X;
  obj->YPos = PictureRecord.Y;
  obj->width = PictureRecord.Width;
  obj->Height = PictureRecord.Height;
  if (!edited) d.DrawingObjects.push_back(obj);
  Redraw();
}

void GrafWindow::InsertDxfDrawing() {
  platform::HostServices& host = platform::Host();
  const std::vector<program::Point3D>& picked = program::PickedPoints();
  // Nothing was drawn: there is no box to place the drawing in.
  if (picked.empty()) return;
  platform::FileDialogRequest request;
  request.filter = "AutoCAD DXF  (*.dxf)|*.dxf";
  const platform::FileDialogResult chosen = host.OpenFileDialog(request);
  if (!chosen.accepted || chosen.path.empty()) return;
  const std::string& file = chosen.path;
  DeclareFrameLayers();
  Document& d = doc();
  const Document::UndoMark mark = d.Undo_Mark();
  if (!d.Undo_Add()) return;
  program::Box3D box = program::EmptyBox3D();
  for (const program::Point3D& p : picked) program::ExtendBox3D(box, p);
  const double width = box.Max.X - box.Min.X;
  const double height = box.Max.Y - box.Min.Y;
  drawing::cDialog dialog;
  dialog.FormTexts = [](platform::Form& form) { program::TranslateForm(form); };
  dialog.FaultText = [](const drawing::cDXFPooled& pooled) { return PooledFaultText(pooled); };
  const std::string answer = dialog.ShowDXFImportFilter(file, box.Min.X, box.Min.Y, width, height, 0.0f);
  if (base::EqualsNoCase(answer, "CANCEL")) {
    // Nothing was inserted: no undo step, nothing to save.
    d.Undo_TakeBack(mark);
    return;
  }
  double x = 0, y = 0, sx = 1, sy = 1, xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  std::string excluded;
  float angle = 0;
  dialog.GetDXFFilterData(x, y, sx, sy, xmin, ymin, xmax, ymax, excluded, angle);
  // A scale of 0 or less (a cleared box) is the other axis's, both cleared the window's
  // proposal: either way one scale, never a stretched drawing. Typed scales stay as typed.
  const double fit = drawing::DxfFitScale(width, height, xmax - xmin, ymax - ymin);
  auto obj = std::make_shared<workspace::cObj>();
  obj->ClassType = "dxf";
  obj->Bitmap = file;
  obj->ScaX = sx > 0 ? sx : sy > 0 ? sy : fit;
  obj->ScaY = sy > 0 ? sy : sx > 0 ? sx : fit;
  // Read afresh (the file may have changed since it was pooled), before the redraw
  // draws it, so the object holds where it goes and its size.
  std::shared_ptr<drawing::cDXFPooled> pooled;
  if (d.CAD) {
    d.CAD->UT_RemoveDXFInPool(file);
    // A fault is told with the rest, once, after the drawing is shown.
    pooled = d.CAD->PoolDXF(file, true);
  }
  // A position of 0 / 0 typed into the window is the drawing's own corner. The window
  // proposes the box's corner: a box picked from the origin stays the box (it took the
  // drawing to its own corner at the box's scale).
  const bool box_at_origin = std::round(box.Min.X * 100) == 0 && std::round(box.Min.Y * 100) == 0;
  if (pooled && x == 0 && y == 0 && !box_at_origin) {
    x = pooled->Minx;
    y = pooled->Miny;
  }
  obj->XPos = x;
  obj->YPos = y;
  if (pooled) {
    obj->width = pooled->MaxX - pooled->Minx;
    obj->Height = pooled->Maxy - pooled->Miny;
  }
  obj->FontSize = angle;  // an insert keeps its rotation there
  obj->DxfLayersOut = excluded;
  program::SelectLayer("BMP");
  obj->Layer = program::CurrentLayer.Caption;
  obj->LayerVisible = program::CurrentLayer.Visible ? 1 : 0;
  d.DrawingObjects.push_back(obj);
  host.PumpMessages();
  host.SetCursor(platform::Cursor::kHourglass);
  try {
    Redraw();
  } catch (...) {
    host.SetCursor(platform::Cursor::kDefault);
    throw;
  }
  host.SetCursor(platform::Cursor::kDefault);
  if (pooled) {
    // The layers of this insert (another insert of the file may leave out others).
    pooled->LayersOut = excluded;
    TellNotDrawn(*pooled);
  }
}

}  // namespace mdv::drawing_window
