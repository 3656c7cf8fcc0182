#pragma once
// The state every canvas, back buffer and 3D viewer of the library shares: one copy for
// the process (the library runs on one thread). A value set through one canvas is seen
// by all of them. Everything starts at 0, False or empty.

#include <cstdint>

#include "platform/gdi/gdi.h"

namespace mdv::drawing {

// Knot marker styles (cwKnotStyleConstants).
enum cwKnotStyleConstants : std::int32_t { cwTransparent = 0, cwLight = 1, cwHEavy = 2 };

struct CanvasSharedState {
  bool gPrinterOn = false;           // the canvases draw on the printer page
  bool gInvertOrigin = false;        // world y grows downward
  platform::gdi::HDC gPrinterDC = 0; // saved by Init on a printer target
  bool gDisplayModeChanged = false;  // a screen mode set for printing is in force
  std::int32_t gKnotStyle = cwTransparent;
  bool gPrintMonoChrome = false;     // lines and texts print black
  bool gDXFCapture = false;          // drawing calls write DXF entities
  bool gAntialiasing = false;        // back-buffer lines are anti-aliased
  // The display list and its count and capacity join this record with the capture
  // records.
};

inline CanvasSharedState& CanvasShared() {
  static CanvasSharedState state;
  return state;
}

}  // namespace mdv::drawing
