// Canvas lines and points, the pen properties every primitive draws with, and the
// outcode clipper that every segment drawn in pixels passes through.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/error.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/random_handle.h"
#include "drawing/exchange/dxf.h"
#include "platform/host_objects.h"

namespace mdv::drawing {

namespace gdi = platform::gdi;

namespace {

bool Near(double v) { return std::fabs(v) < kFarPixel; }

bool InSingleRange(double v) { return std::fabs(v) <= static_cast<double>(FLT_MAX); }

}  // namespace

bool ClipFarSegment(double& x1, double& y1, double& x2, double& y2, double left, double top, double right,
                    double bottom) {
  if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2))) return false;
  const auto code = [&](double x, double y) {
    int c = 0;
    if (x < left) c |= 8;
    if (x > right) c |= 4;
    if (y < top) c |= 2;
    if (y > bottom) c |= 1;
    return c;
  };
  int c1 = code(x1, y1), c2 = code(x2, y2);
  // Cohen-Sutherland, each crossing reckoned from the other end: from the far end, its
  // 1e300 would leave nothing of the digits that place the crossing in the window. With
  // both ends outside, the farther moves first, reckoned from the nearer.
  for (int pass = 0; pass < 8; ++pass) {
    if ((c1 | c2) == 0) return true;
    if ((c1 & c2) != 0) return false;
    const bool first = c2 == 0 || (c1 != 0 && std::fabs(x1) + std::fabs(y1) >= std::fabs(x2) + std::fabs(y2));
    double& mx = first ? x1 : x2;
    double& my = first ? y1 : y2;
    const double ox = first ? x2 : x1, oy = first ? y2 : y1;
    int& c = first ? c1 : c2;
    if ((c & 8) != 0 || (c & 4) != 0) {
      const double edge = (c & 8) != 0 ? left : right;
      my = oy + (my - oy) * ((edge - ox) / (mx - ox));
      mx = edge;
    } else {
      const double edge = (c & 2) != 0 ? top : bottom;
      mx = ox + (mx - ox) * ((edge - oy) / (my - oy));
      my = edge;
    }
    if (!(std::isfinite(mx) && std::isfinite(my))) return false;
    c = code(mx, my);
  }
  return (c1 | c2) == 0;
}

// ---- Clipping ------------------------------------------------------------------------

void Plandrix::ClipOutCode(float x, float y, std::int16_t& code) const {
  code = 0;
  if (x < ClipRect.Left) code += 8;
  if (x > ClipRect.Right) code += 4;
  if (y < ClipRect.Top) code += 2;
  if (y > ClipRect.Bottom) code += 1;
}

void Plandrix::ClipLineToView(float& x1, float& y1, float& x2, float& y2,
                              std::int16_t& result) {
  const float in_x1 = x1, in_y1 = y1, in_x2 = x2, in_y2 = y2;
  std::int16_t c1 = 0, c2 = 0;
  ClipOutCode(x1, y1, c1);
  ClipOutCode(x2, y2, c2);
  for (;;) {
    if ((c1 | c2) == 0) break;
    if ((c1 & c2) != 0) {
      result = 0;
      return;
    }
    // Single arithmetic throughout, the product before the division: the clipped ends
    // must match pixel for pixel what the drawing always produced. A zero divisor
    // cannot arise: both ends beyond the same edge were rejected above.
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const bool move_second = c1 == 0;
    float& x = move_second ? x2 : x1;
    float& y = move_second ? y2 : y1;
    std::int16_t& code = move_second ? c2 : c1;
    if (code & 8) {
      const float t = (ClipRect.Left - x) * dy;
      y = y + t / dx;
      x = ClipRect.Left;
    } else if (code & 4) {
      const float t = (ClipRect.Right - x) * dy;
      y = y + t / dx;
      x = ClipRect.Right;
    } else if (code & 2) {
      const float t = (ClipRect.Top - y) * dx;
      x = x + t / dy;
      y = ClipRect.Top;
    } else {
      const float t = (ClipRect.Bottom - y) * dx;
      x = x + t / dy;
      y = ClipRect.Bottom;
    }
    ClipOutCode(x, y, code);
  }
  const bool unchanged = x1 == in_x1 && y1 == in_y1 && x2 == in_x2 && y2 == in_y2;
  result = unchanged ? 2 : 1;
}

// ---- Lines ---------------------------------------------------------------------------

std::int32_t Plandrix::dwLine(double x1, double y1, double x2, double y2, std::int32_t Color) {
  if (!Enabled) return 0;
  if (CanvasShared().gDXFCapture) {
    // The switch is shared; a canvas without a writer of its own has nowhere to write.
    if (!mDXF) return 0;
    const std::int32_t c = mDXF->QBColorToAutoCADColor(Color);
    double wy1 = y1, wy2 = y2;
    if (CanvasShared().gInvertOrigin) {
      wy1 = Extents.YMax - y1 + Extents.YMin;
      wy2 = Extents.YMax - y2 + Extents.YMin;
    }
    mDXF->WriteLine(x1, wy1, 0, x2, wy2, 0, std::nullopt, c);
    return 0;
  }
  if (mZoomCaptureExtents || Capturing) {
    StartCaptureBox();
    WidenCaptureBox(x1, y1);
    WidenCaptureBox(x2, y2);
    if (GrowExtentsByCaptureBox()) return 0;
    CurrentRecord.Kind = kRecordLine;
    CurrentRecord.Color = Color;
    AddRecordVertex(CurrentRecord, x1, y1);
    AddRecordVertex(CurrentRecord, x2, y2);
    return CommitCaptureRecord(CurrentRecord);
  }
  // xToPix and yToPix written out, the range tested once for the four ends: a symbol
  // sends a line per stroke, and the four calls cost a sixth of one.
  double wx1 = (x1 - Window.MinCorner.X) * PixPerUnitX + Viewport.MinCorner.X;
  double wx2 = (x2 - Window.MinCorner.X) * PixPerUnitX + Viewport.MinCorner.X;
  double wy1, wy2;
  if (CanvasShared().gInvertOrigin) {
    wy1 = (y1 - Window.MinCorner.Y) * PixPerUnitY + Viewport.MinCorner.Y;
    wy2 = (y2 - Window.MinCorner.Y) * PixPerUnitY + Viewport.MinCorner.Y;
  } else {
    wy1 = (Window.MaxCorner.Y - y1) * PixPerUnitY + Viewport.MinCorner.Y;
    wy2 = (Window.MaxCorner.Y - y2) * PixPerUnitY + Viewport.MinCorner.Y;
  }
  // Ends far off (a TIN read at 1e300 lay beyond single precision and raised "Overflow"
  // at every redraw) are clipped in double first: what crosses the window is drawn.
  if (!(Near(wx1) && Near(wy1) && Near(wx2) && Near(wy2)) &&
      !ClipFarSegment(wx1, wy1, wx2, wy2, ClipRect.Left - kWindowClipMargin, ClipRect.Top - kWindowClipMargin,
                      ClipRect.Right + kWindowClipMargin, ClipRect.Bottom + kWindowClipMargin)) {
    return 0;
  }
  float px1 = static_cast<float>(wx1), py1 = static_cast<float>(wy1);
  float px2 = static_cast<float>(wx2), py2 = static_cast<float>(wy2);
  // Most strokes lie wholly inside: the clipper would leave them as they are.
  const bool inside = px1 >= ClipRect.Left && px1 <= ClipRect.Right && px2 >= ClipRect.Left &&
                      px2 <= ClipRect.Right && py1 >= ClipRect.Top && py1 <= ClipRect.Bottom &&
                      py2 >= ClipRect.Top && py2 <= ClipRect.Bottom;
  if (!inside) {
    std::int16_t visible = 0;
    ClipLineToView(px1, py1, px2, py2, visible);
    if (visible == 0) return 0;
  }
  BackBuffer.ForeColor(Color);
  BackBuffer.DrawWidth(mDrawWidth);
  BackBuffer.xLine(px1, py1, px2, py2);
  return 0;
}

void Plandrix::PixLine(float x1, float y1, float x2, float y2, std::int32_t Color) {
  if (!Initialised) return;
  if (CanvasShared().gDXFCapture) {
    if (!mDXF) return;
    const double wx1 = xPixToPt(x1), wy1 = yPixToPt(y1);
    const double wx2 = xPixToPt(x2), wy2 = yPixToPt(y2);
    mDXF->WriteLine(wx1, wy1, 0, wx2, wy2, 0, std::nullopt, mDXF->QBColorToAutoCADColor(Color));
    return;
  }
  if (Capturing) {
    dwLine(xPixToPt(x1), yPixToPt(y1), xPixToPt(x2), yPixToPt(y2), Color);
    return;
  }
  std::int16_t visible = 0;
  ClipLineToView(x1, y1, x2, y2, visible);
  if (visible == 0) return;
  BackBuffer.ForeColor(Color);
  BackBuffer.DrawWidth(mDrawWidth);
  BackBuffer.xLine(x1, y1, x2, y2);
}

// ---- Points: the one-pixel segment from (px, py) to (px + 1, py) ----------------------

std::int32_t Plandrix::dwPoint(double x, double y, std::int32_t Color) {
  if (!Enabled) return 0;
  if (CanvasShared().gDXFCapture) {
    if (!mDXF) return 0;
    // Flipped without adding YMin, unlike dwLine: the exchange files have always had
    // their points written so.
    const double wy = CanvasShared().gInvertOrigin ? Extents.YMax - y : y;
    double z = 0;
    mDXF->WritePoint(x, wy, z, std::nullopt, mDXF->QBColorToAutoCADColor(Color));
    return 0;
  }
  if (mZoomCaptureExtents || Capturing) {
    StartCaptureBox();
    WidenCaptureBox(x, y);
    if (GrowExtentsByCaptureBox()) return 0;
    CurrentRecord.Kind = kRecordPoint;
    CurrentRecord.Color = Color;
    AddRecordVertex(CurrentRecord, x, y);
    return CommitCaptureRecord(CurrentRecord);
  }
  if (CanvasShared().gKnotStyle == cwTransparent && mDrawMode == platform::kDrawModeInvert) {
    return 0;
  }
  const float px = xToPix(x), py = yToPix(y);
  float cx1 = px, cy1 = py, cx2 = px + 1, cy2 = py;
  std::int16_t visible = 0;
  ClipLineToView(cx1, cy1, cx2, cy2, visible);
  if (visible == 0) return 0;
  if (mDrawMode != platform::kDrawModeInvert) {
    BackBuffer.ForeColor(Color);
    BackBuffer.DrawWidth(mDrawWidth);
    BackBuffer.xLine(cx1, cy1, cx2, cy2);
    return 0;
  }
  // An inverting point is a marker drawn on the host window itself, dotted, so that
  // drawing it again removes it.
  if (Target) {
    Target->DrawStyle(2);
    Target->Line(px, py, px + 1, py, platform::LineShape::kSegment, 0);
    Target->DrawStyle(0);
  }
  return 0;
}

void Plandrix::PixPoint(float x, float y, std::int32_t Color) {
  if (!Initialised) return;
  if (CanvasShared().gDXFCapture) {
    if (!mDXF) return;
    double z = 0;
    mDXF->WritePoint(xPixToPt(x), yPixToPt(y), z, std::nullopt,
                     mDXF->QBColorToAutoCADColor(Color));
    return;
  }
  if (Capturing) {
    dwPoint(xPixToPt(x), yPixToPt(y), Color);
    return;
  }
  float x2 = x + 1, y2 = y;
  std::int16_t visible = 0;
  ClipLineToView(x, y, x2, y2, visible);
  if (visible == 0) return;
  BackBuffer.ForeColor(Color);
  BackBuffer.DrawWidth(mDrawWidth);
  BackBuffer.xLine(x, y, x2, y2);
}

// ---- Many points marked alike --------------------------------------------------------

std::size_t Plandrix::dwPointMarks(std::span<const double> x, std::span<const double> y,
                                   std::span<const PointMark> marks) {
  constexpr std::size_t kMaxMarks = 8;
  const std::size_t count = std::min(x.size(), y.size());
  if (!Enabled || !Initialised || CanvasShared().gDXFCapture || mZoomCaptureExtents ||
      Capturing || mDrawMode == platform::kDrawModeInvert || marks.empty() ||
      marks.size() > kMaxMarks) {
    return 0;
  }
  std::array<std::int32_t, kMaxMarks> colours{};
  std::size_t per_point = 0;
  for (std::size_t k = 0; k < marks.size(); ++k) {
    if (marks[k].cross && marks[k].arm < 0) return 0;
    colours[k] = BackBuffer.LineColorOf(marks[k].color);
    per_point += marks[k].cross ? 2 : 1;
  }
  const bool inverted = CanvasShared().gInvertOrigin;
  const float left = ClipRect.Left, right = ClipRect.Right;
  const float top = ClipRect.Top, bottom = ClipRect.Bottom;
  // Every end inside the clip rectangle then rounds the short way.
  constexpr float kNear = SURFACE::kNearLineEnd;
  if (!(left > -kNear && right < kNear && top > -kNear && bottom < kNear)) return 0;
  const auto end = [](float px, float py) {
    return gdi::POINT{SURFACE::NearLineEnd(px), SURFACE::NearLineEnd(py)};
  };
  // Strokes go to the raster a block of points at a time.
  constexpr std::size_t kBlock = 1024;
  std::vector<gdi::PenStroke>& strokes = stroke_scratch_;
  strokes.resize(kBlock * per_point);
  std::size_t done = 0;
  bool stopped = false;
  while (done < count && !stopped) {
    gdi::PenStroke* out = strokes.data();
    std::size_t i = done;
    for (; i < count && i - done < kBlock; ++i) {
      // xToPix and yToPix written out; a point they would raise on is the caller's.
      const double wx = (x[i] - Window.MinCorner.X) * PixPerUnitX + Viewport.MinCorner.X;
      const double wy = inverted ? (y[i] - Window.MinCorner.Y) * PixPerUnitY + Viewport.MinCorner.Y
                                 : (Window.MaxCorner.Y - y[i]) * PixPerUnitY + Viewport.MinCorner.Y;
      if (!(InSingleRange(wx) && InSingleRange(wy))) {
        stopped = true;
        break;
      }
      const float px = static_cast<float>(wx), py = static_cast<float>(wy);
      gdi::PenStroke* const first = out;
      bool inside = true;
      for (std::size_t k = 0; k < marks.size(); ++k) {
        const PointMark& m = marks[k];
        const auto colour = static_cast<gdi::COLORREF>(colours[k]);
        // Both ends of each stroke inside the clip rectangle, where the clipper would leave
        // them as they are. Rounding keeps order, so px - s <= px <= px + s and the
        // outer ends decide.
        if (!m.cross) {
          const float px2 = px + 1;
          inside = px >= left && px2 <= right && py >= top && py <= bottom;
          if (!inside) break;
          *out++ = {end(px, py), end(px2, py), m.width, colour};
        } else {
          const float s = static_cast<float>(m.arm);
          const float x1 = px - s, x2 = px + s, y1 = py - s, y2 = py + s;
          inside = x1 >= left && x2 <= right && y1 >= top && y2 <= bottom;
          if (!inside) break;
          const gdi::POINT c = end(px, py);
          *out++ = {gdi::POINT{SURFACE::NearLineEnd(x1), c.y},
                    gdi::POINT{SURFACE::NearLineEnd(x2), c.y}, m.width, colour};
          *out++ = {gdi::POINT{c.x, SURFACE::NearLineEnd(y1)},
                    gdi::POINT{c.x, SURFACE::NearLineEnd(y2)}, m.width, colour};
        }
      }
      if (!inside) {
        out = first;
        stopped = true;
        break;
      }
    }
    const auto n = static_cast<std::size_t>(out - strokes.data());
    if (n > 0 && !BackBuffer.xStrokes(strokes.data(), n, per_point)) break;
    done = i;
  }
  if (done > 0) {
    BackBuffer.ForeColor(marks.back().color);
    BackBuffer.DrawWidth(marks.back().width);
  }
  return done;
}

bool Plandrix::OnePassTriangles(bool fill, bool outline) const {
  // Every corner inside the clip rectangle then rounds the short way.
  constexpr float kNear = SURFACE::kNearLineEnd;
  return Enabled && Initialised && !CanvasShared().gDXFCapture && !mZoomCaptureExtents &&
         !Capturing && mDrawMode != platform::kDrawModeInvert && (fill || outline) &&
         mDrawWidth <= 1 && ClipRect.Left > -kNear && ClipRect.Right < kNear &&
         ClipRect.Top > -kNear && ClipRect.Bottom < kNear;
}

Plandrix::OnePixelTriangles Plandrix::EmptyTriangles(bool fill, bool outline) const {
  OnePixelTriangles e;
  e.any = OnePassTriangles(fill, outline) && BackBuffer.PlainTriangles(outline) &&
          gdi::PenTrianglesDrawable(BackBuffer.hDC(), &e.box);
  e.left = ClipRect.Left, e.right = ClipRect.Right, e.top = ClipRect.Top, e.bottom = ClipRect.Bottom;
  return e;
}

// Inside the clip rectangle and the device's box dwTriangles hands the triangle to the
// raster, which finds no span (no two rows) and no segment (no length) in it.
bool Plandrix::OnePixelTriangles::DrawsNothing(const PixelTriangle& t) const {
  if (!any) return false;
  for (int k = 0; k < 3; ++k) {
    if (!(t.x[k] >= left && t.x[k] <= right && t.y[k] >= top && t.y[k] <= bottom)) return false;
  }
  const gdi::POINT p{SURFACE::NearLineEnd(t.x[0]), SURFACE::NearLineEnd(t.y[0])};
  for (int k = 1; k < 3; ++k) {
    if (SURFACE::NearLineEnd(t.x[k]) != p.x || SURFACE::NearLineEnd(t.y[k]) != p.y) return false;
  }
  return p.x >= box.left && p.x < box.right && p.y >= box.top && p.y < box.bottom;
}

std::size_t Plandrix::dwTriangles(std::span<const PixelTriangle> triangles, bool fill,
                                  bool outline, std::int32_t edge) {
  if (!OnePassTriangles(fill, outline)) return 0;
  const float left = ClipRect.Left, right = ClipRect.Right;
  const float top = ClipRect.Top, bottom = ClipRect.Bottom;
  BackBuffer.DrawWidth(mDrawWidth);
  // Where the outline follows, the polygon's own outline (the same pixels) is drawn over.
  const auto edge_colour = static_cast<gdi::COLORREF>(BackBuffer.LineColorOf(edge));
  const bool mono = CanvasShared().gPrintMonoChrome;
  constexpr std::size_t kBlock = 1024;
  std::vector<gdi::PenTriangle>& block = triangle_scratch_;
  block.resize(kBlock);
  std::size_t done = 0;
  while (done < triangles.size()) {
    std::size_t n = 0;
    bool stopped = false;
    for (; done + n < triangles.size() && n < kBlock; ++n) {
      const PixelTriangle& t = triangles[done + n];
      // Inside the clip rectangle the clipper leaves an outline's ends as they are.
      bool inside = true;
      for (int k = 0; k < 3; ++k) {
        inside = inside && t.x[k] >= left && t.x[k] <= right && t.y[k] >= top && t.y[k] <= bottom;
      }
      if (!inside) {
        stopped = true;
        break;
      }
      gdi::PenTriangle& out = block[n];
      for (int k = 0; k < 3; ++k) {
        out.p[k] = gdi::POINT{SURFACE::NearLineEnd(t.x[k]), SURFACE::NearLineEnd(t.y[k])};
      }
      out.fill = static_cast<gdi::COLORREF>(mono ? 0 : t.fill);
      out.stroke = outline ? edge_colour : static_cast<gdi::COLORREF>(BackBuffer.LineColorOf(t.fill));
    }
    const std::size_t drawn = n > 0 ? BackBuffer.xTriangles(block.data(), n, fill, outline) : 0;
    done += drawn;
    if (drawn < n || stopped) break;
  }
  if (done > 0) BackBuffer.ForeColor(outline ? edge : triangles[done - 1].fill);
  return done;
}

// ---- Pen properties ------------------------------------------------------------------

std::int32_t Plandrix::DrawWidth() const { return mDrawWidth; }

void Plandrix::DrawWidth(std::int32_t width) {
  mDrawWidth = width;
  if (CanvasShared().gDXFCapture && mDXF) mDXF->ThickNess = static_cast<double>(width);
}

std::int32_t Plandrix::DrawStyle() const { return BackBuffer.DrawStyle(); }
void Plandrix::DrawStyle(std::int32_t style) { BackBuffer.DrawStyle(style); }

std::int32_t Plandrix::DrawMode() const { return mDrawMode; }

void Plandrix::DrawMode(std::int32_t mode) {
  mDrawMode = mode;
  if (!Target) return;
  Target->DrawMode(mode);
  // Inverted markers are drawn straight on the window, which must not repaint them
  // away from its persistent image.
  Target->AutoRedraw(mode != platform::kDrawModeInvert);
}

void Plandrix::Antialiasing(bool on) { CanvasShared().gAntialiasing = on; }

std::int32_t Plandrix::GenerateHandle() { return RandomHandle(); }

}  // namespace mdv::drawing
