#include "scene3d/frame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/error.h"
#include "base/variant.h"
#include "scene3d/d3d_util.h"

namespace mdv::scene3d {
namespace frame_test {

bool Near(const D3DVECTOR& a, const D3DVECTOR& b) {
  return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

CD3DFramePtr Named(const std::string& name) {
  auto f = std::make_shared<CD3DFrame>();
  f->ObjectName = name;
  return f;
}

TEST(Frames, MatricesRebuildAndSetMatrixOverrides) {
  CD3DFrame f;
  EXPECT_TRUE(D3DXMatrixIsIdentity(f.GetMatrix()));
  EXPECT_EQ(f.GetScale(), 1);
  EXPECT_TRUE(f.Enabled);
  f.SetPosition({1, 2, 3});
  EXPECT_EQ(f.GetMatrix().m[3][2], 3);
  EXPECT_EQ(f.GetMatrix().m[3][3], 1);
  f.SetMatrix(D3DXMatrixTranslation(7, 8, 9));
  EXPECT_TRUE(Near(f.GetPosition(), {7, 8, 9}));
  f.SetScale(2, false);  // no rebuild yet
  EXPECT_TRUE(Near(f.GetPosition(), {7, 8, 9}));
  f.SetScale(2, true);
  EXPECT_TRUE(Near(f.GetPosition(), {1, 2, 3}));
  EXPECT_EQ(f.GetMatrix().m[0][0], 2);
  // The orientation turns about the centre: scale 1, a quarter turn about z through
  // (1, 0, 0) takes (2, 0, 0) to (1, 1, 0), then the position adds.
  CD3DFrame g;
  g.SetOrientationCenter({1, 0, 0});
  g.SetOrientation(D3DXQuaternionRotationAxis({0, 0, 1}, 3.14159265f / 2));
  g.UpdateFrames();
  EXPECT_TRUE(Near(g.TransformCoord({2, 0, 0}), {1, 1, 0}));
}

TEST(Frames, WorldMatricesChainDownTheTree) {
  auto root = Named("Root");
  auto child = Named("child");
  auto grandchild = Named("grandchild");
  root->AddChild(child);
  child->AddChild(grandchild);
  root->SetMatrix(D3DXMatrixRotationY(0.7f));
  child->SetMatrix(D3DXMatrixTranslation(5, 0, 0));
  grandchild->SetMatrix(D3DXMatrixScaling(2, 2, 2));
  root->UpdateFrames();
  const D3DVECTOR p{1, 2, 3};
  const D3DMATRIX want = D3DXMatrixMultiply(
      D3DXMatrixMultiply(grandchild->GetMatrix(), child->GetMatrix()), root->GetMatrix());
  EXPECT_TRUE(Near(grandchild->TransformCoord(p), D3DXVec3TransformCoord(p, want)));
  EXPECT_TRUE(Near(grandchild->InverseTransformCoord(grandchild->TransformCoord(p)), p));
}

TEST(Frames, ListsGrowInFivesRemoveDepthFirstAndSearchExactly) {
  auto root = Named("Root");
  for (int i = 0; i < 5; ++i) root->AddChild(Named("c" + std::to_string(i)));
  EXPECT_EQ(root->ChildCapacity(), 5);
  root->AddChild(Named("c5"));
  EXPECT_EQ(root->ChildCapacity(), 10);
  root->GetChildFrame(2)->AddChild(Named("deep"));
  EXPECT_FALSE(root->RemoveChild("DEEP"));  // case matters
  EXPECT_TRUE(root->RemoveChild("deep"));
  EXPECT_EQ(root->GetChildFrame(2)->GetChildFrameCount(), 0);
  EXPECT_FALSE(root->RemoveChild("nothing"));
  EXPECT_TRUE(root->RemoveChild("c0"));
  EXPECT_EQ(root->GetChildFrameCount(), 5);
  root->AddChild(Named("c6"));
  root->AddChild(Named("c7"));
  EXPECT_EQ(root->GetChildFrameCount(), 7);

  // A mesh and a child frame named alike: the mesh is found first.
  auto holder = root->GetChildFrame(1);
  auto mesh = holder->AddD3DXMesh(D3DXCreateBox(1, 1, 1));
  mesh->ObjectName = "twin";
  holder->AddChild(Named("twin"));
  const auto found = root->FindChildObject("twin");
  EXPECT_EQ(found.mesh, mesh);
  EXPECT_EQ(root->FindChildParent("twin"), holder);
  EXPECT_EQ(root->FindChildObject("Root").frame, root);
  EXPECT_FALSE(root->FindChildObject("none"));
  EXPECT_EQ(root->GetMaterialOverride().Diffuse.a, 0);  // no mesh: all zero
}

TEST(Frames, CloneSharesChildrenAndMeshes) {
  auto f = Named("f");
  auto c = Named("c");
  f->AddChild(c);
  f->AddD3DXMesh(D3DXCreateBox(1, 1, 1));
  f->SetPosition({1, 0, 0});
  f->SetMatrix(D3DXMatrixTranslation(4, 0, 0));
  const auto k = f->Clone();
  EXPECT_EQ(k->ObjectName, "f");
  EXPECT_EQ(k->GetChildFrame(0), c);
  EXPECT_EQ(k->GetChildMesh(0), f->GetChildMesh(0));
  EXPECT_TRUE(Near(k->GetPosition(), {4, 0, 0}));  // the matrix overrides the rebuild
  k->GetChildFrame(0)->SetPosition({0, 9, 0});
  EXPECT_TRUE(Near(c->GetPosition(), {0, 9, 0}));
}

// Records DXCallback ids.
class Recorder : public base::Object {
 public:
  int GetMemberId(std::string_view name) const override { return name == "DXCallback" ? 0 : -1; }
  base::Variant Invoke(int, base::InvokeKind, std::span<base::Variant> args) override {
    ids.push_back(args[0].ToLong());
    return {};
  }
  std::vector<std::int32_t> ids;
};

TEST(FrameRendering, TwoPassesCallbacksDisabledFramesAndSky) {
  Direct3DDevice8 dev(D3DPRESENT_PARAMETERS{}, 16, 16);
  dev.SetRenderState(D3DRS_LIGHTING, 0);
  dev.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
  auto root = Named("Root");
  auto opaque = Named("opaque");
  auto glass = Named("glass");
  root->AddChild(opaque);
  root->AddChild(glass);
  // Opaque: the left half; translucent: the whole square, drawn in the second pass.
  auto left = opaque->AddD3DXMesh(D3DXCreateBox(1, 2, 0.1f));
  opaque->SetMatrix(D3DXMatrixTranslation(-0.5f, 0, 0.3f));
  D3DMATERIAL8 solid;
  solid.Diffuse = {1, 0, 0, 1};
  left->SetMaterial(0, solid);
  auto pane = glass->AddD3DXMesh(D3DXCreatePolygon(2, 4));
  glass->SetMatrix(D3DXMatrixMultiply(D3DXMatrixRotationZ(3.14159265f / 4), D3DXMatrixTranslation(0, 0, 0.1f)));
  D3DMATERIAL8 half;
  half.Diffuse = {0, 0, 1, 0.5f};
  pane->SetMaterial(0, half);
  auto rec = std::make_shared<Recorder>();
  root->SetPreRenderCallback(rec, 7);
  root->SetPostRenderCallback(rec, 8);
  dev.SetRenderState(D3DRS_LIGHTING, 1);
  dev.SetRenderState(D3DRS_AMBIENT, 0);
  dev.LightEnable(0, false);
  // Unlit colours come from the materials through emissive: light them flat.
  solid.Emissive = solid.Diffuse;
  half.Emissive = half.Diffuse;
  left->SetMaterial(0, solid);
  pane->SetMaterial(0, half);
  root->UpdateFrames();
  root->Render(dev);
  EXPECT_EQ(rec->ids, (std::vector<std::int32_t>{7, 8, 7, 8}));  // once per pass
  EXPECT_EQ(dev.GetRenderState(D3DRS_ALPHABLENDENABLE), 0u);
  // Left: red under half blue, drawn after it: blend of red and blue.
  EXPECT_EQ(dev.Pixel(4, 8), 0x800080u);
  // Right: black background under half blue.
  EXPECT_EQ(dev.Pixel(12, 8), 0x000080u);
  EXPECT_TRUE(D3DXMatrixIsIdentity(dev.GetTransform(D3DTS_WORLD)));

  // A disabled root draws nothing and calls nothing.
  rec->ids.clear();
  dev.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
  root->Enabled = false;
  root->Render(dev);
  EXPECT_TRUE(rec->ids.empty());
  EXPECT_EQ(dev.Pixel(4, 8), 0u);
  root->Enabled = true;
  glass->Enabled = false;  // a disabled child: its sibling still draws
  root->Render(dev);
  EXPECT_EQ(dev.Pixel(4, 8), 0xFF0000u);
  EXPECT_EQ(dev.Pixel(12, 8), 0u);

  // The sky pass: lighting and depth off inside, on afterwards, view restored.
  opaque->HasSkyBox = true;
  dev.SetTransform(D3DTS_VIEW, D3DXMatrixTranslation(3, 4, 5));
  root->Render(dev);
  EXPECT_EQ(dev.GetRenderState(D3DRS_LIGHTING), 1u);
  EXPECT_EQ(dev.GetRenderState(D3DRS_ZENABLE), 1u);
  EXPECT_EQ(dev.GetTransform(D3DTS_VIEW).m[3][0], 3);
}

}  // namespace frame_test
}  // namespace mdv::scene3d

namespace mdv::scene3d {
namespace frame_test {

CD3DFramePtr BoxFrame() {
  auto f = std::make_shared<CD3DFrame>();
  auto m = D3DXCreateBox(2, 2, 2);
  for (MeshVertex& v : m->Vertices()) { v.x += 2; v.y += 2; v.z += 2; }  // (1,1,1)-(3,3,3)
  f->AddD3DXMesh(m);
  return f;
}

TEST(FrameBounds, KnotsAndLocalBoxes) {
  auto f = BoxFrame();
  f->UpdateKnots();
  D3DVECTOR lo, hi;
  f->GetExtents(lo, hi);
  EXPECT_TRUE(Near(lo, {0, 0, 0}));
  EXPECT_TRUE(Near(hi, {3, 3, 3}));
  EXPECT_TRUE(Near(f->KGetKnot(13), {1.5f, 1.5f, 1.5f}));
  EXPECT_TRUE(Near(f->KGetKnot(26), {3, 3, 3}));
  EXPECT_TRUE(Near(f->KGetKnot(4), {1.5f, 0, 1.5f}));
  EXPECT_THROW(f->KGetKnot(27), base::Error);
  f->KSetOrg(-1);
  float x, y, z;
  EXPECT_THROW(f->KGetOrigine(x, y, z), base::Error);

  D3DVECTOR a{32000, 32000, 32000}, b{-32000, -32000, -32000};
  f->GetLocalBox(a, b, D3DXMatrixIdentity());
  EXPECT_TRUE(Near(a, {1, 1, 1}));
  EXPECT_TRUE(Near(b, {3, 3, 3}));
  f->SetLocalMatrix(D3DXMatrixTranslation(10, 0, 0));
  a = {32000, 32000, 32000};
  b = {-32000, -32000, -32000};
  f->GetLocalBox(a, b, D3DXMatrixIdentity());
  EXPECT_TRUE(Near(a, {11, 1, 1}));
  EXPECT_TRUE(Near(b, {13, 3, 3}));
}

// Transforming two opposite corners of a box under a rotation gives a box that misses
// most of the mesh; all eight corners give the true bounds.
TEST(FrameBounds, LocalBoxUnderRotationTransformsAllEightCorners) {
  auto f = BoxFrame();
  f->SetLocalMatrix(D3DXMatrixRotationZ(3.14159265f / 2));  // (x, y) -> (-y, x)
  D3DVECTOR a{32000, 32000, 32000}, b{-32000, -32000, -32000};
  f->GetLocalBox(a, b, D3DXMatrixIdentity());
  EXPECT_TRUE(Near(a, {-3, 1, 1}));
  EXPECT_TRUE(Near(b, {-1, 3, 3}));
}

TEST(FrameManipulation, KnotOperationsAndCombinators) {
  auto f = BoxFrame();
  f->UpdateKnots();
  f->KMove(1, 0, 0);
  EXPECT_TRUE(Near(f->GetPosition(), {1, 0, 0}));
  EXPECT_EQ(f->GetUpdatedMatrix().m[3][0], 0);  // the world follows at UpdateFrames
  f->UpdateFrames();
  EXPECT_EQ(f->GetUpdatedMatrix().m[3][0], 1);
  f->SetMatrix(D3DXMatrixIdentity());
  f->KSetOrg(13);
  // (1, 2, 1) about the centre (1.5, 1.5, 1.5), which stays put: the knot is the
  // fixed point, not its mirror image -o.
  f->KScale(0, 2, 0);
  EXPECT_TRUE(Near(f->TransformCoord({1.5f, 2.5f, 1.5f}), {1.5f, 3.5f, 1.5f}));
  EXPECT_TRUE(Near(f->TransformCoord({3, 1.5f, 3}), {3, 1.5f, 3}));
  const D3DMATRIX before = f->GetMatrix();
  f->KRotate(0, 0, 0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(f->GetMatrix().m[i][j], before.m[i][j], 1e-6f);
  f->KRotate(0, 0, 3.14159265f);  // half a turn about z through the centre
  EXPECT_TRUE(Near(f->TransformCoord({1.5f, 1.5f, 0}), {1.5f, 1.5f, 0}));
  const D3DMATRIX same = f->GetMatrix();
  f->AddTranslation(5, 9, 9, 9);
  EXPECT_EQ(f->GetMatrix().m[3][0], same.m[3][0]);
  f->AddScale(2, 3, 3, 3);
  EXPECT_EQ(f->GetMatrix().m[0][0], 3);
  f->SetPosition({0, 0, 0});  // a rebuild forgets what the combinators did
  EXPECT_EQ(f->GetMatrix().m[0][0], 1);
}

TEST(FrameManipulation, BoundingBoxDrawsYellowLinesInTheRenderPass) {
  Globals().g_dev = std::make_shared<Direct3DDevice8>(D3DPRESENT_PARAMETERS{}, 16, 16);
  Direct3DDevice8& dev = *Globals().g_dev;
  dev.SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
  dev.SetVertexShader(kMeshFVF);  // as the meshes drawn before leave it
  dev.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
  auto f = std::make_shared<CD3DFrame>();
  f->SetExtents({-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f});
  f->BoundingBoxEnabled = true;
  f->Render(dev);
  EXPECT_EQ(dev.Pixel(4, 4), 0xFFFF00u);  // the top-left corner of the square outline
  EXPECT_EQ(dev.Pixel(8, 8), 0u);
  Globals().g_dev.reset();
}

}  // namespace frame_test
}  // namespace mdv::scene3d

namespace mdv::scene3d {
namespace frame_test {

// A tree view's Nodes collection and a list box, as models called by name.
class FakeNodes : public base::Object {
 public:
  int GetMemberId(std::string_view n) const override { return n == "Count" || n == "count" ? 0 : n == "Add" ? 1 : -1; }
  base::Variant Invoke(int id, base::InvokeKind, std::span<base::Variant> a) override {
    if (id == 0) return base::Variant(static_cast<std::int32_t>(added.size()));
    added.push_back(a[0].ToString() + ">" + a[2].ToString() + ":" + a[3].ToString());
    return {};
  }
  std::vector<std::string> added;
};
class FakeTree : public base::Object {
 public:
  std::shared_ptr<FakeNodes> nodes = std::make_shared<FakeNodes>();
  std::vector<std::string> items;
  int GetMemberId(std::string_view n) const override { return n == "Nodes" ? 0 : n == "AddItem" ? 1 : -1; }
  base::Variant Invoke(int id, base::InvokeKind, std::span<base::Variant> a) override {
    if (id == 0) return base::Variant(std::shared_ptr<base::Object>(nodes));
    items.push_back(a[0].ToString());
    return {};
  }
};

TEST(FrameTree, TreeKeysAndListIndentation) {
  auto root = std::make_shared<CD3DFrame>();
  root->ObjectName = "Root";
  auto a = std::make_shared<CD3DFrame>();
  a->ObjectName = "A";
  root->AddChild(a);
  auto mesh = a->AddD3DXMesh(D3DXCreateBox(1, 1, 1));
  mesh->ObjectName = "box";
  FakeTree tree;
  root->ResolveTree(tree, "Root", 1);
  EXPECT_EQ(tree.nodes->added, (std::vector<std::string>{"Root>K001:A", "K001>K002:box"}));
  EXPECT_EQ(root->TreeKey, "Root");
  EXPECT_EQ(a->TreeKey, "K001");
  EXPECT_EQ(mesh->TreeKey, "K002");
  root->ResolveTree(tree, "", 3);
  EXPECT_EQ(tree.items, (std::vector<std::string>{" F-Root", "     F-A", "            M-box"}));
  root->ResolveTree(tree, "", 2);  // other controls: nothing
  EXPECT_EQ(tree.items.size(), 3u);
}

}  // namespace frame_test
}  // namespace mdv::scene3d
