/*
 * Edits the active survey's points and the drawing's lines and outlines, and turns typed lists of
 * point names into drawing objects. InstallPointTools registers the commands with the window as
 * named handlers; a command checks the selection or survey, asks for a number where it needs one,
 * and then works on the document and redraws. Undo_Add comes before the survey or the drawing
 * objects are changed, and a refusal from it ends the command. The FVinc dialog puts its text,
 * line by line, in LinkText; CreaLinks reads that through ParseLinks and passes each object to
 * FinishObject. Point, vertex and selection indexes count from 1.
 */
#include "program/commands/point_tools.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/atomic_file.h"
#include "base/cp1252.h"
#include "base/error.h"
#include "base/numbers.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/commands/tin_commands.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/selection.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/services/typed_number.h"
#include "program/workspace/line_marks.h"
#include "program/workspace/point_names.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

// The lines CreaLinks builds from, shared by the dialog and the "Graf.CreaLinks" command.
// CreaCollegamenti replaces them all on each apply, and they outlast the dialog, so the command
// can run again on the last applied text.
std::vector<std::string> LinkText;

namespace {

using program::GetLangString;
using workspace::Document;
using workspace::PointListPtr;

// Both texts are string-table numbers; a title of 0 gives an empty title instead of a lookup.
int Message(std::int32_t text, int style, std::int32_t title) {
  return platform::Host().MessageBox(L(text), style, title != 0 ? L(title) : std::string());
}

bool Selected(const terrain::PointList& pt, std::int32_t i) { return drawing_window::PointSelected(pt, i); }

// The point-list drawing object the selection names ("lin" or "pol"); null when the
// selection is something else. `any` tells whether anything is selected at all.
PointListPtr SelectedList(GrafWindow& g, bool& any) {
  const drawing_window::SelectionRef& s = g.CurrentSelection;
  // Set before the kind is tested, so a caller that gets null can tell "nothing selected" from
  // "something of the wrong kind" and answer each in its own way.
  any = !s.Kind.empty() || g.SelectedText != 0;
  if (!base::EqualsNoCase(s.Kind, "lin") && !base::EqualsNoCase(s.Kind, "pol")) return nullptr;
  std::vector<workspace::DrawingObject>& objects = g.doc().DrawingObjects;
  // ObjectIndex counts from 1, so 0 means no object and 1 is objects[0]. The upper bound also
  // catches an index left over from a longer list.
  if (s.ObjectIndex < 1 || static_cast<std::size_t>(s.ObjectIndex) > objects.size()) return nullptr;
  const auto* list = std::get_if<PointListPtr>(&objects[static_cast<std::size_t>(s.ObjectIndex - 1)]);
  return list != nullptr ? *list : nullptr;
}

// "ab" read with "," or "." as decimal point, the whole text a number.
bool ReadNumber(const std::string& text, double& value) {
  // Works on a copy with the commas turned into points, so "12,5" is read as 12.5. Text that is
  // empty or only spaces fails, as does a value that is not finite; `value` should be used only
  // after a true result.
  std::string dotted = text;
  for (char& c : dotted)
    if (c == ',') c = '.';
  const std::size_t first = dotted.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  const base::Variant v(dotted);
  if (!v.IsNumeric()) return false;
  try {
    value = v.ToDouble();
  } catch (const base::Error&) {
    return false;
  }
  return std::isfinite(value);
}

// Keeps empty pieces: "1..2" split at '.' gives "1", "" and "2". Even an empty text gives one
// piece, which is why callers may take front() of the result without a check.
std::vector<std::string> SplitFields(std::string_view text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    out.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// A resize answer: the prompt around the object's length, the number typed (0: none).
// A number no survey holds is refused in words: nothing.
std::optional<double> AskLength(const terrain::PointList& list) {
  const std::string prompt = L(10782) + " " + program::FormatNum(base::Variant(list.Length())) + " " +
                             L(10783) + "\r\n\r\n" + L(10784);
  return program::CheckedNumber(L(10784), platform::Host().InputBox(prompt, "", ""), program::TypedKind::kPlan);
}

// Common body of the line and polygon commands. With nothing selected it ends silently; a
// selection of the wrong kind gets the message for the command in use. The object is changed in
// place, unlike in MakeOffset, where a closed outline is copied first.
void Resize(GrafWindow& g, bool polygon) {
  bool any = false;
  PointListPtr list = SelectedList(g, any);
  if (!any) return;
  // A null list gets a model that neither test below accepts, so `fits` can be worked out without
  // touching the pointer.
  const terrain::cEnumModel m = list ? list->Model : terrain::tdPoint;
  const bool fits = polygon ? (m == terrain::tdPolygon || m == terrain::csHull || m == terrain::csHole)
                            : m == terrain::tdPolyline;
  if (!list || !fits) {
    Message(polygon ? 10800 : 10780, platform::kMbCritical, polygon ? 10801 : 10781);
    return;
  }
  const std::optional<double> typed = AskLength(*list);
  if (!typed || *typed == 0) return;
  const double size = *typed;
  if (!g.doc().Undo_Add()) return;
  if (polygon) {
    list->Shrink(size);
  } else {
    list->ResizePolyLine(size);
  }
  g.Redraw();
}

// A new polygon-like object with the window's polygon style, appended to the drawing.
void AppendOutline(GrafWindow& g, std::shared_ptr<terrain::PointList> outline) {
  // The style is applied while the outline is still owned here, since the move on the next line
  // leaves the pointer empty.
  g.ApplyPolygonStyle(*outline);
  g.doc().DrawingObjects.emplace_back(std::move(outline));
}

void CopyCurrentLayer(terrain::PointList& list) {
  // Reads the program-wide current layer, so a caller that wants a certain layer must call
  // SelectLayer first. Visibility is stored as the number 1 or 0, not as a boolean.
  list.ClassProperty("Layer", base::Variant(program::CurrentLayer.Caption));
  list.ClassProperty("LayerVisible", base::Variant(std::int32_t{program::CurrentLayer.Visible ? 1 : 0}));
}

// The object built so far gets the line settings and its layer and joins the drawing.
void FinishObject(Document& d, const std::shared_ptr<terrain::PointList>& obj) {
  workspace::PropHandler& panel = d.Panel();
  // A panel value that cannot be converted leaves the colour the object already has; the rest of
  // the settings are still applied.
  try {
    obj->Color = base::CLng(program::ToDouble(panel.Value("linColor")));
  } catch (const base::Error&) {
  }
  const terrain::cEnumModel m = obj->Model;
  const bool closed = m == terrain::tdPolygon || m == terrain::csHull || m == terrain::csHole;
  if (closed) {
    // Outlines count their styles from 1 (0 draws no outline): the line style's 0, a
    // solid line, would leave the object invisible.
    const double style = program::ToDouble(panel.Value("linstyle"));
    // Panel style 0 becomes 1 and 2 becomes 3. A value that is not finite, or is 1,000,000 or more
    // in size, falls back to 1, which also keeps the conversion and the added 1 inside 32 bits.
    obj->ClassProperty("style", base::Variant(std::int32_t{std::isfinite(style) && std::fabs(style) < 1e6
                                                               ? base::CLng(style) + 1 : 1}));
  } else {
    obj->ClassProperty("style", panel.Value("linstyle"));
  }
  obj->ClassProperty("Width", panel.Value("linThick"));
  // The model picks the layer, and this must come before CopyCurrentLayer, which stamps whatever
  // layer is current. An object with none of these models stays on the layer that was current
  // already.
  if (m == terrain::tdPolyline || m == terrain::tdPolygon) program::SelectLayer("LINES");
  if (m == terrain::csHull || m == terrain::csHole || m == terrain::csPath) program::SelectLayer("VINC");
  CopyCurrentLayer(*obj);
  d.DrawingObjects.emplace_back(obj);
}

}  // namespace

// --- Elevations and coordinates ----------------------------------------------------------------

void SetSelectedZ(GrafWindow& Graf) {
  Document& d = Graf.doc();
  terrain::PointList* pt = ActiveSurvey(d);
  if (pt == nullptr) return;
  const std::string answer = platform::Host().InputBox(GetLangString(10217, "Quota (Z)"), d.AppTitle, "0");
  // A cancelled box answers an empty text: nothing changes.
  if (answer.empty()) return;
  const std::optional<double> typed =
      program::CheckedNumber(GetLangString(10217, "Quota (Z)"), answer, program::TypedKind::kElevation);
  if (!typed) return;
  const double z = *typed;
  if (!d.Undo_Add()) return;
  // The two nullopt arguments stand for x and y, so only the elevation is given a new value. The
  // loop goes by each point's own selected state, not by the window's CurrentSelection.
  for (std::int32_t i = 1; i <= pt->Count(); ++i)
    if (Selected(*pt, i)) pt->ChangePoint(i, std::nullopt, std::nullopt, z);
  pt->UpdateBounds();
  Graf.Redraw();
}

void ShiftElevations(GrafWindow& Graf) {
  Document& d = Graf.doc();
  terrain::PointList* pt = ActiveSurvey(d);
  const drawing_window::SelectionRef& s = Graf.CurrentSelection;
  // The command needs one current point as its reference, and its index must still lie within
  // 1..Count before GetPoint is called with it.
  if (pt == nullptr || !base::EqualsNoCase(s.Kind, "pnt") || s.ItemIndex < 1 || s.ItemIndex > pt->Count()) {
    Message(10431, platform::kMbCritical, 10432);
    return;
  }
  double x = 0, y = 0, z0 = 0;
  pt->GetPoint(s.ItemIndex, x, y, z0);
  const std::string answer =
      platform::Host().InputBox(L(10433), L(10434), base::Variant(z0).ToString());
  if (!program::CheckedNumber(L(10433), answer, program::TypedKind::kElevation)) return;
  // ReadNumber rejects an empty answer, which is what a cancelled box gives. Without this step a
  // cancel could pass for an elevation and shift the whole survey.
  double z = 0;
  if (!ReadNumber(answer, z)) return;
  if (!d.Undo_Add()) return;
  // Taken once, before the loop reuses `z` for each point. With the reference point at 100 and
  // 102.5 typed the shift is 2.5: the reference lands on 102.5 and a point at 98 goes to 100.5.
  // All points move, selected or not.
  const double shift = z - z0;
  for (std::int32_t i = 1; i <= pt->Count(); ++i) {
    pt->GetPoint(i, x, y, z);
    pt->ChangePoint(i, std::nullopt, std::nullopt, z + shift);
  }
  pt->UpdateBounds();
  Graf.Redraw();
}

void ResizeSelectedLine(GrafWindow& Graf) { Resize(Graf, false); }

void ResizeSelectedPolygon(GrafWindow& Graf) { Resize(Graf, true); }

void AverageSelectedPoints(GrafWindow& Graf) {
  Document& d = Graf.doc();
  terrain::PointList* pt = ActiveSurvey(d);
  const std::vector<std::int32_t> chosen =
      pt != nullptr ? drawing_window::SelectedPoints(*pt) : std::vector<std::int32_t>{};
  // An average needs at least two points. A missing survey gives an empty list and so ends here
  // too, which makes `pt` valid below.
  if (chosen.size() < 2) {
    Message(10802, platform::kMbCritical, 10284);
    return;
  }
  if (!d.Undo_Add()) return;
  double sx = 0, sy = 0, sz = 0;
  for (std::int32_t i : chosen) {
    double x = 0, y = 0, z = 0;
    pt->GetPoint(i, x, y, z);
    sx += x;
    sy += y;
    sz += z;
  }
  const double n = static_cast<double>(chosen.size());
  // The first selected point takes the mean and survives with its other properties. For (0, 0, 10)
  // and (4, 2, 20) it becomes (2, 1, 15).
  pt->ChangePoint(chosen.front(), sx / n, sy / n, sz / n);
  // Must come before RemoveSelectedPoints: still selected, the point that now holds the mean would
  // be removed with the others.
  pt->PointProperty(chosen.front(), "Selected", base::Variant(false));
  // The selection refers to a point by its index, which may belong to another point, or to none,
  // once the merged ones are gone.
  Graf.CurrentSelection = drawing_window::SelectionRef{};
  // Only the merged points go: selected lines and texts are no part of an average.
  drawing_window::RemoveSelectedPoints(*pt);
  pt->UpdateBounds();
  Graf.Redraw();
}

void MirrorCoordinate(GrafWindow& Graf) {
  Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  if (Message(10424, platform::kMbYesNo, 10284) != platform::kMbResYes) return;
  const std::string prompt = L(10425) + "\n" + L(10426) + "\n" + L(10427) + "\n\n" + L(10428);
  const std::string title = GetLangString(10912, "Inversione");
  std::string axis;
  // Asks again until the answer is exactly E, N or Q in either case; an empty answer, as from a
  // cancelled box, ends the command.
  while (axis != "E" && axis != "N" && axis != "Q") {
    axis = host.InputBox(prompt, title, "");
    // The cast to unsigned char is required: toupper is undefined for the negative values a plain
    // char can hold, as with accented letters.
    for (char& c : axis) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (axis.empty()) return;
  }
  // Q changes elevations, so its number is checked as one; E and N are checked as plan values. An
  // answer of 0 ends the command just as a refused number does.
  const std::optional<double> typed = program::CheckedNumber(
      L(10429), host.InputBox(L(10429), L(10430), ""),
      axis == "Q" ? program::TypedKind::kElevation : program::TypedKind::kPlan);
  if (!typed || *typed == 0) return;
  const double a = *typed;
  terrain::PointList* pt = ActiveSurvey(d);
  if (pt == nullptr) return;
  if (!d.Undo_Add()) return;
  for (std::int32_t i = 1; i <= pt->Count(); ++i) {
    double x = 0, y = 0, z = 0;
    pt->GetPoint(i, x, y, z);
    // Each value v becomes a - v, a reflection about a / 2. With a = 100, an x of 30 becomes 70,
    // and running the command again with the same number restores it, up to rounding.
    if (axis == "E") pt->ChangePoint(i, a - x);
    if (axis == "N") pt->ChangePoint(i, std::nullopt, a - y);
    if (axis == "Q") pt->ChangePoint(i, std::nullopt, std::nullopt, a - z);
  }
  pt->UpdateBounds();
  Graf.Redraw();
}

void PolylineToPoints(GrafWindow& Graf) {
  Document& d = Graf.doc();
  if (d.DrawingObjects.empty()) return;
  // Starts from the window's selected line, but an object marked as selected in the drawing takes
  // precedence; if several are marked, the last one in drawing order is used. Finding one also
  // sets the kind to "lin", so the tests below accept it.
  std::shared_ptr<terrain::PointList> source = Graf.SelectedLine;
  for (const workspace::DrawingObject& o : d.DrawingObjects) {
    const auto* list = std::get_if<PointListPtr>(&o);
    if (list != nullptr && *list && (*list)->Selected) {
      source = *list;
      Graf.CurrentSelection.Kind = "lin";
    }
  }
  const std::string kind = base::FoldCase(Graf.CurrentSelection.Kind);
  if (kind.empty()) {
    Message(10805, platform::kMbInformation, 0);
    return;
  }
  const std::string answer = platform::Host().InputBox(L(10632), "", "");
  // A cancelled box stops here; a typed 0 is an elevation.
  if (answer.empty()) return;
  const std::optional<double> typed = program::CheckedNumber(L(10632), answer, program::TypedKind::kElevation);
  if (!typed) return;
  const double z = *typed;
  terrain::PointList* pt = ActiveSurvey(d);
  if ((kind == "lin" || kind == "pol") && source && pt != nullptr) {
    if (!d.Undo_Add()) return;
    const drawing_window::PointInputRecord& r = Graf.PointInput;
    // Makes "PT" the current layer before the loop, which copies the caption and visibility of the
    // current layer to each new point.
    program::SelectLayer("PT");
    // A square stored as five vertices, the fifth equal to the first, gives four points. Only x
    // and y are compared, and exactly; a line of two vertices keeps both even if they coincide.
    std::int32_t last = source->Count();
    // A closed line (a ring, or a polyline that ends where it began, as a closed DXF
    // polyline comes in) repeats its first vertex at the end: one point for a corner.
    if (last > 2) {
      double x1 = 0, y1 = 0, z1 = 0, xn = 0, yn = 0, zn = 0;
      source->GetPoint(1, x1, y1, z1);
      source->GetPoint(last, xn, yn, zn);
      if (x1 == xn && y1 == yn) --last;
    }
    // Names no point of the survey holds, counting on from its numbers.
    const std::int64_t first_name = workspace::FirstFreeNumber(*pt);
    for (std::int32_t k = 1; k <= last; ++k) {
      double x = 0, y = 0, vz = 0;
      source->GetPoint(k, x, y, vz);
      // The vertex supplies only the plan position: its own elevation, read into `vz`, is dropped
      // and the typed one is used for every point. Symbol, colour, type and the other settings
      // come from the window's PointInput record.
      pt->AddVertex(x, y, z, 0);
      const std::int32_t i = pt->Count();
      pt->PointProperty(i, "simb", base::Variant(r.Symbol));
      pt->PointProperty(i, "simbscale", base::Variant(r.SymbolScale));
      pt->PointProperty(i, "prj", base::Variant(r.Excluded));
      pt->PointProperty(i, "dex", base::Variant(r.Dex));
      pt->PointProperty(i, "Color", base::Variant(r.Color));
      pt->PointProperty(i, "Type", base::Variant(r.Type));
      pt->PointProperty(i, "Layer", base::Variant(program::CurrentLayer.Caption));
      pt->PointProperty(i, "LayerVisible", base::Variant(std::int32_t{program::CurrentLayer.Visible ? 1 : 0}));
      // Names run on without gaps: if the first free number is 101, vertices 1, 2 and 3 become
      // "101", "102" and "103".
      pt->PointProperty(i, "Name", base::Variant(std::to_string(first_name + k - 1)));
    }
  }
  Graf.Redraw();
}

// --- Outlines ------------------------------------------------------------------------------------

void GetHull(GrafWindow& Graf) {
  Document& d = Graf.doc();
  terrain::PointList* pt = ActiveSurvey(d);
  if (pt == nullptr || pt->Count() == 0) {
    Message(10400, platform::kMbCritical, 10284);
    return;
  }
  // The question is about the hull that shapes this survey's TIN: one bound to it, or a
  // free one. Another survey's hull is that survey's own (asked about it, No stacked a
  // ring per survey).
  terrain::cEnumModel model = terrain::csHull;
  std::vector<workspace::DrawingObject>& objects = d.DrawingObjects;
  std::ptrdiff_t replaced = -1;
  // Only the first matching hull is asked about. Yes marks it for replacement, Cancel ends the
  // command with nothing changed, and No keeps it and makes the new outline a plain polygon, so
  // the survey does not gain a second hull.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const auto* list = std::get_if<PointListPtr>(&objects[i]);
    if (list == nullptr || !*list || (*list)->Model != terrain::csHull || !ShapesActiveSurvey(d, **list)) continue;
    const int answer = Message(10402, platform::kMbYesNoCancel + platform::kMbQuestion, 10401);
    if (answer == platform::kMbResCancel) return;
    if (answer == platform::kMbResYes) {
      replaced = static_cast<std::ptrdiff_t>(i);
    } else {
      model = terrain::tdPolygon;
    }
    break;
  }
  // Computed before the undo step and before the old hull is erased, so a survey that yields no
  // hull leaves the drawing as it was.
  std::shared_ptr<terrain::PointList> hull = pt->GetConvexHull();
  if (!hull) return;
  // One step: Undo brings back the drawing as it was, the old hull with it.
  if (!d.Undo_Add()) return;
  if (replaced >= 0) {
    objects.erase(objects.begin() + replaced);
    // Erasing moves the later objects down by one, so a selection held by object index could now
    // point to the wrong one.
    Graf.DeselectAll();
  }
  // Stored as a closed ring, its first vertex again at the end: a boundary needs its
  // closing side, or the survey points along it fall out of the TIN.
  if (const std::int32_t n = hull->Count(); n >= 3) {
    double x = 0, y = 0, z = 0, t = 0, lx = 0, ly = 0, lz = 0;
    hull->GetPoint(1, x, y, z, t);
    hull->GetPoint(n, lx, ly, lz);
    // A ring that already ends on its first vertex in plan is left alone, so the closing point is
    // never doubled.
    if (x != lx || y != ly) hull->AddVertex(x, y, z, t);
  }
  hull->Model = model;
  // The survey's own outline: drawn with it, and bounding its TIN alone.
  workspace::BindToSurvey(*hull, d.ActiveMesh->Id);
  AppendOutline(Graf, std::move(hull));
  Graf.Redraw();
}

void AddConcaveHull(GrafWindow& Graf) {
  Document& d = Graf.doc();
  // The outline is taken from the triangulation, so a survey without triangles has nothing to
  // trace.
  if (!d.ActiveMesh || !d.ActiveMesh->Tr || d.ActiveMesh->Tr->TriangleCount() == 0) return;
  if (!d.Undo_Add()) return;
  std::unique_ptr<terrain::PointList> outline = d.ActiveMesh->Tr->GetConcaveHull(true);
  if (!outline || outline->Count() == 0) return;
  // Stored as a plain polygon, so GetHull, which looks only for csHull objects, does not offer to
  // replace it.
  outline->Model = terrain::tdPolygon;
  AppendOutline(Graf, std::shared_ptr<terrain::PointList>(std::move(outline)));
  Graf.Redraw();
}

void MakeOffset(GrafWindow& Graf) {
  bool any = false;
  PointListPtr list = SelectedList(Graf, any);
  if (!any) {
    Message(10806, platform::kMbCritical, 10807);
    return;
  }
  const terrain::cEnumModel m = list ? list->Model : terrain::tdPoint;
  const bool closed = m == terrain::tdPolygon || m == terrain::csHull || m == terrain::csHole;
  if (!list || (!closed && m != terrain::tdPolyline)) {
    Message(10376, platform::kMbCritical, 10807);
    return;
  }
  const std::optional<double> typed =
      program::CheckedNumber(L(10808), platform::Host().InputBox(L(10808), "", ""), program::TypedKind::kPlan);
  // Written as a negated comparison so that zero, negative values and NaN are all turned down.
  if (!typed || !(*typed > 0)) return;
  const double distance = *typed;
  Document& d = Graf.doc();
  if (!d.Undo_Add()) return;
  // A closed outline keeps its original: a clone is shrunk and added as a new object, left
  // unselected so that the selection stays on the source. An open line is passed to OffSet
  // directly and nothing is appended here.
  if (closed) {
    std::shared_ptr<terrain::PointList> copy = list->Clone();
    copy->Shrink(distance);
    copy->Selected = false;
    d.DrawingObjects.emplace_back(std::move(copy));
  } else {
    list->OffSet(distance);
  }
  Graf.Redraw();
}

// --- Links ---------------------------------------------------------------------------------------

PointNameIndex::PointNameIndex(const terrain::PointList& pt)
    : table_(static_cast<std::size_t>(std::max(pt.Count(), 0))) {
  const std::int32_t n = pt.Count();
  // Reserved, so the table's views of the names never move.
  names_.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (std::int32_t i = 1; i <= n; ++i) {
    // A point whose name is blank answers to its position instead, so an unnamed third point is
    // found as "3". Names are trimmed and case-folded on the way in, and Find folds the name it is
    // given in the same way.
    std::string name = Trimmed(VariantText(pt.PointProperty(i, "Name")));
    if (name.empty()) name = std::to_string(i);
    table_.Add(names_.emplace_back(base::FoldCase(name)), i);
  }
}

std::int32_t PointNameIndex::Find(std::string_view name) const {
  // Point indexes start at 1, so 0 is free to mean "not found"; max turns a negative result of the
  // table into that 0.
  return std::max(table_.Find(base::FoldCase(name)), 0);
}

// A keyword line opens an object and the lines after it list its points, separated by '.'.
// "VINCOLO Strada est", "1.2.7", "AREA", "3.4.5" gives a csPath with three vertices and then a
// csHole with three. An unknown name is left out, so without a point 7 the path has two vertices.
// Coordinates are copied from the survey, so later changes to its points do not move the objects.
std::vector<std::shared_ptr<terrain::PointList>> ParseLinks(const terrain::PointList& pt,
                                                            std::span<const std::string> lines) {
  struct Keyword {
    const char* word;
    terrain::cEnumModel model;
  };
  static constexpr Keyword kKeywords[] = {{"PERIMETRO", terrain::csHull},
                                          {"VINCOLO", terrain::csPath},
                                          {"AREA", terrain::csHole},
                                          {"POLILINEA", terrain::tdPolyline},
                                          {"POLIGONO", terrain::tdPolygon}};
  std::vector<std::shared_ptr<terrain::PointList>> out;
  const PointNameIndex names(pt);
  auto current = std::make_shared<terrain::PointList>();
  // Closes the object being built and starts a fresh one. It runs at each keyword, at each section
  // and once after the last line; without that last call the final object would be lost.
  auto finish = [&] {
    if (current->Count() == 0) return;  // an empty object stays the current one
    out.push_back(std::move(current));
    current = std::make_shared<terrain::PointList>();
  };
  bool in_section = false;
  for (const std::string& line : lines) {
    // Blank lines carry nothing, and the text often has one, since a trailing line end leaves an
    // empty last piece.
    if (line.empty()) continue;
    const std::vector<std::string> words = SplitFields(line, ' ');
    std::string first = words.front();
    // Only this copy of the first word is put in capitals, so keywords match in any case while
    // object names keep the case they were typed in.
    for (char& c : first) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (first == "SEZIONE") {
      // A section block belongs to no object: it ends the one before it.
      finish();
      in_section = true;
      continue;
    }
    const Keyword* keyword = nullptr;
    for (const Keyword& k : kKeywords)
      if (first == k.word) keyword = &k;
    if (keyword != nullptr) {
      finish();
      in_section = false;
      current->Model = keyword->model;
      if (words.size() > 1) {
        std::string name;
        // The words after the keyword are joined again with a space after each, the last included:
        // "VINCOLO Strada est" stores "Strada est ".
        for (std::size_t w = 1; w < words.size(); ++w) name += words[w] + " ";
        current->ClassProperty("Name", base::Variant(name));
      }
      continue;
    }
    // Lines after SEZIONE are passed over until one of the other keywords appears, so a section's
    // own points do not end up in an object.
    if (in_section) continue;
    for (const std::string& name : SplitFields(line, '.')) {
      const std::int32_t i = names.Find(name);
      // Also drops the empty pieces that a doubled or trailing '.' produces, because the index
      // never holds an empty name.
      if (i == 0) continue;
      double x = 0, y = 0, z = 0;
      pt.GetPoint(i, x, y, z);
      current->AddVertex(x, y, z, 0);
      current->PointProperty(current->Count(), "Name", base::Variant(name));
    }
  }
  finish();
  return out;
}

void CreaLinks(GrafWindow& Graf) {
  Document& d = Graf.doc();
  if (!d.Undo_Add()) return;
  // Only the point-list objects go: the survey points the names refer to, and texts
  // or pictures that happen to be selected, stay.
  std::erase_if(d.DrawingObjects, [](const workspace::DrawingObject& o) {
    return std::holds_alternative<PointListPtr>(o);
  });
  Graf.DeselectAll();
  // Stands in when there is no active survey: no name is found in it, so no object is built and
  // the old ones are still cleared.
  static const terrain::PointList kNoPoints;
  const terrain::PointList* pt = ActiveSurvey(d);
  for (const std::shared_ptr<terrain::PointList>& obj : ParseLinks(pt ? *pt : kNoPoints, LinkText))
    FinishObject(d, obj);
  Graf.Redraw();
}

// --- The links dialog ------------------------------------------------------------------------------

FVinc::FVinc(GrafWindow& Graf) : Form("FVinc"), graf_(Graf) {
  Tag("10338");
  Caption("Collega punti");
  Resize(8700, 6600);
  platform::CommandButton* buttons[8] = {&cmd0, &cmd1, &cmd2, &cmd3, &cmd4, &cmd5, &cmd6, &cmd7};
  // Words stand in for the icons: save and open, then the keyword each button writes.
  const char* captions[8] = {"1030", "1020", "10332", "10333", "10334", "10335", "10336", "10337"};
  for (int i = 0; i < 8; ++i) {
    buttons[i]->Tag(captions[i]);
    buttons[i]->Move(120 + 1060.0f * static_cast<float>(i), 120, 1040, 375);
    // `i` is captured by value: the handler runs long after the loop has ended, and a reference to
    // the loop variable would dangle.
    buttons[i]->Click = [this, i] { cmd_Click(i); };
  }
  Label1.Tag("10331");
  Label1.Move(120, 600, 8340, 375);
  Text1.MultiLine(true);
  Text1.Move(120, 1020, 8340, 4380);
  Text1.Change = [this] { changed_ = true; };
  Command2.Tag("10008");
  Command2.Move(3780, 5580, 1500, 420);
  Command1.Tag("10000");
  Command1.Move(5400, 5580, 1500, 420);
  Command3.Tag("10001");
  Command3.Move(6960, 5580, 1500, 420);
  Command1.Click = [this] { Command1_Click(); };
  Command2.Click = [this] { Command2_Click(); };
  Command3.Click = [this] { Command3_Click(); };
}

void FVinc::Form_Load() {
  program::TranslateForm(*this);
  platform::CommandButton* buttons[8] = {&cmd0, &cmd1, &cmd2, &cmd3, &cmd4, &cmd5, &cmd6, &cmd7};
  const std::int32_t tips[8] = {10005, 10012, 8062, 10333, 10334, 5660, 10236, 10337};
  for (int i = 0; i < 8; ++i) buttons[i]->ToolTipText(L(tips[i]));
  Text1.Text("");
  // Reset after the box is emptied, since setting the text can run the Change handler, which sets
  // the flag.
  changed_ = false;
}

// Index is the button's place in the row: 0 saves the text, 1 loads a file in place of it, and 2
// to 7 append a keyword line. Files hold code page 1252 while the text box works in UTF-8, so both
// directions convert.
void FVinc::cmd_Click(int Index) {
  platform::HostServices& host = platform::Host();
  platform::FileDialogRequest request;
  request.filter = "File (*.txt)|*.txt";
  if (Index == 0) {
    const platform::FileDialogResult chosen = host.SaveFileDialog(request);
    if (!chosen.accepted || chosen.path.empty()) return;
    try {
      base::WriteFileAtomic(chosen.path, base::Utf8ToCp1252(Text1.Text() + "\r\n"));
    } catch (const base::Error& e) {
      host.MessageBox(e.what(), platform::kMbCritical, "");
    }
  } else if (Index == 1) {
    const platform::FileDialogResult chosen = host.OpenFileDialog(request);
    if (!chosen.accepted || chosen.path.empty()) return;
    std::string bytes;
    try {
      bytes = base::ReadFileBytes(chosen.path);  // regular files only
    } catch (const base::Error& e) {
      host.MessageBox(e.what(), platform::kMbCritical, "");
      return;
    }
    std::string text;
    // Accepts LF and CR LF files alike and rebuilds the text with CR LF. "a\nb\n" splits into "a",
    // "b" and "", which gives three line ends; the resize below takes the extra one off.
    for (std::string line : SplitFields(bytes, '\n')) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      text += base::Cp1252ToUtf8(line) + "\r\n";
    }
    // The file's last line end leaves one empty piece behind it.
    if (!bytes.empty() && bytes.back() == '\n') text.resize(text.size() - 2);
    Text1.Text(text);
  } else if (Index >= 2 && Index <= 7) {
    // 10330 + Index gives 10332 to 10337, the same string numbers as the tags of these six
    // buttons, so the line written matches the button's caption.
    Text1.Text(Text1.Text() + L(10330 + Index) + "\r\n");
  }
}

void FVinc::CreaCollegamenti() {
  LinkText.clear();
  // CR LF separates the lines; a lone LF (as a text box may give) too.
  for (std::string line : SplitFields(Text1.Text(), '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    LinkText.push_back(std::move(line));
  }
  CreaLinks(graf_);
}

void FVinc::Command2_Click() {
  CreaCollegamenti();
  changed_ = false;
}

void FVinc::Command1_Click() {
  // Applies only what was edited since the last apply, so pressing this after Command2 does not
  // rebuild the objects and add a second undo step.
  if (changed_) Command2_Click();
  Unload();
}

// Closes without applying pending edits; objects created by an earlier Command2 stay in the
// drawing.
void FVinc::Command3_Click() { Unload(); }

// --- The window's command table ------------------------------------------------------------------

void InstallPointTools(GrafWindow& Graf) {
  // The handlers keep this plain pointer to the window, so the window must outlive them.
  GrafWindow* g = &Graf;
  g->SetSeam("SetSelectedZ", [g] { SetSelectedZ(*g); });
  g->SetSeam("ShiftElevations", [g] { ShiftElevations(*g); });
  g->SetSeam("ResizeSelectedLine", [g] { ResizeSelectedLine(*g); });
  g->SetSeam("ResizeSelectedPolygon", [g] { ResizeSelectedPolygon(*g); });
  g->SetSeam("AverageSelectedPoints", [g] { AverageSelectedPoints(*g); });
  g->SetSeam("MirrorCoordinate", [g] { MirrorCoordinate(*g); });
  g->SetSeam("PolylineToPoints", [g] { PolylineToPoints(*g); });
  g->SetSeam("Graf.GetHull", [g] { GetHull(*g); });
  g->SetSeam("AddConcaveHull", [g] { AddConcaveHull(*g); });
  g->SetSeam("Graf.MakeOffset", [g] { MakeOffset(*g); });
  g->SetSeam("Graf.CreaLinks", [g] { CreaLinks(*g); });
  g->SetSeam("FVinc", [g] {
    // A new dialog is made for each call and lives only within this handler, so text typed earlier
    // is not carried over.
    FVinc dialog(*g);
    platform::Host().ShowForm(dialog, true);
  });
}

}  // namespace mdv::commands
