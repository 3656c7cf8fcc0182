// Snapping of picked points (orthogonal, grid, survey point) and the hit tests of
// lines, pictures, DXF inserts and texts under the pointer.

#include "program/drawing_window/snapping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include "base/error.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "drawing/canvas/cmath_facade.h"
#include "drawing/canvas/plandrix.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/redraw.h"
#include "program/drawing_window/window_helpers_p.h"
#include "program/services/geometry3d.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/line_marks.h"
#include "terrain/model/point_list.h"

namespace mdv::drawing_window {

namespace {

// Built on first use and then shared by every hit test here, so scanning thousands of segments
// does not construct a cMath for each.
const drawing::cMath& Geometry() {
  static const drawing::cMath math;
  return math;
}

// Models whose last vertex joins back to the first. ScanLines tests that extra side for them,
// since the vertex list does not hold it as a pair of neighbours.
bool IsClosedModel(terrain::cEnumModel m) {
  return m == terrain::tdPolygon || m == terrain::csHull || m == terrain::csHole;
}

// The segment against the box's sides, bottom, right, top, left.
bool CrossesSides(double x1, double y1, double x2, double y2, double xmin, double ymin,
                  double xmax, double ymax) {
  // A segment lying wholly inside the box meets none of its sides and gives false. ScanLines does
  // not depend on that case, because it tests both end vertices against the box before asking
  // about the segment.
  const drawing::cMath& m = Geometry();
  return m.CheckIntersection(x1, y1, x2, y2, xmin, ymin, xmax, ymin) ||
         m.CheckIntersection(x1, y1, x2, y2, xmax, ymin, xmax, ymax) ||
         m.CheckIntersection(x1, y1, x2, y2, xmax, ymax, xmin, ymax) ||
         m.CheckIntersection(x1, y1, x2, y2, xmin, ymax, xmin, ymin);
}

// A cut and fill's result lines lie over the TIN's edges by the thousand, where the
// user's own lines lie too: the first of them hit counts only when no other line is,
// and a hidden one never.
bool Hidden(const terrain::PointList& list) {
  const base::Variant visible = list.ClassProperty("LayerVisible");
  try {
    // A list without the property counts as visible; only a value that reads as 0 hides it.
    return !visible.IsEmpty() && visible.ToLong() == 0;
  } catch (const base::Error&) {
    // A value that cannot be read as a number leaves the line visible, so it can still be picked.
    return false;
  }
}

// One body serves both public scans, with the flag settled at compile time, so they can differ
// only in the early rejection and a change to the hit rules reaches both.
template <bool kPrefilter>
LineHit ScanLines(std::span<const workspace::DrawingObject> objects, double X, double Y,
                  double d) {
  const double xmin = X - d, xmax = X + d, ymin = Y - d, ymax = Y + d;
  auto segment = [&](double x1, double y1, double x2, double y2) {
    if constexpr (kPrefilter) {
      // With the box spanning x 9 to 11, a segment from x 20 to 30 is dropped here because 20 >
      // 11. The comparisons are strict, so a segment that only touches the box's edge still goes
      // on to the full test.
      if (std::max(x1, x2) < xmin || std::min(x1, x2) > xmax || std::max(y1, y2) < ymin ||
          std::min(y1, y2) > ymax)
        return false;
    }
    return CrossesSides(x1, y1, x2, y2, xmin, ymin, xmax, ymax);
  };
  // Holds the first cut and fill line hit while the scan goes on looking for another kind of line,
  // which would take precedence.
  LineHit result_line;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const auto* ptr = std::get_if<workspace::PointListPtr>(&objects[i]);
    if (ptr == nullptr || !*ptr) continue;
    const terrain::PointList& list = **ptr;
    const bool result = workspace::IsCutFillLine(list);
    // Once one cut and fill line is held, the later ones are skipped before their vertices are
    // read, which matters when there are thousands.
    if (result && (result_line.ObjectIndex != 0 || Hidden(list))) continue;
    if (GrafRedraw::IsLayerLocked(list)) continue;
    const auto index = static_cast<std::int32_t>(i + 1);
    LineHit hit;
    double px = 0, py = 0;
    for (std::int32_t j = 1; j <= list.Count() && hit.ObjectIndex == 0; ++j) {
      double x = 0, y = 0, z = 0;
      list.GetPoint(j, x, y, z);
      // The vertex is tested before the segment leading to it, so a pick near a corner reports the
      // vertex number. With d = 1 and a pick at (5, 0), the line (0, 0) to (10, 0) has no vertex
      // in the box but crosses its sides at x 4 and 6, giving -1.
      if (x >= xmin && x <= xmax && y >= ymin && y <= ymax) hit = {index, j};
      else if (j > 1 && segment(px, py, x, y)) hit = {index, -1};
      px = x;
      py = y;
    }
    // After the loop px, py hold the last vertex, so this tests the side from the first vertex to
    // the last.
    if (hit.ObjectIndex == 0 && IsClosedModel(list.Model) && list.Count() > 0) {
      double x1 = 0, y1 = 0, z = 0;
      list.GetPoint(1, x1, y1, z);
      if (segment(x1, y1, px, py)) hit = {index, -1};
    }
    if (hit.ObjectIndex == 0) continue;
    // An ordinary line ends the scan at once, even when a cut and fill line earlier in the
    // collection is already held.
    if (!result) return hit;
    result_line = hit;
  }
  return result_line;
}

}  // namespace

LineHit PlainLineHit(std::span<const workspace::DrawingObject> objects, double X, double Y,
                     double d) {
  return ScanLines<false>(objects, X, Y, d);
}

LineHit FindLineHit(std::span<const workspace::DrawingObject> objects, double X, double Y,
                    double d) {
  return ScanLines<true>(objects, X, Y, d);
}

// --- The window's side ------------------------------------------------------------------

double GrafWindow::PixelsToWorld(double pixels) const {
  try {
    const drawing::Plandrix& cad = *document_->CAD;
    // Subtracting the position of pixel 0 cancels the view's offset and leaves only the scale: if
    // pixel 10 lies at 152 and pixel 0 at 150, the result is 2. The x scale is used for distances
    // on both axes.
    return std::fabs(cad.xPixToPt(static_cast<float>(pixels)) - cad.xPixToPt(0));
  } catch (const base::Error&) {
    // A failed conversion gives a distance of 0, which shrinks the caller's search box to the
    // picked point itself.
    return 0;
  }
}

void GrafWindow::SnapToOrto(float& x, float& y) {
  const drawing::Plandrix& cad = *doc().CAD;
  // A start point of 0, 0 stands for none, and the pick is left as it is.
  if (cad.tmpSx == 0 && cad.tmpSy == 0) return;
  program::Point3D p, q, r;
  p.X = cad.tmpSx;
  p.Y = cad.tmpSy;
  q.X = x;
  q.Y = y;
  r.X = x;
  r.Y = cad.tmpSy;
  const float a = program::CornerAngle(p, q, r);
  // Inside these bands, ends included, the pick takes the start's x and the line becomes vertical;
  // otherwise it takes the start's y. From a start at (10, 10), a pick at (12, 30) becomes (10,
  // 30) or (12, 10).
  if ((a >= 45 && a <= 135) || (a >= 225 && a <= 315)) {
    x = cad.tmpSx;
  } else {
    y = cad.tmpSy;
  }
}

// To the nearest grid line on each axis; steps of 0 or below (or not numbers) leave
// the point where it is.
void GrafWindow::SnapToGrid(double& X, double& Y) {
  const double sx = program::ToDouble(SettingOf(doc(), "ScalaPasso"));
  const double sy = program::ToDouble(SettingOf(doc(), "ScalaPassoY"));
  // Written as !(s > 0) rather than s <= 0 so that a NaN step is refused too.
  if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return;
  // Rounds to the nearest multiple of the step counted from 0, halves going up: with a step of 5,
  // 12.5 becomes 15 and -12.5 becomes -10.
  X = std::floor(X / sx + 0.5) * sx;
  Y = std::floor(Y / sy + 0.5) * sy;
}

std::int32_t GrafWindow::SnapToNode(double& X, double& Y, double& Z) {
  // With the point layer off this returns 0 without the "no point" text in the panel.
  if (GrafRedraw::LayerOn("PT", 2) == 0) return 0;
  const workspace::MeshPtr& mesh = doc().ActiveMesh;
  if (mesh && mesh->pt && mesh->pt->Count() > 0) {
    // The setting is in pixels, so the reach in drawing units follows the current zoom.
    const double grip = PixelsToWorld(program::ToDouble(SettingOf(doc(), "Grip")));
    const std::int32_t i = mesh->pt->FindPoint(X, Y, grip, 0);
    if (i > 0) {
      mesh->pt->GetPoint(i, X, Y, Z);
      // A miss said before this snap is no longer true: the user would click again.
      if (no_point_said_) SetPanel(2, "", 0, -1);
      return i;
    }
  }
  // Also reached when there is no active mesh or it has no points. The flag lets a later
  // successful snap clear this text.
  SetPanel(2, program::GetLangString(10725, ""), 0, -1);
  no_point_said_ = true;
  return 0;
}

bool GrafWindow::FindLine(double X, double Y, double grip) {
  // Replaced before the search, so a miss leaves an empty list here, neither null nor the previous
  // line. CurrentSelection is not touched on a miss.
  SelectedLine = std::make_shared<terrain::PointList>();
  std::vector<DrawingObject>& objects = doc().DrawingObjects;
  const LineHit hit = FindLineHit(objects, X, Y, PixelsToWorld(grip));
  if (hit.ObjectIndex == 0) return false;
  // The scan reports only non-null point lists, so the get cannot meet another alternative; the
  // 1-based index is shifted back for the vector.
  const workspace::PointListPtr& list =
      std::get<workspace::PointListPtr>(objects[static_cast<std::size_t>(hit.ObjectIndex - 1)]);
  list->Selected = true;
  SelectedLine = list;
  const terrain::cEnumModel m = list->Model;
  const bool line = m == terrain::tdSection || m == terrain::tdPolyline || m == terrain::csPath;
  CurrentSelection = SelectionRef{line ? "lin" : "pol", "obj", hit.ObjectIndex, hit.ItemIndex};
  return true;
}

// Unlike the line and text searches this does not stop at a hit: each later hit overwrites
// CurrentSelection, so the last matching object in the collection wins.
bool GrafWindow::FindObj(double X, double Y, double grip) {
  const double d = PixelsToWorld(grip);
  bool found = false;
  const std::vector<DrawingObject>& objects = doc().DrawingObjects;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const auto* ptr = std::get_if<std::shared_ptr<workspace::cObj>>(&objects[i]);
    if (ptr == nullptr || !*ptr) continue;
    const workspace::cObj& o = **ptr;
    const bool dxf = base::EqualsNoCase(o.ClassType, "dxf");
    if (!dxf && !base::EqualsNoCase(o.ClassType, "bmp")) continue;
    if (GrafRedraw::IsLayerLocked(o)) continue;
    // Only DXF inserts carry a scale; a picture's width and height are used as they stand.
    const double sx = dxf ? o.ScaX : 1, sy = dxf ? o.ScaY : 1;
    const double w = o.width * sx, h = o.Height * sy;
    const std::array<double, 4> cx = {o.XPos, o.XPos + w, o.XPos + w, o.XPos};
    const std::array<double, 4> cy = {o.YPos, o.YPos, o.YPos + h, o.YPos + h};
    std::int32_t corner = -1;
    for (int k = 0; k < 4; ++k) {
      // Corners are numbered 1 to 4 from (XPos, YPos), along the width first. The tolerance
      // reaches outside the rectangle too, so a pick just beyond a corner still selects the
      // object.
      if (std::fabs(cx[static_cast<std::size_t>(k)] - X) <= d && std::fabs(cy[static_cast<std::size_t>(k)] - Y) <= d) {
        corner = k + 1;
        break;
      }
    }
    const bool inside = X >= o.XPos && X <= o.XPos + w && Y >= o.YPos && Y <= o.YPos + h;
    if (corner > 0 || inside) {
      // A hit inside the rectangle but away from its corners keeps corner at -1.
      CurrentSelection = SelectionRef{o.ClassType, "obj", static_cast<std::int32_t>(i + 1), corner};
      found = true;
    }
  }
  return found;
}

// Returns the 1-based index of the first unlocked text under the point, or 0. For texts FillColor
// holds the rotation angle, and 0 means not turned.
std::int32_t GrafWindow::FindText(double X, double Y) {
  const std::vector<DrawingObject>& objects = doc().DrawingObjects;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const auto* ptr = std::get_if<std::shared_ptr<workspace::cObj>>(&objects[i]);
    if (ptr == nullptr || !*ptr) continue;
    const workspace::cObj& o = **ptr;
    if (!base::EqualsNoCase(o.ClassType, "txt") || GrafRedraw::IsLayerLocked(o)) continue;
    // Sorted so that (x0, y1) is the top-left corner whatever the signs of width and Height; the
    // rotation below turns about it.
    const double x0 = std::min(o.XPos, o.XPos + o.width), x1 = std::max(o.XPos, o.XPos + o.width);
    const double y0 = std::min(o.YPos, o.YPos + o.Height), y1 = std::max(o.YPos, o.YPos + o.Height);
    bool hit = false;
    if (o.FillColor == 0) {
      hit = o.XPos <= X && X <= o.XPos + o.width && o.YPos <= Y && Y <= o.YPos + o.Height;
    } else {
      // The outline turned about its top-left corner by the text's angle.
      const std::array<double, 5> ox = {x0, x1, x1, x0, x0};
      const std::array<double, 5> oy = {y0, y0, y1, y1, y0};
      // The turned outline is stored from index 1, leaving slot 0 unused, hence six slots for five
      // points. The fifth repeats the first to close the ring.
      std::array<double, 6> rx{}, ry{};
      for (std::size_t k = 0; k < 5; ++k)
        Geometry().RotatePoint(x0, y1, ox[k], oy[k], static_cast<float>(o.FillColor), rx[k + 1], ry[k + 1]);
      hit = Geometry().InsidePoly(rx, ry, 5, X, Y);
    }
    if (hit) return static_cast<std::int32_t>(i + 1);
  }
  return 0;
}

// Asks for a name, looks it up among the active mesh's points, then either centres the view on the
// point or marks it with a circle. An empty answer ends the command silently.
void GrafWindow::TrovaPunto() {
  platform::HostServices& host = platform::Host();
  const std::string name =
      host.InputBox(program::GetLangString(10758, ""), program::GetLangString(10759, ""), "");
  if (name.empty()) return;
  const workspace::MeshPtr& mesh = doc().ActiveMesh;
  std::int32_t found = 0;
  if (mesh && mesh->pt) {
    // Stops at the first match, so among points sharing a name the lowest index is found.
    for (std::int32_t i = 1; i <= mesh->pt->Count() && found == 0; ++i) {
      std::string n;
      // A name that cannot be read stays empty and cannot match, since the typed name is not empty
      // here; the search goes on.
      try {
        n = mesh->pt->PointProperty(i, "Name").ToString();
      } catch (const base::Error&) {
      }
      // Strips blanks from both ends of the stored name, so "  b7 " is found by "B7". A name of
      // blanks alone gives npos and becomes empty.
      const auto b = n.find_first_not_of(' ');
      n = b == std::string::npos ? std::string() : n.substr(b, n.find_last_not_of(' ') - b + 1);
      if (base::EqualsNoCase(n, name)) found = i;
    }
  }
  if (found == 0) {
    host.MessageBox(program::GetLangString(10762, ""), platform::kMbInformation,
                    program::GetLangString(10763, ""));
    return;
  }
  double x = 0, y = 0, z = 0;
  // A non-zero index was set only under the null checks above, so the mesh and its points exist
  // here.
  mesh->pt->GetPoint(found, x, y, z);
  const int answer = host.MessageBox(program::GetLangString(10760, ""), platform::kMbYesNo,
                                     program::GetLangString(10761, ""));
  drawing::Plandrix& cad = *doc().CAD;
  if (answer == platform::kMbResYes) {
    {
      // Held through the redraw so that scroll bar changes caused by the new view do not move it
      // again.
      IgnoreScrollScope ignore(doc());
      const workspace::DrawingExtentsRecord& e = doc().DrawingExtents;
      // A thirtieth of the extents on each side shows a fifteenth of the drawing: for extents 300
      // by 600 and a point at (150, 420), the window runs from (140, 400) to (160, 440).
      const double dx = (e.xMax - e.xMin) / 30, dy = (e.yMax - e.yMin) / 30;
      double x1 = x - dx, y1 = y - dy, x2 = x + dx, y2 = y + dy;
      cad.SetView(x1, y1, x2, y2);
      cad.SetViewPort();
      Redraw();
    }
    return;
  }
  // Any other answer keeps the view and draws the mark straight onto the raster, adding nothing to
  // the drawing's objects. Without a raster, or if drawing fails, the mark is simply not shown.
  if (platform::HostSurface* box = Raster()) {
    try {
      // QBColor 12, light red.
      box->Circle(cad.xToPix(x), cad.yToPix(y), 8, 0x0000FF, 0, 0);
      box->Refresh();
    } catch (const base::Error&) {
    }
  }
}

}  // namespace mdv::drawing_window
