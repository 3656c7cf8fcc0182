#pragma once
// The commands that build the active model's TIN and its contours from its points.

namespace mdv::drawing_window {
class GrafWindow;
}

namespace mdv::commands {

using drawing_window::GrafWindow;

void Triangulate(GrafWindow& Graf);
void DecimaPunti(GrafWindow& Graf);
void InterpolateLevels(GrafWindow& Graf);

}  // namespace mdv::commands
