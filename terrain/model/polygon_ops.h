#pragma once
// Plan polygon routines shared by the point-list members, the excavations and the
// slope marks. Plan means X and Y; Z and T of the results are as each routine says.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

// The point at distance d from P1 along the direction P1 -> P2 (mode 0), or at
// distance d beyond P2 in that direction (mode 1); a negative d steps backwards.
// Two points with equal Y (or X) step along that axis alone. Equal points give
// (0, 0, 0, 0); any other mode gives (0, 0, 0, 0) for a slanted pair and leaves
// the stepped coordinate 0 for an axis-parallel one. Z and T of the result are 0.
TerrainPoint PointAtDistance(const TerrainPoint& P1, const TerrainPoint& P2, double d,
                             std::int16_t mode);

// P3 moved by d perpendicular to the line P1-P2: to the right of the direction
// P1 -> P2 for a slanted line; +X for a line within 0.001 of vertical and -Y for one
// within 0.001 of horizontal, whatever its direction. Z and T of the result are 0.
TerrainPoint OffsetPointFromLine(const TerrainPoint& P1, const TerrainPoint& P2,
                                 const TerrainPoint& P3, double d);

// Moves every corner of the polygon Pts[1..n] (Pts[0] unused) by |d| along its angle
// bisector into the polygon's interior. A ring whose last point repeats the first
// (within 0.001 in X, Y and Z) stays closed. True when every corner moved: Pts is
// rewritten, each corner keeping its Z with T 0. False, with Pts untouched, when for
// some corner both or neither of its two candidates lie inside (a corner too close to
// the opposite side, a degenerate ring) or when n < 2. Throws Error 9 when Pts is
// shorter than n + 1.
bool ShrinkPolygon(std::span<TerrainPoint> Pts, std::int32_t n, double d);

// The closed plan segments a-b and c-d share a point (exact; collinear segments only
// when they overlap or touch).
bool PlanSegmentsMeet(const PlanPoint& a, const PlanPoint& b, const PlanPoint& c, const PlanPoint& d);

// Where a plan ring clicked round closes, given as points 0..n-1 (a last point
// repeating the first may follow): the points kept, [begin, end). A ring closed a
// click past its start closes where that click landed: a last point within 5 mm of the
// first side, past its first point, leaves the first point out (with its repeats); a
// first point within 5 mm of the last side (the last click ran past it) leaves the
// last point out. Either would make a spike the offset cannot take. Otherwise all.
struct RingClose {
  std::size_t begin = 0, end = 0;
};
RingClose ClosedRing(std::span<const PlanPoint> ring);

// The corners of a plan ring given as points 0..n-1 (not the 1-based convention), as
// ClosedRing keeps them: a point within 0.001 in X and in Y of the corner before it,
// and a last point repeating the first, count once. Counterclockwise as given; `reversed` tells whether
// the ring ran clockwise and was turned round. Fewer than 3 corners: empty.
std::vector<PlanPoint> RingCorners(std::span<const PlanPoint> ring, bool* reversed = nullptr);

}  // namespace mdv::terrain
