// The viewer's printed page and print preview. The preview captures the scene's vector
// drawing (wireframe and flat modes) on a canvas of the picture box and shows it in the
// library's print preview.

#include <memory>
#include <string>

#include "base/error.h"
#include "base/numbers.h"
#include "drawing/canvas/cdialog.h"
#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/plandrix.h"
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

void Daviv3I::PrintPreview(const std::shared_ptr<platform::HostSurface>& PictureBox,
                           const std::string& Language) {
  if (!PictureBox) {
    throw base::Error(base::kErrObjectNotSet, "Object variable or With block variable not set");
  }
  auto canvas = std::make_shared<Plandrix>();
  // The viewer stops capturing and lets the canvas go on every way out.
  struct EndCapture {
    Daviv3I& viewer;
    Plandrix& canvas;
    ~EndCapture() {
      viewer.BufferState = "Stop";
      viewer.canvas_.reset();
      canvas.BufferState("Stop");
    }
  } end{*this, *canvas};
  BufferState = kStartCapture;
  canvas->Init(PictureBox);
  canvas->BackColor(0xFFFFFF);
  // World coordinates are the picture box's pixels, y up.
  double x0 = 0, y0 = 0, x1 = PictureBox->ScaleWidth(), y1 = PictureBox->ScaleHeight();
  canvas->SetBoxWindow(x0, y0, x1, y1);
  float v0 = 0, w0 = 0, v1 = static_cast<float>(x1), w1 = static_cast<float>(y1);
  canvas->SetBoxViewPort(v0, w0, v1, w1);
  canvas->Resize(0);
  canvas->BufferState("StartCapture");
  canvas_ = canvas;
  DrawScene();
  BufferState = "Stop";
  {
    auto dialog = std::make_shared<cDialog>();
    // The picture's page is in its box's pixels: never a plan's.
    dialog->PreviewPage = PageKind::kPicture;
    dialog->ShowPrintPreview(canvas, Language, false);
  }
  canvas->BufferState("Stop");
  canvas_.reset();
  DrawScene();
}

}  // namespace mdv::drawing
