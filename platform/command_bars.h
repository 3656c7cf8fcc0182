#pragma once
// Command bars as a headless model: the ribbon (system menu, tabs, groups), the
// quick-access bar, context menus, key bindings and the status bar with its panes.
// Every control is numbered by its command id, which is also the string-table number
// of its texts and, by default, its icon id. A view (Qt, or a test) draws the model
// and turns clicks into the user calls below.
//
// Events. Execute(control) runs for a click on an enabled, visible control, a key
// binding or a program's Execute(); Update(control) runs for each control about to
// show (a tab being selected, a menu opening) and, after every Execute, for the
// controls on show (quick-access bar, the ribbon bar's own controls, the selected
// tab), so handlers set Checked and Enabled there. Never on a timer.
//
// Lists of combo boxes are 1-based (ListIndex 0: no entry). Errors: 9 for an entry
// index out of range, 380 for a bad property value.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms.h"

namespace mdv::platform {

class CommandBars;
class CommandControl;

enum class CommandType {
  kButton,    // a push (or check) button
  kPopup,     // a button that opens a menu of its own controls
  kComboBox,  // a drop-down list; choosing an entry executes the control
};

// An ordered list of controls: a menu, a ribbon group, the quick-access bar.
class CommandBarControls {
 public:
  explicit CommandBarControls(CommandBars& bars) : bars_(&bars) {}
  // Appends a control. Ids need not be unique: a command may stand in several places.
  CommandControl& Add(CommandType type, int id, std::string caption = {},
                      bool begin_group = false);
  int Count() const { return static_cast<int>(controls_.size()); }
  // 1-based; error 9 outside 1..Count.
  CommandControl& Item(int index) const;
  void Clear();
  const std::vector<std::unique_ptr<CommandControl>>& All() const { return controls_; }

 private:
  CommandBars* bars_;
  std::vector<std::unique_ptr<CommandControl>> controls_;
};

class CommandControl {
 public:
  CommandControl(CommandBars& bars, CommandType type, int id);
  CommandControl(const CommandControl&) = delete;
  CommandControl& operator=(const CommandControl&) = delete;

  CommandType Type() const { return type_; }
  CommandBars& Bars() const { return *bars_; }
  int Id() const { return id_; }
  void Id(int id);
  const std::string& Caption() const { return caption_; }
  void Caption(std::string text);
  const std::string& ToolTipText() const { return tool_tip_; }
  void ToolTipText(std::string text);
  const std::string& DescriptionText() const { return description_; }
  void DescriptionText(std::string text);
  // The icon is data/icons/<IconId>.svg; 0 shows none. Follows Id until set.
  int IconId() const { return icon_id_ >= 0 ? icon_id_ : id_; }
  void IconId(int id);
  bool Checked() const { return checked_; }
  void Checked(bool on);
  bool Enabled() const { return enabled_; }
  void Enabled(bool on);
  bool Visible() const { return visible_; }
  void Visible(bool on);
  bool BeginGroup() const { return begin_group_; }
  void BeginGroup(bool on);
  // Large buttons show the icon above the caption; small ones beside it.
  bool Large() const { return large_; }
  void Large(bool on);
  const std::string& Tag() const { return tag_; }
  void Tag(std::string tag);

  // The menu of a popup (empty for other kinds).
  CommandBarControls& Controls() { return *menu_; }

  // Combo box entries.
  int ListCount() const { return static_cast<int>(items_.size()); }
  void AddItem(std::string text);
  void RemoveItem(int index);  // 9 outside 1..ListCount
  void Clear();                // entries and the selection
  const std::string& List(int index) const;  // 9 outside 1..ListCount
  int ListIndex() const { return list_index_; }
  void ListIndex(int index);  // 0 for none; 9 outside 0..ListCount
  // The selected entry's text, "" for none.
  std::string Text() const;

  // Raises the bars' Execute as a click does (nothing when disabled or hidden), then
  // the Update round.
  void Execute();
  // A user's choice of a combo entry: selects it and executes the control.
  void UserSelect(int index);

  Changed& OnChanged() { return changed_; }

 private:
  template <class T>
  void Set(T& field, T value);

  CommandBars* bars_;
  CommandType type_;
  int id_;
  int icon_id_ = -1;
  std::string caption_;
  std::string tool_tip_;
  std::string description_;
  std::string tag_;
  bool checked_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  bool begin_group_ = false;
  bool large_ = false;
  std::unique_ptr<CommandBarControls> menu_;
  std::vector<std::string> items_;
  int list_index_ = 0;
  Changed changed_;
};

struct RibbonGroup {
  RibbonGroup(CommandBars& bars, int id, std::string caption)
      : id(id), caption(std::move(caption)), controls(bars) {}
  int id;
  std::string caption;
  CommandBarControls controls;
};

class RibbonTab {
 public:
  RibbonTab(CommandBars& bars, int id, std::string caption)
      : bars_(&bars), id_(id), caption_(std::move(caption)) {}
  int Id() const { return id_; }
  const std::string& Caption() const { return caption_; }
  void Caption(std::string caption);
  RibbonGroup& AddGroup(int id, std::string caption);
  int GroupCount() const { return static_cast<int>(groups_.size()); }
  RibbonGroup& Group(int index) const;  // 1-based; 9 outside
  const std::vector<std::unique_ptr<RibbonGroup>>& Groups() const { return groups_; }

 private:
  CommandBars* bars_;
  int id_;
  std::string caption_;
  std::vector<std::unique_ptr<RibbonGroup>> groups_;
};

struct ContextMenu {
  ContextMenu(CommandBars& bars, int id, std::string title)
      : id(id), title(std::move(title)), controls(bars) {}
  int id;
  std::string title;
  CommandBarControls controls;
};

// Shift flags of key bindings and the status bar: 1 Shift, 2 Ctrl, 4 Alt.
struct KeyBinding {
  int shift;
  int key;  // virtual-key code: 'A'..'Z', '0'..'9', 0x70 F1...
  int command;
};

class StatusPane {
 public:
  explicit StatusPane(int id) : id_(id) {}
  int Id() const { return id_; }
  const std::string& Text() const { return text_; }
  void Text(std::string text);
  const std::string& ToolTipText() const { return tool_tip_; }
  void ToolTipText(std::string text);
  // In pixels; 0 sizes the pane to its content.
  int Width() const { return width_; }
  void Width(int pixels);  // 380 below 0
  int IconId() const { return icon_id_; }  // 0: none
  void IconId(int id);
  // 0x00BBGGRR; -1 the default colour.
  std::int32_t TextColor() const { return text_color_; }
  void TextColor(std::int32_t color);
  bool Visible() const { return visible_; }
  void Visible(bool on);
  // A text field the pane shows in place of its text; the caller keeps it alive for as
  // long as the pane holds it.
  TextBox* Field() const { return field_; }
  void Field(TextBox* field);
  Changed& OnChanged() { return changed_; }

 private:
  int id_;
  std::string text_;
  std::string tool_tip_;
  int width_ = 0;
  int icon_id_ = 0;
  std::int32_t text_color_ = -1;
  bool visible_ = true;
  TextBox* field_ = nullptr;
  Changed changed_;
};

class CommandBars {
 public:
  CommandBars();
  ~CommandBars();
  CommandBars(const CommandBars&) = delete;
  CommandBars& operator=(const CommandBars&) = delete;

  // The ribbon: a system button whose menu is SystemMenu(), tabs, and controls on the
  // bar itself beside the tabs.
  CommandControl& SystemButton() { return *system_button_; }
  RibbonTab& AddTab(int id, std::string caption);
  int TabCount() const { return static_cast<int>(tabs_.size()); }
  RibbonTab& Tab(int index) const;  // 1-based; 9 outside
  const std::vector<std::unique_ptr<RibbonTab>>& Tabs() const { return tabs_; }
  CommandBarControls& RibbonControls() { return ribbon_controls_; }
  // The selected tab, 1-based; 0 while there are none.
  int SelectedTab() const { return selected_tab_; }
  // Selects a tab (9 outside 1..TabCount) and runs Update for its controls.
  void SelectTab(int index);

  CommandBarControls& QuickAccess() { return quick_access_; }

  ContextMenu& AddContextMenu(int id, std::string title);
  ContextMenu* FindContextMenu(int id) const;
  const std::vector<std::unique_ptr<ContextMenu>>& ContextMenus() const { return menus_; }
  // Shows context menu `id` at the pointer: Update for its controls, then the view's
  // presenter (which returns once the menu has closed). False when no menu has that id
  // or no view presents menus.
  bool ShowContextMenu(int id);
  std::function<void(ContextMenu&)> ContextMenuPresenter;

  void AddKeyBinding(int shift, int key, int command);
  const std::vector<KeyBinding>& KeyBindings() const { return keys_; }
  // A key pressed with the window active: runs the bound command (Update first; the
  // command runs when its control is enabled). False when no binding matches.
  bool UserKey(int shift, int key);

  StatusPane& AddPane(int id);
  StatusPane* FindPane(int id) const;
  const std::vector<std::unique_ptr<StatusPane>>& Panes() const { return panes_; }
  bool StatusBarVisible() const { return status_visible_; }
  void StatusBarVisible(bool on);
  void UserPaneClick(StatusPane& pane);

  // The first control with this id: system menu, tabs, bar controls, quick-access bar,
  // context menus, each searched into popup menus. Null when none.
  CommandControl* FindControl(int id) const;
  // Runs the command `id` as a key binding does; false when no control has that id.
  bool ExecuteCommand(int id);

  // Update for every control of a menu that is about to open.
  void UpdateControls(CommandBarControls& controls);
  // Update for the controls on show (see above).
  void UpdateShown();

  std::function<void(CommandControl& Control)> Execute;
  std::function<void(CommandControl& Control)> Update;
  std::function<void(StatusPane& Pane)> PaneClick;

  // Tabs, groups, controls, menus or panes were added or removed: views rebuild.
  Changed& OnStructureChanged() { return structure_changed_; }
  // The selected tab or the status bar's visibility changed.
  Changed& OnChanged() { return changed_; }

 private:
  friend class CommandControl;
  friend class CommandBarControls;
  friend class RibbonTab;
  void RaiseExecute(CommandControl& control);
  void StructureChanged() { structure_changed_.Notify(); }

  std::unique_ptr<CommandControl> system_button_;
  std::vector<std::unique_ptr<RibbonTab>> tabs_;
  CommandBarControls ribbon_controls_;
  CommandBarControls quick_access_;
  std::vector<std::unique_ptr<ContextMenu>> menus_;
  std::vector<KeyBinding> keys_;
  std::vector<std::unique_ptr<StatusPane>> panes_;
  int selected_tab_ = 0;
  bool status_visible_ = true;
  Changed structure_changed_;
  Changed changed_;
};

}  // namespace mdv::platform
