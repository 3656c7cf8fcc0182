/*
 * Checks the text block that EsportaTxt writes for a point list, byte for byte, and what happens
 * to the target when the call fails. The fixture supplies a folder, file reading and golden files,
 * and the first test confirms that it also puts a comma locale in force. FillThreePoints builds
 * the list behind the golden block, which the failure test uses again to show that an existing
 * file survived.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "base/error.h"
#include "base/variant.h"
#include "terrain/model/point_list.h"
#include "text_output_support.h"

namespace mdv::terrain {
namespace point_list_output_test {

using PointListText = testing::TextOutputTest;

// Three points, a red colour and list properties of three kinds.
void FillThreePoints(PointList& list) {
  list.Color = 255;
  // The quotes inside the value make the writer deal with its own quote character.
  list.ClassProperty("Name", base::Variant("Ciglio \"A\""));
  list.ClassProperty("Width", base::Variant(2.5));
  list.ClassProperty("Visible", base::Variant(true));
  list.AddVertex(25, 6.5, 1);
  list.AddVertex(10, -4, 2);
  list.AddVertex(0.5, 3, 0);
}

TEST_F(PointListText, WritesTheGoldenBlockUnderACommaLocale) {
  std::ostringstream probe;
  probe << 0.5;
  // Without this the test would prove nothing: under a locale with a decimal point, a writer that
  // follows the locale would also match the golden file.
  ASSERT_EQ(probe.str(), "0,5");  // the comma locale is in force

  PointList list;
  FillThreePoints(list);
  const std::string path = Path("block.txt");
  list.EsportaTxt(path, 0.5, 2);
  EXPECT_EQ(Read(path), Golden("point_list_block.txt"));
}

// The scale factors multiply X and Y separately: (2, 4) with 10 and 1 is written as 20,4, and (25,
// 6.5) with 0.5 twice as 12.5,3.25.
TEST_F(PointListText, RecordsOfSmallLists) {
  struct Case {
    const char* name;
    int points;  // how many of (2, 4), (25, 6.5) to add
    double scx, scy;
    const char* expected;
  };
  const Case cases[] = {
      {"one point, no properties", 1, 10, 1,
       "\"<BEGIN OBJ>\",\"\",\"\"\r\n\"Color\",255,\"\"\r\n\"VERTEXOBJ\",20,4\r\n"
       "\"<END OBJ>\",\"\",\"\"\r\n"},
      {"Z is never written, scale applies per axis", 2, 0.5, 0.5,
       "\"<BEGIN OBJ>\",\"\",\"\"\r\n\"Color\",255,\"\"\r\n\"VERTEXOBJ\",1,2\r\n"
       "\"VERTEXOBJ\",12.5,3.25\r\n\"<END OBJ>\",\"\",\"\"\r\n"},
      {"an empty list still has its frame", 0, 1, 1,
       "\"<BEGIN OBJ>\",\"\",\"\"\r\n\"Color\",255,\"\"\r\n\"<END OBJ>\",\"\",\"\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointList list;
    list.Color = 255;
    // Z is 99 so that it would stand out in the output if it were written.
    if (c.points >= 1) list.AddVertex(2, 4, 99);
    if (c.points >= 2) list.AddVertex(25, 6.5, 99);
    // All cases share one file name, so each export must replace the text of the one before.
    const std::string path = Path("small.txt");
    list.EsportaTxt(path, c.scx, c.scy);
    EXPECT_EQ(Read(path), c.expected);
  }
}

TEST_F(PointListText, EmptyNameWritesNothing) {
  PointList list;
  FillThreePoints(list);
  EXPECT_NO_THROW(list.EsportaTxt("", 1, 1));
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(PointListText, FailuresLeaveNoFileAndKeepTheOldOne) {
  PointList list;
  FillThreePoints(list);
  try {
    list.EsportaTxt(MissingFolderPath(), 1, 1);
    FAIL() << "a missing folder must be an error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrFileNotFound);
  }
  // The failed call must not have created the folder on its way.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no_such_folder"));

  // An object property has no text form: the call fails before the file is touched.
  const std::string path = Path("kept.txt");
  // Writes the good file first, with the scales of the golden block; the failing call below uses 1
  // and 1, so even a complete overwrite would show.
  list.EsportaTxt(path, 0.5, 2);
  auto other = std::make_shared<PointList>();
  list.ClassProperty("Owner", base::Variant(other));
  try {
    list.EsportaTxt(path, 1, 1);
    FAIL() << "an object property must be an error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrTypeMismatch);
  }
  EXPECT_EQ(Read(path), Golden("point_list_block.txt"));
}

}  // namespace point_list_output_test
}  // namespace mdv::terrain
