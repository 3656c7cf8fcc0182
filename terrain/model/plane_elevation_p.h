#pragma once
// Private to the terrain library: the elevation of a triangle's plane where rounding
// leaves it sound.

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

struct MeshTriangle;

// The plane through A, B, C at (X, Y) into z, worked out as GetZ does; false (z
// untouched) when the plan area or the slopes it comes from are lost to cancellation,
// so that the elevation could carry more than 1e-7 of rounding: a sliver between
// nearly collinear points, a triangle without plan area.
bool SoundPlaneElevation(const TerrainPoint& A, const TerrainPoint& B, const TerrainPoint& C, double X,
                         double Y, double& z);

// Whether (X, Y) lies in the triangle's closed outline or within rounding of it (a few
// units in the last place of the largest coordinate involved).
bool WithinRounding(const MeshTriangle& t, double X, double Y);

}  // namespace mdv::terrain
