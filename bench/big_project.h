#pragma once
// The large project the workspace benchmarks save and open: 1M survey points on a grid
// with their TIN of 2M triangles, 100 contour lines of 2,000 points, 500 polylines and
// 500 texts, at survey coordinates.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::bench {

inline void FillBigProject(workspace::Document& d) {
  constexpr int kSide = 1001;
  mdv::workspace::Mesh& m = *d.ActiveMesh;
  auto& tr = *m.Tr;
  for (int j = 0; j < kSide; ++j) {
    for (int i = 0; i < kSide; ++i) {
      const double z = 100 + 10 * std::sin(i / 50.0) * std::cos(j / 70.0);
      tr.AddPoint(500000 + i, 5000000 + j, z);
      m.pt->AddVertex(500000 + i, 5000000 + j, z, 0);
    }
  }
  double x[3], y[3], z[3];
  auto corner = [&](int k, int i, int j) {
    const std::int32_t n = j * kSide + i + 1;
    tr.GetPoint(n, x[k], y[k], z[k]);
    return n;
  };
  for (int j = 0; j + 1 < kSide; ++j) {
    for (int i = 0; i + 1 < kSide; ++i) {
      std::int32_t a = corner(0, i, j), b = corner(1, i + 1, j), c = corner(2, i + 1, j + 1);
      tr.AddTriangle(x[0], y[0], z[0], a, x[1], y[1], z[1], b, x[2], y[2], z[2], c);
      b = corner(1, i + 1, j + 1), c = corner(2, i, j + 1);
      tr.AddTriangle(x[0], y[0], z[0], a, x[1], y[1], z[1], b, x[2], y[2], z[2], c);
    }
  }
  for (int k = 0; k < 100; ++k) {
    auto line = std::make_shared<mdv::terrain::PointList>();
    for (int p = 0; p < 2000; ++p)
      line->AddVertex(500000 + p * 0.5, 5000000 + k * 10 + std::sin(p), 90 + k * 0.2, 0);
    m.Levels.push_back(line);
  }
  for (int k = 0; k < 500; ++k) {
    auto line = std::make_shared<mdv::terrain::PointList>();
    line->Model = mdv::terrain::tdPolyline;
    for (int p = 0; p < 10; ++p) line->AddVertex(500000 + k + p, 5000000 + p, 0, 0);
    d.DrawingObjects.emplace_back(line);
    auto text = std::make_shared<mdv::workspace::cObj>();
    text->ClassType = "txt";
    text->Text = "Quota " + std::to_string(k);
    text->XPos = 500000 + k;
    text->YPos = 5000000;
    d.DrawingObjects.emplace_back(text);
  }
}

}  // namespace mdv::bench
