#pragma once
// The colour picker a colour cell drops: 48 basic colours and the 25 system colours.
// The chosen colour comes back in Tag as the text of a Long (an RGB value, or
// &H80000000 plus a system colour index); Tag is left as it was when nothing is chosen.

#include <cstdint>

#include "platform/flex_grid.h"
#include "platform/forms.h"

namespace mdv::commands {

class frmPalette : public platform::Form {
 public:
  static constexpr int kRows = 6;
  static constexpr int kCols = 8;
  static constexpr int kSystemColours = 25;
  // 0x00BBGGRR, row by column.
  static const std::int32_t kColours[kRows][kCols];
  static const char* const kSystemNames[kSystemColours];

  frmPalette();

  platform::Label Label1{*this, "Label1"};
  platform::Label Label2{*this, "Label2"};
  platform::FlexGrid fgPalette;
  platform::FlexGrid fgSystem;
  // Client areas of the two grids, in twips.
  float PaletteLeft = 120, PaletteTop = 360, PaletteWidth = 2400, PaletteHeight = 1800;
  float SystemLeft = 2640, SystemTop = 360, SystemWidth = 2640, SystemHeight = 1800;
  // Where the view puts the window's top left corner on the screen, in twips; -1 lets
  // the host place it.
  float PlaceLeft = -1, PlaceTop = -1;
  // The swatch colour of the system list's rows, as the view paints it.
  std::int32_t SystemSwatch(int row) const;

  void fgPalette_Click();
  void fgSystem_Click();
  // Escape hides the window with Tag unchanged.
  void Form_KeyDown(int& KeyCode, int Shift);
  // Losing activation hides it too.
  void Form_Deactivate();

 protected:
  void Form_Load() override;

 private:
  void Choose(std::int32_t colour);
};

// The palette shown modally with its top right corner at (right, top), screen twips
// (kept on the screen); the chosen colour, or -1 when the window closed without one.
// The window is unloaded afterwards and kept for the next time.
std::int32_t ShowPaletteAt(float right, float top);

}  // namespace mdv::commands
