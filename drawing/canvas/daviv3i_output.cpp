// The viewer's printed page and print preview. The preview needs the preview dialog,
// which is not in the library yet: it refuses with a clear error and changes nothing.

#include <memory>
#include <string>

#include "base/error.h"
#include "base/numbers.h"
#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/surface.h"
#include "platform/host_objects.h"
#include "platform/printer.h"

namespace mdv::drawing {

void Daviv3I::Print3D() {
  if (!target_) {
    throw base::Error(base::kErrObjectNotSet, "Object variable or With block variable not set");
  }
  const std::shared_ptr<platform::HostSurface> kept = target_;
  platform::HostPrinter& printer = platform::Printer();
  printer.ScaleMode(platform::kScalePixels);
  printer.Print(" ");
  // The printer is the platform's: the viewer only borrows it.
  target_ = std::shared_ptr<platform::HostSurface>(std::shared_ptr<void>(), &printer);
  CanvasSharedState& shared = CanvasShared();
  shared.gPrinterDC = printer.hDC();

  // On every way out the switch goes off and the viewer returns to its own window: an
  // error on the page would otherwise leave every canvas drawing onto the printer.
  struct BackToWindow {
    Daviv3I& viewer;
    const std::shared_ptr<platform::HostSurface>& kept;
    platform::HostPrinter& printer;
    bool printed = false;
    ~BackToWindow() {
      CanvasShared().gPrinterOn = false;
      viewer.target_ = kept;
      if (printed) return;
      try {
        printer.KillDoc();  // a half-drawn page is not printed
        viewer.surface_->Init(kept->hDC(), base::CLng(kept->ScaleWidth()),
                              base::CLng(kept->ScaleHeight()));
      } catch (...) {  // the error already on its way is the one to report
      }
    }
  } restore{*this, kept, printer};

  surface_->Init(printer.hDC(), base::CLng(printer.ScaleWidth()),
                 base::CLng(printer.ScaleHeight()));
  shared.gPrinterOn = true;
  NormalizeScene();
  AutoCenter();
  Resize();
  DrawScene();
  shared.gPrinterOn = false;
  printer.EndDoc();
  restore.printed = true;

  target_ = kept;
  surface_->Init(kept->hDC(), base::CLng(kept->ScaleWidth()), base::CLng(kept->ScaleHeight()));
  NormalizeScene();
  AutoCenter();
  Resize();
}

void Daviv3I::PrintPreview(const std::shared_ptr<platform::HostSurface>& /*PictureBox*/,
                           const std::string& /*Language*/) {
  throw base::Error(base::kErrInvalidCall, "The print preview of the 3D view is not available");
}

}  // namespace mdv::drawing
