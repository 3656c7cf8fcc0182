#pragma once
// An independent check of the two re-triangulations a cut and fill hands back beside
// its volumes, by plain loops in extended precision (no index, no code of the
// library's overlay or triangulator):
//  - every vertex of a result lies on its own survey: on the plane of a survey
//    triangle whose closed outline comes within a micrometre of it in plan;
//  - every overlay line is a chain of edges of the result: from a vertex within 0.001
//    of one end (in X and in Y) to one within 0.001 of the other, each step an edge
//    that moves on along the line, through vertices at most 0.001 beside it (a line
//    bends through the vertices that close to it);
//  - the two results are the same triangles in plan.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "base/collection.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain::testing {

// Every point of `result` on `survey` within `rel` of its elevation (relative to the
// larger of 1 and the elevation).
inline ::testing::AssertionResult VerticesOnSurvey(const TriangleMesh& result, const TriangleMesh& survey,
                                                   double rel = 1e-9) {
  using R = long double;
  struct Face {
    R x[3], y[3], z[3];
    R xmin, xmax, ymin, ymax;
  };
  std::vector<Face> faces;
  for (std::int32_t t = 1; t <= survey.TriangleCount(); ++t) {
    double c[9];
    survey.GetTriangle(t, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    Face f;
    for (int k = 0; k < 3; ++k) f.x[k] = c[3 * k], f.y[k] = c[3 * k + 1], f.z[k] = c[3 * k + 2];
    f.xmin = std::min({f.x[0], f.x[1], f.x[2]}), f.xmax = std::max({f.x[0], f.x[1], f.x[2]});
    f.ymin = std::min({f.y[0], f.y[1], f.y[2]}), f.ymax = std::max({f.y[0], f.y[1], f.y[2]});
    faces.push_back(f);
  }
  constexpr R kReach = 1e-6;
  for (std::int32_t i = 1; i <= result.PointCount(); ++i) {
    double px = 0, py = 0, pz = 0;
    result.GetPoint(i, px, py, pz);
    bool near = false;
    R closest = 1e300;
    for (const Face& f : faces) {
      if (px < f.xmin - kReach || px > f.xmax + kReach || py < f.ymin - kReach || py > f.ymax + kReach) continue;
      // About the first corner, so that survey coordinates keep their digits.
      const R x = R(px) - f.x[0], y = R(py) - f.y[0];
      const R ux = f.x[1] - f.x[0], uy = f.y[1] - f.y[0], vx = f.x[2] - f.x[0], vy = f.y[2] - f.y[0];
      const R det = ux * vy - vx * uy;
      if (det == 0) continue;
      // Distance from the closed outline: 0 inside, else to the nearest side.
      const R s = (x * vy - vx * y) / det, t = (ux * y - x * uy) / det;
      R dist = 0;
      if (s < 0 || t < 0 || s + t > 1) {
        dist = 1e300;
        const R cx[4] = {0, ux, vx, 0}, cy[4] = {0, uy, vy, 0};
        for (int k = 0; k < 3; ++k) {
          const R dx = cx[k + 1] - cx[k], dy = cy[k + 1] - cy[k];
          const R len2 = dx * dx + dy * dy;
          const R f2 = len2 > 0 ? std::clamp(((x - cx[k]) * dx + (y - cy[k]) * dy) / len2, R(0), R(1)) : R(0);
          dist = std::min(dist, std::hypot(x - cx[k] - f2 * dx, y - cy[k] - f2 * dy));
        }
      }
      if (dist > kReach) continue;
      near = true;
      const R z = f.z[0] + s * (f.z[1] - f.z[0]) + t * (f.z[2] - f.z[0]);
      const R off = std::abs(z - R(pz)) / std::max(R(1), std::abs(z));
      closest = std::min(closest, off);
      if (off <= rel) break;
    }
    if (!near) {
      return ::testing::AssertionFailure() << "point " << i << " (" << px << ", " << py << ") lies off the survey";
    }
    if (closest > rel) {
      return ::testing::AssertionFailure() << "point " << i << " (" << px << ", " << py << ", " << pz
                                           << ") is " << static_cast<double>(closest)
                                           << " (relative) off the survey's elevation";
    }
  }
  return ::testing::AssertionSuccess();
}

// Every two-point line of `lines` a chain of edges of `result` (see above).
inline ::testing::AssertionResult LinesAreEdgeChains(const TriangleMesh& result, const base::Collection& lines) {
  const std::int32_t n = result.PointCount();
  std::vector<std::array<double, 2>> p(static_cast<std::size_t>(n) + 1);
  for (std::int32_t i = 1; i <= n; ++i) {
    double z = 0;
    result.GetPoint(i, p[static_cast<std::size_t>(i)][0], p[static_cast<std::size_t>(i)][1], z);
  }
  std::vector<std::vector<std::int32_t>> next(static_cast<std::size_t>(n) + 1);
  for (std::int32_t t = 1; t <= result.TriangleCount(); ++t) {
    std::int32_t v[3];
    result.GetTriangleIndexes(t, v[0], v[1], v[2]);
    for (int k = 0; k < 3; ++k) {
      next[static_cast<std::size_t>(v[k])].push_back(v[(k + 1) % 3]);
      next[static_cast<std::size_t>(v[(k + 1) % 3])].push_back(v[k]);
    }
  }
  // Within 0.001 as the program decides it: the box x - 0.001 <= q <= x + 0.001 in
  // doubles, whose sides round to the coordinates' own spacing (up to 4.7e-10 m at
  // 5e6), or within 1e-12 more than 0.001.
  auto within = [](double q, double x) {
    return (x - 0.001 <= q && q <= x + 0.001) || std::abs(q - x) <= 0.001 * (1 + 1e-9);
  };
  auto near_end = [&](double x, double y) {
    std::vector<std::int32_t> out;
    for (std::int32_t i = 1; i <= n; ++i) {
      const auto& q = p[static_cast<std::size_t>(i)];
      if (within(q[0], x) && within(q[1], y)) out.push_back(i);
    }
    return out;
  };
  using R = long double;
  for (std::int32_t k = 1; k <= lines.Count(); ++k) {
    const auto line = std::dynamic_pointer_cast<PointList>(lines.Item(k).ToObject());
    if (!line || line->Count() != 2) return ::testing::AssertionFailure() << "line " << k << " is no two-point list";
    double x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0;
    line->GetPoint(1, x1, y1, z1);
    line->GetPoint(2, x2, y2, z2);
    const std::vector<std::int32_t> from = near_end(x1, y1), to = near_end(x2, y2);
    if (from.empty() || to.empty()) {
      return ::testing::AssertionFailure() << "line " << k << " (" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2
                                           << ") has an end near no vertex";
    }
    bool found = false;
    for (const std::int32_t a : from) {
      for (const std::int32_t b : to) {
        if (a == b) {
          found = true;
          break;
        }
        const auto& pa = p[static_cast<std::size_t>(a)];
        const auto& pb = p[static_cast<std::size_t>(b)];
        const R dx = R(pb[0]) - pa[0], dy = R(pb[1]) - pa[1], len2 = dx * dx + dy * dy;
        // Position along a-b (0 at a, 1 at b) and distance beside it.
        auto along = [&](std::int32_t v) {
          const auto& q = p[static_cast<std::size_t>(v)];
          return ((R(q[0]) - pa[0]) * dx + (R(q[1]) - pa[1]) * dy) / len2;
        };
        auto beside = [&](std::int32_t v) {
          const auto& q = p[static_cast<std::size_t>(v)];
          return std::abs((R(q[1]) - pa[1]) * dx - (R(q[0]) - pa[0]) * dy) / std::sqrt(len2);
        };
        // Moving on strictly, the walk ends; a vertex left behind leads nowhere.
        std::vector<char> seen(static_cast<std::size_t>(n) + 1, 0);
        std::function<bool(std::int32_t)> walk = [&](std::int32_t u) {
          if (u == b) return true;
          if (seen[static_cast<std::size_t>(u)]) return false;
          seen[static_cast<std::size_t>(u)] = 1;
          const R tu = along(u);
          for (const std::int32_t w : next[static_cast<std::size_t>(u)]) {
            const R tw = along(w);
            if (tw > tu && tw <= 1 && beside(w) <= R(0.001) * (1 + 1e-6) && walk(w)) return true;
          }
          return false;
        };
        if (walk(a)) {
          found = true;
          break;
        }
      }
      if (found) break;
    }
    if (!found) {
      return ::testing::AssertionFailure() << "line " << k << " (" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2
                                           << ") is no chain of edges";
    }
  }
  return ::testing::AssertionSuccess();
}

// The same triangles in plan, in any order and turn.
inline ::testing::AssertionResult SameTrianglesInPlan(const TriangleMesh& a, const TriangleMesh& b) {
  using Plan = std::array<std::array<double, 2>, 3>;
  auto plan = [](const TriangleMesh& m) {
    std::vector<Plan> out;
    for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
      double c[9];
      m.GetTriangle(t, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
      Plan f = {{{c[0], c[1]}, {c[3], c[4]}, {c[6], c[7]}}};
      std::sort(f.begin(), f.end());
      out.push_back(f);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<Plan> pa = plan(a), pb = plan(b);
  if (pa == pb) return ::testing::AssertionSuccess();
  std::vector<Plan> only;
  std::set_symmetric_difference(pa.begin(), pa.end(), pb.begin(), pb.end(), std::back_inserter(only));
  ::testing::AssertionResult r = ::testing::AssertionFailure();
  r << pa.size() << " against " << pb.size() << " triangles, " << only.size() << " in one only";
  if (!only.empty()) r << ", as (" << only[0][0][0] << ", " << only[0][0][1] << ")";
  return r;
}

}  // namespace mdv::terrain::testing
