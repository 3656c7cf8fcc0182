/*
 * Checks the vector, matrix, quaternion, projection and plane functions with points worked out by
 * hand and with round trips, where an inverse or a conversion has to lead back to the starting
 * value. Points are row vectors, so a product of matrices reads left to right in the order the
 * transforms act. The random tests seed their own generators with constants, so a failure repeats
 * from run to run. Tolerances are absolute and per component, from 0 at the viewport corners to
 * 0.02 for project and unproject.
 */
#include "scene3d/math3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace mdv::scene3d {
namespace {

// A NaN component makes its comparison false, so such a vector is near nothing; a tolerance of 0
// asks for equality.
bool Near(const D3DVECTOR& a, const D3DVECTOR& b, float tol) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}
bool Near(const D3DMATRIX& a, const D3DMATRIX& b, float tol) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::fabs(a.m[i][j] - b.m[i][j]) > tol) return false;
  return true;
}
// Scales, then rotates, then moves. The determinant is the product of the three scales, each from
// 0.5 to 2, so it lies between 0.125 and 8 and the matrix can be inverted; a range reaching 0
// would break the tests that rely on that.
D3DMATRIX RandomMatrix(std::mt19937& rng) {
  std::uniform_real_distribution<float> a(-3.1f, 3.1f), t(-50, 50), s(0.5f, 2);
  D3DMATRIX m = D3DXMatrixMultiply(D3DXMatrixScaling(s(rng), s(rng), s(rng)),
                                   D3DXMatrixRotationYawPitchRoll(a(rng), a(rng), a(rng)));
  return D3DXMatrixMultiply(m, D3DXMatrixTranslation(t(rng), t(rng), t(rng)));
}

// Row vectors: in A x B the transform A acts first.
TEST(Matrices, ProductAppliesLeftFactorFirst) {
  const D3DMATRIX move = D3DXMatrixTranslation(10, 0, 0);
  const D3DMATRIX turn = D3DXMatrixRotationZ(3.14159265f / 2);
  const D3DVECTOR p{1, 0, 0};
  // Moving first takes (1, 0, 0) to (11, 0, 0), which the quarter turn swings to (0, 11, 0);
  // turning first gives (0, 1, 0), then (10, 1, 0).
  EXPECT_TRUE(Near(D3DXVec3TransformCoord(p, D3DXMatrixMultiply(move, turn)), {0, 11, 0}, 1e-5f));
  EXPECT_TRUE(Near(D3DXVec3TransformCoord(p, D3DXMatrixMultiply(turn, move)), {10, 1, 0}, 1e-5f));
}

// Left-handed rotations: looking down each positive axis the turn is clockwise.
TEST(Matrices, RotationsAreLeftHanded) {
  const float q = 3.14159265f / 2;
  // The axis (0, 0, 5) is not of unit length and must still turn by exactly q. A third of a turn
  // about (1, 1, 1) cycles the axes, so x goes to y.
  const struct {
    D3DMATRIX m;
    D3DVECTOR in, out;
  } cases[] = {
      {D3DXMatrixRotationX(q), {0, 1, 0}, {0, 0, 1}},
      {D3DXMatrixRotationY(q), {0, 0, 1}, {1, 0, 0}},
      {D3DXMatrixRotationZ(q), {1, 0, 0}, {0, 1, 0}},
      {D3DXMatrixRotationAxis({0, 0, 5}, q), {1, 0, 0}, {0, 1, 0}},
      {D3DXMatrixRotationAxis({1, 1, 1}, 2 * 3.14159265f / 3), {1, 0, 0}, {0, 1, 0}},
  };
  for (const auto& c : cases) EXPECT_TRUE(Near(D3DXVec3TransformCoord(c.in, c.m), c.out, 1e-5f));
}

TEST(Matrices, InverseUndoesRandomTransformsAndRefusesSingular) {
  std::mt19937 rng(7);
  for (int i = 0; i < 50; ++i) {
    const D3DMATRIX m = RandomMatrix(rng);
    D3DMATRIX inv;
    ASSERT_TRUE(D3DXMatrixInverse(inv, nullptr, m));
    EXPECT_TRUE(Near(D3DXMatrixMultiply(m, inv), D3DXMatrixIdentity(), 1e-4f));
  }
  D3DMATRIX out = D3DXMatrixTranslation(1, 2, 3);
  // Starting at 99 shows that the refused call still writes the determinant, here 1 * 0 * 1 = 0.
  float det = 99;
  EXPECT_FALSE(D3DXMatrixInverse(out, &det, D3DXMatrixScaling(1, 0, 1)));
  EXPECT_EQ(det, 0);
  EXPECT_EQ(out.m[3][2], 3);  // untouched
}

TEST(Matrices, LookAtAndPerspectiveMapTheViewVolume) {
  const D3DMATRIX view = D3DXMatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
  EXPECT_TRUE(Near(D3DXVec3TransformCoord({0, 0, 0}, view), {0, 0, 10}, 1e-6f));
  EXPECT_TRUE(Near(D3DXVec3TransformCoord({1, 2, 0}, view), {1, 2, 10}, 1e-6f));
  // Looking down +x: world +z is to the left, i.e. camera -x.
  const D3DMATRIX side = D3DXMatrixLookAtLH({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  EXPECT_TRUE(Near(D3DXVec3TransformCoord({0, 0, 1}, side), {-1, 0, 0}, 1e-6f));

  const float fov = 3.1415f / 4;
  const D3DMATRIX proj = D3DXMatrixPerspectiveFovLH(fov, 0.5f, 1, 3000);
  EXPECT_NEAR(D3DXVec3TransformCoord({0, 0, 1}, proj).z, 0, 1e-6f);
  EXPECT_NEAR(D3DXVec3TransformCoord({0, 0, 3000}, proj).z, 1, 1e-6f);
  // The top edge of the field of view at depth 2 lands on y = 1; x is scaled by
  // 1 / aspect.
  const float top = 2 * std::tan(fov / 2);
  EXPECT_NEAR(D3DXVec3TransformCoord({0, top, 2}, proj).y, 1, 1e-5f);
  // The same offset sideways gives 2, because an aspect of 0.5 doubles the x scale.
  EXPECT_NEAR(D3DXVec3TransformCoord({top, 0, 2}, proj).x, 2, 1e-5f);
}

TEST(Quaternions, AgreeWithMatricesAndCompose) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1, 1), a(-3, 3);
  for (int i = 0; i < 40; ++i) {
    const D3DVECTOR ax1{u(rng), u(rng), u(rng)}, ax2{u(rng), u(rng), u(rng)};
    const float a1 = a(rng), a2 = a(rng);
    const D3DQUATERNION q1 = D3DXQuaternionRotationAxis(ax1, a1);
    const D3DQUATERNION q2 = D3DXQuaternionRotationAxis(ax2, a2);
    const D3DMATRIX m1 = D3DXMatrixRotationAxis(ax1, a1), m2 = D3DXMatrixRotationAxis(ax2, a2);
    EXPECT_TRUE(Near(D3DXMatrixRotationQuaternion(q1), m1, 1e-5f));
    EXPECT_TRUE(Near(D3DXMatrixRotationQuaternion(D3DXQuaternionMultiply(q1, q2)),
                     D3DXMatrixMultiply(m1, m2), 1e-5f));
    // q and -q are the same rotation, so back may differ from q1 in sign; comparing matrices
    // avoids a false failure.
    const D3DQUATERNION back = D3DXQuaternionRotationMatrix(m1);
    EXPECT_TRUE(Near(D3DXMatrixRotationQuaternion(back), m1, 1e-4f));
  }
}

TEST(Quaternions, SlerpTakesTheShorterArcAtConstantSpeed) {
  const D3DQUATERNION a = D3DXQuaternionIdentity();
  const D3DQUATERNION b = D3DXQuaternionRotationAxis({0, 0, 1}, 3.14159265f / 2);
  // The same rotation as b with all signs turned. Blending towards it component by component would
  // take the long way round, so both calls must give t times 90 degrees, 22.5 at t = 0.25.
  const D3DQUATERNION minus_b{-b.x, -b.y, -b.z, -b.w};
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    const D3DMATRIX want = D3DXMatrixRotationZ(t * 3.14159265f / 2);
    EXPECT_TRUE(Near(D3DXMatrixRotationQuaternion(D3DXQuaternionSlerp(a, b, t)), want, 1e-5f));
    EXPECT_TRUE(Near(D3DXMatrixRotationQuaternion(D3DXQuaternionSlerp(a, minus_b, t)), want, 1e-5f));
  }
  // Equal ends: no division by sin 0.
  const D3DQUATERNION same = D3DXQuaternionSlerp(b, b, 0.3f);
  EXPECT_NEAR(same.z, b.z, 1e-6f);
  EXPECT_NEAR(same.w, b.w, 1e-6f);
}

TEST(Unproject, InvertsProjectOverTheViewport) {
  std::mt19937 rng(11);
  const D3DMATRIX proj = D3DXMatrixPerspectiveFovLH(3.1415f / 4, 0.75f, 1, 3000);
  const D3DMATRIX view = D3DXMatrixLookAtLH({3, 40, -60}, {0, 0, 0}, {0, 1, 0});
  const D3DVIEWPORT8 vp{10, 20, 640, 480, 0, 1};
  std::uniform_real_distribution<float> c(-20, 20);
  for (int i = 0; i < 100; ++i) {
    const D3DMATRIX world = RandomMatrix(rng);
    const D3DVECTOR p{c(rng), c(rng), c(rng)};
    const D3DVECTOR s = D3DXVec3Project(p, vp, proj, view, world);
    const D3DVECTOR back = D3DXVec3Unproject(s, vp, proj, view, world);
    EXPECT_TRUE(Near(back, p, 2e-2f)) << i;
  }
  // Pixel corners land on the clip-space corners exactly.
  const D3DMATRIX id = D3DXMatrixIdentity();
  // With identity matrices only the viewport mapping is left: x = 2 * (10 - 10) / 640 - 1 = -1 and
  // y = 1 - 2 * (20 - 20) / 480 = 1. Screen y runs down, hence the opposite sign at (650, 500).
  EXPECT_TRUE(Near(D3DXVec3Unproject({10, 20, 0}, vp, id, id, id), {-1, 1, 0}, 0));
  EXPECT_TRUE(Near(D3DXVec3Unproject({650, 500, 1}, vp, id, id, id), {1, -1, 1}, 0));
  // Empty viewport or singular matrices: NaN, never a division fault.
  EXPECT_TRUE(std::isnan(D3DXVec3Unproject({1, 1, 0}, {0, 0, 0, 0, 0, 1}, id, id, id).x));
  EXPECT_TRUE(std::isnan(
      D3DXVec3Unproject({1, 1, 0}, vp, D3DXMatrixScaling(0, 0, 0), id, id).x));
}

TEST(Planes, FromPointsFacesAlongTheCrossProduct) {
  // The edges from the first point are (0, 1, 0) and (1, 0, 0), whose cross product is (0, 0, -1).
  // The plane is therefore -z + 5 = 0, and (0, 0, 2) lies 3 in front of it.
  const D3DPLANE p = D3DXPlaneFromPoints({0, 0, 5}, {0, 1, 5}, {1, 0, 5});
  EXPECT_NEAR(p.c, -1, 1e-6f);
  EXPECT_NEAR(D3DXPlaneDotCoord(p, {3, 4, 5}), 0, 1e-6f);
  EXPECT_NEAR(D3DXPlaneDotCoord(p, {0, 0, 2}), 3, 1e-6f);
}

}  // namespace
}  // namespace mdv::scene3d
