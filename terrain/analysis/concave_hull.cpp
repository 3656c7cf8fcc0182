// The outer outline of a TIN: its edges with one triangle only, chained from the first
// such edge of the edge list.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "terrain/analysis/segment_chain_p.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

std::unique_ptr<PointList> TriangleMesh::GetConcaveHull(bool ForceRebuildEdgeList) {
  if (ForceRebuildEdgeList || EdgeCount() == 0) GenerateEdgeList();
  std::vector<ChainSegment> segs;
  const std::int32_t np = PointCount();
  const std::vector<MeshEdge>& edges = triangles_.edges();
  for (std::size_t e = 1; e < edges.size(); ++e) {
    const MeshEdge& edge = edges[e];
    if (edge.TriB != 0) continue;
    // An edge naming no point of the table (an unindexed mesh) has no place.
    if (edge.Vertex1 < 1 || edge.Vertex1 > np || edge.Vertex2 < 1 || edge.Vertex2 > np) continue;
    segs.push_back({points()[static_cast<std::size_t>(edge.Vertex1)],
                    points()[static_cast<std::size_t>(edge.Vertex2)]});
  }
  if (segs.size() < 2) return nullptr;
  auto list = std::make_unique<PointList>();
  list->Model = tdPolyline;
  for (const TerrainPoint& p : ChainFromFirst(segs)) list->AddVertex(p.X, p.Y, p.Z);
  return list;
}

}  // namespace mdv::terrain
