/*
 * Checks mesh building from two sources: profiles, boxes and lines given in code, and small DXF
 * files written to the temp directory. Profile and DXF tests read the builder's own lists and
 * counts, while the box and line test inspects separate mesh objects handed back, the box needing
 * a device in the globals. The DXF tests install a scripted host first, so that message boxes
 * become recorded calls they can count.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "base/error.h"
#include "platform/scripted_host.h"
#include "scene3d/d3d_util.h"
#include "scene3d/mesh_builder.h"

namespace mdv::scene3d {
namespace {

// Holds a device in the shared globals for one scope only, so a test that expects the no-device
// error finds none, whatever ran before it.
struct WithDevice {
  WithDevice() { Globals().g_dev = std::make_shared<Direct3DDevice8>(D3DPRESENT_PARAMETERS{}, 4, 4); }
  ~WithDevice() { Globals().g_dev.reset(); }
};

TEST(BuilderShapes, ExtrudedProfiles) {
  // A cap triangle has three vertices of its own; a wall has four vertices and six indices. The
  // square gives 2 * 2 * 3 + 4 * 4 = 28 vertices and 12 + 4 * 6 = 36 indices, the flat triangle 3
  // + 3 * 4 = 15 and 3 + 18 = 21.
  const struct {
    const char* name;
    std::vector<std::pair<float, float>> profile;
    float depth;
    std::int32_t vertices, indices;
  } cases[] = {
      {"flat triangle: bottom cap and three zero walls", {{0, 0}, {10, 0}, {0, 10}}, 0, 15, 21},
      {"unit square: two caps and four walls", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 5, 28, 36},
      {"two points: two walls, back and forth", {{0, 0}, {4, 0}}, 2, 8, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MeshBuilder b;
    for (auto [x, y] : c.profile) b.AddProfileVertex(x, y);
    b.Extrude(c.depth);
    EXPECT_EQ(b.vCount, c.vertices);
    EXPECT_EQ(b.iCount, c.indices);
  }
  MeshBuilder b;
  for (auto [x, y] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}) b.AddProfileVertex(x, y);
  b.Extrude(5);
  const auto v = b.VertexList();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].y, 0);
    EXPECT_EQ(v[i].nz, -1);
    EXPECT_EQ(v[6 + i].y, 5);
    EXPECT_EQ(v[6 + i].nz, 1);
  }
  // Caps map the profile's extents with the minimum added: (10, 4) in x 0..20, y 2..6.
  MeshBuilder p;
  for (auto [x, y] : {std::pair{0.0f, 2.0f}, {20.0f, 2.0f}, {20.0f, 6.0f}, {10.0f, 4.0f}, {0.0f, 6.0f}})
    p.AddProfileVertex(x, y);
  p.Extrude(1);
  bool found = false;
  const auto caps = p.VertexList().first(p.VertexList().size() - 5 * 4);  // walls come last
  for (const MeshVertex& m : caps)
    if (m.x == 10 && m.z == 4) {
      found = true;
      // u is (10 + 0) / 20 = 0.5 and v is (4 + 2) / 4 = 1.5. Subtracting the minimum would make v
      // 0.5, which a profile starting at y = 0 could not show.
      EXPECT_EQ(m.tu, 0.5f);
      EXPECT_EQ(m.tv, 1.5f);
    }
  EXPECT_TRUE(found);
}

TEST(BuilderShapes, BoxAndLine) {
  MeshBuilder b;
  EXPECT_THROW(b.CreateBoxWithTextureCoords(2, 4, 6), base::Error);  // no device
  WithDevice device;
  const auto box = b.CreateBoxWithTextureCoords(2, 4, 6);
  EXPECT_EQ(box->GetNumFaces(), 12u);
  EXPECT_EQ(box->GetNumVertices(), 28u);
  const MeshVertex& s0 = box->Vertices()[0];
  EXPECT_EQ((std::vector<float>{s0.x, s0.y, s0.z, s0.nx, s0.ny, s0.nz, s0.tu, s0.tv}),
            (std::vector<float>{-1, 2, -3, 0, 0, 1, 0, 0}));
  // Three faces of six indices fill 0 to 17 and use slots 0 to 11, so index 18 opens the fourth
  // face. The gap of four explains 28 vertices instead of 6 * 4 = 24.
  EXPECT_EQ(box->Indices()[18], 16u);  // slots 12 to 15 are left out
  EXPECT_EQ(b.vCount, 0);
  const auto line = b.Line(0, 0, 0, 1, 2, 3);
  EXPECT_EQ(line->GetNumFaces(), 1u);
  EXPECT_EQ(line->Vertices()[1].z, 3);
}

// Calls in one process all return the same path, so a file must be loaded and removed before the
// next is written. The temporary stream closes at the end of its statement, which puts the body on
// disk before the return.
std::string DxfFile(const std::string& body) {
  const std::string path = testing::TempDir() + "faces_" + std::to_string(::getpid()) + ".dxf";
  std::ofstream(path, std::ios::binary) << body;
  return path;
}

// Writes one entity as DXF pairs of a group code line and a value line. Corner k has x, y and z
// under 10 + k, 20 + k and 30 + k, so corner 2 uses 12, 22 and 32; z is 0 throughout.
std::string Face(const char* name, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                 float y3) {
  std::string s = std::string("0\n") + name + "\n8\n0\n";
  const float c[4][2] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
  for (int k = 0; k < 4; ++k)
    s += std::to_string(10 + k) + "\n" + std::to_string(c[k][0]) + "\n" + std::to_string(20 + k) + "\n" +
         std::to_string(c[k][1]) + "\n" + std::to_string(30 + k) + "\n0\n";
  return s;
}

TEST(BuilderShapes, DxfFacesBecomeTwoTrianglesEach) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  const struct {
    const char* name;
    std::string body;
    std::int32_t vertices;
  } cases[] = {
      {"a LINE and a 3DFACE", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n5\n" + Face("3DFACE", 0, 0, 10, 0, 10, 10, 0, 10) + "0\nENDSEC\n0\nEOF\n", 4},
      {"lower case matches", "0\nSECTION\n2\nENTITIES\n" + Face("3dface", 0, 0, 1, 0, 1, 1, 0, 1) + "0\nENDSEC\n", 4},
      {"a leading blank does not", "0\nSECTION\n2\nENTITIES\n" + Face(" 3DFACE", 0, 0, 1, 0, 1, 1, 0, 1) + "0\nENDSEC\n", 0},
      {"the first ENDSEC ends the load",
       "0\nSECTION\n2\nENTITIES\n" + Face("3DFACE", 0, 0, 1, 0, 1, 1, 0, 1) + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
           Face("3DFACE", 0, 0, 1, 0, 1, 1, 0, 1) + "0\nENDSEC\n",
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MeshBuilder b;
    const std::string path = DxfFile(c.body);
    b.LoadDXF(path);
    std::remove(path.c_str());
    EXPECT_EQ(b.vCount, c.vertices);
  }
  EXPECT_TRUE(host.calls("MessageBox").empty());
  MeshBuilder b;
  const std::string path = DxfFile(std::string(cases[0].body));
  b.LoadDXF(path);
  std::remove(path.c_str());
  EXPECT_EQ(std::vector<std::int16_t>(b.IndexList().begin(), b.IndexList().end()),
            (std::vector<std::int16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(b.VertexList()[1].tu, 1);
}

// An unreadable file repeated its message without end; past 8,192 faces the 16-bit
// indices overflowed and faces were skipped silently.
TEST(BuilderShapes, DxfUnreadableFileAndTooManyFacesEndWithOneMessageRegression) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  MeshBuilder b;
  b.LoadDXF(testing::TempDir() + "no_such_file.dxf");
  ASSERT_EQ(host.calls("MessageBox").size(), 1u);
  EXPECT_EQ(host.calls("MessageBox")[0].args.back(), "Error in loading DXF file");
  EXPECT_EQ(host.calls("MessageBox")[0].args[0].rfind("File not found: ", 0), 0u);
  // A file too large for memory was "not found" (sparse: it costs no disk).
  {
    const std::string huge = DxfFile("0\nEOF\n");
    std::error_code ec;
    // Some file systems refuse a file of 8 << 40 bytes; ec is then set and the check is skipped.
    std::filesystem::resize_file(huge, std::uintmax_t{8} << 40, ec);
    if (!ec) {
      host.ClearCalls();
      b.LoadDXF(huge);
      ASSERT_EQ(host.calls("MessageBox").size(), 1u);
      EXPECT_EQ(host.calls("MessageBox")[0].args[0].rfind("Cannot read " + huge + ": the file holds 8.0 TB", 0), 0u)
          << host.calls("MessageBox")[0].args[0];
    }
    std::remove(huge.c_str());
  }
  std::string body = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < 8200; ++i) body += Face("3DFACE", 0, 0, 1, 0, 1, 1, float(i), 1);
  body += "0\nENDSEC\n";
  const std::string path = DxfFile(body);
  host.ClearCalls();
  b.LoadDXF(path);
  std::remove(path.c_str());
  EXPECT_EQ(host.calls("MessageBox").size(), 1u);
  // 8,192 faces of four vertices use indices 0 to 32767, the most a signed 16-bit index holds, so
  // 8 of the 8,200 faces are left out.
  EXPECT_EQ(b.vCount, 8192 * 4);
  EXPECT_EQ(b.IndexList().back(), 32767);
}

}  // namespace
}  // namespace mdv::scene3d
