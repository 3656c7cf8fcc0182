// Breakline insertion: InsertBreakline, the plain refill (InsertByRefill,
// FillBreaklineSide) and the exact insertion (InsertExact).
//
// A segment first goes through the plain refill, whose triangles stay wherever it
// manages. Its flatness rule (no refilled triangle flatter than 0.001) and its
// refusal of segments passing within 0.001 of a vertex failed most segments of real
// surveys, so the exact insertion then makes sure of the segment: it splits it at the
// vertices on it or within 0.001 beside it (the line bends through them rather than
// leave slivers; a segment that is already an edge too, when such a vertex lies
// beside it), and flips each piece in (the crossed edges, then the new ones back
// to Delaunay), all decided by exact predicates. Only a segment crossing an earlier
// one, or with an end outside a given hull, is refused (-1, the triangles unchanged
// by this step). The edges of inserted segments are remembered: neither step takes
// one out.
//
// The plain insertion scans every triangle with the edge test. Which edges the
// test can accept is bounded without trusting its arithmetic: the crossing point
// (xi, yi) must lie in the segment's box and in the edge's box, both widened by
// 0.001, and yi is computed from xi on the segment's line y = m (x - P1.X) + P1.Y,
// so the point lies within the rounding of that expression of the line, however
// wild xi is. Only triangles whose box comes that close to the line inside the
// segment's box can be crossed; the triangle grid hands them out, and the scan runs
// over them in slot order, so the lists it builds are the plain scan's.
//
// The rest works on those short lists as the plain loops do. The quadratic list
// clean-ups are replaced by equivalents (the first entry with a later duplicate takes
// the last entry: positions before it never gain a duplicate, so one forward pass
// with counts does it). The refill is checked before anything changes: it must use every
// crossed slot, append nothing, and tile the cavity (every new triangle turned
// counterclockwise, their boundary is the cavity ring); otherwise the insertion
// fails and the triangulation stays as it was. The refill also skips a candidate
// that overlaps a triangle it has already accepted: co-circular vertices (grids)
// would otherwise have both diagonals of a square accepted. A side whose first
// triples, those on both ends, give no triangle fails the tiling when the ends' fan
// must cross the segment (see InsertByRefill): on a dense survey that is most
// refills (the triangle on the segment flatter than 0.001), and the rest of the
// side's triples, cubic in its vertices, go untried.

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/on_threads_p.h"
#include "terrain/analysis/polygon_locator_p.h"
#include "terrain/analysis/tin_builder_p.h"
#include "terrain/analysis/tin_ties_p.h"
#include "terrain/analysis/triangle_grid_p.h"
#include "terrain/model/fresh_pages_p.h"
#include "terrain/model/geometry.h"

namespace mdv::terrain {
namespace {

constexpr double kTol = 0.001;
// The most triangles around a vertex that the edge path looks at.
constexpr size_t kMostFan = 24;
// Up to this many vertices a cavity polygon is located without the locator's cells.
constexpr std::int32_t kFewCavityVertices = 12;

struct Box {
  double xmin, xmax, ymin, ymax;
};

// The edge test: is the edge (xa, ya)-(xb, yb) crossed by P1-P2 of slope mSeg?
bool EdgeCrossed(const PlanPoint& P1, const PlanPoint& P2, double mSeg, const Box& seg, double xa,
                 double ya, double xb, double yb, double& xi, double& yi) {
  const double mEdge = PlanSlope(xa, ya, xb, yb);
  if (mSeg == mEdge) return false;
  xi = (P1.X * mSeg - P1.Y - xa * mEdge + ya) / (mSeg - mEdge);
  yi = xi * mSeg - P1.X * mSeg + P1.Y;
  if (!(xi >= seg.xmin - kTol && xi <= seg.xmax + kTol && yi >= seg.ymin - kTol &&
        yi <= seg.ymax + kTol)) {
    return false;
  }
  const double exmin = std::min(xa, xb), exmax = std::max(xa, xb);
  const double eymin = std::min(ya, yb), eymax = std::max(ya, yb);
  if (!(xi >= exmin - kTol && xi <= exmax + kTol && yi >= eymin - kTol && yi <= eymax + kTol)) {
    return false;
  }
  if (std::abs(xi - P1.X) < kTol && std::abs(yi - P1.Y) < kTol) return false;
  if (std::abs(xi - P2.X) < kTol && std::abs(yi - P2.Y) < kTol) return false;
  return true;
}

// The plain loop's duplicate removal, in one pass (see the file comment). The lists
// are short: the counts sit in a sorted table, not a hash map.
void RemoveDuplicates(std::vector<std::int32_t>& list) {
  std::vector<std::int32_t> values(list.begin() + 1, list.end());
  std::sort(values.begin(), values.end());
  std::vector<std::int32_t> count(values.size(), 0);
  for (size_t k = 1; k < list.size(); ++k) {
    ++count[static_cast<size_t>(std::lower_bound(values.begin(), values.end(), list[k]) - values.begin())];
  }
  size_t i = 1;
  while (i < list.size()) {
    std::int32_t& c =
        count[static_cast<size_t>(std::lower_bound(values.begin(), values.end(), list[i]) - values.begin())];
    if (c >= 2) {
      --c;
      list[i] = list.back();
      list.pop_back();
    } else {
      ++i;
    }
  }
}

void RemoveZeros(std::vector<std::int32_t>& list) {
  size_t i = 1;
  while (i < list.size()) {
    if (list[i] == 0) {
      list[i] = list.back();
      list.pop_back();
    } else {
      ++i;
    }
  }
}

// Interiors of two triangles meet: no edge line of either separates them.
bool Overlap(const std::vector<PlanPoint>& pt, const IndexTriangle& s, const IndexTriangle& t) {
  auto separated = [&](const IndexTriangle& own_t, const IndexTriangle& other_t) {
    const std::int32_t own[3] = {own_t.A, own_t.B, own_t.C};
    const std::int32_t other[3] = {other_t.A, other_t.B, other_t.C};
    const auto p0 = static_cast<size_t>(own[0]), p1 = static_cast<size_t>(own[1]),
               p2 = static_cast<size_t>(own[2]);
    const int turn = Orient2d(pt[p0].X, pt[p0].Y, pt[p1].X, pt[p1].Y, pt[p2].X, pt[p2].Y);
    for (int e = 0; e < 3; ++e) {
      const auto a = static_cast<size_t>(own[e]), b = static_cast<size_t>(own[(e + 1) % 3]);
      bool outside = true;
      for (int k = 0; k < 3 && outside; ++k) {
        const auto q = static_cast<size_t>(other[k]);
        if (Orient2d(pt[a].X, pt[a].Y, pt[b].X, pt[b].Y, pt[q].X, pt[q].Y) == turn) outside = false;
      }
      if (outside) return true;
    }
    return false;
  };
  return !separated(s, t) && !separated(t, s);
}

std::uint64_t EdgeKey(std::int32_t a, std::int32_t b) {
  if (a > b) std::swap(a, b);
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32 |
         static_cast<std::uint32_t>(b);
}

// Whether the open segment a-b meets the interior of the triangle p, q, r: neither
// the segment's line nor an edge line of the triangle separates them.
bool Meets(const PlanPoint& a, const PlanPoint& b, const PlanPoint& p, const PlanPoint& q,
           const PlanPoint& r) {
  const int turn = Orient2d(p.X, p.Y, q.X, q.Y, r.X, r.Y);
  if (turn == 0) return false;
  const int sp = Orient2d(a.X, a.Y, b.X, b.Y, p.X, p.Y);
  const int sq = Orient2d(a.X, a.Y, b.X, b.Y, q.X, q.Y);
  const int sr = Orient2d(a.X, a.Y, b.X, b.Y, r.X, r.Y);
  if ((sp >= 0 && sq >= 0 && sr >= 0) || (sp <= 0 && sq <= 0 && sr <= 0)) return false;
  const PlanPoint* c[3] = {&p, &q, &r};
  for (int e = 0; e < 3; ++e) {
    const PlanPoint& u = *c[e];
    const PlanPoint& w = *c[(e + 1) % 3];
    if (Orient2d(u.X, u.Y, w.X, w.Y, a.X, a.Y) != turn &&
        Orient2d(u.X, u.Y, w.X, w.Y, b.X, b.Y) != turn) {
      return false;
    }
  }
  return true;
}

// Whether v lies on the open segment a-b or within 0.001 of it, beside it (between
// the perpendiculars at its ends); t orders such points from a to b.
bool NearSegment(const PlanPoint& a, const PlanPoint& b, const PlanPoint& v, double& t) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  const double len2 = dx * dx + dy * dy;
  t = (v.X - a.X) * dx + (v.Y - a.Y) * dy;
  if (!(t > 0 && t < len2)) return false;
  const double cross = dx * (v.Y - a.Y) - dy * (v.X - a.X);
  return cross * cross < kTol * kTol * len2 || Orient2d(a.X, a.Y, b.X, b.Y, v.X, v.Y) == 0;
}

// Whether the triangles tile the cavity bounded by the closed ring `chain` (first =
// last): none degenerate or on vertex 0, the ring simple, and their boundary, with
// every triangle turned counterclockwise, the ring itself.
bool TilesRing(const std::vector<PlanPoint>& pt, const std::vector<IndexTriangle>& made,
               const std::vector<std::int32_t>& chain) {
  std::vector<std::int32_t> ring(chain.begin(), chain.end() - 1);
  std::sort(ring.begin(), ring.end());
  if (std::adjacent_find(ring.begin(), ring.end()) != ring.end()) return false;
  // The coefficient of each edge (smaller vertex first) in the sum of the triangles'
  // turned boundaries, in a sorted table.
  std::vector<std::pair<std::uint64_t, int>> terms;
  auto add = [&](std::int32_t a, std::int32_t b, int w) {
    terms.emplace_back(EdgeKey(a, b), a < b ? w : -w);
  };
  for (const IndexTriangle& t : made) {
    if (t.A == 0 || t.B == 0 || t.C == 0) return false;
    const auto a = static_cast<size_t>(t.A), b = static_cast<size_t>(t.B),
               c = static_cast<size_t>(t.C);
    const int turn = Orient2d(pt[a].X, pt[a].Y, pt[b].X, pt[b].Y, pt[c].X, pt[c].Y);
    if (turn == 0) return false;
    add(t.A, t.B, turn);
    add(t.B, t.C, turn);
    add(t.C, t.A, turn);
  }
  std::sort(terms.begin(), terms.end());
  std::vector<std::pair<std::uint64_t, int>> coef;
  for (const auto& [key, w] : terms) {
    if (coef.empty() || coef.back().first != key) {
      coef.emplace_back(key, w);
    } else {
      coef.back().second += w;
    }
  }
  int sign = 0;
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    const std::int32_t a = chain[i], b = chain[i + 1];
    const std::uint64_t key = EdgeKey(a, b);
    const auto it = std::lower_bound(coef.begin(), coef.end(), std::pair{key, INT_MIN});
    if (it == coef.end() || it->first != key) return false;
    const int along = a < b ? it->second : -it->second;
    if (along != 1 && along != -1) return false;
    if (sign == 0) sign = along;
    if (along != sign) return false;
    it->second = 0;
  }
  for (const auto& [edge, c] : coef) {
    if (c != 0) return false;
  }
  return true;
}

// Makes the piece u-w an edge of the triangles `tri` (the ones it crosses, none with
// a corner on it) by flipping the edges it crosses, then flips the new edges other
// than the piece that are not locally Delaunay. The triangles stay in their places
// in `tri`; false when an edge of `constrained` would go or the flips run away.
template <class Constrained>
bool FlipIn(const std::vector<PlanPoint>& pt, std::int32_t u, std::int32_t w,
            std::vector<IndexTriangle>& tri, const Constrained& constrained) {
  auto orient = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
    const PlanPoint &pa = pt[static_cast<size_t>(a)], &pb = pt[static_cast<size_t>(b)],
                    &pc = pt[static_cast<size_t>(c)];
    return Orient2d(pa.X, pa.Y, pb.X, pb.Y, pc.X, pc.Y);
  };
  auto crosses = [&](std::int32_t p, std::int32_t q) {
    return orient(u, w, p) * orient(u, w, q) < 0 && orient(p, q, u) * orient(p, q, w) < 0;
  };
  auto has = [](const IndexTriangle& t, std::int32_t v) {
    return t.A == v || t.B == v || t.C == v;
  };
  auto third = [](const IndexTriangle& t, std::int32_t p, std::int32_t q) {
    return t.A != p && t.A != q ? t.A : (t.B != p && t.B != q ? t.B : t.C);
  };
  // The two triangles on the edge p-q, in list order; false on a border edge.
  auto pair_of = [&](std::int32_t p, std::int32_t q, size_t& i, size_t& j) {
    i = j = tri.size();
    for (size_t k = 0; k < tri.size(); ++k) {
      if (!has(tri[k], p) || !has(tri[k], q)) continue;
      (i == tri.size() ? i : j) = k;
    }
    return j < tri.size();
  };
  // Flips p-q inside the convex quadrilateral of its two triangles; the new edge r-s.
  auto flip = [&](std::int32_t p, std::int32_t q, std::int32_t& r, std::int32_t& s) {
    size_t i, j;
    if (!pair_of(p, q, i, j)) return false;
    r = third(tri[i], p, q);
    s = third(tri[j], p, q);
    if (orient(r, s, p) * orient(r, s, q) >= 0) return false;  // not convex
    tri[i] = {r, p, s};
    tri[j] = {s, q, r};
    return true;
  };

  std::vector<std::pair<std::int32_t, std::int32_t>> queue, made;
  for (const IndexTriangle& t : tri) {
    for (const auto& [p, q] : {std::pair{t.A, t.B}, {t.B, t.C}, {t.C, t.A}}) {
      if (!crosses(p, q)) continue;
      const auto key = std::pair{std::min(p, q), std::max(p, q)};
      if (constrained.count(EdgeKey(key.first, key.second))) return false;
      if (std::find(queue.begin(), queue.end(), key) == queue.end()) queue.push_back(key);
    }
  }
  std::sort(queue.begin(), queue.end());
  // Some crossed edge can always be flipped; each flip that leaves a crossing puts it
  // back in line, so the queue drains.
  const size_t limit = 64 * (queue.size() + 4) * (queue.size() + 4);
  size_t steps = 0;
  for (size_t head = 0; head < queue.size(); ++head) {
    if (++steps > limit) return false;
    const auto [p, q] = queue[head];
    std::int32_t r, s;
    if (!flip(p, q, r, s)) {
      queue.push_back({p, q});
      continue;
    }
    const auto key = std::pair{std::min(r, s), std::max(r, s)};
    if (crosses(r, s)) {
      queue.push_back(key);
    } else if (key != std::pair{std::min(u, w), std::max(u, w)}) {
      made.push_back(key);
    }
  }
  // Delaunay again across the new edges: flip one whose far corner lies inside the
  // circle of the triangle on the other side, until none does.
  for (bool again = true; again;) {
    again = false;
    for (auto& [p, q] : made) {
      if (++steps > limit) return false;
      size_t i, j;
      if (!pair_of(p, q, i, j)) return false;
      const std::int32_t r = third(tri[i], p, q), s = third(tri[j], p, q);
      const PlanPoint &pp = pt[static_cast<size_t>(p)], &pq = pt[static_cast<size_t>(q)],
                      &pr = pt[static_cast<size_t>(r)], &ps = pt[static_cast<size_t>(s)];
      if (orient(p, q, r) * InCircle(pp.X, pp.Y, pq.X, pq.Y, pr.X, pr.Y, ps.X, ps.Y) <= 0) continue;
      std::int32_t nr, ns;
      if (!flip(p, q, nr, ns)) continue;
      p = std::min(nr, ns);
      q = std::max(nr, ns);
      again = true;
    }
  }
  for (const IndexTriangle& t : tri) {
    if (has(t, u) && has(t, w)) return true;
  }
  return false;
}

// Slot of a position in an open table of mask + 1 entries (-0 and 0 alike).
size_t PositionSlot(double x, double y, size_t mask) {
  std::uint64_t h = std::bit_cast<std::uint64_t>(x + 0.0) * 0x9E3779B97F4A7C15ull ^
                    std::bit_cast<std::uint64_t>(y + 0.0);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return static_cast<size_t>(h) & mask;
}

// Squared distance from p to the segment u-w.
double PointSegment2(const PlanPoint& p, const PlanPoint& u, const PlanPoint& w) {
  const double dx = w.X - u.X, dy = w.Y - u.Y;
  const double px = p.X - u.X, py = p.Y - u.Y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? (px * dx + py * dy) / len2 : 0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const double ex = px - t * dx, ey = py - t * dy;
  return ex * ex + ey * ey;
}

}  // namespace

void TinBuilder::EnsureGrid() {
  if (grid_) return;
  const unsigned threads = TriangulationThreads();
  // Every triangle's box lies within the box of the vertices.
  const std::int32_t chunks = ChunksFor(n_, threads);
  std::vector<Box> bounds(static_cast<size_t>(chunks), Box{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL});
  RunChunks(chunks, threads, [&](std::int32_t c) {
    const auto [lo, hi] = ChunkRange(n_, chunks, c);
    Box& b = bounds[static_cast<size_t>(c)];
    for (std::int32_t v = lo; v <= hi; ++v) {
      const PlanPoint& p = pt_[static_cast<size_t>(v)];
      b.xmin = std::min(b.xmin, p.X), b.xmax = std::max(b.xmax, p.X);
      b.ymin = std::min(b.ymin, p.Y), b.ymax = std::max(b.ymax, p.Y);
    }
  });
  Box all = bounds[0];
  for (const Box& b : bounds) {
    all.xmin = std::min(all.xmin, b.xmin), all.xmax = std::max(all.xmax, b.xmax);
    all.ymin = std::min(all.ymin, b.ymin), all.ymax = std::max(all.ymax, b.ymax);
  }
  grid_ = std::make_unique<TriangleGrid>(all.xmin, all.ymin, all.xmax, all.ymax, count_, threads);
  const auto slots = static_cast<size_t>(count_) + 1;
  std::vector<std::uint64_t> cells;
  ReserveFreshOnThreads(cells, slots, threads);
  cells.resize(slots);
  const std::int32_t triangle_chunks = ChunksFor(count_, threads);
  RunChunks(triangle_chunks, threads, [&](std::int32_t c) {
    const auto [lo, hi] = ChunkRange(count_, triangle_chunks, c);
    for (std::int32_t s = lo; s <= hi; ++s) {
      const TriangleGrid::Entry e = BoxOf(s);
      cells[static_cast<size_t>(s)] = grid_->Cells(e.xmin, e.ymin, e.xmax, e.ymax);
    }
  });
  grid_->Build(cells, threads);
  ReserveFreshOnThreads(grid_seen_, slots, threads);
  grid_seen_.assign(slots, 0);
}

TriangleGrid::Entry TinBuilder::BoxOf(std::int32_t slot) const {
  const IndexTriangle& t = corners_[static_cast<size_t>(slot)];
  TriangleGrid::Entry e{slot, HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (const std::int32_t v : {t.A, t.B, t.C}) {
    e.xmin = std::min(e.xmin, pt_[static_cast<size_t>(v)].X);
    e.xmax = std::max(e.xmax, pt_[static_cast<size_t>(v)].X);
    e.ymin = std::min(e.ymin, pt_[static_cast<size_t>(v)].Y);
    e.ymax = std::max(e.ymax, pt_[static_cast<size_t>(v)].Y);
  }
  return e;
}

void TinBuilder::Candidates(const PlanPoint& P1, const PlanPoint& P2, double mSeg,
                            std::vector<std::int32_t>& slots) {
  slots.clear();
  EnsureGrid();
  if (!(std::isfinite(P1.X) && std::isfinite(P1.Y) && std::isfinite(P2.X) && std::isfinite(P2.Y) &&
        std::isfinite(mSeg))) {
    for (std::int32_t s = 1; s <= count_; ++s) slots.push_back(s);
    if (stats_) ++stats_->constraint_scans;
    return;
  }
  // The region: the segment's box widened by both box tolerances, and within the
  // rounding of the line expression (vertically) of the line.
  const double t = 2 * kTol * (1 + 1e-9) + 8 * DBL_EPSILON *
                                               std::max({std::fabs(P1.X), std::fabs(P1.Y),
                                                         std::fabs(P2.X), std::fabs(P2.Y)});
  const Box q{std::min(P1.X, P2.X) - t, std::max(P1.X, P2.X) + t, std::min(P1.Y, P2.Y) - t,
              std::max(P1.Y, P2.Y) + t};
  const double xr = std::max(std::fabs(q.xmin), std::fabs(q.xmax));
  const double yr = std::max(std::fabs(q.ymin), std::fabs(q.ymax));
  const double am = std::fabs(mSeg);
  const double ey = 16 * DBL_EPSILON * (am * (xr + std::fabs(P1.X)) + std::fabs(P1.Y) + yr);
  // Does the box [x0, x1] x [y0, y1], widened by t, come within ey of the line?
  auto near_line = [&](double x0, double y0, double x1, double y1) {
    x0 -= t, y0 -= t, x1 += t, y1 += t;
    if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1)))
      return true;
    const double fa = y0 - mSeg * (x0 - P1.X) - P1.Y;
    const double fb = y0 - mSeg * (x1 - P1.X) - P1.Y;
    const double fc = y1 - mSeg * (x0 - P1.X) - P1.Y;
    const double fd = y1 - mSeg * (x1 - P1.X) - P1.Y;
    const double slack = ey + 8 * DBL_EPSILON *
                                  (am * (std::max(std::fabs(x0), std::fabs(x1)) + std::fabs(P1.X)) +
                                   std::max(std::fabs(y0), std::fabs(y1)) + std::fabs(P1.Y));
    return std::min({fa, fb, fc, fd}) <= slack && std::max({fa, fb, fc, fd}) >= -slack;
  };
  ++grid_query_;

  std::int32_t c0, r0, c1, r1;
  grid_->Range(q.xmin, q.ymin, q.xmax, q.ymax, c0, r0, c1, r1);
  for (std::int32_t r = r0; r <= r1; ++r) {
    for (std::int32_t c = c0; c <= c1; ++c) {
      double bx0, by0, bx1, by1;
      grid_->CellBox(c, r, bx0, by0, bx1, by1);
      if (!near_line(bx0, by0, bx1, by1)) continue;
      auto consider = [&](std::int32_t slot) {
        if (grid_seen_[static_cast<size_t>(slot)] == grid_query_) return;
        grid_seen_[static_cast<size_t>(slot)] = grid_query_;
        const TriangleGrid::Entry e = BoxOf(slot);
        if (e.xmax < q.xmin || e.xmin > q.xmax || e.ymax < q.ymin || e.ymin > q.ymax) return;
        if (!near_line(e.xmin, e.ymin, e.xmax, e.ymax)) return;
        slots.push_back(slot);
      };
      for (const std::int32_t slot : grid_->Built(c, r)) consider(slot);
      for (const std::int32_t slot : grid_->Added(c, r)) consider(slot);
    }
  }
  std::sort(slots.begin(), slots.end());
}

bool TinBuilder::FillBreaklineSide(const std::vector<std::int32_t>& L, Refill& refill) const {
  // Every triple of the side in list order; the circle and the centroid of the plain
  // refill, then the overlap check. Both the stale centre of a collinear candidate and the
  // position code carry over from one candidate to the next, as they did.
  const auto n = static_cast<std::int32_t>(L.size()) - 1;
  // The side's points at hand and their distances, each pair's once (the distance is
  // the same both ways round): the triples asked each three times over.
  const auto w = static_cast<size_t>(n) + 1;
  std::vector<PlanPoint> p(w);
  for (size_t k = 1; k < w; ++k) p[k] = pt_[static_cast<size_t>(L[k])];
  std::vector<double> dist(w * w);
  for (size_t i = 1; i < w; ++i) {
    for (size_t j = i + 1; j < w; ++j) {
      dist[i * w + j] = dist[j * w + i] = Distance2D(p[i].X, p[i].Y, p[j].X, p[j].Y);
    }
  }
  double xc = 0, yc = 0, rr = 0;
  std::int16_t code = 0;
  // The side vertex that last found a circle not empty: neighbouring triples share
  // most of their circle, so it is tried first (the answer does not depend on the
  // order of the tries).
  std::int32_t blocker = 0;
  for (std::int32_t a = 1; a <= n - 2; ++a) {
    const PlanPoint& pa = p[static_cast<size_t>(a)];
    for (std::int32_t b = a + 1; b <= n - 1; ++b) {
      const PlanPoint& pb = p[static_cast<size_t>(b)];
      const double ab = dist[static_cast<size_t>(a) * w + static_cast<size_t>(b)];
      int made = 0;
      for (std::int32_t c = b + 1; c <= n; ++c) {
        const PlanPoint& pc = p[static_cast<size_t>(c)];
        double s[3] = {ab, dist[static_cast<size_t>(b) * w + static_cast<size_t>(c)],
                       dist[static_cast<size_t>(c) * w + static_cast<size_t>(a)]};
        std::sort(s, s + 3);
        if (std::abs(s[2] - (s[0] + s[1])) < kTol) continue;
        // The radius is the root of rr, so the test below compares with it exactly.
        CircumCircleSquared(0, 0, pb.X - pa.X, pb.Y - pa.Y, pc.X - pa.X, pc.Y - pa.Y, xc, yc, rr);
        auto inside = [&](std::int32_t m) {
          if (m == a || m == b || m == c) return false;
          const double qx = p[static_cast<size_t>(m)].X - pa.X, qy = p[static_cast<size_t>(m)].Y - pa.Y;
          return RootLess((xc - qx) * (xc - qx) + (yc - qy) * (yc - qy), rr);
        };
        bool empty = !(blocker >= 1 && blocker <= n && inside(blocker));
        for (std::int32_t m = 1; m <= n && empty; ++m) {
          if (inside(m)) {
            empty = false;
            blocker = m;
          }
        }
        if (!empty) continue;
        const double gx = (pa.X + pb.X + pc.X) / 3;
        const double gy = (pa.Y + pb.Y + pc.Y) / 3;
        if (refill.cavity != nullptr) {
          const std::int16_t found = refill.cavity->Locate(gx, gy);
          if (found != PolygonLocator::kUndecided) code = found;
        } else {
          PointInPolygon(std::span<const PlanPoint>(refill.poly), refill.np, gx, gy, code);
        }
        if (code != 4) continue;
        const IndexTriangle tri{L[static_cast<size_t>(a)], L[static_cast<size_t>(b)],
                                L[static_cast<size_t>(c)]};
        bool overlaps = false;
        for (const IndexTriangle& other : refill.accepted) {
          if (Overlap(pt_, tri, other)) {
            overlaps = true;
            break;
          }
        }
        if (overlaps) continue;
        refill.accepted.push_back(tri);
        // Appending a triangle fails the insertion; nothing after can change that.
        if (refill.next_slot >= refill.crossed.size()) return false;
        refill.placed.emplace_back(refill.crossed[refill.next_slot++], tri);
        if (++made == 2) break;
      }
      // The first pair is the two ends: a side that gets no triangle on both cannot
      // be part of a tiling (see InsertByRefill), so the triples after it go untried.
      if (a == 1 && b == 2 && made == 0 && refill.ends_edge) return false;
    }
  }
  return true;
}

std::int32_t TinBuilder::InsertByRefill(const PlanPoint& P1, const PlanPoint& P2,
                                        const std::vector<std::int32_t>& slots) {
  const double mSeg = PlanSlope(P1.X, P1.Y, P2.X, P2.Y);
  const Box seg{std::min(P1.X, P2.X), std::max(P1.X, P2.X), std::min(P1.Y, P2.Y),
                std::max(P1.Y, P2.Y)};

  // The crossing scan over the candidates, in slot order.
  std::vector<std::int32_t> crossed(1), verts(1);
  std::vector<IndexEdge> edges(1);
  for (const std::int32_t j : slots) {
    const IndexTriangle& t = corners_[static_cast<size_t>(j)];
    const std::int32_t c[3] = {t.A, t.B, t.C};
    for (std::int32_t e = 0; e < 3; ++e) {
      const auto a = static_cast<size_t>(c[e]), b = static_cast<size_t>(c[(e + 1) % 3]);
      double xi = 0, yi = 0;
      if (!EdgeCrossed(P1, P2, mSeg, seg, pt_[a].X, pt_[a].Y, pt_[b].X, pt_[b].Y, xi, yi)) continue;
      if ((std::abs(xi - pt_[a].X) < kTol && std::abs(yi - pt_[a].Y) < kTol) ||
          (std::abs(xi - pt_[b].X) < kTol && std::abs(yi - pt_[b].Y) < kTol)) {
        return -1;
      }
      crossed.push_back(j);
      verts.insert(verts.end(), {t.A, t.B, t.C});
      edges.insert(edges.end(), {{t.A, t.B}, {t.B, t.C}, {t.C, t.A}});
    }
  }
  if (crossed.size() == 1) return 0;

  RemoveDuplicates(verts);
  RemoveDuplicates(crossed);

  std::int32_t iP1 = 0, iP2 = 0;
  for (size_t k = 1; k < verts.size(); ++k) {
    const auto v = static_cast<size_t>(verts[k]);
    if (pt_[v].X == P1.X && pt_[v].Y == P1.Y) {
      iP1 = verts[k];
      verts[k] = 0;
    }
    if (pt_[v].X == P2.X && pt_[v].Y == P2.Y) {
      iP2 = static_cast<std::int32_t>(v);
      verts[k] = 0;
    }
  }
  RemoveZeros(verts);

  std::vector<std::int32_t> side1 = {0, iP1, iP2}, side2 = {0, iP1, iP2};
  for (size_t k = 1; k < verts.size(); ++k) {
    const double vx = pt_[static_cast<size_t>(verts[k])].X,
                 vy = pt_[static_cast<size_t>(verts[k])].Y;
    if (std::abs(mSeg) <= 1) {
      const double yl = mSeg * vx - mSeg * P1.X + P1.Y;
      if (vy > yl)
        side1.push_back(verts[k]);
      else if (vy < yl)
        side2.push_back(verts[k]);
    } else {
      const double xl = vy / mSeg + P1.X - P1.Y / mSeg;
      if (vx > xl)
        side1.push_back(verts[k]);
      else if (vx < xl)
        side2.push_back(verts[k]);
    }
  }

  // Crossed edges go; of the others one copy of each stays (the first).
  std::vector<std::pair<std::uint64_t, size_t>> kept;  // key, position
  for (size_t k = 1; k < edges.size(); ++k) {
    const auto a = static_cast<size_t>(edges[k].A), b = static_cast<size_t>(edges[k].B);
    double xi = 0, yi = 0;
    if (EdgeCrossed(P1, P2, mSeg, seg, pt_[a].X, pt_[a].Y, pt_[b].X, pt_[b].Y, xi, yi)) {
      // An earlier segment's edge stays; the exact insertion decides.
      if (constrained_.count(EdgeKey(edges[k].A, edges[k].B))) return -1;
      edges[k] = IndexEdge{};
      continue;
    }
    kept.emplace_back(EdgeKey(edges[k].A, edges[k].B), k);
  }
  std::sort(kept.begin(), kept.end());
  for (size_t i = 1; i < kept.size(); ++i) {
    if (kept[i].first == kept[i - 1].first) edges[kept[i].second] = IndexEdge{};
  }

  // The cavity chain, as the plain loop builds it.
  std::vector<std::int32_t> chain;
  for (size_t k = 1; k < edges.size(); ++k) {
    if (edges[k].A != 0 && edges[k].B != 0) {
      chain = {edges[k].A, edges[k].B};
      edges[k] = IndexEdge{};
      break;
    }
  }
  if (chain.empty()) return -1;
  for (;;) {
    bool grown = false;
    for (size_t k = 1; k < edges.size(); ++k) {
      if (edges[k].A == chain.back()) {
        chain.push_back(edges[k].B);
      } else if (edges[k].B == chain.back()) {
        chain.push_back(edges[k].A);
      } else {
        continue;
      }
      edges[k] = IndexEdge{};
      grown = true;
      break;
    }
    if (grown) continue;
    if (chain.front() == chain.back()) break;
    chain.pop_back();
    if (chain.empty()) return -1;
  }
  std::vector<PlanPoint> poly(1);
  poly.reserve(chain.size() + 1);
  for (const std::int32_t v : chain)
    poly.push_back({pt_[static_cast<size_t>(v)].X, pt_[static_cast<size_t>(v)].Y});
  const auto np = static_cast<std::int32_t>(poly.size()) - 1;

  // Refill into a side list first; nothing changes unless it tiles the cavity.
  // A cavity of a few vertices asks PointInPolygon itself: building the locator's
  // cells cost more than the few points it is asked about.
  // When the ring's neighbours of the first end lie one on each side, a refill that
  // tiles the cavity has a triangle on both ends from each side. Its accepted
  // triangles do not overlap and their turned boundaries sum to the ring, so those at
  // that end form one fan from one neighbour to the other (a second, closed fan would
  // cover the end all round); each triangle of the fan takes its corners from one side
  // list, and only the ends are in both, so the fan passes the other end, between a
  // triangle of each side.
  bool ends_edge = false;
  if (iP1 > 0 && iP2 > 0 && iP1 != iP2 && chain.size() >= 4) {
    const size_t ring = chain.size() - 1;
    const auto at = std::find(chain.begin(), chain.end() - 1, iP1);
    if (at != chain.end() - 1) {
      const auto k = static_cast<size_t>(at - chain.begin());
      const std::int32_t prev = chain[(k + ring - 1) % ring], next = chain[(k + 1) % ring];
      auto on = [](const std::vector<std::int32_t>& side, std::int32_t v) {
        return std::find(side.begin() + 3, side.end(), v) != side.end();
      };
      ends_edge = (on(side1, prev) && on(side2, next)) || (on(side2, prev) && on(side1, next));
    }
  }
  std::optional<PolygonLocator> cavity;
  if (np > kFewCavityVertices) cavity.emplace(poly, np);
  Refill refill{crossed, poly, np, cavity ? &*cavity : nullptr, ends_edge, {}, {}, 1};
  if (!FillBreaklineSide(side1, refill) || !FillBreaklineSide(side2, refill)) return -1;
  const std::vector<IndexTriangle>& accepted = refill.accepted;
  const std::vector<std::pair<std::int32_t, IndexTriangle>>& placed = refill.placed;
  const size_t next_slot = refill.next_slot;
  if (next_slot != crossed.size()) return -1;

  // The new triangles must tile the cavity bounded by the (simple) chain.
  if (!TilesRing(pt_, accepted, chain)) return -1;

  for (const auto& [slot, tri] : placed) Place(slot, tri);
  return 0;
}

std::int32_t TinBuilder::InsertBreakline(const PlanPoint& P1, const PlanPoint& P2) {
  // The plain refill first, so that its triangles stay wherever it manages; the exact
  // insertion then finds nothing left to do, or takes over.
  // Both look at the same triangles: the refill changes only triangles it crossed.
  if (InsertAsEdge(P1, P2)) return 0;
  std::vector<std::int32_t> slots;
  Candidates(P1, P2, PlanSlope(P1.X, P1.Y, P2.X, P2.Y), slots);
  // A segment that is already an edge, with no vertex within 0.001 beside it, leaves
  // the triangles as they are: the triangle with a corner exactly at each end holds
  // the segment, so it is a candidate, and so is every triangle with a corner that
  // near.
  if (AlreadyEdge(P1, P2, slots)) return 0;
  const std::int32_t plain = InsertByRefill(P1, P2, slots);
  return InsertExact(P1, P2, plain, slots);
}

bool TinBuilder::AlreadyEdge(const PlanPoint& P1, const PlanPoint& P2,
                             const std::vector<std::int32_t>& slots) {
  std::int32_t a = 0, b = 0;
  for (const std::int32_t j : slots) {
    const IndexTriangle& t = corners_[static_cast<size_t>(j)];
    std::int32_t ta = 0, tb = 0;
    for (const std::int32_t v : {t.A, t.B, t.C}) {
      if (v < 1 || v > n_) continue;
      const PlanPoint& p = pt_[static_cast<size_t>(v)];
      if (p.X == P1.X && p.Y == P1.Y) ta = v;
      if (p.X == P2.X && p.Y == P2.Y) tb = v;
    }
    if (ta != 0 && tb != 0 && ta != tb) {
      a = ta, b = tb;
      break;
    }
  }
  if (a == 0) return false;
  const PlanPoint& pa = pt_[static_cast<size_t>(a)];
  const PlanPoint& pb = pt_[static_cast<size_t>(b)];
  for (const std::int32_t j : slots) {
    const IndexTriangle& t = corners_[static_cast<size_t>(j)];
    if (t.A == 0 || t.B == 0 || t.C == 0) continue;
    for (const std::int32_t v : {t.A, t.B, t.C}) {
      double along = 0;
      if (v != a && v != b && NearSegment(pa, pb, pt_[static_cast<size_t>(v)], along)) return false;
    }
  }
  constrained_.insert(EdgeKey(a, b));
  return true;
}

PieceReach::PieceReach(const PlanPoint* pt, const IndexTriangle* corners, const PlanPoint& a,
                       const PlanPoint& b, const std::vector<std::int32_t>& slots, bool pieces)
    : a_(a), dx_(b.X - a.X), dy_(b.Y - a.Y), slots_(slots) {
  if (!pieces) return;
  double most = std::max(std::fabs(a.X), std::fabs(a.Y));
  for (const std::int32_t j : slots) {
    const IndexTriangle& t = corners[j];
    if (t.A == 0 || t.B == 0 || t.C == 0) continue;
    for (const std::int32_t v : {t.A, t.B, t.C}) most = std::max({most, std::fabs(pt[v].X), std::fabs(pt[v].Y)});
  }
  // Projections and offsets are sums of two products of differences, each at most
  // 2 most (|dx| + |dy|): 64 ulps of that bound their rounding many times over.
  slack_ = 64 * DBL_EPSILON * 2 * most * (std::fabs(dx_) + std::fabs(dy_));
  // The pieces keep within 0.001 of a-b (offsets are times the length of a-b).
  const double band = 2 * kTol * std::sqrt(dx_ * dx_ + dy_ * dy_) + slack_;
  if (!(std::isfinite(slack_) && std::isfinite(band))) return;
  for (const std::int32_t j : slots) {
    const IndexTriangle& t = corners[j];
    if (t.A == 0 || t.B == 0 || t.C == 0) continue;
    const PlanPoint* c[3] = {&pt[t.A], &pt[t.B], &pt[t.C]};
    double off[3], along[3];
    for (int k = 0; k < 3; ++k) {
      off[k] = Offset(*c[k]);
      along[k] = Along(*c[k]);
    }
    Extent e{HUGE_VAL, -HUGE_VAL, j};
    for (int k = 0; k < 3; ++k) {
      const int m = (k + 1) % 3;
      const double op = off[k], oq = off[m], tp = along[k], tq = along[m];
      if ((op > band && oq > band) || (op < -band && oq < -band)) continue;
      double lo = std::min(tp, tq), hi = std::max(tp, tq);
      // An edge well across the band: only its stretch inside, from where its offset
      // meets the band's sides (the rounding of those fractions is far below 1e-9).
      if (std::fabs(oq - op) > 4 * band) {
        const double f1 = (-band - op) / (oq - op), f2 = (band - op) / (oq - op);
        const double f_lo = std::clamp(std::min(f1, f2) - 1e-9, 0.0, 1.0);
        const double f_hi = std::clamp(std::max(f1, f2) + 1e-9, 0.0, 1.0);
        const double t1 = tp + f_lo * (tq - tp), t2 = tp + f_hi * (tq - tp);
        lo = std::min(t1, t2);
        hi = std::max(t1, t2);
      }
      e.lo = std::min(e.lo, lo);
      e.hi = std::max(e.hi, hi);
    }
    if (e.lo > e.hi) continue;  // off the band: it meets no piece
    if (!(std::isfinite(e.lo) && std::isfinite(e.hi))) {
      extents_.clear();
      return;
    }
    e.lo -= slack_;
    e.hi += slack_;
    extents_.push_back(e);
  }
  std::sort(extents_.begin(), extents_.end(),
            [](const Extent& p, const Extent& q) { return p.lo < q.lo || (p.lo == q.lo && p.slot < q.slot); });
  sweep_ = true;
}

const std::vector<std::int32_t>& PieceReach::For(const PlanPoint& u, const PlanPoint& w) {
  if (!sweep_) return slots_;
  const double tu = Along(u), tw = Along(w);
  const double lo = std::min(tu, tw) - slack_, hi = std::max(tu, tw) + slack_;
  while (next_ < extents_.size() && extents_[next_].lo <= hi) active_.push_back(extents_[next_++]);
  // The pieces' starts only grow: an extent ending before this one's is done.
  std::erase_if(active_, [&](const Extent& e) { return e.hi < lo; });
  found_.clear();
  for (const Extent& e : active_) found_.push_back(e.slot);
  std::sort(found_.begin(), found_.end());
  return found_;
}

std::int32_t TinBuilder::InsertExact(const PlanPoint& P1, const PlanPoint& P2,
                                     std::int32_t plain, const std::vector<std::int32_t>& slots) {
  // The ends: the vertex at the end, or else the first within 0.001 in X and Y (the
  // end was a repeat the sweep left out).
  std::int32_t a = 0, b = 0, near_a = 0, near_b = 0;
  auto match = [&](std::int32_t v, const PlanPoint& P, std::int32_t& exact, std::int32_t& near) {
    const PlanPoint& p = pt_[static_cast<size_t>(v)];
    if (p.X == P.X && p.Y == P.Y) {
      exact = v;
    } else if (std::abs(p.X - P.X) < kTol && std::abs(p.Y - P.Y) < kTol) {
      if (near == 0 || v < near) near = v;
    }
  };
  for (const std::int32_t j : slots) {
    const IndexTriangle& t = corners_[static_cast<size_t>(j)];
    if (t.A == 0 || t.B == 0 || t.C == 0) continue;
    for (const std::int32_t v : {t.A, t.B, t.C}) {
      match(v, P1, a, near_a);
      match(v, P2, b, near_b);
    }
  }
  if (a == 0) a = near_a;
  if (b == 0) b = near_b;
  // An end that is no vertex lies outside a given hull: the segment crosses it, or
  // no triangle reaches it. The refill has told which.
  if (a == 0 || b == 0) return plain;
  if (a == b) return 0;
  const PlanPoint& pa = pt_[static_cast<size_t>(a)];
  const PlanPoint& pb = pt_[static_cast<size_t>(b)];
  // Already an edge (the refill's, or the sweep's) with no vertex within 0.001 beside
  // it: kept as it is. An edge with one beside it bends through it too, as any other
  // segment does: a later segment ending at that vertex from the far side would
  // otherwise cross it and be refused (lines beside the other survey's corners in a
  // cut and fill).
  for (const std::int32_t j : slots) {
    const IndexTriangle& t = corners_[static_cast<size_t>(j)];
    if (!((t.A == a || t.B == a || t.C == a) && (t.A == b || t.B == b || t.C == b))) continue;
    bool beside = false;
    for (const std::int32_t k : slots) {
      const IndexTriangle& u = corners_[static_cast<size_t>(k)];
      if (u.A == 0 || u.B == 0 || u.C == 0) continue;
      for (const std::int32_t v : {u.A, u.B, u.C}) {
        double along = 0;
        beside = beside || (v != a && v != b && NearSegment(pa, pb, pt_[static_cast<size_t>(v)], along));
      }
    }
    if (beside) break;
    constrained_.insert(EdgeKey(a, b));
    return 0;
  }
  std::vector<std::int32_t> corners;
  for (const std::int32_t j : slots) {
    const IndexTriangle& t = corners_[static_cast<size_t>(j)];
    if (t.A == 0 || t.B == 0 || t.C == 0) continue;
    corners.insert(corners.end(), {t.A, t.B, t.C});
  }
  std::sort(corners.begin(), corners.end());
  corners.erase(std::unique(corners.begin(), corners.end()), corners.end());

  // The vertices on the segment, or within 0.001 of it, split it into pieces, in
  // order from a to b: the line bends through them rather than leave a triangle
  // flatter than that beside them.
  std::vector<std::pair<double, std::int32_t>> stops;
  for (const std::int32_t v : corners) {
    double t = 0;
    if (v != a && v != b && NearSegment(pa, pb, pt_[static_cast<size_t>(v)], t))
      stops.emplace_back(t, v);
  }
  std::sort(stops.begin(), stops.end());
  stops.insert(stops.begin(), {0.0, a});
  stops.emplace_back(0.0, b);

  std::vector<std::pair<std::int32_t, IndexTriangle>> placed;
  std::vector<std::int32_t> crossed;
  PieceReach reach(pt_.data(), corners_.data(), pa, pb, slots, stops.size() > 2);
  for (size_t i = 0; i + 1 < stops.size(); ++i) {
    const std::int32_t u = stops[i].second, w = stops[i + 1].second;
    const PlanPoint& pu = pt_[static_cast<size_t>(u)];
    const PlanPoint& pw = pt_[static_cast<size_t>(w)];
    // Nothing crossed: the piece is an edge, or no triangle reaches it.
    crossed.clear();
    for (const std::int32_t j : reach.For(pu, pw)) {
      const IndexTriangle& t = corners_[static_cast<size_t>(j)];
      if (t.A == 0 || t.B == 0 || t.C == 0) continue;
      if (Meets(pu, pw, pt_[static_cast<size_t>(t.A)], pt_[static_cast<size_t>(t.B)],
                pt_[static_cast<size_t>(t.C)])) {
        crossed.push_back(j);
      }
    }
    if (!crossed.empty() && !RefillPiece(u, w, crossed, placed)) return -1;
  }

  EnsureGrid();
  for (const auto& [slot, tri] : placed) Place(slot, tri);
  for (size_t i = 0; i + 1 < stops.size(); ++i)
    constrained_.insert(EdgeKey(stops[i].second, stops[i + 1].second));
  return 0;
}

bool TinBuilder::RefillPiece(std::int32_t u, std::int32_t w,
                             const std::vector<std::int32_t>& crossed,
                             std::vector<std::pair<std::int32_t, IndexTriangle>>& placed) const {
  std::vector<IndexTriangle> tri;
  for (const std::int32_t j : crossed) tri.push_back(corners_[static_cast<size_t>(j)]);
  if (!FlipIn(pt_, u, w, tri, constrained_)) return false;
  for (size_t k = 0; k < tri.size(); ++k) placed.emplace_back(crossed[k], tri[k]);
  return true;
}

// The edge path. A segment whose ends are the two corners of an edge is that edge: it
// leaves the triangles as they are when no vertex lies within 0.001 beside it, and
// only its edge is marked, from the stars of its ends (the triangles around each
// vertex) and the vertices by exact position. Such a vertex lies in one of the two
// closed fans around the ends, as long as their far sides (but those ending at the
// other end) keep farther away: a point x on such a far side around a sees a-b under
// an angle no smaller than the nearer of that side's ends does (the triangles'
// angles at a do not overlap), which is an angle between two edges from a, so x lies
// at least r `acute` from the segment (r, past a right angle), and so does every
// corner of the fan but b. Those bounds are kept by vertex (FanOf).
//
// A segment between the far corners of two triangles on one edge may need the plain
// refill of those two triangles alone. The edge test accepts an edge only for a
// point (xi, yi) in both boxes widened by 0.001 and outside the open 0.001-boxes of
// the ends. That point lies within rounding of both lines, within delta of them
// together: about S (1.1e-15 |m| + 6.4e-10) for the largest coordinate S and the
// segment's slope m (the second term from the slope 9e9 of an upright line); delta
// takes about ten times that. So an accepted edge comes within 2 sqrt(2) 0.001 +
// 2.5 delta of the segment, and one from an end v of the segment makes an angle with
// it whose sine is at most delta / 0.001 (the point is 0.001 or more from v). Every
// edge that close to a-b is an edge of a triangle around a or b, as long as the far
// sides of those triangles (other than the shared one) keep farther away and both
// fans close; the remaining edges from a and b are then the only others the test
// could accept: each is cleared by its angle, or else by the test itself.
void TinBuilder::EnsureStars() {
  if (!star_.empty()) return;
  const auto n = static_cast<size_t>(n_);
  // The tables by vertex are the phase's largest fresh memory: mapped at once, in
  // large pages where the system gives them, rather than one small page per fault.
  std::vector<std::int32_t> count;
  ReserveFresh(count, n + 1);
  count.assign(n + 1, 0);
  auto corner = [&](std::int32_t v) { return v >= 1 && v <= n_; };
  for (std::int32_t s = 1; s <= count_; ++s) {
    const IndexTriangle& t = corners_[static_cast<size_t>(s)];
    for (const std::int32_t v : {t.A, t.B, t.C}) {
      if (corner(v)) ++count[static_cast<size_t>(v)];
    }
  }
  ReserveFresh(star_, n + 1);
  star_.assign(n + 1, StarLine{});
  for (std::int32_t s = 1; s <= count_; ++s) {
    const IndexTriangle& t = corners_[static_cast<size_t>(s)];
    for (const std::int32_t v : {t.A, t.B, t.C}) {
      if (!corner(v)) continue;
      StarLine& line = star_[static_cast<size_t>(v)];
      if (line.count < 0) continue;
      if (line.count == std::ssize(line.slot)) {
        line.count = -1;
        continue;
      }
      line.slot[line.count++] = s;
    }
  }
  size_t size = 16;
  while (size < 2 * n + 2) size *= 2;
  ReserveFresh(at_, size);
  at_.assign(size, 0);
  double most = 0;
  for (std::int32_t v = 1; v <= n_; ++v) {
    const PlanPoint& p = pt_[static_cast<size_t>(v)];
    most = std::max({most, std::fabs(p.X), std::fabs(p.Y)});
    if (count[static_cast<size_t>(v)] == 0) continue;
    // A second corner at the same place makes the place ambiguous: entry -v.
    for (size_t k = PositionSlot(p.X, p.Y, size - 1);; k = (k + 1) & (size - 1)) {
      const std::int32_t e = at_[k];
      if (e == 0) {
        at_[k] = v;
        break;
      }
      const PlanPoint& q = pt_[static_cast<size_t>(e < 0 ? -e : e)];
      if (q.X == p.X && q.Y == p.Y) {
        at_[k] = -std::abs(e);
        break;
      }
    }
  }
  reach_ = 1 + most;
  constrained_.SetVertices(n_);
  // Nearly every line is one edge.
  constrained_.Reserve(static_cast<std::size_t>(std::max(planned_lines_, 0)));
  ReserveFresh(fan_, n + 1);
  fan_.assign(n + 1, {std::nan(""), 0});
}

bool TinBuilder::FarSide(std::int32_t slot, std::int32_t v, std::int32_t& p,
                         std::int32_t& q) const {
  const IndexTriangle& t = corners_[static_cast<size_t>(slot)];
  if (t.A == v) {
    p = t.B, q = t.C;
  } else if (t.B == v) {
    p = t.C, q = t.A;
  } else if (t.C == v) {
    p = t.A, q = t.B;
  } else {
    return false;
  }
  return p >= 1 && p <= n_ && q >= 1 && q <= n_;
}

const TinBuilder::FanBound& TinBuilder::FanOf(std::int32_t v) {
  FanBound& f = fan_[static_cast<size_t>(v)];
  if (!std::isnan(f.r)) return f;
  f = {-1, 0};
  const std::span<const std::int32_t> star = Star(v);
  if (star.empty() || star.size() > kMostFan) return f;
  const PlanPoint& pv = pt_[static_cast<size_t>(v)];
  std::int32_t link[2 * kMostFan];
  size_t links = 0;
  double r2 = HUGE_VAL;
  for (const std::int32_t slot : star) {
    std::int32_t p, q;
    if (!FarSide(slot, v, p, q)) return f;
    const PlanPoint& pp = pt_[static_cast<size_t>(p)];
    const PlanPoint& pq = pt_[static_cast<size_t>(q)];
    if (Orient2d(pv.X, pv.Y, pp.X, pp.Y, pq.X, pq.Y) == 0) return f;
    r2 = std::min(r2, PointSegment2(pv, pp, pq));
    link[links++] = p;
    link[links++] = q;
  }
  std::sort(link, link + links);
  // Each link vertex ends two far sides: the fan closes. The edges to them, with their
  // lengths: at least a millionth of the coordinates' reach, the sines below are good
  // to about 1e-9.
  double ex[kMostFan], ey[kMostFan], el[kMostFan];
  size_t k = 0;
  for (size_t i = 0; i < links; i += 2, ++k) {
    if (link[i] != link[i + 1] || (i + 2 < links && link[i + 2] == link[i])) return f;
    const PlanPoint& px = pt_[static_cast<size_t>(link[i])];
    ex[k] = px.X - pv.X, ey[k] = px.Y - pv.Y;
    el[k] = std::sqrt(ex[k] * ex[k] + ey[k] * ey[k]);
    if (!(el[k] >= 1e-6 * reach_)) return f;
  }
  double acute = 1;
  for (size_t i = 0; i < k; ++i) {
    for (size_t j = i + 1; j < k; ++j) {
      if (!(ex[i] * ex[j] + ey[i] * ey[j] > 0)) continue;
      acute = std::min(acute, std::fabs(ex[i] * ey[j] - ey[i] * ex[j]) / (el[i] * el[j]));
    }
  }
  f = {std::sqrt(r2), acute};
  return f;
}

std::int32_t TinBuilder::VertexAt(const PlanPoint& P) const {
  if (at_.empty() || !std::isfinite(P.X) || !std::isfinite(P.Y)) return 0;
  const size_t mask = at_.size() - 1;
  for (size_t k = PositionSlot(P.X, P.Y, mask);; k = (k + 1) & mask) {
    const std::int32_t e = at_[k];
    if (e == 0) return 0;
    const PlanPoint& q = pt_[static_cast<size_t>(e < 0 ? -e : e)];
    if (q.X == P.X && q.Y == P.Y) return e < 0 ? -1 : e;
  }
}

void TinBuilder::Prefetch(const PlanPoint& P1, const PlanPoint& P2, int stage) const {
  if (at_.empty() || !std::isfinite(P1.X) || !std::isfinite(P1.Y) || !std::isfinite(P2.X) ||
      !std::isfinite(P2.Y)) {
    return;
  }
  const size_t mask = at_.size() - 1;
  for (const PlanPoint* P : {&P1, &P2}) {
    const size_t k = PositionSlot(P->X, P->Y, mask);
    if (stage == 0) {
      __builtin_prefetch(&at_[k]);
      continue;
    }
    const std::int32_t v = at_[k];
    if (v < 1 || v > n_) continue;
    const StarLine& line = star_[static_cast<size_t>(v)];
    if (stage == 1) {
      __builtin_prefetch(&line);
      __builtin_prefetch(&pt_[static_cast<size_t>(v)]);
      __builtin_prefetch(&fan_[static_cast<size_t>(v)]);
      continue;
    }
    // The shared edge is looked for around the first end only.
    if (P != &P1) break;
    for (std::int32_t i = 0; i < line.count; ++i) {
      __builtin_prefetch(&corners_[static_cast<size_t>(line.slot[i])]);
    }
  }
}

std::span<const std::int32_t> TinBuilder::Star(std::int32_t v) const {
  if (star_.empty() || v < 1 || v > n_) return {};
  const StarLine& line = star_[static_cast<size_t>(v)];
  if (line.count <= 0) return {};
  return {line.slot, static_cast<size_t>(line.count)};
}

void TinBuilder::Place(std::int32_t slot, const IndexTriangle& tri) {
  IndexTriangle& at = corners_[static_cast<size_t>(slot)];
  const IndexTriangle old = at;
  at = tri;
  if (!tie_edges_all_ && tri.A > 0 && tri.B > 0 && tri.C > 0) {
    for (const auto& [p, q] : {std::pair{tri.A, tri.B}, std::pair{tri.B, tri.C}, std::pair{tri.C, tri.A}}) {
      tie_edges_.push_back(TieEdgeKey(p, q));
    }
    if (MayBeFlat(pt_[static_cast<size_t>(tri.A)], pt_[static_cast<size_t>(tri.B)], pt_[static_cast<size_t>(tri.C)])) {
      tie_flat_ = true;
    }
  }
  grid_->Add(BoxOf(slot));
  if (star_.empty()) return;
  for (const std::int32_t v : {old.A, old.B, old.C, tri.A, tri.B, tri.C}) {
    if (v >= 1 && v <= n_) fan_[static_cast<size_t>(v)].r = std::nan("");
  }
  for (const std::int32_t v : {old.A, old.B, old.C}) {
    if (v < 1 || v > n_) continue;
    StarLine& line = star_[static_cast<size_t>(v)];
    if (line.count < 0) continue;
    std::int32_t* last = line.slot + line.count;
    std::int32_t* it = std::find(line.slot, last, slot);
    if (it == last) {
      line.count = -1;
      continue;
    }
    *it = *(last - 1);
    --line.count;
  }
  for (const std::int32_t v : {tri.A, tri.B, tri.C}) {
    if (v < 1 || v > n_) continue;
    StarLine& line = star_[static_cast<size_t>(v)];
    if (line.count < 0) continue;
    if (line.count == std::ssize(line.slot)) {
      line.count = -1;
      continue;
    }
    line.slot[line.count++] = slot;
  }
}

bool TinBuilder::InsertAsEdge(const PlanPoint& P1, const PlanPoint& P2) {
  if (!edge_path_) return false;
  EnsureStars();
  const std::int32_t a = VertexAt(P1), b = VertexAt(P2);
  if (a <= 0 || b <= 0 || a == b) return false;
  const std::span<const std::int32_t> star_a = Star(a);
  for (const std::int32_t slot : star_a) {
    const IndexTriangle& t = corners_[static_cast<size_t>(slot)];
    if (t.A != b && t.B != b && t.C != b) continue;
    // Already an edge: it stays as it is when no vertex lies within 0.001 beside it
    // (else it bends through them, the plain way). The vertices that near lie in the
    // two fans, whose far sides and corners away from the other end keep at least
    // r acute from the segment (see above).
    auto clear = [&](const FanBound& f) {
      return f.r >= 0 && (f.r - 1e-14 * reach_) * (f.acute - 1e-9) > 1.01 * kTol + 1e-12 * reach_;
    };
    if (!clear(FanOf(a)) || !clear(FanOf(b))) return false;
    constrained_.insert(EdgeKey(a, b));
    if (stats_) ++stats_->constraint_edges;
    return true;
  }
  const std::span<const std::int32_t> star_b = Star(b);
  if (star_a.empty() || star_b.empty()) return false;

  const double mSeg = PlanSlope(P1.X, P1.Y, P2.X, P2.Y);
  if (!std::isfinite(mSeg)) return false;
  const Box seg{std::min(P1.X, P2.X), std::max(P1.X, P2.X), std::min(P1.Y, P2.Y),
                std::max(P1.Y, P2.Y)};
  // See above: delta, the reach of an accepted edge, and the sine of the angle. The
  // slack of 1e-12 * reach_ covers the rounding of the checks below.
  const double delta = reach_ * (1e-8 + 1e-14 * (std::fabs(mSeg) + 1));
  const double reach = 2.9 * kTol + 2.5 * delta + 1e-12 * reach_;
  const double reach2 = reach * reach;
  const double sine = 2 * delta / kTol + 1e-12;
  const double sine2 = sine * sine;
  const double dx = P2.X - P1.X, dy = P2.Y - P1.Y;
  const double len2 = dx * dx + dy * dy;
  const double lim = reach * std::sqrt(len2);

  // The edge from end v to x is never accepted: its angle with the segment, or the
  // test itself in both directions.
  auto fan_clear = [&](const PlanPoint& v, const PlanPoint& px) {
    const double wx = px.X - v.X, wy = px.Y - v.Y;
    const double cross = dx * wy - dy * wx;
    if (cross * cross > sine2 * len2 * (wx * wx + wy * wy)) return true;
    double xi = 0, yi = 0;
    return !EdgeCrossed(P1, P2, mSeg, seg, v.X, v.Y, px.X, px.Y, xi, yi) &&
           !EdgeCrossed(P1, P2, mSeg, seg, px.X, px.Y, v.X, v.Y, xi, yi);
  };
  // Whether an end v lies farther than `reach` from the line through p and q.
  auto off_line = [&](const PlanPoint& v, const PlanPoint& pp, const PlanPoint& pq) {
    const double ex = pq.X - pp.X, ey = pq.Y - pp.Y;
    const double c = ex * (v.Y - pp.Y) - ey * (v.X - pp.X);
    return c * c > reach2 * (ex * ex + ey * ey);
  };
  // The edge p-q keeps farther than `reach` from the segment.
  auto far = [&](const PlanPoint& pp, const PlanPoint& pq) {
    // Both on one side of the segment's line, away from it.
    const double cp = dx * (pp.Y - P1.Y) - dy * (pp.X - P1.X);
    const double cq = dx * (pq.Y - P1.Y) - dy * (pq.X - P1.X);
    if ((cp > lim && cq > lim) || (cp < -lim && cq < -lim)) return true;
    // Both behind an end: the end is the nearest point of the segment.
    const double tp = dx * (pp.X - P1.X) + dy * (pp.Y - P1.Y);
    const double tq = dx * (pq.X - P1.X) + dy * (pq.Y - P1.Y);
    if (tp <= 0 && tq <= 0) return off_line(P1, pp, pq);
    if (tp >= len2 && tq >= len2) return off_line(P2, pp, pq);
    const int o1 = Orient2d(P1.X, P1.Y, P2.X, P2.Y, pp.X, pp.Y);
    const int o2 = Orient2d(P1.X, P1.Y, P2.X, P2.Y, pq.X, pq.Y);
    const int o3 = Orient2d(pp.X, pp.Y, pq.X, pq.Y, P1.X, P1.Y);
    const int o4 = Orient2d(pp.X, pp.Y, pq.X, pq.Y, P2.X, P2.Y);
    if (o1 * o2 <= 0 && o3 * o4 <= 0) return false;
    const double d2 = std::min({PointSegment2(pp, P1, P2), PointSegment2(pq, P1, P2),
                                PointSegment2(P1, pp, pq), PointSegment2(P2, pp, pq)});
    return d2 > reach2;
  };
  // The fan around end v (the other end w): every triangle turned, its far side away
  // unless it is the side `across`, none ending at w, closed (each far vertex ends two
  // far sides), and its edges from v cleared.
  auto fan = [&](std::int32_t v, std::int32_t w, std::span<const std::int32_t> star,
                 std::uint64_t across) {
    if (star.size() > kMostFan) return false;
    const PlanPoint& pv = pt_[static_cast<size_t>(v)];
    std::int32_t link[2 * kMostFan];
    size_t links = 0;
    for (const std::int32_t slot : star) {
      std::int32_t p, q;
      if (!FarSide(slot, v, p, q)) return false;
      const PlanPoint& pp = pt_[static_cast<size_t>(p)];
      const PlanPoint& pq = pt_[static_cast<size_t>(q)];
      if (Orient2d(pv.X, pv.Y, pp.X, pp.Y, pq.X, pq.Y) == 0) return false;
      if (p == w || q == w) return false;
      if (EdgeKey(p, q) != across && !far(pp, pq)) return false;
      link[links++] = p;
      link[links++] = q;
    }
    std::sort(link, link + links);
    for (size_t i = 0; i < links; i += 2) {
      if (link[i] != link[i + 1] || (i + 2 < links && link[i + 2] == link[i])) return false;
      if (!fan_clear(pv, pt_[static_cast<size_t>(link[i])])) return false;
    }
    return true;
  };

  // One flip: a and b face each other across the side p-q of two triangles, and the
  // two fans show (with p-q the one side allowed near) that no edge but p-q could
  // pass the crossing test. The plain scan over all candidates then finds exactly
  // what it finds over these two, so the plain refill of the two decides: on success
  // it is the plain steps' result, and the exact insertion afterwards only finds the
  // edge there. Otherwise nothing changed and the plain steps run.
  std::int32_t s1 = 0, s2 = 0;
  std::uint64_t across = 0;
  for (const std::int32_t ta : star_a) {
    std::int32_t p, q;
    if (!FarSide(ta, a, p, q)) return false;
    for (const std::int32_t tb : star_b) {
      std::int32_t r, s;
      if (FarSide(tb, b, r, s) && r == q && s == p) {
        s1 = ta, s2 = tb, across = EdgeKey(p, q);
      }
    }
  }
  if (across == 0 || constrained_.count(across)) return false;
  if (!fan(a, b, star_a, across) || !fan(b, a, star_b, across)) return false;
  EnsureGrid();
  const std::vector<std::int32_t> pair = {std::min(s1, s2), std::max(s1, s2)};
  if (InsertByRefill(P1, P2, pair) != 0) return false;
  const IndexTriangle& t = corners_[static_cast<size_t>(s1)];
  if (!((t.A == a || t.B == a || t.C == a) && (t.A == b || t.B == b || t.C == b))) return false;
  constrained_.insert(EdgeKey(a, b));
  if (stats_) ++stats_->constraint_flips;
  return true;
}

}  // namespace mdv::terrain
