#pragma once
// The mesh node of the scene graph: a named mesh with the materials and textures of its
// subsets, an override material, a texture-coordinate mode, a bounding sphere and the
// highlight of one selected face; its loads from X files and its MESH block of the
// scene file.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/object.h"
#include "scene3d/device/device.h"
#include "scene3d/mesh.h"

namespace mdv::scene3d {

namespace xfile {
class XData;
}

class CD3DMesh;
using CD3DMeshPtr = std::shared_ptr<CD3DMesh>;

class CD3DMesh {
 public:
  CD3DMesh();

  // Left by the last ExposeData.
  std::int32_t VertexCount = 0, FaceCount = 0, IndexCount = 0;
  std::string TreeKey;
  std::int16_t SelectedFace = 0;    // counted from 1; 0 = no highlight
  std::int16_t TextureMapMode = 0;  // 1, 2 or 9 set device states before textured draws
  D3DXMeshPtr Mesh;
  bool bUseMaterials = false, bUseMaterialOverride = false;
  std::string ObjectName;
  bool bSkinned = false;  // Render draws nothing while set
  float SphereRadius = 0;
  bool bHasSphere = false;

  // ---- drawing --------------------------------------------------------------------------
  // The selected face in SelectionMaterial on the engine's device; the device's material
  // is put back.
  void DrawSelectedFace();
  // Copies the three vertices of face SelectedFace - 1. Error 91 without a mesh, 9 for a
  // face past the mesh.
  void SetSelectedFace();
  // Opaque subsets (diffuse alpha exactly 1) and/or translucent ones (below 1); a subset
  // above 1 is drawn in neither. Without materials and override every subset is drawn
  // in the opaque call with the device's material. The selected face in both calls.
  void RenderEx(Direct3DDevice8& dev, bool opaque, bool alpha);
  // One pass, no alpha split, no texture-coordinate mode.
  void Render(Direct3DDevice8& dev);
  void RenderSkin() {}
  // The device states of the texture-coordinate mode (1, 2, 9; others set nothing),
  // never restored.
  void ApplyTextureMapMode(Direct3DDevice8& dev) const;
  void SetEnvironmentMappingTexture();
  void InvalidateDeviceObjects() {}
  void RestoreDeviceObjects() {}

  // ---- creation and materials ----------------------------------------------------------
  void Init() { bUseMaterials = true; }
  // Adopts a mesh built elsewhere: one empty material slot, materials off.
  void InitFromD3DXMesh(D3DXMeshPtr mesh);
  // One empty slot (0 … 0), no material in use, materials on, no mesh.
  void Destroy();
  std::int32_t GetMaterialCount() const { return MaterialCount; }
  std::int32_t NewMaterial();
  // The slots become 0 … n (n >= -1), keeping what fits.
  void SetMaterialCount(std::int32_t n);
  // Slots 0 … GetMaterialCount(); error 9 outside them (or before any slot exists).
  void SetMaterial(std::int32_t n, const D3DMATERIAL8& m);
  D3DMATERIAL8 GetMaterial(std::int32_t n) const;
  void SetMaterialTexture(std::int32_t n, Direct3DTexturePtr texture, const std::string& file);
  Direct3DTexturePtr GetMaterialTexture(std::int32_t n) const;
  void SetMaterialOverride(const D3DMATERIAL8& m);
  D3DMATERIAL8 GetMaterialOverride() const { return MaterialOverride; }
  std::string ClassName() const { return "CD3DMesh"; }
  // Tree view (1): a node "Knnn" under `key`; list box (3): "key    M-name"; both called
  // by member name.
  void ResolveTree(base::Object& tree, const std::string& key, std::int16_t control_type);

  // ---- loading and conversion ----------------------------------------------------------
  // The X file, else the media folder's; false (and an empty node) when neither loads.
  // The node is named by a random handle.
  bool InitFromFile(const std::string& name);
  // The same from the text of an X file in memory; `default_material`, when given, tells
  // whether the text had no material (the mesh then has the default one).
  bool InitFromXText(std::string_view text, bool* default_material = nullptr);
  // A mesh object of an X file, named uniquely after it. Errors reach the caller.
  bool InitFromXOF(const xfile::XData& meshdata);
  // Only vertex format 274 exists here: SetFVF and ConvertMeshToFVF copy the mesh; another
  // format is error 5 (ConvertMeshToFVF shows its text and gives null).
  void SetFVF(std::uint32_t fvf);
  D3DXMeshPtr ConvertMeshToFVF(std::uint32_t fvf) const;
  void ComputeNormals();  // errors ignored
  // Error 91 without a mesh.
  void FlipNormals();
  void Translate(float x, float y, float z);
  // Faces sorted by subset in a new mesh; error 91 without a mesh or adjacency.
  void Optimize();
  void SetAdjacencyBuffer(std::vector<std::uint32_t> adjacency) { Adjacency = std::move(adjacency); }
  const std::vector<std::uint32_t>& GetAdjacencyBuffer() const { return Adjacency; }
  // Copies vertices and indices (at the index buffer's width) for GetFacet and GetVertex.
  void ExposeData();
  // Face counted from 0; error 9 outside the copy.
  void GetFacet(std::int32_t face, std::int32_t& a, std::int32_t& b, std::int32_t& c) const;
  // Past the copy the outputs stay as they were; a negative index is error 9.
  void GetVertex(std::int32_t index, float& x, float& y, float& z) const;

  // ---- bounds --------------------------------------------------------------------------
  void GetLocalBox(D3DVECTOR& min_ext, D3DVECTOR& max_ext) const;
  void ComputeBoundingVolumes();
  D3DVECTOR SphereCenter() const { return BoundingCenter; }
  // Widens mn and mx with every vertex transformed by mat.
  void GetWorldBox(D3DVECTOR& mn, D3DVECTOR& mx, const D3DMATRIX& mat) const;

  // ---- scene file ----------------------------------------------------------------------
  // The MESH block at depth `ident`; the X text goes through memory. Error 5 for a vertex
  // that is not finite (nothing written then).
  void SaveMesh(std::ostream& nf, std::int32_t ident) const;
  // The block after its "BEGIN MESH" line, up to and including "END MESH".
  void LoadFromScene(std::istream& nf);

 private:
  void Draw(Direct3DDevice8& dev, std::size_t i, const D3DMATERIAL8& material, bool material_first);
  void CheckSlot(std::int32_t n) const;
  void ResizeSlots(std::size_t size);
  template <class Load>
  bool LoadFrom(Load load);

  std::int32_t MaterialCount = 0;
  std::vector<D3DMATERIAL8> Materials;  // slots 0 … MaterialCount; empty: no slot yet
  std::vector<Direct3DTexturePtr> Textures;
  std::vector<std::string> TextureNames;
  D3DMATERIAL8 MaterialOverride;
  D3DMATERIAL8 SelectionMaterial;
  MeshVertex SelectedVertices[3] = {};
  D3DVECTOR BoundingCenter;
  std::vector<std::uint32_t> Adjacency;
  std::vector<MeshVertex> VertexCopy;
  std::vector<std::uint32_t> IndexCopy;
};

}  // namespace mdv::scene3d
