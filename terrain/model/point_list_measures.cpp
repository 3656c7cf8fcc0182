// PointList measures and relations: inside test, segment crossings, plan area, the
// least-squares plane, point-by-point differences and the relation code between a
// list and a constraint.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <limits>
#include <memory>
#include <vector>

#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"

namespace mdv::terrain {

namespace {

// --- Eigenvectors of a symmetric 3x3 matrix -----------------------------------------

// 1-based 3x3 matrix, as the plane fit indexes it.
struct Matrix3 {
  double m[4][4] = {};
  double& operator()(int r, int c) { return m[r][c]; }
  double operator()(int r, int c) const { return m[r][c]; }
};

// Cyclic Jacobi rotations (the textbook routine for n = 3). a is overwritten; the
// eigenvalues come in d and the eigenvectors in the columns of v, in no particular
// order. `not_converged` becomes 1 when 50 sweeps leave off-diagonal terms.
void JacobiEigen3(Matrix3& a, double d[4], Matrix3& v, std::int32_t& rotations,
                  std::int32_t& not_converged) {
  double b[4];
  double z[4];
  v = Matrix3{};
  for (int p = 1; p <= 3; ++p) {
    v(p, p) = 1;
    b[p] = a(p, p);
    d[p] = a(p, p);
    z[p] = 0;
  }
  rotations = 0;
  not_converged = 0;
  constexpr int kPairs[3][2] = {{1, 2}, {1, 3}, {2, 3}};
  for (int sweep = 1; sweep <= 50; ++sweep) {
    const double sm = std::abs(a(1, 2)) + std::abs(a(1, 3)) + std::abs(a(2, 3));
    if (sm == 0) return;
    const double tresh = sweep < 4 ? 0.2 * sm / 9 : 0;
    for (const auto& pair : kPairs) {
      const int p = pair[0];
      const int q = pair[1];
      const double g = 100 * std::abs(a(p, q));
      if (sweep > 4 && std::abs(d[p]) + g == std::abs(d[p]) &&
          std::abs(d[q]) + g == std::abs(d[q])) {
        // The term is below the diagonal's precision: drop it without a rotation.
        a(p, q) = 0;
      } else if (std::abs(a(p, q)) > tresh) {
        double h = d[q] - d[p];
        double t;
        if (std::abs(h) + g == std::abs(h)) {
          t = a(p, q) / h;
        } else {
          const double theta = 0.5 * h / a(p, q);
          t = 1 / (std::abs(theta) + std::sqrt(1 + theta * theta));
          if (theta < 0) t = -t;
        }
        const double c = 1 / std::sqrt(1 + t * t);
        const double s = t * c;
        const double tau = s / (1 + c);
        h = t * a(p, q);
        z[p] = z[p] - h;
        z[q] = z[q] + h;
        d[p] = d[p] - h;
        d[q] = d[q] + h;
        a(p, q) = 0;
        auto rotate = [s, tau](double& gi, double& hi) {
          const double g0 = gi;
          const double h0 = hi;
          gi = g0 - s * (h0 + g0 * tau);
          hi = h0 + s * (g0 - h0 * tau);
        };
        for (int j = 1; j <= p - 1; ++j) rotate(a(j, p), a(j, q));
        for (int j = p + 1; j <= q - 1; ++j) rotate(a(p, j), a(j, q));
        for (int j = q + 1; j <= 3; ++j) rotate(a(p, j), a(q, j));
        for (int j = 1; j <= 3; ++j) rotate(v(j, p), v(j, q));
        ++rotations;
      }
    }
    for (int p = 1; p <= 3; ++p) {
      b[p] = b[p] + z[p];
      d[p] = b[p];
      z[p] = 0;
    }
  }
  not_converged = 1;
}

// Unit normal of the least-squares plane through pts[1..n] about (cx, cy, cz), T 0.
// Column 3 of the rotations is taken as it stands: for points spread mainly in plan it
// is the direction of least spread. A failed convergence is ignored.
TerrainPoint BestFitNormal(const PointTable& pts, std::int32_t n, double cx,
                           double cy, double cz) {
  Matrix3 S;
  for (std::int32_t i = 1; i <= n; ++i) {
    const TerrainPoint& p = pts[static_cast<std::size_t>(i)];
    const double dv[4] = {0, p.X - cx, p.Y - cy, p.Z - cz};
    for (int r = 1; r <= 3; ++r) {
      for (int c = 1; c <= 3; ++c) S(r, c) = S(r, c) + dv[r] * dv[c];
    }
  }
  double d[4];
  Matrix3 v;
  std::int32_t rotations = 0;
  std::int32_t not_converged = 0;
  JacobiEigen3(S, d, v, rotations, not_converged);
  const double len = std::sqrt(v(1, 3) * v(1, 3) + v(2, 3) * v(2, 3) + v(3, 3) * v(3, 3));
  return TerrainPoint{v(1, 3) / len, v(2, 3) / len, v(3, 3) / len, 0};
}

// --- Relations --------------------------------------------------------------------

enum class ListKind { kPoints, kOpen, kClosed };

ListKind KindOf(cEnumModel model) {
  if (model == csHull || model == csHole || model == tdPolygon) return ListKind::kClosed;
  if (model == tdPoint) return ListKind::kPoints;
  return ListKind::kOpen;
}

bool OnSegmentAwayFromEnds(const TerrainPoint& P, const TerrainPoint& S1, const TerrainPoint& S2) {
  return PointOnSegment(S1.X, S1.Y, S2.X, S2.Y, P.X, P.Y) == 2 && !PointsEqual(P, S1, false) &&
         !PointsEqual(P, S2, false);
}

// The first relation of a round: its code and the index of this list's vertex.
struct Hit {
  std::int32_t code = 0;
  std::int32_t i = 0;
};

bool PlanFinite(const TerrainPoint& p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

// Below this many vertex tests the plain scan is quicker than building a grid.
constexpr std::int64_t kIndexedRelationWork = std::int64_t{1} << 16;

// The finite points of a list in a uniform plan grid of about two points per cell,
// each cell's points in list order. Cell numbers never decrease with the coordinate
// (clamped at the edges), so every point inside a box lies in the cells between the
// cells of the box's corners.
class PlanGrid {
 public:
  PlanGrid(const PointTable& pts, std::int32_t n) {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
    double x1 = -x0, y1 = -x0;
    std::int32_t finite = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
      const TerrainPoint& p = pts[static_cast<std::size_t>(i)];
      if (!PlanFinite(p)) continue;
      ++finite;
      x0 = std::min(x0, p.X);
      x1 = std::max(x1, p.X);
      y0 = std::min(y0, p.Y);
      y1 = std::max(y1, p.Y);
    }
    ox_ = finite > 0 ? x0 : 0;
    oy_ = finite > 0 ? y0 : 0;
    const double w = finite > 0 ? x1 - x0 : 0;
    const double h = finite > 0 ? y1 - y0 : 0;
    const double cells = std::max(1.0, finite / 2.0);
    if (w > 0 && h > 0) {
      nx_ = static_cast<std::int32_t>(std::clamp(std::ceil(std::sqrt(cells * w / h)), 1.0, cells));
      ny_ = static_cast<std::int32_t>(std::clamp(std::ceil(cells / nx_), 1.0, cells));
    } else if (w > 0) {
      nx_ = static_cast<std::int32_t>(cells);
    } else if (h > 0) {
      ny_ = static_cast<std::int32_t>(cells);
    }
    sx_ = w > 0 ? w / nx_ : 1;
    sy_ = h > 0 ? h / ny_ : 1;
    // Counting sort of the point indexes by cell keeps list order within a cell.
    start_.assign(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_) + 1, 0);
    std::vector<std::int32_t> cell_of(static_cast<std::size_t>(n) + 1, -1);
    for (std::int32_t i = 1; i <= n; ++i) {
      const TerrainPoint& p = pts[static_cast<std::size_t>(i)];
      if (!PlanFinite(p)) continue;
      const std::int32_t c = CellY(p.Y) * nx_ + CellX(p.X);
      cell_of[static_cast<std::size_t>(i)] = c;
      ++start_[static_cast<std::size_t>(c) + 1];
    }
    for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    index_.resize(static_cast<std::size_t>(finite));
    std::vector<std::int32_t> fill(start_.begin(), start_.end() - 1);
    for (std::int32_t i = 1; i <= n; ++i) {
      const std::int32_t c = cell_of[static_cast<std::size_t>(i)];
      if (c >= 0) index_[static_cast<std::size_t>(fill[static_cast<std::size_t>(c)]++)] = i;
    }
  }

  std::int32_t CellX(double x) const { return Cell(x, ox_, sx_, nx_); }
  std::int32_t CellY(double y) const { return Cell(y, oy_, sy_, ny_); }
  double sx() const { return sx_; }
  double ox() const { return ox_; }
  double sy() const { return sy_; }
  double oy() const { return oy_; }

  // Calls f(i) for every point of the cells cx0..cx1 x cy0..cy1.
  template <class F>
  void ForEachInCells(std::int32_t cx0, std::int32_t cx1, std::int32_t cy0, std::int32_t cy1,
                      F&& f) const {
    for (std::int32_t cy = cy0; cy <= cy1; ++cy) {
      const auto row = static_cast<std::size_t>(cy) * static_cast<std::size_t>(nx_);
      const std::int32_t b = start_[row + static_cast<std::size_t>(cx0)];
      const std::int32_t e = start_[row + static_cast<std::size_t>(cx1) + 1];
      for (std::int32_t k = b; k < e; ++k) f(index_[static_cast<std::size_t>(k)]);
    }
  }

  // Every point with lo_x <= X <= hi_x and lo_y <= Y <= hi_y, and some more.
  template <class F>
  void ForEachInBox(double lo_x, double hi_x, double lo_y, double hi_y, F&& f) const {
    if (!(lo_x <= hi_x) || !(lo_y <= hi_y)) return;
    ForEachInCells(CellX(lo_x), CellX(hi_x), CellY(lo_y), CellY(hi_y), f);
  }

 private:
  static std::int32_t Cell(double v, double origin, double size, std::int32_t count) {
    const double q = std::floor((v - origin) / size);
    if (!(q > 0)) return 0;
    if (q >= count - 1) return count - 1;
    return static_cast<std::int32_t>(q);
  }

  double ox_ = 0, oy_ = 0, sx_ = 1, sy_ = 1;
  std::int32_t nx_ = 1, ny_ = 1;
  std::vector<std::int32_t> start_;  // first position in index_ of each cell, then the end
  std::vector<std::int32_t> index_;  // point indexes, cell by cell
};

// Calls f(i) for every point of the grid that PointOnSegment can place on the slanted
// segment A-B (code 2), and some more. Such a point lies in the segment's box (the
// position tests compare coordinates exactly) and within 0.001 of the line as
// PointOnSegment computes it. With large coordinates that distance carries the rounding
// of the coordinates' differences; the corridor is widened by far more than that (as
// much as products of whole coordinates would lose), which costs nothing. The corridor
// is walked column by column along the segment's longer axis.
template <class F>
void ForEachNearSegment(const PlanGrid& grid, const TerrainPoint& A, const TerrainPoint& B, F&& f) {
  const bool along_x = std::abs(B.X - A.X) >= std::abs(B.Y - A.Y);
  // u: the longer axis, v: the other.
  const double u1 = along_x ? A.X : A.Y, v1 = along_x ? A.Y : A.X;
  const double u2 = along_x ? B.X : B.Y, v2 = along_x ? B.Y : B.X;
  const double umin = std::min(u1, u2), umax = std::max(u1, u2);
  const double vmin = std::min(v1, v2), vmax = std::max(v1, v2);
  const double slope = (v2 - v1) / (u2 - u1);
  const double length = std::sqrt((u2 - u1) * (u2 - u1) + (v2 - v1) * (v2 - v1));
  const double m = std::max({std::abs(u1), std::abs(u2), std::abs(v1), std::abs(v2)}) + 1;
  const double spread = 1e-14 * (m * m + m * (umax - umin + 1)) / length;
  // Distance from the line, measured across v: at most the distance times sqrt(2).
  const double half = 1.5 * (kGeomTolerance + spread);

  const double su = along_x ? grid.sx() : grid.sy();
  const double ou = along_x ? grid.ox() : grid.oy();
  auto cell_u = [&](double u) { return along_x ? grid.CellX(u) : grid.CellY(u); };
  auto cell_v = [&](double v) { return along_x ? grid.CellY(v) : grid.CellX(v); };
  const std::int32_t c0 = cell_u(umin);
  const std::int32_t c1 = cell_u(umax);
  for (std::int32_t c = c0; c <= c1; ++c) {
    // The column's span of u, widened for the rounding of the cell numbers; the end
    // columns take the clamped rest of the axis.
    double ua = c == c0 ? umin : ou + c * su;
    double ub = c == c1 ? umax : ou + (c + 1.0) * su;
    const double slack_u = 1e-12 * (std::abs(ua) + std::abs(ub) + su + 1);
    ua = std::max(umin, ua - slack_u);
    ub = std::min(umax, ub + slack_u);
    if (ua > ub) continue;
    const double va = v1 + (ua - u1) * slope;
    const double vb = v1 + (ub - u1) * slope;
    const double slack_v = 1e-12 * (std::abs(va) + std::abs(vb) + 1);
    const double lo = std::max(vmin, std::min(va, vb) - half - slack_v);
    const double hi = std::min(vmax, std::max(va, vb) + half + slack_v);
    if (lo > hi) continue;
    const std::int32_t d0 = cell_v(lo);
    const std::int32_t d1 = cell_v(hi);
    if (along_x) {
      grid.ForEachInCells(c, c, d0, d1, f);
    } else {
      grid.ForEachInCells(d0, d1, c, c, f);
    }
  }
}

// One round of a point list against the constraint segment A1-A2 (both finite): of
// the plain scan's tests only "A2 equal to the point" (code 1) and "the point on
// A1-A2 away from its ends" (code 3) apply, and the round ends at the first point, in
// list order, that passes either. `found`: some point equals A1.
Hit PointsRound(const PlanGrid& grid, const PointTable& pts, const TerrainPoint& A1,
                const TerrainPoint& A2, bool& found) {
  const double tol = kGeomTolerance;
  grid.ForEachInBox(A1.X - tol, A1.X + tol, A1.Y - tol, A1.Y + tol, [&](std::int32_t i) {
    if (!found) found = PointsEqual(A1, pts[static_cast<std::size_t>(i)], false);
  });
  std::int32_t best = std::numeric_limits<std::int32_t>::max();
  auto consider = [&](std::int32_t i) {
    if (i >= best) return;
    const TerrainPoint& B1 = pts[static_cast<std::size_t>(i)];
    if (PointsEqual(A2, B1, false) || OnSegmentAwayFromEnds(B1, A1, A2)) best = i;
  };
  grid.ForEachInBox(A2.X - tol, A2.X + tol, A2.Y - tol, A2.Y + tol, consider);
  if (A1.X == A2.X || A1.Y == A2.Y) {
    // An axis-parallel line: PointOnSegment measures the distance across it exactly,
    // so the thin box around the segment holds every candidate.
    if (!(A1.X == A2.X && A1.Y == A2.Y)) {
      const double lo_x = A1.X == A2.X ? A1.X - tol : std::min(A1.X, A2.X);
      const double hi_x = A1.X == A2.X ? A1.X + tol : std::max(A1.X, A2.X);
      const double lo_y = A1.Y == A2.Y ? A1.Y - tol : std::min(A1.Y, A2.Y);
      const double hi_y = A1.Y == A2.Y ? A1.Y + tol : std::max(A1.Y, A2.Y);
      grid.ForEachInBox(lo_x, hi_x, lo_y, hi_y, consider);
    }
  } else {
    ForEachNearSegment(grid, A1, A2, consider);
  }
  if (best == std::numeric_limits<std::int32_t>::max()) return {};
  return {PointsEqual(A2, pts[static_cast<std::size_t>(best)], false) ? 1 : 3, best};
}

}  // namespace

bool PointList::IsPointInside(double X, double Y) const {
  const std::int32_t n = Count();
  // The ring is closed by repeating point 1, also when the list already repeats it.
  std::vector<PlanPoint> ring(static_cast<std::size_t>(n) + 2);
  for (std::int32_t i = 1; i <= n; ++i) {
    ring[static_cast<std::size_t>(i)] = {points_[static_cast<std::size_t>(i)].X,
                                         points_[static_cast<std::size_t>(i)].Y};
  }
  ring[static_cast<std::size_t>(n) + 1] = ring[n >= 1 ? 1 : 0];
  std::int16_t code = 0;
  PointInPolygon(ring, n + 1, X, Y, code);
  return code == 2 || code == 3 || code == 4;
}

bool PointList::GetIntersectingPoint(double x1, double y1, double x2, double y2, double& XI,
                                     double& YI, bool CheckOnly, std::int32_t* Idx1,
                                     std::int32_t* Idx2, std::int32_t NumberOfIntersection) const {
  const std::int32_t n = Count();
  bool result = false;
  std::int32_t hits = 0;
  // Where the scan stopped; a scan without stop leaves the loop counter one past
  // the last segment (1 when there was none).
  std::int32_t i = 1;
  for (; i <= n - 1; ++i) {
    const TerrainPoint& a = points_[static_cast<std::size_t>(i)];
    const TerrainPoint& b = points_[static_cast<std::size_t>(i) + 1];
    result = SegmentsIntersect(x1, y1, x2, y2, a.X, a.Y, b.X, b.Y);
    if (!result) continue;
    if (!CheckOnly) IntersectLines(x1, y1, x2, y2, a.X, a.Y, b.X, b.Y, XI, YI);
    ++hits;
    if (hits == NumberOfIntersection) break;
  }
  if (Idx1) *Idx1 = i;
  if (Idx2) *Idx2 = i + 1;
  return result;
}

void PointList::GetSurfaceArea(double& area, double& MidElevation) const {
  const std::int32_t n = Count();
  if (n == 0) {
    // Nothing encloses an area and there is no elevation to average.
    area = 0;
    MidElevation = 0;
    return;
  }
  double sum = 0;
  double sum_z = 0;
  for (std::int32_t a = 1; a <= n; ++a) {
    const TerrainPoint& pa = points_[static_cast<std::size_t>(a)];
    const TerrainPoint& pb = points_[static_cast<std::size_t>(a == n ? 1 : a + 1)];
    sum = sum + (pa.Y + pb.Y) * (pa.X - pb.X) / 2;
    sum_z = sum_z + pa.Z;
  }
  area = std::abs(sum);
  MidElevation = sum_z / n;
}

void PointList::GetBestFitPlane(std::vector<double>& vD, double& cx, double& cy, double& cz,
                                double& vx, double& vy, double& vz) const {
  const std::int32_t n = Count();
  if (n == 0) return;
  double sx = 0;
  double sy = 0;
  double sz = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    sx = sx + points_[static_cast<std::size_t>(i)].X;
    sy = sy + points_[static_cast<std::size_t>(i)].Y;
    sz = sz + points_[static_cast<std::size_t>(i)].Z;
  }
  cx = sx / n;
  cy = sy / n;
  cz = sz / n;
  // One or two points span no plane: like three collinear points, only the centroid
  // is written.
  if (n < 3) return;

  const TerrainPoint& P1 = points_[1];
  const TerrainPoint& P2 = points_[2];
  const TerrainPoint& P3 = points_[3];
  const double ax = P1.X - P3.X;
  const double ay = P1.Y - P3.Y;
  const double az = P1.Z - P3.Z;
  const double bx = P2.X - P3.X;
  const double by = P2.Y - P3.Y;
  const double bz = P2.Z - P3.Z;
  const double nx = ay * bz - az * by;
  const double ny = az * bx - ax * bz;
  const double nz = ax * by - ay * bx;
  if (!(std::sqrt(nx * nx + ny * ny + nz * nz) > 0)) return;

  const TerrainPoint normal = BestFitNormal(points_, n, cx, cy, cz);
  vx = normal.X;
  vy = normal.Y;
  vz = normal.Z;
  vD.assign(static_cast<std::size_t>(n) + 1, 0.0);
  for (std::int32_t i = 1; i <= n; ++i) {
    const TerrainPoint& p = points_[static_cast<std::size_t>(i)];
    vD[static_cast<std::size_t>(i)] = (p.X - cx) * vx + (p.Y - cy) * vy + (p.Z - cz) * vz;
  }
}

std::shared_ptr<PointList> PointList::ComparePointLists(const PointList& Pt) const {
  const std::int32_t n = Count();
  if (n != Pt.Count()) return nullptr;
  auto diff = std::make_shared<PointList>();
  diff->Model = tdPoint;
  for (std::int32_t i = 1; i <= n; ++i) {
    double x = 0;
    double y = 0;
    double z = 0;
    Pt.GetPoint(i, x, y, z);
    const TerrainPoint& p = points_[static_cast<std::size_t>(i)];
    diff->AddVertex(p.X - x, p.Y - y, p.Z - z, 0);
  }
  return diff;
}

std::int32_t PointList::PointListRelations(const PointList& pCon,
                                           std::int32_t* PointWithError) const {
  const ListKind con_kind = KindOf(pCon.Model);
  const ListKind own_kind = KindOf(Model);
  const bool con_points = con_kind == ListKind::kPoints;
  const bool own_points = own_kind == ListKind::kPoints;
  // Two point lists have no test that applies.
  if (con_points && own_points) return 0;

  const std::int32_t nc = pCon.Count();
  const std::int32_t n = Count();
  std::vector<TerrainPoint> con(static_cast<std::size_t>(nc) + 1);
  for (std::int32_t j = 1; j <= nc; ++j) {
    TerrainPoint& p = con[static_cast<std::size_t>(j)];
    pCon.GetPoint(j, p.X, p.Y, p.Z);
  }
  const bool count_missing = own_points && !con_points;

  // One round of the plain scan: this list's vertices i = 1.. against pCon's A1-A2.
  auto plain_round = [&](const TerrainPoint& A1, const TerrainPoint& A2, bool& found) -> Hit {
    for (std::int32_t i = 1; i <= n; ++i) {
      if (own_kind == ListKind::kOpen && i == n) break;
      const TerrainPoint& B1 = points_[static_cast<std::size_t>(i)];
      const TerrainPoint& B2 = points_[static_cast<std::size_t>(i == n ? 1 : i + 1)];
      if (count_missing && !found) found = PointsEqual(A1, B1, false);
      if (!own_points && PointsEqual(A1, B1, false)) return {1, i};
      if (!con_points && PointsEqual(A2, B1, false)) return {1, i};
      if (!own_points && PointsEqual(A1, B2, false)) return {1, i};
      if (!own_points && !con_points) {
        if (PointsEqual(A2, B2, false)) return {1, i};
        if (SegmentsIntersect(A1.X, A1.Y, A2.X, A2.Y, B1.X, B1.Y, B2.X, B2.Y)) return {2, i};
      }
      if (!con_points && OnSegmentAwayFromEnds(B1, A1, A2)) return {3, i};
      if (!own_points && !con_points && OnSegmentAwayFromEnds(B2, A1, A2)) return {3, i};
      if (!own_points && OnSegmentAwayFromEnds(A1, B1, B2)) return {4, i};
      if (!own_points && !con_points && OnSegmentAwayFromEnds(A2, B1, B2)) return {4, i};
    }
    return {};
  };

  // Survey points against a constraint: each round needs only the points near its two
  // vertices and along its segment, which a grid of the points hands out. Built only
  // when the plain scan would be long.
  std::unique_ptr<PlanGrid> grid;
  const std::int64_t rounds = con_kind == ListKind::kOpen ? nc - 1 : nc;
  if (count_missing && rounds * n >= kIndexedRelationWork) {
    grid = std::make_unique<PlanGrid>(points_, n);
  }

  std::int32_t missing = 0;
  for (std::int32_t j = 1; j <= nc; ++j) {
    if (con_kind == ListKind::kOpen && j == nc) break;
    const TerrainPoint& A1 = con[static_cast<std::size_t>(j)];
    const TerrainPoint& A2 = con[static_cast<std::size_t>(j == nc ? 1 : j + 1)];
    bool found = false;
    const Hit hit = grid && PlanFinite(A1) && PlanFinite(A2) ? PointsRound(*grid, points_, A1, A2, found)
                                                     : plain_round(A1, A2, found);
    if (hit.code != 0) {
      if (PointWithError) *PointWithError = hit.i;
      return hit.code;
    }
    if (count_missing && !found) ++missing;
  }
  if (count_missing && missing > 0) {
    if (PointWithError) *PointWithError = missing;
    return 5;
  }
  return 0;
}

}  // namespace mdv::terrain
