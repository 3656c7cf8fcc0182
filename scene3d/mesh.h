#pragma once
// The mesh container: vertices of format 274 (position, normal, one texture
// coordinate pair), triangles as index triples, one subset number per face.
//
// Indices are 16-bit or 32-bit (the D3DXMESH_32BIT option); a 16-bit mesh refuses an
// index above 65535 (error 5) and holds at most 65535 vertices. Faces are counted from 0.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "scene3d/math3d.h"

namespace mdv::scene3d {

inline constexpr std::uint32_t D3DFVF_XYZ = 0x002;
inline constexpr std::uint32_t D3DFVF_NORMAL = 0x010;
inline constexpr std::uint32_t D3DFVF_DIFFUSE = 0x040;
inline constexpr std::uint32_t D3DFVF_TEX1 = 0x100;
// The one vertex format of the engine's meshes.
inline constexpr std::uint32_t kMeshFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;  // 274

inline constexpr std::uint32_t D3DXMESH_32BIT = 0x001;
inline constexpr std::uint32_t D3DXMESH_MANAGED = 0x220;
inline constexpr std::uint32_t D3DXMESHOPT_ATTRSORT = 0x2000000;
inline constexpr std::uint32_t D3DXMESHOPT_VERTEXCACHE = 0x4000000;
inline constexpr std::int32_t D3DFMT_INDEX16 = 101;
inline constexpr std::int32_t D3DFMT_INDEX32 = 102;

// The 32-byte vertex record of format 274.
struct MeshVertex {
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  float tu = 0, tv = 0;
};
static_assert(sizeof(MeshVertex) == 32);

// One run of faces with the same subset number, after OptimizeInplace.
struct D3DXATTRIBUTERANGE {
  std::uint32_t AttribId = 0;
  std::uint32_t FaceStart = 0;
  std::uint32_t FaceCount = 0;
  std::uint32_t VertexStart = 0;  // lowest vertex index the run uses
  std::uint32_t VertexCount = 0;  // highest - lowest + 1
};

class D3DXMesh;
using D3DXMeshPtr = std::shared_ptr<D3DXMesh>;

class D3DXMesh {
 public:
  // Vertices zeroed, indices 0, subsets 0. Error 5 for more than 65535 vertices
  // without D3DXMESH_32BIT, or a vertex format other than 274.
  D3DXMesh(std::uint32_t faces, std::uint32_t vertices, std::uint32_t options,
           std::uint32_t fvf = kMeshFVF);

  std::uint32_t GetNumFaces() const { return static_cast<std::uint32_t>(attributes_.size()); }
  std::uint32_t GetNumVertices() const { return static_cast<std::uint32_t>(vertices_.size()); }
  std::uint32_t GetFVF() const { return kMeshFVF; }
  std::uint32_t GetOptions() const { return options_; }
  std::uint32_t GetNumBytesPerVertex() const { return sizeof(MeshVertex); }
  bool Is32Bit() const { return (options_ & D3DXMESH_32BIT) != 0; }
  std::int32_t IndexFormat() const { return Is32Bit() ? D3DFMT_INDEX32 : D3DFMT_INDEX16; }

  std::span<MeshVertex> Vertices() { return vertices_; }
  std::span<const MeshVertex> Vertices() const { return vertices_; }
  // Three per face. Write through SetIndex so that 16-bit meshes stay in range.
  std::span<const std::uint32_t> Indices() const { return indices_; }
  void SetIndex(std::uint32_t position, std::uint32_t value);
  void SetIndices(std::span<const std::uint32_t> values);  // from position 0
  std::span<std::uint32_t> Attributes() { return attributes_; }
  std::span<const std::uint32_t> Attributes() const { return attributes_; }

  // A copy with other options (16 or 32-bit indices). Error 5 when the indices do not
  // fit 16 bits.
  D3DXMeshPtr CloneMesh(std::uint32_t options) const;

  // Vertex normals: the sum of the unnormalised face normals (v1 - v0) x (v2 - v0) of
  // the faces using the vertex, normalised; a vertex of degenerate faces only, or of no
  // face, gets (0, 0, 0). Faces with an index outside the vertices are skipped.
  void ComputeNormals();

  // Sorts the faces by subset number (stable, so faces of one subset keep their order)
  // and builds the attribute table; the vertex-cache flag changes nothing more.
  // `face_remap`, when given, receives the old face number of each new position.
  void OptimizeInplace(std::uint32_t flags, std::vector<std::uint32_t>* face_remap = nullptr);
  std::span<const D3DXATTRIBUTERANGE> GetAttributeTable() const { return attribute_table_; }

 private:
  std::uint32_t options_;
  std::vector<MeshVertex> vertices_;
  std::vector<std::uint32_t> indices_;
  std::vector<std::uint32_t> attributes_;
  std::vector<D3DXATTRIBUTERANGE> attribute_table_;
};

// Bounding box of the positions (NaN coordinates skipped). No usable vertex: false.
bool D3DXComputeBoundingBox(std::span<const MeshVertex> vertices, D3DVECTOR& min, D3DVECTOR& max);
// Sphere about the mean of the positions through the furthest one.
bool D3DXComputeBoundingSphere(std::span<const MeshVertex> vertices, D3DVECTOR& centre,
                               float& radius);

// A ray against every face of the mesh, both sides. The nearest face wins, the lower
// face number on equal distances. The hit point is v0 + u (v1 - v0) + v (v2 - v0) and
// `distance` is t in position + t direction (direction not normalised), t >= 0.
// Faces with NaN corners are never hit.
struct D3DXIntersectResult {
  bool hit = false;
  std::uint32_t face = 0;
  float u = 0, v = 0, distance = 0;
  std::uint32_t hit_count = 0;  // faces the ray meets
};
D3DXIntersectResult D3DXIntersect(const D3DXMesh& mesh, const D3DVECTOR& position,
                                  const D3DVECTOR& direction);
// The test against one triangle, in double; false when it misses or is parallel.
bool D3DXIntersectTri(const D3DVECTOR& p0, const D3DVECTOR& p1, const D3DVECTOR& p2,
                      const D3DVECTOR& position, const D3DVECTOR& direction, float& u, float& v,
                      float& distance);

// Shapes, all of format 274 with zero texture coordinates and outward normals, 16-bit
// indices, subset 0. The box is centred on the origin; the sphere has `slices` around z
// and `stacks` from +z to -z; the cylinder lies along z from -length / 2 (radius1) to
// +length / 2 (radius2) with caps; the polygon lies in the xy plane, centred, normal -z,
// one vertex per side plus the centre, sides of `length`. Error 5 for too few slices,
// stacks or sides (below 3, 2, 1 and 3) or a negative size.
D3DXMeshPtr D3DXCreateBox(float width, float height, float depth);
D3DXMeshPtr D3DXCreateSphere(float radius, std::uint32_t slices, std::uint32_t stacks);
D3DXMeshPtr D3DXCreateCylinder(float radius1, float radius2, float length, std::uint32_t slices,
                               std::uint32_t stacks);
D3DXMeshPtr D3DXCreatePolygon(float length, std::uint32_t sides);

}  // namespace mdv::scene3d
