#pragma once
// The viewer's depth sort, open to the tests.

#include <cstdint>
#include <span>

namespace mdv::drawing {

// One draw-list entry's key: distance of its centroid from the camera and its position
// in the list before sorting.
struct DepthKey {
  double Distance = 0;
  std::int32_t Position = 0;
};

// Sorts far to near (descending distance) by the partitioning of the classic quicksort
// (middle pivot, exchanges from both ends), which fixes where equal distances land.
// O(n log n) expected; the stack stays O(log n).
void SortKeysFarToNear(std::span<DepthKey> keys);

}  // namespace mdv::drawing
