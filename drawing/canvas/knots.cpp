// Knots: the grip markers the back buffer leaves at the defining points of what it
// draws, and the hit tests the host uses for snapping and picking.

#include <cstdint>

#include "base/numbers.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"

namespace mdv::drawing {

std::int32_t Plandrix::DrawKnotStyle() const { return CanvasShared().gKnotStyle; }

void Plandrix::DrawKnotStyle(std::int32_t style) { CanvasShared().gKnotStyle = style; }

std::int32_t Plandrix::KnotCount() const { return BackBuffer.nKnots; }

void Plandrix::KnotGetPoint(std::int32_t i, std::int32_t& x, std::int32_t& y) const {
  // Out of range the hit square stays all zero, so the point is (0, 0).
  std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  BackBuffer.GetKnot(i, x1, y1, x2, y2);
  x = base::CLng(x1 + (x2 - x1) * 0.5);
  y = base::CLng(y1 + (y2 - y1) * 0.5);
}

bool Plandrix::OnKnot(float x, float y) const {
  const double px = x;
  const double py = y;
  const std::int32_t n = KnotCount();
  for (std::int32_t i = 1; i <= n; ++i) {
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    BackBuffer.GetKnot(i, x1, y1, x2, y2);
    if (px >= x1 && px <= x2 && py >= y1 && py <= y2) return true;
  }
  return false;
}

}  // namespace mdv::drawing
