#pragma once
// Private to the terrain library: cut and fill between two TINs integrated over the
// plan overlay of their triangles, so that the volumes rest on the two surfaces alone
// (not on any re-triangulation of them).

namespace mdv::terrain {

class TriangleMesh;

// Adds to `above` the volume where `a` lies above `b` and to `below` the volume where
// it lies below, over the plan area that both cover. Triangles without plan area or
// with a coordinate that is not finite hold no surface.
void OverlayVolumes(const TriangleMesh& a, const TriangleMesh& b, double& above, double& below);

}  // namespace mdv::terrain
