#pragma once
// Private to the terrain library: one reserved block of address space from which a
// producer of a million small lists takes their objects and point buffers, so that
// they fill memory densely, in large pages where the system gives them, and can lie
// over the producer's own working tables once those are spent.
//
// The block has two lanes, each a range of offsets filled upwards: objects (anything
// allocated through a BlockAllocator of another type) and point buffers (TerrainPoint).
// A request that does not fit its lane goes to the heap. Every allocation holds the
// block: it goes back to the system when the maker has released it and the last
// allocation has been given back.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace mdv::terrain {

// Asks for large pages over the whole 2 MB pages inside [p, p + bytes) of a fresh heap
// buffer, before it is first written. Best effort; small buffers are left alone.
void AdviseLargePages(const void* p, std::size_t bytes);

class BlockArena {
 public:
  enum Lane { kObjects, kPoints };

  // Reserves `bytes` of address space, untouched (pages come at their first write,
  // zeroed). Throws std::bad_alloc when the system refuses. The maker holds the block
  // until Release.
  static BlockArena* Make(std::size_t bytes);
  BlockArena(const BlockArena&) = delete;
  BlockArena& operator=(const BlockArena&) = delete;

  std::byte* data() const { return base_; }
  std::size_t size() const { return size_; }

  // Lane `lane` takes from offset `begin` up to `end` from now on; empty by default.
  void SetLane(Lane lane, std::size_t begin, std::size_t end);
  // The next offset lane `lane` would take from.
  std::size_t Fill(Lane lane) const { return lanes_[lane].fill; }
  // Hands the pages wholly inside [begin, end) back to the system (they read as zero
  // if written again).
  void Discard(std::size_t begin, std::size_t end);
  // Ends the filling laid out as objects in [0, objects_end), points after them: both
  // lanes close (later takes go to the heap) and the pages neither lane reached go back.
  void CloseLanes(std::size_t objects_end);
  // The maker's hold goes.
  void Release() noexcept;

  void* Take(Lane lane, std::size_t bytes);
  void Give(void* p) noexcept;

 private:
  BlockArena() = default;
  ~BlockArena();

  struct Range {
    std::size_t fill = 0;
    std::size_t end = 0;
  };
  void* mapping_ = nullptr;
  std::size_t mapped_ = 0;
  std::byte* base_ = nullptr;
  std::size_t size_ = 0;
  Range lanes_[2];
  std::atomic<std::int64_t> holds_{1};
};

}  // namespace mdv::terrain
