#include "base/atomic_file.h"

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/error.h"

namespace fs = std::filesystem;
using mdv::base::Error;
using mdv::base::ReadFileBytes;
using mdv::base::WriteFileAtomic;

namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mdv_atomic_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  size_t EntryCount() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
};

TEST_F(AtomicFileTest, ReplacesTheFileAndReadsBackEveryByte) {
  std::string big(3'000'000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  WriteFileAtomic(Path("a.bin"), std::string_view("old content that is longer"));
  WriteFileAtomic(Path("a.bin"), big);
  EXPECT_EQ(ReadFileBytes(Path("a.bin")), big);
  WriteFileAtomic(Path("a.bin"), std::string_view("short"));
  EXPECT_EQ(ReadFileBytes(Path("a.bin")), "short");  // no tail of the longer file
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(AtomicFileTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  WriteFileAtomic(Path("keep.txt"), std::string_view("precious"));
  EXPECT_THROW(WriteFileAtomic(Path("keep.txt"),
                               [](std::ostream& out) {
                                 out << "half";
                                 throw std::runtime_error("disk full");
                               }),
               std::runtime_error);
  EXPECT_EQ(ReadFileBytes(Path("keep.txt")), "precious");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(AtomicFileTest, MissingFolderAndMissingFileAreFileNotFound) {
  try {
    WriteFileAtomic(Path("no/such/folder.txt"), std::string_view("x"));
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), mdv::base::kErrFileNotFound);
  }
  try {
    ReadFileBytes(Path("absent.bin"));
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), mdv::base::kErrFileNotFound);
  }
  WriteFileAtomic(Path("empty"), std::string_view());
  EXPECT_EQ(ReadFileBytes(Path("empty")), "");
}

}  // namespace
