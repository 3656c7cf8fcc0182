// The tie rule of every TIN the library makes (see tin_ties_p.h).
//
// The sweep's exact predicates answer every question, ties included: four points on
// one circle go by the last bits of their coordinates, and a row of points on one line
// leaves triangles of no area along it. Those bits change with the origin, so the same
// survey (a CAD circle, a stake-out, drawn arcs and straight sides) gave another
// surface elsewhere. Here such places are decided by the ground instead, measured
// relative to a point of the place; everything else keeps the Delaunay triangles.

#include "terrain/analysis/tin_ties_p.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/on_threads_p.h"
#include "terrain/model/fresh_pages_p.h"

namespace mdv::terrain {

bool OnOneCircle(const TerrainPoint& a, const TerrainPoint& b, const TerrainPoint& c, const TerrainPoint& d) {
  const double bx = b.X - a.X, by = b.Y - a.Y, cx = c.X - a.X, cy = c.Y - a.Y, dx = d.X - a.X, dy = d.Y - a.Y;
  // a and b well apart on either side of c-d, or the other diagonal makes a sliver.
  const double ex = dx - cx, ey = dy - cy, cd = std::hypot(ex, ey);
  const double side_a = (ex * (0 - cy) - ey * (0 - cx)) / cd, side_b = (ex * (by - cy) - ey * (bx - cx)) / cd;
  if (!(cd > 0) || !((side_a > 1e-6 && side_b < -1e-6) || (side_a < -1e-6 && side_b > 1e-6))) return false;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(std::abs(ux * vy - uy * vx), ux * vx + uy * vy);
  };
  // Opposite angles of a quad on one circle make a half turn.
  const double at_c = angle(-cx, -cy, bx - cx, by - cy), at_d = angle(-dx, -dy, bx - dx, by - dy);
  const double nearest = std::min({std::hypot(cx, cy), std::hypot(bx - cx, by - cy), std::hypot(dx, dy),
                                   std::hypot(bx - dx, by - dy)});
  return std::abs(at_c + at_d - std::numbers::pi) * nearest <= 1e-7;
}

namespace {

// The quads the rule settles, before OnOneCircle: a cheap screen that never turns
// away a quad it would accept (the sine of the angles' sum is at most the sum's
// distance from a half turn, and needs neither roots nor arcs), and both triangles on
// a-b at least a thousandth of its length high. Thin quads (points along a gentle
// bend, the two ends of a long flat arc) lie on one circle within a micrometre too,
// though the rounding decides nothing there, and both picks give the same ground but
// for a sliver: they keep the Delaunay one.
bool TieToSettle(const TerrainPoint& a, const TerrainPoint& b, const TerrainPoint& c, const TerrainPoint& d,
                 double slack = 1) {
  const double ux = a.X - c.X, uy = a.Y - c.Y, vx = b.X - c.X, vy = b.Y - c.Y;
  const double px = a.X - d.X, py = a.Y - d.Y, qx = b.X - d.X, qy = b.Y - d.Y;
  const double s1 = std::abs(ux * vy - uy * vx), k1 = ux * vx + uy * vy;
  const double s2 = std::abs(px * qy - py * qx), k2 = px * qx + py * qy;
  const double u2 = ux * ux + uy * uy, v2 = vx * vx + vy * vy, p2 = px * px + py * py, q2 = qx * qx + qy * qy;
  const double sine = s1 * k2 + k1 * s2;  // sin(at_c + at_d) times the four lengths
  const double nearest2 = std::min({u2, v2, p2, q2});
  const double ab2 = (b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y);
  if (s1 * slack < 1e-3 * ab2 || s2 * slack < 1e-3 * ab2) return false;  // twice the area = |a-b| times the height
  return sine * sine * nearest2 <= 4e-14 * slack * slack * (u2 * v2) * (p2 * q2);
}

// How far one corner of the quad lies from the circle through the other three, each
// worked from a corner of its three; of the four ways, the one whose three corners
// span the largest triangle, whose circle the rounding of the corners moves least.
// The angles of OnOneCircle barely move in a long flat quad (all near 0 or a half
// turn), where d may lie centimetres off the circle; and three close corners of a
// rim place their circle only roughly, so that rounding alone moved a gap measured
// from them across the reach.
double GapToCircle(const TerrainPoint& a, const TerrainPoint& b, const TerrainPoint& c, const TerrainPoint& d) {
  const TerrainPoint* q[4] = {&a, &c, &b, &d};  // round the quad
  double gap = INFINITY, widest = -1;
  for (int k = 0; k < 4; ++k) {
    const TerrainPoint &o = *q[k], &p = *q[(k + 1) % 4], &r = *q[(k + 2) % 4], &far = *q[(k + 3) % 4];
    const double px = p.X - o.X, py = p.Y - o.Y, rx = r.X - o.X, ry = r.Y - o.Y;
    const double area = std::abs(px * ry - py * rx);
    if (!(area > widest)) continue;
    double xc = 0, yc = 0, rr = 0;
    if (!CircumCircleSquared(0, 0, px, py, rx, ry, xc, yc, rr)) continue;
    widest = area;
    gap = std::abs(std::hypot(far.X - o.X - xc, far.Y - o.Y - yc) - std::sqrt(rr));
  }
  return gap;
}

}  // namespace

bool SettlesTie(const TerrainPoint& a, const TerrainPoint& b, const TerrainPoint& c, const TerrainPoint& d) {
  return TieToSettle(a, b, c, d) && OnOneCircle(a, b, c, d) && GapToCircle(a, b, c, d) <= 1e-7;
}

bool TieAnswers::Settles(const TerrainPoint& a, const TerrainPoint& b, const TerrainPoint& c, const TerrainPoint& d) {
  // Every difference SettlesTie takes, or its negation (rounding is symmetric).
  const std::array<double, 12> key{b.X - a.X, b.Y - a.Y, c.X - a.X, c.Y - a.Y, d.X - a.X, d.Y - a.Y,
                                   c.X - b.X, c.Y - b.Y, d.X - b.X, d.Y - b.Y, d.X - c.X, d.Y - c.Y};
  std::array<std::uint64_t, 12> bits;
  std::uint64_t h = 0;
  for (size_t i = 0; i < 12; ++i) {
    bits[i] = std::bit_cast<std::uint64_t>(key[i]);
    h += std::rotl(bits[i], static_cast<int>(5 * i));
  }
  h = (h ^ h >> 32) * 0x9E3779B97F4A7C15u;
  Entry& e = entries_[h >> 58];
  std::uint64_t differ = 0;
  for (size_t i = 0; i < 12; ++i) differ |= e.key[i] ^ bits[i];
  if (e.known && differ == 0) return e.answer;
  e.key = bits;
  e.known = true;
  e.answer = SettlesTie(a, b, c, d);
  return e.answer;
}

bool MayBeTied(const PlanPoint& a, const PlanPoint& b, const PlanPoint& c, const PlanPoint& d) {
  const TerrainPoint pa{a.X, a.Y, 0, 0}, pb{b.X, b.Y, 0, 0}, pc{c.X, c.Y, 0, 0}, pd{d.X, d.Y, 0, 0};
  return TieToSettle(pa, pb, pc, pd, 2) && GapToCircle(pa, pb, pc, pd) <= 2e-7;
}

namespace {

double SpaceLength2(const TerrainPoint& a, const TerrainPoint& b) {
  const double x = b.X - a.X, y = b.Y - a.Y, z = b.Z - a.Z;
  return x * x + y * y + z * z;
}

// Whether lengths whose squares are a and b count as one: within kAsLong of each other.
bool AsLong(double a, double b) { return std::abs(a - b) <= kAsLong * (std::sqrt(a) + std::sqrt(b)); }

// Whether point p comes before q in the order of the rule's last word. The sweep
// numbers the points by X, and where X repeats by their place in the input, which
// changes with the origin where a command gathers its points from a TIN's triangles
// (a split, a refinement); so: X, then Y, each beyond kOrderReach, then the number.
bool Before(const TerrainPoint* P, std::int32_t p, std::int32_t q) {
  const double dx = P[q].X - P[p].X, dy = P[q].Y - P[p].Y;
  if (std::abs(dx) > kOrderReach) return dx > 0;
  if (std::abs(dy) > kOrderReach) return dy > 0;
  return p < q;
}

// Whether the diagonal p-q comes before r-s: by its first end in that order, then by
// its other end.
bool DiagonalBefore(const TerrainPoint* P, std::int32_t p, std::int32_t q, std::int32_t r, std::int32_t s) {
  if (Before(P, q, p)) std::swap(p, q);
  if (Before(P, s, r)) std::swap(r, s);
  if (p != r) return Before(P, p, r);
  return q != s && Before(P, q, s);
}

// The triangle's corners in ascending order.
IndexTriangle Ascending(IndexTriangle t) {
  if (t.B < t.A) std::swap(t.A, t.B);
  if (t.C < t.B) std::swap(t.B, t.C);
  if (t.B < t.A) std::swap(t.A, t.B);
  return t;
}

// Asks for the corners' points ahead of their reading.
void PrefetchCorners(const TerrainPoint* P, const IndexTriangle& t) {
  __builtin_prefetch(&P[t.A]);
  __builtin_prefetch(&P[t.B]);
  __builtin_prefetch(&P[t.C]);
}

bool Cleared(const IndexTriangle& t) { return t.A == 0 && t.B == 0 && t.C == 0; }

bool HasEdge(const IndexTriangle& t, std::int32_t p, std::int32_t q) {
  const bool hp = t.A == p || t.B == p || t.C == p, hq = t.A == q || t.B == q || t.C == q;
  return hp && hq;
}

std::int32_t ThirdOf(const IndexTriangle& t, std::int32_t p, std::int32_t q) {
  if (t.A != p && t.A != q) return t.A;
  if (t.B != p && t.B != q) return t.B;
  return t.C;
}

// Three points on one line within kCollinearReach: a corner that near the line of the
// longest side (measured from the lowest-numbered corner).
bool IsFlat(const TerrainPoint* P, const IndexTriangle& t) {
  std::int32_t o = t.A, i = t.B, j = t.C;
  if (i < o) std::swap(o, i);
  if (j < o) std::swap(o, j);
  const TerrainPoint& a = P[o];
  const double bx = P[i].X - a.X, by = P[i].Y - a.Y, cx = P[j].X - a.X, cy = P[j].Y - a.Y;
  const double cross = bx * cy - by * cx;
  const double ex = cx - bx, ey = cy - by;
  const double longest2 = std::max({bx * bx + by * by, cx * cx + cy * cy, ex * ex + ey * ey});
  return cross * cross <= kCollinearReach * kCollinearReach * longest2;
}

// The corner (0, 1, 2) facing the longest side in plan.
size_t FacingLongest(const TerrainPoint* P, const IndexTriangle& t) {
  const std::array<std::int32_t, 3> c{t.A, t.B, t.C};
  size_t far = 0;
  double longest = -1;
  for (size_t k = 0; k < 3; ++k) {
    const TerrainPoint &e = P[c[(k + 1) % 3]], &f = P[c[(k + 2) % 3]];
    const double len2 = (f.X - e.X) * (f.X - e.X) + (f.Y - e.Y) * (f.Y - e.Y);
    if (len2 > longest) longest = len2, far = k;
  }
  return far;
}

std::pair<std::int32_t, std::int32_t> LongestSide(const TerrainPoint* P, const IndexTriangle& t) {
  const std::array<std::int32_t, 3> c{t.A, t.B, t.C};
  const size_t far = FacingLongest(P, t);
  return {std::min(c[(far + 1) % 3], c[(far + 2) % 3]), std::max(c[(far + 1) % 3], c[(far + 2) % 3])};
}

struct TieEntry {
  std::int32_t other;  // the edge's larger end
  std::int32_t slot;
};

// Edges filed at their smaller end, with the triangle holding them, in the order of
// the triangles and their sides. On the threads each chunk of vertices reads every
// triangle and files only its own vertices' edges, so the order is that of one thread.
class EdgeFile {
 public:
  EdgeFile(const IndexTriangle* tris, std::int32_t count, std::int32_t n, unsigned threads) {
    const std::int32_t chunks = ChunksFor(count, threads);
    // Fresh memory populated in huge pages, a small page's first touch costing more
    // than the work that fills it; else touched on the threads (see TouchOnThreads).
    ReserveFresh(first_, static_cast<size_t>(n) + 2);
    TouchOnThreads(first_.data(), first_.capacity() * sizeof(std::int32_t), threads);
    first_.resize(static_cast<size_t>(n) + 2, 0);
    const auto own = [&](std::int32_t c, std::int32_t u) {
      const auto [lo, hi] = ChunkRange(n, chunks, c);
      return u >= lo && u <= hi;
    };
    const auto sides = [&](std::int32_t c, auto&& f) {
      for (std::int32_t j = 1; j <= count; ++j) {
        const IndexTriangle& t = tris[j];
        if (Cleared(t)) continue;
        for (const auto& [p, q] : {std::pair{t.A, t.B}, std::pair{t.B, t.C}, std::pair{t.C, t.A}}) {
          const std::int32_t u = std::min(p, q);
          if (chunks == 1 || own(c, u)) f(u, std::max(p, q), j);
        }
      }
    };
    RunChunks(chunks, threads, [&](std::int32_t c) {
      sides(c, [&](std::int32_t u, std::int32_t, std::int32_t) { ++first_[static_cast<size_t>(u) + 1]; });
    });
    for (size_t v = 1; v < first_.size(); ++v) first_[v] += first_[v - 1];
    ReserveFresh(entries_, static_cast<size_t>(first_.back()));
    TouchOnThreads(entries_.data(), entries_.capacity() * sizeof(TieEntry), threads);
    entries_.resize(static_cast<size_t>(first_.back()));
    std::vector<std::int32_t> fill;
    ReserveFresh(fill, first_.size() - 1);
    fill.assign(first_.begin(), first_.end() - 1);
    RunChunks(chunks, threads, [&](std::int32_t c) {
      sides(c, [&](std::int32_t u, std::int32_t v, std::int32_t j) {
        entries_[static_cast<size_t>(fill[static_cast<size_t>(u)]++)] = {v, j};
      });
    });
  }
  const TieEntry* begin(std::int32_t u) const { return entries_.data() + first_[static_cast<size_t>(u)]; }
  const TieEntry* end(std::int32_t u) const { return entries_.data() + first_[static_cast<size_t>(u) + 1]; }

 private:
  std::vector<std::int32_t> first_;
  std::vector<TieEntry> entries_;
};

// The triangles holding a side, for the flips of the flat triangles: from the edge
// file of the whole TIN, or, where the flat triangles are few, from the triangles round
// the vertices asked about so far. A side with an end not yet covered has its ends
// covered by one more read of the triangles; past a few such reads, the whole file.
// What it lists is what the triangles held when read: the caller checks each.
class SidesAt {
 public:
  // `whole`, when given, is the edge file of the triangles as they are.
  SidesAt(const EdgeFile* whole, const IndexTriangle* tris, std::int32_t count, std::int32_t n, unsigned threads)
      : tris_(tris), count_(count), n_(n), threads_(threads), file_(whole) {
    if (!whole) covered_.assign(static_cast<size_t>(n) / 64 + 1, 0);
  }
  // Covers the vertices `vs`: afterwards every triangle then holding one is listed.
  template <class R>
  void Cover(const R& vs) {
    if (file_) return;
    std::vector<std::int32_t> fresh;
    for (const std::int32_t v : vs) {
      if (v >= 1 && v <= n_ && !Covered(v)) {
        covered_[static_cast<size_t>(v) >> 6] |= std::uint64_t{1} << (v & 63);
        fresh.push_back(v);
      }
    }
    if (fresh.empty()) return;
    if (++reads_ > kReads) {
      own_ = std::make_unique<EdgeFile>(tris_, count_, n_, threads_);
      file_ = own_.get();
      return;
    }
    std::sort(fresh.begin(), fresh.end());
    const auto is_fresh = [&](std::int32_t v) { return std::binary_search(fresh.begin(), fresh.end(), v); };
    for (std::int32_t j = 1; j <= count_; ++j) {
      const IndexTriangle& t = tris_[j];
      if (!Covered(t.A) && !Covered(t.B) && !Covered(t.C)) continue;
      if (!is_fresh(t.A) && !is_fresh(t.B) && !is_fresh(t.C)) continue;
      for (const auto& [p, q] : {std::pair{t.A, t.B}, std::pair{t.B, t.C}, std::pair{t.C, t.A}}) {
        sides_[TieEdgeKey(p, q)].push_back(j);
      }
    }
  }
  // Covers the corners of every triangle listed: a flip's first steps round a covered
  // vertex then read nothing more.
  void Widen() {
    std::vector<std::int32_t> around;
    for (const auto& [key, slots] : sides_) {
      around.push_back(static_cast<std::int32_t>(key >> 32));
      around.push_back(static_cast<std::int32_t>(key & 0xFFFFFFFFu));
    }
    Cover(around);
  }
  // f(slot) for the slots listed for side p-q (p < q) until f gives true; that slot, or 0.
  template <class F>
  std::int32_t Find(std::int32_t p, std::int32_t q, F&& f) {
    if (!file_ && !Covered(p) && !Covered(q)) Cover(std::array{p, q});
    if (file_) {
      for (const TieEntry* e = file_->begin(p); e < file_->end(p); ++e) {
        if (e->other == q && f(e->slot)) return e->slot;
      }
      return 0;
    }
    if (const auto it = sides_.find(TieEdgeKey(p, q)); it != sides_.end()) {
      for (const std::int32_t s : it->second) {
        if (f(s)) return s;
      }
    }
    return 0;
  }

 private:
  static constexpr int kReads = 16;
  bool Covered(std::int32_t v) const {
    return v >= 1 && v <= n_ && (covered_[static_cast<size_t>(v) >> 6] >> (v & 63) & 1) != 0;
  }
  const IndexTriangle* tris_;
  std::int32_t count_, n_;
  unsigned threads_;
  const EdgeFile* file_;
  std::unique_ptr<EdgeFile> own_;
  std::vector<std::uint64_t> covered_;  // a bit by vertex
  std::unordered_map<std::uint64_t, std::vector<std::int32_t>> sides_;
  int reads_ = 0;
};

// f(c, lo, hi, out) for the chunks of 1..n on the threads, each filling a list of its
// own; the lists joined in chunk order, as one pass would have made them.
template <class T, class F>
std::vector<T> GatherInOrder(std::int32_t n, unsigned threads, F&& f) {
  const std::int32_t chunks = ChunksFor(n, threads);
  std::vector<std::vector<T>> parts(static_cast<size_t>(chunks));
  RunChunks(chunks, threads, [&](std::int32_t c) {
    const auto [lo, hi] = ChunkRange(n, chunks, c);
    f(lo, hi, parts[static_cast<size_t>(c)]);
  });
  if (chunks == 1) return std::move(parts[0]);
  std::vector<T> all;
  size_t total = 0;
  for (const std::vector<T>& part : parts) total += part.size();
  all.reserve(total);
  for (const std::vector<T>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::int32_t RootOf(std::unordered_map<std::int32_t, std::int32_t>& parent, std::int32_t s) {
  auto it = parent.find(s);
  if (it == parent.end()) {
    parent.emplace(s, s);
    return s;
  }
  while (it->second != s) {
    const std::int32_t up = it->second;
    const auto up_it = parent.find(up);
    it->second = up_it->second;  // halve the path
    s = up;
    it = up_it;
  }
  return s;
}

// The triangles of the polygon ring[0..k-1] (point numbers in order round it) by the
// ground: diagonals shortest in space first, of two as long the one from the point
// first in the rule's order (Before); a long ring is a fan from its first corner, the
// first in that order.
std::vector<IndexTriangle> TriangulateRing(const TerrainPoint* P, const std::vector<std::int32_t>& ring) {
  const auto k = static_cast<std::int32_t>(ring.size());
  std::vector<std::pair<std::int32_t, std::int32_t>> chosen;  // positions in the ring
  if (k > 256) {
    for (std::int32_t i = 2; i + 1 < k; ++i) chosen.emplace_back(0, i);
  } else {
    struct Diagonal {
      std::int32_t i, j;
      double len2;
      std::int32_t a, b;  // its ends
      bool alive;
    };
    std::vector<Diagonal> all;
    for (std::int32_t i = 0; i < k; ++i) {
      for (std::int32_t j = i + 2; j < k; ++j) {
        if (i == 0 && j == k - 1) continue;
        const std::int32_t a = ring[static_cast<size_t>(i)], b = ring[static_cast<size_t>(j)];
        all.push_back({i, j, SpaceLength2(P[a], P[b]), a, b, true});
      }
    }
    while (static_cast<std::int32_t>(chosen.size()) < k - 3) {
      double shortest = INFINITY;
      for (const Diagonal& d : all) {
        if (d.alive) shortest = std::min(shortest, d.len2);
      }
      const Diagonal* pick = nullptr;
      for (const Diagonal& d : all) {
        if (!d.alive || !AsLong(d.len2, shortest)) continue;
        if (!pick || DiagonalBefore(P, d.a, d.b, pick->a, pick->b)) pick = &d;
      }
      if (!pick) break;
      const std::int32_t i = pick->i, j = pick->j;
      chosen.emplace_back(i, j);
      for (Diagonal& d : all) {
        const bool shares = d.i == i || d.i == j || d.j == i || d.j == j;
        const bool cross = !shares && ((d.i > i && d.i < j) != (d.j > i && d.j < j));
        if (cross || (d.i == i && d.j == j)) d.alive = false;
      }
    }
  }
  // Cut the ring along the diagonals; each piece left is a triangle.
  std::vector<std::vector<std::int32_t>> pieces(1);
  for (std::int32_t i = 0; i < k; ++i) pieces[0].push_back(i);
  for (const auto& [i, j] : chosen) {
    for (auto& piece : pieces) {
      const auto pi = std::find(piece.begin(), piece.end(), i), pj = std::find(piece.begin(), piece.end(), j);
      if (pi == piece.end() || pj == piece.end()) continue;
      std::vector<std::int32_t> other(pi, pj + 1);
      std::vector<std::int32_t> rest(piece.begin(), pi + 1);
      rest.insert(rest.end(), pj, piece.end());
      piece = std::move(rest);
      pieces.push_back(std::move(other));
      break;
    }
  }
  std::vector<IndexTriangle> out;
  for (const auto& piece : pieces) {
    if (piece.size() != 3) return {};
    out.push_back({ring[static_cast<size_t>(piece[0])], ring[static_cast<size_t>(piece[1])],
                   ring[static_cast<size_t>(piece[2])]});
  }
  return out;
}

// The corners of the triangles `slots` round the polygon they tile, from the first in
// the rule's order (Before); empty unless they tile a strictly convex polygon with every corner
// on its outline.
std::vector<std::int32_t> RingOf(const TerrainPoint* P, const IndexTriangle* tris, const std::vector<std::int32_t>& slots) {
  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> uses;
  for (const std::int32_t s : slots) {
    const IndexTriangle& t = tris[s];
    for (const auto& [p, q] : {std::pair{t.A, t.B}, std::pair{t.B, t.C}, std::pair{t.C, t.A}}) {
      ++uses[{std::min(p, q), std::max(p, q)}];
    }
  }
  std::map<std::int32_t, std::vector<std::int32_t>> next;
  for (const auto& [e, n] : uses) {
    if (n != 1) continue;
    next[e.first].push_back(e.second);
    next[e.second].push_back(e.first);
  }
  if (next.size() != slots.size() + 2) return {};
  for (const auto& [v, around] : next) {
    if (around.size() != 2) return {};
  }
  std::vector<std::int32_t> ring{next.begin()->first};
  std::int32_t prev = 0;
  while (ring.size() < next.size()) {
    const auto& around = next[ring.back()];
    const std::int32_t step = around[0] != prev ? around[0] : around[1];
    if (step == ring.front()) return {};
    prev = ring.back();
    ring.push_back(step);
  }
  const auto k = ring.size();
  int turn = 0;
  for (size_t i = 0; i < k; ++i) {
    const TerrainPoint &a = P[ring[i]], &b = P[ring[(i + 1) % k]], &c = P[ring[(i + 2) % k]];
    const int t = Orient2d(a.X, a.Y, b.X, b.Y, c.X, c.Y);
    if (t == 0 || (turn != 0 && t != turn)) return {};
    turn = t;
  }
  size_t first = 0;
  for (size_t i = 1; i < k; ++i) {
    if (Before(P, ring[i], ring[first])) first = i;
  }
  std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(first), ring.end());
  return ring;
}

// A quad to settle by its two triangles' slots: a grid's million take half the room
// that their edges would add.
struct TieEdge {
  std::int32_t s1, s2;
};

// The ends of the side two triangles of a TIN share.
std::pair<std::int32_t, std::int32_t> SharedSide(const IndexTriangle& x, const IndexTriangle& y) {
  const auto in_y = [&](std::int32_t p) { return p == y.A || p == y.B || p == y.C; };
  if (!in_y(x.A)) return {x.B, x.C};
  if (!in_y(x.B)) return {x.A, x.C};
  return {x.A, x.B};
}

// A triangle of SettleTinTies' first pass: flat (key 0), or holding a near edge.
struct Found {
  std::uint64_t key;
  std::int32_t slot;
};

// Whether the quad of edge u-v, its triangles in slots s1 < s2, is one the rule
// settles: c, the corner of s1, taken as the third, as the edge file gives them.
bool SettlesQuad(const TerrainPoint* P, const IndexTriangle* tris, std::int32_t u, std::int32_t v, std::int32_t s1,
                 std::int32_t s2, TieAnswers& answers) {
  const std::int32_t c = ThirdOf(tris[s1], u, v), d = ThirdOf(tris[s2], u, v);
  return answers.Settles(P[u], P[v], P[c], P[d]);
}

}  // namespace

std::int32_t SettleTinTies(const TerrainPoint* P, std::int32_t n, IndexTriangle* tris, std::int32_t count,
                           const std::function<bool(std::int32_t, std::int32_t)>& constrained,
                           const std::vector<std::uint64_t>* near, bool near_flat) {
  if (count < 1) return 0;
  const unsigned threads = TriangulationThreads();

  // The near edges, and a bit by vertex that turns away at once the sides with an end
  // on no near edge.
  std::vector<std::uint64_t> keys, ends;
  const auto set_keys = [&](std::vector<std::uint64_t> with) {
    keys = std::move(with);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    ends.assign(static_cast<size_t>(n) / 64 + 1, 0);
    for (const std::uint64_t k : keys) {
      for (const std::uint64_t v : {k >> 32, k & 0xFFFFFFFFu}) {
        if (v <= static_cast<std::uint64_t>(n)) ends[v >> 6] |= std::uint64_t{1} << (v & 63);
      }
    }
  };
  if (near) set_keys(*near);
  const auto end_of_near = [&](std::int32_t v) {
    return (ends[static_cast<size_t>(v) >> 6] >> (v & 63) & 1) != 0;
  };
  // One pass over the triangles: the flat ones (with `near`, only where `flats` asks,
  // among those whose corners all end near edges: a flat one's sides are near), and
  // the sides of the near edges.
  const auto first_pass = [&](bool flats) {
    return GatherInOrder<Found>(count, threads, [&](std::int32_t lo, std::int32_t hi, std::vector<Found>& out) {
      for (std::int32_t j = lo; j <= hi; ++j) {
        const IndexTriangle& t = tris[j];
        if (Cleared(t)) continue;
        if (!near) {
          if (j + 8 <= hi) PrefetchCorners(P, tris[j + 8]);
          if (IsFlat(P, t)) out.push_back({0, j});
          continue;
        }
        const int at_ends = end_of_near(t.A) + end_of_near(t.B) + end_of_near(t.C);
        if (at_ends < 2) continue;
        if (flats && at_ends == 3 && IsFlat(P, t)) out.push_back({0, j});
        for (const auto& [p, q] : {std::pair{t.A, t.B}, std::pair{t.B, t.C}, std::pair{t.C, t.A}}) {
          if (!end_of_near(p) || !end_of_near(q)) continue;
          const std::uint64_t k = TieEdgeKey(p, q);
          if (std::binary_search(keys.begin(), keys.end(), k)) out.push_back({k, j});
        }
      }
    });
  };
  std::vector<Found> found = first_pass(near_flat);
  std::vector<std::int32_t> flat;
  for (const Found& f : found) {
    if (f.key == 0) flat.push_back(f.slot);
  }

  std::int32_t cleared = 0;
  std::vector<TieEdge> ties;
  std::unique_ptr<EdgeFile> file;
  if (!near) {
    std::vector<Found>().swap(found);
    file = std::make_unique<EdgeFile>(tris, count, n, threads);
  }
  if (!flat.empty()) {
    // Triangles of no area first: the corner on the longest side goes to the triangle
    // across it (whose edges are then made Delaunay again around that corner, as an
    // insertion on the side would), or the side is on the hull and the corner lies on
    // hull edges. The triangles changed are filed by edge, the sides as they were.
    // With `near`, the sides round the flat triangles' corners and their neighbours
    // are read, more only where the flips reach.
    SidesAt sides(file.get(), tris, count, n, threads);
    if (near) {
      std::vector<std::int32_t> corners;
      for (const std::int32_t j : flat) corners.insert(corners.end(), {tris[j].A, tris[j].B, tris[j].C});
      sides.Cover(corners);
      sides.Widen();
    }
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>> changed;
    auto put = [&](std::int32_t j, const IndexTriangle& t) {
      tris[j] = t;
      if (Cleared(t)) return;
      for (const auto& [p, q] : {std::pair{t.A, t.B}, std::pair{t.B, t.C}, std::pair{t.C, t.A}}) {
        changed[TieEdgeKey(p, q)].push_back(j);
      }
    };
    auto across = [&](std::int32_t p, std::int32_t q, std::int32_t j) -> std::int32_t {
      const auto other = [&](std::int32_t s) { return s != j && HasEdge(tris[s], p, q); };
      if (const std::int32_t s = sides.Find(std::min(p, q), std::max(p, q), other); s != 0) return s;
      if (const auto it = changed.find(TieEdgeKey(p, q)); it != changed.end()) {
        for (const std::int32_t s : it->second) {
          if (other(s)) return s;
        }
      }
      return 0;
    };
    // Lawson's flips around corner m, from the side u-w of triangle t.
    std::vector<std::array<std::int32_t, 3>> legal;  // slot, u, w
    auto legalise = [&](std::int32_t m) {
      while (!legal.empty()) {
        const auto [t, u, w] = legal.back();
        legal.pop_back();
        if (!HasEdge(tris[t], u, w) || ThirdOf(tris[t], u, w) != m || constrained(u, w)) continue;
        const std::int32_t o = across(u, w, t);
        if (o == 0) continue;
        const std::int32_t y = ThirdOf(tris[o], u, w);
        const TerrainPoint &pu = P[u], &pw = P[w], &pm = P[m], &py = P[y];
        if (!StrictlyInCircle(pu.X, pu.Y, pw.X, pw.Y, pm.X, pm.Y, py.X, py.Y)) continue;
        if (Orient2d(pm.X, pm.Y, py.X, py.Y, pu.X, pu.Y) * Orient2d(pm.X, pm.Y, py.X, py.Y, pw.X, pw.Y) >= 0) continue;
        const IndexTriangle a{u, y, m}, b{y, w, m};
        if (IsFlat(P, a) || IsFlat(P, b)) continue;
        put(t, a);
        put(o, b);
        legal.push_back({t, u, y});
        legal.push_back({o, y, w});
      }
    };
    bool moved = false;
    // A stack of flat triangles waits on its outermost: rounds of the queue, each
    // settling one at least.
    const auto stacked = static_cast<std::int64_t>(flat.size());
    std::int64_t guard = 2 * static_cast<std::int64_t>(count) + 16 + std::min<std::int64_t>(stacked * stacked, 100'000'000);
    for (size_t next = 0; next < flat.size() && guard > 0; ++next, --guard) {
      const std::int32_t j = flat[next];
      const IndexTriangle t = tris[j];
      if (Cleared(t) || !IsFlat(P, t)) continue;
      const std::array<std::int32_t, 3> c{t.A, t.B, t.C};
      const size_t far = FacingLongest(P, t);
      const std::int32_t m = c[far], p = c[(far + 1) % 3], q = c[(far + 2) % 3];
      if (constrained(p, q)) continue;
      const std::int32_t s = across(p, q, j);
      moved = true;
      if (s == 0) {
        put(j, {});
        ++cleared;
        continue;
      }
      if (IsFlat(P, tris[s])) {
        // Flat triangles stacked on one line (a straight hull side the sweep closed
        // with them): the one across goes first, or the flip makes another flat one.
        if (LongestSide(P, tris[s]) != LongestSide(P, t)) {
          flat.push_back(j);
          continue;
        }
        // Two on one longest side, corners m and n between p and q: both go, and each
        // corner splits the triangle beyond the side it lies on, p-n or m-q (p, m, n, q
        // in order along the line), taking their two slots.
        std::int32_t n = ThirdOf(tris[s], p, q), pp = p, qq = q;
        const TerrainPoint& a = P[p];
        const double ux = P[q].X - a.X, uy = P[q].Y - a.Y;
        auto along = [&](std::int32_t v) { return (P[v].X - a.X) * ux + (P[v].Y - a.Y) * uy; };
        std::int32_t mm = m, js = j, ss = s;
        if (along(mm) > along(n)) std::swap(mm, n), std::swap(js, ss);
        const std::int32_t beyond_n = across(pp, n, ss), beyond_m = across(mm, qq, js);
        put(js, {});
        put(ss, {});
        std::int32_t room[2] = {js, ss};
        int used = 0;
        if (beyond_n != 0) {
          const std::int32_t y = ThirdOf(tris[beyond_n], pp, n);
          put(beyond_n, {pp, mm, y});
          put(room[used++], {mm, n, y});
        }
        if (beyond_m != 0) {
          const std::int32_t y = ThirdOf(tris[beyond_m], mm, qq);
          put(beyond_m, {mm, n, y});
          put(room[used++], {n, qq, y});
        }
        cleared += 2 - used;
        continue;
      }
      const std::int32_t x = ThirdOf(tris[s], p, q);
      put(j, {p, m, x});
      put(s, {m, q, x});
      legal.push_back({j, p, x});
      legal.push_back({s, x, q});
      legalise(m);
    }
    if (moved && near) {
      // The quads of the changed triangles' sides join the near ones.
      std::vector<std::uint64_t> with = std::move(keys);
      for (const auto& entry : changed) with.push_back(entry.first);
      set_keys(std::move(with));
      found = first_pass(false);
    }
    if (moved && !near) file = std::make_unique<EdgeFile>(tris, count, n, threads);
  }

  if (near) {
    // Only the near edges' quads: the sides of one edge lie together, by slot.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.key < b.key; });
    auto answers = std::make_unique<TieAnswers>();
    for (size_t i = 0; i < found.size();) {
      size_t e = i + 1;
      while (e < found.size() && found[e].key == found[i].key) ++e;
      const auto u = static_cast<std::int32_t>(found[i].key >> 32), v = static_cast<std::int32_t>(found[i].key & 0xFFFFFFFFu);
      for (size_t a = i; a < e; ++a) {
        for (size_t b = a + 1; b < e; ++b) {
          if (SettlesQuad(P, tris, u, v, found[a].slot, found[b].slot, *answers)) ties.push_back({found[a].slot, found[b].slot});
        }
      }
      i = e;
    }
  } else {
    // Triangles on one circle, joined through the edges of their quads, made again by
    // the ground. The quads are looked at by chunks of their smaller vertex;
    // `constrained` is asked on the calling thread, after.
    ties = GatherInOrder<TieEdge>(n, threads, [&](std::int32_t lo, std::int32_t hi, std::vector<TieEdge>& out) {
      auto answers = std::make_unique<TieAnswers>();
      for (std::int32_t u = lo; u <= hi; ++u) {
        const TieEntry* first = file->begin(u);
        const TieEntry* last = file->end(u);
        // The triangles and corners a few vertices on are read in no memory order:
        // asked for ahead.
        if (u + 8 <= hi) {
          for (const TieEntry* e = file->begin(u + 8); e < file->end(u + 8); ++e) __builtin_prefetch(&tris[e->slot]);
        }
        if (u + 4 <= hi) {
          for (const TieEntry* e = file->begin(u + 4); e < file->end(u + 4); ++e) PrefetchCorners(P, tris[e->slot]);
        }
        for (const TieEntry* e = first; e < last; ++e) {
          for (const TieEntry* f = e + 1; f < last; ++f) {
            if (f->other != e->other) continue;
            if (!SettlesQuad(P, tris, u, e->other, e->slot, f->slot, *answers)) continue;
            // A grid's million: each larger table in fresh pages.
            if (out.size() == out.capacity()) ReserveFresh(out, std::max<size_t>(2 * out.capacity(), 4096));
            out.push_back({e->slot, f->slot});
          }
        }
      }
    });
  }
  std::erase_if(ties, [&](const TieEdge& t) {
    const auto [u, v] = SharedSide(tris[t.s1], tris[t.s2]);
    return constrained(u, v);
  });
  if (ties.empty()) return cleared;
  file.reset();
  // The new triangles of a place, corners ascending, in its slots ascending.
  auto place = [&](std::vector<std::int32_t>& slots, std::vector<IndexTriangle>& made) {
    for (IndexTriangle& t : made) t = Ascending(t);
    std::sort(made.begin(), made.end(), [](const IndexTriangle& x, const IndexTriangle& y) {
      return std::tie(x.A, x.B, x.C) < std::tie(y.A, y.B, y.C);
    });
    std::sort(slots.begin(), slots.end());
    for (size_t i = 0; i < slots.size(); ++i) tris[slots[i]] = made[i];
  };
  // Most places are one quad (a grid's squares): its two triangles share no other
  // tie, and the rule's pick is that of its two diagonals.
  std::vector<std::uint8_t> shared(static_cast<size_t>(count) + 1, 0);
  for (const TieEdge& t : ties) {
    shared[static_cast<size_t>(t.s1)] = static_cast<std::uint8_t>(std::min(shared[static_cast<size_t>(t.s1)] + 1, 2));
    shared[static_cast<size_t>(t.s2)] = static_cast<std::uint8_t>(std::min(shared[static_cast<size_t>(t.s2)] + 1, 2));
  }
  std::unordered_map<std::int32_t, std::int32_t> parent;
  for (size_t i = 0; i < ties.size(); ++i) {
    const TieEdge& t = ties[i];
    if (i + 8 < ties.size()) {
      __builtin_prefetch(&tris[ties[i + 8].s1]);
      __builtin_prefetch(&tris[ties[i + 8].s2]);
    }
    if (i + 4 < ties.size()) {
      PrefetchCorners(P, tris[ties[i + 4].s1]);
      PrefetchCorners(P, tris[ties[i + 4].s2]);
    }
    if (shared[static_cast<size_t>(t.s1)] > 1 || shared[static_cast<size_t>(t.s2)] > 1) {
      const std::int32_t r1 = RootOf(parent, t.s1), r2 = RootOf(parent, t.s2);
      if (r1 != r2) parent[std::max(r1, r2)] = std::min(r1, r2);
      continue;
    }
    const auto [u, v] = SharedSide(tris[t.s1], tris[t.s2]);
    const std::int32_t c = ThirdOf(tris[t.s1], u, v), d = ThirdOf(tris[t.s2], u, v);
    const TerrainPoint &pc = P[c], &pd = P[d];
    const double kept = SpaceLength2(P[u], P[v]), other = SpaceLength2(pc, pd);
    const bool flip = AsLong(kept, other) ? DiagonalBefore(P, c, d, u, v) : other < kept;
    if (flip && Orient2d(pc.X, pc.Y, pd.X, pd.Y, P[u].X, P[u].Y) * Orient2d(pc.X, pc.Y, pd.X, pd.Y, P[v].X, P[v].Y) >= 0) {
      continue;  // not strictly convex: left as it is
    }
    // As `place` does for two, without its lists: a million squares of a grid.
    IndexTriangle x = flip ? IndexTriangle{c, d, u} : tris[t.s1], y = flip ? IndexTriangle{c, d, v} : tris[t.s2];
    x = Ascending(x);
    y = Ascending(y);
    if (std::tie(y.A, y.B, y.C) < std::tie(x.A, x.B, x.C)) std::swap(x, y);
    tris[std::min(t.s1, t.s2)] = x;
    tris[std::max(t.s1, t.s2)] = y;
  }
  if (parent.empty()) return cleared;
  std::vector<std::int32_t> slots;
  std::vector<IndexTriangle> made;
  std::vector<std::pair<std::int32_t, std::int32_t>> members;  // root, slot
  for (const auto& entry : parent) members.emplace_back(0, entry.first);
  for (auto& [root, slot] : members) root = RootOf(parent, slot);
  std::sort(members.begin(), members.end());
  for (size_t i = 0; i < members.size();) {
    size_t k = i;
    slots.clear();
    while (k < members.size() && members[k].first == members[i].first) slots.push_back(members[k++].second);
    i = k;
    const std::vector<std::int32_t> ring = RingOf(P, tris, slots);
    if (ring.empty()) continue;
    made = TriangulateRing(P, ring);
    if (made.size() != slots.size()) continue;
    place(slots, made);
  }
  return cleared;
}

}  // namespace mdv::terrain
