#include "terrain/model/ring_offset.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <queue>
#include <set>
#include <vector>

#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/polygon_ops.h"
#include "terrain/model/ring_offset_p.h"
#include "terrain/model/table_index_p.h"

namespace mdv::terrain {

namespace {

double Dist(const PlanPoint& a, const PlanPoint& b) { return std::hypot(b.X - a.X, b.Y - a.Y); }

// A segment between two of the points numbered by the offset: corners 0..m-1, offset
// corners m..2m-1.
struct OffsetPiece {
  std::int32_t a, b;
  double x0, y0, x1, y1;  // box
};

// The first two pieces found that meet (other than at an end they share, and there
// when they run along one another from it), by their places in `ends`; none when all
// keep apart.
std::optional<std::array<std::size_t, 2>> PiecesMeet(const std::vector<PlanPoint>& pts,
                                                     const std::vector<std::array<std::int32_t, 2>>& ends) {
  std::vector<OffsetPiece> pieces;
  pieces.reserve(ends.size());
  for (const auto& e : ends) {
    const PlanPoint& p = pts[At(e[0])];
    const PlanPoint& q = pts[At(e[1])];
    pieces.push_back({e[0], e[1], std::min(p.X, q.X), std::min(p.Y, q.Y), std::max(p.X, q.X), std::max(p.Y, q.Y)});
  }
  // Sweep by the boxes' left edges: only pieces whose boxes overlap in X are paired.
  std::vector<std::size_t> order(pieces.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return pieces[i].x0 < pieces[j].x0; });
  for (std::size_t oi = 0; oi < order.size(); ++oi) {
    const OffsetPiece& u = pieces[order[oi]];
    for (std::size_t oj = oi + 1; oj < order.size(); ++oj) {
      const OffsetPiece& v = pieces[order[oj]];
      if (v.x0 > u.x1) break;
      if (v.y0 > u.y1 || u.y0 > v.y1) continue;
      const std::array<std::size_t, 2> met{std::min(order[oi], order[oj]), std::max(order[oi], order[oj])};
      const PlanPoint& a = pts[At(u.a)];
      const PlanPoint& b = pts[At(u.b)];
      const PlanPoint& c = pts[At(v.a)];
      const PlanPoint& d = pts[At(v.b)];
      std::int32_t shared = -1;
      if (u.a == v.a || u.a == v.b) shared = u.a;
      if (u.b == v.a || u.b == v.b) shared = shared < 0 ? u.b : -2;
      if (shared == -2) return met;  // the same piece twice
      if (shared < 0) {
        if (PlanSegmentsMeet(a, b, c, d)) return met;
        continue;
      }
      // Sharing an end: they must not run along one another from it.
      const PlanPoint& s = pts[At(shared)];
      const PlanPoint& uo = pts[At(u.a == shared ? u.b : u.a)];
      const PlanPoint& vo = pts[At(v.a == shared ? v.b : v.a)];
      if (PlanTurn(s, uo, vo) == 0 && (uo.X - s.X) * (vo.X - s.X) + (uo.Y - s.Y) * (vo.Y - s.Y) > 0) return met;
    }
  }
  return std::nullopt;
}

// A point the segments a-b and c-d share: where their lines cross, or, for segments in
// one line, an end of one lying on the other.
PlanPoint MeetingPoint(const PlanPoint& a, const PlanPoint& b, const PlanPoint& c, const PlanPoint& d) {
  const double ux = b.X - a.X, uy = b.Y - a.Y, vx = d.X - c.X, vy = d.Y - c.Y;
  const double det = ux * vy - uy * vx;
  if (det != 0) {
    const double s = std::clamp(((c.X - a.X) * vy - (c.Y - a.Y) * vx) / det, 0.0, 1.0);
    return {a.X + s * ux, a.Y + s * uy};
  }
  for (const PlanPoint* p : {&c, &d}) {
    if (PlanSegmentsMeet(a, b, *p, *p)) return *p;
  }
  return PlanSegmentsMeet(c, d, a, a) ? a : b;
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

// kind 0: side a (at version b) vanishes; kind 1: corner a reaches side b. Events at one
// time go sides first, then by number: the order never depends on the queue's.
struct FrontEvent {
  double t;
  std::int32_t kind, a, b;
  bool operator>(const FrontEvent& o) const {
    if (t != o.t) return t > o.t;
    if (kind != o.kind) return kind > o.kind;
    return a != o.a ? a > o.a : b > o.b;
  }
};

// The velocity that keeps a corner on the offsets of both its sides (unit inward
// normals nl, nr); false when the sides run back along each other.
bool CornerVelocity(const PlanPoint& nl, const PlanPoint& nr, PlanPoint& v) {
  const double s = 1 + nl.X * nr.X + nl.Y * nr.Y;
  if (!(s > 1e-12)) return false;
  v = {(nl.X + nr.X) / s, (nl.Y + nr.Y) / s};
  return true;
}

// A stretch of time over which a side of the front keeps the same two corners.
struct SidePiece {
  double t0, t1;
  std::int32_t side, a, b;
};

// The moving front of one offset. Stages: the events (sides vanishing, inward corners
// reaching a side), the paths and the front at d (Capture), each side's reach, and the
// limit. Run once with every inward corner weighed against every side (the plain
// search), or run first without reach events, keeping each corner's life and each
// side's pieces, so that the second run weighs a corner only against the sides whose
// front its path can meet.
class Front {
 public:
  Front(std::span<const PlanPoint> corners, double d) : corners_(corners), d_(d) {}

  // The offset, with the reach events of each front corner against the sides given
  // (every side when `reach_sides` is null); with `history`, no reach events and the
  // run's corners and side pieces kept instead.
  RingOffset Run(const std::vector<std::vector<std::int32_t>>* reach_sides, bool history);

  // After a run with history: for each front corner, the sides its path may reach
  // before it ends, or false when the run gave no bound (the plain search is then
  // needed).
  bool ReachableSides(std::vector<std::vector<std::int32_t>>& sides) const;

 private:
  // --- events
  void ScheduleSide(std::int32_t k);
  void ScheduleReaches(std::int32_t i);
  bool CornerReachesSide(const FrontEvent& ev);
  void SideVanishes(const FrontEvent& ev);
  // --- paths: the front at d
  void Capture();
  // --- reach
  // When inward corner r's path, from where it started, reaches the offset of side k;
  // false when it runs away from it or started beyond it. The reach events and the
  // swept search's bound both reckon so, to agree to the bit.
  bool ReachTime(const FrontCorner& r, std::int32_t k, double& when) const {
    const double s0 = (r.p.X - c_[At(k)].X) * n_[At(k)].X + (r.p.Y - c_[At(k)].Y) * n_[At(k)].Y - r.t;
    const double ds = r.v.X * n_[At(k)].X + r.v.Y * n_[At(k)].Y - 1;
    if (!(ds < 0 && s0 > -1e-9 * scale_)) return false;
    when = r.t + std::max(s0, 0.0) / -ds;
    return true;
  }
  double Along(std::int32_t k, const PlanPoint& p) const {
    return (p.X - c_[At(k)].X) * e_[At(k)].X + (p.Y - c_[At(k)].Y) * e_[At(k)].Y;
  }
  // --- limit
  void LimitHere(double when, const PlanPoint& at) {
    out_.largest = std::max(0.0, when - 2 * kGeomTolerance);
    out_.limit_at = Absolute(at);
  }
  PlanPoint Absolute(const PlanPoint& p) const { return {o_.X + p.X, o_.Y + p.Y}; }
  bool Inward(std::int32_t i) const {
    const PlanPoint& el = e_[At(front_[At(i)].left)];
    const PlanPoint& er = e_[At(front_[At(i)].right)];
    return el.X * er.Y - el.Y * er.X < 0;
  }
  // Closes side k's current piece at now_ (history runs).
  void EndPiece(std::int32_t k);

  std::span<const PlanPoint> corners_;
  double d_;
  RingOffset out_;
  std::int32_t m_ = 0;
  PlanPoint o_;
  std::vector<PlanPoint> c_, e_, n_;
  std::vector<std::array<double, 2>> reach_;
  double scale_ = 1;

  std::vector<FrontCorner> front_;
  std::vector<std::int32_t> side_start_, side_version_;
  std::vector<bool> side_alive_;
  std::int32_t alive_ = 0;
  std::priority_queue<FrontEvent, std::vector<FrontEvent>, std::greater<>> events_;
  double now_ = 0;
  const std::vector<std::vector<std::int32_t>>* reach_sides_ = nullptr;
  bool limited_ = false;

  // What the paths pass on the way in: nodes where sides vanished, and the pieces.
  std::vector<PlanPoint> node_at_;
  std::vector<double> node_t_;
  std::vector<std::int32_t> node_from_;
  std::vector<std::array<std::int32_t, 2>> arcs_;

  // History runs: when each front corner ended, each side's pieces, when the run ended.
  bool history_ = false;
  std::vector<double> death_;
  std::vector<double> piece_from_;
  std::vector<SidePiece> pieces_;
  double end_ = 0;
  bool ran_ = false;
};

RingOffset Front::Run(const std::vector<std::vector<std::int32_t>>* reach_sides, bool history) {
  reach_sides_ = reach_sides;
  history_ = history;
  const auto m = static_cast<std::int32_t>(corners_.size());
  m_ = m;
  if (m < 3 || !(d_ >= 0) || !std::isfinite(d_)) return out_;
  {
    std::vector<PlanPoint> pts(corners_.begin(), corners_.end());
    std::vector<std::array<std::int32_t, 2>> ends;
    for (std::int32_t k = 0; k < m; ++k) ends.push_back({k, (k + 1) % m});
    if (const auto met = PiecesMeet(pts, ends)) {
      // Crossing itself: named where two of its sides meet.
      const auto [i, j] = *met;
      out_.crossing = true;
      out_.limit_sides = {static_cast<std::int32_t>(i), static_cast<std::int32_t>(j)};
      out_.limit_at = MeetingPoint(pts[i], pts[(i + 1) % At(m)], pts[j], pts[(j + 1) % At(m)]);
      return out_;
    }
  }
  // Local coordinates about the first corner, so that survey coordinates keep their digits.
  o_ = corners_[0];
  c_.resize(At(m)), e_.resize(At(m)), n_.resize(At(m)), reach_.resize(At(m));
  for (std::int32_t k = 0; k < m; ++k) {
    c_[At(k)] = {corners_[At(k)].X - o_.X, corners_[At(k)].Y - o_.Y};
    scale_ = std::max({scale_, std::abs(c_[At(k)].X), std::abs(c_[At(k)].Y)});
  }
  for (std::int32_t k = 0; k < m; ++k) {
    const PlanPoint& a = c_[At(k)];
    const PlanPoint& b = c_[At((k + 1) % m)];
    const double len = std::hypot(b.X - a.X, b.Y - a.Y);
    if (!(len > 0)) return out_;
    e_[At(k)] = {(b.X - a.X) / len, (b.Y - a.Y) / len};
    n_[At(k)] = {-e_[At(k)].Y, e_[At(k)].X};
    reach_[At(k)] = {0, len};
  }

  front_.resize(At(m));
  side_start_.resize(At(m));
  side_version_.assign(At(m), 0);
  side_alive_.assign(At(m), true);
  for (std::int32_t k = 0; k < m; ++k) {
    FrontCorner& f = front_[At(k)];
    f.p = c_[At(k)];
    f.prev = (k + m - 1) % m, f.next = (k + 1) % m;
    f.left = f.prev, f.right = k;
    f.start = k, f.from = k;
    side_start_[At(k)] = k;
    // A spike: the offset closes up at once.
    if (!CornerVelocity(n_[At(f.left)], n_[At(f.right)], f.v)) {
      out_.spike = true;
      out_.limit_sides = {f.left, f.right};
      LimitHere(0, f.p);
      return out_;
    }
  }
  if (history_) {
    death_.assign(At(m), HUGE_VAL);
    piece_from_.assign(At(m), 0);
  }
  alive_ = m;
  ran_ = true;
  for (std::int32_t k = 0; k < m; ++k) ScheduleSide(k);
  for (std::int32_t i = 0; i < m; ++i) ScheduleReaches(i);

  bool captured = d_ < kGeomTolerance;
  if (captured) {
    // No offset to speak of: the ring itself, each corner its own.
    out_.ring.assign(corners_.begin(), corners_.end());
    for (std::int32_t k = 0; k < m; ++k) out_.side.push_back(k), out_.from.push_back(k);
    out_.reach = reach_;
  }
  while (!events_.empty() && !limited_) {
    const FrontEvent ev = events_.top();
    events_.pop();
    if (!captured && ev.t > d_) {
      if (!history_) Capture();
      captured = true;
    }
    if (ev.kind == 1) {
      if (CornerReachesSide(ev)) limited_ = true;
      continue;
    }
    SideVanishes(ev);
  }
  if (history_) {
    end_ = limited_ ? now_ : HUGE_VAL;
    for (std::int32_t k = 0; k < m; ++k) {
      if (side_alive_[At(k)]) EndPiece(k);
    }
    for (std::size_t i = 0; i < front_.size(); ++i) death_[i] = std::min(death_[i], end_);
  }
  if (!limited_ || d_ > out_.largest) {
    // Past the limit (a bounded ring always meets one): no offset.
    if (!limited_) out_.largest = 0;
    out_.ring.clear(), out_.side.clear(), out_.from.clear();
    out_.nodes.clear(), out_.node_depth.clear(), out_.node_from.clear();
    out_.paths.clear(), out_.reach.clear();
  }
  return out_;
}

void Front::ScheduleSide(std::int32_t k) {
  const std::int32_t version = ++side_version_[At(k)];
  const FrontCorner& a = front_[At(side_start_[At(k)])];
  const FrontCorner& b = front_[At(a.next)];
  const PlanPoint pa = a.At(now_), pb = b.At(now_);
  const double len = (pb.X - pa.X) * e_[At(k)].X + (pb.Y - pa.Y) * e_[At(k)].Y;
  const double rate = (b.v.X - a.v.X) * e_[At(k)].X + (b.v.Y - a.v.Y) * e_[At(k)].Y;
  if (rate < 0) events_.push({now_ + std::max(len, 0.0) / -rate, 0, k, version});
}

// An inward corner may reach the offset of any side but its own two. It is weighed as
// it starts (its t is now_).
void Front::ScheduleReaches(std::int32_t i) {
  if (history_ || !Inward(i)) return;
  const FrontCorner& r = front_[At(i)];
  auto weigh = [&](std::int32_t k) {
    if (!side_alive_[At(k)] || k == r.left || k == r.right) return;
    if (double when = 0; ReachTime(r, k, when)) events_.push({when, 1, i, k});
  };
  if (reach_sides_ == nullptr) {
    for (std::int32_t k = 0; k < m_; ++k) weigh(k);
  } else if (At(i) < reach_sides_->size()) {
    for (const std::int32_t k : (*reach_sides_)[At(i)]) weigh(k);
  }
}

// A real meeting only when the point reached lies on what is left of that side.
bool Front::CornerReachesSide(const FrontEvent& ev) {
  const FrontCorner& r = front_[At(ev.a)];
  const std::int32_t k = ev.b;
  if (!r.alive || !side_alive_[At(k)]) return false;
  const FrontCorner& a = front_[At(side_start_[At(k)])];
  const FrontCorner& b = front_[At(a.next)];
  const PlanPoint h = r.At(ev.t);
  const double u = Along(k, h), ua = Along(k, a.At(ev.t)), ub = Along(k, b.At(ev.t)), slack = 1e-9 * scale_;
  if (u < ua - slack || u > ub + slack) return false;
  // At the far end of a neighbour's other side it is the side between them that
  // vanishes, whichever rounding comes first.
  if ((side_start_[At(k)] == r.next && u < ua + slack) || (a.next == r.prev && u > ub - slack)) return false;
  out_.limit_corner = r.from;
  out_.limit_sides = {k, -1};
  LimitHere(ev.t, h);
  return true;
}

void Front::EndPiece(std::int32_t k) {
  const std::int32_t a = side_start_[At(k)];
  pieces_.push_back({piece_from_[At(k)], now_, k, a, front_[At(a)].next});
  piece_from_[At(k)] = now_;
}

void Front::SideVanishes(const FrontEvent& ev) {
  const std::int32_t k = ev.a;
  if (!side_alive_[At(k)] || ev.b != side_version_[At(k)]) return;
  now_ = ev.t;
  const std::int32_t ia = side_start_[At(k)];
  const std::int32_t ib = front_[At(ia)].next;
  const FrontCorner a = front_[At(ia)], b = front_[At(ib)];
  const PlanPoint pa = a.At(now_), pb = b.At(now_);
  const PlanPoint at{(pa.X + pb.X) / 2, (pa.Y + pb.Y) / 2};
  FrontCorner nc;
  nc.p = at, nc.t = now_;
  nc.left = a.left, nc.right = b.right;
  // Three sides shrink to a point together; two running back along each other close
  // the offset along them.
  if (alive_ == 3 || !CornerVelocity(n_[At(nc.left)], n_[At(nc.right)], nc.v)) {
    out_.limit_sides = {nc.left, nc.right};
    LimitHere(now_, at);
    limited_ = true;
    return;
  }
  reach_[At(k)][0] = std::max(reach_[At(k)][0], Along(k, pa));
  reach_[At(k)][1] = std::min(reach_[At(k)][1], Along(k, pb));
  reach_[At(a.left)][1] = std::min(reach_[At(a.left)][1], Along(a.left, pa));
  reach_[At(b.right)][0] = std::max(reach_[At(b.right)][0], Along(b.right, pb));
  if (history_) {
    EndPiece(k), EndPiece(a.left), EndPiece(b.right);
    death_[At(ia)] = death_[At(ib)] = now_;
  }
  const auto node = static_cast<std::int32_t>(node_at_.size());
  node_at_.push_back(at), node_t_.push_back(now_), node_from_.push_back(a.from);
  arcs_.push_back({a.start, -1 - node});
  arcs_.push_back({b.start, -1 - node});
  nc.start = -1 - node, nc.from = a.from;
  nc.prev = a.prev, nc.next = b.next;
  front_[At(ia)].alive = front_[At(ib)].alive = false;
  side_alive_[At(k)] = false;
  --alive_;
  const auto ic = static_cast<std::int32_t>(front_.size());
  front_.push_back(nc);
  if (history_) death_.push_back(HUGE_VAL);
  front_[At(nc.prev)].next = ic;
  front_[At(nc.next)].prev = ic;
  side_start_[At(nc.right)] = ic;
  ScheduleSide(nc.left);
  ScheduleSide(nc.right);
  ScheduleReaches(ic);
}

// The front at d: its corners, each corner's last piece, and the sides' stretches.
void Front::Capture() {
  const double d = d_;
  const std::int32_t m = m_;
  const double close = 2 * kGeomTolerance;
  std::int32_t s = 0;
  while (!front_[At(s)].alive) ++s;
  std::vector<PlanPoint> ring;
  std::vector<std::int32_t> side, left, from, start;
  std::vector<std::array<double, 2>> stretch = reach_;
  std::int32_t i = s;
  do {
    const FrontCorner& f = front_[At(i)];
    const PlanPoint p = f.At(d);
    ring.push_back(p);
    side.push_back(f.right), left.push_back(f.left), from.push_back(f.from), start.push_back(f.start);
    stretch[At(f.right)][0] = std::max(stretch[At(f.right)][0], Along(f.right, p));
    stretch[At(f.left)][1] = std::min(stretch[At(f.left)][1], Along(f.left, p));
    i = f.next;
  } while (i != s);
  // Corners about to meet (their side shorter than 2 mm) are one, where the offsets of
  // the sides on either hand cross (their middle when those run nearly parallel, or when
  // that crossing lies beyond the pair: the paths drawn straight to it could then pass a
  // node nearby on its far side and cross another corner's path).
  auto meet = [&](std::int32_t l, std::int32_t r, const PlanPoint& p, const PlanPoint& q) {
    const PlanPoint mid{(p.X + q.X) / 2, (p.Y + q.Y) / 2};
    const PlanPoint& a = n_[At(l)];
    const PlanPoint& b = n_[At(r)];
    const double det = a.X * b.Y - a.Y * b.X;
    const double ra = d + c_[At(l)].X * a.X + c_[At(l)].Y * a.Y, rb = d + c_[At(r)].X * b.X + c_[At(r)].Y * b.Y;
    if (!(std::abs(det) > 1e-6)) return mid;
    const PlanPoint x{(ra * b.Y - rb * a.Y) / det, (a.X * rb - b.X * ra) / det};
    return Dist(x, mid) <= Dist(p, q) / 2 ? x : mid;
  };
  const auto f = static_cast<std::int32_t>(ring.size());
  std::vector<std::int32_t> kept_of(At(f));
  std::vector<std::int32_t> kept;
  for (std::int32_t j = 0; j < f; ++j) {
    const std::int32_t p = kept.empty() ? -1 : kept.back();
    if (p >= 0 && Dist(ring[At(p)], ring[At(j)]) < close) {
      stretch[At(side[At(p)])][1] = stretch[At(side[At(p)])][0];
      ring[At(p)] = meet(left[At(p)], side[At(j)], ring[At(p)], ring[At(j)]);
      side[At(p)] = side[At(j)];
      kept_of[At(j)] = static_cast<std::int32_t>(kept.size()) - 1;
      continue;
    }
    kept_of[At(j)] = static_cast<std::int32_t>(kept.size());
    kept.push_back(j);
  }
  while (kept.size() > 1 && Dist(ring[At(kept.back())], ring[At(kept.front())]) < close) {
    const std::int32_t last = kept.back(), first = kept.front();
    stretch[At(side[At(last)])][1] = stretch[At(side[At(last)])][0];
    ring[At(first)] = meet(left[At(last)], side[At(first)], ring[At(last)], ring[At(first)]);
    left[At(first)] = left[At(last)];
    kept.pop_back();
    for (std::int32_t j = 0; j < f; ++j) {
      if (kept_of[At(j)] == static_cast<std::int32_t>(kept.size())) kept_of[At(j)] = 0;
    }
  }
  if (kept.size() < 3) return;
  const auto fk = static_cast<std::int32_t>(kept.size());

  // Nodes within 2 mm of where their path goes next fold into it.
  const auto nn = static_cast<std::int32_t>(node_at_.size());
  std::vector<std::int32_t> next_of(At(nn), 0);
  std::vector<std::array<std::int32_t, 2>> pieces = arcs_;
  for (std::int32_t j = 0; j < f; ++j) pieces.push_back({start[At(j)], m + j});
  for (const auto& a : pieces) {
    if (a[0] < 0) next_of[At(-1 - a[0])] = a[1];
  }
  auto place = [&](std::int32_t code) {
    if (code < 0) return node_at_[At(-1 - code)];
    return code < m ? c_[At(code)] : ring[At(kept[At(kept_of[At(code - m)])])];
  };
  std::vector<std::int32_t> node_id(At(nn), -1);
  for (std::int32_t j = 0; j < nn; ++j) {
    if (Dist(node_at_[At(j)], place(next_of[At(j)])) < close) continue;
    node_id[At(j)] = m + fk + static_cast<std::int32_t>(out_.nodes.size());
    out_.nodes.push_back(Absolute(node_at_[At(j)]));
    out_.node_depth.push_back(node_t_[At(j)]);
    out_.node_from.push_back(node_from_[At(j)]);
  }
  auto final_id = [&](std::int32_t code) {
    while (code < 0 && node_id[At(-1 - code)] < 0) code = next_of[At(-1 - code)];
    if (code < 0) return node_id[At(-1 - code)];
    return code < m ? code : m + kept_of[At(code - m)];
  };
  std::set<std::array<std::int32_t, 2>> seen;
  for (const auto& a : pieces) {
    const std::array<std::int32_t, 2> p{final_id(a[0]), final_id(a[1])};
    if (p[0] != p[1] && seen.insert(p).second) out_.paths.push_back(p);
  }
  for (const std::int32_t j : kept) {
    out_.ring.push_back(ring[At(j)]);
    out_.side.push_back(side[At(j)]);
    out_.from.push_back(from[At(j)]);
  }
  out_.reach = stretch;
  // The pieces keep apart: the ring, the offset and the paths (a check on rounding).
  std::vector<PlanPoint> pts = c_;
  pts.insert(pts.end(), out_.ring.begin(), out_.ring.end());
  for (std::int32_t j = 0; j < nn; ++j) {
    if (node_id[At(j)] >= 0) pts.push_back(node_at_[At(j)]);
  }
  std::vector<std::array<std::int32_t, 2>> ends = out_.paths;
  for (std::int32_t k = 0; k < m; ++k) ends.push_back({k, (k + 1) % m});
  for (std::int32_t k = 0; k < fk; ++k) ends.push_back({m + k, m + (k + 1) % fk});
  if (PiecesMeet(pts, ends)) {
    out_.ring.clear();
    return;
  }
  for (PlanPoint& p : out_.ring) p = Absolute(p);
}

bool Front::ReachableSides(std::vector<std::vector<std::int32_t>>& sides) const {
  sides.assign(front_.size(), {});
  if (!ran_ || !(end_ < HUGE_VAL)) return false;
  // Boxes in plan with a time span: the paths of inward corners, and the side pieces
  // (each side's front between two changes of its corners lies in the box of its ends'
  // places at both times). A corner can reach a side only where its path's box meets a
  // box of that side's at a time both hold.
  struct Box {
    double x0, y0, x1, y1, t0, t1;
    std::int32_t who;  // a corner (paths) or a piece
  };
  const double grow = 1e-7 * scale_;
  auto box_of = [&](std::initializer_list<PlanPoint> ps, double t0, double t1, std::int32_t who) {
    Box b{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, t0 - grow, t1 + grow, who};
    for (const PlanPoint& p : ps) {
      b.x0 = std::min(b.x0, p.X - grow), b.y0 = std::min(b.y0, p.Y - grow);
      b.x1 = std::max(b.x1, p.X + grow), b.y1 = std::max(b.y1, p.Y + grow);
    }
    return b;
  };
  std::vector<Box> paths, pieces;
  for (std::size_t i = 0; i < front_.size(); ++i) {
    if (!Inward(static_cast<std::int32_t>(i))) continue;
    const FrontCorner& r = front_[i];
    if (!(r.t <= death_[i])) continue;
    paths.push_back(box_of({r.p, r.At(death_[i])}, r.t, death_[i], static_cast<std::int32_t>(i)));
  }
  for (std::size_t j = 0; j < pieces_.size(); ++j) {
    const SidePiece& s = pieces_[j];
    const FrontCorner& a = front_[At(s.a)];
    const FrontCorner& b = front_[At(s.b)];
    pieces.push_back(box_of({a.At(s.t0), a.At(s.t1), b.At(s.t0), b.At(s.t1)}, s.t0, s.t1, static_cast<std::int32_t>(j)));
  }
  auto by_x = [](const Box& p, const Box& q) { return p.x0 < q.x0; };
  std::sort(paths.begin(), paths.end(), by_x);
  std::sort(pieces.begin(), pieces.end(), by_x);
  // Where path r reaches side k's line, by the reach events' own reckoning, and whether
  // that lies in the piece's box and times.
  auto may_reach = [&](const Box& path, const Box& piece) {
    const FrontCorner& r = front_[At(path.who)];
    const std::int32_t k = pieces_[At(piece.who)].side;
    double t = 0;
    if (k == r.left || k == r.right || !ReachTime(r, k, t)) return false;
    if (t < piece.t0 || t > piece.t1 || t > path.t1) return false;
    const PlanPoint h = r.At(t);
    return h.X >= piece.x0 && h.X <= piece.x1 && h.Y >= piece.y0 && h.Y <= piece.y1;
  };
  auto pair = [&](const Box& path, const Box& piece) {
    if (path.y0 > piece.y1 || piece.y0 > path.y1 || path.t0 > piece.t1 || piece.t0 > path.t1) return;
    if (may_reach(path, piece)) sides[At(path.who)].push_back(pieces_[At(piece.who)].side);
  };
  // One sweep by the boxes' left edges over both kinds: each box meets those of the
  // other kind still open when it opens.
  std::vector<std::size_t> open_paths, open_pieces;
  std::size_t ip = 0, iq = 0;
  auto drop_closed = [](std::vector<std::size_t>& open, const std::vector<Box>& boxes, double x) {
    std::erase_if(open, [&](std::size_t i) { return boxes[i].x1 < x; });
  };
  std::size_t since_drop = 0;
  while (ip < paths.size() || iq < pieces.size()) {
    const bool path_next = iq == pieces.size() || (ip < paths.size() && paths[ip].x0 <= pieces[iq].x0);
    const double x = path_next ? paths[ip].x0 : pieces[iq].x0;
    if (++since_drop > 64 + open_paths.size() + open_pieces.size()) {
      drop_closed(open_paths, paths, x), drop_closed(open_pieces, pieces, x);
      since_drop = 0;
    }
    if (path_next) {
      for (const std::size_t q : open_pieces) {
        if (pieces[q].x1 >= x) pair(paths[ip], pieces[q]);
      }
      open_paths.push_back(ip++);
    } else {
      for (const std::size_t p : open_paths) {
        if (paths[p].x1 >= x) pair(paths[p], pieces[iq]);
      }
      open_pieces.push_back(iq++);
    }
  }
  for (std::vector<std::int32_t>& s : sides) {
    std::sort(s.begin(), s.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
  }
  return true;
}

}  // namespace

RingOffset OffsetRingSearching(std::span<const PlanPoint> corners, double d, ReachSearch search) {
  if (search == ReachSearch::kEverySide) return Front(corners, d).Run(nullptr, false);
  Front first(corners, d);
  first.Run(nullptr, true);
  std::vector<std::vector<std::int32_t>> sides;
  if (!first.ReachableSides(sides)) return Front(corners, d).Run(nullptr, false);
  return Front(corners, d).Run(&sides, false);
}

RingOffset OffsetRing(std::span<const PlanPoint> corners, double d) {
  struct Kept {
    std::vector<PlanPoint> corners;
    double d = -1;
    RingOffset offset;
  };
  thread_local Kept kept;
  const bool same = kept.d == d && kept.corners.size() == corners.size() &&
                    std::equal(corners.begin(), corners.end(), kept.corners.begin(),
                               [](const PlanPoint& a, const PlanPoint& b) { return a.X == b.X && a.Y == b.Y; });
  if (!same) {
    kept.offset = OffsetRingSearching(corners, d, ReachSearch::kSwept);
    kept.corners.assign(corners.begin(), corners.end());
    kept.d = d;
  }
  return kept.offset;
}

double PitInset(double shrink) { return shrink == 0 ? 0 : std::max(std::abs(shrink), 2 * kGeomTolerance); }

}  // namespace mdv::terrain
