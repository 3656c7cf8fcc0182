#pragma once
// Collects vertices and triangle indices and turns them into a mesh on the engine's
// device. Callable by member name too (Init, AddVertex, ConnectIndexes, vCount, ...),
// as the land reader fills it late-bound.

#include <cstdint>
#include <string>
#include <vector>

#include "base/object.h"
#include "scene3d/mesh.h"

namespace mdv::scene3d {

class MeshBuilder : public base::Dispatch<MeshBuilder> {
 public:
  MeshBuilder() { Init(); }

  // Writing a count changes the count alone: the next append resizes its list to the
  // count plus the new entries, keeping what fits.
  std::int32_t vCount = 0;
  std::int32_t iCount = 0;
  std::int16_t TextureMode = 0;
  float TexelU = 0, TexelV = 0;

  void Init();
  // Normal (0, 0, nz).
  void AddVertex(float x, float y, float z, float nz, float tu, float tv);
  // Stored as a 16-bit Integer: error 6 outside -32768..32767, after the entry (0) was
  // appended.
  void AddIndex(std::int32_t index);
  // A negative i1 shows "errore" and appends nothing; i2 and i3 are not checked.
  void ConnectIndexes(std::int16_t i1, std::int16_t i2, std::int16_t i3);
  // A new mesh of ceil(iCount / 3) faces (places the list does not fill take 0) and
  // vCount vertices, 16-bit indices, every face in subset 0. Error 91 without a device,
  // 5 with no vertex or no index; the builder is unchanged either way.
  D3DXMeshPtr ResolveMesh() const;

  // ---- shapes ----------------------------------------------------------------------------
  // Two vertices and the indices 0, 1 (an empty builder expected), resolved.
  D3DXMeshPtr Line(float x1, float y1, float z1, float x2, float y2, float z2);
  // Appends a corner of the closed outline and widens the x and y extents.
  void AddProfileVertex(float x, float y);
  // Appends a prism on the profile (profile x to x, profile y to z) from y = 0 to
  // y = depth: the caps when the profile triangulates (the top one only for depth != 0),
  // then one wall of two triangles per profile edge. Normals (0, 0, nz). Error 6 for an
  // index past 32,767; what was appended stays.
  void Extrude(float depth);
  // A new box centred on the origin (28 vertex slots, 12 faces, normals inwards, corner
  // texture coordinates); the builder is not touched. Error 91 without a device.
  D3DXMeshPtr CreateBoxWithTextureCoords(float width, float height, float depth) const;
  // Replaces the contents by the 3DFACE entities of a DXF file, each face two triangles
  // (1, 2, 3) and (1, 3, 4); not resolved. A file that cannot be read, or a fault while
  // reading, shows one critical message titled "Error in loading DXF file"; an unreadable
  // file ends the load. Faces past 8,192 would overflow the 16-bit indices: the load
  // stops before such a face with the same message.
  void LoadDXF(const std::string& file);
  std::span<const float> ProfileX() const { return profile_x_; }
  std::span<const float> ProfileY() const { return profile_y_; }

  std::span<const MeshVertex> VertexList() const { return vertices_; }
  std::span<const std::int16_t> IndexList() const { return indices_; }
  D3DVECTOR ExtentMin() const { return min_; }
  D3DVECTOR ExtentMax() const { return max_; }

  static std::vector<base::DispatchMember<MeshBuilder>> Members();

 private:
  std::vector<MeshVertex> vertices_;
  std::vector<std::int16_t> indices_;
  D3DVECTOR min_, max_;
  std::vector<float> profile_x_, profile_y_;

  void ProfileTexCoord(float x, float y, float& u, float& v) const;
};

}  // namespace mdv::scene3d
