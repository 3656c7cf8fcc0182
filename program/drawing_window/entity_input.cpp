// Entity input: survey points and symbols placed with the mouse or the point dialog,
// and the lines, polygons, rectangles and texts the drawing tools picked.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <variant>

#include "base/error.h"
#include "base/numbers.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "platform/host.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/window_helpers_p.h"
#include "program/services/frame.h"
#include "program/services/geometry3d.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/line_marks.h"
#include "program/workspace/point_names.h"
#include "program/workspace/section_lines.h"
#include "symbols/resource.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {

namespace {

// Reads a setting or point property as a whole number, with 0 for anything not finite or too
// large. The 2e9 bound lies below the 32-bit limit of 2147483647, so the conversion cannot
// overflow.
std::int32_t LongOrZero(const base::Variant& v) {
  const double d = program::ToDouble(v);
  return std::isfinite(d) && std::fabs(d) < 2e9 ? base::CLng(d) : 0;
}

std::string WholeText(std::int64_t n) { return std::to_string(n); }

// The tag of a line drawn now: its link to the section view it is drawn on, if any.
std::string SectionTag(const Document& d) { return workspace::SectionLineTag(d); }

// Stamps the program's current layer on the point, so the callers run SelectLayer first; otherwise
// the point would land on whichever layer was last in use.
void CopyLayerToPoint(terrain::PointList& pt, std::int32_t i, bool with_visible) {
  pt.PointProperty(i, "Layer", base::Variant(program::CurrentLayer.Caption));
  if (with_visible)
    pt.PointProperty(i, "LayerVisible", base::Variant(std::int32_t{program::CurrentLayer.Visible ? 1 : 0}));
}

}  // namespace

// Fills the record from point i, counted from 1. Mode 0 marks an existing point, where InputPoint
// sets 1 for a new one; CaptureMode is left as it was.
void ReadPointRecord(const terrain::PointList& pt, std::int32_t i, PointInputRecord& r) {
  r.Mode = 0;
  r.Type = LongOrZero(pt.PointProperty(i, "Type"));
  r.Name = TextOf(pt.PointProperty(i, "Name"));
  pt.GetPoint(i, r.X, r.Y, r.Z);
  r.Dex = TextOf(pt.PointProperty(i, "Dex"));
  r.Symbol = LongOrZero(pt.PointProperty(i, "Simb"));
  r.SymbolScale = program::ToDouble(pt.PointProperty(i, "SimbScale"));
  r.Excluded = static_cast<std::int16_t>(LongOrZero(pt.PointProperty(i, "prj")));
  r.Color = LongOrZero(pt.PointProperty(i, "Color"));
  r.SymbolLayer = TextOf(pt.PointProperty(i, "SimbLay"));
  r.Layer = TextOf(pt.PointProperty(i, "Layer"));
  r.Index = i;
}

// Prepares the shared PointInput record, runs the point dialog and then acts on the CaptureMode it
// leaves. "New" fills in defaults and "Edit" loads the selected point; another action, such as the
// "GetCoord" sent by PointTool, shows the record as it stands.
void GrafWindow::InputPoint(const std::string& Action) {
  Document& d = doc();
  if (!d.Undo_Add()) return;
  PointInputRecord& r = PointInput;
  const workspace::MeshPtr& mesh = d.ActiveMesh;
  if (base::EqualsNoCase(Action, "New")) {
    r.Mode = 1;
    r.Type = 0;
    const std::string autonum = TextOf(SettingOf(d, "pntAutoNum"));
    const std::int32_t count = mesh && mesh->pt ? mesh->pt->Count() : 0;
    // Without an automatic number the name is the count plus one: a survey of 12 points proposes
    // "13", and a missing mesh proposes "1".
    r.Name = !autonum.empty() ? autonum : WholeText(std::int64_t{count} + 1);
    // Proposed only when no point of the survey holds it.
    if (mesh && mesh->pt) r.Name = workspace::FreeName(*mesh->pt, r.Name);
    r.X = r.Y = r.Z = 0;
    r.Dex.clear();
    r.Symbol = 0;
    r.SymbolScale = 0;
    r.SymbolLayer = program::GetLangString(10360, "");
    r.Layer = program::GetLangString(10192, "");
    r.Color = LongOrZero(SettingOf(d, "pntcolor"));
    r.Excluded = 0;
  } else if (base::EqualsNoCase(Action, "Edit")) {
    // The selection may hold no point or one past the end of the list, so the index is checked
    // against 1 to Count() before the record is touched.
    const std::int32_t i = CurrentSelection.ItemIndex;
    if (!mesh || !mesh->pt || i < 1 || i > mesh->pt->Count()) return;
    ReadPointRecord(*mesh->pt, i, r);
  }
  // Cleared before the dialog so that a mode left from an earlier run is not taken for its answer.
  // The dialog must set it before the seam returns, as it is read straight after.
  r.CaptureMode.clear();
  RunSeam("FPnt");
  // SELPT starts placing new points, with their settings in the panel and a status text. SELPTEDIT
  // below only arms the tool for one press, which PointTool turns into new coordinates for the
  // record.
  if (base::EqualsNoCase(r.CaptureMode, "SELPT")) {
    Shape = 13;
    workspace::PropHandler& panel = d.Panel();
    panel.PrivateProp = false;
    panel.InitList("pnt", false);
    panel.Draw();
    SetCursor(13);
    SayPlacing();
  } else if (base::EqualsNoCase(r.CaptureMode, "SELPTEDIT")) {
    Shape = 13;
    SetCursor(13);
  }
}

double GrafWindow::PlacedZ(double ground) {
  Document& d = doc();
  // The setting once set; until then the elevation the readout shows, the ground's.
  if (d.Panel().Stored("pntz") || std::isnan(ground)) return program::ToDouble(SettingOf(d, "pntz"));
  return ground;
}

// Tells in the status bar which elevation new points will get. The test follows PlacedZ: a stored
// "pntz" wins, and without triangles there is no ground to read, so the setting's value is shown.
void GrafWindow::SayPlacing() {
  Document& d = doc();
  const bool tin = d.ActiveMesh && d.ActiveMesh->Tr && d.ActiveMesh->Tr->TriangleCount() > 0;
  std::string where;
  if (d.Panel().Stored("pntz") || !tin) {
    where = program::GetLangString(16603, "at elevation") + " " + program::FormatNum(SettingOf(d, "pntz"));
  } else {
    where = program::GetLangString(16604, "at the ground's elevation");
  }
  SetPanel(2, program::GetLangString(16602, "Placing points") + " " + where + "; " +
                  program::GetLangString(16605, "Esc ends."),
           0, -1);
}

// The point tool's press; `ground` is the TIN's elevation under it (NaN off the TIN).
void GrafWindow::PointTool(double X, double Y, double ground) {
  Document& d = doc();
  PointInputRecord& r = PointInput;
  // Placing at the ground's elevation, a click off the TIN has none to give: refused in
  // words rather than placed at 0.
  const bool tin = d.ActiveMesh && d.ActiveMesh->Tr && d.ActiveMesh->Tr->TriangleCount() > 0;
  if (std::isnan(ground) && tin && !d.Panel().Stored("pntz")) {
    platform::Host().MessageBox(
        program::GetLangString(17171, "The click lies off the ground model: there is no elevation to give the point. "
                                      "Click on the model, or set the elevation of new points."),
        platform::kMbExclamation, "Mendrova");
    return;
  }
  const double z = PlacedZ(ground);
  // Picking coordinates for the dialog adds no point: the press goes into the record and the
  // dialog runs again. This returns before the undo step below because InputPoint takes its own.
  if (base::EqualsNoCase(r.CaptureMode, "SELPTEDIT")) {
    r.X = X;
    r.Y = Y;
    r.Z = z;
    InputPoint("GetCoord");
    return;
  }
  if (!d.Undo_Add()) return;
  const workspace::MeshPtr& mesh = d.ActiveMesh;
  if (!mesh || !mesh->pt) return;
  terrain::PointList& pt = *mesh->pt;
  pt.AddVertex(X, Y, z, 0);
  // The new vertex is the last of the list, so the count is its index for the properties set
  // below.
  const std::int32_t n = pt.Count();
  // The record's attributes are copied only when the dialog asked for placing; otherwise the point
  // gets just its coordinates and a name. The layer is selected before CopyLayerToPoint reads it.
  if (base::EqualsNoCase(r.CaptureMode, "SELPT")) {
    program::SelectLayer("PT");
    pt.PointProperty(n, "simb", base::Variant(r.Symbol));
    pt.PointProperty(n, "simbscale", base::Variant(r.SymbolScale));
    pt.PointProperty(n, "prj", base::Variant(r.Excluded));
    pt.PointProperty(n, "dex", base::Variant(r.Dex));
    pt.PointProperty(n, "Color", base::Variant(r.Color));
    pt.PointProperty(n, "Type", base::Variant(r.Type));
    CopyLayerToPoint(pt, n, true);
  }
  const std::string autonum = TextOf(SettingOf(d, "pntAutoNum"));
  // A name another point holds (an import's, a typed one) gives way to a free number.
  std::string name = autonum.empty() ? WholeText(n) : autonum;
  const bool held = workspace::NameHeld(pt, name, n);
  if (held) name = WholeText(workspace::FirstFreeNumber(pt));
  pt.PointProperty(n, "Name", base::Variant(name));
  if (!autonum.empty()) {
    // Counting goes on from the name really given. With "25" free the point is "25" and the
    // setting becomes 26; if "25" is held and 31 is the first free number, the point is "31" and
    // the setting becomes 32.
    const double next = base::Val(held ? name : autonum) + 1;
    d.Panel().Value("pntAutoNum", base::Variant(base::Variant(next).ToString()));
    d.Panel().SaveSettings("pntAutoNum");
  }
  Redraw();
  if (base::EqualsNoCase(r.CaptureMode, "SELPT")) SayPlacing();
}

// Places a symbol as a point of the survey list, with the symbol, scale and colour of the shared
// record. Unlike PointTool it sets no name and leaves the automatic number alone.
void GrafWindow::SymbolTool(double X, double Y, double Z) {
  Document& d = doc();
  if (!d.Undo_Add()) return;
  const workspace::MeshPtr& mesh = d.ActiveMesh;
  if (!mesh || !mesh->pt) return;
  terrain::PointList& pt = *mesh->pt;
  pt.AddVertex(X, Y, Z, 0);
  const std::int32_t n = pt.Count();
  program::SelectLayer("SYMB");
  const PointInputRecord& r = PointInput;
  pt.PointProperty(n, "simb", base::Variant(r.Symbol));
  pt.PointProperty(n, "simbscale", base::Variant(r.SymbolScale));
  pt.PointProperty(n, "Color", base::Variant(r.Color));
  CopyLayerToPoint(pt, n, true);
  // The symbol's own layer is the same "SYMB" selection as the point's, but its visibility is set
  // to 1 whatever the layer's state.
  pt.PointProperty(n, "simbLay", base::Variant(program::CurrentLayer.Caption));
  pt.PointProperty(n, "SimbLayVis", base::Variant(std::int32_t{1}));
  // This is the property ReadPointRecord loads as Excluded; it is fixed at 1 here and not taken
  // from the record.
  pt.PointProperty(n, "prj", base::Variant(std::int32_t{1}));
  pt.PointProperty(n, "Type", base::Variant(std::int32_t{3}));
  Redraw();
}

// Asks the installed chooser for a symbol, passing the present one and its scale, or 0 and 1 when
// none is set. With no chooser or an empty answer the record stays unchanged.
void GrafWindow::ChooseSymb() {
  PointInputRecord& r = PointInput;
  std::string answer;
  if (OnChooseSymbol) {
    answer = r.Symbol != 0 ? OnChooseSymbol(r.Symbol, r.SymbolScale) : OnChooseSymbol(0, 1);
  }
  if (answer.empty()) return;
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    // Splits the answer at the bars: "12|x|0.5" gives symbol 12 and scale 0.5, and the middle
    // field is not used. At least one field results, so fields[0] exists; with fewer than three
    // the old scale stays.
    const std::size_t bar = answer.find('|', start);
    fields.push_back(answer.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  r.Symbol = LongOrZero(base::Variant(fields[0]));
  if (fields.size() > 2) r.SymbolScale = program::ToDouble(base::Variant(fields[2]));
}

namespace {

bool PickedWithoutElevation(const program::Point3D& p) {
  // The kind is tested first, so a tag that is not text is never converted for the comparison.
  return p.Tag.VarType() == static_cast<int>(base::VarKind::String) && p.Tag.ToString() == workspace::kNoElevation;
}

// The picked points as a new list with the names of the survey points they lie on; a
// vertex picked off the TIN is marked as having no elevation.
std::shared_ptr<terrain::PointList> PickedList(Document& d, double two_pixels) {
  auto obj = std::make_shared<terrain::PointList>();
  workspace::StartVertexMarks(*obj);
  const std::vector<program::Point3D>& picked = program::PickedPoints();
  const workspace::MeshPtr& mesh = d.ActiveMesh;
  for (const program::Point3D& p : picked) {
    base::Variant name(std::string{});
    if (mesh && mesh->pt && mesh->pt->Count() > 0) {
      // The tolerance is two screen pixels in world units, so it narrows as the user zooms in.
      // Only the survey point's name is taken; the vertex keeps its picked coordinates.
      const std::int32_t k = mesh->pt->FindPoint(p.X, p.Y, two_pixels, 0);
      if (k > 0) name = mesh->pt->PointProperty(k, "Name");
    }
    obj->AddVertex(p.X, p.Y, p.Z, 0);
    obj->PointProperty(obj->Count(), "Name", name);
    if (PickedWithoutElevation(p)) workspace::MarkNoElevation(*obj, obj->Count(), true);
  }
  return obj;
}

}  // namespace

// A line needs two picked points and a polygon three: fewer make no figure, and the
// pick is refused with a beep.
void GrafWindow::StorePolyLine() {
  Document& d = doc();
  // Tested before Undo_Add so that a refused pick leaves no undo step behind.
  if (program::PickedPoints().size() < 2) {
    platform::Host().Beep();
    return;
  }
  if (!d.Undo_Add()) return;
  std::shared_ptr<terrain::PointList> obj = PickedList(d, PixelsToWorld(2));
  const std::int32_t use = LongOrZero(SettingOf(d, "linuse"));
  // The "linuse" setting picks the kind of line, with a plain polyline for values other than 1 and
  // 2. Shape 2 then overrides the setting and makes it a csPath.
  obj->Model = use == 1 ? terrain::csPath : use == 2 ? terrain::tdSection : terrain::tdPolyline;
  if (Shape == 2) obj->Model = terrain::csPath;
  const std::string tag = SectionTag(d);
  if (!tag.empty()) obj->Tag = base::Variant(tag);
  ApplyLineStyle(*obj);
  d.DrawingObjects.push_back(obj);
}

void GrafWindow::StorePol() {
  Document& d = doc();
  if (program::PickedPoints().size() < 3) {
    platform::Host().Beep();
    return;
  }
  if (!d.Undo_Add()) return;
  std::shared_ptr<terrain::PointList> obj = PickedList(d, PixelsToWorld(2));
  obj->Model = terrain::tdPolygon;
  // The ring is closed by repeating the first vertex, so three picks store four vertices. The name
  // and the no-elevation mark are copied too, since AddVertex carries only the coordinates and the
  // two ends must agree.
  const program::Point3D first = program::PickedPoints().front();
  obj->AddVertex(first.X, first.Y, first.Z, 0);
  obj->PointProperty(obj->Count(), "Name", obj->PointProperty(1, "Name"));
  if (PickedWithoutElevation(first)) workspace::MarkNoElevation(*obj, obj->Count(), true);
  const std::int32_t use = LongOrZero(SettingOf(d, "Poluse"));
  // The "Poluse" setting chooses between hull, hole and plain polygon; Shape 1 or 3 then overrides
  // it, whatever the setting says.
  obj->Model = use == 1 ? terrain::csHull : use == 2 ? terrain::csHole : terrain::tdPolygon;
  if (Shape == 1) obj->Model = terrain::csHull;
  if (Shape == 3) obj->Model = terrain::csHole;
  const std::string tag = SectionTag(d);
  if (!tag.empty()) obj->Tag = base::Variant(tag);
  ApplyPolygonStyle(*obj);
  d.DrawingObjects.push_back(obj);
}

void GrafWindow::StoreRect() {
  Document& d = doc();
  const std::vector<program::Point3D>& picked = program::PickedPoints();
  if (picked.size() < 2) return;
  // The two picks may be any opposite corners: (10, 2) and (4, 8) give x from 4 to 10 and y from 2
  // to 8. The vertices then run counterclockwise from (4, 2) and end there again, five in all.
  const double x0 = std::min(picked[0].X, picked[1].X), x1 = std::max(picked[0].X, picked[1].X);
  const double y0 = std::min(picked[0].Y, picked[1].Y), y1 = std::max(picked[0].Y, picked[1].Y);
  // A rectangle of no area is no polygon.
  if (x0 == x1 || y0 == y1) {
    platform::Host().Beep();
    return;
  }
  if (!d.Undo_Add()) return;
  auto obj = std::make_shared<terrain::PointList>();
  obj->Model = terrain::tdPolygon;
  obj->AddVertex(x0, y0, 0);
  obj->AddVertex(x1, y0, 0);
  obj->AddVertex(x1, y1, 0);
  obj->AddVertex(x0, y1, 0);
  obj->AddVertex(x0, y0, 0);
  // The corners are placed at 0 with no elevation of their own.
  workspace::StartVertexMarks(*obj);
  for (std::int32_t i = 1; i <= obj->Count(); ++i) workspace::MarkNoElevation(*obj, i, true);
  const std::int32_t use = LongOrZero(SettingOf(d, "Poluse"));
  // Here the kind comes from the setting alone; Shape is not consulted as it is in StorePol.
  obj->Model = use == 1 ? terrain::csHull : use == 2 ? terrain::csHole : terrain::tdPolygon;
  ApplyPolygonStyle(*obj);
  const std::string tag = SectionTag(d);
  if (!tag.empty()) obj->Tag = base::Variant(tag);
  d.DrawingObjects.push_back(obj);
}

// Makes a text box between the first picked point and (X, Y), whichever way it was dragged. The
// dialog fills the object in before it joins the drawing.
void GrafWindow::EnterText(double X, double Y) {
  Document& d = doc();
  const std::vector<program::Point3D>& picked = program::PickedPoints();
  if (picked.empty()) return;
  auto obj = std::make_shared<workspace::cObj>();
  obj->XPos = std::min(picked[0].X, X);
  obj->YPos = std::min(picked[0].Y, Y);
  obj->width = std::fabs(X - picked[0].X);
  obj->Height = std::fabs(Y - picked[0].Y);
  obj->ClassType = "txt";
  obj->Model = 1500;
  obj->Color = LongOrZero(SettingOf(d, "txtColor"));
  obj->FontName = TextOf(SettingOf(d, "txtFont"));
  obj->FontSize = 9;
  // The dialog reaches the object through this shared member, which is released afterwards; the
  // local pointer keeps the object alive.
  TextDialogObject = obj;
  RunSeam("FText");
  TextDialogObject.reset();
  // An empty text ends the command before the layer, the undo list or the drawing is touched.
  if (obj->Text.empty()) return;
  program::SelectLayer("TEXT");
  obj->Layer = program::CurrentLayer.Caption;
  obj->LayerVisible = program::CurrentLayer.Visible ? 1 : 0;
  obj->LayerLocked = program::CurrentLayer.Locked ? 1 : 0;
  obj->Selected = true;
  // The undo step is taken only once there is a text to add; if it is refused, the object is
  // dropped.
  if (!d.Undo_Add()) return;
  d.DrawingObjects.push_back(obj);
  // Objects are counted from 1 here, so the size after adding is the new one's number: the eighth
  // object is selected as 8.
  SelectedText = static_cast<std::int32_t>(d.DrawingObjects.size());
  CurrentSelection = SelectionRef{"txt", "obj", 0, SelectedText};
}

}  // namespace mdv::drawing_window
