// Position of a point against a triangle's outline (see outline_position_p.h).
//
// PointInPolygon answers "on a vertex" only within 0.001 of a vertex and "on an edge"
// only where the edge subtends nearly 180 degrees, at most 0.00025 x its length from
// it; elsewhere its angle sum is 0 outside and +-2 pi inside. So a point farther than
// r = 0.002 + 0.001 x (width + height) outside one edge line is outside (code 1), and
// one farther than r inside all three is inside (code 4); only the points near the
// outline pay for the angle sums. Coordinates are limited so that rounding stays far
// below r; flat triangles are left to PointInPolygon.

#include "terrain/analysis/outline_position_p.h"

#include <algorithm>
#include <cmath>


namespace mdv::terrain {

PreparedOutline::PreparedOutline(const std::array<PlanPoint, 5>& o) : o_(o) {
  k_ = (o[2].X - o[1].X) * (o[3].Y - o[1].Y) - (o[3].X - o[1].X) * (o[2].Y - o[1].Y);
  clear_ = k_ != 0;
  double lo_x = o[1].X, hi_x = o[1].X, lo_y = o[1].Y, hi_y = o[1].Y;
  for (std::size_t i = 1; i <= 3; ++i) {
    clear_ = clear_ && std::abs(o[i].X) < kLimit && std::abs(o[i].Y) < kLimit;
    lo_x = std::min(lo_x, o[i].X), hi_x = std::max(hi_x, o[i].X);
    lo_y = std::min(lo_y, o[i].Y), hi_y = std::max(hi_y, o[i].Y);
    const double ex = o[i + 1].X - o[i].X, ey = o[i + 1].Y - o[i].Y;
    ex_[i - 1] = ex, ey_[i - 1] = ey, len_[i - 1] = std::sqrt(ex * ex + ey * ey);
  }
  r_ = 0.002 + 0.001 * ((hi_x - lo_x) + (hi_y - lo_y));
}

std::int16_t TriangleOutlineCode(const std::array<PlanPoint, 5>& o, double x, double y) {
  return PreparedOutline(o).Code(x, y);
}

}  // namespace mdv::terrain
