#pragma once
// What an inserted DXF drawing covers, measured on what it draws. The import filter
// proposes its extents and scales from it and the canvas's pool places the drawing by
// it, so the two always agree.

#include <optional>

namespace mdv::drawing {

class cDXFPooled;

struct DxfDrawnBox {
  double XMin = 0, YMin = 0, ZMin = 0;
  double XMax = 0, YMax = 0, ZMax = 0;
};

// The box of the vertices of the records cDXFPooled::Draw shows: lines, polylines and
// texts (their insertion points) of model space; polyline meshes are not drawn. A
// polyline's header point and a polyface's face records are no vertices of a loaded
// drawing; paper space, the frame's layers (IsFrameLayer), block definitions, coordinates that are no finite number and
// the header's $EXTMIN and $EXTMAX (often stale) play no part. nullopt when nothing
// is drawn.
std::optional<DxfDrawnBox> DrawnExtents(const cDXFPooled& drawing);

}  // namespace mdv::drawing
