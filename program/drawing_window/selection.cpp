// Selection and editing: the rectangle selection, deletion, the marks of the selection
// on the drawing box, drags of points, vertices, objects, picture corners and texts,
// the hover information of survey points and the binding of objects to a model.

#include "program/drawing_window/selection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <variant>

#include "base/error.h"
#include "base/numbers.h"
#include "base/text_case.h"
#include "drawing/canvas/cmath_facade.h"
#include "drawing/canvas/plandrix.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/redraw.h"
#include "program/drawing_window/window_helpers_p.h"
#include "program/services/geometry3d.h"
#include "program/services/number_text.h"
#include "program/services/quiet_steps.h"
#include "program/services/string_table.h"
#include "program/workspace/line_marks.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {

namespace {

bool Truthy(const base::Variant& v) {
  if (v.IsEmpty()) return false;
  try {
    return v.ToBool();
  } catch (const base::Error&) {
    return false;
  }
}

std::int32_t SettingLong(Document& d, const char* key) {
  const double v = program::ToDouble(SettingOf(d, key));
  return std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<std::int32_t>(std::lround(v)) : 0;
}

struct WorldPoint {
  double X = 0, Y = 0;
};

// The four corners of a picture or DXF insert: bottom-left, bottom-right, top-right,
// top-left.
std::array<WorldPoint, 4> Corners(const workspace::cObj& o) {
  const bool dxf = base::EqualsNoCase(o.ClassType, "dxf");
  const double w = dxf ? o.ScaX * o.width : o.width;
  const double h = dxf ? o.ScaY * o.Height : o.Height;
  return {{{o.XPos, o.YPos}, {o.XPos + w, o.YPos}, {o.XPos + w, o.YPos + h}, {o.XPos, o.YPos + h}}};
}

}  // namespace

bool PointSelected(const terrain::PointList& pt, std::int32_t i) {
  return Truthy(pt.PointProperty(i, "Selected"));
}

std::vector<std::int32_t> SelectedPoints(const terrain::PointList& pt) {
  std::vector<std::int32_t> out;
  for (std::int32_t i = 1; i <= pt.Count(); ++i) {
    if (PointSelected(pt, i)) out.push_back(i);
  }
  return out;
}

std::int32_t RemoveSelectedPoints(terrain::PointList& pt) {
  const std::vector<std::int32_t> drop = SelectedPoints(pt);
  pt.RemovePoints(drop);
  return static_cast<std::int32_t>(drop.size());
}

std::int32_t RemoveSelectedPointsOneByOne(terrain::PointList& pt) {
  std::int32_t removed = 0;
  std::int32_t i = 1;
  while (i <= pt.Count()) {
    if (PointSelected(pt, i)) {
      pt.RemovePoint(i);
      pt.UpdateBounds();
      ++removed;
    } else {
      ++i;
    }
  }
  return removed;
}

// --- The window's side ------------------------------------------------------------------

platform::HostSurface* GrafWindow::Raster() const { return document_->Box.get(); }

void GrafWindow::XorLine(float x1, float y1, float x2, float y2) {
  if (platform::HostSurface* box = Raster()) box->Line(x1, y1, x2, y2, platform::LineShape::kSegment, std::nullopt);
}

void GrafWindow::XorBox(float x1, float y1, float x2, float y2, bool dotted) {
  platform::HostSurface* box = Raster();
  if (box == nullptr) return;
  box->DrawMode(platform::kDrawModeInvert);
  box->DrawStyle(dotted ? 2 : 0);
  box->Line(x1, y1, x2, y2, platform::LineShape::kBox, std::nullopt);
  box->DrawStyle(0);
  box->DrawMode(platform::kDrawModeCopyPen);
}

void GrafWindow::SelectByRect(float xs1, float ys1, float xs2, float ys2) {
  Document& d = doc();
  drawing::Plandrix& cad = *d.CAD;
  const double ax = cad.xPixToPt(xs1), bx = cad.xPixToPt(xs2);
  const double ay = cad.yPixToPt(ys1), by = cad.yPixToPt(ys2);
  const double xmin = std::min(ax, bx), xmax = std::max(ax, bx);
  const double ymin = std::min(ay, by), ymax = std::max(ay, by);
  if (d.ActiveMesh && d.ActiveMesh->pt) {
    terrain::PointList& pt = *d.ActiveMesh->pt;
    for (std::int32_t i = 1; i <= pt.Count(); ++i) {
      double x = 0, y = 0, z = 0;
      pt.GetPoint(i, x, y, z);
      if (x >= xmin && x <= xmax && y >= ymin && y <= ymax) pt.PointProperty(i, "selected", base::Variant(true));
    }
  }
  program::Box3D box;
  box.Min.X = xmin;
  box.Min.Y = ymin;
  box.Max.X = xmax;
  box.Max.Y = ymax;
  const std::array<std::array<double, 4>, 4> sides = {{{xmin, ymin, xmax, ymin},
                                                       {xmax, ymin, xmax, ymax},
                                                       {xmax, ymax, xmin, ymax},
                                                       {xmin, ymax, xmin, ymin}}};
  for (DrawingObject& o : d.DrawingObjects) {
    auto* list = std::get_if<workspace::PointListPtr>(&o);
    if (list == nullptr || !*list) continue;
    program::Box3D ext;
    (*list)->GetExtents(ext.Min.X, ext.Min.Y, ext.Min.Z, ext.Max.X, ext.Max.Y, ext.Max.Z);
    if (program::BoxesOverlap(box, ext) <= 0) continue;
    for (const auto& s : sides) {
      double xi = 0, yi = 0;
      if ((*list)->GetIntersectingPoint(s[0], s[1], s[2], s[3], xi, yi, true)) {
        (*list)->Selected = true;
        break;
      }
    }
  }
  cad.Refresh();
  DrawSelections();
}

void GrafWindow::DeleteSelection() {
  Document& d = doc();
  if (!d.Undo_Add()) return;
  const SelectionRef s = CurrentSelection;
  const std::string kind = base::FoldCase(s.Kind);
  std::vector<DrawingObject>& objects = d.DrawingObjects;
  auto valid_object = [&](std::int32_t i) { return i >= 1 && static_cast<std::size_t>(i) <= objects.size(); };
  auto flag_object = [&](std::int32_t i) {
    if (auto* list = std::get_if<workspace::PointListPtr>(&objects[static_cast<std::size_t>(i - 1)])) {
      if (*list) (*list)->Selected = true;
    } else if (auto& obj = std::get<std::shared_ptr<workspace::cObj>>(objects[static_cast<std::size_t>(i - 1)])) {
      obj->Selected = true;
    }
  };
  // The clicked item joins the items clicked before it, so one step removes everything
  // shown selected; a triangle has no flag and goes at once.
  std::int32_t removed = 0;
  if (kind == "pnt") {
    if (!d.ActiveMesh || !d.ActiveMesh->pt || s.ItemIndex < 1 || s.ItemIndex > d.ActiveMesh->pt->Count()) return;
    d.ActiveMesh->pt->PointProperty(s.ItemIndex, "Selected", base::Variant(true));
  } else if (kind == "pol" || kind == "lin" || kind == "bmp" || kind == "dxf") {
    if (!valid_object(s.ObjectIndex)) return;
    flag_object(s.ObjectIndex);
  } else if (kind == "tri") {
    if (!d.ActiveMesh || !d.ActiveMesh->Tr || s.ItemIndex < 1 || s.ItemIndex > d.ActiveMesh->Tr->TriangleCount()) return;
    d.ActiveMesh->Tr->RemoveTriangle(s.ItemIndex);
    d.ActiveMesh->Tr->Reindex();
    ++removed;
  } else if (kind == "txt") {
    if (!valid_object(s.ItemIndex)) return;
    flag_object(s.ItemIndex);
  }
  const std::size_t before = objects.size();
  std::erase_if(objects, [](const DrawingObject& o) {
    if (const auto* list = std::get_if<workspace::PointListPtr>(&o)) return *list && (*list)->Selected;
    const auto& obj = std::get<std::shared_ptr<workspace::cObj>>(o);
    return obj && obj->Selected;
  });
  removed += static_cast<std::int32_t>(before - objects.size());
  if (d.ActiveMesh && d.ActiveMesh->pt) removed += RemoveSelectedPoints(*d.ActiveMesh->pt);
  if (!s.Kind.empty()) DeselectAll();
  if (removed > 0 || !s.Kind.empty()) Redraw();
}

void GrafWindow::DeselectAll() {
  Document& d = doc();
  program::ClearPoints3D();
  SelectedText = 0;
  if (d.ActiveMesh && d.ActiveMesh->pt) {
    terrain::PointList& pt = *d.ActiveMesh->pt;
    for (std::int32_t i = 1; i <= pt.Count(); ++i) {
      if (PointSelected(pt, i)) pt.PointProperty(i, "Selected", base::Variant(false));
    }
  }
  for (DrawingObject& o : d.DrawingObjects) {
    if (auto* list = std::get_if<workspace::PointListPtr>(&o)) {
      if (!*list || !(*list)->Selected) continue;
      (*list)->Selected = false;
      for (std::int32_t i = 1; i <= (*list)->Count(); ++i) {
        if (PointSelected(**list, i)) (*list)->PointProperty(i, "Selected", base::Variant(false));
      }
    } else if (auto& obj = std::get<std::shared_ptr<workspace::cObj>>(o)) {
      obj->Selected = false;
    }
  }
  program::IgnoringErrors([&] {
    d.CAD->ctl_clear();
    d.CAD->Refresh();
  });
  CurrentSelection = SelectionRef{};
}

void GrafWindow::DrawSelection() {
  DrawMarks();
  if (platform::HostSurface* box = Raster()) box->Refresh();
}

void GrafWindow::DrawMarks() {
  platform::HostSurface* box = Raster();
  if (box == nullptr) return;
  Document& d = doc();
  drawing::Plandrix& cad = *d.CAD;
  const std::int32_t colour = SettingLong(d, "SelColor");
  const SelectionRef& s = CurrentSelection;
  const std::string kind = base::FoldCase(s.Kind);
  auto square = [&](double x, double y, float half, bool filled) {
    program::IgnoringErrors([&] {
      const float px = cad.xToPix(x), py = cad.yToPix(y);
      box->Line(px - half, py - half, px + half, py + half,
                filled ? platform::LineShape::kFilledBox : platform::LineShape::kBox, colour);
    });
  };
  program::IgnoringErrors([&] {
    if (kind == "pnt") {
      if (!d.ActiveMesh || !d.ActiveMesh->pt || s.ItemIndex < 1 || s.ItemIndex > d.ActiveMesh->pt->Count()) return;
      double x = 0, y = 0, z = 0;
      d.ActiveMesh->pt->GetPoint(s.ItemIndex, x, y, z);
      square(x, y, 4, true);
    } else if (kind == "lin" || kind == "pol") {
      if (!SelectedLine) return;
      for (std::int32_t i = 1; i <= SelectedLine->Count(); ++i) {
        double x = 0, y = 0, z = 0;
        SelectedLine->GetPoint(i, x, y, z);
        square(x, y, 4, i == s.ItemIndex);
      }
    } else if (kind == "bmp" || kind == "dxf") {
      const workspace::cObj* o = SelectedObj(s.ObjectIndex);
      if (o == nullptr) return;
      const std::array<WorldPoint, 4> c = Corners(*o);
      for (std::size_t i = 0; i < 4; ++i) {
        const WorldPoint& a = c[i];
        const WorldPoint& b = c[(i + 1) % 4];
        box->Line(cad.xToPix(a.X), cad.yToPix(a.Y), cad.xToPix(b.X), cad.yToPix(b.Y),
                  platform::LineShape::kSegment, colour);
      }
      for (const WorldPoint& p : c) square(p.X, p.Y, 2, true);
    } else if (kind == "tri") {
      if (!d.ActiveMesh || !d.ActiveMesh->Tr) return;
      double x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0, x3 = 0, y3 = 0, z3 = 0;
      d.ActiveMesh->Tr->GetTriangle(s.ItemIndex, x1, y1, z1, x2, y2, z2, x3, y3, z3);
      square(x1, y1, 4, true);
      square(x2, y2, 4, true);
      square(x3, y3, 4, true);
    }
  });
}

void GrafWindow::DrawSelections() {
  Document& d = doc();
  const SelectionRef saved = CurrentSelection;
  const std::shared_ptr<terrain::PointList> saved_line = SelectedLine;
  if (d.ActiveMesh && d.ActiveMesh->pt) {
    const terrain::PointList& pt = *d.ActiveMesh->pt;
    // Read in place, the key searched once per run of points sharing their keys.
    terrain::PropertyLookup selected("Selected", terrain::KeyCompare::kIgnoreCase);
    for (std::int32_t i = 1; i <= pt.Count(); ++i) {
      const base::Variant* v = selected.In(pt.PointProperties(i));
      if (v == nullptr || !Truthy(*v)) continue;
      CurrentSelection = SelectionRef{"pnt", "", i, i};
      DrawMarks();
    }
  }
  for (std::size_t i = 0; i < d.DrawingObjects.size(); ++i) {
    const DrawingObject& o = d.DrawingObjects[i];
    const auto index = static_cast<std::int32_t>(i + 1);
    if (const auto* list = std::get_if<workspace::PointListPtr>(&o)) {
      if (!*list || !(*list)->Selected) continue;
      SelectedLine = *list;
      CurrentSelection = SelectionRef{"lin", "obj", index, 0};
      DrawMarks();
    } else if (const auto& obj = std::get<std::shared_ptr<workspace::cObj>>(o)) {
      if (!obj->Selected || base::EqualsNoCase(obj->ClassType, "txt")) continue;
      CurrentSelection = SelectionRef{obj->ClassType, "obj", index, -1};
      DrawMarks();
    }
  }
  CurrentSelection = saved;
  SelectedLine = saved_line;
  if (platform::HostSurface* box = Raster()) box->Refresh();
}

void GrafWindow::MoveObj(float x, float y) {
  Document& d = doc();
  drawing::Plandrix& cad = *d.CAD;
  double X = cad.xPixToPt(x), Y = cad.yPixToPt(y);
  const double X0 = cad.xPixToPt(cad.tmpSx), Y0 = cad.yPixToPt(cad.tmpSy);
  const double dx = X - X0, dy = Y - Y0;
  if (!d.Undo_Add()) return;
  const SelectionRef& s = CurrentSelection;
  const std::string kind = base::FoldCase(s.Kind);
  if (kind == "pnt") {
    const workspace::MeshPtr mesh = d.ActiveMesh;
    if (mesh && mesh->pt) {
      mesh->pt->ChangePoint(s.ItemIndex, X, Y, std::nullopt);
      mesh->pt->UpdateBounds();
      // The terrain follows its points.
      if (mesh->Tr && mesh->Tr->TriangleCount() > 0) RunSeam("Graf.Triangulate");
      if (!mesh->Levels.empty()) RunSeam("Graf.InterpolateLevels");
    }
  } else if (kind == "lin" || kind == "pol") {
    if (terrain::PointList* list = SelectedList(s.ObjectIndex)) {
      if (s.ItemIndex == -1) {
        list->Translate(dx, dy, 0);
      } else {
        double Z = 0;
        const bool snapped = AnchorMode && SnapToNode(X, Y, Z) != 0;
        list->ChangePoint(s.ItemIndex, X, Y, Z);
        // Moved anywhere but onto a survey point, the vertex holds 0 with no elevation.
        workspace::AdoptVertexMarks(*list);
        workspace::MarkNoElevation(*list, s.ItemIndex, !snapped);
        // The rectangle selection trusts the extents, which ChangePoint leaves.
        list->UpdateBounds();
      }
    }
  } else if (kind == "bmp" || kind == "dxf") {
    if (workspace::cObj* o = SelectedObj(s.ObjectIndex)) {
      if (s.ItemIndex == -1) {
        o->XPos += dx;
        o->YPos += dy;
      } else if (kind == "bmp") {
        switch (s.ItemIndex) {
          case 1:
            o->width = std::fabs(o->XPos + o->width - X);
            o->Height = std::fabs(o->YPos + o->Height - Y);
            o->XPos = X;
            o->YPos = Y;
            break;
          case 2:
            o->width = X - o->XPos;
            o->Height = std::fabs(o->YPos + o->Height - Y);
            o->YPos = Y;
            break;
          case 3:
            o->width = X - o->XPos;
            o->Height = Y - o->YPos;
            break;
          case 4:
            o->width = std::fabs(o->XPos + o->width - X);
            o->Height = Y - o->YPos;
            o->XPos = X;
            break;
          default:
            break;
        }
      }
    }
  }
  FillLocalData();
  Redraw();
}

void GrafWindow::MoveText(float x, float y, bool Store) {
  program::IgnoringErrors([&] {
    workspace::cObj* o = SelectedObj(SelectedText);
    if (o == nullptr) return;
    drawing::Plandrix& cad = *doc().CAD;
    const double dx = cad.xPixToPt(x) - cad.xPixToPt(cad.tmpSx);
    const double dy = cad.yPixToPt(y) - cad.yPixToPt(cad.tmpSy);
    const double nx = o->XPos + dx, ny = o->YPos + dy;
    if (Store) {
      o->XPos = nx;
      o->YPos = ny;
      return;
    }
    platform::HostSurface* box = Raster();
    if (box == nullptr) return;
    std::array<WorldPoint, 5> p = {{{nx, ny}, {nx + o->width, ny}, {nx + o->width, ny + o->Height},
                                    {nx, ny + o->Height}, {nx, ny}}};
    if (o->FillColor != 0) {
      static const drawing::cMath math;
      for (WorldPoint& q : p)
        math.RotatePoint(nx, ny + o->Height, q.X, q.Y, static_cast<float>(o->FillColor), q.X, q.Y);
    }
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
      box->Line(cad.xToPix(p[i].X), cad.yToPix(p[i].Y), cad.xToPix(p[i + 1].X), cad.yToPix(p[i + 1].Y),
                platform::LineShape::kSegment, std::nullopt);
  });
}

void GrafWindow::AnimateMove(float x, float y) {
  platform::HostSurface* box = Raster();
  const std::vector<program::Point3D>& picked = program::PickedPoints();
  if (box == nullptr || picked.empty()) return;
  drawing::Plandrix& cad = *doc().CAD;
  const std::string kind = base::FoldCase(CurrentSelection.Kind);
  const bool closed = kind == "bmp" || kind == "dxf" || kind == "pol";
  box->DrawMode(platform::kDrawModeInvert);
  program::IgnoringErrors([&] {
    const double x0 = cad.xPixToPt(cad.tmpSx), y0 = cad.yPixToPt(cad.tmpSy);
    auto frame = [&](float px, float py) {
      const double dx = cad.xPixToPt(px) - x0, dy = cad.yPixToPt(py) - y0;
      const std::size_t n = picked.size();
      const std::size_t segments = closed ? n : n - 1;
      for (std::size_t i = 0; i < segments; ++i) {
        const program::Point3D& a = picked[i];
        const program::Point3D& b = picked[(i + 1) % n];
        box->Line(cad.xToPix(a.X + dx), cad.yToPix(a.Y + dy), cad.xToPix(b.X + dx), cad.yToPix(b.Y + dy),
                  platform::LineShape::kSegment, std::nullopt);
      }
    };
    frame(cad.tmpBx, cad.tmpBy);
    frame(x, y);
  });
  box->DrawMode(platform::kDrawModeCopyPen);
  box->Refresh();
}

void GrafWindow::AnimateMoveNode(float x, float y) {
  platform::HostSurface* box = Raster();
  if (box == nullptr) return;
  Document& d = doc();
  drawing::Plandrix& cad = *d.CAD;
  const float grip = static_cast<float>(program::ToDouble(SettingOf(d, "grip")));
  const SelectionRef& s = CurrentSelection;
  const std::string kind = base::FoldCase(s.Kind);
  const float bx = cad.tmpBx, by = cad.tmpBy;
  box->DrawMode(platform::kDrawModeInvert);
  program::IgnoringErrors([&] {
    if (kind == "pnt" || kind == "lin" || kind == "pol") {
      box->Line(bx - grip, by - grip, bx + grip, by + grip, platform::LineShape::kBox, std::nullopt);
      box->Line(x - grip, y - grip, x + grip, y + grip, platform::LineShape::kBox, std::nullopt);
    }
    if ((kind == "lin" || kind == "pol") && SelectedLine) {
      for (std::int32_t n : {s.ItemIndex - 1, s.ItemIndex + 1}) {
        if (n < 1 || n > SelectedLine->Count() || (n == s.ItemIndex - 1 && s.ItemIndex <= 1)) continue;
        double nx = 0, ny = 0, nz = 0;
        SelectedLine->GetPoint(n, nx, ny, nz);
        const float px = cad.xToPix(nx), py = cad.yToPix(ny);
        box->Line(px, py, bx, by, platform::LineShape::kSegment, std::nullopt);
        box->Line(px, py, x, y, platform::LineShape::kSegment, std::nullopt);
      }
    }
    const std::vector<program::Point3D>& picked = program::PickedPoints();
    if ((kind == "bmp" || kind == "dxf") && s.ItemIndex >= 1 && s.ItemIndex <= 4 && picked.size() >= 4) {
      auto outline = [&](float px, float py) {
        std::array<std::pair<float, float>, 4> c;
        for (std::size_t i = 0; i < 4; ++i) c[i] = {cad.xToPix(picked[i].X), cad.yToPix(picked[i].Y)};
        const auto k = static_cast<std::size_t>(s.ItemIndex - 1);
        c[k] = {px, py};
        // The neighbours follow: one shares the grabbed corner's Y, the other its X.
        const std::size_t same_y = k == 0 ? 1 : k == 1 ? 0 : k == 2 ? 3 : 2;
        const std::size_t same_x = k == 0 ? 3 : k == 1 ? 2 : k == 2 ? 1 : 0;
        c[same_y].second = py;
        c[same_x].first = px;
        for (std::size_t i = 0; i < 4; ++i)
          box->Line(c[i].first, c[i].second, c[(i + 1) % 4].first, c[(i + 1) % 4].second,
                    platform::LineShape::kSegment, std::nullopt);
      };
      outline(bx, by);
      outline(x, y);
    }
  });
  box->DrawMode(platform::kDrawModeCopyPen);
  box->Refresh();
}

bool GrafWindow::CheckTextCorner(double X, double Y) {
  try {
    const workspace::cObj* o = SelectedObj(SelectedText);
    if (o == nullptr || o->FillColor != 0) return false;
    TextCorner = 0;
    drawing::Plandrix& cad = *doc().CAD;
    if (!cad.OnKnot(cad.xToPix(X), cad.yToPix(Y))) return false;
    const double d = PixelsToWorld(2);
    const std::array<WorldPoint, 4> c = {{{o->XPos, o->YPos},
                                          {o->XPos + o->width, o->YPos},
                                          {o->XPos + o->width, o->YPos + o->Height},
                                          {o->XPos, o->YPos + o->Height}}};
    for (std::size_t k = 0; k < 4; ++k) {
      if (std::fabs(c[k].X - X) <= d && std::fabs(c[k].Y - Y) <= d) {
        TextCorner = static_cast<std::int32_t>(k + 1);
        const WorldPoint& opposite = c[(k + 2) % 4];
        cad.tmpSx = cad.xToPix(opposite.X);
        cad.tmpSy = cad.yToPix(opposite.Y);
        return true;
      }
    }
  } catch (const base::Error&) {
  }
  return false;
}

void GrafWindow::ResizeText(float x, float y) {
  workspace::cObj* o = SelectedObj(SelectedText);
  if (o == nullptr) return;
  drawing::Plandrix& cad = *doc().CAD;
  const double x1 = cad.xPixToPt(cad.tmpSx), y1 = cad.yPixToPt(cad.tmpSy);
  const double x2 = cad.xPixToPt(x), y2 = cad.yPixToPt(y);
  o->XPos = std::min(x1, x2);
  o->YPos = std::min(y1, y2);
  o->width = std::max(x1, x2) - o->XPos;
  o->Height = std::max(y1, y2) - o->YPos;
}

void GrafWindow::DynamicPointInfo(float x, float y, double X, double Y) {
  const workspace::MeshPtr& mesh = doc().ActiveMesh;
  std::int32_t i = 0;
  if (mesh && mesh->pt && mesh->pt->Count() > 0) i = mesh->pt->FindPoint(X, Y, redraw_->GripDistance, 0);
  Label2.Visible(i > 0);
  if (i == 0) {
    HoverText.clear();
    return;
  }
  const terrain::PointList& pt = *mesh->pt;
  double px = 0, py = 0, pz = 0;
  pt.GetPoint(i, px, py, pz);
  std::string kind;
  switch (static_cast<std::int32_t>(program::ToDouble(pt.PointProperty(i, "Type")))) {
    case 0: kind = "Punto di dettaglio"; break;
    case 1: kind = "Stazione o PF"; break;
    case 2: kind = "Sondaggio"; break;
    default: break;
  }
  std::string name;
  program::IgnoringErrors([&] { name = pt.PointProperty(i, "Name").ToString(); });
  HoverText = " " + kind + "\n  Nome: " + name + "\n  (X " + program::FormatNum(base::Variant(px)) +
              " Y " + program::FormatNum(base::Variant(py)) + " Z " +
              program::FormatNum(base::Variant(pz)) + ") ";
  Label2.Caption(HoverText);
  const Rect p = Pixels(P);
  const float tx = platform::Screen().TwipsPerPixelX(), ty = platform::Screen().TwipsPerPixelY();
  Label2.Move((p.Left + x + 2) * tx, (p.Top + y + 2) * ty, Label2.Width(), Label2.Height());
}

void GrafWindow::VincolaSelezione() {
  platform::HostServices& host = platform::Host();
  const SelectionRef& s = CurrentSelection;
  const std::string kind = base::FoldCase(s.Kind);
  if (kind.empty()) {
    host.MessageBox(program::GetLangString(10774, ""), platform::kMbOkOnly, "");
    return;
  }
  const std::string id = doc().ActiveMesh ? doc().ActiveMesh->Id : std::string();
  bool bound = false;
  if (kind == "lin" || kind == "pol") {
    terrain::PointList* list = SelectedList(s.ObjectIndex);
    if (list == nullptr) return;
    if (program::ToDouble(list->ClassProperty("Private")) == 1) {
      list->ClassProperty("Private", base::Variant(std::int32_t{0}));
      list->ClassProperty("TIN-ID", base::Variant(std::string()));
    } else {
      list->ClassProperty("Private", base::Variant(std::int32_t{1}));
      list->ClassProperty("TIN-ID", base::Variant(id));
      bound = true;
    }
  } else if (kind == "txt") {
    workspace::cObj* o = SelectedObj(s.ItemIndex);
    if (o == nullptr) return;
    if (o->IsPrivate) {
      o->IsPrivate = false;
      o->LinkedMesh.clear();
    } else {
      o->IsPrivate = true;
      o->LinkedMesh = id;
      bound = true;
    }
  } else {
    host.MessageBox(program::GetLangString(10775, ""), platform::kMbOkOnly, "");
    return;
  }
  SetPanel(2, program::GetLangString(bound ? 10777 : 10776, ""), 0, -1);
}

}  // namespace mdv::drawing_window
