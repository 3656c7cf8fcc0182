#pragma once
// The standard printer set-up dialog, as the host shows it: the printer by device name
// (the PDF entry for a file), the paper (a DMPAPER code, 256 a user size), the
// orientation (1 portrait, 2 landscape), the paper bin (a DMBIN code) and the PDF
// entry's file. The Qt host installs the toolkit's print dialog; without one the
// dialog answers cancelled.

#include <functional>
#include <string>

namespace mdv::platform {

struct PrinterSetup {
  std::string printer;
  int paper = 9;
  int orientation = 1;
  int bin = 7;
  std::string output_file;
};

struct PrinterSetupResult {
  bool accepted = false;  // false when the user cancelled; `setup` is then the initial one
  PrinterSetup setup;
};

using PrinterSetupDialogFn = std::function<PrinterSetupResult(const PrinterSetup& current)>;
// Installs the dialog (an empty function: none).
void SetPrinterSetupDialog(PrinterSetupDialogFn dialog);
// Shows it, starting from `current`.
PrinterSetupResult ShowPrinterSetupDialog(const PrinterSetup& current);

// The file the PDF entry writes when it is not given one of its own; "" asks the user.
// A name given without a suffix gets ".pdf", as a save dialog of that type adds it.
const std::string& PdfOutputFile();
void PdfOutputFile(std::string path);

// `path` with ".pdf" added when its file name has no suffix ("plan" -> "plan.pdf");
// "" and a path ending in "/" stay as they are.
std::string WithPdfSuffix(std::string path);

}  // namespace mdv::platform
