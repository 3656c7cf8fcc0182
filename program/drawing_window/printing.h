#pragma once
// Printing the drawing: straight onto the current printer, fitted to the page, after
// the program's print dialog (Stampa); or through the drawing library's print preview,
// which shows a recording of the drawing on a sheet (PreviewDrawing). Both run the
// document's redraw onto another target than the drawing box.

#include <functional>
#include <memory>
#include <string>

namespace mdv::drawing {
class cDialog;
}
namespace mdv::workspace {
class Document;
}

namespace mdv::drawing_window {

// The program's print dialog: shows it modally and answers its DialogAnswer, "OK" or
// "CANCEL". Until the terrain commands install the dialog, the answer is "CANCEL".
using PrintDialogFunction = std::function<std::string()>;
// Installs the dialog (null restores the default) and returns the one before.
PrintDialogFunction SetPrintDialog(PrintDialogFunction dialog);
std::string ShowPrintDialog();

// The print dialog's colour mode, kept from one print to the next: "MONO" prints lines
// and texts in black, anything else in colour.
std::string& PrintColourMode();

// Prints the drawing extents fitted to the printer page within margins that hold the
// scale's labels and the legend (at least 10 mm), in black when PrintColourMode
// is "MONO"; nothing unless the print dialog answers "OK" (in any case). `layout` is the
// window's layout, run once the canvas is back on its drawing box (null: the viewport
// takes the box and the drawing is redrawn).
// On every way out, an error included, the canvas is bound to the drawing box again
// with the view, viewport and background it had, the printer switches are off and the
// pointer is normal. A page that failed is discarded and the error raised.
void Stampa(workspace::Document& doc, const std::function<void()>& layout = {});

// How many of the current printer's pixels make one of the screen's: what sizes given
// in screen pixels (the scale's labels, the legend) take on paper, so that they come
// out as large as on screen.
double PrinterPixelsPerScreenPixel();

// The language code of the print previews, the drawing's and the 3D view's: the
// settings' ("Settings", "language"), upper-cased.
std::string PreviewLanguage();

// Records a redraw of the drawing and shows it in the print preview of `dialog` (a
// facade of its own when null), in PreviewLanguage(). The recording stops on every
// way out.
void PreviewDrawing(workspace::Document& doc,
                    const std::shared_ptr<drawing::cDialog>& dialog = nullptr);

}  // namespace mdv::drawing_window
