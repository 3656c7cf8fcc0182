// Zoom commands, zoom to a rectangle and to a paper scale, drag pan and drag zoom, and
// the scroll bars bound to a canvas. Everything here changes only the world window and
// ends by applying the view.

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/error.h"
#include "base/numbers.h"
#include "drawing/canvas/arithmetic_p.h"
#include "drawing/canvas/flag_scope_p.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/plane_geometry.h"
#include "platform/host_objects.h"

namespace mdv::drawing {

namespace {

// Runs one step of a routine whose failing steps are skipped.
template <class Step>
void SkipOnError(Step step) {
  try {
    step();
  } catch (const base::Error&) {
  }
}

bool UsableSize(double w, double h) { return w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h); }

// Sets a bar for the world range lo..hi (the extents along its axis) with the visible
// range v0..v1, v0 being the edge the bar's value stands for. The range is spread over
// kScrollBarSteps positions, so any coordinates fit the toolkit's 16-bit bars.
void UpdateBar(platform::HostScrollBar& bar, double& origin, double& step, double lo, double hi,
               double v0, double v1) {
  const double span = hi - lo;
  const double visible = std::fabs(v1 - v0);
  if (!(span > 0) || !std::isfinite(span) || span < visible) {
    SkipOnError([&] { bar.Enabled(false); });
    return;
  }
  origin = lo;
  step = span / kScrollBarSteps;
  SkipOnError([&] { bar.Enabled(true); });
  SkipOnError([&] { bar.Min(0); });
  SkipOnError([&] { bar.Max(kScrollBarSteps); });
  const double large = std::clamp(std::round(visible / step), 1.0, double{kScrollBarSteps});
  SkipOnError([&] { bar.LargeChange(static_cast<std::int32_t>(large)); });
  SkipOnError([&] { bar.SmallChange(std::max(1, static_cast<std::int32_t>(large) / 10)); });
  // An edge outside the extents puts the thumb at the nearer end.
  const double position = std::clamp((v0 - lo) / step, 0.0, double{kScrollBarSteps});
  SkipOnError([&] { bar.Value(base::CLng(position)); });
}

}  // namespace

void Plandrix::Zoom(std::int32_t Tipo) {
  if (!Initialised) return;
  if (Tipo == VIEW_ZOOM_LAST) {
    std::swap(Window, LastWindow);
  } else {
    LastWindow = Window;
    const double w = (Window.MaxCorner.X - Window.MinCorner.X) + 1e-6;
    const double h = (Window.MaxCorner.Y - Window.MinCorner.Y) + 1e-6;
    const ExtentsBox& e = Extents;
    // The commands that copy the extents keep the window when that would give one the
    // view cannot be fitted to (empty extents, a drawing without width or height).
    auto take = [&](double xmin, double ymin, double xmax, double ymax) {
      if (UsableSize(xmax - xmin, ymax - ymin)) SetWindow(xmin, ymin, xmax, ymax);
    };
    switch (Tipo) {
      case VIEW_ZOOM_IN: {
        const double dx = w * 0.5 * 0.25, dy = h * 0.5 * 0.25;
        Window.MaxCorner.X -= dx;
        Window.MaxCorner.Y -= dy;
        Window.MinCorner.X += dx;
        Window.MinCorner.Y += dy;
        break;
      }
      case VIEW_ZOOM_OUT: {
        const double dx = w * 0.5 * 0.5, dy = h * 0.5 * 0.5;
        Window.MaxCorner.X += dx;
        Window.MaxCorner.Y += dy;
        Window.MinCorner.X -= dx;
        Window.MinCorner.Y -= dy;
        break;
      }
      case VIEW_ZOOM_EXTENTS: {
        const double dx = (e.XMax - e.XMin) / 40, dy = (e.YMax - e.YMin) / 40;
        take(e.XMin - dx, e.YMin - dy, e.XMax + dx, e.YMax + dy);
        break;
      }
      case VIEW_ZOOM_MAX:
        take(e.XMin, e.YMin, e.XMax, e.YMax);
        break;
      case VIEW_ZOOM_WIDTH: {
        // The extents' whole width across the viewport, about the window's vertical
        // centre; without a viewport the window keeps its height.
        const double vpW = Viewport.MaxCorner.X - Viewport.MinCorner.X;
        const double vpH = Viewport.MaxCorner.Y - Viewport.MinCorner.Y;
        const double height = vpW > 0 && vpH > 0 ? (e.XMax - e.XMin) * vpH / vpW
                                                 : Window.MaxCorner.Y - Window.MinCorner.Y;
        const double cy = (Window.MaxCorner.Y + Window.MinCorner.Y) / 2;
        take(e.XMin, cy - height / 2, e.XMax, cy + height / 2);
        break;
      }
      default:  // VIEW_FORCE_EXTENTS, VIEW_ZOOM_SELECTION and others keep the window
        break;
    }
  }
  SetViewPort();
}

std::int16_t Plandrix::getZoomFactor() {
  std::int16_t factor = 0;
  SkipOnError([&] {
    const float p = base::CSng(std::fabs(xToPix(Extents.XMax) - xToPix(Extents.XMin)) * 100.0f);
    if (!Target) throw base::Error(base::kErrObjectNotSet);
    const float across = Target->Width() - Target->Left();
    if (across == 0) throw base::Error(base::kErrDivisionByZero);
    factor = base::CInt(p / across);
  });
  return factor;
}

void Plandrix::ZoomWindow(double x, double y, double x1, double y1) {
  double xmin = MinDbl(x, x1), ymin = MinDbl(y, y1);
  double xmax = MaxDbl(x, x1), ymax = MaxDbl(y, y1);
  SetView(xmin, ymin, xmax, ymax);
  SetViewPort();
}

void Plandrix::ZoomScale(double vScale, double xOrig, double yOrig, double UM_to_mm_Convertion) {
  if (UM_to_mm_Convertion == 0) throw base::Error(base::kErrDivisionByZero);
  double pw = 0, ph = 0;
  if (CanvasShared().gPrinterOn) {
    PrinterPaperMillimetres(pw, ph);
  } else {
    if (!Target) throw base::Error(base::kErrObjectNotSet);
    pw = Target->ScaleX(Target->ScaleWidth(), platform::kScalePixels, platform::kScaleMillimetres);
    ph = Target->ScaleY(Target->ScaleHeight(), platform::kScalePixels, platform::kScaleMillimetres);
  }
  const double W = vScale * pw / UM_to_mm_Convertion;
  const double H = vScale * ph / UM_to_mm_Convertion;
  if (!UsableSize(W, H)) {
    throw base::Error(base::kErrInvalidCall, "The scale gives no window to show");
  }
  const double cx = Extents.XMax - (Extents.XMax - Extents.XMin) * 0.5;
  const double cy = Extents.YMax - (Extents.YMax - Extents.YMin) * 0.5;
  SetWindow(cx - W * 0.5, cy - H * 0.5, W * 0.5 + cx, H * 0.5 + cy);
  SetViewPort();
  // Only moved: the clip rectangle, the visible box and the bars keep the values of the
  // centred window.
  const double dx = Window.MinCorner.X - xOrig;
  const double dy = Window.MinCorner.Y - yOrig;
  Window.MinCorner.X -= dx;
  Window.MaxCorner.X -= dx;
  Window.MinCorner.Y -= dy;
  Window.MaxCorner.Y -= dy;
}

void Plandrix::DinamicPAN(float x1, float y1, float x2, float y2) {
  const double dx = xPixToPt(x1) - xPixToPt(x2);
  const double dy = yPixToPt(y1) - yPixToPt(y2);
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  GetCurrentView(xmin, ymin, xmax, ymax);
  xmin += dx;
  xmax += dx;
  ymin += dy;
  ymax += dy;
  SetView(xmin, ymin, xmax, ymax);
  const FlagScope dragging(Dragging);
  SetViewPort();
}

void Plandrix::DinamicZoom(float PrevY, float CurY) {
  const double p = yPixToPt(PrevY);
  const double c = yPixToPt(CurY);
  const double d = CanvasShared().gInvertOrigin ? c - p : p - c;
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  GetCurrentView(xmin, ymin, xmax, ymax);
  const FlagScope dragging(Dragging);
  ZoomWindow(xmin - d, ymin - d, xmax + d, ymax + d);
}

void Plandrix::BindScrollBars(std::shared_ptr<platform::HostScrollBar> HorizontalScrollBar,
                              std::shared_ptr<platform::HostScrollBar> VerticalScrollBar) {
  HasHScroll = HorizontalScrollBar != nullptr;
  HasVScroll = VerticalScrollBar != nullptr;
  HScroll = std::move(HorizontalScrollBar);
  VScroll = std::move(VerticalScrollBar);
  LayoutScrollBars();
}

void Plandrix::LayoutScrollBars() {
  if (!Initialised) return;
  const auto wb = static_cast<float>(BackBuffer.Width());
  const auto hb = static_cast<float>(BackBuffer.Height());
  if (HasVScroll) {
    VScroll->Left(wb - VScroll->Width());
    VScroll->Top(0);
    VScroll->Height(hb);
  }
  if (HasHScroll) {
    HScroll->Top(hb - HScroll->Height());
    HScroll->Left(0);
    HScroll->Width(HasVScroll ? VScroll->Left() : wb);
  }
}

bool Plandrix::ScrollHorizontal() {
  if (!Initialised || UpdatingBars) return false;
  if (!HScroll) throw base::Error(base::kErrObjectNotSet);
  const double wanted = HScrollMap.origin + HScroll->Value() * HScrollMap.step;
  const double d = wanted - xPixToPt(0);
  double xmin = Window.MinCorner.X + d, ymin = Window.MinCorner.Y;
  double xmax = Window.MaxCorner.X + d, ymax = Window.MaxCorner.Y;
  SetView(xmin, ymin, xmax, ymax);
  SetViewPort();
  return true;
}

bool Plandrix::ScrollVertical() {
  if (!Initialised || UpdatingBars) return false;
  if (!VScroll) throw base::Error(base::kErrObjectNotSet);
  const double wanted = VScrollMap.origin + VScroll->Value() * VScrollMap.step;
  // The bar stands for the lower world y of the visible area: the bottom edge, or the
  // top edge when y grows downward.
  double d = 0;
  if (CanvasShared().gInvertOrigin) {
    d = wanted - yPixToPt(0);
  } else {
    d = wanted - yPixToPt(static_cast<float>(BackBuffer.Height()));
  }
  double xmin = Window.MinCorner.X, ymin = Window.MinCorner.Y + d;
  double xmax = Window.MaxCorner.X, ymax = Window.MaxCorner.Y + d;
  SetView(xmin, ymin, xmax, ymax);
  SetViewPort();
  return true;
}

void Plandrix::SetScrollBars() {
  if (!Initialised || (!HasHScroll && !HasVScroll) || Dragging) return;
  const FlagScope updating(UpdatingBars);
  if (Extents.XMin == 1e30) return;  // the empty box: nothing drawn yet
  const double xmin = std::max(Extents.XMin, -2147483648.0);
  const double ymin = std::max(Extents.YMin, -2147483648.0);
  const double xmax = std::min(Extents.XMax, 2147483648.0);
  const double ymax = std::min(Extents.YMax, 2147483648.0);
  const auto wb = static_cast<float>(BackBuffer.Width());
  const auto hb = static_cast<float>(BackBuffer.Height());
  if (HasHScroll) {
    SkipOnError([&] {
      UpdateBar(*HScroll, HScrollMap.origin, HScrollMap.step, xmin, xmax, xPixToPt(0),
                xPixToPt(wb));
    });
  }
  if (HasVScroll) {
    SkipOnError([&] {
      const bool inverted = CanvasShared().gInvertOrigin;
      const double vy0 = yPixToPt(inverted ? 0 : hb);
      const double vy1 = yPixToPt(inverted ? hb : 0);
      UpdateBar(*VScroll, VScrollMap.origin, VScrollMap.step, ymin, ymax, vy0, vy1);
    });
  }
}

}  // namespace mdv::drawing
