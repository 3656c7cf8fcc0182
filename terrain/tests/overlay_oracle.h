#pragma once
// An independent cut and fill oracle for tests: every pair of triangles of two meshes
// clipped against each other in plan in extended precision about a local origin, and
// over each piece the difference of the two triangles' planes clipped at zero and
// integrated through the piece's centroid. Candidate pairs come from a sweep over the
// second mesh's triangles sorted by their left edges (no grid), so the oracle shares
// neither arithmetic nor broad phase with the library.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain::testing {

struct OracleVolumes {
  double cut = 0, fill = 0;  // fill where the first mesh lies above the second
};

inline OracleVolumes OverlayOracle(const TriangleMesh& a, const TriangleMesh& b) {
  using R = long double;
  struct Pt {
    R x, y;
  };
  struct Face {
    Pt p[3];
    R z0 = 0, gx = 0, gy = 0;  // z = z0 + gx x + gy y (local)
    R xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  };
  // The local origin: a corner of a's first triangle (its stored extents may be stale).
  R ox = 0, oy = 0;
  if (a.TriangleCount() > 0) {
    double c[9];
    a.GetTriangle(1, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    if (std::isfinite(c[0]) && std::isfinite(c[1])) ox = c[0], oy = c[1];
  }
  auto faces = [&](const TriangleMesh& m) {
    std::vector<Face> out;
    for (std::int32_t i = 1; i <= m.TriangleCount(); ++i) {
      double c[9];
      m.GetTriangle(i, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
      Face f;
      R z[3];
      for (int k = 0; k < 3; ++k) f.p[k] = {R(c[3 * k]) - ox, R(c[3 * k + 1]) - oy}, z[k] = c[3 * k + 2];
      R det = (f.p[1].x - f.p[0].x) * (f.p[2].y - f.p[0].y) - (f.p[2].x - f.p[0].x) * (f.p[1].y - f.p[0].y);
      if (!(std::abs(det) > 0)) continue;
      if (det < 0) {
        std::swap(f.p[1], f.p[2]);
        std::swap(z[1], z[2]);
        det = -det;
      }
      const R ux = f.p[1].x - f.p[0].x, uy = f.p[1].y - f.p[0].y, vx = f.p[2].x - f.p[0].x,
              vy = f.p[2].y - f.p[0].y, du = z[1] - z[0], dv = z[2] - z[0];
      f.gx = (du * vy - dv * uy) / det;
      f.gy = (dv * ux - du * vx) / det;
      f.z0 = z[0] - f.gx * f.p[0].x - f.gy * f.p[0].y;
      f.xmin = std::min({f.p[0].x, f.p[1].x, f.p[2].x}), f.xmax = std::max({f.p[0].x, f.p[1].x, f.p[2].x});
      f.ymin = std::min({f.p[0].y, f.p[1].y, f.p[2].y}), f.ymax = std::max({f.p[0].y, f.p[1].y, f.p[2].y});
      out.push_back(f);
    }
    return out;
  };
  // The part of poly where value(p) >= 0 (value linear).
  auto clip = [](const std::vector<Pt>& poly, auto value) {
    std::vector<Pt> out;
    for (std::size_t k = 0; k < poly.size(); ++k) {
      const Pt p = poly[k], q = poly[(k + 1) % poly.size()];
      const R vp = value(p), vq = value(q);
      if (vp >= 0) out.push_back(p);
      if ((vp > 0 && vq < 0) || (vp < 0 && vq > 0)) {
        const R t = vp / (vp - vq);
        out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
      }
    }
    return out;
  };
  // A linear function's integral over a polygon: its area times the value at the
  // centroid (both worked out about the polygon's first corner).
  auto integral = [](const std::vector<Pt>& poly, auto value) -> R {
    if (poly.size() < 3) return 0;
    const Pt o = poly[0];
    R area = 0, cx = 0, cy = 0;
    for (std::size_t k = 0; k < poly.size(); ++k) {
      const Pt p{poly[k].x - o.x, poly[k].y - o.y};
      const Pt q{poly[(k + 1) % poly.size()].x - o.x, poly[(k + 1) % poly.size()].y - o.y};
      const R c = p.x * q.y - q.x * p.y;
      area += c;
      cx += (p.x + q.x) * c;
      cy += (p.y + q.y) * c;
    }
    if (area == 0) return 0;
    return std::abs(area / 2) * value(Pt{o.x + cx / (3 * area), o.y + cy / (3 * area)});
  };
  const std::vector<Face> fa = faces(a);
  std::vector<Face> fb = faces(b);
  std::sort(fb.begin(), fb.end(), [](const Face& p, const Face& q) { return p.xmin < q.xmin; });
  R widest = 0;
  for (const Face& g : fb) widest = std::max(widest, g.xmax - g.xmin);
  R fill = 0, cut = 0;
  for (const Face& f : fa) {
    auto from = std::lower_bound(fb.begin(), fb.end(), f.xmin - widest,
                                 [](const Face& g, R x) { return g.xmin < x; });
    for (auto it = from; it != fb.end() && it->xmin <= f.xmax; ++it) {
      const Face& g = *it;
      if (g.xmax < f.xmin || g.ymin > f.ymax || g.ymax < f.ymin) continue;
      std::vector<Pt> poly(f.p, f.p + 3);
      for (int k = 0; k < 3 && poly.size() >= 3; ++k) {
        const Pt u = g.p[k], w = g.p[(k + 1) % 3];
        poly = clip(poly, [&](Pt p) { return (w.x - u.x) * (p.y - u.y) - (w.y - u.y) * (p.x - u.x); });
      }
      if (poly.size() < 3) continue;
      auto d = [&](Pt p) { return (f.z0 - g.z0) + (f.gx - g.gx) * p.x + (f.gy - g.gy) * p.y; };
      auto nd = [&](Pt p) { return -d(p); };
      fill += integral(clip(poly, d), d);
      cut += integral(clip(poly, nd), nd);
    }
  }
  return {static_cast<double>(cut), static_cast<double>(fill)};
}

}  // namespace mdv::terrain::testing
