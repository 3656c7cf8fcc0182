#pragma once
// Whether two TINs have ground in common, and whether a TIN is one surface over its
// plan, asked before their cut and fill.

#include <cstdint>
#include <optional>

namespace mdv::terrain {

class TriangleMesh;

// The share of the progress bar, in percent, a check reports through as it goes; Esc
// is looked at there.
struct CheckSpan {
  double from = 0, to = 100;
};

// Whether the plan footprints of two TINs share ground: some triangle of each covering
// more than a sliver (1 mm) of the same place. Triangles whose coordinates are not all
// finite hold no ground.
bool FootprintsOverlap(const TriangleMesh& a, const TriangleMesh& b);
// The same, reporting through `span` as it goes (the meshes are read on the threads
// between two reports): nothing when Esc stopped it.
std::optional<bool> FootprintsOverlap(const TriangleMesh& a, const TriangleMesh& b, const CheckSpan& span);

// The first point of `tin` (its number in GetPointList's order) lying within 1 mm in
// plan of an earlier one, as PointList::CheckForDuplicates(0.001, false, true) finds
// it, once the ends of vertical walls are taken as one point per plan position: a
// wall's two ends stand at one plan position exactly, at different elevations, as
// corners of one triangle. A wall has no plan area, so the surface on either side of it
// is one over the plan. 0 when there is none. With `span`, reports through it: -1
// when Esc stopped it.
std::int32_t PlanDuplicateBesideWalls(const TriangleMesh& tin, const CheckSpan* span = nullptr);

}  // namespace mdv::terrain
