#include "terrain/tests/reference_triangulator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <utility>

#include "base/numbers.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/tin_ties_p.h"
#include "terrain/analysis/triangulation_p.h"
#include "terrain/model/geometry.h"

namespace mdv::terrain::testing {

// The ring test, exact: 3 on an edge, else 4 when the ring winds around the point
// (its closing edge counted when it is open), 1 when not; 0 below 3 vertices.
std::int16_t ReferenceRingCode(const std::vector<PlanPoint>& poly, std::int32_t np, double x, double y) {
  if (np < 3) return 0;
  std::int32_t w = 0;
  for (std::int32_t i = 1; i <= np; ++i) {
    const PlanPoint& a = poly[static_cast<size_t>(i)];
    const PlanPoint& b = poly[static_cast<size_t>(i == np ? 1 : i + 1)];
    const int turn = Orient2d(a.X, a.Y, b.X, b.Y, x, y);
    if (turn == 0 && x >= std::min(a.X, b.X) && x <= std::max(a.X, b.X) && y >= std::min(a.Y, b.Y) &&
        y <= std::max(a.Y, b.Y)) {
      return 3;
    }
    if (a.Y <= y && b.Y > y && turn > 0) ++w;
    if (a.Y > y && b.Y <= y && turn < 0) --w;
  }
  return w == 0 ? 1 : 4;
}

namespace {

constexpr double kTol = 0.001;

struct Box {
  double xmin, xmax, ymin, ymax;
};

// How a triangle edge from (xa, ya) to (xb, yb) is judged against the segment P1-P2.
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

// Interiors of the two (non-degenerate) triangles meet: no edge line separates them.
bool TrianglesOverlap(const std::vector<TerrainPoint>& V, const IndexTriangle& s,
                      const IndexTriangle& t) {
  const std::array<std::int32_t, 3> p = {s.A, s.B, s.C};
  const std::array<std::int32_t, 3> q = {t.A, t.B, t.C};
  auto separated = [&](const std::array<std::int32_t, 3>& own,
                       const std::array<std::int32_t, 3>& other) {
    const int turn =
        Orient2d(V[own[0]].X, V[own[0]].Y, V[own[1]].X, V[own[1]].Y, V[own[2]].X, V[own[2]].Y);
    for (int e = 0; e < 3; ++e) {
      const TerrainPoint& a = V[own[e]];
      const TerrainPoint& b = V[own[(e + 1) % 3]];
      bool all_outside = true;
      for (int k = 0; k < 3 && all_outside; ++k) {
        const int side = Orient2d(a.X, a.Y, b.X, b.Y, V[other[k]].X, V[other[k]].Y);
        if (side == turn) all_outside = false;
      }
      if (all_outside) return true;
    }
    return false;
  };
  return !separated(p, q) && !separated(q, p);
}

// The refilled triangles tile the cavity bounded by `chain` (closed, first = last):
// none degenerate, none on vertex 0, the ring simple, and their boundary, with every
// triangle turned counterclockwise, is the ring itself.
bool TilesCavity(const std::vector<TerrainPoint>& V, const std::vector<IndexTriangle>& made,
                 const std::vector<std::int32_t>& chain) {
  std::set<std::int32_t> ring_vertices;
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    if (!ring_vertices.insert(chain[i]).second) return false;
  }
  std::map<std::pair<std::int32_t, std::int32_t>, int> coef;
  auto add = [&](std::int32_t a, std::int32_t b, int w) {
    if (a < b) {
      coef[{a, b}] += w;
    } else {
      coef[{b, a}] -= w;
    }
  };
  for (const IndexTriangle& t : made) {
    if (t.A == 0 || t.B == 0 || t.C == 0) return false;
    const int turn = Orient2d(V[t.A].X, V[t.A].Y, V[t.B].X, V[t.B].Y, V[t.C].X, V[t.C].Y);
    if (turn == 0) return false;
    add(t.A, t.B, turn);
    add(t.B, t.C, turn);
    add(t.C, t.A, turn);
  }
  int sign = 0;
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    const std::int32_t a = chain[i], b = chain[i + 1];
    const auto it = coef.find({std::min(a, b), std::max(a, b)});
    if (it == coef.end()) return false;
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

// Triples of one side in index order; see FillBreaklineSide of the library.
void FillBreaklineSide(const std::vector<std::int32_t>& L, std::vector<IndexTriangle>& T,
                       std::vector<std::int32_t>& crossed, const std::vector<TerrainPoint>& V,
                       const std::vector<PlanPoint>& poly, std::int32_t np,
                       std::vector<IndexTriangle>& accepted) {
  const std::int32_t n = static_cast<std::int32_t>(L.size()) - 1;
  double xc = 0, yc = 0, r = 0;
  std::int16_t code = 0;
  for (std::int32_t a = 1; a <= n - 2; ++a) {
    for (std::int32_t b = a + 1; b <= n - 1; ++b) {
      int made = 0;
      for (std::int32_t c = b + 1; c <= n; ++c) {
        const TerrainPoint& A = V[L[a]];
        const TerrainPoint& B = V[L[b]];
        const TerrainPoint& C = V[L[c]];
        double s[3] = {Distance2D(A.X, A.Y, B.X, B.Y), Distance2D(B.X, B.Y, C.X, C.Y),
                       Distance2D(C.X, C.Y, A.X, A.Y)};
        std::sort(s, s + 3);
        if (std::abs(s[2] - (s[0] + s[1])) < kTol) continue;
        const double gx = (A.X + B.X + C.X) / 3;
        const double gy = (A.Y + B.Y + C.Y) / 3;
        CircumCircle(0, 0, B.X - A.X, B.Y - A.Y, C.X - A.X, C.Y - A.Y, xc, yc, r);
        bool empty = true;
        for (std::int32_t m = 1; m <= n && empty; ++m) {
          if (m == a || m == b || m == c) continue;
          const double qx = V[L[m]].X - A.X, qy = V[L[m]].Y - A.Y;
          if (std::sqrt((xc - qx) * (xc - qx) + (yc - qy) * (yc - qy)) < r) empty = false;
        }
        if (!empty) continue;
        PointInPolygon(poly, np, gx, gy, code);
        if (code != 4) continue;
        const IndexTriangle tri{L[a], L[b], L[c]};
        bool overlaps = false;
        for (const IndexTriangle& other : accepted) {
          if (TrianglesOverlap(V, tri, other)) {
            overlaps = true;
            break;
          }
        }
        if (overlaps) continue;
        accepted.push_back(tri);
        bool placed = false;
        for (size_t k = 1; k < crossed.size(); ++k) {
          if (crossed[k] != 0) {
            T[static_cast<size_t>(crossed[k])] = tri;
            crossed[k] = 0;
            placed = true;
            break;
          }
        }
        if (!placed) T.push_back(tri);
        if (++made == 2) break;
      }
    }
  }
}

// Removes duplicates the plain way: the first entry that has an equal later entry
// takes the last entry's value, the list shrinks, and the search starts over.
template <class T>
void RemoveDuplicates(std::vector<T>& list) {
  bool found = true;
  while (found) {
    found = false;
    for (size_t i = 1; i < list.size() && !found; ++i) {
      for (size_t k = i + 1; k < list.size(); ++k) {
        if (list[i] == list[k]) {
          list[i] = list.back();
          list.pop_back();
          found = true;
          break;
        }
      }
    }
  }
}

void RemoveZeros(std::vector<std::int32_t>& list) {
  bool found = true;
  while (found) {
    found = false;
    for (size_t i = 1; i < list.size(); ++i) {
      if (list[i] == 0) {
        list[i] = list.back();
        list.pop_back();
        found = true;
        break;
      }
    }
  }
}

std::vector<TerrainPoint> Framed(const std::vector<TerrainPoint>& V, double ox, double oy) {
  std::vector<TerrainPoint> W = V;
  for (size_t i = 1; i < W.size(); ++i) {
    W[i].X = V[i].X - ox;
    W[i].Y = V[i].Y - oy;
  }
  return W;
}

// Drops the cleared triangles (a corner 0), the last slot moving into each freed one.
void RemoveCleared(std::vector<IndexTriangle>& T, std::int32_t& count) {
  std::int32_t j = 0;
  do {
    ++j;
    const IndexTriangle& t = T[static_cast<size_t>(j)];
    const bool drop = t.A == 0 || t.B == 0 || t.C == 0;
    if (drop) {
      T[static_cast<size_t>(j)] = T[static_cast<size_t>(count)];
      --j;
      --count;
    }
  } while (j < count);
  T.resize(static_cast<size_t>(count) + 1);
}

void RemoveRegion(std::vector<IndexTriangle>& T, std::int32_t count,
                  const std::vector<PlanPoint>& polygon, std::int32_t np,
                  const std::vector<TerrainPoint>& V, bool outer) {
  std::int16_t code = 0;
  for (std::int32_t j = 1; j <= count; ++j) {
    IndexTriangle& t = T[static_cast<size_t>(j)];
    if (t.A == 0 || t.B == 0 || t.C == 0) continue;
    const double gx = (V[t.A].X + V[t.B].X + V[t.C].X) / 3;
    const double gy = (V[t.A].Y + V[t.B].Y + V[t.C].Y) / 3;
    bool finite = std::isfinite(gx) && std::isfinite(gy);
    for (std::int32_t i = 1; i <= np; ++i) {
      finite = finite && std::isfinite(polygon[static_cast<size_t>(i)].X) &&
               std::isfinite(polygon[static_cast<size_t>(i)].Y);
    }
    if (finite) {
      code = ReferenceRingCode(polygon, np, gx, gy);
    } else {
      PointInPolygon(polygon, np, gx, gy, code);
    }
    if (outer ? code != 4 : code == 4) t = IndexTriangle{};
  }
}

}  // namespace

void ReferenceQuickSortByX(std::int32_t lo, std::int32_t hi, std::vector<TerrainPoint>& A) {
  if (lo >= hi) return;
  const double p = A[static_cast<size_t>(base::Int((lo + hi) / 2.0))].X;
  std::int32_t i = lo, j = hi;
  do {
    while (A[static_cast<size_t>(i)].X < p) ++i;
    while (p < A[static_cast<size_t>(j)].X) --j;
    if (i < j) std::swap(A[static_cast<size_t>(i)], A[static_cast<size_t>(j)]);
    if (i <= j) {
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) ReferenceQuickSortByX(lo, j, A);
  if (i < hi) ReferenceQuickSortByX(i, hi, A);
}

namespace {

// The plain refill insertion; -1 leaves the triangles as they were.
std::int32_t InsertByRefill(const PlanPoint& P1, const PlanPoint& P2,
                            std::vector<IndexTriangle>& T, std::int32_t count,
                            const std::vector<TerrainPoint>& V,
                            const ConstrainedEdges& constrained) {
  const double mSeg = PlanSlope(P1.X, P1.Y, P2.X, P2.Y);
  const Box seg{std::min(P1.X, P2.X), std::max(P1.X, P2.X), std::min(P1.Y, P2.Y),
                std::max(P1.Y, P2.Y)};
  std::vector<std::int32_t> crossed(1), verts(1);
  std::vector<IndexEdge> edges(1);
  for (std::int32_t j = 1; j <= count; ++j) {
    const IndexTriangle t = T[static_cast<size_t>(j)];
    const std::int32_t c[3] = {t.A, t.B, t.C};
    for (int e = 0; e < 3; ++e) {
      const TerrainPoint& a = V[c[e]];
      const TerrainPoint& b = V[c[(e + 1) % 3]];
      double xi = 0, yi = 0;
      if (!EdgeCrossed(P1, P2, mSeg, seg, a.X, a.Y, b.X, b.Y, xi, yi)) continue;
      if ((std::abs(xi - a.X) < kTol && std::abs(yi - a.Y) < kTol) ||
          (std::abs(xi - b.X) < kTol && std::abs(yi - b.Y) < kTol)) {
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
    const std::int32_t v = verts[k];
    if (V[v].X == P1.X && V[v].Y == P1.Y) {
      iP1 = v;
      verts[k] = 0;
    }
    if (V[v].X == P2.X && V[v].Y == P2.Y) {
      iP2 = v;
      verts[k] = 0;
    }
  }
  RemoveZeros(verts);

  std::vector<std::int32_t> side1 = {0, iP1, iP2}, side2 = {0, iP1, iP2};
  for (size_t k = 1; k < verts.size(); ++k) {
    const TerrainPoint& v = V[verts[k]];
    if (std::abs(mSeg) <= 1) {
      const double yl = mSeg * v.X - mSeg * P1.X + P1.Y;
      if (v.Y > yl)
        side1.push_back(verts[k]);
      else if (v.Y < yl)
        side2.push_back(verts[k]);
    } else {
      const double xl = v.Y / mSeg + P1.X - P1.Y / mSeg;
      if (v.X > xl)
        side1.push_back(verts[k]);
      else if (v.X < xl)
        side2.push_back(verts[k]);
    }
  }

  for (size_t k = 1; k < edges.size(); ++k) {
    const TerrainPoint& a = V[edges[k].A];
    const TerrainPoint& b = V[edges[k].B];
    double xi = 0, yi = 0;
    if (EdgeCrossed(P1, P2, mSeg, seg, a.X, a.Y, b.X, b.Y, xi, yi)) {
      // An earlier segment's edge is never taken out here.
      if (constrained.count({std::min(edges[k].A, edges[k].B), std::max(edges[k].A, edges[k].B)}))
        return -1;
      edges[k] = IndexEdge{};
    }
  }
  for (size_t i = 1; i + 1 < edges.size(); ++i) {
    for (size_t k = i + 1; k < edges.size(); ++k) {
      if ((edges[k].A == edges[i].A && edges[k].B == edges[i].B) ||
          (edges[k].A == edges[i].B && edges[k].B == edges[i].A)) {
        edges[k] = IndexEdge{};
      }
    }
  }

  // The cavity chain.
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
  for (const std::int32_t v : chain) poly.push_back({V[v].X, V[v].Y});
  const std::int32_t np = static_cast<std::int32_t>(poly.size()) - 1;

  // Refill both sides, keeping what it replaces in case it fails.
  const size_t upper = T.size();
  std::vector<std::pair<std::int32_t, IndexTriangle>> saved;
  for (size_t k = 1; k < crossed.size(); ++k) {
    saved.emplace_back(crossed[k], T[static_cast<size_t>(crossed[k])]);
  }
  std::vector<IndexTriangle> accepted;
  FillBreaklineSide(side1, T, crossed, V, poly, np, accepted);
  FillBreaklineSide(side2, T, crossed, V, poly, np, accepted);
  bool ok = T.size() == upper;
  for (size_t k = 1; k < crossed.size() && ok; ++k) ok = crossed[k] == 0;
  if (ok) ok = TilesCavity(V, accepted, chain);
  if (ok) return 0;
  T.resize(upper);
  for (const auto& [slot, tri] : saved) T[static_cast<size_t>(slot)] = tri;
  return -1;
}

// The open segment a-b meets the interior of the triangle p, q, r: no line through a
// side of either separates them.
bool SegmentMeetsTriangle(const TerrainPoint& a, const TerrainPoint& b, const TerrainPoint& p,
                          const TerrainPoint& q, const TerrainPoint& r) {
  const int turn = Orient2d(p.X, p.Y, q.X, q.Y, r.X, r.Y);
  if (turn == 0) return false;
  const int s[3] = {Orient2d(a.X, a.Y, b.X, b.Y, p.X, p.Y), Orient2d(a.X, a.Y, b.X, b.Y, q.X, q.Y),
                    Orient2d(a.X, a.Y, b.X, b.Y, r.X, r.Y)};
  if (*std::min_element(s, s + 3) >= 0 || *std::max_element(s, s + 3) <= 0) return false;
  const std::array<const TerrainPoint*, 4> ring = {&p, &q, &r, &p};
  for (int e = 0; e < 3; ++e) {
    const TerrainPoint& u = *ring[e];
    const TerrainPoint& w = *ring[e + 1];
    if (Orient2d(u.X, u.Y, w.X, w.Y, a.X, a.Y) * turn <= 0 &&
        Orient2d(u.X, u.Y, w.X, w.Y, b.X, b.Y) * turn <= 0) {
      return false;
    }
  }
  return true;
}

// The piece u-w made an edge of the triangles T[crossed] by flips: each edge the
// piece crosses, in order of its ends, is flipped when its two triangles form a convex
// quadrilateral and otherwise goes to the back of the line, a flipped edge that still
// crosses too; then the new edges other than the piece are flipped, pass after pass,
// while the far corner lies inside the circle of the triangle on the other side.
bool RefillPiece(std::int32_t u, std::int32_t w, const std::vector<std::int32_t>& crossed,
                 const std::vector<IndexTriangle>& T, const std::vector<TerrainPoint>& V,
                 const ConstrainedEdges& constrained,
                 std::vector<std::pair<std::int32_t, IndexTriangle>>& placed) {
  std::vector<IndexTriangle> tri;
  for (const std::int32_t j : crossed) tri.push_back(T[static_cast<size_t>(j)]);
  auto orient = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
    return Orient2d(V[a].X, V[a].Y, V[b].X, V[b].Y, V[c].X, V[c].Y);
  };
  auto crosses = [&](std::int32_t p, std::int32_t q) {
    return orient(u, w, p) * orient(u, w, q) < 0 && orient(p, q, u) * orient(p, q, w) < 0;
  };
  auto corner_set = [](const IndexTriangle& t) { return std::set<std::int32_t>{t.A, t.B, t.C}; };
  // The triangles holding p and q (in list order) and their third corners.
  auto around = [&](std::int32_t p, std::int32_t q, std::vector<size_t>& at,
                    std::vector<std::int32_t>& far) {
    at.clear();
    far.clear();
    for (size_t k = 0; k < tri.size(); ++k) {
      std::set<std::int32_t> c = corner_set(tri[k]);
      if (!c.count(p) || !c.count(q)) continue;
      c.erase(p);
      c.erase(q);
      at.push_back(k);
      far.push_back(*c.begin());
    }
    return at.size() == 2;
  };
  std::vector<size_t> at;
  std::vector<std::int32_t> far;
  auto flip = [&](std::int32_t p, std::int32_t q) {
    if (!around(p, q, at, far)) return false;
    const std::int32_t r = far[0], s = far[1];
    if (orient(r, s, p) * orient(r, s, q) >= 0) return false;
    tri[at[0]] = {r, p, s};
    tri[at[1]] = {s, q, r};
    return true;
  };
  std::set<std::pair<std::int32_t, std::int32_t>> first;
  for (const IndexTriangle& t : tri) {
    for (const auto& [p, q] : {std::pair{t.A, t.B}, {t.B, t.C}, {t.C, t.A}}) {
      if (!crosses(p, q)) continue;
      if (constrained.count({std::min(p, q), std::max(p, q)})) return false;
      first.insert({std::min(p, q), std::max(p, q)});
    }
  }
  std::deque<std::pair<std::int32_t, std::int32_t>> line(first.begin(), first.end());
  std::vector<std::pair<std::int32_t, std::int32_t>> made;
  const size_t limit = 64 * (first.size() + 4) * (first.size() + 4);
  size_t steps = 0;
  while (!line.empty()) {
    if (++steps > limit) return false;
    const auto [p, q] = line.front();
    line.pop_front();
    if (!flip(p, q)) {
      line.push_back({p, q});
      continue;
    }
    const std::int32_t r = far[0], s = far[1];
    if (crosses(r, s)) {
      line.push_back({std::min(r, s), std::max(r, s)});
    } else if (std::min(r, s) != std::min(u, w) || std::max(r, s) != std::max(u, w)) {
      made.push_back({std::min(r, s), std::max(r, s)});
    }
  }
  bool again = true;
  while (again) {
    again = false;
    for (auto& edge : made) {
      if (++steps > limit) return false;
      const auto [p, q] = edge;
      if (!around(p, q, at, far)) return false;
      const std::int32_t r = far[0], s = far[1];
      const int inside = orient(p, q, r) * InCircle(V[p].X, V[p].Y, V[q].X, V[q].Y, V[r].X,
                                                    V[r].Y, V[s].X, V[s].Y);
      if (inside <= 0 || !flip(p, q)) continue;
      edge = {std::min(r, s), std::max(r, s)};
      again = true;
    }
  }
  bool edge = false;
  for (const IndexTriangle& t : tri) {
    if (corner_set(t).count(u) && corner_set(t).count(w)) edge = true;
  }
  if (!edge) return false;
  for (size_t k = 0; k < tri.size(); ++k) placed.emplace_back(crossed[k], tri[k]);
  return true;
}

// The live vertices other than a and b on the open segment a-b or within 0.001
// beside it, with their projections.
std::vector<std::pair<double, std::int32_t>> NearVertices(std::int32_t a, std::int32_t b,
                                                          const std::vector<IndexTriangle>& T,
                                                          std::int32_t count,
                                                          const std::vector<TerrainPoint>& V) {
  std::set<std::int32_t> live;
  for (std::int32_t j = 1; j <= count; ++j) {
    const IndexTriangle& t = T[static_cast<size_t>(j)];
    if (t.A != 0 && t.B != 0 && t.C != 0) live.insert({t.A, t.B, t.C});
  }
  std::vector<std::pair<double, std::int32_t>> near;
  const double dx = V[b].X - V[a].X, dy = V[b].Y - V[a].Y;
  for (const std::int32_t v : live) {
    if (v == a || v == b) continue;
    const double t = (V[v].X - V[a].X) * dx + (V[v].Y - V[a].Y) * dy;
    if (t <= 0 || t >= dx * dx + dy * dy) continue;
    const double cross = dx * (V[v].Y - V[a].Y) - dy * (V[v].X - V[a].X);
    if (cross * cross < kTol * kTol * (dx * dx + dy * dy) ||
        Orient2d(V[a].X, V[a].Y, V[b].X, V[b].Y, V[v].X, V[v].Y) == 0) {
      near.emplace_back(t, v);
    }
  }
  return near;
}

// The exact insertion: the live vertex at each end (or the first within 0.001 in X
// and Y), the vertices on the segment splitting it, and each piece's crossed
// triangles replaced by the constrained Delaunay triangles of its cavity.
std::int32_t InsertExact(const PlanPoint& P1, const PlanPoint& P2, std::vector<IndexTriangle>& T,
                         std::int32_t count, const std::vector<TerrainPoint>& V,
                         ConstrainedEdges& constrained, std::int32_t plain) {
  std::set<std::int32_t> live;
  for (std::int32_t j = 1; j <= count; ++j) {
    const IndexTriangle& t = T[static_cast<size_t>(j)];
    if (t.A != 0 && t.B != 0 && t.C != 0) live.insert({t.A, t.B, t.C});
  }
  auto end_vertex = [&](const PlanPoint& P) {
    for (const std::int32_t v : live) {
      if (V[v].X == P.X && V[v].Y == P.Y) return v;
    }
    for (const std::int32_t v : live) {
      if (std::abs(V[v].X - P.X) < kTol && std::abs(V[v].Y - P.Y) < kTol) return v;
    }
    return 0;
  };
  // An end outside a given hull: the refill's answer stands (-1 when the segment
  // crosses the hull, 0 when no triangle reaches it).
  const std::int32_t a = end_vertex(P1), b = end_vertex(P2);
  if (a == 0 || b == 0) return plain;
  if (a == b) return 0;
  // Vertices on the segment or within 0.001 beside it split it, ordered by their
  // projection (then their index).
  std::vector<std::pair<double, std::int32_t>> near = NearVertices(a, b, T, count, V);
  // Already an edge with no vertex that near: it stays as it is (else it bends
  // through them).
  for (std::int32_t j = 1; j <= count && near.empty(); ++j) {
    const std::set<std::int32_t> c = {T[j].A, T[j].B, T[j].C};
    if (c.count(a) && c.count(b)) {
      constrained.insert({std::min(a, b), std::max(a, b)});
      return 0;
    }
  }
  std::sort(near.begin(), near.end());
  std::vector<std::int32_t> stops = {a};
  for (const auto& [t, v] : near) stops.push_back(v);
  stops.push_back(b);
  std::vector<std::pair<std::int32_t, IndexTriangle>> placed;
  for (size_t i = 0; i + 1 < stops.size(); ++i) {
    std::vector<std::int32_t> crossed;
    for (std::int32_t j = 1; j <= count; ++j) {
      const IndexTriangle& t = T[static_cast<size_t>(j)];
      if (t.A == 0 || t.B == 0 || t.C == 0) continue;
      if (SegmentMeetsTriangle(V[stops[i]], V[stops[i + 1]], V[t.A], V[t.B], V[t.C]))
        crossed.push_back(j);
    }
    if (!crossed.empty() &&
        !RefillPiece(stops[i], stops[i + 1], crossed, T, V, constrained, placed)) {
      return -1;
    }
  }
  for (const auto& [slot, tri] : placed) T[static_cast<size_t>(slot)] = tri;
  for (size_t i = 0; i + 1 < stops.size(); ++i)
    constrained.insert({std::min(stops[i], stops[i + 1]), std::max(stops[i], stops[i + 1])});
  return 0;
}

}  // namespace

std::int32_t ReferenceInsertBreakline(const PlanPoint& P1, const PlanPoint& P2,
                                      std::vector<IndexTriangle>& T, std::int32_t count,
                                      const std::vector<TerrainPoint>& V,
                                      ConstrainedEdges& constrained) {
  // A segment that is already an edge (a triangle has corners exactly at both ends)
  // with no vertex within 0.001 beside it leaves the triangulation as it is.
  for (std::int32_t j = 1; j <= count; ++j) {
    const IndexTriangle& t = T[static_cast<size_t>(j)];
    std::int32_t a = 0, b = 0;
    for (const std::int32_t v : {t.A, t.B, t.C}) {
      if (v == 0) continue;
      if (V[v].X == P1.X && V[v].Y == P1.Y) a = v;
      if (V[v].X == P2.X && V[v].Y == P2.Y) b = v;
    }
    if (a == 0 || b == 0 || a == b) continue;
    if (!NearVertices(a, b, T, count, V).empty()) break;
    constrained.insert({std::min(a, b), std::max(a, b)});
    return 0;
  }
  const std::int32_t plain = InsertByRefill(P1, P2, T, count, V, constrained);
  return InsertExact(P1, P2, T, count, V, constrained, plain);
}

void ReferenceRemoveOuterTriangles(std::vector<IndexTriangle>& T, std::int32_t count,
                                   const std::vector<PlanPoint>& polygon, std::int32_t np,
                                   const std::vector<TerrainPoint>& V) {
  RemoveRegion(T, count, polygon, np, V, true);
}

void ReferenceRemoveHoleTriangles(std::vector<IndexTriangle>& T, std::int32_t count,
                                  const std::vector<PlanPoint>& polygon, std::int32_t np,
                                  const std::vector<TerrainPoint>& V) {
  RemoveRegion(T, count, polygon, np, V, false);
}

TriangulationOutcome ReferenceBuildTriangulation(TriangulationSetup& setup,
                                                 TriangulationProgress& progress,
                                                 TriangulationSink& sink) {
  TriangulationOutcome out;
  if (setup.AllPointCount == 0 || setup.VertexCount == 0) {
    out.code = ecMissingData;
    return out;
  }
  progress.SendPhase("INITTRI");
  const std::int32_t n = setup.VertexCount;
  std::vector<TerrainPoint>& V = setup.Vertices;
  V.resize(static_cast<size_t>(n) + 1);
  ReferenceQuickSortByX(1, n, V);

  const Extents& E = setup.VertexBounds;
  // Plan geometry in a frame at the lower-left corner of the bounds.
  const double ox = FrameOrigin(E.Min.X, E.Max.X), oy = FrameOrigin(E.Min.Y, E.Max.Y);
  const std::vector<TerrainPoint> W = Framed(V, ox, oy);

  // The Delaunay triangulation of the kept vertices by the plain Bowyer-Watson loop,
  // in X order: every triangle whose circle holds the vertex goes (each looked at
  // until its circle lies wholly left of the sweep), the border of what went is
  // joined to the vertex. Corners counterclockwise; 0 stands at infinity, closing the
  // hull (see CircleHolds).
  std::vector<IndexTriangle> T;
  std::int32_t count = 0;
  {
    progress.SendPhase("START_TRIANGULATION");
    // Kept: no earlier kept vertex within 0.001 in X and Y.
    std::vector<std::int32_t> kept;
    for (std::int32_t i = 1; i <= n; ++i) {
      bool duplicate = false;
      for (const std::int32_t v : kept) {
        duplicate = duplicate || (std::abs(W[static_cast<size_t>(v)].X - W[static_cast<size_t>(i)].X) < kTol &&
                                  std::abs(W[static_cast<size_t>(v)].Y - W[static_cast<size_t>(i)].Y) < kTol);
      }
      if (!duplicate) kept.push_back(i);
    }
    auto pt = [&](std::int32_t v) -> const TerrainPoint& { return W[static_cast<size_t>(v)]; };
    auto turn = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
      return Orient2d(pt(a).X, pt(a).Y, pt(b).X, pt(b).Y, pt(c).X, pt(c).Y);
    };
    // Whether vertex p lies in the circle of t: exact; on the circle, as if each
    // vertex were lifted by an amount growing steeply with its number, so the highest
    // of the four decides by the turn of the other three. At infinity: beyond the
    // hull edge, or on it strictly between its ends.
    auto circle_holds = [&](const IndexTriangle& t, std::int32_t p) {
      const std::int32_t c[3] = {t.A, t.B, t.C};
      for (int k = 0; k < 3; ++k) {
        if (c[k] != 0) continue;
        const std::int32_t u = c[(k + 1) % 3], w = c[(k + 2) % 3];
        const int o = turn(u, w, p);
        if (o != 0) return o > 0;
        const double lo_x = std::min(pt(u).X, pt(w).X), hi_x = std::max(pt(u).X, pt(w).X);
        const double lo_y = std::min(pt(u).Y, pt(w).Y), hi_y = std::max(pt(u).Y, pt(w).Y);
        return pt(u).X != pt(w).X ? lo_x < pt(p).X && pt(p).X < hi_x : lo_y < pt(p).Y && pt(p).Y < hi_y;
      }
      const int s =
          InCircleFiltered(pt(t.A).X, pt(t.A).Y, pt(t.B).X, pt(t.B).Y, pt(t.C).X, pt(t.C).Y, pt(p).X, pt(p).Y);
      if (s != 0) return s > 0;
      // The cofactor of each row of the lifted determinant (rows A, B, C, p).
      std::map<std::int32_t, int> cofactor = {{p, -turn(t.A, t.B, t.C)},
                                              {t.A, turn(t.B, t.C, p)},
                                              {t.B, -turn(t.A, t.C, p)},
                                              {t.C, turn(t.A, t.B, p)}};
      for (auto it = cofactor.rbegin(); it != cofactor.rend(); ++it) {
        if (it->second != 0) return it->second > 0;
      }
      return false;
    };
    std::vector<IndexTriangle> tri, done;
    std::vector<double> right;  // how far right each circle reaches (infinity: never passed)
    auto add = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
      tri.push_back({a, b, c});
      double reach = INFINITY;
      const double bx = pt(b).X - pt(a).X, by = pt(b).Y - pt(a).Y;
      const double cx = pt(c).X - pt(a).X, cy = pt(c).Y - pt(a).Y;
      // Only a round enough triangle's computed circle is near the true one.
      if (a != 0 && b != 0 && c != 0 && CircleIsSharp(bx, by, cx, cy)) {
        double xc = 0, yc = 0, r = 0;
        CircumCircle(0, 0, bx, by, cx, cy, xc, yc, r);
        reach = pt(a).X + xc + r;
        reach += 1e-6 * (std::abs(reach) + r + 1);  // a bound far above the rounding
        if (!std::isfinite(reach)) reach = INFINITY;
      }
      right.push_back(reach);
    };
    // The first three not in one line, the others in X order after them.
    std::int32_t third = -1;
    for (size_t k = 2; k < kept.size() && third < 0; ++k) {
      if (turn(kept[0], kept[1], kept[k]) != 0) third = static_cast<std::int32_t>(k);
    }
    if (third > 0) {
      std::vector<std::int32_t> order = {kept[0], kept[1], kept[static_cast<size_t>(third)]};
      for (size_t k = 2; k < kept.size(); ++k) {
        if (static_cast<std::int32_t>(k) != third) order.push_back(kept[k]);
      }
      std::int32_t a = order[0], b = order[1], c = order[2];
      if (turn(a, b, c) < 0) std::swap(b, c);
      add(a, b, c);
      add(b, a, 0);
      add(c, b, 0);
      add(a, c, 0);
      for (size_t k = 0; k < order.size(); ++k) {
        const std::int32_t i = order[k];
        const std::int32_t percent =
            std::min<std::int32_t>(100, base::CLng(static_cast<double>(k + 1) / static_cast<double>(kept.size()) * 100));
        if (progress.SendEvents(percent, true)) {
          out.code = ecInterruptByUser;
          return out;
        }
        if (k < 3) continue;
        // Past vertices in X order from here: a circle wholly left of this one is done.
        std::set<std::pair<std::int32_t, std::int32_t>> edges;
        std::vector<IndexTriangle> left;
        std::vector<double> left_right;
        for (size_t j = 0; j < tri.size(); ++j) {
          const IndexTriangle& t = tri[j];
          if (pt(i).X > right[j]) {
            done.push_back(t);
          } else if (circle_holds(t, i)) {
            edges.insert({{t.A, t.B}, {t.B, t.C}, {t.C, t.A}});
          } else {
            left.push_back(t);
            left_right.push_back(right[j]);
          }
        }
        tri.swap(left);
        right.swap(left_right);
        for (const auto& [u, w] : edges) {
          if (!edges.count({w, u})) add(u, w, i);
        }
      }
    }
    // Clockwise from the lowest corner, in the order of that corner and the next.
    T.assign(1, IndexTriangle{});
    tri.insert(tri.end(), done.begin(), done.end());
    for (const IndexTriangle& t : tri) {
      if (t.A == 0 || t.B == 0 || t.C == 0) continue;
      IndexTriangle cw{t.A, t.C, t.B};
      while (cw.A > cw.B || cw.A > cw.C) cw = {cw.B, cw.C, cw.A};
      T.push_back(cw);
    }
    std::sort(T.begin() + 1, T.end(), [](const IndexTriangle& x, const IndexTriangle& y) {
      return std::pair(x.A, x.B) < std::pair(y.A, y.B);
    });
    count = static_cast<std::int32_t>(T.size()) - 1;
  }

  auto finish = [&] {
    progress.SendEvents(100, false);
    progress.SendPhase("IDLE");
    out.has_mesh = true;
    return out;
  };
  if (count == 0) {
    out.code = ecWrongConstraints;
    return finish();
  }

  ConstrainedEdges constrained;
  if (setup.SegmentEndCount > 0) {
    progress.SendPhase("SET_CONSTRAINTS");
    const std::vector<PlanPoint>& S = setup.SegmentEnds;
    auto framed = [&](size_t k) { return PlanPoint{S[k].X - ox, S[k].Y - oy}; };
    for (std::int32_t s = 1; s <= setup.SegmentEndCount / 2; ++s) {
      const std::int32_t ub = static_cast<std::int32_t>(T.size()) - 1;
      if (ReferenceInsertBreakline(framed(static_cast<size_t>(2 * s - 1)),
                                   framed(static_cast<size_t>(2 * s)), T, ub, W,
                                   constrained) == -1) {
        out.code = ecWrongConstraints;
      }
    }
    if (setup.HullSegmentEnd > 0) {
      progress.SendPhase("REMOVING_EXTERNAL_HULL");
      const std::int32_t m = setup.HullSegmentEnd;
      std::vector<PlanPoint> poly(1);
      for (std::int32_t k = 1; k <= m; ++k) poly.push_back(framed(static_cast<size_t>(k)));
      poly[static_cast<size_t>(m)] = poly[1];
      ReferenceRemoveOuterTriangles(T, static_cast<std::int32_t>(T.size()) - 1, poly, m, W);
    }
    if (setup.HoleCount > 0) {
      progress.SendPhase("MAKING_AREAS");
      for (std::int32_t h = 1; h <= setup.HoleCount; ++h) {
        const auto& row = setup.HoleTable[static_cast<size_t>(h)];
        if (row[1] <= 0) continue;
        const std::int32_t m = row[2] - row[1] + 1;
        if (m < 3) continue;
        std::vector<PlanPoint> poly(1);
        for (std::int32_t k = row[1]; k <= row[2]; ++k)
          poly.push_back(framed(static_cast<size_t>(k)));
        poly[static_cast<size_t>(m)] = poly[1];
        ReferenceRemoveHoleTriangles(T, static_cast<std::int32_t>(T.size()) - 1, poly, m, W);
      }
    }
    setup.SegmentEnds.assign(1, PlanPoint{});
  }

  count = static_cast<std::int32_t>(T.size()) - 1;
  if (count == 0) {
    out.code = ecWrongConstraints;
    return finish();
  }
  RemoveCleared(T, count);
  if (setup.SettleTies) {
    SettleTinTies(V.data(), n, T.data(), count, [&](std::int32_t a, std::int32_t b) {
      return constrained.count({std::min(a, b), std::max(a, b)}) != 0;
    });
  }

  progress.SendPhase("SAVING_TRIANGLES");
  for (std::int32_t i = 1; i <= n; ++i) sink.AddPoint(V[static_cast<size_t>(i)]);
  if (count == 0) {
    out.code = ecWrongConstraints;
    return finish();
  }
  for (std::int32_t j = 1; j <= count; ++j) {
    const IndexTriangle& t = T[static_cast<size_t>(j)];
    if (t.A == 0) continue;
    const TerrainPoint& a = V[t.A];
    const TerrainPoint& b = V[t.B];
    const TerrainPoint& c = V[t.C];
    std::int32_t i1 = t.A, i2 = t.B, i3 = t.C;
    if (Orient2d(a.X, a.Y, b.X, b.Y, c.X, c.Y) > 0) std::swap(i2, i3);
    const TerrainPoint& p1 = V[i1];
    const TerrainPoint& p2 = V[i2];
    const TerrainPoint& p3 = V[i3];
    if (PointsEqual(p1, p2, true) || PointsEqual(p2, p3, true) || PointsEqual(p1, p3, true)) {
      continue;
    }
    sink.AddTriangle(p1, i1, p2, i2, p3, i3);
  }
  return finish();
}

}  // namespace mdv::terrain::testing
