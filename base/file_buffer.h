#pragma once
// Large regular files read once: whole into memory that is not cleared before the
// read fills it (clearing costs as much again as the read), or by position, piece by
// piece, so that no copy of the whole file is held at all (a project).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace mdv::base {

class FileBuffer {
 public:
  char* data() { return data_.get(); }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_.get(), size_}; }
  std::span<char> span() { return {data_.get(), size_}; }

  void clear() { size_ = 0; }
  // n bytes; those beyond the old size hold whatever the memory held.
  void resize(std::size_t n);
  void append(const char* bytes, std::size_t n);

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Reads a whole regular file as ReadFileBytes does, with the same errors. A file larger
// than half of MemoryFree() is refused before it is read.
FileBuffer ReadFileBuffer(const std::string& path);

// The memory the process may still take, as a reader sizes what it admits: what the
// system has free (MemAvailable), within the process's address-space and data limits.
// Reads /proc: asked once per file, not per piece.
std::uint64_t MemoryFree();

// A regular file open for reading by position. Opening checks and fails as
// ReadFileBytes does.
class FileReader {
 public:
  explicit FileReader(const std::string& path);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // The size when opened: the bytes a reader of the file takes as its whole.
  std::uint64_t size() const { return size_; }
  // Reads bytes from `offset` on into `to`, up to `n`; fewer only where the file
  // ends. Throws Error 5 naming the path when the system fails the read.
  std::size_t ReadAt(std::uint64_t offset, char* to, std::size_t n) const;

 private:
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace mdv::base
