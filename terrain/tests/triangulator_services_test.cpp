// The triangulator's services: plane heights, clipping two meshes to their overlap,
// triangle crossings, VRML input (with every prefix of a file and junk) and the
// version.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "platform/scripted_host.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/analysis/wrl_reader.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/mesh_invariants.h"
#include "terrain/tests/mesh_oracles.h"

namespace mdv::terrain {
namespace triangulator_services_test {

// The process id in the name keeps test runs that share the temporary folder from writing over
// each other's files.
std::string TempName(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("mdv_wrl_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

TEST(TriangulatorServicesTest, PlaneHeight) {
  Triangulator t;
  // The arguments are three points as x, y, z, then the place asked for. These points lie on z = x
  // + 2y, so (0.5, 0.5) gives 0.5 + 1 = 1.5.
  EXPECT_EQ(t.GetZFromPlane(0, 0, 0, 1, 0, 1, 0, 1, 2, 0.5, 0.5), 1.5);
  // The place lies far outside the triangle: the height comes from the unbounded plane, here level
  // at 5.
  EXPECT_EQ(t.GetZFromPlane(10, 10, 5, 11, 10, 5, 10, 11, 5, -300, 7), 5);
  // Collinear in plan: the first point's height.
  EXPECT_EQ(t.GetZFromPlane(0, 0, 4, 1, 1, 9, 2, 2, 7, 5, 0), 4);
  EXPECT_EQ(t.Version().empty(), false);
  // regex_match must cover the whole string: three numbers joined by dots, without leading zeros,
  // the first at least 1.
  EXPECT_TRUE(std::regex_match(t.Version(), std::regex("[1-9][0-9]*\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)")));
}

TEST(TriangulatorServicesTest, TriangleCrossings) {
  Triangulator t;
  // The 7s mark slots not yet written, so a result left over from the start shows up in the
  // checks.
  double q[6] = {7, 7, 7, 7, 7, 7};
  // The second triangle stands in the plane x = 1. Its slanted sides pass z = 0 a sixth of the way
  // up, at y = -1 + 2/6 = -2/3 and y = 3 - 2/6 = 8/3; the first triangle starts at y = 0, which
  // cuts the lower end off.
  EXPECT_EQ(t.TriangleIntersectTriangle(0, 0, 0, 4, 0, 0, 0, 4, 0, 1, -1, -1, 1, 3, -1, 1, 1, 5, q[0],
                                        q[1], q[2], q[3], q[4], q[5]),
            1);
  // A horizontal triangle pierced by a vertical one: x = 1, y from 0 to 8 / 3.
  EXPECT_EQ(q[0], 1);
  EXPECT_NEAR(q[2], 0, 1e-12);
  EXPECT_NEAR(q[5], 0, 1e-12);
  // The difference is taken without its sign because the order of the two ends is not part of what
  // is checked.
  EXPECT_NEAR(std::abs(q[4] - q[1]), 8.0 / 3, 1e-12);
  double r[6] = {7, 7, 7, 7, 7, 7};
  // Parallel triangles five apart: no crossing, answered by 0.
  EXPECT_EQ(t.TriangleIntersectTriangle(0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 5, 4, 0, 5, 0, 4, 5, r[0], r[1],
                                        r[2], r[3], r[4], r[5]),
            0);
  // Both triangles lie in z = 0 and overlap, so there is no single crossing segment; 2 tells this
  // case from a miss.
  EXPECT_EQ(t.TriangleIntersectTriangle(0, 0, 0, 4, 0, 0, 0, 4, 0, 1, 1, 0, 3, 1, 0, 1, 2, 0, r[0], r[1],
                                        r[2], r[3], r[4], r[5]),
            2);
  // Still the 7 from the start: neither the answer 0 nor the answer 2 wrote this coordinate.
  EXPECT_EQ(r[0], 7);
}

// Builds a mesh over (n + 1) x (n + 1) grid points. The heights lie on one plane in absolute x and
// y, so an interpolated height does not depend on which diagonal the triangulation picks in a
// square.
std::unique_ptr<TriangleMesh> Square(double x0, double y0, double side, int n, double z0) {
  PointList pts;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const double x = x0 + side * i / n, y = y0 + side * j / n;
      pts.AddVertex(x, y, z0 + 0.1 * x + 0.05 * y, 0);
    }
  }
  Triangulator t;
  t.Initialise(pts, nullptr);
  return t.GetTriangleMesh();
}

TEST(OptimizeMeshesTest, ClipsBothToTheOverlap) {
  // The squares cover 0 to 10 both ways, and 5 to 15 by 3 to 13, so they share x 5 to 10 and y 3
  // to 10. The first has grid lines every 2, none at x = 5 or y = 3, so clipping has to cut
  // through triangles and not just drop some.
  auto m1 = Square(0, 0, 10, 5, 100);
  auto m2 = Square(5, 3, 10, 4, 50);
  Triangulator t;
  t.OptimizeMeshes(m1, m2);
  ASSERT_NE(m1, nullptr);
  ASSERT_NE(m2, nullptr);
  for (const auto* m : {m1.get(), m2.get()}) {
    double e[6];
    // The order is least x, y, z, then greatest x, y, z. The z slots, 2 and 5, go unchecked since
    // the two meshes differ in height.
    m->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    EXPECT_NEAR(e[0], 5, 1e-9);
    EXPECT_NEAR(e[1], 3, 1e-9);
    EXPECT_NEAR(e[3], 10, 1e-9);
    EXPECT_NEAR(e[4], 10, 1e-9);
    EXPECT_GT(m->TriangleCount(), 0);
  }
  // Each keeps its own heights.
  EXPECT_NEAR(m1->InterpolateZ(7, 7), 100 + 0.7 + 0.35, 1e-9);
  EXPECT_NEAR(m2->InterpolateZ(7, 7), 50 + 0.7 + 0.35, 1e-9);
}

TEST(OptimizeMeshesTest, NothingChangesWithoutAnOverlapToClipTo) {
  struct Case {
    const char* name;
    std::unique_ptr<TriangleMesh> a, b;
  };
  Case cases[] = {{"same outline", Square(0, 0, 10, 5, 1), Square(0, 0, 10, 5, 9)},
                  {"apart", Square(0, 0, 10, 5, 1), Square(50, 50, 10, 2, 9)},
                  {"no triangles", std::make_unique<TriangleMesh>(), Square(0, 0, 10, 2, 9)},
                  {"null", nullptr, Square(0, 0, 10, 2, 9)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The addresses are noted before the call, which gets the owning pointers themselves and could
    // replace the meshes; equal addresses afterwards mean both objects were left in place.
    const TriangleMesh* a = c.a.get();
    const TriangleMesh* b = c.b.get();
    Triangulator t;
    t.OptimizeMeshes(c.a, c.b);
    EXPECT_EQ(c.a.get(), a);
    EXPECT_EQ(c.b.get(), b);
  }
}

// --- VRML input -------------------------------------------------------------------------------

TEST(WrlReaderTest, FirstWord) {
  struct Case {
    const char* text;
    const char* sep;
    const char* word;
    const char* rest;
  };
  // Blanks around the word and the rest are trimmed, but other characters stay: split at a blank,
  // "-3," keeps its comma. Without a separator in the text, the whole text is the word and the
  // rest is empty.
  const Case cases[] = {{"  1.5 2.5 -3,  ", " ", "1.5", "2.5 -3,"},
                        {"-3.5,", ",", "-3.5", ""},
                        {"12", ",", "12", ""},
                        {"", " ", "", ""},
                        {" ] ", " ", "]", ""},
                        {"0,  1, 2", ",", "0", "1, 2"},
                        {"a::b", "::", "a", "b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A value from before the call shows that the rest is overwritten even where it comes out
    // empty.
    std::string rest = "old";
    EXPECT_EQ(GetFirstWord(c.text, rest, c.sep), c.word);
    EXPECT_EQ(rest, c.rest);
  }
  // The rest read back into itself, word by word.
  std::string rest = "4 5 6";
  // Input and output are the same string here, so the function must not change the rest before it
  // has finished reading the text.
  EXPECT_EQ(GetFirstWord(rest, rest, " "), "4");
  EXPECT_EQ(GetFirstWord(rest, rest, " "), "5");
  EXPECT_EQ(GetFirstWord(rest, rest, ","), "6");
  EXPECT_EQ(rest, "");
}

// Points come one to a line and two to a line, the last without a comma, and both faces share a
// line. The indexes count from 0, while the mesh numbers its triangles from 1.
const char* kSmall =
    "#VRML V2.0 utf8\n"
    "#tx 0\n#ty 0\n"
    "Shape { geometry IndexedFaceSet {\n"
    "  coord Coordinate {\n"
    "point [\n"
    "1 2 3,\n"
    "4 5 6, 7 8 9,\n"
    "10 11 12\n"
    "]\n"
    "}\n"
    "coordIndex [\n"
    "0, 1, 2, -1, 0, 2, 3, -1,\n"
    "]\n"
    "} }\n";

TEST(WrlReaderTest, PointsAxesAndFaces) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  auto m = ReadWrlText(kSmall);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->PointCount(), 4);
  ASSERT_EQ(m->TriangleCount(), 2);
  double v[9];
  m->GetTriangle(1, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
  // A file point x, y, z becomes X = x, Y = -z, Z = y: "1 2 3" reads as (1, -3, 2). The corners
  // are collinear in plan, yet the reader keeps the triangle.
  EXPECT_EQ((std::vector<double>(v, v + 9)), (std::vector<double>{1, -3, 2, 4, -6, 5, 7, -9, 8}));
  m->GetTriangle(2, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
  EXPECT_EQ((std::vector<double>(v, v + 9)), (std::vector<double>{1, -3, 2, 7, -9, 8, 10, -12, 11}));
  EXPECT_TRUE(testing::IsIndexedTin(*m));
  EXPECT_TRUE(host.calls("MessageBox").empty());
}

TEST(WrlReaderTest, SavedMeshReadsBackRoundedAndTurned) {
  auto mesh = testing::GridMesh(6, 3.3, 0.3, 8);
  // The shift gives coordinates more than two decimals, so the rounding on saving has something to
  // do.
  mesh->Translate(1000.123, -20.456, 7.0049);
  const std::string file = TempName("round_trip.wrl");
  mesh->SaveToWRL(file);
  Triangulator t;
  auto back = t.LoadFromWRL(file);
  // Removed before the first assertion, which would leave the test early and the file behind.
  std::filesystem::remove(file);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->TriangleCount(), mesh->TriangleCount());
  auto r2 = [](double v) { return std::nearbyint(v * 100) / 100; };
  for (std::int32_t k = 1; k <= mesh->TriangleCount(); ++k) {
    double a[9], b[9];
    mesh->GetTriangle(k, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    back->GetTriangle(k, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
    const int order[3] = {1, 0, 2};  // V2, V1, V3: the orientation reversed
    for (int c = 0; c < 3; ++c) {
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(b[3 * c + d], r2(a[3 * order[c] + d]), 1e-9) << k;
    }
    // Swapping two corners turns the triangle over, hence the opposite sign.
    EXPECT_EQ(back->GetTriangleOrientation(k), -mesh->GetTriangleOrientation(k));
  }
}

TEST(WrlReaderTest, FacesOfFourOrMoreCornersAreFanned) {
  // The reader took four indexes a face and went out of step on a quadrilateral.
  const std::string text =
      "IndexedFaceSet { coord Coordinate { point [\n0 0 0, 1 0 0, 1 0 -1, 0 0 -1, 0.5 0 -2\n]\n}\n"
      "coordIndex [\n0, 1, 2, 3, -1, 3, 2,\n4, -1\n]\n}\n";
  // In plan the first face is the unit square, fanned into two triangles of total area 1. The
  // second, whose indexes run over a line break, has base 1 and height 1, so 0.5: three triangles
  // in all.
  auto m = ReadWrlText(text);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->TriangleCount(), 3);
  double area = 0, s = 0;
  for (std::int32_t k = 1; k <= 3; ++k) {
    // Cleared for each triangle, so that a call that sets nothing cannot count the previous area
    // again.
    s = 0;
    m->TriangleInfo(k, &s);
    area += s;
  }
  EXPECT_NEAR(area, 1 + 0.5, 1e-12);
}

TEST(WrlReaderTest, BadFiles) {
  struct Case {
    const char* name;
    std::string text;
    bool mesh;
    std::int32_t triangles;
  };
  // Three points allow the indexes 0 to 2, so 3 is already refused. A file with points but no
  // faces still gives a mesh, with no triangles, and not null.
  const Case cases[] = {
      {"empty", "", false, 0},
      {"no IndexedFaceSet", "Coordinate { point [ 1 2 3, ] }", false, 0},
      {"no Coordinate", "IndexedFaceSet { point [\n1 2 3\n]\n}", false, 0},
      {"face past the points", "IndexedFaceSet { Coordinate { point [\n1 2 3, 4 5 6, 7 8 9\n]\n} coordIndex [\n0, 1, 3, -1\n]\n", false, 0},
      {"negative index", "IndexedFaceSet { Coordinate { point [\n1 2 3, 4 5 6, 7 8 9\n]\n} coordIndex [\n0, -2, 1, -1\n]\n", false, 0},
      {"huge index", "IndexedFaceSet { Coordinate { point [\n1 2 3, 4 5 6, 7 8 9\n]\n} coordIndex [\n0, 1e300, 1, -1\n]\n", false, 0},
      {"number beyond a double", "IndexedFaceSet { Coordinate { point [\n1 2 3e999, 4 5 6\n]\n}\n", false, 0},
      {"non-numeric words read 0", "IndexedFaceSet { Coordinate { point [\nx 2 3, 4 y 6, 7 8 z\n]\n} coordIndex [\nzero, 1, 2, -1\n]\n", true, 1},
      {"no faces", "IndexedFaceSet { Coordinate { point [\n1 2 3, 4 5 6, 7 8 9\n]\n}\n", true, 0},
      {"lists never closed", "IndexedFaceSet { Coordinate { point [\n1 2 3, 4 5 6, 7 8 9\ncoordIndex [\n0, 1, 2, -1", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case starts the record of message boxes empty, so the count below
    // belongs to this text alone.
    platform::ScriptedHost host;
    platform::ScopedHost scoped(host);
    auto m = ReadWrlText(c.text);
    EXPECT_EQ(m != nullptr, c.mesh);
    if (m) {
      EXPECT_EQ(m->TriangleCount(), c.triangles);
      EXPECT_TRUE(host.calls("MessageBox").empty());
    } else {
      ASSERT_EQ(host.calls("MessageBox").size(), 1u);
      EXPECT_EQ(host.calls("MessageBox")[0].args[0], "Error reading WRL file");
    }
  }
  Triangulator t;
  try {
    // A missing file is raised as an error to the caller, unlike unreadable content, which gives a
    // message and null.
    t.LoadFromWRL(TempName("missing.wrl"));
    FAIL() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrFileNotFound);
  }
}

// Every prefix of a saved file, and junk: a mesh that holds together, or the message
// and nothing. Run under AddressSanitizer with the sanitizer build.
TEST(WrlReaderTest, EveryPrefixAndJunk) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  auto mesh = testing::GridMesh(2, 5.0, 0.3, 3);
  const std::string file = TempName("prefix.wrl");
  mesh->SaveToWRL(file);
  std::string text = base::ReadFileBytes(file);
  std::filesystem::remove(file);
  // With a second document appended, the longer prefixes hold a complete file followed by part of
  // another.
  text += kSmall;
  auto check = [](const std::string& s) {
    auto m = ReadWrlText(s);
    if (m) {
      EXPECT_TRUE(testing::IsIndexedTin(*m, false));
    }
  };
  // Runs from the empty text to the whole one, both included.
  for (std::size_t n = 0; n <= text.size(); ++n) check(text.substr(0, n));
  // The fixed seed makes a failing junk text come up again on the next run.
  std::mt19937 rng(5);
  const std::string alphabet = "0123456789-+.eE, []\n\r\t#IndexedFaceSetCoordinatepointcoordIndex";
  for (int k = 0; k < 300; ++k) {
    std::string junk = "IndexedFaceSet Coordinate point [";
    const int len = static_cast<int>(rng() % 200);
    for (int i = 0; i < len; ++i) {
      // Every third text takes any byte value, zero included; the others draw on digits,
      // separators and keyword letters, which get further into the number parsing.
      junk += (k % 3 == 0) ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    }
    check(junk);
    // The opening words are 33 characters long, so this tries the random part alone; when that has
    // length 0 it is the empty text.
    check(junk.substr(33));
  }
}

}  // namespace triangulator_services_test
}  // namespace mdv::terrain
