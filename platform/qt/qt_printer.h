#pragma once
// The printer on QPrinter. Pages are drawn as the headless printer draws them (24-bit
// DIB sections of the GDI, at the quality's resolution); EndDoc paints them onto the
// QPrinter, page by page, with the paper, orientation, copies and colour mode set up.
// The "Print to PDF" entry writes a PDF file: the one set by OutputFileName, else the
// one the printer set-up chose (PdfOutputFile; when it exists the user is asked, each
// time, and No opens the save dialog on its name), else the one the user picks in a save
// dialog (no file, no output); a name without a suffix gets ".pdf". The PDF replaces the
// file only when complete: a file that cannot be written raises the file writer's error
// (the old file kept) and a printer that will not take the document raises 482; either
// way the pages are dropped.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/printer.h"

namespace mdv::platform::qt {

class QtPrinter : public HeadlessPrinter {
 public:
  QtPrinter(PrinterInfo info, PrinterCapabilities capabilities);
  // For the PDF entry: the file written at EndDoc; empty to ask the user.
  void OutputFileName(std::string path) { output_ = std::move(path); }
  const std::string& OutputFileName() const { return output_; }
  // Pages handed to Qt so far, over all documents.
  int PagesSent() const { return pages_sent_; }

  void EndDoc() override;

 private:
  // Writes pages first..last to `file` whole, or leaves the old file and throws.
  void WritePdf(const std::string& file, int first, int last);

  std::string output_;
  int pages_sent_ = 0;
};

// The installed printers as Qt (CUPS) lists them, then "Print to PDF"; each opened
// once and kept.
class QtPrinterProvider : public PrinterProvider {
 public:
  // Installs this provider and makes the system's default printer (else the PDF
  // entry) the current one; the destructor puts the headless ones back.
  void Install();
  ~QtPrinterProvider() override;
  std::vector<PrinterInfo> InstalledPrinters() override;
  HostPrinter& Open(const PrinterInfo& printer) override;

 private:
  std::map<std::string, std::unique_ptr<QtPrinter>> open_;
};

// The codes a Qt printer of that name takes (all of them for "Print to PDF").
PrinterCapabilities QtCapabilities(const std::string& device_name);

// The toolkit's paper source (QPrinter::PaperSource) of a DMBIN code, and the code of a
// source; the automatic feed for what has no counterpart.
int QtPaperSource(int bin);
int BinOfQtPaperSource(int source);
// The DMPAPER code of a sheet in millimetres, either way up; 256 when none is within a
// millimetre.
int PaperCodeOfMillimetres(double width_mm, double height_mm);

}  // namespace mdv::platform::qt
