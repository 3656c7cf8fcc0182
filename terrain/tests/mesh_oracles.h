#pragma once
// The straightforward (quadratic) forms of the mesh algorithms that the library does
// faster, kept as test oracles, and random meshes to compare them on.

#include <algorithm>
#include <cfloat>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "base/numbers.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/plane_elevation_p.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain::testing {

struct Tri {
  TerrainPoint a, b, c;
};

inline Tri TriangleOf(const TriangleMesh& m, std::int32_t t) {
  Tri r;
  m.GetTriangle(t, r.a.X, r.a.Y, r.a.Z, r.b.X, r.b.Y, r.b.Z, r.c.X, r.c.Y, r.c.Z);
  return r;
}

// Edge list: every entry paired with the first free entry of another triangle.
inline std::vector<MeshEdge> PlainEdgeList(const TriangleMesh& m) {
  std::vector<MeshEdge> e(1);
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    std::int32_t a = 0, b = 0, c = 0;
    m.GetTriangleIndexes(t, a, b, c);
    e.push_back({a, b, t, false, 0});
    e.push_back({b, c, t, false, 0});
    e.push_back({c, a, t, false, 0});
  }
  const std::size_t n = e.size() - 1;
  for (std::size_t i = 1; i <= n; ++i) {
    if (e[i].Visited) continue;
    for (std::size_t j = 1; j <= n; ++j) {
      if (e[j].Visited || e[j].TriA == e[i].TriA) continue;
      const bool same = (e[j].Vertex1 == e[i].Vertex1 && e[j].Vertex2 == e[i].Vertex2) ||
                        (e[j].Vertex1 == e[i].Vertex2 && e[j].Vertex2 == e[i].Vertex1);
      if (!same) continue;
      e[i].TriB = e[j].TriA;
      e[j].TriB = e[i].TriA;
      e[i].Visited = e[j].Visited = true;
      break;
    }
  }
  return e;
}

// Exact containment in the closed outline: no side has the point strictly on its far
// side (a flat triangle holds its segment).
inline bool PlainInOutline(const Tri& t, double x, double y) {
  for (double v : {x, y, t.a.X, t.a.Y, t.b.X, t.b.Y, t.c.X, t.c.Y}) {
    if (!std::isfinite(v)) return false;
  }
  const int s1 = Orient2d(t.a.X, t.a.Y, t.b.X, t.b.Y, x, y);
  const int s2 = Orient2d(t.b.X, t.b.Y, t.c.X, t.c.Y, x, y);
  const int s3 = Orient2d(t.c.X, t.c.Y, t.a.X, t.a.Y, x, y);
  const bool pos = s1 > 0 || s2 > 0 || s3 > 0, neg = s1 < 0 || s2 < 0 || s3 < 0;
  if (pos && neg) return false;
  return pos || neg || InTriangleBox(x, y, t.a, t.b, t.c);
}

// Squared plan distance from (x, y) to the closed outline (0 inside), plainly.
inline double PlainOutlineDistance2(const Tri& t, double x, double y) {
  if (PlainInOutline(t, x, y)) return 0;
  const TerrainPoint c[3] = {t.a, t.b, t.c};
  double best = HUGE_VAL;
  for (int k = 0; k < 3; ++k) {
    const double ax = c[k].X - x, ay = c[k].Y - y;
    const double dx = c[(k + 1) % 3].X - c[k].X, dy = c[(k + 1) % 3].Y - c[k].Y;
    const double len2 = dx * dx + dy * dy;
    const double s = std::clamp(len2 > 0 ? -(ax * dx + ay * dy) / len2 : 0, 0.0, 1.0);
    const double ex = ax + s * dx, ey = ay + s * dy;
    if (!std::isfinite(ex * ex + ey * ey)) return std::nan("");
    best = std::min(best, ex * ex + ey * ey);
  }
  return best > 0 ? best : DBL_MIN;
}

// Within 64 units in the last place of the largest coordinate (at most 0.001).
inline bool PlainWithinRounding(const Tri& t, double x, double y, double& d2) {
  double m = 0;
  for (double v : {x, y, t.a.X, t.a.Y, t.b.X, t.b.Y, t.c.X, t.c.Y}) m = std::max(m, std::abs(v));
  const double r = std::min(64 * DBL_EPSILON * m, 0.001);
  d2 = PlainOutlineDistance2(t, x, y);
  return d2 <= r * r;
}

// The triangle read at (x, y) and its elevation (dflt, triangle 0, when none), by
// linear scans: the first triangle whose outline holds the point, else the nearest
// within rounding (one with a sound plane first, the first in index order among
// equals). On it: at a corner, that corner's elevation; else its plane when rounding
// leaves it sound; else the plane of the nearest sound triangle within rounding; else
// along its path through the corner facing its longest side.
inline std::int32_t PlainElevation(const TriangleMesh& m, double x, double y, double dflt, double& z) {
  z = dflt;
  std::int32_t at = 0;
  for (std::int32_t i = 1; i <= m.TriangleCount() && at == 0; ++i) {
    if (PlainInOutline(TriangleOf(m, i), x, y)) at = i;
  }
  // The nearest triangle within rounding, sound (or any), and its plane.
  auto nearest = [&](bool sound_only, double& zs) {
    std::int32_t best = 0;
    double bd = HUGE_VAL;
    for (std::int32_t i = 1; i <= m.TriangleCount(); ++i) {
      const Tri t = TriangleOf(m, i);
      double d2 = 0, zt = 0;
      if (!PlainWithinRounding(t, x, y, d2) || !(d2 < bd)) continue;
      if (sound_only && !SoundPlaneElevation(t.a, t.b, t.c, x, y, zt)) continue;
      best = i, bd = d2, zs = zt;
    }
    return best;
  };
  double zs = 0;
  if (at == 0 && std::isfinite(x) && std::isfinite(y)) {
    at = nearest(true, zs);
    if (at == 0) at = nearest(false, zs);
  }
  if (at == 0) return 0;
  const Tri t = TriangleOf(m, at);
  for (const TerrainPoint& v : {t.a, t.b, t.c}) {
    if (v.X == x && v.Y == y) return z = v.Z, at;
  }
  if (SoundPlaneElevation(t.a, t.b, t.c, x, y, z)) return at;
  if (nearest(true, zs) != 0) return z = zs, at;
  const TerrainPoint c[3] = {t.a, t.b, t.c};
  auto len2 = [&](int k) {
    const double dx = c[(k + 1) % 3].X - c[k].X, dy = c[(k + 1) % 3].Y - c[k].Y;
    return dx * dx + dy * dy;
  };
  const int longest = len2(1) > len2(0) ? (len2(2) > len2(1) ? 2 : 1) : (len2(2) > len2(0) ? 2 : 0);
  double best = HUGE_VAL;
  for (int k = 0; k < 3; ++k) {
    if (k == longest) continue;
    const TerrainPoint& p = c[k];
    const TerrainPoint& q = c[(k + 1) % 3];
    const double dx = q.X - p.X, dy = q.Y - p.Y, l2 = dx * dx + dy * dy;
    const double s = l2 > 0 ? std::clamp(-((p.X - x) * dx + (p.Y - y) * dy) / l2, 0.0, 1.0) : 0;
    const double ex = p.X - x + s * dx, ey = p.Y - y + s * dy;
    if (ex * ex + ey * ey < best) best = ex * ex + ey * ey, z = p.Z + s * (q.Z - p.Z);
  }
  if (!std::isfinite(best)) z = 0;
  return at;
}

inline double PlainInterpolateZ(const TriangleMesh& m, double x, double y, double dflt) {
  double z = dflt;
  PlainElevation(m, x, y, dflt, z);
  return z;
}

inline std::int32_t PlainTriangleAt(const TriangleMesh& m, double x, double y) {
  for (std::int32_t i = 1; i <= m.TriangleCount(); ++i) {
    if (PlainInOutline(TriangleOf(m, i), x, y)) return i;
  }
  return 0;
}

// Reindex as the 101 x 101 cell grid with member lists does it: the expected vertex
// numbers (three per triangle, in order) and point table (slot 0 unused).
struct PlainIndexing {
  std::vector<std::int32_t> vertex_numbers;
  std::vector<TerrainPoint> points{1};
};

inline PlainIndexing PlainReindex(const TriangleMesh& m) {
  std::vector<Tri> tris;
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) tris.push_back(TriangleOf(m, t));
  Extents E;
  ResetBounds(E);
  for (const Tri& t : tris) {
    ExtendBounds(E, t.a);
    ExtendBounds(E, t.b);
    ExtendBounds(E, t.c);
  }
  const double cw = (E.Max.X - E.Min.X) / 100;
  const double ch = (E.Max.Y - E.Min.Y) / 100;
  std::vector<std::vector<std::int32_t>> cells(101 * 101);
  PlainIndexing r;
  auto add = [&](const TerrainPoint& p) {
    // A flat axis has one cell.
    const std::int32_t i = cw == 0 ? 0 : base::CLng((p.X - E.Min.X) / cw);
    const std::int32_t j = ch == 0 ? 0 : base::CLng((p.Y - E.Min.Y) / ch);
    std::vector<std::int32_t>& members = cells[static_cast<std::size_t>(i * 101 + j)];
    for (std::int32_t k : members) {
      const TerrainPoint& q = r.points[static_cast<std::size_t>(k)];
      if (std::abs(q.X - p.X) <= 0.001 && std::abs(q.Y - p.Y) <= 0.001 &&
          std::abs(q.Z - p.Z) <= 0.001) {
        return k;
      }
    }
    r.points.push_back(p);
    const auto k = static_cast<std::int32_t>(r.points.size()) - 1;
    r.points.back().T = k;
    members.push_back(k);
    return k;
  };
  for (const Tri& t : tris) {
    r.vertex_numbers.push_back(add(t.a));
    r.vertex_numbers.push_back(add(t.b));
    r.vertex_numbers.push_back(add(t.c));
  }
  return r;
}

// --- Random meshes ---------------------------------------------------------------------------

// A jittered grid of (n + 1) x (n + 1) points split into 2 n^2 triangles, with the
// vertices as the triangulation writes them, indexed by Reindex. `jitter` moves points
// off the grid, as a fraction of the cell.
inline std::unique_ptr<TriangleMesh> GridMesh(int n, double cell, double jitter, unsigned seed,
                                               bool reindex = true) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-jitter * cell, jitter * cell);
  std::uniform_real_distribution<double> hz(0, 50);
  std::vector<TerrainPoint> p((n + 1) * (n + 1));
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      p[static_cast<std::size_t>(j * (n + 1) + i)] = {i * cell + u(rng), j * cell + u(rng), hz(rng),
                                                      0};
    }
  }
  auto m = std::make_unique<TriangleMesh>();
  auto at = [&](int i, int j) { return p[static_cast<std::size_t>(j * (n + 1) + i)]; };
  auto add = [&](const TerrainPoint& a, const TerrainPoint& b, const TerrainPoint& c) {
    m->AddTriangle(a.X, a.Y, a.Z, 0, b.X, b.Y, b.Z, 0, c.X, c.Y, c.Z, 0);
  };
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      add(at(i, j), at(i, j + 1), at(i + 1, j));
      add(at(i + 1, j), at(i, j + 1), at(i + 1, j + 1));
    }
  }
  if (reindex) m->Reindex();
  return m;
}

// A soup of random triangles over a small box: overlapping, some degenerate (collinear
// or with repeated corners), some sharing corners exactly or within 0.0005, so that
// queries on shared edges and vertices and non-manifold edges all occur.
inline std::unique_ptr<TriangleMesh> SoupMesh(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 10);
  std::uniform_int_distribution<int> pick(0, 9);
  std::vector<TerrainPoint> pool;
  for (int k = 0; k < count; ++k) pool.push_back({std::round(u(rng) * 4) / 4, std::round(u(rng) * 4) / 4, u(rng), 0});
  auto m = std::make_unique<TriangleMesh>();
  auto corner = [&]() {
    TerrainPoint p = pool[static_cast<std::size_t>(rng() % pool.size())];
    const int kind = pick(rng);
    if (kind == 0) p.X += 0.0005;
    if (kind == 1) p = {u(rng), u(rng), u(rng), 0};
    return p;
  };
  for (int k = 0; k < count; ++k) {
    TerrainPoint a = corner(), b = corner(), c = corner();
    const int kind = pick(rng);
    if (kind == 0) c = TerrainPoint{(a.X + b.X) / 2, (a.Y + b.Y) / 2, c.Z, 0};  // collinear
    if (kind == 1) c = a;                                                       // repeated corner
    m->AddTriangle(a.X, a.Y, a.Z, 0, b.X, b.Y, b.Z, 0, c.X, c.Y, c.Z, 0);
  }
  m->Reindex();
  return m;
}

}  // namespace mdv::terrain::testing
