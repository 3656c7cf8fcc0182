#include "scene3d/frame.h"

#include "base/variant.h"
#include "scene3d/d3d_util.h"

namespace mdv::scene3d {

// ---- mesh node ------------------------------------------------------------------------

CD3DMesh::CD3DMesh() = default;

void CD3DMesh::InitFromD3DXMesh(D3DXMeshPtr mesh) {
  bUseMaterials = false;
  Materials.assign(2, D3DMATERIAL8{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0});
  Textures.assign(2, nullptr);
  TextureNames.assign(2, std::string());
  MaterialCount = 1;
  Mesh = std::move(mesh);
}

void CD3DMesh::ComputeNormals() {
  if (Mesh) Mesh->ComputeNormals();
}

void CD3DMesh::GetLocalBox(D3DVECTOR& min_ext, D3DVECTOR& max_ext) const {
  if (Mesh) D3DXComputeBoundingBox(Mesh->Vertices(), min_ext, max_ext);
}

void CD3DMesh::SetMaterial(std::int32_t n, const D3DMATERIAL8& m) {
  if (n < 0) return;
  if (static_cast<std::size_t>(n) >= Materials.size()) {
    Materials.resize(static_cast<std::size_t>(n) + 1);
    Textures.resize(static_cast<std::size_t>(n) + 1);
    TextureNames.resize(static_cast<std::size_t>(n) + 1);
  }
  Materials[static_cast<std::size_t>(n)] = m;
  bUseMaterials = true;
}

D3DMATERIAL8 CD3DMesh::GetMaterial(std::int32_t n) const {
  return n >= 0 && static_cast<std::size_t>(n) < Materials.size() ? Materials[static_cast<std::size_t>(n)]
                                                                  : D3DMATERIAL8{};
}

void CD3DMesh::SetMaterialTexture(std::int32_t n, Direct3DTexturePtr texture, const std::string& file) {
  if (n < 0) return;
  if (static_cast<std::size_t>(n) >= Textures.size()) SetMaterial(n, GetMaterial(n));
  Textures[static_cast<std::size_t>(n)] = std::move(texture);
  TextureNames[static_cast<std::size_t>(n)] = file;
  bUseMaterials = true;
}

void CD3DMesh::SetMaterialOverride(const D3DMATERIAL8& m) {
  MaterialOverride = m;
  bUseMaterialOverride = true;
}

void CD3DMesh::ApplyTextureMapMode(Direct3DDevice8& dev) const {
  switch (TextureMapMode) {
    case 1:
      dev.SetTransform(D3DTS_TEXTURE0, D3DXMatrixIdentity());
      dev.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
      dev.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
      dev.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
      break;
    case 2: {
      dev.SetRenderState(D3DRS_DITHERENABLE, 1);
      dev.SetRenderState(D3DRS_SPECULARENABLE, 0);
      for (std::uint32_t stage : {0u, 1u}) {
        dev.SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        dev.SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
      }
      dev.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
      dev.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      dev.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
      D3DMATRIX sphere{};  // camera-space normal x, y in -1..1 to u, v in 0..1
      sphere.m[0][0] = 0.5f;
      sphere.m[1][1] = -0.5f;
      sphere.m[2][2] = 1;
      sphere.m[3][0] = 0.5f;
      sphere.m[3][1] = 0.5f;
      sphere.m[3][3] = 1;
      dev.SetTransform(D3DTS_TEXTURE0, sphere);
      dev.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
      dev.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
      break;
    }
    case 9:
      dev.SetRenderState(D3DRS_WRAP0, 1);
      dev.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      dev.SetTransform(D3DTS_TEXTURE0, D3DXMatrixIdentity());
      dev.SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
      dev.SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_BORDER);
      break;
    default:
      break;
  }
}

void CD3DMesh::Draw(Direct3DDevice8& dev, std::int32_t i, const D3DMATERIAL8* material,
                    bool material_first) {
  const std::size_t k = static_cast<std::size_t>(i);
  Direct3DTexturePtr tex = k < Textures.size() ? Textures[k] : nullptr;
  if (material_first) dev.SetMaterial(*material);
  dev.SetTexture(0, tex);
  ApplyTextureMapMode(dev);
  if (!material_first) dev.SetMaterial(*material);
  dev.DrawSubset(*Mesh, static_cast<std::uint32_t>(i));
}

void CD3DMesh::RenderEx(Direct3DDevice8& dev, bool opaque, bool alpha) {
  if (!Mesh) return;
  auto material_of = [&](std::int32_t i) -> const D3DMATERIAL8* {
    if (bUseMaterials)
      return static_cast<std::size_t>(i) < Materials.size() ? &Materials[static_cast<std::size_t>(i)] : nullptr;
    return bUseMaterialOverride ? &MaterialOverride : nullptr;
  };
  if (opaque)
    for (std::int32_t i = 0; i < MaterialCount; ++i) {
      if (!bUseMaterials && !bUseMaterialOverride) {
        dev.DrawSubset(*Mesh, static_cast<std::uint32_t>(i));
        continue;
      }
      const D3DMATERIAL8* m = material_of(i);
      if (m && m->Diffuse.a == 1.0f) Draw(dev, i, m, bUseMaterials);
    }
  if (alpha && (bUseMaterials || bUseMaterialOverride))
    for (std::int32_t i = 0; i < MaterialCount; ++i) {
      const D3DMATERIAL8* m = material_of(i);
      if (m && m->Diffuse.a < 1.0f) Draw(dev, i, m, true);
    }
}

// ---- frames ---------------------------------------------------------------------------

CD3DFrame::CD3DFrame() : local_(D3DXMatrixIdentity()), matrix_(D3DXMatrixIdentity()) {
  Globals().g_identityMatrix = D3DXMatrixIdentity();
}

template <class T>
void CD3DFrame::Append(std::vector<T>& list, std::int32_t& capacity, T item) {
  if (capacity == 0) {
    capacity = 5;
  } else if (capacity <= static_cast<std::int32_t>(list.size())) {
    capacity += 5;
  }
  list.reserve(static_cast<std::size_t>(capacity) + 1);
  list.push_back(std::move(item));
}

void CD3DFrame::AddChild(CD3DFramePtr frame) { Append(children_, child_capacity_, std::move(frame)); }
void CD3DFrame::AddMesh(CD3DMeshPtr mesh) { Append(meshes_, mesh_capacity_, std::move(mesh)); }

CD3DMeshPtr CD3DFrame::AddD3DXMesh(D3DXMeshPtr mesh) {
  auto node = std::make_shared<CD3DMesh>();
  node->InitFromD3DXMesh(std::move(mesh));
  AddMesh(node);
  return node;
}

bool CD3DFrame::RemoveChild(const std::string& name) {
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (!children_[i]) continue;
    if (children_[i]->ObjectName == name) {
      children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
      child_capacity_ = static_cast<std::int32_t>(children_.size());
      return true;
    }
    if (children_[i]->RemoveChild(name)) return true;
  }
  return false;
}

void CD3DFrame::Destroy() {
  children_.clear();
  meshes_.clear();
  child_capacity_ = mesh_capacity_ = 0;
}

CD3DFrame::Found CD3DFrame::FindChildObject(const std::string& name, std::int32_t flags) {
  if (ObjectName == name) return {shared_from_this(), nullptr};
  for (const auto& m : meshes_)
    if (m && m->ObjectName == name) return {nullptr, m};
  for (const auto& c : children_)
    if (c)
      if (Found f = c->FindChildObject(name, flags)) return f;
  return {};
}

CD3DFramePtr CD3DFrame::FindChildParent(const std::string& name, std::int32_t flags) {
  for (const auto& m : meshes_)
    if (m && m->ObjectName == name) return shared_from_this();
  for (const auto& c : children_) {
    if (!c) continue;
    if (c->ObjectName == name) return shared_from_this();
    if (auto p = c->FindChildParent(name, flags)) return p;
  }
  return nullptr;
}

CD3DFramePtr CD3DFrame::Clone() const {
  auto c = std::make_shared<CD3DFrame>();
  c->ObjectName = ObjectName;
  c->Enabled = Enabled;
  c->Selected = Selected;
  c->HasSkyBox = HasSkyBox;
  c->isTerrain = isTerrain;
  c->TreeKey = TreeKey;
  c->User1 = User1;
  c->User2 = User2;
  c->User3 = User3;
  c->Korg = Korg;
  c->BoundingBoxEnabled = BoundingBoxEnabled;
  c->SetPosition(position_);
  c->SetOrientation(orientation_);
  c->SetOrientationCenter(centre_);
  c->SetScale(scale_, true);
  c->SetMatrix(matrix_);
  c->SetLocalMatrix(local_);
  for (const auto& f : children_) c->AddChild(f);
  for (const auto& m : meshes_) c->AddMesh(m);
  c->UpdateFrames();
  return c;
}

void CD3DFrame::RebuildMatrix() {
  // Scale about the origin, then the orientation about the centre, then the position.
  D3DMATRIX m = D3DXMatrixScaling(scale_, scale_, scale_);
  m = D3DXMatrixMultiply(m, D3DXMatrixTranslation(-centre_.x, -centre_.y, -centre_.z));
  m = D3DXMatrixMultiply(m, D3DXMatrixRotationQuaternion(orientation_));
  m = D3DXMatrixMultiply(m, D3DXMatrixTranslation(centre_.x, centre_.y, centre_.z));
  matrix_ = D3DXMatrixMultiply(m, D3DXMatrixTranslation(position_.x, position_.y, position_.z));
}

void CD3DFrame::SetPosition(const D3DVECTOR& v) {
  position_ = v;
  RebuildMatrix();
}
D3DVECTOR CD3DFrame::GetPosition() const { return {matrix_.m[3][0], matrix_.m[3][1], matrix_.m[3][2]}; }
D3DVECTOR CD3DFrame::GetRotation() const { return {matrix_.m[2][0], matrix_.m[2][1], matrix_.m[2][2]}; }
void CD3DFrame::SetOrientation(const D3DQUATERNION& q) {
  orientation_ = q;
  RebuildMatrix();
}
void CD3DFrame::SetOrientationCenter(const D3DVECTOR& v) {
  centre_ = v;
  RebuildMatrix();
}
void CD3DFrame::SetScale(float s, bool rebuild) {
  scale_ = s;
  if (rebuild) RebuildMatrix();
}

void CD3DFrame::UpdateFrames() { UpdateWorldMatrices(Globals().g_identityMatrix); }

void CD3DFrame::UpdateWorldMatrices(const D3DMATRIX& parent) {
  world_ = D3DXMatrixMultiply(matrix_, parent);
  D3DXMatrixInverse(inverse_world_, nullptr, world_);
  for (const auto& c : children_)
    if (c) c->UpdateWorldMatrices(world_);
}

D3DVECTOR CD3DFrame::TransformCoord(const D3DVECTOR& v) const { return D3DXVec3TransformCoord(v, world_); }
D3DVECTOR CD3DFrame::TransformNormal(const D3DVECTOR& v) const { return D3DXVec3TransformNormal(v, world_); }
D3DVECTOR CD3DFrame::InverseTransformCoord(const D3DVECTOR& v) const {
  return D3DXVec3TransformCoord(v, inverse_world_);
}
D3DVECTOR CD3DFrame::InverseTransformNormal(const D3DVECTOR& v) const {
  return D3DXVec3TransformNormal(v, inverse_world_);
}

void CD3DFrame::SetMaterialOverride(const D3DMATERIAL8& m) {
  for (const auto& mesh : meshes_)
    if (mesh) mesh->SetMaterialOverride(m);
  for (const auto& c : children_)
    if (c) c->SetMaterialOverride(m);
}

D3DMATERIAL8 CD3DFrame::GetMaterialOverride() const {
  if (!meshes_.empty() && meshes_[0]) return meshes_[0]->GetMaterialOverride();
  return D3DMATERIAL8{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
}

void CD3DFrame::SetPreRenderCallback(std::shared_ptr<base::Object> cb, std::int32_t id) {
  pre_cb_ = std::move(cb);
  pre_id_ = id;
}
void CD3DFrame::SetPostRenderCallback(std::shared_ptr<base::Object> cb, std::int32_t id) {
  post_cb_ = std::move(cb);
  post_id_ = id;
}

void CD3DFrame::Render(Direct3DDevice8& dev) {
  dev.SetTransform(D3DTS_WORLD, Globals().g_identityMatrix);
  RenderSubtree(dev, true, false);
  dev.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  dev.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  dev.SetTransform(D3DTS_WORLD, Globals().g_identityMatrix);
  RenderSubtree(dev, false, true);
  dev.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}

void CD3DFrame::RenderSubtree(Direct3DDevice8& dev, bool opaque, bool alpha) {
  if (!Enabled) return;
  if (HasSkyBox) SkyPassState(dev, 0);
  const D3DMATRIX saved = dev.GetTransform(D3DTS_WORLD);
  dev.SetTransform(D3DTS_WORLD, D3DXMatrixMultiply(matrix_, saved));
  auto call = [](const std::shared_ptr<base::Object>& cb, std::int32_t id) {
    base::Variant args[1] = {base::Variant(id)};
    base::CallByName(*cb, "DXCallback", base::InvokeKind::Method, args);
  };
  if (pre_cb_) call(pre_cb_, pre_id_);
  for (const auto& m : meshes_)
    if (m) m->RenderEx(dev, opaque, alpha);
  for (const auto& c : children_)
    if (c) c->RenderSubtree(dev, opaque, alpha);
  dev.SetTransform(D3DTS_WORLD, saved);
  if (post_cb_) call(post_cb_, post_id_);
  if (HasSkyBox) SkyPassState(dev, 1);
}

void CD3DFrame::SkyPassState(Direct3DDevice8& dev, int mode) {
  if (mode == 0) {
    dev.SetRenderState(D3DRS_LIGHTING, 0);
    saved_view_ = dev.GetTransform(D3DTS_VIEW);
    sky_view_ = saved_view_;
    sky_view_.m[3][0] = 0;
    sky_view_.m[3][1] = -0.3f;
    sky_view_.m[3][2] = 0;
    dev.SetTransform(D3DTS_VIEW, sky_view_);
    dev.SetRenderState(D3DRS_ZENABLE, 0);
    dev.SetRenderState(D3DRS_ZWRITEENABLE, 0);
  } else if (mode == 1) {
    dev.SetTransform(D3DTS_VIEW, saved_view_);
    dev.SetRenderState(D3DRS_ZENABLE, 1);
    dev.SetRenderState(D3DRS_ZWRITEENABLE, 1);
    dev.SetRenderState(D3DRS_LIGHTING, 1);
  }
}

}  // namespace mdv::scene3d
