#pragma once
// cMath: the public geometry and colour class of the drawing library. The program
// reaches the plane geometry through it, typed or late-bound by member name (matched
// without regard to case); the 3D viewer owns one for its shading ramp.
//
// Members, in interface order (the ids of the late-bound table follow it):
//   GetAngle, GetAngle3, InsidePoly, GetPointSide, vMin, vMax, ColorBrightNess,
//   DistanceFromLine, GetArc2P, GetArc3P, CheckIntersection, Dist,
//   GetIntersectionPoint, GetGradateColor, CreateGradateColors, ColorInvert,
//   ExtendLine, PerpendicularPoint, PerpendCalc, RotatePoint.
// Late-bound calls pass every argument by reference: out-arguments are written back
// (Double or Single as typed below), coordinates are read as copies. A left-out
// argument raises Error 450, a value of the wrong kind Error 13.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/object.h"

namespace mdv::drawing {

// Entry idx of the gradient from back to fore, 0 outside 0..256: per channel back +
// (idx + 1) / 256 of the way to fore, held to 0..255 and rounded half to even, so that
// entry 255 is fore and entry 256 one step beyond it, held. One entry costs as little
// as a table look-up, so a frame needs no table per colour.
int32_t GradateColor(int32_t back, int32_t fore, int32_t idx);

class cMath : public base::Dispatch<cMath> {
 public:
  // Degrees clockwise from +X of (x1, y1) to (x2, y2): east 0, south 90, west 180,
  // north 270; 0 for equal points.
  float GetAngle(double x1, double y1, double x2, double y2) const;
  // Counterclockwise angle at (x1, y1) from the ray to (x2, y2) to the ray to (x3, y3),
  // 0 to below 360 (0 also for a straight angle). When y1 = y2 the ray is taken to
  // (x2, y2 + 0.01).
  float GetAngle3(double x1, double y1, double x2, double y2, double x3, double y3) const;
  // Whether (xp, yp) lies inside the ring x[1..nv], y[1..nv] or on its boundary. Slot
  // 0 of the spans is not read. The ring is expected closed (the first vertex
  // repeated at nv): the last vertex is replaced by the first. False for nv < 3.
  // Error 9 when a span has fewer than nv + 1 slots.
  bool InsidePoly(std::span<const double> x, std::span<const double> y, int32_t nv, double xp,
                  double yp) const;
  // 1 or -1: the side of (xp, yp) against the line (x1, y1)-(x2, y2), 1 on the line.
  int16_t GetPointSide(double x1, double y1, double x2, double y2, double xp, double yp) const;
  // v1 when v1 < v2 (v1 > v2), else v2.
  double vMin(double v1, double v2) const;
  double vMax(double v1, double v2) const;
  // c with Value (clamped to -100..100 and written back) x 255 / 100, rounded half to
  // even, added to red, green and blue, each held to 0..255; fourth byte 0.
  int32_t ColorBrightNess(int32_t c, float& Value) const;
  // Distance of (px, py) from the infinite line through (x1, y1) and (x2, y2).
  double DistanceFromLine(double px, double py, double x1, double y1, double x2,
                          double y2) const;
  // The arc about (xc, yc) from (x1, y1) to (x2, y2): Radius the distance to (x2, y2),
  // sAn and eAn the counterclockwise directions (degrees) of the two points, where
  // (x1, y1) is taken 0.01 higher when y1 = yc.
  void GetArc2P(double xc, double yc, double x1, double y1, double x2, double y2,
                double& Radius, float& sAn, float& eAn) const;
  // The circle through three points: centre, radius and the directions of the ends
  // such that the counterclockwise arc from sAn to eAn passes through (x2, y2). All
  // five outputs are 0 for collinear points.
  void GetArc3P(double x1, double y1, double x2, double y2, double x3, double y3, double& xc,
                double& yc, float& Radius, float& sAn, float& eAn) const;
  // Whether the segments (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4) touch or cross; two
  // vertical or two horizontal segments never do.
  bool CheckIntersection(double x1, double y1, double x2, double y2, double x3, double y3,
                         double x4, double y4) const;
  double Dist(double x1, double y1, double x2, double y2) const;
  // The meeting point of the two infinite lines: true with (xi, yi) written, false
  // with them untouched when the lines are parallel or both vertical.
  bool GetIntersectionPoint(double x1, double y1, double x2, double y2, double x3, double y3,
                            double x4, double y4, double& xi, double& yi) const;
  // Entry idx of the gradient table for 0 <= idx <= 256, else 0. A new object's table
  // is all black.
  int32_t GetGradateColor(int16_t idx) const;
  // Entry i becomes GradateColor(BackColor, ForeColor, i).
  void CreateGradateColors(int32_t BackColor, int32_t ForeColor);
  // 255 minus each of the three low bytes of Rg.
  int32_t ColorInvert(int32_t Rg) const;
  // The point on the ray from (x1, y1) through (x2, y2) at distance L + Delta from
  // (x1, y1), L the segment's length; (x2, y2) itself for coincident points or Delta 0.
  void ExtendLine(double x1, double y1, double x2, double y2, double Delta, double& xRet,
                  double& yRet) const;
  // Foot of the perpendicular from (xp, yp) onto the line (x1, y1)-(x2, y2).
  void PerpendicularPoint(double x1, double y1, double x2, double y2, double xp, double yp,
                          double& xRet, double& yRet) const;
  // The point at distance Width from (x3, y3) perpendicular to the line
  // (x1, y1)-(x2, y2), on the side PerpendicularOffsetPoint (plane_geometry.h) gives.
  void PerpendCalc(double x1, double y1, double x2, double y2, double x3, double y3,
                   double Width, double& xRet, double& yRet) const;
  // (x, y) turned about (xBase, yBase) by Angle degrees counterclockwise; Angle 0
  // returns (x, y).
  void RotatePoint(double xBase, double yBase, double x, double y, float Angle, double& xRet,
                   double& yRet) const;

  // The late-bound member table.
  static std::vector<base::DispatchMember<cMath>> Members();

 private:
  std::array<int32_t, 257> gradient_table_{};
};

}  // namespace mdv::drawing
