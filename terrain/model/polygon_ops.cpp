#include "terrain/model/polygon_ops.h"

#include <algorithm>
#include <array>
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

std::size_t Z(std::int64_t i) { return static_cast<std::size_t>(i); }

bool Near(const PlanPoint& a, const PlanPoint& b) {
  return std::abs(a.X - b.X) < kGeomTolerance && std::abs(a.Y - b.Y) < kGeomTolerance;
}

int Turn(const PlanPoint& a, const PlanPoint& b, const PlanPoint& c) {
  return Orient2d(a.X, a.Y, b.X, b.Y, c.X, c.Y);
}

// c lies on the segment a-b, given that the three are in a row.
bool Within(const PlanPoint& a, const PlanPoint& b, const PlanPoint& c) {
  return std::min(a.X, b.X) <= c.X && c.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= c.Y &&
         c.Y <= std::max(a.Y, b.Y);
}

}  // namespace

bool PlanSegmentsMeet(const PlanPoint& a, const PlanPoint& b, const PlanPoint& c, const PlanPoint& d) {
  const int o1 = Turn(a, b, c), o2 = Turn(a, b, d), o3 = Turn(c, d, a), o4 = Turn(c, d, b);
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && Within(a, b, c)) || (o2 == 0 && Within(a, b, d)) || (o3 == 0 && Within(c, d, a)) ||
         (o4 == 0 && Within(c, d, b));
}

namespace {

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

}  // namespace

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

std::vector<PlanPoint> RingCorners(std::span<const PlanPoint> ring, bool* reversed) {
  std::vector<PlanPoint> c;
  for (const PlanPoint& p : ring) {
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return {};
    if (c.empty() || !Near(c.back(), p)) c.push_back(p);
  }
  while (c.size() > 1 && Near(c.front(), c.back())) c.pop_back();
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

std::vector<PlanPoint> InsetRing(std::span<const PlanPoint> corners, double d) {
  const std::int64_t m = static_cast<std::int64_t>(corners.size());
  if (m < 3 || !(d >= 0)) return {};
  auto at = [&](std::int64_t k) -> const PlanPoint& { return corners[Z((k % m + m) % m)]; };
  // Unit directions and inward (left) normals, about the first corner.
  const PlanPoint o = corners[0];
  std::vector<PlanPoint> e(Z(m)), n(Z(m));
  for (std::int64_t k = 0; k < m; ++k) {
    const double dx = at(k + 1).X - at(k).X, dy = at(k + 1).Y - at(k).Y;
    const double len = std::hypot(dx, dy);
    if (!(len > 0)) return {};
    e[Z(k)] = {dx / len, dy / len};
    n[Z(k)] = {-dy / len, dx / len};
  }
  std::vector<PlanPoint> pts(corners.begin(), corners.end());
  pts.resize(Z(2 * m));
  for (std::int64_t k = 0; k < m; ++k) {
    const PlanPoint& n0 = n[Z((k + m - 1) % m)];
    const PlanPoint& n1 = n[Z(k)];
    const double s = 1 + n0.X * n1.X + n0.Y * n1.Y;
    // A corner turning back on itself has no mitre.
    if (d > 0 && s < 1e-9) return {};
    const double f = d > 0 ? d / s : 0;
    pts[Z(m + k)] = {o.X + ((corners[Z(k)].X - o.X) + f * (n0.X + n1.X)),
                     o.Y + ((corners[Z(k)].Y - o.Y) + f * (n0.Y + n1.Y))};
  }
  std::vector<std::array<std::int32_t, 2>> ends;
  for (std::int32_t k = 0; k < m; ++k) ends.push_back({k, static_cast<std::int32_t>((k + 1) % m)});
  if (d > 0) {
    for (std::int64_t k = 0; k < m; ++k) {
      // Each side keeps its direction and more than the merge tolerance of length.
      const PlanPoint& a = pts[Z(m + k)];
      const PlanPoint& b = pts[Z(m + (k + 1) % m)];
      if ((b.X - a.X) * e[Z(k)].X + (b.Y - a.Y) * e[Z(k)].Y <= kGeomTolerance) return {};
    }
    for (std::int32_t k = 0; k < m; ++k) {
      const std::int32_t mm = static_cast<std::int32_t>(m);
      ends.push_back({mm + k, mm + (k + 1) % mm});
      ends.push_back({k, mm + k});
    }
  }
  if (!PiecesApart(pts, ends)) return {};
  return std::vector<PlanPoint>(pts.begin() + m, pts.end());
}

double LargestInset(std::span<const PlanPoint> corners) {
  if (InsetRing(corners, 0).empty()) return 0;
  double hi = 0;
  for (const PlanPoint& p : corners) {
    hi = std::max({hi, std::abs(p.X - corners[0].X), std::abs(p.Y - corners[0].Y)});
  }
  double lo = 0;
  // Halving down to 1 mm; an inset beyond the ring's extent never fits.
  while (hi - lo > 0.0005) {
    const double mid = lo + (hi - lo) / 2;
    if (InsetRing(corners, mid).empty()) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return lo;
}

}  // namespace mdv::terrain
