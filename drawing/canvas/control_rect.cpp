// The control rectangle: selection feedback drawn straight onto the target
// window (not the back buffer), moved with the pointer in invert mode so that
// drawing it twice erases it, and hit-tested for its eight handles. Also the
// world-rectangle hit test and the dotted rubber-band box of area selection.

#include <cmath>
#include <cstdint>
#include <optional>

#include "base/error.h"
#include "base/numbers.h"
#include "drawing/canvas/plandrix.h"
#include "platform/host_objects.h"

namespace mdv::drawing {

namespace {

// Zones of the hit tests.
enum : std::int32_t {
  srOutSide = 0,
  srNW = 1,
  srNE = 2,
  srSE = 3,
  srSW = 4,
  srInside = 5,
  srN = 6,
  srE = 7,
  srS = 8,
  srW = 9,
};

constexpr std::int32_t kHandleHalfSize = 3;
constexpr float kHandleReach = 3;
constexpr std::int32_t kStyleSolid = 0;
constexpr std::int32_t kStyleDotted = 2;

// Long + Long as the host language did it: Error 6 beyond the Long range.
std::int32_t AddLong(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  if (sum < INT32_MIN || sum > INT32_MAX) throw base::Error(base::kErrOverflow, "Overflow");
  return static_cast<std::int32_t>(sum);
}

struct RectEdges {
  std::int32_t right;
  std::int32_t bottom;
};

RectEdges Edges(const rect_type& r) { return {AddLong(r.Left, r.Width), AddLong(r.Top, r.Height)}; }

// The moved rectangle's corner: (half + origin - start) + pointer - half in
// single precision, rounded half to even.
std::int32_t MovedCorner(std::int32_t origin, std::int32_t size, float start, float pointer) {
  const float half = static_cast<float>(size) / 2.0f;
  const float offset = half + static_cast<float>(origin) - start;
  return base::CLng((offset + pointer) - half);
}

}  // namespace

void Plandrix::ctl_SetRect(const rect_type& Rect) {
  CtlRect = Rect;
  CtlRectOrigin = Rect;
}

void Plandrix::ctl_clear() { CtlRect = rect_type{}; }

void Plandrix::DrawHandle(std::int32_t x, std::int32_t y, std::int32_t Size, bool Fill,
                          std::optional<std::int32_t> Color) {
  const platform::LineShape shape =
      Fill ? platform::LineShape::kFilledBox : platform::LineShape::kBox;
  Target->Line(static_cast<float>(x - Size), static_cast<float>(y - Size),
               static_cast<float>(x + Size), static_cast<float>(y + Size), shape, Color);
}

void Plandrix::ctl_DrawRect(std::int32_t Mode) {
  if (!Initialised || !Target) return;
  const rect_type& r = CtlRect;
  const RectEdges e = Edges(r);  // an overflow raises before anything is drawn
  Target->Line(static_cast<float>(r.Left), static_cast<float>(r.Top), static_cast<float>(e.right),
               static_cast<float>(e.bottom), platform::LineShape::kBox, std::nullopt);
  if (Mode == 1) return;

  const std::int32_t cx = base::CLng(r.Left + r.Width / 2.0);
  const std::int32_t cy = base::CLng(r.Top + r.Height / 2.0);
  // NW, NE, SE, SW, W, E, N, S.
  const std::int32_t hx[8] = {r.Left, e.right, e.right, r.Left, r.Left, e.right, cx, cx};
  const std::int32_t hy[8] = {r.Top, r.Top, e.bottom, e.bottom, cy, cy, r.Top, e.bottom};
  for (int i = 0; i < 8; ++i) DrawHandle(hx[i], hy[i], kHandleHalfSize, true);
  for (int i = 0; i < 8; ++i) DrawHandle(hx[i], hy[i], kHandleHalfSize, false, BackColor());
}

void Plandrix::ctl_AnimateRectMove(float x, float y, std::int32_t Mode) {
  if (!Initialised || !Target) return;
  const rect_type& o = CtlRectOrigin;
  rect_type drawn = CtlRect;
  drawn.Left = MovedCorner(o.Left, o.Width, tmpSx, tmpBx);
  drawn.Top = MovedCorner(o.Top, o.Height, tmpSy, tmpBy);
  rect_type moved = CtlRect;
  moved.Left = MovedCorner(o.Left, o.Width, tmpSx, x);
  moved.Top = MovedCorner(o.Top, o.Height, tmpSy, y);
  // Both places are checked first, so that an overflow leaves neither a
  // half-erased picture nor the target in invert mode.
  Edges(drawn);
  Edges(moved);

  Target->DrawMode(platform::kDrawModeInvert);
  CtlRect = drawn;
  ctl_DrawRect(Mode);
  CtlRect = moved;
  ctl_DrawRect(Mode);
  Target->DrawMode(platform::kDrawModeCopyPen);
}

std::int32_t Plandrix::ctl_HitTestRect(float x, float y, std::int32_t Mode) {
  const rect_type& r = CtlRect;
  const RectEdges e = Edges(r);
  std::int32_t result = srOutSide;
  if (Mode == 0) {
    const float left = static_cast<float>(r.Left);
    const float top = static_cast<float>(r.Top);
    const float right = static_cast<float>(e.right);
    const float bottom = static_cast<float>(e.bottom);
    const float cx = static_cast<float>(r.Left + r.Width / 2.0);
    const float cy = static_cast<float>(r.Top + r.Height / 2.0);
    struct Handle {
      float hx, hy;
      std::int32_t zone;
    };
    const Handle handles[8] = {{left, top, srNW},    {right, top, srNE}, {right, bottom, srSE},
                               {left, bottom, srSW}, {cx, top, srN},     {right, cy, srE},
                               {cx, bottom, srS},    {left, cy, srW}};
    for (const Handle& h : handles) {
      if (h.hx - kHandleReach <= x && x <= h.hx + kHandleReach && h.hy - kHandleReach <= y &&
          y <= h.hy + kHandleReach) {
        result = h.zone;  // the last hit wins
      }
    }
  }
  if (result == srOutSide) {
    const double px = x;
    const double py = y;
    if (r.Left <= px && px <= e.right && r.Top <= py && py <= e.bottom) result = srInside;
  }
  return result;
}

std::int32_t Plandrix::UT_HitTestRect(double x, double y, double x1, double y1, double x2,
                                      double y2) {
  const double t = std::fabs(xPixToPt(3) - xPixToPt(0));
  const double cx[4] = {x1, x2, x2, x1};
  const double cy[4] = {y1, y1, y2, y2};
  std::int32_t result = srOutSide;
  for (std::int32_t i = 0; i < 4; ++i) {
    if (std::fabs(x - cx[i]) <= t && std::fabs(y - cy[i]) <= t) result = srNW + i;
  }
  if (result == srOutSide && x1 <= x && x <= x2 && y1 <= y && y <= y2) result = srInside;
  return result;
}

void Plandrix::UT_AnimateHotSpot(float x, float y) {
  if (!Initialised || !Target) return;
  Target->DrawMode(platform::kDrawModeInvert);
  Target->DrawStyle(kStyleDotted);
  try {
    Target->Line(tmpSx, tmpSy, tmpBx, tmpBy, platform::LineShape::kBox, std::nullopt);
    Target->Line(tmpSx, tmpSy, x, y, platform::LineShape::kBox, std::nullopt);
  } catch (...) {
    Target->DrawStyle(kStyleSolid);
    Target->DrawMode(platform::kDrawModeCopyPen);
    throw;
  }
  Target->DrawStyle(kStyleSolid);
  Target->DrawMode(platform::kDrawModeCopyPen);
}

}  // namespace mdv::drawing
