#pragma once
// Private to the terrain library: how a plan triangulation settles its ties, so that
// one survey gives one TIN wherever it lies. Exact predicates decide four points on
// one circle, or three on one line, by the last bits of their coordinates, and those
// bits change with the origin.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "terrain/analysis/triangulation_p.h"
#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

// Whether the quad of edge (a, b) with the corners c and d across it is convex and
// has its corners on one circle, up to a tenth of a micrometre: a pick by rounding.
// Measured from a, as angles, so that it reads the same wherever the quad lies.
bool OnOneCircle(const TerrainPoint& a, const TerrainPoint& b, const TerrainPoint& c, const TerrainPoint& d);

// The greatest distance of a corner from the line of the opposite side at which
// three points count as on one line.
inline constexpr double kCollinearReach = 1e-7;

// Two diagonals whose lengths in space differ by at most this count as as long. The
// coordinates of a national-grid survey hold about a nanometre, so equal diagonals
// there differ by a few; and a circle drawn to 6 to 9 decimals gives diagonals of one
// length to within a few units of its last decimal: all well inside.
inline constexpr double kAsLong = 1e-5;

// Coordinates closer than this count as equal in the order of the rule's last word.
inline constexpr double kOrderReach = 1e-7;

// Whether the quad of edge (a, b) with c and d across it is one the rule settles: convex,
// both triangles on a-b clear of it, its corners on one circle by the angles and by the
// gap to the circle of three. In full, every call.
bool SettlesTie(const TerrainPoint& a, const TerrainPoint& b, const TerrainPoint& c, const TerrainPoint& d);

// SettlesTie, its last answers kept. Its tests read the corners only through their
// differences, so a quad whose six differences in doubles match an earlier one's bit
// for bit (a grid's squares, each a tie) has that one's answer: the same as SettlesTie.
class TieAnswers {
 public:
  bool Settles(const TerrainPoint& a, const TerrainPoint& b, const TerrainPoint& c, const TerrainPoint& d);

 private:
  struct Entry {
    std::array<std::uint64_t, 12> key{};  // the differences' bits
    bool known = false, answer = false;
  };
  std::array<Entry, 64> entries_{};
};

// Whether the quad of edge (a, b) with c and d across it may be one the rule settles:
// its tests, each twice as loose, so that a pass skipped where none holds would have
// changed nothing.
bool MayBeTied(const PlanPoint& a, const PlanPoint& b, const PlanPoint& c, const PlanPoint& d);

// Whether the triangle a, b, c may be one the rule finds flat: its test twice as loose.
inline bool MayBeFlat(const PlanPoint& a, const PlanPoint& b, const PlanPoint& c) {
  const double bx = b.X - a.X, by = b.Y - a.Y, cx = c.X - a.X, cy = c.Y - a.Y, ex = cx - bx, ey = cy - by;
  const double cross = bx * cy - by * cx;
  const double ab = bx * bx + by * by, ac = cx * cx + cy * cy, bc = ex * ex + ey * ey;
  const double longest2 = ab > ac ? (ab > bc ? ab : bc) : (ac > bc ? ac : bc);
  return cross * cross <= 4 * kCollinearReach * kCollinearReach * longest2;
}

// Settles the ties of the triangles tris[1..count] (corners index points[1..], the
// point numbers of the result; a triangle whose corners are all 0 is none), never
// changing an edge `constrained` names:
//  - the triangles sharing one circle (joined by edges whose quads are OnOneCircle)
//    are made again by the ground: diagonals of the polygon they tile, shortest in
//    space first, and of two as long (within kAsLong) the one from the lowest point,
//    the points taken by X, then Y (each beyond kOrderReach), then number, so that the
//    pick is the same wherever the survey lies and whatever order its points came in;
//    a polygon of more than 256 corners is a fan from its lowest point;
//  - a triangle with a corner within kCollinearReach of its longest side has its
//    longest side flipped, or is cleared (corners 0) when that side is on the hull:
//    points on a straight side of the hull lie on hull edges.
// Triangles keep their slots. Returns how many were cleared.
// `near`, when given, holds every edge (smaller end << 32 | larger end) whose quad may
// be one the rule settles, as MayBeTied finds them, and maybe more, and the sides of
// every triangle MayBeFlat finds; `near_flat` says whether there was any: only those
// quads and triangles are looked at, and what the flat ones' flips reach. Without it,
// the whole TIN.
std::int32_t SettleTinTies(const TerrainPoint* points, std::int32_t vertex_count, IndexTriangle* tris,
                           std::int32_t count,
                           const std::function<bool(std::int32_t, std::int32_t)>& constrained,
                           const std::vector<std::uint64_t>* near = nullptr, bool near_flat = false);

// The key of edge p-q in SettleTinTies' `near`.
inline std::uint64_t TieEdgeKey(std::int32_t p, std::int32_t q) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(p < q ? p : q)) << 32 |
         static_cast<std::uint32_t>(p < q ? q : p);
}

}  // namespace mdv::terrain
