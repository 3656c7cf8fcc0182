// The incremental Delaunay sweep without the sweep's scans.
//
// The plain sweep visits every triangle for every vertex: a triangle whose
// circumcircle holds the new vertex strictly (sqrt((xc-xp)^2 + (yc-yp)^2) < r, in
// exactly that floating-point form) is removed, the last triangle moving into its
// slot; the edges of the removed triangles go to a buffer in removal order, shared
// edges cancel, and every surviving edge (a, b) becomes the triangle (a, b, vertex),
// appended. With the mended cavity (RepairCavity) this file returns the same
// triangles in the same slots:
//
//  - Which triangles go. The "complete" flags only skip work: a triangle is flagged
//    when xc + r < xp, and since rounding is monotone that implies xp - xc >= r for
//    the later, larger xp, so the circle test would fail anyway. The cavity is
//    therefore every live triangle whose circle test holds, less what the repair
//    drops. The repair drops, round after round, every cavity triangle with a border
//    edge the vertex does not see strictly from inside; a group of cavity triangles
//    that does not surround the vertex always has such an edge, so it goes entirely.
//    What survives lies in the group around the triangle containing the vertex, which
//    we find by a walk (exact orientation tests, started from the last vertex
//    inserted in the same horizontal band) and grow through neighbours whose test
//    holds: the scans are not needed.
//  - Slot order. Removing in ascending slot order with move-last is simulated on the
//    sorted slots of the cavity only (RemoveIds); the simulation also yields the
//    removal order, hence the edge-buffer order.
//  - Edge cancellation. In a valid triangulation an edge between two removed
//    triangles appears twice, reversed, and cancels; every other edge of a removed
//    triangle survives. So the surviving edges are the cavity's border edges in
//    removal order, corners in the triangle's own order.
//
// After the repair every new triangle runs clockwise and the fans never overlap. The
// neighbour links need more: each border vertex must start exactly one border edge.
// When a cavity pinches at a vertex (or a walk fails), we stop keeping neighbours
// and do what the plain sweep does from then on, with plain scans of the triangles
// not yet complete (InsertPlain): still exact, only slower.
//
// Mended behaviour, shared with the test oracle: the cavity repair; circles computed
// relative to the triangle's first corner (see triangulation.cpp); a vertex within
// 0.001 in X and Y of a vertex already in the triangulation left out (it would make
// flat or overlapping triangles); the super-triangle's corners at infinity, tested
// with exact rules (exact_predicates_p.h). A finite super-triangle, however large,
// takes the place of every triangle whose circle holds one of its corners, and those
// are lost with it: flat triangles along the hull, or all the triangles of a slightly
// bent row of points. At infinity no circle holds a corner, so the triangles left
// cover the convex hull. Those flat triangles along the hull then take part in the
// sweep, and a computed circle is only as good as the triangle is round: triangles
// flatter than CircleIsSharp allows are tested in exact arithmetic, the others keep
// the library's circle.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/numbers.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/on_threads_p.h"
#include "terrain/analysis/tin_builder_p.h"
#include "terrain/analysis/tin_ties_p.h"
#include "terrain/analysis/triangle_grid_p.h"

namespace mdv::terrain {
namespace {

// The corner after k. A table, not a ?:, which the compiler may make a branch: where
// k is random (the walk, the shared edge of a new triangle) that mispredicts often.
constexpr std::int32_t kNextCorner[3] = {1, 2, 0};
inline std::int32_t Next(std::int32_t k) { return kNextCorner[k]; }

// Plan equality of the library: both coordinates closer than this.
constexpr double kTolerance = 0.001;

// The tags a circle's xc may hold instead of a centre (see Tri): NaNs with a payload
// no arithmetic on finite coordinates makes.
constexpr std::uint64_t kExactTag = 0x7FF80000DEAD0001ull;
constexpr std::uint64_t kFlatTag = 0x7FF80000DEAD0002ull;

}  // namespace

TinBuilder::TinBuilder(std::vector<PlanPoint> points, std::int32_t n, double height,
                       TriangulationStats* stats)
    : n_(n), height_(height), pt_(std::move(points)), stats_(stats) {}

void TinBuilder::Init() {
  const std::int32_t n = n_;
  const double height = height_;
  const auto nv = static_cast<size_t>(n) + 4;
  const size_t expected = 2 * static_cast<size_t>(n) + 16;
  // The sweep runs alone, and the first touch of its tables' fresh pages would cost
  // it a large share of its time at ten million points: the threads touch them first.
  const unsigned threads = TriangulationThreads();
  for (std::vector<std::int32_t>* table : {&inc_, &start_, &start_mark_}) {
    table->reserve(nv);
    TouchOnThreads(table->data(), table->capacity() * sizeof(std::int32_t), threads);
  }
  inc_.assign(nv, -1);
  start_.assign(nv, -1);
  start_mark_.assign(nv, 0);
  tri_.reserve(expected);
  TouchOnThreads(tri_.data(), expected * sizeof(Tri), threads);
  slot_id_.reserve(expected + 1);
  TouchOnThreads(slot_id_.data(), slot_id_.capacity() * sizeof(std::int32_t), threads);
  slot_id_.push_back(0);

  const std::int32_t id = NewId();
  Tri& super = tri_[static_cast<size_t>(id)];
  super.v[0] = n + 1, super.v[1] = n + 2, super.v[2] = n + 3;
  super.nb[0] = super.nb[1] = super.nb[2] = -1;
  SetCircle(id);
  slot_id_.push_back(id);
  super.slot = 1;
  count_ = 1;
  for (std::int32_t v = n + 1; v <= n + 3; ++v) inc_[static_cast<size_t>(v)] = id;

  // Hint bands over the vertices' Y range, [0, height] in the working frame (a wrong
  // range only makes walks longer): a walk starts at the last vertex inserted in the
  // band of the new one. Wide bands are refreshed more often (the last vertex is
  // nearer in X); about sqrt(n) / 16 of them gave the shortest walks on uniform, grid
  // and clustered points.
  const auto bands =
      static_cast<std::int32_t>(std::max(1.0, 0.0625 * std::sqrt(static_cast<double>(n))));
  hint_.assign(static_cast<size_t>(bands), 0);
  hint_scale_ = height > 0 && std::isfinite(height) ? bands / height : 0;
}

TinBuilder::~TinBuilder() = default;

void TinBuilder::TriTable::reserve(size_t n) {
  if (n <= cap_) return;
  // The room keeps its bytes as it grows (realloc), the records with them.
  room_.reserve(kEntries * n);
  data_ = std::launder(reinterpret_cast<Tri*>(room_.data()));
  cap_ = n;
}

void TinBuilder::RestartAtInfinity() {
  at_infinity_ = true;
  tri_.Release();
  flat_centres_.clear();
  free_.clear();
  slot_id_.clear();
  count_ = 0;
  active_.clear();
  super_ids_.clear();
  uses_.clear();
  plain_ = false;
  tested_ = walk_steps_ = 0;
  rng_ = 0x9E3779B97F4A7C15ull;
  Init();
}

IndexTriangle TinBuilder::Triangle(std::int32_t slot) const {
  if (!corners_.empty()) return corners_[static_cast<size_t>(slot)];
  const Tri& t = tri_[static_cast<size_t>(slot_id_[static_cast<size_t>(slot)])];
  return IndexTriangle{t.v[0], t.v[1], t.v[2]};
}

inline std::int32_t TinBuilder::NewId() {
  // Plain mode keeps ids unique: its list of open triangles must not see a recycled
  // id twice.
  if (!free_.empty() && !plain_) [[likely]] {
    const std::int32_t id = free_.back();
    free_.pop_back();
    return id;
  }
  return GrowId();
}

std::int32_t TinBuilder::GrowId() {
  const auto id = static_cast<std::int32_t>(tri_.size());
  tri_.push_back(Tri{{0, 0, 0}, {-1, -1, -1}, 0, 0, 0, 0});
  return id;
}

inline bool TinBuilder::IsExact(const Tri& c) { return std::bit_cast<std::uint64_t>(c.xc) == kExactTag; }
inline bool TinBuilder::IsFlat(const Tri& c) { return std::bit_cast<std::uint64_t>(c.xc) == kFlatTag; }

void TinBuilder::Centre(std::int32_t id, double& xc, double& yc) const {
  const Tri& c = tri_[static_cast<size_t>(id)];
  if (IsFlat(c)) {
    const auto& centre = flat_centres_.at(id);
    xc = centre.first, yc = centre.second;
  } else {
    xc = c.xc, yc = c.yc;
  }
}

inline void TinBuilder::SetCircle(std::int32_t id) {
  Tri& c = tri_[static_cast<size_t>(id)];
  const PlanPoint& a = pt_[static_cast<size_t>(c.v[0])];
  const PlanPoint& b = pt_[static_cast<size_t>(c.v[1])];
  const PlanPoint& d = pt_[static_cast<size_t>(c.v[2])];
  const double bx = b.X - a.X, by = b.Y - a.Y, dx = d.X - a.X, dy = d.Y - a.Y;
  // Collinear corners leave the centre as it was, and Rr does not give their rr of 0:
  // the centre is kept aside and the circle tagged flat (the near-tie test reads it).
  double xc = c.xc, yc = c.yc;
  if (IsFlat(c)) [[unlikely]] {
    const auto it = flat_centres_.find(id);
    xc = it->second.first, yc = it->second.second;
    flat_centres_.erase(it);
  }
  double rr = 0;
  const bool round = CircumCircleSquared(0, 0, bx, by, dx, dy, xc, yc, rr);
  c.yc = yc;
  if (at_infinity_ && ExactAtInfinity(c)) [[unlikely]] {
    c.xc = std::bit_cast<double>(kExactTag);
  } else if (!round) [[unlikely]] {
    flat_centres_[id] = {xc, yc};
    c.xc = std::bit_cast<double>(kFlatTag);
  } else {
    c.xc = xc;
  }
}

inline bool TinBuilder::InCircle(std::int32_t id, double px, double py) {
  ++tested_;
  const Tri& c = tri_[static_cast<size_t>(id)];
  const double x1 = pt_[static_cast<size_t>(c.v[0])].X, y1 = pt_[static_cast<size_t>(c.v[0])].Y;
  const double qx = px - x1, qy = py - y1;
  const double sq = (c.xc - qx) * (c.xc - qx) + (c.yc - qy) * (c.yc - qy);
  const double top = Top(c);
  // Away from a tie the computed circle decides (see NearTie). A tag is a NaN, which
  // both comparisons fail.
  if (sq > top) return false;
  if (sq < top * (1 - 0x1p-19)) return true;
  if (IsExact(c) || IsFlat(c)) [[unlikely]] return InTaggedCircle(id, px, py);
  return NearTie(c, sq, px, py);
}

bool TinBuilder::InTaggedCircle(std::int32_t id, double px, double py) {
  const Tri& c = tri_[static_cast<size_t>(id)];
  if (IsExact(c)) return InCircleExactly(c, px, py);
  // Flat: the band is 0, so only a point exactly at the centre left there reaches the
  // near-tie test.
  Tri flat = c;
  Centre(id, flat.xc, flat.yc);
  const double qx = px - pt_[static_cast<size_t>(c.v[0])].X, qy = py - pt_[static_cast<size_t>(c.v[0])].Y;
  const double sq = (flat.xc - qx) * (flat.xc - qx) + (flat.yc - qy) * (flat.yc - qy);
  const double top = 0;
  if (sq > top) return false;
  if (sq < top * (1 - 0x1p-19)) return true;
  return NearTie(flat, sq, px, py);
}

bool TinBuilder::ExactAtInfinity(const Tri& c) const {
  // With the corners at infinity, a triangle on one is tested by the rules for them,
  // and a flat one exactly: the flattest triangles imaginable line the hull then.
  const PlanPoint& a = pt_[static_cast<size_t>(c.v[0])];
  const PlanPoint& b = pt_[static_cast<size_t>(c.v[1])];
  const PlanPoint& d = pt_[static_cast<size_t>(c.v[2])];
  return (c.v[0] > n_) | (c.v[1] > n_) | (c.v[2] > n_) ||
         !CircleIsSharp(b.X - a.X, b.Y - a.Y, d.X - a.X, d.Y - a.Y);
}

bool TinBuilder::NearTie(const Tri& c, double sq, double px, double py) const {
  // A finite corner keeps the library's test: what it decides wrongly, the hull's
  // mend decides again. So does a triangle round enough (CircleIsSharp).
  const PlanPoint& a = pt_[static_cast<size_t>(c.v[0])];
  const PlanPoint& b = pt_[static_cast<size_t>(c.v[1])];
  const PlanPoint& d = pt_[static_cast<size_t>(c.v[2])];
  const double bx = b.X - a.X, by = b.Y - a.Y, dx = d.X - a.X, dy = d.Y - a.Y;
  if ((c.v[0] > n_) | (c.v[1] > n_) | (c.v[2] > n_) || CircleIsSharp(bx, by, dx, dy)) {
    return RootLess(sq, Rr(c));
  }
  // A flat one is tested exactly, and mostly its computed circle can tell: with k =
  // longest side^2 / twice the area, the centre is off by less than 30 eps k r and the
  // squares the test compares by less than 130 eps k r^2 (eps = 2^-53), so 2^-39 k r^2
  // leaves a wide margin. Beyond the 2^-20 r^2 of InCircle the computed circle is
  // right up to k = 2^26, flatter than a sweep inside a finite super-triangle makes
  // its triangles but for points far closer than its extent.
  const double twice_area = std::fabs(bx * dy - by * dx);
  const double ex = dx - bx, ey = dy - by;
  const double longest2 = std::max({bx * bx + by * by, dx * dx + dy * dy, ex * ex + ey * ey});
  const double rr = Rr(c);
  const double bound = 0x1p-39 * (longest2 / twice_area) * rr;
  const double diff = sq - rr;
  if (std::fabs(diff) > bound && std::isfinite(bound)) return diff < 0;
  return InCircleExactly(c, px, py);
}

bool TinBuilder::InCircleExactly(const Tri& c, double px, double py) const {
  const std::int32_t at_infinity = (c.v[0] > n_) + (c.v[1] > n_) + (c.v[2] > n_);
  if (at_infinity == 0) {
    const PlanPoint& a = pt_[static_cast<size_t>(c.v[0])];
    const PlanPoint& b = pt_[static_cast<size_t>(c.v[1])];
    const PlanPoint& d = pt_[static_cast<size_t>(c.v[2])];
    return StrictlyInCircle(a.X, a.Y, b.X, b.Y, d.X, d.Y, px, py);
  }
  if (at_infinity == 3) return true;
  // The corners from the one that stands apart (the corner at infinity of one, the
  // plan point of two), in the triangle's turn.
  std::int32_t k = 0;
  while ((c.v[k] > n_) != (at_infinity == 1)) ++k;
  const PlanPoint& a = pt_[static_cast<size_t>(c.v[at_infinity == 1 ? Next(k) : k])];
  if (at_infinity == 1) {
    const PlanPoint& b = pt_[static_cast<size_t>(c.v[Next(Next(k))])];
    return InCircleCorner(a.X, a.Y, b.X, b.Y, c.v[k] - n_ - 1, px, py);
  }
  return InCircleCorners(a.X, a.Y, c.v[Next(k)] - n_ - 1, c.v[Next(Next(k))] - n_ - 1, px, py);
}

int TinBuilder::TurnAtInfinity(std::int32_t a, std::int32_t b, double px, double py) const {
  const PlanPoint& pa = pt_[static_cast<size_t>(a)];
  const PlanPoint& pb = pt_[static_cast<size_t>(b)];
  if (a > n_ && b > n_) return OrientCorners(a - n_ - 1, b - n_ - 1);
  if (b > n_) return OrientToCorner(px, py, pa.X, pa.Y, b - n_ - 1);  // p -> a -> corner
  return OrientToCorner(pb.X, pb.Y, px, py, a - n_ - 1);               // b -> p -> corner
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
      if (Turn(tr.v[k], tr.v[Next(k)], px, py) > 0) {
        next = nb;
        break;
      }
    }
    if (next == -2) return t;
    if (next < 0) return -1;
    ++walk_steps_;
    prev = t;
    t = next;
  }
  return -1;
}

std::int32_t TinBuilder::Band(double y) const {
  const double f = y * hint_scale_;
  const auto last = static_cast<double>(hint_.size() - 1);
  return f > 0 ? static_cast<std::int32_t>(std::min(f, last)) : 0;
}

std::int32_t TinBuilder::StartTriangle(std::int32_t i) {
  std::int32_t v = 0;
  if (!hint_.empty()) {
    const std::int32_t band = Band(pt_[static_cast<size_t>(i)].Y);
    const auto last = static_cast<std::int32_t>(hint_.size()) - 1;
    for (std::int32_t step = 0; step <= 8 && v == 0; ++step) {
      if (band + step <= last) v = hint_[static_cast<size_t>(band + step)];
      if (v == 0 && band - step >= 0) v = hint_[static_cast<size_t>(band - step)];
    }
  }
  std::int32_t t = v > 0 ? inc_[static_cast<size_t>(v)] : -1;
  if (!Uses(t, v)) t = slot_id_[1];
  return t;
}

bool TinBuilder::Uses(std::int32_t t, std::int32_t v) const {
  // inc_ is not cleared when a triangle goes: its id may be dead or reused.
  if (t < 0) return false;
  const Tri& c = tri_[static_cast<size_t>(t)];
  return c.slot != 0 && (c.v[0] == v || c.v[1] == v || c.v[2] == v);
}

bool TinBuilder::NearBox(const Tri& t, double px, double py, bool& inside) const {
  // The box of half-width 0.001 around (px, py) lies within 0.0015 of its centre.
  // Clockwise triangle: the outside of edge (a, b) is to its left.
  // An edge to a corner at infinity runs along the corner's direction; one between two
  // such corners lies at infinity, the box on its inner side.
  inside = true;
  for (std::int32_t k = 0; k < 3; ++k) {
    const std::int32_t va = t.v[k], vb = t.v[Next(k)];
    const bool far_a = at_infinity_ && va > n_, far_b = at_infinity_ && vb > n_;
    if (far_a && far_b) continue;
    const PlanPoint& a = pt_[static_cast<size_t>(far_a ? vb : va)];
    double ex = 0, ey = 0;
    if (far_b) {
      ex = InfiniteCorners::kDx[vb - n_ - 1], ey = InfiniteCorners::kDy[vb - n_ - 1];
    } else if (far_a) {
      ex = -InfiniteCorners::kDx[va - n_ - 1], ey = -InfiniteCorners::kDy[va - n_ - 1];
    } else {
      const PlanPoint& b = pt_[static_cast<size_t>(vb)];
      ex = b.X - a.X, ey = b.Y - a.Y;
    }
    const double cross = ex * (py - a.Y) - ey * (px - a.X);
    const double reach = 2.3e-6 * (ex * ex + ey * ey);  // (0.0015)^2 and some room
    if (cross > 0 && cross * cross > reach) return false;
    if (!(cross < 0 && cross * cross > reach)) inside = false;
  }
  return true;
}

bool TinBuilder::IsDuplicate(std::int32_t i, std::int32_t t0) {
  // A vertex of the triangulation within 0.001 of the new one is a corner of some
  // triangle meeting the box around it; those triangles hang together and include the
  // one found. Usually the box lies inside that triangle, away from its edges.
  const double px = pt_[static_cast<size_t>(i)].X, py = pt_[static_cast<size_t>(i)].Y;
  auto corner_near = [&](const Tri& t) {
    for (const std::int32_t v : t.v) {
      if ((v <= n_ || !at_infinity_) && std::abs(pt_[static_cast<size_t>(v)].X - px) < kTolerance &&
          std::abs(pt_[static_cast<size_t>(v)].Y - py) < kTolerance) {
        return true;
      }
    }
    return false;
  };
  const Tri& first = tri_[static_cast<size_t>(t0)];
  if (corner_near(first)) return true;
  bool inside = false;
  NearBox(first, px, py, inside);
  if (inside) return false;

  stack_.clear();
  stack_.push_back(t0);
  tri_[static_cast<size_t>(t0)].mark = -i;
  while (!stack_.empty()) {
    const Tri& t = tri_[static_cast<size_t>(stack_.back())];
    stack_.pop_back();
    for (const std::int32_t nb : t.nb) {
      if (nb < 0 || tri_[static_cast<size_t>(nb)].mark == -i) continue;
      Tri& o = tri_[static_cast<size_t>(nb)];
      o.mark = -i;
      bool unused = false;
      if (!NearBox(o, px, py, unused)) continue;
      if (corner_near(o)) return true;
      stack_.push_back(nb);
    }
  }
  return false;
}

bool TinBuilder::FindCavity(std::int32_t i, std::int32_t t0) {
  if (SearchCavity(i, t0, false)) return true;
  RepairCavity(i);
  return !cavity_.empty();
}

bool TinBuilder::SearchCavity(std::int32_t i, std::int32_t t0, bool t0_inside) {
  const double px = pt_[static_cast<size_t>(i)].X, py = pt_[static_cast<size_t>(i)].Y;
  cavity_.clear();
  const std::int32_t looked = 2 * i, inside = 2 * i + 1;
  // A mark, once set, is final for this vertex, so the cavity does not depend on the
  // order of the search: cavity_ serves as its queue. When a cavity triangle has
  // looked at its neighbours, its border edges are known, and whether the vertex sees
  // each one strictly from inside. Almost always it does, and the repair is skipped.
  bool see_all = true;
  auto visit = [&](const Tri& c, bool in_cavity) {
    for (std::int32_t k = 0; k < 3; ++k) {
      const std::int32_t nb = c.nb[k];
      if (nb >= 0) {
        Tri& o = tri_[static_cast<size_t>(nb)];
        if (o.mark == inside) continue;
        if (o.mark != looked) {
          if (InCircle(nb, px, py)) {
            o.mark = inside;
            cavity_.push_back(nb);
            continue;
          }
          o.mark = looked;
        }
      }
      if (!in_cavity) continue;
      if (Turn(c.v[k], c.v[Next(k)], px, py) >= 0) see_all = false;
    }
  };
  Tri& first = tri_[static_cast<size_t>(t0)];
  if (t0_inside || InCircle(t0, px, py)) {
    first.mark = inside;
    cavity_.push_back(t0);
  } else {
    first.mark = looked;
    visit(first, false);
  }
  for (size_t head = 0; head < cavity_.size(); ++head) {
    visit(tri_[static_cast<size_t>(cavity_[head])], true);
  }
  return see_all && !cavity_.empty();
}

void TinBuilder::ClearSearch(std::int32_t i) {
  const std::int32_t looked = 2 * i;
  for (const std::int32_t id : cavity_) {
    Tri& c = tri_[static_cast<size_t>(id)];
    c.mark = 0;
    for (const std::int32_t nb : c.nb) {
      if (nb >= 0 && tri_[static_cast<size_t>(nb)].mark == looked) tri_[static_cast<size_t>(nb)].mark = 0;
    }
  }
  cavity_.clear();
}

bool TinBuilder::NearEarlier(std::int32_t i) const {
  // Vertices are sorted by X: the ones within 0.001 in X are just before this one.
  // Many of them (a column of a grid) make the answer "maybe" rather than a long scan.
  const double px = pt_[static_cast<size_t>(i)].X, py = pt_[static_cast<size_t>(i)].Y;
  for (std::int32_t j = i - 1; j >= 1 && px - pt_[static_cast<size_t>(j)].X < kTolerance; --j) {
    if (j < i - 8 || std::abs(pt_[static_cast<size_t>(j)].Y - py) < kTolerance) return true;
  }
  // A finite super-triangle's corners are in the triangulation too.
  for (std::int32_t v = n_ + 1; v <= n_ + 3 && !at_infinity_; ++v) {
    if (std::abs(pt_[static_cast<size_t>(v)].X - px) < kTolerance &&
        std::abs(pt_[static_cast<size_t>(v)].Y - py) < kTolerance) {
      return true;
    }
  }
  return false;
}

void TinBuilder::RepairCavity(std::int32_t i) {
  // Rounds of: every cavity triangle with a border edge that the vertex does not see
  // strictly from inside (the new triangle on it would not run clockwise) leaves the
  // cavity. Neighbours tell the border here; InsertPlain and the oracle use the edge
  // lists, which say the same in a valid triangulation.
  const double px = pt_[static_cast<size_t>(i)].X, py = pt_[static_cast<size_t>(i)].Y;
  const std::int32_t looked = 2 * i, inside = 2 * i + 1;
  for (;;) {
    stack_.clear();
    for (const std::int32_t id : cavity_) {
      const Tri& t = tri_[static_cast<size_t>(id)];
      for (std::int32_t k = 0; k < 3; ++k) {
        const std::int32_t nb = t.nb[k];
        if (nb >= 0 && tri_[static_cast<size_t>(nb)].mark == inside) continue;
        if (Turn(t.v[k], t.v[Next(k)], px, py) >= 0) {
          stack_.push_back(id);
          break;
        }
      }
    }
    if (stack_.empty()) return;
    if (stats_) ++stats_->repairs;
    for (const std::int32_t id : stack_) tri_[static_cast<size_t>(id)].mark = looked;
    size_t keep = 0;
    for (const std::int32_t id : cavity_) {
      if (tri_[static_cast<size_t>(id)].mark == inside) cavity_[keep++] = id;
    }
    cavity_.resize(keep);
  }
}

void TinBuilder::RemoveIds(const std::vector<std::int32_t>& ids) {
  // The sweep meets the cavity's triangles in ascending slot order; each removal
  // pulls the last slot in, and when that one belongs to the cavity too it goes at
  // once. `order_` receives the removal order.
  std::vector<std::uint64_t>& sorted = sorted_;
  const size_t n = ids.size();
  sorted.resize(n);
  auto key = [](std::int32_t slot, std::int32_t id) {
    return (static_cast<std::uint64_t>(slot) << 32) | static_cast<std::uint32_t>(id);
  };
  if (n <= 32) {
    // Cavities are small: each key goes to its rank (slots differ), a branch-free
    // count instead of a sort's unpredictable comparisons.
    std::int32_t slots[32];
    for (size_t k = 0; k < n; ++k) slots[k] = tri_[static_cast<size_t>(ids[k])].slot;
    for (size_t k = 0; k < n; ++k) {
      std::int32_t rank = 0;
      for (size_t j = 0; j < n; ++j) rank += slots[j] < slots[k];
      sorted[static_cast<size_t>(rank)] = key(slots[k], ids[k]);
    }
  } else if (count_ < (1 << 24)) {
    // Large cavities (a column of a grid, whose points arrive in no order along it):
    // a radix sort on the slot, a byte at a time, instead of a comparison sort whose
    // branches go either way.
    sorted_aside_.resize(n);
    std::uint64_t* a = sorted.data();
    std::uint64_t* b = sorted_aside_.data();
    for (size_t k = 0; k < n; ++k) a[k] = key(tri_[static_cast<size_t>(ids[k])].slot, ids[k]);
    for (int shift = 32; shift < 56; shift += 8) {
      std::uint32_t count[256] = {};
      for (size_t k = 0; k < n; ++k) ++count[(a[k] >> shift) & 0xFF];
      std::uint32_t sum = 0;
      for (std::uint32_t& c : count) {
        const std::uint32_t here = c;
        c = sum;
        sum += here;
      }
      for (size_t k = 0; k < n; ++k) b[count[(a[k] >> shift) & 0xFF]++] = a[k];
      std::swap(a, b);
    }
    // Three passes: the result is in the aside table.
    sorted.swap(sorted_aside_);
  } else {
    for (size_t k = 0; k < n; ++k) sorted[k] = key(tri_[static_cast<size_t>(ids[k])].slot, ids[k]);
    std::sort(sorted.begin(), sorted.end());
  }
  auto slot_of = [](std::uint64_t key) { return static_cast<std::int32_t>(key >> 32); };
  auto id_of = [](std::uint64_t key) { return static_cast<std::int32_t>(key & 0xFFFFFFFFu); };
  order_.resize(sorted.size());
  size_t out = 0;
  std::int32_t lo = 0, hi = static_cast<std::int32_t>(sorted.size()) - 1;
  while (lo <= hi) {
    const std::int32_t s = slot_of(sorted[static_cast<size_t>(lo)]);
    order_[out++] = id_of(sorted[static_cast<size_t>(lo)]);
    ++lo;
    for (;;) {
      const std::int32_t last = count_--;
      if (s == last) break;
      if (lo <= hi && slot_of(sorted[static_cast<size_t>(hi)]) == last) {
        order_[out++] = id_of(sorted[static_cast<size_t>(hi)]);
        --hi;
        continue;
      }
      const std::int32_t moved = slot_id_[static_cast<size_t>(last)];
      slot_id_[static_cast<size_t>(s)] = moved;
      tri_[static_cast<size_t>(moved)].slot = s;
      break;
    }
  }
  slot_id_.resize(static_cast<size_t>(count_) + 1);
  for (const std::int32_t id : ids) tri_[static_cast<size_t>(id)].slot = 0;
}

void TinBuilder::InsertFast(std::int32_t i) {
  const double px = pt_[static_cast<size_t>(i)].X, py = pt_[static_cast<size_t>(i)].Y;
  const std::int32_t start = StartTriangle(i);
  // Usually no vertex lies within 0.001 and the start triangle's circle holds the new
  // vertex. The cavity grown from there is then the one around the triangle holding
  // the vertex when the vertex sees every border edge strictly from inside (it lies
  // inside the cavity, so every triangle holding it is in there): no walk is needed.
  // Otherwise (rarely, when a repair is due) the search is undone and done as usual.
  const bool near = NearEarlier(i);
  bool found = false;
  if (!near && InCircle(start, px, py)) {
    found = SearchCavity(i, start, true);
    if (!found) ClearSearch(i);
  }
  if (!found) {
    const std::int32_t t0 = Locate(px, py, start);
    if (t0 < 0) {
      Degrade();
      InsertPlain(i);
      return;
    }
    if (stats_) ++stats_->located;
    if (near && IsDuplicate(i, t0)) return;
    if (!FindCavity(i, t0)) return;
  }
  RemoveIds(cavity_);

  // Border edges in removal order, gathered without branching on them (each edge is
  // written, and kept by advancing past it). An edge is on the border when no cavity
  // triangle lies across it: the search's marks are final, and the records are not
  // rewritten yet.
  const std::int32_t inside = 2 * i + 1;
  auto on_border = [&](std::int32_t nb) {
    return static_cast<size_t>((nb < 0) | (tri_[static_cast<size_t>(nb < 0 ? 0 : nb)].mark != inside));
  };
  edges_.resize(3 * order_.size());
  size_t m = 0;
  for (const std::int32_t cid : order_) {
    const Tri& c = tri_[static_cast<size_t>(cid)];
    edges_[m] = {c.v[0], c.v[1], c.nb[0]};
    m += on_border(c.nb[0]);
    edges_[m] = {c.v[1], c.v[2], c.nb[1]};
    m += on_border(c.nb[1]);
    edges_[m] = {c.v[2], c.v[0], c.nb[2]};
    m += on_border(c.nb[2]);
  }
  // Each edge becomes the triangle (a, b, i), on the cavity's records first; a border
  // vertex must start exactly one edge.
  bool valid = true;
  std::int32_t ahead = -1;  // a new triangle on a super-triangle corner
  const std::int32_t first = count_ + 1;
  const size_t reuse = std::min(m, cavity_.size());
  for (size_t e = 0; e < m; ++e) {
    const std::int32_t a = edges_[e].a, b = edges_[e].b, outside = edges_[e].outside;
    if (start_mark_[static_cast<size_t>(a)] == i) valid = false;
    start_mark_[static_cast<size_t>(a)] = i;
    const std::int32_t id = e < reuse ? cavity_[e] : NewId();
    Tri& t = tri_[static_cast<size_t>(id)];
    t.v[0] = a, t.v[1] = b, t.v[2] = i;
    t.nb[0] = outside, t.nb[1] = t.nb[2] = -1;
    if (outside >= 0) {
      std::int32_t* link = tri_[static_cast<size_t>(outside)].nb;
      const std::int32_t* ov = tri_[static_cast<size_t>(outside)].v;
      // The shared edge runs (b, a) there. Which of its three is as random as a coin,
      // so it is looked up, not branched on (a branch mispredicts half the time, and
      // the compiler makes one of a min() or a ?:). Both tests true only in a broken
      // mesh: that 3 reads as 2 and fails the check.
      static constexpr std::int32_t kAt[4] = {0, 1, 2, 2};
      const std::int32_t at = kAt[(ov[1] == b) + 2 * (ov[2] == b)];
      valid &= (ov[at] == b) & (ov[Next(at)] == a);
      link[at] = id;  // harmless when invalid: the plain mode reads no links
    }
    slot_id_.push_back(id);
    t.slot = ++count_;
    start_[static_cast<size_t>(a)] = id;
    inc_[static_cast<size_t>(a)] = id;
    ahead = ((a > n_) | (b > n_)) ? id : ahead;
  }
  for (size_t k = reuse; k < cavity_.size(); ++k) free_.push_back(cavity_[k]);
  // The circles in one loop of independent work: the divisions overlap.
  for (std::int32_t s = first; s <= count_; ++s) SetCircle(slot_id_[static_cast<size_t>(s)]);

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
  // The next vertex of this band lies to the right, most likely across the fan's
  // outer side, where the triangles reach a super-triangle corner: walks start there.
  inc_[static_cast<size_t>(i)] = ahead >= 0 ? ahead : slot_id_[static_cast<size_t>(count_)];
  if (!hint_.empty()) hint_[static_cast<size_t>(Band(py))] = i;
  if (!valid) Degrade();
}

void TinBuilder::Degrade() {
  if (plain_) return;
  plain_ = true;
  if (stats_) stats_->sweep_degraded = true;
  active_.clear();
  uses_.assign(static_cast<size_t>(n_) + 4, 0);
  for (std::int32_t s = 1; s <= count_; ++s) {
    const std::int32_t id = slot_id_[static_cast<size_t>(s)];
    active_.push_back(id);
    for (const std::int32_t v : tri_[static_cast<size_t>(id)].v) ++uses_[static_cast<size_t>(v)];
  }
}

void TinBuilder::RepairByEdges(std::int32_t i) {
  // RepairCavity with the border told by the edge lists: an edge (a, b) of a cavity
  // triangle is on the border unless another cavity triangle has (b, a).
  const double px = pt_[static_cast<size_t>(i)].X, py = pt_[static_cast<size_t>(i)].Y;
  auto key = [](std::int32_t a, std::int32_t b) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
           static_cast<std::uint32_t>(b);
  };
  std::unordered_map<std::uint64_t, std::int32_t> edges;
  for (;;) {
    edges.clear();
    for (const std::int32_t id : cavity_) {
      const Tri& t = tri_[static_cast<size_t>(id)];
      for (std::int32_t k = 0; k < 3; ++k) ++edges[key(t.v[k], t.v[Next(k)])];
    }
    size_t keep = 0;
    bool removed = false;
    for (const std::int32_t id : cavity_) {
      Tri& t = tri_[static_cast<size_t>(id)];
      bool bad = false;
      for (std::int32_t k = 0; k < 3 && !bad; ++k) {
        if (edges.count(key(t.v[Next(k)], t.v[k]))) continue;
        bad = Turn(t.v[k], t.v[Next(k)], px, py) >= 0;
      }
      if (bad) {
        t.mark = 2 * i;
        removed = true;
      } else {
        cavity_[keep++] = id;
      }
    }
    cavity_.resize(keep);
    if (!removed) return;
    if (stats_) ++stats_->repairs;
  }
}

void TinBuilder::InsertPlain(std::int32_t i) {
  const double px = pt_[static_cast<size_t>(i)].X, py = pt_[static_cast<size_t>(i)].Y;
  // Vertices are sorted by X: the ones within 0.001 in X are just before this one.
  for (std::int32_t j = i - 1; j >= 1 && px - pt_[static_cast<size_t>(j)].X < kTolerance; --j) {
    if (uses_[static_cast<size_t>(j)] > 0 &&
        std::abs(pt_[static_cast<size_t>(j)].Y - py) < kTolerance &&
        std::abs(pt_[static_cast<size_t>(j)].X - px) < kTolerance) {
      return;
    }
  }
  if (stats_) ++stats_->scan_fallbacks;
  // The triangles not yet complete, pruned as they complete (see the file comment).
  cavity_.clear();
  size_t keep = 0;
  for (const std::int32_t id : active_) {
    Tri& c = tri_[static_cast<size_t>(id)];
    if (c.slot == 0) continue;
    if (IsExact(c)) {  // tested exactly, never complete
      if (InCircleExactly(c, px, py)) {
        cavity_.push_back(id);
        c.mark = 2 * i + 1;
      } else {
        active_[keep++] = id;
      }
      continue;
    }
    const auto a = static_cast<size_t>(c.v[0]);
    const double qx = px - pt_[a].X;
    if (InCircle(id, px, py)) {
      cavity_.push_back(id);
      c.mark = 2 * i + 1;
      continue;
    }
    // Complete with a margin: a flat triangle's computed circle is a little off.
    Tri circle = c;
    Centre(id, circle.xc, circle.yc);
    const double r = std::sqrt(Rr(circle));
    if (!(r > 0) || circle.xc + r * (1 + 0x1p-6) < qx) continue;
    active_[keep++] = id;
  }
  active_.resize(keep);
  RepairByEdges(i);
  if (cavity_.empty()) return;
  RemoveIds(cavity_);
  for (const std::int32_t id : order_) {
    for (const std::int32_t v : tri_[static_cast<size_t>(id)].v) --uses_[static_cast<size_t>(v)];
  }

  // The edge buffer and its cancellation. The plain pairwise loop pairs each
  // edge still standing with the next standing edge on the same two vertices (either
  // way round), so per vertex pair the occurrences cancel two by two in buffer order:
  // an odd count leaves the last one.
  std::vector<IndexEdge> edges;
  edges.reserve(order_.size() * 3);
  for (const std::int32_t id : order_) {
    const Tri& t = tri_[static_cast<size_t>(id)];
    edges.push_back({t.v[0], t.v[1]});
    edges.push_back({t.v[1], t.v[2]});
    edges.push_back({t.v[2], t.v[0]});
  }
  std::unordered_map<std::uint64_t, std::pair<std::int32_t, size_t>> seen;  // count, last
  auto key = [](const IndexEdge& e) {
    const auto lo = static_cast<std::uint32_t>(std::min(e.A, e.B));
    const auto hi = static_cast<std::uint32_t>(std::max(e.A, e.B));
    return (static_cast<std::uint64_t>(lo) << 32) | hi;
  };
  for (size_t k = 0; k < edges.size(); ++k) {
    auto& [count, last] = seen[key(edges[k])];
    ++count;
    last = k;
  }
  for (size_t k = 0; k < edges.size(); ++k) {
    const auto& [count, last] = seen[key(edges[k])];
    if (count % 2 == 0 || last != k) edges[k] = IndexEdge{};
  }
  for (const IndexEdge& e : edges) {
    if (e.A == 0 || e.B == 0) continue;
    const std::int32_t id = NewId();
    Tri& t = tri_[static_cast<size_t>(id)];
    t.v[0] = e.A, t.v[1] = e.B, t.v[2] = i;
    t.nb[0] = t.nb[1] = t.nb[2] = -1;
    ++uses_[static_cast<size_t>(e.A)];
    ++uses_[static_cast<size_t>(e.B)];
    ++uses_[static_cast<size_t>(i)];
    SetCircle(id);
    slot_id_.push_back(id);
    t.slot = ++count_;
    active_.push_back(id);
  }
}

bool TinBuilder::Sweep(TriangulationProgress& progress) {
  if (count_ == 0) Init();
  SweepProgress report(progress, n_);
  for (std::int32_t i = 1; i <= n_; ++i) {
    if (!report.At(i)) return false;
    if (plain_) {
      InsertPlain(i);
    } else {
      InsertFast(i);
    }
  }
  // The triangles on a super-triangle corner, for DropSuperTriangles: the fans around
  // the three corners, found through the adjacency.
  if (!plain_) {
    const std::int32_t stamp = -(n_ + 4);
    for (std::int32_t s = n_ + 1; s <= n_ + 3; ++s) {
      const std::int32_t start = inc_[static_cast<size_t>(s)];
      if (!Uses(start, s)) continue;
      stack_.assign(1, start);
      if (tri_[static_cast<size_t>(start)].mark != stamp) {
        tri_[static_cast<size_t>(start)].mark = stamp;
        super_ids_.push_back(start);
      }
      while (!stack_.empty()) {
        const Tri& t = tri_[static_cast<size_t>(stack_.back())];
        stack_.pop_back();
        for (const std::int32_t nb : t.nb) {
          if (nb < 0) continue;
          Tri& o = tri_[static_cast<size_t>(nb)];
          if (o.v[0] != s && o.v[1] != s && o.v[2] != s) continue;
          if (o.mark == stamp) continue;
          o.mark = stamp;
          super_ids_.push_back(nb);
          stack_.push_back(nb);
        }
      }
    }
  }
  if (stats_) {
    stats_->tested += tested_;
    stats_->walk_steps += walk_steps_;
  }
  // The adjacency, circles and search state serve the sweep only.
  std::vector<std::int32_t>().swap(inc_);
  std::vector<std::int32_t>().swap(start_);
  std::vector<std::int32_t>().swap(start_mark_);
  std::vector<std::int32_t>().swap(free_);
  std::vector<std::int32_t>().swap(active_);
  std::vector<std::int32_t>().swap(uses_);
  return true;
}

int TinBuilder::TurnAtInfinityOf(const Tri& t) const {
  for (std::int32_t k = 0; k < 3; ++k) {
    if (t.v[k] > n_) continue;
    const PlanPoint& p = pt_[static_cast<size_t>(t.v[k])];
    const std::int32_t a = t.v[Next(k)], b = t.v[Next(Next(k))];
    if (a > n_ || b > n_) return TurnAtInfinity(a, b, p.X, p.Y);
    return Orient2d(pt_[static_cast<size_t>(a)].X, pt_[static_cast<size_t>(a)].Y,
                    pt_[static_cast<size_t>(b)].X, pt_[static_cast<size_t>(b)].Y, p.X, p.Y);
  }
  return OrientCorners(t.v[0] - n_ - 1, t.v[1] - n_ - 1);
}

void TinBuilder::Flip(std::int32_t t1, std::int32_t k) {
  // t1 = (a, b, c) and t2 = (b, a, d) across a-b become (a, d, c) and (b, c, d).
  Tri& one = tri_[static_cast<size_t>(t1)];
  const std::int32_t t2 = one.nb[k];
  Tri& two = tri_[static_cast<size_t>(t2)];
  std::int32_t m = 0;
  while (two.nb[m] != t1) ++m;
  const std::int32_t a = one.v[k], b = one.v[Next(k)], c = one.v[Next(Next(k))];
  const std::int32_t d = two.v[Next(Next(m))];
  const std::int32_t n_bc = one.nb[Next(k)], n_ca = one.nb[Next(Next(k))];
  const std::int32_t n_ad = two.nb[Next(m)], n_db = two.nb[Next(Next(m))];
  auto relink = [&](std::int32_t x, std::int32_t from, std::int32_t to) {
    if (x < 0) return;
    for (std::int32_t& nb : tri_[static_cast<size_t>(x)].nb) {
      if (nb == from) nb = to;
    }
  };
  relink(n_ad, t2, t1);
  relink(n_bc, t1, t2);
  one.v[0] = a, one.v[1] = d, one.v[2] = c;
  one.nb[0] = n_ad, one.nb[1] = t2, one.nb[2] = n_ca;
  two.v[0] = b, two.v[1] = c, two.v[2] = d;
  two.nb[0] = n_bc, two.nb[1] = t1, two.nb[2] = n_db;
}

bool TinBuilder::MendHull() {
  if (at_infinity_) return true;
  // The triangles on a corner, in slot order.
  std::vector<std::int32_t> far;
  if (plain_) {
    for (std::int32_t s = 1; s <= count_; ++s) {
      const std::int32_t id = slot_id_[static_cast<size_t>(s)];
      const Tri& t = tri_[static_cast<size_t>(id)];
      if (t.v[0] > n_ || t.v[1] > n_ || t.v[2] > n_) far.push_back(id);
    }
  } else {
    far = super_ids_;
    std::sort(far.begin(), far.end(), [&](std::int32_t x, std::int32_t y) {
      return tri_[static_cast<size_t>(x)].slot < tri_[static_cast<size_t>(y)].slot;
    });
  }
  for (const std::int32_t id : far) {
    if (TurnAtInfinityOf(tri_[static_cast<size_t>(id)]) != -1) return false;
  }
  auto key = [](std::int32_t a, std::int32_t b) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
           static_cast<std::uint32_t>(b);
  };
  if (plain_) {
    // The plain mode keeps no neighbours: found once from the edges.
    std::unordered_map<std::uint64_t, std::int32_t> edges;
    for (std::int32_t s = 1; s <= count_; ++s) {
      const std::int32_t id = slot_id_[static_cast<size_t>(s)];
      const Tri& t = tri_[static_cast<size_t>(id)];
      for (std::int32_t k = 0; k < 3; ++k) edges[key(t.v[k], t.v[Next(k)])] = id;
    }
    for (std::int32_t s = 1; s <= count_; ++s) {
      Tri& t = tri_[static_cast<size_t>(slot_id_[static_cast<size_t>(s)])];
      for (std::int32_t k = 0; k < 3; ++k) {
        const auto it = edges.find(key(t.v[Next(k)], t.v[k]));
        t.nb[k] = it == edges.end() ? -1 : it->second;
      }
    }
  }
  // Lawson's flips, from a stack of directed edges: first those of the triangles on a
  // corner in slot order, then the outer edges of each flip. The owners of these edges
  // are the triangles on a corner and those the flips made.
  EdgeOwners owner(3 * far.size());
  std::vector<std::array<std::int32_t, 2>> stack;
  auto enter = [&](std::int32_t id) {
    const Tri& t = tri_[static_cast<size_t>(id)];
    for (std::int32_t k = 0; k < 3; ++k) owner.Set(key(t.v[k], t.v[Next(k)]), id);
  };
  auto leave = [&](std::int32_t id) {
    const Tri& t = tri_[static_cast<size_t>(id)];
    for (std::int32_t k = 0; k < 3; ++k) owner.Leave(key(t.v[k], t.v[Next(k)]), id);
  };
  for (const std::int32_t id : far) {
    enter(id);
    const Tri& t = tri_[static_cast<size_t>(id)];
    for (std::int32_t k = 0; k < 3; ++k) stack.push_back({t.v[k], t.v[Next(k)]});
  }
  std::vector<std::int32_t> touched;
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    const std::int32_t t1 = owner.Find(key(a, b));
    if (t1 < 0) continue;
    const Tri& one = tri_[static_cast<size_t>(t1)];
    std::int32_t k = 0;
    while (one.v[k] != a) ++k;
    const std::int32_t t2 = one.nb[k];
    if (t2 < 0) continue;
    const Tri& two = tri_[static_cast<size_t>(t2)];
    std::int32_t m = 0;
    while (two.v[m] != b) ++m;
    const std::int32_t c = one.v[Next(Next(k))], d = two.v[Next(Next(m))];
    const bool illegal = d <= n_   ? InCircleExactly(one, pt_[static_cast<size_t>(d)].X,
                                                     pt_[static_cast<size_t>(d)].Y)
                         : c <= n_ ? InCircleExactly(two, pt_[static_cast<size_t>(c)].X,
                                                     pt_[static_cast<size_t>(c)].Y)
                                   : false;
    if (!illegal) continue;
    leave(t1);
    leave(t2);
    Flip(t1, k);
    enter(t1);
    enter(t2);
    touched.push_back(t1);
    touched.push_back(t2);
    stack.push_back({a, d});
    stack.push_back({d, b});
    stack.push_back({b, c});
    stack.push_back({c, a});
  }
  // The triangles on a corner now, once each.
  if (!plain_) {
    const std::int32_t stamp = -(n_ + 5);
    super_ids_.clear();
    for (const auto& list : {far, touched}) {
      for (const std::int32_t id : list) {
        Tri& t = tri_[static_cast<size_t>(id)];
        if (t.mark == stamp || (t.v[0] <= n_ && t.v[1] <= n_ && t.v[2] <= n_)) continue;
        t.mark = stamp;
        super_ids_.push_back(id);
      }
    }
  }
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
      tri_[static_cast<size_t>(moved)].slot = j;
      tri_[static_cast<size_t>(id)].slot = 0;
      --j;
      --count_;
    }
  } while (j < count_);
  slot_id_.resize(static_cast<size_t>(count_) + 1);
}

void TinBuilder::DropSuperTriangles() {
  // Removing a known set in ascending slot order with move-last is what the scan
  // does (see RemoveIds); the fans give the set unless the sweep went plain.
  if (plain_) {
    DropWhere(true);
  } else {
    RemoveIds(super_ids_);
  }
  // From here on triangles change only in place or by removal: keep their corners in
  // slot order and let the sweep's records go. The sweep's vertex tables go first.
  // The corners are packed by id at the front of the records' own table (entry k
  // ends before record k starts, so only records already read are overwritten), and
  // the slot-order table follows them there, on pages the records have paid for; the
  // records' other pages are handed back.
  std::vector<std::int32_t>().swap(inc_);
  std::vector<std::int32_t>().swap(start_);
  std::vector<std::int32_t>().swap(start_mark_);
  const size_t ids = tri_.size();
  const auto slots = static_cast<size_t>(count_) + 1;
  auto* packed = reinterpret_cast<unsigned char*>(tri_.data());
  for (size_t k = 0; k < ids; ++k) {
    std::int32_t v[3];
    std::memcpy(v, tri_[k].v, sizeof v);
    std::memcpy(packed + k * sizeof(IndexTriangle), v, sizeof(IndexTriangle));
  }
  // count_ live triangles hold count_ distinct ids, so the two tables fit in 24 of
  // the records' 48 bytes each.
  unsigned char* table = packed + ids * sizeof(IndexTriangle);
  ReleasePages(table + slots * sizeof(IndexTriangle), packed + ids * sizeof(Tri));
  std::uninitialized_value_construct_n(reinterpret_cast<IndexTriangle*>(table), slots);
  IndexTriangle* corners = std::launder(reinterpret_cast<IndexTriangle*>(table));
  constexpr std::int32_t kAhead = 32;  // read in random order: fetched ahead
  for (std::int32_t s = 1; s <= count_; ++s) {
    if (s + kAhead <= count_) {
      __builtin_prefetch(packed + static_cast<size_t>(slot_id_[static_cast<size_t>(s + kAhead)]) *
                                      sizeof(IndexTriangle));
    }
    std::memcpy(&corners[s], packed + static_cast<size_t>(slot_id_[static_cast<size_t>(s)]) * sizeof(IndexTriangle),
                sizeof(IndexTriangle));
  }
  // The packed corners' pages are kept: the result is written over them.
  corners_.data_ = corners;
  corners_.size_ = slots;
  corners_.storage_ = tri_.TakeRoom();
  std::vector<std::int32_t>().swap(slot_id_);
  std::vector<std::int32_t>().swap(super_ids_);
  std::vector<std::int32_t>().swap(stack_);
}

void TinBuilder::DropClearedTriangles() {
  // The move-last removal of RemoveIds, on the corner table.
  std::sort(cleared_.begin(), cleared_.end());
  std::int32_t lo = 0, hi = static_cast<std::int32_t>(cleared_.size()) - 1;
  while (lo <= hi) {
    const std::int32_t s = cleared_[static_cast<size_t>(lo++)];
    for (;;) {
      const std::int32_t last = count_--;
      if (s == last) break;
      if (lo <= hi && cleared_[static_cast<size_t>(hi)] == last) {
        --hi;
        continue;
      }
      corners_[static_cast<size_t>(s)] = corners_[static_cast<size_t>(last)];
      break;
    }
  }
  corners_.resize(static_cast<size_t>(count_) + 1);
  cleared_.clear();
}

bool TinBuilder::MayHoldTies() const {
  // Looser than the rule's own tests (plan points of the working frame, twice the
  // bounds), so that the pass is skipped only where it would change nothing.
  if (triangulated_) return may_hold_ties_;
  if (plain_) return true;  // no neighbours kept
  // Whether any triangle may hold a tie: the chunks of the records look apart, and
  // the first that finds one stops the others.
  const auto ids = static_cast<std::int64_t>(tri_.size());
  const unsigned threads = TriangulationThreads();
  const std::int32_t chunks = ChunksFor(ids, threads);
  std::atomic<bool> found{false};
  RunChunks(chunks, threads, [&](std::int32_t c) {
    const size_t lo = static_cast<size_t>(ids * c / chunks), hi = static_cast<size_t>(ids * (c + 1) / chunks);
    if (MayHoldTiesIn(lo, hi, found)) found.store(true);
  });
  return found.load();
}

bool TinBuilder::MayHoldTiesIn(size_t lo, size_t hi, const std::atomic<bool>& found) const {
  const std::int32_t n = n_;
  const PlanPoint* pt = pt_.data();
  constexpr size_t kAhead = 16;  // neighbours' records are read in no order: fetched ahead
  for (size_t id = lo; id < hi; ++id) {
    if ((id & 4095) == 0 && found.load(std::memory_order_relaxed)) return false;
    if (id + kAhead < hi) {
      const Tri& ahead = tri_[id + kAhead];
      for (int k = 0; k < 3; ++k) {
        if (ahead.nb[k] > static_cast<std::int32_t>(id + kAhead)) __builtin_prefetch(&tri_[static_cast<size_t>(ahead.nb[k])]);
      }
    }
    const Tri& t = tri_[id];
    if (t.slot == 0 || t.v[0] > n || t.v[1] > n || t.v[2] > n) continue;
    const PlanPoint &a = pt[t.v[0]], &b = pt[t.v[1]], &c = pt[t.v[2]];
    const double bx = b.X - a.X, by = b.Y - a.Y, cx = c.X - a.X, cy = c.Y - a.Y, ex = cx - bx, ey = cy - by;
    const double cross = bx * cy - by * cx;
    const double longest2 = std::max({bx * bx + by * by, cx * cx + cy * cy, ex * ex + ey * ey});
    if (cross * cross <= 4 * kCollinearReach * kCollinearReach * longest2) return true;
    for (int k = 0; k < 3; ++k) {
      const std::int32_t o = t.nb[k];
      if (o <= static_cast<std::int32_t>(id)) continue;
      const Tri& u = tri_[static_cast<size_t>(o)];
      const std::int32_t p = t.v[k], q = t.v[(k + 1) % 3], r = t.v[(k + 2) % 3];
      const std::int32_t d = u.v[0] != p && u.v[0] != q ? u.v[0] : u.v[1] != p && u.v[1] != q ? u.v[1] : u.v[2];
      if (d > n) continue;
      const PlanPoint &pp = pt[p], &pq = pt[q], &pr = pt[r], &pd = pt[d];
      if (FarFromOneCircle(pp, pq, pr, pd)) continue;
      if (MayBeTied(pp, pq, pr, pd)) return true;
    }
  }
  return false;
}

void TinBuilder::SettleTies(const TerrainPoint* points) {
  SettleTinTies(
      points, n_, &corners_[0], count_,
      [&](std::int32_t a, std::int32_t b) {
        const auto lo = static_cast<std::uint32_t>(std::min(a, b)), hi = static_cast<std::uint32_t>(std::max(a, b));
        return constrained_.count(static_cast<std::uint64_t>(lo) << 32 | hi) != 0;
      },
      tie_edges_all_ ? nullptr : &tie_edges_);
}

}  // namespace mdv::terrain
