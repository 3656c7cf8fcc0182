/*
 * Keeps a tree of frames that hold child frames and mesh nodes, and draws, searches, measures and
 * edits it by walking down from the called frame. Position, orientation, centre and scale are
 * stored apart and multiplied into the frame matrix by their setters, while the move, turn and
 * scale helpers multiply that matrix directly. World matrices and their inverses come from
 * UpdateFrames and go stale when a frame matrix changes later; drawing stacks the matrices on the
 * device instead. Knots come from the local matrices through UpdateKnots, and the pivot operations
 * take their origin from them.
 */
#include "scene3d/frame.h"

#include <cstdio>

#include "base/error.h"
#include "base/variant.h"
#include "scene3d/d3d_util.h"
#include "scene3d/object_tree_p.h"
#include "scene3d/pub_dx.h"

namespace mdv::scene3d {

// ---- frames ---------------------------------------------------------------------------

CD3DFrame::CD3DFrame() : local_(D3DXMatrixIdentity()), matrix_(D3DXMatrixIdentity()) {
  // Render and UpdateFrames start from this shared matrix, so it is set as soon as one frame
  // exists.
  Globals().g_identityMatrix = D3DXMatrixIdentity();
}

template <class T>
void CD3DFrame::Append(std::vector<T>& list, std::int32_t& capacity, T item) {
  // The sixth item finds capacity 5 and size 5, so the capacity becomes 10. After RemoveChild the
  // capacity equals the size, and the next append grows it again at once.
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

// The returned node is the one the frame holds, so the caller can go on setting it up after it is
// attached.
CD3DMeshPtr CD3DFrame::AddD3DXMesh(D3DXMeshPtr mesh) {
  auto node = std::make_shared<CD3DMesh>();
  node->InitFromD3DXMesh(std::move(mesh));
  AddMesh(node);
  return node;
}

// Searches a child's whole subtree before its next sibling, and does not test this frame's own
// name. The return right after the erase matters, because the index and the loop's bound no longer
// fit the list.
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

// Drops this frame's references only; a child or mesh that is also held elsewhere lives on.
void CD3DFrame::Destroy() {
  children_.clear();
  meshes_.clear();
  child_capacity_ = mesh_capacity_ = 0;
}

// Tests this frame, then its own meshes, then the children depth first, so a mesh here wins over a
// child frame of the same name. Returning this frame needs it to be owned by a shared_ptr.
CD3DFrame::Found CD3DFrame::FindChildObject(const std::string& name, std::int32_t flags) {
  if (ObjectName == name) return {shared_from_this(), nullptr};
  for (const auto& m : meshes_)
    if (m && m->ObjectName == name) return {nullptr, m};
  for (const auto& c : children_)
    if (c)
      if (Found f = c->FindChildObject(name, flags)) return f;
  return {};
}

// Gives the frame that directly holds the named mesh or frame. The called frame's own name is not
// tested, since its parent is not known here.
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

// The clone holds the same child frame and mesh objects, not copies, so a change to a child shows
// under both frames.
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
  // Must follow the setters above: each of them rebuilds the matrix from its parts and would wipe
  // out turns or moves that were multiplied in directly.
  c->SetMatrix(matrix_);
  c->SetLocalMatrix(local_);
  for (const auto& f : children_) c->AddChild(f);
  for (const auto& m : meshes_) c->AddMesh(m);
  c->SetExtents(min_ext_, max_ext_);
  c->UpdateFrames();
  c->UpdateKnots();
  return c;
}

void CD3DFrame::ResolveTree(base::Object& tree, const std::string& key, std::int16_t control_type) {
  std::string k;
  if (control_type == 1) {
    k = ObjectName != "Root" ? AddTreeNode(tree, key, ObjectName) : key;
    TreeKey = k;
  } else if (control_type == 3) {
    // With key "A" and name "B" the line is "A F-B"; the children then get the key "A" behind four
    // blanks, and each further level adds four more.
    AddListItem(tree, key + " F-" + ObjectName);
    k = "    " + key;
  } else {
    return;
  }
  for (const auto& c : children_)
    if (c) c->ResolveTree(tree, k, control_type);
  for (const auto& m : meshes_)
    if (m) m->ResolveTree(tree, k, control_type);
}

void CD3DFrame::RebuildMatrix() {
  // Scale about the origin, then the orientation about the centre, then the position.
  D3DMATRIX m = D3DXMatrixScaling(scale_, scale_, scale_);
  // The centre is in units after scaling: with scale 2 and centre (1, 0, 0), the model point (0.5,
  // 0, 0) is the one the orientation leaves in place. Without a turn the two centre moves cancel.
  m = D3DXMatrixMultiply(m, D3DXMatrixTranslation(-centre_.x, -centre_.y, -centre_.z));
  m = D3DXMatrixMultiply(m, D3DXMatrixRotationQuaternion(orientation_));
  m = D3DXMatrixMultiply(m, D3DXMatrixTranslation(centre_.x, centre_.y, centre_.z));
  matrix_ = D3DXMatrixMultiply(m, D3DXMatrixTranslation(position_.x, position_.y, position_.z));
}

// The rebuild starts from the stored parts, so it replaces whatever SetMatrix or the Add and K
// methods put into the frame matrix. The orientation and centre setters do the same.
void CD3DFrame::SetPosition(const D3DVECTOR& v) {
  position_ = v;
  RebuildMatrix();
}
// Read from the matrix, not from position_, so moves multiplied in by KMove are included.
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
// With rebuild false the matrix keeps the old scale until a later setter rebuilds it.
void CD3DFrame::SetScale(float s, bool rebuild) {
  scale_ = s;
  if (rebuild) RebuildMatrix();
}

// The called frame counts as the root: its world matrix becomes its own frame matrix, without the
// matrices of frames above it.
void CD3DFrame::UpdateFrames() { UpdateWorldMatrices(Globals().g_identityMatrix); }

void CD3DFrame::UpdateWorldMatrices(const D3DMATRIX& parent) {
  // The parent comes before the children because they multiply by the world matrix just computed.
  world_ = D3DXMatrixMultiply(matrix_, parent);
  D3DXMatrixInverse(inverse_world_, nullptr, world_);
  for (const auto& c : children_)
    if (c) c->UpdateWorldMatrices(world_);
}

// This and the next three methods use the matrices of the last update. Before the first one these
// are all zeros, so UpdateFrames has to run first.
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

// Asks the first mesh of this frame alone, though the setter reaches the whole subtree; without
// such a mesh the answer is all zeros.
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

// Translucent parts come second so that they blend over the opaque ones already drawn. Both passes
// walk the whole tree, so callbacks and bounding boxes of enabled frames run twice per call.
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
  // A disabled frame hides its whole subtree and skips its callbacks.
  if (!Enabled) return;
  if (HasSkyBox) SkyPassState(dev, 0);
  // The device's world matrix carries the parent's transform. It is put back after the children,
  // so that siblings start from the same matrix; the first callback therefore runs under this
  // frame's transform and the second under the parent's.
  const D3DMATRIX saved = dev.GetTransform(D3DTS_WORLD);
  dev.SetTransform(D3DTS_WORLD, D3DXMatrixMultiply(matrix_, saved));
  auto call = [](const std::shared_ptr<base::Object>& cb, std::int32_t id) {
    base::Variant args[1] = {base::Variant(id)};
    base::CallByName(*cb, "DXCallback", base::InvokeKind::Method, args);
  };
  if (pre_cb_) call(pre_cb_, pre_id_);
  for (const auto& m : meshes_)
    if (m) m->RenderEx(dev, opaque, alpha);
  if (BoundingBoxEnabled) DrawBoundingBox();
  for (const auto& c : children_)
    if (c) c->RenderSubtree(dev, opaque, alpha);
  dev.SetTransform(D3DTS_WORLD, saved);
  if (post_cb_) call(post_cb_, post_id_);
  if (HasSkyBox) SkyPassState(dev, 1);
}

void CD3DFrame::SkyPassState(Direct3DDevice8& dev, int mode) {
  if (mode == 0) {
    dev.SetRenderState(D3DRS_LIGHTING, 0);
    // Kept in a member because the view is put back by a separate call with mode 1, after the
    // subtree is drawn.
    saved_view_ = dev.GetTransform(D3DTS_VIEW);
    sky_view_ = saved_view_;
    // Replacing the view's translation keeps the sky at a fixed place around the camera wherever
    // it moves, while its rotation still applies.
    sky_view_.m[3][0] = 0;
    sky_view_.m[3][1] = -0.3f;
    sky_view_.m[3][2] = 0;
    dev.SetTransform(D3DTS_VIEW, sky_view_);
    // With depth tests and writes off, the sky leaves no depth behind and whatever is drawn later
    // covers it; a sky frame thus belongs before the rest of the scene.
    dev.SetRenderState(D3DRS_ZENABLE, 0);
    dev.SetRenderState(D3DRS_ZWRITEENABLE, 0);
  } else if (mode == 1) {
    dev.SetTransform(D3DTS_VIEW, saved_view_);
    dev.SetRenderState(D3DRS_ZENABLE, 1);
    dev.SetRenderState(D3DRS_ZWRITEENABLE, 1);
    dev.SetRenderState(D3DRS_LIGHTING, 1);
  }
}

// ---- manipulation and bounds ----------------------------------------------------------

D3DVECTOR CD3DFrame::KGetKnot(std::int32_t index) const {
  if (index < 0 || index > 26) throw base::Error(9, "Subscript out of range");
  return knots_[index];
}

void CD3DFrame::KGetOrigine(float& x, float& y, float& z) const {
  const D3DVECTOR o = KGetKnot(Korg);
  x = o.x;
  y = o.y;
  z = o.z;
}

// Acts before the frame matrix, so the distance is in the frame's own units: under a scale of 2, a
// move of 1 shifts the frame by 2. World matrices are not updated here, unlike in KRotate and
// KScale.
void CD3DFrame::KMove(float x, float y, float z) { AddTranslation(0, x, y, z); }

void CD3DFrame::KRotate(float ax, float ay, float az) {
  D3DVECTOR o;
  // Read before the matrix is touched, so an origin knot out of range throws and leaves the frame
  // unchanged.
  KGetOrigine(o.x, o.y, o.z);
  // Each combination goes in front (acts first), so the move to the origin knot is
  // added last: T(-o) x Rz x Ry x Rx x T(o) turns about o itself.
  AddTranslation(0, o.x, o.y, o.z);
  if (ax != 0) AddRotation(0, 1, 0, 0, ax);
  if (ay != 0) AddRotation(0, 0, 1, 0, ay);
  if (az != 0) AddRotation(0, 0, 0, 1, az);
  AddTranslation(0, -o.x, -o.y, -o.z);
  UpdateFrames();
}

void CD3DFrame::KScale(float sx, float sy, float sz) {
  // A factor of 0 would flatten the frame and leave its matrix without an inverse.
  if (sx == 0) sx = 1;
  if (sy == 0) sy = 1;
  if (sz == 0) sz = 1;
  D3DVECTOR o;
  KGetOrigine(o.x, o.y, o.z);
  AddTranslation(0, o.x, o.y, o.z);  // T(-o) x S x T(o): about o itself
  AddScale(0, sx, sy, sz);
  AddTranslation(0, -o.x, -o.y, -o.z);
  UpdateFrames();
}

// The box uses local matrices, not frame matrices, so KMove and the like do not change it. Since
// it starts at (0, 0, 0), meshes reaching from x = 2 to 4 give 0 to 4 with the middle at 2. Knot
// 13 (1 + 3 + 9) is the centre of the box.
void CD3DFrame::UpdateKnots() {
  D3DVECTOR lo{0, 0, 0}, hi{0, 0, 0};
  GetLocalBox(lo, hi, D3DXMatrixIdentity());
  SetExtents(lo, hi);
  const float xs[3] = {lo.x, lo.x + (hi.x - lo.x) * 0.5f, hi.x};
  const float ys[3] = {lo.y, lo.y + (hi.y - lo.y) * 0.5f, hi.y};
  const float zs[3] = {lo.z, lo.z + (hi.z - lo.z) * 0.5f, hi.z};
  for (int iy = 0; iy < 3; ++iy)
    for (int iz = 0; iz < 3; ++iz)
      for (int ix = 0; ix < 3; ++ix) knots_[ix + 3 * iz + 9 * iy] = {xs[ix], ys[iy], zs[iz]};
}

void CD3DFrame::SetExtents(const D3DVECTOR& min_ext, const D3DVECTOR& max_ext) {
  min_ext_ = min_ext;
  max_ext_ = max_ext;
}

void CD3DFrame::GetExtents(D3DVECTOR& min_ext, D3DVECTOR& max_ext) const {
  min_ext = min_ext_;
  max_ext = max_ext_;
}

// Only widens the box passed in, so the caller chooses its start values.
void CD3DFrame::GetLocalBox(D3DVECTOR& min_ext, D3DVECTOR& max_ext, const D3DMATRIX& prev) const {
  const D3DMATRIX m = D3DXMatrixMultiply(local_, prev);
  for (const auto& mesh : meshes_) {
    if (!mesh) continue;
    D3DVECTOR a = MinStartVector(), b = MaxStartVector();
    mesh->GetLocalBox(a, b);
    if (a.x > b.x) continue;  // no vertex: nothing to widen with
    // All eight corners: two opposite corners alone lose the box under a rotation.
    for (int k = 0; k < 8; ++k) {
      // The bits of k pick max or min per axis: k = 5 takes the max x, min y and max z.
      const D3DVECTOR c{k & 1 ? b.x : a.x, k & 2 ? b.y : a.y, k & 4 ? b.z : a.z};
      const D3DVECTOR t = D3DXVec3TransformCoord(c, m);
      min_ext = D3DXVec3Minimize(min_ext, t);
      max_ext = D3DXVec3Maximize(max_ext, t);
    }
  }
  for (const auto& child : children_) {
    if (!child) continue;
    // The child's box starts from the extreme values, not from the box so far, and already comes
    // back under this frame's matrix.
    D3DVECTOR a = MinStartVector(), b = MaxStartVector();
    child->GetLocalBox(a, b, m);
    min_ext = D3DXVec3Minimize(min_ext, a);
    max_ext = D3DXVec3Maximize(max_ext, b);
  }
}

void CD3DFrame::DrawBoxLine(const D3DVECTOR& a, const D3DVECTOR& b, std::int32_t colour) {
  const auto& dev = Globals().g_dev;
  if (!dev) return;
  D3DMATERIAL8 m{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
  m.Diffuse = m.Ambient = LongToColorValue(colour);
  dev->SetMaterial(m);
  // One line uses two vertices; the third is not drawn.
  const MeshVertex v[3] = {{a.x, a.y, a.z}, {b.x, b.y, b.z}, {}};
  dev->DrawPrimitiveUP(D3DPT_LINELIST, 1, v, sizeof(MeshVertex));
}

// Draws the extents as last set, under the world transform on the device; RenderSubtree calls it
// while that is still this frame's.
void CD3DFrame::DrawBoundingBox() {
  const std::int32_t colour = SwapRedBlue(0x00FFFF);  // yellow in the host's order
  const float x0 = min_ext_.x, y0 = min_ext_.y, z0 = min_ext_.z;
  const float x1 = max_ext_.x, y1 = max_ext_.y, z1 = max_ext_.z;
  const D3DVECTOR seg[12][2] = {
      {{x0, y0, z0}, {x1, y0, z0}}, {{x1, y0, z0}, {x1, y1, z0}}, {{x1, y1, z0}, {x0, y1, z0}},
      {{x0, y1, z0}, {x0, y0, z0}}, {{x0, y0, z0}, {x0, y0, z1}}, {{x0, y0, z1}, {x1, y0, z1}},
      {{x1, y0, z1}, {x1, y0, z0}}, {{x1, y1, z0}, {x1, y1, z1}}, {{x1, y1, z1}, {x1, y0, z1}},
      {{x1, y1, z1}, {x0, y1, z1}}, {{x0, y1, z1}, {x0, y0, z1}}, {{x0, y1, z1}, {x0, y1, z0}}};
  for (const auto& s : seg) DrawBoxLine(s[0], s[1], colour);
}

// Row vectors make the left factor act first: on a frame scaled by 2, a translation of 1 moves it
// by 2 with type 0 and by 1 with type 1. The stored position, orientation and scale stay as they
// were.
void CD3DFrame::Combine(std::int32_t combinetype, const D3DMATRIX& t) {
  if (combinetype == 0)
    matrix_ = D3DXMatrixMultiply(t, matrix_);
  else if (combinetype == 1)
    matrix_ = D3DXMatrixMultiply(matrix_, t);
  else if (combinetype == 2)
    matrix_ = t;
}

void CD3DFrame::AddRotation(std::int32_t combinetype, float x, float y, float z, float rot) {
  Combine(combinetype, D3DXMatrixRotationAxis({x, y, z}, rot));
}
void CD3DFrame::AddScale(std::int32_t combinetype, float x, float y, float z) {
  Combine(combinetype, D3DXMatrixScaling(x, y, z));
}
void CD3DFrame::AddTranslation(std::int32_t combinetype, float x, float y, float z) {
  Combine(combinetype, D3DXMatrixTranslation(x, y, z));
}

// Changes the vertices in place, so other nodes using the same mesh see it too, and a mesh reached
// twice ends up as it began.
void CD3DFrame::FlipNormals() {
  for (const auto& m : meshes_)
    if (m && m->Mesh)
      for (MeshVertex& v : m->Mesh->Vertices()) {
        v.nx = -v.nx;
        v.ny = -v.ny;
        v.nz = -v.nz;
      }
  for (const auto& c : children_)
    if (c) c->FlipNormals();
}

void CD3DFrame::ComputeNormals() {
  for (const auto& m : meshes_)
    if (m) m->ComputeNormals();
  for (const auto& c : children_)
    if (c) c->ComputeNormals();
}

// Works in place and may reorder triangles, so triangle numbers noted earlier may no longer fit.
void CD3DFrame::Optimize() {
  for (const auto& m : meshes_)
    if (m && m->Mesh) m->Mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE);
  for (const auto& c : children_)
    if (c) c->Optimize();
}

}  // namespace mdv::scene3d
