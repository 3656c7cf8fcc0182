#pragma once
// Connects the terrain commands to the drawing window's command table.

namespace mdv::drawing_window {
class GrafWindow;
}

namespace mdv::commands {

void InstallCommands(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
