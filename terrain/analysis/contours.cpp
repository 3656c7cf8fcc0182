// Contour lines of a TIN: cut, chain, finish, corner cut, optionally smooth.
//
// The straightforward reading cuts every triangle at every level and chains by
// rescanning the level's remaining segments after every attachment. Both stages
// here give the same segments, polylines and point order in linear time: the cut
// tries each triangle only at the levels its Z range spans; the chainer
// finds "the first remaining segment touching either end" through per-point lists
// kept in segment order (see contours_p.h).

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
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace {

constexpr std::int32_t kPlainFormat = 1;  // CL_PLAIN
constexpr std::int32_t kSplineOrder = 3;

std::size_t At(std::int32_t i) { return static_cast<std::size_t>(i); }

bool Same(const PlanPoint& a, const PlanPoint& b) { return a.X == b.X && a.Y == b.Y; }

// Case of (class of m1, class of m2, class of m3); classes 0 below, 1 on, 2 above.
constexpr std::int8_t kCase[3][3][3] = {
    {{0, 0, 8}, {0, 2, 5}, {7, 6, 9}},
    {{0, 3, 4}, {1, 3, 1}, {4, 3, 0}},
    {{9, 6, 7}, {5, 2, 0}, {8, 0, 0}},
};

int ClassOf(double h) { return h < 0 ? 0 : (h == 0 ? 1 : 2); }

// Crossing of edge p-q at the level. Swapping p and q negates numerator and
// denominator alike, so both triangles of an edge get the same bits.
PlanPoint Crossing(const TerrainPoint& p, double hp, const TerrainPoint& q, double hq) {
  return {(hq * p.X - hp * q.X) / (hq - hp), (hq * p.Y - hp * q.Y) / (hq - hp)};
}

std::int32_t Percent(double part, double whole) {
  const double p = part / whole * 100;
  if (!(p < 100)) return 100;
  return std::min<std::int32_t>(base::CLng(p), 100);
}

}  // namespace

// --- Levels and cutting -------------------------------------------------------------------

std::vector<double> ContourLevelSeries(double start, double offset, double maxZ) {
  std::vector<double> levels;
  if (offset == 0 || !std::isfinite(offset) || !std::isfinite(start)) return levels;
  const bool up = offset > 0;
  for (double level = start; up ? level <= maxZ : level >= maxZ;) {
    levels.push_back(level);
    const double next = level + offset;
    if (next == level) break;  // the step is below the level's precision
    level = next;
  }
  return levels;
}

bool CutTriangle(const MeshTriangle& t, double level, ContourSegment& segment) {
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
  if (lowest > level) return false;

  const double h1 = m1->Z - level, h2 = m2->Z - level, h3 = m3->Z - level;
  PlanPoint a, b;
  switch (kCase[ClassOf(h1)][ClassOf(h2)][ClassOf(h3)]) {
    case 2:
      a = {m2->X, m2->Y}, b = {m3->X, m3->Y};
      break;
    case 3:
      a = {m3->X, m3->Y}, b = {m1->X, m1->Y};
      break;
    case 4:
      a = {m1->X, m1->Y}, b = Crossing(*m2, h2, *m3, h3);
      break;
    case 5:
      a = {m2->X, m2->Y}, b = Crossing(*m3, h3, *m1, h1);
      break;
    case 6:
      a = {m3->X, m3->Y}, b = Crossing(*m1, h1, *m2, h2);
      break;
    case 7:
      a = Crossing(*m1, h1, *m2, h2), b = Crossing(*m2, h2, *m3, h3);
      break;
    case 8:
      a = Crossing(*m2, h2, *m3, h3), b = Crossing(*m3, h3, *m1, h1);
      break;
    case 9:
      a = Crossing(*m3, h3, *m1, h1), b = Crossing(*m1, h1, *m2, h2);
      break;
    default:  // 0: no segment; 1: the top edge V1-V2 lies on the level, never stored
      return false;
  }
  segment = {a.X, a.Y, 0, b.X, b.Y, 0};
  return true;
}

namespace {

// The first index of `levels` at which `before` stops holding (it holds on a prefix),
// walking from a guess: the levels lie close to start + k * offset, so the walk is a
// step or two.
template <class Before>
std::size_t PartitionFrom(std::span<const double> levels, double guess, Before before) {
  const std::size_t n = levels.size();
  std::size_t k = 0;
  if (guess >= static_cast<double>(n)) {
    k = n;
  } else if (guess > 0) {
    k = static_cast<std::size_t>(guess);
  }
  while (k > 0 && !before(levels[k - 1])) --k;
  while (k < n && before(levels[k])) ++k;
  return k;
}

}  // namespace

void CutTrianglesAtLevels(std::span<const MeshTriangle> triangles, std::span<const double> levels,
                          std::vector<ContourLevel>& levels_out) {
  levels_out.assign(levels.size(), ContourLevel{});
  for (std::size_t k = 0; k < levels.size(); ++k) levels_out[k].Level = levels[k];
  if (levels.empty()) return;
  const double start = levels[0];
  const double offset = levels.size() > 1 ? levels[1] - levels[0] : 1;
  const bool up = offset > 0;
  // The levels triangle t can cut: outside [zmin, zmax] it gives nothing (below it is
  // skipped, above it all three vertices are below: case 0). A NaN vertex is tried
  // at every level.
  auto span_of = [&](const MeshTriangle& t, std::size_t& first, std::size_t& last) {
    const double z1 = t.V1.Z, z2 = t.V2.Z, z3 = t.V3.Z;
    first = 0, last = levels.size();
    if (std::isnan(z1) || std::isnan(z2) || std::isnan(z3)) return;
    const double zmin = std::min(z1, std::min(z2, z3));
    const double zmax = std::max(z1, std::max(z2, z3));
    if (up) {
      first = PartitionFrom(levels, std::ceil((zmin - start) / offset),
                            [zmin](double l) { return l < zmin; });
      last = PartitionFrom(levels, std::floor((zmax - start) / offset) + 1,
                           [zmax](double l) { return l <= zmax; });
    } else {
      first = PartitionFrom(levels, std::ceil((zmax - start) / offset),
                            [zmax](double l) { return l > zmax; });
      last = PartitionFrom(levels, std::floor((zmin - start) / offset) + 1,
                           [zmin](double l) { return l >= zmin; });
    }
  };
  // Two passes: counting first sizes every level's table once, so the segments,
  // the bulk of the working memory, are written once and never moved.
  std::vector<std::size_t> count(levels.size(), 0);
  std::size_t first = 0, last = 0;
  for (std::size_t i = 1; i < triangles.size(); ++i) {
    span_of(triangles[i], first, last);
    for (std::size_t k = first; k < last; ++k) ++count[k];
  }
  for (std::size_t k = 0; k < levels.size(); ++k) {
    if (count[k] > 0) levels_out[k].Segments.reserve(count[k] + 1);
  }
  ContourSegment seg;
  for (std::size_t i = 1; i < triangles.size(); ++i) {
    const MeshTriangle& t = triangles[i];
    span_of(t, first, last);
    for (std::size_t k = first; k < last; ++k) {
      if (!CutTriangle(t, levels[k], seg)) continue;
      std::vector<ContourSegment>& s = levels_out[k].Segments;
      if (s.empty()) s.emplace_back();  // slot 0
      s.push_back(seg);
    }
  }
}

// --- Chaining -----------------------------------------------------------------------------

std::int32_t ContourChainer::PointId(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return 0;  // equal to nothing, itself included
  // -0 == +0: fold the sign so that equal coordinates share their bits.
  const std::uint64_t bx = std::bit_cast<std::uint64_t>(x == 0 ? 0.0 : x);
  const std::uint64_t by = std::bit_cast<std::uint64_t>(y == 0 ? 0.0 : y);
  // Map coordinates often have zero low bits: mix every bit into the slot number.
  std::uint64_t h = bx ^ std::rotl(by, 31) ^ 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;
  h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.id == 0) {
      s = {bx, by, ++ids_};
      return s.id;
    }
    if (s.x == bx && s.y == by) return s.id;
  }
}

std::int32_t ContourChainer::FirstUnused(std::int32_t id) {
  if (id == 0) return 0;
  std::int32_t& c = cursor_[At(id)];
  const std::int32_t end = first_[At(id) + 1];
  while (c < end && used_[At(at_[At(c)])]) ++c;
  return c < end ? at_[At(c)] : 0;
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
  for (std::int32_t s = 1; s <= n; ++s) {
    start_id_[At(s)] = PointId(segs[At(s)].X1, segs[At(s)].Y1);
    end_id_[At(s)] = PointId(segs[At(s)].X2, segs[At(s)].Y2);
  }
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
  used_.assign(At(n) + 1, 0);

  std::int32_t next = 1;
  while (true) {
    while (next <= n && used_[At(next)]) ++next;
    if (next > n) break;
    const ContourSegment& s0 = segs[At(next)];
    used_[At(next)] = 1;
    back_.assign({PlanPoint{s0.X1, s0.Y1}, PlanPoint{s0.X2, s0.Y2}});
    front_.clear();
    PlanPoint head = back_[0], tail = back_[1];
    std::int32_t head_id = start_id_[At(next)], tail_id = end_id_[At(next)];
    while (true) {
      const std::int32_t a = FirstUnused(head_id), b = FirstUnused(tail_id);
      const std::int32_t c = (a == 0 || (b != 0 && b < a)) ? b : a;
      if (c == 0) break;
      const ContourSegment& s = segs[At(c)];
      const PlanPoint from{s.X1, s.Y1}, to{s.X2, s.Y2};
      if (Same(from, head)) {
        front_.push_back(head = to);
        head_id = end_id_[At(c)];
      } else if (Same(to, head)) {
        front_.push_back(head = from);
        head_id = start_id_[At(c)];
      } else if (Same(from, tail)) {
        back_.push_back(tail = to);
        tail_id = end_id_[At(c)];
      } else {  // c is filed under an end of the polyline, so its end meets the tail
        back_.push_back(tail = from);
        tail_id = start_id_[At(c)];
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
  // the larger.
  auto cut = [S](double from, double to, double& a, double& b) {
    const double d = std::abs(to - from) / S;
    if (from < to) {
      a = from + d;
      b = to - d;
    } else {
      a = from - d;
      b = to + d;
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
  const double ratio = (maxZ - start) / OffSet;
  // The level count as the original reckoned it, for the progress figures only; more
  // levels than a Long counts is an overflow, raised before anything is emptied.
  const double n = std::nearbyint(ratio);
  if (std::isfinite(n) && n > std::numeric_limits<std::int32_t>::max()) {
    throw base::Error(base::kErrOverflow);
  }

  contour_levels_.clear();
  last_error_code_ = ecNoErrors;
  result_format_ = ResultFormat;
  smooth_divisor_ = static_cast<double>(Smooth);
  contour_results_->Clear();
  // A count of 0 (a start less than half an interval below maxZ) still has its level.
  if (!std::isfinite(ratio)) return nullptr;

  const std::vector<double> levels = ContourLevelSeries(start, OffSet, maxZ);
  CutTrianglesAtLevels(std::as_const(triangles_).items(), levels, contour_levels_);
  Status& status = CurrentStatus();
  for (std::size_t k = 1; k <= levels.size(); ++k) {
    status.SendEvents(Percent(static_cast<double>(k), n + 1), true);
    if (TakeCancel()) {
      contour_levels_.clear();
      last_error_code_ = ecInterruptByUser;
      return nullptr;
    }
  }
  status.SendEvents(100, false);
  if (levels.empty()) return nullptr;

  std::erase_if(contour_levels_, [](const ContourLevel& l) { return l.Segments.empty(); });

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

  std::vector<PlanPoint> expanded, smooth;
  for (ContourPolyline& p : contour_polylines_) {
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
      const std::vector<PlanPoint>* points = &expanded;
      if (ResultFormat != kPlainFormat) {
        smooth.resize(At(SmoothPointCount(expanded, bounds_)));
        BSplineCurve(expanded, kSplineOrder, smooth);
        points = &smooth;
      }
      for (const PlanPoint& q : *points) list->AddVertex(q.X, q.Y, p.Level, 0);
    }
    contour_results_->Add(ContourListItem(std::move(list)));
    p.Points = {};
  }
  contour_polylines_ = {};
  status.SendEvents(100, false);
  return contour_results_;
}

}  // namespace mdv::terrain
