#pragma once
// Private to the terrain library: whether any two points lie within a radius of each
// other on both plan axes, for the volume commands' duplicate check.

#include <span>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

// Whether two of the points with take[i] != 0, neither marked -1 in T and both with a
// finite X and Y, differ by less than `radius` on X and on Y: what
// PointList::CheckForDuplicates(radius, false, true) >= 1 says of a list of them. The
// points are sorted by plan cell and each compared with its own and the next cells,
// with no grid of them all held.
bool AnyPairNear(std::span<const TerrainPoint> pts, std::span<const char> take, double radius);

}  // namespace mdv::terrain
