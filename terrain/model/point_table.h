#pragma once
// The storage of a PointList's points: a vector whose buffer comes from the heap or,
// for lists a producer makes by the million, from a shared block (BlockArena,
// terrain/model/block_arena_p.h). A default-made table is an ordinary heap vector;
// copies of any table are heap tables.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

class BlockArena;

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
        block_detail::Take(*arena_, n * sizeof(T), std::is_same_v<T, TerrainPoint>));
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

// Slot 0 unused, then points 1..Count.
using PointTable = std::vector<TerrainPoint, BlockAllocator<TerrainPoint>>;

}  // namespace mdv::terrain
