#pragma once
// The rolling terrain the frame tests and the scene benchmarks draw: a jittered grid of
// about `triangles` triangles cut into `pieces` meshes, the same every run.

#include <vector>

#include "scene3d/mesh.h"

namespace mdv::scene3d::test {

std::vector<D3DXMeshPtr> Terrain(int triangles, int pieces);

}  // namespace mdv::scene3d::test
