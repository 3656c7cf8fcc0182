// The print window.

#include <cmath>
#include <string>

#include "base/error.h"
#include "base/numbers.h"
#include "drawing/canvas/page_scale.h"
#include "drawing/canvas/print_dialogs.h"
#include "platform/host.h"
#include "platform/printer.h"

namespace mdv::drawing {

fPrint::fPrint()
    : Form("fPrint"),
      Label2(*this, "Label2"),
      Text1(*this, "Text1"),
      Mono(*this, "Mono"),
      Command2(*this, "Command2"),
      Command3(*this, "Command3") {
  Caption("Printer");
  Resize(4200, 2100);
  Label2.Caption("Copies");
  Label2.Move(240, 300, 900, 285);
  Text1.Text("1");
  Text1.Move(1200, 240, 900, 315);
  Mono.Caption("Monochrome printing");
  Mono.Move(240, 720, 3600, 315);
  Command2.Caption("&Cancel");
  Command2.Cancel(true);
  Command2.Move(2760, 1260, 1215, 375);
  Command3.Caption("&Continue");
  Command3.Default(true);
  Command3.Move(1440, 1260, 1215, 375);
  Text1.GotFocus = [this] { Text1_GotFocus(); };
  Mono.Click = [this] { Mono_Click(); };
  Command2.Click = [this] { Command2_Click(); };
  Command3.Click = [this] { Command3_Click(); };
}

void fPrint::Form_Load() { SharedPageScale().PrintConfirmed = false; }

void fPrint::Text1_GotFocus() {
  Text1.SelStart(0);
  Text1.SelLength(100);
}

void fPrint::Mono_Click() { SharedPageScale().PrintMonochrome = Mono.Value() == 1; }

void fPrint::Command3_Click() {
  double n = 0;
  try {
    n = base::Val(Text1.Text());
  } catch (const base::Error&) {
    n = -1;  // beyond any double: as wrong as a negative count
  }
  // Rounded half to even, as the 16-bit conversion does. A count the printer cannot
  // take is said, not dropped: the user would otherwise print the old count unaware.
  const double rounded = std::nearbyint(n);
  bool ok = n > 0 && rounded >= 1 && rounded <= 32767;
  if (ok) {
    try {
      platform::Printer().Copies(static_cast<int>(rounded));
    } catch (const base::Error&) {
      ok = false;
    }
  }
  if (!ok) {
    platform::Host().MessageBox("Wrong copies", platform::kMbCritical, "Print");
    return;
  }
  SharedPageScale().PrintConfirmed = true;
  Unload();
}

void fPrint::Command2_Click() { Unload(); }

}  // namespace mdv::drawing
