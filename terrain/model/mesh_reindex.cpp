#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "terrain/model/fresh_pages_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/model/vertex_grid.h"

namespace mdv::terrain {

void TriangleMesh::Reindex() {
  // Corners merged into one point leave triangles that name it twice: they have no
  // area and no file can hold them, so they go, and the rest is numbered again (the
  // points only they used go too). Each round drops a triangle, so this ends.
  // The vertex list goes with the call: kept, it held a second copy of the points
  // after every re-index (every save of a fresh TIN).
  struct Release {
    ~Release() { ReleaseVertexGrid(); }
  } release;
  for (;;) {
    ReindexOnce();
    const std::span<const CompactTriangle> tris = triangles_.compact_triangles();
    std::vector<bool> drop;
    for (std::size_t t = 1; t < tris.size(); ++t) {
      const CompactTriangle& c = tris[t];
      if (c.I1 != c.I2 && c.I2 != c.I3 && c.I1 != c.I3) continue;
      if (drop.empty()) drop.assign(tris.size(), false);
      drop[t] = true;
    }
    if (drop.empty()) break;
    RemoveTriangles(drop);
  }
}

void TriangleMesh::ReindexOnce() {
  last_error_code_ = ecNoErrors;
  props_.RemoveDeletedSets();

  VertexNumbering numbering = VertexNumbering::kOther;
  std::vector<std::int32_t> numbers;
  {
    // The numbering is most of the work; the tables are rebuilt after it.
    const ProgressShare share = ProgressShare::Part(0, 0.85);
    numbers = IndexTriangleVertices(triangles_, TriangleCount(), &numbering);
  }
  // The grid files no vertex without a position (a NaN or infinite coordinate) and
  // answers 0 for it; left so, the vertex would become the zero point at the next save
  // and open. It keeps a point of its own instead, so the mesh keeps its shape.
  if (std::find(numbers.begin(), numbers.end(), 0) != numbers.end()) {
    const MeshTriangleReader triangles = triangles_.reader();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      if (numbers[i] != 0) continue;
      const MeshTriangle tri = triangles[i / 3 + 1];
      const TerrainPoint& v = i % 3 == 0 ? tri.V1 : i % 3 == 1 ? tri.V2 : tri.V3;
      numbers[i] = AppendGridVertex(v);
    }
    numbering = VertexNumbering::kOther;
  }

  Extents bounds = bounds_;
  ResetBounds(bounds);
  if (numbering == VertexNumbering::kSame && TriangleCount() == triangles_.count()) {
    // The vertex list is the point table as it stands: only its numbers are written.
    triangles_.NumberPoints();
    const std::vector<TerrainPoint>& points = triangles_.points();
    for (std::size_t i = 1; i < points.size(); ++i) ExtendBounds(bounds, points[i]);
    bounds_ = bounds;
    NoteReindexed();
    return;
  }
  // The point table is the vertex list, numbered in order of first use (copied
  // directly rather than through a point list). Seconds at 10M points: it reports, and
  // the mesh is not touched before the table is whole (a stop leaves it as it was).
  const std::vector<TerrainPoint>& grid = GridVertices();
  std::vector<TerrainPoint> points;
  ReserveFresh(points, grid.size());
  points.emplace_back();
  for (std::size_t i = 1; i < grid.size(); ++i) {
    points.push_back(TerrainPoint{grid[i].X, grid[i].Y, grid[i].Z, static_cast<double>(i)});
    ExtendBounds(bounds, points.back());
    if ((i & 0xFFFF) == 0) ReportQuietly(0.85 + 0.05 * static_cast<double>(i) / static_cast<double>(grid.size()));
  }
  if (TriangleCount() >= kQuietItems) ReportQuietly(0.9);
  bounds_ = bounds;
  triangles_.Renumber(numbers, std::move(points), numbering != VertexNumbering::kOther);
  NoteReindexed();
}

void TriangleMesh::NoteReindexed() {
  reindexed_at_ = triangles_.revision();
  reindexed_bounds_ = bounds_;
}

bool TriangleMesh::AsReindexed() const {
  return reindexed_at_ == triangles_.revision() &&
         std::memcmp(&reindexed_bounds_, &bounds_, sizeof bounds_) == 0;
}

}  // namespace mdv::terrain
