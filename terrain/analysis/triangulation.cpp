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
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "base/cores.h"
#include "base/numbers.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/on_threads_p.h"
#include "terrain/analysis/tin_builder_p.h"
#include "terrain/analysis/triangulation_p.h"
#include "terrain/model/status.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/fresh_pages_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_table.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace mdv::terrain {

namespace {

struct SortKey {
  double x;
  std::int32_t index;
};

// Hoare's partition of A[lo..hi] around p, as the reference loop runs it: the left
// scan stops at the k-th key not below p, the right scan at the k-th key not above
// p, and the two are swapped while they have not crossed. Those stops depend only on
// keys the scans have not yet passed, so they are found a block at a time, without a
// branch per key; the last stretch, where the blocks would overlap, runs the loop
// itself.
void Partition(std::span<SortKey> A, std::int32_t lo, std::int32_t hi, double p,
               std::int32_t& i_out, std::int32_t& j_out) {
  constexpr std::int32_t kBlock = 64;
  std::int32_t i = lo, j = hi;    // next keys to look at
  std::int32_t si = lo, sj = hi;  // the loop's i and j after the last swap
  std::uint8_t left[kBlock], right[kBlock];
  while (j - i + 1 >= 2 * kBlock) {
    std::int32_t nl = 0, nr = 0;
    for (std::int32_t k = 0; k < kBlock; ++k) {
      left[nl] = static_cast<std::uint8_t>(k);
      nl += !(A[static_cast<size_t>(i + k)].x < p);
      right[nr] = static_cast<std::uint8_t>(k);
      nr += !(p < A[static_cast<size_t>(j - k)].x);
    }
    const std::int32_t m = std::min(nl, nr);
    for (std::int32_t k = 0; k < m; ++k) {
      std::swap(A[static_cast<size_t>(i + left[k])], A[static_cast<size_t>(j - right[k])]);
    }
    if (m > 0) {
      si = i + left[m - 1] + 1;
      sj = j - right[m - 1] - 1;
    }
    // A block whose stops were all used is done; otherwise its unused stops are
    // looked at again, from after the last swap in it. A block without a swap stays
    // where it is: sent back further, both sides could take turns undoing each
    // other's progress forever.
    i = nl == m ? i + kBlock : (m > 0 ? si : i);
    j = nr == m ? j - kBlock : (m > 0 ? sj : j);
  }
  // The loop goes on from the last swap unless it ended there. Its scans would pass
  // what the blocks found free of stops, up to the current i and j.
  if (si > sj) {
    i_out = si, j_out = sj;
    return;
  }
  do {
    while (A[static_cast<size_t>(i)].x < p) ++i;
    while (p < A[static_cast<size_t>(j)].x) --j;
    if (i < j) std::swap(A[static_cast<size_t>(i)], A[static_cast<size_t>(j)]);
    if (i <= j) {
      ++i;
      --j;
    }
  } while (i <= j);
  i_out = i, j_out = j;
}

// The quicksort on (X, index) keys. Its decisions read X only, so it makes the same
// swaps as on whole records, with a quarter of the data to move. The two halves of a
// partition are disjoint: sorting them in any order gives the recursive sort's
// result, so the larger one waits on a stack (depth O(log n)).
void QuickSortKeys(std::int32_t lo, std::int32_t hi, std::span<SortKey> A) {
  struct Range {
    std::int32_t lo, hi;
  };
  Range stack[64];
  int top = 0;
  for (;;) {
    while (lo < hi) {
      const double p = A[static_cast<size_t>((static_cast<std::int64_t>(lo) + hi) / 2)].x;
      std::int32_t i = lo, j = hi;
      Partition(A, lo, hi, p, i, j);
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

// QuickSortKeys with the partitions on the threads, then the ranges left sorted apart:
// every partition is the one the loop makes of that range, and the ranges are
// disjoint, so the result is the loop's. The pivot is the middle key, so a split
// falls anywhere: the ranges longer than an eighth of a thread's share are split
// again, round by round, and the rest sorted longest first. `stop()` is asked after
// each round, on the calling thread; when it says so the sort ends unfinished (false).
template <class Stop>
bool QuickSortKeysOnThreads(std::int32_t lo, std::int32_t hi, std::span<SortKey> A, unsigned threads, Stop&& stop) {
  struct Range {
    std::int32_t lo, hi;
  };
  std::vector<Range> big{{lo, hi}}, left;
  const std::int64_t share = std::max<std::int64_t>(1, (std::int64_t{hi} - lo + 1) / (8 * std::int64_t{threads}));
  for (int round = 0; round < 64 && !big.empty() && threads > 1; ++round) {
    std::vector<std::array<Range, 2>> halves(big.size());
    RunChunks(static_cast<std::int32_t>(big.size()), threads, [&](std::int32_t c) {
      const Range r = big[static_cast<size_t>(c)];
      const double p = A[static_cast<size_t>((static_cast<std::int64_t>(r.lo) + r.hi) / 2)].x;
      std::int32_t i = r.lo, j = r.hi;
      Partition(A, r.lo, r.hi, p, i, j);
      halves[static_cast<size_t>(c)] = {Range{r.lo, j}, Range{i, r.hi}};
    });
    big.clear();
    for (const auto& pair : halves) {
      for (const Range& r : pair) {
        if (r.lo >= r.hi) continue;
        (std::int64_t{r.hi} - r.lo + 1 > share ? big : left).push_back(r);
      }
    }
    if (stop()) return false;
  }
  left.insert(left.end(), big.begin(), big.end());
  std::sort(left.begin(), left.end(), [](const Range& a, const Range& b) { return a.hi - a.lo > b.hi - b.lo; });
  // Two ranges a thread at a time, `stop()` asked between: at 10M points the whole took
  // over a second of a loaded machine.
  const size_t batch = 2 * static_cast<size_t>(threads);
  for (size_t from = 0; from < left.size(); from += batch) {
    const size_t count = std::min(batch, left.size() - from);
    RunChunks(static_cast<std::int32_t>(count), threads, [&](std::int32_t c) {
      const Range& r = left[from + static_cast<size_t>(c)];
      QuickSortKeys(r.lo, r.hi, A);
    });
    if (from + count < left.size() && stop()) return false;
  }
  return true;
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

// The points to sort: the k-th (k = 1..n) is the point at position ids[k], or k
// without ids. Sorting hands on positions, so the sort reads the points where they
// are (a list, or a table of its own) and the gather copies each once.
struct SortSource {
  const TerrainPoint* points;
  const std::int32_t* ids;
  std::int32_t At(std::int32_t k) const { return ids ? ids[k] : k; }
  double X(std::int32_t i) const { return points[i].X; }
  const TerrainPoint& Point(std::int32_t i) const { return points[i]; }
  const void* Where(std::int32_t i) const { return &points[i]; }
};

// A list's stored points: X, Y, Z apart from T, which is the position itself while
// the list has no T table.
struct ListSortSource {
  const PointXyz* xyz;
  const double* t;
  const std::int32_t* ids;
  std::int32_t At(std::int32_t k) const { return ids ? ids[k] : k; }
  double X(std::int32_t i) const { return xyz[i].X; }
  TerrainPoint Point(std::int32_t i) const {
    return {xyz[i].X, xyz[i].Y, xyz[i].Z, t ? t[i] : static_cast<double>(i)};
  }
  const void* Where(std::int32_t i) const { return &xyz[i]; }
};

// Fills order[1..n] with the positions of the points sorted by X when all X differ,
// and says so; false on a tie or a non-finite X. With distinct keys the sorted order
// is unique, so it is the quicksort's; where X repeats, the quicksort's placement of
// equal keys is part of the result and only the quicksort gives it.
//
// An LSD radix sort on a 32-bit fixed-point image of X, then insertion sorts by X
// itself inside the runs that share an image: the image never decreases as X grows,
// so that is the order by X, in three linear passes instead of n log n unpredictable
// comparisons.
//
// [lo, hi] is the points' X range as the caller knows it (their bounds). The image
// is clamped, so a range that is off only costs longer runs, never the order.
// `scratch` holds 16 bytes a point, suitably aligned for doubles. `report()` is called
// between the passes and every 2^16 items of the runs; when it says stop, so does this
// (false).
template <class Source, class Report>
bool RadixSortDistinct(const Source& src, std::int32_t n, double lo, double hi,
                       std::vector<std::int32_t>& order, void* scratch, unsigned threads, Report&& report) {
  const double scale = 4294967295.0 / (hi - lo);
  if (!(std::isfinite(lo) && std::isfinite(hi) && hi > lo && std::isfinite(scale))) return false;
  struct Item {
    std::uint32_t image;
    std::int32_t index;
  };
  constexpr int kDigitBits = 11, kPasses = 3;  // 33 bits cover the 32
  constexpr size_t kBuckets = size_t{1} << kDigitBits;
  // Left unfilled: every item is written before it is read.
  const auto items = static_cast<size_t>(n);
  static_assert(alignof(Item) <= alignof(PlanPoint) && 2 * sizeof(Item) == sizeof(PlanPoint));
  std::uninitialized_default_construct_n(static_cast<Item*>(scratch), 2 * items);
  Item* a = std::launder(static_cast<Item*>(scratch));
  Item* b = a + items;
  // Each chunk of the table counts its own digits and writes its own places: the
  // chunks before it, then its own items in order, so every pass is the stable pass
  // of one thread, item for item.
  const std::int32_t chunks = ChunksFor(n, threads);
  std::vector<std::uint32_t> count(kBuckets * static_cast<size_t>(chunks), 0);
  std::vector<char> finite(static_cast<size_t>(chunks), 1);
  auto digit = [](std::uint32_t image, int p) { return (image >> (p * kDigitBits)) & (kBuckets - 1); };
  for (int p = 0; p < kPasses; ++p) {
    RunChunks(chunks, threads, [&](std::int32_t c) {
      const auto [first, last] = ChunkRange(n, chunks, c);
      std::uint32_t* mine = &count[kBuckets * static_cast<size_t>(c)];
      std::fill_n(mine, kBuckets, 0);
      if (p == 0) {
        for (std::int32_t k = first; k <= last; ++k) {
          const std::int32_t i = src.At(k);
          const double x = src.X(i);
          if (!std::isfinite(x)) {
            finite[static_cast<size_t>(c)] = 0;
            return;
          }
          const auto image =
              static_cast<std::uint32_t>(std::min(std::max((x - lo) * scale, 0.0), 4294967295.0));
          a[static_cast<size_t>(k - 1)] = {image, i};
          ++mine[digit(image, p)];
        }
      } else {
        for (std::int32_t k = first; k <= last; ++k) ++mine[digit(a[static_cast<size_t>(k - 1)].image, p)];
      }
    });
    if (std::find(finite.begin(), finite.end(), 0) != finite.end()) return false;
    std::uint32_t sum = 0;
    for (size_t d = 0; d < kBuckets; ++d) {
      for (size_t c = 0; c < static_cast<size_t>(chunks); ++c) {
        const std::uint32_t k = count[kBuckets * c + d];
        count[kBuckets * c + d] = sum;
        sum += k;
      }
    }
    RunChunks(chunks, threads, [&](std::int32_t c) {
      const auto [first, last] = ChunkRange(n, chunks, c);
      std::uint32_t* place = &count[kBuckets * static_cast<size_t>(c)];
      for (std::int32_t k = first; k <= last; ++k) {
        const Item& it = a[static_cast<size_t>(k - 1)];
        b[place[digit(it.image, p)]++] = it;
      }
    });
    std::swap(a, b);
    if (report()) return false;
  }
  ReserveFreshOnThreads(order, static_cast<size_t>(n) + 1, threads);
  order.resize(static_cast<size_t>(n) + 1);
  order[0] = 0;
  RunChunks(chunks, threads, [&](std::int32_t c) {
    const auto [first, last] = ChunkRange(n, chunks, c);
    for (std::int32_t k = first; k <= last; ++k) order[static_cast<size_t>(k)] = a[static_cast<size_t>(k - 1)].index;
  });
  // Runs of one image: sort by X, and refuse a tie (-0 and +0 tie too).
  auto x_of = [&](std::int32_t index) { return src.X(index); };
  for (size_t r = 0, next_report = size_t{1} << 16; r < items;) {
    if (r >= next_report) {
      if (report()) return false;
      next_report = r + (size_t{1} << 16);
    }
    size_t e = r + 1;
    while (e < items && a[e].image == a[r].image) ++e;
    if (e - r > 16) {
      // Clustered X: a long run.
      std::sort(order.begin() + static_cast<std::ptrdiff_t>(r + 1),
                order.begin() + static_cast<std::ptrdiff_t>(e + 1),
                [&](std::int32_t u, std::int32_t v) { return x_of(u) < x_of(v); });
    }
    for (size_t k = r + 2; k <= e; ++k) {
      const std::int32_t v = order[k];
      const double x = x_of(v);
      size_t j = k;
      for (; j > r + 1 && x_of(order[j - 1]) > x; --j) order[j] = order[j - 1];
      order[j] = v;
    }
    for (size_t k = r + 2; k <= e; ++k) {
      if (x_of(order[k - 1]) == x_of(order[k])) return false;
    }
    r = e;
  }
  return true;
}

// QuickSortByX on the source's points 1..n, gathered into `sorted` (slot 0 empty).
// The same pass gives their plan points relative to the frame's origin (FrameOrigin:
// exact differences), the triangulation's working frame, which it returns. `order`
// receives the sorted points' positions in the source. `report()` is called every
// so often (seconds go by at ten million points), from the calling thread; when it
// says stop, so does the sort, `stopped` set and the tables unfilled.
template <class Source, class Report>
std::vector<PlanPoint> SortPoints(const Source& src, std::int32_t n, const Extents& bounds,
                                  std::vector<TerrainPoint>& sorted,
                                  std::vector<std::int32_t>& order, Report&& report, bool& stopped) {
  stopped = false;
  // A sort of fewer items ends well within a report's delay.
  const auto stop = [&] { return n >= kQuietItems && (stopped = stopped || report()); };
  const unsigned threads = TriangulationThreads();
  const double ox = FrameOrigin(bounds.Min.X, bounds.Max.X), oy = FrameOrigin(bounds.Min.Y, bounds.Max.Y);
  // The sort's tables (the radix sort's two item tables, or the quicksort's keys)
  // take the plan points' room, 16 bytes a vertex not yet written: pages touched
  // once for both.
  std::vector<PlanPoint> framed;
  ReserveFreshOnThreads(framed, static_cast<size_t>(n) + 1, threads);
  if (n < 256 || !RadixSortDistinct(src, n, bounds.Min.X, bounds.Max.X, order, framed.data(), threads, stop)) {
    if (stopped) return {};
    static_assert(alignof(SortKey) <= alignof(PlanPoint) && sizeof(SortKey) == sizeof(PlanPoint));
    std::uninitialized_default_construct_n(reinterpret_cast<SortKey*>(framed.data()), static_cast<size_t>(n) + 1);
    const std::span<SortKey> keys(std::launder(reinterpret_cast<SortKey*>(framed.data())),
                                  static_cast<size_t>(n) + 1);
    // The quicksort's decisions read X only: the positions ride along.
    const std::int32_t chunks = ChunksFor(n, threads);
    RunChunks(chunks, threads, [&](std::int32_t c) {
      const auto [first, last] = ChunkRange(n, chunks, c);
      for (std::int32_t k = first; k <= last; ++k) {
        const std::int32_t i = src.At(k);
        keys[static_cast<size_t>(k)] = {src.X(i), i};
      }
    });
    if (stop()) return {};
    if (!QuickSortKeysOnThreads(1, n, keys, chunks > 1 ? threads : 1, stop)) return {};
    if (stop()) return {};
    order.resize(static_cast<size_t>(n) + 1);
    order[0] = 0;
    RunChunks(chunks, threads, [&](std::int32_t c) {
      const auto [first, last] = ChunkRange(n, chunks, c);
      for (std::int32_t k = first; k <= last; ++k) order[static_cast<size_t>(k)] = keys[static_cast<size_t>(k)].index;
    });
  }
  // Appended, not resized and overwritten: at a million points the zero fill alone
  // is a noticeable part of the sort. The reads are random: fetched ahead.
  std::vector<TerrainPoint>().swap(sorted);
  ReserveFreshOnThreads(sorted, static_cast<size_t>(n) + 1, threads);
  constexpr std::int32_t kAhead = 16;
  const std::int32_t chunks = ChunksFor(n, threads);
  if (chunks <= 1) {
    sorted.emplace_back();
    framed.emplace_back();
    for (std::int32_t k = 1; k <= n; ++k) {
      if ((k & 0xFFFFF) == 0 && stop()) return {};
      if (k + kAhead <= n) __builtin_prefetch(src.Where(order[static_cast<size_t>(k + kAhead)]));
      const TerrainPoint& p = src.Point(order[static_cast<size_t>(k)]);
      sorted.push_back(p);
      framed.push_back({p.X - ox, p.Y - oy});
    }
    return framed;
  }
  // On the threads the table's fresh pages are touched by chunk before it is sized
  // (framed's held the sort's tables).
  TouchOnThreads(sorted.data(), sorted.capacity() * sizeof(TerrainPoint), threads);
  if (stop()) return {};
  sorted.resize(static_cast<size_t>(n) + 1, TerrainPoint{});
  framed.resize(static_cast<size_t>(n) + 1, PlanPoint{});
  RunChunks(chunks, threads, [&](std::int32_t c) {
    const auto [first, last] = ChunkRange(n, chunks, c);
    for (std::int32_t k = first; k <= last; ++k) {
      if (k + kAhead <= last) __builtin_prefetch(src.Where(order[static_cast<size_t>(k + kAhead)]));
      const TerrainPoint& p = src.Point(order[static_cast<size_t>(k)]);
      sorted[static_cast<size_t>(k)] = p;
      framed[static_cast<size_t>(k)] = {p.X - ox, p.Y - oy};
    }
  });
  return framed;
}

// Hands back the whole pages inside [begin, end), a part of a live table that will not
// be read again: their content is gone, the table's memory stays its own.

// PointsEqual with Z, inline: the mesh filling asks three times per triangle.
inline bool Coincide(const TerrainPoint& a, const TerrainPoint& b) {
  return std::abs(a.X - b.X) < kGeomTolerance && std::abs(a.Y - b.Y) < kGeomTolerance &&
         std::abs(a.Z - b.Z) < kGeomTolerance;
}

}  // namespace

namespace {
std::atomic<unsigned> g_threads{0};
std::atomic<std::int64_t> g_least{std::int64_t{1} << 16};
}  // namespace

void SetTriangulationThreads(unsigned threads, std::int64_t least) {
  g_threads.store(threads);
  g_least.store(std::max<std::int64_t>(least, 1));
}

std::int64_t LeastChunk() { return g_least.load(); }

void TouchOnThreads(void* begin, std::size_t bytes, unsigned threads) {
  const std::int32_t chunks = ChunksFor(static_cast<std::int64_t>(bytes >> 6), threads);
  if (chunks <= 1) return;
  // A write to each page maps it. MADV_POPULATE_WRITE by chunks mapped them in a
  // twentieth of the time, but the sweep that then filled them ran a third slower
  // (a million points, alternating runs), more than it saved.
  auto* at = static_cast<unsigned char*>(begin);
  RunChunks(chunks, threads, [&](std::int32_t c) {
    const std::size_t lo = bytes * static_cast<std::size_t>(c) / static_cast<std::size_t>(chunks);
    const std::size_t hi = bytes * static_cast<std::size_t>(c + 1) / static_cast<std::size_t>(chunks);
    std::memset(at + lo, 0, hi - lo);
  });
}

unsigned TriangulationThreads() {
  const unsigned threads = g_threads.load();
  if (threads > 0) return threads;
  return base::ProcessCores();
}

bool SortSetupVertices(TriangulationSetup& setup, const PointTable& points, std::int32_t n,
                       const std::int32_t* ids, TriangulationProgress& progress) {
  setup.VertexCount = n;
  bool stopped = false;
  setup.Framed = SortPoints(ListSortSource{points.XyzData(), points.TData(), ids}, n, setup.VertexBounds,
                            setup.Vertices, setup.SourceIndex, [&] { return progress.SendEvents(0, true); }, stopped);
  setup.Sorted = !stopped;
  return !stopped;
}

void ReleasePages(const void* begin, const void* end) {
#if defined(MADV_DONTNEED)
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
#else
  (void)begin;
  (void)end;
#endif
}

// Below this many vertices the builder's tables are too small to be worth a trim.
constexpr std::int32_t kTrimVertices = 10000;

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
  const Extents& E = setup.VertexBounds;
  const double ox = FrameOrigin(E.Min.X, E.Max.X), oy = FrameOrigin(E.Min.Y, E.Max.Y);
  std::vector<PlanPoint> framed;
  if (setup.Sorted) {
    framed = std::move(setup.Framed);
    std::vector<std::int32_t>().swap(setup.SourceIndex);
    setup.Sorted = false;
  } else {
    std::vector<TerrainPoint> sorted;
    std::vector<std::int32_t> order;
    bool stopped = false;
    framed = SortPoints(SortSource{V.data(), nullptr}, n, E, sorted, order,
                        [&] { return progress.SendEvents(0, true); }, stopped);
    if (stopped) {
      out.code = ecInterruptByUser;
      return out;
    }
    V.swap(sorted);
  }

  auto builder = std::make_unique<TinBuilder>(std::move(framed), n, stats);
  TinBuilder& tin = *builder;
#if defined(__GLIBC__)
  // The sort's scratch and the vertex table it replaced (and Initialise's hull) lie
  // freed in the arena, below a mapping threshold that the first big table freed has
  // raised: hand their pages back before the sweep touches its triangle records. The
  // builder's small tables have already taken what they could reuse. A small input
  // frees too little to pay for the trim's walk over the whole heap (the cuts of a
  // TIN triangulate a few points many thousands of times).
  if (n >= kTrimVertices) malloc_trim(0);
#endif
  progress.SendPhase("START_TRIANGULATION");
  // The sort and the builder's tables take seconds at millions of points.
  if (n >= kQuietItems) progress.KeepAlive(0);
  if (!tin.Triangulate(progress)) {
    out.code = ecInterruptByUser;
    return out;
  }

  // The tie rule's pass runs where the sweep's triangles may hold a tie, or where the
  // constraints' flips may have made one.
  const bool settle = setup.SettleTies && (setup.SegmentEndCount > 0 || tin.MayHoldTies());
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
  if (setup.SegmentEndCount > 0) {
    progress.SendPhase("SET_CONSTRAINTS");
    const std::vector<PlanPoint>& S = setup.SegmentEnds;
    auto framed = [&](size_t k) { return PlanPoint{S[k].X - ox, S[k].Y - oy}; };
    const std::int32_t lines = setup.SegmentEndCount / 2;
    tin.PlanLines(lines);
    for (std::int32_t s = 1; s <= lines; ++s) {
      for (int stage = 0; stage < TinBuilder::kPrefetchStages; ++stage) {
        const std::int32_t ahead = s + 3 * (TinBuilder::kPrefetchStages - stage);
        if (ahead <= lines) {
          tin.Prefetch(framed(static_cast<size_t>(2 * ahead - 1)), framed(static_cast<size_t>(2 * ahead)),
                       stage);
        }
      }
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
  if (settle) tin.SettleTies(V.data());
  // Only the corners are left to read: the builder's plan points and constraint
  // tables go before the mesh's tables are filled. Freed, they would still hold their
  // pages: glibc keeps tables below its mapping threshold (raised to 32 MB by the
  // first big table freed) in its arena, and the mesh's big tables could not reuse
  // them, so the pages are handed back (about 55 MB at a million points).
  TinBuilder::Corners corners = tin.TakeCorners();
  builder.reset();
#if defined(__GLIBC__)
  if (n >= kTrimVertices) malloc_trim(0);
#endif
  const auto count = static_cast<std::int32_t>(corners.size()) - 1;
  // What follows the insertion and the handing over of the triangles take seconds too:
  // the bar stays short of its end until the mesh is whole.
  constexpr std::int32_t kAlmost = 99;
  if (count >= kQuietItems) progress.KeepAlive(kAlmost);

  progress.SendPhase("SAVING_TRIANGLES");
  // The sink may take V over as its point table rather than copy it.
  const TerrainPoint* points = sink.AddPoints(V, n);
  if (count == 0) {
    out.code = ecWrongConstraints;
    return finish();
  }
  // The result table is written over the corner table's own buffer from its start,
  // each entry ending before the next corner to read, so that the mesh's triangles
  // touch no new page; the buffer's room past the result goes back as the mesh takes
  // the table over.
  TriangleBuffer table;
  const bool over = corners.CanWriteOver(static_cast<size_t>(count));
  if (over) {
    table = corners.TakeRoom();
  } else {
    table.reserve(static_cast<size_t>(count) + 1);
  }
  table.emplace_back();
  // Whether triangle t is handed over, its corners then put clockwise in plan, by the
  // exact turn of the points written: a rounded shoelace sum turns the flattest
  // triangles along the hull the wrong way.
  const auto clockwise = [points](IndexTriangle& t) {
    if (t.A == 0) return false;  // a sliver on the hull, cleared by the tie rule
    const TerrainPoint& p1 = points[t.A];
    if (Orient2d(p1.X, p1.Y, points[t.B].X, points[t.B].Y, points[t.C].X, points[t.C].Y) > 0) {
      std::swap(t.B, t.C);
    }
    const TerrainPoint& p2 = points[t.B];
    const TerrainPoint& p3 = points[t.C];
    return !(Coincide(p1, p2) || Coincide(p2, p3) || Coincide(p1, p3));
  };
  // The corners' points are read in slot order, scattered over the point table:
  // fetched ahead.
  constexpr std::int32_t kAhead = 16;
  const auto ahead = [&](std::int32_t j) {
    const IndexTriangle& t = corners[static_cast<size_t>(j)];
    __builtin_prefetch(points + t.A);
    __builtin_prefetch(points + t.B);
    __builtin_prefetch(points + t.C);
  };
  std::int64_t left_out = 0;
  const unsigned threads = TriangulationThreads();
  if (ChunksFor(count, threads) <= 1) {
    for (std::int32_t j = 1; j <= count; ++j) {
      // A report every 2^16 triangles, for the timer and Esc: ten million take a second.
      if ((j & 0xFFFF) == 0 && progress.SendEvents(kAlmost, true)) {
        out.code = ecInterruptByUser;
        return out;
      }
      if (j + kAhead <= count) ahead(j + kAhead);
      IndexTriangle t = corners[static_cast<size_t>(j)];
      if (!clockwise(t)) {
        ++left_out;
        continue;
      }
      table.push_back(CompactTriangle{t.A, t.B, t.C});
    }
  } else {
    // On the threads, the triangles are decided where they lie (their corners in
    // order, or A = 0), by blocks of 2^16 with a report after each, as one thread
    // reports; then one thread writes the kept ones in order over the table, each
    // entry before the next corner to read (a copy: the reads of the points were what
    // took the time). A block goes by pieces of 4,096, fewer with the least chunk.
    constexpr std::int32_t kBlock = 1 << 16;
    const auto piece = static_cast<std::int32_t>(std::clamp<std::int64_t>(LeastChunk() / 16, 1, 4096));
    for (std::int32_t from = 1; from <= count; from += kBlock) {
      if (from > 1 && progress.SendEvents(kAlmost, true)) {
        out.code = ecInterruptByUser;
        return out;
      }
      const std::int32_t to = std::min(count, from + (kBlock - 1));
      RunChunks((to - from + piece) / piece, threads, [&](std::int32_t c) {
        const std::int32_t lo = from + c * piece, hi = std::min(to, lo + (piece - 1));
        for (std::int32_t j = lo; j <= hi; ++j) {
          if (j + kAhead <= hi) ahead(j + kAhead);
          IndexTriangle& t = corners[static_cast<size_t>(j)];
          if (!clockwise(t)) t.A = 0;
        }
      });
    }
    CompactTriangle* result = table.data();
    const auto* base = reinterpret_cast<const unsigned char*>(result);
    // The room before the corners is first touched here.
    if (over) {
      PopulateOnThreads(base, static_cast<size_t>(reinterpret_cast<const unsigned char*>(corners.data()) - base),
                        threads, [] { return true; });
    }
    std::int32_t at = 1;
    for (std::int32_t j = 1; j <= count; ++j) {
      const IndexTriangle t = corners[static_cast<size_t>(j)];
      if (t.A != 0) result[at++] = CompactTriangle{t.A, t.B, t.C};
    }
    left_out = count - (at - 1);
    table.Adopt(static_cast<size_t>(at));
  }
  if (stats) stats->left_out = left_out;
  sink.AddTriangles(table, points);
  return finish();
}

}  // namespace mdv::terrain
