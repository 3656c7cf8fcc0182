#pragma once
// Plan routines of the horizontal cut of a triangle at a level, shared by the splits
// of TriangleMesh (HorizontalSplit, HorizontalSplitSimple).

#include <array>
#include <cstdint>
#include <vector>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

// Results of LevelCutSegment.
inline constexpr std::int16_t kTriangleBelowLevel = -1;
inline constexpr std::int16_t kTriangleAboveLevel = 1;
inline constexpr std::int16_t kLevelTouches = 0;
inline constexpr std::int16_t kLevelCuts = 2;

// The segment in which the plane z = level cuts triangle V1 V2 V3: kLevelCuts with the
// X and Y of its ends written into start and end (nothing else of them); -1 when the
// highest vertex lies below the level, 1 when the lowest lies above it, 0 when the
// plane touches without a segment. The ends follow the contour cases of the vertices
// classed below / on / above, so an edge lying on the level is a segment too.
std::int16_t LevelCutSegment(const TerrainPoint& V1, const TerrainPoint& V2, const TerrainPoint& V3,
                             double level, TerrainPoint& start, TerrainPoint& end);

// Appends to `upper` the vertices strictly above the level and to `lower` those at or
// below it (in the order V1, V2, V3), then to each the two cut points (Z = level,
// T = 0) in the order that keeps the polygon from crossing itself. Nothing unless
// LevelCutSegment gives a segment.
void SplitTriangleAtLevel(const TerrainPoint& V1, const TerrainPoint& V2, const TerrainPoint& V3,
                          double level, std::vector<TerrainPoint>& upper,
                          std::vector<TerrainPoint>& lower);

// A cut point of the polygon within 0.001 of a corner of V1 V2 V3 in plan, which the
// triangulator would merge with it, taken onto that corner, so that both sides of the
// cut share it and the sliver between them stays with one side; a point the polygon
// already holds in plan (its corners come first) then leaves it.
void SnapCutsToCorners(const TerrainPoint& V1, const TerrainPoint& V2, const TerrainPoint& V3,
                       std::vector<TerrainPoint>& poly);

// A piece of four points two of which lie within 0.001 of each other in plan (two cut
// points near each other, far from the corners): the triangulator would merge them and
// lose the sliver between them, so the convex piece is given as two triangles on its
// diagonal from the first point (`tris`); false for any other piece.
bool SplitThinPiece(const std::vector<TerrainPoint>& poly, std::array<TerrainPoint, 6>& tris);

}  // namespace mdv::terrain
