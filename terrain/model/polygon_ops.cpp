#include "terrain/model/polygon_ops.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "base/error.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/model/geometry.h"

namespace mdv::terrain {

namespace {

// Shrinking works on coordinates moved this far from the origin, and moves them back
// at the end: the rounding of the results depends on it.
constexpr double kShrinkShift = 100000;

bool NearInPlan(const PlanPoint& a, const PlanPoint& b) {
  return std::abs(a.X - b.X) < kGeomTolerance && std::abs(a.Y - b.Y) < kGeomTolerance;
}

// c lies on the segment a-b, given that the three are in a row.
bool Within(const PlanPoint& a, const PlanPoint& b, const PlanPoint& c) {
  return std::min(a.X, b.X) <= c.X && c.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= c.Y &&
         c.Y <= std::max(a.Y, b.Y);
}

}  // namespace

bool PlanSegmentsMeet(const PlanPoint& a, const PlanPoint& b, const PlanPoint& c, const PlanPoint& d) {
  const int o1 = PlanTurn(a, b, c), o2 = PlanTurn(a, b, d), o3 = PlanTurn(c, d, a), o4 = PlanTurn(c, d, b);
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && Within(a, b, c)) || (o2 == 0 && Within(a, b, d)) || (o3 == 0 && Within(c, d, a)) ||
         (o4 == 0 && Within(c, d, b));
}

TerrainPoint PointAtDistance(const TerrainPoint& P1, const TerrainPoint& P2, double d,
                             std::int16_t mode) {
  TerrainPoint r;
  const double L = PointDistance2D(P1, P2);
  if (L == 0) return r;
  if (P1.X != P2.X && P1.Y != P2.Y) {
    if (mode == 0) {
      r.X = P1.X + (P2.X - P1.X) * d / L;
      r.Y = P1.Y + (P2.Y - P1.Y) * d / L;
    } else if (mode == 1) {
      r.X = P2.X + (P2.X - P1.X) * d / L;
      r.Y = P2.Y + (P2.Y - P1.Y) * d / L;
    }
  } else if (P1.Y == P2.Y) {
    // Axis-parallel pairs step along the axis without the division.
    r.Y = P1.Y;
    const bool back = P2.X <= P1.X;
    if (mode == 0) {
      r.X = back ? P1.X - d : P1.X + d;
    } else if (mode == 1) {
      r.X = back ? P1.X - (L + d) : P1.X + (L + d);
    }
  } else {
    r.X = P1.X;
    const bool back = P2.Y <= P1.Y;
    if (mode == 0) {
      r.Y = back ? P1.Y - d : P1.Y + d;
    } else if (mode == 1) {
      r.Y = back ? P1.Y - (L + d) : P1.Y + (L + d);
    }
  }
  return r;
}

TerrainPoint OffsetPointFromLine(const TerrainPoint& P1, const TerrainPoint& P2,
                                 const TerrainPoint& P3, double d) {
  if (std::abs(P1.X - P2.X) < kGeomTolerance) return TerrainPoint{P3.X + d, P3.Y, 0, 0};
  if (std::abs(P1.Y - P2.Y) < kGeomTolerance) return TerrainPoint{P3.X, P3.Y - d, 0, 0};
  // Turn P3 into the frame of the line, step to its right and turn back. The angle
  // is taken on points moved near the origin so that the Single angle of the
  // half-angle formula keeps its digits.
  const double mx = std::min(P1.X, P2.X);
  const double my = std::min(P1.Y, P2.Y);
  const TerrainPoint a1{P1.X - mx, P1.Y - my, 0, 0};
  const TerrainPoint a2{P2.X - mx, P2.Y - my, 0, 0};
  const float a = ThreePointAngle(a1, a2, TerrainPoint{a2.X, a1.Y, 0, 0});
  TerrainPoint q = RotatePoint2D(TerrainPoint{P3.X - mx, P3.Y - my, 0, 0}, -a);
  q.Y = q.Y - d;
  const TerrainPoint r = RotatePoint2D(q, a);
  return TerrainPoint{r.X + mx, r.Y + my, 0, 0};
}

bool ShrinkPolygon(std::span<TerrainPoint> Pts, std::int32_t n, double d) {
  if (n < 2) return false;
  if (Pts.size() < static_cast<std::size_t>(n) + 1) throw base::Error(base::kErrSubscript);

  std::vector<TerrainPoint> W(static_cast<std::size_t>(n) + 1);
  for (std::int32_t i = 1; i <= n; ++i) {
    W[static_cast<std::size_t>(i)] = Pts[static_cast<std::size_t>(i)];
    W[static_cast<std::size_t>(i)].X = W[static_cast<std::size_t>(i)].X + kShrinkShift;
    W[static_cast<std::size_t>(i)].Y = W[static_cast<std::size_t>(i)].Y + kShrinkShift;
  }
  const bool closed = PointsEqual(W[1], W[static_cast<std::size_t>(n)], true);
  const std::int32_t m = closed ? n - 1 : n;

  // The inside tests always see a closed ring.
  std::vector<PlanPoint> ring(static_cast<std::size_t>(n) + 2);
  for (std::int32_t i = 1; i <= n; ++i) {
    ring[static_cast<std::size_t>(i)] = {W[static_cast<std::size_t>(i)].X,
                                         W[static_cast<std::size_t>(i)].Y};
  }
  std::int32_t ring_n = n;
  if (!closed) {
    ring_n = n + 1;
    ring[static_cast<std::size_t>(ring_n)] = ring[1];
  }

  auto corner = [&](std::int32_t k) -> const TerrainPoint& {
    // Indexes past m wrap to 1, 2.
    return W[static_cast<std::size_t>((k - 1) % m + 1)];
  };

  // moved[k] is the new position of corner W(k), k = 1..m.
  std::vector<TerrainPoint> moved(static_cast<std::size_t>(m) + 1);
  // The codes are not reset between corners: PointInPolygon leaves an undecided code as
  // it was, and the previous corner's answer then stands.
  std::int16_t r1 = 0;
  std::int16_t r2 = 0;
  for (std::int32_t i = 1; i <= m; ++i) {
    const TerrainPoint& A = corner(i);
    const TerrainPoint& B = corner(i + 1);
    const TerrainPoint& C = corner(i + 2);
    const double ab = PointDistance2D(A, B);
    const double cb = PointDistance2D(C, B);
    // M: the midpoint of two points at equal distance from B on its two sides, so it
    // lies on the bisector of the angle ABC.
    TerrainPoint M;
    if (ab >= cb) {
      M = SegmentMidPoint(C, PointAtDistance(B, A, cb, 0));
    } else {
      M = SegmentMidPoint(A, PointAtDistance(B, C, ab, 0));
    }
    TerrainPoint Q1;
    TerrainPoint Q2;
    if (PointDistance2D(B, M) <= kGeomTolerance) {
      // A straight corner has no bisector direction: step perpendicular to AB.
      Q1 = OffsetPointFromLine(A, B, B, d);
      Q2 = OffsetPointFromLine(A, B, B, -d);
    } else {
      Q1 = PointAtDistance(B, M, d, 0);
      Q2 = PointAtDistance(B, M, -d, 0);
    }
    PointInPolygon(ring, ring_n, Q1.X, Q1.Y, r1);
    PointInPolygon(ring, ring_n, Q2.X, Q2.Y, r2);
    const bool in1 = r1 >= 2;
    const bool in2 = r2 >= 2;
    if (in1 == in2) return false;
    TerrainPoint& out = moved[static_cast<std::size_t>(i % m + 1)];
    out = in1 ? Q1 : Q2;
    out.Z = B.Z;
    out.T = 0;
  }

  for (std::int32_t k = 1; k <= m; ++k) {
    TerrainPoint p = moved[static_cast<std::size_t>(k)];
    p.X = p.X - kShrinkShift;
    p.Y = p.Y - kShrinkShift;
    Pts[static_cast<std::size_t>(k)] = p;
  }
  if (closed) Pts[static_cast<std::size_t>(n)] = Pts[1];
  return true;
}

RingClose ClosedRing(std::span<const PlanPoint> ring) {
  RingClose kept{0, ring.size()};
  std::size_t n = ring.size();
  while (n > 1 && NearInPlan(ring[0], ring[n - 1])) --n;
  if (n < 4) return kept;
  std::size_t second = 1;
  while (second < n && NearInPlan(ring[second], ring[0])) ++second;
  std::size_t prev = n - 2;
  while (prev > second && NearInPlan(ring[prev], ring[n - 1])) --prev;
  if (prev <= second) return kept;
  constexpr double kClick = 0.005;
  auto lands_on = [&](const PlanPoint& p, const PlanPoint& a, const PlanPoint& b) {
    const SegmentFoot f = NearestOnSegment(p.X, p.Y, a.X, a.Y, b.X, b.Y);
    return f.s > 0 && f.s < 1 && f.Distance2() <= kClick * kClick;
  };
  if (lands_on(ring[n - 1], ring[0], ring[second])) return {second, n};
  if (lands_on(ring[0], ring[prev], ring[n - 1])) return {0, prev + 1};
  return kept;
}

std::vector<PlanPoint> RingCorners(std::span<const PlanPoint> ring, bool* reversed) {
  const RingClose kept = ClosedRing(ring);
  ring = ring.subspan(kept.begin, kept.end - kept.begin);
  std::vector<PlanPoint> c;
  for (const PlanPoint& p : ring) {
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return {};
    if (c.empty() || !NearInPlan(c.back(), p)) c.push_back(p);
  }
  while (c.size() > 1 && NearInPlan(c.front(), c.back())) c.pop_back();
  if (c.size() < 3) return {};
  // Twice the area, about the first corner so that survey coordinates keep their digits.
  double area = 0;
  for (std::size_t i = 1; i + 1 < c.size(); ++i) {
    area += (c[i].X - c[0].X) * (c[i + 1].Y - c[0].Y) - (c[i + 1].X - c[0].X) * (c[i].Y - c[0].Y);
  }
  if (reversed != nullptr) *reversed = area < 0;
  if (area < 0) std::reverse(c.begin() + 1, c.end());
  return c;
}

}  // namespace mdv::terrain
