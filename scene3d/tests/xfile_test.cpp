/*
 * Tests X files in both directions: text is parsed into a tree of objects, the tree becomes a mesh
 * with materials, texture names and adjacency, and a mesh is written back to text. Fixture files
 * serve the detailed checks of a tree and a known mesh, short texts in the code serve the default
 * material and the error cases, and seeded random meshes serve the round trip. Bad input has to
 * surface as base::Error, whether parsing or loading meets it.
 */
#include "scene3d/xfile/xfile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "base/error.h"
#include "scene3d/xfile/xmesh.h"
#include "mdv_test_paths.h"

namespace mdv::scene3d::xfile {
namespace {

// Reads raw bytes with no newline translation, so the tests see and cut the text exactly as
// stored. A file that cannot be opened gives an empty string here, not an error; the parser then
// rejects it as not an X file.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(MDV_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Finds the nth direct child of a type, counting from 0, and passes over references so that only
// objects defined in place count. nth drops only on a match, because it is tested last: with nth =
// 1 the first match lowers it to 0 and the second is returned. The result is null when there is no
// such child, and it points into the tree, so the XFile must outlive it.
const XData* Child(const XData& x, const std::string& type, int nth = 0) {
  for (const XChild& c : x.Children())
    if (c.object && !c.reference && c.object->GetType() == type && nth-- == 0) return c.object.get();
  return nullptr;
}

TEST(XReader, ExporterFileWithTemplatesCommentsReferencesAndAnimation) {
  const XFile f = ParseXFile(Fixture("box_anim.x"));
  // Templates, the header's kin and the unknown AnimTicksPerSecond are not objects here.
  ASSERT_EQ(f.objects.size(), 4u);
  EXPECT_EQ(f.objects[0]->GetType(), "TID_D3DRMHeader");
  EXPECT_EQ(f.objects[1]->GetType(), "TID_D3DRMMaterial");
  EXPECT_EQ(f.objects[2]->GetType(), "TID_D3DRMFrame");
  EXPECT_EQ(f.objects[2]->GetName(), "Scene_Root");
  EXPECT_EQ(f.objects[3]->GetType(), "TID_D3DRMAnimationSet");

  const XData* box = Child(*f.objects[2], "TID_D3DRMFrame");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->GetName(), "Box");
  float m[16];
  Child(*box, "TID_D3DRMFrameTransformMatrix")->GetDataFromOffset(0, 64, m);
  EXPECT_EQ(m[12], 2.0f);
  EXPECT_EQ(m[15], 1.0f);
  // Four bytes in, a 64-byte read would end at 68, past the matrix's 16 floats, and has to throw.
  EXPECT_THROW(Child(*box, "TID_D3DRMFrameTransformMatrix")->GetDataFromOffset(4, 64, m), base::Error);
  ASSERT_TRUE(Child(*box, "TID_D3DRMFrame"));  // Lid, after a "#" comment

  // The animation's frame is a reference resolved by name; its keys in binary layout.
  const XData& anim = *f.objects[3]->Children()[0].object;
  ASSERT_TRUE(anim.Children()[0].reference);
  EXPECT_EQ(anim.Children()[0].object.get(), box);
  const XData* key = Child(anim, "TID_D3DRMAnimationKey");
  std::uint32_t head[2];
  key->GetDataFromOffset(0, 8, head);
  EXPECT_EQ(head[0], 0u);
  EXPECT_EQ(head[1], 2u);
  // The two leading integers are the key type and the key count. Each key is a time, a value count
  // and four floats, 4 + 4 + 16 = 24 bytes, so two keys bring the data to 56 bytes.
  EXPECT_EQ(key->Data().size(), 8u + 2 * 24);
}

TEST(XMeshLoad, QuadsSplitByTheirNormalsGetSubsetsTexturesAndAdjacency) {
  const XFile f = ParseXFile(Fixture("box_anim.x"));
  const XData* mesh = Child(*Child(*f.objects[2], "TID_D3DRMFrame"), "TID_D3DRMMesh");
  const XMesh x = LoadMeshFromXof(*mesh);
  // 8 corners, each on three faces with three normals: two copies each.
  EXPECT_EQ(x.mesh->GetNumVertices(), 24u);
  EXPECT_EQ(x.mesh->GetNumFaces(), 12u);
  EXPECT_FALSE(x.mesh->Is32Bit());
  const auto v = x.mesh->Vertices();
  const auto idx = x.mesh->Indices();
  // First quad (0, 1, 2, 3) fans into (0, 1, 2), (0, 2, 3), normal -z on every corner.
  EXPECT_EQ((std::vector<std::uint32_t>(idx.begin(), idx.begin() + 6)),
            (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
  for (std::uint32_t f2 = 0; f2 < 12; ++f2) {
    const D3DVECTOR n{v[idx[3 * f2]].nx, v[idx[3 * f2]].ny, v[idx[3 * f2]].nz};
    // The corners of a triangle can agree on a normal only because shared corners were split where
    // faces meet; 8 unsplit vertices would fail here.
    for (int k = 1; k < 3; ++k) {
      EXPECT_EQ(v[idx[3 * f2 + k]].nx, n.x);
      EXPECT_EQ(v[idx[3 * f2 + k]].nz, n.z);
    }
  }
  EXPECT_EQ(v[0].tv, 1.0f);  // the file's vertices keep their place
  const std::vector<std::uint32_t> attr(x.mesh->Attributes().begin(), x.mesh->Attributes().end());
  EXPECT_EQ(attr, (std::vector<std::uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}));
  ASSERT_EQ(x.materials.size(), 2u);
  EXPECT_EQ(x.materials[0].Diffuse.r, 1.0f);
  EXPECT_EQ(x.materials[0].Power, 8.0f);
  EXPECT_EQ(x.materials[1].Diffuse.a, 0.5f);
  EXPECT_EQ(x.texture_names, (std::vector<std::string>{"", "grass.bmp"}));
  // A closed box: every edge has a neighbour, and the relation is mutual.
  ASSERT_EQ(x.adjacency.size(), 36u);
  for (std::uint32_t f2 = 0; f2 < 12; ++f2)
    for (int e = 0; e < 3; ++e) {
      // g is the face across edge e. It serves as an index below, so its bound is an ASSERT. The
      // neighbour may list f2 under another edge number, which is why all three of its slots are
      // searched.
      const std::uint32_t g = x.adjacency[3 * f2 + e];
      ASSERT_LT(g, 12u);
      EXPECT_TRUE(x.adjacency[3 * g] == f2 || x.adjacency[3 * g + 1] == f2 || x.adjacency[3 * g + 2] == f2);
    }

  // The whole file as one mesh: the frames' translation (2, 0, 0) applied.
  const XMesh whole = LoadMeshFromX(f);
  // Loaded through the file, the vertex is moved by the frame's shift of 2: x = 1 here is -1 in
  // the mesh's own space.
  EXPECT_EQ(whole.mesh->Vertices()[0].x, 1.0f);
}

TEST(XMeshLoad, OtherExporterPolygonWithoutNormalsAndUnknownChildren) {
  const XMesh x = LoadMeshFromX(ParseXFile(Fixture("pentagon.x")));
  EXPECT_EQ(x.mesh->GetNumVertices(), 5u);
  const std::vector<std::uint32_t> idx(x.mesh->Indices().begin(), x.mesh->Indices().end());
  // Without normals nothing is split, so five corners stay five vertices, and the fan from corner
  // 0 turns n corners into n - 2 triangles.
  EXPECT_EQ(idx, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
  EXPECT_EQ(x.mesh->Vertices()[4].z, 1e-3f);
  EXPECT_EQ(x.mesh->Vertices()[4].nx, 0.0f);
  ASSERT_EQ(x.materials.size(), 1u);
  EXPECT_EQ(x.materials[0].Diffuse.g, 0.4f);
}

// Meshes without materials got none: nothing of them was drawn, and merged into one
// mesh their faces took the next mesh's first material.
TEST(XMeshLoad, MeshWithoutMaterialGetsTheDefaultOneRegression) {
  const std::string bare = "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
  const std::string red =
      "Mesh { 3; 0;0;1;, 1;0;1;, 0;1;1;; 1; 3;0,1,2;;\n"
      " MeshMaterialList { 1; 1; 0;; Material { 1;0;0;1;; 5; 0;0;0;; 0;0;0;; } } }";
  // The default material shows as red 0 with alpha 1. In a merged mesh the second mesh's subsets
  // start after the first mesh's materials, which gives {0, 1} in either order. default_material
  // is true only when no mesh brought a material of its own, so one red mesh is enough to clear
  // it.
  const struct {
    const char* name;
    std::string text;
    std::vector<float> reds;  // diffuse red of each material
    std::vector<std::uint32_t> subsets;
    bool default_material;
  } cases[] = {
      {"no list", bare, {0}, {0}, true},
      {"empty list", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 0; 0; } }",
       {0}, {0}, true},
      {"bare then red, merged", "Frame A { " + bare + " }\nFrame B { " + red + " }", {0, 1}, {0, 1}, false},
      {"red then bare, merged", "Frame B { " + red + " }\nFrame A { " + bare + " }", {1, 0}, {0, 1}, false},
      {"two bare, merged", "Frame A { " + bare + " }\nFrame B { " + bare + " }", {0, 0}, {0, 1}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const XMesh x = LoadMeshFromX(ParseXFile("xof 0303txt 0032\n" + c.text + "\n"));
    ASSERT_EQ(x.materials.size(), c.reds.size());
    ASSERT_EQ(x.texture_names.size(), c.reds.size());
    for (std::size_t i = 0; i < c.reds.size(); ++i) {
      EXPECT_EQ(x.materials[i].Diffuse.r, c.reds[i]);
      EXPECT_EQ(x.materials[i].Diffuse.a, 1.0f);  // opaque: drawn in the first pass
    }
    EXPECT_EQ(std::vector<std::uint32_t>(x.mesh->Attributes().begin(), x.mesh->Attributes().end()),
              c.subsets);
    EXPECT_EQ(x.default_material, c.default_material);
  }
}

// Fills a mesh from the seed alone, so a failure can be repeated. Indices are drawn freely: a face
// may name one vertex twice, and the round trip has to keep that. vertices must not be 0, as the
// indices are a remainder by it.
D3DXMeshPtr RandomMesh(std::uint32_t faces, std::uint32_t vertices, std::uint32_t seed) {
  auto m = std::make_shared<D3DXMesh>(faces, vertices,
                                      D3DXMESH_MANAGED | (vertices > 0xFFFF ? D3DXMESH_32BIT : 0));
  std::mt19937 rng(seed);
  // Raw bit patterns of finite floats: denormals, -0 and extremes included.
  auto f = [&] {
    for (;;) {
      const float x = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
      // Patterns with all eight exponent bits set, 1 in 256, are infinity or NaN. They are drawn
      // again because the reader accepts neither.
      if (std::isfinite(x)) return x;
    }
  };
  for (MeshVertex& v : m->Vertices()) v = {f(), f(), f(), f(), f(), f(), f(), f()};
  // Random bits would hardly ever give these two values, so they are planted in vertex 0.
  m->Vertices()[0].x = -0.0f;
  m->Vertices()[0].y = std::numeric_limits<float>::denorm_min();
  std::vector<std::uint32_t> idx(std::size_t{faces} * 3);
  for (auto& i : idx) i = rng() % vertices;
  m->SetIndices(idx);
  for (auto& a : m->Attributes()) a = rng() % 3;
  return m;
}

TEST(XWriter, ShortestNumbersReadBackBitForBitAndTheTextIsDeterministic) {
  for (std::uint32_t seed : {1u, 2u}) {
    const auto m = RandomMesh(200, 150, seed);
    D3DMATERIAL8 mats[3];
    for (int i = 0; i < 3; ++i) {
      mats[i].Diffuse = {0.1f * i, 1.0f / 3, 0.7f, 0.25f * i};
      mats[i].Power = 16.5f;
      mats[i].Specular = {0.2f, 0.3f, 0.4f, 1};
      mats[i].Emissive = {0, 0, 1e-7f, 1};
    }
    const std::string names[3] = {"", "a b.bmp", ""};
    const std::string text = SaveMeshToX(*m, mats, names);
    EXPECT_EQ(text, SaveMeshToX(*m, mats, names));
    const XMesh back = LoadMeshFromX(ParseXFile(text));
    ASSERT_EQ(back.mesh->GetNumVertices(), m->GetNumVertices());
    // Compared as bytes because == takes -0 and 0 as equal and would miss a lost sign.
    for (std::size_t i = 0; i < m->Vertices().size(); ++i)
      ASSERT_EQ(std::memcmp(&back.mesh->Vertices()[i], &m->Vertices()[i], sizeof(MeshVertex)), 0) << i;
    EXPECT_TRUE(std::equal(back.mesh->Indices().begin(), back.mesh->Indices().end(), m->Indices().begin()));
    EXPECT_TRUE(std::equal(back.mesh->Attributes().begin(), back.mesh->Attributes().end(),
                           m->Attributes().begin()));
    ASSERT_EQ(back.materials.size(), 3u);
    EXPECT_EQ(back.materials[2].Diffuse.a, 0.5f);
    EXPECT_EQ(back.materials[1].Diffuse.g, 1.0f / 3);
    EXPECT_EQ(back.texture_names[1], "a b.bmp");
    // Writing what was read gives the same text again, so repeated loading and saving does not
    // drift.
    EXPECT_EQ(SaveMeshToX(*back.mesh, back.materials, back.texture_names), text);
  }
  // Past 65,535 vertices the indices stay 32-bit.
  const auto big = RandomMesh(10, 70000, 3);
  const XMesh back = LoadMeshFromX(ParseXFile(SaveMeshToX(*big, {})));
  EXPECT_TRUE(back.mesh->Is32Bit());
  EXPECT_TRUE(std::equal(back.mesh->Indices().begin(), back.mesh->Indices().end(), big->Indices().begin()));
  ASSERT_EQ(back.materials.size(), 1u);  // no material list: the default one
  EXPECT_TRUE(back.default_material);

  auto nan = RandomMesh(1, 3, 4);
  // The reader does not take NaN for a number, so the writer has to refuse it instead of making a
  // file that cannot be loaded.
  nan->Vertices()[1].y = std::numeric_limits<float>::quiet_NaN();
  EXPECT_THROW(SaveMeshToX(*nan, {}), base::Error);
}

TEST(XReader, BadInputIsAnErrorNamingWhatWasWrong) {
  // Three valid vertices with the object left open: a case adds its faces and the closing brace,
  // or uses the text as it is to hit the end of the file too early.
  const std::string mesh_head = "xof 0303txt 0032\nMesh {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n";
  const struct {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"binary", "xof 0303bin 0032\x01\x02", "binary"},
      {"tzip", "xof 0303tzip0032xx", "compressed"},
      {"bzip", "xof 0303bzip0032xx", "compressed"},
      {"junk", "hello world, not a model", "not an X file"},
      {"empty", "", "not an X file"},
      {"negative count", "xof 0303txt 0032\nMesh { -3; }", "negative"},
      {"huge count", "xof 0303txt 0032\nMesh { 4000000000; 1;2;3; }", "larger than the data left"},
      {"index past the vertices", mesh_head + " 1;\n 3;0,1,3;;\n}\n", "index 3 of 3"},
      {"face of two corners", mesh_head + " 1;\n 2;0,1;;\n}\n", "at least 3"},
      {"NaN", "xof 0303txt 0032\nMesh { 1; nan;0;0;; 0; }", "a number expected"},
      {"overflowing float", "xof 0303txt 0032\nMesh { 1; 1e999;0;0;; 0; }", "not a finite number"},
      {"minus infinity", "xof 0303txt 0032\nMesh { 1; -inf;0;0;; 0; }", "not a finite number"},
      {"number run into a word", "xof 0303txt 0032\nMesh { 1; 1.5abc;0;0;; 0; }", "not a finite number"},
      {"dangling material", mesh_head + " 1;\n 3;0,1,2;;\n MeshMaterialList { 1; 1; 0;; { Gone } }\n}\n",
       "\"Gone\" is not in the file"},
      {"material index past the list", mesh_head + " 1;\n 3;0,1,2;;\n MeshMaterialList { 1; 1; 4;; }\n}\n",
       "material 4 of 1"},
      {"unclosed object", mesh_head, "end of file"},
      {"wrong texture count", mesh_head + " 1;\n 3;0,1,2;;\n MeshTextureCoords { 1; 0;0;; }\n}\n",
       "1 texture coordinates for 3 vertices"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      LoadMeshFromX(ParseXFile(c.text));
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), 5);
      EXPECT_NE(e.description().find(c.says), std::string::npos) << e.description();
    }
  }
  // Nesting past the stated depth is refused, not recursed into.
  std::string deep = "xof 0303txt 0032\n";
  for (int i = 0; i < kMaxDepth + 5; ++i) deep += "Frame {";
  // The braces balance, so the depth is the only thing wrong with this text.
  for (int i = 0; i < kMaxDepth + 5; ++i) deep += "}";
  EXPECT_THROW(ParseXFile(deep), base::Error);
  // A frame that refers to itself is read once; nothing follows the reference further.
  XFile self = ParseXFile("xof 0303txt 0032\nFrame Loop { { Loop } }\n");
  EXPECT_EQ(self.objects[0]->Children()[0].object, self.objects[0]);
  // The reference does not own its object: the file's objects are freed with it.
  const std::weak_ptr<XData> loop = self.objects[0];
  // loop is weak and keeps nothing alive. If the frame's reference to itself were an owning
  // pointer, its count could not reach 0 and the object would outlast the file.
  self.objects.clear();
  EXPECT_TRUE(loop.expired());
}

TEST(XReader, EveryTruncatedPrefixOfTheFixturesFailsCleanly) {
  for (const char* name : {"box_anim.x", "pentagon.x"}) {
    const std::string text = Fixture(name);
    for (std::size_t n = 0; n < text.size(); ++n) {
      // A prefix may load or throw base::Error; another kind of exception escapes and fails the
      // test. Each prefix is parsed from its start, so the time grows at least with the square of
      // the fixture's size.
      try {
        const XFile f = ParseXFile(std::string_view(text).substr(0, n));
        LoadMeshFromX(f);
      } catch (const base::Error&) {
      }
    }
  }
}

// assimp's command line tools, when installed: each side reads the other's files.
TEST(XPeer, AssimpAndWeReadEachOthersFiles) {
  if (std::system("command -v assimp >/dev/null 2>&1") != 0) GTEST_SKIP() << "assimp not installed";
  const auto m = D3DXCreateBox(2, 4, 6);
  D3DMATERIAL8 mat;
  const std::string path = testing::TempDir() + "xpeer_" + std::to_string(::getpid()) + ".x";
  std::ofstream(path, std::ios::binary) << SaveMeshToX(*m, std::span(&mat, 1));
  const std::string out = path + ".txt";
  ASSERT_EQ(std::system(("assimp info " + path + " > " + out + " 2>&1").c_str()), 0);
  std::ifstream in(out);
  std::ostringstream s;
  s << in.rdbuf();
  // The match includes assimp's column spacing, so the count is found only in this layout of its
  // report.
  EXPECT_NE(s.str().find("Faces:              12"), std::string::npos) << s.str();

  // And a file of assimp's own export loads with its counts (a quad: 4 vertices, 2 faces).
  std::ofstream(path, std::ios::binary)
      << "xof 0303txt 0032\nFrame Root {\n Mesh Quad {\n 4;\n 0;0;0;,\n 1;0;0;,\n 1;1;0;,\n"
         " 0;1;0;;\n 1;\n 4;0,1,2,3;;\n MeshNormals { 1; 0;0;-1;; 1; 4;0,0,0,0;; }\n }\n}\n";
  const std::string exported = path + ".out.x";
  ASSERT_EQ(std::system(("assimp export " + path + " " + exported + " -fx > " + out + " 2>&1").c_str()), 0);
  const XMesh x = LoadMeshFromX(ReadXFile(exported));
  EXPECT_EQ(x.mesh->GetNumVertices(), 4u);
  EXPECT_EQ(x.mesh->GetNumFaces(), 2u);
  for (const std::string& p : {path, out, exported}) std::remove(p.c_str());
}

}  // namespace
}  // namespace mdv::scene3d::xfile
