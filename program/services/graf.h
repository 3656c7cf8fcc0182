#pragma once
// The drawing window as the main window sees it: every command the command bars, the
// status panes and the command box send goes to it. Until the drawing window itself is
// built, a placeholder child window records what it is sent.

#include <memory>
#include <string>
#include <vector>

#include "platform/forms.h"

namespace mdv::platform {
class CommandControl;
class FlexGrid;
}  // namespace mdv::platform

namespace mdv::program {

class Graf : public platform::Form {
 public:
  using platform::Form::Form;
  // A control was clicked (or its key pressed): run its command.
  virtual void Doaction_Execute(platform::CommandControl& Control) = 0;
  // A control is about to show: set its checked and enabled state.
  virtual void Doaction_Update(platform::CommandControl& Control) = 0;
  // An action string ("ID_Language"); an unknown one does nothing.
  virtual void DoAction(const std::string& action) = 0;
  // The settings panel's grid, shown beside the window by the frame; none by default.
  virtual platform::FlexGrid* SettingsGrid() { return nullptr; }
};

// Records every call as "Execute 1010", "Update 1010" or "DoAction ID_Language", and
// shows the executed and sent ones in its list.
class PlaceholderGraf : public Graf {
 public:
  PlaceholderGraf();
  platform::Label lblNote{*this, "lblNote"};
  platform::ListBox lstCalls{*this, "lstCalls"};

  void Doaction_Execute(platform::CommandControl& Control) override;
  void Doaction_Update(platform::CommandControl& Control) override;
  void DoAction(const std::string& action) override;

  const std::vector<std::string>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

 protected:
  void Form_Resize() override;

 private:
  std::vector<std::string> calls_;
};

// The drawing window of the run: made by the factory on first use (the placeholder
// unless a factory is set), null until then.
Graf* CurrentGraf();
Graf& CreateGraf();
void SetGrafFactory(std::unique_ptr<Graf> (*factory)());
void ResetGraf();

}  // namespace mdv::program
