#pragma once
// Invariant checker of contour lines, for every test that traces contours:
//  - each item is a tdCurveLevel list of two or more points, whose every point has
//    Z = Elevation and T = its own index;
//  - unsmoothed lines lie on the surface: every point lies in some triangle whose
//    plane there is at the line's level;
//  - a line is closed (first point equals last) unless each of its ends lies on the
//    border of the mesh or on a mesh vertex at the level (where several lines meet);
//  - lines of different levels neither cross nor touch;
//  - unsmoothed, no piece between two points is drawn twice at a level, and no point
//    repeats the one before it.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/collection.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain::testing {

// The lists of a contour collection, in order; a null entry for an item that is not one.
std::vector<std::shared_ptr<PointList>> ContourLists(const base::Collection& lines);

::testing::AssertionResult ContoursAreSound(const TriangleMesh& mesh,
                                            const base::Collection& lines,
                                            bool smoothed = false);

}  // namespace mdv::terrain::testing
