#pragma once
// The basin export (survey points, basin polygon, watercourse) and the removal of the
// slope arrows it clears first.

namespace mdv::drawing_window {
class GrafWindow;
}
namespace mdv::workspace {
class Document;
}

namespace mdv::commands {

// Removes every point-list object whose class property "arr" is 2; false when none.
bool RemoveVectorArrows(workspace::Document& d);
void DeleteVectorMap(drawing_window::GrafWindow& Graf);
// "VQ", "B" and "VAP" records of quoted texts; nothing without a polygon.
void ElaboraBacino(drawing_window::GrafWindow& Graf);
void InstallBasinCommands(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
