// The incremental Delaunay sweep without the sweep's scans.
//
// The specified sweep visits every triangle for every vertex: a triangle whose
// circumcircle holds the new vertex strictly (sqrt((xc-xp)^2 + (yc-yp)^2) < r, in
// exactly that floating-point form) is removed, the last triangle moving into its
// slot; the edges of the removed triangles go to a buffer in removal order, shared
// edges cancel, and every surviving edge (a, b) becomes the triangle (a, b, vertex),
// appended. This file returns the same triangles in the same slots:
//
//  - Which triangles go. The "complete" flags only skip work: a triangle is flagged
//    when xc + r < xp, and since rounding is monotone that implies xp - xc >= r for
//    the later, larger xp, so the circle test would fail anyway. The removed set is
//    therefore every live triangle whose circle test holds, whatever the flags. We
//    find it from the triangle containing the vertex (a walk with exact orientation
//    tests, started from the last vertex inserted in the same horizontal band),
//    growing through neighbours whose test holds. Rounding can make the test hold
//    for a triangle whose circle passes within a hair of the vertex, and such a
//    triangle need not touch the others; so the search also grows through
//    triangles whose circle passes within an error bound of the formula ("near"),
//    which keeps every triangle the test accepts connected to the search.
//  - Slot order. Removing in ascending slot order with move-last is simulated on the
//    sorted slots of the cavity only (RemoveCavity); the simulation also yields the
//    removal order, hence the edge-buffer order.
//  - Edge cancellation. In a valid triangulation an edge between two removed
//    triangles appears twice, reversed, and cancels; every other edge of a removed
//    triangle survives. So the surviving edges are the cavity's border edges in
//    removal order, corners in the triangle's own order.
//
// Every new fan is checked (each border vertex starts one border edge, every new
// triangle strictly clockwise): then the triangulation stays valid and all of the
// above holds for the next vertex. When a check fails (rounding in a degenerate
// configuration made the specified sweep build overlapping triangles) we do what it
// does from then on, with plain scans of the triangles not yet complete (InsertPlain).
//
// Plan geometry runs in a frame at the lower-left corner of the vertex bounds (see
// triangulation.cpp).

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>

#include "base/numbers.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/tin_builder_p.h"
#include "terrain/analysis/triangle_grid_p.h"

namespace mdv::terrain {
namespace {

inline std::int32_t Next(std::int32_t k) { return k == 2 ? 0 : k + 1; }

}  // namespace

TinBuilder::TinBuilder(std::vector<double> x, std::vector<double> y, std::int32_t n,
                       TriangulationStats* stats)
    : n_(n), x_(std::move(x)), y_(std::move(y)), stats_(stats) {
  const auto nv = static_cast<size_t>(n) + 4;
  inc_.assign(nv, -1);
  start_.assign(nv, -1);
  start_mark_.assign(nv, 0);
  const size_t expected = 2 * static_cast<size_t>(n) + 16;
  tri_.reserve(expected);
  circle_.reserve(expected);
  mark_.reserve(expected);
  in_cavity_.reserve(expected);
  id_slot_.reserve(expected);
  slot_id_.reserve(expected + 1);
  slot_id_.push_back(0);

  const std::int32_t id = NewId();
  tri_[static_cast<size_t>(id)] = Tri{{n + 1, n + 2, n + 3}, {-1, -1, -1}};
  SetCircle(id);
  slot_id_.push_back(id);
  id_slot_[static_cast<size_t>(id)] = 1;
  count_ = 1;
  for (std::int32_t v = n + 1; v <= n + 3; ++v) inc_[static_cast<size_t>(v)] = id;

  // Hint bands over the vertices' Y range, about one vertex per band and column.
  double ymin = 0, ymax = 0;
  if (n > 0) {
    ymin = ymax = y_[1];
    for (std::int32_t i = 2; i <= n; ++i) {
      ymin = std::min(ymin, y_[static_cast<size_t>(i)]);
      ymax = std::max(ymax, y_[static_cast<size_t>(i)]);
    }
  }
  const auto bands = static_cast<std::int32_t>(std::max(1.0, std::sqrt(static_cast<double>(n))));
  hint_.assign(static_cast<size_t>(bands), 0);
  hint_y0_ = ymin;
  hint_scale_ = ymax > ymin ? bands / (ymax - ymin) : 0;
}

TinBuilder::~TinBuilder() { delete grid_; }

IndexTriangle TinBuilder::Triangle(std::int32_t slot) const {
  const Tri& t = tri_[static_cast<size_t>(slot_id_[static_cast<size_t>(slot)])];
  return IndexTriangle{t.v[0], t.v[1], t.v[2]};
}

std::int32_t TinBuilder::NewId() {
  // Plain mode keeps ids unique: its list of open triangles must not see a recycled
  // id twice.
  if (!free_.empty() && !plain_) {
    const std::int32_t id = free_.back();
    free_.pop_back();
    return id;
  }
  const auto id = static_cast<std::int32_t>(tri_.size());
  tri_.push_back(Tri{});
  circle_.push_back(Circle{0, 0, 0});
  mark_.push_back(0);
  in_cavity_.push_back(0);
  id_slot_.push_back(0);
  return id;
}

void TinBuilder::SetCircle(std::int32_t id) {
  const Tri& t = tri_[static_cast<size_t>(id)];
  Circle& c = circle_[static_cast<size_t>(id)];
  const auto a = static_cast<size_t>(t.v[0]), b = static_cast<size_t>(t.v[1]),
             d = static_cast<size_t>(t.v[2]);
  CircumCircle(x_[a], y_[a], x_[b], y_[b], x_[d], y_[d], c.xc, c.yc, c.r);
}

TinBuilder::Conflict TinBuilder::Test(std::int32_t id, double px, double py) {
  if (stats_) ++stats_->tested;
  const Circle& c = circle_[static_cast<size_t>(id)];
  // A flat triangle (r = 0) is never removed; the search steps over it.
  if (!(c.r > 0)) return Conflict::kNear;
  const double dist = std::sqrt((c.xc - px) * (c.xc - px) + (c.yc - py) * (c.yc - py));
  if (dist < c.r) return Conflict::kYes;
  // Rounding bound of the circle formula and the distance (generous): |d| error from
  // the products, the centre from the squared coordinates over d, r and dist from
  // the centre.
  const Tri& t = tri_[static_cast<size_t>(id)];
  const double x1 = x_[static_cast<size_t>(t.v[0])], y1 = y_[static_cast<size_t>(t.v[0])];
  const double x2 = x_[static_cast<size_t>(t.v[1])], y2 = y_[static_cast<size_t>(t.v[1])];
  const double x3 = x_[static_cast<size_t>(t.v[2])], y3 = y_[static_cast<size_t>(t.v[2])];
  const double m = std::max({std::fabs(x1), std::fabs(y1), std::fabs(x2), std::fabs(y2),
                             std::fabs(x3), std::fabs(y3), std::fabs(px), std::fabs(py)});
  const double span = std::max({std::fabs(x1 - x2), std::fabs(x2 - x3), std::fabs(x1 - x3),
                                std::fabs(y1 - y2), std::fabs(y2 - y3), std::fabs(y1 - y3)});
  const double d = std::fabs(2 * ((y2 - y3) * (x1 - x2) - (y1 - y2) * (x2 - x3)));
  const double centre = std::fabs(c.xc) + std::fabs(c.yc);
  const double bound =
      DBL_EPSILON * ((288 * m * m * span + 24 * span * span * centre) / d +
                     10 * (centre + c.r + dist + m));
  return dist < c.r + 2 * bound ? Conflict::kNear : Conflict::kNo;
}

std::int32_t TinBuilder::Locate(double px, double py, std::int32_t t) {
  // Visibility walk with a random first edge, which cannot cycle; exact turns keep it
  // honest on collinear configurations. A triangle runs clockwise, so the vertex is
  // beyond edge (a, b) when it lies strictly left of a -> b.
  std::int32_t prev = -1;
  const std::int64_t cap = 64 + 4 * static_cast<std::int64_t>(count_);
  for (std::int64_t steps = 0; steps < cap; ++steps) {
    const Tri& tr = tri_[static_cast<size_t>(t)];
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 7;
    rng_ ^= rng_ << 17;
    const auto k0 = static_cast<std::int32_t>(rng_ % 3);
    std::int32_t next = -2;
    for (std::int32_t kk = 0; kk < 3; ++kk) {
      const std::int32_t k = (k0 + kk) % 3;
      const std::int32_t nb = tr.nb[k];
      if (nb == prev && prev >= 0) continue;
      const auto a = static_cast<size_t>(tr.v[k]), b = static_cast<size_t>(tr.v[Next(k)]);
      if (Orient2d(x_[a], y_[a], x_[b], y_[b], px, py) > 0) {
        next = nb;
        break;
      }
    }
    if (next == -2) return t;
    if (next < 0) return -1;
    if (stats_) ++stats_->walk_steps;
    prev = t;
    t = next;
  }
  return -1;
}

std::int32_t TinBuilder::StartTriangle(std::int32_t i) {
  std::int32_t v = 0;
  if (!hint_.empty()) {
    const double f = (y_[static_cast<size_t>(i)] - hint_y0_) * hint_scale_;
    const auto last = static_cast<std::int32_t>(hint_.size()) - 1;
    const std::int32_t band = f > 0 ? std::min(last, static_cast<std::int32_t>(f)) : 0;
    for (std::int32_t step = 0; step <= 8 && v == 0; ++step) {
      if (band + step <= last) v = hint_[static_cast<size_t>(band + step)];
      if (v == 0 && band - step >= 0) v = hint_[static_cast<size_t>(band - step)];
    }
  }
  std::int32_t t = v > 0 ? inc_[static_cast<size_t>(v)] : -1;
  if (t < 0 || id_slot_[static_cast<size_t>(t)] == 0) t = slot_id_[1];
  return t;
}

bool TinBuilder::IsDuplicate(std::int32_t i, std::int32_t t0) const {
  const double px = x_[static_cast<size_t>(i)], py = y_[static_cast<size_t>(i)];
  // A vertex equal to one of the triangulation lies in the closed triangle found only
  // as one of its corners.
  const Tri& t = tri_[static_cast<size_t>(t0)];
  for (const std::int32_t v : t.v) {
    if (x_[static_cast<size_t>(v)] == px && y_[static_cast<size_t>(v)] == py) return true;
  }
  for (const PlanPoint& q : outside_sweep_) {
    if (q.X == px && q.Y == py) return true;
  }
  return false;
}

bool TinBuilder::FindCavity(std::int32_t i, std::int32_t t0) {
  const double px = x_[static_cast<size_t>(i)], py = y_[static_cast<size_t>(i)];
  cavity_.clear();
  stack_.clear();
  mark_[static_cast<size_t>(t0)] = i;
  if (Test(t0, px, py) == Conflict::kYes) {
    cavity_.push_back(t0);
    in_cavity_[static_cast<size_t>(t0)] = i;
  }
  stack_.push_back(t0);
  while (!stack_.empty()) {
    const std::int32_t t = stack_.back();
    stack_.pop_back();
    for (std::int32_t k = 0; k < 3; ++k) {
      const std::int32_t nb = tri_[static_cast<size_t>(t)].nb[k];
      if (nb < 0 || mark_[static_cast<size_t>(nb)] == i) continue;
      mark_[static_cast<size_t>(nb)] = i;
      const Conflict c = Test(nb, px, py);
      if (c == Conflict::kYes) {
        cavity_.push_back(nb);
        in_cavity_[static_cast<size_t>(nb)] = i;
        stack_.push_back(nb);
      } else if (c == Conflict::kNear) {
        stack_.push_back(nb);
      }
    }
  }
  return !cavity_.empty();
}

void TinBuilder::RemoveCavity() {
  // The sweep meets the cavity's triangles in ascending slot order; each removal
  // pulls the last slot in, and when that one belongs to the cavity too it goes at
  // once. `order_` receives the removal order.
  std::vector<std::pair<std::int32_t, std::int32_t>> sorted;
  sorted.reserve(cavity_.size());
  for (const std::int32_t id : cavity_) sorted.emplace_back(id_slot_[static_cast<size_t>(id)], id);
  std::sort(sorted.begin(), sorted.end());
  order_.clear();
  std::int32_t lo = 0, hi = static_cast<std::int32_t>(sorted.size()) - 1;
  while (lo <= hi) {
    const std::int32_t s = sorted[static_cast<size_t>(lo)].first;
    order_.push_back(sorted[static_cast<size_t>(lo)].second);
    ++lo;
    for (;;) {
      const std::int32_t last = count_--;
      if (s == last) break;
      if (lo <= hi && sorted[static_cast<size_t>(hi)].first == last) {
        order_.push_back(sorted[static_cast<size_t>(hi)].second);
        --hi;
        continue;
      }
      const std::int32_t moved = slot_id_[static_cast<size_t>(last)];
      slot_id_[static_cast<size_t>(s)] = moved;
      id_slot_[static_cast<size_t>(moved)] = s;
      break;
    }
  }
  slot_id_.resize(static_cast<size_t>(count_) + 1);
  for (const std::int32_t id : cavity_) id_slot_[static_cast<size_t>(id)] = 0;
}

void TinBuilder::InsertFast(std::int32_t i) {
  const double px = x_[static_cast<size_t>(i)], py = y_[static_cast<size_t>(i)];
  const std::int32_t t0 = Locate(px, py, StartTriangle(i));
  if (t0 < 0) {
    Degrade();
    InsertPlain(i);
    return;
  }
  if (stats_) ++stats_->located;
  if (IsDuplicate(i, t0)) return;
  if (!FindCavity(i, t0)) {
    outside_sweep_.push_back({px, py});
    return;
  }
  RemoveCavity();

  // Border edges in removal order; a border vertex must start exactly one.
  bool valid = true;
  border_.clear();
  for (const std::int32_t id : order_) {
    const Tri& t = tri_[static_cast<size_t>(id)];
    for (std::int32_t k = 0; k < 3; ++k) {
      const std::int32_t nb = t.nb[k];
      if (nb >= 0 && in_cavity_[static_cast<size_t>(nb)] == i) continue;
      const std::int32_t a = t.v[k];
      if (start_mark_[static_cast<size_t>(a)] == i) valid = false;
      start_mark_[static_cast<size_t>(a)] = i;
      border_.push_back({a, t.v[Next(k)], nb});
    }
  }
  // A corner that starts no border edge was inside the cavity and leaves the
  // triangulation (only rounding in degenerate spots does that).
  for (const std::int32_t id : order_) {
    for (const std::int32_t v : tri_[static_cast<size_t>(id)].v) {
      if (start_mark_[static_cast<size_t>(v)] != i && inc_[static_cast<size_t>(v)] >= 0) {
        inc_[static_cast<size_t>(v)] = -1;
        if (v <= n_) outside_sweep_.push_back({x_[static_cast<size_t>(v)], y_[static_cast<size_t>(v)]});
      }
    }
  }
  for (const std::int32_t id : cavity_) free_.push_back(id);

  const std::int32_t first = count_ + 1;
  for (const Border& e : border_) {
    const std::int32_t id = NewId();
    Tri& t = tri_[static_cast<size_t>(id)];
    t = Tri{{e.a, e.b, i}, {e.outside, -1, -1}};
    if (e.outside >= 0) {
      Tri& o = tri_[static_cast<size_t>(e.outside)];
      bool linked = false;
      for (std::int32_t k = 0; k < 3; ++k) {
        if (o.v[k] == e.b && o.v[Next(k)] == e.a) {
          o.nb[k] = id;
          linked = true;
        }
      }
      if (!linked) valid = false;
    }
    SetCircle(id);
    slot_id_.push_back(id);
    id_slot_[static_cast<size_t>(id)] = ++count_;
    start_[static_cast<size_t>(e.a)] = id;
    inc_[static_cast<size_t>(e.a)] = id;
    if (Orient2d(x_[static_cast<size_t>(e.a)], y_[static_cast<size_t>(e.a)],
                 x_[static_cast<size_t>(e.b)], y_[static_cast<size_t>(e.b)], px, py) >= 0) {
      valid = false;
    }
  }
  for (std::int32_t s = first; s <= count_; ++s) {
    const std::int32_t id = slot_id_[static_cast<size_t>(s)];
    Tri& t = tri_[static_cast<size_t>(id)];
    const std::int32_t b = t.v[1];
    if (start_mark_[static_cast<size_t>(b)] != i) {
      valid = false;
      continue;
    }
    const std::int32_t u = start_[static_cast<size_t>(b)];
    t.nb[1] = u;
    tri_[static_cast<size_t>(u)].nb[2] = id;
  }
  inc_[static_cast<size_t>(i)] = slot_id_[static_cast<size_t>(count_)];
  if (!hint_.empty()) {
    const double f = (py - hint_y0_) * hint_scale_;
    const auto last = static_cast<std::int32_t>(hint_.size()) - 1;
    hint_[static_cast<size_t>(f > 0 ? std::min(last, static_cast<std::int32_t>(f)) : 0)] = i;
  }
  if (!valid) Degrade();
}

void TinBuilder::Degrade() {
  if (plain_) return;
  plain_ = true;
  if (stats_) stats_->sweep_degraded = true;
  active_.clear();
  for (std::int32_t s = 1; s <= count_; ++s) active_.push_back(slot_id_[static_cast<size_t>(s)]);
}

void TinBuilder::InsertPlain(std::int32_t i) {
  const double px = x_[static_cast<size_t>(i)], py = y_[static_cast<size_t>(i)];
  for (std::int32_t j = i - 1; j >= 1 && x_[static_cast<size_t>(j)] == px; --j) {
    if (y_[static_cast<size_t>(j)] == py) return;
  }
  if (stats_) ++stats_->scan_fallbacks;
  // The triangles not yet complete, pruned as they complete (see the file comment).
  cavity_.clear();
  size_t keep = 0;
  for (const std::int32_t id : active_) {
    if (id_slot_[static_cast<size_t>(id)] == 0) continue;
    const Circle& c = circle_[static_cast<size_t>(id)];
    if (std::sqrt((c.xc - px) * (c.xc - px) + (c.yc - py) * (c.yc - py)) < c.r) {
      cavity_.push_back(id);
      in_cavity_[static_cast<size_t>(id)] = i;
      continue;
    }
    if (!(c.r > 0) || c.xc + c.r < px) continue;
    active_[keep++] = id;
  }
  active_.resize(keep);
  if (cavity_.empty()) return;
  RemoveCavity();

  // The edge buffer and its cancellation as specified.
  std::vector<IndexEdge> edges;
  edges.reserve(order_.size() * 3);
  for (const std::int32_t id : order_) {
    const Tri& t = tri_[static_cast<size_t>(id)];
    edges.push_back({t.v[0], t.v[1]});
    edges.push_back({t.v[1], t.v[2]});
    edges.push_back({t.v[2], t.v[0]});
  }
  for (size_t a = 0; a + 1 < edges.size(); ++a) {
    for (size_t b = a + 1; b < edges.size(); ++b) {
      if (edges[a].A == edges[b].B && edges[a].B == edges[b].A) {
        edges[a] = IndexEdge{};
        edges[b] = IndexEdge{};
      }
      if (edges[a].A == edges[b].A && edges[a].B == edges[b].B) {
        edges[a] = IndexEdge{};
        edges[b] = IndexEdge{};
      }
    }
  }
  for (const IndexEdge& e : edges) {
    if (e.A == 0 || e.B == 0) continue;
    const std::int32_t id = NewId();
    tri_[static_cast<size_t>(id)] = Tri{{e.A, e.B, i}, {-1, -1, -1}};
    SetCircle(id);
    slot_id_.push_back(id);
    id_slot_[static_cast<size_t>(id)] = ++count_;
    active_.push_back(id);
  }
}

bool TinBuilder::Sweep(TriangulationProgress& progress) {
  for (std::int32_t i = 1; i <= n_; ++i) {
    const std::int32_t percent =
        std::min<std::int32_t>(100, base::CLng(static_cast<double>(i) / n_ * 100));
    if (progress.SendEvents(percent, true)) return false;
    if (plain_) {
      InsertPlain(i);
    } else {
      InsertFast(i);
    }
  }
  // The adjacency, circles and search state serve the sweep only.
  std::vector<Circle>().swap(circle_);
  std::vector<std::int32_t>().swap(inc_);
  std::vector<std::int32_t>().swap(mark_);
  std::vector<std::int32_t>().swap(in_cavity_);
  std::vector<std::int32_t>().swap(start_);
  std::vector<std::int32_t>().swap(start_mark_);
  std::vector<std::int32_t>().swap(free_);
  std::vector<std::int32_t>().swap(active_);
  return true;
}

void TinBuilder::DropWhere(bool super) {
  if (count_ == 0) return;
  std::int32_t j = 0;
  do {
    ++j;
    const std::int32_t id = slot_id_[static_cast<size_t>(j)];
    const Tri& t = tri_[static_cast<size_t>(id)];
    const bool drop = super ? (t.v[0] > n_ || t.v[1] > n_ || t.v[2] > n_)
                            : (t.v[0] == 0 || t.v[1] == 0 || t.v[2] == 0);
    if (drop) {
      const std::int32_t moved = slot_id_[static_cast<size_t>(count_)];
      slot_id_[static_cast<size_t>(j)] = moved;
      id_slot_[static_cast<size_t>(moved)] = j;
      id_slot_[static_cast<size_t>(id)] = 0;
      --j;
      --count_;
    }
  } while (j < count_);
  slot_id_.resize(static_cast<size_t>(count_) + 1);
}

void TinBuilder::DropSuperTriangles() { DropWhere(true); }

void TinBuilder::DropClearedTriangles() { DropWhere(false); }

}  // namespace mdv::terrain
