#pragma once
// A survey on a unit grid of side x side points from (x0, y0) with its TIN of two
// triangles per cell, points numbered row by row: the large projects of the tests and
// benchmarks.

#include <cstdint>

#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::workspace {

template <class HeightAt>
void FillGridTin(Mesh& m, int side, double x0, double y0, HeightAt height) {
  terrain::TriangleMesh& tr = *m.Tr;
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      const double z = height(i, j);
      tr.AddPoint(x0 + i, y0 + j, z);
      m.pt->AddVertex(x0 + i, y0 + j, z, 0);
    }
  }
  double x[3], y[3], z[3];
  auto corner = [&](int k, int i, int j) {
    const std::int32_t n = j * side + i + 1;
    tr.GetPoint(n, x[k], y[k], z[k]);
    return n;
  };
  for (int j = 0; j + 1 < side; ++j) {
    for (int i = 0; i + 1 < side; ++i) {
      std::int32_t a = corner(0, i, j), b = corner(1, i + 1, j), c = corner(2, i + 1, j + 1);
      tr.AddTriangle(x[0], y[0], z[0], a, x[1], y[1], z[1], b, x[2], y[2], z[2], c);
      b = corner(1, i + 1, j + 1), c = corner(2, i, j + 1);
      tr.AddTriangle(x[0], y[0], z[0], a, x[1], y[1], z[1], b, x[2], y[2], z[2], c);
    }
  }
}

}  // namespace mdv::workspace
