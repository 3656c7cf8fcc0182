#pragma once
// The inward offset of a plan ring: the floor of an excavation with sloping walls.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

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
  // would split, else the two sides that meet (limit_corner -1); for a corner where the
  // ring turns straight back (a spike), that corner and its two sides, at 0.
  PlanPoint limit_at;
  std::int32_t limit_corner = -1;
  std::array<std::int32_t, 2> limit_sides{-1, -1};
  // The ring crosses itself: limit_at is where two of its sides (limit_sides) meet.
  bool crossing = false;
  // The ring turns straight back at a corner (limit_at, between limit_sides).
  bool spike = false;
};
// The last answer is kept (for each thread) and given again for the same corners and d:
// the excavation command weighs the offset before it digs, and the dig takes it so.
RingOffset OffsetRing(std::span<const PlanPoint> corners, double d);

// The inset of a pit's floor for a shrink: 0 for 0, else its size but at least 2 mm
// (below twice the merge tolerance the floor ring would fall on the rim).
double PitInset(double shrink);

class PointList;
// An excavation's outline as the pit follows it: closed (the first point repeated unless
// the last lies within 0.001 of it), and closed where a click past its start landed
// (ClosedRing), the point left out removed. TriangleMesh::Excavation does it first.
void CloseExcavationOutline(PointList& outline);

}  // namespace mdv::terrain
