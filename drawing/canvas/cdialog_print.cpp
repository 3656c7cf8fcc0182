// cDialog's printing half: pre-print items, the print preview, printing without a
// preview, and the colour and folder choosers.

#include <filesystem>
#include <memory>
#include <string>

#include "base/error.h"
#include "drawing/canvas/cdialog.h"
#include "drawing/canvas/page_scale.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/print_dialogs.h"
#include "drawing/canvas/print_preview.h"
#include "platform/host.h"
#include "platform/printer.h"

namespace mdv::drawing {

namespace {

// The facade as the shared object the windows and canvases keep, also when the caller
// holds it on the stack (then only for the call).
std::shared_ptr<cDialog> SharedSelf(cDialog& dialog) {
  // Locking gives null when no shared_ptr owns the dialog, which is how a dialog on the stack is
  // told from a shared one.
  std::weak_ptr<base::Object> weak = dialog.weak_from_this();
  // Shares the owner's reference count while pointing at the cDialog, so whoever keeps the result
  // keeps the dialog alive.
  if (auto owner = weak.lock()) return std::shared_ptr<cDialog>(owner, &dialog);
  // An empty owner gives a usable pointer without a reference count: dropping it deletes nothing,
  // and holding it does not prolong the dialog's life.
  return std::shared_ptr<cDialog>(std::shared_ptr<void>(), &dialog);
}

}  // namespace

void cDialog::AddPrePrintString(const std::string& strValue, float x, float y) {
  PrePrintItem item;
  item.Kind = "txt";
  item.Text = strValue;
  item.X = x;
  item.Y = y;
  // The font is copied into the item, so a later change of PPFontName or PPFontSize leaves items
  // already added as they are.
  item.FontName = PPFontName;
  item.FontSize = PPFontSize;
  PrePrintItems.push_back(std::move(item));
}

void cDialog::AddPrePrintLine(float x1, float y1, float x2, float y2) {
  PrePrintItem item;
  item.Kind = "lin";
  // A line has no font; without this GetPPData would report the struct's default Arial 10 for it.
  item.FontName.clear();
  item.FontSize = 0;
  item.X1 = x1;
  item.Y1 = y1;
  item.X2 = x2;
  item.Y2 = y2;
  PrePrintItems.push_back(std::move(item));
}

void cDialog::ShowPrintPreview(const std::shared_ptr<Plandrix>& dCAD, const std::string& Language,
                               bool ForceScale1000) {
  if (!dCAD) throw base::Error(base::kErrObjectNotSet);
  const CornerBox ext = CaptureExtents();
  std::shared_ptr<Plandrix> clone = dCAD->Clone();
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  clone->GetCurrentView(xmin, ymin, xmax, ymax);
  fPrintPreview preview;
  preview.InitLanguage(Language);
  preview.Page = PreviewPage;  // the bars it loads depend on it
  preview.GroundX = PreviewGroundX;
  preview.GroundY = PreviewGroundY;
  preview.Init(clone, ext.MinCorner.X, ext.MinCorner.Y, ext.MaxCorner.X, ext.MaxCorner.Y, xmin,
               ymin, xmax, ymax, Language, ScaleStep);
  preview.BindDialog(SharedSelf(*this));
  if (!PreviewNote.empty()) preview.ShowNote(PreviewNote);
  // The forced scale and origin must be in place before ShowForm, which does not return until the
  // window closes.
  if (ForceScale1000) {
    preview.Windowed(true);
    preview.ForceScale = true;
    preview.ForcedScale = 1000;
    preview.ForcedOriginX = 0;
    preview.ForcedOriginY = 0;
  }
  platform::Host().ShowForm(preview, true);
  // Closing the window may already have unloaded it, so it is unloaded here only if it is still
  // loaded.
  if (preview.Loaded()) preview.Unload();
}

void cDialog::ShowPrint(const std::shared_ptr<Plandrix>& dCAD) {
  if (!dCAD) throw base::Error(base::kErrObjectNotSet);
  PageScaleState& s = SharedPageScale();
  {
    // The answer is read from the shared page state through s, so the window can be destroyed at
    // the end of this block, before printing starts.
    fPrint window;
    platform::Host().ShowForm(window, true);
  }
  // Leaves before the cursor, the printer or a canvas has been touched, so a cancelled print has
  // nothing to restore.
  if (!s.PrintConfirmed) return;
  // The white background, the page-sized viewport and the hidden rulers are set on a clone, so
  // dCAD keeps its own settings.
  std::shared_ptr<Plandrix> clone = dCAD->Clone();
  platform::Host().SetCursor(platform::Cursor::kHourglass);
  platform::HostPrinter& printer = platform::Printer();
  try {
    // Set before the size is read, so that h and w come back in printer dots, the unit of the
    // viewport below.
    printer.ScaleMode(platform::kScalePixels);
    float h = printer.ScaleHeight();
    float w = printer.ScaleWidth();
    // The empty owner lets the canvas draw on the host's printer without ever deleting it.
    clone->Init(std::shared_ptr<platform::HostSurface>(std::shared_ptr<void>(), &printer));
    clone->BackColor(0xFFFFFF);
    clone->PrinterOn(true);
    clone->PrintMonoChrome(s.PrintMonochrome);
    float x0 = 0, y0 = 0;
    clone->SetBoxViewPort(x0, y0, w, h);
    clone->SetViewPort();
    clone->ShowRulers = false;
    clone->Cls();
    clone->BindDialog(SharedSelf(*this));
    clone->Refresh();
    clone->PrinterOn(false);
    clone->PrintMonoChrome(false);
    printer.EndDoc();
  } catch (...) {
    // An exception skips the resets at the end of the try block, so they are repeated here;
    // KillDoc takes the place of EndDoc, and the bare throw passes on the original exception.
    clone->PrinterOn(false);
    clone->PrintMonoChrome(false);
    printer.KillDoc();
    platform::Host().SetCursor(platform::Cursor::kDefault);
    throw;
  }
  platform::Host().SetCursor(platform::Cursor::kDefault);
}

std::int32_t cDialog::ChooseColor(std::int32_t /*hWnd*/) {
  // Each call starts from black with no custom colours, as the chooser did.
  return platform::Host().ChooseColor(0);
}

void cDialog::ChooseFolder(const std::string& Title) {
  std::string path = platform::Host().ChooseFolder(Title);
  if (path.empty()) {
    Folder.clear();
    return;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // A path ending in a slash has an empty filename, hence the trimming above: "/data/maps/" gives
  // "/data/maps", CR LF, "maps". The root "/" is kept whole by the size test and, having no
  // filename, serves as its own name.
  std::string name = std::filesystem::path(path).filename().string();
  if (name.empty()) name = path;
  Folder = path + "\r\n" + name;
}

}  // namespace mdv::drawing
