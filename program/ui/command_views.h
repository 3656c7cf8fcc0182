#pragma once
// The Qt views of the terrain commands' dialogs that need more than the generic form
// view (a flex grid beside the controls).

namespace mdv::program::ui {

// Registers the views with the Qt host; does nothing on another host.
void RegisterCommandViews();

}  // namespace mdv::program::ui
