#pragma once
// For scripts that drive the program under a display: with MDV_CONTROL_MAP naming a
// file, the visible widgets are written there a few times a second, one a line:
// window title, object name, text, x, y, width, height (screen pixels), then "checked"
// for a pressed button or a list entry's other cells (" | " between them), tab-separated.
// Ribbon tabs, menu entries and list entries that show get a line each. While a file
// named like it with ".pause" added exists, nothing is written. Without the variable
// nothing runs.

namespace mdv::program::ui {

void StartControlMapFromEnvironment();

}  // namespace mdv::program::ui
