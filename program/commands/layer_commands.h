#pragma once
// The layer editor and the commands that apply the current layer to the project.

#include <string>

#include "platform/flex_grid.h"
#include "platform/forms.h"

namespace mdv::drawing_window {
class GrafWindow;
}

namespace mdv::commands {

// Every point, TIN and drawing object on the current layer takes its visible and
// locked flags, in every model of the project.
void UpdateLayerObjects(drawing_window::GrafWindow& Graf);
// Selects every point and drawing object on the current layer, then redraws.
void SelAllLayer(drawing_window::GrafWindow& Graf);

// The layer editor. Given the drawing window, Delete on the cut and fill's layer clears
// its lines from the drawing in one step (the program layer itself stays).
class frmLayers : public platform::Form {
 public:
  explicit frmLayers(drawing_window::GrafWindow* graf = nullptr);

  platform::CommandButton Command1{*this, "Command1"};
  platform::CommandButton Command2{*this, "Command2"};
  platform::CommandButton Command3{*this, "Command3"};
  platform::FlexGrid Flex;
  float GridLeft = 120, GridTop = 120, GridWidth = 5400, GridHeight = 3000;

  // The caption of the layer in the grid's current row.
  const std::string& Remembered() const { return remembered_; }
  void RefreshLayers();
  void Flex_RowColChange();
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();

 protected:
  void Form_Load() override;

 private:
  // True when the remembered layer was the cut and fill's and the question was asked.
  bool ClearResultLines();

  drawing_window::GrafWindow* graf_;
  std::string remembered_;
};

}  // namespace mdv::commands
