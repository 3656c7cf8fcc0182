// The cell check of near pairs (near_pairs_p.h). The workers only key, sort and scan
// their own runs of the table; the answer is a yes or no that no order of theirs
// changes.

#include "terrain/analysis/near_pairs_p.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "terrain/analysis/on_threads_p.h"
#include "terrain/analysis/triangulation_p.h"
#include "terrain/model/point_table.h"
#include "terrain/model/status.h"

namespace mdv::terrain {

namespace {

// Sorts [first, first + n) by key, a byte at a time from the lowest, passing over the
// bytes every key shares (a site's rows and columns take two or three of the eight);
// `spare` holds as many. Stable: a cell keeps its points in list order. step() is asked
// between the passes; once it gives false the sort ends, the order left undone.
template <class Entry, class Step>
void SortByKey(Entry* first, std::size_t n, Entry* spare, const Step& step) {
  if (n < 2) return;
  std::array<std::array<std::size_t, 256>, 8> count{};
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint64_t key = first[k].key;
    for (std::size_t b = 0; b < 8; ++b) ++count[b][(key >> (8 * b)) & 0xFF];
  }
  Entry* from = first;
  Entry* to = spare;
  for (std::size_t b = 0; b < 8; ++b) {
    std::array<std::size_t, 256>& at = count[b];
    if (at[(first->key >> (8 * b)) & 0xFF] == n) continue;
    if (!step()) return;
    std::size_t sum = 0;
    for (std::size_t& c : at) sum += std::exchange(c, sum);
    for (std::size_t k = 0; k < n; ++k) to[at[(from[k].key >> (8 * b)) & 0xFF]++] = from[k];
    std::swap(from, to);
  }
  if (from != first) std::copy(from, from + n, first);
}

// The check over points 0..n-1: plan(i) is a point's X and Y, used(i) whether it
// takes part. With `partners` (n zeroed flags), every pair is looked at and both of its
// points are marked there (partners[i] = 1), and the answer is whether any was.
template <class Plan, class Used>
bool AnyPairNearOf(std::int32_t n, const Plan& plan, const Used& used, double radius, char* partners = nullptr) {
  const unsigned threads = TriangulationThreads();
  const std::int32_t chunks = ChunksFor(n, threads);
  // Millions of points take seconds in all: the calling thread keeps the bar alive
  // between the steps of each pass, and a caller that lets Esc stop the check hears it
  // there (the stop thrown from the report ends every thread's chunk at its next step).
  const auto alive = [n] {
    if (n >= kQuietItems) ReportQuietly(0);
    return true;
  };
  // A pass over the points or the cells takes a step each 2^16 of them.
  constexpr std::size_t kStep = 0xFFFF;
  const auto uc = static_cast<std::size_t>(chunks);
  // Points [lo - 1, hi) of chunk c.
  const auto range = [&](std::int32_t c) {
    const auto [lo, hi] = ChunkRange(n, chunks, c);
    return std::pair<std::size_t, std::size_t>(static_cast<std::size_t>(lo) - 1, static_cast<std::size_t>(hi));
  };

  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::vector<double> ox_of(uc, kInf), oy_of(uc, kInf);
  std::vector<std::size_t> at(uc + 1, 0);  // chunk c's entries start at at[c]
  RunChunksStepping(chunks, threads, [&](std::int32_t c, const auto& step) {
    const auto [lo, hi] = range(c);
    const auto uc1 = static_cast<std::size_t>(c);
    double ox = kInf, oy = kInf;
    std::size_t m = 0;
    for (std::size_t i = lo; i < hi; ++i) {
      if ((i & kStep) == 0 && !step()) return;
      if (!used(i)) continue;
      ox = std::min(ox, plan(i).X);
      oy = std::min(oy, plan(i).Y);
      ++m;
    }
    ox_of[uc1] = ox;
    oy_of[uc1] = oy;
    at[uc1 + 1] = m;
  }, alive);
  const double ox = *std::min_element(ox_of.begin(), ox_of.end());
  const double oy = *std::min_element(oy_of.begin(), oy_of.end());
  for (std::size_t c = 0; c < uc; ++c) at[c + 1] += at[c];
  if (at[uc] < 2) return false;

  // Cells two radii wide: the cells of a near pair differ by at most one on each axis,
  // rounding included. Numbers are counted from the smallest coordinate and clamped, so
  // the map never decreases.
  const double size = 2 * radius;
  const auto cell = [size](double v, double origin) -> std::uint64_t {
    constexpr double kLimit = 1 << 30;
    const double q = std::floor((v - origin) / size);
    return static_cast<std::uint64_t>(q < kLimit ? q : kLimit);  // >= 0: v >= origin
  };
  struct Entry {
    std::uint64_t key;  // row << 32 | column
    std::uint32_t i;
  };
  const auto by_key = [](const Entry& a, const Entry& b) { return a.key < b.key; };
  std::vector<Entry> e, spare;
  e.reserve(at[uc]);
  spare.reserve(at[uc]);
  // Both tables' pages mapped at once, in huge pages: a page at a time, their first
  // touches had cost about what the sort does.
  PopulateOnThreads(e.data(), at[uc] * sizeof(Entry), threads, alive);
  PopulateOnThreads(spare.data(), at[uc] * sizeof(Entry), threads, alive);
  e.resize(at[uc]);
  spare.resize(at[uc]);
  // Each chunk keys its own points into its own run and sorts it; the runs are then
  // merged in pairs, the pairs of a round apart.
  RunChunksStepping(chunks, threads, [&](std::int32_t c, const auto& step) {
    const auto [lo, hi] = range(c);
    std::size_t w = at[static_cast<std::size_t>(c)];
    for (std::size_t i = lo; i < hi; ++i) {
      if ((i & kStep) == 0 && !step()) return;
      if (used(i)) e[w++] = {cell(plan(i).Y, oy) << 32 | cell(plan(i).X, ox), static_cast<std::uint32_t>(i)};
    }
    const std::size_t from = at[static_cast<std::size_t>(c)];
    SortByKey(e.data() + from, w - from, spare.data() + from, step);
  }, alive);
  for (std::size_t width = 1; width < uc; width *= 2) {
    const auto pairs = static_cast<std::int32_t>((uc + 2 * width - 1) / (2 * width));
    // Into the spare table, which then becomes the sorted one.
    RunChunks(pairs, threads, [&](std::int32_t k) {
      const std::size_t a = 2 * width * static_cast<std::size_t>(k);
      const std::size_t mid = std::min(a + width, uc), end = std::min(a + 2 * width, uc);
      const auto it = [&](std::size_t c) { return e.begin() + static_cast<std::ptrdiff_t>(at[c]); };
      std::merge(it(a), it(mid), it(mid), it(end), spare.begin() + static_cast<std::ptrdiff_t>(at[a]), by_key);
    });
    e.swap(spare);
    alive();
  }

  const auto near = [&](const Entry& a, const Entry& b) {
    const auto& p = plan(a.i);
    const auto& q = plan(b.i);
    return std::abs(p.X - q.X) < radius && std::abs(p.Y - q.Y) < radius;
  };
  // Each cell's points against themselves, the next cell of the row and the three
  // cells above; `up` walks the next row once. A chunk takes the cells that begin in
  // its run of the sorted table and reads on past its end.
  std::atomic<bool> found{false};
  const bool every = partners != nullptr;
  // Each chunk's pairs, marked by the calling thread once all have ended.
  std::vector<std::vector<std::uint32_t>> met(every ? uc : 0);
  const std::size_t total = e.size();
  const auto cell_start = [&](std::size_t s) {
    while (s > 0 && s < total && e[s].key == e[s - 1].key) ++s;
    return s;
  };
  RunChunksStepping(chunks, threads, [&](std::int32_t c, const auto& step) {
    const auto uc1 = static_cast<std::size_t>(c);
    const std::size_t from = cell_start(total * uc1 / uc), to = cell_start(total * (uc1 + 1) / uc);
    std::size_t up = from;
    bool hit = false;
    // Whether to stop: at the first pair, unless every pair is wanted.
    const auto pair = [&](const Entry& a, const Entry& k) {
      if (!near(a, k)) return false;
      if (!every) return hit = true;
      met[uc1].push_back(a.i);
      met[uc1].push_back(k.i);
      return false;
    };
    std::size_t cells = 0;
    for (std::size_t b = from, end = from; b < to && !found.load(std::memory_order_relaxed); b = end) {
      if ((cells++ & kStep) == 0 && !step()) return;
      const std::uint64_t key = e[b].key;
      for (end = b + 1; end < total && e[end].key == key; ++end) {
      }
      for (std::size_t a = b; a < end && !hit; ++a) {
        for (std::size_t k = a + 1; k < end && !hit; ++k) pair(e[a], e[k]);
        for (std::size_t k = end; k < total && e[k].key == key + 1 && !hit; ++k) pair(e[a], e[k]);
      }
      const std::uint64_t column = key & 0xFFFFFFFFu;
      const std::uint64_t row_above = (key >> 32) + 1;
      const std::uint64_t lo = row_above << 32 | (column > 0 ? column - 1 : 0);
      const std::uint64_t hi = row_above << 32 | (column + 1);
      while (up < total && e[up].key < lo) ++up;
      for (std::size_t k = up; k < total && e[k].key <= hi && !hit; ++k) {
        for (std::size_t a = b; a < end && !hit; ++a) pair(e[a], e[k]);
      }
      if (hit) found.store(true, std::memory_order_relaxed);
    }
  }, alive);
  if (!every) return found.load();
  bool any = false;
  for (const std::vector<std::uint32_t>& m : met) {
    for (const std::uint32_t i : m) partners[i] = 1;
    any = any || !m.empty();
  }
  return any;
}

}  // namespace

bool AnyPairNear(std::span<const TerrainPoint> pts, std::span<const char> take, double radius,
                 bool skip_marked) {
  if (!(radius > 0)) return false;
  const auto used = [&](std::size_t i) {
    const TerrainPoint& p = pts[i];
    return (take.empty() || take[i] != 0) && !(skip_marked && p.T == -1) && std::isfinite(p.X) &&
           std::isfinite(p.Y);
  };
  const auto plan = [&](std::size_t i) -> const TerrainPoint& { return pts[i]; };
  return AnyPairNearOf(static_cast<std::int32_t>(pts.size()), plan, used, radius);
}

bool AnyPairNear(const PointTable& points, double radius) {
  if (!(radius > 0) || points.size() < 2) return false;
  // Points 1..n as 0..n-1.
  const PointXyz* p = points.XyzData() + 1;
  const auto used = [&](std::size_t i) { return std::isfinite(p[i].X) && std::isfinite(p[i].Y); };
  const auto plan = [&](std::size_t i) -> const PointXyz& { return p[i]; };
  return AnyPairNearOf(static_cast<std::int32_t>(points.size() - 1), plan, used, radius);
}

std::vector<char> NearPartners(const PointTable& points, const std::vector<char>& skipped, double radius) {
  std::vector<char> partners(points.size(), 0);
  if (!(radius > 0) || points.size() < 2) return partners;
  // Points 1..n as 0..n-1, marked at their own index.
  const PointXyz* p = points.XyzData() + 1;
  const auto used = [&](std::size_t i) { return skipped[i + 1] == 0 && std::isfinite(p[i].X) && std::isfinite(p[i].Y); };
  const auto plan = [&](std::size_t i) -> const PointXyz& { return p[i]; };
  AnyPairNearOf(static_cast<std::int32_t>(points.size() - 1), plan, used, radius, partners.data() + 1);
  return partners;
}

namespace {

// The pairs' points of the check over points 0..n-1 (AnyPairNearOf), as id(i) in
// ascending order of i. The flags are zeroed, and read back, on the threads: a list of
// millions held few pairs, and single passes over it were most of the work.
template <class Plan, class Used, class Id>
std::vector<std::int32_t> PartnersOf(std::int32_t n, const Plan& plan, const Used& used, double radius, const Id& id) {
  if (n < 2) return {};
  const unsigned threads = TriangulationThreads();
  const std::int32_t chunks = ChunksFor(n, threads);
  const auto flags = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(n));
  RunChunks(chunks, threads, [&](std::int32_t c) {
    const auto [lo, hi] = ChunkRange(n, chunks, c);
    std::fill(flags.get() + lo - 1, flags.get() + hi, char{0});
  });
  if (!AnyPairNearOf(n, plan, used, radius, flags.get())) return {};
  std::vector<std::size_t> at(static_cast<std::size_t>(chunks) + 1, 0);
  RunChunks(chunks, threads, [&](std::int32_t c) {
    const auto [lo, hi] = ChunkRange(n, chunks, c);
    at[static_cast<std::size_t>(c) + 1] =
        static_cast<std::size_t>(std::count(flags.get() + lo - 1, flags.get() + hi, char{1}));
  });
  for (std::size_t c = 0; c < static_cast<std::size_t>(chunks); ++c) at[c + 1] += at[c];
  std::vector<std::int32_t> ids(at.back());
  RunChunks(chunks, threads, [&](std::int32_t c) {
    const auto [lo, hi] = ChunkRange(n, chunks, c);
    std::size_t w = at[static_cast<std::size_t>(c)];
    for (std::int32_t i = lo - 1; i < hi; ++i) {
      if (flags[static_cast<std::size_t>(i)] != 0) ids[w++] = id(static_cast<std::size_t>(i));
    }
  });
  return ids;
}

}  // namespace

std::vector<std::int32_t> NearPoints(const PointTable& points, double radius) {
  if (!(radius > 0) || points.size() < 2) return {};
  // Points 1..n as 0..n-1.
  const PointXyz* p = points.XyzData() + 1;
  const auto used = [&](std::size_t i) { return std::isfinite(p[i].X) && std::isfinite(p[i].Y); };
  const auto plan = [&](std::size_t i) -> const PointXyz& { return p[i]; };
  return PartnersOf(static_cast<std::int32_t>(points.size() - 1), plan, used, radius,
                    [](std::size_t i) { return static_cast<std::int32_t>(i + 1); });
}

std::vector<std::int32_t> NearPointsAmong(const PointTable& points, std::span<const std::int32_t> ids, double radius) {
  if (!(radius > 0)) return {};
  const PointXyz* p = points.XyzData();
  const auto used = [&](std::size_t j) {
    const PointXyz& q = p[static_cast<std::size_t>(ids[j])];
    return std::isfinite(q.X) && std::isfinite(q.Y);
  };
  const auto plan = [&](std::size_t j) -> const PointXyz& { return p[static_cast<std::size_t>(ids[j])]; };
  return PartnersOf(static_cast<std::int32_t>(ids.size()), plan, used, radius, [&](std::size_t j) { return ids[j]; });
}

}  // namespace mdv::terrain
