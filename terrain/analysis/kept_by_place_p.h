#pragma once
// Private to the terrain library: which points of a list a hull keeps, by chunks on the
// threads with the one pass's answer.

#include <cstdint>
#include <vector>

#include "terrain/analysis/on_threads_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_table.h"

namespace mdv::terrain {

// The code `place` leaves untouched: the point's place is not decided.
inline constexpr std::int16_t kPlaceCarried = -1;

// Appends to `kept` the items i of 1..n that are kept, in order, and extends `bounds` by
// their points as one pass would. `place(i, code)` gives item i's point, nullptr for one
// passed over, and sets `code` to the point's place or leaves it (kPlaceCarried): the
// place of the last point decided carries over, 0 before the first; a point is kept
// when its code is above 1. On the threads a first pass finds what each chunk carries
// over to the next and how many it keeps after its first decided point, so that the
// second knows the code each chunk starts with and where its points go.
template <class Place>
void KeepByPlace(std::int32_t n, unsigned threads, Place&& place, std::vector<std::int32_t>& kept,
                 Extents& bounds) {
  const auto extend = [](Extents& e, const PointXyz& p) { ExtendBounds(e, TerrainPoint{p.X, p.Y, p.Z, 0}); };
  const std::int32_t chunks = ChunksFor(n, threads);
  if (chunks <= 1) {
    std::int16_t code = 0;
    kept.reserve(kept.size() + static_cast<size_t>(n));
    for (std::int32_t i = 1; i <= n; ++i) {
      const PointXyz* p = place(i, code);
      if (p == nullptr || code <= 1) continue;
      kept.push_back(i);
      extend(bounds, *p);
    }
    return;
  }
  struct Chunk {
    std::int32_t lead = 0;   // points looked at before the first decided one
    std::int32_t after = 0;  // points kept from the first decided one on
    std::int16_t last = kPlaceCarried;
    std::int16_t start = 0;
    size_t at = 0;
    Extents bounds;
  };
  std::vector<Chunk> part(static_cast<size_t>(chunks));
  RunChunks(chunks, threads, [&](std::int32_t c) {
    Chunk& mine = part[static_cast<size_t>(c)];
    const auto [lo, hi] = ChunkRange(n, chunks, c);
    for (std::int32_t i = lo; i <= hi; ++i) {
      if (place(i, mine.last) == nullptr) continue;
      if (mine.last == kPlaceCarried) {
        ++mine.lead;
      } else if (mine.last > 1) {
        ++mine.after;
      }
    }
  });
  std::int16_t code = 0;
  size_t count = kept.size();
  for (Chunk& c : part) {
    c.start = code;
    c.at = count;
    count += static_cast<size_t>((code > 1 ? c.lead : 0) + c.after);
    if (c.last != kPlaceCarried) code = c.last;
  }
  ReserveFreshOnThreads(kept, count, threads);
  kept.resize(count);
  RunChunks(chunks, threads, [&](std::int32_t c) {
    Chunk& mine = part[static_cast<size_t>(c)];
    ResetBounds(mine.bounds);
    std::int16_t code = mine.start;
    size_t at = mine.at;
    const auto [lo, hi] = ChunkRange(n, chunks, c);
    for (std::int32_t i = lo; i <= hi; ++i) {
      const PointXyz* p = place(i, code);
      if (p == nullptr || code <= 1) continue;
      kept[at++] = i;
      extend(mine.bounds, *p);
    }
  });
  // In chunk order, with ExtendBounds' comparisons: of equal extremes (0 and -0) the
  // first one met stays, as in one pass.
  const auto lower = [](double v, double& to) { to = v < to ? v : to; };
  const auto upper = [](double v, double& to) { to = v > to ? v : to; };
  for (const Chunk& c : part) {
    lower(c.bounds.Min.X, bounds.Min.X), lower(c.bounds.Min.Y, bounds.Min.Y), lower(c.bounds.Min.Z, bounds.Min.Z);
    upper(c.bounds.Max.X, bounds.Max.X), upper(c.bounds.Max.Y, bounds.Max.Y), upper(c.bounds.Max.Z, bounds.Max.Z);
  }
}

}  // namespace mdv::terrain
