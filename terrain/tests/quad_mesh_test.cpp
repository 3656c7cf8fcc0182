/*
 * Checks a quad mesh along three paths: saving to a text file, reading quads back by 1-based
 * index, and conversion to a triangle mesh. The file tests run in a fixture with a scratch folder
 * and compare the saved bytes with golden files from the test data folder. The others work in
 * memory. Throughout, quads travel as flat arrays of twelve doubles, x, y, z for each of four
 * corners, which two small helpers unpack into the mesh's calls.
 */
#include "terrain/model/quad_mesh.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "mesh_invariants.h"
#include "terrain/model/triangle_mesh.h"
#include "mdv_test_paths.h"

namespace mdv::terrain {
namespace quad_mesh_test {

namespace fs = std::filesystem;

using Quad = std::array<double, 12>;

void Add(QuadMesh& m, const Quad& q) {
  m.AddQuad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8], q[9], q[10], q[11]);
}

// Every slot starts at `fill`, so an index for which GetQuad writes nothing comes back as twelve
// fill values. Callers pass -7, a value no test quad contains, to tell untouched outputs from real
// coordinates.
Quad Get(const QuadMesh& m, std::int32_t idx, double fill) {
  Quad q;
  q.fill(fill);
  m.GetQuad(idx, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8], q[9], q[10], q[11]);
  return q;
}

std::string Golden(const std::string& name) {
  return base::ReadFileBytes(std::string(MDV_TEST_DATA) + "/" + name);
}

// Gives each test its own folder, named from the process id and the test name, so tests running in
// parallel processes do not overwrite each other's out.txt.
class QuadMeshFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mdv_quad_mesh_" + std::to_string(::getpid()) + "_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // An earlier process may have had the same id and left files behind; clearing first makes the
    // test start from an empty folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Only joins the names and creates nothing, which lets a test ask for a path inside a folder
  // that does not exist.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// One square quad of side 2, rising 2 to the north:
//   (0,2,12) 4 +---+ 3 (2,2,12)
//              |   |
//   (0,0,10) 1 +---+ 2 (2,0,10)
const Quad kSquare = {0, 0, 10, 2, 0, 10, 2, 2, 12, 0, 2, 12};
// Its eastern neighbour, sharing corners 2 and 3.
const Quad kEastern = {2, 0, 10, 4, 0, 11, 4, 2, 13, 2, 2, 12};

TEST_F(QuadMeshFileTest, WritesTheGoldenFiles) {
  struct Case {
    const char* name;
    std::vector<Quad> quads;
    double scale;
    const char* texture;
    const char* golden;
  };
  const Case cases[] = {
      {"one quad centred and lifted", {kSquare}, 1, "grass.bmp", "quad_mesh_one.txt"},
      {"scale 0 is taken as 1", {kSquare}, 0, "grass.bmp", "quad_mesh_one.txt"},
      // Half scale shows the number text without leading zeros (.5, -.5).
      {"two quads at half scale",
       {kSquare, kEastern},
       0.5,
       "Terreno 1.bmp",
       "quad_mesh_two_half.txt"},
      {"no quads", {}, 1, "", "quad_mesh_empty.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuadMesh m;
    for (const Quad& q : c.quads) Add(m, q);
    // SaveToTXT writes the scale it used back into its argument, so it needs a variable of its
    // own; the case is const and keeps the input for the comparison below.
    double scale = c.scale;
    const std::string path = Path("out.txt");
    m.SaveToTXT(path, scale, c.texture);
    EXPECT_EQ(base::ReadFileBytes(path), Golden(c.golden));
    EXPECT_EQ(scale, c.scale == 0 ? 1 : c.scale) << "a scale of 0 is written back as 1";
    // Writing moves and scales copies: the quads stay as they were.
    for (std::size_t i = 0; i < c.quads.size(); ++i) {
      EXPECT_EQ(Get(m, static_cast<std::int32_t>(i) + 1, -7), c.quads[i]);
    }
  }
}

TEST_F(QuadMeshFileTest, SavingReplacesTheWholeFile) {
  const std::string path = Path("out.txt");
  // Old content of a different kind: any x surviving the save would break the byte comparison.
  base::WriteFileAtomic(path, std::string(500, 'x'));
  QuadMesh m;
  Add(m, kSquare);
  double scale = 1;
  m.SaveToTXT(path, scale, "grass.bmp");
  EXPECT_EQ(base::ReadFileBytes(path), Golden("quad_mesh_one.txt"));
}

TEST_F(QuadMeshFileTest, SavingIntoAMissingFolderFailsWithoutTrace) {
  QuadMesh m;
  Add(m, kSquare);
  double scale = 1;
  const std::string path = Path("missing/out.txt");
  try {
    m.SaveToTXT(path, scale, "grass.bmp");
    // Reached only if the save raised nothing; an exception of another type escapes the catch and
    // fails the test too.
    FAIL() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), 53);
  }
  EXPECT_FALSE(fs::exists(Path("missing")));
}

TEST(QuadMeshTest, StartsEmpty) {
  QuadMesh m;
  EXPECT_EQ(m.Model(), 0);
  EXPECT_EQ(m.QuadCount(), 0);
  m.SetModel(tdSquareQuadMesh);
  EXPECT_EQ(m.Model(), tdSquareQuadMesh);
}

TEST(QuadMeshTest, GetQuadOutsideTheTableLeavesTheOutputs) {
  QuadMesh m;
  Add(m, kSquare);
  Add(m, kEastern);
  EXPECT_EQ(m.QuadCount(), 2);
  EXPECT_EQ(Get(m, 1, -7), kSquare);
  EXPECT_EQ(Get(m, 2, -7), kEastern);
  Quad untouched;
  untouched.fill(-7);
  for (std::int32_t idx : {0, -1, 3}) {
    SCOPED_TRACE(idx);
    EXPECT_EQ(Get(m, idx, -7), untouched);
  }

  // A count set beyond the table reads the missing quads as absent; the next quad is
  // still appended as number QuadCount + 1.
  m.SetQuadCount(4);
  EXPECT_EQ(Get(m, 3, -7), untouched);
  // Quads 3 and 4 are counted but absent, so only the two stored ones are split: 2 x 2 = 4
  // triangles, not 8.
  EXPECT_EQ(m.GetTriangleMesh()->TriangleCount(), 4);
  Add(m, kSquare);
  EXPECT_EQ(m.QuadCount(), 5);
  EXPECT_EQ(Get(m, 5, -7), kSquare);
}

// Corners 1, 2, 3 form the first triangle and 3, 4, 1 the second, so the shared edge runs from
// corner 1 to corner 3. Two adjoining quads have 8 corners, of which 2 coincide, leaving 6 points.
TEST(QuadMeshTest, TriangleMeshSplitsEachQuadAlongItsFirstDiagonal) {
  struct Case {
    const char* name;
    std::vector<Quad> quads;
    // Expected triangles as plan corner lists.
    std::vector<std::array<double, 6>> triangles;
    std::int32_t points;
  };
  const Quad unit = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const Quad next = {1, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0};
  const Case cases[] = {
      {"no quads", {}, {}, 0},
      {"one quad", {unit}, {{0, 0, 1, 0, 1, 1}, {1, 1, 0, 1, 0, 0}}, 4},
      {"two quads share their common corners",
       {unit, next},
       {{0, 0, 1, 0, 1, 1}, {1, 1, 0, 1, 0, 0}, {1, 0, 2, 0, 2, 1}, {2, 1, 1, 1, 1, 0}},
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuadMesh m;
    for (const Quad& q : c.quads) Add(m, q);
    auto mesh = m.GetTriangleMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->Model(), tdTriangleMesh);
    EXPECT_EQ(mesh->PointCount(), c.points);
    // Must stop the test on a mismatch, because the loop indexes the expected list by the mesh's
    // own triangle count.
    ASSERT_EQ(mesh->TriangleCount(), static_cast<std::int32_t>(c.triangles.size()));
    for (std::int32_t t = 1; t <= mesh->TriangleCount(); ++t) {
      double v[9];
      mesh->GetTriangle(t, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
      const auto& want = c.triangles[static_cast<std::size_t>(t) - 1];
      // Compares x and y only, skipping the elevations at 2, 5 and 8; corner order counts, so a
      // rotated triangle fails.
      EXPECT_EQ((std::array<double, 6>{v[0], v[1], v[3], v[4], v[6], v[7]}), want)
          << "triangle " << t;
    }
    if (mesh->TriangleCount() > 0) {
      EXPECT_TRUE(testing::IsIndexedTin(*mesh));
    }
  }
}

}  // namespace quad_mesh_test
}  // namespace mdv::terrain
