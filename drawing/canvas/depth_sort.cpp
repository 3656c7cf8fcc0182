// The viewer's far-to-near depth sort.
//
// The picture depends on where the classic quicksort leaves equal distances, so that
// partitioning is the definition. When no two distances are equal, though, every
// correct sort gives the same order, and a radix sort of the distances' bit patterns
// (which order like the values for non-negative doubles) gives it in a few linear
// passes. The radix sort works on a copy; only when the sorted copy shows no tie does
// it replace the keys, otherwise the quicksort runs on the untouched input.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "drawing/canvas/daviv3i_sort_p.h"

namespace mdv::drawing {

namespace {

// Below this size the quicksort is as quick and the copy is not worth it.
constexpr std::size_t kRadixMinimum = 256;

constexpr int kDigitBits = 11;
constexpr int kDigits = (64 + kDigitBits - 1) / kDigitBits;
constexpr std::uint32_t kDigitMask = (1u << kDigitBits) - 1;

// Far to near is ascending in the complemented bit pattern.
std::uint64_t SortBits(double distance) { return ~std::bit_cast<std::uint64_t>(distance); }

// The keys in descending order of distance when every distance is a non-negative
// number (not -0) and no two are equal; false, keys untouched, otherwise.
bool RadixSortDistinct(std::span<DepthKey> keys, std::vector<DepthKey>& scratch) {
  const std::size_t n = keys.size();
  std::vector<std::array<std::uint32_t, 1u << kDigitBits>> counts(kDigits);
  for (const DepthKey& k : keys) {
    const std::uint64_t raw = std::bit_cast<std::uint64_t>(k.Distance);
    // The sign bit covers negatives and -0; above +infinity lie the NaNs.
    if (raw > 0x7FF0000000000000u) return false;
    const std::uint64_t b = ~raw;
    for (int d = 0; d < kDigits; ++d) ++counts[d][(b >> (d * kDigitBits)) & kDigitMask];
  }
  scratch.resize(2 * n);
  DepthKey* src = scratch.data();
  DepthKey* dst = scratch.data() + n;
  std::copy(keys.begin(), keys.end(), src);
  for (int d = 0; d < kDigits; ++d) {
    auto& c = counts[d];
    const std::uint32_t first = (SortBits(src[0].Distance) >> (d * kDigitBits)) & kDigitMask;
    if (c[first] == n) continue;  // one digit value throughout: nothing to move
    std::uint32_t sum = 0;
    for (std::uint32_t& v : c) {
      const std::uint32_t here = v;
      v = sum;
      sum += here;
    }
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t digit = (SortBits(src[k].Distance) >> (d * kDigitBits)) & kDigitMask;
      dst[c[digit]++] = src[k];
    }
    std::swap(src, dst);
  }
  for (std::size_t k = 1; k < n; ++k) {
    if (src[k - 1].Distance == src[k].Distance) return false;
  }
  std::copy(src, src + n, keys.begin());
  return true;
}

}  // namespace

void SortKeysFarToNearPlain(std::span<DepthKey> keys) {
  // The partitioning of a classic descending quicksort, worked from an explicit stack
  // (smaller range first) so that no input can exhaust the call stack. Equal distances
  // end up where this partitioning leaves them, which is what the picture shows.
  struct Range {
    std::ptrdiff_t lo, hi;
  };
  std::vector<Range> stack;
  if (keys.size() > 1) stack.push_back({0, static_cast<std::ptrdiff_t>(keys.size()) - 1});
  while (!stack.empty()) {
    const Range r = stack.back();
    stack.pop_back();
    std::ptrdiff_t i = r.lo;
    std::ptrdiff_t j = r.hi;
    const double pivot = keys[static_cast<std::size_t>((r.lo + r.hi) / 2)].Distance;
    do {
      while (keys[static_cast<std::size_t>(i)].Distance > pivot) ++i;
      while (pivot > keys[static_cast<std::size_t>(j)].Distance) --j;
      if (i < j) std::swap(keys[static_cast<std::size_t>(i)], keys[static_cast<std::size_t>(j)]);
      if (i <= j) {
        ++i;
        --j;
      }
    } while (i <= j);
    const Range left{r.lo, j};
    const Range right{i, r.hi};
    const bool has_left = r.lo < j;
    const bool has_right = i < r.hi;
    if (has_left && has_right) {
      // The larger range waits on the stack.
      if (j - r.lo > r.hi - i) {
        stack.push_back(left);
        stack.push_back(right);
      } else {
        stack.push_back(right);
        stack.push_back(left);
      }
    } else if (has_left) {
      stack.push_back(left);
    } else if (has_right) {
      stack.push_back(right);
    }
  }
}

void SortKeysFarToNear(std::span<DepthKey> keys, std::vector<DepthKey>& scratch) {
  if (keys.size() >= kRadixMinimum && RadixSortDistinct(keys, scratch)) return;
  SortKeysFarToNearPlain(keys);
}

void SortKeysFarToNear(std::span<DepthKey> keys) {
  std::vector<DepthKey> scratch;
  SortKeysFarToNear(keys, scratch);
}

}  // namespace mdv::drawing
