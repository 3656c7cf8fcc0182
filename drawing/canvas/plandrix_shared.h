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

// Pixels farther off than this are clipped in double before they become whole numbers:
// the raster takes 32-bit pixels, and a point typed with three zeros too many
// (1,512,000,000 for 1,512,000) lies a billion pixels away. The clip rectangle keeps a
// margin round the window wider than any pen, so its edges are never seen.
inline constexpr double kFarPixel = 4194304.0;  // 2^22
inline constexpr double kWindowClipMargin = 1024.0;

// The part of the segment (x1, y1)-(x2, y2), in pixels, that lies in the rectangle,
// clipped in double (Liang-Barsky): a segment reaching beyond single precision (a TIN
// read at 1e300) draws what crosses the window and raises nothing. False when nothing of
// it lies inside or an end, or its reach, is no number.
bool ClipFarSegment(double& x1, double& y1, double& x2, double& y2, double left, double top, double right,
                    double bottom);

}  // namespace mdv::drawing
