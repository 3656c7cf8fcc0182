#pragma once
// Keyframe animation of one frame, with child animations for other frames, filled
// from the animation sets of X files.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene3d/math3d.h"

namespace mdv::scene3d {

namespace xfile {
class XData;
}
class CD3DFrame;
class CD3DAnimation;
using CD3DAnimationPtr = std::shared_ptr<CD3DAnimation>;

class CD3DAnimation {
 public:
  // The X file's timed key records: time, value count (not used), values.
  struct RotateKey {
    std::int32_t time = 0, count = 0;
    float x = 0, y = 0, z = 0, w = 0;
  };
  struct VectorKey {
    std::int32_t time = 0, count = 0;
    float x = 0, y = 0, z = 0;
  };
  struct MatrixKey {
    std::int32_t time = 0, count = 0;
    D3DMATRIX m;
  };
  static_assert(sizeof(RotateKey) == 24 && sizeof(VectorKey) == 20 && sizeof(MatrixKey) == 72);

  std::string ObjectName;

  // Error 9 outside 0 … count - 1.
  CD3DAnimationPtr GetChild(std::int32_t i) const;
  std::int32_t GetChildCount() const { return static_cast<std::int32_t>(children_.size()); }
  // Capacity 10, growing by 10; a null child is not added.
  void AddChild(CD3DAnimationPtr child);
  std::int32_t ChildCapacity() const { return capacity_; }
  void SetFrame(std::shared_ptr<CD3DFrame> frame);
  std::shared_ptr<CD3DFrame> GetFrame() const { return frame_; }
  const std::string& FrameName() const { return frame_name_; }

  // Children first; then, with a frame bound, its matrix at time t: a matrix key when
  // one applies, else scaling x rotation x translation from the interpolated keys
  // (slerp for rotations). Past the last key's time L the time wraps by whole multiples
  // of L; a list whose last time rounds to 0 does not wrap.
  void SetTime(float t);

  void AddRotateKey(std::int32_t time, const D3DQUATERNION& q);
  void AddScaleKey(std::int32_t time, const D3DVECTOR& v);
  void AddPositionKey(std::int32_t time, const D3DVECTOR& v);
  const std::vector<RotateKey>& RotateKeys() const { return rotate_; }
  const std::vector<VectorKey>& ScaleKeys() const { return scale_; }
  const std::vector<VectorKey>& PositionKeys() const { return position_; }
  const std::vector<MatrixKey>& MatrixKeys() const { return matrix_; }

  // An X "AnimationSet" object: one child animation per "Animation" (or reference);
  // frames are looked up by name under `parent`. Failing steps are skipped.
  void LoadAnimationSet(const xfile::XData& set, CD3DFrame& parent);
  // An X "Animation" object: its frame (a reference, or a frame object read under
  // `parent`) and its keys; rotation keys (w, x, y, z) are stored as (x, y, z, -w).
  void ReadAnimation(const xfile::XData& anim, CD3DFrame& parent);

 private:
  std::vector<RotateKey> rotate_;
  std::vector<VectorKey> scale_, position_;
  std::vector<MatrixKey> matrix_;
  std::shared_ptr<CD3DFrame> frame_;
  std::string frame_name_;
  std::size_t cache_ = 0;
  std::vector<CD3DAnimationPtr> children_;
  std::int32_t capacity_ = 0;
};

}  // namespace mdv::scene3d
