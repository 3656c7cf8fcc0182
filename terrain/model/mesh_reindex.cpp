#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "terrain/model/geometry.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/model/vertex_grid.h"

namespace mdv::terrain {

void TriangleMesh::Reindex() {
  last_error_code_ = ecNoErrors;
  props_.RemoveDeletedSets();

  VertexNumbering numbering = VertexNumbering::kOther;
  const std::vector<std::int32_t> numbers =
      IndexTriangleVertices(triangles_, TriangleCount(), &numbering);

  ResetBounds(bounds_);
  if (numbering == VertexNumbering::kSame && TriangleCount() == triangles_.count()) {
    // The vertex list is the point table as it stands: only its numbers are written.
    triangles_.NumberPoints();
    const std::vector<TerrainPoint>& points = triangles_.points();
    Extents bounds = bounds_;
    for (std::size_t i = 1; i < points.size(); ++i) ExtendBounds(bounds, points[i]);
    bounds_ = bounds;
    return;
  }
  // The point table is the vertex list, numbered in order of first use (copied
  // directly rather than through a point list).
  const std::vector<TerrainPoint>& grid = GridVertices();
  std::vector<TerrainPoint> points(grid.size());
  Extents bounds = bounds_;
  for (std::size_t i = 1; i < grid.size(); ++i) {
    points[i] = TerrainPoint{grid[i].X, grid[i].Y, grid[i].Z, static_cast<double>(i)};
    ExtendBounds(bounds, points[i]);
  }
  bounds_ = bounds;
  triangles_.Renumber(numbers, std::move(points), numbering != VertexNumbering::kOther);
}

}  // namespace mdv::terrain
