/*
 * Publishes meshes and frames to late-bound callers through tables of named members, and turns a
 * late-bound argument back into a mesh. The handlers reach the scene object through the shared
 * pointer in its wrapper, so a property change acts on the frame itself, not on a copy.
 */
#include "scene3d/scene_objects.h"

#include "base/error.h"
#include "base/variant.h"
#include "scene3d/frame.h"
#include "scene3d/mesh.h"

namespace mdv::scene3d {

using base::InvokeKind;
using base::Variant;
using Args = std::span<Variant>;

std::vector<base::DispatchMember<D3DXMeshObject>> D3DXMeshObject::Members() {
  using M = D3DXMeshObject;
  return {
      {"GetNumFaces", InvokeKind::Method,
       [](M& m, Args) { return Variant(static_cast<std::int32_t>(m.mesh ? m.mesh->GetNumFaces() : 0)); }},
      {"GetNumVertices", InvokeKind::Method,
       [](M& m, Args) { return Variant(static_cast<std::int32_t>(m.mesh ? m.mesh->GetNumVertices() : 0)); }},
  };
}

std::vector<base::DispatchMember<FrameObject>> FrameObject::Members() {
  using F = FrameObject;
  // The new value of a property is the last argument. With no arguments size() - 1 would wrap
  // around, so index 0 is asked for instead.
  auto value = [](Args a) -> Variant& { return base::RequiredArg(a, a.empty() ? 0 : a.size() - 1); };
  return {
      {"ObjectName", InvokeKind::PropertyGet, [](F& f, Args) { return Variant(f.frame->ObjectName); }},
      {"ObjectName", InvokeKind::PropertyLet,
       [value](F& f, Args a) {
         f.frame->ObjectName = value(a).ToString();
         return Variant();
       }},
      {"Enabled", InvokeKind::PropertyGet, [](F& f, Args) { return Variant(f.frame->Enabled); }},
      {"Enabled", InvokeKind::PropertyLet,
       [value](F& f, Args a) {
         f.frame->Enabled = value(a).ToBool();
         return Variant();
       }},
      {"GetChildFrameCount", InvokeKind::Method, [](F& f, Args) { return Variant(f.frame->GetChildFrameCount()); }},
      {"GetChildMeshCount", InvokeKind::Method, [](F& f, Args) { return Variant(f.frame->GetChildMeshCount()); }},
  };
}

std::shared_ptr<D3DXMesh> MeshFromVariant(const Variant& v) {
  const std::shared_ptr<base::Object> object = v.ToObject();
  // Checked before the cast, which gives null for a wrong type too; otherwise Nothing and a type
  // error could not be told apart.
  if (!object) return nullptr;
  auto mesh = std::dynamic_pointer_cast<D3DXMeshObject>(object);
  if (!mesh) throw base::Error(base::kErrTypeMismatch, "Type mismatch: not a mesh");
  return mesh->mesh;
}

}  // namespace mdv::scene3d
