// Contour lines of a TIN: cut, chain, finish, corner cut, optionally smooth.
//
// The straightforward reading cuts every triangle at every level and chains by
// rescanning the level's remaining segments after every attachment. Both stages
// here give the same segments, polylines and point order in linear time: the cut
// tries each triangle only at the levels its Z range spans; the chainer
// finds "the first remaining segment touching either end" through per-point lists
// kept in segment order (see contours_p.h).
//
// A vertex exactly on a level counts as above it, in every triangle: each line is the
// border of the ground at or above its level, so benches, pads and floors designed on
// a level give their rim once and nothing across them. The ends of the segments are
// matched by the edges they cross, so two lines through one vertex on the level stay
// two lines.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "base/collection.h"
#include "base/error.h"
#include "base/numbers.h"
#include "terrain/analysis/bspline.h"
#include "terrain/analysis/contours_p.h"
#include "terrain/analysis/level_case_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/table_index_p.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace {

constexpr std::int32_t kPlainFormat = 1;  // CL_PLAIN
constexpr std::int32_t kSplineOrder = 3;

bool Same(const PlanPoint& a, const PlanPoint& b) { return a.X == b.X && a.Y == b.Y; }

// Crossing of edge p-q at the level. Swapping p and q negates numerator and
// denominator alike, so both triangles of an edge get the same bits.
PlanPoint LevelCrossing(const TerrainPoint& p, double hp, const TerrainPoint& q, double hq) {
  return {(hq * p.X - hp * q.X) / (hq - hp), (hq * p.Y - hp * q.Y) / (hq - hp)};
}

std::int32_t Percent(double part, double whole) {
  const double p = part / whole * 100;
  if (!(p < 100)) return 100;
  return std::min<std::int32_t>(base::CLng(p), 100);
}

}  // namespace

// --- Levels and cutting -------------------------------------------------------------------

ContourLevelSeries::ContourLevelSeries(double start, double offset, double maxZ)
    : level_(start), offset_(offset), max_z_(maxZ), up_(offset > 0) {
  done_ = offset == 0 || !std::isfinite(offset) || !std::isfinite(start) || !std::isfinite(maxZ);
}

bool ContourLevelSeries::Next(double& level) {
  if (done_ || !(up_ ? level_ <= max_z_ : level_ >= max_z_)) {
    done_ = true;
    return false;
  }
  level = level_;
  const double next = level_ + offset_;
  if (next == level_) done_ = true;  // the step is below the level's precision
  level_ = next;
  return true;
}

std::int64_t CountContourLevels(double start, double offset, double maxZ, std::int64_t limit) {
  ContourLevelSeries series(start, offset, maxZ);
  std::int64_t n = 0;
  for (double level = 0; n <= limit && series.Next(level);) ++n;
  return n;
}

namespace {

// A vertex on the level counts as above it, for every triangle alike: the line is the
// border of the ground at or above the level. Flat ground on the level lies on one
// side of it and a loop through points on the level stays one loop. A crossing at a
// vertex on the level is that vertex itself.
int Side(double h) { return h < 0 ? 0 : 2; }

PlanPoint Crossing(const TerrainPoint& p, double hp, const TerrainPoint& q, double hq, ContourEnd* end) {
  if (end != nullptr) {
    const TerrainPoint& b = hp < 0 ? p : q;
    const TerrainPoint& a = hp < 0 ? q : p;
    *end = {b.X, b.Y, a.X, a.Y};
  }
  if (hp == 0) return {p.X, p.Y};
  if (hq == 0) return {q.X, q.Y};
  return LevelCrossing(p, hp, q, hq);
}

// CutTriangle with its case: 7 to 9 for a segment (both ends on the one vertex on the
// level when the other two lie below), 0 for none. `ends`, when given, receives the
// edges crossed by the start and the end.
int CutCase(const MeshTriangle& t, double level, ContourSegment& segment, ContourEnd* ends) {
  // m2: the highest vertex, the first of equal maxima.
  const TerrainPoint* m1 = &t.V2;
  const TerrainPoint* m2 = &t.V1;
  const TerrainPoint* m3 = &t.V3;
  if (t.V2.Z > m2->Z) {
    m2 = &t.V2;
    m1 = &t.V1;
  }
  if (t.V3.Z > m2->Z) {
    m2 = &t.V3;
    m1 = &t.V1;
    m3 = &t.V2;
  }
  double lowest = t.V1.Z;
  if (t.V2.Z < lowest) lowest = t.V2.Z;
  if (t.V3.Z < lowest) lowest = t.V3.Z;
  if (lowest >= level) return 0;  // every corner at or above it

  const double h1 = m1->Z - level, h2 = m2->Z - level, h3 = m3->Z - level;
  PlanPoint a, b;
  ContourEnd* ea = ends;
  ContourEnd* eb = ends == nullptr ? nullptr : ends + 1;
  const int c = kLevelCase[Side(h1)][Side(h2)][Side(h3)];
  switch (c) {
    case 7:
      a = Crossing(*m1, h1, *m2, h2, ea), b = Crossing(*m2, h2, *m3, h3, eb);
      break;
    case 8:
      a = Crossing(*m2, h2, *m3, h3, ea), b = Crossing(*m3, h3, *m1, h1, eb);
      break;
    case 9:
      a = Crossing(*m3, h3, *m1, h1, ea), b = Crossing(*m1, h1, *m2, h2, eb);
      break;
    default:  // all on one side
      return 0;
  }
  segment = {a.X, a.Y, 0, b.X, b.Y, 0};
  return c;
}

}  // namespace

bool CutTriangle(const MeshTriangle& t, double level, ContourSegment& segment, ContourEnd* ends) {
  return CutCase(t, level, segment, ends) != 0;
}

namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// Lowest and highest Z of t; -inf and +inf when a Z is NaN (such a triangle is tried
// at every level).
void ZRange(const MeshTriangle& t, double& lo, double& hi) {
  const double z1 = t.V1.Z, z2 = t.V2.Z, z3 = t.V3.Z;
  if (std::isnan(z1) || std::isnan(z2) || std::isnan(z3)) {
    lo = -kUnbounded, hi = kUnbounded;
    return;
  }
  lo = std::min(z1, std::min(z2, z3));
  hi = std::max(z1, std::max(z2, z3));
}

// The float at or below v, and at or above v: bounds that decide most tests without
// reaching the triangle itself.
float FloatBelow(double v) {
  if (!(v >= -static_cast<double>(std::numeric_limits<float>::max()))) return -std::numeric_limits<float>::infinity();
  if (v > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::max();
  float f = static_cast<float>(v);
  if (static_cast<double>(f) > v) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
  return f;
}
float FloatAbove(double v) { return -FloatBelow(-v); }

}  // namespace

ContourCutter::ContourCutter(const MeshTriangleReader& triangles, double start, double offset,
                             std::int64_t levels)
    : triangles_(triangles), up_(offset > 0) {
  const std::size_t nb = static_cast<std::size_t>(std::max<std::int64_t>(levels, 1));
  // The bucket of a triangle: the level index its first reached Z would have on the
  // ideal grid start + k * offset, clamped. The map never decreases as that Z goes up
  // (down for a negative offset), which is all the pulling in Cut relies on.
  auto bucket = [&](double reach) -> std::size_t {
    const double q = (reach - start) / offset;
    if (!(q >= 1)) return 0;
    if (q >= static_cast<double>(nb - 1)) return nb - 1;
    return static_cast<std::size_t>(q);
  };
  // Counting sort by bucket, stable: each bucket lists its triangles in index order.
  first_.assign(nb + 1, 0);
  reach_.assign(nb, up_ ? kUnbounded : -kUnbounded);
  double lo = 0, hi = 0;
  for (std::size_t i = 1; i < triangles_.size(); ++i) {
    ZRange(triangles_[i], lo, hi);
    const double reach = up_ ? lo : hi;
    const std::size_t b = bucket(reach);
    ++first_[b + 1];
    reach_[b] = up_ ? std::min(reach_[b], reach) : std::max(reach_[b], reach);
  }
  for (std::size_t b = 1; b <= nb; ++b) first_[b] += first_[b - 1];
  order_.resize(static_cast<std::size_t>(first_[nb]));
  std::vector<std::int32_t> at(first_.begin(), first_.end() - 1);
  for (std::size_t i = 1; i < triangles_.size(); ++i) {
    ZRange(triangles_[i], lo, hi);
    order_[static_cast<std::size_t>(at[bucket(up_ ? lo : hi)]++)] = {
        FloatBelow(lo), FloatAbove(hi), static_cast<std::int32_t>(i)};
  }
}

void ContourCutter::Cut(double level, ContourLevel& out) {
  out.Level = level;
  std::vector<ContourSegment>& segs = out.Segments;
  const bool up = up_;
  // Pull every bucket whose earliest triangle the level reaches. A later bucket
  // cannot hold a triangle the level reaches while an earlier one has none left.
  incoming_.clear();
  std::size_t pulled = 0;
  const std::size_t nb = reach_.size();
  while (next_bucket_ < nb) {
    const std::size_t b = next_bucket_;
    if (first_[b] != first_[b + 1]) {
      if (!(up ? reach_[b] <= level : reach_[b] >= level)) break;
      incoming_.insert(incoming_.end(), order_.begin() + first_[b], order_.begin() + first_[b + 1]);
      ++pulled;
    }
    ++next_bucket_;
  }
  if (pulled > 1) {
    std::sort(incoming_.begin(), incoming_.end(),
              [](const Entry& p, const Entry& q) { return p.tri < q.tri; });
  }

  // Walk the waiting and the new triangles together in index order: drop those the
  // level has passed, keep those it has not reached yet, list the others to be cut.
  // The float bounds settle most without reaching the triangle itself.
  merged_.clear();
  spanned_.clear();
  auto visit = [&](const Entry& e) {
    if (up ? static_cast<double>(e.hi) < level : static_cast<double>(e.lo) > level) return;
    merged_.push_back(e);
    if (up ? static_cast<double>(e.lo) > level : static_cast<double>(e.hi) < level) return;
    spanned_.push_back(e.tri);
  };
  std::size_t a = 0, b = 0;
  while (a < active_.size() || b < incoming_.size()) {
    if (b == incoming_.size() || (a < active_.size() && active_[a].tri < incoming_[b].tri)) {
      visit(active_[a++]);
    } else {
      visit(incoming_[b++]);
    }
  }
  active_.swap(merged_);

  // The triangles lie far apart in the table: ask for each a few steps ahead.
  constexpr std::size_t kAhead = 16;
  std::vector<ContourEnd>& ends = out.Ends;
  ContourSegment seg;
  ContourEnd two[2];
  for (std::size_t k = 0; k < spanned_.size(); ++k) {
    // Read as point numbers, a triangle's record is asked for first and its points
    // once the record is near.
    if (k + 2 * kAhead < spanned_.size()) {
      triangles_.PrefetchRecord(static_cast<std::size_t>(spanned_[k + 2 * kAhead]));
    }
    if (k + kAhead < spanned_.size()) {
      triangles_.Prefetch(static_cast<std::size_t>(spanned_[k + kAhead]));
    }
    const MeshTriangle t = triangles_[static_cast<std::size_t>(spanned_[k])];
    double lo = 0, hi = 0;
    ZRange(t, lo, hi);
    // Beyond the float bounds' reach the exact range decides; a triangle the level
    // has passed stays listed until the float bounds drop it, and gives nothing.
    if (up ? (hi < level || lo > level) : (lo > level || hi < level)) continue;
    if (CutCase(t, level, seg, two) == 0) continue;
    if (segs.empty()) {
      segs.emplace_back();  // slot 0
      ends.assign(2, ContourEnd{});
    }
    segs.push_back(seg);
    ends.push_back(two[0]);
    ends.push_back(two[1]);
  }
}

// --- Chaining -----------------------------------------------------------------------------

std::int32_t ContourChainer::PointId(const ContourEnd& e) {
  if (std::isnan(e.BX) || std::isnan(e.BY) || std::isnan(e.AX) || std::isnan(e.AY)) {
    return 0;  // equal to nothing, itself included
  }
  // -0 == +0: fold the sign so that equal coordinates share their bits.
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v == 0 ? 0.0 : v); };
  const std::uint64_t k[4] = {bits(e.BX), bits(e.BY), bits(e.AX), bits(e.AY)};
  // Map coordinates often have zero low bits: mix every bit into the slot number.
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  for (const std::uint64_t w : k) {
    h = std::rotl(h, 31) ^ w;
    h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;
  }
  h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.id == 0) {
      s = {{k[0], k[1], k[2], k[3]}, ++ids_};
      return s.id;
    }
    if (s.key[0] == k[0] && s.key[1] == k[1] && s.key[2] == k[2] && s.key[3] == k[3]) return s.id;
  }
}

std::int32_t ContourChainer::FirstUnused(std::int32_t id) {
  if (id == 0) return 0;
  std::int32_t& c = cursor_[At(id)];
  const std::int32_t end = first_[At(id) + 1];
  while (c < end && used_[At(at_[At(c)])]) ++c;
  return c < end ? at_[At(c)] : 0;
}

std::int32_t ContourChainer::Root(std::int32_t id) {
  while (root_[At(id)] != id) id = root_[At(id)] = root_[At(root_[At(id)])];
  return id;
}

void ContourChainer::FoldCrests(const ContourLevel& level) {
  const std::vector<ContourSegment>& segs = level.Segments;
  const std::size_t n = segs.size() - 1;
  // The segments along an edge whose two ends lie on the level, by the edge.
  struct Along {
    ContourEnd edge;  // its ends, ordered
    std::int32_t seg;
  };
  std::vector<Along> along;
  for (std::size_t s = 1; s <= n; ++s) {
    const ContourSegment& g = segs[s];
    const ContourEnd& a = level.Ends[2 * s];
    const ContourEnd& b = level.Ends[2 * s + 1];
    if (g.X1 != a.AX || g.Y1 != a.AY || g.X2 != b.AX || g.Y2 != b.AY) continue;
    ContourEnd e{g.X1 == 0 ? 0.0 : g.X1, g.Y1 == 0 ? 0.0 : g.Y1, g.X2 == 0 ? 0.0 : g.X2, g.Y2 == 0 ? 0.0 : g.Y2};
    if (e.AX < e.BX || (e.AX == e.BX && e.AY < e.BY)) std::swap(e.BX, e.AX), std::swap(e.BY, e.AY);
    if (e.AX == e.BX && e.AY == e.BY) continue;  // no length: two ends on one vertex
    along.push_back({e, static_cast<std::int32_t>(s)});
  }
  if (along.size() < 2) return;
  auto less = [](const Along& p, const Along& q) {
    if (p.edge.BX != q.edge.BX) return p.edge.BX < q.edge.BX;
    if (p.edge.BY != q.edge.BY) return p.edge.BY < q.edge.BY;
    if (p.edge.AX != q.edge.AX) return p.edge.AX < q.edge.AX;
    if (p.edge.AY != q.edge.AY) return p.edge.AY < q.edge.AY;
    return p.seg < q.seg;
  };
  std::sort(along.begin(), along.end(), less);
  root_.resize(At(ids_) + 1);
  for (std::int32_t i = 0; i <= ids_; ++i) root_[At(i)] = i;
  auto same = [](const ContourEnd& p, const ContourEnd& q) {
    return p.BX == q.BX && p.BY == q.BY && p.AX == q.AX && p.AY == q.AY;
  };
  auto join = [&](std::int32_t u, std::int32_t v) {
    if (u == 0 || v == 0) return;
    u = Root(u), v = Root(v);
    if (u != v) root_[At(std::max(u, v))] = std::min(u, v);
  };
  bool any = false;
  for (std::size_t k = 0; k < along.size();) {
    std::size_t end = k + 1;
    while (end < along.size() && same(along[end].edge, along[k].edge)) ++end;
    if (end - k == 2) {
      // A crest: ground below on both sides of an edge on the level. Its two
      // segments go, and a line that came to one end along one side leaves along the
      // other.
      const std::int32_t s = along[k].seg, t = along[k + 1].seg;
      const bool same_way = segs[At(s)].X1 == segs[At(t)].X1 && segs[At(s)].Y1 == segs[At(t)].Y1;
      join(start_id_[At(s)], same_way ? start_id_[At(t)] : end_id_[At(t)]);
      join(end_id_[At(s)], same_way ? end_id_[At(t)] : start_id_[At(t)]);
      used_[At(s)] = used_[At(t)] = 1;
      any = true;
    }
    k = end;
  }
  if (!any) return;
  for (std::size_t s = 1; s <= n; ++s) {
    if (start_id_[s] != 0) start_id_[s] = Root(start_id_[s]);
    if (end_id_[s] != 0) end_id_[s] = Root(end_id_[s]);
  }
}

void ContourChainer::Chain(const ContourLevel& level, std::vector<ContourPolyline>& out) {
  const std::vector<ContourSegment>& segs = level.Segments;
  const std::int32_t n = segs.empty() ? 0 : static_cast<std::int32_t>(segs.size()) - 1;
  if (n == 0) return;

  // Number the distinct end points; the table stays at most half full.
  std::size_t cap = 16;
  while (cap < 4 * At(n)) cap *= 2;
  slots_.assign(cap, Slot{});
  ids_ = 0;
  start_id_.assign(At(n) + 1, 0);
  end_id_.assign(At(n) + 1, 0);
  // Ends matched by the edges they cross where the cut gave them, else by coordinates.
  const bool by_edge = level.Ends.size() == 2 * segs.size();
  for (std::int32_t s = 1; s <= n; ++s) {
    const ContourSegment& g = segs[At(s)];
    start_id_[At(s)] = PointId(by_edge ? level.Ends[2 * At(s)] : ContourEnd{g.X1, g.Y1, g.X1, g.Y1});
    end_id_[At(s)] = PointId(by_edge ? level.Ends[2 * At(s) + 1] : ContourEnd{g.X2, g.Y2, g.X2, g.Y2});
  }
  used_.assign(At(n) + 1, 0);
  if (by_edge) FoldCrests(level);
  // Each point's segments in ascending order: counting sort by point.
  first_.assign(At(ids_) + 2, 0);
  for (std::int32_t s = 1; s <= n; ++s) {
    ++first_[At(start_id_[At(s)]) + 1];
    ++first_[At(end_id_[At(s)]) + 1];
  }
  for (std::size_t i = 1; i < first_.size(); ++i) first_[i] += first_[i - 1];
  at_.resize(At(first_.back()));
  cursor_.assign(first_.begin(), first_.end() - 1);
  for (std::int32_t s = 1; s <= n; ++s) {
    at_[At(cursor_[At(start_id_[At(s)])]++)] = s;
    at_[At(cursor_[At(end_id_[At(s)])]++)] = s;
  }
  cursor_.assign(first_.begin(), first_.end() - 1);

  std::int32_t next = 1;
  while (true) {
    while (next <= n && used_[At(next)]) ++next;
    if (next > n) break;
    const ContourSegment& s0 = segs[At(next)];
    used_[At(next)] = 1;
    back_.assign({PlanPoint{s0.X1, s0.Y1}, PlanPoint{s0.X2, s0.Y2}});
    front_.clear();
    std::int32_t head_id = start_id_[At(next)], tail_id = end_id_[At(next)];
    while (true) {
      const std::int32_t a = FirstUnused(head_id), b = FirstUnused(tail_id);
      const std::int32_t c = (a == 0 || (b != 0 && b < a)) ? b : a;
      if (c == 0) break;
      const ContourSegment& s = segs[At(c)];
      const PlanPoint from{s.X1, s.Y1}, to{s.X2, s.Y2};
      const std::int32_t from_id = start_id_[At(c)], to_id = end_id_[At(c)];
      // Id 0 (an end that is no number) meets nothing, itself included.
      if (from_id == head_id && head_id != 0) {
        front_.push_back(to);
        head_id = to_id;
      } else if (to_id == head_id && head_id != 0) {
        front_.push_back(from);
        head_id = from_id;
      } else if (from_id == tail_id && tail_id != 0) {
        back_.push_back(to);
        tail_id = to_id;
      } else {  // c is filed under an end of the polyline, so its end meets the tail
        back_.push_back(from);
        tail_id = from_id;
      }
      used_[At(c)] = 1;
    }
    // Sized once: slot 0, the points put in front (last put first), then the rest.
    ContourPolyline& p = out.emplace_back();
    p.Level = level.Level;
    p.Points.reserve(1 + front_.size() + back_.size());
    p.Points.emplace_back();
    p.Points.insert(p.Points.end(), front_.rbegin(), front_.rend());
    p.Points.insert(p.Points.end(), back_.begin(), back_.end());
  }
}

// --- Finishing and corner cutting -----------------------------------------------------------

void FinishContourPolyline(ContourPolyline& p) {
  if (p.Points.size() < 2) return;
  p.Closed = Same(p.Points[1], p.Points.back());
  p.Points.erase(std::unique(p.Points.begin() + 1, p.Points.end(), Same), p.Points.end());
}

void CornerCutSequence(const ContourPolyline& p, double S, std::vector<PlanPoint>& out) {
  const std::size_t n = p.Points.size() - 1;
  const std::vector<PlanPoint>& P = p.Points;
  // Per axis: the absolute difference over S, added to the smaller end and taken from
  // the larger. With S 2 both cuts are the midpoint, which `from + d` and `to - d`
  // miss by an ulp either way: both take the one reckoned from the smaller end, so
  // they are the same point whichever way the segment runs.
  auto cut = [S](double from, double to, double& a, double& b) {
    const double d = std::abs(to - from) / S;
    if (from < to) {
      a = from + d;
      b = S == 2 ? a : to - d;
    } else {
      b = to + d;
      a = S == 2 ? b : from - d;
    }
  };
  auto corner = [&](std::size_t j, PlanPoint& a, PlanPoint& b) {
    cut(P[j].X, P[j + 1].X, a.X, b.X);
    cut(P[j].Y, P[j + 1].Y, a.Y, b.Y);
  };
  out.clear();
  out.reserve(3 * n - 1);
  PlanPoint a1, b1, a, b;
  corner(1, a1, b1);
  out.push_back(p.Closed ? a1 : P[1]);
  out.push_back(b1);
  for (std::size_t j = 2; j <= n - 1; ++j) {
    corner(j, a, b);
    out.push_back(P[j]);
    out.push_back(a);
    out.push_back(b);
  }
  out.push_back(P[n]);
  out.push_back(p.Closed ? a1 : P[n]);
  out.push_back(p.Closed ? a1 : P[n]);
}

// --- B-spline smoothing ----------------------------------------------------------------------

std::int32_t SmoothPointCount(std::span<const PlanPoint> controls, const Extents& bounds) {
  double length = 0;
  for (std::size_t i = 1; i + 1 < controls.size(); ++i) {
    length += Distance2D(controls[i].X, controls[i].Y, controls[i + 1].X, controls[i + 1].Y);
  }
  const double dx = bounds.Max.X - bounds.Min.X;
  const double dy = bounds.Max.Y - bounds.Min.Y;
  const double r = 100 / std::abs((dx > dy ? dx : dy) / length);
  if (!(r <= 1000)) return 1000;  // NaN included: flat bounds, degenerate controls
  const std::int32_t m = base::CLng(r);
  // A count of 1 would leave a one-point line; below 2 takes the small-line count.
  return m < 2 ? 5 : m;
}

// --- The member ---------------------------------------------------------------------------------

base::CollectionPtr TriangleMesh::InterpolateCurveLevel(double OffSet, double zStart,
                                                        std::int32_t Smooth,
                                                        std::int32_t ResultFormat) {
  // A divisor of 0 or below puts the corner cuts at infinity or outside the segments.
  if (Smooth <= 0) {
    last_error_code_ = ecGeneralFailure;
    return nullptr;
  }
  const double start = zStart == -999 ? bounds_.Min.Z : zStart;
  const double maxZ = bounds_.Max.Z;
  // Counted before anything is emptied: a tiny interval, or bounds read from a file
  // that span 1e300, must not set off a run nobody can wait for.
  const std::int64_t count = CountContourLevels(start, OffSet, maxZ, kMaxContourLevels);
  if (count > kMaxContourLevels) {
    throw base::Error(base::kErrOverflow, "More than 100000 contour levels");
  }

  contour_levels_.clear();
  last_error_code_ = ecNoErrors;
  result_format_ = ResultFormat;
  smooth_divisor_ = static_cast<double>(Smooth);
  contour_results_->Clear();
  // No finite level count (a zero interval, a start, interval or top that is not a
  // finite number): no levels. A count of 0 (a start less than half an interval below
  // maxZ) still has its level.
  const double ratio = (maxZ - start) / OffSet;
  if (!std::isfinite(ratio)) return nullptr;
  // The level count reckoned as stored, for the progress figures only.
  const double n = std::nearbyint(ratio);

  Status& status = CurrentStatus();
  ContourLevelSeries series(start, OffSet, maxZ);
  ContourCutter cutter(triangles_.reader(), start, OffSet, count);
  ContourLevel cut;
  double level = 0;
  for (std::int64_t k = 1; series.Next(level); ++k) {
    status.SendEvents(Percent(static_cast<double>(k), n + 1), true);
    if (TakeCancel()) {
      contour_levels_ = {};
      last_error_code_ = ecInterruptByUser;
      return nullptr;
    }
    cutter.Cut(level, cut);
    // Levels without segments are dropped as they come.
    if (!cut.Segments.empty()) contour_levels_.push_back(std::move(cut));
    cut = ContourLevel{};
  }
  status.SendEvents(100, false);
  if (count == 0) return nullptr;

  contour_polylines_.clear();
  status.SendEvents(1, false);
  ContourChainer chainer;
  const std::size_t L = contour_levels_.size();
  for (std::size_t i = 1; i <= L; ++i) {
    status.SendEvents(Percent(static_cast<double>(i), static_cast<double>(L)), false);
    if (TakeCancel()) {
      last_error_code_ = ecInterruptByUser;
      break;
    }
    chainer.Chain(contour_levels_[i - 1], contour_polylines_);
    // The level's segments are spent: free them as we go.
    contour_levels_[i - 1].Segments = {};
  }
  contour_levels_ = {};

  // Building the lines takes seconds on a large TIN: reported and polled per level, as
  // chaining is (a level's lines lie together in the table). A cancel keeps the lines
  // of the levels built before it.
  std::size_t built_levels = 0, line_levels = 0;
  for (std::size_t k = 0; k < contour_polylines_.size(); ++k) {
    if (k == 0 || !(contour_polylines_[k].Level == contour_polylines_[k - 1].Level)) ++line_levels;
  }
  std::vector<PlanPoint> expanded, smooth;
  for (std::size_t k = 0; k < contour_polylines_.size(); ++k) {
    ContourPolyline& p = contour_polylines_[k];
    if (k == 0 || !(p.Level == contour_polylines_[k - 1].Level)) {
      status.SendEvents(Percent(static_cast<double>(++built_levels), static_cast<double>(line_levels)), false);
      if (TakeCancel()) {
        last_error_code_ = ecInterruptByUser;
        break;
      }
    }
    FinishContourPolyline(p);
    const std::size_t count = p.Points.size() - 1;
    if (count < 2) continue;
    auto list = std::make_shared<PointList>();
    list->Model = tdCurveLevel;
    list->Elevation = p.Level;
    if (count == 2) {
      list->AddVertex(p.Points[1].X, p.Points[1].Y, p.Level, 0);
      list->AddVertex(p.Points[2].X, p.Points[2].Y, p.Level, 0);
    } else {
      CornerCutSequence(p, smooth_divisor_, expanded);
      if (ResultFormat != kPlainFormat) {
        smooth.resize(At(SmoothPointCount(expanded, bounds_)));
        BSplineCurve(expanded, kSplineOrder, smooth);
        for (const PlanPoint& q : smooth) list->AddVertex(q.X, q.Y, p.Level, 0);
      } else {
        // The corner cut lists a point twice where both cuts of a segment meet (at its
        // midpoint when Smooth is 2) and the last point three times: each repeat would
        // be a zero-length piece in drawings and DXF, so the line keeps one of each.
        list->Reserve(static_cast<std::int32_t>(expanded.size()));
        for (std::size_t i = 0; i < expanded.size(); ++i) {
          if (i > 0 && Same(expanded[i], expanded[i - 1])) continue;
          list->AddVertex(expanded[i].X, expanded[i].Y, p.Level, 0);
        }
      }
    }
    contour_results_->Add(ContourListItem(std::move(list)));
    p.Points = {};
  }
  contour_polylines_ = {};
  status.SendEvents(100, false);
  return contour_results_;
}

}  // namespace mdv::terrain
