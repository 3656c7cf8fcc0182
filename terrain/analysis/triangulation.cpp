// GetTriangleMesh's steps on plain arrays, the circle formula and the X sort.
//
// Plan geometry runs in a frame whose origin is the lower-left corner of the vertex
// bounds, and each circle is computed relative to its triangle's first corner (the
// tested point likewise). Survey coordinates are large (easting 5e5, northing 5e6):
// squared in the circle formula they lose about eight digits, and the sweep then
// removes triangles by noise and builds overlapping ones. Relative to a corner the
// formula keeps its accuracy; the coordinates written to the mesh are the original
// ones.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "base/numbers.h"
#include "terrain/analysis/tin_builder_p.h"
#include "terrain/analysis/triangulation_p.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/geometry.h"

namespace mdv::terrain {

namespace {

struct SortKey {
  double x;
  std::int32_t index;
};

// The quicksort on (X, index) keys. Its decisions read X only, so it makes the same
// swaps as on whole records, with a quarter of the data to move. The two halves of a
// partition are disjoint: sorting them in any order gives the recursive sort's
// result, so the larger one waits on a stack (depth O(log n)).
void QuickSortKeys(std::int32_t lo, std::int32_t hi, std::vector<SortKey>& A) {
  struct Range {
    std::int32_t lo, hi;
  };
  Range stack[64];
  int top = 0;
  for (;;) {
    while (lo < hi) {
      const double p = A[static_cast<size_t>((static_cast<std::int64_t>(lo) + hi) / 2)].x;
      std::int32_t i = lo, j = hi;
      do {
        while (A[static_cast<size_t>(i)].x < p) ++i;
        while (p < A[static_cast<size_t>(j)].x) --j;
        if (i < j) std::swap(A[static_cast<size_t>(i)], A[static_cast<size_t>(j)]);
        if (i <= j) {
          ++i;
          --j;
        }
      } while (i <= j);
      if (j - lo < hi - i) {
        if (i < hi) stack[top++] = {i, hi};
        hi = j;
      } else {
        if (lo < j) stack[top++] = {lo, j};
        lo = i;
      }
    }
    if (top == 0) return;
    --top;
    lo = stack[top].lo;
    hi = stack[top].hi;
  }
}

}  // namespace

void QuickSortByX(std::int32_t lo, std::int32_t hi, std::span<TerrainPoint> A) {
  if (lo >= hi) return;
  std::vector<SortKey> keys(static_cast<size_t>(hi) + 1);
  for (std::int32_t i = lo; i <= hi; ++i)
    keys[static_cast<size_t>(i)] = {A[static_cast<size_t>(i)].X, i};
  QuickSortKeys(lo, hi, keys);
  std::vector<TerrainPoint> sorted(static_cast<size_t>(hi - lo) + 1);
  for (std::int32_t i = lo; i <= hi; ++i) {
    sorted[static_cast<size_t>(i - lo)] =
        A[static_cast<size_t>(keys[static_cast<size_t>(i)].index)];
  }
  std::copy(sorted.begin(), sorted.end(), A.begin() + lo);
}

namespace {

// Sorts keys[1..n] by X when all X differ, and says so; false (keys untouched) on a
// tie or a NaN. With distinct keys the sorted order is unique, so it is the
// quicksort's; where X repeats, the quicksort's placement of equal keys is part of
// the result and only the quicksort gives it. An LSD radix sort on the order-keeping
// bit pattern of X: a few linear passes instead of n log n unpredictable branches.
bool RadixSortDistinct(std::vector<SortKey>& keys, std::int32_t n) {
  struct Item {
    std::uint64_t bits;
    std::int32_t index;
  };
  constexpr int kDigitBits = 11, kPasses = 6;  // 66 bits cover the 64
  constexpr size_t kBuckets = size_t{1} << kDigitBits;
  std::vector<Item> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
  std::vector<std::uint32_t> count(kBuckets * kPasses, 0);
  bool negative_zero = false, positive_zero = false;
  for (std::int32_t i = 1; i <= n; ++i) {
    const double x = keys[static_cast<size_t>(i)].x;
    if (x != x) return false;
    if (x == 0) (std::signbit(x) ? negative_zero : positive_zero) = true;
    std::uint64_t u = 0;
    std::memcpy(&u, &x, sizeof u);
    // Negative numbers reverse, positive ones go above them.
    u = (u >> 63) ? ~u : (u | (std::uint64_t{1} << 63));
    a[static_cast<size_t>(i - 1)] = {u, keys[static_cast<size_t>(i)].index};
    for (int p = 0; p < kPasses; ++p) ++count[p * kBuckets + ((u >> (p * kDigitBits)) & (kBuckets - 1))];
  }
  if (negative_zero && positive_zero) return false;  // they tie as numbers
  for (int p = 0; p < kPasses; ++p) {
    std::uint32_t* c = &count[p * kBuckets];
    const std::uint64_t first = (a[0].bits >> (p * kDigitBits)) & (kBuckets - 1);
    if (c[first] == static_cast<std::uint32_t>(n)) continue;  // one digit for all
    std::uint32_t sum = 0;
    for (size_t d = 0; d < kBuckets; ++d) {
      const std::uint32_t k = c[d];
      c[d] = sum;
      sum += k;
    }
    for (const Item& it : a) b[c[(it.bits >> (p * kDigitBits)) & (kBuckets - 1)]++] = it;
    a.swap(b);
  }
  for (size_t k = 1; k < a.size(); ++k) {
    if (a[k - 1].bits == a[k].bits) return false;
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    const Item& it = a[static_cast<size_t>(i - 1)];
    std::uint64_t u = (it.bits >> 63) ? (it.bits & ~(std::uint64_t{1} << 63)) : ~it.bits;
    double x = 0;
    std::memcpy(&x, &u, sizeof x);
    keys[static_cast<size_t>(i)] = {x, it.index};
  }
  return true;
}

// QuickSortByX on Vertices[1..n], gathering into a new table instead of copying back.
void SortVertices(std::vector<TerrainPoint>& V, std::int32_t n) {
  std::vector<SortKey> keys(static_cast<size_t>(n) + 1);
  for (std::int32_t i = 1; i <= n; ++i)
    keys[static_cast<size_t>(i)] = {V[static_cast<size_t>(i)].X, i};
  if (n < 256 || !RadixSortDistinct(keys, n)) QuickSortKeys(1, n, keys);
  std::vector<TerrainPoint> sorted(static_cast<size_t>(n) + 1);
  for (std::int32_t i = 1; i <= n; ++i) {
    sorted[static_cast<size_t>(i)] = V[static_cast<size_t>(keys[static_cast<size_t>(i)].index)];
  }
  V.swap(sorted);
}

}  // namespace

TriangulationOutcome BuildTriangulation(TriangulationSetup& setup, TriangulationProgress& progress,
                                        TriangulationSink& sink, TriangulationStats* stats) {
  TriangulationOutcome out;
  if (setup.AllPointCount == 0 || setup.VertexCount == 0) {
    out.code = ecMissingData;
    return out;
  }
  progress.SendPhase("INITTRI");
  const std::int32_t n = setup.VertexCount;
  std::vector<TerrainPoint>& V = setup.Vertices;
  V.resize(static_cast<size_t>(n) + 1);
  SortVertices(V, n);

  // The super-triangle around the bounds.
  const Extents& E = setup.VertexBounds;
  const double dx = E.Max.X - E.Min.X, dy = E.Max.Y - E.Min.Y;
  const double dmax = dx > dy ? dx : dy;
  const double xmid = (E.Max.X + E.Min.X) / 2, ymid = (E.Max.Y + E.Min.Y) / 2;
  V.push_back({xmid - 20 * dmax, ymid - 20 * dmax, 0, 0});
  V.push_back({xmid, ymid + 20 * dmax, 0, 0});
  V.push_back({xmid + 20 * dmax, ymid - 20 * dmax, 0, 0});

  const double ox = E.Min.X, oy = E.Min.Y;
  std::vector<PlanPoint> framed(V.size());
  for (size_t i = 1; i < V.size(); ++i) framed[i] = {V[i].X - ox, V[i].Y - oy};
  TinBuilder tin(std::move(framed), n, stats);
  progress.SendPhase("START_TRIANGULATION");
  if (!tin.Sweep(progress)) {
    out.code = ecInterruptByUser;
    return out;
  }

  auto finish = [&] {
    progress.SendEvents(100, false);
    progress.SendPhase("IDLE");
    out.has_mesh = true;
    return out;
  };
  if (tin.Count() == 0) {
    out.code = ecWrongConstraints;
    return finish();
  }
  tin.DropSuperTriangles();

  if (setup.SegmentEndCount > 0) {
    progress.SendPhase("SET_CONSTRAINTS");
    const std::vector<PlanPoint>& S = setup.SegmentEnds;
    auto framed = [&](size_t k) { return PlanPoint{S[k].X - ox, S[k].Y - oy}; };
    for (std::int32_t s = 1; s <= setup.SegmentEndCount / 2; ++s) {
      if (tin.InsertBreakline(framed(static_cast<size_t>(2 * s - 1)),
                              framed(static_cast<size_t>(2 * s))) == -1) {
        out.code = ecWrongConstraints;
      }
    }
    if (setup.HullSegmentEnd > 0) {
      progress.SendPhase("REMOVING_EXTERNAL_HULL");
      const std::int32_t m = setup.HullSegmentEnd;
      std::vector<PlanPoint> poly(static_cast<size_t>(m) + 1);
      for (std::int32_t k = 1; k <= m; ++k)
        poly[static_cast<size_t>(k)] = framed(static_cast<size_t>(k));
      poly[static_cast<size_t>(m)] = poly[1];
      tin.RemoveOuterTriangles(poly, m);
    }
    if (setup.HoleCount > 0) {
      progress.SendPhase("MAKING_AREAS");
      for (std::int32_t h = 1; h <= setup.HoleCount; ++h) {
        const auto& row = setup.HoleTable[static_cast<size_t>(h)];
        if (row[1] <= 0) continue;
        const std::int32_t m = row[2] - row[1] + 1;
        if (m < 3) continue;
        std::vector<PlanPoint> poly(static_cast<size_t>(m) + 1);
        for (std::int32_t k = 1; k <= m; ++k) {
          poly[static_cast<size_t>(k)] = framed(static_cast<size_t>(row[1] + k - 1));
        }
        poly[static_cast<size_t>(m)] = poly[1];
        tin.RemoveHoleTriangles(poly, m);
      }
    }
    setup.SegmentEnds.assign(1, PlanPoint{});
  }

  if (tin.Count() == 0) {
    out.code = ecWrongConstraints;
    return finish();
  }
  tin.DropClearedTriangles();

  progress.SendPhase("SAVING_TRIANGLES");
  for (std::int32_t i = 1; i <= n; ++i) sink.AddPoint(V[static_cast<size_t>(i)]);
  if (tin.Count() == 0) {
    out.code = ecWrongConstraints;
    return finish();
  }
  for (std::int32_t j = 1; j <= tin.Count(); ++j) {
    const IndexTriangle t = tin.Triangle(j);
    // Clockwise in plan: the shoelace terms as specified, on framed coordinates.
    double S = 0;
    S = S + (tin.X(t.B) - tin.X(t.A)) * (tin.Y(t.A) + tin.Y(t.B)) / 2;
    S = S + (tin.X(t.C) - tin.X(t.B)) * (tin.Y(t.B) + tin.Y(t.C)) / 2;
    S = S + (tin.X(t.A) - tin.X(t.C)) * (tin.Y(t.C) + tin.Y(t.A)) / 2;
    std::int32_t i1 = t.A, i2 = t.B, i3 = t.C;
    if (!(S >= 0)) std::swap(i2, i3);
    const TerrainPoint& p1 = V[static_cast<size_t>(i1)];
    const TerrainPoint& p2 = V[static_cast<size_t>(i2)];
    const TerrainPoint& p3 = V[static_cast<size_t>(i3)];
    if (PointsEqual(p1, p2, true) || PointsEqual(p2, p3, true) || PointsEqual(p1, p3, true)) {
      continue;
    }
    sink.AddTriangle(p1, i1, p2, i2, p3, i3);
  }
  return finish();
}

}  // namespace mdv::terrain
