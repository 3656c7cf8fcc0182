/*
 * Checks how file names are cut from paths, which paths count as existing files, and how temporary
 * names are made. The path cases are plain tables of input and expected result. The disk tests
 * build a small folder before each test and remove it afterwards, and the last one makes that
 * folder the temporary folder through a scripted host.
 */
#include "drawing/canvas/file_names.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/scripted_host.h"

namespace mdv::drawing {
namespace {

TEST(FileNames, FileNameOfPath) {
  struct Case {
    std::string path;
    std::string name;
  };
  // With 300 characters the last separator sits at index 301.
  const std::string long_folder(300, 'd');
  const Case cases[] = {
      {"C:\\a\\b.dxf", "b.dxf"},
      {"b.dxf", "b.dxf"},
      {"/home/u/plan.dxf", "plan.dxf"},
      {"C:\\a/b\\c.txt", "c.txt"},
      {"C:\\folder\\", ""},
      {"", ""},
      // The separator lies beyond character 255: still found.
      {"/" + long_folder + "/x.bmp", "x.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileNameOfPath(c.path), c.name);
  }
}

class FileNamesOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test process: ctest runs the tests of this fixture in parallel.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("mdv_file_names_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same process id may have left.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "folder");
    std::ofstream(dir_ / "plain.bmp") << "x";
    std::ofstream(dir_ / ".hidden") << "x";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string At(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(FileNamesOnDisk, PathExistsMatchesPlainFilesOnly) {
  struct Case {
    std::string path;
    bool exists;
  };
  // The same file spelled with backslashes must be found too, even where the file system itself
  // uses only slashes.
  std::string backslashed = At("plain.bmp");
  for (char& ch : backslashed) {
    if (ch == '/') ch = '\\';
  }
  // Folders and dot files exist on disk but do not count. A path that runs through a plain file
  // must give false and not throw.
  const Case cases[] = {
      {At("plain.bmp"), true},
      {backslashed, true},
      {At("folder"), false},
      {At(".hidden"), false},
      {At("missing.bmp"), false},
      {At("plain.bmp/inside"), false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PathExists(c.path), c.exists);
  }
}

TEST_F(FileNamesOnDisk, RandomTempFileName) {
  platform::ScriptedHost host;
  // The trailing slash matters, because the generated name is appended to the folder text
  // directly.
  host.SetTempFolder(dir_.string() + "/");
  platform::ScopedHost scoped(host);
  EXPECT_EQ(TempFolderPath(), dir_.string() + "/");

  // Only membership is tested, so order and repeats do not matter. K is not in the set, and a name
  // containing it would fail.
  const std::string alphabet = "ABCDEFGHILMNOPQRSTUVZWXYHJ1234567890";
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    const std::string name = RandomTempFileName();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(name.rfind(TempFolderPath(), 0), 0u) << name;
    const std::string tail = name.substr(TempFolderPath().size());
    // Eight random characters plus the four of ".tmp".
    ASSERT_EQ(tail.size(), 12u) << name;
    EXPECT_EQ(tail.substr(8), ".tmp");
    EXPECT_EQ(tail.substr(0, 8).find_first_not_of(alphabet), std::string::npos) << tail;
    EXPECT_FALSE(std::filesystem::exists(name));  // named, not created
    names.insert(name);
  }
  // Drawn in quick succession, yet all different.
  EXPECT_EQ(names.size(), 200u);
}

}  // namespace
}  // namespace mdv::drawing
