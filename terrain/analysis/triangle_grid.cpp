#include <algorithm>
#include <cmath>

#include "terrain/analysis/triangle_grid_p.h"
#include "terrain/model/fresh_pages_p.h"

namespace mdv::terrain {

TriangleGrid::TriangleGrid(double x0, double y0, double x1, double y1, std::int64_t count)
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
  ReserveFresh(start_, static_cast<size_t>(nc_) * nr_ + 1);
  start_.assign(static_cast<size_t>(nc_) * nr_ + 1, 0);
}

std::uint64_t TriangleGrid::Cells(double xmin, double ymin, double xmax, double ymax) const {
  std::int32_t c0, r0, c1, r1;
  Range(xmin, ymin, xmax, ymax, c0, r0, c1, r1);
  // 16 bits each: the grid has at most 4096 columns and rows.
  return static_cast<std::uint64_t>(c0) | static_cast<std::uint64_t>(c1) << 16 |
         static_cast<std::uint64_t>(r0) << 32 | static_cast<std::uint64_t>(r1) << 48;
}

void TriangleGrid::Build(const std::vector<std::uint64_t>& cells) {
  auto each = [&](std::uint64_t packed, auto&& f) {
    const auto c0 = static_cast<std::int32_t>(packed & 0xFFFF);
    const auto c1 = static_cast<std::int32_t>((packed >> 16) & 0xFFFF);
    const auto r0 = static_cast<std::int32_t>((packed >> 32) & 0xFFFF);
    const auto r1 = static_cast<std::int32_t>(packed >> 48);
    for (std::int32_t r = r0; r <= r1; ++r) {
      for (std::int32_t c = c0; c <= c1; ++c) f(static_cast<size_t>(r) * nc_ + c);
    }
  };
  std::fill(start_.begin(), start_.end(), 0);
  for (size_t id = 1; id < cells.size(); ++id) each(cells[id], [&](size_t k) { ++start_[k + 1]; });
  for (size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
  ReserveFresh(ids_, static_cast<size_t>(start_.back()));
  ids_.resize(static_cast<size_t>(start_.back()));
  std::vector<std::int64_t> fill;
  ReserveFresh(fill, start_.size() - 1);
  fill.assign(start_.begin(), start_.end() - 1);
  for (size_t id = 1; id < cells.size(); ++id) {
    each(cells[id], [&](size_t k) { ids_[static_cast<size_t>(fill[k]++)] = static_cast<std::int32_t>(id); });
  }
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
  if (added_head_.empty()) added_head_.assign(static_cast<size_t>(nc_) * nr_, -1);
  std::int32_t c0, r0, c1, r1;
  Range(e.xmin, e.ymin, e.xmax, e.ymax, c0, r0, c1, r1);
  for (std::int32_t r = r0; r <= r1; ++r) {
    for (std::int32_t c = c0; c <= c1; ++c) {
      std::int32_t& head = added_head_[static_cast<size_t>(r) * nc_ + c];
      added_.push_back({e.id, head});
      head = static_cast<std::int32_t>(added_.size() - 1);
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
