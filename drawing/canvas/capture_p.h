#pragma once
// The display list shared by every canvas of the thread: records in entries
// 1..gDisplayListCount, entries allocated up to gDisplayListCapacity.

#include <cstdint>
#include <vector>

#include "drawing/canvas/plandrix.h"

namespace mdv::drawing {

struct DisplayListState {
  std::vector<CaptureRecord> gDisplayList;  // entry 0 stays empty
  std::int32_t gDisplayListCount = 0;
  std::int32_t gDisplayListCapacity = 0;
};

DisplayListState& SharedDisplayList();

// Whether a record of the shared display list lies, at least in part, in the window.
bool CaptureMeets(double xmin, double ymin, double xmax, double ymax);

}  // namespace mdv::drawing
