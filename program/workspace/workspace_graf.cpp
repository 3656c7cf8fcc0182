#include "program/workspace/workspace_graf.h"

#include "base/error.h"
#include "platform/command_bars.h"
#include "platform/host.h"

namespace mdv::workspace {

WorkspaceGraf::WorkspaceGraf() : document_(std::make_unique<Document>(nullptr, &grid_)) {
  document_->OnCaption = [this] { Caption(document_->Caption()); };
  // Save As first brings the panel back to the program settings, as the select tool does.
  document_->OnAction = [this](const std::string& action) {
    if (action == "ID_Selezione") {
      document_->Panel().PrivateProp = false;
      document_->Panel().Refresh();
    }
  };
  Caption(document_->Caption());
}

WorkspaceGraf::~WorkspaceGraf() = default;

void WorkspaceGraf::Doaction_Execute(platform::CommandControl& Control) {
  PlaceholderGraf::Doaction_Execute(Control);
  // Each step's error is reported, and the window goes on.
  try {
    const bool ran = document_->Execute(Control.Id());
    if (ran && (Control.Id() == 1020)) document_->ProjectChanged = false;
  } catch (const base::Error& e) {
    platform::Host().MessageBox(e.description(), platform::kMbCritical, document_->AppTitle);
  }
}

void WorkspaceGraf::DoAction(const std::string& action) {
  PlaceholderGraf::DoAction(action);
  try {
    document_->DoAction(action);
  } catch (const base::Error& e) {
    platform::Host().MessageBox(e.description(), platform::kMbCritical, document_->AppTitle);
  }
}

}  // namespace mdv::workspace
