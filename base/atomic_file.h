#pragma once
// Replacing a file without ever losing the old one: the new content goes to a
// temporary file beside the target ("<name>.saving"), which is flushed to disk and
// renamed over it only when complete; then the folder is flushed too.

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace mdv::base {

// Writes `bytes` to `path` atomically. A symbolic link is written through: the file it
// names is replaced and the link stays. The new file keeps the old one's permissions
// (a new file gets those the umask allows). Throws Error 53 when the folder does not
// exist, 5 for any other failure, the system's reason in the text: a read-only or
// unwritable target, a target that is not a regular file, a failed write, flush,
// close or rename. The old file is untouched on failure.
void WriteFileAtomic(const std::string& path, std::string_view bytes);

// Streams the content through `write` into the temporary file, then replaces `path` as
// above. When `write` throws or the stream fails, the temporary file is removed, the old
// file stays as it was, and the error propagates (stream failures as Error 5).
void WriteFileAtomic(const std::string& path, const std::function<void(std::ostream&)>& write);

// Reads a whole regular file into `bytes`. Returns 0, or the error number with the
// reason in `why`: 53 when the file cannot be opened or is not a regular file (a folder,
// a device, a pipe), 5 when reading fails. For callers that report in their own words.
int ReadRegularFile(const std::string& path, std::string& bytes, std::string& why);

// Reads a whole regular file. Throws Error 53 ("File not found: <path>", the reason
// added unless the file is simply missing) when it cannot be opened or is not a regular
// file, 5 when reading fails.
std::string ReadFileBytes(const std::string& path);

}  // namespace mdv::base
