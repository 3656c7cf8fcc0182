#pragma once
// The triangulator with every step done the straightforward way, with whole-array
// scans, used only as the oracle of the fast core (triangulation_p.h). Same entry
// points, same mended behaviour:
//  - plan geometry relative to the lower-left corner of the bounds;
//  - a vertex within 0.001 in X and Y of an earlier kept vertex is left out;
//  - the plain Bowyer-Watson loop in X order, the circle test exact, a point on a
//    circle decided by the vertices' lifts and a vertex at infinity closing the hull
//    (triangulation_core.cpp);
//  - every live triangle takes part in every constraint step (appended ones too);
//  - the refill skips candidates overlapping a triangle it accepted; a refill that
//    leaves a crossed slot, appends, or does not tile the cavity fails and restores
//    its cavity, and the exact insertion takes over (see ReferenceInsertBreakline).

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "terrain/analysis/triangulation_p.h"

namespace mdv::terrain::testing {

TriangulationOutcome ReferenceBuildTriangulation(TriangulationSetup& setup,
                                                 TriangulationProgress& progress,
                                                 TriangulationSink& sink);

// A(lo..hi) sorted by X with the library's quicksort, written recursively.
void ReferenceQuickSortByX(std::int32_t lo, std::int32_t hi, std::vector<TerrainPoint>& A);

// Edges of the constraint segments inserted so far, (smaller, larger) vertex index.
using ConstrainedEdges = std::set<std::pair<std::int32_t, std::int32_t>>;

// The constraint routines on the working array (slot 0 unused). `count` is the last
// slot looked at. A breakline goes in by the plain refill where it manages (an edge
// it leaves stays as it is), and otherwise exactly: split at the vertices on it or
// within 0.001 beside it, each piece flipped in and the new edges flipped back to
// Delaunay; -1 (unchanged by the exact step) when it crosses an earlier segment, or
// an end is no vertex and the refill failed.
std::int32_t ReferenceInsertBreakline(const PlanPoint& P1, const PlanPoint& P2,
                                      std::vector<IndexTriangle>& triangles, std::int32_t count,
                                      const std::vector<TerrainPoint>& Vertices,
                                      ConstrainedEdges& constrained);
// Where (x, y) lies against the ring poly[1..np], exact, edge by edge: 3 on an edge
// or vertex, 4 inside (a winding number other than 0), 1 outside, 0 below 3 vertices.
std::int16_t ReferenceRingCode(const std::vector<PlanPoint>& poly, std::int32_t np, double x, double y);

void ReferenceRemoveOuterTriangles(std::vector<IndexTriangle>& triangles, std::int32_t count,
                                   const std::vector<PlanPoint>& polygon, std::int32_t np,
                                   const std::vector<TerrainPoint>& Vertices);
void ReferenceRemoveHoleTriangles(std::vector<IndexTriangle>& triangles, std::int32_t count,
                                  const std::vector<PlanPoint>& polygon, std::int32_t np,
                                  const std::vector<TerrainPoint>& Vertices);

}  // namespace mdv::terrain::testing
