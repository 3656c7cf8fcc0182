#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <utility>

#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/polygon_locator_p.h"
#include "terrain/model/geometry.h"

namespace mdv::terrain {
namespace {

// A point farther than this from an edge cannot see it under an angle within 0.001 of
// pi: the lens where it could lies within length * tan(0.0005) / 2 of the edge. The
// vertex test reaches 0.001 per axis, so 0.0015 in distance. Both get a margin.
double Reach(double length, double scale) { return 0.0016 + 0.0003 * length + 1e-12 * scale; }

// Builds CSR lists: `count` buckets, each item filed in buckets [lo(i), hi(i)].
template <class Lo, class Hi>
void FileItems(std::int32_t items, std::int32_t count, Lo lo, Hi hi,
               std::vector<std::int32_t>& start, std::vector<std::int32_t>& list) {
  start.assign(static_cast<size_t>(count) + 1, 0);
  for (std::int32_t i = 0; i < items; ++i) {
    for (std::int32_t b = lo(i); b <= hi(i); ++b) ++start[static_cast<size_t>(b) + 1];
  }
  for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  list.resize(static_cast<size_t>(start.back()));
  std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
  for (std::int32_t i = 0; i < items; ++i) {
    for (std::int32_t b = lo(i); b <= hi(i); ++b)
      list[static_cast<size_t>(fill[static_cast<size_t>(b)]++)] = i;
  }
}

// Bin of q (cells from the origin) among 0..n - 1: outside, infinite or NaN values
// land in the end bins, never in an integer conversion out of range.
std::int32_t Bin(double q, std::int32_t n) {
  if (!(q > 0)) return 0;
  if (q >= n - 1) return n - 1;
  return static_cast<std::int32_t>(q);
}

}  // namespace

PolygonLocator::PolygonLocator(const std::vector<PlanPoint>& poly, std::int32_t n)
    : poly_(poly), n_(n) {
  if (n_ < 3) return;
  const PlanPoint& first = poly_[1];
  const PlanPoint& last = poly_[static_cast<size_t>(n_)];
  closed_ = first.X == last.X && first.Y == last.Y;

  double scale = 0;
  for (std::int32_t i = 1; i <= n_; ++i) {
    const PlanPoint& p = poly_[static_cast<size_t>(i)];
    // A vertex that is no place: no cells, every point asks PointInPolygon.
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) {
      full_only_ = true;
      return;
    }
    scale = std::max({scale, std::fabs(p.X), std::fabs(p.Y)});
  }
  // Edges 1..n-1 as summed, then the closing edge for the winding count.
  for (std::int32_t i = 1; i <= n_; ++i) {
    const PlanPoint& a = poly_[static_cast<size_t>(i)];
    const PlanPoint& b = poly_[static_cast<size_t>(i == n_ ? 1 : i + 1)];
    if (i == n_ && closed_) break;
    const double r = Reach(std::hypot(b.X - a.X, b.Y - a.Y), scale);
    edges_.push_back({a.X, a.Y, b.X, b.Y, std::min(a.X, b.X) - r, std::min(a.Y, b.Y) - r,
                      std::max(a.X, b.X) + r, std::max(a.Y, b.Y) + r, r});
  }
  xmin = ymin = HUGE_VAL;
  xmax = ymax = -HUGE_VAL;
  for (const Edge& e : edges_) {
    xmin = std::min(xmin, e.bx0), ymin = std::min(ymin, e.by0);
    xmax = std::max(xmax, e.bx1), ymax = std::max(ymax, e.by1);
  }
  const auto ne = static_cast<std::int32_t>(edges_.size());
  g_ = static_cast<std::int32_t>(std::clamp(2 * std::sqrt(static_cast<double>(ne)), 4.0, 512.0));
  cw_ = (xmax - xmin) / g_;
  ch_ = (ymax - ymin) / g_;
  if (!(cw_ > 0)) cw_ = 1;
  if (!(ch_ > 0)) ch_ = 1;
  auto col = [&](double x) { return Bin((x - xmin) / cw_, g_); };
  auto row = [&](double y) { return Bin((y - ymin) / ch_, g_); };

  slabs_ = std::min<std::int32_t>(4096, 4 * g_);
  sh_ = (ymax - ymin) / slabs_;
  if (!(sh_ > 0)) sh_ = 1;
  auto slab = [&](double y) { return Bin((y - ymin) / sh_, slabs_); };
  // A level edge never crosses the ray: it goes to the level table instead, where only
  // a point at its own Y looks (a stepped outline puts hundreds in one slab).
  auto level = [&](std::int32_t i) {
    return edges_[static_cast<size_t>(i)].y0 == edges_[static_cast<size_t>(i)].y1;
  };
  FileItems(
      ne, slabs_,
      [&](std::int32_t i) {
        return level(i) ? 1 : slab(std::min(edges_[static_cast<size_t>(i)].y0, edges_[static_cast<size_t>(i)].y1));
      },
      [&](std::int32_t i) {
        return level(i) ? 0 : slab(std::max(edges_[static_cast<size_t>(i)].y0, edges_[static_cast<size_t>(i)].y1));
      },
      slab_start_, slab_edges_);
  for (std::int32_t i = 0; i < ne; ++i) {
    const Edge& e = edges_[static_cast<size_t>(i)];
    if (level(i)) level_.push_back({e.y0, std::min(e.x0, e.x1), std::max(e.x0, e.x1)});
  }
  std::sort(level_.begin(), level_.end(), [](const Level& p, const Level& q) { return p.y < q.y; });

  // Cells: an edge goes to every cell of its widened box's cell range.
  std::vector<std::int32_t> cell_items;  // (cell, edge) flattened by cell index
  const std::int32_t cells = g_ * g_;
  std::vector<std::int32_t> count(static_cast<size_t>(cells) + 1, 0);
  for (const Edge& e : edges_) {
    for (std::int32_t r = row(e.by0); r <= row(e.by1); ++r) {
      for (std::int32_t c = col(e.bx0); c <= col(e.bx1); ++c)
        ++count[static_cast<size_t>(r * g_ + c) + 1];
    }
  }
  for (size_t k = 1; k < count.size(); ++k) count[k] += count[k - 1];
  cell_start_ = count;
  cell_edges_.resize(static_cast<size_t>(count.back()));
  for (std::int32_t i = 0; i < ne; ++i) {
    const Edge& e = edges_[static_cast<size_t>(i)];
    for (std::int32_t r = row(e.by0); r <= row(e.by1); ++r) {
      for (std::int32_t c = col(e.bx0); c <= col(e.bx1); ++c) {
        cell_edges_[static_cast<size_t>(count[static_cast<size_t>(r * g_ + c)]++)] = i;
      }
    }
  }
  cell_winding_.assign(static_cast<size_t>(cells), 0);
  for (std::int32_t r = 0; r < g_; ++r) {
    for (std::int32_t c = 0; c < g_; ++c) {
      const std::int32_t k = r * g_ + c;
      if (cell_start_[static_cast<size_t>(k)] != cell_start_[static_cast<size_t>(k) + 1]) continue;
      const double x = xmin + (c + 0.5) * cw_, y = ymin + (r + 0.5) * ch_;
      cell_winding_[static_cast<size_t>(k)] = Winding(x, y);
      // The points filed in a cell are those the monotone binning puts there: a box
      // that no edge's widened box meets. Its centre must be one of them for its
      // winding number to be theirs.
      if (col(x) != c || row(y) != r) cells_exact_ = false;
    }
  }
}

std::int16_t PolygonLocator::Full(double x, double y) const {
  std::int16_t code = kUndecided;
  PointInPolygon(std::span<const PlanPoint>(poly_), n_, x, y, code);
  return code;
}

std::int32_t PolygonLocator::Winding(double x, double y) const {
  // Ray to +X; the point is off every edge, so an edge whose Y range holds y lies
  // strictly to one side of it.
  const std::int32_t s = Bin((y - ymin) / sh_, slabs_);
  std::int32_t w = 0;
  for (std::int32_t k = slab_start_[static_cast<size_t>(s)];
       k < slab_start_[static_cast<size_t>(s) + 1]; ++k) {
    const Edge& e = edges_[static_cast<size_t>(slab_edges_[static_cast<size_t>(k)])];
    if (e.y0 <= y) {
      if (e.y1 > y && Orient2d(e.x0, e.y0, e.x1, e.y1, x, y) > 0) ++w;
    } else if (e.y1 <= y && Orient2d(e.x0, e.y0, e.x1, e.y1, x, y) < 0) {
      --w;
    }
  }
  return w;
}

bool PolygonLocator::Near(const Edge& e, double x, double y) const {
  if (!(x >= e.bx0 && x <= e.bx1 && y >= e.by0 && y <= e.by1)) return false;
  const double vx = e.x1 - e.x0, vy = e.y1 - e.y0;
  const double len2 = vx * vx + vy * vy;
  double t = len2 > 0 ? ((x - e.x0) * vx + (y - e.y0) * vy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double dx = x - (e.x0 + t * vx), dy = y - (e.y0 + t * vy);
  // A generous margin: a few roundings of the coordinates involved.
  const double r = e.reach * (1 + 1e-6);
  return dx * dx + dy * dy <= r * r;
}

std::int16_t PolygonLocator::Decide(double x, double y, std::int32_t winding) const {
  if (closed_) return winding == 0 ? 1 : 4;
  // The summed edges miss the closing one: the sum is 2 pi w minus its angle.
  const PlanPoint& a = poly_[static_cast<size_t>(n_)];
  const PlanPoint& b = poly_[1];
  const double t = ArcTan2(a.Y - y, a.X - x);
  const double c = std::cos(t), s = std::sin(t);
  const double u = (b.X - x) * c + (b.Y - y) * s;
  const double v = (b.Y - y) * c - (b.X - x) * s;
  const double sum = std::fabs(2 * std::numbers::pi * winding - ArcTan2(v, u));
  if (std::fabs(sum - kGeomTolerance) < 1e-6 || std::fabs(sum - kPi) < 1e-6) return Full(x, y);
  if (sum < kGeomTolerance) return 1;
  if (sum > kPi) return 4;
  return kUndecided;
}

std::int16_t PolygonLocator::Locate(double x, double y) const {
  if (n_ < 3) return 0;
  if (full_only_) return Full(x, y);
  if (!(x >= xmin && x <= xmax && y >= ymin && y <= ymax)) {
    if (!std::isfinite(x) || !std::isfinite(y)) return Full(x, y);
    return Decide(x, y, 0);
  }
  const std::int32_t c = Bin((x - xmin) / cw_, g_);
  const std::int32_t r = Bin((y - ymin) / ch_, g_);
  const std::int32_t k = r * g_ + c;
  const std::int32_t b = cell_start_[static_cast<size_t>(k)],
                     e = cell_start_[static_cast<size_t>(k) + 1];
  if (b == e) return Decide(x, y, cell_winding_[static_cast<size_t>(k)]);
  bool near = false;
  for (std::int32_t j = b; j < e && !near; ++j) {
    near = Near(edges_[static_cast<size_t>(cell_edges_[static_cast<size_t>(j)])], x, y);
  }
  if (!near) return Decide(x, y, Winding(x, y));
  if (!closed_) return Full(x, y);
  return NearEdges(x, y, b, e);
}

std::int16_t PolygonLocator::NearEdges(double x, double y, std::int32_t b, std::int32_t e) const {
  // PointInPolygon's steps that can stop the sum, for the near edges only: a vertex
  // within 0.001 (every vertex that near ends a near edge) first, then an edge the
  // point lies on or sees under nearly half a turn (only a near edge can be seen so).
  for (std::int32_t j = b; j < e; ++j) {
    const Edge& edge = edges_[static_cast<size_t>(cell_edges_[static_cast<size_t>(j)])];
    if (!Near(edge, x, y)) continue;
    for (const auto& [vx, vy] : {std::pair{edge.x0, edge.y0}, {edge.x1, edge.y1}}) {
      if (std::abs(x - vx) < kGeomTolerance && std::abs(y - vy) < kGeomTolerance) return 2;
    }
  }
  for (std::int32_t j = b; j < e; ++j) {
    const Edge& edge = edges_[static_cast<size_t>(cell_edges_[static_cast<size_t>(j)])];
    if (!Near(edge, x, y)) continue;
    if (x >= std::min(edge.x0, edge.x1) && x <= std::max(edge.x0, edge.x1) &&
        y >= std::min(edge.y0, edge.y1) && y <= std::max(edge.y0, edge.y1) &&
        Orient2d(edge.x0, edge.y0, edge.x1, edge.y1, x, y) == 0) {
      return 3;
    }
    const double a = ArcTan2(edge.y0 - y, edge.x0 - x);
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double ex = edge.x1 - x;
    const double ey = edge.y1 - y;
    const double u = ex * c + ey * s;
    const double v = ey * c - ex * s;
    if (std::abs(std::abs(ArcTan2(v, u)) - kPi) < kGeomTolerance) return 3;
  }
  // Otherwise the sum is 2 pi times the winding number but for roundings far below
  // 0.001, and the point lies on no edge.
  return Decide(x, y, Winding(x, y));
}

std::int16_t PolygonLocator::LocateExact(double x, double y) const {
  if (n_ < 3) return 0;
  if (full_only_ || !std::isfinite(x) || !std::isfinite(y)) return Full(x, y);
  if (!(x >= xmin && x <= xmax && y >= ymin && y <= ymax)) return 1;
  // A cell no edge comes near holds one winding number and no point of an edge.
  if (cells_exact_) {
    const std::int32_t k = Bin((y - ymin) / ch_, g_) * g_ + Bin((x - xmin) / cw_, g_);
    if (cell_start_[static_cast<size_t>(k)] == cell_start_[static_cast<size_t>(k) + 1]) {
      return cell_winding_[static_cast<size_t>(k)] == 0 ? 1 : 4;
    }
  }
  // On a level edge; then the crossing count of Winding, with every other edge of the
  // slab first asked whether the point lies on it.
  const auto at = std::lower_bound(level_.begin(), level_.end(), y, [](const Level& l, double v) { return l.y < v; });
  for (auto it = at; it != level_.end() && it->y == y; ++it) {
    if (x >= it->x0 && x <= it->x1) return 3;
  }
  const std::int32_t s = Bin((y - ymin) / sh_, slabs_);
  std::int32_t w = 0;
  for (std::int32_t k = slab_start_[static_cast<size_t>(s)];
       k < slab_start_[static_cast<size_t>(s) + 1]; ++k) {
    const Edge& e = edges_[static_cast<size_t>(slab_edges_[static_cast<size_t>(k)])];
    // The turn matters only to an edge whose box holds the point or that the ray can
    // cross: the many edges of a crowded slab that end below or above the point are
    // passed over with comparisons, not exact turns.
    const bool boxed = x >= std::min(e.x0, e.x1) && x <= std::max(e.x0, e.x1) &&
                       y >= std::min(e.y0, e.y1) && y <= std::max(e.y0, e.y1);
    if (!boxed && (e.y0 <= y) == (e.y1 <= y)) continue;
    const int turn = Orient2d(e.x0, e.y0, e.x1, e.y1, x, y);
    if (turn == 0 && boxed) return 3;
    if (e.y0 <= y) {
      if (e.y1 > y && turn > 0) ++w;
    } else if (e.y1 <= y && turn < 0) {
      --w;
    }
  }
  return w == 0 ? 1 : 4;
}

}  // namespace mdv::terrain
