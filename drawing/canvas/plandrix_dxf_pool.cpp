// The canvas's pool of inserted DXF drawings: each file is read once into a
// cDXFPooled and, on every call, placed, scaled, turned and drawn through the
// canvas's own drawing members.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_members_p.h"
#include "drawing/exchange/colour_index.h"
#include "drawing/exchange/dxf_drawn_extents.h"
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

// The extents a pooled drawing is placed by: those of what it draws, the import
// filter's measure. The header's are often stale, missing (0) or a writer's "nothing
// yet" (1E+20 and -1E+20), and the drawing then landed beside its box or far away.
void TakeDrawnExtents(cDXFPooled& d) {
  if (const std::optional<DxfDrawnBox> box = DrawnExtents(d)) {
    d.Minx = box->XMin;
    d.Miny = box->YMin;
    d.MaxX = box->XMax;
    d.Maxy = box->YMax;
    return;
  }
  // Nothing drawn: a header of no use gives way to an empty drawing at the origin.
  const bool usable = std::isfinite(d.Minx) && std::isfinite(d.MaxX) && std::isfinite(d.Miny) &&
                      std::isfinite(d.Maxy) && d.Minx <= d.MaxX && d.Miny <= d.Maxy &&
                      std::fabs(d.Minx) < 1e15 && std::fabs(d.MaxX) < 1e15 &&
                      std::fabs(d.Miny) < 1e15 && std::fabs(d.Maxy) < 1e15;
  if (!usable) d.Minx = d.MaxX = d.Miny = d.Maxy = 0;
}

}  // namespace

std::shared_ptr<cDXFPooled> Plandrix::PooledDXF(const std::string& File) const {
  const auto found = std::find_if(DXFPool.begin(), DXFPool.end(),
                                  [&](const auto& d) { return d->FileName == File; });
  return found == DXFPool.end() ? nullptr : *found;
}

std::shared_ptr<cDXFPooled> Plandrix::PoolDXF(const std::string& File, bool quiet) {
  if (std::shared_ptr<cDXFPooled> item = PooledDXF(File)) return item;
  auto item = std::make_shared<cDXFPooled>();
  if (DXFArcPointLimit > 0) item->ArcPointLimit = DXFArcPointLimit;
  if (quiet) {
    item->LoadDXFQuietly(File);
  } else {
    item->LoadDXF(File);
  }
  // What came before a fault is drawn in its layers' colours too, not in the marker's.
  item->SetColors();
  TakeDrawnExtents(*item);
  // Pooled before anything is drawn: a drawing that fails to draw is not read (and its
  // faults told) again on every redraw.
  DXFPool.push_back(item);
  return item;
}

void Plandrix::dwDXF(const std::string& File, double& x, double& y, double& Width,
                     double& Height, double& xScale, double& yScale, bool HighLightBox,
                     float Angle, const std::string& LayersOut) {
  if (xScale == 0) xScale = 1;
  if (yScale == 0) yScale = 1;
  std::shared_ptr<cDXFPooled> item = PooledDXF(File);
  if (!item) {
    item = PoolDXF(File);
    if (Width == 0 || Height == 0) {
      Width = item->MaxX - item->Minx;
      Height = item->Maxy - item->Miny;
      if (x == 0 && y == 0) {
        x = item->Minx;
        y = item->Miny;
      }
    }
  }
  // A drawing without width or height (one straight line) keeps that size: it is drawn
  // all the same, not only on its first call.
  item->Angolo = Angle;
  item->LayersOut = LayersOut;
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
}

std::shared_ptr<cDXFPooled> Plandrix::UT_GetDXFObject(const std::string& File) {
  if (std::shared_ptr<cDXFPooled> item = PooledDXF(File)) return item;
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
