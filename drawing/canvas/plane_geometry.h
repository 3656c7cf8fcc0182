#pragma once
// Plane geometry of the drawing library: minimum and maximum, distances, directions
// and angles, rotation, perpendiculars, arcs, intersections and point in polygon.
// No state. A function changes an argument only where it says so.
//
// Angles (Y up, as in world coordinates):
//   ClockwiseDirection  degrees, double, clockwise from +X, 0 to below 360
//   DirectionAngle      degrees, float, counterclockwise from +X, 0 to below 360
//   RayAngleCCW         degrees, float, counterclockwise from ray AB to ray AC
//   Atan2Sng            radians, float, counterclockwise from +X, above -pi up to pi
//   RotateXY            degrees, float, positive turns counterclockwise
// Float results are rounded to float on return and later steps see the rounded
// value. Arithmetic faults that a function does not guard (overflow, an invalid
// operation) throw base::Error 6, a division by zero Error 11.

#include <cstdint>
#include <span>

#include "drawing/canvas/geometry_types.h"

namespace mdv::drawing {

// --- Minimum and maximum: the first argument when strictly greater (smaller), else
// the second, ties included.
inline double MaxDbl(double a, double b) { return a > b ? a : b; }
inline double MinDbl(double a, double b) { return a < b ? a : b; }
inline float MaxSng(float a, float b) { return a > b ? a : b; }
inline float MinSng(float a, float b) { return a < b ? a : b; }
inline int32_t MaxLng(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t MinLng(int32_t a, int32_t b) { return a < b ? a : b; }

// --- Small functions.
void SwapDbl(double& a, double& b);
double PlaneDist(double x1, double y1, double x2, double y2);
double PointDist3D(double x1, double y1, double z1, double x2, double y2, double z2);
// angle x 3.14159265358979 / 180.
float DegToRadSng(double angle);
// g / 1.11111111111111; 0 for 0.
float GradiansToDegrees(float g);
// Per axis the larger value minus half the absolute difference (P2's value when
// equal); Z and W 0.
Point4D SegmentMidpoint(const Point4D& P1, const Point4D& P2);

// --- Directions and angles.
// Direction of point 1 to point 2 clockwise from +X: east 0, south 90, west 180,
// north 270; 0 for equal points.
double ClockwiseDirection(double x1, double y1, double x2, double y2);
// Counterclockwise direction of B seen from A, found from the triangle A, B, H with
// H = (B.X, A.Y) (what every caller passes): right 0, above 90, left 180, below 270.
float DirectionAngle(const Point4D& A, const Point4D& B, const Point4D& H);
// Counterclockwise angle at A from ray AB to ray AC, 0 to below 360. When A.Y equals
// B.Y, B.Y is first raised by 0.01 in the caller's record. C on ray AB and a straight
// angle (A between B and C) both give 0.
float RayAngleCCW(const Point4D& A, Point4D& B, const Point4D& C);
// Four-quadrant arc tangent of y / x in radians; 0 for (0, 0).
float Atan2Sng(double y, double x);

// --- Rotation and perpendiculars.
// P turned about the origin by `angle` degrees, Z and W 0; an angle of exactly 0
// returns P unchanged (Z and W kept).
Point4D RotateXY(const Point4D& P, float angle);
// The point at distance d from P3, perpendicular to the line P1-P2; Z and W 0.
// Vertical line: (P3.X + d, P3.Y). Horizontal line: (P3.X, P3.Y + d). Otherwise the
// point lies d to the right of the direction P1 to P2, so for a line running to the
// right the general and the horizontal case put it on opposite sides.
Point4D PerpendicularOffsetPoint(const Point4D& P1, const Point4D& P2, const Point4D& P3,
                                 double d);
// Foot of the perpendicular from P3 onto the infinite line P1-P2; Z and W 0.
Point4D PerpendicularFoot(const Point4D& P1, const Point4D& P2, const Point4D& P3);
// 1 or -1 by the sides of PerpendicularOffsetPoint: 1 when P is at least as near to
// the point offset by +1 from P1 as to the one offset by -1 (a point on the line gives
// 1).
int16_t PointSideOfLine(const Point4D& P1, const Point4D& P2, const Point4D& P);
// Distance of P from the infinite line through (x1, y1) and (x2, y2).
double DistanceToLine(const Point4D& P, double x1, double y1, double x2, double y2);
// m = max(|x2 - x1|, |y2 - y1|) + 1; ux = (x2 - x1) / m; uy = (y2 - y1) / m.
void StepIncrements(double x1, double y1, double x2, double y2, double& ux, double& uy,
                    double& m);
// Lengthens the segment by d (only X and Y written): mode 1 moves P2 along the ray
// from P1 to distance L + d from P1, mode 2 moves P1 along the ray from P2 to distance
// L + d from P2. A segment of length 0, d = 0 and any other mode change nothing.
void StretchSegment(Point4D& P1, Point4D& P2, double d, int16_t mode);

// --- Arcs. Neither raises: a step whose arithmetic faults is skipped.
// The circle through P1, P2, P3: centre C (Z and W 0), radius R, and the
// counterclockwise directions sAn and eAn (degrees) of the arc's ends P1 and P3,
// exchanged when P2 lies to the left of the directed line P1 to P3, so that the
// counterclockwise arc from sAn to eAn passes through P2. Collinear points write
// nothing.
void ArcThroughThreePoints(const Point4D& P1, const Point4D& P2, const Point4D& P3, Point4D& C,
                           float& R, float& sAn, float& eAn);
// R = distance from C to P2; sweep = RayAngleCCW(C, P1, P2) (which may raise P1.Y by
// 0.01 in the caller's record first); startRev and endRev = 360 minus the
// DirectionAngle of P1 and of P2 seen from C.
void ArcFromCenter(const Point4D& C, Point4D& P1, const Point4D& P2, float& R, float& sweep,
                   float& startRev, float& endRev);

// --- Intersections and containment.
// The infinite lines through 1-2 and 3-4: false with (xi, yi) written when they meet
// in one point; true with nothing written when they are parallel or both vertical.
bool LineIntersection(double x1, double y1, double x2, double y2, double x3, double y3,
                      double x4, double y4, double& xi, double& yi);
// The same on floats; slopes and intercepts are doubles, xi and yi rounded to float.
bool LineIntersectionSng(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, float& xi, float& yi);
bool LineIntersectionPts(const PointXYF& P1, const PointXYF& P2, const PointXYF& P3,
                         const PointXYF& P4, PointXYF& Pi);
// True when the closed segments 1-2 and 3-4 touch or cross, each tested against the
// other's line. Two vertical or two horizontal segments never count, even when they
// overlap; collinear sloped segments always do.
bool SegmentsCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                   double y4);
// The same with every product rounded to float.
bool SegmentsCrossSng(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                      float y4);
bool SegmentsCrossPts(const PointXYF& P1, const PointXYF& P2, const PointXYF& P3,
                      const PointXYF& P4);
// Where (px, py) lies against the ring pts[0..n] (slot n is overwritten with a copy
// of slot 0): 0 undetermined (also for n < 2), 1 outside, 2 on a vertex, 3 on an edge
// (where the turn seen from the point is exactly pi in float), 4 inside. Error 9 when
// pts has fewer than n + 1 slots.
int16_t PointInPolygonCode(std::span<Point4D> pts, int32_t n, double px, double py);

}  // namespace mdv::drawing
