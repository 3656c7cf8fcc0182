/*
 * Saves small meshes as TXT and WRL text, reads each file back and compares it with a golden file
 * or an expected line. WRL text first passes through MaskDate, since its third line holds the time
 * of the save. The remaining tests cover appending, the rounding of single points and saves into a
 * folder that does not exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "base/error.h"
#include "terrain/model/triangle_mesh.h"
#include "text_output_support.h"

namespace mdv::terrain {
namespace mesh_text_files_test {

using MeshTextFiles = testing::TextOutputTest;
using testing::FillTwoTriangles;

// The date line is the clock's: checked for its form, then masked for the comparison.
std::string MaskDate(std::string text) {
  std::vector<std::string> lines = testing::SplitLines(text);
  // Too short a text comes back unchanged, which keeps lines[2] in range and leaves the mismatch
  // to the caller's comparison.
  if (lines.size() < 3) return text;
  // The whole line must fit the pattern. A bad date is reported here but still masked, so the
  // caller's comparison shows only other differences.
  EXPECT_TRUE(std::regex_match(lines[2], std::regex("#\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}")))
      << lines[2];
  lines[2] = "#<date>";
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

TEST_F(MeshTextFiles, TxtGoldenFiles) {
  struct Case {
    const char* name;
    bool empty;
    double scale;
    double scale_after;
    const char* golden;
  };
  const Case cases[] = {
      {"scale 1: rounded to 2 and 4 decimals, halves to even", false, 1, 1, "mesh_two.txt"},
      {"scale 0 is taken as 1 and written back", false, 0, 1, "mesh_two.txt"},
      // About the plan centre (5, 10) and the lowest Z 10.125; texture as unscaled.
      {"scale 2", false, 2, 2, "mesh_two_double.txt"},
      {"an empty mesh gives the head record only", true, 1, 1, "mesh_empty.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleMesh mesh;
    if (!c.empty) FillTwoTriangles(mesh);
    // SaveToTXT writes the scale it used back into its argument, so it needs a variable: 0 goes in
    // and 1 comes out.
    double scale = c.scale;
    const std::string path = Path("mesh.txt");
    // Each case saves over the file of the one before, so any text left from that would break the
    // comparison.
    mesh.SaveToTXT(path, scale);
    EXPECT_EQ(scale, c.scale_after);
    EXPECT_EQ(Read(path), Golden(c.golden));
  }
}

TEST_F(MeshTextFiles, TxtAppendsOneMeshAfterAnother) {
  TriangleMesh mesh;
  FillTwoTriangles(mesh);
  TriangleMesh empty;
  const std::string path = Path("two.txt");
  double one = 1;
  mesh.SaveToTXT(path, one, true);  // appending to a missing file creates it
  mesh.SaveToTXT(path, one, true);
  empty.SaveToTXT(path, one, true);
  EXPECT_EQ(Read(path), Golden("mesh_two.txt") + Golden("mesh_two.txt") + Golden("mesh_empty.txt"));

  // The file holds three meshes by now, so a match with one shows that the old text went.
  mesh.SaveToTXT(path, one);  // without appending the file starts afresh
  EXPECT_EQ(Read(path), Golden("mesh_two.txt"));
}

TEST_F(MeshTextFiles, WrlGoldenFiles) {
  struct Case {
    bool empty;
    const char* golden;
  };
  for (const Case& c : {Case{false, "mesh_two.wrl"}, Case{true, "mesh_empty.wrl"}}) {
    SCOPED_TRACE(c.golden);
    TriangleMesh mesh;
    if (!c.empty) FillTwoTriangles(mesh);
    const std::string path = Path("mesh.wrl");
    mesh.SaveToWRL(path);
    EXPECT_EQ(MaskDate(Read(path)), Golden(c.golden));
  }
}

// Rounding to 2 decimals decides ties on the exact binary value: 2.125 and 0.5 are
// exact, 0.005 lies just above its half and 1.115 just below.
TEST_F(MeshTextFiles, WrlPointLines) {
  struct Case {
    double x, y, z;
    const char* line;
  };
  // The columns are X, Z and minus Y: (2.125, 20, 5) gives "2.12 5 -20,". A value that rounds to
  // zero loses its sign, as Y 0.004 gives 0.
  const Case cases[] = {
      {2.125, 20, 5, "2.12 5 -20,"},
      {2.375, -0.5, 0, "2.38 0 0.5,"},
      {0.005, 0, 1.115, "0.01 1.11 0,"},
      {-1234567.891, 0.004, -0.001, "-1234567.89 0 0,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TriangleMesh mesh;
    mesh.AddPoint(c.x, c.y, c.z);
    const std::string path = Path("point.wrl");
    mesh.SaveToWRL(path);
    const std::vector<std::string> lines = Lines(Read(path));
    // Stops before lines[20], where the mesh's only point stands, could be read out of range.
    ASSERT_GT(lines.size(), 20u);
    EXPECT_EQ(lines[20], c.line);
  }
}

TEST_F(MeshTextFiles, MissingFolderIsAnErrorAndCreatesNothing) {
  TriangleMesh mesh;
  FillTwoTriangles(mesh);
  double one = 1;
  const auto expect_missing_folder = [](const auto& save) {
    try {
      save();
      ADD_FAILURE() << "a missing folder must be an error";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), base::kErrFileNotFound);
    }
  };
  expect_missing_folder([&] { mesh.SaveToTXT(MissingFolderPath(), one); });
  // Appending creates a missing file, but not a missing folder.
  expect_missing_folder([&] { mesh.SaveToTXT(MissingFolderPath(), one, true); });
  expect_missing_folder([&] { mesh.SaveToWRL(MissingFolderPath()); });
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no_such_folder"));
}

}  // namespace mesh_text_files_test
}  // namespace mdv::terrain
