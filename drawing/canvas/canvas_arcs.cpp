// Canvas arcs, circles and arrow heads. Arcs and circles become short straight chords
// in pixel space, each clipped like any other segment, so a circle costs the same
// whatever its radius.

#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

#include "base/numbers.h"
#include "drawing/canvas/arithmetic_p.h"
#include "drawing/canvas/flag_scope_p.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/plane_geometry.h"
#include "drawing/exchange/dxf.h"
#include "platform/host_objects.h"

namespace mdv::drawing {

namespace {

constexpr double kChordStep = 0.05;  // radian

// |angle| in degrees, taken modulo a turn beyond one: from about 1e17 degrees a step of
// 0.05 radian no longer moves the walk, which would then never end. Angles within a turn
// (360 included) are left as they are, so their chords do not change.
double ArcDegrees(float angle) {
  const double a = std::fabs(static_cast<double>(angle));
  return a > 360 && std::isfinite(a) ? std::fmod(a, 360.0) : a;
}

}  // namespace

// ---- Chords --------------------------------------------------------------------------

void Plandrix::ArcChord(float ax, float ay, float bx, float by) {
  if (RecordStrokes) {
    AddRecordVertex(CurrentRecord, xPixToPt(ax), yPixToPt(ay));
    AddRecordVertex(CurrentRecord, xPixToPt(bx), yPixToPt(by));
    return;
  }
  std::int16_t visible = 0;
  ClipLineToView(ax, ay, bx, by, visible);
  if (visible > 0) BackBuffer.xLine(ax, ay, bx, by);
}

void Plandrix::DrawArcChords(float cx, float cy, float r, float sAn, float eAn) {
  const bool recording = RecordStrokes;
  if (!recording) {
    // Only a square beyond two adjacent edges is skipped outright; any other goes on
    // and loses its outside chords to clipping.
    if ((ClipRect.Left > cx + r && ClipRect.Top > cy + r) ||
        (ClipRect.Right < cx - r && ClipRect.Bottom < cy - r)) {
      return;
    }
  }
  {
    // The chords are one figure: knots go on its centre and box below, not on every
    // chord end.
    FlagScope skip(BackBuffer.SkipKnots);
    const float S = DegToRadSng(ArcDegrees(sAn));
    float E = DegToRadSng(ArcDegrees(eAn));
    // Equal angles make a full turn; a start past the end wraps through 0.
    if (S >= E) E = static_cast<float>(E + 2 * detail::kPiLiteral);
    float prev_ox = -1, prev_oy = -1;
    float cur_x = 0, cur_y = 0;
    bool have_current = false;
    // Walked from the end down to the start by repeated subtraction, as the chord
    // counts (126 for a full turn) depend on it.
    for (double t = E; t >= S; t -= kChordStep) {
      const auto ox = static_cast<float>(r * std::cos(t));
      const auto oy = static_cast<float>(r * std::sin(t));
      // Small radii repeat offsets; a repeated one would give an empty chord.
      if (ox == prev_ox && oy == prev_oy) continue;
      prev_ox = ox;
      prev_oy = oy;
      // Pixel y grows downward: the angles run counter-clockwise on the screen.
      const float px = cx + ox, py = cy - oy;
      if (have_current) ArcChord(cur_x, cur_y, px, py);
      cur_x = px;
      cur_y = py;
      have_current = true;
    }
    if (have_current) {
      ArcChord(cur_x, cur_y, static_cast<float>(cx + r * std::cos(S)),
               static_cast<float>(cy - r * std::sin(S)));
    }
  }
  if (recording || CanvasShared().gKnotStyle == cwTransparent) return;
  const float xs[5] = {cx, cx - r, cx - r, cx + r, cx + r};
  const float ys[5] = {cy, cy - r, cy + r, cy - r, cy + r};
  for (int i = 0; i < 5; ++i) BackBuffer.DrawKnot(base::CLng(xs[i]), base::CLng(ys[i]));
}

std::int32_t Plandrix::RecordArcChords(double x, double y, double Radius, float sAn, float eAn,
                                       std::int32_t Color) {
  try {
    CurrentRecord.Kind = kRecordPolyline;
    CurrentRecord.Color = Color;
    const float px = xToPix(x), py = yToPix(y);
    const float r = std::fabs(xToPix(Radius) - xToPix(0));
    {
      FlagScope record(RecordStrokes);
      DrawArcChords(px, py, r, sAn, eAn);
    }
  } catch (...) {
    // A conversion that fails half-way must not leave its chords in the record the
    // next primitive builds.
    CurrentRecord = EmptyRecord;
    throw;
  }
  return CommitCaptureRecord(CurrentRecord);
}

// ---- Circles -------------------------------------------------------------------------

std::int32_t Plandrix::dwCircle(double x, double y, double Radius, std::int32_t Color) {
  if (CanvasShared().gDXFCapture) {
    if (!mDXF) return 0;
    const double wy = CanvasShared().gInvertOrigin ? Extents.YMax - y : y;
    mDXF->WriteCircle(x, wy, 0, Radius, std::nullopt, mDXF->QBColorToAutoCADColor(Color));
    return 0;
  }
  if (mZoomCaptureExtents || Capturing) {
    StartCaptureBox();
    WidenCaptureBox(x - Radius, y - Radius);
    WidenCaptureBox(x + Radius, y + Radius);
    if (GrowExtentsByCaptureBox()) return 0;
    return RecordArcChords(x, y, Radius, 0, 0, Color);
  }
  const float px = xToPix(x), py = yToPix(y);
  const float r = std::fabs(xToPix(Radius) - xToPix(0));
  BackBuffer.ForeColor(Color);
  BackBuffer.DrawWidth(mDrawWidth);
  DrawArcChords(px, py, r, 0, 0);
  return 0;
}

// ---- Arcs ----------------------------------------------------------------------------

std::int32_t Plandrix::dwArc(double x1, double y1, double Radius, float sAn, float eAn,
                             std::int32_t Color) {
  if (!Enabled || !Initialised) return 0;
  if (CanvasShared().gDXFCapture) {
    if (!mDXF) return 0;
    const double wy = CanvasShared().gInvertOrigin ? Extents.YMax - y1 : y1;
    mDXF->WriteArc(x1, wy, 0, Radius, sAn, eAn, std::nullopt,
                   mDXF->QBColorToAutoCADColor(Color));
    return 0;
  }
  if (mZoomCaptureExtents || Capturing) {
    // Widened point by point, as for a circle: a negative radius must not turn the box
    // inside out and shrink the extents it should grow.
    StartCaptureBox();
    WidenCaptureBox(x1 - Radius, y1 - Radius);
    WidenCaptureBox(x1 + Radius, y1 + Radius);
    if (GrowExtentsByCaptureBox()) return 0;
    return RecordArcChords(x1, y1, Radius, sAn, eAn, Color);
  }
  if (mDrawMode == platform::kDrawModeInvert && CanvasShared().gKnotStyle == cwTransparent) {
    return 0;
  }
  const float px = xToPix(x1), py = yToPix(y1);
  const float r = std::fabs(xToPix(Radius) - xToPix(0));
  if (mDrawMode == platform::kDrawModeInvert) {
    // An inverting arc is a rubber band drawn on the window itself, dotted; the host
    // gets the end angle as its start and the start as its end.
    if (Target) {
      Target->DrawStyle(2);
      Target->Circle(px, py, r, 0, DegToRadSng(ArcDegrees(eAn)), DegToRadSng(ArcDegrees(sAn)));
      Target->DrawStyle(0);
    }
    return 0;
  }
  BackBuffer.ForeColor(Color);
  BackBuffer.DrawWidth(mDrawWidth);
  DrawArcChords(px, py, r, sAn, eAn);
  return 0;
}

// ---- Arrow heads ---------------------------------------------------------------------

void Plandrix::dwArrow(double px1, double py1, double px2, double py2, std::int32_t ArrowModel,
                       double ArrowSize, std::int32_t Color) {
  if (ArrowSize == 0) return;
  const std::int32_t saved_width = mDrawWidth;
  try {
    // Worked near the origin, so that the turns lose nothing on large coordinates.
    const Point4D m{MinDbl(px1, px2), MinDbl(py1, py2), 0, 0};
    const Point4D A{px1 - m.X, py1 - m.Y, 0, 0};
    const Point4D B{px2 - m.X, py2 - m.Y, 0, 0};
    const float theta = DirectionAngle(A, B, Point4D{B.X, A.Y, 0, 0});
    // The tip in the frame where the shaft runs along +x.
    const Point4D T = RotateXY(B, -theta);
    const double s = ArrowSize;
    auto head = [&](double dx, double dy) {
      const Point4D p = RotateXY(Point4D{T.X + dx, T.Y + dy, 0, 0}, theta);
      return Point4D{p.X + m.X, p.Y + m.Y, 0, 0};
    };
    switch (ArrowModel) {
      case 0: {
        const Point4D p0 = head(0, 0), p1 = head(-s, -s / 3), p2 = head(-s, s / 3);
        dwLine(p0.X, p0.Y, p1.X, p1.Y, Color);
        dwLine(p0.X, p0.Y, p2.X, p2.Y, Color);
        break;
      }
      case 1: {
        const Point4D p0 = head(0, 0), p1 = head(-s, -s / 3), p2 = head(-s, s / 3);
        std::vector<double> xs = {0, p0.X, p1.X, p2.X, p0.X};
        std::vector<double> ys = {0, p0.Y, p1.Y, p2.Y, p0.Y};
        dwPolyGon(xs, ys, 4, Color);
        break;
      }
      case 3: {
        const Point4D p0 = head(-s / 2, -s / 2), p1 = head(s / 2, s / 2);
        DrawWidth(2);
        dwLine(p0.X, p0.Y, p1.X, p1.Y, Color);
        DrawWidth(saved_width);
        break;
      }
      default:
        break;  // 2 and unknown models: no head
    }
  } catch (const std::exception&) {
    // A head that cannot be computed or drawn is left out without a word; the pen
    // width the tick borrowed is given back.
    if (mDrawWidth != saved_width) DrawWidth(saved_width);
  }
}

}  // namespace mdv::drawing
