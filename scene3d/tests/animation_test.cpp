#include "scene3d/animation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "base/error.h"
#include "scene3d/d3d_util.h"
#include "scene3d/frame.h"
#include "scene3d/xfile/xfile.h"
#include "mdv_test_paths.h"

namespace mdv::scene3d {
namespace {

const std::string kFixtures = MDV_TEST_DATA;

TEST(XFrames, FileFramesMeshesAndTheirMatrices) {
  auto root = std::make_shared<CD3DFrame>();
  ASSERT_TRUE(root->InitFromFile(kFixtures + "/box_anim.x"));
  ASSERT_EQ(root->GetChildFrameCount(), 1);
  const auto scene = root->GetChildFrame(0);
  EXPECT_EQ(scene->ObjectName.rfind("Scene_Root", 0), 0u);
  const auto box = scene->GetChildFrame(0);
  EXPECT_EQ(box->GetMatrix().m[3][0], 2.0f);
  EXPECT_EQ(box->GetLocalMatrix().m[3][0], 2.0f);
  EXPECT_EQ(box->GetPosition().x, 2.0f);
  ASSERT_EQ(box->GetChildMeshCount(), 1);
  EXPECT_EQ(box->GetChildMesh(0)->Mesh->GetNumFaces(), 12u);
  EXPECT_EQ(box->GetChildMesh(0)->GetMaterialCount(), 2);
  EXPECT_EQ(box->GetChildFrameCount(), 1);  // Lid
  EXPECT_EQ(box->GetScale(), 1);
  box->SetScale(2, true);  // a setter rebuilds the matrix from position and scale
  EXPECT_EQ(box->GetMatrix().m[3][0], 0.0f);

  // Two frames of one name: the second gets a handle; a top-level matrix is ignored.
  const std::string path = testing::TempDir() + "twins_" + std::to_string(::getpid()) + ".x";
  std::ofstream(path, std::ios::binary)
      << "xof 0303txt 0032\nFrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1;; }\n"
         "Frame Twin_u1 { }\nFrame Twin_u1 { }\nAnimationSet { }\n";
  auto other = std::make_shared<CD3DFrame>();
  ASSERT_TRUE(other->InitFromFile(path));
  ASSERT_EQ(other->GetChildFrameCount(), 2);
  EXPECT_EQ(other->GetChildFrame(0)->ObjectName.substr(0, 7), "Twin_u1");
  EXPECT_EQ(other->GetChildFrame(1)->ObjectName.rfind("Twin_u1-", 0), 0u);
  EXPECT_TRUE(D3DXMatrixIsIdentity(other->GetMatrix()));
  // Found in the media folder only; nowhere at all gives false and attaches nothing.
  const std::string dir = testing::TempDir();
  Globals().g_mediaPath = dir;
  auto media = std::make_shared<CD3DFrame>();
  EXPECT_TRUE(media->InitFromFile(path.substr(dir.size()), root));
  EXPECT_EQ(root->GetChildFrameCount(), 2);
  Globals().g_mediaPath.clear();
  auto missing = std::make_shared<CD3DFrame>();
  EXPECT_FALSE(missing->InitFromFile("no_such_file.x", root));
  EXPECT_EQ(root->GetChildFrameCount(), 2);
  std::remove(path.c_str());
}

TEST(Animation, PositionKeysInterpolateAndWrap) {
  auto frame = std::make_shared<CD3DFrame>();
  CD3DAnimation a;
  a.SetFrame(frame);
  a.AddPositionKey(0, {0, 0, 0});
  a.AddPositionKey(10, {10, 0, 0});
  a.AddPositionKey(20, {10, 10, 0});
  const struct {
    float t;
    D3DVECTOR at;
  } cases[] = {{5, {5, 0, 0}}, {15, {10, 5, 0}}, {25, {5, 0, 0}}, {20, {0, 0, 0}}, {-3, {0, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    a.SetTime(c.t);
    const D3DVECTOR p = frame->GetPosition();
    EXPECT_EQ(p.x, c.at.x);
    EXPECT_EQ(p.y, c.at.y);
  }
  CD3DAnimation empty;  // no keys: the identity
  frame->SetMatrix(D3DXMatrixTranslation(1, 2, 3));
  empty.SetFrame(frame);
  empty.SetTime(4);
  EXPECT_TRUE(D3DXMatrixIsIdentity(frame->GetMatrix()));
  for (int i = 0; i < 11; ++i) empty.AddChild(std::make_shared<CD3DAnimation>());
  EXPECT_EQ(empty.ChildCapacity(), 20);
  EXPECT_THROW(empty.GetChild(11), base::Error);
}

// Keys whose last time is 0 divided by zero at any later time.
TEST(Animation, LastKeyAtTimeZeroDoesNotWrapRegression) {
  auto frame = std::make_shared<CD3DFrame>();
  CD3DAnimation a;
  a.SetFrame(frame);
  a.AddPositionKey(0, {3, 0, 0});
  EXPECT_NO_THROW(a.SetTime(7));
  EXPECT_EQ(frame->GetPosition().x, 0);  // after the last key: the start value
}

// A second load of a file renames its frames ("Box-…"): the animation looked frames up by
// the file's names and lost them.
TEST(Animation, XAnimationSetOfAReloadedFileFindsItsRenamedFrameRegression) {
  auto first = std::make_shared<CD3DFrame>();
  ASSERT_TRUE(first->InitFromFile(kFixtures + "/box_anim.x"));
  auto root = std::make_shared<CD3DFrame>();
  CD3DAnimation anim;
  ASSERT_TRUE(root->InitFromFile(kFixtures + "/box_anim.x", nullptr, &anim));
  EXPECT_EQ(anim.ObjectName, "Turn");
  ASSERT_EQ(anim.GetChildCount(), 1);
  const auto turn = anim.GetChild(0);
  ASSERT_TRUE(turn->GetFrame());
  EXPECT_EQ(turn->FrameName(), "Box");
  EXPECT_EQ(turn->GetFrame()->ObjectName.rfind("Box-", 0), 0u);
  ASSERT_EQ(turn->RotateKeys().size(), 2u);
  const auto& k = turn->RotateKeys()[0];
  EXPECT_EQ((std::vector<float>{k.x, k.y, k.z, k.w}), (std::vector<float>{0, 0, 0, -1}));
  ASSERT_EQ(turn->PositionKeys().size(), 2u);
  anim.SetTime(50);
  EXPECT_EQ(turn->GetFrame()->GetPosition().y, 1.5f);
  // Without an animation object the set is skipped.
  auto plain = std::make_shared<CD3DFrame>();
  EXPECT_TRUE(plain->InitFromFile(kFixtures + "/box_anim.x"));
}

}  // namespace
}  // namespace mdv::scene3d
