// The object pages: a selected object's values shown on its page and the page's edits
// applied to the object, the grip points of the selection, and the styles new lines
// and polygons take from the pages.

#include "program/drawing_window/private_props.h"

#include <cmath>
#include <variant>

#include "base/error.h"
#include "base/numbers.h"
#include "base/text_case.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/geometry3d.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/typed_number.h"
#include "program/workspace/line_marks.h"
#include "program/workspace/point_names.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {

namespace {

using F = PageField;

// Prop_Change walks these rows to show a selection: it takes the rows whose first entry matches
// the selection's kind and reads the value the field names. The last entry is the property name
// handed to ClassProperty and matters for kListProp rows only, so it is null elsewhere.
// ChangePointProp looks its keys up here too, so a point row serves both showing and applying.
constexpr PageKey kFill[] = {
    {"pnt", "pntname", F::kPointName, nullptr},
    {"pnt", "pntx", F::kPointX, nullptr},
    {"pnt", "pnty", F::kPointY, nullptr},
    {"pnt", "pntz", F::kPointZ, nullptr},
    {"lin", "linName", F::kListProp, "name"},
    {"lin", "linstyle", F::kListProp, "Style"},
    {"lin", "linColor", F::kColor, nullptr},
    {"lin", "lingeo", F::kListProp, "geo"},
    {"lin", "linuse", F::kLineUse, nullptr},
    {"lin", "linarrow", F::kListProp, "Arr"},
    {"lin", "linarrsym", F::kListProp, "ArrS"},
    {"lin", "LinArrTh", F::kListProp, "Arrds"},
    {"lin", "linThick", F::kListProp, "Width"},
    {"lin", "linx", F::kVertexX, nullptr},
    {"lin", "liny", F::kVertexY, nullptr},
    {"lin", "linz", F::kVertexZ, nullptr},
    {"pol", "Polstyle", F::kListProp, "style"},
    {"pol", "PolFill", F::kListProp, "Fill"},
    {"pol", "PolFillColor", F::kListProp, "FillColor"},
    {"pol", "PolBitmap", F::kListProp, "Bitmap"},
    {"pol", "PolThick", F::kListProp, "Width"},
    {"pol", "PolColor", F::kColor, nullptr},
    {"pol", "poluse", F::kPolUse, nullptr},
    {"pol", "polx", F::kVertexX, nullptr},
    {"pol", "poly", F::kVertexY, nullptr},
    {"pol", "polz", F::kVertexZ, nullptr},
    {"bmp", "BmpEdge", F::kShowEdge, nullptr},
    {"bmp", "bmpFile", F::kBitmap, nullptr},
    {"bmp", "BmpStretch", F::kStretch, nullptr},
    {"bmp", "BmpX", F::kXPos, nullptr},
    {"bmp", "BmpY", F::kYPos, nullptr},
    {"bmp", "BmpW", F::kWidth, nullptr},
    {"bmp", "BmpH", F::kHeight, nullptr},
    {"dxf", "dxfX", F::kXPos, nullptr},
    {"dxf", "dxfY", F::kYPos, nullptr},
    {"dxf", "dxfW", F::kWidth, nullptr},
    {"dxf", "dxfH", F::kHeight, nullptr},
    {"dxf", "dxfSX", F::kScaX, nullptr},
    {"dxf", "dxfSY", F::kScaY, nullptr},
    {"dxf", "dxfAn", F::kFontSize, nullptr},
    {"tri", "tricolor", F::kTriColor, nullptr},
    {"tri", "triGroup", F::kTriGroup, nullptr},
};

// Rows an edit of a line goes through. FindKey takes the first row with the key, so a key stands
// once, and a line key without a row here is shown but its edits change nothing.
constexpr PageKey kLineApply[] = {
    {"lin", "linName", F::kListProp, "Name"},
    {"lin", "linColor", F::kColor, nullptr},
    {"lin", "linstyle", F::kListProp, "style"},
    {"lin", "linThick", F::kListProp, "Width"},
    {"lin", "lingeo", F::kListProp, "geo"},
    {"lin", "linuse", F::kLineUse, nullptr},
    {"lin", "linarrow", F::kListProp, "arr"},
    {"lin", "linarrsym", F::kListProp, "arrs"},
    {"lin", "LinArrTh", F::kListProp, "arrds"},
    {"lin", "linx", F::kVertexX, nullptr},
    {"lin", "liny", F::kVertexY, nullptr},
    {"lin", "linz", F::kVertexZ, nullptr},
};

// Same use for polygons. The use row goes through kPolUse, whose numbers differ from a line's: 1
// is csHull here but csPath under kLineUse.
constexpr PageKey kPolApply[] = {
    {"pol", "PolColor", F::kColor, nullptr},
    {"pol", "Polstyle", F::kListProp, "style"},
    {"pol", "PolFill", F::kListProp, "Fill"},
    {"pol", "PolFillColor", F::kListProp, "FillColor"},
    {"pol", "PolBitmap", F::kListProp, "Bitmap"},
    {"pol", "PolThick", F::kListProp, "Width"},
    {"pol", "poluse", F::kPolUse, nullptr},
    {"pol", "polx", F::kVertexX, nullptr},
    {"pol", "poly", F::kVertexY, nullptr},
    {"pol", "polz", F::kVertexZ, nullptr},
};

// Pictures and drawings are both cObj, so their rows share one table and one apply method. BmpX
// and dxfX, for example, both end in XPos. The lookup goes by key alone; the page entry is not
// compared.
constexpr PageKey kBmpApply[] = {
    {"bmp", "bmpFile", F::kBitmap, nullptr},
    {"bmp", "BmpEdge", F::kShowEdge, nullptr},
    {"bmp", "BmpStretch", F::kStretch, nullptr},
    {"bmp", "BmpX", F::kXPos, nullptr},
    {"dxf", "dxfX", F::kXPos, nullptr},
    {"bmp", "BmpY", F::kYPos, nullptr},
    {"dxf", "dxfY", F::kYPos, nullptr},
    {"bmp", "BmpW", F::kWidth, nullptr},
    {"dxf", "dxfW", F::kWidth, nullptr},
    {"bmp", "BmpH", F::kHeight, nullptr},
    {"dxf", "dxfH", F::kHeight, nullptr},
    {"dxf", "dxfSX", F::kScaX, nullptr},
    {"dxf", "dxfSY", F::kScaY, nullptr},
    {"dxf", "dxfAn", F::kFontSize, nullptr},
};

// Compares keys without regard to case, since the tables mix spellings such as linThick and
// LinArrTh. The result points into the table passed in and is null for an unknown key, which
// callers must test before use.
const PageKey* FindKey(std::span<const PageKey> table, const std::string& key) {
  for (const PageKey& row : table) {
    if (base::EqualsNoCase(row.Key, key)) return &row;
  }
  return nullptr;
}

double Num(const base::Variant& v) { return program::ToDouble(v); }

// A number typed on a page through the one check for `kind`; nothing when refused (said
// in words, naming the row's key).
std::optional<double> PageNumber(const std::string& key, const base::Variant& value, program::TypedKind kind) {
  // A value that already holds a number skips the text parsing but not the check for its kind.
  // Everything else is checked as text, an empty value as an empty string, so CheckedNumber
  // decides what a cleared row means.
  const base::VarKind k = value.kind();
  if (k == base::VarKind::Integer || k == base::VarKind::Long || k == base::VarKind::Single ||
      k == base::VarKind::Double) {
    const double v = value.ToDouble();
    if (program::RefuseTyped(key, v, kind)) return std::nullopt;
    return v;
  }
  return program::CheckedNumber(key, value.IsEmpty() ? std::string() : value.ToString(), kind);
}

// Writes the value to the first panel row with this key; rows count from 1. A key the panel does
// not list is passed over silently, so a table may hold rows the current page lacks.
void SetPage(workspace::PropHandler& panel, const char* key, const base::Variant& value) {
  for (std::int32_t i = 1; i <= panel.nProps(); ++i) {
    if (base::EqualsNoCase(panel.key(i), key)) {
      panel.UpdateProp(i, value);
      return;
    }
  }
}

// A line's vertex coordinate; 0 without a selected vertex.
double VertexCoordinate(const terrain::PointList& list, std::int32_t item, F field) {
  // Item numbers start at 1, so zero or less means that the line is selected without one of its
  // vertices.
  if (item <= 0) return 0;
  double x = 0, y = 0, z = 0;
  list.GetPoint(item, x, y, z);
  return field == F::kVertexX ? x : field == F::kVertexY ? y : z;
}

// A line's or polygon's edit, by its table row.
void ApplyToList(terrain::PointList& list, const PageKey& row, const base::Variant& value,
                 std::int32_t item) {
  // Shared by lines and polygons; the row's field decides what changes. The caller has taken the
  // undo step and resolved the list. Vertex fields need a selected vertex and a number that passes
  // its check, otherwise the list stays as it is.
  switch (row.Field) {
    case F::kListProp:
      list.ClassProperty(row.ListKey, value);
      break;
    case F::kColor:
      list.Color = base::CLng(Num(value));
      break;
    case F::kLineUse: {
      const std::int32_t use = base::CLng(Num(value));
      // The number is the inverse of what Prop_Change shows: 0 for tdPolyline, 1 for csPath. Any
      // other number leaves Model unchanged, so both places must be altered together.
      if (use == 0) list.Model = terrain::tdPolyline;
      if (use == 1) list.Model = terrain::csPath;
      break;
    }
    case F::kPolUse: {
      const std::int32_t use = base::CLng(Num(value));
      // Pairs with the kPolUse branch of Prop_Change: 0 is tdPolygon, 1 csHull and 2 csHole. Other
      // numbers leave the outline's model alone.
      if (use == 0) list.Model = terrain::tdPolygon;
      if (use == 1) list.Model = terrain::csHull;
      if (use == 2) list.Model = terrain::csHole;
      break;
    }
    case F::kVertexX:
    case F::kVertexY: {
      if (item <= 0) break;
      const std::optional<double> v = PageNumber(row.Key, value, program::TypedKind::kPlan);
      if (!v) break;
      // Only the edited coordinate is handed over; the others go as nullopt. An edit of linx thus
      // passes x alone and does not write back a y or z rounded by the page's text.
      list.ChangePoint(item, row.Field == F::kVertexX ? v : std::nullopt, row.Field == F::kVertexY ? v : std::nullopt,
                       std::nullopt);
      // The move changes the plan position, so the list's bounds are brought up to date at once.
      list.UpdateBounds();
      break;
    }
    case F::kVertexZ:
      if (item > 0) {
        const std::optional<double> v = PageNumber(row.Key, value, program::TypedKind::kElevation);
        if (!v) break;
        list.ChangePoint(item, std::nullopt, std::nullopt, *v);
        // A typed elevation is the vertex's own, 0 included.
        workspace::AdoptVertexMarks(list);
        workspace::MarkNoElevation(list, item, false);
      }
      break;
    default:
      break;
  }
}

// Stamps the object with the layer current at the time of the call, so SelectLayer has to run
// before it. Visible and Locked are stored as the numbers 1 and 0, not as booleans.
void CopyLayer(terrain::PointList& obj) {
  const program::LayerRecord& layer = program::CurrentLayer;
  obj.ClassProperty("Layer", base::Variant(layer.Caption));
  obj.ClassProperty("LayerVisible", base::Variant(std::int32_t{layer.Visible ? 1 : 0}));
  obj.ClassProperty("LayerLocked", base::Variant(std::int32_t{layer.Locked ? 1 : 0}));
}

}  // namespace

// These four views refer to constant arrays that live as long as the program, so callers may keep
// them.
std::span<const PageKey> PageFillTable() { return kFill; }
std::span<const PageKey> LineApplyTable() { return kLineApply; }
std::span<const PageKey> PolApplyTable() { return kPolApply; }
std::span<const PageKey> BmpApplyTable() { return kBmpApply; }

// --- The window's side ------------------------------------------------------------------

workspace::cObj* GrafWindow::SelectedObj(std::int32_t index) {
  // Indexes count from 1 while the vector counts from 0: index 3 reads element 2. Zero, negative
  // and too large indexes give null, and so does an entry of another type. The pointer does not
  // own the object and holds only while the document keeps the entry.
  std::vector<DrawingObject>& objects = doc().DrawingObjects;
  if (index < 1 || static_cast<std::size_t>(index) > objects.size()) return nullptr;
  auto* obj = std::get_if<std::shared_ptr<workspace::cObj>>(&objects[static_cast<std::size_t>(index - 1)]);
  return obj != nullptr ? obj->get() : nullptr;
}

// Works as SelectedObj does but answers only for entries that hold a point list. A picture's index
// therefore gives null here, and a line's index gives null there.
terrain::PointList* GrafWindow::SelectedList(std::int32_t index) {
  std::vector<DrawingObject>& objects = doc().DrawingObjects;
  if (index < 1 || static_cast<std::size_t>(index) > objects.size()) return nullptr;
  auto* list = std::get_if<workspace::PointListPtr>(&objects[static_cast<std::size_t>(index - 1)]);
  return list != nullptr ? list->get() : nullptr;
}

// Switches the panel to the selected object's own values. The order matters: SetPage updates only
// rows the panel already has, so InitList comes before Prop_Change, and Draw comes last to show
// the filled values.
void GrafWindow::DoPrivateProp() {
  workspace::PropHandler& panel = doc().Panel();
  panel.PrivateProp = true;
  panel.InitList(CurrentSelection.Kind, false);
  Prop_Change(CurrentSelection.Kind);
  panel.Draw();
}

// Reads each row of the kind's page from the selection and writes it to the panel. Inside the
// switch, break leads on to SetPage, while continue goes to the next table row and leaves the
// panel's row as it was. A new case must choose between the two.
void GrafWindow::Prop_Change(const std::string& Kind) {
  workspace::PropHandler& panel = doc().Panel();
  const SelectionRef& s = CurrentSelection;
  const workspace::MeshPtr& mesh = doc().ActiveMesh;
  for (const PageKey& row : kFill) {
    if (!base::EqualsNoCase(row.Page, Kind)) continue;
    base::Variant value;
    switch (row.Field) {
      case F::kPointName:
      case F::kPointX:
      case F::kPointY:
      case F::kPointZ: {
        if (!mesh || !mesh->pt) continue;
        if (row.Field == F::kPointName) {
          value = mesh->pt->PointProperty(s.ItemIndex, "Name");
        } else {
          double x = 0, y = 0, z = 0;
          mesh->pt->GetPoint(s.ItemIndex, x, y, z);
          const double v = row.Field == F::kPointX ? x : row.Field == F::kPointY ? y : z;
          // Coordinates go to the panel as text from FormatNum, not as raw doubles.
          value = base::Variant(program::FormatNum(base::Variant(v)));
        }
        break;
      }
      case F::kListProp:
      case F::kColor:
      case F::kLineUse:
      case F::kPolUse:
      case F::kVertexX:
      case F::kVertexY:
      case F::kVertexZ: {
        // These fields all live on the selected point list, so one lookup serves them. When the
        // selection is not a list, the row is skipped instead of being shown blank.
        terrain::PointList* list = SelectedList(s.ObjectIndex);
        if (list == nullptr) continue;
        if (row.Field == F::kListProp) {
          value = list->ClassProperty(row.ListKey);
        } else if (row.Field == F::kColor) {
          value = base::Variant(list->Color);
        } else if (row.Field == F::kLineUse) {
          // A model that is neither of the two has no number on the page, so the row keeps its
          // value.
          if (list->Model == terrain::csPath) value = base::Variant(std::int32_t{1});
          else if (list->Model == terrain::tdPolyline) value = base::Variant(std::int32_t{0});
          else continue;
        } else if (row.Field == F::kPolUse) {
          // The page shows the selected outline's own use, not the one new polygons take.
          if (list->Model == terrain::tdPolygon) value = base::Variant(std::int32_t{0});
          else if (list->Model == terrain::csHull) value = base::Variant(std::int32_t{1});
          else if (list->Model == terrain::csHole) value = base::Variant(std::int32_t{2});
          else continue;
        } else {
          // With no vertex selected VertexCoordinate answers 0, so the coordinate rows then show
          // zero.
          value = base::Variant(program::FormatNum(base::Variant(VertexCoordinate(*list, s.ItemIndex, row.Field))));
        }
        break;
      }
      case F::kTriColor:
      case F::kTriGroup: {
        if (!mesh || !mesh->Tr) continue;
        value = base::Variant(row.Field == F::kTriColor ? mesh->Tr->Color(s.ItemIndex)
                                                        : mesh->Tr->Group(s.ItemIndex));
        break;
      }
      // The remaining fields belong to a cObj. Their values go to the panel with their own types,
      // unlike point and vertex coordinates, which are turned into text first.
      default: {
        workspace::cObj* o = SelectedObj(s.ObjectIndex);
        if (o == nullptr) continue;
        switch (row.Field) {
          case F::kShowEdge: value = base::Variant(o->BMP_ShowEdge); break;
          case F::kBitmap: value = base::Variant(o->Bitmap); break;
          case F::kStretch: value = base::Variant(o->BMP_Stretch); break;
          case F::kXPos: value = base::Variant(o->XPos); break;
          case F::kYPos: value = base::Variant(o->YPos); break;
          case F::kWidth: value = base::Variant(o->width); break;
          case F::kHeight: value = base::Variant(o->Height); break;
          case F::kScaX: value = base::Variant(o->ScaX); break;
          case F::kScaY: value = base::Variant(o->ScaY); break;
          case F::kFontSize: value = base::Variant(o->FontSize); break;
          default: continue;
        }
        break;
      }
    }
    SetPage(panel, row.Key, value);
  }
}

void GrafWindow::ChangeLineProp(const std::string& key, const base::Variant& Value) {
  // A base::Error raised anywhere in the edit, for instance by a value that does not convert, ends
  // it here without reaching the caller. Undo_Add comes before the change so that the earlier
  // state is recorded, and a false answer cancels the edit.
  try {
    if (!doc().Undo_Add()) return;
    const PageKey* row = FindKey(kLineApply, key);
    terrain::PointList* list = SelectedList(CurrentSelection.ObjectIndex);
    if (row == nullptr || list == nullptr) return;
    ApplyToList(*list, *row, Value, CurrentSelection.ItemIndex);
  } catch (const base::Error&) {
  }
}

// Follows the same steps as ChangeLineProp with the polygon table, but a base::Error goes on to
// the caller.
void GrafWindow::ChangePolProp(const std::string& key, const base::Variant& Value) {
  if (!doc().Undo_Add()) return;
  const PageKey* row = FindKey(kPolApply, key);
  terrain::PointList* list = SelectedList(CurrentSelection.ObjectIndex);
  if (row == nullptr || list == nullptr) return;
  ApplyToList(*list, *row, Value, CurrentSelection.ItemIndex);
}

void GrafWindow::ChangeBmpProp(const std::string& key, const base::Variant& Value) {
  // The undo step comes first and the object is looked up after it, so no pointer is held across
  // Undo_Add.
  if (!doc().Undo_Add()) return;
  const PageKey* row = FindKey(kBmpApply, key);
  workspace::cObj* o = SelectedObj(CurrentSelection.ObjectIndex);
  if (row != nullptr && o != nullptr) {
    // Position and size are lengths in the plan and are checked as kPlan. Scales and the font size
    // are numbers too, but of kind kAny.
    const bool place = row->Field == F::kXPos || row->Field == F::kYPos || row->Field == F::kWidth ||
                       row->Field == F::kHeight;
    const bool number = place || row->Field == F::kScaX || row->Field == F::kScaY || row->Field == F::kFontSize;
    // Fields that are not numbers get a placeholder 0.0, so an empty result below can only mean a
    // refused number. The switch reads the placeholder in none of their cases.
    const std::optional<double> v =
        number ? PageNumber(key, Value, place ? program::TypedKind::kPlan : program::TypedKind::kAny) : 0.0;
    // A refused number leaves the object untouched; the grip points are rebuilt from its present
    // values.
    if (!v) {
      FillLocalData();
      return;
    }
    switch (row->Field) {
      case F::kBitmap: o->Bitmap = Value.ToString(); break;
      case F::kShowEdge: o->BMP_ShowEdge = Value.ToBool(); break;
      case F::kStretch: o->BMP_Stretch = base::CLng(Num(Value)); break;
      case F::kXPos: o->XPos = *v; break;
      case F::kYPos: o->YPos = *v; break;
      case F::kWidth: o->width = *v; break;
      case F::kHeight: o->Height = *v; break;
      case F::kScaX: o->ScaX = *v; break;
      case F::kScaY: o->ScaY = *v; break;
      case F::kFontSize: o->FontSize = static_cast<float>(*v); break;
      default: break;
    }
  }
  // The corners depend on position, size and, for a drawing, scale, so the grip points are rebuilt
  // after the edit. This also runs when the key or the object was not found.
  FillLocalData();
}

// A selected survey point's page: its name and coordinates applied as typed, or refused
// in words (a name another point holds, a number no survey keeps); the page then shows
// the point as it is.
void GrafWindow::ChangePointProp(const std::string& key, const base::Variant& value) {
  const PageKey* row = FindKey(kFill, key);
  const workspace::MeshPtr& mesh = doc().ActiveMesh;
  const std::int32_t i = CurrentSelection.ItemIndex;
  // Point numbers run from 1 to Count. Without a known key, an active mesh with points and a valid
  // selection, nothing is changed or redrawn.
  if (row == nullptr || !mesh || !mesh->pt || i < 1 || i > mesh->pt->Count()) return;
  terrain::PointList& pt = *mesh->pt;
  if (row->Field == F::kPointName) {
    const std::string name = value.ToString();
    // The name is checked before Undo_Add, so a refused name leaves no undo step behind.
    if (!workspace::RefuseHeldName(pt, name, i)) {
      if (!doc().Undo_Add()) return;
      // A cleared name does not stay empty: FreeName is asked for one starting from the point's
      // number. Clearing the name of point 7 passes the text 7 and the index 7.
      pt.PointProperty(i, "Name", base::Variant(name.empty() ? workspace::FreeName(pt, std::to_string(i), i) : name));
    }
  } else if (row->Field == F::kPointX || row->Field == F::kPointY || row->Field == F::kPointZ) {
    // Elevations and plan coordinates have separate checks, so the kind follows the field: kPointZ
    // is checked as kElevation, x and y as kPlan.
    const program::TypedKind kind = row->Field == F::kPointZ ? program::TypedKind::kElevation : program::TypedKind::kPlan;
    const std::optional<double> v = PageNumber(key, value, kind);
    if (v) {
      if (!doc().Undo_Add()) return;
      pt.ChangePoint(i, row->Field == F::kPointX ? v : std::nullopt, row->Field == F::kPointY ? v : std::nullopt,
                     row->Field == F::kPointZ ? v : std::nullopt);
      pt.UpdateBounds();
    }
  }
  // Runs after a refusal as well as after a change: the page is filled again from the point, which
  // replaces the rejected text with the stored value. Only a false answer from Undo_Add skips
  // this.
  Prop_Change("pnt");
  FillLocalData();
}

// An edit of the page in private mode, from the document's settings reaction.
void GrafWindow::ObjectProp(const std::string& key, const base::Variant& value) {
  // The first three letters name the page: LinArrTh gives lin and BmpX gives bmp. A key shorter
  // than three letters is taken whole and matches no page.
  const std::string prefix = base::FoldCase(key.substr(0, 3));
  // Points are told by the selection's kind, not by the key, and this test comes first. With a
  // point selected, every edit goes to ChangePointProp whatever its prefix.
  if (base::EqualsNoCase(CurrentSelection.Kind, "pnt")) {
    ChangePointProp(key, value);
  } else if (prefix == "lin") {
    ChangeLineProp(key, value);
  } else if (prefix == "pol") {
    ChangePolProp(key, value);
  } else if (prefix == "bmp" || prefix == "dxf") {
    ChangeBmpProp(key, value);
  } else if (base::EqualsNoCase(key, "tricolor") || base::EqualsNoCase(key, "trigroup")) {
    // The triangle page applies to the selected triangle of the active TIN.
    const workspace::MeshPtr& mesh = doc().ActiveMesh;
    // Triangles count from 1 to TriangleCount. The kind is tested because ItemIndex numbers points
    // or vertices when something else is selected.
    if (!base::EqualsNoCase(CurrentSelection.Kind, "tri") || !mesh || !mesh->Tr) return;
    const std::int32_t t = CurrentSelection.ItemIndex;
    if (t < 1 || t > mesh->Tr->TriangleCount()) return;
    if (base::EqualsNoCase(key, "tricolor")) mesh->Tr->SetColor(t, base::CLng(Num(value)));
    else mesh->Tr->SetGroup(t, base::CLng(Num(value)));
  }
}

void GrafWindow::FillLocalData() {
  // Clearing comes first, so every early return below leaves no grip points from the previous
  // selection. Kinds without a branch, such as tri, have none.
  program::ClearPoints3D();
  const SelectionRef& s = CurrentSelection;
  if (base::EqualsNoCase(s.Kind, "pnt")) {
    const workspace::MeshPtr& mesh = doc().ActiveMesh;
    if (!mesh || !mesh->pt || s.ItemIndex < 1 || s.ItemIndex > mesh->pt->Count()) return;
    double x = 0, y = 0, z = 0;
    mesh->pt->GetPoint(s.ItemIndex, x, y, z);
    program::AddPoint3D(x, y, z);
  } else if (base::EqualsNoCase(s.Kind, "lin") || base::EqualsNoCase(s.Kind, "pol")) {
    const terrain::PointList* list = SelectedList(s.ObjectIndex);
    if (list == nullptr) return;
    // Each vertex becomes one grip point, added in list order, so the grip numbers match the
    // vertex numbers.
    for (std::int32_t i = 1; i <= list->Count(); ++i) {
      double x = 0, y = 0, z = 0;
      list->GetPoint(i, x, y, z);
      program::AddPoint3D(x, y, z);
    }
  } else if (base::EqualsNoCase(s.Kind, "bmp") || base::EqualsNoCase(s.Kind, "dxf")) {
    const workspace::cObj* o = SelectedObj(s.ObjectIndex);
    if (o == nullptr) return;
    const bool dxf = base::EqualsNoCase(s.Kind, "dxf");
    // A drawing's width and height are in its own units and are scaled to the plan; a picture's
    // are used as they are. With ScaX 0.5, width 200 and XPos 10, w is 100 and the right corners
    // lie at x 110.
    const double w = dxf ? o->ScaX * o->width : o->width;
    const double h = dxf ? o->ScaY * o->Height : o->Height;
    // The four corners go round the rectangle from (XPos, YPos), at elevation 0. With positive
    // sizes that runs counter-clockwise from the lower left.
    program::AddPoint3D(o->XPos, o->YPos, 0);
    program::AddPoint3D(o->XPos + w, o->YPos, 0);
    program::AddPoint3D(o->XPos + w, o->YPos + h, 0);
    program::AddPoint3D(o->XPos, o->YPos + h, 0);
  }
}

// Every new line and outline is styled here: its vertices hold their own elevations, 0
// included, unless marked as having none (line_marks.h).
void GrafWindow::ApplyLineStyle(terrain::PointList& Obj) {
  // Outlines take their style from the polygon page. Returning here keeps the line settings from
  // overwriting it and StartVertexMarks from running twice.
  if (Obj.Model == terrain::tdPolygon || Obj.Model == terrain::csHull || Obj.Model == terrain::csHole) {
    ApplyPolygonStyle(Obj);
    return;
  }
  workspace::StartVertexMarks(Obj);
  // The layer is selected before CopyLayer reads it at the end. A model that is neither of these
  // two keeps whichever layer is current.
  if (Obj.Model == terrain::tdPolyline) program::SelectLayer("LINES");
  if (Obj.Model == terrain::csPath) program::SelectLayer("VINC");
  const workspace::PropHandler& panel = doc().Panel();
  Obj.Color = base::CLng(Num(panel.Value("linColor")));
  Obj.ClassProperty("style", panel.Value("linstyle"));
  Obj.ClassProperty("Width", panel.Value("linThick"));
  Obj.ClassProperty("geo", panel.Value("lingeo"));
  Obj.ClassProperty("arr", panel.Value("linarrow"));
  Obj.ClassProperty("arrs", panel.Value("linarrsym"));
  Obj.ClassProperty("arrds", panel.Value("LinArrTh"));
  CopyLayer(Obj);
}

void GrafWindow::ApplyPolygonStyle(terrain::PointList& Obj) {
  workspace::StartVertexMarks(Obj);
  // Plain polygons go on the same layer as polylines, hulls and holes on the same one as csPath
  // lines. As for lines, the selection must precede CopyLayer.
  program::SelectLayer(Obj.Model == terrain::tdPolygon ? "LINES" : "VINC");
  const workspace::PropHandler& panel = doc().Panel();
  Obj.Color = base::CLng(Num(panel.Value("PolColor")));
  Obj.ClassProperty("Width", panel.Value("PolThick"));
  Obj.ClassProperty("Fill", panel.Value("PolFill"));
  Obj.ClassProperty("style", panel.Value("Polstyle"));
  Obj.ClassProperty("FillColor", panel.Value("PolFillColor"));
  Obj.ClassProperty("Bitmap", panel.Value("PolBitmap"));
  CopyLayer(Obj);
}

}  // namespace mdv::drawing_window
