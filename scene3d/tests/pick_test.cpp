#include "scene3d/pick.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene3d/d3d_util.h"

namespace mdv::scene3d {
namespace {

// A 100 x 100 view looking down +z from the origin; pixel (50, 50) looks straight ahead.
class PickTest : public ::testing::Test {
 protected:
  PickTest() : dev(D3DPRESENT_PARAMETERS{}, 100, 100) {
    dev.SetTransform(D3DTS_PROJECTION, D3DXMatrixPerspectiveFovLH(3.1415f / 4, 1, 1, 3000));
    dev.SetTransform(D3DTS_VIEW, D3DXMatrixLookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0}));
    root = std::make_shared<CD3DFrame>();
    root->ObjectName = "Root";
  }
  CD3DFramePtr Child(float z, float scale) {
    auto f = std::make_shared<CD3DFrame>();
    f->SetMatrix(D3DXMatrixMultiply(D3DXMatrixScaling(scale, scale, scale), D3DXMatrixTranslation(0, 0, z)));
    f->AddD3DXMesh(D3DXCreateBox(2, 2, 0));  // two square faces 2 / scale wide
    root->AddChild(f);
    return f;
  }
  Direct3DDevice8 dev;
  CD3DFramePtr root;
};

TEST_F(PickTest, NearestRecordAcrossScaledFrames) {
  auto far_frame = Child(50, 10);
  auto near_frame = Child(20, 0.5f);
  CD3DPick pick;
  EXPECT_EQ(pick.FindNearest(), -1);
  EXPECT_EQ(pick.FindFurthest(), -1);
  EXPECT_TRUE(pick.ViewportPick(dev, *root, 50, 50));
  ASSERT_EQ(pick.GetCount(), 2);  // one record per mesh, for its nearest face
  EXPECT_EQ(pick.GetFrame(pick.FindNearest()), near_frame);
  EXPECT_EQ(pick.GetFrame(pick.FindFurthest()), far_frame);
  EXPECT_GE(pick.GetPickedFace(0), 1);
  // The ray ends are those of the outermost frame: the root's space, the near plane at z 1.
  EXPECT_NEAR(pick.pt_Z, 1, 1e-3f);
  EXPECT_NEAR(pick.pt_L_Z, 3000, 1);
  // Distances along the same segment: z 20 and z 50 of 1..3000.
  float u, v, d;
  std::int32_t face;
  pick.GetRecord(pick.FindNearest(), u, v, d, face);
  EXPECT_NEAR(d, 19.0f / 2999, 1e-4f);
}

TEST_F(PickTest, DisabledRootGivesNothingAndKeepsTheRayEnds) {
  Child(20, 1);
  CD3DPick pick;
  pick.pt_X = 42;
  root->Enabled = false;
  EXPECT_FALSE(pick.ViewportPick(dev, *root, 50, 50));
  EXPECT_EQ(pick.GetCount(), 0);
  EXPECT_EQ(pick.pt_X, 42);
}

TEST_F(PickTest, RecordsGrowInTensAndTheEleventhKeepsTheFirst) {
  for (int i = 0; i < 11; ++i) Child(10.0f + i, 1);
  CD3DPick pick;
  pick.ViewportPick(dev, *root, 50, 50);
  ASSERT_EQ(pick.GetCount(), 11);
  EXPECT_EQ(pick.Capacity(), 20);
  EXPECT_EQ(pick.FindNearest(), 0);
  EXPECT_EQ(pick.FindFurthest(), 10);
}

TEST_F(PickTest, GetXYZAndRayPick) {
  CD3DPick pick;
  const D3DVECTOR zero = pick.GetXYZ(dev, *root, 50, 50, 0);
  EXPECT_EQ(zero.z, 0);
  // depth -50: projected depth 0.98.
  const D3DVECTOR p = pick.GetXYZ(dev, *root, 50, 50, -50);
  const D3DVIEWPORT8 vp = dev.GetViewport();
  const D3DVECTOR back = D3DXVec3Project(p, vp, dev.GetTransform(D3DTS_PROJECTION),
                                        dev.GetTransform(D3DTS_VIEW), D3DXMatrixIdentity());
  EXPECT_NEAR(back.z, 0.98f, 1e-4f);
  // A ray in the root's space, a child scaled by 4: origin and direction go into the
  // child's space together, so t stays the caller's t and compares across frames.
  auto f = Child(30, 4);
  EXPECT_TRUE(pick.RayPick(dev, *root, {0, 0, 0}, {0, 0, 1}));
  ASSERT_EQ(pick.GetCount(), 1);
  float u, v, d;
  std::int32_t face;
  pick.GetRecord(0, u, v, d, face);
  EXPECT_NEAR(d, 30, 1e-3f);
  EXPECT_EQ(pick.GetFrame(0), f);
}

}  // namespace
}  // namespace mdv::scene3d
