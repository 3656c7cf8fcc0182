// Canvas members that the window, refresh and clear code already calls but whose work
// arrives with later parts of the canvas: each is a no-op until its own file defines it,
// and is then removed from here.

#include "base/error.h"
#include "drawing/canvas/plandrix.h"

namespace mdv::drawing {

// Pre-print overlay of the bound print dialog (printing).
void Plandrix::DrawPrePrint() {}

// Display mode restore (printing): no mode is ever changed yet.
void Plandrix::DEVMode_Reset() {}

// Paper of the printer page (printing).
void Plandrix::PrinterPaperMillimetres(double& /*pw*/, double& /*ph*/) {
  throw base::Error(base::kErrInvalidCall, "No printer page is available");
}

}  // namespace mdv::drawing
