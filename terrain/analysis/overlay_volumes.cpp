// Cut and fill over the plan overlay: each pair of triangles whose plan boxes meet
// (found through a grid of the second mesh's boxes) is clipped in plan, the first
// triangle against the second, about the first triangle's first corner, so that survey
// coordinates lose nothing to their size; over the piece the difference of the two
// planes is linear, and each triangle of the piece's fan is split at its zero line.

#include "terrain/analysis/overlay_volumes_p.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "terrain/analysis/box_pairs_p.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/volume_split_p.h"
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
bool ReadFace(const TriangleMesh& m, std::int32_t i, Face& f) {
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

PlanBox BoxOf(const Face& f) {
  return {std::min({f.x[0], f.x[1], f.x[2]}), std::min({f.y[0], f.y[1], f.y[2]}),
          std::max({f.x[0], f.x[1], f.x[2]}), std::max({f.y[0], f.y[1], f.y[2]})};
}

struct Vertex {
  double x, y;
};

// A convex polygon of at most 3 + 3 corners (each clip by a half-plane adds at most one).
struct Piece {
  Vertex v[8];
  int n = 0;
};

// Keeps the part of `p` on the left of (or on) the line u -> w.
void ClipLeft(const Piece& p, const Vertex& u, const Vertex& w, Piece& out) {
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
  std::vector<PlanBox> boxes(static_cast<std::size_t>(nb) + 1);
  for (std::int32_t j = 1; j <= nb; ++j) {
    Face& f = faces[static_cast<std::size_t>(j)];
    PlanBox& box = boxes[static_cast<std::size_t>(j)];
    const bool ok = ReadFace(b, j, f);
    // A box that is not finite is handed to every query: only those of triangles that
    // are not finite themselves.
    box = BoxOf(f);
    if (!ok) f.x[0] = NAN;  // passed over below
  }
  const BoxPairs pairs(boxes);
  std::vector<std::int32_t> js;
  double up = 0, down = 0, area_sum = 0;
  for (std::int32_t i = 1; i <= na; ++i) {
    if (progress != nullptr && !progress->Step(i)) return false;
    Face A;
    if (!ReadFace(a, i, A)) continue;
    const PlanBox box = BoxOf(A);
    pairs.Candidates(box, js);
    // Local plan coordinates about A's first corner.
    const double ox = A.x[0], oy = A.y[0];
    Piece whole;
    whole.n = 3;
    for (int k = 0; k < 3; ++k) whole.v[k] = {A.x[k] - ox, A.y[k] - oy};
    for (const std::int32_t j : js) {
      const Face& B = faces[static_cast<std::size_t>(j)];
      if (std::isnan(B.x[0])) continue;
      const PlanBox& bb = boxes[static_cast<std::size_t>(j)];
      if (bb.xmin > box.xmax || bb.xmax < box.xmin || bb.ymin > box.ymax || bb.ymax < box.ymin) continue;
      const Vertex bv[3] = {{B.x[0] - ox, B.y[0] - oy}, {B.x[1] - ox, B.y[1] - oy}, {B.x[2] - ox, B.y[2] - oy}};
      Piece p = whole, q;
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

}  // namespace mdv::terrain
