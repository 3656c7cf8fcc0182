#include "drawing/exchange/dxf_drawn_extents.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "drawing/exchange/dxf_filter.h"
#include "drawing/exchange/dxf_pooled.h"

namespace mdv::drawing {

std::optional<DxfDrawnBox> DrawnExtents(const cDXFPooled& drawing) {
  std::optional<DxfDrawnBox> box;
  for (std::int32_t i = 1; i <= drawing.DXFCount; ++i) {
    const DxfEntityRecord& r = drawing.Record(i);
    if (r.PaperSpace || (r.Kind != kDxfLine && r.Kind != kDxfPolyline && r.Kind != kDxfText)) {
      continue;
    }
    // The frame of a plan is not drawn: the drawing is fitted without it.
    if (IsFrameLayer(r.Layer)) continue;
    // A polyline mesh (flag 16 or 64) is not drawn.
    if (r.Kind == kDxfPolyline && (r.Flag & (16 | 64)) != 0) continue;
    for (const DxfVertex& v : drawing.Vertices(i)) {
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) continue;
      if (!box) {
        box = DxfDrawnBox{v.x, v.y, v.z, v.x, v.y, v.z};
        continue;
      }
      box->XMin = std::min(box->XMin, v.x);
      box->YMin = std::min(box->YMin, v.y);
      box->ZMin = std::min(box->ZMin, v.z);
      box->XMax = std::max(box->XMax, v.x);
      box->YMax = std::max(box->YMax, v.y);
      box->ZMax = std::max(box->ZMax, v.z);
    }
  }
  return box;
}

}  // namespace mdv::drawing
