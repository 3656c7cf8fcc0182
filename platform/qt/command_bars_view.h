#pragma once
// The Qt view of the command bars: the ribbon as a tab bar over pages of grouped tool
// buttons (large and small), the quick-access bar as a tool bar, menus as QMenu, key
// bindings as QShortcut and the status bar's panes on a QStatusBar. Every widget copies
// its control now and on each change; clicks reach the model's user calls. A view
// rebuilds itself (after the current event) when tabs, groups, controls or panes are
// added or removed. The model must outlive its views' use; a view whose model is gone
// ignores clicks.

#include <filesystem>

class QIcon;
class QMainWindow;
class QMenu;
class QStatusBar;
class QToolBar;
class QWidget;

namespace mdv::platform {
class CommandBars;
class CommandBarControls;
}  // namespace mdv::platform

namespace mdv::platform::qt {

// The ribbon: system button, tab bar, the bar's own controls and the tab pages.
QWidget* MakeRibbon(CommandBars& bars, QWidget* parent);
QToolBar* MakeQuickAccessBar(CommandBars& bars, QWidget* parent);
QStatusBar* MakeStatusBar(CommandBars& bars, QWidget* parent);
// A menu of `controls` (a popup's or a context menu's); Update runs for them each time
// it is about to show.
QMenu* MakeMenu(CommandBars& bars, CommandBarControls& controls, QWidget* parent);
// One QShortcut per key binding, on `window`.
void InstallKeyBindings(CommandBars& bars, QWidget* window);
// Everything on a main window: ribbon, quick-access bar, status bar, key bindings, and
// context menus shown at the pointer.
void InstallCommandBars(CommandBars& bars, QMainWindow* window);

// The icon of a command: <icon folder>/<id>.svg, drawn by Qt SVG at 16 and 32 pixels;
// a neutral grey disc when the file is missing or unreadable; none for id 0.
QIcon CommandIcon(int icon_id);
// The icon folder: $MDV_DATA_DIR/icons, else data/icons beside the executable's
// folder (build tree), else share/mendrova/icons. Set by tests; empty to search again.
void SetIconFolder(const std::filesystem::path& folder);
std::filesystem::path IconFolder();

}  // namespace mdv::platform::qt
