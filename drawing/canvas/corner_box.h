#pragma once
// Boxes of the canvas: the empty box, fitting a window to a viewport's aspect, and
// the overlap test that decides whether an item is drawn.

#include <cstdint>

#include "drawing/canvas/geometry_types.h"

namespace mdv::drawing {

// Maximum corner (-1e30, -1e30, -1e30, 0), minimum corner (1e30, 1e30, 1e30, 0).
CornerBox EmptyBox();

// A copy of `Window` widened about its centre to the aspect ratio (width / height)
// of `Viewport`: a relatively wider window gets a taller height, a relatively taller
// one a wider width, an equal aspect leaves it unchanged. Error 11 when the
// viewport's or the window's height is 0, or when the viewport has no width and the
// window has one.
CornerBox FitWindowToViewport(const CornerBox& Viewport, const CornerBox& Window);

// Sets lo..hi to the span (b - a) x k centred where lo..hi was centred.
void ResizeAboutCentre(double a, double b, double k, double& lo, double& hi);

// 0 when B lies wholly outside A in X or Y (touching counts as overlapping), 1 when
// they overlap. `flag` is not used (every caller passes false).
int16_t BoxOverlapCode(const CornerBox& A, const CornerBox& B, bool flag);

}  // namespace mdv::drawing
