#pragma once
// Which meshes of a frame subtree lie under a pixel, and which point a pixel stands for.

#include <cstdint>
#include <vector>

#include "scene3d/frame.h"

namespace mdv::scene3d {

struct PickRecord {
  std::int32_t Hit = 0;
  std::int32_t FaceIndex = 0;  // from 0
  float U = 0, V = 0;
  // t along near + t (far - near): 0 at the near plane, 1 at the far plane.
  float Distance = 0;
};

class CD3DPick {
 public:
  // The ray ends of the last completed pick on an enabled frame, in that frame's space.
  float pt_X = 0, pt_Y = 0, pt_Z = 0, pt_L_X = 0, pt_L_Y = 0, pt_L_Z = 0;

  std::int32_t GetCount() const { return static_cast<std::int32_t>(records_.size()); }
  std::int32_t GetPickedFace(std::int32_t i) const { return records_.at(std::size_t(i)).FaceIndex + 1; }
  void GetRecord(std::int32_t i, float& u, float& v, float& distance, std::int32_t& face) const;
  CD3DFramePtr GetFrame(std::int32_t i) const { return frames_.at(std::size_t(i)); }
  CD3DMeshPtr GetMesh(std::int32_t i) const { return meshes_.at(std::size_t(i)); }
  // Smallest (largest) Distance, the first on ties; -1 without records.
  std::int32_t FindNearest() const;
  std::int32_t FindFurthest() const;
  void Destroy();
  std::int32_t Capacity() const { return capacity_; }

  // Clears, then picks through the device's viewport, view and projection.
  bool ViewportPick(const Direct3DDevice8& dev, CD3DFrame& frame, float x, float y);
  bool ViewportPickEx(CD3DFrame& frame, const D3DVIEWPORT8& viewport, const D3DMATRIX& projection,
                      const D3DMATRIX& view, const D3DMATRIX& world, float x, float y);
  // The point in the frame's space that pixel (x, y) shows at projected depth
  // 1 + 1 / depth; (0, 0, 0) for depth 0. Clears the records.
  D3DVECTOR GetXYZ(const Direct3DDevice8& dev, CD3DFrame& frame, float x, float y, float depth);
  D3DVECTOR GetDirection(const Direct3DDevice8& dev, CD3DFrame& frame, const D3DVECTOR& v);
  // A ray in the caller's space; origin and direction are taken into each frame's space
  // through the inverse of its composed matrix (the direction without translation and
  // without any other scaling).
  bool RayPick(const Direct3DDevice8& dev, CD3DFrame& frame, const D3DVECTOR& origin,
               const D3DVECTOR& direction);
  bool RayPickEx(CD3DFrame& frame, const D3DMATRIX& world, const D3DVECTOR& origin,
                 const D3DVECTOR& direction);

 private:
  void AddPickRecord(CD3DFramePtr frame, CD3DMeshPtr mesh, const PickRecord& r);
  bool PickMeshes(CD3DFrame& frame, const D3DVECTOR& origin, const D3DVECTOR& direction);

  std::vector<PickRecord> records_;
  std::vector<CD3DFramePtr> frames_;
  std::vector<CD3DMeshPtr> meshes_;
  std::int32_t capacity_ = 0;
};

}  // namespace mdv::scene3d
