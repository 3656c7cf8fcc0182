#pragma once
// Invariant checker of a triangulation result, beside mesh_invariants.h (which checks
// a TriangleMesh's indexing): works on plain tables so that it serves the fast core,
// the reference and TriangleMesh alike.
//  - corners name points 1..n, three different ones, each triangle clockwise, none
//    without area (a corner within half the collinear reach of the longest side's line);
//  - no edge belongs to more than two triangles, an inner edge runs both ways;
//  - no two triangles overlap (exact separating-edge test);
//  - every constraint segment given is an edge;
//  - no triangle reaches outside the hull or into a hole;
//  - the triangles cover the convex hull of their points.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {
class TriangleMesh;
}

namespace mdv::terrain::testing {

struct Tin {
  std::vector<TerrainPoint> points = std::vector<TerrainPoint>(1);  // slot 0 unused
  std::vector<std::array<std::int32_t, 3>> triangles;               // corner indexes
};

// The point and triangle tables of a mesh (indexes from the vertices' T).
Tin TinOf(const TriangleMesh& mesh);

::testing::AssertionResult IsValidTin(const Tin& tin);

// Every segment (plan coordinates of both ends, each equal to a point) is an edge.
::testing::AssertionResult HasEdges(const Tin& tin,
                                    const std::vector<std::array<PlanPoint, 2>>& segments);

// No triangle lies outside the closed ring `hull` (when it has 3 or more vertices) or
// inside one of the closed rings `holes`: corners inside or on the ring, centroid
// strictly inside; for holes the reverse.
::testing::AssertionResult InsideRegion(const Tin& tin, const std::vector<PlanPoint>& hull,
                                        const std::vector<std::vector<PlanPoint>>& holes);

// The triangles (a valid TIN) cover the convex hull of the points: every point is a
// corner or lies within 0.001 in X and Y of one (a duplicate left out), and no corner
// lies beyond an edge on the boundary of the triangles (farther than the collinear
// reach: points on a straight side lie on hull edges). Points all on one line have
// no area to cover.
::testing::AssertionResult CoversHull(const Tin& tin);

// The number of points on the convex hull of the points of `tin`, those inside its
// edges included.
std::int32_t HullPointCount(const Tin& tin);

}  // namespace mdv::terrain::testing
