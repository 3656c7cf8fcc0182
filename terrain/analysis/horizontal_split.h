#pragma once
// Plan routines of the horizontal cut of a triangle at a level, shared by the splits
// of TriangleMesh (HorizontalSplit, HorizontalSplitSimple).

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

}  // namespace mdv::terrain
