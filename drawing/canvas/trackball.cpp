// The viewer's interaction: view angles, the mouse trackball (rotate, pan, zoom) and
// picking the polygon under a pixel.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"
#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/plane_geometry.h"

namespace mdv::drawing {

namespace {

// Angles count hundredths of a radian, so a full turn of about 628.3 is taken as 629. Wrapped
// results 0..629 match the 630 entries of the sine and cosine tables.
constexpr double kAnglePeriod = 629;

}  // namespace

// Brings an angle into 0..629 and drops its fraction, so 12.7 gives 12. Both 0 and 629 are valid
// results, and neither is folded into the other.
std::int16_t WrapAngle(double a) {
  // Must come before the casts: converting a NaN or an infinity to an integer is undefined.
  if (!std::isfinite(a)) throw base::Error(base::kErrOverflow);
  if (a >= 0 && a <= kAnglePeriod) return static_cast<std::int16_t>(a);
  // A true modulo, agreeing with a single step wherever one step lands in range
  // (630 -> 1, 1258 -> 629, -1 -> 628, -629 -> 0), so any value lands in 0..629.
  double r = 0;
  if (a > kAnglePeriod) {
    // Shifting by one around the remainder makes multiples of the period end at 629 instead of 0:
    // 1258 becomes fmod(1257, 629) + 1 = 629.
    r = std::fmod(a - 1, kAnglePeriod) + 1;
  } else {
    r = std::fmod(a, kAnglePeriod);
    // fmod keeps the sign of its first argument, so -1 leaves -1 and needs one period added to
    // become 628.
    if (r < 0) r += kAnglePeriod;
  }
  return static_cast<std::int16_t>(r);
}

// Wraps over the whole turn, whereas a rotate drag clamps this angle to kTiltSide..kTiltTop. An
// angle set here outside that range is pulled into it by the next unlocked drag.
void Daviv3I::RotAngleX(float value) { angle_x_ = WrapAngle(base::CInt(value)); }

void Daviv3I::RotAngleY(float value) { angle_y_ = WrapAngle(base::CInt(value)); }

// Must precede TrackBall_Run, which measures from the point stored here. The action is not checked
// until then: values outside 0..2 make the run do nothing.
void Daviv3I::TrackBall_Init(float x, float y, std::int32_t Action) {
  track_action_ = Action;
  track_start_x_ = x;
  track_start_y_ = y;
}

void Daviv3I::TrackBall_Run(float x, float y) {
  if (track_action_ < 0 || track_action_ > 2) return;
  TrackBallStep(x, y);
}

// The start point stays put while the angles and the camera accumulate, so the pointer's distance
// from it sets the change per call, not the total. Held 50 pixels left of the start, each rotate
// call adds 5 to the y angle.
void Daviv3I::TrackBallStep(float x, float y) {
  double dx = 0, dy = 0, dz = 0;
  GetSceneDimension(dx, dy, dz);
  // Every step measures from where the drag began.
  const float ddx = static_cast<float>(track_start_x_ - x);
  const float ddy = static_cast<float>(track_start_y_ - y);
  switch (track_action_) {
    case 0: {  // rotate
      // Both angles are worked out before either changes, so a bad step changes none.
      std::int16_t ax = angle_x_;
      std::int16_t ay = angle_y_;
      if (!LockXRot) {
        // floor rounds towards minus infinity: ddy = -1 gives -1 and raises the tilt by 1, while
        // ddy = 9 gives 0 and leaves it.
        const double tilt = ax - std::floor(static_cast<double>(ddy / 10.0f));
        // clamp would let a NaN through to the integer cast, so it is stopped here.
        if (!std::isfinite(tilt)) throw base::Error(base::kErrOverflow);
        ax = static_cast<std::int16_t>(std::clamp<double>(tilt, kTiltSide, kTiltTop));
      }
      if (!LockYRot) ay = WrapAngle(ay + std::floor(static_cast<double>(ddx / 10.0f)));
      angle_x_ = ax;
      angle_y_ = ay;
      break;
    }
    case 1: {  // pan
      const double fx = dx != 0 ? dx / 20 : 1;
      const double fy = dy != 0 ? dy / 20 : 1;
      // Offsets of up to 5 pixels either way do nothing. Beyond that the step no longer depends on
      // the distance: scene dimensions of 200 give 10 here and move the camera by 1 per call.
      const double sy = ddy < -5 ? -fx : ddy > 5 ? fx : 0;
      const double sx = ddx < -5 ? -fy : ddx > 5 ? fy : 0;
      camera_.X += sx / 10;
      camera_.Y += sy / 10;
      break;
    }
    case 2: {  // zoom
      // Scaled by the larger of dx and dy, with dz left out: 200 by 100 gives m = 20 and a camera
      // move of 2 per call. A flat scene falls back to m = 1.
      double m = dx > dy ? dx : dy;
      m = m != 0 ? m / 10 : 1;
      const double step = ddy < 0 ? -m : m;
      camera_.Z += step / 10;
      break;
    }
    default:
      break;
  }
}

// Tests every readable polygon and keeps the hit nearest the camera. The result is
// "object|polygon", both counted from 1, or "0|0" when nothing is hit.
std::string Daviv3I::FindObjectAt(float xs1, float ys1) {
  double best = 1e30;
  std::int32_t found_object = 0;
  std::int32_t found_poly = 0;
  const double px = xs1;
  const double py = ys1;
  std::vector<Point4D> outline;
  // Count may differ from the number of stored objects; the smaller one keeps the index inside the
  // vector.
  const std::int32_t objects = std::min<std::int32_t>(Count, static_cast<std::int32_t>(objects_.size()));
  for (std::int32_t i = 1; i <= objects; ++i) {
    const SceneObject& o = objects_[static_cast<std::size_t>(i) - 1];
    for (std::int32_t j = 1; j <= o.PolyCount(); ++j) {
      // A polygon whose corners cannot be read is passed over: picking never raises.
      try {
        const ScenePolygon& p = o.Polygon(j);
        const std::int32_t n = p.VertexCount;
        // One slot more than the corners, because the loop repeats corner 1 at the end to close
        // the outline.
        outline.assign(static_cast<std::size_t>(n) + 1, Point4D{});
        for (std::int32_t k = 1; k <= n + 1; ++k) {
          const SceneVertex& v = o.Vertex(o.Corner(p, k <= n ? k : 1));
          outline[static_cast<std::size_t>(k) - 1] = Point4D{v.ScreenX, v.ScreenY, 0, 0};
        }
        if (PointInPolygonCode(outline, n, px, py) <= 1) continue;
        double zp = 0;
        if (n >= 3) {
          const SceneVertex& c1 = o.Vertex(o.Corner(p, 1));
          const SceneVertex& c2 = o.Vertex(o.Corner(p, 2));
          const SceneVertex& c3 = o.Vertex(o.Corner(p, 3));
          const double x1 = c1.ScreenX, y1 = c1.ScreenY, z1 = c1.ViewPos.Z;
          const double x2 = c2.ScreenX, y2 = c2.ScreenY, z2 = c2.ViewPos.Z;
          const double x3 = c3.ScreenX, y3 = c3.ScreenY, z3 = c3.ViewPos.Z;
          // (a, b, c) is the normal of the plane through the first three corners, in screen x, y
          // and view depth. Solving the plane for z gives the depth under the pixel: corners
          // (0,0,0), (10,0,10), (0,10,0) give a = 100, b = 0, c = -100, so at x = 5 the depth is
          // 5.
          const double a = (y2 - y3) * (z1 - z3) - (z2 - z3) * (y1 - y3);
          const double b = (z2 - z3) * (x1 - x3) - (x2 - x3) * (z1 - z3);
          const double c = (x2 - x3) * (y1 - y3) - (y2 - y3) * (x1 - x3);
          // c is 0 when the three corners lie on one screen line; the depth then stays 0 instead
          // of dividing by zero.
          if (c != 0) zp = z1 - ((px - x1) * a + (py - y1) * b) / c;
        }
        const double ex = px - camera_.X;
        const double ey = py - camera_.Y;
        const double ez = zp - camera_.Z;
        const double dist = std::sqrt(ex * ex + ey * ey + ez * ez);
        // Strict, so of equally distant hits the first one scanned wins, and a NaN distance is
        // never picked.
        if (dist < best) {
          best = dist;
          found_object = i;
          found_poly = j;
        }
      } catch (const base::Error&) {
      }
    }
  }
  return std::to_string(found_object) + "|" + std::to_string(found_poly);
}

}  // namespace mdv::drawing
