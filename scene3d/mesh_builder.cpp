/*
 * Accumulates vertices and 16-bit triangle indices in two growing lists and turns them into a
 * fresh mesh on request. The public counts, not the list sizes, decide where an append lands: each
 * append here first cuts or pads its list to the count, then writes the new size back. ResolveMesh
 * reads the same lists and counts without changing them, so appending can go on after a mesh was
 * taken. The table at the end offers the counts, the texture fields and the methods by name,
 * converting the arguments before the typed method runs.
 */
#include "scene3d/mesh_builder.h"

#include "base/error.h"
#include "base/variant.h"
#include "platform/host.h"
#include "scene3d/d3d_util.h"
#include "scene3d/pub_dx.h"
#include "scene3d/scene_objects.h"

namespace mdv::scene3d {

// TextureMode, TexelU and TexelV keep their values. Profile and extents are reset together because
// the cap texture coordinates are worked out from both.
void MeshBuilder::Init() {
  profile_x_.clear();
  profile_y_.clear();
  vertices_.clear();
  indices_.clear();
  vCount = 0;
  iCount = 0;
  // AddVertex never moves these extents; they follow the profile corners or the corners of a
  // loaded DXF file.
  min_ = MinStartVector();
  max_ = MaxStartVector();
}

void MeshBuilder::AddVertex(float x, float y, float z, float nz, float tu, float tv) {
  // The list keeps its capacity: appends stay amortised even after a count was written.
  vertices_.resize(static_cast<std::size_t>(vCount < 0 ? 0 : vCount));
  // With three vertices held and vCount set to 5, two zeroed ones fill slots 3 and 4 and this one
  // becomes number 5; with vCount set to 1, the last two are dropped and it becomes number 1.
  vertices_.push_back({x, y, z, 0, 0, nz, tu, tv});
  vCount = static_cast<std::int32_t>(vertices_.size());
}

void MeshBuilder::AddIndex(std::int32_t index) {
  indices_.resize(static_cast<std::size_t>(iCount < 0 ? 0 : iCount));
  indices_.push_back(0);
  // Settled before the range test, so that list and count still agree when the error leaves this
  // method.
  iCount = static_cast<std::int32_t>(indices_.size());
  if (index < -32768 || index > 32767) throw base::Error(6, "Overflow");
  indices_.back() = static_cast<std::int16_t>(index);
}

void MeshBuilder::ConnectIndexes(std::int16_t i1, std::int16_t i2, std::int16_t i3) {
  if (i1 < 0) {
    platform::Host().MessageBox("errore", 0, "");
    // Leaves before the resize, so a count written from outside stays pending until the next
    // append that succeeds.
    return;
  }
  indices_.resize(static_cast<std::size_t>(iCount < 0 ? 0 : iCount));
  indices_.insert(indices_.end(), {i1, i2, i3});
  iCount = static_cast<std::int32_t>(indices_.size());
}

D3DXMeshPtr MeshBuilder::ResolveMesh() const {
  if (!Globals().g_dev) throw base::Error(91, "Object variable or With block variable not set");
  if (vCount <= 0 || iCount <= 0) throw base::Error(5, "Invalid procedure call or argument");
  const std::size_t nv = static_cast<std::size_t>(vCount), ni = static_cast<std::size_t>(iCount);
  // A count may have been raised from outside with no append since; the copies below would then
  // read past the stored entries.
  if (nv > vertices_.size() || ni > indices_.size())
    throw base::Error(5, "Invalid procedure call or argument");
  // Rounds up: 7 indices give (7 + 2) / 3 = 3 faces, whose nine places end in two zeros.
  const std::uint32_t faces = static_cast<std::uint32_t>((ni + 2) / 3);
  std::vector<std::uint32_t> idx(std::size_t{faces} * 3, 0);
  // The 16-bit entries are copied as they are; one outside the vertices (a negative
  // i2, say) makes a face that drawing, normals and picking skip.
  for (std::size_t i = 0; i < ni; ++i) idx[i] = static_cast<std::uint16_t>(indices_[i]);
  // Without the 32-bit flag the mesh takes index values up to 65535, which the 16-bit cast above
  // cannot exceed: -1 arrives as 65535.
  auto mesh = std::make_shared<D3DXMesh>(faces, static_cast<std::uint32_t>(nv), D3DXMESH_MANAGED);
  std::copy(vertices_.begin(), vertices_.begin() + static_cast<std::ptrdiff_t>(nv), mesh->Vertices().begin());
  mesh->SetIndices(idx);
  return mesh;
}

std::vector<base::DispatchMember<MeshBuilder>> MeshBuilder::Members() {
  using base::InvokeKind;
  using base::Variant;
  using Args = std::span<Variant>;
  // Property setters ask for the last argument, where the new value stands; methods count theirs
  // from 0.
  auto arg = [](Args a, std::size_t i) -> Variant& { return base::RequiredArg(a, i); };
  return {
      {"vCount", InvokeKind::PropertyGet, [](MeshBuilder& b, Args) { return Variant(b.vCount); }},
      {"vCount", InvokeKind::PropertyLet,
       [arg](MeshBuilder& b, Args a) { b.vCount = arg(a, a.size() - 1).ToLong(); return Variant(); }},
      {"iCount", InvokeKind::PropertyGet, [](MeshBuilder& b, Args) { return Variant(b.iCount); }},
      {"iCount", InvokeKind::PropertyLet,
       [arg](MeshBuilder& b, Args a) { b.iCount = arg(a, a.size() - 1).ToLong(); return Variant(); }},
      {"TextureMode", InvokeKind::PropertyGet, [](MeshBuilder& b, Args) { return Variant(b.TextureMode); }},
      {"TextureMode", InvokeKind::PropertyLet,
       [arg](MeshBuilder& b, Args a) { b.TextureMode = arg(a, a.size() - 1).ToInteger(); return Variant(); }},
      {"TexelU", InvokeKind::PropertyGet, [](MeshBuilder& b, Args) { return Variant(b.TexelU); }},
      {"TexelU", InvokeKind::PropertyLet,
       [arg](MeshBuilder& b, Args a) { b.TexelU = arg(a, a.size() - 1).ToSingle(); return Variant(); }},
      {"TexelV", InvokeKind::PropertyGet, [](MeshBuilder& b, Args) { return Variant(b.TexelV); }},
      {"TexelV", InvokeKind::PropertyLet,
       [arg](MeshBuilder& b, Args a) { b.TexelV = arg(a, a.size() - 1).ToSingle(); return Variant(); }},
      {"Init", InvokeKind::Method, [](MeshBuilder& b, Args) { b.Init(); return Variant(); }},
      {"AddVertex", InvokeKind::Method,
       [arg](MeshBuilder& b, Args a) {
         b.AddVertex(arg(a, 0).ToSingle(), arg(a, 1).ToSingle(), arg(a, 2).ToSingle(),
                     arg(a, 3).ToSingle(), arg(a, 4).ToSingle(), arg(a, 5).ToSingle());
         return Variant();
       }},
      {"AddIndex", InvokeKind::Method,
       [arg](MeshBuilder& b, Args a) { b.AddIndex(arg(a, 0).ToLong()); return Variant(); }},
      {"ConnectIndexes", InvokeKind::Method,
       [arg](MeshBuilder& b, Args a) {
         // Narrowed to 16 bits here, before the call, whereas AddIndex receives a Long and tests
         // the range itself.
         b.ConnectIndexes(arg(a, 0).ToInteger(), arg(a, 1).ToInteger(), arg(a, 2).ToInteger());
         return Variant();
       }},
      // The mesh as an object for the engine's AddUserMesh.
      {"ResolveMesh", InvokeKind::Method,
       [](MeshBuilder& b, Args) { return Variant(std::make_shared<D3DXMeshObject>(b.ResolveMesh())); }},
  };
}

}  // namespace mdv::scene3d
