/*
 * Computes the vector, matrix, quaternion and plane arithmetic of a left-handed, row-vector 3D
 * scene in free functions that keep no state between calls. The small vector functions are the
 * base: Normalize, Cross and Dot feed the axis rotations, the view matrix and the planes.
 * D3DXMatrixMultiply chains transforms with its left operand acting first, so an object point
 * passes through world, view and projection in that order, and D3DXVec3TransformCoord ends the
 * path with the divide by w. D3DXVec3Unproject walks the same path backwards through
 * D3DXMatrixInverse.
 */
#include "scene3d/math3d.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace mdv::scene3d {

D3DVECTOR D3DXVec3Add(const D3DVECTOR& a, const D3DVECTOR& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
D3DVECTOR D3DXVec3Subtract(const D3DVECTOR& a, const D3DVECTOR& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
D3DVECTOR D3DXVec3Scale(const D3DVECTOR& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
float D3DXVec3Dot(const D3DVECTOR& a, const D3DVECTOR& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Swapping the operands flips the sign, so callers depend on the order: x cross y gives z, (1,0,0)
// and (0,1,0) giving (0,0,1).
D3DVECTOR D3DXVec3Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float D3DXVec3Length(const D3DVECTOR& v) { return std::sqrt(D3DXVec3Dot(v, v)); }
D3DVECTOR D3DXVec3Normalize(const D3DVECTOR& v) {
  const float len = D3DXVec3Length(v);
  // The negated test also returns here for a NaN length; with len <= 0 a vector holding one NaN
  // would go on to the division and lose its finite components too.
  if (!(len > 0)) return v;
#if defined(__SSE2__)
  // One division for the three: each lane rounds as the scalar one does.
  float q[4];
  // The fourth lane is a filler 0, and q[3] is never read. The unaligned store is needed because q
  // has only the alignment of float.
  _mm_storeu_ps(q, _mm_div_ps(_mm_setr_ps(v.x, v.y, v.z, 0), _mm_set1_ps(len)));
  return {q[0], q[1], q[2]};
#else
  return {v.x / len, v.y / len, v.z / len};
#endif
}
// s is not clamped, so values outside 0..1 extrapolate: from 2 to 4 with s = 1.5 gives 5.
D3DVECTOR D3DXVec3Lerp(const D3DVECTOR& a, const D3DVECTOR& b, float s) {
  return {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)};
}
// A comparison with NaN is false and so picks b: a NaN in a is dropped, but one in b is returned.
// D3DXVec3Maximize behaves alike, so filter out NaNs before accumulating bounds.
D3DVECTOR D3DXVec3Minimize(const D3DVECTOR& a, const D3DVECTOR& b) {
  return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
D3DVECTOR D3DXVec3Maximize(const D3DVECTOR& a, const D3DVECTOR& b) {
  return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}

D3DXVECTOR4 D3DXVec3Transform(const D3DVECTOR& v, const D3DMATRIX& m) {
  const auto& a = m.m;
  return {v.x * a[0][0] + v.y * a[1][0] + v.z * a[2][0] + a[3][0],
          v.x * a[0][1] + v.y * a[1][1] + v.z * a[2][1] + a[3][1],
          v.x * a[0][2] + v.y * a[1][2] + v.z * a[2][2] + a[3][2],
          v.x * a[0][3] + v.y * a[1][3] + v.z * a[2][3] + a[3][3]};
}
D3DVECTOR D3DXVec3TransformCoord(const D3DVECTOR& v, const D3DMATRIX& m) {
  const D3DXVECTOR4 r = D3DXVec3Transform(v, m);
  return {r.x / r.w, r.y / r.w, r.z / r.w};
}
// The result is not normalised again, so a matrix that scales also changes the length of the
// direction.
D3DVECTOR D3DXVec3TransformNormal(const D3DVECTOR& v, const D3DMATRIX& m) {
  const auto& a = m.m;
  return {v.x * a[0][0] + v.y * a[1][0] + v.z * a[2][0],
          v.x * a[0][1] + v.y * a[1][1] + v.z * a[2][1],
          v.x * a[0][2] + v.y * a[1][2] + v.z * a[2][2]};
}

D3DVECTOR D3DXVec3Project(const D3DVECTOR& v, const D3DVIEWPORT8& vp, const D3DMATRIX& proj,
                          const D3DMATRIX& view, const D3DMATRIX& world) {
  const D3DMATRIX m = D3DXMatrixMultiply(D3DXMatrixMultiply(world, view), proj);
  const D3DVECTOR c = D3DXVec3TransformCoord(v, m);
  const float w = static_cast<float>(vp.Width), h = static_cast<float>(vp.Height);
  // In a viewport with X = 0 and Width = 640, c.x = 0.5 lands at 1.5 * 640 / 2 = 480. The y term
  // is subtracted because clip space points up while viewport rows grow downwards: c.y = 1 is the
  // top edge.
  return {static_cast<float>(vp.X) + (1 + c.x) * w / 2,
          static_cast<float>(vp.Y) + (1 - c.y) * h / 2, vp.MinZ + c.z * (vp.MaxZ - vp.MinZ)};
}

D3DVECTOR D3DXVec3Unproject(const D3DVECTOR& v, const D3DVIEWPORT8& vp, const D3DMATRIX& proj,
                            const D3DMATRIX& view, const D3DMATRIX& world) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  D3DMATRIX inv;
  // The size test comes first, both to avoid the divisions by w and h below and to skip the
  // inversion. Failure is visible only as NaN, so callers have to test the result.
  if (vp.Width == 0 || vp.Height == 0 ||
      !D3DXMatrixInverse(inv, nullptr,
                         D3DXMatrixMultiply(D3DXMatrixMultiply(world, view), proj))) {
    return {kNaN, kNaN, kNaN};
  }
  // Each step is the exact algebraic inverse of the matching step of D3DXVec3Project.
  const float w = static_cast<float>(vp.Width), h = static_cast<float>(vp.Height);
  const float dz = vp.MaxZ - vp.MinZ;
  // Undoing the example in D3DXVec3Project, 480 * 2 / 640 - 1 gives back 0.5. When MinZ equals
  // MaxZ the depth range has no inverse, and depth 0, the near end, is used instead.
  const D3DVECTOR c{(v.x - static_cast<float>(vp.X)) * 2 / w - 1,
                    1 - (v.y - static_cast<float>(vp.Y)) * 2 / h,
                    dz != 0 ? (v.z - vp.MinZ) / dz : 0.0f};
  return D3DXVec3TransformCoord(c, inv);
}

D3DMATRIX D3DXMatrixIdentity() {
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
  return r;
}
// The comparison is exact, with no tolerance: a matrix that is off by one rounding step, or holds
// a NaN, is not identity. Negative zero still counts as zero.
bool D3DXMatrixIsIdentity(const D3DMATRIX& m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (m.m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
  return true;
}
D3DMATRIX D3DXMatrixMultiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
  return r;
}
D3DMATRIX D3DXMatrixTranspose(const D3DMATRIX& m) {
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
  return r;
}

// The input is copied to a before anything is written, so out may be the same object as m.
bool D3DXMatrixInverse(D3DMATRIX& out, float* determinant, const D3DMATRIX& m) {
  double a[16];
  for (int i = 0; i < 16; ++i) a[i] = m.m[i / 4][i % 4];
  double inv[16];
  // inv holds the transposed cofactors, not yet divided by the determinant; index 4 * row + column
  // matches a. A wrong sign or index in one term spoils a single element, so check any edit by
  // multiplying the result with its source.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
           a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
           a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
           a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
            a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
           a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
           a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
           a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
            a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
           a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
           a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
            a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
            a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
           a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
           a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
            a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
            a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Expands along the first row of a, reusing the first column of inv, which already holds the
  // matching cofactors.
  const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // Stored before the singularity test, so the caller gets the value even when the result is
  // false. The test uses the double: a uniform scale of 1e-16 has determinant 1e-48, which becomes
  // 0 as a float, yet the inverse is still produced.
  if (determinant) *determinant = static_cast<float>(det);
  if (det == 0 || !std::isfinite(det)) return false;
  for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = static_cast<float>(inv[i] / det);
  return true;
}

D3DMATRIX D3DXMatrixTranslation(float x, float y, float z) {
  D3DMATRIX r = D3DXMatrixIdentity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}
// Starts from the all-zero matrix, so the last diagonal element must be set by hand; left at 0 it
// would give w = 0 and spoil the divide in D3DXVec3TransformCoord.
D3DMATRIX D3DXMatrixScaling(float x, float y, float z) {
  D3DMATRIX r;
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  r.m[3][3] = 1;
  return r;
}
// The sign of s sets the turning sense for row vectors: at a quarter turn row 1 becomes (0, 0, 1),
// so +y goes to +z. Likewise RotationY takes +z to +x and RotationZ takes +x to +y.
D3DMATRIX D3DXMatrixRotationX(float angle) {
  D3DMATRIX r = D3DXMatrixIdentity();
  const float c = std::cos(angle), s = std::sin(angle);
  r.m[1][1] = c;
  r.m[1][2] = s;
  r.m[2][1] = -s;
  r.m[2][2] = c;
  return r;
}
D3DMATRIX D3DXMatrixRotationY(float angle) {
  D3DMATRIX r = D3DXMatrixIdentity();
  const float c = std::cos(angle), s = std::sin(angle);
  r.m[0][0] = c;
  r.m[0][2] = -s;
  r.m[2][0] = s;
  r.m[2][2] = c;
  return r;
}
D3DMATRIX D3DXMatrixRotationZ(float angle) {
  D3DMATRIX r = D3DXMatrixIdentity();
  const float c = std::cos(angle), s = std::sin(angle);
  r.m[0][0] = c;
  r.m[0][1] = s;
  r.m[1][0] = -s;
  r.m[1][1] = c;
  return r;
}
// Rodrigues' formula laid out for row vectors. The axis must not be zero: Normalize would return
// it as it is, and only cos(angle) would remain on the upper diagonal.
D3DMATRIX D3DXMatrixRotationAxis(const D3DVECTOR& axis, float angle) {
  const D3DVECTOR v = D3DXVec3Normalize(axis);
  const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  D3DMATRIX r = D3DXMatrixIdentity();
  r.m[0][0] = t * v.x * v.x + c;
  r.m[0][1] = t * v.x * v.y + s * v.z;
  r.m[0][2] = t * v.x * v.z - s * v.y;
  r.m[1][0] = t * v.x * v.y - s * v.z;
  r.m[1][1] = t * v.y * v.y + c;
  r.m[1][2] = t * v.y * v.z + s * v.x;
  r.m[2][0] = t * v.x * v.z + s * v.y;
  r.m[2][1] = t * v.y * v.z - s * v.x;
  r.m[2][2] = t * v.z * v.z + c;
  return r;
}
D3DMATRIX D3DXMatrixRotationYawPitchRoll(float yaw, float pitch, float roll) {
  return D3DXMatrixMultiply(D3DXMatrixMultiply(D3DXMatrixRotationZ(roll), D3DXMatrixRotationX(pitch)),
                            D3DXMatrixRotationY(yaw));
}
// Expects a unit quaternion, since the terms 1 - 2(...) are a rotation only when the squares add
// up to 1; q is not normalised here.
D3DMATRIX D3DXMatrixRotationQuaternion(const D3DQUATERNION& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  D3DMATRIX r = D3DXMatrixIdentity();
  r.m[0][0] = 1 - 2 * (y * y + z * z);
  r.m[0][1] = 2 * (x * y + z * w);
  r.m[0][2] = 2 * (x * z - y * w);
  r.m[1][0] = 2 * (x * y - z * w);
  r.m[1][1] = 1 - 2 * (x * x + z * z);
  r.m[1][2] = 2 * (y * z + x * w);
  r.m[2][0] = 2 * (x * z + y * w);
  r.m[2][1] = 2 * (y * z - x * w);
  r.m[2][2] = 1 - 2 * (x * x + y * y);
  return r;
}
// Builds the inverse of the camera's placement: the camera axes stand in the columns, which
// transposes the rotation, and the last row moves eye to the origin. The viewing direction must
// not be zero or parallel to up, or the cross product and with it x and y vanish.
D3DMATRIX D3DXMatrixLookAtLH(const D3DVECTOR& eye, const D3DVECTOR& at, const D3DVECTOR& up) {
  const D3DVECTOR z = D3DXVec3Normalize(D3DXVec3Subtract(at, eye));
  const D3DVECTOR x = D3DXVec3Normalize(D3DXVec3Cross(up, z));
  // Needs no normalising, because z and x are already perpendicular unit vectors.
  const D3DVECTOR y = D3DXVec3Cross(z, x);
  D3DMATRIX r;
  r.m[0][0] = x.x; r.m[0][1] = y.x; r.m[0][2] = z.x;
  r.m[1][0] = x.y; r.m[1][1] = y.y; r.m[1][2] = z.y;
  r.m[2][0] = x.z; r.m[2][1] = y.z; r.m[2][2] = z.z;
  r.m[3][0] = -D3DXVec3Dot(x, eye);
  r.m[3][1] = -D3DXVec3Dot(y, eye);
  r.m[3][2] = -D3DXVec3Dot(z, eye);
  r.m[3][3] = 1;
  return r;
}
// With zn = 1 and zf = 101, m[2][2] is 1.01 and m[3][2] is -1.01. Depth 1 gives 0, and depth 101
// gives 101, which divided by w = 101 is 1. zn and zf must differ, and aspect must not be 0.
D3DMATRIX D3DXMatrixPerspectiveFovLH(float fov_y, float aspect, float zn, float zf) {
  const float ys = 1 / std::tan(fov_y / 2);
  D3DMATRIX r;
  r.m[0][0] = ys / aspect;
  r.m[1][1] = ys;
  r.m[2][2] = zf / (zf - zn);
  // Copies view-space z into w, which makes the later divide shrink distant points; m[3][3] stays
  // 0 for the same reason.
  r.m[2][3] = 1;
  r.m[3][2] = -zn * zf / (zf - zn);
  return r;
}

D3DQUATERNION D3DXQuaternionIdentity() { return {0, 0, 0, 1}; }
D3DQUATERNION D3DXQuaternionRotationAxis(const D3DVECTOR& axis, float angle) {
  const D3DVECTOR v = D3DXVec3Normalize(axis);
  const float s = std::sin(angle / 2);
  return {v.x * s, v.y * s, v.z * s, std::cos(angle / 2)};
}
D3DQUATERNION D3DXQuaternionMultiply(const D3DQUATERNION& a, const D3DQUATERNION& b) {
  // b a in Hamilton's product: with row vectors the left factor acts first.
  return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y,
          b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
          b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w,
          b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}
float D3DXQuaternionDot(const D3DQUATERNION& a, const D3DQUATERNION& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
D3DQUATERNION D3DXQuaternionNormalize(const D3DQUATERNION& q) {
  const float len = std::sqrt(D3DXQuaternionDot(q, q));
  if (!(len > 0)) return q;
  return {q.x / len, q.y / len, q.z / len, q.w / len};
}
D3DQUATERNION D3DXQuaternionSlerp(const D3DQUATERNION& a, const D3DQUATERNION& b, float t) {
  float cosom = D3DXQuaternionDot(a, b);
  float sign = 1;
  if (cosom < 0) {  // the shorter arc: -b is the same rotation as b
    cosom = -cosom;
    sign = -1;
  }
  float k0 = 1 - t, k1 = t;
  // Below the threshold the weights are sines of the partial angles: for cosom = 0 and t = 0.5
  // both are about 0.707. Near 1 sinom approaches 0, and rounding could push cosom past 1, where
  // acos gives NaN, so the linear weights stand.
  if (cosom < 0.9999f) {
    const float omega = std::acos(cosom);
    const float sinom = std::sin(omega);
    k0 = std::sin((1 - t) * omega) / sinom;
    k1 = std::sin(t * omega) / sinom;
  }
  // The sign goes on b's weight alone, so t = 0 still yields a itself rather than its negative.
  k1 *= sign;
  return {k0 * a.x + k1 * b.x, k0 * a.y + k1 * b.y, k0 * a.z + k1 * b.z, k0 * a.w + k1 * b.w};
}
// Each branch recovers the largest usable component from the diagonal as s / 4 and divides the
// others by s. For a pure rotation this keeps s at about 2 or more, so no division is by a tiny
// number. The identity has trace 3, s = 4 and w = 1; a half turn about x has diagonal (1, -1, -1),
// so the second branch gives s = 4 and x = 1.
D3DQUATERNION D3DXQuaternionRotationMatrix(const D3DMATRIX& mat) {
  const auto& m = mat.m;
  const float trace = m[0][0] + m[1][1] + m[2][2];
  D3DQUATERNION q;
  if (trace > 0) {
    const float s = std::sqrt(trace + 1) * 2;
    q = {(m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, s / 4};
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    const float s = std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]) * 2;
    q = {s / 4, (m[0][1] + m[1][0]) / s, (m[2][0] + m[0][2]) / s, (m[1][2] - m[2][1]) / s};
  } else if (m[1][1] > m[2][2]) {
    const float s = std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]) * 2;
    q = {(m[0][1] + m[1][0]) / s, s / 4, (m[1][2] + m[2][1]) / s, (m[2][0] - m[0][2]) / s};
  } else {
    const float s = std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]) * 2;
    q = {(m[2][0] + m[0][2]) / s, (m[1][2] + m[2][1]) / s, s / 4, (m[0][1] - m[1][0]) / s};
  }
  return q;
}

float D3DXPlaneDotCoord(const D3DPLANE& p, const D3DVECTOR& v) {
  return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}
float D3DXPlaneDotNormal(const D3DPLANE& p, const D3DVECTOR& v) {
  return p.a * v.x + p.b * v.y + p.c * v.z;
}
// n is taken as given, so D3DXPlaneDotCoord yields a true distance only for a unit normal. The
// point (0,2,0) with normal (0,1,0) gives d = -2, and (0,5,0) then measures 3.
D3DPLANE D3DXPlaneFromPointNormal(const D3DVECTOR& point, const D3DVECTOR& n) {
  return {n.x, n.y, n.z, -D3DXVec3Dot(point, n)};
}
D3DPLANE D3DXPlaneFromPoints(const D3DVECTOR& a, const D3DVECTOR& b, const D3DVECTOR& c) {
  // Swapping b and c turns the plane round. Points on one line have a zero cross product, which
  // Normalize passes on, so the plane then has a zero normal.
  const D3DVECTOR n =
      D3DXVec3Normalize(D3DXVec3Cross(D3DXVec3Subtract(b, a), D3DXVec3Subtract(c, a)));
  return D3DXPlaneFromPointNormal(a, n);
}

}  // namespace mdv::scene3d
