#pragma once
// Private to the terrain library: cut and fill between two TINs integrated over the
// plan overlay of their triangles, so that the volumes rest on the two surfaces alone
// (not on any re-triangulation of them).

namespace mdv::terrain {

class PercentSpan;
class TriangleMesh;

// Adds to `above` the volume where `a` lies above `b` and to `below` the volume where
// it lies below, over the plan area that both cover. Triangles without plan area or
// with a coordinate that is not finite hold no surface. With `progress`, reports by
// triangle of `a`; false when Esc stopped it (nothing added then). With `shared`, adds
// the plan area both cover.
//
// The plan is cut into tiles over `a`'s triangles, worked by `threads` threads (0: one
// a core) and summed in tile order, so the sums are the same bits however many work
// them. Only the calling thread reports and looks at Esc; the threads end before the
// call returns.
bool OverlayVolumes(const TriangleMesh& a, const TriangleMesh& b, double& above, double& below,
                    PercentSpan* progress = nullptr, double* shared = nullptr, int threads = 0);

}  // namespace mdv::terrain
