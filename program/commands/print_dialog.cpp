/*
 * Offers the platform's printers in a list and turns the user's choices into settings of the
 * current printer. A choice in the list, the set-up dialog or the check box takes effect as soon
 * as it is made, so the OK answer only tells the caller whether to go on. Form_Load must run
 * before the form is shown, since it resets DialogAnswer and fills the list that ApplySetup later
 * searches.
 */
#include "program/commands/print_dialog.h"

#include <vector>

#include "base/error.h"
#include "platform/host.h"
#include "platform/printer.h"
#include "platform/printer_setup.h"
#include "program/drawing_window/printing.h"
#include "program/services/string_table.h"

namespace mdv::commands {

std::string DialogAnswer = "CANCEL";

fPrint::fPrint() : Form("fPrint") {
  Tag("10196");
  Caption("Stampa");
  Resize(4680, 2520);
  Label1.Tag("10199");
  Label1.Move(120, 120, 4320, 255);
  Combo1.Style(2);
  Combo1.Move(120, 420, 4320, 315);
  Command3.Tag("10013");
  Command3.Move(120, 900, 1800, 375);
  Mono.Tag("10198");
  Mono.Move(2160, 960, 2280, 255);
  Command1.Tag("10004");
  Command1.Move(1920, 1560, 1200, 375);
  Command1.Default(true);
  Command2.Tag("10001");
  Command2.Move(3240, 1560, 1200, 375);
  Command2.Cancel(true);
  Combo1.Click = [this] { Combo1_Click(); };
  Command3.Click = [this] { Command3_Click(); };
  Mono.Click = [this] { Mono_Click(); };
  Command1.Click = [this] { Command1_Click(); };
  Command2.Click = [this] { Command2_Click(); };
}

// DialogAnswer is reset here, so every way of closing other than OK leaves "CANCEL". When no
// listed name equals the current printer's, last stays -1 and nothing is selected; with the
// current printer second in the list it becomes 1.
void fPrint::Form_Load() {
  program::TranslateForm(*this);
  DialogAnswer = "CANCEL";
  const std::string current = platform::Printer().DeviceName();
  const std::vector<platform::PrinterInfo> printers = platform::Printers();
  int last = -1;
  for (const platform::PrinterInfo& p : printers) {
    Combo1.AddItem(p.device_name);
    if (p.device_name == current) last = Combo1.ListCount() - 1;
  }
  Combo1.ListIndex(last);
}

void fPrint::Combo1_Click() {
  if (Combo1.ListIndex() < 0) return;
  platform::SelectPrinter(Combo1.List(Combo1.ListIndex()));
  SendEcho();
}

// The standard printer set-up: printer, paper, orientation and bin go to the current
// printer, which then shows in the list.
void fPrint::Command3_Click() {
  platform::HostPrinter& printer = platform::Printer();
  platform::PrinterSetup current;
  current.printer = printer.DeviceName();
  current.paper = printer.PaperSize();
  current.orientation = static_cast<int>(printer.Orientation());
  current.bin = printer.PaperBin();
  current.output_file = platform::PdfOutputFile();
  const platform::PrinterSetupResult answer = platform::ShowPrinterSetupDialog(current);
  // A declined set-up changes no setting; the refresh below runs either way.
  if (answer.accepted) ApplySetup(answer.setup);
  SendEcho();
}

void fPrint::ApplySetup(const platform::PrinterSetup& setup) {
  platform::HostServices& host = platform::Host();
  // SelectPrinter is tried only when the name differs. If it fails, the return keeps the new
  // paper, orientation and bin from reaching the printer that is still current.
  if (setup.printer != platform::Printer().DeviceName() && !platform::SelectPrinter(setup.printer)) {
    host.MessageBox(program::GetLangString(12934, "Printer not found:") + " " + setup.printer, platform::kMbExclamation, Caption());
    return;
  }
  // Fetched after the selection, so the writes below go to the printer the set-up names.
  platform::HostPrinter& printer = platform::Printer();
  if (setup.printer == platform::kPdfPrinterName) platform::PdfOutputFile(setup.output_file);
  // Each choice on its own: one the printer refuses is reported and leaves the others.
  auto apply = [&](auto&& write) {
    try {
      write();
    } catch (const base::Error& e) {
      host.MessageBox(e.description(), platform::kMbInformation, Caption());
    }
  };
  // Only values that differ are written, so an unchanged setting cannot raise a refusal message.
  if (setup.paper != printer.PaperSize()) apply([&] { printer.PaperSize(setup.paper); });
  // 2 means landscape; any other number falls back to portrait.
  const auto orientation = setup.orientation == 2 ? platform::PageOrientation::kLandscape
                                                  : platform::PageOrientation::kPortrait;
  if (orientation != printer.Orientation()) apply([&] { printer.Orientation(orientation); });
  if (setup.bin != printer.PaperBin()) apply([&] { printer.PaperBin(setup.bin); });
  for (int i = 0; i < Combo1.ListCount(); ++i) {
    if (Combo1.List(i) == printer.DeviceName()) {
      Combo1.ListIndex(i);
      break;
    }
  }
}

void fPrint::Mono_Click() {
  drawing_window::PrintColourMode() = Mono.Value() == 1 ? "MONO" : "";
}

void fPrint::Command1_Click() {
  // Set before Unload, because ShowPrintDialog reads it once the modal form has closed.
  DialogAnswer = "OK";
  Unload();
}

void fPrint::Command2_Click() { Unload(); }

void fPrint::SendEcho() {
  // Opening the printer anew reads its sheet and capabilities again.
  platform::SelectPrinter(platform::Printer().DeviceName());
}

std::string ShowPrintDialog() {
  fPrint f;
  f.Load();
  platform::Host().ShowForm(f, true);
  return DialogAnswer;
}

}  // namespace mdv::commands
