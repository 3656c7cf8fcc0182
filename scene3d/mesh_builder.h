#pragma once
// Collects vertices and triangle indices and turns them into a mesh on the engine's
// device. Callable by member name too (Init, AddVertex, ConnectIndexes, vCount, ...),
// as the land reader fills it late-bound.

#include <cstdint>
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

  std::span<const MeshVertex> VertexList() const { return vertices_; }
  std::span<const std::int16_t> IndexList() const { return indices_; }
  D3DVECTOR ExtentMin() const { return min_; }
  D3DVECTOR ExtentMax() const { return max_; }

  static std::vector<base::DispatchMember<MeshBuilder>> Members();

 private:
  std::vector<MeshVertex> vertices_;
  std::vector<std::int16_t> indices_;
  D3DVECTOR min_, max_;
};

}  // namespace mdv::scene3d
