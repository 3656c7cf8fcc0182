#include "platform/qt/qt_printer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/words.h"
#include "platform/gdi/gdi.h"
#include "platform/host.h"
#include "platform/printer_setup.h"

namespace mdv::platform::qt {

namespace {

// The toolkit's "Printer error".
constexpr int kErrPrinter = 482;

bool IsPdf(const std::string& name) { return name == kPdfPrinterName; }

std::vector<int> AllBins() { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15}; }

// A printed page as an image on the DIB's own bits (bottom-up rows, so mirrored).
QImage PageImage(gdi::HBITMAP page) {
  gdi::BITMAP bm;
  if (gdi::GetObject(page, sizeof bm, &bm) == 0 || bm.bmBits == nullptr || bm.bmBitsPixel != 24) {
    return {};
  }
  const QImage view(static_cast<const uchar*>(bm.bmBits), bm.bmWidth, bm.bmHeight, bm.bmWidthBytes,
                    QImage::Format_BGR888);
  return view.mirrored();  // a copy, right side up
}

// Each page takes its own sheet, from its pixels and resolution.
QPageLayout SheetOf(const QImage& image, int dpi) {
  const double w_mm = image.width() * 25.4 / dpi;
  const double h_mm = image.height() * 25.4 / dpi;
  const bool landscape = w_mm > h_mm;
  const QPageSize size(QSizeF(landscape ? h_mm : w_mm, landscape ? w_mm : h_mm), QPageSize::Millimeter);
  return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

}  // namespace

QtPrinter::QtPrinter(PrinterInfo info, PrinterCapabilities capabilities)
    : HeadlessPrinter(std::move(info), std::move(capabilities)) {}

void QtPrinter::EndDoc() {
  if (!DocumentOpen()) return;
  const int first = PageCount() + 1;
  HeadlessPrinter::EndDoc();
  const int last = PageCount();
  struct Clear {
    QtPrinter* p;
    ~Clear() { p->ClearPages(); }
  } clear{this};

  if (IsPdf(DeviceName())) {
    std::string file = output_.empty() ? PdfOutputFile() : output_;
    const std::string title = base::Say(base::Word::kPrintToPdf);
    // The set-up's file serves every later print: a page from another window replaced
    // it unasked. Over an existing file only when the user says so, else the save
    // dialog opens on its name.
    std::string proposed;
    if (output_.empty() && !file.empty() && !ReplaceAllowed({WithPdfSuffix(file)}, title)) {
      proposed = WithPdfSuffix(file);
      file.clear();
    }
    if (file.empty()) {
      FileDialogRequest request;
      request.title = title;
      request.filter = "PDF|*.pdf";
      request.file_name = proposed;
      const FileDialogResult answer = Host().SaveFileDialog(request);
      if (!answer.accepted || answer.path.empty()) return;
      // A bare name over an existing PDF is asked about; kept, nothing is printed.
      const std::optional<std::string> chosen = ChosenSaveFile(answer.path, ".pdf", request.title);
      if (!chosen) return;
      file = *chosen;
    }
    WritePdf(WithPdfSuffix(file), first, last);
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setPrinterName(QString::fromStdString(DeviceName()));
  printer.setFullPage(true);
  // The bin chosen in the set-up reaches the printer with the job.
  printer.setPaperSource(static_cast<QPrinter::PaperSource>(QtPaperSource(PaperBin())));
  printer.setCopyCount(Copies());
  printer.setColorMode(ColorMode() == 2 ? QPrinter::Color : QPrinter::GrayScale);
  QPainter painter;
  for (int k = first; k <= last; ++k) {
    const QImage image = PageImage(Page(k));
    if (image.isNull()) continue;
    printer.setPageLayout(SheetOf(image, Dpi()));
    // A printer that will not start or take a page (a printer gone) is an error, not a
    // document silently lost.
    if (!painter.isActive() ? !painter.begin(&printer) : !printer.newPage()) {
      if (painter.isActive()) painter.end();
      throw base::Error(kErrPrinter, base::Say(base::Word::kPrinterRefused, DeviceName()));
    }
    painter.drawImage(printer.paperRect(QPrinter::DevicePixel), image);
    ++pages_sent_;
  }
  if (painter.isActive()) painter.end();
}

// The whole document is made in memory and replaces the file only when complete: a
// PDF written straight into the target was left broken by a full disk, the old one
// gone and nothing said.
void QtPrinter::WritePdf(const std::string& file, int first, int last) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setCreator(QStringLiteral("Mendrova"));
  QPainter painter;
  int pages = 0;
  for (int k = first; k <= last; ++k) {
    QImage image = PageImage(Page(k));
    if (image.isNull()) continue;
    if (ColorMode() != 2) image = image.convertToFormat(QImage::Format_Grayscale8);
    writer.setPageLayout(SheetOf(image, Dpi()));
    if (!painter.isActive() ? !painter.begin(&writer) : !writer.newPage()) {
      if (painter.isActive()) painter.end();
      throw base::Error(kErrPrinter, base::Say(base::Word::kPrinterRefused, DeviceName()));
    }
    painter.drawImage(QRect(0, 0, writer.width(), writer.height()), image);
    ++pages;
  }
  if (pages == 0) return;
  if (!painter.end() || bytes.isEmpty()) {
    throw base::Error(kErrPrinter, base::Say(base::Word::kPrinterRefused, DeviceName()));
  }
  base::WriteFileAtomic(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  pages_sent_ += pages;
}

int QtPaperSource(int bin) {
  if (bin >= 1 && bin <= 11) return bin - 1;  // upper (only one) ... large capacity
  if (bin == 14) return QPrinter::Cassette;
  if (bin == 15) return QPrinter::FormSource;
  return QPrinter::Auto;
}

int BinOfQtPaperSource(int source) {
  if (source >= QPrinter::OnlyOne && source <= QPrinter::LargeCapacity) return source + 1;
  if (source == QPrinter::Cassette) return 14;
  if (source == QPrinter::FormSource) return 15;
  return kBinAuto;
}

int PaperCodeOfMillimetres(double width_mm, double height_mm) {
  const double w = std::min(width_mm, height_mm), h = std::max(width_mm, height_mm);
  for (int code = 1; code <= 41; ++code) {
    double cw = 0, ch = 0;
    if (!PaperSizeMillimetres(code, cw, ch)) continue;
    if (std::abs(std::min(cw, ch) - w) < 1 && std::abs(std::max(cw, ch) - h) < 1) return code;
  }
  return kPaperUser;
}

PrinterCapabilities QtCapabilities(const std::string& device_name) {
  if (IsPdf(device_name)) {
    // A file has no bins; any the set-up names is kept and goes nowhere.
    PrinterCapabilities all = PrinterCapabilities::All();
    all.bins = AllBins();
    return all;
  }
  const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(device_name));
  if (info.isNull()) return PrinterCapabilities::None();
  PrinterCapabilities caps = PrinterCapabilities::All();
  caps.papers.clear();
  const QList<QPageSize> sizes = info.supportedPageSizes();
  for (int code = 1; code <= 41; ++code) {
    double w = 0, h = 0;
    if (!PaperSizeMillimetres(code, w, h)) continue;
    const bool found = std::any_of(sizes.begin(), sizes.end(), [&](const QPageSize& s) {
      const QSizeF mm = s.size(QPageSize::Millimeter);
      return std::abs(mm.width() - w) < 1 && std::abs(mm.height() - h) < 1;
    });
    if (found) caps.papers.push_back(code);
  }
  if (info.supportsCustomPageSizes()) caps.papers.push_back(kPaperUser);
  // The toolkit does not list a printer's bins: every code is taken, and the driver
  // feeds from the automatic bin when it has not the one asked for.
  caps.bins = AllBins();
  caps.color = info.supportedColorModes().contains(QPrinter::Color);
  return caps;
}

void QtPrinterProvider::Install() {
  SetPrinterProvider(this);
  const QString name = QPrinterInfo::defaultPrinterName();
  if (name.isEmpty() || !SelectPrinter(name.toStdString())) SelectPrinter(kPdfPrinterName);
}

QtPrinterProvider::~QtPrinterProvider() {
  for (const auto& [name, printer] : open_) {
    if (&Printer() == printer.get()) SetPrinter(nullptr);
  }
  SetPrinterProvider(nullptr);
}

std::vector<PrinterInfo> QtPrinterProvider::InstalledPrinters() {
  std::vector<PrinterInfo> list;
  for (const QPrinterInfo& p : QPrinterInfo::availablePrinters()) {
    list.push_back({p.printerName().toStdString(), p.makeAndModel().toStdString(),
                    p.location().toStdString()});
  }
  list.push_back({kPdfPrinterName, "PDF", "PDF:"});
  return list;
}

HostPrinter& QtPrinterProvider::Open(const PrinterInfo& printer) {
  auto& slot = open_[printer.device_name];
  if (!slot) slot = std::make_unique<QtPrinter>(printer, QtCapabilities(printer.device_name));
  return *slot;
}

}  // namespace mdv::platform::qt
