#pragma once
// Scene objects handed through late-bound calls: a D3DX mesh travels from the mesh
// builder's ResolveMesh to the engine's AddUserMesh, a frame comes back from the
// engine's Frame_GetObject. Each carries the typed object.

#include <memory>
#include <vector>

#include "base/object.h"

namespace mdv::scene3d {

class D3DXMesh;
class CD3DFrame;

class D3DXMeshObject : public base::Dispatch<D3DXMeshObject> {
 public:
  explicit D3DXMeshObject(std::shared_ptr<D3DXMesh> m) : mesh(std::move(m)) {}
  std::shared_ptr<D3DXMesh> mesh;

  // GetNumFaces, GetNumVertices.
  static std::vector<base::DispatchMember<D3DXMeshObject>> Members();
};

class FrameObject : public base::Dispatch<FrameObject> {
 public:
  explicit FrameObject(std::shared_ptr<CD3DFrame> f) : frame(std::move(f)) {}
  std::shared_ptr<CD3DFrame> frame;

  // ObjectName and Enabled (get and let), GetChildFrameCount, GetChildMeshCount.
  static std::vector<base::DispatchMember<FrameObject>> Members();
};

// The mesh a late-bound argument carries: null for Nothing; Error 13 for a value that is
// not a mesh.
std::shared_ptr<D3DXMesh> MeshFromVariant(const base::Variant& v);

}  // namespace mdv::scene3d
