#pragma once
// The program's own point and box records and the plan and space geometry on them.

#include <cstdint>
#include <vector>

#include "base/variant.h"

namespace mdv::program {

struct Point3D {
  double X = 0;
  double Y = 0;
  double Z = 0;
  base::Variant Tag;  // empty unless a caller fills it
};

struct Box3D {
  Point3D Min;
  Point3D Max;
};

// a when a > b, else b (equal values give b).
double MaxOf(double a, double b);
// a when a < b, else b.
double MinOf(double a, double b);
double Dist2D(double x1, double y1, double x2, double y2);
double Dist3D(double x1, double y1, double z1, double x2, double y2, double z2);
// True when X, Y and Z each differ by less than 0.0001.
bool SamePoint3D(const Point3D& A, const Point3D& B);
// The plan midpoint; Z 0, Tag empty.
Point3D MidPoint2D(const Point3D& P, const Point3D& Q);
// The distance of P from the infinite line through (x1, y1) and (x2, y2); a line whose
// ends coincide counts as vertical.
double PointLineDistance(const Point3D& P, double x1, double y1, double x2, double y2);
// The direction of P->Q in degrees (0 right, 90 up), from the angle at P of the plan
// triangle P, Q, R and the quadrant of Q seen from P; 0 for a triangle that breaks the
// triangle inequality, the bare angle when Q = P.
float CornerAngle(const Point3D& P, const Point3D& Q, const Point3D& R);
// Min at 1e30 and Max at -1e30 on every axis: the first point added becomes both.
Box3D EmptyBox3D();
void ExtendBox3D(Box3D& box, const Point3D& P);
// B against A in plan: 0 apart, 1 strictly inside, 2 overlapping (touching included).
std::int16_t BoxesOverlap(const Box3D& A, const Box3D& B);

// The points picked with the mouse, for the whole run. Element i of the
// 1-based list is PickedPoints()[i - 1].
std::vector<Point3D>& PickedPoints();
// Appends (x, y, z) with an empty Tag.
void AddPoint3D(double x, double y, double z);
void ClearPoints3D();

}  // namespace mdv::program
