#include "base/atomic_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/atomic_file_p.h"
#include "base/error.h"
#include "base/file_buffer.h"
#include "base/tests/file_size_limit.h"
#include "base/text_records.h"

namespace fs = std::filesystem;
using mdv::base::Error;
using mdv::base::FileSync;
using mdv::base::ReadFileBytes;
using mdv::base::SaveUnconfirmed;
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

// The descriptors of replaced, stopped and removed files close aside; every one of
// them must still close.
TEST_F(AtomicFileTest, ReplacedStoppedAndRemovedFilesLeaveNoDescriptorOpen) {
  const auto open_descriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  WriteFileAtomic(Path("p.mdv"), std::string_view("first"));
  const auto before = open_descriptors();
  for (int i = 0; i < 8; ++i) {
    WriteFileAtomic(Path("p.mdv"), std::string(1000 + i, 'a'));
    EXPECT_THROW(WriteFileAtomic(Path("p.mdv"),
                                 [](std::ostream& out) {
                                   out << "half";
                                   throw std::runtime_error("stopped");
                                 }),
                 std::runtime_error);
  }
  EXPECT_EQ(ReadFileBytes(Path("p.mdv")), std::string(1007, 'a'));
  EXPECT_EQ(Names(), std::vector<std::string>{"p.mdv"});
  mdv::base::RemoveFileAside(Path("p.mdv"));
  mdv::base::RemoveFileAside(Path("never.mdv"));
  EXPECT_EQ(EntryCount(), 0u);
  for (int wait = 0; wait < 1000 && open_descriptors() != before; ++wait) ::usleep(10'000);
  EXPECT_EQ(open_descriptors(), before);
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
// name and ".saving", and one that no running save holds is removed by the next save.
TEST_F(AtomicFileTest, KilledSaveLeftAnAnonymousTemporary) {
  std::vector<std::string> during;
  WriteFileAtomic(Path("model.ttt"), [&](std::ostream& out) {
    during = Names();
    out << "first";
  });
  EXPECT_EQ(during, std::vector<std::string>{"model.ttt.saving"});

  WriteFileAtomic(Path("model.ttt.saving"), std::string_view("remains"));
  WriteFileAtomic(Path("model.ttt.0badf00d.saving"), std::string_view("remains"));
  WriteFileAtomic(Path("model.ttt"), [&](std::ostream& out) {
    during = Names();
    out << "second";
  });
  EXPECT_EQ(during, (std::vector<std::string>{"model.ttt", "model.ttt.saving"}));
  EXPECT_EQ(ReadFileBytes(Path("model.ttt")), "second");
  EXPECT_EQ(Names(), std::vector<std::string>{"model.ttt"});
}

// Each killed save left "<name>.saving" (up to the file's size) that nothing removed.
// A save running in another process keeps its temporary; once that process is killed,
// the next save removes it, and files of other names stay.
TEST_F(AtomicFileTest, KilledSaveLeftItsTemporaryForever) {
  WriteFileAtomic(Path("p.mdv"), std::string_view("old"));
  WriteFileAtomic(Path("p.mdv.notes.saving"), std::string_view("another file's"));
  WriteFileAtomic(Path("p.mdv.1234.saving"), std::string_view("not a temporary's name"));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    try {
      mdv::base::AtomicFileWriter w(Path("p.mdv"));
      w.Write(std::string(100'000, 'h'));
      const char go = 1;
      if (::write(ready[1], &go, 1) != 1) ::_exit(2);
      for (;;) ::pause();
    } catch (...) {
    }
    ::_exit(1);
  }
  // However the test ends (a failed assertion returns at once), the child, which
  // would pause forever, is killed and reaped.
  struct Reaper {
    pid_t pid;
    int fd;
    ~Reaper() {
      if (fd >= 0) ::close(fd);
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      int ignored = 0;
      ::waitpid(pid, &ignored, 0);
    }
  } reaper{child, ready[0]};
  ::close(ready[1]);
  char go = 0;
  ASSERT_EQ(::read(ready[0], &go, 1), 1);
  ::close(ready[0]);
  reaper.fd = -1;
  const std::vector<std::string> others{"p.mdv", "p.mdv.1234.saving", "p.mdv.notes.saving"};

  WriteFileAtomic(Path("p.mdv"), std::string_view("while the other saves"));
  EXPECT_EQ(ReadFileBytes(Path("p.mdv")), "while the other saves");
  std::vector<std::string> expected = others;
  expected.push_back("p.mdv.saving");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);  // the running save's file is untouched
  EXPECT_EQ(fs::file_size(dir_ / "p.mdv.saving"), 100'000u);

  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  reaper.pid = 0;
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Names(), expected);  // killed mid-save: the temporary stays behind
  WriteFileAtomic(Path("p.mdv"), std::string_view("after"));
  EXPECT_EQ(ReadFileBytes(Path("p.mdv")), "after");
  EXPECT_EQ(Names(), others);
}

// Which system call of a save fails, with which error; `at` counts that call's uses
// from 1. A write failing with error 0 writes nothing and reports no error.
struct Failure {
  const char* call = "";
  int at = 0;
  int err = 0;
};

// The system calls of a save, replaced for one test by fakes that fail or write short.
class FakeFileCalls {
 public:
  FakeFileCalls() : saved_(mdv::base::detail::FileCalls()) {
    fail_ = {};
    writes_ = 0;
  }
  ~FakeFileCalls() { mdv::base::detail::FileCalls() = saved_; }
  FakeFileCalls(const FakeFileCalls&) = delete;
  FakeFileCalls& operator=(const FakeFileCalls&) = delete;

  void Fail(const Failure& f) {
    fail_ = f;
    auto& calls = mdv::base::detail::FileCalls();
    calls.write = [](int fd, const void* p, std::size_t n) -> ssize_t {
      ++writes_;
      if (std::strcmp(fail_.call, "write") == 0 && writes_ >= fail_.at) {
        if (fail_.err == 0) return 0;
        errno = fail_.err;
        return -1;
      }
      return ::write(fd, p, std::min<std::size_t>(n, 4096));  // short, so a block takes many
    };
    calls.fsync = [](int fd) {
      if (std::strcmp(fail_.call, "fsync") != 0) return ::fsync(fd);
      errno = fail_.err;
      return -1;
    };
    calls.close = [](int fd) {
      const int closed = ::close(fd);
      if (std::strcmp(fail_.call, "close") != 0) return closed;
      errno = fail_.err;
      return -1;
    };
    calls.rename = [](const char* from, const char* to) {
      if (std::strcmp(fail_.call, "rename") != 0) return ::rename(from, to);
      errno = fail_.err;
      return -1;
    };
  }
  // Every write takes at most `most` bytes.
  static void WriteShort(std::size_t most) {
    most_ = most;
    mdv::base::detail::FileCalls().write = [](int fd, const void* p, std::size_t n) -> ssize_t {
      return ::write(fd, p, std::min(n, most_));
    };
  }

 private:
  mdv::base::detail::AtomicFileCalls saved_;
  static inline Failure fail_;
  static inline int writes_ = 0;
  static inline std::size_t most_ = 1;
};

// The three ways content reaches a save: one block, a stream (small pieces around a
// block larger than the stream's buffer), and the piece-by-piece writer.
enum class Road { kBytes, kStream, kPieces };
constexpr Road kRoads[] = {Road::kBytes, Road::kStream, Road::kPieces};

std::string Content() {
  std::string s = "head;";
  for (int i = 0; i < 100'000; ++i) s += static_cast<char>('a' + i % 26);
  return s + ";tail";
}

void Save(Road road, const std::string& path, const std::string& content) {
  switch (road) {
    case Road::kBytes:
      WriteFileAtomic(path, content);
      break;
    case Road::kStream:
      WriteFileAtomic(path, [&](std::ostream& out) {
        out << content.substr(0, 5);
        out.write(content.data() + 5, static_cast<std::streamsize>(content.size() - 10));
        out << content.substr(content.size() - 5);
      });
      break;
    case Road::kPieces: {
      mdv::base::AtomicFileWriter w(path);
      w.Write(std::string_view(content).substr(0, 5));
      w.Write(std::string_view(content).substr(5));
      w.Commit();
      break;
    }
  }
}

// A file larger than memory ended in a bare "std::bad_alloc" (or the system ending the
// program): every whole-file reader refuses it before reading, naming its size. The
// file is sparse, so it costs no disk.
TEST_F(AtomicFileTest, AFileTooLargeForMemoryIsRefusedBeforeItIsRead) {
  const std::string path = Path("huge.txt");
  WriteFileAtomic(path, std::string_view("x"));
  std::error_code ec;
  std::filesystem::resize_file(path, std::uintmax_t{8} << 40, ec);
  if (ec) GTEST_SKIP() << "no sparse file of 8 TB here: " << ec.message();
  const std::string said = "Cannot read " + path + ": the file holds 8.0 TB, more than the memory free";
  const auto refused = [&](const std::function<void()>& read) {
    try {
      read();
      ADD_FAILURE() << "read";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), mdv::base::kErrInvalidCall);
      EXPECT_EQ(e.description().substr(0, said.size()), said) << e.description();
    }
  };
  refused([&] { ReadFileBytes(path); });
  refused([&] { mdv::base::ReadFileBuffer(path); });
  std::string bytes;
  refused([&] { mdv::base::ReadFileIfExists(path, bytes); });
  std::string why;
  EXPECT_EQ(mdv::base::ReadRegularFile(path, bytes, why), mdv::base::kErrOutOfMemory);
  EXPECT_EQ(why.substr(0, 22), "the file holds 8.0 TB,");
  EXPECT_TRUE(bytes.empty());
  // A kernel file says it is empty and still reads.
  EXPECT_NE(ReadFileBytes("/proc/self/status").find("Name:"), std::string::npos);
}

// What a whole-file read of `path` answers in a child process whose `resource` is
// limited to `bytes`: the reason it refused the file, "read N" for the N bytes it read,
// or "died". Sanitizers reserve more address space than any such limit allows.
std::string ReadUnderLimit(int resource, rlim_t bytes, const std::string& path,
                           ssize_t (*read)(int, void*, std::size_t) = nullptr) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(out[0]);
    const rlimit limit{bytes, bytes};
    if (::setrlimit(resource, &limit) != 0) ::_exit(3);
    if (read != nullptr) mdv::base::detail::FileCalls().read = read;
    std::string content, why;
    const int failed = mdv::base::ReadRegularFile(path, content, why);
    const std::string said = failed != 0 ? why : "read " + std::to_string(content.size());
    if (::write(out[1], said.data(), said.size()) != static_cast<ssize_t>(said.size())) ::_exit(2);
    ::_exit(0);
  }
  ::close(out[1]);
  std::string said;
  char buffer[512];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "died";
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A file that keeps growing after it is opened: the real bytes, then `grows` bytes more.
struct Growth {
  std::size_t grows = 0, given = 0;
  bool at_end = false;
};
Growth growth;
ssize_t GrowingRead(int fd, void* to, std::size_t n) {
  if (!growth.at_end) {
    const ssize_t got = ::read(fd, to, n);
    if (got != 0) return got;
    growth.at_end = true;
  }
  const std::size_t k = std::min(n, growth.grows - growth.given);
  std::memset(to, 'g', k);
  growth.given += k;
  return static_cast<ssize_t>(k);
}

// The budget of a whole-file read is half of what is free, within the process's own
// limits; none of it was tested (each rule survived being taken out). A file is sparse:
// it costs no disk. Each read runs in a child process under its limit.
TEST_F(AtomicFileTest, WholeFileBudgetIsHalfOfWhatIsFreeWithinTheLimits) {
  if (kSanitized) GTEST_SKIP() << "address-space limits and sanitizers do not mix";
  if (mdv::base::MemoryFree() < (std::uint64_t{5} << 29)) GTEST_SKIP() << "less than 2.5 GB free here";
  const auto sparse = [&](const char* name, std::uintmax_t size) {
    const std::string path = Path(name);
    WriteFileAtomic(path, std::string_view("x"));
    std::error_code ec;
    fs::resize_file(path, size, ec);
    return ec ? std::string() : path;
  };
  constexpr std::uintmax_t MB = 1 << 20;
  const std::string big = sparse("big.bin", 1536 * MB), over = sparse("over.bin", 300 * MB),
                    under = sparse("under.bin", 200 * MB);
  if (big.empty() || over.empty() || under.empty()) GTEST_SKIP() << "no sparse files here";
  const std::string refused = "the file holds ";
  // 1.5 GB under an address space of 2 GB: refused before a byte is read.
  EXPECT_EQ(ReadUnderLimit(RLIMIT_AS, 2048 * MB, big),
            refused + "1.5 GB, more than the memory free for reading it (1.0 GB)");
  // Half of what a data limit of 500 MB leaves: 300 MB is refused, 200 MB is read.
  EXPECT_EQ(ReadUnderLimit(RLIMIT_DATA, 500 * MB, over),
            refused + "300.0 MB, more than the memory free for reading it (250.0 MB)");
  EXPECT_EQ(ReadUnderLimit(RLIMIT_DATA, 500 * MB, under), "read " + std::to_string(200 * MB));
  // A file that grows while it is read stays within the same budget: it is refused at
  // 250 MB read, not when memory runs out (which told the size it had when opened).
  growth = {400 * MB, 0, false};
  const std::string grows = sparse("grows.bin", 1);
  const std::string said = ReadUnderLimit(RLIMIT_DATA, 500 * MB, grows, GrowingRead);
  EXPECT_EQ(said.rfind(refused + "250.0 MB,", 0), 0u) << said;
  EXPECT_TRUE(said.ends_with("(250.0 MB)")) << said;
}

// A file that grows a little while it is read is read whole, not cut at the size it
// had when opened.
TEST_F(AtomicFileTest, AFileThatGrowsWhileReadIsReadWhole) {
  WriteFileAtomic(Path("log.txt"), std::string_view("first line\n"));
  mdv::base::detail::AtomicFileCalls saved = mdv::base::detail::FileCalls();
  growth = {10, 0, false};
  mdv::base::detail::FileCalls().read = GrowingRead;
  std::string bytes;
  try {
    bytes = ReadFileBytes(Path("log.txt"));
  } catch (...) {
  }
  mdv::base::detail::FileCalls() = saved;
  EXPECT_EQ(bytes, "first line\n" + std::string(10, 'g'));
}

// fsync's result was ignored, a failed rename neither reported nor cleaned up: a save
// that failed in the last steps said nothing, or left its temporary behind.
TEST_F(AtomicFileTest, FailingSystemCallsKeepTheOldFileAndSayWhy) {
  const std::string content = Content();
  const Failure cases[] = {
      {"write", 1, ENOSPC}, {"write", 2, EDQUOT}, {"write", 1, 0},
      {"fsync", 1, EIO},    {"close", 1, EIO},    {"rename", 1, EXDEV},
  };
  for (const Road road : kRoads) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(c.at) + " road " +
                   std::to_string(static_cast<int>(road)));
      WriteFileAtomic(Path("keep.bin"), std::string_view("precious"));
      try {
        FakeFileCalls fake;
        fake.Fail(c);
        Save(road, Path("keep.bin"), content);
        ADD_FAILURE() << "a failed save was reported as done";
      } catch (const Error& e) {
        EXPECT_EQ(e.number(), mdv::base::kErrInvalidCall);
        const std::string why = std::strerror(c.err != 0 ? c.err : EIO);
        const std::string verb = std::strcmp(c.call, "rename") == 0 ? "Cannot replace " : "Cannot write ";
        EXPECT_EQ(e.description(), verb + Path("keep.bin") + ": " + why);
      }
      EXPECT_EQ(ReadFileBytes(Path("keep.bin")), "precious");
      EXPECT_EQ(Names(), std::vector<std::string>{"keep.bin"});
    }
  }
}

// A folder that could not be flushed after the rename said "Saved ... but its folder
// could not be flushed", which read as saved inside "could not be saved". The file is in
// place and says so, as an error of its own kind the callers can tell.
TEST_F(AtomicFileTest, AnUnflushedFolderIsASaveUnconfirmed) {
  struct Restore {
    mdv::base::detail::AtomicFileCalls saved = mdv::base::detail::FileCalls();
    ~Restore() { mdv::base::detail::FileCalls() = saved; }
  } restore;
  mdv::base::detail::FileCalls().fsync = [](int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      errno = EIO;
      return -1;
    }
    return ::fsync(fd);
  };
  for (const Road road : kRoads) {
    SCOPED_TRACE(static_cast<int>(road));
    try {
      Save(road, Path("site.mdv"), Content());
      ADD_FAILURE() << "no word of the folder";
    } catch (const SaveUnconfirmed& e) {
      EXPECT_EQ(e.description(), Path("site.mdv") +
                                     " was saved, but the system could not confirm that it is on disk: " +
                                     std::strerror(EIO));
    }
    EXPECT_EQ(ReadFileBytes(Path("site.mdv")), Content());
    EXPECT_EQ(Names(), std::vector<std::string>{"site.mdv"});
  }
}

// An undo snapshot of a large project spent seconds in the flushes to disk: a scratch
// save replaces the file just as whole, with no flush; a durable one flushes.
TEST_F(AtomicFileTest, ScratchSavesReplaceWholeWithoutFlushing) {
  static int fsyncs = 0;
  mdv::base::detail::AtomicFileCalls saved = mdv::base::detail::FileCalls();
  mdv::base::detail::FileCalls().fsync = [](int fd) {
    ++fsyncs;
    return ::fsync(fd);
  };
  const std::string content = Content();
  for (const FileSync sync : {FileSync::kScratch, FileSync::kDurable}) {
    fsyncs = 0;
    WriteFileAtomic(Path("undo.bin"), std::string_view("old"));
    fsyncs = 0;
    WriteFileAtomic(Path("undo.bin"), [&](std::ostream& out) { out << content; }, sync);
    EXPECT_EQ(ReadFileBytes(Path("undo.bin")), content);
    EXPECT_EQ(Names(), std::vector<std::string>{"undo.bin"});
    if (sync == FileSync::kScratch) {
      EXPECT_EQ(fsyncs, 0);
    } else {
      EXPECT_GE(fsyncs, 1);
    }
    // A failing scratch save leaves the old file too.
    EXPECT_THROW(WriteFileAtomic(Path("undo.bin"), [](std::ostream&) { throw Error(5); }, sync), Error);
    EXPECT_EQ(ReadFileBytes(Path("undo.bin")), content);
  }
  mdv::base::detail::FileCalls() = saved;
}

// A durable file goes to disk as it is written: flushed every so many bytes, and what is
// left waited for a piece at a time with the writer heard after each, then flushed, so
// that the flush at the end waits for little. A flush that fails, in the writing or at
// its end, and a writer that stops while the disk catches up keep the old file. A
// scratch file is neither flushed nor waited for.
TEST_F(AtomicFileTest, DurableFilesAreFlushedAsWrittenAndTheWriterHeardBeforeTheLastFlush) {
  static int datasyncs = 0, fail_at = 0;
  const mdv::base::detail::AtomicFileCalls saved = mdv::base::detail::FileCalls();
  const mdv::base::detail::DiskPacing pacing = mdv::base::detail::Pacing();
  // 100 kB go out as a 64 kB buffer and the rest: a flush after the first, one at the end.
  mdv::base::detail::Pacing() = {4096, 48 * 1024, 4096};
  mdv::base::detail::FileCalls().fdatasync = [](int fd) {
    if (++datasyncs == fail_at) {
      errno = EIO;
      return -1;
    }
    return ::fdatasync(fd);
  };
  const std::string content = Content();
  struct Case {
    const char* name;
    FileSync sync;
    int fail_at;
    bool stop;
    int datasyncs;
    bool heard;
  };
  const Case cases[] = {
      {"durable", FileSync::kDurable, 0, false, 2, true},
      {"scratch", FileSync::kScratch, 0, false, 0, false},
      {"the flush in the writing fails", FileSync::kDurable, 1, false, 1, false},
      {"the flush at the end fails", FileSync::kDurable, 2, false, 2, true},
      {"stopped while the disk catches up", FileSync::kDurable, 0, true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileAtomic(Path("f.bin"), std::string_view("old"));
    datasyncs = 0;
    fail_at = c.fail_at;
    int heard = 0;
    bool threw = false;
    try {
      WriteFileAtomic(
          Path("f.bin"),
          [&](std::ostream& out) {
            for (std::size_t i = 0; i < content.size(); i += 1000) out << content.substr(i, 1000);
          },
          c.sync, [&] {
            ++heard;
            if (c.stop) throw Error(mdv::base::kErrInvalidCall, "stopped");
          });
    } catch (const Error& e) {
      threw = true;
      EXPECT_EQ(e.description(), c.stop ? "stopped" : e.description());
    }
    const bool whole = c.fail_at == 0 && !c.stop;
    EXPECT_EQ(threw, !whole);
    EXPECT_EQ(ReadFileBytes(Path("f.bin")), whole ? content : "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"f.bin"});
    EXPECT_EQ(datasyncs, c.datasyncs);
    EXPECT_EQ(heard > 0, c.heard);
  }
  mdv::base::detail::FileCalls() = saved;
  mdv::base::detail::Pacing() = pacing;
}

// Writes that take only part of their bytes are carried on; a large block goes to the
// file only after what the stream's buffer held before it.
TEST_F(AtomicFileTest, ShortWritesStillSaveEveryByteInOrder) {
  const std::string content = Content();
  for (const std::size_t most : {std::size_t{1}, std::size_t{4093}, std::size_t{70'000}}) {
    for (const Road road : kRoads) {
      SCOPED_TRACE(std::to_string(most) + " road " + std::to_string(static_cast<int>(road)));
      {
        FakeFileCalls fake;
        FakeFileCalls::WriteShort(most);
        Save(road, Path("f.bin"), content);
      }
      EXPECT_EQ(ReadFileBytes(Path("f.bin")), content);
      EXPECT_EQ(Names(), std::vector<std::string>{"f.bin"});
    }
  }
}

// On a slow network folder a signal interrupts writes and flushes (EINTR) before they
// move a byte; the save goes on and the DXF export, written piece by piece, with it.
TEST_F(AtomicFileTest, InterruptedWritesAndFlushesAreTriedAgain) {
  static int writes = 0, fsyncs = 0;
  mdv::base::detail::AtomicFileCalls saved = mdv::base::detail::FileCalls();
  mdv::base::detail::FileCalls().write = [](int fd, const void* p, std::size_t n) -> ssize_t {
    if (++writes % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return ::write(fd, p, std::min<std::size_t>(n, 777));
  };
  mdv::base::detail::FileCalls().fsync = [](int fd) {
    if (++fsyncs <= 2) {
      errno = EINTR;
      return -1;
    }
    return ::fsync(fd);
  };
  const std::string content = Content();
  for (const Road road : kRoads) {
    SCOPED_TRACE(static_cast<int>(road));
    writes = fsyncs = 0;
    WriteFileAtomic(Path("slow.dxf"), std::string_view("old"));
    writes = fsyncs = 0;
    Save(road, Path("slow.dxf"), content);
    EXPECT_EQ(ReadFileBytes(Path("slow.dxf")), content);
    EXPECT_EQ(Names(), std::vector<std::string>{"slow.dxf"});
    EXPECT_GT(writes, 2 * static_cast<int>(content.size() / 777));
    EXPECT_EQ(fsyncs, 4);  // twice interrupted, the file's, the folder's
  }
  mdv::base::detail::FileCalls() = saved;
}

// What an append to `path` did: "appended", or the error's number and text. Run as
// `uid` in a child process when given (root reads every file, whatever its mode).
std::string TryAppend(const std::string& path, uid_t uid) {
  const auto attempt = [&path] {
    mdv::base::TextRecordWriter w;
    w.Field(std::string_view("sixteen chars.."));
    w.EndRecord();
    try {
      w.AppendToFile(path);
      return std::string("appended");
    } catch (const Error& e) {
      return std::to_string(e.number()) + " " + e.description();
    }
  };
  if (uid == ::geteuid()) return attempt();
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string said = "no such user";
    if (::setgid(uid) == 0 && ::setuid(uid) == 0) said = attempt();
    const ssize_t ignored = ::write(pipe_fds[1], said.data(), said.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string said;
  char buf[512];
  for (ssize_t got; (got = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return said;
}

// Appending to a file that exists but cannot be read replaced it by the new records
// alone (a write-only file of 30 bytes became 16).
TEST_F(AtomicFileTest, AppendToAnUnreadableFileReplacedIt) {
  const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();  // root reads any file: "nobody"
  fs::permissions(dir_, static_cast<fs::perms>(0777));
  const std::string old(30, 'o');
  WriteFileAtomic(Path("log.txt"), old);
  ASSERT_EQ(::chown(Path("log.txt").c_str(), user, static_cast<gid_t>(-1)), 0);
  fs::permissions(Path("log.txt"), static_cast<fs::perms>(0200));
  EXPECT_EQ(TryAppend(Path("log.txt"), user),
            "53 Cannot read " + Path("log.txt") + ": " + std::strerror(EACCES));
  fs::permissions(Path("log.txt"), static_cast<fs::perms>(0600));
  EXPECT_EQ(ReadFileBytes(Path("log.txt")), old);
  // A missing file still starts empty.
  EXPECT_EQ(TryAppend(Path("new.txt"), ::geteuid()), "appended");
  EXPECT_EQ(ReadFileBytes(Path("new.txt")), "\"sixteen chars..\"\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"log.txt", "new.txt"}));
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

// The uncleared buffer reads what the string reads, and refuses what it refuses with
// the same error: empty, small and multi-megabyte files, a missing file, a folder, a
// device and a pipe.
TEST_F(AtomicFileTest, FileBufferReadsAndRefusesAsTheString) {
  std::string big(3 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  for (const std::string& bytes : {std::string(), std::string("short"), big}) {
    WriteFileAtomic(Path("f.bin"), bytes);
    const mdv::base::FileBuffer read = mdv::base::ReadFileBuffer(Path("f.bin"));
    EXPECT_EQ(read.size(), bytes.size());
    EXPECT_TRUE(read.view() == bytes);
  }
  fs::create_directories(dir_ / "folder");
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  for (const std::string& path :
       {Path("absent"), Path("folder"), std::string("/dev/zero"), Path("pipe")}) {
    SCOPED_TRACE(path);
    std::string want;
    try {
      ReadFileBytes(path);
    } catch (const Error& e) {
      want = std::to_string(e.number()) + " " + e.description();
    }
    ASSERT_FALSE(want.empty());
    try {
      mdv::base::ReadFileBuffer(path);
      ADD_FAILURE() << "read something that is not a regular file";
    } catch (const Error& e) {
      EXPECT_EQ(std::to_string(e.number()) + " " + e.description(), want);
    }
  }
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
