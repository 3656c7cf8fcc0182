#include "base/atomic_file.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/tests/file_size_limit.h"
#include "base/text_records.h"

namespace fs = std::filesystem;
using mdv::base::Error;
using mdv::base::ReadFileBytes;
using mdv::base::WriteFileAtomic;

namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mdv_atomic_" + std::to_string(::getpid()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static unsigned Mode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
  }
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

// A full disk (here: the file may not grow) failed the save with no reason given. Whole
// blocks and small writes that fail only when the buffer is flushed both report it, and
// the old file stays. (Errors that only the final flush or close report are checked the
// same way.)
TEST_F(AtomicFileTest, FullDiskErrorCameWithoutItsReason) {
  WriteFileAtomic(Path("keep.bin"), std::string_view("precious"));
  const std::string big(200'000, 'x');
  for (const bool streamed : {false, true}) {
    SCOPED_TRACE(streamed);
    try {
      mdv::base::testing::FileSizeLimit full(1000);
      if (streamed) {
        WriteFileAtomic(Path("keep.bin"), [&](std::ostream& out) {
          for (int i = 0; i < 100; ++i) out << "a few bytes at a time ";
        });
      } else {
        WriteFileAtomic(Path("keep.bin"), big);
      }
      FAIL() << "saved beyond the size limit";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), mdv::base::kErrInvalidCall);
      EXPECT_NE(e.description().find(std::strerror(EFBIG)), std::string::npos) << e.description();
    }
    EXPECT_EQ(ReadFileBytes(Path("keep.bin")), "precious");
    EXPECT_EQ(Names(), std::vector<std::string>{"keep.bin"});
  }
}

// A save gave every file 0644 (a private 0600 file became readable by all) and replaced
// a read-only file without a word.
TEST_F(AtomicFileTest, SaveChangedTheModeAndReplacedReadOnlyFiles) {
  for (const unsigned mode : {0600u, 0640u, 0755u}) {
    SCOPED_TRACE(mode);
    WriteFileAtomic(Path("f"), std::string_view("old"));
    fs::permissions(Path("f"), static_cast<fs::perms>(mode));
    WriteFileAtomic(Path("f"), std::string_view("new"));
    EXPECT_EQ(Mode(Path("f")), mode);
    EXPECT_EQ(ReadFileBytes(Path("f")), "new");
  }
  // A new file: what the umask leaves of 0666.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  WriteFileAtomic(Path("fresh"), std::string_view("x"));
  EXPECT_EQ(Mode(Path("fresh")), 0666u & ~mask);

  WriteFileAtomic(Path("ro"), std::string_view("keep me"));
  fs::permissions(Path("ro"), static_cast<fs::perms>(0444));
  try {
    WriteFileAtomic(Path("ro"), std::string_view("lost"));
    FAIL() << "replaced a read-only file";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), mdv::base::kErrInvalidCall);
    EXPECT_EQ(e.description(), "Cannot replace " + Path("ro") + ": the file is read-only");
  }
  EXPECT_EQ(ReadFileBytes(Path("ro")), "keep me");
  EXPECT_EQ(Names(), (std::vector<std::string>{"f", "fresh", "ro"}));
}

// A save through a symbolic link replaced the link by a regular file, leaving the file
// it named as it was.
TEST_F(AtomicFileTest, SaveReplacedASymbolicLinkByAFile) {
  fs::create_directories(dir_ / "real");
  WriteFileAtomic(Path("real/data.bin"), std::string_view("old"));
  fs::create_symlink("real/data.bin", dir_ / "relative");         // relative to its folder
  fs::create_symlink(dir_ / "relative", dir_ / "chained");         // a link to a link
  fs::create_symlink("real/new.bin", dir_ / "dangling");           // names no file yet
  WriteFileAtomic(Path("relative"), std::string_view("through the link"));
  EXPECT_EQ(ReadFileBytes(Path("real/data.bin")), "through the link");
  WriteFileAtomic(Path("chained"), std::string_view("through two links"));
  EXPECT_EQ(ReadFileBytes(Path("real/data.bin")), "through two links");
  WriteFileAtomic(Path("dangling"), std::string_view("created"));
  EXPECT_EQ(ReadFileBytes(Path("real/new.bin")), "created");
  for (const char* link : {"relative", "chained", "dangling"}) {
    EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"chained", "dangling", "real", "relative"}));
}

// A killed save left a temporary file with a random hidden name. It is now the target's
// name and ".saving"; one left behind is not touched by the next save.
TEST_F(AtomicFileTest, KilledSaveLeftAnAnonymousTemporary) {
  std::vector<std::string> during;
  WriteFileAtomic(Path("model.ttt"), [&](std::ostream& out) {
    during = Names();
    out << "first";
  });
  EXPECT_EQ(during, std::vector<std::string>{"model.ttt.saving"});

  WriteFileAtomic(Path("model.ttt.saving"), std::string_view("remains"));
  WriteFileAtomic(Path("model.ttt"), [&](std::ostream& out) {
    during = Names();
    out << "second";
  });
  ASSERT_EQ(during.size(), 3u);
  EXPECT_EQ(during[0], "model.ttt");
  EXPECT_EQ(during[1].substr(0, 10), "model.ttt.");
  EXPECT_EQ(during[1].substr(during[1].size() - 7), ".saving");
  EXPECT_EQ(during[2], "model.ttt.saving");
  EXPECT_EQ(ReadFileBytes(Path("model.ttt")), "second");
  EXPECT_EQ(ReadFileBytes(Path("model.ttt.saving")), "remains");
}

TEST_F(AtomicFileTest, TargetThatIsNoRegularFileIsRefused) {
  fs::create_directories(dir_ / "folder");
  try {
    WriteFileAtomic(Path("folder"), std::string_view("x"));
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), mdv::base::kErrInvalidCall);
    EXPECT_EQ(e.description(), "Cannot replace " + Path("folder") + ": not a regular file");
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_EQ(Names(), std::vector<std::string>{"folder"});
}

// A folder given as a file read a bogus size (std::bad_alloc) and /dev/zero was read
// until memory ran out; a pipe would wait for a writer. Only regular files are read.
TEST_F(AtomicFileTest, ReadingAFolderOrADeviceRanOutOfMemory) {
  fs::create_directories(dir_ / "folder");
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  for (const std::string& path : {Path("folder"), std::string("/dev/zero"), Path("pipe")}) {
    SCOPED_TRACE(path);
    try {
      ReadFileBytes(path);
      FAIL() << "read something that is not a regular file";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), mdv::base::kErrFileNotFound);
      EXPECT_EQ(e.description(), "File not found: " + path + " (not a regular file)");
    }
    std::string bytes = "stale", why;
    EXPECT_EQ(mdv::base::ReadRegularFile(path, bytes, why), mdv::base::kErrFileNotFound);
    EXPECT_EQ(why, "not a regular file");
    EXPECT_EQ(bytes, "");
  }
  // Appending to one is refused by the write that follows, the folder left as it was.
  mdv::base::TextRecordWriter w;
  w.Field(std::string_view("x"));
  w.EndRecord();
  EXPECT_THROW(w.AppendToFile(Path("folder")), Error);
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));

  std::string bytes, why;
  WriteFileAtomic(Path("plain"), std::string_view("abc"));
  EXPECT_EQ(mdv::base::ReadRegularFile(Path("plain"), bytes, why), 0);
  EXPECT_EQ(bytes, "abc");
  EXPECT_EQ(mdv::base::ReadRegularFile(Path("absent"), bytes, why), mdv::base::kErrFileNotFound);
  EXPECT_EQ(why, std::strerror(ENOENT));
  // The size is only a hint: a regular file that reports 0 bytes is still read whole.
  EXPECT_EQ(ReadFileBytes("/proc/self/status").substr(0, 5), "Name:");
}

}  // namespace
