/*
 * Writes an export into a temporary file next to the target and swaps it in with one rename, so
 * readers of the target see the old content or the new, not a mixture. The constructor resolves
 * links, checks the target and opens the temporary file; Write appends to it; Commit syncs, closes
 * and renames. A failure in Write marks the object spoilt, after which Write and Commit both
 * refuse. An open descriptor means uncommitted work, which the destructor discards.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "base/error.h"
#include "drawing/exchange/dxf_output_p.h"

namespace mdv::drawing {

namespace {

namespace fs = std::filesystem;

std::string Reason(int err) { return std::strerror(err); }

// A symbolic link is followed so that the link stays and the file it names is replaced.
fs::path FinalTarget(const std::string& path) {
  fs::path p(path);
  // The hop limit ends a cycle of links, which is then reported as ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) throw base::Error(base::kErrInvalidCall, "Cannot write " + path + ": " + ec.message());
    // A relative link counts from the folder of the link itself: /a/plan.dxf naming ../b/x.dxf
    // gives /a/../b/x.dxf.
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  throw base::Error(base::kErrInvalidCall, "Cannot write " + path + ": " + Reason(ELOOP));
}

}  // namespace

StreamingFile::StreamingFile(const std::string& path) : path_(path) {
  const fs::path target = FinalTarget(path);
  target_ = target.string();
  const fs::path dir = target.parent_path();
  if (!dir.empty() && !fs::is_directory(dir)) {
    throw base::Error(base::kErrFileNotFound, "Folder not found: " + dir.string());
  }
  struct stat old {};
  const bool replacing = ::stat(target_.c_str(), &old) == 0;
  if (replacing) {
    if (!S_ISREG(old.st_mode)) {
      throw base::Error(base::kErrInvalidCall, "Cannot replace " + path + ": not a regular file");
    }
    // A rename needs rights on the folder only, so it would replace a read-only file without
    // complaint. The mode bits are tested as well because access() grants root writing regardless
    // of them.
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target_.c_str(), W_OK) != 0) {
      throw base::Error(base::kErrInvalidCall, "Cannot replace " + path + ": the file is read-only");
    }
  } else if (errno != ENOENT) {
    throw base::Error(base::kErrInvalidCall, "Cannot write " + path + ": " + Reason(errno));
  }
  static std::mt19937_64 rng{std::random_device{}()};
  // O_EXCL makes open fail on a name already taken; only that case tries another random tag.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    char tag[24];
    std::snprintf(tag, sizeof tag, ".%08x.saving", static_cast<unsigned>(rng() & 0xFFFFFFFFu));
    temp_ = target_ + tag;
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) Fail(errno);
  }
  if (fd_ < 0) Fail(EEXIST);
  // The mode given to open is cut down by the umask, so the old file's permissions are set
  // explicitly.
  if (replacing && ::fchmod(fd_, old.st_mode & 07777) != 0) Fail(errno);
}

StreamingFile::~StreamingFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

void StreamingFile::Fail(int err) {
  spoilt_ = true;
  throw base::Error(base::kErrInvalidCall, "Cannot write " + path_ + ": " + Reason(err));
}

void StreamingFile::Write(std::string_view bytes) {
  if (spoilt_ || fd_ < 0) Fail(EIO);
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
    // A signal before any byte went out is no error; the same bytes are tried again.
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) Fail(done < 0 ? errno : EIO);
    // write may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

void StreamingFile::Commit() {
  if (spoilt_ || fd_ < 0) Fail(EIO);
  // Delayed write errors (a full disk) surface here at the latest.
  if (::fsync(fd_) != 0) Fail(errno);
  const int closed = ::close(fd_);
  // Cleared whatever close returned, so the destructor cannot close a number the system may have
  // handed out again. From here on the failure paths must unlink the temporary file themselves.
  fd_ = -1;
  if (closed != 0 && errno != EINTR) {
    ::unlink(temp_.c_str());
    Fail(errno);
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    // Saved first, since unlink may overwrite errno.
    const int err = errno;
    ::unlink(temp_.c_str());
    throw base::Error(base::kErrInvalidCall, "Cannot replace " + path_ + ": " + Reason(err));
  }
  // Syncing the folder makes the rename itself last through a crash. Its result is not checked:
  // the new file is already in place.
  const fs::path dir = fs::path(target_).parent_path();
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace mdv::drawing
