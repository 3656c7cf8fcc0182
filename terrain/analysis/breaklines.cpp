// Breakline insertion: InsertBreakline and FillBreaklineSide.
//
// The specified insertion scans every triangle with the edge test. Which edges the
// test can accept is bounded without trusting its arithmetic: the crossing point
// (xi, yi) must lie in the segment's box and in the edge's box, both widened by
// 0.001, and yi is computed from xi on the segment's line y = m (x - P1.X) + P1.Y,
// so the point lies within the rounding of that expression of the line, however
// wild xi is. Only triangles whose box comes that close to the line inside the
// segment's box can be crossed; the triangle grid hands them out, and the scan runs
// over them in slot order, so the lists it builds are the specified ones.
//
// The rest works on those short lists as specified. The quadratic list clean-ups
// are replaced by equivalents (the first entry with a later duplicate takes the last
// entry: positions before it never gain a duplicate, so one forward pass with counts
// does it). The refill is checked before anything changes: it must use every
// crossed slot, append nothing, and tile the cavity (every new triangle turned
// counterclockwise, their boundary is the cavity ring); otherwise the insertion
// fails and the triangulation stays as it was. The refill also skips a candidate
// that overlaps a triangle it has already accepted: co-circular vertices (grids)
// would otherwise have both diagonals of a square accepted.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/polygon_locator_p.h"
#include "terrain/analysis/tin_builder_p.h"
#include "terrain/analysis/triangle_grid_p.h"
#include "terrain/model/geometry.h"

namespace mdv::terrain {
namespace {

constexpr double kTol = 0.001;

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

// The specified duplicate removal, in one pass (see the file comment).
void RemoveDuplicates(std::vector<std::int32_t>& list) {
  std::unordered_map<std::int32_t, std::int32_t> count;
  for (size_t k = 1; k < list.size(); ++k) ++count[list[k]];
  size_t i = 1;
  while (i < list.size()) {
    std::int32_t& c = count[list[i]];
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

}  // namespace

void TinBuilder::EnsureGrid() {
  if (grid_) return;
  // Every triangle's box lies within the box of the vertices.
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (std::int32_t v = 1; v <= n_; ++v) {
    const PlanPoint& p = pt_[static_cast<size_t>(v)];
    x0 = std::min(x0, p.X), x1 = std::max(x1, p.X);
    y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
  }
  grid_ = std::make_unique<TriangleGrid>(x0, y0, x1, y1, count_);
  std::vector<std::uint64_t> cells(static_cast<size_t>(count_) + 1);
  for (std::int32_t s = 1; s <= count_; ++s) {
    const TriangleGrid::Entry e = BoxOf(s);
    cells[static_cast<size_t>(s)] = grid_->Cells(e.xmin, e.ymin, e.xmax, e.ymax);
  }
  grid_->Build(cells);
  grid_seen_.assign(static_cast<size_t>(count_) + 1, 0);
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
      for (const std::span<const std::int32_t> ids : {grid_->Built(c, r), grid_->Added(c, r)}) {
        for (const std::int32_t slot : ids) {
          if (grid_seen_[static_cast<size_t>(slot)] == grid_query_) continue;
          grid_seen_[static_cast<size_t>(slot)] = grid_query_;
          const TriangleGrid::Entry e = BoxOf(slot);
          if (e.xmax < q.xmin || e.xmin > q.xmax || e.ymax < q.ymin || e.ymin > q.ymax) continue;
          if (!near_line(e.xmin, e.ymin, e.xmax, e.ymax)) continue;
          slots.push_back(slot);
        }
      }
    }
  }
  std::sort(slots.begin(), slots.end());
}

bool TinBuilder::FillBreaklineSide(const std::vector<std::int32_t>& L, Refill& refill) const {
  // Every triple of the side in list order; the circle and the centroid as specified,
  // then the overlap check. Both the stale centre of a collinear candidate and the
  // position code carry over from one candidate to the next, as they did.
  const auto n = static_cast<std::int32_t>(L.size()) - 1;
  double xc = 0, yc = 0, rr = 0;
  std::int16_t code = 0;
  // The side vertex that last found a circle not empty: neighbouring triples share
  // most of their circle, so it is tried first (the answer does not depend on the
  // order of the tries).
  std::int32_t blocker = 0;
  for (std::int32_t a = 1; a <= n - 2; ++a) {
    for (std::int32_t b = a + 1; b <= n - 1; ++b) {
      int made = 0;
      for (std::int32_t c = b + 1; c <= n; ++c) {
        const auto ia = static_cast<size_t>(L[static_cast<size_t>(a)]);
        const auto ib = static_cast<size_t>(L[static_cast<size_t>(b)]);
        const auto ic = static_cast<size_t>(L[static_cast<size_t>(c)]);
        double s[3] = {Distance2D(pt_[ia].X, pt_[ia].Y, pt_[ib].X, pt_[ib].Y),
                       Distance2D(pt_[ib].X, pt_[ib].Y, pt_[ic].X, pt_[ic].Y),
                       Distance2D(pt_[ic].X, pt_[ic].Y, pt_[ia].X, pt_[ia].Y)};
        std::sort(s, s + 3);
        if (std::abs(s[2] - (s[0] + s[1])) < kTol) continue;
        const double gx = (pt_[ia].X + pt_[ib].X + pt_[ic].X) / 3;
        const double gy = (pt_[ia].Y + pt_[ib].Y + pt_[ic].Y) / 3;
        // The radius is the root of rr, so the test below compares with it exactly.
        CircumCircleSquared(0, 0, pt_[ib].X - pt_[ia].X, pt_[ib].Y - pt_[ia].Y,
                            pt_[ic].X - pt_[ia].X, pt_[ic].Y - pt_[ia].Y, xc, yc, rr);
        auto inside = [&](std::int32_t m) {
          if (m == a || m == b || m == c) return false;
          const auto im = static_cast<size_t>(L[static_cast<size_t>(m)]);
          const double qx = pt_[im].X - pt_[ia].X, qy = pt_[im].Y - pt_[ia].Y;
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
        const std::int16_t found = refill.cavity.Locate(gx, gy);
        if (found != PolygonLocator::kUndecided) code = found;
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
    }
  }
  return true;
}

std::int32_t TinBuilder::InsertBreakline(const PlanPoint& P1, const PlanPoint& P2) {
  const double mSeg = PlanSlope(P1.X, P1.Y, P2.X, P2.Y);
  const Box seg{std::min(P1.X, P2.X), std::max(P1.X, P2.X), std::min(P1.Y, P2.Y),
                std::max(P1.Y, P2.Y)};
  std::vector<std::int32_t> slots;
  Candidates(P1, P2, mSeg, slots);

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
  std::map<std::pair<std::int32_t, std::int32_t>, char> kept;
  for (size_t k = 1; k < edges.size(); ++k) {
    const auto a = static_cast<size_t>(edges[k].A), b = static_cast<size_t>(edges[k].B);
    double xi = 0, yi = 0;
    if (EdgeCrossed(P1, P2, mSeg, seg, pt_[a].X, pt_[a].Y, pt_[b].X, pt_[b].Y, xi, yi)) {
      edges[k] = IndexEdge{};
      continue;
    }
    const std::pair<std::int32_t, std::int32_t> key{std::min(edges[k].A, edges[k].B),
                                                    std::max(edges[k].A, edges[k].B)};
    if (!kept.emplace(key, 0).second) edges[k] = IndexEdge{};
  }

  // The cavity chain, as specified.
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
  const PolygonLocator cavity(poly, np);
  Refill refill{crossed, cavity, {}, {}, 1};
  if (!FillBreaklineSide(side1, refill) || !FillBreaklineSide(side2, refill)) return -1;
  const std::vector<IndexTriangle>& accepted = refill.accepted;
  const std::vector<std::pair<std::int32_t, IndexTriangle>>& placed = refill.placed;
  const size_t next_slot = refill.next_slot;
  if (next_slot != crossed.size()) return -1;

  // The new triangles must tile the cavity bounded by the (simple) chain.
  std::vector<std::int32_t> ring(chain.begin(), chain.end() - 1);
  std::sort(ring.begin(), ring.end());
  if (std::adjacent_find(ring.begin(), ring.end()) != ring.end()) return -1;
  std::map<std::pair<std::int32_t, std::int32_t>, int> coef;
  auto add = [&](std::int32_t a, std::int32_t b, int w) {
    if (a < b) {
      coef[{a, b}] += w;
    } else {
      coef[{b, a}] -= w;
    }
  };
  for (const IndexTriangle& t : accepted) {
    if (t.A == 0 || t.B == 0 || t.C == 0) return -1;
    const auto a = static_cast<size_t>(t.A), b = static_cast<size_t>(t.B),
               c = static_cast<size_t>(t.C);
    const int turn = Orient2d(pt_[a].X, pt_[a].Y, pt_[b].X, pt_[b].Y, pt_[c].X, pt_[c].Y);
    if (turn == 0) return -1;
    add(t.A, t.B, turn);
    add(t.B, t.C, turn);
    add(t.C, t.A, turn);
  }
  int sign = 0;
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    const std::int32_t a = chain[i], b = chain[i + 1];
    const auto it = coef.find({std::min(a, b), std::max(a, b)});
    if (it == coef.end()) return -1;
    const int along = a < b ? it->second : -it->second;
    if (along != 1 && along != -1) return -1;
    if (sign == 0) sign = along;
    if (along != sign) return -1;
    it->second = 0;
  }
  for (const auto& [edge, c] : coef) {
    if (c != 0) return -1;
  }

  for (const auto& [slot, tri] : placed) {
    corners_[static_cast<size_t>(slot)] = tri;
    grid_->Add(BoxOf(slot));
  }
  return 0;
}

}  // namespace mdv::terrain
