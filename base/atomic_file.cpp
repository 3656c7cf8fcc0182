#include "base/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>
#include <random>
#include <streambuf>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomic_file_p.h"
#include "base/file_buffer.h"
#include "base/error.h"
#include "base/words.h"

namespace mdv::base {

namespace fs = std::filesystem;

namespace detail {

AtomicFileCalls& FileCalls() {
  static AtomicFileCalls calls{::write, ::fsync, ::fdatasync, ::close, ::rename, ::read};
  return calls;
}

DiskPacing& Pacing() {
  static DiskPacing pacing{std::uint64_t{32} << 20, std::uint64_t{128} << 20, std::uint64_t{8} << 20};
  return pacing;
}

}  // namespace detail

namespace {

using detail::FileCalls;

// The last descriptor of a file no longer named (a stopped save's temporary, the old
// file a save replaced) frees its pages as it closes and waits for those being written:
// a third of a second to over a second for a project of gigabytes. Nothing depends on
// it, so it closes on a thread of its own.
void CloseAside(int fd) {
  if (fd < 0) return;
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
}

// The file a save replaces. A symbolic link is followed (relative to its own folder) to
// the file it names, so the link stays a link and its target gets the new content.
fs::path FinalTarget(const std::string& path) {
  fs::path p(path);
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) {
      throw Error(kErrInvalidCall,
                  Say(Word::kCannotWrite) + " " + path + ": " + SayReason(ec.value()));
    }
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  throw Error(kErrInvalidCall, Say(Word::kCannotWrite) + " " + path + ": " + SayReason(ELOOP));
}

// An output buffer straight onto a file descriptor that keeps the first write error, so
// a failed save can say why (a full disk, a quota). A file to be flushed (`paced`) is
// sent to disk as it is written, a few tens of MB behind: the flush at the end then
// waits for little (a 3 GB project had waited seconds there, reporting nothing), and the
// waits fall between the writer's own reports.
class DescriptorBuffer final : public std::streambuf {
 public:
  DescriptorBuffer(int fd, bool paced) : fd_(fd), paced_(paced), buffer_(new char[kSize]) {
    setp(buffer_.get(), buffer_.get() + kSize);
  }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // Big blocks (the point and triangle tables) go straight to the file.
    if (n < static_cast<std::streamsize>(kSize)) return std::streambuf::xsputn(s, n);
    if (!Drain() || !WriteAll(s, static_cast<std::size_t>(n))) return 0;
    return n;
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 16;

  bool Drain() {
    const auto n = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.get(), buffer_.get() + kSize);
    return WriteAll(buffer_.get(), n);
  }
  bool WriteAll(const char* p, std::size_t n) {
    if (error_ != 0) return false;
    while (n > 0) {
      const ssize_t done = FileCalls().write(fd_, p, n);
      if (done < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      if (done == 0) {
        error_ = EIO;
        return false;
      }
      p += done;
      n -= static_cast<std::size_t>(done);
      written_ += static_cast<std::uint64_t>(done);
    }
    if (paced_ && written_ - sent_ >= detail::Pacing().pace) Pace();
    return true;
  }
  // Starts the disk writes of what was written since the last call and waits for those
  // started at the call before; every `durable` bytes, flushes the file (a failure then
  // spoils the writing: a later flush would not say it again).
  void Pace() {
    if (waiting_len_ > 0) {
      ::sync_file_range(fd_, static_cast<off_t>(waiting_at_), static_cast<off_t>(waiting_len_),
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
    waiting_at_ = sent_;
    waiting_len_ = written_ - sent_;
    ::sync_file_range(fd_, static_cast<off_t>(waiting_at_), static_cast<off_t>(waiting_len_),
                      SYNC_FILE_RANGE_WRITE);
    sent_ = written_;
    if (written_ - durable_ >= detail::Pacing().durable) Flush();
  }
  void Flush() {
    int done = 0;
    do {
      done = FileCalls().fdatasync(fd_);
    } while (done != 0 && errno == EINTR);
    if (done != 0 && error_ == 0) error_ = errno;
    durable_ = written_;
  }

 public:
  // Sends to disk what is not there yet, a piece at a time, `between` heard after each,
  // and flushes a file that was flushed as it was written: the flush that follows then
  // waits for little (a 3 GB project had waited over a second there without a word).
  // What `between` throws stops it.
  void Settle(const std::function<void()>& between) {
    if (!paced_ || error_ != 0) return;
    const std::uint64_t from = waiting_len_ > 0 ? waiting_at_ : sent_;
    if (written_ > sent_) {
      ::sync_file_range(fd_, static_cast<off_t>(sent_), static_cast<off_t>(written_ - sent_), SYNC_FILE_RANGE_WRITE);
    }
    for (std::uint64_t at = from; at < written_;) {
      const std::uint64_t n = std::min(detail::Pacing().piece, written_ - at);
      ::sync_file_range(fd_, static_cast<off_t>(at), static_cast<off_t>(n),
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
      at += n;
      if (between) between();
    }
    waiting_len_ = 0;
    sent_ = written_;
    if (durable_ > 0 && written_ > durable_) {
      Flush();
      if (between) between();
    }
  }

 private:
  int fd_;
  bool paced_;
  std::unique_ptr<char[]> buffer_;
  int error_ = 0;
  std::uint64_t written_ = 0, sent_ = 0, durable_ = 0;
  std::uint64_t waiting_at_ = 0, waiting_len_ = 0;
};

// A temporary of `name`'s saves: "<name>.saving" or "<name>.<8 hex digits>.saving".
bool IsTemporaryOf(std::string_view entry, std::string_view name) {
  constexpr std::string_view kSuffix = ".saving";
  if (entry.size() < name.size() + kSuffix.size() || entry.substr(0, name.size()) != name ||
      entry.substr(entry.size() - kSuffix.size()) != kSuffix) {
    return false;
  }
  const std::string_view tag = entry.substr(name.size(), entry.size() - name.size() - kSuffix.size());
  if (tag.empty()) return true;
  if (tag.size() != 9 || tag[0] != '.') return false;
  for (const char c : tag.substr(1)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A running save holds a lock on its temporary file until the file is renamed or
// removed, so one whose lock can be taken is the remains of a killed save. The name is
// checked to still be that file once the lock is held: the save may have just renamed it
// away and another begun under the same name.
void RemoveIfStale(const std::string& temp) {
  int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fd = ::open(temp.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held {};
  struct stat named {};
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::lstat(temp.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
      named.st_ino == held.st_ino) {
    ::unlink(temp.c_str());
  }
  ::close(fd);
}

// Removes what killed saves of `target` left beside it. Errors are passed over: the
// save itself does not depend on it.
void RemoveStaleTemporaries(const fs::path& target) {
  const fs::path dir = target.parent_path();
  const std::string name = target.filename().string();
  DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing)) {
    if (IsTemporaryOf(entry->d_name, name)) stale.push_back((dir / entry->d_name).string());
  }
  ::closedir(listing);
  for (const std::string& temp : stale) RemoveIfStale(temp);
}

// Creates the temporary file beside `target`, locked for as long as the save runs:
// "<name>.saving", or, when that name is taken by a running save,
// "<name>.<random>.saving". Sets `temp` to its name and `lock` to a descriptor that
// holds the lock (the file's own descriptor is closed before the rename).
int CreateTemporary(const fs::path& target, const std::string& path, std::string& temp,
                    int& lock) {
  static std::mt19937_64 rng{std::random_device{}()};
  RemoveStaleTemporaries(target);
  const std::string stem = target.string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = stem;
    if (attempt > 0) {
      char tag[20];
      std::snprintf(tag, sizeof tag, ".%08x", static_cast<unsigned>(rng() & 0xFFFFFFFFu));
      temp += tag;
    }
    temp += ".saving";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw Error(kErrInvalidCall, Say(Word::kCannotWrite) + " " + path + ": " + SayReason(errno));
    }
    // Between the creation and the lock another save may have taken the new file for
    // stale and removed it: then try again under another name. A file system without
    // locks leaves the file unlocked, and nobody can take it for stale either.
    struct stat held {};
    struct stat named {};
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if ((!locked && errno == EWOULDBLOCK) ||
        (locked && (::fstat(fd, &held) != 0 || ::lstat(temp.c_str(), &named) != 0 ||
                    named.st_dev != held.st_dev || named.st_ino != held.st_ino))) {
      ::close(fd);
      continue;
    }
    lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lock < 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      throw Error(kErrInvalidCall, Say(Word::kCannotWrite) + " " + path + ": " + SayReason(err));
    }
    return fd;
  }
  throw Error(kErrInvalidCall, Say(Word::kCannotWrite) + " " + path + ": " + SayReason(EEXIST));
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path, FileSync sync) : path_(path), sync_(sync) {
  const fs::path target = FinalTarget(path);
  target_ = target.string();
  const fs::path dir = target.parent_path();
  if (!dir.empty() && !fs::is_directory(dir)) {
    throw Error(kErrFileNotFound, Say(Word::kFolderNotFound) + ": " + dir.string());
  }
  // The new file takes the old one's permissions; a file nobody may write is refused
  // rather than replaced (the mode bits decide even where access() would let root in).
  struct stat old {};
  const bool replacing = ::stat(target_.c_str(), &old) == 0;
  if (replacing) {
    if (!S_ISREG(old.st_mode)) {
      throw Error(kErrInvalidCall, Say(Word::kCannotReplace) + " " + path + ": " + Say(Word::kNotRegularFile));
    }
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      throw Error(kErrInvalidCall, Say(Word::kCannotReplace) + " " + path + ": " + Say(Word::kReadOnly));
    }
    if (::access(target_.c_str(), W_OK) != 0) {
      throw Error(kErrInvalidCall,
                  Say(Word::kCannotReplace) + " " + path + ": " + SayReason(errno));
    }
  } else if (errno != ENOENT) {
    throw Error(kErrInvalidCall, Say(Word::kCannotWrite) + " " + path + ": " + SayReason(errno));
  }
  fd_ = CreateTemporary(target, path, temp_, lock_fd_);
  if (replacing && ::fchmod(fd_, old.st_mode & 07777) != 0) Fail(errno);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
  // The lock's descriptor is the temporary's last.
  CloseAside(lock_fd_);
  lock_fd_ = -1;
}

void AtomicFileWriter::ReleaseLock() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
}

void AtomicFileWriter::Fail(int err) {
  spoilt_ = true;
  throw Error(kErrInvalidCall, Say(Word::kCannotWrite) + " " + path_ + ": " + SayReason(err));
}

void AtomicFileWriter::Write(std::string_view bytes) {
  if (spoilt_ || fd_ < 0) Fail(EIO);
  while (!bytes.empty()) {
    const ssize_t done = FileCalls().write(fd_, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) Fail(done < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

void AtomicFileWriter::Commit() {
  if (spoilt_ || fd_ < 0) Fail(EIO);
  // Errors of delayed writes (a full disk, a network folder) surface here at the
  // latest: the old file must not be replaced by a damaged one. Every failure removes
  // the temporary file while its lock is still held.
  const auto give_up = [this](int err) {
    ::unlink(temp_.c_str());
    ReleaseLock();
    Fail(err);
  };
  // A signal during the flush (a slow network folder) interrupts it without failing it.
  const auto flush = [this] {
    int done = 0;
    do {
      done = FileCalls().fsync(fd_);
    } while (done != 0 && errno == EINTR);
    return done;
  };
  if (sync_ == FileSync::kDurable && flush() != 0) {
    const int err = errno;
    FileCalls().close(fd_);
    fd_ = -1;
    give_up(err);
  }
  const int closed = FileCalls().close(fd_);
  const int close_err = errno;
  fd_ = -1;
  if (closed != 0 && close_err != EINTR) give_up(close_err);
  // Held across the rename, so that the old file's pages are freed at its close
  // aside, not inside the rename (1.3 s for a project of 2 GB).
  const int old_fd = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (FileCalls().rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    if (old_fd >= 0) ::close(old_fd);
    ::unlink(temp_.c_str());
    ReleaseLock();
    spoilt_ = true;
    throw Error(kErrInvalidCall, Say(Word::kCannotReplace) + " " + path_ + ": " + SayReason(err));
  }
  CloseAside(old_fd);
  ReleaseLock();
  if (sync_ == FileSync::kScratch) return;
  // The rename itself lasts only once the folder is on disk. A file system that cannot
  // sync folders (EINVAL, ENOTSUP) is taken at its word.
  const fs::path dir = fs::path(target_).parent_path();
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    const int synced = FileCalls().fsync(dfd);
    const int err = errno;
    ::close(dfd);
    if (synced != 0 && err != EINVAL && err != ENOTSUP) {
      throw SaveUnconfirmed(kErrInvalidCall,
                            Say(Word::kSavedUnconfirmed, path_) + ": " + SayReason(err));
    }
  }
}

void RemoveFileAside(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  ::unlink(path.c_str());
  CloseAside(fd);
}

void WriteFileAtomic(const std::string& path, const std::function<void(std::ostream&)>& write,
                     FileSync sync, const std::function<void()>& settling) {
  AtomicFileWriter file(path, sync);
  {
    DescriptorBuffer buffer(file.descriptor(), sync == FileSync::kDurable);
    std::ostream out(&buffer);
    write(out);
    out.flush();
    if (!out) {
      if (buffer.error() != 0) file.Fail(buffer.error());
      file.Fail(EIO);
    }
    buffer.Settle(settling);
    if (buffer.error() != 0) file.Fail(buffer.error());
  }
  file.Commit();
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  WriteFileAtomic(path, [bytes](std::ostream& out) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  });
}

namespace {

// Why a whole-file read failed: the error number to raise and the system's errno
// (0 for a file that is not a regular one).
struct ReadFailure {
  int number = 0;
  int err = 0;
  std::string why = {};  // when set, said instead of the system's reason
  std::string Why() const {
    if (!why.empty()) return why;
    return err != 0 ? SayReason(err) : Say(Word::kNotRegularFile);
  }
};

// Bytes as a person reads them: "10.0 GB".
std::string SizeText(std::uint64_t bytes) {
  const char* units[] = {"bytes", "kB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes);
  std::size_t u = 0;
  while (v >= 1024 && u + 1 < std::size(units)) v /= 1024, ++u;
  char text[40];
  std::snprintf(text, sizeof text, u == 0 ? "%.0f %s" : "%.1f %s", v, units[u]);
  return text;
}

}  // namespace

std::uint64_t MemoryFree() {
  std::uint64_t free_bytes = 0;
  if (std::FILE* info = std::fopen("/proc/meminfo", "re")) {
    char line[128];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, info) != nullptr) {
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        free_bytes = static_cast<std::uint64_t>(kb) * 1024;
        break;
      }
    }
    std::fclose(info);
  }
  if (free_bytes == 0) {
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGE_SIZE);
    free_bytes = pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page)
                                       : std::uint64_t{1} << 40;
  }
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      free_bytes = std::min<std::uint64_t>(free_bytes, limit.rlim_cur);
    }
  }
  return free_bytes;
}

namespace {

// The memory a whole-file read may take: half of what is free (a reader builds its
// tables beside the bytes).
std::uint64_t ReadBudget() { return MemoryFree() / 2; }

// Refused before a byte is read: a file too large for memory ended in a bare
// "std::bad_alloc", or in the system ending the program.
ReadFailure TooLarge(std::uint64_t size, std::uint64_t budget) {
  return {kErrInvalidCall, ENOMEM,
          "the file holds " + SizeText(size) + ", more than the memory free for reading it (" +
              SizeText(budget) + ")"};
}

// Opens `path` for reading when it is a regular file: `fd` and its size `st` then.
ReadFailure OpenRegular(const std::string& path, int& fd, struct stat& st) {
  // Not blocking on open: a pipe would wait for a writer before it could be refused.
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {kErrFileNotFound, errno};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A folder reports a bogus size, a device such as /dev/zero never ends.
    ::close(fd);
    fd = -1;
    return {kErrFileNotFound, 0};
  }
  return {};
}

// Bytes is a std::string or a FileBuffer.
template <class Bytes>
ReadFailure ReadWhole(const std::string& path, Bytes& bytes) {
  bytes.clear();
  int fd = -1;
  struct stat st {};
  if (const ReadFailure failure = OpenRegular(path, fd, st); failure.number != 0) return failure;
  // One read sized from the file (no copy of a big mesh as the string grows); the size
  // is only a hint, whatever follows is appended.
  // Asking the system what is free costs a read of /proc: only a read large enough to
  // matter asks, once.
  constexpr std::uint64_t kAlwaysFits = std::uint64_t{64} << 20;
  std::uint64_t budget = 0;
  const auto over_budget = [&budget](std::uint64_t n) {
    if (n <= kAlwaysFits) return false;
    if (budget == 0) budget = ReadBudget();
    return n > budget;
  };
  const auto size = static_cast<std::uint64_t>(st.st_size > 0 ? st.st_size : 0);
  if (over_budget(size)) {
    ::close(fd);
    return TooLarge(size, budget);
  }
  int err = 0;
  const auto read_some = [fd, &err](char* to, std::size_t n) {
    ssize_t got = 0;
    do {
      got = FileCalls().read(fd, to, n);
    } while (got < 0 && errno == EINTR);
    if (got < 0) err = errno;
    return got;
  };
  try {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t have = 0;
    ssize_t got = 1;
    while (have < bytes.size() && (got = read_some(bytes.data() + have, bytes.size() - have)) > 0) {
      have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    // A file that grows as it is read (or says it is empty, as the kernel's own do)
    // stays within the same budget.
    char more[16384];
    while (got > 0 && (got = read_some(more, sizeof more)) > 0) {
      const std::uint64_t read = bytes.size() + static_cast<std::size_t>(got);
      if (over_budget(read)) {
        ::close(fd);
        bytes.clear();
        return TooLarge(read, budget);
      }
      bytes.append(more, static_cast<std::size_t>(got));
    }
    if (got < 0) {
      ::close(fd);
      bytes.clear();
      return {kErrInvalidCall, err};
    }
  } catch (const std::bad_alloc&) {
    ::close(fd);
    bytes.clear();
    return TooLarge(size, budget != 0 ? budget : ReadBudget());
  }
  ::close(fd);
  return {};
}

}  // namespace

int ReadRegularFile(const std::string& path, std::string& bytes, std::string& why) {
  const ReadFailure failure = ReadWhole(path, bytes);
  why = failure.number != 0 ? failure.Why() : std::string();
  // Its own number, so that a caller says the file is too large, not that it is missing.
  if (failure.number == kErrInvalidCall && failure.err == ENOMEM) return kErrOutOfMemory;
  return failure.number;
}

bool ReadFileIfExists(const std::string& path, std::string& bytes) {
  const ReadFailure failure = ReadWhole(path, bytes);
  if (failure.number == 0) return true;
  if (failure.number == kErrFileNotFound && failure.err == ENOENT) return false;
  if (failure.number == kErrFileNotFound) {
    throw Error(kErrFileNotFound, Say(Word::kCannotRead) + " " + path + ": " + failure.Why());
  }
  throw Error(kErrInvalidCall, Say(Word::kCannotRead) + " " + path + ": " + failure.Why());
}

namespace {

[[noreturn]] void ThrowReadFailure(const std::string& path, const ReadFailure& failure) {
  if (failure.number == kErrFileNotFound) {
    if (failure.err == ENOENT) throw Error(kErrFileNotFound, Say(Word::kFileNotFound) + ": " + path);
    throw Error(kErrFileNotFound, Say(Word::kFileNotFound) + ": " + path + " (" + failure.Why() + ")");
  }
  throw Error(kErrInvalidCall, Say(Word::kCannotRead) + " " + path + ": " + failure.Why());
}

template <class Bytes>
Bytes ReadOrThrow(const std::string& path) {
  Bytes bytes;
  const ReadFailure failure = ReadWhole(path, bytes);
  if (failure.number == 0) return bytes;
  ThrowReadFailure(path, failure);
}

}  // namespace

std::string ReadFileBytes(const std::string& path) { return ReadOrThrow<std::string>(path); }

void FileBuffer::resize(std::size_t n) {
  if (n > capacity_) {
    // Not cleared: the read fills it.
    auto grown = std::make_unique_for_overwrite<char[]>(n);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = n;
  }
  size_ = n;
}

void FileBuffer::append(const char* bytes, std::size_t n) {
  const std::size_t at = size_;
  if (at + n > capacity_) {
    const std::size_t want = std::max(at + n, 2 * capacity_);
    resize(want);
  }
  size_ = at + n;
  std::memcpy(data_.get() + at, bytes, n);
}

FileBuffer ReadFileBuffer(const std::string& path) { return ReadOrThrow<FileBuffer>(path); }

FileReader::FileReader(const std::string& path) : path_(path) {
  struct stat st {};
  if (const ReadFailure failure = OpenRegular(path, fd_, st); failure.number != 0) {
    ThrowReadFailure(path, failure);
  }
  size_ = static_cast<std::uint64_t>(st.st_size > 0 ? st.st_size : 0);
}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t FileReader::ReadAt(std::uint64_t offset, char* to, std::size_t n) const {
  std::size_t have = 0;
  while (have < n) {
    const ssize_t got = ::pread(fd_, to + have, n - have, static_cast<off_t>(offset + have));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      throw Error(kErrInvalidCall, Say(Word::kCannotRead) + " " + path_ + ": " + ReadFailure{kErrInvalidCall, errno}.Why());
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  return have;
}

}  // namespace mdv::base
