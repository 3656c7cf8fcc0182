/*
 * Holds the host's set-up dialog and the PDF entry's file name in function statics, made on first
 * use, so either can be set during start-up.
 */
#include "platform/printer_setup.h"

#include <utility>

#include "platform/host.h"

namespace mdv::platform {

namespace {

PrinterSetupDialogFn& Dialog() {
  static PrinterSetupDialogFn dialog;
  return dialog;
}

std::string& PdfFile() {
  static std::string file;
  return file;
}

}  // namespace

void SetPrinterSetupDialog(PrinterSetupDialogFn dialog) { Dialog() = std::move(dialog); }

PrinterSetupResult ShowPrinterSetupDialog(const PrinterSetup& current) {
  // Calling an empty std::function would throw, so this answers as a cancel.
  if (!Dialog()) return {false, current};
  return Dialog()(current);
}

const std::string& PdfOutputFile() { return PdfFile(); }

void PdfOutputFile(std::string path) { PdfFile() = WithPdfSuffix(std::move(path)); }

std::string WithPdfSuffix(std::string path) { return WithSuffix(std::move(path), ".pdf"); }

}  // namespace mdv::platform
