#pragma once
// A whole regular file in memory that is not cleared before the read fills it: for a
// large file read once (a project), where clearing the buffer first costs as much
// again as the read.

#include <cstddef>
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

// Reads a whole regular file as ReadFileBytes does, with the same errors.
FileBuffer ReadFileBuffer(const std::string& path);

}  // namespace mdv::base
