#pragma once
// The large project the workspace benchmarks save and open: 1M survey points on a grid
// with their TIN of 2M triangles, 100 contour lines of 2,000 points, 500 polylines and
// 500 texts, at survey coordinates.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "program/workspace/document.h"
#include "program/workspace/tests/grid_tin.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::bench {

inline void FillBigProject(workspace::Document& d) {
  mdv::workspace::Mesh& m = *d.ActiveMesh;
  workspace::FillGridTin(m, 1001, 500000, 5000000, [](int i, int j) {
    return 100 + 10 * std::sin(i / 50.0) * std::cos(j / 70.0);
  });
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
