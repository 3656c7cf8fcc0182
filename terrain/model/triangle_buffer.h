#pragma once
// TriangleBuffer: a table of compact triangles in memory of its own (malloc), so that
// room it will not fill can go back when it is cut to size: realloc shrinks a block in
// place, a large mapped one without a copy. The triangulation works in such a room and
// writes its result over it; the mesh keeps only the result.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <utility>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

class TriangleBuffer {
 public:
  TriangleBuffer() = default;
  // n triangles, all zero.
  explicit TriangleBuffer(std::size_t n) { resize(n); }
  TriangleBuffer(std::initializer_list<CompactTriangle> triangles) { assign(triangles); }
  explicit TriangleBuffer(std::span<const CompactTriangle> triangles) { assign(triangles); }
  TriangleBuffer(const TriangleBuffer& other) { assign(other); }
  TriangleBuffer(TriangleBuffer&& other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  TriangleBuffer& operator=(const TriangleBuffer& other) {
    if (this != &other) assign(other);
    return *this;
  }
  TriangleBuffer& operator=(TriangleBuffer&& other) noexcept {
    TriangleBuffer(static_cast<TriangleBuffer&&>(other)).swap(*this);
    return *this;
  }
  ~TriangleBuffer();

  void swap(TriangleBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  CompactTriangle* data() { return data_; }
  const CompactTriangle* data() const { return data_; }
  CompactTriangle& operator[](std::size_t i) { return data_[i]; }
  const CompactTriangle& operator[](std::size_t i) const { return data_[i]; }
  CompactTriangle* begin() { return data_; }
  CompactTriangle* end() { return data_ + size_; }
  const CompactTriangle* begin() const { return data_; }
  const CompactTriangle* end() const { return data_ + size_; }
  CompactTriangle& back() { return data_[size_ - 1]; }
  operator std::span<const CompactTriangle>() const { return {data_, size_}; }

  void push_back(const CompactTriangle& t) {
    if (size_ == capacity_) reserve(capacity_ < 8 ? 16 : 2 * capacity_);
    data_[size_++] = t;
  }
  CompactTriangle& emplace_back() {
    push_back(CompactTriangle{});
    return back();
  }
  // The table becomes `triangles`.
  void assign(std::span<const CompactTriangle> triangles);
  // Appends `triangles`, which lie in another table.
  void append(std::span<const CompactTriangle> triangles);
  // New triangles are all zero.
  void resize(std::size_t n);
  // Room for n triangles. The bytes of the whole old room are kept, not only those of
  // the first size() triangles, so the room can hold records of another kind
  // (the triangulation's) while the size stays 0.
  void reserve(std::size_t n);
  // The room cut to the size: what lies past the triangles goes back.
  void shrink_to_fit();
  void clear() { size_ = 0; }
  // The size becomes n (at most the capacity) over triangles already written in the
  // room, which stay as they are.
  void Adopt(std::size_t n) { size_ = n < capacity_ ? n : capacity_; }
  // Removes triangle i; later ones move down.
  void erase(std::size_t i);

 private:
  // The room becomes n triangles long (realloc); throws std::bad_alloc.
  void Reallocate(std::size_t n);

  CompactTriangle* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace mdv::terrain
