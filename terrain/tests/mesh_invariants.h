#pragma once
// Invariant checker of an indexed TIN, for every test that builds or changes a mesh:
//  - points are numbered: point i carries T = i;
//  - every vertex's T is a whole number naming a point that coincides with it (within
//    0.001 in X, Y and Z);
//  - no edge (unordered pair of vertex numbers) belongs to more than two triangles;
//  - the extents are exactly the bounds of the points.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain::testing {

// A mesh's extents, then its triangles as their corners give them: what a change that
// was to leave it as it was must leave.
inline std::vector<double> MeshShape(const TriangleMesh& m) {
  std::vector<double> shape(6);
  m.GetExtents(shape[0], shape[1], shape[2], shape[3], shape[4], shape[5]);
  double c[9];
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    m.GetTriangle(t, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    shape.insert(shape.end(), c, c + 9);
  }
  return shape;
}

inline ::testing::AssertionResult IsIndexedTin(const TriangleMesh& m, bool check_manifold = true) {
  const std::int32_t np = m.PointCount();
  double xmin = 1e30, ymin = 1e30, zmin = 1e30, xmax = -1e30, ymax = -1e30, zmax = -1e30;
  for (std::int32_t i = 1; i <= np; ++i) {
    double x = 0, y = 0, z = 0, t = 0;
    m.GetPoint(i, x, y, z, &t);
    if (t != i) return ::testing::AssertionFailure() << "point " << i << " carries T " << t;
    xmin = std::min(xmin, x), ymin = std::min(ymin, y), zmin = std::min(zmin, z);
    xmax = std::max(xmax, x), ymax = std::max(ymax, y), zmax = std::max(zmax, z);
  }
  double e[6];
  m.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  const double want[6] = {xmin, ymin, zmin, xmax, ymax, zmax};
  for (int k = 0; k < 6; ++k) {
    if (e[k] != want[k]) {
      return ::testing::AssertionFailure() << "extent " << k << " is " << e[k] << ", points give "
                                           << want[k];
    }
  }

  std::map<std::pair<std::int32_t, std::int32_t>, int> edge_uses;
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    double c[9];
    m.GetTriangle(t, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    std::int32_t idx[3];
    m.GetTriangleIndexes(t, idx[0], idx[1], idx[2]);
    for (int k = 0; k < 3; ++k) {
      if (idx[k] < 1 || idx[k] > np) {
        return ::testing::AssertionFailure() << "triangle " << t << " vertex " << k + 1
                                             << " names point " << idx[k];
      }
      double x = 0, y = 0, z = 0;
      m.GetPoint(idx[k], x, y, z);
      // A corner is its point, exactly: what a save and an open give back.
      if (!(x == c[3 * k] && y == c[3 * k + 1] && z == c[3 * k + 2])) {
        return ::testing::AssertionFailure() << "triangle " << t << " vertex " << k + 1
                                             << " differs from point " << idx[k];
      }
    }
    if (idx[0] == idx[1] || idx[1] == idx[2] || idx[0] == idx[2]) {
      return ::testing::AssertionFailure() << "triangle " << t << " names a point twice";
    }
    if (check_manifold) {
      for (int k = 0; k < 3; ++k) {
        const std::int32_t a = idx[k], b = idx[(k + 1) % 3];
        if (++edge_uses[{std::min(a, b), std::max(a, b)}] > 2) {
          return ::testing::AssertionFailure() << "edge " << a << "-" << b
                                               << " has more than two triangles";
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace mdv::terrain::testing
