#pragma once
// The storage of a PointList's points: X, Y, Z in a buffer that comes from the heap
// or, for lists a producer makes by the million, from a shared block (BlockArena,
// terrain/model/block_arena_p.h); T apart, and only where it says something. A
// default-made table is an ordinary heap table; copies of any table are heap tables.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

class BlockArena;
struct PointXyz;

namespace block_detail {
// `points`: the point-buffer lane, else the objects' lane.
void* Take(BlockArena& arena, std::size_t bytes, bool points);
void Give(BlockArena& arena, void* p, std::size_t bytes) noexcept;
}  // namespace block_detail

// Allocates from `arena` when it has one, else from the heap. Whatever it hands out
// keeps the arena alive until given back.
template <class T>
class BlockAllocator {
 public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  BlockAllocator() noexcept = default;
  explicit BlockAllocator(BlockArena* arena) noexcept : arena_(arena) {}
  template <class U>
  BlockAllocator(const BlockAllocator<U>& other) noexcept : arena_(other.arena()) {}

  T* allocate(std::size_t n) {
    if (!arena_) return std::allocator<T>().allocate(n);
    static_assert(alignof(T) <= 8, "a block hands out 8-byte aligned memory");
    return static_cast<T*>(
        block_detail::Take(*arena_, n * sizeof(T), std::is_same_v<T, PointXyz>));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (!arena_) {
      std::allocator<T>().deallocate(p, n);
    } else {
      block_detail::Give(*arena_, p, n * sizeof(T));
    }
  }
  BlockAllocator select_on_container_copy_construction() const noexcept { return {}; }

  BlockArena* arena() const noexcept { return arena_; }
  template <class U>
  bool operator==(const BlockAllocator<U>& other) const noexcept {
    return arena_ == other.arena();
  }

 private:
  BlockArena* arena_ = nullptr;
};

// X, Y and Z of a stored point; its T is kept apart (PointTable).
struct PointXyz {
  double X = 0;
  double Y = 0;
  double Z = 0;
};

// A PointList's points: slot 0 unused, then points 1..Count. X, Y and Z lie in one
// buffer (24 bytes a point, from the heap or a shared block); T lies apart only where
// it says something. While every point's T is its own index (what AddVertex with 0
// and the bulk import store) there is no T table; the first point whose T differs
// from its index (a T given, a removal or reorder that leaves T's behind their new
// indexes) makes one, a double a point, kept from then on. A survey of ten million
// points holds its T's only once they say something.
//
// Reads hand out whole points by value, T included; writes go through Set, SetT and
// Xyz, so no T can change behind the table's back.
class PointTable {
 public:
  using Allocator = BlockAllocator<PointXyz>;

  PointTable() = default;
  explicit PointTable(Allocator alloc) : xyz_(alloc) {}
  // `n` zero points (slot 0 included); the T's they hold are 0.
  explicit PointTable(std::size_t n) { resize(n); }
  // Copies are heap tables.
  PointTable(const PointTable& other)
      : xyz_(other.xyz_), t_(other.t_ ? std::make_unique<std::vector<double>>(*other.t_) : nullptr) {}
  PointTable& operator=(const PointTable& other) {
    if (this != &other) *this = PointTable(other);
    return *this;
  }
  PointTable(PointTable&&) noexcept = default;
  PointTable& operator=(PointTable&&) noexcept = default;

  std::size_t size() const { return xyz_.size(); }
  bool empty() const { return xyz_.empty(); }
  std::size_t capacity() const { return xyz_.capacity(); }
  void reserve(std::size_t n) {
    xyz_.reserve(n);
    if (t_) t_->reserve(n);
  }

  // Point i, T included.
  TerrainPoint operator[](std::size_t i) const {
    const PointXyz& p = xyz_[i];
    return TerrainPoint{p.X, p.Y, p.Z, T(i)};
  }
  double T(std::size_t i) const { return t_ ? (*t_)[i] : static_cast<double>(i); }
  const PointXyz& Xyz(std::size_t i) const { return xyz_[i]; }
  PointXyz& Xyz(std::size_t i) { return xyz_[i]; }
  // The X, Y, Z buffer (entry 0 unused), and the T table: null while every T is its
  // point's index.
  const PointXyz* XyzData() const { return xyz_.data(); }
  const double* TData() const { return t_ ? t_->data() : nullptr; }

  void SetT(std::size_t i, double t) {
    if (!t_) {
      if (SameBits(t, static_cast<double>(i))) return;
      MakeTTable();
    }
    (*t_)[i] = t;
  }
  void Set(std::size_t i, const TerrainPoint& p) {
    xyz_[i] = PointXyz{p.X, p.Y, p.Z};
    SetT(i, p.T);
  }
  void push_back(const TerrainPoint& p) {
    xyz_.push_back(PointXyz{p.X, p.Y, p.Z});
    if (!t_ && SameBits(p.T, static_cast<double>(xyz_.size() - 1))) return;
    if (!t_) MakeTTable();  // every point its index, this one included, then p.T
    t_->resize(xyz_.size());
    t_->back() = p.T;
  }
  // Appends (x, y, z) with its own index as T.
  void PushIndexed(double x, double y, double z) {
    xyz_.push_back(PointXyz{x, y, z});
    if (t_) t_->push_back(static_cast<double>(xyz_.size() - 1));
  }
  // Inserts p at position i (1..size); the points from i on move up one and keep
  // their T's.
  void Insert(std::size_t i, const TerrainPoint& p);
  // Removes point i; later points move down and keep their T's.
  void Erase(std::size_t i);
  // Reverses points first..size-1; each keeps its T.
  void Reverse(std::size_t first);
  // Cuts the table to n points, or grows it with zero points (T = 0).
  void resize(std::size_t n) {
    // Inline for the common cases: a cut, or the empty slot 0 of a new list.
    if (!t_ && n <= std::max<std::size_t>(xyz_.size(), 1)) {
      xyz_.resize(n);
    } else {
      ResizeWithTs(n);
    }
  }
  // Slot 0 alone, and no T table.
  void Clear();
  // The points as TerrainPoints (slot 0 included), and back: for the editors that
  // rebuild a small list in a table of their own.
  std::vector<TerrainPoint> ToVector() const;
  void Assign(const std::vector<TerrainPoint>& points);

  // Whether the T table exists: for tests and memory figures.
  bool HasTTable() const { return t_ != nullptr; }

 private:
  // A T is the index only to the bit (-0 is not slot 0's 0, a NaN is never one).
  static bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  }
  // The T table, every point holding its index.
  void MakeTTable();
  void ResizeWithTs(std::size_t n);

  std::vector<PointXyz, Allocator> xyz_;
  // Behind a pointer: lists come by the million, and most never need it.
  std::unique_ptr<std::vector<double>> t_;
};

}  // namespace mdv::terrain
