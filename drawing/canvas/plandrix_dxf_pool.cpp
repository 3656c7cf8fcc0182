// The canvas's pool of inserted DXF drawings: each file is read once into a
// cDXFPooled and, on every call, placed, scaled, turned and drawn through the
// canvas's own drawing members.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_members_p.h"
#include "drawing/exchange/colour_index.h"
#include "drawing/exchange/dxf_pooled.h"

namespace mdv::drawing {

namespace {

using base::HasArg;
using base::InvokeKind;
using base::RequiredArg;
using base::Variant;
using Args = std::span<Variant>;
using P = Plandrix;

constexpr std::int32_t kDotted = 2;
constexpr std::int32_t kLightCyan = 11;  // QB palette

// The extents a pooled drawing is placed by. The header's are kept when they hold
// every vertex of the records it moves and draws (lines, solids, polylines, texts)
// and are not far larger; but they are often missing (0) or a writer's "nothing yet" (1E+20 and -1E+20), and
// the drawing then landed far from its box or was never drawn again: those records'
// own extents are taken instead.
void TakeDrawnExtents(cDXFPooled& d) {
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (std::int32_t i = 1; i <= d.DXFCount; ++i) {
    const std::int16_t kind = d.Record(i).Kind;
    if (kind != kDxfLine && kind != kDxfSolid && kind != kDxfPolyline && kind != kDxfText) {
      continue;
    }
    for (const DxfVertex& v : d.Vertices(i)) {
      if (!std::isfinite(v.x) || !std::isfinite(v.y)) continue;
      if (!any) {
        x0 = x1 = v.x;
        y0 = y1 = v.y;
        any = true;
        continue;
      }
      x0 = std::min(x0, v.x);
      x1 = std::max(x1, v.x);
      y0 = std::min(y0, v.y);
      y1 = std::max(y1, v.y);
    }
  }
  if (!any) {
    // Nothing drawn: a header of no use gives way to an empty drawing at the origin.
    const bool usable = std::isfinite(d.Minx) && std::isfinite(d.MaxX) &&
                        std::isfinite(d.Miny) && std::isfinite(d.Maxy) && d.Minx <= d.MaxX &&
                        d.Miny <= d.Maxy && std::fabs(d.Minx) < 1e15 &&
                        std::fabs(d.MaxX) < 1e15 && std::fabs(d.Miny) < 1e15 &&
                        std::fabs(d.Maxy) < 1e15;
    if (!usable) d.Minx = d.MaxX = d.Miny = d.Maxy = 0;
    return;
  }
  const double tol = 1e-9 * std::max({1.0, std::fabs(x0), std::fabs(x1), std::fabs(y0),
                                      std::fabs(y1)});
  const bool holds = d.MaxX > d.Minx && d.Maxy > d.Miny && d.Minx <= x0 + tol &&
                     d.Miny <= y0 + tol && d.MaxX >= x1 - tol && d.Maxy >= y1 - tol &&
                     d.MaxX - d.Minx <= 2 * (x1 - x0) + 2 * (y1 - y0) + 1 &&
                     d.Maxy - d.Miny <= 2 * (x1 - x0) + 2 * (y1 - y0) + 1;
  if (holds) return;
  d.Minx = x0;
  d.Miny = y0;
  d.MaxX = x1;
  d.Maxy = y1;
}

}  // namespace

void Plandrix::dwDXF(const std::string& File, double& x, double& y, double& Width,
                     double& Height, double& xScale, double& yScale, bool HighLightBox,
                     float Angle) {
  if (xScale == 0) xScale = 1;
  if (yScale == 0) yScale = 1;
  const auto found = std::find_if(DXFPool.begin(), DXFPool.end(),
                                  [&](const auto& d) { return d->FileName == File; });
  std::shared_ptr<cDXFPooled> item;
  if (found != DXFPool.end()) {
    item = *found;
    item->Angolo = Angle;
    if (Width == 0 || Height == 0) return;
  } else {
    item = std::make_shared<cDXFPooled>();
    item->LoadDXF(File);
    TakeDrawnExtents(*item);
    item->Angolo = Angle;
    if (Width == 0 || Height == 0) {
      Width = item->MaxX - item->Minx;
      Height = item->Maxy - item->Miny;
      if (x == 0 && y == 0) {
        x = item->Minx;
        y = item->Miny;
      }
    }
  }
  item->xScale(xScale);
  item->yScale(yScale);
  item->Shift(x, y);
  item->Draw(*this);
  if (HighLightBox) {
    const std::int32_t style = DrawStyle();
    DrawStyle(kDotted);
    dwRect(x, y, x + Width * xScale, y + Height * yScale, QBColor(kLightCyan), 0);
    DrawStyle(style);
  }
  if (found == DXFPool.end()) DXFPool.push_back(std::move(item));
}

std::shared_ptr<cDXFPooled> Plandrix::UT_GetDXFObject(const std::string& File) {
  const auto found = std::find_if(DXFPool.begin(), DXFPool.end(),
                                  [&](const auto& d) { return d->FileName == File; });
  if (found != DXFPool.end()) return *found;
  auto item = std::make_shared<cDXFPooled>();
  item->LoadDXF(File);
  return item;
}

void Plandrix::UT_ClearPoolDXF() { DXFPool.clear(); }

void Plandrix::UT_RemoveDXFInPool(const std::string& FileName) {
  const auto found = std::find_if(DXFPool.begin(), DXFPool.end(),
                                  [&](const auto& d) { return d->FileName == FileName; });
  if (found != DXFPool.end()) DXFPool.erase(found);
}

void AppendDxfPoolMembers(PlandrixMembers& members) {
  const PlandrixMembers rows = {
      {"dwDXF", InvokeKind::Method,
       [](P& c, Args a) {
         const std::string file = RequiredArg(a, 0).ToString();
         double v[6] = {};
         for (std::size_t i = 0; i < 4; ++i) v[i] = RequiredArg(a, i + 1).ToDouble();
         for (std::size_t i = 4; i < 6; ++i) v[i] = HasArg(a, i + 1) ? a[i + 1].ToDouble() : 0;
         const bool box = HasArg(a, 7) && a[7].ToBool();
         const float angle = HasArg(a, 8) ? a[8].ToSingle() : 0.0f;
         c.dwDXF(file, v[0], v[1], v[2], v[3], v[4], v[5], box, angle);
         // By reference: what the call settled goes back to the caller's variables.
         for (std::size_t i = 0; i < 6; ++i) {
           if (HasArg(a, i + 1)) a[i + 1] = Variant(v[i]);
         }
         return Variant();
       }},
      {"UT_GetDXFObject", InvokeKind::Method,
       [](P& c, Args a) { return Variant(c.UT_GetDXFObject(RequiredArg(a, 0).ToString())); }},
      {"UT_ClearPoolDXF", InvokeKind::Method,
       [](P& c, Args) {
         c.UT_ClearPoolDXF();
         return Variant();
       }},
      {"UT_RemoveDXFInPool", InvokeKind::Method,
       [](P& c, Args a) {
         c.UT_RemoveDXFInPool(RequiredArg(a, 0).ToString());
         return Variant();
       }},
  };
  members.insert(members.end(), rows.begin(), rows.end());
}

}  // namespace mdv::drawing
