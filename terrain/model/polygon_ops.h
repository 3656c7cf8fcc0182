#pragma once
// Plan polygon routines shared by the point-list members, the excavations and the
// slope marks. Plan means X and Y; Z and T of the results are as each routine says.

#include <array>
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

// The corners of a plan ring given as points 0..n-1 (not the 1-based convention):
// a point within 0.001 in X and in Y of the corner before it, and a last point
// repeating the first, count once. Counterclockwise as given; `reversed` tells whether
// the ring ran clockwise and was turned round. Fewer than 3 corners: empty.
std::vector<PlanPoint> RingCorners(std::span<const PlanPoint> ring, bool* reversed = nullptr);

// The inward offset by d >= 0 of the counterclockwise ring of `corners` (RingCorners),
// as a front that moves every side inwards at unit speed, each corner along the path
// that keeps it on both its sides: a side whose ends meet vanishes and its neighbours
// meet there, so corners on a straight run and short sides limit nothing. The offset
// holds until it closes up (two sides meet along it, or it shrinks to a point) or an
// inward corner reaches another side (it would split in two): that offset is the limit.
struct RingOffset {
  // The offset corners at d, counterclockwise; empty for a ring that crosses itself and
  // for d beyond `largest`. side[i] is the side (k: corner k to k + 1) the offset side
  // from offset corner i to i + 1 stands in from; from[i] the corner whose path reaches
  // offset corner i (the first of those that met on the way).
  std::vector<PlanPoint> ring;
  std::vector<std::int32_t> side, from;
  // Where sides vanished before d: how far in, and the corner whose path goes on.
  std::vector<PlanPoint> nodes;
  std::vector<double> node_depth;
  std::vector<std::int32_t> node_from;
  // The corners' paths to the offset corners, piece by piece: points 0..m-1 are the
  // corners, m.. the offset corners, then the nodes. They cross neither the ring, the
  // offset nor one another.
  std::vector<std::array<std::int32_t, 2>> paths;
  // For each side, the stretch along it (distances from its first corner) whose points,
  // moved straight in by d, stay in front of that side the whole way; lo >= hi when the
  // side vanished.
  std::vector<std::array<double, 2>> reach;
  // The largest d the offset takes (the limit less 2 mm, so that the offset keeps its
  // corners apart); 0 for a ring that crosses itself.
  double largest = 0;
  // Where the limit comes: the point; an inward corner and the side it reaches when it
  // would split, else the two sides that meet (limit_corner -1).
  PlanPoint limit_at;
  std::int32_t limit_corner = -1;
  std::array<std::int32_t, 2> limit_sides{-1, -1};
};
RingOffset OffsetRing(std::span<const PlanPoint> corners, double d);

}  // namespace mdv::terrain
