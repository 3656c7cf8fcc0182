#pragma once
// Meshes from and to text X files.
//
// Loading: polygons become fans (0, i, i + 1); a vertex whose corners carry different
// normals in the normals' own faces is split (the copies go after the file's
// vertices, which keep their order); texture coordinates go with the vertex; the face
// materials become subset numbers. A mesh of more than 65,535 vertices gets 32-bit
// indices. The adjacency holds three faces per face (across edges 0-1, 1-2, 2-0 of the
// file's vertices; 0xFFFFFFFF for none). A mesh without materials in its file gets
// one, kDefaultMaterial, for all its faces (`default_material`). Errors (base::Error 5) for faces of under 3 corners, indices past the
// vertices, normals or material indices past their lists and counts that disagree.
//
// Saving writes the vertices, triangles, one normal and one texture coordinate per
// vertex and, when materials are given, a material list with one material per
// subset. Numbers are the shortest texts that read back to the same float, with ".";
// the text is the same for the same mesh, and it loads back bit for bit.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "scene3d/device/device.h"
#include "scene3d/mesh.h"
#include "scene3d/xfile/xfile.h"

namespace mdv::scene3d::xfile {

// The material of a mesh whose file gives it none: the engine's default, black and
// opaque, so the mesh is drawn (an empty list would draw nothing).
inline constexpr D3DMATERIAL8 kDefaultMaterial{{0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};

struct XMesh {
  D3DXMeshPtr mesh;
  std::vector<std::uint32_t> adjacency;
  std::vector<D3DMATERIAL8> materials;  // Ambient 0, as the file has none
  std::vector<std::string> texture_names;
  bool default_material = false;  // no mesh of the file had a material
};

// One "TID_D3DRMMesh" object.
XMesh LoadMeshFromXof(const XData& mesh);
// Every mesh of the file, frames' transforms applied, in one mesh (materials one after
// the other). Error 5 for a file without a mesh.
XMesh LoadMeshFromX(const XFile& file);

// Error 5 for a coordinate that is not finite (it could not be read back).
std::string SaveMeshToX(const D3DXMesh& mesh, std::span<const D3DMATERIAL8> materials,
                        std::span<const std::string> texture_names = {});

}  // namespace mdv::scene3d::xfile
