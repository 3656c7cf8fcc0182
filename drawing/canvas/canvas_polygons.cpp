// Canvas vertex-list primitives: rectangles, polygons, polylines and Bezier curves.
// Vertex arrays are 1-based, as the callers that reach them by name fill them: entry
// 0 is never read.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "drawing/canvas/bspline.h"
#include "drawing/canvas/corner_box.h"
#include "drawing/canvas/file_names.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/plane_geometry.h"
#include "drawing/exchange/dxf.h"

namespace mdv::drawing {

namespace {

// Entries 1..nv must exist in both arrays; checked before anything is drawn, written or
// recorded, so that a short array leaves no half-drawn figure behind.
void RequireVertices(const std::vector<double>& x, const std::vector<double>& y,
                     std::int32_t nv) {
  const auto need = static_cast<std::size_t>(nv) + 1;
  if (x.size() < need || y.size() < need) {
    throw base::Error(base::kErrSubscript,
                      "The vertex arrays hold fewer points than the count passed");
  }
}

struct PixelXY {
  double x, y;
};

// The part of the closed ring inside the rectangle (Sutherland-Hodgman, one edge of the
// rectangle at a time). Every point inside keeps its winding number, so either fill
// rule paints there what the whole ring painted.
std::vector<PixelXY> ClipRing(std::vector<PixelXY> ring, double left, double top, double right,
                              double bottom) {
  std::vector<PixelXY> out;
  const auto pass = [&](auto inside, auto cross) {
    out.clear();
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const PixelXY& a = ring[i];
      const PixelXY& b = ring[(i + 1) % ring.size()];
      const bool in_a = inside(a), in_b = inside(b);
      if (in_a) out.push_back(a);
      // Reckoned from the end inside: from one far off (1e300 px) the digits that place
      // the crossing would be gone.
      if (in_a != in_b) out.push_back(in_a ? cross(a, b) : cross(b, a));
    }
    ring.swap(out);
  };
  const auto at_x = [](double x) {
    return [x](const PixelXY& a, const PixelXY& b) {
      return PixelXY{x, a.y + (b.y - a.y) * ((x - a.x) / (b.x - a.x))};
    };
  };
  const auto at_y = [](double y) {
    return [y](const PixelXY& a, const PixelXY& b) {
      return PixelXY{a.x + (b.x - a.x) * ((y - a.y) / (b.y - a.y)), y};
    };
  };
  pass([&](const PixelXY& p) { return p.x >= left; }, at_x(left));
  pass([&](const PixelXY& p) { return p.x <= right; }, at_x(right));
  pass([&](const PixelXY& p) { return p.y >= top; }, at_y(top));
  pass([&](const PixelXY& p) { return p.y <= bottom; }, at_y(bottom));
  return ring;
}

// World points 1..count (first, first + 1, ...) in pixels, held on the stack for the
// small figures the terrain library draws by the thousand. A ring reaching far off the
// window (a ring: given the window's pixel rectangle) is clipped to it first; far points of an open figure are only
// marked (far()), for the caller to draw another way.
class PixelPoints {
 public:
  struct Clip {
    double left, top, right, bottom;
  };
  PixelPoints(const Plandrix& canvas, const std::vector<double>& x,
              const std::vector<double>& y, std::int32_t first, std::int32_t count,
              const Clip* ring)
      : count_(static_cast<std::size_t>(count)) {
    Reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) {
      const std::size_t k = static_cast<std::size_t>(first) + i;
      if (!ring) {
        // xToPix raises for a pixel beyond single precision, as it always has.
        data_[2 * i] = canvas.xToPix(x[k]);
        data_[2 * i + 1] = canvas.yToPix(y[k]);
        if (!(std::fabs(data_[2 * i]) < kFarPixel && std::fabs(data_[2 * i + 1]) < kFarPixel)) far_ = true;
        continue;
      }
      // A ring's corner beyond single precision (a TIN read at 1e300 raised "Overflow" at
      // every redraw) is clipped in double below with the others; one that is no number
      // leaves nothing to fill.
      const double px = canvas.xToPixel(x[k]), py = canvas.yToPixel(y[k]);
      if (!(std::isfinite(px) && std::isfinite(py))) {
        count_ = 0;
        return;
      }
      if (!(std::fabs(px) < kFarPixel && std::fabs(py) < kFarPixel)) {
        far_ = true;
      } else {
        data_[2 * i] = static_cast<float>(px);
        data_[2 * i + 1] = static_cast<float>(py);
      }
    }
    if (!far_ || !ring) return;
    std::vector<PixelXY> pixels(count_);
    for (std::size_t i = 0; i < count_; ++i) {
      const std::size_t k = static_cast<std::size_t>(first) + i;
      pixels[i] = {canvas.xToPixel(x[k]), canvas.yToPixel(y[k])};
    }
    const std::vector<PixelXY> clipped =
        ClipRing(std::move(pixels), ring->left - kWindowClipMargin, ring->top - kWindowClipMargin,
                 ring->right + kWindowClipMargin, ring->bottom + kWindowClipMargin);
    // Fewer than three corners left: nothing of it is in the window. Corners so far
    // apart that their crossings are no number leave nothing either.
    count_ = clipped.size() < 3 ? 0 : clipped.size();
    for (const PixelXY& p : clipped) {
      if (!(std::isfinite(p.x) && std::isfinite(p.y))) count_ = 0;
    }
    Reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) {
      data_[2 * i] = static_cast<float>(clipped[i].x);
      data_[2 * i + 1] = static_cast<float>(clipped[i].y);
    }
  }
  PixelPoints(const PixelPoints&) = delete;
  PixelPoints& operator=(const PixelPoints&) = delete;
  bool far() const { return far_; }
  std::size_t count() const { return count_; }
  // Hands the points to the back buffer's vertex list.
  void AddTo(SURFACE& surface) const {
    for (std::size_t i = 0; i < count_; ++i) surface.xAddVert(data_[2 * i], data_[2 * i + 1]);
  }

 private:
  void Reserve(std::size_t n) {
    if (n > kInline && heap_.size() < 2 * n) {
      heap_.resize(2 * n);
      data_ = heap_.data();
    }
  }
  static constexpr std::size_t kInline = 16;
  std::size_t count_;
  bool far_ = false;
  float inline_[2 * kInline] = {};
  std::vector<float> heap_;
  float* data_ = inline_;
};

}  // namespace

// ---- Rectangles ----------------------------------------------------------------------

std::int32_t Plandrix::dwRect(double x1, double y1, double x2, double y2, std::int32_t Color,
                              float Angle) {
  if (CanvasShared().gDXFCapture) {
    // Four LINE entities; the exchange format has no turned rectangle of ours.
    dwLine(x1, y1, x1, y2, Color);
    dwLine(x1, y2, x2, y2, Color);
    dwLine(x2, y2, x2, y1, Color);
    dwLine(x2, y1, x1, y1, Color);
    return 0;
  }
  if (mZoomCaptureExtents || Capturing) {
    StartCaptureBox();
    WidenCaptureBox(x1, y1);
    WidenCaptureBox(x2, y2);
    if (GrowExtentsByCaptureBox()) return 0;
    CurrentRecord.Kind = kRecordPolyline;
    CurrentRecord.Color = Color;
    AddRecordVertex(CurrentRecord, x1, y1);
    AddRecordVertex(CurrentRecord, x1, y2);
    AddRecordVertex(CurrentRecord, x2, y2);
    AddRecordVertex(CurrentRecord, x2, y1);
    AddRecordVertex(CurrentRecord, x1, y1);
    return CommitCaptureRecord(CurrentRecord);
  }
  const float px1 = xToPix(x1), py1 = yToPix(y1), px2 = xToPix(x2), py2 = yToPix(y2);
  const float left = MinSng(px1, px2), right = MaxSng(px1, px2);
  const float top = MinSng(py1, py2), bottom = MaxSng(py1, py2);
  if (Angle == 0) {
    PixLine(left, top, right, top, Color);
    PixLine(right, bottom, right, top, Color);
    PixLine(right, bottom, left, bottom, Color);
    PixLine(left, top, left, bottom, Color);
    return 0;
  }
  // Turned about the top-left corner; pixel y grows downward, so the world's
  // counter-clockwise needs the negated angle.
  const Point4D p0{left, top, 0, 0};
  Point4D corners[5] = {p0, {right, top, 0, 0}, {right, bottom, 0, 0}, {left, bottom, 0, 0}, p0};
  for (int i = 1; i <= 3; ++i) {
    const Point4D turned =
        RotateXY(Point4D{corners[i].X - p0.X, corners[i].Y - p0.Y, 0, 0}, -Angle);
    corners[i] = Point4D{turned.X + p0.X, turned.Y + p0.Y, 0, 0};
  }
  for (int i = 0; i < 4; ++i) {
    PixLine(static_cast<float>(corners[i].X), static_cast<float>(corners[i].Y),
            static_cast<float>(corners[i + 1].X), static_cast<float>(corners[i + 1].Y), Color);
  }
  return 0;
}

// ---- Polygons ------------------------------------------------------------------------

std::int32_t Plandrix::dwPolyGon(std::vector<double>& x, std::vector<double>& y,
                                 std::int32_t nv, std::int32_t Color,
                                 const std::string& Bitmap) {
  if (nv < 3) return 0;
  RequireVertices(x, y, nv);
  // No exchange entity: under DXF capture alone a polygon is drawn.
  if (mZoomCaptureExtents || Capturing) {
    StartCaptureBox();
    for (std::int32_t i = 1; i <= nv; ++i) WidenCaptureBox(x[i], y[i]);
    if (GrowExtentsByCaptureBox()) return 0;
    CurrentRecord.Kind = kRecordPolygon;
    CurrentRecord.Color = Color;
    CurrentRecord.Text = Bitmap;
    for (std::int32_t i = 1; i <= nv; ++i) AddRecordVertex(CurrentRecord, x[i], y[i]);
    return CommitCaptureRecord(CurrentRecord);
  }
  // The ring's last entry repeats its first, so it is not passed to the fill. Points
  // are converted before anything reaches the back buffer: an overflow leaves its
  // vertex list empty for the next polygon.
  const PixelPoints::Clip clip{ClipRect.Left, ClipRect.Top, ClipRect.Right, ClipRect.Bottom};
  const PixelPoints points(*this, x, y, 1, nv - 1, &clip);
  if (points.count() == 0) return 0;
  std::shared_ptr<CDIB> pattern;
  if (!Bitmap.empty()) {
    // A pattern that does not exist draws nothing at all.
    if (!PathExists(Bitmap)) return 0;
    pattern = PatternPicture(Bitmap);
    if (!pattern) return 0;
  }
  BackBuffer.ForeColor(Color);
  BackBuffer.DrawWidth(mDrawWidth);
  points.AddTo(BackBuffer);
  if (pattern) {
    BackBuffer.xFillRegion(*pattern);
  } else {
    BackBuffer.xPolyGon();
  }
  return 0;
}

// ---- Polylines -----------------------------------------------------------------------

std::int32_t Plandrix::dwPolyLine(std::vector<double>& x, std::vector<double>& y,
                                  std::int32_t nv, std::int32_t Color, double z1) {
  if (nv < 2) return 0;
  RequireVertices(x, y, nv);
  if (CanvasShared().gDXFCapture) {
    if (!mDXF) return 0;
    // A line that ends where it began (a contour round a hill) goes out closed: the
    // closed flag, not the first vertex again, as a CAD program reads a closed line.
    const bool closed = nv > 3 && x[1] == x[nv] && y[1] == y[nv];
    const std::int32_t written = closed ? nv - 1 : nv;
    mDXF->WritePolyLine_BEGIN(written, true, std::nullopt, mDXF->QBColorToAutoCADColor(Color), closed);
    const bool flip = CanvasShared().gInvertOrigin;
    for (std::int32_t i = 1; i <= written; ++i) {
      mDXF->WritePolyLine_VERTEX(x[i], flip ? Extents.YMax - y[i] : y[i], z1);
    }
    mDXF->WritePolyLine_END();
    return 0;
  }
  if (mZoomCaptureExtents || Capturing) {
    StartCaptureBox();
    for (std::int32_t i = 1; i <= nv; ++i) WidenCaptureBox(x[i], y[i]);
    if (GrowExtentsByCaptureBox()) return 0;
    CurrentRecord.Kind = kRecordPolyline;
    CurrentRecord.Color = Color;
    for (std::int32_t i = 1; i <= nv; ++i) AddRecordVertex(CurrentRecord, x[i], y[i]);
    return CommitCaptureRecord(CurrentRecord);
  }
  BackBuffer.ForeColor(Color);
  BackBuffer.DrawWidth(mDrawWidth);
  // Each vertex is converted once and shared by the two segments it ends. A segment
  // with an end far off (a TIN read at 1e300 lay beyond single precision and raised
  // "Overflow" at every redraw) is clipped in double first: what crosses the window is
  // drawn.
  const auto near = [](double v) { return std::fabs(v) < kFarPixel; };
  double px = xToPixel(x[1]), py = yToPixel(y[1]);
  for (std::int32_t i = 1; i <= nv - 1; ++i) {
    const double nx = xToPixel(x[i + 1]), ny = yToPixel(y[i + 1]);
    double ax = px, ay = py, bx = nx, by = ny;
    px = nx;
    py = ny;
    if (!(near(ax) && near(ay) && near(bx) && near(by)) &&
        !ClipFarSegment(ax, ay, bx, by, ClipRect.Left - kWindowClipMargin, ClipRect.Top - kWindowClipMargin,
                        ClipRect.Right + kWindowClipMargin, ClipRect.Bottom + kWindowClipMargin)) {
      continue;
    }
    float px1 = static_cast<float>(ax), py1 = static_cast<float>(ay);
    float px2 = static_cast<float>(bx), py2 = static_cast<float>(by);
    std::int16_t visible = 0;
    ClipLineToView(px1, py1, px2, py2, visible);
    if (visible > 0) BackBuffer.xLine(px1, py1, px2, py2);
  }
  return 0;
}

// ---- Bezier curves -------------------------------------------------------------------

std::int32_t Plandrix::dwBezier(std::vector<double>& x, std::vector<double>& y,
                                std::int32_t nv, std::int32_t Color, double z1) {
  if (nv < 3) return 0;
  RequireVertices(x, y, nv);
  if (CanvasShared().gDXFCapture) {
    if (!mDXF) return 0;
    // The exchange polyline carries the sampled curve, twice as many points as the
    // control polygon; the caller gets them back in its arrays.
    std::vector<PointXY> ctrl(static_cast<std::size_t>(nv));
    for (std::int32_t i = 1; i <= nv; ++i) {
      ctrl[static_cast<std::size_t>(i - 1)] = PointXY{x[i], y[i]};
    }
    std::vector<PointXY> curve(2 * static_cast<std::size_t>(nv));
    SampleBSpline(ctrl, 3, curve);
    x.assign(curve.size() + 1, 0.0);
    y.assign(curve.size() + 1, 0.0);
    for (std::size_t i = 0; i < curve.size(); ++i) {
      x[i + 1] = curve[i].X;
      y[i + 1] = curve[i].Y;
    }
    // A curve that ends where it began (a contour round a hill) goes out closed.
    const bool closed = curve.size() > 3 && curve.front().X == curve.back().X && curve.front().Y == curve.back().Y;
    const std::size_t written = closed ? curve.size() - 1 : curve.size();
    mDXF->WritePolyLine_BEGIN(static_cast<std::int32_t>(written), true, std::nullopt,
                              mDXF->QBColorToAutoCADColor(Color), closed);
    for (std::size_t i = 1; i <= written; ++i) mDXF->WritePolyLine_VERTEX(x[i], y[i], z1);
    mDXF->WritePolyLine_END();
    return 0;
  }
  if (mZoomCaptureExtents || Capturing) {
    StartCaptureBox();
    for (std::int32_t i = 1; i <= nv; ++i) WidenCaptureBox(x[i], y[i]);
    if (GrowExtentsByCaptureBox()) return 0;
    CurrentRecord.Kind = kRecordBezier;
    CurrentRecord.Color = Color;
    for (std::int32_t i = 1; i <= nv; ++i) AddRecordVertex(CurrentRecord, x[i], y[i]);
    return CommitCaptureRecord(CurrentRecord);
  }
  // A curve stays inside its control polygon: one whose box misses the window is
  // skipped before any point is converted.
  CornerBox box = EmptyBox();
  for (std::int32_t i = 1; i <= nv; ++i) {
    box.MinCorner.X = MinDbl(x[i], box.MinCorner.X);
    box.MinCorner.Y = MinDbl(y[i], box.MinCorner.Y);
    box.MaxCorner.X = MaxDbl(x[i], box.MaxCorner.X);
    box.MaxCorner.Y = MaxDbl(y[i], box.MaxCorner.Y);
  }
  if (BoxOverlapCode(box, Window, false) == 0) return 0;
  const PixelPoints points(*this, x, y, 1, nv, nullptr);
  BackBuffer.ForeColor(Color);
  BackBuffer.DrawWidth(mDrawWidth);
  if (points.far()) {
    FarBezier(x, y, nv);
    return 0;
  }
  points.AddTo(BackBuffer);
  BackBuffer.xBezier();
  return 0;
}

// A curve reaching far off the window: its cubic pieces, as the raster would take them
// (a start point, then three points a piece), flattened in double and drawn as lines
// clipped to the view.
void Plandrix::FarBezier(const std::vector<double>& x, const std::vector<double>& y,
                         std::int32_t nv) {
  std::vector<PixelXY> p(static_cast<std::size_t>(nv));
  for (std::int32_t i = 1; i <= nv; ++i) {
    p[static_cast<std::size_t>(i - 1)] = {xToPixel(x[static_cast<std::size_t>(i)]),
                                          yToPixel(y[static_cast<std::size_t>(i)])};
  }
  if (p.size() % 3 == 0) p.push_back(p.back());
  const std::size_t pieces = (p.size() - 1) / 3;
  constexpr int kSteps = 64;
  const PixelRect& r = ClipRect;
  for (std::size_t k = 0; k < pieces; ++k) {
    const PixelXY* c = &p[3 * k];
    PixelXY from = c[0];
    for (int s = 1; s <= kSteps; ++s) {
      const double t = static_cast<double>(s) / kSteps, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
      const PixelXY to{a * c[0].x + b * c[1].x + cc * c[2].x + d * c[3].x,
                       a * c[0].y + b * c[1].y + cc * c[2].y + d * c[3].y};
      // Liang-Barsky against the window and its margin, in double.
      double t0 = 0, t1 = 1;
      const double dx = to.x - from.x, dy = to.y - from.y;
      bool visible = true;
      const auto edge = [&](double q, double den) {
        if (den == 0) {
          if (q < 0) visible = false;
          return;
        }
        const double t = q / den;
        if (den < 0) {
          if (t > t1) visible = false; else if (t > t0) t0 = t;
        } else {
          if (t < t0) visible = false; else if (t < t1) t1 = t;
        }
      };
      edge(from.x - (r.Left - kWindowClipMargin), -dx);
      edge((r.Right + kWindowClipMargin) - from.x, dx);
      edge(from.y - (r.Top - kWindowClipMargin), -dy);
      edge((r.Bottom + kWindowClipMargin) - from.y, dy);
      if (visible && t0 <= t1) {
        BackBuffer.xLine(static_cast<float>(from.x + t0 * dx), static_cast<float>(from.y + t0 * dy),
                         static_cast<float>(from.x + t1 * dx), static_cast<float>(from.y + t1 * dy));
      }
      from = to;
    }
  }
}

}  // namespace mdv::drawing
