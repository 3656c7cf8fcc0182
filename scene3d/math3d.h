#pragma once
// Vectors, matrices, quaternions and planes of the scene engine.
//
// Row vectors: a point p becomes p x M, and in A x B the transform A acts first.
// Coordinates are left-handed (x right, y up, z into the screen). Everything is
// Single precision, as the engine stores it; a few steps that lose too much in float
// (the inverse) work in double and round once at the end.

#include <cstdint>

namespace mdv::scene3d {

struct D3DVECTOR {
  float x = 0, y = 0, z = 0;
};
struct D3DXVECTOR4 {
  float x = 0, y = 0, z = 0, w = 0;
};
// (x, y, z) is sin(angle / 2) times the unit axis, w is cos(angle / 2).
struct D3DQUATERNION {
  float x = 0, y = 0, z = 0, w = 1;
};
// a x + b y + c z + d = 0.
struct D3DPLANE {
  float a = 0, b = 0, c = 0, d = 0;
};
struct D3DCOLORVALUE {
  float r = 0, g = 0, b = 0, a = 0;
};
// m[row][column]; row 3 holds the translation.
struct D3DMATRIX {
  float m[4][4] = {};
};
struct D3DVIEWPORT8 {
  std::uint32_t X = 0, Y = 0, Width = 0, Height = 0;
  float MinZ = 0, MaxZ = 1;
};

// ---- vectors --------------------------------------------------------------------------
D3DVECTOR D3DXVec3Add(const D3DVECTOR& a, const D3DVECTOR& b);
D3DVECTOR D3DXVec3Subtract(const D3DVECTOR& a, const D3DVECTOR& b);
D3DVECTOR D3DXVec3Scale(const D3DVECTOR& v, float s);
float D3DXVec3Dot(const D3DVECTOR& a, const D3DVECTOR& b);
D3DVECTOR D3DXVec3Cross(const D3DVECTOR& a, const D3DVECTOR& b);
float D3DXVec3Length(const D3DVECTOR& v);
// The zero vector (and a vector of NaNs) stays as it is.
D3DVECTOR D3DXVec3Normalize(const D3DVECTOR& v);
D3DVECTOR D3DXVec3Lerp(const D3DVECTOR& a, const D3DVECTOR& b, float s);
D3DVECTOR D3DXVec3Minimize(const D3DVECTOR& a, const D3DVECTOR& b);
D3DVECTOR D3DXVec3Maximize(const D3DVECTOR& a, const D3DVECTOR& b);
// (x, y, z, 1) x m.
D3DXVECTOR4 D3DXVec3Transform(const D3DVECTOR& v, const D3DMATRIX& m);
// (x, y, z, 1) x m divided by its w (w = 0 gives infinities, as the division does).
D3DVECTOR D3DXVec3TransformCoord(const D3DVECTOR& v, const D3DMATRIX& m);
// (x, y, z, 0) x m: directions, no translation.
D3DVECTOR D3DXVec3TransformNormal(const D3DVECTOR& v, const D3DMATRIX& m);
// Object space to the viewport: x' = X + (1 + x) W / 2, y' = Y + (1 - y) H / 2,
// z' = MinZ + z (MaxZ - MinZ) after world x view x projection and the divide by w.
D3DVECTOR D3DXVec3Project(const D3DVECTOR& v, const D3DVIEWPORT8& viewport,
                          const D3DMATRIX& projection, const D3DMATRIX& view,
                          const D3DMATRIX& world);
// The inverse of D3DXVec3Project: the viewport mapping undone exactly, then the
// inverse of world x view x projection with the divide by w. A singular product or an
// empty viewport gives NaNs.
D3DVECTOR D3DXVec3Unproject(const D3DVECTOR& v, const D3DVIEWPORT8& viewport,
                            const D3DMATRIX& projection, const D3DMATRIX& view,
                            const D3DMATRIX& world);

// ---- matrices -------------------------------------------------------------------------
D3DMATRIX D3DXMatrixIdentity();
bool D3DXMatrixIsIdentity(const D3DMATRIX& m);
// a x b: a acts first.
D3DMATRIX D3DXMatrixMultiply(const D3DMATRIX& a, const D3DMATRIX& b);
D3DMATRIX D3DXMatrixTranspose(const D3DMATRIX& m);
// The inverse through cofactors in double. A singular matrix (determinant 0 or not
// finite) gives false and leaves `out` untouched. `determinant` may be null.
bool D3DXMatrixInverse(D3DMATRIX& out, float* determinant, const D3DMATRIX& m);
D3DMATRIX D3DXMatrixTranslation(float x, float y, float z);
D3DMATRIX D3DXMatrixScaling(float x, float y, float z);
// Rotations by `angle` radians, clockwise looking from the positive axis towards the
// origin (left-handed).
D3DMATRIX D3DXMatrixRotationX(float angle);
D3DMATRIX D3DXMatrixRotationY(float angle);
D3DMATRIX D3DXMatrixRotationZ(float angle);
// About an axis of any length (normalised first).
D3DMATRIX D3DXMatrixRotationAxis(const D3DVECTOR& axis, float angle);
// Roll about z, then pitch about x, then yaw about y.
D3DMATRIX D3DXMatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
D3DMATRIX D3DXMatrixRotationQuaternion(const D3DQUATERNION& q);
// A view looking from eye at `at`; `up` need not be perpendicular.
D3DMATRIX D3DXMatrixLookAtLH(const D3DVECTOR& eye, const D3DVECTOR& at,
                             const D3DVECTOR& up);
// y scale cot(fov / 2), x scale y scale / aspect; depth zn..zf maps to 0..1.
D3DMATRIX D3DXMatrixPerspectiveFovLH(float fov_y, float aspect, float zn, float zf);

// ---- quaternions ----------------------------------------------------------------------
D3DQUATERNION D3DXQuaternionIdentity();
D3DQUATERNION D3DXQuaternionRotationAxis(const D3DVECTOR& axis, float angle);
// The rotation of a followed by the rotation of b (the quaternion product b a).
D3DQUATERNION D3DXQuaternionMultiply(const D3DQUATERNION& a, const D3DQUATERNION& b);
D3DQUATERNION D3DXQuaternionNormalize(const D3DQUATERNION& q);
float D3DXQuaternionDot(const D3DQUATERNION& a, const D3DQUATERNION& b);
// Spherical interpolation along the shorter arc; t 0 gives a, 1 gives b (or -b). Nearly
// equal quaternions are interpolated linearly.
D3DQUATERNION D3DXQuaternionSlerp(const D3DQUATERNION& a, const D3DQUATERNION& b, float t);
// The rotation part of a matrix without scale.
D3DQUATERNION D3DXQuaternionRotationMatrix(const D3DMATRIX& m);

// ---- planes ---------------------------------------------------------------------------
float D3DXPlaneDotCoord(const D3DPLANE& p, const D3DVECTOR& v);
float D3DXPlaneDotNormal(const D3DPLANE& p, const D3DVECTOR& v);
D3DPLANE D3DXPlaneFromPointNormal(const D3DVECTOR& point, const D3DVECTOR& normal);
// The plane through three points, its normal (b - a) x (c - a) normalised.
D3DPLANE D3DXPlaneFromPoints(const D3DVECTOR& a, const D3DVECTOR& b, const D3DVECTOR& c);

}  // namespace mdv::scene3d
