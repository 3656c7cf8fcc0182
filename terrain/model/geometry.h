#pragma once
// The terrain library's shared plan geometry and small utilities: free functions
// without state. They fix the library's conventions:
//  - geometric equality uses the tolerance 0.001 map units, compared strictly
//    (PointsEqual2D is the one exception: a difference of 0.001 still counts as equal);
//  - pi is the Double 3.14159265358979 (kPi), not the full-precision value;
//  - three angle conventions: the triangle-angle routines (ThreePointAngle,
//    VertexAngle) give degrees counterclockwise from east, SegmentAngle degrees
//    clockwise from east, ArcTan2 radians;
//  - empty bounds hold 1e30 in every minimum and -1e30 in every maximum.
// Angles computed by the half-angle formula are returned as float (the stored
// Single). Whole-number conversions round half to even.
//
// Arrays are 1-based as everywhere in the library: a span handed to PointInPolygon
// or PlanarTextureCoords holds an unused slot 0 followed by elements 1..n, so
// `span[i]` is element i. A span shorter than n + 1 throws Error 9.

#include <cstdint>
#include <span>
#include <string>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

// pi as the library stores it.
inline constexpr double kPi = 3.14159265358979;
// Equality tolerance of plan geometry, in map units.
inline constexpr double kGeomTolerance = 0.001;

// --- Point and number comparisons, distances and bounds -----------------------

// X and Y (and Z when Use3D) each differ by strictly less than 0.001.
bool PointsEqual(const TerrainPoint& P1, const TerrainPoint& P2, bool Use3D);
// X, Y and Z each differ by strictly less than 0.001.
bool PointsEqual3D(const TerrainPoint& P1, const TerrainPoint& P2);
// X and Y each differ by 0.001 or less (inclusive, unlike the two above).
bool PointsEqual2D(const TerrainPoint& P1, const TerrainPoint& P2);
// P1 matches P3 or P2 matches P4 (plan, strictly less than 0.001 per axis).
bool SegmentEndsMatch(const TerrainPoint& P1, const TerrainPoint& P2, const TerrainPoint& P3,
                      const TerrainPoint& P4);

// a / b; 0 when b is exactly 0.
double SafeDivide(double a, double b);
// b when a >= b, else a.
double MinDouble(double a, double b);
// b when a <= b, else a.
double MaxDouble(double a, double b);

double Distance2D(double x1, double y1, double x2, double y2);
double Distance3D(double x1, double y1, double z1, double x2, double y2, double z2);
double PointDistance2D(const TerrainPoint& P1, const TerrainPoint& P2);
double PointDistance3D(const TerrainPoint& P1, const TerrainPoint& P2);
// Plan distance of (px, py) from the infinite line through (x1, y1) and (x2, y2).
// A vertical line (x1 = x2 exactly) gives abs(x1 - px), a horizontal one abs(y1 - py).
double PointToLineDistance(double px, double py, double x1, double y1, double x2, double y2);
// Where the plan segment (x1, y1)-(x2, y2) comes nearest to (px, py), worked out from
// the first end (survey coordinates keep their digits): s along the segment clamped to
// [0, 1] (0 when the ends coincide), and (dx, dy) from that point to (px, py).
struct SegmentFoot {
  double s = 0, dx = 0, dy = 0;
  double Distance2() const { return dx * dx + dy * dy; }
};
SegmentFoot NearestOnSegment(double px, double py, double x1, double y1, double x2, double y2);
// Plan distance of (px, py) from the segment (x1, y1)-(x2, y2).
double PointToSegmentDistance(double px, double py, double x1, double y1, double x2, double y2);
// Signed plan distance of (px, py) from the infinite line through (x1, y1) and (x2, y2),
// positive on the left of the first end looking at the second, worked out from the
// first end; NaN when the ends coincide.
double SignedLineDistance(double px, double py, double x1, double y1, double x2, double y2);
// (x, y) lies in the plan bounding box of the three points, edges included.
bool InTriangleBox(double x, double y, const TerrainPoint& P1, const TerrainPoint& P2,
                   const TerrainPoint& P3);

// Empties E: minimums 1e30, maximums -1e30, both T 0.
void ResetBounds(Extents& E);
// Grows E by P, testing X, Y and Z independently; T is never touched.
inline void ExtendBounds(Extents& E, const TerrainPoint& P) {
  if (P.X < E.Min.X) E.Min.X = P.X;
  if (P.Y < E.Min.Y) E.Min.Y = P.Y;
  if (P.Z < E.Min.Z) E.Min.Z = P.Z;
  if (P.X > E.Max.X) E.Max.X = P.X;
  if (P.Y > E.Max.Y) E.Max.Y = P.Y;
  if (P.Z > E.Max.Z) E.Max.Z = P.Z;
}

// --- Angles and vectors ---------------------------------------------------------

// a * pi / 180.
double DegreesToRadians(float a);
// g / 1.11111111111111; 0 for 0.
double GonToDegrees(float g);
// Polar angle of (x, y) in radians, y first. For x < 0 and y = 0 the answer is
// the single-precision pi widened (3.1415927410125732), elsewhere kPi is used.
double ArcTan2(double y, double x);
// Bearing from (x1, y1) to (x2, y2) in degrees clockwise from east: east 0,
// south 90, west 180, north 270. 0 for two equal points.
double SegmentAngle(double x1, double y1, double x2, double y2);
// Angle at P1 of the triangle P1 P2 P3 turned into the direction of P1 towards P2
// by quadrant rules (callers pass P3 = (P2.X, P1.Y) to get the direction of P1-P2
// in degrees counterclockwise from east). Only X and Y are read.
float ThreePointAngle(const TerrainPoint& P1, const TerrainPoint& P2, const TerrainPoint& P3);
// Counterclockwise angle at P1 from the ray to P2 to the ray to P3, in [0, 360).
// When P1.Y = P2.Y exactly, P2.Y is raised by 0.01 first, in the caller's point.
float VertexAngle(const TerrainPoint& P1, TerrainPoint& P2, const TerrainPoint& P3);
// Sign of the cross product of a and b after rounding a to whole numbers: -1 when
// it is below -250, 1 above 250, else the rounded product itself. Error 6 when a
// component of a does not fit a 32-bit whole number.
std::int32_t TurnDirection(double ax, double ay, double bx, double by);
// P turned counterclockwise about the origin by angle degrees; Z and T become 0.
// An angle of exactly 0 returns P unchanged (Z and T kept).
TerrainPoint RotatePoint2D(const TerrainPoint& P, float angle);
// Unit normal of the triangle (P2 - P1) x (P3 - P1); (0, 0, 0) when degenerate.
void TriangleUnitNormal(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                        double y3, double z3, double& nx, double& ny, double& nz);
// Steps of a raster walk from (x1, y1) to (x2, y2): n = the larger of |dx| and
// |dy| plus 1, stepX = dx / n, stepY = dy / n.
void LineStepIncrements(double x1, double y1, double x2, double y2, double& stepX, double& stepY,
                        double& n);
// Plan midpoint (per axis max - (max - min) * 0.5); Z and T 0.
TerrainPoint SegmentMidPoint(const TerrainPoint& P1, const TerrainPoint& P2);
// Foot of the perpendicular from P onto the line A-B (plan); Z and T 0.
TerrainPoint ProjectPointOnLine(const TerrainPoint& A, const TerrainPoint& B,
                                const TerrainPoint& P);

// --- Segment, line and polygon predicates ---------------------------------------

// Position of (px, py) against the segment (x1, y1)-(x2, y2): 2 on the segment,
// 1 on its line beyond the first end, 3 beyond the second, 0 elsewhere.
std::int16_t PointOnSegment(double x1, double y1, double x2, double y2, double px, double py);
// The segments cross or touch (exact arithmetic, no tolerance). Two collinear
// segments always count as intersecting, overlapping or not.
bool SegmentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                       double y4);
// Intersection of the infinite lines through the two point pairs. Returns true
// (parallel or the same line) and leaves xi, yi untouched; false when written.
bool IntersectLines(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                    double y4, double& xi, double& yi);
// Position code of (x, y) against the polygon Poly[1..n] (Poly[0] unused), passed
// closed (vertex n repeats vertex 1): 0 fewer than 3 vertices, 2 on a vertex,
// 3 on an edge, 1 outside, 4 inside. On an edge: exactly on it, or seeing it under
// half a turn within 0.001 radians, whichever way the ring runs. Code is left as it
// was when undecided, so callers start it at 0.
void PointInPolygon(std::span<const PlanPoint> Poly, std::int32_t n, double x, double y,
                    std::int16_t& Code);

// --- Utilities --------------------------------------------------------------------

// True while the Esc key is held down; never waits.
bool EscPressed();
// Planar texture coordinates of Pts[1..n] relative to E into X (u) and Y (v) of
// Out[1..n]; Z and T of Out are not touched. Nothing happens when n < 3.
void PlanarTextureCoords(std::span<const TerrainPoint> Pts, std::int32_t n, const Extents& E,
                         std::span<TerrainPoint> Out);
// The private temporary folder, ending with '/'.
std::string TempPath();
// True when FileName names an existing, non-hidden regular file ("\" separators
// accepted). False for an empty name, folders, dot-files and on any error.
bool FileExistsOnDisk(const std::string& FileName);

}  // namespace mdv::terrain
