/*
 * Maps one block of memory and hands out pieces of it from two lanes, each a range whose fill
 * offset only moves forward as pieces are taken. A request that does not fit its lane comes from
 * operator new instead. Take adds a hold and Give drops one; the Release that drops the last hold
 * deletes the arena and unmaps the block at once.
 */
#include "terrain/model/block_arena_p.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

#include "terrain/model/point_table.h"

namespace mdv::terrain {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;
// Below this a block is not worth its large pages: each would hold 2 MB for a few cells.
constexpr std::size_t kLargePagesFrom = std::size_t{32} << 20;

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

std::size_t PageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace

void AdviseLargePages(const void* p, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  if (bytes < kLargePagesFrom) return;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  // Rounded inwards, so that only large pages lying wholly inside the caller's range are advised.
  const std::uintptr_t first = RoundUp(at, kLargePage);
  const std::uintptr_t last = (at + bytes) / kLargePage * kLargePage;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

BlockArena* BlockArena::Make(std::size_t bytes) {
  const bool large = bytes >= kLargePagesFrom;
  const std::size_t size = RoundUp(bytes == 0 ? 1 : bytes, large ? kLargePage : PageSize());
  // mmap does not promise 2 MB alignment. The extra large page leaves room to round the base up
  // and still have size bytes after it.
  const std::size_t mapped = size + (large ? kLargePage : 0);
  void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  auto* arena = new BlockArena;
  arena->mapping_ = m;
  arena->mapped_ = mapped;
  arena->base_ = static_cast<std::byte*>(m);
  if (large) {
    // A faulted large page zeroes 2 MB at once: several times cheaper per byte than
    // 4 kB pages one fault each, above all on a virtual machine.
    const auto at = reinterpret_cast<std::uintptr_t>(m);
    arena->base_ = reinterpret_cast<std::byte*>(RoundUp(at, kLargePage));
#if defined(MADV_HUGEPAGE)
    madvise(arena->base_, size, MADV_HUGEPAGE);  // best effort
#endif
  }
  arena->size_ = size;
  return arena;
}

BlockArena::~BlockArena() { munmap(mapping_, mapped_); }

void BlockArena::SetLane(Lane lane, std::size_t begin, std::size_t end) {
  lanes_[lane] = Range{begin, end < size_ ? end : size_};
}

void BlockArena::Discard(std::size_t begin, std::size_t end) {
  const std::size_t page = PageSize();
  // Also rounded inwards, to keep pages partly in use: with 4096-byte pages, 5000 to 20000
  // discards 8192 to 16384.
  begin = RoundUp(begin, page);
  end = (end < size_ ? end : size_) / page * page;
  if (end > begin) madvise(base_ + begin, end - begin, MADV_DONTNEED);
}

void BlockArena::CloseLanes(std::size_t objects_end) {
  // Both fills are read before SetLane resets them. The emptied lanes then send every later Take
  // to operator new.
  const std::size_t objects_fill = Fill(kObjects);
  const std::size_t points_fill = Fill(kPoints);
  SetLane(kObjects, 0, 0);
  SetLane(kPoints, 0, 0);
  Discard(objects_fill, objects_end);
  Discard(points_fill, size_);
}

void BlockArena::Release() noexcept {
  // The ordering makes the other holders' writes visible to the thread that deletes.
  if (holds_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void* BlockArena::Take(Lane lane, std::size_t bytes) {
  // Every type stored here is 8-byte aligned at most.
  const std::size_t n = RoundUp(bytes == 0 ? 1 : bytes, 8);
  Range& r = lanes_[lane];
  void* p = nullptr;
  // The first test guards the unsigned subtraction, since SetLane may cut end below begin.
  if (r.fill <= r.end && r.end - r.fill >= n) {
    p = base_ + r.fill;
    r.fill += n;
  } else {
    p = ::operator new(n);
  }
  holds_.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void BlockArena::Give(void* p) noexcept {
  const auto* b = static_cast<std::byte*>(p);
  // Pieces inside the mapping are not freed singly. Release comes last because it may delete this
  // arena.
  if (b < base_ || b >= base_ + size_) ::operator delete(p);
  Release();
}

namespace block_detail {

void* Take(BlockArena& arena, std::size_t bytes, bool points) {
  return arena.Take(points ? BlockArena::kPoints : BlockArena::kObjects, bytes);
}

void Give(BlockArena& arena, void* p, std::size_t) noexcept { arena.Give(p); }

}  // namespace block_detail

}  // namespace mdv::terrain
