#pragma once
// Shaping the active TIN: an excavation along the selected outline and a solid
// extruded from a selected closed outline.

namespace mdv::drawing_window {
class GrafWindow;
}

namespace mdv::commands {

void Scavo(drawing_window::GrafWindow& Graf);
void ExtrudePoly(drawing_window::GrafWindow& Graf);
void InstallExcavationCommands(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
