#pragma once
// The command bars of the main window: the one maker of command-bar controls, which
// ties each control to its string-table texts, the ribbon, quick-access bar, context
// menus and key bindings built from one table, and the visual style.

#include <string>

#include "platform/command_bars.h"
#include "program/services/frame.h"

namespace mdv::program {

// Adds a control. A number above 0 takes caption, tooltip and description from the
// string table (`literal` is the lookup's default, "" elsewhere); a number of 0 or
// below takes `spare` as its number, `caption` as its caption and no tooltip.
platform::CommandControl& AddCommandControl(platform::CommandBarControls& controls,
                                            platform::CommandType type, int id,
                                            bool begin_group, const std::string& caption = {},
                                            int spare = 0, const std::string& literal = {});

// The system menu, the ten tabs, the options popup and the quick-access bar.
HeldControls BuildRibbon(platform::CommandBars& bars);
// Context menus 10 and 11.
void BuildContextMenus(platform::CommandBars& bars);
// Ctrl+N, O, Z, C, V, T, S and Alt+W, X, A.
void AddKeyBindings(platform::CommandBars& bars);

// The look the command bars take: theme 1 is the toolkit's own look; a style sheet
// applies when its file exists.
struct VisualStyle {
  int Theme = 1;
  std::string ResourceFile;  // the style sheet, "" for none
  std::string IniName;
  std::string FrameIcon;     // "" for none
};

// Reads the token of "Style.txt" in `style_folder` ("" : the settings folder) and picks
// the table's style; its sheet is "<ini name>.qss" in the installation's styles folder
// (matched without regard to case). True when a sheet was applied; otherwise the
// default look (theme 1).
bool LoadVisualStyle(VisualStyle& style, const std::string& icon_file,
                     const std::string& style_folder = {});
void ApplyVisualStyle(VisualStyle& style, int theme, const std::string& icon_file,
                      const std::string& resource_file, const std::string& ini_name);

}  // namespace mdv::program
