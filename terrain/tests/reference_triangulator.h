#pragma once
// The triangulator as the plain sweep: every step done the straightforward way, with
// whole-array scans, used only as the oracle of the fast core (triangulation_p.h).
// Same entry points, same mended behaviour:
//  - plan geometry relative to the lower-left corner of the bounds, each circle
//    relative to its triangle's first corner;
//  - a vertex within 0.001 in X and Y of a vertex in the triangulation is left out
//    of the sweep;
//  - a triangle of a vertex's cavity with a border edge the vertex does not see
//    strictly from inside leaves the cavity (repeatedly), so no fan overlaps;
//  - every live triangle takes part in every constraint step (appended ones too);
//  - the refill skips candidates overlapping a triangle it accepted; a refill that
//    leaves a crossed slot, appends, or does not tile the cavity fails, and a failed
//    breakline insertion restores its cavity and reports -1.

#include <cstdint>
#include <vector>

#include "terrain/analysis/triangulation_p.h"

namespace mdv::terrain::testing {

TriangulationOutcome ReferenceBuildTriangulation(TriangulationSetup& setup,
                                                 TriangulationProgress& progress,
                                                 TriangulationSink& sink);

// A(lo..hi) sorted by X with the library's quicksort, written recursively.
void ReferenceQuickSortByX(std::int32_t lo, std::int32_t hi, std::vector<TerrainPoint>& A);

// The constraint routines on the working array (slot 0 unused). `count` is the last
// slot looked at.
std::int32_t ReferenceInsertBreakline(const PlanPoint& P1, const PlanPoint& P2,
                                      std::vector<IndexTriangle>& triangles, std::int32_t count,
                                      const std::vector<TerrainPoint>& Vertices);
void ReferenceRemoveOuterTriangles(std::vector<IndexTriangle>& triangles, std::int32_t count,
                                   const std::vector<PlanPoint>& polygon, std::int32_t np,
                                   const std::vector<TerrainPoint>& Vertices);
void ReferenceRemoveHoleTriangles(std::vector<IndexTriangle>& triangles, std::int32_t count,
                                  const std::vector<PlanPoint>& polygon, std::int32_t np,
                                  const std::vector<TerrainPoint>& Vertices);

}  // namespace mdv::terrain::testing
