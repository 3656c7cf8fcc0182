/*
 * Shows a small window of colour swatches and hands back the colour clicked, or -1. A click on
 * either grid goes through Choose, which puts the colour in Tag as text and hides the window;
 * hiding ends the modal call in ShowPaletteAt, which then reads Tag. Escape and loss of activation
 * hide the window without touching Tag, so an empty Tag means no choice. One window object serves
 * all calls.
 */
#include "program/commands/palette.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/host.h"
#include "program/services/string_table.h"

namespace mdv::commands {

// Red is the low byte: 0x0000FF is pure red and 0xFF0000 pure blue. Black is held as 1, so picking
// it answers 1 and not 0.
const std::int32_t frmPalette::kColours[kRows][kCols] = {
    {0x000001, 0xC6C6FF, 0xC6E7FF, 0xC6FFFF, 0xC6FFC6, 0xFFFFC6, 0xFFC6C6, 0xFFC6FF},
    {0xE7E7E7, 0x8484FF, 0x84C6FF, 0x84FFFF, 0x84FF84, 0xFFFF84, 0xFF8484, 0xFF84FF},
    {0xC6C6C6, 0x0000FF, 0x0084FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF},
    {0x848484, 0x0000C6, 0x0042C6, 0x00C6C6, 0x00C600, 0xC6C600, 0xC60000, 0xC600C6},
    {0x424242, 0x000084, 0x004284, 0x008484, 0x008400, 0x848400, 0x840000, 0x840084},
    {0x000001, 0x000042, 0x424284, 0x004242, 0x004200, 0x424200, 0x420000, 0x420042},
};

// The position is the system colour index: Form_Load pairs row r with System(r), so moving a name
// would label the wrong colour.
const char* const frmPalette::kSystemNames[kSystemColours] = {
    "Scroll Bars",          "Desktop",           "Active Title Bar",        "Inactive Title Bar",
    "Menu Bar",             "Window Background", "Window Frame",            "Menu Text",
    "Window Text",          "Active Title Bar Text", "Active Border",       "Inactive Border",
    "Application Workspace", "HighLight",        "HighLight Text",          "Button Face",
    "Button Shadow",        "Disabled Text",     "Button Text",             "Inactive Title Bar Text",
    "Button HighLight",     "Button Dark Shadow", "Button Light Shadow",    "ToolTip Text",
    "ToolTip"};

namespace {

// A system colour: the high bit set, its index below.
constexpr std::int32_t System(int index) {
  // Index 5 gives 0x80000005, which is -2147483643 as a signed value. The sum is made unsigned
  // because it would overflow a signed int. With indexes 0 to 24 no result can be -1, the answer
  // for no choice.
  return static_cast<std::int32_t>(0x80000000u + static_cast<std::uint32_t>(index));
}

}  // namespace

frmPalette::frmPalette() : Form("frmPalette") {
  Tag("");
  Caption("Colori");
  Resize(5520, 2640);
  Label1.Tag("10285");
  Label1.Move(120, 60, 2400, 255);
  Label2.Tag("10286");
  Label2.Move(2640, 60, 2640, 255);
  fgPalette.Click = [this] { fgPalette_Click(); };
  fgSystem.Click = [this] { fgSystem_Click(); };
}

void frmPalette::Form_Load() {
  // The caption's number is not in Tag: Tag carries the answer.
  Caption(program::GetLangString(10287, "Colori"));
  Label1.Caption(program::GetLangString(10285));
  Label2.Caption(program::GetLangString(10286));
  fgPalette.FixedRows(0);
  fgPalette.FixedCols(0);
  fgPalette.Rows(kRows);
  fgPalette.Cols(kCols);
  // Equal shares of the client area (the area less the frame, two pixels a side), the
  // first column one pixel larger.
  const int pixel = 15;
  // With the default sizes, w = (2400 - 60 - 15) / 8 = 290 and h = (1800 - 60) / 6 = 290. The
  // columns then take 305 + 7 * 290 = 2335 of the 2340 twips inside the frame.
  const int w = (static_cast<int>(PaletteWidth) - 4 * pixel - pixel) / kCols;
  const int h = (static_cast<int>(PaletteHeight) - 4 * pixel) / kRows;
  fgPalette.RowHeight(h);
  for (int c = 0; c < kCols; ++c) fgPalette.ColWidth(c, c == 0 ? w + pixel : w);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) fgPalette.CellBackColor(r, c, kColours[r][c]);
  fgSystem.FixedRows(0);
  fgSystem.FixedCols(0);
  fgSystem.Rows(kSystemColours);
  fgSystem.Cols(2);
  fgSystem.ColWidth(0, 300);
  fgSystem.ColWidth(1, static_cast<int>(SystemWidth) - 300);
  for (int r = 0; r < kSystemColours; ++r) {
    fgSystem.CellBackColor(r, 0, System(r));
    fgSystem.TextMatrix(r, 1, kSystemNames[r]);
  }
}

std::int32_t frmPalette::SystemSwatch(int row) const { return fgSystem.CellBackColor(row, 0); }

void frmPalette::Choose(std::int32_t colour) {
  // Tag is set before hiding, as the modal call may return as soon as the window is hidden.
  Tag(std::to_string(colour));
  Hide();
}

void frmPalette::fgPalette_Click() {
  const int r = fgPalette.MouseRow(), c = fgPalette.MouseCol();
  if (r < 0 || c < 0 || r >= kRows || c >= kCols) return;
  Choose(fgPalette.CellBackColor(r, c));
}

void frmPalette::fgSystem_Click() {
  const int r = fgSystem.MouseRow();
  if (r < 0 || r >= kSystemColours) return;
  Choose(SystemSwatch(r));
}

void frmPalette::Form_KeyDown(int& KeyCode, int /*Shift*/) {
  if (KeyCode == 27) Hide();
}

// This can also come after Choose has hidden the window; Tag is left alone, so the answer stands.
void frmPalette::Form_Deactivate() { Hide(); }

std::int32_t ShowPaletteAt(float right, float top) {
  // Kept: its view goes only after the event that hid it and may still report a
  // deactivation then.
  static frmPalette* const palette = new frmPalette;
  frmPalette& p = *palette;
  p.Load();
  // The window object is reused, so the last answer has to be cleared before showing, or closing
  // without a choice would return it again.
  p.Tag("");
  // The left edge is the right one less the width: 9000 gives 3480 for a window 5520 wide, while
  // 3000 would give a negative place and becomes 0.
  p.PlaceLeft = std::max(0.0f, right - p.Width());
  p.PlaceTop = std::max(0.0f, top);
  platform::Host().ShowForm(p, true);
  std::int32_t colour = -1;
  if (!p.Tag().empty()) {
    try {
      colour = static_cast<std::int32_t>(std::stoll(p.Tag()));
    } catch (const std::exception&) {
      colour = -1;
    }
  }
  p.Unload();
  return colour;
}

}  // namespace mdv::commands
