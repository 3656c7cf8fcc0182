/*
 * Finds the meshes of a frame subtree that a ray hits and turns pixels into points or directions.
 * The entry points clear the old results, then walk the frames recursively, composing matrices on
 * the way down and bringing the ray into each enabled frame's own space before testing its meshes.
 * Hits go into three parallel lists sharing one index, which FindNearest and FindFurthest return.
 * Distances are ray parameters, not lengths, so hits from frames of different scale can be
 * compared.
 */
#include "scene3d/pick.h"

#include "scene3d/d3d_util.h"

namespace mdv::scene3d {

void CD3DPick::GetRecord(std::int32_t i, float& u, float& v, float& distance, std::int32_t& face) const {
  const PickRecord& r = records_.at(std::size_t(i));
  u = r.U;
  v = r.V;
  distance = r.Distance;
  face = r.FaceIndex;
}

// The strict comparison keeps the first of equal distances; the returned index also serves
// GetFrame and GetMesh.
std::int32_t CD3DPick::FindNearest() const {
  float best = 1e38f;
  std::int32_t result = -1;
  for (std::size_t i = 0; i < records_.size(); ++i)
    if (records_[i].Distance < best) {
      best = records_[i].Distance;
      result = static_cast<std::int32_t>(i);
    }
  return result;
}

std::int32_t CD3DPick::FindFurthest() const {
  float best = -1e38f;
  std::int32_t result = -1;
  for (std::size_t i = 0; i < records_.size(); ++i)
    if (records_[i].Distance > best) {
      best = records_[i].Distance;
      result = static_cast<std::int32_t>(i);
    }
  return result;
}

// The three lists are emptied together to keep their indices matched. The pt_ ray ends are left as
// they are.
void CD3DPick::Destroy() {
  records_.clear();
  frames_.clear();
  meshes_.clear();
  capacity_ = 0;
}

// capacity_ grows in tens: the first record sets 10, the eleventh finds 10 records and raises it
// to 20. The record holds shared pointers, so a picked frame and mesh stay alive until Destroy.
void CD3DPick::AddPickRecord(CD3DFramePtr frame, CD3DMeshPtr mesh, const PickRecord& r) {
  if (capacity_ == 0)
    capacity_ = 10;
  else if (static_cast<std::int32_t>(records_.size()) >= capacity_)
    capacity_ += 10;
  records_.reserve(std::size_t(capacity_) + 1);
  records_.push_back(r);
  frames_.push_back(std::move(frame));
  meshes_.push_back(std::move(mesh));
}

// The ray must already be in the frame's space. The result tells whether the frame has child
// meshes, not whether one was hit; use GetCount or FindNearest for that.
bool CD3DPick::PickMeshes(CD3DFrame& frame, const D3DVECTOR& origin, const D3DVECTOR& direction) {
  const std::int32_t n = frame.GetChildMeshCount();
  for (std::int32_t i = 0; i < n; ++i) {
    const CD3DMeshPtr mesh = frame.GetChildMesh(i);
    if (!mesh || !mesh->Mesh) continue;
    const D3DXIntersectResult hit = D3DXIntersect(*mesh->Mesh, origin, direction);
    if (hit.hit)
      AddPickRecord(frame.shared_from_this(), mesh,
                    {1, static_cast<std::int32_t>(hit.face), hit.u, hit.v, hit.distance});
  }
  return n > 0;
}

// Composition starts from the identity, so the device's world transform plays no part here,
// whereas RayPick starts from it.
bool CD3DPick::ViewportPick(const Direct3DDevice8& dev, CD3DFrame& frame, float x, float y) {
  Destroy();
  return ViewportPickEx(frame, dev.GetViewport(), dev.GetTransform(D3DTS_PROJECTION),
                        dev.GetTransform(D3DTS_VIEW), Globals().g_identityMatrix, x, y);
}

bool CD3DPick::ViewportPickEx(CD3DFrame& frame, const D3DVIEWPORT8& viewport,
                              const D3DMATRIX& projection, const D3DMATRIX& view,
                              const D3DMATRIX& world, float x, float y) {
  // A disabled frame hides its whole subtree. Records are not cleared here, so direct calls add to
  // earlier ones.
  if (!frame.Enabled) return false;
  const D3DMATRIX m = D3DXMatrixMultiply(frame.GetMatrix(), world);
  // Depth 0 is the near plane and 1 the far plane. The direction spans both unnormalized, which
  // makes Distance run from 0 to 1.
  const D3DVECTOR near_end = D3DXVec3Unproject({x, y, 0}, viewport, projection, view, m);
  const D3DVECTOR far_end = D3DXVec3Unproject({x, y, 1}, viewport, projection, view, m);
  bool any = PickMeshes(frame, near_end, D3DXVec3Subtract(far_end, near_end));
  const std::int32_t children = frame.GetChildFrameCount();
  for (std::int32_t i = 0; i < children; ++i)
    if (const CD3DFramePtr c = frame.GetChildFrame(i))
      any = ViewportPickEx(*c, viewport, projection, view, m, x, y) || any;
  // Written after the recursion so that the outermost frame's ray ends remain; set earlier, they
  // would be overwritten by the children.
  pt_X = near_end.x;
  pt_Y = near_end.y;
  pt_Z = near_end.z;
  pt_L_X = far_end.x;
  pt_L_Y = far_end.y;
  pt_L_Z = far_end.z;
  return any;
}

D3DVECTOR CD3DPick::GetXYZ(const Direct3DDevice8& dev, CD3DFrame& frame, float x, float y, float depth) {
  Destroy();
  if (depth == 0) return {0, 0, 0};
  const D3DMATRIX m = D3DXMatrixMultiply(frame.GetMatrix(), Globals().g_identityMatrix);
  // Depth -2 gives 1 - 0.5 = 0.5, and depth -1 gives 0, the near plane.
  return D3DXVec3Unproject({x, y, 1 + 1 / depth}, dev.GetViewport(), dev.GetTransform(D3DTS_PROJECTION),
                           dev.GetTransform(D3DTS_VIEW), m);
}

// v holds a pixel in x and y and a projected depth in z. The result runs from the near plane to
// that depth, is not normalized, and is zero for z = 0. Earlier records are lost.
D3DVECTOR CD3DPick::GetDirection(const Direct3DDevice8& dev, CD3DFrame& frame, const D3DVECTOR& v) {
  Destroy();
  const D3DMATRIX m = D3DXMatrixMultiply(frame.GetMatrix(), Globals().g_identityMatrix);
  const D3DVIEWPORT8 vp = dev.GetViewport();
  const D3DMATRIX p = dev.GetTransform(D3DTS_PROJECTION), w = dev.GetTransform(D3DTS_VIEW);
  return D3DXVec3Subtract(D3DXVec3Unproject(v, vp, p, w, m), D3DXVec3Unproject({v.x, v.y, 0}, vp, p, w, m));
}

bool CD3DPick::RayPick(const Direct3DDevice8& dev, CD3DFrame& frame, const D3DVECTOR& origin,
                       const D3DVECTOR& direction) {
  Destroy();
  return RayPickEx(frame, dev.GetTransform(D3DTS_WORLD), origin, direction);
}

bool CD3DPick::RayPickEx(CD3DFrame& frame, const D3DMATRIX& world, const D3DVECTOR& origin,
                         const D3DVECTOR& direction) {
  if (!frame.Enabled) return false;
  const D3DMATRIX m = D3DXMatrixMultiply(frame.GetMatrix(), world);
  D3DMATRIX inv;
  bool any = false;
  // A matrix without an inverse skips only this frame's meshes. The children get the caller's
  // original ray, since m already carries the full path to them.
  if (D3DXMatrixInverse(inv, nullptr, m))
    any = PickMeshes(frame, D3DXVec3TransformCoord(origin, inv), D3DXVec3TransformNormal(direction, inv));
  const std::int32_t children = frame.GetChildFrameCount();
  for (std::int32_t i = 0; i < children; ++i)
    if (const CD3DFramePtr c = frame.GetChildFrame(i)) any = RayPickEx(*c, m, origin, direction) || any;
  return any;
}

}  // namespace mdv::scene3d
