#pragma once
// Read-only measurements of the picked path and of the selected line or outline, shown
// in the information window.

namespace mdv::drawing_window {
class GrafWindow;
}

namespace mdv::commands {

// The plan length of the picked path, each segment and the sum in single precision;
// 0 with fewer than two points.
float ShowDistance_TOT();
// The picked path's segments with their partial and running plan and space lengths;
// a point lying on a survey point of the active model is named after it.
void ShowDistance(drawing_window::GrafWindow& Graf);
// The selected point list's segments with lengths and slopes, its area when closed
// and its mean elevation. Nothing when no point list is selected.
void ShowPolyInfo(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
