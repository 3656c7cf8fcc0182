/*
 * Does the vector, matrix and bounding-box arithmetic of the 3D viewer and holds its sine and
 * cosine tables. Normals come from the header's inline difference and cross product, then get
 * scaled to unit length. The tables are the only shared state, built once on first access;
 * everything else works on its arguments alone.
 */
#include "drawing/canvas/vector3d.h"

#include <cmath>
#include <cstdlib>

namespace mdv::drawing {

Point4D Normalized3(const Point4D& v) {
  const double L = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
  if (L == 0) return {};
  return {v.X / L, v.Y / L, v.Z / L, 0};
}

void NormalizeInPlace(Point4D& v) {
  const double L = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
  // Written as a negation so that a NaN length also leaves v untouched, where Normalized3 would
  // return NaN components.
  if (!(L > 0)) return;
  v.X /= L;
  v.Y /= L;
  v.Z /= L;
}

Point4D NormalOfTriangle(const Point4D& A, const Point4D& B, const Point4D& C) {
  return Normalized3(Cross3(Sub3(A, B), Sub3(C, B)));
}

// Corners (0,0,0), (1,0,0), (0,1,0) give (0, 0, 1). Corners on one line give a zero vector, which
// the normalising step leaves as it is.
Point4D PlaneNormal(const Point4D& A, const Point4D& B, const Point4D& C) {
  Point4D n = Cross3(Sub3(A, B), Sub3(A, C));
  NormalizeInPlace(n);
  return n;
}

bool FacesForward2D(const PointXYF& A, const PointXYF& B, const PointXYF& C) {
  // Widened before subtracting, so the differences are not rounded to float.
  const double ax = static_cast<double>(A.X) - B.X;
  const double ay = static_cast<double>(A.Y) - B.Y;
  const double cx = static_cast<double>(C.X) - B.X;
  const double cy = static_cast<double>(C.Y) - B.Y;
  return ax * cy - ay * cx > 0;
}

void MatMul4(Matrix4& out, const Matrix4& A, const Matrix4& B) {
  // Built apart so that out may be one of the factors.
  Matrix4 product;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += A.m[r][k] * B.m[k][c];
      product.m[r][c] = sum;
    }
  }
  out = product;
}

void CopyMat4(Matrix4& dst, const Matrix4& src) { dst = src; }

Box3D6 NoExtents3D() { return {1e30, 1e30, 1e30, -1e30, -1e30, -1e30}; }

void GrowBox3D(Box3D6& box, const Point4D& p) {
  // Separate tests rather than else-if: the first point put into an empty box has to replace both
  // bounds.
  if (p.X < box.MinX) box.MinX = p.X;
  if (p.X > box.MaxX) box.MaxX = p.X;
  if (p.Y < box.MinY) box.MinY = p.Y;
  if (p.Y > box.MaxY) box.MaxY = p.Y;
  if (p.Z < box.MinZ) box.MinZ = p.Z;
  if (p.Z > box.MaxZ) box.MaxZ = p.Z;
}

// Acts as empty only for coordinates within -32000..32000: a first x of 40000 would leave MinX at
// 32000.
Box2DF EmptyBox2D() { return {32000, 32000, -32000, -32000}; }

void GrowBox2D(Box2DF& box, const PointXYF& p) {
  if (p.X < box.MinX) box.MinX = p.X;
  if (p.X > box.MaxX) box.MaxX = p.X;
  if (p.Y < box.MinY) box.MinY = p.Y;
  if (p.Y > box.MaxY) box.MaxY = p.Y;
}

// One step is enough only for -629..1258; values further out stay outside 0..629.
int16_t WrapAngleIndex(int16_t a) {
  if (a > 629) return static_cast<int16_t>(a - 629);
  if (a < 0) return static_cast<int16_t>(629 + a);
  return a;
}

namespace {

struct TrigTables {
  std::array<float, kTrigTableSize> sin;
  std::array<float, kTrigTableSize> cos;
  TrigTables() {
    for (int k = 0; k < kTrigTableSize; ++k) {
      // Computed from k each time, so no rounding error builds up along the table.
      const double angle = k / 100.0;
      sin[static_cast<size_t>(k)] = static_cast<float>(std::sin(angle));
      cos[static_cast<size_t>(k)] = static_cast<float>(std::cos(angle));
    }
  }
};

const TrigTables& Tables() {
  // A function-local static is initialised exactly once, even with concurrent first calls.
  static const TrigTables tables;
  return tables;
}

}  // namespace

const std::array<float, kTrigTableSize>& SinTable() { return Tables().sin; }
const std::array<float, kTrigTableSize>& CosTable() { return Tables().cos; }
void InitTrigTables() { Tables(); }

}  // namespace mdv::drawing
