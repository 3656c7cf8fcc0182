#pragma once
// FFiltroDXF: the layers of a DXF file to import, chosen before the pooled import reads
// its records; a frozen layer or one switched off says so beside its name. OK keeps the selected layers in DxfChosenLayers (none selected: every
// layer); the cancel button stops the import; closing the window otherwise imports
// every layer.

#include <string>
#include <vector>

#include "platform/forms.h"

namespace mdv::commands {

// The file's layers (unique without regard to case, in order of first appearance) and
// the layers chosen in the window.
extern std::vector<std::string> DxfFoundLayers;
extern std::vector<std::string> DxfChosenLayers;
// The states the file gives the found layers, one per layer (missing: neither); the
// list shows them beside the names.
struct DxfLayerState {
  bool Frozen = false;
  bool Off = false;
};
extern std::vector<DxfLayerState> DxfFoundLayerStates;
// Set by the cancel button; the import then reads nothing.
extern bool DxfFilterCancelled;

class FFiltroDXF : public platform::Form {
 public:
  FFiltroDXF();

  platform::Label Label1{*this, "Label1"};
  platform::ListBox List1{*this, "List1"};
  platform::CommandButton PushButtonOk{*this, "PushButtonOk"};
  platform::CommandButton PushButtonCancel{*this, "PushButtonCancel"};

  void PushButtonOk_Click();
  void PushButtonCancel_Click();

 protected:
  void Form_Load() override;

 private:
  std::vector<std::size_t> rows_;  // the found layer each list row shows
};

}  // namespace mdv::commands
