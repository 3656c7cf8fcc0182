#pragma once
// Private to the terrain library: PointInPolygon's position code for a triangle's
// closed outline, with the clear cases decided without the angle sums.

#include <array>
#include <cmath>
#include <cstdint>

#include "terrain/model/geometry.h"
#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

// The closed triangle outline o[1..4] (o[0] unused, o[4] = o[1]) with its edges'
// directions, lengths and clearance worked out once, for many points against it.
class PreparedOutline {
 public:
  PreparedOutline() = default;
  explicit PreparedOutline(const std::array<PlanPoint, 5>& o);

  const std::array<PlanPoint, 5>& Points() const { return o_; }

  // The code PointInPolygon gives for (x, y): 1 outside, 2 on a vertex, 3 on an edge,
  // 4 inside (0 when it cannot tell).
  std::int16_t Code(double x, double y) const {
    if (clear_ && std::abs(x) < kLimit && std::abs(y) < kLimit) {
      bool inside = true;
      for (std::size_t i = 0; i < 3; ++i) {
        const PlanPoint& v = o_[i + 1];
        // Positive towards the inside, whichever way the triangle turns.
        double d = (ex_[i] * (y - v.Y) - ey_[i] * (x - v.X)) / len_[i];
        if (k_ < 0) d = -d;
        if (d < -r_) return 1;
        if (d <= r_) inside = false;
      }
      if (inside) return 4;
    }
    std::int16_t code = 0;
    PointInPolygon(o_, 4, x, y, code);
    return code;
  }

 private:
  static constexpr double kLimit = 1e8;
  std::array<PlanPoint, 5> o_{};
  double k_ = 0, r_ = 0;
  bool clear_ = false;
  double ex_[3] = {}, ey_[3] = {}, len_[3] = {};
};

// PreparedOutline(o).Code(x, y), for one point.
std::int16_t TriangleOutlineCode(const std::array<PlanPoint, 5>& o, double x, double y);

}  // namespace mdv::terrain
