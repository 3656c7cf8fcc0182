/*
 * Plain arithmetic on corner pairs with no shared state: FitWindowToViewport compares two
 * width-to-height ratios and hands the side to be stretched to ResizeAboutCentre, while the other
 * side keeps its span.
 */
#include "drawing/canvas/corner_box.h"

#include "drawing/canvas/arithmetic_p.h"

namespace mdv::drawing {

CornerBox EmptyBox() {
  CornerBox box;
  box.MaxCorner = {-1e30, -1e30, -1e30, 0};
  box.MinCorner = {1e30, 1e30, 1e30, 0};
  return box;
}

CornerBox FitWindowToViewport(const CornerBox& Viewport, const CornerBox& Window) {
  const double av = detail::Divide(Viewport.MaxCorner.X - Viewport.MinCorner.X,
                                   Viewport.MaxCorner.Y - Viewport.MinCorner.Y);
  const double aw = detail::Divide(Window.MaxCorner.X - Window.MinCorner.X,
                                   Window.MaxCorner.Y - Window.MinCorner.Y);
  CornerBox out = Window;
  // Viewport 200 x 100 gives av = 2; a 300 x 100 window has aw = 3, so its height becomes 300 x
  // 1/2 = 150.
  if (aw > av) {
    ResizeAboutCentre(out.MinCorner.X, out.MaxCorner.X, detail::Divide(1, av), out.MinCorner.Y,
                      out.MaxCorner.Y);
  } else if (aw < av) {
    ResizeAboutCentre(out.MinCorner.Y, out.MaxCorner.Y, av, out.MinCorner.X, out.MaxCorner.X);
  }
  return out;
}

void ResizeAboutCentre(double a, double b, double k, double& lo, double& hi) {
  const double c = (hi + lo) / 2;
  const double half = (b - a) * k / 2;
  const double new_lo = detail::Finite(c - half);
  const double new_hi = detail::Finite(c + half);
  lo = new_lo;
  hi = new_hi;
}

int16_t BoxOverlapCode(const CornerBox& A, const CornerBox& B, bool /*flag*/) {
  // Z is not compared. With A ending at X = 5 and B starting there, 5 > 5 fails.
  if (B.MaxCorner.X < A.MinCorner.X || B.MaxCorner.Y < A.MinCorner.Y ||
      B.MinCorner.X > A.MaxCorner.X || B.MinCorner.Y > A.MaxCorner.Y) {
    return 0;
  }
  return 1;
}

}  // namespace mdv::drawing
