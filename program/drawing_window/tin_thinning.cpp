#include "program/drawing_window/tin_thinning.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <queue>
#include <unordered_map>
#include <vector>

#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {

namespace {

// A collapse may not leave a triangle thinner than this share of its edges' squares:
// such a sliver's normal would be rounding noise.
constexpr double kThinnest = 1e-6;
// Errors compare to the micrometre, so that rounding at another origin orders no
// collapse otherwise.
constexpr double kErrorUnit = 1e-6;
// No vertex gathers more triangles than this, so that flat ground, where every
// collapse costs nothing, does not draw long fans onto one vertex.
constexpr std::size_t kMostTriangles = 14;
// A sweep that collapses fewer than one vertex in this many raises the tolerance.
constexpr std::int64_t kFewPerSweep = 16;
// The sweeps' tolerance stops growing past this (micrometres, a kilometre).
constexpr std::int64_t kLargestTolerance = std::int64_t{1} << 30;
constexpr std::int64_t kCostUnknown = -1, kNoCollapse = std::numeric_limits<std::int64_t>::max();
// The thinning asks whether to go on after this many collapses or vertices visited.
constexpr std::int64_t kLookEvery = 4096;

struct Tri {
  std::int32_t v[3];
  std::int32_t source;
  double err;  // the largest vertical move of the vertices collapsed into it
  bool alive;
};

// Where a vertex lies: ties between collapses go to the vertex first from the south,
// then from the west, so that they are decided by the ground, not by how the TIN
// happens to number its points and triangles (a triangulation orders them otherwise at
// another origin).
struct Place {
  double y, x;
  bool operator<(const Place& o) const { return y != o.y ? y < o.y : x < o.x; }
};

struct Candidate {
  std::int64_t errq;
  std::int32_t u, v;
  std::uint32_t version;
  double err;
  std::int32_t fan;  // the triangles v holds after the collapse
  Place at;          // u's
  bool operator>(const Candidate& o) const {
    if (errq != o.errq) return errq > o.errq;
    if (fan != o.fan) return fan > o.fan;
    return o.at < at;
  }
};

struct PlanKey {
  std::uint64_t x, y;
  bool operator==(const PlanKey&) const = default;
};
struct PlanKeyHash {
  std::size_t operator()(const PlanKey& k) const {
    return static_cast<std::size_t>((k.x * 0x9E3779B97F4A7C15ull) ^ (k.y + 0x632BE59BD9B4E019ull + (k.x << 6)));
  }
};

class Thinner {
 public:
  // `corners(t, p)` gives triangle t's nine coordinates (1-based t).
  Thinner(std::int32_t n, const std::function<void(std::int32_t, double*)>& corners, double cx, double cy, double cz) {
    // The triangles in an order of the ground, each from its corner first by place, so
    // that vertices, fans and every tie among them come out the same however the TIN
    // numbers its points and triangles (the first in a fan had decided ties).
    // Every slot is written before it is read: zeroing them first had been a tenth of
    // a large TIN's preview.
    const auto at = std::make_unique_for_overwrite<double[]>(9 * static_cast<std::size_t>(n));
    for (std::int32_t t = 1; t <= n; ++t) {
      double* p = &at[9 * static_cast<std::size_t>(t - 1)];
      corners(t, p);
      const auto place = [&](int k) { return Place{p[3 * k + 1], p[3 * k]}; };
      const int first = place(1) < place(0) ? (place(2) < place(1) ? 2 : 1) : (place(2) < place(0) ? 2 : 0);
      std::rotate(p, p + 3 * first, p + 9);
    }
    std::vector<std::int32_t> sorted(static_cast<std::size_t>(n));
    for (std::int32_t t = 0; t < n; ++t) sorted[static_cast<std::size_t>(t)] = t;
    std::sort(sorted.begin(), sorted.end(), [&](std::int32_t a, std::int32_t b) {
      const double* p = &at[9 * static_cast<std::size_t>(a)];
      const double* q = &at[9 * static_cast<std::size_t>(b)];
      for (int k = 0; k < 3; ++k) {
        const Place pa{p[3 * k + 1], p[3 * k]}, pb{q[3 * k + 1], q[3 * k]};
        if (pa < pb) return true;
        if (pb < pa) return false;
      }
      return false;
    });
    std::unordered_map<PlanKey, std::int32_t, PlanKeyHash> ids;
    ids.reserve(static_cast<std::size_t>(n) / 2 + 16);
    tris_.reserve(static_cast<std::size_t>(n));
    for (const std::int32_t s : sorted) {
      const double* p = &at[9 * static_cast<std::size_t>(s)];
      std::int32_t v[3];
      for (int k = 0; k < 3; ++k) {
        // One vertex per place of the plan, whatever the triangles number it.
        const PlanKey key{std::bit_cast<std::uint64_t>(p[3 * k] + 0.0), std::bit_cast<std::uint64_t>(p[3 * k + 1] + 0.0)};
        auto [it, added] = ids.try_emplace(key, static_cast<std::int32_t>(pts_.size()));
        if (added) {
          pts_.push_back({p[3 * k] - cx, p[3 * k + 1] - cy, p[3 * k + 2] - cz});
        }
        v[k] = it->second;
      }
      const double c = Cross(v[0], v[1], v[2]);
      if (!(c != 0) || v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;
      if (c < 0) std::swap(v[1], v[2]);
      tris_.push_back({{v[0], v[1], v[2]}, s + 1, 0.0, true});
    }
    alive_ = static_cast<std::int64_t>(tris_.size());
    inc_.resize(pts_.size());
    // Each list at its size at once: grown by doubling, they were most of a tile's
    // allocations.
    {
      std::vector<std::uint32_t> degree(pts_.size(), 0);
      for (const Tri& t : tris_)
        for (const std::int32_t v : t.v) ++degree[static_cast<std::size_t>(v)];
      for (std::size_t v = 0; v < inc_.size(); ++v) inc_[v].reserve(degree[v]);
    }
    for (std::size_t t = 0; t < tris_.size(); ++t)
      for (const std::int32_t v : tris_[t].v) inc_[static_cast<std::size_t>(v)].push_back(static_cast<std::int32_t>(t));
    version_.assign(pts_.size(), 0);
    last_.assign(pts_.size(), -1);
    last_fan_.assign(pts_.size(), 0);
    ring_mark_.assign(pts_.size(), 0);
    seen_.assign(pts_.size(), 0);
  }

  // `go_on` is asked with the share of the triangles to go that went; false stops.
  void Asking(const std::function<bool(double)>* go_on, std::int64_t budget) {
    go_on_ = go_on != nullptr && *go_on ? go_on : nullptr;
    start_ = alive_;
    goal_ = budget;
  }
  bool Stopped() const { return stopped_; }

  void Run(std::int64_t budget) {
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> queue;
    for (std::int32_t u = 0; u < static_cast<std::int32_t>(pts_.size()); ++u) {
      if ((u + 1) % kLookEvery == 0 && !GoOn()) return;
      Push(queue, u);
    }
    std::vector<std::int32_t> ring;
    for (std::int64_t step = 1; alive_ > budget && !queue.empty(); ++step) {
      if (step % kLookEvery == 0 && !GoOn()) return;
      const Candidate c = queue.top();
      queue.pop();
      if (c.version != version_[static_cast<std::size_t>(c.u)]) continue;
      Candidate now{};
      // A reckoned collapse whose vertex's fan is unchanged costs the same if it is
      // still allowed: only that one is checked.
      if (c.v >= 0 && Best(c.u, now, c.v) && now.errq == c.errq) {
        Apply(queue, ring, now);
        continue;
      }
      // Collapses farther off may have changed what this one costs or allows.
      if (!Best(c.u, now)) {
        last_[static_cast<std::size_t>(c.u)] = -1;
        continue;
      }
      last_[static_cast<std::size_t>(c.u)] = now.errq;
      last_fan_[static_cast<std::size_t>(c.u)] = now.fan;
      // Queued costs are bounds from below: one that grew waits its turn again.
      if (now.errq > c.errq || (now.errq == c.errq && now.fan > c.fan)) {
        queue.push(now);
        continue;
      }
      Apply(queue, ring, now);
    }
  }

  // Down to `target` triangles without a queue: the vertices are visited in the
  // ground's order (from the south, then the west), each collapsed when a bound on what
  // that moves the surface (Flat) is within a tolerance, which doubles from a
  // micrometre whenever a sweep finds few such. A vertex beside a collapse waits for the
  // next sweep, so that the collapses spread evenly. The bound costs a pass over the
  // vertex's ring, a small share of reckoning the collapse onto each neighbour; the
  // collapses come in order of the tolerance, a coarse order of cost.
  void Sweep(std::int64_t target) {
    std::vector<std::int32_t> order(pts_.size());
    for (std::size_t u = 0; u < order.size(); ++u) order[u] = static_cast<std::int32_t>(u);
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) { return At(a) < At(b); });
    std::vector<std::int64_t> cost(pts_.size(), kCostUnknown);
    std::vector<std::uint32_t> beside(pts_.size(), 0);
    std::vector<std::int32_t> ring;
    std::int64_t tolerance = 1;
    for (std::uint32_t sweep = 1; alive_ > target; ++sweep) {
      std::int64_t collapsed = 0, live = 0, visited = 0;
      for (const std::int32_t u : order) {
        if (alive_ <= target) break;
        if (++visited % kLookEvery == 0 && !GoOn()) return;
        const auto U = static_cast<std::size_t>(u);
        if (inc_[U].empty()) continue;
        ++live;
        if (beside[U] == sweep || (cost[U] != kCostUnknown && cost[U] > tolerance)) continue;
        Candidate c{};
        cost[U] = Flat(u, tolerance, c);
        if (cost[U] > tolerance) continue;
        CollapseWithRing(ring, c);
        ++collapsed;
        for (const std::int32_t w : ring) {
          beside[static_cast<std::size_t>(w)] = sweep;
          cost[static_cast<std::size_t>(w)] = kCostUnknown;
        }
      }
      if (collapsed * kFewPerSweep >= live) continue;
      // No collapse left within any tolerance: the queue decides the rest.
      if (collapsed == 0 && tolerance > kLargestTolerance) return;
      tolerance *= 2;
    }
  }

  ThinTin Result() const {
    ThinTin out;
    if (stopped_) return out;
    out.error = error_;
    // In an order of the ground: each triangle from its first corner by Place, the
    // triangles by their first two corners (no two share both), so that the same
    // survey gives the same triangles in the same order however the TIN numbers them.
    std::vector<std::array<std::int32_t, 4>> kept;
    for (const Tri& t : tris_) {
      if (!t.alive) continue;
      int first = 0;
      for (int k = 1; k < 3; ++k)
        if (At(t.v[k]) < At(t.v[first])) first = k;
      kept.push_back({t.v[first], t.v[(first + 1) % 3], t.v[(first + 2) % 3], t.source});
    }
    std::sort(kept.begin(), kept.end(), [&](const auto& a, const auto& b) {
      if (a[0] != b[0]) return At(a[0]) < At(b[0]);
      return At(a[1]) < At(b[1]);
    });
    std::vector<std::int32_t> number(pts_.size(), -1);
    for (const auto& t : kept) {
      ThinTin::Triangle o{{0, 0, 0}, t[3]};
      for (int k = 0; k < 3; ++k) {
        std::int32_t& n = number[static_cast<std::size_t>(t[k])];
        if (n < 0) {
          n = static_cast<std::int32_t>(out.x.size());
          out.x.push_back(pts_[static_cast<std::size_t>(t[k])].x);
          out.y.push_back(pts_[static_cast<std::size_t>(t[k])].y);
          out.z.push_back(pts_[static_cast<std::size_t>(t[k])].z);
        }
        o.v[k] = n;
      }
      out.triangles.push_back(o);
    }
    return out;
  }

 private:
  bool GoOn() {
    if (go_on_ == nullptr || stopped_) return !stopped_;
    const double span = static_cast<double>(std::max<std::int64_t>(start_ - goal_, 1));
    stopped_ = !(*go_on_)(std::clamp(static_cast<double>(start_ - alive_) / span, 0.0, 1.0));
    return !stopped_;
  }

  Place At(std::int32_t v) const { return {pts_[static_cast<std::size_t>(v)].y, pts_[static_cast<std::size_t>(v)].x}; }
  double Cross(std::int32_t a, std::int32_t b, std::int32_t c) const {
    const auto A = static_cast<std::size_t>(a), B = static_cast<std::size_t>(b), C = static_cast<std::size_t>(c);
    return (pts_[B].x - pts_[A].x) * (pts_[C].y - pts_[A].y) - (pts_[B].y - pts_[A].y) * (pts_[C].x - pts_[A].x);
  }
  double Len2(std::int32_t a, std::int32_t b) const {
    const double dx = pts_[static_cast<std::size_t>(b)].x - pts_[static_cast<std::size_t>(a)].x;
    const double dy = pts_[static_cast<std::size_t>(b)].y - pts_[static_cast<std::size_t>(a)].y;
    return dx * dx + dy * dy;
  }

  // u's triangles as the pairs (a, b) that follow it counter-clockwise; false unless
  // they close one fan round u (u inside the TIN, not on its outline).
  bool Fan(std::int32_t u, std::vector<std::pair<std::int32_t, std::int32_t>>& fan) const {
    fan.clear();
    for (const std::int32_t t : inc_[static_cast<std::size_t>(u)]) {
      const Tri& tri = tris_[static_cast<std::size_t>(t)];
      const int k = tri.v[0] == u ? 0 : tri.v[1] == u ? 1 : 2;
      fan.emplace_back(tri.v[(k + 1) % 3], tri.v[(k + 2) % 3]);
    }
    if (fan.size() < 3) return false;
    for (const auto& [a, b] : fan) {
      int as_first = 0, as_second = 0;
      for (const auto& [c, d] : fan) as_first += c == a, as_second += d == a;
      if (as_first != 1 || as_second != 1) return false;
    }
    return true;
  }

  void Apply(std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>>& queue,
             std::vector<std::int32_t>& ring, const Candidate& c) {
    CollapseWithRing(ring, c);
    // The ring's collapses changed: each goes back under its last cost, a bound from
    // below as costs only grow, and is reckoned again when it comes up.
    for (const std::int32_t w : ring) Requeue(queue, w);
  }

  // Collapses c; `ring` gets u's neighbours, whose collapses it changed.
  void CollapseWithRing(std::vector<std::int32_t>& ring, const Candidate& c) {
    ring.clear();
    for (const std::int32_t t : inc_[static_cast<std::size_t>(c.u)])
      for (const std::int32_t w : tris_[static_cast<std::size_t>(t)].v)
        if (w != c.u && std::find(ring.begin(), ring.end(), w) == ring.end()) ring.push_back(w);
    Collapse(c.u, c.v, c.err);
    error_ = std::max(error_, c.err);
  }

  // The best collapse of u onto a neighbour: the least vertical move of u from the
  // surface left, with what its triangles carried; false when none keeps the plan.
  bool Best(std::int32_t u, Candidate& best, std::int32_t only = -1) {
    if (!Fan(u, fan_)) return false;
    ++ring_stamp_;
    for (const auto& ab : fan_) ring_mark_[static_cast<std::size_t>(ab.first)] = ring_stamp_;
    double carried = 0;
    for (const std::int32_t t : inc_[static_cast<std::size_t>(u)])
      carried = std::max(carried, tris_[static_cast<std::size_t>(t)].err);
    bool found = false;
    const auto U = static_cast<std::size_t>(u);
    for (const auto& cand : fan_) {
      const std::int32_t v = cand.first;
      if (only >= 0 && v != only) continue;
      const std::size_t fan = inc_[static_cast<std::size_t>(v)].size() + inc_[U].size() - 4;
      if (fan > kMostTriangles) continue;
      bool ok = true;
      double z = 0, inside = -1;
      for (const auto& [a, b] : fan_) {
        if (a == v || b == v) continue;
        const double area = Cross(v, a, b);
        if (!(area > kThinnest * (Len2(v, a) + Len2(a, b) + Len2(b, v)))) {
          ok = false;
          break;
        }
        // Where u falls: the triangle in which its least barycentric weight is largest.
        // Dividing by the area, positive, keeps the order: one division finds the least.
        const double nv = Cross(u, a, b), na = Cross(v, u, b), nb = Cross(v, a, u);
        const double least = std::min({nv, na, nb}) / area;
        if (least > inside) {
          inside = least;
          z = nv / area * pts_[static_cast<std::size_t>(v)].z + na / area * pts_[static_cast<std::size_t>(a)].z +
              nb / area * pts_[static_cast<std::size_t>(b)].z;
        }
      }
      if (!ok || inside < -1e-9) continue;
      // The surface moves most where the old and new surfaces differ most: at u or
      // where an old edge from u crosses a new edge from v. A vertex left out earlier
      // was within `carried` of the old surface, so within that plus this of the new.
      double moved = std::abs(pts_[U].z - z);
      // The crossings only add: a candidate already no better than the best is done.
      if (found && static_cast<std::int64_t>(std::llround((carried + moved) / kErrorUnit)) > best.errq) continue;
      // The link, checked only for a collapse that may win (v's triangles lie scattered
      // in memory): u and v share exactly the two vertices across their edge.
      if (!LinkHolds(u, v)) continue;
      const auto fan_size = static_cast<std::int32_t>(fan);
      std::int32_t c1 = -1, c2 = -1;
      for (const auto& [a, b] : fan_) {
        if (a == v) c1 = b;
        if (b == v) c2 = a;
      }
      for (const auto& old_edge : fan_) {
        const std::int32_t a = old_edge.first;
        if (a == v) continue;
        const auto A = static_cast<std::size_t>(a);
        const double ex = pts_[A].x - pts_[U].x, ey = pts_[A].y - pts_[U].y;
        for (const auto& new_edge : fan_) {
          const std::int32_t w = new_edge.first;
          if (w == v || w == a || w == c1 || w == c2) continue;
          const auto V = static_cast<std::size_t>(v), W = static_cast<std::size_t>(w);
          const double fx = pts_[W].x - pts_[V].x, fy = pts_[W].y - pts_[V].y;
          const double den = ex * fy - ey * fx;
          if (den == 0) continue;
          const double gx = pts_[V].x - pts_[U].x, gy = pts_[V].y - pts_[U].y;
          const double sn = gx * fy - gy * fx, tn = gx * ey - gy * ex;
          // Most pairs do not cross: a quotient lies in (0, 1) only if its numerator
          // lies strictly between 0 and den, so those pairs need no division.
          if (den > 0 ? !(sn > 0 && sn < den && tn > 0 && tn < den) : !(sn < 0 && sn > den && tn < 0 && tn > den))
            continue;
          const double s = sn / den, t = tn / den;
          if (!(s > 0 && s < 1 && t > 0 && t < 1)) continue;
          const double old_z = pts_[U].z + s * (pts_[A].z - pts_[U].z), new_z = pts_[V].z + t * (pts_[W].z - pts_[V].z);
          moved = std::max(moved, std::abs(old_z - new_z));
        }
      }
      const double err = carried + moved;
      const auto errq = static_cast<std::int64_t>(std::llround(err / kErrorUnit));
      if (!found || errq < best.errq || (errq == best.errq && (fan_size < best.fan || (fan_size == best.fan && At(v) < At(best.v))))) {
        best = {errq, u, v, version_[U], err, fan_size, At(u)};
        found = true;
      }
    }
    return found;
  }

  // A bound on what collapsing u moves the surface, whichever neighbour it goes to,
  // with what its triangles carried (micrometres): u and its ring lie within half the
  // spread of their heights about a plane through u (of least squares, relative to u),
  // so the surface before and after, made of them, lies within that of the plane, and
  // moves at most the spread. Within `tolerance`, `c` is the collapse onto the nearest
  // neighbour that keeps the plan (then by place). kNoCollapse when u has none.
  std::int64_t Flat(std::int32_t u, std::int64_t tolerance, Candidate& c) {
    if (!Fan(u, fan_)) return kNoCollapse;
    const auto U = static_cast<std::size_t>(u);
    double carried = 0;
    for (const std::int32_t t : inc_[U]) carried = std::max(carried, tris_[static_cast<std::size_t>(t)].err);
    double sxx = 0, sxy = 0, syy = 0, sxz = 0, syz = 0;
    for (const auto& ab : fan_) {
      const Point& p = pts_[static_cast<std::size_t>(ab.first)];
      const double dx = p.x - pts_[U].x, dy = p.y - pts_[U].y, dz = p.z - pts_[U].z;
      sxx += dx * dx, sxy += dx * dy, syy += dy * dy, sxz += dx * dz, syz += dy * dz;
    }
    const double det = sxx * syy - sxy * sxy;
    if (!(det > 0)) return kNoCollapse;
    const double gx = (sxz * syy - syz * sxy) / det, gy = (syz * sxx - sxz * sxy) / det;
    double lo = 0, hi = 0;  // u's own height lies on the plane
    for (const auto& ab : fan_) {
      const Point& p = pts_[static_cast<std::size_t>(ab.first)];
      const double r = (p.z - pts_[U].z) - gx * (p.x - pts_[U].x) - gy * (p.y - pts_[U].y);
      lo = std::min(lo, r), hi = std::max(hi, r);
    }
    const double err = carried + (hi - lo);
    const auto errq = static_cast<std::int64_t>(std::llround(err / kErrorUnit));
    if (errq > tolerance) return errq;
    // The neighbours nearest first.
    std::array<std::pair<double, std::int32_t>, 2 * kMostTriangles + 2> near{};
    std::size_t k = 0;
    for (const auto& ab : fan_)
      if (k < near.size()) near[k++] = {Len2(u, ab.first), ab.first};
    std::sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(k), [&](const auto& p, const auto& q) {
      return p.first != q.first ? p.first < q.first : At(p.second) < At(q.second);
    });
    ++ring_stamp_;
    for (const auto& ab : fan_) ring_mark_[static_cast<std::size_t>(ab.first)] = ring_stamp_;
    for (std::size_t i = 0; i < k; ++i) {
      const std::int32_t v = near[i].second;
      const std::size_t fan = inc_[static_cast<std::size_t>(v)].size() + inc_[U].size() - 4;
      if (fan > kMostTriangles) continue;
      bool ok = true;
      for (const auto& [a, b] : fan_) {
        if (a == v || b == v) continue;
        if (!(Cross(v, a, b) > kThinnest * (Len2(v, a) + Len2(a, b) + Len2(b, v)))) {
          ok = false;
          break;
        }
      }
      if (!ok || !LinkHolds(u, v)) continue;
      c = {errq, u, v, version_[U], err, static_cast<std::int32_t>(fan), At(u)};
      return errq;
    }
    return kNoCollapse;
  }

  // u and v share exactly the two vertices across their edge (u's ring marked).
  bool LinkHolds(std::int32_t u, std::int32_t v) {
    ++stamp_;
    int shared = 0;
    for (const std::int32_t t : inc_[static_cast<std::size_t>(v)])
      for (const std::int32_t w : tris_[static_cast<std::size_t>(t)].v) {
        const auto W = static_cast<std::size_t>(w);
        if (w == v || w == u || ring_mark_[W] != ring_stamp_ || seen_[W] == stamp_) continue;
        seen_[W] = stamp_;
        ++shared;
      }
    return shared == 2;
  }

  void Push(std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>>& queue, std::int32_t u) {
    ++version_[static_cast<std::size_t>(u)];
    Candidate c{};
    if (Best(u, c)) {
      last_[static_cast<std::size_t>(u)] = c.errq;
      last_fan_[static_cast<std::size_t>(u)] = c.fan;
      queue.push(c);
    } else {
      last_[static_cast<std::size_t>(u)] = -1;
    }
  }

  void Requeue(std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>>& queue, std::int32_t u) {
    const auto U = static_cast<std::size_t>(u);
    ++version_[U];
    // A vertex that had no collapse may have one now.
    queue.push({std::max<std::int64_t>(last_[U], 0), u, -1, version_[U], 0.0, last_fan_[U], At(u)});
  }

  void Drop(std::int32_t w, std::int32_t t) {
    auto& list = inc_[static_cast<std::size_t>(w)];
    const auto at = std::find(list.begin(), list.end(), t);
    if (at != list.end()) {
      *at = list.back();
      list.pop_back();
    }
  }

  void Collapse(std::int32_t u, std::int32_t v, double err) {
    std::vector<std::int32_t> list;
    list.swap(inc_[static_cast<std::size_t>(u)]);
    for (const std::int32_t t : list) {
      Tri& tri = tris_[static_cast<std::size_t>(t)];
      if (tri.v[0] == v || tri.v[1] == v || tri.v[2] == v) {
        tri.alive = false;
        --alive_;
        for (const std::int32_t w : tri.v)
          if (w != u) Drop(w, t);
      } else {
        for (std::int32_t& w : tri.v)
          if (w == u) w = v;
        tri.err = std::max(tri.err, err);
        inc_[static_cast<std::size_t>(v)].push_back(t);
      }
    }
    ++version_[static_cast<std::size_t>(u)];
  }

  // A vertex's three coordinates side by side: the collapses come scattered over the
  // site, so each vertex read is one cache line, not three.
  struct Point {
    double x, y, z;
  };
  std::vector<Point> pts_;
  std::vector<Tri> tris_;
  std::vector<std::vector<std::int32_t>> inc_;
  std::vector<std::uint32_t> version_;
  std::vector<std::int64_t> last_;  // the cost a vertex was last queued under, -1 none
  std::vector<std::int32_t> last_fan_;
  std::int64_t alive_ = 0;
  double error_ = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> fan_;
  // Marks of u's ring and of the vertices seen round v, by stamp.
  std::vector<std::uint32_t> ring_mark_, seen_;
  std::uint32_t ring_stamp_ = 0, stamp_ = 0;
  const std::function<bool(double)>* go_on_ = nullptr;
  std::int64_t start_ = 0, goal_ = 0;
  bool stopped_ = false;
};

}  // namespace

GroundLattice::GroundLattice(const terrain::TriangleMesh& tr, double cx, double cy, double cz) : tr_(tr) {
  double xmax = 0, ymax = 0, zmax = 0;
  tr.GetExtents(x0_, y0_, z0_, xmax, ymax, zmax);
  const auto steps = [](double v, double v0) { return std::llround((v - v0) * kPerMetre); };
  cx_ = steps(cx, x0_), cy_ = steps(cy, y0_), cz_ = steps(cz, z0_);
  width_ = steps(xmax, x0_), height_ = steps(ymax, y0_);
}

void GroundLattice::Corners(std::int32_t t, std::int64_t* steps, double* p) const {
  double q[9];
  tr_.GetTriangle(t, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8]);
  const double origin[3] = {x0_, y0_, z0_};
  const std::int64_t centre[3] = {cx_, cy_, cz_};
  for (int k = 0; k < 9; ++k) {
    steps[k] = std::llround((q[k] - origin[k % 3]) * kPerMetre);
    p[k] = static_cast<double>(steps[k] - centre[k % 3]) / kPerMetre;
  }
}

ThinTin ThinTinToBudget(const terrain::TriangleMesh& tr, std::int32_t budget, double cx, double cy, double cz,
                        const std::function<bool(double)>& go_on) {
  const GroundLattice lattice(tr, cx, cy, cz);
  Thinner thinner(
      tr.TriangleCount(),
      [&](std::int32_t t, double* p) {
        std::int64_t steps[9];
        lattice.Corners(t, steps, p);
      },
      0, 0, 0);
  thinner.Asking(&go_on, budget);
  thinner.Run(std::max<std::int64_t>(budget, 1));
  return thinner.Result();
}

ThinTin ThinTrianglesToBudget(std::int32_t n, const std::function<void(std::int32_t, double*)>& corners,
                              std::int32_t budget, std::int32_t swept_to, const std::function<bool(double)>& go_on) {
  Thinner thinner(n, corners, 0, 0, 0);
  thinner.Asking(&go_on, budget);
  if (swept_to > 0) thinner.Sweep(std::max<std::int64_t>(swept_to, budget));
  if (!thinner.Stopped()) thinner.Run(std::max<std::int64_t>(budget, 1));
  return thinner.Result();
}

}  // namespace mdv::drawing_window
