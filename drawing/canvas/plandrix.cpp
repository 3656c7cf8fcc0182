// The canvas object: binding to a target, the world window, the extents, the viewport,
// the coordinate transforms and the members that forward to the back buffer.

#include "drawing/canvas/plandrix.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "base/error.h"
#include "base/numbers.h"
#include "drawing/canvas/arithmetic_p.h"
#include "drawing/canvas/corner_box.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/plane_geometry.h"
#include "platform/host_objects.h"

namespace mdv::drawing {

namespace {

// Init goes on to use its argument right after calling this, so it must throw and not return.
[[noreturn]] void ObjectNotSet() {
  throw base::Error(base::kErrObjectNotSet, "Object variable or With block variable not set");
}

// A double held to the float range: +-FLT_MAX beyond it, NaN as 0.
float SaturateToFloat(double v) {
  // Tested first because NaN fails both range comparisons below and would reach the cast.
  if (std::isnan(v)) return 0;
  // Both limits are checked before the cast, as converting a double outside the float range is
  // undefined in C++.
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

// World-to-pixel arithmetic raises rather than carrying an infinity into pixels; a finite
// value beyond Single raises as CSng does. Written out here: every line drawn passes
// four times.
float ToPixel(double v) {
  // Written as a negated comparison so that NaN, for which `<=` is false, raises too.
  if (!(std::fabs(v) <= static_cast<double>(FLT_MAX))) throw base::Error(base::kErrOverflow);
  return static_cast<float>(v);
}

}  // namespace

Plandrix::Plandrix() { BackBuffer.DrawWidth(mDrawWidth); }

Plandrix::~Plandrix() {
  // The flag is shared, so whichever canvas is destroyed while it is set resets the display mode.
  if (CanvasShared().gDisplayModeChanged) DEVMode_Reset();
  ClearImagePool();
}

// ---- Binding -----------------------------------------------------------------------------

void Plandrix::Init(std::shared_ptr<platform::HostSurface> Dest) {
  if (!Dest) ObjectNotSet();
  // Must come before the sizes are read below: they go to the back buffer as pixel counts.
  if (Dest->ScaleMode() != platform::kScalePixels) Dest->ScaleMode(platform::kScalePixels);
  // A printer is bound entirely by InitOnPrinter, which still needs Dest, so this comes before the
  // move.
  if (InitOnPrinter(Dest)) return;
  Target = std::move(Dest);
  BackBuffer.Init(Target->hDC(), base::CLng(Target->ScaleWidth()),
                  base::CLng(Target->ScaleHeight()));
  // Set last, so that an error while the back buffer is being made leaves a new canvas unbound.
  Initialised = true;
}

void Plandrix::Resize(std::int32_t WindowState) {
  if (WindowState == 1 || !Initialised) return;
  BackBuffer.Init(Target->hDC(), base::CLng(Target->ScaleWidth()),
                  base::CLng(Target->ScaleHeight()));
  if (!FirstResizeDone) {
    Zoom(VIEW_ZOOM_EXTENTS);
    FirstResizeDone = true;
  }
  // Needed on every resize, since the clip rectangle is held to the target's size. The viewport
  // itself is not recalculated here.
  SetViewPort();
  LayoutScrollBars();
}

// ---- Window, extents, viewport -------------------------------------------------------

void Plandrix::SetBoxViewPort(float& xmin, float& ymin, float& xmax, float& ymax) {
  // Only stores the bounds: the scale, clip rectangle and visible box stay those of the old
  // viewport until SetViewPort runs.
  if (!Initialised) return;
  if (xmin > xmax) std::swap(xmin, xmax);
  if (ymin > ymax) std::swap(ymin, ymax);
  Viewport.MinCorner.X = xmin;
  Viewport.MinCorner.Y = ymin;
  Viewport.MaxCorner.X = xmax;
  Viewport.MaxCorner.Y = ymax;
}

// Neither orders the bounds nor updates the scale. Callers pass them in order and run SetViewPort
// afterwards.
void Plandrix::SetWindow(double xmin, double ymin, double xmax, double ymax) {
  Window.MinCorner.X = xmin;
  Window.MinCorner.Y = ymin;
  Window.MaxCorner.X = xmax;
  Window.MaxCorner.Y = ymax;
}

void Plandrix::SetBoxWindow(double& xmin, double& ymin, double& xmax, double& ymax) {
  if (!Initialised) return;
  if (xmin > xmax) std::swap(xmin, xmax);
  if (ymin > ymax) std::swap(ymin, ymax);
  SetWindow(xmin, ymin, xmax, ymax);
  // ExtentsBox keeps its maxima first, hence the order of the values. LastWindow is left alone
  // here, unlike in SetView.
  Extents = ExtentsBox{xmax, ymax, xmin, ymin};
}

void Plandrix::SetView(double& xmin, double& ymin, double& xmax, double& ymax) {
  if (!Initialised) return;
  if (xmin > xmax) std::swap(xmin, xmax);
  if (ymin > ymax) std::swap(ymin, ymax);
  LastWindow = Window;
  SetWindow(xmin, ymin, xmax, ymax);
}

// After SetViewPort this is the window as widened to the viewport's aspect, so it can be larger
// than the one given to SetView.
void Plandrix::GetCurrentView(double& xmin, double& ymin, double& xmax, double& ymax) const {
  if (!Initialised) return;
  xmin = Window.MinCorner.X;
  ymin = Window.MinCorner.Y;
  xmax = Window.MaxCorner.X;
  ymax = Window.MaxCorner.Y;
}

void Plandrix::GetExtents(double& xmin, double& ymin, double& xmax, double& ymax) const {
  if (!Initialised) return;
  xmin = Extents.XMin;
  ymin = Extents.YMin;
  xmax = Extents.XMax;
  ymax = Extents.YMax;
}

void Plandrix::GetViewPort(double& xmin, double& ymin, double& xmax, double& ymax) const {
  xmin = Viewport.MinCorner.X;
  ymin = Viewport.MinCorner.Y;
  xmax = Viewport.MaxCorner.X;
  ymax = Viewport.MaxCorner.Y;
}

// Each step needs the one before: fitted window, scale, clip rectangle in pixels, then the visible
// box in world units. For example, a window of 0..100 by 0..100 in an 800 by 400 viewport at the
// origin becomes -50..150 by 0..100 at about 4 pixels per unit, and x = 50 lands at pixel 400.
bool Plandrix::SetViewPort() {
  if (!Initialised) return false;
  Target->ScaleMode(platform::kScalePixels);
  const double ww = Window.MaxCorner.X - Window.MinCorner.X;
  const double wh = Window.MaxCorner.Y - Window.MinCorner.Y;
  if (ww == 0 || wh == 0) return false;
  // A reversed or non-finite window would give a negative or meaningless scale; the
  // setters never store one, but zoom arithmetic on wild values could.
  if (!(ww > 0 && wh > 0) || !std::isfinite(ww) || !std::isfinite(wh)) return false;
  // The viewport is all zero until it is first set, so such a canvas stops here. The negated form
  // also rejects NaN corners.
  if (!(Viewport.MaxCorner.X > Viewport.MinCorner.X &&
        Viewport.MaxCorner.Y > Viewport.MinCorner.Y)) {
    return false;
  }
  Window = FitWindowToViewport(Viewport, Window);

  const double vpW = Viewport.MaxCorner.X - Viewport.MinCorner.X;
  const double vpH = Viewport.MaxCorner.Y - Viewport.MinCorner.Y;
  // Himetric units are hundredths of a millimetre, so 10 mm comes out as 1000.
  const double vpWmm = Target->ScaleX(static_cast<float>(vpW), platform::kScalePixels,
                                      platform::kScaleHimetric);
  const double vpHmm = Target->ScaleY(static_cast<float>(vpH), platform::kScalePixels,
                                      platform::kScaleHimetric);
  // The small addition puts the window's far edge just inside the viewport: 200 units over 800
  // pixels end at about 799.999996. It is an absolute amount, so it distorts the scale of windows
  // that are themselves only millionths of a unit wide.
  const double W = (Window.MaxCorner.X - Window.MinCorner.X) + 1e-6;
  const double H = (Window.MaxCorner.Y - Window.MinCorner.Y) + 1e-6;
  // The smaller ratio serves both axes, so the whole window fits and circles stay round.
  PixPerUnit = MinDbl(vpW / W, vpH / H);
  // World-to-pixel uses the per-axis scales but pixel-to-world divides by PixPerUnit, so the three
  // must stay equal for the two directions to agree.
  PixPerUnitX = PixPerUnit;
  PixPerUnitY = PixPerUnit;
  mScala = MinDbl(W, H) / MinDbl(vpWmm, vpHmm);
  // Only the return value depends on this: the clip rectangle and visible box below are updated
  // either way.
  const bool applied = mScala > 0;

  // Needs the new scale. With y up the largest world y is the topmost pixel row, so YMax gives
  // Top.
  ExtentsPixelRect = PixelRect{SaturatedXToPix(Extents.XMin), SaturatedXToPix(Extents.XMax),
                               SaturatedYToPix(Extents.YMax), SaturatedYToPix(Extents.YMin)};
  ClipRect = ClipToExtents ? ExtentsPixelRect
                           : PixelRect{static_cast<float>(Viewport.MinCorner.X),
                                       static_cast<float>(Viewport.MaxCorner.X),
                                       static_cast<float>(Viewport.MinCorner.Y),
                                       static_cast<float>(Viewport.MaxCorner.Y)};
  const float sw = Target->ScaleWidth();
  const float sh = Target->ScaleHeight();
  // Extents or viewport may reach past the target: pixels -200..1000 on a target 800 wide become
  // 0..800.
  if (ClipRect.Left < 0) ClipRect.Left = 0;
  if (ClipRect.Top < 0) ClipRect.Top = 0;
  if (ClipRect.Right > sw) ClipRect.Right = sw;
  if (ClipRect.Bottom > sh) ClipRect.Bottom = sh;

  VisibleBox.MinCorner.X = xPixToPt(ClipRect.Left);
  VisibleBox.MaxCorner.X = xPixToPt(ClipRect.Right);
  if (CanvasShared().gInvertOrigin) {
    VisibleBox.MinCorner.Y = yPixToPt(ClipRect.Top);
    VisibleBox.MaxCorner.Y = yPixToPt(ClipRect.Bottom);
  } else {
    // With y up the lowest pixel row holds the smallest world y, so top and bottom change places.
    VisibleBox.MinCorner.Y = yPixToPt(ClipRect.Bottom);
    VisibleBox.MaxCorner.Y = yPixToPt(ClipRect.Top);
  }

  if (!CanvasShared().gPrinterOn) SetScrollBars();
  return applied;
}

// ---- Transforms ----------------------------------------------------------------------

float Plandrix::xToPix(double x) const { return ToPixel(xToPixel(x)); }

float Plandrix::yToPix(double y) const { return ToPixel(yToPixel(y)); }

double Plandrix::xToPixel(double x) const {
  return (x - Window.MinCorner.X) * PixPerUnitX + Viewport.MinCorner.X;
}

// With a window of y 0..100, 4 pixels per unit and the viewport's top at 0, y = 75 gives row 100,
// or row 300 when the origin is inverted.
double Plandrix::yToPixel(double y) const {
  if (CanvasShared().gInvertOrigin) return (y - Window.MinCorner.Y) * PixPerUnitY + Viewport.MinCorner.Y;
  return (Window.MaxCorner.Y - y) * PixPerUnitY + Viewport.MinCorner.Y;
}

double Plandrix::xPixToPt(float x) const {
  const float d = base::CSng(static_cast<double>(x) - Viewport.MinCorner.X);
  return detail::Finite(detail::Divide(d, PixPerUnit) + Window.MinCorner.X);
}

// With y up, ymin cancels out apart from rounding. For a window of y 20..120 at 4 pixels per unit,
// an offset of 100 pixels gives 120 - (25 + 20) + 20 = 95.
double Plandrix::yPixToPt(float y) const {
  const double d = static_cast<double>(y) - Viewport.MinCorner.Y;
  const double ymin = Window.MinCorner.Y;
  if (CanvasShared().gInvertOrigin) return detail::Finite(detail::Divide(d, PixPerUnit) + ymin);
  // Written in this order so the rounding is the stored one.
  return detail::Finite(Window.MaxCorner.Y - (detail::Divide(d, PixPerUnit) + ymin) + ymin);
}

// An extent of 1e30 at 1e9 pixels per unit is 1e39, beyond a float. Raising there would stop
// SetViewPort after it had already changed the window and scale.
float Plandrix::SaturatedXToPix(double x) const {
  return SaturateToFloat((x - Window.MinCorner.X) * PixPerUnitX + Viewport.MinCorner.X);
}

float Plandrix::SaturatedYToPix(double y) const {
  if (CanvasShared().gInvertOrigin) {
    return SaturateToFloat((y - Window.MinCorner.Y) * PixPerUnitY + Viewport.MinCorner.Y);
  }
  return SaturateToFloat((Window.MaxCorner.Y - y) * PixPerUnitY + Viewport.MinCorner.Y);
}

// yToPix follows the switch at once, but each canvas's visible box keeps the old direction until
// its next SetViewPort.
void Plandrix::InvertOrigin(bool on) { CanvasShared().gInvertOrigin = on; }
bool Plandrix::InvertOrigin() const { return CanvasShared().gInvertOrigin; }

// ---- Back buffer and target ----------------------------------------------------------

std::int32_t Plandrix::ScaleWidth() const { return BackBuffer.ScaleWidth(); }
std::int32_t Plandrix::ScaleHeight() const { return BackBuffer.ScaleHeight(); }
platform::gdi::HDC Plandrix::hDC() const { return BackBuffer.hDC(); }
void Plandrix::BackColor(std::int32_t color) { BackBuffer.BackColor(color); }
std::int32_t Plandrix::BackColor() const { return BackBuffer.BackColor(); }

void Plandrix::Cls() {
  if (!Initialised) return;
  if (!CanvasShared().gPrinterOn) {
    if (!Target->AutoRedraw()) Target->AutoRedraw(true);
    Target->BackColor(BackColor());
    Target->Cls();
  }
  BackBuffer.Cls();
  // Painted after the buffer is cleared, which would otherwise wipe it out.
  if (!BackPictureFile.empty()) PaintBackgroundPicture();
}

void Plandrix::Refresh() {
  if (!Initialised) return;
  const bool printing = CanvasShared().gPrinterOn;
  if (printing && BoundDialog) DrawPrePrint();
  // Replayed before the rulers are drawn, so that they lie on top of the drawing.
  if (Capturing) ReplayCaptureBuffer();
  // The state moves on at the first Refresh after the capture starts, whether or not anything was
  // replayed.
  if (mBufferState == "STARTCAPTURE") mBufferState = "OPEN";
  if (!printing) {
    DrawRulers();
    // The copy comes after all drawing into the buffer, and the target repaints last so that it
    // shows the new contents.
    BackBuffer.Apply(Target->hDC());
    Target->Refresh();
  }
}

}  // namespace mdv::drawing
