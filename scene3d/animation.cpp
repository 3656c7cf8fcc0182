#include "scene3d/animation.h"

#include <cmath>
#include <cstring>

#include "base/error.h"
#include "scene3d/frame.h"
#include "scene3d/xfile/xfile.h"

namespace mdv::scene3d {

CD3DAnimationPtr CD3DAnimation::GetChild(std::int32_t i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= children_.size())
    throw base::Error(9, "Subscript out of range");
  return children_[static_cast<std::size_t>(i)];
}

void CD3DAnimation::AddChild(CD3DAnimationPtr child) {
  if (!child) return;
  if (capacity_ == 0)
    capacity_ = 10;
  else if (static_cast<std::int32_t>(children_.size()) >= capacity_)
    capacity_ += 10;
  children_.reserve(static_cast<std::size_t>(capacity_) + 1);
  children_.push_back(std::move(child));
}

void CD3DAnimation::SetFrame(std::shared_ptr<CD3DFrame> frame) {
  frame_ = std::move(frame);
  frame_name_ = frame_ ? frame_->ObjectName : std::string();
}

void CD3DAnimation::AddRotateKey(std::int32_t time, const D3DQUATERNION& q) {
  rotate_.push_back({time, 4, q.x, q.y, q.z, q.w});
}
void CD3DAnimation::AddScaleKey(std::int32_t time, const D3DVECTOR& v) {
  scale_.push_back({time, 3, v.x, v.y, v.z});
}
void CD3DAnimation::AddPositionKey(std::int32_t time, const D3DVECTOR& v) {
  position_.push_back({time, 3, v.x, v.y, v.z});
}

namespace {

// t wrapped by whole multiples of the last key's time L (both rounded halves to even):
// t - L (W(t) \ W(L)) for t > L. With W(L) = 0 there is nothing to wrap by.
template <class Key>
double WrapTime(double t, const std::vector<Key>& keys) {
  const double last = keys.back().time;
  if (!(t > last)) return t;
  const double wl = std::nearbyint(last);
  if (wl == 0) return t;
  return t - last * std::trunc(std::nearbyint(t) / wl);
}

// The first key after t' and the blend s between the keys around it; false when no key
// lies after t'.
template <class Key>
bool Bracket(const std::vector<Key>& keys, double t, std::size_t& p1, std::size_t& p2, float& s) {
  std::size_t j = 0;
  while (j < keys.size() && !(keys[j].time > t)) ++j;
  if (j == keys.size()) return false;
  p1 = j ? j - 1 : 0;
  p2 = j;
  const double t1 = keys[p1].time, t2 = keys[p2].time;
  s = t1 == t2 ? 1.0f : static_cast<float>((t - t1) / (t2 - t1));
  return true;
}

D3DVECTOR LerpVectorKeys(const std::vector<CD3DAnimation::VectorKey>& keys, double t, D3DVECTOR start) {
  if (keys.empty()) return start;
  std::size_t p1, p2;
  float s;
  if (!Bracket(keys, WrapTime(t, keys), p1, p2, s)) return start;
  const auto &a = keys[p1], &b = keys[p2];
  return {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)};
}

}  // namespace

void CD3DAnimation::SetTime(float t) {
  for (const auto& c : children_)
    if (c) c->SetTime(t);
  if (!frame_) return;
  if (!matrix_.empty()) {
    const double tw = WrapTime(t, matrix_);
    const std::size_t n = matrix_.size();
    std::size_t& c = cache_;
    if (c + 2 < n && matrix_[c].time < tw && tw <= matrix_[c + 1].time) return;
    if (c + 2 < n && matrix_[c + 1].time < tw && tw <= matrix_[c + 2].time) {
      c = c + 1 >= n ? 0 : c + 1;
      frame_->SetMatrix(matrix_[c].m);
    }
    for (std::size_t j = 0; j < n; ++j)
      if (matrix_[j].time > tw) {
        frame_->SetMatrix(matrix_[j].m);
        c = j;
        return;
      }
  }
  const D3DVECTOR position = LerpVectorKeys(position_, t, {0, 0, 0});
  const D3DVECTOR scale = LerpVectorKeys(scale_, t, {1, 1, 1});
  D3DQUATERNION q = D3DXQuaternionIdentity();
  if (!rotate_.empty()) {
    std::size_t p1, p2;
    float s;
    if (Bracket(rotate_, WrapTime(t, rotate_), p1, p2, s)) {
      const auto &a = rotate_[p1], &b = rotate_[p2];
      q = D3DXQuaternionSlerp({a.x, a.y, a.z, a.w}, {b.x, b.y, b.z, b.w}, s);
    }
  }
  frame_->SetMatrix(D3DXMatrixMultiply(
      D3DXMatrixMultiply(D3DXMatrixScaling(scale.x, scale.y, scale.z), D3DXMatrixRotationQuaternion(q)),
      D3DXMatrixTranslation(position.x, position.y, position.z)));
}

void CD3DAnimation::LoadAnimationSet(const xfile::XData& set, CD3DFrame& parent) {
  ObjectName = set.GetName();
  for (const xfile::XChild& c : set.Children()) {
    if (!c.object) continue;  // a reference to nothing: skipped
    if (c.reference || c.object->GetType() == "TID_D3DRMAnimation") {
      auto anim = std::make_shared<CD3DAnimation>();
      AddChild(anim);
      anim->ReadAnimation(*c.object, parent);
    }
  }
}

namespace {

template <class Key>
void ReadKeys(const xfile::XData& key, std::uint32_t count, std::vector<Key>& out) {
  std::vector<Key> keys(count);
  key.GetDataFromOffset(8, std::size_t{count} * sizeof(Key), keys.data());
  out = std::move(keys);
}

}  // namespace

void CD3DAnimation::ReadAnimation(const xfile::XData& anim, CD3DFrame& parent) {
  ObjectName = anim.GetName();
  for (const xfile::XChild& c : anim.Children()) {
    if (!c.object) continue;
    try {
      const std::string& type = c.object->GetType();
      if (c.reference) {
        if (type == "TID_D3DRMFrame") {
          frame_name_ = c.object->GetName();
          // The frame built from that very object first: a name seen before was made
          // unique, so a second load of a file would not find its frames by name.
          frame_ = parent.FindLoadedFrom(*c.object);
          if (!frame_) frame_ = parent.FindChildObject(frame_name_, 0).frame;
        }
      } else if (type == "TID_D3DRMFrame") {
        auto frame = std::make_shared<CD3DFrame>();
        frame->LoadFromXofData(*c.object, parent.shared_from_this());
      } else if (type == "TID_D3DRMAnimationKey") {
        std::uint32_t head[2];
        c.object->GetDataFromOffset(0, 8, head);
        // The key type alone gives the record size, as the file's records are read whole.
        if (head[0] > 0x7FFFFFFF || head[1] > c.object->Data().size()) continue;
        switch (head[0]) {
          case 0: {
            std::vector<RotateKey> keys;
            ReadKeys(*c.object, head[1], keys);
            for (RotateKey& k : keys) {  // the file holds w, x, y, z
              const float w = k.x;
              k.x = k.y;
              k.y = k.z;
              k.z = k.w;
              k.w = -w;
            }
            rotate_ = std::move(keys);
            break;
          }
          case 1:
            ReadKeys(*c.object, head[1], scale_);
            break;
          case 2:
            ReadKeys(*c.object, head[1], position_);
            break;
          case 4:
            ReadKeys(*c.object, head[1], matrix_);
            break;
          default:
            break;
        }
      }
    } catch (const base::Error&) {
      // a failing step is skipped
    }
  }
}

}  // namespace mdv::scene3d
