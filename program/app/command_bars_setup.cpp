/*
 * Fills a CommandBars object with the system menu, ribbon, options popup, quick access, context
 * menus and shortcuts, and separately chooses the visual style. Controls are added through
 * AddCommandControl, which looks up their texts by command id. The ribbon itself is data:
 * BuildRibbon walks the table in Tabs() and returns pointers to the few controls needed later.
 * LoadVisualStyle turns a token from a text file into a style sheet and hands it to
 * ApplyVisualStyle, or resets the style when there is no sheet to use.
 */
#include "program/app/command_bars_setup.h"

#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "platform/settings.h"
#include "program/services/file_tests.h"
#include "program/services/install_folder.h"
#include "program/services/string_table.h"

namespace mdv::program {

using platform::CommandBarControls;
using platform::CommandBars;
using platform::CommandControl;
using platform::CommandType;

// Adds a control and sets its texts. With a positive id, caption, tooltip and description all get
// the looked-up text, and literal goes along to the lookup. Otherwise spare becomes the id,
// caption is used as given and the tooltip is emptied. Only base::Error from the setters is
// swallowed; an error from Add or from the lookup reaches the caller.
CommandControl& AddCommandControl(CommandBarControls& controls, CommandType type, int id,
                                  bool begin_group, const std::string& caption, int spare,
                                  const std::string& literal) {
  CommandControl& control = controls.Add(type, id, caption, begin_group);
  // Each step on its own: a property that cannot be set leaves the others.
  try {
    control.BeginGroup(begin_group);
  } catch (const base::Error&) {
  }
  if (id > 0) {
    const std::string text = GetLangString(id, literal);
    // The three texts share one try, so when one setter throws, those after it are skipped and the
    // control is still returned.
    try {
      control.Caption(text);
      control.ToolTipText(text);
      control.DescriptionText(text);
    } catch (const base::Error&) {
    }
  } else {
    try {
      control.Id(spare);
      control.Caption(caption);
      control.ToolTipText("");
    } catch (const base::Error&) {
    }
  }
  return control;
}

namespace {

// One row of a ribbon group: a leading '+' begins a group; "c" marks a combo box.
struct Item {
  int id;
  // Also decides the size of a button. In the group that starts with the combo box 220, button
  // 2120 begins a run and becomes large, while 2130, 6510 and 8057 stay small.
  bool begin;
  bool combo = false;
  const char* literal = "";
};

// The id serves both as the group's own id and as the number of its title in the string table;
// literal goes along to that lookup.
struct Group {
  int id;
  const char* literal;
  std::vector<Item> items;
};

struct Tab {
  int id;
  const char* caption;  // a literal caption, not looked up; null: the text of id
  std::vector<Group> groups;
};

// The tabs in order (Home 1 ... Help 11, no 6), their groups and controls. 10967 (selection
// elevation), 5530 (link points), 4350/4360/4370 (duplicates, thinning, capture), 5610 (image
// map) and 6520 (find a point, with the other tools of its number) are ours: nothing else
// reaches those commands.
const std::vector<Tab>& Tabs() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. An id may appear in more than one tab, as 8070 and 6590 do, and each place gets a
  // control of its own.
  static const std::vector<Tab> tabs = {
      {1000, "HOME",
       {{1000, "File", {{4300, true}, {4310, true}, {4320, true}}},
        {4000, "", {{230, true, true, "Layer"}, {4330, true}, {4340, true}}},
        {10015, "", {{8150, true}, {8160, false}, {8170, true}}},
        {10629, "VERTICE", {{8070, true}}},
        {8060, "", {{8062, true}, {8064, false}, {8066, false}, {5540, true}}}}},
      {2000, nullptr,
       {{2000, "",
         {{2003, false}, {2050, true}, {2010, true}, {2020, false}, {2030, true}, {2080, true}}}}},
      {3000, nullptr,
       {{220, "", {{220, false, true}, {2120, true}, {2130, false}, {6510, false}, {8057, false}}},
        {3000, "",
         {{3010, false}, {3035, false}, {3045, false}, {8180, true}, {8190, false}, {3034, false},
          {3036, false}, {8200, true}}}}},
      {8000, nullptr,
       {{8000, "",
         {{8005, false}, {8055, false}, {8070, true}, {8080, false}, {8090, false}, {8100, false},
          {8110, false}}},
        {2500, "", {{2510, false}, {2520, false}, {2540, false}, {2530, true}, {2535, false}, {8210, true}}}}},
      {10978, nullptr,
       {{10978, "",
         {{5400, false}, {5410, false}, {5420, false}, {5430, false}, {10967, false}, {5440, false}, {5450, false},
          {4350, true}, {4360, false}, {4370, false}}},
        {5600, "", {{5602, false}, {6530, false}, {5604, true}, {5606, true}, {5608, false}, {5610, true}}}}},
      {5500, nullptr,
       {{5500, "",
         {{5510, false}, {5520, false}, {5530, false}, {5550, true}, {5560, true}, {5570, true}, {6590, true},
          {8130, true}, {8135, false}, {10463, true}, {5580, true}, {5590, true}, {5660, true}, {5670, false},
          {5680, true}, {10867, true}, {10870, false}}},
        {10292, "",
         {{5620, true}, {5615, false}, {5630, false}, {5640, false}, {5652, false}, {5656, false},
          {10859, true}}}}},
      {10979, nullptr,
       {{10979, "",
         {{7820, false}, {7830, true}, {7840, true}, {7850, true}, {7860, true}, {7870, true}}}}},
      {6500, nullptr,
       {{6500, "",
         {{6520, true}, {6540, true}, {6550, true}, {6560, true}, {6570, true}, {6580, true}, {6590, true},
          {6600, true}, {6610, true}, {6620, true}, {6630, true}, {6640, true}, {10862, true}}}}},
      {6800, nullptr,
       {{6800, "", {{6810, false}}},
        {6830, "", {{6840, false}, {6850, false}, {6860, false}, {6870, false}, {6880, false}, {6890, false}}}}},
      {7000, nullptr,
       {{7000, "", {{7010, false}, {7034, false}, {7032, false}, {10850, true}, {7790, true}}}}},
  };
  return tabs;
}

}  // namespace

// The returned pointers do not own anything: they refer to controls inside bars and must not be
// used once those are gone.
HeldControls BuildRibbon(CommandBars& bars) {
  HeldControls held;
  // The system button and its menu.
  CommandControl& system = bars.SystemButton();
  system.Caption(GetLangString(1000, "FLE"));
  const Item system_items[] = {{1010, false}, {1020, false},  {1030, false},  {1040, false},
                               {1047, true},  {10856, true},  {10980, true},  {1110, true},
                               {1120, false}, {1080, false},  {1090, true},   {1100, true}};
  for (const Item& item : system_items) {
    CommandControl& c = AddCommandControl(system.Controls(), CommandType::kButton, item.id, item.begin);
    // AddCommandControl has already made the tooltip equal to the caption, so a different one has
    // to be set after it. Control 10980 takes its tooltip from text 10981.
    if (item.id == 1020) c.ToolTipText(GetLangString(1020, "") + " (CTRL+F12)");
    if (item.id == 10980) c.ToolTipText(GetLangString(10981, ""));
    if (item.id == 1090) held.RecentFileControl = &c;
  }

  for (const Tab& t : Tabs()) {
    platform::RibbonTab& tab = bars.AddTab(t.id, t.caption != nullptr ? t.caption : GetLangString(t.id, ""));
    for (const Group& g : t.groups) {
      platform::RibbonGroup& group = tab.AddGroup(g.id, GetLangString(g.id, g.literal));
      for (const Item& item : g.items) {
        const CommandType type = item.combo ? CommandType::kComboBox : CommandType::kButton;
        CommandControl& c = AddCommandControl(group.controls, type, item.id, item.begin, {}, 0, item.literal);
        // The first button of a group, and every one that begins a new run, is large.
        if (!item.combo && (item.begin || &c == group.controls.All().front().get())) c.Large(true);
        // Picks out the controls the caller needs later. Each of these ids appears once among the
        // items of Tabs(); a second one would overwrite the pointer to the first.
        switch (item.id) {
          case 230: held.DtmCombo = &c; break;
          case 220: held.LayerCombo = &c; break;
          case 7820: held.Window3DButton = &c; break;
          case 7850: held.AnimationButton = &c; break;
          case 7032:
            held.UpdateCheckButton = &c;
            // Starts disabled; the held pointer lets the caller enable it later.
            c.Enabled(false);
            break;
          case 4370:
            // The caption is too short to say what becomes of the points without a TIN.
            c.ToolTipText(GetLangString(12905, ""));
            break;
          default: break;
        }
      }
    }
  }

  // The options popup beside the tabs.
  CommandControl& options = AddCommandControl(bars.RibbonControls(), CommandType::kPopup, 6800, false);
  for (int id : {6810, 6820, 6840, 6850, 6860, 6870, 6880, 6890}) {
    // Clears the tooltip that AddCommandControl has just set to the caption, so these entries show
    // none.
    AddCommandControl(options.Controls(), CommandType::kButton, id, false).ToolTipText("");
  }
  CommandControl& language = AddCommandControl(options.Controls(), CommandType::kButton, 10850, false);
  // The code is joined in when the ribbon is built, so with IT the caption ends in -IT. After a
  // change of language the caption stays as it is until it is set again.
  language.Caption(GetLangString(10850, "") + "-" + LanguageCode);
  language.ToolTipText("");
  options.BeginGroup(true);

  // These commands also stand in the system menu or in a tab. Using the same ids gives them the
  // same texts there and here.
  for (int id : {1030, 2003, 8005, 8180, 3034, 3036, 3045, 8200, 2530}) {
    AddCommandControl(bars.QuickAccess(), CommandType::kButton, id, false);
  }
  if (bars.TabCount() > 0) bars.SelectTab(1);
  return held;
}

// The menu titles are fixed, while the entries get theirs by id. In the first menu every entry
// after the first begins a group.
void BuildContextMenus(CommandBars& bars) {
  platform::ContextMenu& first = bars.AddContextMenu(10, "Context Menu1");
  AddCommandControl(first.controls, CommandType::kButton, 8005, false);
  AddCommandControl(first.controls, CommandType::kButton, 8080, true);
  AddCommandControl(first.controls, CommandType::kButton, 5550, true);
  AddCommandControl(first.controls, CommandType::kButton, 5660, true);
  platform::ContextMenu& second = bars.AddContextMenu(11, "Context Menu2");
  for (int id : {9010, 9020, 9000}) AddCommandControl(second.controls, CommandType::kButton, id, false);
}

void AddKeyBindings(CommandBars& bars) {
  // Separate bits, so a binding could combine both keys by adding them.
  constexpr int kCtrl = 2, kAlt = 4;
  const struct {
    int shift;
    char key;
    int command;
  } keys[] = {{kCtrl, 'N', 1010}, {kCtrl, 'O', 1020}, {kCtrl, 'Z', 2003}, {kCtrl, 'C', 2010},
              {kCtrl, 'V', 2020}, {kCtrl, 'T', 5550}, {kCtrl, 'S', 5660}, {kAlt, 'W', 8180},
              {kAlt, 'X', 8200},  {kAlt, 'A', 3045}};
  // A binding carries the same command id as the button, so Ctrl+Z and the quick access button
  // both stand for 2003.
  for (const auto& k : keys) bars.AddKeyBinding(k.shift, k.key, k.command);
}

// --- Visual style ------------------------------------------------------------------

namespace {

// The first item of the file by the standard input rule: up to the first comma or
// line end, blanks around and surrounding quotes removed.
std::string FirstItem(const std::string& path) {
  // Regular files only; one that cannot be read has no item.
  std::string bytes, why;
  // Bytes may be partly filled when reading fails, so they are dropped and the item comes out
  // empty.
  if (base::ReadRegularFile(path, bytes, why) != 0) bytes.clear();
  std::string line = bytes.substr(0, bytes.find('\n'));
  // A file with CR LF line ends would otherwise keep the CR in the item, and the token would match
  // no row.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::string item;
  const auto first = line.find_first_not_of(" \t");
  // Inside quotes commas and blanks belong to the item: a line holding "a, b",c gives a, b.
  // Without a closing quote the rest of the line is taken.
  if (first != std::string::npos && line[first] == '"') {
    const auto close = line.find('"', first + 1);
    item = line.substr(first + 1, close == std::string::npos ? std::string::npos : close - first - 1);
  } else {
    item = line.substr(0, line.find(','));
    const auto a = item.find_first_not_of(" \t");
    // For " AB ,6" the part before the comma is " AB ", the first letter is at 1 and the last at
    // 2, which gives AB. A part of blanks alone becomes empty; substr would throw if it were given
    // npos as its start.
    item = a == std::string::npos ? "" : item.substr(a, item.find_last_not_of(" \t") - a + 1);
  }
  return item;
}

}  // namespace

// Returns true when a sheet was found and applied. On false the style has been reset, so nothing
// of an earlier choice remains.
bool LoadVisualStyle(VisualStyle& style, const std::string& icon_file,
                     const std::string& style_folder) {
  std::string folder = style_folder;
  // The default folder ends in a slash; the loop below removes trailing slashes but leaves a lone
  // / as it is.
  if (folder.empty()) folder = platform::DefaultSettingsFolder();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string token = "ID_NONE";
  const std::string style_file = FindEntryNoCase(folder, "Style.txt");
  // Without the file the token stays ID_NONE. A file that is there but empty gives an empty token,
  // which is not the same case.
  if (FileFound(style_file)) token = FirstItem(style_file);

  const struct {
    const char* token;
    const char* ini;
    int theme;
  } table[] = {
      {"ID_OPTIONS_STYLEBLACK2007", "Office2007Black.ini", 6},
      {"ID_OPTIONS_STYLEBLUE2007", "Office2007Blue.ini", 6},
      {"ID_OPTIONS_STYLESILVER2007", "Office2007Silver.ini", 6},
      {"ID_OPTIONS_STYLEAQUA2007", "Office2007Aqua.ini", 6},
      {"ID_OPTIONS_STYLEBLUE2010", "Office2010Blue.ini", 6},
      {"ID_OPTIONS_STYLESILVER2010", "Office2010Silver.ini", 6},
      {"ID_OPTIONS_STYLEBLACK2010", "Office2010Black.ini", 6},
      {"ID_OPTIONS_STYLEOFFICE2013", "Office2013White.ini", 12},
      {"ID_OPTIONS_STYLEOFFICE2016", "Office2016WordColorful.ini", 12},
      {"ID_OPTIONS_STYLESCENIC7", "Windows7Blue.ini", 6},
      {"ID_OPTIONS_STYLEVISUALSTUDIO2015DARK", "VisualStudio2015Dark.ini", 16},
      {"ID_OPTIONS_STYLEVISUALSTUDIO2015LIGHT", "VisualStudio2015Light.ini", 16},
  };
  std::string resource;
  std::string ini;
  int theme = 1;
  if (token != "ID_NONE" && token != "ID_OPTIONS_STYLESYSTEM") {
    // Preset for a token that matches no row, including an empty one. Rows are matched exactly,
    // with regard to case.
    ini = "Office2013White.ini";
    theme = 12;
    for (const auto& row : table) {
      if (token == row.token) {
        ini = row.ini;
        theme = row.theme;
      }
    }
    // Cuts the four characters of the extension, so Windows7Blue.ini leads to Windows7Blue.qss.
    // Every ini name in the table has to end in .ini for this to work.
    const std::string sheet = ini.substr(0, ini.size() - 4) + ".qss";
    resource = FindEntryNoCase(FindEntryNoCase(InstallFolder(), "styles"), sheet);
  }
  if (!resource.empty() && FileFound(resource)) {
    ApplyVisualStyle(style, theme, icon_file, resource, ini);
    return true;
  }
  style = VisualStyle();
  return false;
}

// Sets all four fields, so nothing of the previous style stays behind. The ini name is kept only
// together with a resource file, and the frame icon only for theme 12 and when the icon file is
// found.
void ApplyVisualStyle(VisualStyle& style, int theme, const std::string& icon_file,
                      const std::string& resource_file, const std::string& ini_name) {
  style.ResourceFile = resource_file;
  style.IniName = resource_file.empty() ? std::string() : ini_name;
  style.Theme = theme;
  style.FrameIcon = theme == 12 && FileFound(icon_file) ? icon_file : std::string();
}

}  // namespace mdv::program
