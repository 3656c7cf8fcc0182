/*
 * Keeps compact triangles in one realloc-managed block: growing and cutting to size both go
 * through Reallocate, while the other functions copy, clear or shift records inside the room.
 */
#include "terrain/model/triangle_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace mdv::terrain {

static_assert(sizeof(CompactTriangle) == 16);

TriangleBuffer::~TriangleBuffer() { std::free(data_); }

void TriangleBuffer::Reallocate(std::size_t n) {
  // Freed here because realloc with size 0 does not behave alike everywhere.
  if (n == 0) {
    std::free(data_);
    data_ = nullptr;
    capacity_ = size_ = 0;
    return;
  }
  if (n > SIZE_MAX / sizeof(CompactTriangle)) throw std::bad_alloc();
  // A large block is a mapping of its own: glibc grows or shrinks it with mremap,
  // moving no bytes, and a shrunk one hands its tail back to the system.
  void* room = std::realloc(data_, n * sizeof(CompactTriangle));
  // A failed realloc leaves the old block valid, so data_ and the counts still match after the
  // throw.
  if (room == nullptr) throw std::bad_alloc();
  data_ = static_cast<CompactTriangle*>(room);
  capacity_ = n;
  size_ = std::min(size_, n);
}

void TriangleBuffer::assign(std::span<const CompactTriangle> triangles) {
  size_ = 0;
  append(triangles);
}

void TriangleBuffer::append(std::span<const CompactTriangle> triangles) {
  if (triangles.empty()) return;
  if (size_ + triangles.size() > capacity_) {
    // Doubling keeps repeated appends cheap: 16 full plus 1 gives 32, plus 40 gives 56.
    reserve(std::max(size_ + triangles.size(), capacity_ < 8 ? 16 : 2 * capacity_));
  }
  std::memcpy(data_ + size_, triangles.data(), triangles.size() * sizeof(CompactTriangle));
  size_ += triangles.size();
}

void TriangleBuffer::resize(std::size_t n) {
  if (n > capacity_) reserve(n);
  // Room past the size holds leftover or unset bytes.
  if (n > size_) std::fill(data_ + size_, data_ + n, CompactTriangle{});
  size_ = n;
}

void TriangleBuffer::reserve(std::size_t n) {
  if (n > capacity_) Reallocate(n);
}

void TriangleBuffer::shrink_to_fit() {
  if (size_ < capacity_) Reallocate(size_);
}

void TriangleBuffer::erase(std::size_t i) {
  if (i >= size_) return;
  // The ranges overlap, hence memmove; erasing 1 of 4 moves 2 records.
  std::memmove(data_ + i, data_ + i + 1, (size_ - i - 1) * sizeof(CompactTriangle));
  --size_;
}

}  // namespace mdv::terrain
