// The printer set-up window. Which paper sizes, bins and qualities a printer takes is
// found by trying each code on it and putting its own value back.

#include <functional>
#include <initializer_list>
#include <string>

#include "base/error.h"
#include "drawing/canvas/print_dialogs.h"
#include "platform/host.h"
#include "platform/printer.h"

namespace mdv::drawing {

namespace {

// The array order is the paper code order: PaperText reads entry code - 1, so code 9 gives entry
// 8, "A4 (21 x 29,7 cm)". There must be 41 entries, because PaperText lets codes 1 to 41 through
// without asking the array for its length.
constexpr const char* kPaperTexts[] = {
    "Letter (21,6 x 27,9 cm).",   "Letter ridotta (21,6 x 27,9 cm).",
    "Tabloid (27,9 x 43,2 cm).",  "Ledger (43,2 x 27,9 cm).",
    "Legale (21,6 x 35,6 cm).",   "Statement (14 x 21,7 cm).",
    "Executive (18,4 x 26,7 cm).", "A3 (29,7 x 42 cm).",
    "A4 (21 x 29,7 cm)",          "A4 ridotto (21 x 29,7 cm).",
    "A5 (14,8 x 21 cm).",         "B4 (25 x 35,4 cm).",
    "B5 (18,2 x 25,7 cm).",       "(21,6 x 33 cm).",
    "(21,5 x 27,5 cm).",          "25,3 x 35,6 cm.",
    "27,9 x 43,2 cm.",            "(21,6 x 27,9 cm).",
    "#9, 3 7/8 x 8 7/8",          "#10, 4 1/8 x 9 1/2",
    "#11, 4 1/2 x 10 3/8",        "#12, 4 1/2 x 11",
    "#14, 5 x 11 1/2",            "C",
    "D",                          "E",
    "110 x 220 mm",               "C5, 162 x 229 mm",
    "C3, 324 x 458 mm",           "C4, 229 x 324 mm",
    "C6, 114 x 162 mm",           "C65, 114 x 229 mm",
    "B4, 250 x 353 mm",           "B5, 176 x 250 mm",
    "B6, 176 x 125 mm",           "110 x 230 mm",
    "Monarch, 3 7/8 x 7 1/2",     "3 5/8 x 6 1/2",
    "Continuous USA, 14 7/8 x 11", "Continuous DE, 8 1/2 x 12",
    "Continuous DE, 8 1/2 x 13",
};

// Indexed like the paper texts, by code - 1: code 4 gives entry 3, "alimentazione manuale". The 11
// entries match the range 1 to 11 tested in BinText.
constexpr const char* kBinTexts[] = {
    "cassetto superiore",        "cassetto inferiore",         "cassetto centrale",
    "alimentazione manuale",     "alimentatore buste",         "alimentatore buste manuale",
    "alimentazione automatica",  "trattore modulo continuo",   "cassetto piccolo",
    "cassetto grande",           "alimentatore a grande capacità",
};

// True when the printer takes `code` for the property; its own value is put back
// either way (a failure to put it back is ignored).
bool Accepts(int code, const std::function<int()>& get, const std::function<void(int)>& set) {
  // Read outside the try blocks, so an error while reading the current value reaches the caller
  // instead of counting as a refused code.
  const int kept = get();
  bool ok = true;
  try {
    set(code);
  } catch (const base::Error&) {
    ok = false;
  }
  // Restoring has its own try block, so a failure here neither changes the answer in ok nor stops
  // the caller's loop over the remaining codes.
  try {
    set(kept);
  } catch (const base::Error&) {
  }
  return ok;
}

// Selects the first entry whose item data is `code`; none when no entry has it.
void SelectCode(platform::ComboBox& list, int code) {
  // When no entry matches, the list's selection is left as it was.
  for (int i = 0; i < list.ListCount(); ++i) {
    if (list.ItemData(i) == code) {
      list.ListIndex(i);
      return;
    }
  }
}

}  // namespace

// The text shown for a paper code. Codes other than kPaperUser and 1 to 41 give an empty string.
std::string fSetupPrinter::PaperText(int code) {
  if (code == platform::kPaperUser) return "USER";
  if (code >= 1 && code <= 41) return kPaperTexts[code - 1];
  return {};
}

// Code 14 lies apart from the run 1 to 11 and is handled on its own; 12 and 13, like other
// unlisted codes, give an empty string.
std::string fSetupPrinter::BinText(int code) {
  if (code == 14) return "cassetto collegato";
  if (code >= 1 && code <= 11) return kBinTexts[code - 1];
  return {};
}

// Builds the window with fixed Italian texts, which Init can replace. The Click handlers are
// attached last, so nothing set on the controls before that can reach them. The quality and feed
// controls start hidden, yet Form_Load fills their lists too.
fSetupPrinter::fSetupPrinter()
    : Form("fSetupPrinter"),
      frame1(*this, "frame1"),
      Lblnome(*this, "Lblnome"),
      Combo1(*this, "Combo1"),
      Lbltipo(*this, "Lbltipo"),
      label2(*this, "label2"),
      Frame2(*this, "Frame2"),
      optOrient{{*this, "optOrient", 0}, {*this, "optOrient", 1}},
      Lblformato(*this, "Lblformato"),
      cbodimens(*this, "cbodimens"),
      Command1(*this, "Command1"),
      lblimpo(*this, "lblimpo"),
      cboQualita(*this, "cboQualita"),
      Label1(*this, "Label1"),
      cboAliment(*this, "cboAliment") {
  Caption("Setup printer ");
  Resize(6000, 4300);
  frame1.Caption("Stampante");
  frame1.Move(120, 120, 5640, 1320);
  Lblnome.Caption("Nome");
  Lblnome.Move(240, 360, 900, 285);
  Combo1.Style(2);
  Combo1.Move(1200, 300, 4320, 315);
  Lbltipo.Caption("Tipo:");
  Lbltipo.Move(240, 840, 900, 285);
  label2.Caption("Label2");
  label2.Move(1200, 840, 4320, 285);
  for (platform::Control* c :
       std::initializer_list<platform::Control*>{&Lblnome, &Combo1, &Lbltipo, &label2}) {
    c->Container(&frame1);
  }
  Frame2.Move(120, 1560, 2400, 1320);
  optOrient[0].Caption("Verticale");
  optOrient[0].Move(240, 360, 1900, 285);
  optOrient[1].Caption("Orizzontale");
  optOrient[1].Move(240, 780, 1900, 285);
  // Positions inside a frame count from the frame's own corner: the first option sits at y = 360,
  // while Frame2 itself starts at y = 1560 on the form.
  optOrient[0].Container(&Frame2);
  optOrient[1].Container(&Frame2);
  Lblformato.Caption("Formato:");
  Lblformato.Move(2760, 1680, 1200, 285);
  cbodimens.Style(2);
  cbodimens.Move(2760, 2040, 3000, 315);
  lblimpo.Caption("Impostazione qualità:");
  lblimpo.Visible(false);
  cboQualita.Style(2);
  cboQualita.Visible(false);
  Label1.Caption("Alimentazione:");
  Label1.Visible(false);
  cboAliment.Style(2);
  cboAliment.Visible(false);
  Command1.Caption("Ok");
  Command1.Default(true);
  Command1.Move(4560, 3360, 1215, 375);

  Combo1.Click = [this] { Combo1_Click(); };
  // The index is captured by value, so both handlers keep their own 0 or 1 after the loop variable
  // is gone.
  for (int i = 0; i < 2; ++i) optOrient[i].Click = [this, i] { optOrient_Click(i); };
  cbodimens.Click = [this] { cbodimens_Click(); };
  cboAliment.Click = [this] { cboAliment_Click(); };
  cboQualita.Click = [this] { cboQualita_Click(); };
  Command1.Click = [this] { Command1_Click(); };
}

// Shows the current printer's state and fills the lists by probing it. While filling_ is set, the
// Click handlers write nothing to the printer, so the selections made here cannot change the
// settings being read.
void fSetupPrinter::Form_Load() {
  platform::Host().SetCursor(platform::Cursor::kHourglass);
  // Clears filling_ and brings the normal cursor back on every way out of Form_Load, including an
  // error thrown by one of the probes. Without it, a failed load would leave the handlers ignoring
  // the user's choices.
  struct Filling {
    bool& flag;
    explicit Filling(bool& f) : flag(f) { flag = true; }
    ~Filling() {
      flag = false;
      platform::Host().SetCursor(platform::Cursor::kDefault);
    }
  } filling(filling_);
  platform::HostPrinter& printer = platform::Printer();
  frame1.Caption(printer.DeviceName());
  optOrient[printer.Orientation() == platform::PageOrientation::kLandscape ? 1 : 0].Value(true);
  for (const platform::PrinterInfo& info : platform::Printers()) Combo1.AddItem(info.device_name);
  // A negative index means the current printer is not in the list; the combo box then gets no
  // selection.
  const int current = Combo1.FindItem(printer.DeviceName());
  if (current >= 0) Combo1.ListIndex(current);
  frame1.Caption(printer.DeviceName());
  FillPapers();
  FillBins();
  FillQualities();
}

// Tries 42 codes: 1 to 41 as they are, with round 42 standing for kPaperUser. Only accepted codes
// get an entry.
void fSetupPrinter::FillPapers() {
  platform::HostPrinter& printer = platform::Printer();
  for (int n = 1; n <= 42; ++n) {
    const int code = n == 42 ? platform::kPaperUser : n;
    if (Accepts(code, [&] { return printer.PaperSize(); },
                [&](int c) { printer.PaperSize(c); })) {
      cbodimens.AddItem(PaperText(code));
      // The code is kept as item data because refused codes make list positions drift from codes.
      // If just 1 and 9 are accepted, A4 is at position 1 but carries 9. This relies on AddItem
      // putting the new entry last.
      cbodimens.ItemData(cbodimens.ListCount() - 1, code);
    }
  }
  // Accepts has put the printer's own size back after the probes, so this reads the setting in
  // force before them.
  SelectCode(cbodimens, printer.PaperSize());
}

// Rounds 1 to 11 are the codes themselves and round 12 stands for code 14, so 12 and 13 are not
// tried. These are the same codes BinText has texts for.
void fSetupPrinter::FillBins() {
  platform::HostPrinter& printer = platform::Printer();
  for (int n = 1; n <= 12; ++n) {
    const int code = n == 12 ? 14 : n;
    if (Accepts(code, [&] { return printer.PaperBin(); }, [&](int c) { printer.PaperBin(c); })) {
      cboAliment.AddItem(BinText(code));
      cboAliment.ItemData(cboAliment.ListCount() - 1, code);
    }
  }
  SelectCode(cboAliment, printer.PaperBin());
}

// The codes run from -4 to -1, and adding 4 turns them into positions 0 to 3 of QualityNames: -4
// takes the first name, -1 the last. The names are copied into the list here, so a later call of
// Init does not change entries already added.
void fSetupPrinter::FillQualities() {
  platform::HostPrinter& printer = platform::Printer();
  for (int code = -4; code <= -1; ++code) {
    if (Accepts(code, [&] { return printer.PrintQuality(); },
                [&](int c) { printer.PrintQuality(c); })) {
      cboQualita.AddItem(QualityNames[static_cast<std::size_t>(code + 4)]);
      cboQualita.ItemData(cboQualita.ListCount() - 1, code);
    }
  }
  // A printer that refuses all four codes leaves the list empty, with no entry 0 to select.
  if (cboQualita.ListCount() > 0) cboQualita.ListIndex(0);
}

// Puts the window's texts into one of three languages, known by a three-letter or two-letter code
// in capitals. With another code it changes nothing, so earlier captions and quality names stay.
void fSetupPrinter::Init(const std::string& Language) {
  // The tables below are filled by position, so a field added or moved here needs the same change
  // in all three. The qualities must stay in the order of the codes -4 to -1 that FillQualities
  // tries.
  struct Texts {
    const char* caption;
    const char* frame1;
    const char* name;
    const char* type;
    const char* size;
    const char* orientation;
    const char* portrait;
    const char* landscape;
    const char* quality;
    const char* feed;
    std::array<const char*, 4> qualities;
  };
  static const Texts kItalian{"Imposta stampante", "Stampante", "Nome", "Tipo", "Formato",
                              "Orientamento", "Verticale", "Orizzontale",
                              "Impostazione qualità", "Alimentazione",
                              {"alta", "media", "bassa", "bozza"}};
  static const Texts kSpanish{"Imposta stampante", "Impresora", "Nombre", "Tipo", "Formato",
                              "Posición", "Vertical", "Horizontal", "Definir calidad",
                              "Alimentazione", {"alta", "mediana", "baja", "borrador"}};
  static const Texts kEnglish{"Printer setup", "Printer", "Name", "Type", "Size", "Orientation",
                              "Portrait", "Landscape", "Quality Setup", "Feed",
                              {"High", "mediun", "Low", "Draft"}};
  const Texts* t = nullptr;
  if (Language == "ITA" || Language == "IT") t = &kItalian;
  if (Language == "SPA" || Language == "ES") t = &kSpanish;
  if (Language == "ENG" || Language == "EN") t = &kEnglish;
  if (t == nullptr) return;
  Caption(t->caption);
  frame1.Caption(t->frame1);
  Lblnome.Caption(t->name);
  Lbltipo.Caption(t->type);
  Lblformato.Caption(t->size);
  Frame2.Caption(t->orientation);
  optOrient[0].Caption(t->portrait);
  optOrient[1].Caption(t->landscape);
  lblimpo.Caption(t->quality);
  Label1.Caption(t->feed);
  for (std::size_t i = 0; i < 4; ++i) QualityNames[i] = t->qualities[i];
}

// The label follows the selection even while the window is filling; only the switch to another
// printer is held back then.
void fSetupPrinter::Combo1_Click() {
  if (Combo1.ListIndex() < 0) return;
  const std::string name = Combo1.List(Combo1.ListIndex());
  if (!filling_) platform::SelectPrinter(name);
  label2.Caption(name);
}

// A refused orientation is shown as a message and goes no further, so Command1_Click still gets to
// close the window. The number is cast unchecked, so callers must pass a value of PageOrientation.
void fSetupPrinter::WriteOrientation(int orientation) {
  try {
    platform::Printer().Orientation(static_cast<platform::PageOrientation>(orientation));
  } catch (const base::Error& e) {
    platform::Host().MessageBox(e.description(), platform::kMbInformation, "");
  }
}

// Option 0 (portrait) writes 1 and option 1 (landscape) writes 2, the same numbers Command1_Click
// uses.
void fSetupPrinter::optOrient_Click(int Index) {
  if (!filling_) WriteOrientation(Index + 1);
}

// The choice goes to the printer at once, without waiting for Ok. A negative list index means
// nothing is selected, so there is no item data to read.
void fSetupPrinter::cbodimens_Click() {
  if (filling_ || cbodimens.ListIndex() < 0) return;
  platform::Printer().PaperSize(cbodimens.ItemData(cbodimens.ListIndex()));
}

void fSetupPrinter::cboAliment_Click() {
  if (filling_ || cboAliment.ListIndex() < 0) return;
  platform::Printer().PaperBin(cboAliment.ItemData(cboAliment.ListIndex()));
}

// What is written is the negative code kept as item data, not the position in the list.
void fSetupPrinter::cboQualita_Click() {
  if (filling_ || cboQualita.ListIndex() < 0) return;
  platform::Printer().PrintQuality(cboQualita.ItemData(cboQualita.ListIndex()));
}

// Only the orientation is written here, since the lists write their values on their own clicks.
// With neither option set nothing is written, and the window closes either way.
void fSetupPrinter::Command1_Click() {
  if (optOrient[0].Value()) WriteOrientation(1);
  if (optOrient[1].Value()) WriteOrientation(2);
  Unload();
}

}  // namespace mdv::drawing
