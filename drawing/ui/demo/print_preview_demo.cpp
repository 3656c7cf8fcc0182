// The print preview of a small survey drawing, for looking at it (scripts/
// print_preview_screenshots). Arguments: [language] [the text of a toolbar button to
// press once the window shows, e.g. "Scale"]. With MDV_PREVIEW_PDF set, the PDF printer
// writes that file instead of asking for one.

#include <QApplication>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing/canvas/cdialog.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/print_preview.h"
#include "drawing/ui/print_views.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/printer.h"
#include "platform/qt/host_objects_qt.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/qt_printer.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string language = argc > 1 ? argv[1] : "EN";
  const QString button = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  mdv::platform::qt::QtHost host;
  mdv::platform::SetHost(&host);
  mdv::platform::qt::QtScreen screen;
  mdv::platform::SetScreen(&screen);
  mdv::platform::qt::QtPrinterProvider printers;
  printers.Install();
  if (const char* pdf = std::getenv("MDV_PREVIEW_PDF")) {
    mdv::platform::SelectPrinter(mdv::platform::kPdfPrinterName);
    if (auto* p = dynamic_cast<mdv::platform::qt::QtPrinter*>(&mdv::platform::Printer())) {
      p->OutputFileName(pdf);
    }
  }
  mdv::drawing::ui::RegisterPrintViews();

  // A 400 x 300 m survey: contour-like rings, a road and a few labelled points.
  auto box = std::make_shared<mdv::platform::HeadlessPictureBox>(800, 600);
  auto canvas = std::make_shared<mdv::drawing::Plandrix>();
  canvas->Init(box);
  float v0 = 0, v1 = 0, v2 = 800, v3 = 600;
  canvas->SetBoxViewPort(v0, v1, v2, v3);
  double x0 = 0, y0 = 0, x1 = 400, y1 = 300;
  canvas->SetBoxWindow(x0, y0, x1, y1);
  canvas->SetViewPort();
  canvas->BackColor(0xFFFFFF);
  canvas->BufferState("StartCapture");
  canvas->dwRect(0, 0, 400, 300, 0x404040, 0);
  for (int ring = 1; ring <= 8; ++ring) {
    std::vector<double> x(66), y(66);
    for (int k = 0; k <= 64; ++k) {
      const double a = k * 2 * 3.14159265358979 / 64;
      x[static_cast<std::size_t>(k) + 1] = 200 + ring * 20 * std::cos(a) * (1 + 0.15 * std::sin(3 * a));
      y[static_cast<std::size_t>(k) + 1] = 150 + ring * 15 * std::sin(a);
    }
    canvas->dwPolyLine(x, y, 65, ring % 4 == 0 ? 0x2050A0 : 0x60A0D0);
  }
  canvas->dwLine(0, 40, 400, 260, 0x2020C0);
  canvas->FontName("Arial");
  for (int i = 0; i < 5; ++i) {
    const double px = 60 + i * 70, py = 70 + i * 35;
    canvas->dwPoint(px, py, 0);
    canvas->dwPrint("P" + std::to_string(i + 1), px + 3, py + 3, 6, 0, 0);
  }

  auto dialog = std::make_shared<mdv::drawing::cDialog>();
  dialog->PPFontSize = 14;
  dialog->AddPrePrintString("Mendrova - survey sheet", 3, 1);
  dialog->PPFontSize = 9;
  dialog->AddPrePrintString("Scale as shown in the preview", 3, 2.5f);
  dialog->AddPrePrintLine(3, 3.5f, 60, 3.5f);
  // Presses a toolbar button of the preview once it shows.
  if (!button.isEmpty()) {
    QTimer::singleShot(1200, [button] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QToolButton* b : top->findChildren<QToolButton*>()) {
          if (b->text() == button) {
            b->click();
            return;
          }
        }
      }
    });
  }
  dialog->ShowPrintPreview(canvas, language, false);
  canvas->BufferState("Stop");
  mdv::platform::SetHost(nullptr);
  mdv::platform::SetScreen(nullptr);
  return 0;
}
