/*
 * Checks the active model against its duplicates and outlines, and trims its TIN to a selected
 * outline. The two checks report in an information grid: one lists duplicate survey points, the
 * other relates the constraining outlines to the survey and then to one another. Trimming does
 * change the model: it takes an undo snapshot, marks the triangles with no vertex inside the
 * outline, removes them in one call, then reindexes, recolours and redraws.
 */
#include "program/commands/model_checks.h"

#include <memory>
#include <string>
#include <vector>

#include "base/text_case.h"
#include "base/variant.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/commands/info_table.h"
#include "program/commands/tin_commands.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

namespace {

using program::GetLangString;

// The outlines the active survey's triangulation takes (free ones and those bound to
// it; one bound to another survey does not shape this TIN), with their 1-based places
// among all drawing objects.
std::vector<std::pair<std::int32_t, const terrain::PointList*>> Constraints(
    const workspace::Document& d) {
  // The pointers do not own their lists; they hold only while the document keeps those objects.
  // The place is i + 1 even when objects before it were skipped, so the numbers shown count the
  // whole drawing.
  std::vector<std::pair<std::int32_t, const terrain::PointList*>> out;
  for (std::size_t i = 0; i < d.DrawingObjects.size(); ++i) {
    const auto* list = std::get_if<workspace::PointListPtr>(&d.DrawingObjects[i]);
    if (list != nullptr && *list && ShapesActiveSurvey(d, **list))
      out.emplace_back(static_cast<std::int32_t>(i + 1), list->get());
  }
  return out;
}

// Every "TTX" of `text`, in any case, replaced by `by`.
std::string ReplaceTtx(const std::string& text, const std::string& by) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // The scan moves past the inserted text without reading it again, so a point whose own name
    // contains "TTX" cannot be replaced repeatedly.
    if (i + 3 <= text.size() && base::EqualsNoCase(std::string_view(text).substr(i, 3), "TTX")) {
      out += by;
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

void CheckDup(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  if (!d.ActiveMesh || !d.ActiveMesh->pt) return;
  terrain::PointList& pt = *d.ActiveMesh->pt;
  const double tol = Setting(d, "pntDecTol");
  std::string listed;
  const std::int32_t n = pt.CheckForDuplicates(tol, false, true, &listed);
  if (n == 0) {
    host.MessageBox(GetLangString(10390), platform::kMbOkOnly, "Mendrova");
    return;
  }
  host.MessageBox(GetLangString(10387) + " " + std::to_string(n) + " " + GetLangString(10388),
                  platform::kMbInformation, "Mendrova");
  std::vector<std::int32_t> indexes;
  indexes.reserve(static_cast<std::size_t>(n));
  std::int32_t value = 0;
  // Each index ends at its '|': "12|7|" builds 1, then 12, stores it, starts again from 0 and
  // stores 7. Other characters are ignored, and digits with no '|' after them would not be stored.
  for (char c : listed) {
    if (c == '|') {
      indexes.push_back(value);
      value = 0;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
    }
  }
  fDett f;
  f.Load();
  // Sized once: SetCol would otherwise grow the grid a row at a time.
  f.FormatFlex(static_cast<std::int32_t>(indexes.size()) + 1, 4, 0,
               GetLangString(10389) + " " + NumText(tol));
  f.SetHeadCol(0, GetLangString(10913), 1500);
  f.SetHeadCol(1, "Coord. X", 1000);
  f.SetHeadCol(2, "Coord. Y", 1000);
  f.SetHeadCol(3, "Coord. Z", 1000);
  std::int32_t row = 1;
  for (std::int32_t i : indexes) {
    double x = 0, y = 0, z = 0;
    pt.GetPoint(i, x, y, z);
    f.SetCol(row, 0, pt.PointProperty(i, "Name").ToString());
    f.SetCol(row, 1, NumText(x));
    f.SetCol(row, 2, NumText(y));
    f.SetCol(row, 3, NumText(z));
    ++row;
  }
  host.ShowForm(f, true);
}

void VerificaVincoli(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  if (!d.ActiveMesh || !d.ActiveMesh->pt) return;
  const std::shared_ptr<terrain::PointList> copy = d.ActiveMesh->pt->Clone();
  const auto constraints = Constraints(d);
  fDett f;
  f.Load();
  // The number of findings is not known yet, so the grid starts with two rows and SetCol extends
  // it as lines are added.
  f.FormatFlex(2, 1, 0, "");
  f.SetHeadCol(0, GetLangString(10765), 6000);
  std::int32_t row = 1;
  f.SetCol(row++, 0, GetLangString(10766) + " ");
  bool found = false;
  for (const auto& [i, con] : constraints) {
    std::int32_t at = 0;
    // Codes 3 and 5 are reported and the rest skipped. For 3, `at` is the index of a survey point,
    // whose name replaces the placeholder in the message; for 5 it is printed as a number.
    const std::int32_t code = copy->PointListRelations(*con, &at);
    std::string line;
    if (code == 3) {
      line = ReplaceTtx(GetLangString(10767) + " " + std::to_string(i) + ")",
                        Trimmed(copy->PointProperty(at, "Name").ToString()));
    } else if (code == 5) {
      line = GetLangString(10768) + " " + std::to_string(i) + " contiene " + std::to_string(at) +
             " " + GetLangString(10769);
    } else {
      continue;
    }
    f.SetCol(row++, 0, "    " + line);
    found = true;
  }
  if (!found) f.SetCol(row++, 0, " " + GetLangString(10770));
  f.SetCol(row++, 0, GetLangString(10771) + " ");
  found = false;
  // Starting b at a + 1 compares each pair once and no outline with itself. With three outlines
  // the pairs are 1-2, 1-3 and 2-3.
  for (std::size_t a = 0; a < constraints.size(); ++a) {
    for (std::size_t b = a + 1; b < constraints.size(); ++b) {
      if (constraints[a].second->PointListRelations(*constraints[b].second) != 2) continue;
      f.SetCol(row++, 0,
               "    " + GetLangString(10772) + " " + std::to_string(constraints[a].first) + " " +
                   GetLangString(10773) + " " + std::to_string(constraints[b].first));
      found = true;
    }
  }
  if (!found) f.SetCol(row++, 0, " " + GetLangString(10770));
  platform::Host().ShowForm(f, true);
}

void RemoveExternalTriangles(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  const std::int32_t index = Graf.CurrentSelection.ObjectIndex;
  if (Graf.CurrentSelection.Kind.empty() || index < 1 ||
      static_cast<std::size_t>(index) > d.DrawingObjects.size()) {
    host.MessageBox(GetLangString(10374), platform::kMbCritical, GetLangString(10375));
    return;
  }
  const auto* list =
      std::get_if<workspace::PointListPtr>(&d.DrawingObjects[static_cast<std::size_t>(index - 1)]);
  // The vertex test below needs an outline, so an open line or another kind of object is refused
  // before the model is touched.
  const bool outline = list != nullptr && *list &&
                       ((*list)->Model == terrain::tdPolygon || (*list)->Model == terrain::csHull ||
                        (*list)->Model == terrain::csHole);
  if (!outline) {
    host.MessageBox(GetLangString(10376), platform::kMbCritical, GetLangString(10377));
    return;
  }
  const terrain::PointList& poly = **list;
  double px0 = 0, py0 = 0, pz0 = 0, px1 = 0, py1 = 0, pz1 = 0;
  poly.GetExtents(px0, py0, pz0, px1, py1, pz1);
  // The snapshot comes before the removal, and if it fails the TIN is left as it is.
  if (!d.Undo_Add()) return;
  if (!d.ActiveMesh || !d.ActiveMesh->Tr) return;
  terrain::TriangleMesh& tr = *d.ActiveMesh->Tr;
  // Marked in one pass and removed together: one at a time shifts the table and looks
  // for orphaned vertices on every removal.
  const std::int32_t n = tr.TriangleCount();
  // Triangles count from 1, so the table has n + 1 places and place 0 stays false.
  std::vector<bool> drop(static_cast<std::size_t>(n) + 1, false);
  for (std::int32_t k = 1; k <= n; ++k) {
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    tr.GetTriangleExtents(k, x0, y0, z0, x1, y1, z1);
    // A triangle whose box misses the outline's box cannot have a vertex inside, which spares
    // three IsPointInside calls. For an outline spanning x 0 to 100, a triangle spanning 120 to
    // 130 is dropped here; one starting at exactly 100 goes on to the full test.
    if (x1 < px0 || x0 > px1 || y1 < py0 || y0 > py1) {
      drop[static_cast<std::size_t>(k)] = true;
      continue;
    }
    double v[9];
    tr.GetTriangle(k, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    // The corners lie in v as x, y, z triples, so the plan pairs start at 0, 3 and 6. One corner
    // inside keeps the whole triangle: nothing is cut along the outline.
    drop[static_cast<std::size_t>(k)] = !poly.IsPointInside(v[0], v[1]) &&
                                        !poly.IsPointInside(v[3], v[4]) &&
                                        !poly.IsPointInside(v[6], v[7]);
  }
  tr.RemoveTriangles(drop);
  // Runs after the removal because the triangles have changed; colours are then set on those that
  // remain, before the redraw shows them.
  tr.Reindex();
  d.SetTrColors(tr);
  Graf.Redraw();
}

}  // namespace mdv::commands
