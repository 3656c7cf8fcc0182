#pragma once
// Private to the terrain library: whether any two points lie within a radius of each
// other on both plan axes, for the duplicate checks of the point list and of the
// volume commands.

#include <cstdint>
#include <span>
#include <vector>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

class PointTable;

// Whether two of the points with take[i] != 0 (every point when take is empty), both
// with a finite X and Y and, when skip_marked, neither marked -1 in T, differ by less
// than `radius` on X and on Y: what PointList::CheckForDuplicates(radius, false, true)
// >= 1 says of a list of them (skip_marked), or CheckForDuplicates(radius) (not). The
// points are sorted by plan cell and each compared with its own and the next cells,
// with no grid of them all held; large tables are keyed, sorted and scanned in chunks
// on the triangulation's threads.
bool AnyPairNear(std::span<const TerrainPoint> pts, std::span<const char> take, double radius,
                 bool skip_marked = true);
// The same for points 1..n of a list's table, every point taking part, no mark read.
bool AnyPairNear(const PointTable& points, double radius);
// By index 0..n of a list's table: 1 for each of points 1..n that lies near another
// (as AnyPairNear, plan only), points with skipped[i] != 0 taking no part. A point
// without a mark is near no other point: a greedy walk needs only the marked ones.
std::vector<char> NearPartners(const PointTable& points, const std::vector<char>& skipped, double radius);
// The numbers of the points NearPartners marks when every point takes part, ascending.
std::vector<std::int32_t> NearPoints(const PointTable& points, double radius);
// Of the points `ids` (numbers into the table), those near another of them, ascending
// as the ids are.
std::vector<std::int32_t> NearPointsAmong(const PointTable& points, std::span<const std::int32_t> ids, double radius);

}  // namespace mdv::terrain
