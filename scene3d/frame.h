#pragma once
// The scene graph: frames, each a named transform with child frames and meshes.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"
#include "scene3d/device/device.h"
#include "scene3d/mesh.h"
#include "scene3d/mesh_node.h"

namespace mdv::scene3d {

class CD3DFrame;
class CD3DAnimation;
using CD3DFramePtr = std::shared_ptr<CD3DFrame>;

class CD3DFrame : public std::enable_shared_from_this<CD3DFrame> {
 public:
  CD3DFrame();

  std::string ObjectName;
  bool Enabled = true, Selected = false, HasSkyBox = false, isTerrain = false;
  std::string TreeKey, User1, User2, User3;
  std::int32_t Korg = 0;
  bool BoundingBoxEnabled = false;

  CD3DFramePtr Clone() const;
  void AddChild(CD3DFramePtr frame);
  void AddMesh(CD3DMeshPtr mesh);
  CD3DMeshPtr AddD3DXMesh(D3DXMeshPtr mesh);
  // Removes the first frame of the subtree (depth first) named `name`; false when none.
  bool RemoveChild(const std::string& name);
  void Destroy();
  std::int32_t GetChildFrameCount() const { return static_cast<std::int32_t>(children_.size()); }
  std::int32_t GetChildMeshCount() const { return static_cast<std::int32_t>(meshes_.size()); }
  CD3DFramePtr GetChildFrame(std::int32_t i) const { return children_.at(static_cast<std::size_t>(i)); }
  CD3DMeshPtr GetChildMesh(std::int32_t i) const { return meshes_.at(static_cast<std::size_t>(i)); }
  // Capacity of the lists: 0, then 5, growing by 5.
  std::int32_t ChildCapacity() const { return child_capacity_; }

  // This frame, a mesh of it, or the first match in a child's subtree (exact names).
  struct Found {
    CD3DFramePtr frame;
    CD3DMeshPtr mesh;
    explicit operator bool() const { return frame || mesh; }
  };
  Found FindChildObject(const std::string& name, std::int32_t flags = 0);
  CD3DFramePtr FindChildParent(const std::string& name, std::int32_t flags = 0);

  void SetPosition(const D3DVECTOR& v);
  D3DVECTOR GetPosition() const;  // the frame matrix's translation row
  D3DVECTOR GetRotation() const;  // its third row
  void SetOrientation(const D3DQUATERNION& q);
  D3DQUATERNION GetOrientation() const { return orientation_; }
  void SetOrientationCenter(const D3DVECTOR& v);
  D3DVECTOR GetOrientationCenter() const { return centre_; }
  void SetScale(float s, bool rebuild);
  float GetScale() const { return scale_; }
  D3DMATRIX GetMatrix() const { return matrix_; }
  void SetMatrix(const D3DMATRIX& m) { matrix_ = m; }
  D3DMATRIX GetLocalMatrix() const { return local_; }
  void SetLocalMatrix(const D3DMATRIX& m) { local_ = m; }
  D3DMATRIX GetUpdatedMatrix() const { return world_; }

  // World = frame matrix x parent's world, down the subtree, from the identity.
  void UpdateFrames();
  void UpdateWorldMatrices(const D3DMATRIX& parent);
  D3DVECTOR TransformCoord(const D3DVECTOR& v) const;
  D3DVECTOR TransformNormal(const D3DVECTOR& v) const;
  D3DVECTOR InverseTransformCoord(const D3DVECTOR& v) const;
  D3DVECTOR InverseTransformNormal(const D3DVECTOR& v) const;

  void SetMaterialOverride(const D3DMATERIAL8& m);
  D3DMATERIAL8 GetMaterialOverride() const;

  // Callbacks answer "DXCallback" (id) by name.
  void SetPreRenderCallback(std::shared_ptr<base::Object> cb, std::int32_t id);
  void SetPostRenderCallback(std::shared_ptr<base::Object> cb, std::int32_t id);
  // Opaque subsets of the whole subtree, then translucent ones with source-alpha
  // blending.
  void Render(Direct3DDevice8& dev);
  void RenderSubtree(Direct3DDevice8& dev, bool opaque, bool alpha);
  std::string ClassName() const { return "CD3DFrame"; }
  // Lists the subtree in a tree view (1: a node per frame except one named "Root",
  // keys "K001", "K002", ...) or a list box (3: "key F-name", children indented by four
  // blanks), calling the control's members by name; frames first, then meshes.
  void ResolveTree(base::Object& tree, const std::string& key, std::int16_t control_type);

  // ---- manipulation and bounds --------------------------------------------------------
  // Knot ix + 3 iz + 9 iy of the extents box (0 min, 1 centre, 2 max per axis). Error 9
  // outside 0..26 (also for an origin knot set out of range).
  void KSetOrg(std::int32_t index) { Korg = index; }
  D3DVECTOR KGetKnot(std::int32_t index) const;
  void KGetOrigine(float& x, float& y, float& z) const;
  void KMove(float x, float y, float z);
  // About the origin knot o: T(-o) x Rz x Ry x Rx x T(o) x frame matrix (zero angles
  // left out; with row vectors the left factor acts first), then UpdateFrames.
  void KRotate(float ax, float ay, float az);
  // T(-o) x S x T(o) x frame matrix; zero factors count as 1.
  void KScale(float sx, float sy, float sz);
  // Extents from the box about (0, 0, 0) widened by the subtree's meshes, then knots.
  void UpdateKnots();
  void SetExtents(const D3DVECTOR& min_ext, const D3DVECTOR& max_ext);
  void GetExtents(D3DVECTOR& min_ext, D3DVECTOR& max_ext) const;
  // Widens the box with every mesh of the subtree under local matrix x prev (all eight
  // corners of each mesh box).
  void GetLocalBox(D3DVECTOR& min_ext, D3DVECTOR& max_ext, const D3DMATRIX& prev) const;
  // Twelve yellow segments of the extents box, on the engine's device.
  void DrawBoundingBox();
  // combinetype 0: T x frame matrix; 1: frame matrix x T; 2: T; other: nothing.
  void AddRotation(std::int32_t combinetype, float x, float y, float z, float rot);
  void AddScale(std::int32_t combinetype, float x, float y, float z);
  void AddTranslation(std::int32_t combinetype, float x, float y, float z);
  // Handed down to every mesh of the subtree.
  void FlipNormals();
  void ComputeNormals();
  void Optimize();

  // ---- files ---------------------------------------------------------------------------
  // The FRAME block at `depth` (the engine passes 1), then the child frames' blocks one
  // level deeper, then the meshes' MESH blocks. Numbers with "." in any locale.
  void SaveFrame(std::ostream& file, std::int32_t depth) const;
  // The block's body after its "BEGIN FRAME" line, through "END FRAME". Names and user
  // texts lose the blank after their keyword only; "Enabled" and "Selected" are applied;
  // the scale reads "." or ",". Missing numbers end the load with an error; frames
  // nested deeper than xfile::kMaxDepth are refused (error 5).
  void LoadFrameFromSceneFile(std::istream& file);
  // The X file's top-level frames become child frames and its meshes this frame's
  // meshes; animation sets go to `anim` when given. The media folder is the second
  // try; false when neither loads (nothing attached). After the first try's success a
  // failing step is skipped; after the media folder's a failing step ends with false.
  bool InitFromFile(const std::string& file, const CD3DFramePtr& parent = nullptr,
                    CD3DAnimation* anim = nullptr);
  // One X frame object into this new frame, attached to `parent` first; its name made
  // unique; transform, meshes and nested frames. A reference among its children is
  // error 5 (what was read stays).
  void LoadFromXofData(const xfile::XData& data, const CD3DFramePtr& parent);
  // The frame of the subtree (this one included) that LoadFromXofData built from `data`,
  // while that X object lives; null otherwise.
  CD3DFramePtr FindLoadedFrom(const xfile::XData& data);

 private:
  void LoadBody(std::istream& file, int depth);
  void RebuildMatrix();
  void Combine(std::int32_t combinetype, const D3DMATRIX& t);
  void DrawBoxLine(const D3DVECTOR& a, const D3DVECTOR& b, std::int32_t colour);
  void SkyPassState(Direct3DDevice8& dev, int mode);
  template <class T>
  static void Append(std::vector<T>& list, std::int32_t& capacity, T item);

  std::vector<CD3DFramePtr> children_;
  std::vector<CD3DMeshPtr> meshes_;
  std::int32_t child_capacity_ = 0, mesh_capacity_ = 0;
  D3DMATRIX local_, matrix_, world_{}, inverse_world_{};
  D3DVECTOR position_{}, centre_{};
  D3DQUATERNION orientation_{};
  float scale_ = 1;
  std::shared_ptr<base::Object> pre_cb_, post_cb_;
  std::int32_t pre_id_ = 0, post_id_ = 0;
  D3DMATRIX saved_view_{}, sky_view_{};
  D3DVECTOR min_ext_{}, max_ext_{};
  D3DVECTOR knots_[27] = {};
  const xfile::XData* source_ = nullptr;  // compared only, never read
};

}  // namespace mdv::scene3d
