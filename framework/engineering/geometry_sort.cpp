// Geometry's in-place quicksorts. The partition is the classic middle-pivot one and
// decides where equal keys end up, so it is kept as it was; the recursion goes into
// the smaller part and loops on the larger, which bounds the stack on any input
// without changing a single exchange (the two parts are disjoint).
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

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

// Inputs whose outcome is known without running the partition. Equal keys are the
// costly case (every step exchanges), yet callers see where each row ends up, so the
// shortcuts below reproduce the partition's result exactly.
enum class Shape { kAscending, kDescending, kEqual, kOther };

// Strictly ascending keys are left untouched by the partition and strictly descending
// ones are reversed by its first pass; "equal" means no key is less than another
// (NaN compares unordered with everything, like an equal key).
template <class Key>
Shape Classify(std::int64_t top, std::int64_t bottom, const Key& key) {
  bool ascending = true, descending = true, equal = true, have_value = false;
  double value = 0;
  for (std::int64_t i = top; i <= bottom; ++i) {
    const double k = key(i);
    if (i < bottom) {
      const double next = key(i + 1);
      ascending = ascending && k < next;
      descending = descending && next < k;
    }
    if (k == k) {
      if (!have_value) {
        value = k;
        have_value = true;
      } else {
        equal = equal && k == value;
      }
    }
    if (!ascending && !descending && !equal) return Shape::kOther;
  }
  if (ascending) return Shape::kAscending;
  if (descending) return Shape::kDescending;
  return equal ? Shape::kEqual : Shape::kOther;
}

// Where the partition puts n rows whose keys are all equal: element j of the result
// comes from row from[j]. Each pass reverses its segment and leaves two halves of
// floor(m / 2) rows (the middle one of an odd segment stays), so the order for m rows
// follows from the order for floor(m / 2) in linear time.
std::vector<std::uint32_t> EqualKeysOrder(size_t n) {
  std::vector<size_t> sizes;
  for (size_t m = n; m > 1; m /= 2) sizes.push_back(m);
  std::vector<std::uint32_t> half(n), whole(n);
  if (n > 0) half[0] = 0;  // one row, or none, stays where it is
  for (auto it = sizes.rbegin(); it != sizes.rend(); ++it) {
    const size_t m = *it, h = m / 2, s = m - h;
    for (size_t k = 0; k < h; ++k) {
      whole[k] = static_cast<std::uint32_t>(m - 1 - half[k]);
      whole[s + k] = static_cast<std::uint32_t>(m - 1 - (s + half[k]));
    }
    if (s != h) whole[h] = static_cast<std::uint32_t>(h);
    std::swap(half, whole);
  }
  return half;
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
  auto exchange = [&](std::int64_t a, std::int64_t b) {
    for (size_t c = 1; c <= 3; ++c) std::swap(at(a, c), at(b, c));
  };
  if (Bottom <= Top) return;
  switch (Classify(Top, Bottom, [&](std::int64_t i) { return at(i, 1); })) {
    case Shape::kAscending: return;
    case Shape::kDescending:
      for (std::int64_t a = Top, b = Bottom; a < b; ++a, --b) exchange(a, b);
      return;
    case Shape::kEqual: {
      const auto n = static_cast<size_t>(Bottom - Top) + 1;
      const std::vector<std::uint32_t> from = EqualKeysOrder(n);
      // The order is its own inverse (each pass reverses, the halves mirror each
      // other), so rows move by pairwise exchanges.
      for (size_t j = 0; j < n; ++j) {
        if (from[j] > j) exchange(Top + static_cast<std::int64_t>(j), Top + static_cast<std::int64_t>(from[j]));
      }
      return;
    }
    case Shape::kOther: break;
  }
  Sort(Top, Bottom, [&](std::int64_t i) { return at(i, 1); }, exchange);
}

}  // namespace mdv::framework
