/*
 * Holds the state of a ribbon window's commands (tabs, groups, menus, key bindings and status
 * panes) and routes user actions to the program's handlers. Adding or clearing parts reports a
 * structure change to the owning bars, while a changed property notifies only its own object's
 * listeners. A click, list choice or key ends in RaiseExecute, which calls the Execute handler and
 * then refreshes the controls on show through the Update handler. Positions are 1-based
 * throughout, with 0 for no selection.
 */
#include "platform/command_bars.h"

#include <utility>

#include "base/error.h"
#include "platform/host_objects.h"

namespace mdv::platform {

namespace {

// Positions run from 1 to count, so an empty list rejects every index.
void CheckSubscript(int index, int count) {
  if (index < 1 || index > count) throw base::Error(base::kErrSubscript);
}

// Depth-first search in list order: a control is tested before its own children, and the first
// match wins when ids repeat. Only popups are descended into.
CommandControl* FindIn(const CommandBarControls& controls, int id) {
  for (const auto& c : controls.All()) {
    if (c->Id() == id) return c.get();
    if (c->Type() == CommandType::kPopup) {
      if (CommandControl* found = FindIn(c->Controls(), id)) return found;
    }
  }
  return nullptr;
}

}  // namespace

// --- CommandBarControls -------------------------------------------------------------

CommandControl& CommandBarControls::Add(CommandType type, int id, std::string caption,
                                        bool begin_group) {
  auto control = std::make_unique<CommandControl>(*bars_, type, id);
  control->Caption(std::move(caption));
  control->BeginGroup(begin_group);
  controls_.push_back(std::move(control));
  bars_->StructureChanged();
  return *controls_.back();
}

CommandControl& CommandBarControls::Item(int index) const {
  CheckSubscript(index, Count());
  return *controls_[static_cast<std::size_t>(index - 1)];
}

// Destroys the controls, so references handed out by Add or Item end here. An already empty list
// reports no change.
void CommandBarControls::Clear() {
  if (controls_.empty()) return;
  controls_.clear();
  bars_->StructureChanged();
}

// --- CommandControl -----------------------------------------------------------------

CommandControl::CommandControl(CommandBars& bars, CommandType type, int id)
    : bars_(&bars), type_(type), id_(id), menu_(std::make_unique<CommandBarControls>(bars)) {}

template <class T>
void CommandControl::Set(T& field, T value) {
  // Equal values return early, so an Update handler can set the same state after every command
  // without waking listeners.
  if (field == value) return;
  field = std::move(value);
  changed_.Notify();
}

void CommandControl::Id(int id) { Set(id_, id); }
void CommandControl::Caption(std::string text) { Set(caption_, std::move(text)); }
void CommandControl::ToolTipText(std::string text) { Set(tool_tip_, std::move(text)); }
void CommandControl::DescriptionText(std::string text) { Set(description_, std::move(text)); }
// Negative ids are stored as 0, so setting -1 on a control whose icon is already 0 notifies
// nobody.
void CommandControl::IconId(int id) { Set(icon_id_, id < 0 ? 0 : id); }
void CommandControl::Checked(bool on) { Set(checked_, on); }
void CommandControl::Enabled(bool on) { Set(enabled_, on); }
void CommandControl::Visible(bool on) { Set(visible_, on); }
void CommandControl::BeginGroup(bool on) { Set(begin_group_, on); }
void CommandControl::Large(bool on) { Set(large_, on); }
void CommandControl::Tag(std::string tag) { Set(tag_, std::move(tag)); }

void CommandControl::AddItem(std::string text) {
  items_.push_back(std::move(text));
  changed_.Notify();
}

void CommandControl::RemoveItem(int index) {
  CheckSubscript(index, ListCount());
  items_.erase(items_.begin() + (index - 1));
  // Keeps the selection on the same text: with item 3 selected, removing item 1 makes the index 2.
  // Removing the selected item itself leaves no selection.
  if (list_index_ == index) list_index_ = 0;
  else if (list_index_ > index) --list_index_;
  changed_.Notify();
}

void CommandControl::Clear() {
  if (items_.empty() && list_index_ == 0) return;
  items_.clear();
  list_index_ = 0;
  changed_.Notify();
}

const std::string& CommandControl::List(int index) const {
  CheckSubscript(index, ListCount());
  return items_[static_cast<std::size_t>(index - 1)];
}

void CommandControl::ListIndex(int index) {
  // 0 clears the selection and is accepted even when the list is empty.
  if (index != 0) CheckSubscript(index, ListCount());
  Set(list_index_, index);
}

std::string CommandControl::Text() const {
  return list_index_ == 0 ? std::string() : items_[static_cast<std::size_t>(list_index_ - 1)];
}

void CommandControl::Execute() {
  // A disabled or hidden control ignores the request silently; callers get no sign of it.
  if (!enabled_ || !visible_) return;
  bars_->RaiseExecute(*this);
}

void CommandControl::UserSelect(int index) {
  // The choice is stored before the handler runs, so the handler reads the new ListIndex and Text.
  // A bad index throws here and nothing executes.
  ListIndex(index);
  Execute();
}

// --- Ribbon, menus, panes -----------------------------------------------------------

void RibbonTab::Caption(std::string caption) {
  if (caption_ == caption) return;
  caption_ = std::move(caption);
  bars_->StructureChanged();
}

RibbonGroup& RibbonTab::AddGroup(int id, std::string caption) {
  groups_.push_back(std::make_unique<RibbonGroup>(*bars_, id, std::move(caption)));
  bars_->StructureChanged();
  return *groups_.back();
}

RibbonGroup& RibbonTab::Group(int index) const {
  CheckSubscript(index, GroupCount());
  return *groups_[static_cast<std::size_t>(index - 1)];
}

void StatusPane::Text(std::string text) {
  if (text_ == text) return;
  text_ = std::move(text);
  changed_.Notify();
}

void StatusPane::ToolTipText(std::string text) {
  if (tool_tip_ == text) return;
  tool_tip_ = std::move(text);
  changed_.Notify();
}

void StatusPane::Width(int pixels) {
  // Rejected before the comparison, so the old width stays in place after the error.
  if (pixels < 0) throw base::Error(kErrInvalidPropertyValue);
  if (width_ == pixels) return;
  width_ = pixels;
  changed_.Notify();
}

void StatusPane::IconId(int id) {
  if (icon_id_ == id) return;
  icon_id_ = id;
  changed_.Notify();
}

void StatusPane::TextColor(std::int32_t color) {
  if (text_color_ == color) return;
  text_color_ = color;
  changed_.Notify();
}

void StatusPane::Visible(bool on) {
  if (visible_ == on) return;
  visible_ = on;
  changed_.Notify();
}

void StatusPane::Field(TextBox* field) {
  if (field_ == field) return;
  field_ = field;
  changed_.Notify();
}

// --- CommandBars --------------------------------------------------------------------

CommandBars::CommandBars()
    : system_button_(std::make_unique<CommandControl>(*this, CommandType::kPopup, 0)),
      ribbon_controls_(*this),
      quick_access_(*this) {}

CommandBars::~CommandBars() = default;

RibbonTab& CommandBars::AddTab(int id, std::string caption) {
  tabs_.push_back(std::make_unique<RibbonTab>(*this, id, std::move(caption)));
  // The first tab added becomes the selected one; later additions leave the selection alone.
  if (selected_tab_ == 0) selected_tab_ = 1;
  StructureChanged();
  return *tabs_.back();
}

RibbonTab& CommandBars::Tab(int index) const {
  CheckSubscript(index, TabCount());
  return *tabs_[static_cast<std::size_t>(index - 1)];
}

void CommandBars::SelectTab(int index) {
  CheckSubscript(index, TabCount());
  if (selected_tab_ != index) {
    selected_tab_ = index;
    changed_.Notify();
  }
  // Runs even when the tab was already selected, so selecting it again refreshes its controls.
  for (const auto& group : tabs_[static_cast<std::size_t>(index - 1)]->Groups()) {
    UpdateControls(group->controls);
  }
}

ContextMenu& CommandBars::AddContextMenu(int id, std::string title) {
  menus_.push_back(std::make_unique<ContextMenu>(*this, id, std::move(title)));
  StructureChanged();
  return *menus_.back();
}

ContextMenu* CommandBars::FindContextMenu(int id) const {
  for (const auto& m : menus_) {
    if (m->id == id) return m.get();
  }
  return nullptr;
}

bool CommandBars::ShowContextMenu(int id) {
  ContextMenu* menu = FindContextMenu(id);
  if (menu == nullptr || !ContextMenuPresenter) return false;
  // The handler sets the states before the presenter shows the menu, so it opens with current
  // checks and enabling.
  UpdateControls(menu->controls);
  ContextMenuPresenter(*menu);
  return true;
}

void CommandBars::AddKeyBinding(int shift, int key, int command) {
  keys_.push_back({shift, key, command});
}

bool CommandBars::UserKey(int shift, int key) {
  for (const KeyBinding& k : keys_) {
    // The first binding that matches decides the result; later duplicates are not tried, even if
    // its command has no control.
    if (k.shift == shift && k.key == key) return ExecuteCommand(k.command);
  }
  return false;
}

StatusPane& CommandBars::AddPane(int id) {
  panes_.push_back(std::make_unique<StatusPane>(id));
  StructureChanged();
  return *panes_.back();
}

StatusPane* CommandBars::FindPane(int id) const {
  for (const auto& p : panes_) {
    if (p->Id() == id) return p.get();
  }
  return nullptr;
}

void CommandBars::StatusBarVisible(bool on) {
  if (status_visible_ == on) return;
  status_visible_ = on;
  changed_.Notify();
}

void CommandBars::UserPaneClick(StatusPane& pane) {
  if (PaneClick) PaneClick(pane);
}

CommandControl* CommandBars::FindControl(int id) const {
  // The search order settles repeated ids: system button menu, tabs, ribbon controls, quick
  // access, then context menus. A command on both a tab and the quick access bar therefore
  // resolves to the tab's control.
  if (CommandControl* c = FindIn(system_button_->Controls(), id)) return c;
  for (const auto& tab : tabs_) {
    for (const auto& group : tab->Groups()) {
      if (CommandControl* c = FindIn(group->controls, id)) return c;
    }
  }
  if (CommandControl* c = FindIn(ribbon_controls_, id)) return c;
  if (CommandControl* c = FindIn(quick_access_, id)) return c;
  for (const auto& menu : menus_) {
    if (CommandControl* c = FindIn(menu->controls, id)) return c;
  }
  return nullptr;
}

bool CommandBars::ExecuteCommand(int id) {
  CommandControl* control = FindControl(id);
  if (control == nullptr) return false;
  // Refreshes the control first because a key can reach one that is not on show and has stale
  // state. If the handler disables it here, Execute does nothing, yet the result is still true: it
  // means found, not run.
  if (Update) Update(*control);
  control->Execute();
  return true;
}

// Visits only the controls directly in this list, not those inside popups.
void CommandBars::UpdateControls(CommandBarControls& controls) {
  if (!Update) return;
  // By index: a handler may add controls to the list it is updating.
  for (int i = 0; i < controls.Count(); ++i) Update(*controls.All()[static_cast<std::size_t>(i)]);
}

void CommandBars::UpdateShown() {
  UpdateControls(quick_access_);
  UpdateControls(ribbon_controls_);
  // The selection is 0 until a tab exists. Controls on other tabs are left as they are until
  // SelectTab refreshes them.
  if (selected_tab_ >= 1 && selected_tab_ <= TabCount()) {
    RibbonTab& tab = *tabs_[static_cast<std::size_t>(selected_tab_ - 1)];
    for (int g = 0; g < tab.GroupCount(); ++g) {
      UpdateControls(tab.Groups()[static_cast<std::size_t>(g)]->controls);
    }
  }
}

void CommandBars::RaiseExecute(CommandControl& control) {
  if (Execute) Execute(control);
  // The command may have changed what other controls should show, so the refresh follows the
  // handler, and it happens even with no Execute handler set.
  UpdateShown();
}

}  // namespace mdv::platform
