#pragma once
// The page-scale state: one record per process, shared by the print preview and its
// scale, print and printer-setup windows. Each window reads and writes it instead of
// returning results; it outlives every window. Everything starts at 0, empty or false.

#include <cstdint>
#include <string>

#include "drawing/canvas/geometry_types.h"

namespace mdv::drawing {

struct PageScaleState {
  double PageScale = 0;    // the page shows 1:PageScale
  double PageOriginX = 0;  // world coordinates of the page's minimum corner
  double PageOriginY = 0;
  std::string UnitName;          // label of the world unit ("mt", "cm", "mm")
  double UnitToMillimetres = 0;  // millimetres per world unit at 1:1
  // -1 while the scale window is open, 1 once a scale was confirmed or re-applied.
  std::int32_t ScaleAccepted = 0;
  CornerBox CaptureBox{};  // the previewed drawing's box (maximum corner first)
  double PageWidthMm = 0;  // the printer's printable page
  double PageHeightMm = 0;
  bool PrintConfirmed = false;   // the print window was confirmed
  bool PrintMonochrome = false;  // black-only printing was chosen there
  // The scale the user last settled; 0 keeps none.
  double KeptScale = 0;
  double KeptOriginX = 0;
  double KeptOriginY = 0;
  double KeptUnitToMillimetres = 0;

  // Copies scale, origin and unit factor into the kept fields.
  void KeepScale();
  // Copies the kept fields back.
  void RestoreKeptScale();
};

PageScaleState& SharedPageScale();
// Back to the state of a freshly loaded library (for tests).
void ResetSharedPageScale();

}  // namespace mdv::drawing
