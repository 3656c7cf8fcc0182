#pragma once
// 3D vectors, 4 x 4 matrices, boxes and the angle tables of the software 3D viewer.
// Vectors are Point4D: the functions read X, Y, Z and give W = 0 in every vector
// result.

#include <array>
#include <cstdint>

#include "drawing/canvas/geometry_types.h"

namespace mdv::drawing {

// Element (r, c) is m[r][c]. Points are columns (X, Y, Z, W): output component r is
// the sum over c of m[r][c] times component c, so column 3 carries the translation.
struct Matrix4 {
  double m[4][4] = {};
};

// A box in model or transformed space.
struct Box3D6 {
  double MinX = 0, MinY = 0, MinZ = 0;
  double MaxX = 0, MaxY = 0, MaxZ = 0;
};

// A box in screen space, pixels.
struct Box2DF {
  float MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};

// The small products are inline: the viewer calls them per vertex and polygon.

// (a.X - b.X, a.Y - b.Y, a.Z - b.Z, 0).
inline Point4D Sub3(const Point4D& a, const Point4D& b) {
  return {a.X - b.X, a.Y - b.Y, a.Z - b.Z, 0};
}
// a x b, W 0.
inline Point4D Cross3(const Point4D& a, const Point4D& b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X, 0};
}
inline double Dot3(const Point4D& a, const Point4D& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
// -Dot3(a, b).
inline double NegDot3(const Point4D& a, const Point4D& b) { return -Dot3(a, b); }
// v / |v|, W 0; the zero vector for a zero vector.
Point4D Normalized3(const Point4D& v);
// Divides X, Y, Z by |v| when |v| > 0; otherwise (and always for W) leaves v alone.
void NormalizeInPlace(Point4D& v);
// Normalized3(Cross3(A - B, C - B)): (0,0,0), (1,0,0), (0,1,0) give (0, 0, -1).
Point4D NormalOfTriangle(const Point4D& A, const Point4D& B, const Point4D& C);
// (A - B) x (A - C) made unit by NormalizeInPlace: the opposite of NormalOfTriangle.
Point4D PlaneNormal(const Point4D& A, const Point4D& B, const Point4D& C);
// (A - B) x (C - B) has positive Z: (A.X - B.X)(C.Y - B.Y) - (A.Y - B.Y)(C.X - B.X) > 0.
bool FacesForward2D(const PointXYF& A, const PointXYF& B, const PointXYF& C);
// Rows 0..2 of M applied to (P.X, P.Y, P.Z, w); W' = 0. P.W is not read: callers pass
// w = 1 for points and w = 0 for directions.
inline Point4D TransformPoint4(const Point4D& P, const Matrix4& M, int16_t w) {
  const double in[4] = {P.X, P.Y, P.Z, static_cast<double>(w)};
  double out[3];
  for (int r = 0; r < 3; ++r) {
    out[r] = M.m[r][0] * in[0] + M.m[r][1] * in[1] + M.m[r][2] * in[2] + M.m[r][3] * in[3];
  }
  return {out[0], out[1], out[2], 0};
}
// out = A x B: transforming by out is transforming by B, then by A. `out` may be A or B.
void MatMul4(Matrix4& out, const Matrix4& A, const Matrix4& B);
void CopyMat4(Matrix4& dst, const Matrix4& src);

// Minima 1e30, maxima -1e30: the first point grown in sets both bounds of every axis.
Box3D6 NoExtents3D();
// Per axis a coordinate strictly below the minimum (above the maximum) replaces it.
void GrowBox3D(Box3D6& box, const Point4D& p);
// (32000, 32000, -32000, -32000).
Box2DF EmptyBox2D();
void GrowBox2D(Box2DF& box, const PointXYF& p);

// Angles in hundredths of a radian wrap once with period 629: above 629 gives
// a - 629, below 0 gives 629 + a (630 -> 1, -1 -> 628, -700 -> -71).
int16_t WrapAngleIndex(int16_t a);

// Sine and cosine of k / 100 radians for k = 0..629, computed in double and stored as
// float; one pair for the whole process, filled on first use.
inline constexpr int kTrigTableSize = 630;
const std::array<float, kTrigTableSize>& SinTable();
const std::array<float, kTrigTableSize>& CosTable();
// Fills the tables (the viewer calls it on creation; the values never change).
void InitTrigTables();

}  // namespace mdv::drawing
