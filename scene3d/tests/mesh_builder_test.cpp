/*
 * Fills a mesh builder with vertices and indices, directly or through calls by member name, and
 * resolves it into device meshes. Resolving reads the builder without using it up, so counts are
 * checked after success and after failure alike. It needs at least one vertex, one index and the
 * global device, which the fixture supplies along with a scripted host that records message boxes.
 */
#include "scene3d/mesh_builder.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/variant.h"
#include "platform/scripted_host.h"
#include "scene3d/d3d_util.h"

namespace mdv::scene3d {
namespace {

// Puts a fresh device in the globals before each test and drops it afterwards, so it does not
// outlive the test.
class MeshBuilderTest : public ::testing::Test {
 protected:
  MeshBuilderTest() : scoped(host) {
    Globals().g_dev = std::make_shared<Direct3DDevice8>(D3DPRESENT_PARAMETERS{}, 4, 4);
  }
  ~MeshBuilderTest() override { Globals().g_dev.reset(); }
  // Must stay declared before scoped: members are built in this order, and scoped is constructed
  // from host.
  platform::ScriptedHost host;
  platform::ScopedHost scoped;
};

TEST_F(MeshBuilderTest, FillsAndResolvesIntoIndependentMeshes) {
  MeshBuilder b;
  EXPECT_EQ(b.vCount, 0);
  EXPECT_EQ(b.ExtentMin().x, 32000);
  EXPECT_EQ(b.ExtentMax().z, -32000);
  b.TextureMode = 2;
  b.Init();
  EXPECT_EQ(b.TextureMode, 2);
  b.AddVertex(1, 2, 3, 0.5f, 0.25f, 0.75f);
  const MeshVertex& v = b.VertexList()[0];
  // The fourth argument lands in nz while nx stays 0, and the last one lands in tv.
  EXPECT_EQ(v.x, 1); EXPECT_EQ(v.nx, 0); EXPECT_EQ(v.nz, 0.5f); EXPECT_EQ(v.tv, 0.75f);
  b.AddVertex(4, 5, 6, 0, 0, 0);
  b.AddVertex(7, 8, 9, 0, 0, 0);
  // One negative index refuses the whole triple: a message is shown and neither 0 nor 1 is added.
  b.ConnectIndexes(-1, 0, 1);
  EXPECT_EQ(b.iCount, 0);
  EXPECT_EQ(host.calls("MessageBox").size(), 1u);
  b.ConnectIndexes(0, 1, 2);
  const auto m1 = b.ResolveMesh(), m2 = b.ResolveMesh();
  ASSERT_NE(m1, m2);
  EXPECT_EQ(m1->GetNumFaces(), 1u);
  EXPECT_EQ(m1->GetNumVertices(), 3u);
  EXPECT_EQ(m1->Vertices()[2].z, 9);
  EXPECT_EQ(m2->Indices()[2], 2u);
  EXPECT_EQ(m1->IndexFormat(), D3DFMT_INDEX16);
  EXPECT_EQ(b.vCount, 3);
  EXPECT_EQ(b.iCount, 3);
}

TEST_F(MeshBuilderTest, PartialFacesAndWrittenCounts) {
  // The face count rounds up: 4 indices fill one face and start a second, so two are made.
  const struct {
    int indices;
    std::uint32_t faces;
  } cases[] = {{2, 1}, {4, 2}, {5, 2}, {6, 2}};
  for (const auto& c : cases) {
    MeshBuilder b;
    for (int i = 0; i < 3; ++i) b.AddVertex(float(i), 0, 0, 0, 0, 0);
    for (int i = 0; i < c.indices; ++i) b.AddIndex(i % 3);
    const auto m = b.ResolveMesh();
    EXPECT_EQ(m->GetNumFaces(), c.faces) << c.indices;
    EXPECT_EQ(m->Indices().back(), c.indices % 3 == 0 ? 2u : 0u);  // unfilled places take 0
  }
  MeshBuilder b;
  for (int i = 0; i < 5; ++i) b.AddVertex(float(i), 0, 0, 0, 0, 0);
  // Lowering the count moves the write position, so the vertex with x = 2 is overwritten.
  b.vCount = 2;  // the next append writes after the second
  b.AddVertex(9, 0, 0, 0, 0, 0);
  EXPECT_EQ(b.vCount, 3);
  EXPECT_EQ(b.VertexList()[2].x, 9);
  // 40000 would fit an unsigned 16-bit index but is above 32767, the signed limit.
  EXPECT_THROW(b.AddIndex(40000), base::Error);
  EXPECT_EQ(b.iCount, 1);  // counted, holding 0
  EXPECT_EQ(b.IndexList()[0], 0);
}

TEST_F(MeshBuilderTest, ResolvingNothingIsAnErrorAndChangesNothing) {
  MeshBuilder b;
  EXPECT_THROW(b.ResolveMesh(), base::Error);
  b.AddVertex(0, 0, 0, 0, 0, 0);
  EXPECT_THROW(b.ResolveMesh(), base::Error);  // no index
  EXPECT_EQ(b.vCount, 1);
  // A single vertex used three times is enough data, which leaves the device as the only thing
  // missing.
  b.ConnectIndexes(0, 0, 0);
  Globals().g_dev.reset();
  EXPECT_THROW(b.ResolveMesh(), base::Error);  // no device
  EXPECT_EQ(b.iCount, 3);
}

TEST_F(MeshBuilderTest, FillsByMemberNameWithoutRegardToCase) {
  auto b = std::make_shared<MeshBuilder>();
  base::Object& o = *b;
  base::CallByName(o, "init", base::InvokeKind::Method);
  for (int i = 0; i < 3; ++i) {
    // Floats and a double are mixed on purpose of the argument check: z arrives as a double and
    // must read back as 2.
    base::Variant args[6] = {base::Variant(float(i)), base::Variant(1.0f), base::Variant(2.0),
                             base::Variant(0.0f), base::Variant(0.0f), base::Variant(0.0f)};
    base::CallByName(o, "ADDVERTEX", base::InvokeKind::Method, args);
  }
  base::Variant idx[3] = {base::Variant(std::int16_t{0}), base::Variant(std::int16_t{1}),
                          base::Variant(std::int16_t{2})};
  base::CallByName(o, "ConnectIndexes", base::InvokeKind::Method, idx);
  EXPECT_EQ(base::CallByName(o, "vcount", base::InvokeKind::PropertyGet).ToLong(), 3);
  EXPECT_EQ(b->iCount, 3);
  EXPECT_EQ(b->VertexList()[2].x, 2);
  EXPECT_EQ(b->VertexList()[2].z, 2);
}

}  // namespace
}  // namespace mdv::scene3d
