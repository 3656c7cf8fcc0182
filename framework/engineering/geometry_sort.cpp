// Geometry's in-place quicksorts. The partition is the classic middle-pivot one and
// decides where equal keys end up, so it is kept as it was; the recursion goes into
// the smaller part and loops on the larger, which bounds the stack on any input
// without changing a single exchange (the two parts are disjoint).
#include <cstdint>
#include <utility>

#include "base/error.h"
#include "framework/engineering/geometry.h"

namespace mdv::framework {

namespace {

template <class Key, class Exchange>
void Sort(std::int64_t top, std::int64_t bottom, const Key& key, const Exchange& exchange) {
  while (top < bottom) {
    std::int64_t lo = top, hi = bottom;
    const auto pivot = key((top + bottom) / 2);
    do {
      while (key(lo) < pivot) ++lo;
      while (pivot < key(hi)) --hi;
      if (lo < hi) exchange(lo, hi);
      if (lo <= hi) {
        ++lo;
        --hi;
      }
    } while (lo <= hi);
    // top..hi and lo..bottom are sorted independently: the smaller one first, by
    // recursion.
    if (hi - top < bottom - lo) {
      if (top < hi) Sort(top, hi, key, exchange);
      top = lo;
    } else {
      if (lo < bottom) Sort(lo, bottom, key, exchange);
      bottom = hi;
    }
  }
}

void CheckRange(std::int32_t top, std::int32_t bottom, size_t size) {
  if (bottom <= top) return;
  if (top < 0 || static_cast<size_t>(bottom) >= size) throw base::Error(base::kErrSubscript);
}

}  // namespace

void Geometry::QuickSort(std::int32_t Top, std::int32_t Bottom, std::span<std::int16_t> Ar) {
  CheckRange(Top, Bottom, Ar.size());
  Sort(Top, Bottom, [&](std::int64_t i) { return Ar[static_cast<size_t>(i)]; },
       [&](std::int64_t a, std::int64_t b) { std::swap(Ar[static_cast<size_t>(a)], Ar[static_cast<size_t>(b)]); });
}

void Geometry::QuickSortD(std::int32_t Top, std::int32_t Bottom, std::span<double> Ar) {
  CheckRange(Top, Bottom, Ar.size());
  Sort(Top, Bottom, [&](std::int64_t i) { return Ar[static_cast<size_t>(i)]; },
       [&](std::int64_t a, std::int64_t b) { std::swap(Ar[static_cast<size_t>(a)], Ar[static_cast<size_t>(b)]); });
}

void Geometry::QuickSort3(std::int32_t Top, std::int32_t Bottom, std::span<double> Ar,
                          std::size_t row_length) {
  if (row_length < 4) throw base::Error(base::kErrSubscript);
  CheckRange(Top, Bottom, Ar.size() / row_length);
  auto at = [&](std::int64_t row, size_t col) -> double& {
    return Ar[static_cast<size_t>(row) * row_length + col];
  };
  Sort(Top, Bottom, [&](std::int64_t i) { return at(i, 1); },
       [&](std::int64_t a, std::int64_t b) {
         for (size_t c = 1; c <= 3; ++c) std::swap(at(a, c), at(b, c));
       });
}

}  // namespace mdv::framework
