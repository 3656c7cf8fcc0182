#pragma once
// Replacing a file without ever losing the old one: the new content goes to a
// temporary file beside the target ("<name>.saving"), which is flushed to disk and
// renamed over it only when complete; then the folder is flushed too. A save holds a
// lock on its temporary file while it runs; temporaries beside the target that nobody
// holds (the remains of a killed save) are removed by the next save of that file.

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "base/error.h"

namespace mdv::base {

// A save whose new file is in place, complete and flushed, but whose folder the system
// could not flush: the file is saved, only a system crash could still undo the rename.
// Callers that tell the user say so, not that the save failed.
class SaveUnconfirmed : public Error {
 public:
  using Error::Error;
};

// Writes `bytes` to `path` atomically. A symbolic link is written through: the file it
// names is replaced and the link stays. The new file keeps the old one's permissions
// (a new file gets those the umask allows). Throws Error 53 when the folder does not
// exist, 5 for any other failure, the system's reason in the text: a read-only or
// unwritable target, a target that is not a regular file, a failed write, flush,
// close or rename. The old file is untouched on failure.
void WriteFileAtomic(const std::string& path, std::string_view bytes);

// Whether the new file is flushed to disk before it replaces the old one. A scratch
// file (an undo snapshot, gone when the program ends) is replaced just as whole, but a
// system crash may lose it: it skips the flushes, which cost seconds for a large file on
// a busy disk.
enum class FileSync { kDurable, kScratch };

// Streams the content through `write` into the temporary file, then replaces `path` as
// above. When `write` throws or the stream fails, the temporary file is removed, the old
// file stays as it was, and the error propagates (stream failures as Error 5). A durable
// file goes to disk as it is written; what is left is sent a few MB at a time before the
// flush, `settling` (when set) heard after each piece, so that a caller reports while
// the disk catches up. What `settling` throws is as a throw of `write`.
void WriteFileAtomic(const std::string& path, const std::function<void(std::ostream&)>& write,
                     FileSync sync = FileSync::kDurable, const std::function<void()>& settling = {});

// The same replacement for content written piece by piece over many calls (an export
// made as the drawing is walked). The constructor checks the target and creates the
// temporary file (errors as above); Write appends; Commit flushes to disk, renames over
// the target and flushes the folder. Destroyed uncommitted, the temporary file goes and
// the old file stays as it was. After a failed Write the file is spoilt: Commit refuses.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& path, FileSync sync = FileSync::kDurable);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void Write(std::string_view bytes);
  void Commit();
  // The temporary file's descriptor, for writers with their own buffering; -1 once
  // committed.
  int descriptor() const { return fd_; }
  // Raises the writer's Error 5 for the system error `err` and spoils the file.
  [[noreturn]] void Fail(int err);

 private:
  std::string path_;    // as given, for messages
  std::string target_;  // a symbolic link followed to the file it names
  std::string temp_;
  void ReleaseLock();

  FileSync sync_ = FileSync::kDurable;
  int fd_ = -1;
  int lock_fd_ = -1;  // holds the temporary file's lock until it is renamed or removed
  bool spoilt_ = false;
};

// Removes a file (a large scratch file: an undo snapshot) without waiting for the system
// to free its pages: that is left to a thread of its own. Whether it existed is not said.
void RemoveFileAside(const std::string& path);

// ReadRegularFile's answer for a file too large for the memory free: the system's
// "Out of memory".
inline constexpr int kErrOutOfMemory = 7;

// Reads a whole regular file into `bytes`. Returns 0, or the error number with the
// reason in `why`: 53 when the file cannot be opened or is not a regular file (a folder,
// a device, a pipe), kErrOutOfMemory when it is too large for the memory free (refused
// before it is read), 5 when reading fails. For callers that report in their own words.
int ReadRegularFile(const std::string& path, std::string& bytes, std::string& why);

// Reads a whole regular file into `bytes` as ReadFileBytes does, for writers that append:
// false (and `bytes` empty) only when nothing by that name exists. A file that exists
// but cannot be read, or is not a regular file, throws (53, the reason in the text)
// rather than passing for a fresh start.
bool ReadFileIfExists(const std::string& path, std::string& bytes);

// Reads a whole regular file. Throws Error 53 ("File not found: <path>", the reason
// added unless the file is simply missing) when it cannot be opened or is not a regular
// file, 5 when reading fails.
std::string ReadFileBytes(const std::string& path);

}  // namespace mdv::base
