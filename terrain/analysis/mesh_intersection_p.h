#pragma once
// Private to the terrain library: the plan overlay of two meshes as plain segment
// ends, for callers that read the pieces before (or instead of) handing them back as
// line objects.

#include <cstdint>
#include <vector>

#include "base/collection.h"
#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

class PercentSpan;
class TriangleMesh;

// The overlay segments that Mesh_Intersects_Mesh_2D of `mesh` with `cutting` hands
// back, in the same order: segment s runs from ends1[s] to ends2[s] (T is 0).
// With `corners`, also where each end came from: corners[2 s] for end 1 and
// corners[2 s + 1] for end 2 is 4 i + k when the end's plan position is that of corner
// k (1, 2, 3) of triangle i of `mesh`, bit for bit, and 0 otherwise (always 0 in a
// mesh of more than 2^29 - 1 triangles).
// With `progress`, reports by triangle of `mesh`; false when Esc stopped it (the
// tables then empty).
bool OverlaySegments(const TriangleMesh& mesh, const TriangleMesh* cutting,
                     std::vector<TerrainPoint>& ends1, std::vector<TerrainPoint>& ends2,
                     std::vector<std::int32_t>* corners = nullptr, PercentSpan* progress = nullptr);
// The segments as a new collection of two-point csPath lists; with `progress`, null
// when Esc stopped it.
base::CollectionPtr PathLines(const std::vector<TerrainPoint>& ends1,
                              const std::vector<TerrainPoint>& ends2, PercentSpan* progress = nullptr);

}  // namespace mdv::terrain
