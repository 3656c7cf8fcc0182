#pragma once
// A peer yardstick for the anisotropic mesher: CGAL's Delaunay mesher on the same
// domain and angle bound, when the benchmarks were built with CGAL (Debian
// libcgal-dev, optional).

#include <cstdint>
#include <vector>

#include "bench/cgal_yardstick.h"

namespace mdv::bench {

struct PeerMesh {
  double seconds = -1;  // negative without CGAL
  double cpu_seconds = -1;  // process CPU time of the same span
  std::int64_t vertices = 0;
  std::int64_t triangles = 0;  // inside the hull
};

// Constrained Delaunay triangulation of `points` inside the closed ring `hull`, then
// refine_Delaunay_mesh_2 with the shape bound of `min_angle_degrees` and no size bound.
PeerMesh CgalMesh(const std::vector<PeerPoint>& points, const std::vector<PeerPoint>& hull,
                  double min_angle_degrees);

// The same, and in the timed span the mesh written out as arrays (vertex coordinates,
// the domain's triangles as vertex numbers): like for like with our call, which
// returns its mesh.
PeerMesh CgalMeshWritten(const std::vector<PeerPoint>& points, const std::vector<PeerPoint>& hull,
                         double min_angle_degrees);

}  // namespace mdv::bench
