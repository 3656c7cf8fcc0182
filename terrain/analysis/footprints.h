#pragma once
// Whether two TINs have ground in common, asked before their cut and fill.

namespace mdv::terrain {

class TriangleMesh;

// Whether the plan footprints of two TINs share ground: some triangle of each covering
// more than a sliver (1 mm) of the same place. Triangles whose coordinates are not all
// finite hold no ground.
bool FootprintsOverlap(const TriangleMesh& a, const TriangleMesh& b);

}  // namespace mdv::terrain
