#include "terrain/model/ring_offset.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <queue>
#include <set>
#include <vector>

#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/polygon_ops.h"

namespace mdv::terrain {

namespace {

std::size_t Z(std::int64_t i) { return static_cast<std::size_t>(i); }

int Turn(const PlanPoint& a, const PlanPoint& b, const PlanPoint& c) {
  return Orient2d(a.X, a.Y, b.X, b.Y, c.X, c.Y);
}

// A segment between two of the points numbered by the offset: corners 0..m-1, offset
// corners m..2m-1.
struct Piece {
  std::int32_t a, b;
  double x0, y0, x1, y1;  // box
};

// No two pieces meet unless they share an end, and then only there.
bool PiecesApart(const std::vector<PlanPoint>& pts, const std::vector<std::array<std::int32_t, 2>>& ends) {
  std::vector<Piece> pieces;
  pieces.reserve(ends.size());
  for (const auto& e : ends) {
    const PlanPoint& p = pts[Z(e[0])];
    const PlanPoint& q = pts[Z(e[1])];
    pieces.push_back({e[0], e[1], std::min(p.X, q.X), std::min(p.Y, q.Y), std::max(p.X, q.X), std::max(p.Y, q.Y)});
  }
  // Sweep by the boxes' left edges: only pieces whose boxes overlap in X are paired.
  std::vector<std::size_t> order(pieces.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return pieces[i].x0 < pieces[j].x0; });
  for (std::size_t oi = 0; oi < order.size(); ++oi) {
    const Piece& u = pieces[order[oi]];
    for (std::size_t oj = oi + 1; oj < order.size(); ++oj) {
      const Piece& v = pieces[order[oj]];
      if (v.x0 > u.x1) break;
      if (v.y0 > u.y1 || u.y0 > v.y1) continue;
      const PlanPoint& a = pts[Z(u.a)];
      const PlanPoint& b = pts[Z(u.b)];
      const PlanPoint& c = pts[Z(v.a)];
      const PlanPoint& d = pts[Z(v.b)];
      std::int32_t shared = -1;
      if (u.a == v.a || u.a == v.b) shared = u.a;
      if (u.b == v.a || u.b == v.b) shared = shared < 0 ? u.b : -2;
      if (shared == -2) return false;  // the same piece twice
      if (shared < 0) {
        if (PlanSegmentsMeet(a, b, c, d)) return false;
        continue;
      }
      // Sharing an end: they must not run along one another from it.
      const PlanPoint& s = pts[Z(shared)];
      const PlanPoint& uo = pts[Z(u.a == shared ? u.b : u.a)];
      const PlanPoint& vo = pts[Z(v.a == shared ? v.b : v.a)];
      if (Turn(s, uo, vo) == 0 && (uo.X - s.X) * (vo.X - s.X) + (uo.Y - s.Y) * (vo.Y - s.Y) > 0) return false;
    }
  }
  return true;
}

// A corner of the moving front: where it stood at time t and its velocity, its
// neighbours, the sides on either hand, the path point it set out from (corner k is k,
// node j is -1 - j) and the outline corner it descends from.
struct FrontCorner {
  PlanPoint p;
  double t = 0;
  PlanPoint v;
  std::int32_t prev = 0, next = 0, left = 0, right = 0;
  std::int32_t start = 0, from = 0;
  bool alive = true;
  PlanPoint At(double when) const { return {p.X + (when - t) * v.X, p.Y + (when - t) * v.Y}; }
};

// kind 0: side a (at version b) vanishes; kind 1: corner a reaches side b.
struct FrontEvent {
  double t;
  std::int32_t kind, a, b;
  bool operator>(const FrontEvent& o) const { return t != o.t ? t > o.t : kind > o.kind; }
};

// The velocity that keeps a corner on the offsets of both its sides (unit inward
// normals nl, nr); false when the sides run back along each other.
bool CornerVelocity(const PlanPoint& nl, const PlanPoint& nr, PlanPoint& v) {
  const double s = 1 + nl.X * nr.X + nl.Y * nr.Y;
  if (!(s > 1e-12)) return false;
  v = {(nl.X + nr.X) / s, (nl.Y + nr.Y) / s};
  return true;
}

double Dist(const PlanPoint& a, const PlanPoint& b) { return std::hypot(b.X - a.X, b.Y - a.Y); }

}  // namespace

RingOffset OffsetRing(std::span<const PlanPoint> corners, double d) {
  RingOffset out;
  const auto m = static_cast<std::int32_t>(corners.size());
  if (m < 3 || !(d >= 0) || !std::isfinite(d)) return out;
  {
    std::vector<PlanPoint> pts(corners.begin(), corners.end());
    std::vector<std::array<std::int32_t, 2>> ends;
    for (std::int32_t k = 0; k < m; ++k) ends.push_back({k, (k + 1) % m});
    if (!PiecesApart(pts, ends)) return out;
  }
  // Local coordinates about the first corner, so that survey coordinates keep their digits.
  const PlanPoint o = corners[0];
  std::vector<PlanPoint> c(Z(m)), e(Z(m)), n(Z(m));
  std::vector<std::array<double, 2>> reach(Z(m));
  double scale = 1;
  for (std::int32_t k = 0; k < m; ++k) {
    c[Z(k)] = {corners[Z(k)].X - o.X, corners[Z(k)].Y - o.Y};
    scale = std::max({scale, std::abs(c[Z(k)].X), std::abs(c[Z(k)].Y)});
  }
  for (std::int32_t k = 0; k < m; ++k) {
    const PlanPoint& a = c[Z(k)];
    const PlanPoint& b = c[Z((k + 1) % m)];
    const double len = std::hypot(b.X - a.X, b.Y - a.Y);
    if (!(len > 0)) return out;
    e[Z(k)] = {(b.X - a.X) / len, (b.Y - a.Y) / len};
    n[Z(k)] = {-e[Z(k)].Y, e[Z(k)].X};
    reach[Z(k)] = {0, len};
  }
  auto along = [&](std::int32_t k, const PlanPoint& p) {
    return (p.X - c[Z(k)].X) * e[Z(k)].X + (p.Y - c[Z(k)].Y) * e[Z(k)].Y;
  };
  auto absolute = [&](const PlanPoint& p) { return PlanPoint{o.X + p.X, o.Y + p.Y}; };
  auto limit_here = [&](double when, const PlanPoint& at) {
    out.largest = std::max(0.0, when - 2 * kGeomTolerance);
    out.limit_at = absolute(at);
  };

  std::vector<FrontCorner> front(Z(m));
  std::vector<std::int32_t> side_start(Z(m)), side_version(Z(m), 0);
  std::vector<bool> side_alive(Z(m), true);
  for (std::int32_t k = 0; k < m; ++k) {
    FrontCorner& f = front[Z(k)];
    f.p = c[Z(k)];
    f.prev = (k + m - 1) % m, f.next = (k + 1) % m;
    f.left = f.prev, f.right = k;
    f.start = k, f.from = k;
    side_start[Z(k)] = k;
    // A spike: the offset closes up at once.
    if (!CornerVelocity(n[Z(f.left)], n[Z(f.right)], f.v)) {
      out.limit_sides = {f.left, f.right};
      limit_here(0, f.p);
      return out;
    }
  }
  std::int32_t alive = m;
  std::priority_queue<FrontEvent, std::vector<FrontEvent>, std::greater<>> events;
  double now = 0;
  auto schedule_side = [&](std::int32_t k) {
    const std::int32_t version = ++side_version[Z(k)];
    const FrontCorner& a = front[Z(side_start[Z(k)])];
    const FrontCorner& b = front[Z(a.next)];
    const PlanPoint pa = a.At(now), pb = b.At(now);
    const double len = (pb.X - pa.X) * e[Z(k)].X + (pb.Y - pa.Y) * e[Z(k)].Y;
    const double rate = (b.v.X - a.v.X) * e[Z(k)].X + (b.v.Y - a.v.Y) * e[Z(k)].Y;
    if (rate < 0) events.push({now + std::max(len, 0.0) / -rate, 0, k, version});
  };
  // An inward corner may reach the offset of any side but its own two.
  auto schedule_reaches = [&](std::int32_t i) {
    const FrontCorner& r = front[Z(i)];
    const PlanPoint& el = e[Z(r.left)];
    const PlanPoint& er = e[Z(r.right)];
    if (el.X * er.Y - el.Y * er.X >= 0) return;
    const PlanPoint p = r.At(now);
    for (std::int32_t k = 0; k < m; ++k) {
      if (!side_alive[Z(k)] || k == r.left || k == r.right) continue;
      const double s0 = (p.X - c[Z(k)].X) * n[Z(k)].X + (p.Y - c[Z(k)].Y) * n[Z(k)].Y - now;
      const double ds = r.v.X * n[Z(k)].X + r.v.Y * n[Z(k)].Y - 1;
      if (ds < 0 && s0 > -1e-9 * scale) events.push({now + std::max(s0, 0.0) / -ds, 1, i, k});
    }
  };
  for (std::int32_t k = 0; k < m; ++k) schedule_side(k);
  for (std::int32_t i = 0; i < m; ++i) schedule_reaches(i);

  // What the paths pass on the way in: nodes where sides vanished, and the pieces.
  std::vector<PlanPoint> node_at;
  std::vector<double> node_t;
  std::vector<std::int32_t> node_from;
  std::vector<std::array<std::int32_t, 2>> arcs;
  const double close = 2 * kGeomTolerance;

  // The front at d: its corners, each corner's last piece, and the sides' stretches.
  auto capture = [&] {
    std::int32_t s = 0;
    while (!front[Z(s)].alive) ++s;
    std::vector<PlanPoint> ring;
    std::vector<std::int32_t> side, left, from, start;
    std::vector<std::array<double, 2>> stretch = reach;
    std::int32_t i = s;
    do {
      const FrontCorner& f = front[Z(i)];
      const PlanPoint p = f.At(d);
      ring.push_back(p);
      side.push_back(f.right), left.push_back(f.left), from.push_back(f.from), start.push_back(f.start);
      stretch[Z(f.right)][0] = std::max(stretch[Z(f.right)][0], along(f.right, p));
      stretch[Z(f.left)][1] = std::min(stretch[Z(f.left)][1], along(f.left, p));
      i = f.next;
    } while (i != s);
    // Corners about to meet (their side shorter than 2 mm) are one, where the offsets of
    // the sides on either hand cross (their middle when those run nearly parallel).
    auto meet = [&](std::int32_t l, std::int32_t r, const PlanPoint& p, const PlanPoint& q) {
      const PlanPoint mid{(p.X + q.X) / 2, (p.Y + q.Y) / 2};
      const PlanPoint& a = n[Z(l)];
      const PlanPoint& b = n[Z(r)];
      const double det = a.X * b.Y - a.Y * b.X;
      const double ra = d + c[Z(l)].X * a.X + c[Z(l)].Y * a.Y, rb = d + c[Z(r)].X * b.X + c[Z(r)].Y * b.Y;
      if (!(std::abs(det) > 1e-6)) return mid;
      const PlanPoint x{(ra * b.Y - rb * a.Y) / det, (a.X * rb - b.X * ra) / det};
      return Dist(x, mid) < 2 * close ? x : mid;
    };
    const auto f = static_cast<std::int32_t>(ring.size());
    std::vector<std::int32_t> kept_of(Z(f));
    std::vector<std::int32_t> kept;
    for (std::int32_t j = 0; j < f; ++j) {
      const std::int32_t p = kept.empty() ? -1 : kept.back();
      if (p >= 0 && Dist(ring[Z(p)], ring[Z(j)]) < close) {
        stretch[Z(side[Z(p)])][1] = stretch[Z(side[Z(p)])][0];
        ring[Z(p)] = meet(left[Z(p)], side[Z(j)], ring[Z(p)], ring[Z(j)]);
        side[Z(p)] = side[Z(j)];
        kept_of[Z(j)] = static_cast<std::int32_t>(kept.size()) - 1;
        continue;
      }
      kept_of[Z(j)] = static_cast<std::int32_t>(kept.size());
      kept.push_back(j);
    }
    while (kept.size() > 1 && Dist(ring[Z(kept.back())], ring[Z(kept.front())]) < close) {
      const std::int32_t last = kept.back(), first = kept.front();
      stretch[Z(side[Z(last)])][1] = stretch[Z(side[Z(last)])][0];
      ring[Z(first)] = meet(left[Z(last)], side[Z(first)], ring[Z(last)], ring[Z(first)]);
      left[Z(first)] = left[Z(last)];
      kept.pop_back();
      for (std::int32_t j = 0; j < f; ++j) {
        if (kept_of[Z(j)] == static_cast<std::int32_t>(kept.size())) kept_of[Z(j)] = 0;
      }
    }
    if (kept.size() < 3) return;
    const auto fk = static_cast<std::int32_t>(kept.size());

    // Nodes within 2 mm of where their path goes next fold into it.
    const auto nn = static_cast<std::int32_t>(node_at.size());
    std::vector<std::int32_t> next_of(Z(nn), 0);
    std::vector<std::array<std::int32_t, 2>> pieces = arcs;
    for (std::int32_t j = 0; j < f; ++j) pieces.push_back({start[Z(j)], m + j});
    for (const auto& a : pieces) {
      if (a[0] < 0) next_of[Z(-1 - a[0])] = a[1];
    }
    auto place = [&](std::int32_t code) {
      if (code < 0) return node_at[Z(-1 - code)];
      return code < m ? c[Z(code)] : ring[Z(kept[Z(kept_of[Z(code - m)])])];
    };
    std::vector<std::int32_t> node_id(Z(nn), -1);
    for (std::int32_t j = 0; j < nn; ++j) {
      if (Dist(node_at[Z(j)], place(next_of[Z(j)])) < close) continue;
      node_id[Z(j)] = m + fk + static_cast<std::int32_t>(out.nodes.size());
      out.nodes.push_back(absolute(node_at[Z(j)]));
      out.node_depth.push_back(node_t[Z(j)]);
      out.node_from.push_back(node_from[Z(j)]);
    }
    auto final_id = [&](std::int32_t code) {
      while (code < 0 && node_id[Z(-1 - code)] < 0) code = next_of[Z(-1 - code)];
      if (code < 0) return node_id[Z(-1 - code)];
      return code < m ? code : m + kept_of[Z(code - m)];
    };
    std::set<std::array<std::int32_t, 2>> seen;
    for (const auto& a : pieces) {
      const std::array<std::int32_t, 2> p{final_id(a[0]), final_id(a[1])};
      if (p[0] != p[1] && seen.insert(p).second) out.paths.push_back(p);
    }
    for (const std::int32_t j : kept) {
      out.ring.push_back(ring[Z(j)]);
      out.side.push_back(side[Z(j)]);
      out.from.push_back(from[Z(j)]);
    }
    out.reach = stretch;
    // The pieces keep apart: the ring, the offset and the paths (a check on rounding).
    std::vector<PlanPoint> pts = c;
    pts.insert(pts.end(), out.ring.begin(), out.ring.end());
    for (std::int32_t j = 0; j < nn; ++j) {
      if (node_id[Z(j)] >= 0) pts.push_back(node_at[Z(j)]);
    }
    std::vector<std::array<std::int32_t, 2>> ends = out.paths;
    for (std::int32_t k = 0; k < m; ++k) ends.push_back({k, (k + 1) % m});
    for (std::int32_t k = 0; k < fk; ++k) ends.push_back({m + k, m + (k + 1) % fk});
    if (!PiecesApart(pts, ends)) {
      out.ring.clear();
      return;
    }
    for (PlanPoint& p : out.ring) p = absolute(p);
  };

  bool captured = d < kGeomTolerance;
  if (captured) {
    // No offset to speak of: the ring itself, each corner its own.
    out.ring.assign(corners.begin(), corners.end());
    for (std::int32_t k = 0; k < m; ++k) out.side.push_back(k), out.from.push_back(k);
    out.reach = reach;
  }
  bool limited = false;
  while (!events.empty() && !limited) {
    const FrontEvent ev = events.top();
    events.pop();
    if (!captured && ev.t > d) {
      capture();
      captured = true;
    }
    if (ev.kind == 1) {
      // A real meeting only when the point reached lies on what is left of that side.
      const FrontCorner& r = front[Z(ev.a)];
      const std::int32_t k = ev.b;
      if (!r.alive || !side_alive[Z(k)]) continue;
      const FrontCorner& a = front[Z(side_start[Z(k)])];
      const FrontCorner& b = front[Z(a.next)];
      const PlanPoint h = r.At(ev.t);
      const double u = along(k, h), ua = along(k, a.At(ev.t)), ub = along(k, b.At(ev.t)), slack = 1e-9 * scale;
      if (u < ua - slack || u > ub + slack) continue;
      // At the far end of a neighbour's other side it is the side between them that
      // vanishes, whichever rounding comes first.
      if ((side_start[Z(k)] == r.next && u < ua + slack) || (a.next == r.prev && u > ub - slack)) continue;
      out.limit_corner = r.from;
      out.limit_sides = {k, -1};
      limit_here(ev.t, h);
      limited = true;
      continue;
    }
    const std::int32_t k = ev.a;
    if (!side_alive[Z(k)] || ev.b != side_version[Z(k)]) continue;
    now = ev.t;
    const std::int32_t ia = side_start[Z(k)];
    const std::int32_t ib = front[Z(ia)].next;
    const FrontCorner a = front[Z(ia)], b = front[Z(ib)];
    const PlanPoint pa = a.At(now), pb = b.At(now);
    const PlanPoint at{(pa.X + pb.X) / 2, (pa.Y + pb.Y) / 2};
    FrontCorner nc;
    nc.p = at, nc.t = now;
    nc.left = a.left, nc.right = b.right;
    // Three sides shrink to a point together; two running back along each other close
    // the offset along them.
    if (alive == 3 || !CornerVelocity(n[Z(nc.left)], n[Z(nc.right)], nc.v)) {
      out.limit_sides = {nc.left, nc.right};
      limit_here(now, at);
      limited = true;
      continue;
    }
    reach[Z(k)][0] = std::max(reach[Z(k)][0], along(k, pa));
    reach[Z(k)][1] = std::min(reach[Z(k)][1], along(k, pb));
    reach[Z(a.left)][1] = std::min(reach[Z(a.left)][1], along(a.left, pa));
    reach[Z(b.right)][0] = std::max(reach[Z(b.right)][0], along(b.right, pb));
    const auto node = static_cast<std::int32_t>(node_at.size());
    node_at.push_back(at), node_t.push_back(now), node_from.push_back(a.from);
    arcs.push_back({a.start, -1 - node});
    arcs.push_back({b.start, -1 - node});
    nc.start = -1 - node, nc.from = a.from;
    nc.prev = a.prev, nc.next = b.next;
    front[Z(ia)].alive = front[Z(ib)].alive = false;
    side_alive[Z(k)] = false;
    --alive;
    const auto ic = static_cast<std::int32_t>(front.size());
    front.push_back(nc);
    front[Z(nc.prev)].next = ic;
    front[Z(nc.next)].prev = ic;
    side_start[Z(nc.right)] = ic;
    schedule_side(nc.left);
    schedule_side(nc.right);
    schedule_reaches(ic);
  }
  if (!limited || d > out.largest) {
    // Past the limit (a bounded ring always meets one): no offset.
    if (!limited) out.largest = 0;
    out.ring.clear(), out.side.clear(), out.from.clear();
    out.nodes.clear(), out.node_depth.clear(), out.node_from.clear();
    out.paths.clear(), out.reach.clear();
  }
  return out;
}

}  // namespace mdv::terrain
