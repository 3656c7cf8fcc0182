#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "terrain/analysis/on_threads_p.h"
#include "terrain/analysis/triangle_grid_p.h"
#include "terrain/model/fresh_pages_p.h"

namespace mdv::terrain {

TriangleGrid::TriangleGrid(double x0, double y0, double x1, double y1, std::int64_t count, unsigned threads)
    : x0_(x0), y0_(y0) {
  // About two triangles per cell: a short segment then looks at a handful of cells.
  const double w = std::max(x1 - x0, 0.0), h = std::max(y1 - y0, 0.0);
  const double cells = std::max(1.0, static_cast<double>(count) / 2);
  double side = std::sqrt(w * h / cells);
  if (!(side > 0)) side = std::max(w, h) / cells;
  if (!(side > 0)) side = 1;
  // NaN (an infinite extent) counts as one cell, never as an integer out of range.
  auto fit = [](double n) { return n >= 1 ? std::min(n, 4096.0) : 1.0; };
  nc_ = static_cast<std::int32_t>(fit(std::ceil(w / side)));
  nr_ = static_cast<std::int32_t>(fit(std::ceil(h / side)));
  cw_ = w > 0 ? w / nc_ : 1;
  ch_ = h > 0 ? h / nr_ : 1;
  // Rounding can put a box edge one cell off the cell boxes' own edges; readers
  // widen what they look for far beyond that.
  inv_cw_ = 1 / cw_;
  inv_ch_ = 1 / ch_;
  ReserveFreshOnThreads(start_, static_cast<size_t>(nc_) * nr_ + 1, threads);
  start_.assign(static_cast<size_t>(nc_) * nr_ + 1, 0);
}

std::uint64_t TriangleGrid::Cells(double xmin, double ymin, double xmax, double ymax) const {
  std::int32_t c0, r0, c1, r1;
  Range(xmin, ymin, xmax, ymax, c0, r0, c1, r1);
  // 16 bits each: the grid has at most 4096 columns and rows.
  return static_cast<std::uint64_t>(c0) | static_cast<std::uint64_t>(c1) << 16 |
         static_cast<std::uint64_t>(r0) << 32 | static_cast<std::uint64_t>(r1) << 48;
}

void TriangleGrid::Build(const std::vector<std::uint64_t>& cells, unsigned threads) {
  auto each = [&](std::uint64_t packed, auto&& f) {
    const auto c0 = static_cast<std::int32_t>(packed & 0xFFFF);
    const auto c1 = static_cast<std::int32_t>((packed >> 16) & 0xFFFF);
    const auto r0 = static_cast<std::int32_t>((packed >> 32) & 0xFFFF);
    const auto r1 = static_cast<std::int32_t>(packed >> 48);
    for (std::int32_t r = r0; r <= r1; ++r) {
      for (std::int32_t c = c0; c <= c1; ++c) f(static_cast<size_t>(r) * nc_ + c);
    }
  };
  const auto ids = static_cast<std::int32_t>(cells.size()) - 1;
  const size_t nk = start_.size() - 1;
  const std::int32_t chunks = ChunksFor(ids, threads);
  const std::int32_t cell_chunks = ChunksFor(static_cast<std::int64_t>(nk), threads);
  // Cell k's count in start_[k], summed in place to where the cell ends; each id then
  // steps its cells' ends back, so start_[k] ends where cell k begins. No cursor
  // table by cell: at ten million triangles that was 80 MB more.
  std::fill(start_.begin(), start_.end(), 0);
  if (chunks == 1) {
    for (std::int32_t id = 1; id <= ids; ++id) each(cells[static_cast<size_t>(id)], [&](size_t k) { ++start_[k]; });
  } else {
    RunChunks(chunks, threads, [&](std::int32_t c) {
      const auto [lo, hi] = ChunkRange(ids, chunks, c);
      for (std::int32_t id = lo; id <= hi; ++id) {
        each(cells[static_cast<size_t>(id)],
             [&](size_t k) { std::atomic_ref<std::int64_t>(start_[k]).fetch_add(1, std::memory_order_relaxed); });
      }
    });
  }
  // Running sums by runs of cells, then each run shifted by the runs before it.
  std::vector<std::int64_t> run_total(static_cast<size_t>(cell_chunks), 0);
  auto cell_run = [&](std::int32_t c) {
    return std::pair{nk * static_cast<size_t>(c) / static_cast<size_t>(cell_chunks),
                     nk * static_cast<size_t>(c + 1) / static_cast<size_t>(cell_chunks)};
  };
  RunChunks(cell_chunks, threads, [&](std::int32_t c) {
    const auto [lo, hi] = cell_run(c);
    for (size_t k = lo + 1; k < hi; ++k) start_[k] += start_[k - 1];
    run_total[static_cast<size_t>(c)] = hi > lo ? start_[hi - 1] : 0;
  });
  std::int64_t before = 0;
  for (std::int64_t& t : run_total) before += std::exchange(t, before);
  RunChunks(cell_chunks, threads, [&](std::int32_t c) {
    const auto [lo, hi] = cell_run(c);
    const std::int64_t add = run_total[static_cast<size_t>(c)];
    for (size_t k = lo; k < hi; ++k) start_[k] += add;
  });
  start_[nk] = before;
  ReserveFreshOnThreads(ids_, static_cast<size_t>(before), threads);
  ids_.resize(static_cast<size_t>(before));
  if (chunks == 1) {
    // Backwards, so that each cell lists its ids ascending.
    for (std::int32_t id = ids; id >= 1; --id) {
      each(cells[static_cast<size_t>(id)], [&](size_t k) { ids_[static_cast<size_t>(--start_[k])] = id; });
    }
    return;
  }
  RunChunks(chunks, threads, [&](std::int32_t c) {
    const auto [lo, hi] = ChunkRange(ids, chunks, c);
    for (std::int32_t id = lo; id <= hi; ++id) {
      each(cells[static_cast<size_t>(id)], [&](size_t k) {
        const std::int64_t at = std::atomic_ref<std::int64_t>(start_[k]).fetch_sub(1, std::memory_order_relaxed) - 1;
        ids_[static_cast<size_t>(at)] = id;
      });
    }
  });
  // The threads filed a cell's ids in any order: ascending, as one thread files them.
  RunChunks(cell_chunks, threads, [&](std::int32_t c) {
    const auto [lo, hi] = cell_run(c);
    for (size_t k = lo; k < hi; ++k) {
      std::sort(ids_.begin() + start_[k], ids_.begin() + start_[k + 1]);
    }
  });
}

std::int32_t TriangleGrid::Column(double x) const {
  const double f = (x - x0_) * inv_cw_;
  if (!(f > 0)) return 0;
  return f >= nc_ - 1 ? nc_ - 1 : static_cast<std::int32_t>(f);
}

std::int32_t TriangleGrid::Row(double y) const {
  const double f = (y - y0_) * inv_ch_;
  if (!(f > 0)) return 0;
  return f >= nr_ - 1 ? nr_ - 1 : static_cast<std::int32_t>(f);
}

void TriangleGrid::Range(double xmin, double ymin, double xmax, double ymax, std::int32_t& c0,
                         std::int32_t& r0, std::int32_t& c1, std::int32_t& r1) const {
  c0 = Column(xmin);
  c1 = Column(xmax);
  r0 = Row(ymin);
  r1 = Row(ymax);
}

void TriangleGrid::CellBox(std::int32_t c, std::int32_t r, double& xmin, double& ymin, double& xmax,
                           double& ymax) const {
  // Border cells reach out to infinity: the grid files everything it is given.
  xmin = c == 0 ? -HUGE_VAL : x0_ + c * cw_;
  xmax = c == nc_ - 1 ? HUGE_VAL : x0_ + (c + 1) * cw_;
  ymin = r == 0 ? -HUGE_VAL : y0_ + r * ch_;
  ymax = r == nr_ - 1 ? HUGE_VAL : y0_ + (r + 1) * ch_;
}

void TriangleGrid::Add(const Entry& e) {
  if (added_head_.empty()) {
    ReserveFresh(added_head_, static_cast<size_t>(nc_) * nr_);
    added_head_.assign(static_cast<size_t>(nc_) * nr_, -1);
  }
  std::int32_t c0, r0, c1, r1;
  Range(e.xmin, e.ymin, e.xmax, e.ymax, c0, r0, c1, r1);
  for (std::int32_t r = r0; r <= r1; ++r) {
    for (std::int32_t c = c0; c <= c1; ++c) {
      std::int32_t& head = added_head_[static_cast<size_t>(r) * nc_ + c];
      if ((links_ & ((1 << kBlockBits) - 1)) == 0) {
        added_.emplace_back();
        ReserveFresh(added_.back(), size_t{1} << kBlockBits);
      }
      added_.back().push_back({e.id, head});
      head = links_++;
    }
  }
}

std::span<const std::int32_t> TriangleGrid::Built(std::int32_t c, std::int32_t r) const {
  const size_t k = static_cast<size_t>(r) * nc_ + c;
  return {ids_.data() + start_[k], static_cast<size_t>(start_[k + 1] - start_[k])};
}

TriangleGrid::AddedRange TriangleGrid::Added(std::int32_t c, std::int32_t r) const {
  if (added_head_.empty()) return {added_.data(), -1};
  return {added_.data(), added_head_[static_cast<size_t>(r) * nc_ + c]};
}

}  // namespace mdv::terrain
