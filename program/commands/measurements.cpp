/*
 * Measures a path leg by leg and fills an information grid with partial and running lengths. Both
 * window commands feed consecutive points to SegmentRow, which writes one row and carries the sums
 * forward in a Totals, so the legs must be passed in path order. ShowDistance takes the picked
 * points and names them from the active survey; ShowPolyInfo takes the selected point list and
 * adds slopes, area and mean elevation.
 */
#include "program/commands/measurements.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "base/variant.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/commands/info_table.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/geometry3d.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/line_marks.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"

namespace mdv::commands {

namespace {

using program::GetLangString;

// "From A to B", or the segment's numbers where a point has no name.
std::string Segment(const std::string& a, std::int32_t i, const std::string& b) {
  // The two ends are worded independently. Leg 3 from "P1" to an unnamed point gives string 10368
  // with "P1", then string 10371 with "4": an unnamed start shows i, an unnamed end i + 1.
  std::string s = a.empty() ? GetLangString(10369) + " " + std::to_string(i)
                            : GetLangString(10368) + " " + a;
  s += b.empty() ? " " + GetLangString(10371) + " " + std::to_string(i + 1)
                 : " " + GetLangString(10370) + " " + b;
  return s;
}

void Headings(fDett& f) {
  f.SetHeadCol(0, GetLangString(10715), 2300);
  f.SetHeadCol(1, GetLangString(10716), 1000);
  f.SetHeadCol(2, GetLangString(10717), 1000);
  f.SetHeadCol(3, GetLangString(10718), 1000);
  f.SetHeadCol(4, GetLangString(10719), 1000);
}

struct Totals {
  double d2 = 0, d3 = 0;
  bool ungrounded = false;  // a pick off the ground so far: no space length from there on
};

// A pick off the TIN holds 0 for an elevation it does not have.
bool Grounded(const program::Point3D& p) {
  return p.Tag.IsEmpty() || p.Tag.ToString() != workspace::kNoElevation;
}

// One segment's description and lengths in row `row`; returns its plan length. A leg
// from or to a pick without ground shows its space lengths as not available.
double SegmentRow(fDett& f, std::int32_t row, const std::string& description,
                  const program::Point3D& a, const program::Point3D& b, Totals& t) {
  const double d2 = program::Dist2D(a.X, a.Y, b.X, b.Y);
  const bool space = Grounded(a) && Grounded(b);
  const double d3 = program::Dist3D(a.X, a.Y, a.Z, b.X, b.Y, b.Z);
  t.d2 += d2;
  t.d3 += d3;
  // Once set, the flag stays set. With four picks and the second off the ground, legs 1 and 2 show
  // no space length; leg 3 shows its own, but its running total stays unavailable because two
  // earlier legs are unknown.
  t.ungrounded = t.ungrounded || !space;
  const std::string none = GetLangString(17172, "n/a");
  f.SetCol(row, 0, description);
  f.SetCol(row, 1, NumText(d2));
  f.SetCol(row, 2, NumText(t.d2));
  f.SetCol(row, 3, space ? NumText(d3) : none);
  f.SetCol(row, 4, t.ungrounded ? none : NumText(t.d3));
  return d2;
}

}  // namespace

float ShowDistance_TOT() {
  const std::vector<program::Point3D>& p = program::PickedPoints();
  float total = 0;
  for (std::size_t i = 1; i < p.size(); ++i)
    total += static_cast<float>(program::Dist2D(p[i - 1].X, p[i - 1].Y, p[i].X, p[i].Y));
  return total;
}

void ShowDistance(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  const std::vector<program::Point3D>& p = program::PickedPoints();
  fDett f;
  f.Load();
  // The heading takes one row, so p.size() rows hold the p.size() - 1 legs.
  f.FormatFlex(static_cast<std::int32_t>(p.size()), 5, 1, GetLangString(10957));
  Headings(f);
  const terrain::PointList* survey = d.ActiveMesh ? d.ActiveMesh->pt.get() : nullptr;
  auto name = [survey](const program::Point3D& q) -> std::string {
    if (survey == nullptr) return {};
    // A pick takes a survey point's name when FindPoint matches it in plan within 0.001. No match,
    // or a blank name, gives "", and Segment then falls back to the number.
    const std::int32_t k = survey->FindPoint(q.X, q.Y, 0.001);
    return k > 0 ? Trimmed(survey->PointProperty(k, "name").ToString()) : std::string();
  };
  Totals t;
  for (std::size_t i = 1; i < p.size(); ++i) {
    const auto row = static_cast<std::int32_t>(i);
    SegmentRow(f, row, Segment(name(p[i - 1]), row, name(p[i])), p[i - 1], p[i], t);
  }
  platform::Host().ShowForm(f, true);
}

void ShowPolyInfo(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  const std::int32_t index = Graf.CurrentSelection.ObjectIndex;
  // ObjectIndex counts from 1. The range must be checked before the subscript below, where an
  // index of 0 would wrap round to a huge unsigned value.
  if (Graf.CurrentSelection.Kind.empty() || index < 1 ||
      static_cast<std::size_t>(index) > d.DrawingObjects.size())
    return;
  const auto* list =
      std::get_if<workspace::PointListPtr>(&d.DrawingObjects[static_cast<std::size_t>(index - 1)]);
  if (list == nullptr || !*list) return;
  const terrain::PointList& poly = **list;
  const std::int32_t n = poly.Count();
  fDett f;
  f.Load();
  f.FormatFlex(n + 4, 6, 1, "");
  Headings(f);
  f.SetHeadCol(5, GetLangString(10720), 700);
  Totals t;
  // Joins neighbouring vertices only, n - 1 legs; no leg is added from the last vertex back to the
  // first.
  for (std::int32_t i = 1; i < n; ++i) {
    program::Point3D a, b;
    poly.GetPoint(i, a.X, a.Y, a.Z);
    poly.GetPoint(i + 1, b.X, b.Y, b.Z);
    const std::string description =
        Segment(Trimmed(poly.PointProperty(i, "name").ToString()), i,
                Trimmed(poly.PointProperty(i + 1, "name").ToString()));
    const double d2 = SegmentRow(f, i, description, a, b, t);
    // Vertices on one plan spot have no slope: the cell stays empty.
    if (d2 > 0) {
      // The slope has no sign: 2 up or 2 down over a plan length of 50 both give 4%.
      const double slope = std::fabs(b.Z - a.Z) / d2 * 100;
      f.SetCol(i, 5, std::to_string(base::CLng(slope)) + "%");
    }
  }
  double area = 0, mean = 0;
  poly.GetSurfaceArea(area, mean);
  // With 5 vertices the legs fill rows 1 to 4, row 5 stays empty, the area goes to row 6 and the
  // mean to row 7. The max keeps an empty list to the same layout as a single point, starting at
  // row 2.
  std::int32_t row = std::max(n, 1) + 1;  // one empty row after the segments
  if (poly.Model == terrain::csHull || poly.Model == terrain::tdPolygon ||
      poly.Model == terrain::csHole) {
    f.SetCol(row, 0, GetLangString(10721));
    f.SetCol(row, 1, NumText(area) + " mq");
    ++row;
  }
  f.SetCol(row, 0, GetLangString(10722));
  f.SetCol(row, 1, NumText(mean));
  platform::Host().ShowForm(f, true);
}

}  // namespace mdv::commands
