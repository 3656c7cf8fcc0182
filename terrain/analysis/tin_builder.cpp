// The working triangulation's set-up and its last steps before the mesh: the
// triangles the region removal cleared go, and the tie rule runs on the corners.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "terrain/analysis/tin_builder_p.h"
#include "terrain/analysis/tin_ties_p.h"
#include "terrain/analysis/triangle_grid_p.h"

namespace mdv::terrain {

TinBuilder::TinBuilder(std::vector<PlanPoint> points, std::int32_t n, TriangulationStats* stats)
    : n_(n), pt_(std::move(points)), stats_(stats) {}

TinBuilder::~TinBuilder() = default;

void TinBuilder::DropClearedTriangles() {
  // Ascending slots, each freed one taking the last; a last slot cleared too goes at
  // once.
  std::sort(cleared_.begin(), cleared_.end());
  std::int32_t lo = 0, hi = static_cast<std::int32_t>(cleared_.size()) - 1;
  while (lo <= hi) {
    const std::int32_t s = cleared_[static_cast<size_t>(lo++)];
    for (;;) {
      const std::int32_t last = count_--;
      if (s == last) break;
      if (lo <= hi && cleared_[static_cast<size_t>(hi)] == last) {
        --hi;
        continue;
      }
      corners_[static_cast<size_t>(s)] = corners_[static_cast<size_t>(last)];
      break;
    }
  }
  corners_.resize(static_cast<size_t>(count_) + 1);
  cleared_.clear();
}

void TinBuilder::SettleTies(const TerrainPoint* points) {
  SettleTinTies(
      points, n_, &corners_[0], count_,
      [&](std::int32_t a, std::int32_t b) {
        const auto lo = static_cast<std::uint32_t>(std::min(a, b)), hi = static_cast<std::uint32_t>(std::max(a, b));
        return constrained_.count(static_cast<std::uint64_t>(lo) << 32 | hi) != 0;
      },
      tie_edges_all_ ? nullptr : &tie_edges_, tie_flat_);
}

}  // namespace mdv::terrain
