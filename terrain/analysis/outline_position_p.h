#pragma once
// Private to the terrain library: PointInPolygon's position code for a triangle's
// closed outline, with the clear cases decided without the angle sums.

#include <array>
#include <cstdint>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

// The code PointInPolygon gives for (x, y) against the closed triangle outline
// o[1..4] (o[0] unused, o[4] = o[1]): 1 outside, 2 on a vertex, 3 on an edge, 4
// inside (0 when it cannot tell).
std::int16_t TriangleOutlineCode(const std::array<PlanPoint, 5>& o, double x, double y);

}  // namespace mdv::terrain
