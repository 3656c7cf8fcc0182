#pragma once
// The drawing window until its view is built: the placeholder child window with the
// document behind it. The project commands it knows run on the document; every call is
// still recorded and listed, and the settings panel shows beside it.

#include <memory>
#include <string>

#include "platform/flex_grid.h"
#include "program/shell/graf.h"
#include "program/workspace/document.h"

namespace mdv::workspace {

class WorkspaceGraf : public program::PlaceholderGraf {
 public:
  WorkspaceGraf();
  ~WorkspaceGraf() override;

  void Doaction_Execute(platform::CommandControl& Control) override;
  void DoAction(const std::string& action) override;
  platform::FlexGrid* SettingsGrid() override { return &grid_; }

  Document& document() { return *document_; }

 private:
  platform::FlexGrid grid_;
  std::unique_ptr<Document> document_;
};

}  // namespace mdv::workspace
