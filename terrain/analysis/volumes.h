#pragma once
// Small vector and area helpers of the volume measures (plain functions on doubles).

namespace mdv::terrain {

// The mean point of the three points.
void TriangleCentroid(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                      double y3, double z3, double& cx, double& cy, double& cz);
// sqrt(x^2 + y^2 + z^2).
double VectorLength(double x, double y, double z);
// a x b.
void CrossProduct(double a1, double a2, double a3, double b1, double b2, double b3, double& c1,
                  double& c2, double& c3);
// Half the length of (P2 - P1) x (P3 - P1): the area in space.
void TriangleArea3D(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                    double y3, double z3, double& area);
// |(y3 - y1) x2 + (y2 - y3) x1 + (y1 - y2) x3| / 2: the area in plan.
double PlanTriangleArea(double x1, double y1, double x2, double y2, double x3, double y3);
// Plan area x (mean of z - mean of w): the signed prism volume between a triangle with
// elevations z and one with elevations w over the same plan corners.
double VolumeBetweenTriangles(double x1, double y1, double z1, double w1, double x2, double y2,
                              double z2, double w2, double x3, double y3, double z3, double w3);

}  // namespace mdv::terrain
