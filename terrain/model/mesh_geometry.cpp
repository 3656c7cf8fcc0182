// Per-triangle measurements of TriangleMesh and the plan constructions the inscribed
// circle is built from. Nothing here changes the mesh or reports an error.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/plane_elevation_p.h"
#include "terrain/model/table_index_p.h"
#include "terrain/model/triangle_index.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace {

// The most rounding a plane's elevation may carry to be read, in map units.
constexpr double kSoundPlane = 1e-7;

// Elevation of the triangle's plane at (X, Y); false (z untouched) when the triangle
// has no plan area. (a, b, c) is (V2 - V3) x (V1 - V3).
bool PlaneElevation(const MeshTriangle& t, double X, double Y, double& z) {
  const double X1 = t.V1.X, Y1 = t.V1.Y, Z1 = t.V1.Z;
  const double X2 = t.V2.X, Y2 = t.V2.Y, Z2 = t.V2.Z;
  const double X3 = t.V3.X, Y3 = t.V3.Y, Z3 = t.V3.Z;
  const double a = (Y2 - Y3) * (Z1 - Z3) - (Z2 - Z3) * (Y1 - Y3);
  const double b = (Z2 - Z3) * (X1 - X3) - (X2 - X3) * (Z1 - Z3);
  const double c = (X2 - X3) * (Y1 - Y3) - (Y2 - Y3) * (X1 - X3);
  if (c == 0) return false;
  z = Z1 - (a * (X - X1) + b * (Y - Y1)) / c;
  return true;
}

// Whether the triangle's closed outline holds (X, Y), decided exactly: the point lies
// on no side's far side. The summed angles of PointInPolygon called a point "on an
// edge" wherever the edge subtends nearly 180 degrees, so a point just outside a
// sliver went to the sliver and took its steep plane. A triangle without plan area
// holds the points of its segment; one with a corner or a position that is not finite
// holds nothing.
bool InOutline(const MeshTriangle& t, double X, double Y) {
  if (!std::isfinite(X) || !std::isfinite(Y)) return false;
  const double x1 = t.V1.X, y1 = t.V1.Y, x2 = t.V2.X, y2 = t.V2.Y, x3 = t.V3.X, y3 = t.V3.Y;
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2) ||
      !std::isfinite(x3) || !std::isfinite(y3)) {
    return false;
  }
  const int s1 = Orient2d(x1, y1, x2, y2, X, Y);
  const int s2 = Orient2d(x2, y2, x3, y3, X, Y);
  const int s3 = Orient2d(x3, y3, x1, y1, X, Y);
  if ((s1 > 0 || s2 > 0 || s3 > 0) && (s1 < 0 || s2 < 0 || s3 < 0)) return false;
  if (s1 != 0 || s2 != 0 || s3 != 0) return true;
  // On the line of every side: only a flat triangle, holding its segment.
  return InTriangleBox(X, Y, t.V1, t.V2, t.V3);
}

}  // namespace

// A hull sliver between nearly collinear outline points has a plan area of rounding
// alone, and its plane is then anything from 0 to metres off.
bool SoundPlaneElevation(const TerrainPoint& A, const TerrainPoint& B, const TerrainPoint& C, double X,
                         double Y, double& z) {
  const double X1 = A.X, Y1 = A.Y, Z1 = A.Z;
  const double X2 = B.X, Y2 = B.Y, Z2 = B.Z;
  const double X3 = C.X, Y3 = C.Y, Z3 = C.Z;
  const double a = (Y2 - Y3) * (Z1 - Z3) - (Z2 - Z3) * (Y1 - Y3);
  const double b = (Z2 - Z3) * (X1 - X3) - (X2 - X3) * (Z1 - Z3);
  const double c = (X2 - X3) * (Y1 - Y3) - (Y2 - Y3) * (X1 - X3);
  if (c == 0) return false;
  const double dx = X - X1, dy = Y - Y1;
  const double rise = (a * dx + b * dy) / c;
  // A bound of the rounding, each product's magnitude carried through the quotient.
  const double ma = std::abs((Y2 - Y3) * (Z1 - Z3)) + std::abs((Z2 - Z3) * (Y1 - Y3));
  const double mb = std::abs((Z2 - Z3) * (X1 - X3)) + std::abs((X2 - X3) * (Z1 - Z3));
  const double mc = std::abs((X2 - X3) * (Y1 - Y3)) + std::abs((Y2 - Y3) * (X1 - X3));
  const double err = 8 * DBL_EPSILON * (ma * std::abs(dx) + mb * std::abs(dy) + std::abs(rise) * mc) / std::abs(c);
  if (!(err <= kSoundPlane)) return false;
  z = Z1 - rise;
  return true;
}

// --- Plan constructions -----------------------------------------------------------------

void ExtendSegment(TerrainPoint& P1, TerrainPoint& P2, double d, std::int16_t mode) {
  const double L = Distance2D(P1.X, P1.Y, P2.X, P2.Y);
  if (L == 0) return;
  const double f = (L + d) / L;
  if (mode == 1) {
    P2.X = P1.X + (P2.X - P1.X) * f;
    P2.Y = P1.Y + (P2.Y - P1.Y) * f;
  } else if (mode == 2) {
    P1.X = P2.X - (P2.X - P1.X) * f;
    P1.Y = P2.Y - (P2.Y - P1.Y) * f;
  }
}

TerrainPoint PerpendicularFoot(double x1, double y1, double x2, double y2, double px, double py) {
  TerrainPoint r;
  const double L = Distance2D(x1, y1, x2, y2);
  if (L == 0) return r;
  const double dist = std::abs((x2 - px) * y1 + (px - x1) * y2 + (x1 - x2) * py) / L;
  if (dist < 0.01) {
    r.X = px;
    r.Y = py;
    return r;
  }
  // Distances from each end to the foot; a negative difference under the root is 0.
  const double ap2 = (px - x1) * (px - x1) + (py - y1) * (py - y1);
  const double bp2 = (px - x2) * (px - x2) + (py - y2) * (py - y2);
  const double a1 = ap2 - dist * dist > 0 ? std::sqrt(ap2 - dist * dist) : 0;
  if (a1 < 0.01) {
    r.X = x1;
    r.Y = y1;
    return r;
  }
  const double a2 = bp2 - dist * dist > 0 ? std::sqrt(bp2 - dist * dist) : 0;
  if (a2 < 0.01) {
    r.X = x2;
    r.Y = y2;
    return r;
  }
  // Beyond either end a1 - a2 is +-L: the signed position along A-B.
  const double f = (L <= a1 || L <= a2) ? a1 / (a1 - a2) : a1 / L;
  r.X = x1 + (x2 - x1) * f;
  r.Y = y1 + (y2 - y1) * f;
  return r;
}

void InscribedCircle(const TerrainPoint& A, const TerrainPoint& B, const TerrainPoint& C,
                     TerrainPoint& centre, double& radius, TerrainPoint& tAB, TerrainPoint& tBC,
                     TerrainPoint& tCA, bool centreOnly) {
  const double dAB = Distance2D(A.X, A.Y, B.X, B.Y);
  const double dAC = Distance2D(A.X, A.Y, C.X, C.Y);
  const double dBC = Distance2D(B.X, B.Y, C.X, C.Y);

  // Bisector at A: C moved along A-C to the distance of B makes an isosceles
  // triangle, whose base midpoint lies on the bisector.
  TerrainPoint a = A, c = C;
  ExtendSegment(a, c, dAB - dAC, 1);
  const TerrainPoint M1 = SegmentMidPoint(B, c);
  // Bisector at C, likewise with A moved along C-A to the distance of B.
  TerrainPoint a2 = A, c2 = C;
  ExtendSegment(c2, a2, dBC - dAC, 1);
  const TerrainPoint M2 = SegmentMidPoint(B, a2);

  double xi = centre.X, yi = centre.Y;
  if (!IntersectLines(A.X, A.Y, M1.X, M1.Y, C.X, C.Y, M2.X, M2.Y, xi, yi)) {
    centre.X = xi;
    centre.Y = yi;
  }
  if (centreOnly) return;
  tAB = PerpendicularFoot(A.X, A.Y, B.X, B.Y, centre.X, centre.Y);
  tBC = PerpendicularFoot(B.X, B.Y, C.X, C.Y, centre.X, centre.Y);
  tCA = PerpendicularFoot(C.X, C.Y, A.X, A.Y, centre.X, centre.Y);
  radius = Distance2D(centre.X, centre.Y, tAB.X, tAB.Y);
}

// --- Point queries ----------------------------------------------------------------------

double TriangleMesh::InterpolateZ(double X, double Y, double DefaultValue) const {
  double z = DefaultValue;
  TriangleAtAndZ(X, Y, DefaultValue, z);
  return z;
}

std::int32_t TriangleMesh::TriangleAt(double X, double Y) const {
  const MeshTriangleReader tris = triangles_.reader();
  if (const TriangleIndex* index = Locator(X, Y)) {
    return index->FindFirst(
        X, Y, [&](std::int32_t t) { return InOutline(tris[At(t)], X, Y); },
        [&](std::int32_t t) { tris.PrefetchRecord(At(t)); });
  }
  if (BeyondReach(X, Y)) return 0;
  std::int32_t t = 1;
  for (; t <= TriangleCount(); ++t) {
    if (InOutline(tris[At(t)], X, Y)) break;
  }
  CountScan(t);
  if (t > TriangleCount()) {
    NoteMiss();
    return 0;
  }
  return t;
}

namespace {

// Squared distance from the origin to the side a-b.
double SideDistance2(double ax, double ay, double bx, double by) {
  return NearestOnSegment(0, 0, ax, ay, bx, by).Distance2();
}

// Whether (X, Y) lies within `reach` of the triangle's closed outline (its sides as
// segments, worked out relative to the point).
bool TriangleWithinReach(const MeshTriangle& t, double X, double Y, double reach) {
  if (InOutline(t, X, Y)) return true;
  const double px[3] = {t.V1.X - X, t.V2.X - X, t.V3.X - X};
  const double py[3] = {t.V1.Y - Y, t.V2.Y - Y, t.V3.Y - Y};
  for (int k = 0; k < 3; ++k) {
    if (SideDistance2(px[k], py[k], px[(k + 1) % 3], py[(k + 1) % 3]) <= reach * reach) {
      return true;
    }
  }
  return false;
}

// Squared plan distance from (X, Y) to the triangle's closed outline: 0 inside, the
// nearest side otherwise (worked out relative to the point); NaN for a corner that is
// not finite.
double OutlineDistance2(const MeshTriangle& t, double X, double Y) {
  if (InOutline(t, X, Y)) return 0;
  const double px[3] = {t.V1.X - X, t.V2.X - X, t.V3.X - X};
  const double py[3] = {t.V1.Y - Y, t.V2.Y - Y, t.V3.Y - Y};
  double best = HUGE_VAL;
  for (int k = 0; k < 3; ++k) {
    const double d2 = SideDistance2(px[k], py[k], px[(k + 1) % 3], py[(k + 1) % 3]);
    if (!std::isfinite(d2)) return std::nan("");
    best = std::min(best, d2);
  }
  // Outside is never as near as inside, however the rounding fell.
  return best > 0 ? best : DBL_MIN;
}

// How far rounding alone may part a point from a triangle it belongs to: a point
// worked out along a side, or a vertex densified along an outline, lands a few units
// in the last place of the largest coordinate away, and the slivers such vertices
// make are as thin. Within the index's filing margin.
double RoundingReach(const MeshTriangle& t, double X, double Y) {
  const double m = std::max({std::abs(X), std::abs(Y), std::abs(t.V1.X), std::abs(t.V1.Y), std::abs(t.V2.X),
                             std::abs(t.V2.Y), std::abs(t.V3.X), std::abs(t.V3.Y)});
  return std::min(64 * DBL_EPSILON * m, 0.001);
}

}  // namespace

bool WithinRounding(const MeshTriangle& t, double X, double Y) {
  const double r = RoundingReach(t, X, Y);
  return OutlineDistance2(t, X, Y) <= r * r;
}

namespace {

// The elevation on a triangle whose plane rounding has lost: along the path through
// the corner facing its longest side, on the side of the two nearer to the point.
// That corner lies on the long side within rounding; the long side alone passes it
// by, however far its elevation stands from the ends'.
double SliverElevation(const MeshTriangle& t, double X, double Y) {
  const TerrainPoint* c[3] = {&t.V1, &t.V2, &t.V3};
  auto len2 = [&](int k) {
    const double dx = c[(k + 1) % 3]->X - c[k]->X, dy = c[(k + 1) % 3]->Y - c[k]->Y;
    return dx * dx + dy * dy;
  };
  int longest = 0;
  for (int k = 1; k < 3; ++k) {
    if (len2(k) > len2(longest)) longest = k;
  }
  double best = HUGE_VAL, z = 0;
  for (int k = 0; k < 3; ++k) {
    if (k == longest) continue;
    const TerrainPoint& p = *c[k];
    const TerrainPoint& q = *c[(k + 1) % 3];
    const SegmentFoot f = NearestOnSegment(X, Y, p.X, p.Y, q.X, q.Y);
    const double d2 = f.Distance2();
    if (d2 < best) {
      best = d2;
      z = p.Z + f.s * (q.Z - p.Z);
    }
  }
  return std::isfinite(best) ? z : 0;
}

}  // namespace

std::int32_t TriangleMesh::TriangleAtAndZ(double X, double Y, double DefaultValue, double& z,
                                          double reach) const {
  std::int32_t at = TriangleAt(X, Y);
  const bool off = at == 0 && std::isfinite(X) && std::isfinite(Y);
  const bool near_only = off && reach > 0;
  const MeshTriangleReader tris = triangles_.reader();
  if (near_only) {
    // Within the index's filing margin, so its candidates still hold every answer.
    reach = std::min(reach, 0.001);
    auto near = [&](std::int32_t t) { return TriangleWithinReach(tris[At(t)], X, Y, reach); };
    if (const TriangleIndex* index = Locator(X, Y)) {
      at = index->FindFirst(X, Y, near);
    } else if (!BeyondReach(X, Y)) {
      for (std::int32_t t = 1; t <= TriangleCount() && at == 0; ++t) {
        if (near(t)) at = t;
      }
      CountScan(TriangleCount());
    }
  } else if (off) {
    // Held by none, but rounding may have put the point a hair off the mesh: one
    // worked out along the outline, a duplicate shot merged into a vertex of a turned
    // outline. The nearest triangle within rounding, one with a sound plane first.
    std::int32_t sound = 0, any = 0;
    double d_sound = HUGE_VAL, d_any = HUGE_VAL;
    auto consider = [&](std::int32_t t) {
      const MeshTriangle& u = tris[At(t)];
      const double r = RoundingReach(u, X, Y);
      const double d2 = OutlineDistance2(u, X, Y);
      if (!(d2 <= r * r)) return false;
      double zt = 0;
      if (d2 < d_any || (d2 == d_any && t < any)) d_any = d2, any = t;
      if ((d2 < d_sound || (d2 == d_sound && t < sound)) && SoundPlaneElevation(u.V1, u.V2, u.V3, X, Y, zt)) {
        d_sound = d2, sound = t;
      }
      return false;
    };
    if (const TriangleIndex* index = Locator(X, Y)) {
      index->FindFirst(X, Y, consider);
    } else if (!BeyondReach(X, Y)) {
      for (std::int32_t t = 1; t <= TriangleCount(); ++t) consider(t);
      CountScan(TriangleCount());
    }
    at = sound != 0 ? sound : any;
  }
  z = DefaultValue;
  if (at != 0) z = ElevationIn(at, X, Y, near_only ? reach : 0);
  return at;
}

double TriangleMesh::ElevationIn(std::int32_t at, double X, double Y, double reach) const {
  const MeshTriangleReader tris = triangles_.reader();
  const MeshTriangle t = tris[At(at)];
  // A vertex reads its own elevation, whatever the plane of the triangle around it.
  for (const TerrainPoint* v : {&t.V1, &t.V2, &t.V3}) {
    if (v->X == X && v->Y == Y) return v->Z;
  }
  double z = 0;
  if (SoundPlaneElevation(t.V1, t.V2, t.V3, X, Y, z)) return z;
  std::int32_t found = 0;
  if (reach > 0) {
    // Another triangle within the reach with a sound plane, the first in index order.
    auto takes = [&](std::int32_t s) {
      const MeshTriangle& u = tris[At(s)];
      return TriangleWithinReach(u, X, Y, reach) && SoundPlaneElevation(u.V1, u.V2, u.V3, X, Y, z);
    };
    if (const TriangleIndex* index = Locator(X, Y)) {
      found = index->FindFirst(X, Y, takes);
    } else {
      for (std::int32_t s = 1; s <= TriangleCount() && found == 0; ++s) {
        if (takes(s)) found = s;
      }
      CountScan(TriangleCount());
    }
    return found != 0 ? z : SliverElevation(t, X, Y);
  }
  // The sound triangle nearest to the point within rounding of it, one holding it
  // first: the inner neighbours of a hull sliver, whose corners the point may lie a
  // hair from. The first in index order among equals.
  double nearest = HUGE_VAL;
  auto consider = [&](std::int32_t s) {
    const MeshTriangle& u = tris[At(s)];
    const double r = RoundingReach(u, X, Y);
    const double d2 = OutlineDistance2(u, X, Y);
    double zs = 0;
    if (d2 <= r * r && (d2 < nearest || (d2 == nearest && s < found)) &&
        SoundPlaneElevation(u.V1, u.V2, u.V3, X, Y, zs)) {
      nearest = d2, found = s, z = zs;
    }
    return false;
  };
  if (const TriangleIndex* index = Locator(X, Y)) {
    index->FindFirst(X, Y, consider);
  } else {
    for (std::int32_t s = 1; s <= TriangleCount(); ++s) consider(s);
    CountScan(TriangleCount());
  }
  return found != 0 ? z : SliverElevation(t, X, Y);
}

std::int32_t TriangleMesh::NearestTriangle(double X, double Y) const {
  if (!std::isfinite(X) || !std::isfinite(Y)) return 0;
  const MeshTriangleReader tris = triangles_.reader();
  std::int32_t best_t = 0;
  double best = HUGE_VAL;
  // The same choice in any order of the candidates: the least distance, then the
  // least number.
  auto consider = [&](std::int32_t t) {
    const double d2 = OutlineDistance2(tris[At(t)], X, Y);
    if (d2 < best || (d2 == best && best_t != 0 && t < best_t)) {
      best = d2;
      best_t = t;
    }
  };
  const TriangleIndex* index = Locator(X, Y);
  NoteMiss();
  if (index == nullptr || reach_state_ != Reach::kBounded) {
    for (std::int32_t t = 1; t <= TriangleCount(); ++t) consider(t);
    CountScan(TriangleCount());
    return best_t;
  }
  // Boxes around the point, doubled until one holds a triangle no farther than its
  // half side: every triangle that near has its box in it, so none nearer was missed.
  const double x0 = reach_[0], y0 = reach_[1], x1 = reach_[2], y1 = reach_[3];
  double h = std::max((x1 - x0) / std::max(index->CellsX(), 1), (y1 - y0) / std::max(index->CellsY(), 1));
  if (!(h > 0)) h = 1;
  for (;;) {
    best_t = 0;
    best = HUGE_VAL;
    index->ForEachInBox(X - h, Y - h, X + h, Y + h, consider);
    if (best_t != 0 && best <= h * h) return best_t;
    // A box holding the whole reach has met every triangle.
    if (X - h <= x0 && Y - h <= y0 && X + h >= x1 && Y + h >= y1) return best_t;
    h *= 2;
  }
}

double TriangleMesh::ContinuedElevation(double X, double Y, double fallback) const {
  const std::int32_t near = NearestTriangle(X, Y);
  if (near == 0) return fallback;
  const MeshTriangleReader tris = triangles_.reader();
  const MeshTriangle t = tris[At(near)];
  // The foot: where the mesh comes nearest, on the nearest triangle.
  double fx = X, fy = Y;
  if (!InOutline(t, X, Y)) {
    double best = HUGE_VAL;
    const TerrainPoint* c[3] = {&t.V1, &t.V2, &t.V3};
    for (int k = 0; k < 3; ++k) {
      const TerrainPoint& p = *c[k];
      const TerrainPoint& q = *c[(k + 1) % 3];
      const SegmentFoot f = NearestOnSegment(X, Y, p.X, p.Y, q.X, q.Y);
      const double d2 = f.Distance2();
      if (d2 < best) best = d2, fx = p.X + f.s * (q.X - p.X), fy = p.Y + f.s * (q.Y - p.Y);
    }
  }
  // The plane of the mesh's corners nearest to the foot, as few as span a plane: a
  // triangle along a long hull side, and those around it, reach hundreds of metres
  // of curved ground, and their plane misses the ground at the outline by metres.
  auto d2 = [&](const TerrainPoint& p) { return (p.X - fx) * (p.X - fx) + (p.Y - fy) * (p.Y - fy); };
  auto key = [](const TerrainPoint& p) { return std::tuple(p.X, p.Y, p.Z); };
  std::vector<TerrainPoint> found;
  auto gather = [&](std::int32_t s) {
    const MeshTriangle u = tris[At(s)];
    found.insert(found.end(), {u.V1, u.V2, u.V3});
  };
  // Each corner once, nearest first (then by position, so any order of finding gives
  // the same sums).
  auto settle = [&] {
    std::sort(found.begin(), found.end(), [&](const TerrainPoint& a, const TerrainPoint& b) {
      const double da = d2(a), db = d2(b);
      return da != db ? da < db : key(a) < key(b);
    });
    found.erase(std::unique(found.begin(), found.end(),
                            [&](const TerrainPoint& a, const TerrainPoint& b) { return key(a) == key(b); }),
                found.end());
  };
  double cx = 0, cy = 0, cz = 0, a = 0, b = 0;
  // The plane of the first n corners found, about their centroid so that survey
  // coordinates keep their digits; false while they lie nearly in a row.
  auto fit = [&](std::size_t n) {
    cx = cy = cz = 0;
    for (std::size_t i = 0; i < n; ++i) cx += found[i].X, cy += found[i].Y, cz += found[i].Z;
    cx /= static_cast<double>(n), cy /= static_cast<double>(n), cz /= static_cast<double>(n);
    double sxx = 0, sxy = 0, syy = 0, sxz = 0, syz = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double dx = found[i].X - cx, dy = found[i].Y - cy, dz = found[i].Z - cz;
      sxx += dx * dx, sxy += dx * dy, syy += dy * dy, sxz += dx * dz, syz += dy * dz;
    }
    const double det = sxx * syy - sxy * sxy, tr = sxx + syy;
    // Across the row a tenth of the spread along it, at least.
    if (!std::isfinite(det) || !(det > 0.01 * tr * tr)) return false;
    a = (sxz * syy - syz * sxy) / det, b = (syz * sxx - sxz * sxy) / det;
    return true;
  };
  // The first kWanted corners, more while they lie in a row. The first `sure` found are
  // the nearest there are (all of them when `all`).
  constexpr std::size_t kWanted = 8;
  std::size_t n = kWanted;
  auto plane = [&](std::size_t sure, bool all, double& z) {
    for (; n <= sure; n += std::max<std::size_t>(1, n / 4)) {
      if (fit(n)) return z = cz + a * (X - cx) + b * (Y - cy), true;
    }
    if (!all) return false;
    // Fewer corners than wanted, or none that span a plane: all of them, or the
    // nearest triangle's own plane.
    z = found.size() >= 3 && fit(found.size()) ? cz + a * (X - cx) + b * (Y - cy) : GetZ(near, X, Y);
    return true;
  };
  double z = 0;
  const TriangleIndex* index = Locator(fx, fy);
  if (index == nullptr || reach_state_ != Reach::kBounded) {
    for (std::int32_t s = 1; s <= TriangleCount(); ++s) gather(s);
    CountScan(TriangleCount());
    settle();
    plane(found.size(), true, z);
    return z;
  }
  // Every corner within h of the foot has its triangle's box meet the square of side
  // 2h about it.
  const double x0 = reach_[0], y0 = reach_[1], x1 = reach_[2], y1 = reach_[3];
  double h = std::max((x1 - x0) / std::max(index->CellsX(), 1), (y1 - y0) / std::max(index->CellsY(), 1));
  if (!(h > 0)) h = 1;
  for (;; h *= 2) {
    found.clear();
    index->ForEachInBox(fx - h, fy - h, fx + h, fy + h, gather);
    settle();
    // A box holding the whole reach has met every corner.
    const bool all = fx - h <= x0 && fy - h <= y0 && fx + h >= x1 && fy + h >= y1;
    std::size_t sure = 0;
    while (sure < found.size() && (all || d2(found[sure]) <= h * h)) ++sure;
    if (plane(sure, all, z)) return z;
  }
}

const TriangleIndex* TriangleMesh::Locator(double X, double Y) const {
  if (triangles_.changed()) {
    locator_.reset();
    scan_work_ = 0;
    reach_state_ = Reach::kUnknown;
    triangles_.clear_changed();
  }
  // Positions the grid cannot place are answered by the plain scan.
  if (!std::isfinite(X) || !std::isfinite(Y)) return nullptr;
  if (!locator_) {
    // Build the index only once plain scans since the last change have cost as much
    // as building it, so a single query on a fresh mesh stays a single scan.
    if (scan_work_ < 2 * static_cast<std::int64_t>(TriangleCount()) + 64) return nullptr;
    locator_ = std::make_unique<TriangleIndex>(triangles_.reader());
  }
  return locator_.get();
}

void TriangleMesh::CountScan(std::int64_t looked) const { scan_work_ += looked; }

bool TriangleMesh::BeyondReach(double X, double Y) const {
  // Non-finite positions keep the scan, whatever it makes of them.
  if (reach_state_ != Reach::kBounded || !std::isfinite(X) || !std::isfinite(Y)) return false;
  return X < reach_[0] || Y < reach_[1] || X > reach_[2] || Y > reach_[3];
}

void TriangleMesh::NoteMiss() const {
  if (reach_state_ != Reach::kUnknown) return;
  // A pass like the scan that just ran; the few misses that follow (points around a
  // large mesh) then cost nothing and leave the index unbuilt.
  reach_state_ = TriangleIndex::Reach(triangles_.reader(), reach_[0], reach_[1], reach_[2], reach_[3])
                     ? Reach::kBounded
                     : Reach::kUnbounded;
}

bool TriangleMesh::PointInsideTriangle(std::int32_t idx, double X, double Y) const {
  if (idx < 1 || idx > TriangleCount()) return false;
  return InOutline(triangles_[At(idx)], X, Y);
}

double TriangleMesh::GetZ(std::int32_t TriIndex, double X, double Y) const {
  if (TriIndex < 1 || TriIndex > TriangleCount()) return 0;
  const MeshTriangle t = triangles_[At(TriIndex)];
  double z = t.V1.Z;
  PlaneElevation(t, X, Y, z);
  return z;
}

// --- Per-triangle measures --------------------------------------------------------------

void TriangleMesh::GetTriangleNormal(std::int32_t Index, double& nx, double& ny,
                                     double& nz) const {
  if (Index < 1 || Index > TriangleCount()) return;
  const MeshTriangle t = triangles_[At(Index)];
  TriangleUnitNormal(t.V1.X, t.V1.Y, t.V1.Z, t.V2.X, t.V2.Y, t.V2.Z, t.V3.X, t.V3.Y, t.V3.Z, nx,
                     ny, nz);
}

std::int32_t TriangleMesh::GetTriangleOrientation(std::int32_t Index) const {
  if (Index < 1 || Index > TriangleCount()) return 0;
  const MeshTriangle t = triangles_[At(Index)];
  const double k =
      (t.V2.X - t.V1.X) * (t.V3.Y - t.V1.Y) - (t.V3.X - t.V1.X) * (t.V2.Y - t.V1.Y);
  return k >= 0 ? 1 : -1;
}

double TriangleMesh::GetTriangleSlope(std::int32_t Index) const {
  if (Index < 1 || Index > TriangleCount()) return 0;
  const MeshTriangle t = triangles_[At(Index)];
  // Ties go to V2 between V1 and V2; V3 wins only when strictly higher (lower).
  const TerrainPoint* high = t.V1.Z > t.V2.Z ? &t.V1 : &t.V2;
  if (t.V3.Z > high->Z) high = &t.V3;
  const TerrainPoint* low = t.V1.Z < t.V2.Z ? &t.V1 : &t.V2;
  if (t.V3.Z < low->Z) low = &t.V3;
  const double dz = high->Z - low->Z;
  if (dz < 0.001) return 0;
  return 100 * dz / PointDistance2D(*high, *low);
}

void TriangleMesh::GetTriDegrees(std::int32_t i, float& Angle1, float& Angle2,
                                 float& Angle3) const {
  if (i < 1 || i > TriangleCount()) return;
  // One working copy serves the three calls: VertexAngle may raise its second point,
  // and the later calls see that, the mesh never does.
  const MeshTriangle t = triangles_[At(i)];
  TerrainPoint p1 = t.V1, p2 = t.V2, p3 = t.V3;
  Angle1 = 360.0f - VertexAngle(p1, p2, p3);
  Angle2 = 360.0f - VertexAngle(p2, p3, p1);
  Angle3 = 360.0f - VertexAngle(p3, p1, p2);
}

void TriangleMesh::GetCircumCenter(std::int32_t IndexOfTriangle, double& xCenter,
                                   double& yCenter, double& Radius) const {
  if (IndexOfTriangle < 1 || IndexOfTriangle > TriangleCount()) return;
  const MeshTriangle t = triangles_[At(IndexOfTriangle)];
  // Relative to V1: squares of survey coordinates lose the millimetres.
  const double X1 = 0, Y1 = 0, X2 = t.V2.X - t.V1.X, Y2 = t.V2.Y - t.V1.Y, X3 = t.V3.X - t.V1.X,
               Y3 = t.V3.Y - t.V1.Y;
  const double D = 2 * ((Y2 - Y3) * (X1 - X2) - (X2 - X3) * (Y1 - Y2));
  if (D == 0) return;
  const double S1 = (X1 * X1 - X2 * X2) + (Y1 * Y1 - Y2 * Y2);
  const double S2 = (X2 * X2 - X3 * X3) + (Y2 * Y2 - Y3 * Y3);
  const double xc = (S1 * (Y2 - Y3) - S2 * (Y1 - Y2)) / D;
  const double yc = (S2 * (X1 - X2) - S1 * (X2 - X3)) / D;
  xCenter = t.V1.X + xc;
  yCenter = t.V1.Y + yc;
  Radius = std::sqrt(xc * xc + yc * yc);
}

void TriangleMesh::GetBestFitInscribedCircle(std::int32_t IndexOfTriangle, double& xCenter,
                                             double& yCenter, double& Radius, double* xTangentAB,
                                             double* yTangentAB, double* xTangentBC,
                                             double* yTangentBC, double* xTangentCA,
                                             double* yTangentCA) const {
  if (IndexOfTriangle < 1 || IndexOfTriangle > TriangleCount()) return;
  const MeshTriangle t = triangles_[At(IndexOfTriangle)];
  TerrainPoint centre{xCenter, yCenter, 0, 0};
  TerrainPoint tAB, tBC, tCA;
  double radius = Radius;
  InscribedCircle(t.V1, t.V2, t.V3, centre, radius, tAB, tBC, tCA, false);
  xCenter = centre.X;
  yCenter = centre.Y;
  Radius = radius;
  if (xTangentAB) *xTangentAB = tAB.X;
  if (yTangentAB) *yTangentAB = tAB.Y;
  if (xTangentBC) *xTangentBC = tBC.X;
  if (yTangentBC) *yTangentBC = tBC.Y;
  if (xTangentCA) *xTangentCA = tCA.X;
  if (yTangentCA) *yTangentCA = tCA.Y;
}

void TriangleMesh::TriangleInfo(std::int32_t idx, double* Surface, double* Perimeter,
                                double* Volume, double BaseVolumeLevel, double* xBaricenter,
                                double* yBaricenter, double* Quote) const {
  if (idx < 1 || idx > TriangleCount()) return;
  const MeshTriangle t = triangles_[At(idx)];
  const TerrainPoint* v[4] = {&t.V1, &t.V2, &t.V3, &t.V1};
  // From the first corner: products of survey coordinates would lose the small area.
  const double ux = t.V2.X - t.V1.X, uy = t.V2.Y - t.V1.Y;
  const double wx = t.V3.X - t.V1.X, wy = t.V3.Y - t.V1.Y;
  double area = ux * wy - wx * uy;
  double perimeter = 0;
  // The side lengths only for a caller that asks (volume sums call this per triangle).
  if (Perimeter) {
    for (int k = 0; k < 3; ++k) perimeter += Distance2D(v[k]->X, v[k]->Y, v[k + 1]->X, v[k + 1]->Y);
  }
  area /= 2;
  const double B = BaseVolumeLevel;
  const double quote = ((t.V1.Z - B) + (t.V2.Z - B) + (t.V3.Z - B)) / 3;
  if (Quote) *Quote = quote;
  if (Volume) *Volume = std::abs(area) * quote;
  if (Perimeter) *Perimeter += perimeter;
  if (Surface) *Surface += std::abs(area);
  if (xBaricenter) *xBaricenter = (t.V1.X + t.V2.X + t.V3.X) / 3;
  if (yBaricenter) *yBaricenter = (t.V1.Y + t.V2.Y + t.V3.Y) / 3;
}

void TriangleMesh::TextureCoord(std::int32_t Index, float& u1, float& v1, float& u2, float& v2,
                                float& u3, float& v3) const {
  if (Index < 1 || Index > TriangleCount()) return;
  const MeshTriangle t = triangles_[At(Index)];
  const std::array<TerrainPoint, 4> pts = {TerrainPoint{}, t.V1, t.V2, t.V3};
  std::array<TerrainPoint, 4> uv{};
  PlanarTextureCoords(std::span<const TerrainPoint>(pts), 3, bounds_, std::span<TerrainPoint>(uv));
  u1 = static_cast<float>(uv[1].X), v1 = static_cast<float>(uv[1].Y);
  u2 = static_cast<float>(uv[2].X), v2 = static_cast<float>(uv[2].Y);
  u3 = static_cast<float>(uv[3].X), v3 = static_cast<float>(uv[3].Y);
}

void TriangleMesh::DebugTriangle(std::int32_t /*i*/) const {}

}  // namespace mdv::terrain
