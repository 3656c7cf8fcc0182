/*
 * Tests a scene node that holds a mesh and its material slots, from drawing and editing to loading
 * and saving. What is drawn is judged by the calls a recording device collects, not by pixels.
 * Most tests use a small square whose two faces belong to different subsets, so per-subset choices
 * show up as separate draws. The global device and media folder are shared state, so the tests
 * that set them clear them again.
 */
#include "scene3d/mesh_node.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "base/error.h"
#include "platform/scripted_host.h"
#include "scene3d/d3d_util.h"
#include "scene3d/frame.h"
#include "scene3d/pub_dx.h"
#include "scene3d/xfile/xmesh.h"

namespace mdv::scene3d {
namespace {

// Two faces (0, 1, 2), (0, 2, 3) of a unit square in z = 0, one per subset.
D3DXMeshPtr Square(std::uint32_t options = D3DXMESH_MANAGED) {
  auto m = std::make_shared<D3DXMesh>(2, 4, options);
  const MeshVertex v[4] = {{0, 0, 0, 0, 0, -1, 0, 0}, {1, 0, 0, 0, 0, -1, 1, 0},
                           {1, 1, 0, 0, 0, -1, 1, 1}, {0, 1, 0, 0, 0, -1, 0, 1}};
  std::copy(v, v + 4, m->Vertices().begin());
  m->SetIndices(std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3});
  // Attributes hold one subset number per face; the first face keeps its initial one.
  m->Attributes()[1] = 1;
  return m;
}

D3DMATERIAL8 Alpha(float a) {
  D3DMATERIAL8 m;
  m.Diffuse = {1, 1, 1, a};
  return m;
}

// The subsets each pass draws, read from the device's recorded draw calls.
std::vector<std::string> Passes(CD3DMesh& node) {
  // Asks for the opaque pass first and the translucent pass second, and turns each into a string
  // with one letter per call, in call order. Other device calls are ignored, so state changes do
  // not affect the expected strings.
  Direct3DDevice8 dev(D3DPRESENT_PARAMETERS{}, 8, 8);
  std::vector<DeviceCall> calls;
  std::vector<std::string> out;
  for (int pass = 0; pass < 2; ++pass) {
    calls.clear();
    dev.SetCallRecorder(&calls);
    node.RenderEx(dev, pass == 0, pass == 1);
    // calls is declared after dev and so destroyed before it; the device must not keep a pointer
    // to it.
    dev.SetCallRecorder(nullptr);
    std::string s;
    for (const DeviceCall& c : calls) {
      if (c.name == "SetMaterial") s += "M";
      if (c.name == "SetTexture") s += "T";
      if (c.name == "Draw") s += "D";
    }
    out.push_back(s);
  }
  return out;
}

TEST(MeshNode, OpaqueAndTranslucentPassesByDiffuseAlpha) {
  // Both subsets run through each pass, so two draws in one string mean both faces were drawn
  // there. Without materials or an override no material or texture is set at all. An alpha of 1.25
  // is neither equal to 1 nor below it, so that subset is left out while its neighbour at 0.5
  // still appears in the second pass.
  const struct {
    const char* name;
    bool materials, override_;
    float alpha0, alpha1, override_alpha;
    std::vector<std::string> passes;  // per pass: M material, T texture, D draw
  } cases[] = {
      {"neither: all opaque with the device's material", false, false, 1, 1, 1, {"DD", ""}},
      {"alpha 1 opaque, 0.5 translucent", true, false, 1.0f, 0.5f, 1, {"MTD", "MTD"}},
      {"alpha 1.25 drawn in neither pass", true, false, 1.25f, 0.5f, 1, {"", "MTD"}},
      {"materials win over the override", true, true, 1.0f, 1.0f, 0.5f, {"MTDMTD", ""}},
      {"override: texture first in the opaque pass", false, true, 0.5f, 0.5f, 1.0f, {"TMDTMD", ""}},
      {"translucent override", false, true, 1, 1, 0.5f, {"", "MTDMTD"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CD3DMesh node;
    node.InitFromD3DXMesh(Square());
    node.NewMaterial();
    node.SetMaterial(0, Alpha(c.alpha0));
    node.SetMaterial(1, Alpha(c.alpha1));
    if (c.override_) node.SetMaterialOverride(Alpha(c.override_alpha));
    // Has to come last: SetMaterial switches bUseMaterials on, so a false set earlier would be
    // lost.
    node.bUseMaterials = c.materials;
    EXPECT_EQ(Passes(node), c.passes);
  }
}

// The modes set device states and never restore them: the next mesh inherits them.
TEST(MeshNode, TextureMapModesLeakIntoTheNextMesh) {
  Direct3DDevice8 dev(D3DPRESENT_PARAMETERS{}, 8, 8);
  CD3DMesh sphere_mapped, plain;
  for (CD3DMesh* n : {&sphere_mapped, &plain}) {
    n->InitFromD3DXMesh(Square());
    n->SetMaterial(0, Alpha(1));
  }
  sphere_mapped.TextureMapMode = 2;
  sphere_mapped.RenderEx(dev, true, false);
  plain.RenderEx(dev, true, false);
  // plain has not been given a mode yet, so its own render leaves the coordinate source and the
  // texture matrix that sphere_mapped set. What a mesh looks like therefore depends on what was
  // drawn before it.
  EXPECT_EQ(dev.GetTextureStageState(0, D3DTSS_TEXCOORDINDEX), D3DTSS_TCI_CAMERASPACENORMAL);
  EXPECT_EQ(dev.GetTransform(D3DTS_TEXTURE0).m[1][1], -0.5f);
  plain.TextureMapMode = 9;
  plain.RenderEx(dev, true, false);
  // Mode 9 writes the address mode and the texture matrix but not the coordinate source, which
  // stays at the value from mode 2 until mode 1 sets it to 0.
  EXPECT_EQ(dev.GetTextureStageState(0, D3DTSS_ADDRESSU), D3DTADDRESS_BORDER);
  EXPECT_EQ(dev.GetTransform(D3DTS_TEXTURE0).m[1][1], 1.0f);
  EXPECT_EQ(dev.GetTextureStageState(0, D3DTSS_TEXCOORDINDEX), D3DTSS_TCI_CAMERASPACENORMAL);
  plain.TextureMapMode = 1;
  plain.RenderEx(dev, true, false);
  EXPECT_EQ(dev.GetTextureStageState(0, D3DTSS_TEXCOORDINDEX), 0u);
}

TEST(MeshNode, SlotsGrowShrinkAndRefuseIndicesOutsideThem) {
  CD3DMesh fresh;
  EXPECT_THROW(fresh.SetMaterial(0, Alpha(1)), base::Error);  // no slot yet
  EXPECT_EQ(fresh.ClassName(), "CD3DMesh");
  CD3DMesh node;
  node.InitFromD3DXMesh(Square());
  EXPECT_FALSE(node.bUseMaterials);
  // Returns the index of the slot it adds: afterwards 2 is valid and 3 is not. Adding a slot
  // leaves bUseMaterials off; only writing a material into one turns it on.
  EXPECT_EQ(node.NewMaterial(), 2);
  EXPECT_FALSE(node.bUseMaterials);
  node.SetMaterial(2, Alpha(0.25f));  // the spare slot
  EXPECT_TRUE(node.bUseMaterials);
  EXPECT_EQ(node.GetMaterial(2).Diffuse.a, 0.25f);
  // The values just outside the three slots 0 to 2.
  for (std::int32_t bad : {-1, 3}) {
    try {
      node.SetMaterial(bad, Alpha(1));
      ADD_FAILURE();
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), 9);
    }
  }
  node.SetMaterialCount(1);  // keeps what fits
  EXPECT_EQ(node.GetMaterialCount(), 1);
  EXPECT_THROW(node.GetMaterial(2), base::Error);
  // Drops the mesh and the slots but leaves bUseMaterials on.
  node.Destroy();
  EXPECT_EQ(node.GetMaterialCount(), 0);
  EXPECT_FALSE(node.Mesh);
  EXPECT_TRUE(node.bUseMaterials);
  EXPECT_EQ(Passes(node), (std::vector<std::string>{"", ""}));  // no mesh: nothing drawn
}

TEST(MeshNode, ExposedDataFacetsAndVertices) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  CD3DMesh node;
  std::int32_t a = -7, b = -7, c = -7;
  // Facets and vertices are read from a copy that ExposeData makes, so it has to run first, and it
  // needs a mesh.
  EXPECT_THROW(node.GetFacet(0, a, b, c), base::Error);  // before ExposeData
  EXPECT_THROW(node.ExposeData(), base::Error);          // no mesh
  node.InitFromD3DXMesh(Square());
  node.ExposeData();
  EXPECT_EQ(node.VertexCount, 4);
  EXPECT_EQ(node.IndexCount, 6);
  EXPECT_EQ(node.FaceCount, 2);
  // Facet 1 is made of index entries 3 to 5, which hold 0, 2, 3.
  node.GetFacet(1, a, b, c);
  EXPECT_EQ(std::vector<std::int32_t>({a, b, c}), (std::vector<std::int32_t>{0, 2, 3}));
  EXPECT_THROW(node.GetFacet(2, a, b, c), base::Error);
  float x = 9, y = 9, z = 9;
  node.GetVertex(2, x, y, z);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);
  x = y = z = 9;
  // The two ends differ: an index past the last vertex leaves the outputs alone, while a negative
  // one throws.
  node.GetVertex(4, x, y, z);  // past the copy: untouched
  EXPECT_EQ(x, 9);
  EXPECT_THROW(node.GetVertex(-1, x, y, z), base::Error);

  node.Translate(1, 2, 3);
  EXPECT_EQ(node.Mesh->Vertices()[0].z, 3);
  node.FlipNormals();
  EXPECT_EQ(node.Mesh->Vertices()[0].nz, 1);
  node.FlipNormals();
  EXPECT_EQ(node.Mesh->Vertices()[0].nz, -1);
  EXPECT_FALSE(node.ConvertMeshToFVF(0x142));  // another format: its text shown
  EXPECT_EQ(host.calls("MessageBox").size(), 1u);
  CD3DMesh empty;
  // Without a mesh the conversion also returns false, but silently: the message count stays at 1.
  EXPECT_FALSE(empty.ConvertMeshToFVF(kMeshFVF));
  EXPECT_EQ(host.calls("MessageBox").size(), 1u);
}

// ExposeData held the face count in 16 bits: past 32,767 faces it overflowed.
TEST(MeshNode, ExposeDataOfAMeshPastSixteenBitsRegression) {
  // 40000 faces exceed the signed 16-bit limit of 32767, and 70000 vertices exceed 65535, so the
  // mesh needs 32-bit indices.
  const std::uint32_t faces = 40000, vertices = 70000;
  auto m = std::make_shared<D3DXMesh>(faces, vertices, D3DXMESH_MANAGED | D3DXMESH_32BIT);
  std::vector<std::uint32_t> idx(std::size_t{faces} * 3);
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<std::uint32_t>(i % vertices);
  m->SetIndices(idx);
  CD3DMesh node;
  node.InitFromD3DXMesh(m);
  node.ExposeData();
  EXPECT_EQ(node.FaceCount, 40000);
  std::int32_t a, b, c;
  node.GetFacet(39999, a, b, c);
  // The last index entry is 3 * 39999 + 2 = 119999, which wraps to vertex 49999, itself too large
  // for a signed 16-bit value.
  EXPECT_EQ(c, static_cast<std::int32_t>((3 * 39999 + 2) % vertices));
}

TEST(MeshNode, SelectedFaceIsDrawnInTheSelectionMaterialAndTheDeviceMaterialKept) {
  Globals().g_dev = std::make_shared<Direct3DDevice8>(D3DPRESENT_PARAMETERS{}, 8, 8);
  auto& dev = *Globals().g_dev;
  CD3DMesh node;
  node.InitFromD3DXMesh(Square());
  // Faces are numbered from 1 here: in a mesh of two faces 2 is accepted and 3 is refused.
  node.SelectedFace = 3;
  EXPECT_THROW(node.SetSelectedFace(), base::Error);  // past the mesh
  node.SelectedFace = 2;
  node.SetSelectedFace();
  const D3DMATERIAL8 before = Alpha(0.75f);
  dev.SetMaterial(before);
  std::vector<DeviceCall> calls;
  dev.SetCallRecorder(&calls);
  // With neither materials nor an override the node draws no subset in the translucent pass, so
  // the recorded calls come from the highlight.
  node.RenderEx(dev, false, true);  // the highlight shows in either pass
  dev.SetCallRecorder(nullptr);
  ASSERT_FALSE(calls.empty());
  // The closing SetMaterial puts back the material with alpha 0.75 that was set before rendering.
  // Without it, later meshes drawn with the device's material would take on the selection colour.
  EXPECT_EQ(calls.back().name, "SetMaterial");
  EXPECT_EQ(dev.GetMaterial().Diffuse.a, 0.75f);
  Globals().g_dev.reset();
}

TEST(MeshNode, LoadsFromAFileFoundOnlyInTheMediaFolder) {
  const std::string dir = testing::TempDir();
  // The process id keeps test runs at the same time from writing each other's file.
  const std::string name = "media_only_" + std::to_string(::getpid()) + ".x";
  D3DMATERIAL8 mats[2] = {Alpha(1), Alpha(0.5f)};
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // it is loaded.
  std::ofstream(dir + name, std::ios::binary) << xfile::SaveMeshToX(*Square(), mats);
  CD3DMesh node;
  Globals().g_mediaPath = dir;
  EXPECT_TRUE(node.InitFromFile(name));
  Globals().g_mediaPath.clear();
  EXPECT_EQ(node.GetMaterialCount(), 2);
  EXPECT_EQ(node.GetMaterial(1).Ambient.a, 0.5f);  // ambient follows diffuse
  // One entry per face edge: 2 faces * 3 edges.
  EXPECT_EQ(node.GetAdjacencyBuffer().size(), 6u);
  EXPECT_EQ(node.ObjectName.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  node.Optimize();
  // After optimizing, the table has one entry for each of the two subsets.
  EXPECT_EQ(node.Mesh->GetAttributeTable().size(), 2u);
  // A failed load also discards the mesh held before.
  EXPECT_FALSE(node.InitFromFile(name));  // not there without the media folder
  EXPECT_FALSE(node.Mesh);
  std::remove((dir + name).c_str());
}

// A mesh whose X file gives it no material used to load with none, so nothing of it
// was drawn. It draws opaque in the default material now, and a scene block saved from
// a mesh without materials (no material lines, no list in its X data) reads back so.
TEST(MeshNode, MeshWithoutMaterialInItsFileIsInvisibleRegression) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  // Expects a single opaque black material and one draw, in the opaque pass.
  auto expect_default = [](CD3DMesh& node) {
    ASSERT_EQ(node.GetMaterialCount(), 1);
    const D3DMATERIAL8 m = node.GetMaterial(0);
    EXPECT_EQ(m.Diffuse.a, 1.0f);
    EXPECT_EQ(m.Diffuse.r + m.Diffuse.g + m.Diffuse.b, 0.0f);
    EXPECT_EQ(m.Ambient.a, 1.0f);  // ambient follows diffuse
    EXPECT_EQ(Passes(node), (std::vector<std::string>{"MTD", ""}));
  };
  CD3DMesh node;
  ASSERT_TRUE(node.InitFromXText(xfile::SaveMeshToX(*Square(), {})));
  expect_default(node);

  CD3DMesh bare;
  bare.InitFromD3DXMesh(Square());
  // Removes the slots while keeping the mesh, so the saved block states a count of 0.
  bare.SetMaterialCount(0);
  std::ostringstream out;
  bare.SaveMesh(out, 1);
  ASSERT_NE(out.str().find("Materials 0"), std::string::npos);
  std::istringstream in(out.str());
  // LoadFromScene starts after the opening line, so that line is consumed here.
  ReadKeywordValue("BEGIN MESH", in, false);
  CD3DMesh back;
  back.LoadFromScene(in);
  // A keyword out of place makes ReadKeywordValue show a message, so an empty list means the saved
  // lines came in the order the loader reads them.
  EXPECT_TRUE(host.calls("MessageBox").empty());
  expect_default(back);
  std::string rest;
  // With the whole block consumed, getline finds nothing and sets eof; a leftover line would end
  // up in rest.
  std::getline(in, rest);
  EXPECT_TRUE(rest.empty() && in.eof());  // read to its END MESH line
}

}  // namespace
}  // namespace mdv::scene3d
