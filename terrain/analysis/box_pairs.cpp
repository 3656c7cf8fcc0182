// Candidate pairs of plan boxes through a uniform grid (see box_pairs_p.h).

#include "terrain/analysis/box_pairs_p.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace mdv::terrain {

namespace {

constexpr std::int64_t kMaxCellsPerBox = 1024;

std::size_t At(std::int64_t i) { return static_cast<std::size_t>(i); }

}  // namespace

bool PlanBox::Finite() const {
  return std::isfinite(xmin) && std::isfinite(ymin) && std::isfinite(xmax) && std::isfinite(ymax) &&
         xmin <= xmax && ymin <= ymax;
}

// A monotone map to 0..n - 1, so the cells of a box bracket those of every box it meets.
std::int32_t BoxPairs::Column(double x) const {
  const double q = std::floor((x - x0_) * inv_w_);
  if (!(q > 0)) return 0;
  if (q >= nc_ - 1) return nc_ - 1;
  return static_cast<std::int32_t>(q);
}

std::int32_t BoxPairs::Row(double y) const {
  const double q = std::floor((y - y0_) * inv_h_);
  if (!(q > 0)) return 0;
  if (q >= nr_ - 1) return nr_ - 1;
  return static_cast<std::int32_t>(q);
}

BoxPairs::BoxPairs(const std::vector<PlanBox>& boxes) {
  n_ = boxes.empty() ? 0 : static_cast<std::int32_t>(boxes.size()) - 1;
  seen_.assign(boxes.size(), 0);
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  std::int64_t finite = 0;
  for (std::int32_t i = 1; i <= n_; ++i) {
    const PlanBox& b = boxes[At(i)];
    if (!b.Finite()) continue;
    ++finite;
    x0 = std::min(x0, b.xmin), y0 = std::min(y0, b.ymin);
    x1 = std::max(x1, b.xmax), y1 = std::max(y1, b.ymax);
  }
  if (finite == 0) {
    for (std::int32_t i = 1; i <= n_; ++i) wide_.push_back(i);
    return;
  }
  const double w = x1 - x0, h = y1 - y0;
  // About one cell per box, shaped like the extent.
  const double cells = static_cast<double>(finite);
  double nc = 1, nr = 1;
  if (w > 0 && h > 0) {
    nc = std::sqrt(cells * w / h), nr = std::sqrt(cells * h / w);
  } else if (w > 0) {
    nc = cells;
  } else if (h > 0) {
    nr = cells;
  }
  nc_ = static_cast<std::int32_t>(std::clamp(nc, 1.0, 4096.0));
  nr_ = static_cast<std::int32_t>(std::clamp(nr, 1.0, 4096.0));
  x0_ = x0, y0_ = y0;
  inv_w_ = w > 0 ? nc_ / w : 0;
  inv_h_ = h > 0 ? nr_ / h : 0;
  if (!std::isfinite(inv_w_)) inv_w_ = 0;
  if (!std::isfinite(inv_h_)) inv_h_ = 0;

  const std::size_t ncell = At(std::int64_t{nc_} * nr_);
  start_.assign(ncell + 1, 0);
  std::vector<std::int32_t> c0(boxes.size()), c1(boxes.size()), r0(boxes.size()), r1(boxes.size());
  for (std::int32_t i = 1; i <= n_; ++i) {
    const PlanBox& b = boxes[At(i)];
    if (!b.Finite()) {
      wide_.push_back(i);
      continue;
    }
    c0[At(i)] = Column(b.xmin), c1[At(i)] = Column(b.xmax);
    r0[At(i)] = Row(b.ymin), r1[At(i)] = Row(b.ymax);
    const std::int64_t k = std::int64_t{c1[At(i)] - c0[At(i)] + 1} * (r1[At(i)] - r0[At(i)] + 1);
    if (k > kMaxCellsPerBox) {
      wide_.push_back(i);
      c0[At(i)] = -1;
      continue;
    }
    for (std::int32_t r = r0[At(i)]; r <= r1[At(i)]; ++r) {
      for (std::int32_t c = c0[At(i)]; c <= c1[At(i)]; ++c) ++start_[At(std::int64_t{r} * nc_ + c + 1)];
    }
  }
  for (std::size_t c = 1; c <= ncell; ++c) start_[c] += start_[c - 1];
  members_.resize(At(start_[ncell]));
  std::vector<std::int64_t> fill(start_.begin(), start_.end() - 1);
  for (std::int32_t i = 1; i <= n_; ++i) {
    if (!boxes[At(i)].Finite() || c0[At(i)] < 0) continue;
    for (std::int32_t r = r0[At(i)]; r <= r1[At(i)]; ++r) {
      for (std::int32_t c = c0[At(i)]; c <= c1[At(i)]; ++c) {
        members_[At(fill[At(std::int64_t{r} * nc_ + c)]++)] = i;
      }
    }
  }
}

void BoxPairs::Candidates(const PlanBox& box, std::vector<std::int32_t>& out) const {
  out.clear();
  if (!box.Finite()) {
    for (std::int32_t i = 1; i <= n_; ++i) out.push_back(i);
    return;
  }
  if (nc_ > 0) {
    if (++stamp_ == 0) {
      std::fill(seen_.begin(), seen_.end(), 0);
      stamp_ = 1;
    }
    const std::int32_t c0 = Column(box.xmin), c1 = Column(box.xmax);
    const std::int32_t r0 = Row(box.ymin), r1 = Row(box.ymax);
    for (std::int32_t r = r0; r <= r1; ++r) {
      for (std::int32_t c = c0; c <= c1; ++c) {
        const std::size_t cell = At(std::int64_t{r} * nc_ + c);
        for (std::int64_t k = start_[cell]; k < start_[cell + 1]; ++k) {
          const std::int32_t i = members_[At(k)];
          if (seen_[At(i)] == stamp_) continue;
          seen_[At(i)] = stamp_;
          out.push_back(i);
        }
      }
    }
  }
  out.insert(out.end(), wide_.begin(), wide_.end());
  std::sort(out.begin(), out.end());
}

std::int64_t BoxPairs::CandidateBound(const PlanBox& box) const {
  if (!box.Finite()) return n_;
  std::int64_t count = static_cast<std::int64_t>(wide_.size());
  if (nc_ == 0) return count;
  const std::int32_t c0 = Column(box.xmin), c1 = Column(box.xmax);
  const std::int32_t r0 = Row(box.ymin), r1 = Row(box.ymax);
  // A box filed in several of these cells counts once for each.
  for (std::int32_t r = r0; r <= r1; ++r) {
    const std::size_t row = At(std::int64_t{r} * nc_);
    count += start_[row + At(c1) + 1] - start_[row + At(c0)];
  }
  return std::min<std::int64_t>(count, n_);
}

}  // namespace mdv::terrain
