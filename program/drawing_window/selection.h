#pragma once
// Removing the survey points marked "Selected", shared by the delete command and the
// benchmark: one compaction pass, and the removal one point at a time it replaces.

#include <cstdint>
#include <vector>

namespace mdv::terrain {
class PointList;
}

namespace mdv::drawing_window {

// True when the point's "Selected" property reads as True.
bool PointSelected(const terrain::PointList& pt, std::int32_t i);
// The selected points' indexes, ascending.
std::vector<std::int32_t> SelectedPoints(const terrain::PointList& pt);
// Removes the selected points in one pass; the number removed.
std::int32_t RemoveSelectedPoints(terrain::PointList& pt);
// The same, point by point from the first with the extents recomputed after each.
std::int32_t RemoveSelectedPointsOneByOne(terrain::PointList& pt);

}  // namespace mdv::drawing_window
