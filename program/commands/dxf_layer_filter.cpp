/*
 * Lets the user pick which layers of a DXF file to bring in. The window and its caller trade data
 * through the globals below: loading reads the found names and states, and the buttons write the
 * chosen names or the cancel flag before unloading. OK appends to the chosen list and nothing here
 * resets the globals, so their state before the window opens carries through.
 */
#include "program/commands/dxf_layer_filter.h"

#include "program/services/string_table.h"

namespace mdv::commands {

std::vector<std::string> DxfFoundLayers;
std::vector<std::string> DxfChosenLayers;
std::vector<DxfLayerState> DxfFoundLayerStates;
bool DxfFilterCancelled = false;

FFiltroDXF::FFiltroDXF() : Form("FFiltroDXF") {
  Caption("Layer");
  Resize(4200, 4800);
  Label1.Tag("10864");
  Label1.Move(120, 120, 3840, 255);
  List1.MultiSelect(1);
  List1.Move(120, 420, 3840, 3300);
  PushButtonOk.Tag("10007");
  PushButtonOk.Move(1440, 3900, 1200, 375);
  PushButtonCancel.Tag("10001");
  PushButtonCancel.Move(2760, 3900, 1200, 375);
  PushButtonOk.Click = [this] { PushButtonOk_Click(); };
  PushButtonCancel.Click = [this] { PushButtonCancel_Click(); };
}

void FFiltroDXF::Form_Load() {
  program::TranslateForm(*this);
  List1.Clear();
  rows_.clear();
  for (std::size_t i = 0; i < DxfFoundLayers.size(); ++i) {
    const std::string& layer = DxfFoundLayers[i];
    if (layer.empty()) continue;
    const DxfLayerState state = i < DxfFoundLayerStates.size() ? DxfFoundLayerStates[i] : DxfLayerState{};
    std::string item = layer;
    if (state.Frozen) item += "  (" + program::GetLangString(11609) + ")";
    if (state.Off) item += "  (" + program::GetLangString(11610) + ")";
    List1.AddItem(item);
    // Skipped empty names make row and layer numbers differ: for "A", "", "B" rows_ holds 0 and 2,
    // so row 1 leads back to "B".
    rows_.push_back(i);
  }
}

void FFiltroDXF::PushButtonOk_Click() {
  for (int i = 0; i < List1.ListCount(); ++i) {
    if (List1.Selected(i) && static_cast<std::size_t>(i) < rows_.size()) {
      DxfChosenLayers.push_back(DxfFoundLayers[rows_[static_cast<std::size_t>(i)]]);
    }
  }
  Unload();
}

void FFiltroDXF::PushButtonCancel_Click() {
  DxfFilterCancelled = true;
  Unload();
}

}  // namespace mdv::commands
