#include "platform/printer_setup.h"

#include <utility>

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
  if (!Dialog()) return {false, current};
  return Dialog()(current);
}

const std::string& PdfOutputFile() { return PdfFile(); }

void PdfOutputFile(std::string path) { PdfFile() = WithPdfSuffix(std::move(path)); }

std::string WithPdfSuffix(std::string path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  if (start == path.size()) return path;
  // A leading dot names a hidden file, not a suffix.
  const std::size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && dot > start) {
    if (dot + 1 < path.size()) return path;
    path.pop_back();  // "plan." as the user typed it
  }
  return path + ".pdf";
}

}  // namespace mdv::platform
