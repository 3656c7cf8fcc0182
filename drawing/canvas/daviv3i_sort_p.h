#pragma once
// The viewer's depth sort, open to the tests.

#include <cstdint>
#include <span>
#include <vector>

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
void SortKeysFarToNearPlain(std::span<DepthKey> keys);

// The same order as SortKeysFarToNearPlain. Large inputs whose distances are
// non-negative and all different are radix-sorted in O(n); `scratch` is working room
// (2n keys) kept by the caller from one frame to the next.
void SortKeysFarToNear(std::span<DepthKey> keys, std::vector<DepthKey>& scratch);
void SortKeysFarToNear(std::span<DepthKey> keys);

}  // namespace mdv::drawing
