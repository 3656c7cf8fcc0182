// The elevation text import: x;y;z lines into a new, empty drawing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/variant.h"
#include "platform/host.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/elevation_text.h"
#include "program/commands/tests/command_env.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"

namespace mdv::commands {
namespace elevation_text_test {

using test::ScratchDir;

// Indices run from 1 to Count() inclusive. The list order is kept, so the result compares directly
// with the rows a test expects.
std::vector<std::vector<double>> Points(const terrain::PointList& pt) {
  std::vector<std::vector<double>> out;
  for (int i = 1; i <= pt.Count(); ++i) {
    double x, y, z;
    pt.GetPoint(i, x, y, z);
    out.push_back({x, y, z});
  }
  return out;
}

TEST(ElevationText, OnlyLinesOfThreeSemicolonFieldsArePoints) {
  // A comma inside a field is a decimal mark, so "10,5" reads as 10.5, while "1,2,3" has no
  // semicolon and is skipped. A trailing semicolon makes a fourth, empty field, so "1;2;3;" gives
  // no point. A field that doesn't start with a number still counts: "a" and an empty field read
  // as 0, "12abc" as 12.
  const struct {
    const char* text;
    std::vector<std::vector<double>> points;
  } cases[] = {
      {"10,5;20;3", {{10.5, 20, 3}}},
      {"1;2;3\r\n4;5;6\r\n", {{1, 2, 3}, {4, 5, 6}}},
      {"1;2;3;4\n1,2,3\n\n;\n7;8", {}},
      {"1;2;3\n1;2;3;\n-4.5;1e2;  7\n", {{1, 2, 3}, {-4.5, 100, 7}}},
      {"a;b;c\n12abc;;0.5", {{0, 0, 0}, {12, 0, 0.5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    terrain::PointList pt;
    ImportLayer layer{"Rilievo", true, false};
    EXPECT_EQ(ReadElevationText(c.text, layer, pt), static_cast<std::int32_t>(c.points.size()));
    EXPECT_EQ(Points(pt), c.points);
    for (int i = 1; i <= pt.Count(); ++i) {
      EXPECT_EQ(pt.PointProperty(i, "Name").ToDouble(), i);
      EXPECT_EQ(pt.PointProperty(i, "Layer").ToString(), "Rilievo");
      EXPECT_EQ(pt.PointProperty(i, "LayerVisible").ToDouble(), 1);
      EXPECT_EQ(pt.PointProperty(i, "LayerLocked").ToDouble(), 0);
    }
  }
}

struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallElevationText, false) {}
  // Opens `text` as the open dialog's elevation-text type.
  void Open(const std::string& text) {
    const std::string path = dir.File("srtm.txt");
    // Binary mode keeps the line endings as given. The temporary stream closes at the end of this
    // statement, so the text is on disk before the command reads it.
    std::ofstream(path, std::ios::binary) << text;
    host.QueueFileDialog({true, path, 2});
    doc().ApriProgetto();
  }
};

TEST(ElevationText, OpeningClearsTheDrawingAndUndoEvenWithFewerThanThreePoints) {
  Env env;
  workspace::Document& d = env.doc();
  d.ActiveMesh->pt->AddVertex(1, 1, 1);
  d.DrawingObjects.emplace_back(std::make_shared<terrain::PointList>());
  EXPECT_TRUE(d.Undo_Add());
  // With unsaved changes, opening would first ask whether to save, and no answer to that is queued
  // here.
  d.ProjectChanged = false;
  env.Open("1;2;3\n4;5;6\nnot a point\n");
  EXPECT_EQ(d.UndoPosition(), 0);
  EXPECT_TRUE(d.DrawingObjects.empty());
  ASSERT_EQ(d.MeshCollection.size(), 1u);
  EXPECT_EQ(d.ActiveMesh->pt->Count(), 2);  // read, but no extents and no redraw
  EXPECT_EQ(d.DrawingExtents.xMax, workspace::DrawingExtentsRecord{}.xMax);

  // This opens over the two points just read, so a count of 3 rather than 5 shows that the points
  // are replaced, not appended. "120,5;230;5" lies inside the box of the other two points, which
  // alone set the extents.
  env.Open("100;200;3\n150;260;7\n120,5;230;5\n");
  ASSERT_EQ(d.ActiveMesh->pt->Count(), 3);
  EXPECT_EQ(d.ActiveMesh->pt->Color, 0x800000);
  const workspace::DrawingExtentsRecord& e = d.DrawingExtents;
  EXPECT_EQ(std::vector<double>({e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax}),
            std::vector<double>({100, 200, 3, 150, 260, 7}));
  EXPECT_EQ(program::ToDouble(d.Panel().Value("xMax")), 150);
  EXPECT_TRUE(d.ProjectFileName.empty());
}

// A file that gives no point (blanks between the fields instead of ";", nothing, binary,
// none at all) replaced the open project with an empty drawing, silently: it is said
// and the project stays as it was, its path, undo steps and changed flag too.
TEST(ElevationText, AFileThatGivesNoPointIsSaidAndTheProjectStays) {
  const struct {
    const char* name;
    // The binary case passes its length, 14, because a plain literal would end at the first zero
    // byte. Its only semicolon gives a line of two fields.
    std::string bytes;  // none: no file at all
    // The number the message starts with; the rest of the text is checked only for the file's
    // path.
    const char* says;
  } cases[] = {
      {"blank separators", "100 200 3\n150 260 7\n120.5 230 5\n", "12692-"},
      {"empty", "", "12692-"},
      {"binary", std::string("\x7F" "ELF\x02\x01\0\0;\xFF\n\0\0\x03", 14), "12692-"},
      {"missing", "", "12915-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::CommandEnv env(InstallElevationText);
    workspace::Document& d = env.doc();
    d.ActiveMesh->pt->AddVertex(1, 1, 1);
    d.DrawingObjects.emplace_back(std::make_shared<terrain::PointList>());
    EXPECT_TRUE(d.Undo_Add());
    d.ProjectFileName = d.ProjectTitle = env.dir.File("mine.mdv");
    const std::string path = env.dir.File("srtm.txt");
    if (std::string(c.name) != "missing") std::ofstream(path, std::ios::binary) << c.bytes;
    env.host.QueueMessageBox(platform::kMbResNo);  // save the changes? no
    env.host.QueueFileDialog({true, path, 2});
    d.ApriProgetto();
    // The first box is the question about saving, the second the failure. The count is asserted
    // because the checks below index boxes[1].
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 2u) << env.host.CallLog();
    EXPECT_EQ(boxes[1].args[0].rfind(c.says, 0), 0u) << boxes[1].args[0];
    EXPECT_NE(boxes[1].args[0].find(path), std::string::npos) << boxes[1].args[0];
    EXPECT_EQ(d.ActiveMesh->pt->Count(), 1);
    EXPECT_EQ(d.DrawingObjects.size(), 1u);
    EXPECT_EQ(d.UndoPosition(), 1);
    // Answering No must not clear the flag when nothing was opened, as the edits are still
    // unsaved.
    EXPECT_TRUE(d.ProjectChanged);
    EXPECT_EQ(d.ProjectFileName, env.dir.File("mine.mdv"));
    EXPECT_EQ(d.ProjectTitle, env.dir.File("mine.mdv"));
  }
}

// A file too large for memory emptied the project and said nothing: it is said, and the
// project stays (the file is sparse: it costs no disk).
TEST(ElevationText, AFileTooLargeIsSaidAndTheProjectStays) {
  test::CommandEnv env(InstallElevationText);
  workspace::Document& d = env.doc();
  d.ActiveMesh->pt->AddVertex(1, 1, 1);
  EXPECT_TRUE(d.Undo_Add());
  const int undo = d.UndoPosition();
  // From position 0, the last check could not tell a kept undo history from a cleared one.
  ASSERT_GT(undo, 0);
  d.ProjectChanged = false;
  const std::string path = env.dir.File("huge.txt");
  // The file starts with a valid point, so its size is the only reason to refuse it.
  std::ofstream(path, std::ios::binary) << "1;2;3\n";
  std::error_code ec;
  // 8 << 40 is 8,796,093,022,208 bytes, which the message gives as "8.0 TB"; the shift needs the
  // wide type, as it would overflow an int. With the error code, a file system that refuses the
  // size skips the test instead of throwing.
  std::filesystem::resize_file(path, std::uintmax_t{8} << 40, ec);
  if (ec) GTEST_SKIP() << "no sparse file of 8 TB here: " << ec.message();
  env.host.QueueFileDialog({true, path, 2});
  d.ApriProgetto();
  const auto boxes = env.host.calls("MessageBox");
  // The changed flag is off, so no question about saving comes first and the failure is boxes[0].
  ASSERT_EQ(boxes.size(), 1u) << env.host.CallLog();
  EXPECT_EQ(boxes[0].args[0].rfind("11801-", 0), 0u) << boxes[0].args[0];
  EXPECT_NE(boxes[0].args[0].find("8.0 TB"), std::string::npos) << boxes[0].args[0];
  EXPECT_EQ(d.ActiveMesh->pt->Count(), 1);
  EXPECT_EQ(d.UndoPosition(), undo);
}

}  // namespace elevation_text_test
}  // namespace mdv::commands
