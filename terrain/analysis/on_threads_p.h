#pragma once
// Private to the terrain library: worker threads for a call's own arithmetic. They
// end before the call returns and touch no host service or reporter; the calling
// thread alone reports and looks at Esc. Work is cut into chunks by number, each
// chunk writing only its own places, so the result is the same whatever the threads.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "terrain/model/fresh_pages_p.h"

namespace mdv::terrain {

// f(chunk) for chunks 0..chunks - 1, on up to `threads` threads that end before this
// returns; an exception in one is thrown here once all have ended.
template <class F>
void RunChunks(std::int32_t chunks, unsigned threads, F&& f) {
  if (threads <= 1 || chunks <= 1) {
    for (std::int32_t c = 0; c < chunks; ++c) f(c);
    return;
  }
  std::atomic<std::int32_t> next{0};
  std::mutex mutex;
  std::exception_ptr error;
  const auto worker = [&] {
    try {
      for (std::int32_t c; (c = next.fetch_add(1)) < chunks;) f(c);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex);
      if (!error) error = std::current_exception();
      next.store(chunks);
    }
  };
  std::vector<std::thread> pool;
  try {
    for (unsigned k = 1; k < std::min<unsigned>(threads, static_cast<unsigned>(chunks)); ++k) pool.emplace_back(worker);
  } catch (const std::system_error&) {
    // Fewer threads, the same work.
  }
  worker();
  for (std::thread& th : pool) th.join();
  if (error) std::rethrow_exception(error);
}

// As RunChunks, the calling thread calling report() after each chunk it ran, when
// there is more than one: once that gives false (a cancel confirmed), no chunk starts
// and this gives false.
template <class F, class R>
bool RunChunksReporting(std::int32_t chunks, unsigned threads, F&& f, R&& report) {
  if (threads <= 1 || chunks <= 1) {
    for (std::int32_t c = 0; c < chunks; ++c) {
      f(c);
      if (chunks > 1 && !report()) return false;
    }
    return true;
  }
  std::atomic<std::int32_t> next{0};
  std::atomic<bool> stopped{false};
  const auto caller = std::this_thread::get_id();
  // One turn a thread, each taking chunks until none are left.
  RunChunks(static_cast<std::int32_t>(std::min<unsigned>(threads, static_cast<unsigned>(chunks))), threads,
            [&](std::int32_t) {
              const bool calling = std::this_thread::get_id() == caller;
              try {
                for (std::int32_t c; !stopped.load(std::memory_order_relaxed) && (c = next.fetch_add(1)) < chunks;) {
                  f(c);
                  if (calling && !report()) stopped.store(true);
                }
              } catch (...) {
                stopped.store(true);
                throw;
              }
            });
  return !stopped.load();
}

// As RunChunks, for chunks that take long each (one a thread): f(c, step) calls step()
// between the steps of its work and ends early once it gives false. The calling thread
// runs report() at its own steps and, its chunks done (or none left to it), every few
// milliseconds until the others end: a report that gives false, or throws (thrown here
// once all have ended), stops every chunk at its next step, and this gives false.
template <class F, class R>
bool RunChunksStepping(std::int32_t chunks, unsigned threads, F&& f, R&& report) {
  std::atomic<bool> stopped{false};
  std::atomic<std::int32_t> next{0};
  std::mutex mutex;
  std::exception_ptr error;
  const auto fail = [&] {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!error) error = std::current_exception();
    stopped.store(true);
  };
  const auto heard = [&] {
    try {
      if (!report()) stopped.store(true);
    } catch (...) {
      fail();
    }
    return !stopped.load();
  };
  const auto worker = [&](bool calling) {
    const auto step = [&] { return calling ? heard() : !stopped.load(std::memory_order_relaxed); };
    try {
      for (std::int32_t c; !stopped.load() && (c = next.fetch_add(1)) < chunks;) f(c, step);
    } catch (...) {
      fail();
    }
  };
  std::atomic<unsigned> working{0};
  std::vector<std::thread> pool;
  try {
    for (unsigned k = 1; k < std::min<unsigned>(threads, static_cast<unsigned>(std::max(chunks, 1))); ++k) {
      working.fetch_add(1);
      pool.emplace_back([&] {
        worker(false);
        working.fetch_sub(1);
      });
    }
  } catch (const std::system_error&) {
    working.fetch_sub(1);  // the thread not begun; fewer threads, the same work
  }
  worker(true);
  while (!stopped.load() && working.load() > 0 && heard()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (std::thread& th : pool) th.join();
  if (error) std::rethrow_exception(error);
  return !stopped.load();
}

// The fewest items a chunk takes (see SetTriangulationThreads).
std::int64_t LeastChunk();

// How many chunks `n` items are cut into for `threads` threads: one a thread, or one
// for all when they are too few to pay for a thread.
inline std::int32_t ChunksFor(std::int64_t n, unsigned threads) {
  const std::int64_t least = LeastChunk();
  if (threads <= 1 || n < 2 * least) return 1;
  return static_cast<std::int32_t>(std::min<std::int64_t>(threads, n / least));
}

// Maps the pages of [begin, begin + bytes), room of a table not yet filled, by chunks
// on the threads: the first touch of fresh pages, which on these machines costs more
// than the work that fills them, is shared out too. The room's bytes may be zeroed.
void TouchOnThreads(void* begin, std::size_t bytes, unsigned threads);

// Maps the pages of [begin, begin + bytes) as PopulatePages does, by parts ending on
// huge-page bounds (64 MB on one thread, 16 MB shared out on several), the calling
// thread calling report() after each of its parts of a table of more than one part:
// the kernel zeroes fresh pages at about the speed the tables are then filled, so
// on one thread that would be a phase of its own. False when report() gave false.
template <class R>
bool PopulateOnThreads(const void* begin, std::size_t bytes, unsigned threads, R&& report) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const std::uintptr_t part = (threads > 1 ? std::uintptr_t{16} : std::uintptr_t{64}) << 20;
  const auto at = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t end = at + bytes;
  // Part c ends at the first huge-page bound c + 1 parts on from the first bound.
  const std::uintptr_t first = at & ~(kHuge - 1);
  const auto parts = static_cast<std::int32_t>((end - first + part - 1) / part);
  return RunChunksReporting(
      parts, threads,
      [&](std::int32_t c) {
        const std::uintptr_t lo = std::max(at, first + part * static_cast<std::uintptr_t>(c));
        const std::uintptr_t hi = std::min(end, first + part * static_cast<std::uintptr_t>(c + 1));
        if (hi > lo) PopulatePages(reinterpret_cast<const void*>(lo), hi - lo);
      },
      report);
}

// Room for `n` values in `v`, its fresh pages taken as ReserveFresh takes them but by
// pieces on the threads.
template <class Table>
void ReserveFreshOnThreads(Table& v, std::size_t n, unsigned threads) {
  if (n <= v.capacity()) return;
  v.reserve(n);
  PopulateOnThreads(v.data(), n * sizeof(*v.data()), threads, [] { return true; });
}

// Items [lo, hi] of `n` items 1..n cut into `chunks` runs: those of chunk c.
inline std::pair<std::int32_t, std::int32_t> ChunkRange(std::int32_t n, std::int32_t chunks, std::int32_t c) {
  const auto lo = static_cast<std::int32_t>(std::int64_t{n} * c / chunks) + 1;
  const auto hi = static_cast<std::int32_t>(std::int64_t{n} * (c + 1) / chunks);
  return {lo, hi};
}

}  // namespace mdv::terrain
