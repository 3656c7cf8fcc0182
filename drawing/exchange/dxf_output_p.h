#pragma once
// The DXF writer's file: written through as the drawing is made, into a temporary
// file beside the target that replaces it only on Commit, so a failed export never
// leaves a half-written drawing and the old file stays until the new one is complete.
// Private to the drawing library.

#include <string>
#include <string_view>

namespace mdv::drawing {

class StreamingFile {
 public:
  // Checks the target as an atomic save does (Error 53 for a missing folder, 5 for a
  // target that cannot be replaced) and creates the temporary file.
  explicit StreamingFile(const std::string& path);
  // Removes the temporary file unless committed.
  ~StreamingFile();
  StreamingFile(const StreamingFile&) = delete;
  StreamingFile& operator=(const StreamingFile&) = delete;

  // Error 5 when the bytes cannot be written; the file is then spoilt and Commit
  // refuses it.
  void Write(std::string_view bytes);
  // Flushes to disk and renames the temporary file over the target; Error 5 on
  // failure (the old file stays).
  void Commit();

 private:
  [[noreturn]] void Fail(int err);

  std::string path_;    // as given, for messages
  std::string target_;  // a symbolic link followed to the file it names
  std::string temp_;
  int fd_ = -1;
  bool spoilt_ = false;
};

}  // namespace mdv::drawing
