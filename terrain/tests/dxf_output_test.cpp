/*
 * Pins down the exact DXF text the terrain types write. Two tests call the number formatter and
 * the header writer directly; the rest run SaveToDXF on point lists and meshes, read the file back
 * and compare it with golden files or literal text. The open mode ties several calls into one
 * drawing: 1 starts the file afresh, 0 adds to its end. The header therefore belongs to the first
 * call and the end marker to the last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "terrain/model/dxf_output_p.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "text_output_support.h"

namespace mdv::terrain {
namespace {

using DxfOutput = testing::TextOutputTest;
using testing::FillTwoTriangles;

// The point golden files hold exactly these vertices in this order, so a change here means new
// golden files.
void FillThreePoints(PointList& list) {
  list.AddVertex(25, 6.5, 1);
  list.AddVertex(10, -4, 2);
  list.AddVertex(0.5, 3, 0);
}

// Matches whole lines, so a name inside a longer line is not counted.
std::ptrdiff_t CountLines(const std::vector<std::string>& lines, const std::string& text) {
  return std::count(lines.begin(), lines.end(), text);
}

TEST(DotDecimalText, PointWhateverTheLocale) {
  testing::CommaLocale comma;
  struct Case {
    double value;
    // Without a count the text has just the digits it needs; with one, the decimals are padded or
    // cut to it. Zero still leaves the point ("1."), and -0.125 at two gives -0.12, where rounding
    // half away from zero would give -0.13.
    std::optional<int> count;
    const char* expected;
  };
  const Case cases[] = {
      {2.5, std::nullopt, "2.5"},
      {0.5, std::nullopt, "0.5"},
      {-4, std::nullopt, "-4"},
      {1234567.25, std::nullopt, "1234567.25"},  // no thousands separator
      {3, 2, "3.00"},
      {1.23456, 2, "1.23"},  // cut, not rounded
      {-0.125, 2, "-0.12"},
      {1.5, 0, "1."},
      {2.5, 20, "2.50000000000000"},  // at most 14 digits
      {1e30, std::nullopt, "1E+30"},
      {1e30, 2, "1E+30"},  // an exponent form keeps its digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(DotDecimalText(c.value, c.count), c.expected);
  }
  EXPECT_THROW(DotDecimalText(1, -1), base::Error);
}

TEST(DxfHeader, ExtentsAndLayers) {
  std::string text;
  WriteDxfHeader(text, 0, 0, 0, 100, 50.5, 12, {});
  const std::vector<std::string> lines = testing::SplitLines(text);
  const auto at = std::find(lines.begin(), lines.end(), "$EXTMAX");
  // Must stop the test here: the range below reads six lines past the match.
  ASSERT_NE(at, lines.end());
  const std::vector<std::string> extmax(at + 1, at + 7);
  // Group codes 10, 20 and 30 carry X, Y and Z. Each value has the same seven spaces in front
  // whatever its length, so it is a prefix and not right alignment.
  EXPECT_EQ(extmax, (std::vector<std::string>{"10", "       100", "20", "       50.5", "30",
                                              "       12"}));
  // No names: the layer table is empty but keeps its fixed count.
  EXPECT_EQ(CountLines(lines, "LAYER"), 1);
  // Seven pairs of group code and value. ENDTAB directly after the count 70/4 shows that no layer
  // record was written, and the ENTITIES section stays open for the records that follow.
  const std::vector<std::string> tail(lines.end() - 14, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"0", "TABLE", "2", "LAYER", "70", "4", "0", "ENDTAB",
                                            "0", "ENDSEC", "0", "SECTION", "2", "ENTITIES"}));
}

TEST_F(DxfOutput, GoldenFiles) {
  PointList list;
  FillThreePoints(list);
  TriangleMesh mesh;
  FillTwoTriangles(mesh);
  struct Case {
    const char* golden;
    bool is_mesh;
    // The number is read per type: 0 gives points for a list but edges for a mesh, 2 gives a
    // list's segments, 3 a mesh's faces.
    int save_mode;
    bool header, eof;
    std::optional<std::int32_t> color;
  };
  const Case cases[] = {
      {"point_list_three.dxf", false, 0, true, true, 3},
      {"point_list_segments.dxf", false, 2, false, false, std::nullopt},
      {"point_list_segments.dxf", false, 2, false, false, -1},  // -1: no colour lines
      {"mesh_two_faces.dxf", true, 3, false, false, 1},
      {"mesh_two_edges.dxf", true, 0, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    // All cases reuse one path; open mode 1 below keeps one case's output out of the next.
    const std::string path = Path("out.dxf");
    if (c.is_mesh) {
      mesh.SaveToDXF(path, 1, c.save_mode, c.header, c.eof, c.color);
    } else {
      list.SaveToDXF(path, 1, c.save_mode, c.header, c.eof, c.color);
    }
    EXPECT_EQ(Read(path), Golden(c.golden));
  }
}

TEST_F(DxfOutput, PlainPointRecords) {
  PointList list;
  list.AddVertex(1, 2, 3);
  list.AddVertex(4, 5, 6);
  const std::string path = Path("points.dxf");
  list.SaveToDXF(path, 1, 0, false, false);
  const std::vector<std::string> lines = Lines(Read(path));
  // Ten lines for each of the two points: entity, layer and three coordinates, each a code and a
  // value.
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
            (std::vector<std::string>{"0", "POINT", "8", "POINTS", "10"}));
}

// The frame of several calls: the first creates and opens, the last closes.
TEST_F(DxfOutput, CallsShareOneFile) {
  PointList list;
  FillThreePoints(list);
  TriangleMesh mesh;
  FillTwoTriangles(mesh);
  const std::string path = Path("shared.dxf");
  list.SaveToDXF(path, 1, 0, true, false, 3);
  mesh.SaveToDXF(path, 0, 3, false, false, 1);
  mesh.SaveToDXF(path, 0, 0, false, true);

  std::string whole = Golden("point_list_three.dxf");
  const std::string trailer = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  // The point golden file was saved with its end marker, which in a shared file may come only
  // after the last mesh, so it is cut off and added again at the end.
  whole.resize(whole.size() - trailer.size());
  whole += Golden("mesh_two_faces.dxf") + Golden("mesh_two_edges.dxf") + trailer;
  EXPECT_EQ(Read(path), whole);

  const std::vector<std::string> lines = Lines(Read(path));
  EXPECT_EQ(CountLines(lines, "HEADER"), 1);
  EXPECT_EQ(CountLines(lines, "TABLES"), 1);
  EXPECT_EQ(CountLines(lines, "ENTITIES"), 1);
  EXPECT_EQ(CountLines(lines, "EOF"), 1);

  // Replacing starts the file afresh.
  list.SaveToDXF(path, 1, 2, false, false);
  EXPECT_EQ(Read(path), Golden("point_list_segments.dxf"));
}

TEST_F(DxfOutput, AppendCreatesAMissingFile) {
  PointList list;
  FillThreePoints(list);
  const std::string path = Path("new.dxf");
  list.SaveToDXF(path, 0, 2, false, false);
  EXPECT_EQ(Read(path), Golden("point_list_segments.dxf"));
}

TEST_F(DxfOutput, EmptyInputsWriteOnlyTheFrame) {
  PointList list;
  TriangleMesh mesh;
  const std::string path = Path("empty.dxf");
  list.SaveToDXF(path, 1, 0, false, false, 3);
  EXPECT_EQ(Read(path), "");
  // One point makes no segment.
  list.AddVertex(1, 1, 1);
  list.SaveToDXF(path, 1, 2, false, false, 3);
  EXPECT_EQ(Read(path), "");
  // The end marker depends on its own flag alone, so it appears without header or entities.
  mesh.SaveToDXF(path, 1, 3, false, true, 3);
  EXPECT_EQ(Read(path), "  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
}

TEST_F(DxfOutput, BadModeAndMissingFolderWriteNothing) {
  PointList list;
  FillThreePoints(list);
  TriangleMesh mesh;
  FillTwoTriangles(mesh);
  const std::string path = Path("kept.dxf");
  // Gives the file known content, so that a failing call that truncates or appends shows up at the
  // end.
  list.SaveToDXF(path, 1, 2, false, false);
  struct Case {
    const char* name;
    std::string path;
    std::int32_t open_mode;
    int error;
  };
  const Case cases[] = {
      {"open mode 2", path, 2, base::kErrInvalidCall},
      {"open mode -1", path, -1, base::kErrInvalidCall},
      {"missing folder, replace", MissingFolderPath(), 1, base::kErrFileNotFound},
      {"missing folder, append", MissingFolderPath(), 0, base::kErrFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool use_mesh : {false, true}) {
      try {
        if (use_mesh) {
          mesh.SaveToDXF(c.path, c.open_mode, 3, true, true);
        } else {
          list.SaveToDXF(c.path, c.open_mode, 0, true, true);
        }
        // Reached only if the save returned normally; the loop then goes on to the remaining
        // cases.
        ADD_FAILURE() << "expected an error";
      } catch (const base::Error& e) {
        EXPECT_EQ(e.number(), c.error);
      }
    }
  }
  EXPECT_EQ(Read(path), Golden("point_list_segments.dxf"));
  // A failed save must not create the folder either.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no_such_folder"));
}

}  // namespace
}  // namespace mdv::terrain
