// Candidate pairs of plan boxes through a uniform grid (see box_pairs_p.h).

#include "terrain/analysis/box_pairs_p.h"
#include "terrain/model/table_index_p.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace mdv::terrain {

namespace {

constexpr std::int64_t kMaxCellsPerBox = 1024;

const PlanTriangle* TriangleOf(const PlanBox&) { return nullptr; }
const PlanTriangle* TriangleOf(const PlanTriangle& t) { return &t; }
PlanBox BoxOf(const PlanBox& b) { return b; }
PlanBox BoxOf(const PlanTriangle& t) { return t.Box(); }

}  // namespace

bool PlanBox::Finite() const {
  return std::isfinite(xmin) && std::isfinite(ymin) && std::isfinite(xmax) && std::isfinite(ymax) &&
         xmin <= xmax && ymin <= ymax;
}

// A monotone map to 0..n - 1, so the cells of a box bracket those of every box it meets.
std::int32_t BoxPairs::Column(double x) const { return GridSlot((x - x0_) * inv_w_, nc_); }

std::int32_t BoxPairs::Row(double y) const { return GridSlot((y - y0_) * inv_h_, nr_); }

template <class Shape>
void BoxPairs::Grid(const std::vector<Shape>& shapes) {
  n_ = shapes.empty() ? 0 : static_cast<std::int32_t>(shapes.size()) - 1;
  seen_.assign(shapes.size(), 0);
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  std::int64_t finite = 0;
  for (std::int32_t i = 1; i <= n_; ++i) {
    const PlanBox b = BoxOf(shapes[At(i)]);
    if (!b.Finite()) continue;
    ++finite;
    x0 = std::min(x0, b.xmin), y0 = std::min(y0, b.ymin);
    x1 = std::max(x1, b.xmax), y1 = std::max(y1, b.ymax);
  }
  if (finite == 0) return;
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
  // A thousandth of a cell, and more where the coordinates' own rounding is more.
  margin_u_ = 1e-3 + 1e-14 * (std::abs(x0) + std::abs(x1)) * inv_w_;
  margin_v_ = 1e-3 + 1e-14 * (std::abs(y0) + std::abs(y1)) * inv_h_;
}


PlanBox PlanTriangle::Box() const {
  return {std::min({x[0], x[1], x[2]}), std::min({y[0], y[1], y[2]}), std::max({x[0], x[1], x[2]}),
          std::max({y[0], y[1], y[2]})};
}

template <class RowOf>
void BoxPairs::Rows(const PlanBox& box, const PlanTriangle* t, RowOf&& row) const {
  const std::int32_t c0 = Column(box.xmin), c1 = Column(box.xmax);
  const std::int32_t r0 = Row(box.ymin), r1 = Row(box.ymax);
  // A triangle within a few cells takes its box's: a superset, found at once.
  if (t == nullptr || c1 - c0 < 3 || r1 - r0 < 3) {
    for (std::int32_t r = r0; r <= r1; ++r) row(r, c0, c1);
    return;
  }
  double u[3], v[3];
  for (int k = 0; k < 3; ++k) u[k] = (t->x[k] - x0_) * inv_w_, v[k] = (t->y[k] - y0_) * inv_h_;
  for (std::int32_t r = r0; r <= r1; ++r) {
    // The first and last rows take everything beyond them, as Row() does.
    double umin, umax;
    if (!RowSpan(u, v, r, nr_, margin_v_, umin, umax)) continue;
    row(r, std::max(c0, GridSlot(umin - margin_u_, nc_)), std::min(c1, GridSlot(umax + margin_u_, nc_)));
  }
}

template <class Shape>
void BoxPairs::File(const std::vector<Shape>& shapes) {
  if (nc_ == 0) {
    for (std::int32_t i = 1; i <= n_; ++i) wide_.push_back(i);
    return;
  }
  const std::size_t ncell = At(std::int64_t{nc_} * nr_);
  start_.assign(ncell + 1, 0);
  // Triangles of one mesh share no ground, so their cells add up to about the grid's
  // plus their sides': past that budget (overlapping shapes) the largest go to the
  // short list, as boxes over too many cells do.
  const std::int64_t budget = 16 * (static_cast<std::int64_t>(ncell) + n_);
  std::int64_t total = 0;
  std::vector<char> filed(shapes.size(), 0);
  for (std::int32_t i = 1; i <= n_; ++i) {
    const Shape& s = shapes[At(i)];
    const PlanBox box = BoxOf(s);
    if (!box.Finite()) {
      wide_.push_back(i);
      continue;
    }
    std::int64_t k = 0;
    Rows(box, TriangleOf(s), [&](std::int32_t, std::int32_t c0, std::int32_t c1) { k += c1 - c0 + 1; });
    const bool triangle = TriangleOf(s) != nullptr;
    if (k > kMaxCellsPerBox && (!triangle || total + k > budget)) {
      wide_.push_back(i);
      continue;
    }
    total += k;
    filed[At(i)] = 1;
    Rows(box, TriangleOf(s), [&](std::int32_t r, std::int32_t c0, std::int32_t c1) {
      for (std::int32_t c = c0; c <= c1; ++c) ++start_[At(std::int64_t{r} * nc_ + c + 1)];
    });
  }
  for (std::size_t c = 1; c <= ncell; ++c) start_[c] += start_[c - 1];
  members_.resize(At(start_[ncell]));
  std::vector<std::int64_t> fill(start_.begin(), start_.end() - 1);
  for (std::int32_t i = 1; i <= n_; ++i) {
    if (filed[At(i)] == 0) continue;
    const Shape& s = shapes[At(i)];
    Rows(BoxOf(s), TriangleOf(s), [&](std::int32_t r, std::int32_t c0, std::int32_t c1) {
      for (std::int32_t c = c0; c <= c1; ++c) members_[At(fill[At(std::int64_t{r} * nc_ + c)]++)] = i;
    });
  }
}

BoxPairs::BoxPairs(const std::vector<PlanBox>& boxes) {
  Grid(boxes);
  File(boxes);
}

BoxPairs::BoxPairs(const std::vector<PlanTriangle>& triangles) {
  Grid(triangles);
  File(triangles);
}

void BoxPairs::Gather(const PlanBox& box, const PlanTriangle* t, std::vector<std::int32_t>& out, const PlanBox* boxes,
                      const PlanBox& keep) const {
  out.clear();
  const auto kept = [&](std::int32_t i) {
    if (boxes == nullptr) return true;
    const PlanBox& b = boxes[At(i)];
    return !(b.xmin > keep.xmax || b.xmax < keep.xmin || b.ymin > keep.ymax || b.ymax < keep.ymin);
  };
  if (!box.Finite()) {
    for (std::int32_t i = 1; i <= n_; ++i) {
      if (kept(i)) out.push_back(i);
    }
    return;
  }
  if (nc_ > 0) {
    if (++stamp_ == 0) {
      std::fill(seen_.begin(), seen_.end(), 0);
      stamp_ = 1;
    }
    if (boxes == nullptr) {
      Rows(box, t, [&](std::int32_t r, std::int32_t c0, std::int32_t c1) {
        for (std::int32_t c = c0; c <= c1; ++c) {
          const std::size_t cell = At(std::int64_t{r} * nc_ + c);
          for (std::int64_t k = start_[cell]; k < start_[cell + 1]; ++k) {
            const std::int32_t i = members_[At(k)];
            if (seen_[At(i)] == stamp_) continue;
            seen_[At(i)] = stamp_;
            out.push_back(i);
          }
        }
      });
    } else {
      // A row's cells are one run of members. Each is written and kept by a count,
      // not a branch: whether it was seen and whether its box meets are guesses a
      // branch would miss half the time.
      Rows(box, t, [&](std::int32_t r, std::int32_t c0, std::int32_t c1) {
        const std::size_t row = At(std::int64_t{r} * nc_);
        const std::int64_t k0 = start_[row + At(c0)], k1 = start_[row + At(c1) + 1];
        std::size_t n = out.size();
        out.resize(n + At(k1 - k0));
        std::int32_t* to = out.data();
        std::uint32_t* seen = seen_.data();
        const std::uint32_t stamp = stamp_;
        for (std::int64_t k = k0; k < k1; ++k) {
          const std::int32_t i = members_[At(k)];
          const bool fresh = seen[At(i)] != stamp;
          seen[At(i)] = stamp;
          const PlanBox& b = boxes[At(i)];
          const bool meets = !(b.xmin > keep.xmax) & !(b.xmax < keep.xmin) & !(b.ymin > keep.ymax) & !(b.ymax < keep.ymin);
          to[n] = i;
          n += static_cast<std::size_t>(fresh & meets);
        }
        out.resize(n);
      });
    }
  }
  for (const std::int32_t i : wide_) {
    if (kept(i)) out.push_back(i);
  }
  std::sort(out.begin(), out.end());
}

void BoxPairs::Candidates(const PlanBox& box, std::vector<std::int32_t>& out) const { Gather(box, nullptr, out); }

void BoxPairs::Candidates(const PlanTriangle& t, std::vector<std::int32_t>& out) const { Gather(t.Box(), &t, out); }

void BoxPairs::CandidatesMeeting(const PlanTriangle& t, const PlanBox& box, std::span<const PlanBox> boxes,
                                 std::vector<std::int32_t>& out) const {
  Gather(t.Box(), &t, out, boxes.data(), box);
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
