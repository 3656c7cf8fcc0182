#pragma once
// The page-scale state: one record per process, shared by the print preview and its
// scale, print and printer-setup windows. Each window reads and writes it instead of
// returning results; it outlives every window. Everything starts at 0, empty or false.

#include <cstdint>
#include <string>

#include "drawing/canvas/geometry_types.h"

namespace mdv::drawing {

// Whose page a preview lays out: a drawing in world units (the plan), the 3D view's
// picture, whose units are the pixels of its box, or sections, whose world unit is a
// stretch of ground that the preview is told. A drawing keeps the page the user
// settled, a plan's apart from a section's; a picture is always fitted to the sheet
// and keeps none.
enum class PageKind { kDrawing = 0, kPicture = 1, kSection = 2 };

// A page the user settled: scale 1:Scale from the minimum corner (OriginX, OriginY), on
// a paper of PaperWidthMm x PaperHeightMm.
struct KeptPage {
  double Scale = 0;  // 0 keeps none
  double OriginX = 0;
  double OriginY = 0;
  double UnitToMillimetres = 0;
  double PaperWidthMm = 0;
  double PaperHeightMm = 0;
};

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
  // The page the user last settled, per kind of drawing.
  KeptPage Kept[3];

  KeptPage& KeptOf(PageKind kind) { return Kept[static_cast<int>(kind)]; }
  // Copies scale, origin, unit factor and paper into the kind's kept page.
  void KeepScale(PageKind kind);
  // Copies the kind's kept page back (its paper is the kept page's own).
  void RestoreKeptScale(PageKind kind);
};

PageScaleState& SharedPageScale();
// Back to the state of a freshly loaded library (for tests).
void ResetSharedPageScale();

}  // namespace mdv::drawing
