// RemoveOuterTriangles and RemoveHoleTriangles: a triangle goes by the position of its
// centroid against the ring, decided exactly. PointInPolygon's 0.001-radian "on the
// edge" answer cleared thin triangles lying inside along a hull edge the user gave (and
// the area with them), and kept thin triangles lying inside a hole along its edge.
// Only a centroid or ring that is not finite still gets PointInPolygon's code, which
// carries over from one tested triangle to the next in slot order when undecided.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "terrain/analysis/on_threads_p.h"
#include "terrain/analysis/polygon_locator_p.h"
#include "terrain/analysis/tin_builder_p.h"
#include "terrain/analysis/triangle_grid_p.h"

namespace mdv::terrain {

void TinBuilder::RemoveOuterTriangles(const std::vector<PlanPoint>& polygon, std::int32_t np) {
  const PolygonLocator locator(polygon, np);
  // Runs of slots on the threads, each run a whole number of words of the marks. A
  // run's first triangles without an answer take the code the runs before leave, set
  // once all have ended; the rest is each triangle's own.
  const unsigned threads = TriangulationThreads();
  const auto words = static_cast<size_t>(count_ / 64 + 1);
  std::vector<std::uint64_t> gone(words, 0);
  const std::int32_t chunks = ChunksFor(count_, threads);
  struct Run {
    std::int16_t last = PolygonLocator::kUndecided;
    std::vector<std::int32_t> open;  // before the run's first answer
  };
  std::vector<Run> runs(static_cast<size_t>(chunks));
  auto clear = [&](std::int32_t j) {
    corners_[static_cast<size_t>(j)] = IndexTriangle{};
    gone[static_cast<size_t>(j) / 64] |= std::uint64_t{1} << (j % 64);
  };
  RunChunks(chunks, threads, [&](std::int32_t c) {
    const auto w0 = static_cast<std::int64_t>(words) * c / chunks;
    const auto w1 = static_cast<std::int64_t>(words) * (c + 1) / chunks;
    const auto lo = static_cast<std::int32_t>(std::max<std::int64_t>(1, 64 * w0));
    const auto hi = static_cast<std::int32_t>(std::min<std::int64_t>(count_, 64 * w1 - 1));
    Run& run = runs[static_cast<size_t>(c)];
    std::int16_t code = PolygonLocator::kUndecided;
    for (std::int32_t j = lo; j <= hi; ++j) {
      const IndexTriangle& t = corners_[static_cast<size_t>(j)];
      if (t.A == 0 || t.B == 0 || t.C == 0) continue;
      const auto a = static_cast<size_t>(t.A), b = static_cast<size_t>(t.B), c3 = static_cast<size_t>(t.C);
      const std::int16_t found = locator.LocateExact((pt_[a].X + pt_[b].X + pt_[c3].X) / 3,
                                                     (pt_[a].Y + pt_[b].Y + pt_[c3].Y) / 3);
      if (found != PolygonLocator::kUndecided) code = found;
      if (code == PolygonLocator::kUndecided) {
        run.open.push_back(j);
      } else if (code != 4) {
        clear(j);
      }
    }
    run.last = code;
  });
  std::int16_t code = 0;
  for (const Run& run : runs) {
    if (code != 4) {
      for (const std::int32_t j : run.open) clear(j);
    }
    if (run.last != PolygonLocator::kUndecided) code = run.last;
  }
  size_t marked = 0;
  for (const std::uint64_t w : gone) marked += static_cast<size_t>(std::popcount(w));
  cleared_.reserve(cleared_.size() + marked);
  for (size_t k = 0; k < words; ++k) {
    for (std::uint64_t w = gone[k]; w != 0; w &= w - 1) {
      cleared_.push_back(static_cast<std::int32_t>(64 * k + static_cast<size_t>(std::countr_zero(w))));
    }
  }
}

void TinBuilder::RemoveHoleTriangles(const std::vector<PlanPoint>& polygon, std::int32_t np) {
  // Only a triangle whose centroid can be inside (so whose box meets the locator's
  // box) needs a look; every other one would answer 1, "outside".
  if (np < 3) return;
  const PolygonLocator locator(polygon, np);
  EnsureGrid();
  ++grid_query_;
  std::vector<std::int32_t> slots;
  std::int32_t c0, r0, c1, r1;
  grid_->Range(locator.xmin, locator.ymin, locator.xmax, locator.ymax, c0, r0, c1, r1);
  for (std::int32_t r = r0; r <= r1; ++r) {
    for (std::int32_t c = c0; c <= c1; ++c) {
      auto consider = [&](std::int32_t slot) {
        if (grid_seen_[static_cast<size_t>(slot)] == grid_query_) return;
        grid_seen_[static_cast<size_t>(slot)] = grid_query_;
        const TriangleGridEntry e = BoxOf(slot);
        if (e.xmax < locator.xmin || e.xmin > locator.xmax || e.ymax < locator.ymin ||
            e.ymin > locator.ymax) {
          return;
        }
        slots.push_back(slot);
      };
      for (const std::int32_t slot : grid_->Built(c, r)) consider(slot);
      for (const std::int32_t slot : grid_->Added(c, r)) consider(slot);
    }
  }
  std::sort(slots.begin(), slots.end());

  auto cleared = [&](std::int32_t slot) {
    const IndexTriangle& t = corners_[static_cast<size_t>(slot)];
    return t.A == 0 || t.B == 0 || t.C == 0;
  };
  // Per candidate: its code once tested, or "not tested" (cleared beforehand).
  constexpr std::int16_t kNotTested = -2;
  std::vector<std::int16_t> codes(slots.size(), kNotTested);
  // The code the plain loop holds before slot j: that of the last triangle tested.
  auto previous = [&](std::int32_t j) -> std::int16_t {
    for (std::int32_t k = j - 1; k >= 1; --k) {
      const auto it = std::lower_bound(slots.begin(), slots.end(), k);
      if (it != slots.end() && *it == k) {
        const std::int16_t c = codes[static_cast<size_t>(it - slots.begin())];
        if (c != kNotTested) return c;
      } else if (!cleared(k)) {
        return 1;
      }
    }
    return 0;
  };
  for (size_t k = 0; k < slots.size(); ++k) {
    const std::int32_t j = slots[k];
    if (cleared(j)) continue;
    IndexTriangle& t = corners_[static_cast<size_t>(j)];
    const auto a = static_cast<size_t>(t.A), b = static_cast<size_t>(t.B),
               c = static_cast<size_t>(t.C);
    std::int16_t code =
        locator.LocateExact((pt_[a].X + pt_[b].X + pt_[c].X) / 3, (pt_[a].Y + pt_[b].Y + pt_[c].Y) / 3);
    if (code == PolygonLocator::kUndecided) code = previous(j);
    codes[k] = code;
    if (code == 4) {
      t = IndexTriangle{};
      cleared_.push_back(j);
    }
  }
}

}  // namespace mdv::terrain
