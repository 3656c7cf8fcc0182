#pragma once
// The rolling terrain the frame tests and the scene benchmarks draw: a jittered grid of
// about `triangles` triangles cut into `pieces` meshes, the same every run.

#include <vector>

#include "scene3d/mesh.h"

namespace mdv::scene3d {
class Direct3DDevice8;
}

namespace mdv::scene3d::test {

std::vector<D3DXMeshPtr> Terrain(int triangles, int pieces);

// A checker texture, linear fog from 300 to 1400 and alpha blending: the frames that
// exercise every pixel stage at once.
void TextureFogAndBlend(Direct3DDevice8& dev);

}  // namespace mdv::scene3d::test
