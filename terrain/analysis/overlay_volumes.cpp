// Cut and fill over the plan overlay: each pair of triangles whose plan boxes meet and
// that share a cell of a grid of the second mesh's triangles is clipped in plan, the first
// triangle against the second, about the first triangle's first corner, so that survey
// coordinates lose nothing to their size; over the piece the difference of the two
// planes is linear, and each triangle of the piece's fan is split at its zero line.

#include "terrain/analysis/overlay_volumes_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "terrain/analysis/footprints.h"

#include "terrain/analysis/box_pairs_p.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/volume_split_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

// A triangle counterclockwise in plan, with the plane through its corners.
struct Face {
  double x[3], y[3], z[3];
  double gx = 0, gy = 0;  // z = z[0] + gx (x - x[0]) + gy (y - y[0])
};

// False for a triangle without plan area or with a coordinate that is not finite.
bool ReadMeshFace(const TriangleMesh& m, std::int32_t i, Face& f) {
  m.GetTriangle(i, f.x[0], f.y[0], f.z[0], f.x[1], f.y[1], f.z[1], f.x[2], f.y[2], f.z[2]);
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(f.x[k]) || !std::isfinite(f.y[k]) || !std::isfinite(f.z[k])) return false;
  }
  const int turn = Orient2d(f.x[0], f.y[0], f.x[1], f.y[1], f.x[2], f.y[2]);
  if (turn == 0) return false;
  if (turn < 0) {
    std::swap(f.x[1], f.x[2]);
    std::swap(f.y[1], f.y[2]);
    std::swap(f.z[1], f.z[2]);
  }
  const double ux = f.x[1] - f.x[0], uy = f.y[1] - f.y[0], vx = f.x[2] - f.x[0], vy = f.y[2] - f.y[0];
  const double det = ux * vy - vx * uy;
  if (!(det > 0)) return false;  // turned by rounding: too thin to hold a volume
  const double du = f.z[1] - f.z[0], dv = f.z[2] - f.z[0];
  f.gx = (du * vy - dv * uy) / det;
  f.gy = (dv * ux - du * vx) / det;
  return true;
}

PlanTriangle PlanOf(const Face& f) {
  return {{f.x[0], f.x[1], f.x[2]}, {f.y[0], f.y[1], f.y[2]}};
}

struct Vertex {
  double x, y;
};

// A convex polygon of at most 3 + 3 corners (each clip by a half-plane adds at most one).
struct VolumePiece {
  Vertex v[8];
  int n = 0;
};

// Keeps the part of `p` on the left of (or on) the line u -> w.
void ClipLeft(const VolumePiece& p, const Vertex& u, const Vertex& w, VolumePiece& out) {
  out.n = 0;
  const double ex = w.x - u.x, ey = w.y - u.y;
  double s[8];
  for (int k = 0; k < p.n; ++k) s[k] = ex * (p.v[k].y - u.y) - ey * (p.v[k].x - u.x);
  for (int k = 0; k < p.n; ++k) {
    const int l = k + 1 == p.n ? 0 : k + 1;
    if (s[k] >= 0) out.v[out.n++] = p.v[k];
    if ((s[k] > 0 && s[l] < 0) || (s[k] < 0 && s[l] > 0)) {
      const double t = s[k] / (s[k] - s[l]);
      out.v[out.n++] = {p.v[k].x + t * (p.v[l].x - p.v[k].x), p.v[k].y + t * (p.v[l].y - p.v[k].y)};
    }
  }
}

}  // namespace

bool OverlayVolumes(const TriangleMesh& a, const TriangleMesh& b, double& above, double& below,
                    PercentSpan* progress, double* shared) {
  const std::int32_t na = a.TriangleCount(), nb = b.TriangleCount();
  if (na == 0 || nb == 0) return true;
  std::vector<Face> faces(static_cast<std::size_t>(nb) + 1);
  std::vector<PlanTriangle> plans(static_cast<std::size_t>(nb) + 1);
  for (std::int32_t j = 1; j <= nb; ++j) {
    Face& f = faces[static_cast<std::size_t>(j)];
    const bool ok = ReadMeshFace(b, j, f);
    // A box that is not finite is handed to every query: only those of triangles that
    // are not finite themselves.
    plans[static_cast<std::size_t>(j)] = PlanOf(f);
    if (!ok) f.x[0] = NAN;  // passed over below
  }
  // Only pairs that share no point are left out (their clip is empty): the sums take
  // the same pieces in the same order.
  const BoxPairs pairs(plans);
  std::vector<PlanTriangle>().swap(plans);
  std::vector<std::int32_t> js;
  double up = 0, down = 0, area_sum = 0;
  for (std::int32_t i = 1; i <= na; ++i) {
    if (progress != nullptr && !progress->Step(i)) return false;
    Face A;
    if (!ReadMeshFace(a, i, A)) continue;
    const PlanTriangle plan = PlanOf(A);
    const PlanBox box = plan.Box();
    pairs.Candidates(plan, js);
    // Local plan coordinates about A's first corner.
    const double ox = A.x[0], oy = A.y[0];
    VolumePiece whole;
    whole.n = 3;
    for (int k = 0; k < 3; ++k) whole.v[k] = {A.x[k] - ox, A.y[k] - oy};
    for (const std::int32_t j : js) {
      const Face& B = faces[static_cast<std::size_t>(j)];
      if (std::isnan(B.x[0])) continue;
      const PlanBox bb = PlanOf(B).Box();
      if (bb.xmin > box.xmax || bb.xmax < box.xmin || bb.ymin > box.ymax || bb.ymax < box.ymin) continue;
      const Vertex bv[3] = {{B.x[0] - ox, B.y[0] - oy}, {B.x[1] - ox, B.y[1] - oy}, {B.x[2] - ox, B.y[2] - oy}};
      VolumePiece p = whole, q;
      ClipLeft(p, bv[0], bv[1], q);
      if (q.n < 3) continue;
      ClipLeft(q, bv[1], bv[2], p);
      if (p.n < 3) continue;
      ClipLeft(p, bv[2], bv[0], q);
      if (q.n < 3) continue;
      // The difference of the two planes at each corner of the piece.
      double d[8];
      for (int k = 0; k < q.n; ++k) {
        const double za = A.z[0] + A.gx * q.v[k].x + A.gy * q.v[k].y;
        const double zb = B.z[0] + B.gx * (q.v[k].x - bv[0].x) + B.gy * (q.v[k].y - bv[0].y);
        d[k] = za - zb;
      }
      for (int k = 1; k + 1 < q.n; ++k) {
        const double area = 0.5 * ((q.v[k].x - q.v[0].x) * (q.v[k + 1].y - q.v[0].y) -
                                   (q.v[k + 1].x - q.v[0].x) * (q.v[k].y - q.v[0].y));
        if (area > 0) {
          SplitLinearVolume(area, d[0], d[k], d[k + 1], up, down);
          area_sum += area;
        }
      }
    }
  }
  above += up;
  below += down;
  if (shared != nullptr) *shared += area_sum;
  return true;
}

// Two triangles share no ground when a side of one has the whole other beyond it, or
// within 1 mm of its line. Only triangles over the common box take part, the second
// mesh's filed by the cells they reach, so each triangle of the first meets its
// neighbours alone; the first pair that shares ground ends the search. Coordinates are
// taken relative to the box's corner: survey sites lie at national-grid coordinates.
bool FootprintsOverlap(const TriangleMesh& a, const TriangleMesh& b) {
  constexpr double kSliver = 0.001;
  double ax0 = 0, ay0 = 0, ax1 = 0, ay1 = 0, bx0 = 0, by0 = 0, bx1 = 0, by1 = 0, z = 0;
  a.GetExtents(ax0, ay0, z, ax1, ay1, z);
  b.GetExtents(bx0, by0, z, bx1, by1, z);
  const double x0 = std::max(ax0, bx0), y0 = std::max(ay0, by0);
  const double w = std::min(ax1, bx1) - x0, h = std::min(ay1, by1) - y0;
  if (!(w > kSliver && h > kSliver)) return false;

  // Triangle i of m about (x0, y0), when it is finite and reaches into the common box.
  const auto over_box = [&](const TriangleMesh& m, std::int32_t i, PlanTriangle& t) {
    double z1 = 0, z2 = 0, z3 = 0;
    m.GetTriangle(i, t.x[0], t.y[0], z1, t.x[1], t.y[1], z2, t.x[2], t.y[2], z3);
    for (int k = 0; k < 3; ++k) t.x[k] -= x0, t.y[k] -= y0;
    const PlanBox box = t.Box();
    return box.Finite() && !(box.xmax <= 0 || box.xmin >= w || box.ymax <= 0 || box.ymin >= h);
  };
  // Every side of p, read inwards, leaves some corner of q more than a sliver inside.
  const auto reaches = [](const PlanTriangle& p, const PlanTriangle& q) {
    const double turn = (p.x[1] - p.x[0]) * (p.y[2] - p.y[0]) - (p.y[1] - p.y[0]) * (p.x[2] - p.x[0]);
    if (turn == 0) return false;
    const double sense = turn > 0 ? 1 : -1;
    for (int i = 0; i < 3; ++i) {
      const int j = i == 2 ? 0 : i + 1;
      double inside = -std::numeric_limits<double>::infinity();
      for (int k = 0; k < 3; ++k) {
        inside = std::max(inside, sense * SignedLineDistance(q.x[k], q.y[k], p.x[i], p.y[i], p.x[j], p.y[j]));
      }
      if (!(inside > kSliver)) return false;
    }
    return true;
  };
  std::vector<PlanTriangle> tb(1);
  for (std::int32_t i = 1; i <= b.TriangleCount(); ++i) {
    PlanTriangle t;
    if (over_box(b, i, t)) tb.push_back(t);
  }
  if (tb.size() == 1) return false;
  const BoxPairs cells(tb);
  std::vector<std::int32_t> near;
  for (std::int32_t m = 1; m <= a.TriangleCount(); ++m) {
    PlanTriangle p;
    if (!over_box(a, m, p)) continue;
    cells.Candidates(p, near);
    for (const std::int32_t n : near) {
      const PlanTriangle& q = tb[static_cast<std::size_t>(n)];
      if (reaches(p, q) && reaches(q, p)) return true;
    }
  }
  return false;
}

}  // namespace mdv::terrain
