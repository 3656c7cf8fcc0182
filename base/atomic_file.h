#pragma once
// Replacing a file without ever losing the old one: the new content goes to a
// temporary file beside the target, which is renamed over it only when complete.

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace mdv::base {

// Writes `bytes` to `path` atomically. Throws Error (53 when the folder does not exist,
// 5 for any other failure); the old file is untouched on failure.
void WriteFileAtomic(const std::string& path, std::string_view bytes);

// Streams the content through `write` into a temporary file beside `path`, then renames
// it over `path`. When `write` throws or the stream fails, the temporary file is removed,
// the old file stays as it was, and the error propagates (stream failures as Error 5).
void WriteFileAtomic(const std::string& path, const std::function<void(std::ostream&)>& write);

// Reads a whole file; throws Error 53 when it cannot be opened.
std::string ReadFileBytes(const std::string& path);

}  // namespace mdv::base
