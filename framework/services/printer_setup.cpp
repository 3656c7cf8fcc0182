/*
 * Runs a printer setup dialog that works directly on the thread's current printer instead of
 * collecting choices for later. Show records the printer's state, then loading the form fills the
 * lists by trying each paper, quality and feed code on the printer itself. Picks in the lists take
 * effect at once; Ok adds orientation and copies, and Cancel puts the recorded state back. The
 * record must therefore be taken before the form loads. The form, its language and the chosen
 * index are per thread and shared by the Printer1 objects there, whose other getters read the live
 * printer.
 */
#include "framework/services/printer_setup.h"

#include <cstdlib>
#include <functional>
#include <tuple>

#include "base/error.h"
#include "platform/host.h"
#include "platform/printer.h"

namespace mdv::framework {
namespace {

using base::Variant;

// Filled by position from the tables below, and every field is text, so the compiler will not
// notice two swapped entries. The quality texts run from code -4 to code -1.
struct CaptionSet {
  const char* window;
  const char* frame1;
  const char* nome;
  const char* tipo;
  const char* formato;
  const char* frame2;
  const char* portrait;
  const char* landscape;
  const char* impo;
  const char* feed;
  const char* copie;
  const char* cancel;
  const char* quality[4];
};

constexpr CaptionSet kIt = {"Imposta stampante", "Stampante", "Nome", "Tipo", "Formato", "Orientamento",
                            "Verticale", "Orizzontale", "Impostazione qualità", "Alimentazione", "Copie",
                            "Annulla", {"alta", "media", "bassa", "bozza"}};
constexpr CaptionSet kEn = {"Printer setup", "Printer", "Name", "Type", "Size", "Layout", "Portrait",
                            "Landscape", "Quality Setup", "Feed", "Copies", "Cancel",
                            {"High", "mediun", "Low", "Draft"}};
constexpr CaptionSet kEs = {"Configurar impresora", "Impresora", "Nombre", "Tipo", "Formato", "Posición",
                            "Vertical", "Horizontal", "Definir calidad", "Alimentazione", "Copias",
                            "Cancel", {"alta", "mediana", "baja", "borrador"}};
constexpr CaptionSet kRo = {"Instalare Imprimante", "Imprimante", "Nume", "Tip", "Format", "Layout",
                            "Vertical", "Orizontal", "Calitate Imprimare", "Alimentare", "Copies",
                            "Cancel", {"ridicata", "medie", "scazuta", "corectura de tipar"}};

// The paper code is the index, so the blank first entry keeps code 1 at position 1; code 9, for
// instance, gives an A4 label. These texts are Italian whatever the dialog language.
const char* const kPaperLabels[] = {
    "", "Letter (21,6 x 27,9 cm).", "Letter (21,6 x 27,9 cm).", "Tabloid (27,9 x 43,2 cm).",
    "Ledger (43,2 x 27,9 cm).", "Legale (21,6 x 35,6 cm).", "Statement (14 x 21,7 cm).",
    "Executive (18,4 x 26,7 cm).", "A3 (29,7 x 42 cm).", "A4 (21 x 29,7 cm)", "A4 (21 x 29,7 cm).",
    "A5 (14,8 x 21 cm).", "B4 (25 x 35,4 cm).", "B5 (18,2 x 25,7 cm).", "Folio (21,6 x 33 cm).",
    "Quarto (21,5 x 27,5 cm).", "25,3 x 35,6 cm.", "27,9 x 43,2 cm.", "Nota (21,6 x 27,9 cm).",
    "Envelope #9, 3 7/8 x 8 7/8", "Envelope #10, 4 1/8 x 9 1/2", "Envelope #11, 4 1/2 x 10 3/8",
    "Envelope #12, 4 1/2 x 11", "Envelope #14, 5 x 11 1/2", "Sheet dimensioni C", "Sheet dimensioni D",
    "Foglio dimensioni E", "Envelope DL, 110 x 220 mm", "Envelope C5, 162 x 229 mm",
    "Envelope C3, 324 x 458 mm", "Envelope C4, 229 x 324 mm", "Envelope C6, 114 x 162 mm",
    "Envelope C65, 114 x 229 mm", "Envelope B4, 250 x 353 mm", "Envelope B5, 176 x 250 mm",
    "Envelope B6, 176 x 125 mm", "Busta, 110 x 230 mm", "Envelope Monarch, 3 7/8 x 7 1/2",
    "Envelope, 3 5/8 x 6 1/2", "Modulo continuo americano standard, 14 7/8 x 11",
    "Modulo continuo tedesco Standard, 8 1/2 x 12", "Uso bollo modulo continuo tedesco, 8 1/2 x 13"};

// Indexed by list position, not by feed code: the first eleven entries are codes 1 to 11, but the
// twelfth belongs to code 14.
const char* const kSourceLabels[] = {
    "cassetto superiore", "cassetto inferiore", "cassetto centrale", "alimentazione manuale",
    "alimentatore buste", "alimentatore buste manuale", "alimentazione automatica",
    "trattore modulo continuo", "cassetto piccolo", "cassetto grande", "alimentatore a grande capacità",
    "cassetto collegato"};

// The match is exact and in capitals, so "it", an empty string or an unknown code all get the
// English set.
const CaptionSet& SetFor(const std::string& lang) {
  if (lang == "IT") return kIt;
  if (lang == "ES") return kEs;
  if (lang == "RO") return kRo;
  return kEn;
}

// Whether the printer takes a value: try it and put the old one back.
template <class Get, class Set>
bool Supported(Get get, Set set, int candidate, int restore_zero_as = 0) {
  // Read outside the try, so a printer that cannot report its value ends the caller's whole list
  // instead of counting as one refused candidate.
  const int old = get();
  bool ok = true;
  try {
    set(candidate);
  } catch (const base::Error&) {
    // A refusal is the answer being looked for, so it is not reported.
    ok = false;
  }
  // The old value goes back even after a refusal, so the next candidate starts from the same
  // state. With restore_zero_as at -4, an old value of 0 is put back as -4; with the default 0 it
  // is put back unchanged. A failure here is swallowed and does not change the answer.
  try {
    set(old == 0 && restore_zero_as != 0 ? restore_zero_as : old);
  } catch (const base::Error&) {
  }
  return ok;
}

// Takes the first entry carrying the code. With no match the selection stays as it was, which lets
// the caller check ListIndex and choose a fallback.
void SelectItemData(platform::ComboBox& combo, int data) {
  for (int i = 0; i < combo.ListCount(); ++i) {
    if (combo.ItemData(i) == data) {
      combo.ListIndex(i);
      return;
    }
  }
}

}  // namespace

// Tests the user-defined code before the range check, which would otherwise turn it away if it
// lies outside 1 to 41. Other codes outside the table give an empty label.
std::string PaperLabel(int code) {
  if (code == platform::kPaperUser) return "Definito dall'utente.";
  return code >= 1 && code <= 41 ? kPaperLabels[code] : "";
}

// Built on the first call in a thread and kept until the thread ends, so control contents can
// carry over from one Show to the next.
FRM_SetupPrinter& SetupPrinterForm() {
  thread_local FRM_SetupPrinter form;
  return form;
}
std::string& SetupPrinterLanguage() {
  thread_local std::string lang;
  return lang;
}
std::int16_t& SetupPrinterIndex() {
  thread_local std::int16_t index = 0;
  return index;
}

FRM_SetupPrinter::FRM_SetupPrinter() : platform::Form("FRM_SetupPrinter") {
  Resize(6300, 4500);
  frame1.Move(120, 120, 6000, 2900);
  // Each row is a label, its field and a top position. The label sits 40 units lower than the
  // field so that their texts line up.
  for (auto [label, field, top] : {std::tuple<platform::Label*, platform::Control*, float>{&Lblnome, &Combo1, 300},
                                   {&Lbltipo, &label2, 700}, {&Lblformato, &cbodimens, 1100},
                                   {&lblimpo, &cboQualita, 1500}, {&Label1, &cboAliment, 1900},
                                   {&lblcopie, &CmbCopie, 2300}}) {
    label->Container(&frame1);
    label->Move(150, top + 40, 1800, 285);
    field->Container(&frame1);
    field->Move(2000, top, 3800, 315);
  }
  label2.Visible(false);
  // Must follow the loop, which has just given this box the full width of 3800.
  CmbCopie.Move(2000, 2300, 1000, 315);
  // CmbCopie is left out on purpose of the loop: its text is set and read freely, not only picked
  // from its entries.
  for (platform::ComboBox* c : {&Combo1, &cbodimens, &cboQualita, &cboAliment}) c->Style(2);
  Frame2.Move(120, 3100, 3600, 1200);
  optOrient_0.Container(&Frame2);
  optOrient_0.Move(200, 300, 3000, 300);
  optOrient_1.Container(&Frame2);
  optOrient_1.Move(200, 700, 3000, 300);
  Command1.Move(3900, 3900, 1050, 345);
  Command1.Caption("Ok");
  Command1.Default(true);
  cmdCancel.Move(5070, 3900, 1050, 345);
  cmdCancel.Cancel(true);
  Combo1.Click = [this] { Combo1_Click(); };
  optOrient_0.Click = [this] { optOrient_Click(0); };
  optOrient_1.Click = [this] { optOrient_Click(1); };
  // One handler shape for three lists: the code stored with the picked entry goes to the given
  // setter. The setter pointer is copied because the handler outlives this constructor, and the
  // combo can be held by reference because it is a member. The printer is fetched anew at each
  // click, so a change made in Combo1 is respected.
  auto apply = [this](platform::ComboBox& combo, void (platform::HostPrinter::*set)(int)) {
    combo.Click = [this, &combo, set] {
      if (loading_ || combo.ListIndex() < 0) return;
      try {
        (platform::Printer().*set)(combo.ItemData(combo.ListIndex()));
      } catch (const base::Error& e) {
        Report(e);
      }
    };
  };
  apply(cbodimens, &platform::HostPrinter::PaperSize);
  apply(cboQualita, &platform::HostPrinter::PrintQuality);
  apply(cboAliment, &platform::HostPrinter::PaperBin);
  Command1.Click = [this] { Command1_Click(); };
  cmdCancel.Click = [this] { cmdCancel_Click(); };
}

// A base::Error carries its own description; other exceptions fall back to what().
void FRM_SetupPrinter::Report(const std::exception& e) {
  const auto* error = dynamic_cast<const base::Error*>(&e);
  platform::Host().MessageBox(error != nullptr ? error->description() : e.what(), platform::kMbInformation,
                              Caption());
}

// Has to run before the form loads, because the load tries values on the printer and may leave a
// quality of 0 as -4. The values are listed in the field order of at_show_.
void FRM_SetupPrinter::RememberPrinter() {
  platform::HostPrinter& p = platform::Printer();
  at_show_ = {p.DeviceName(), static_cast<int>(p.Orientation()), p.PaperSize(), p.PrintQuality(),
              p.PaperBin(), p.Copies()};
}

void FRM_SetupPrinter::Form_Load() {
  // The load's own selections are not the user's choices: nothing is applied.
  loading_ = true;
  const CaptionSet& set = SetFor(SetupPrinterLanguage());
  Caption(set.window);
  frame1.Caption(set.frame1);
  Lblnome.Caption(set.nome);
  Lbltipo.Caption(set.tipo);
  Lblformato.Caption(set.formato);
  Frame2.Caption(set.frame2);
  optOrient_0.Caption(set.portrait);
  optOrient_1.Caption(set.landscape);
  lblimpo.Caption(set.impo);
  Label1.Caption(set.feed);
  lblcopie.Caption(set.copie);
  cmdCancel.Caption(set.cancel);
  for (int i = 0; i < 4; ++i) quality_labels_[i] = set.quality[i];
  platform::Host().SetCursor(platform::Cursor::kHourglass);
  platform::HostPrinter& p = platform::Printer();
  // Each part of the load runs in its own guard, so a printer that fails on one setting gets a
  // message and the remaining lists are still filled.
  auto step = [this](auto&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      Report(e);
    }
  };
  // Replaces the translated heading with the device name; if the name cannot be read, the heading
  // set above stays.
  step([&] { frame1.Caption(p.DeviceName()); });
  step([&] { (p.Orientation() == platform::PageOrientation::kLandscape ? optOrient_1 : optOrient_0).Value(true); });
  step([&] {
    Combo1.Clear();
    for (const platform::PrinterInfo& info : platform::Printers()) Combo1.AddItem(info.device_name);
    const int at = Combo1.FindItem(p.DeviceName());
    if (at >= 0) Combo1.ListIndex(at);
  });
  step([&] {
    CmbCopie.Clear();
    for (int i = 1; i <= 6; ++i) CmbCopie.AddItem(std::to_string(i));
    // The list offers 1 to 6, but the current count is written as text, so 12 copies show as 12.
    CmbCopie.Text(std::to_string(p.Copies()));
  });
  step([&] {
    cbodimens.Clear();
    for (int n = 1; n <= 42; ++n) {
      // Positions 1 to 41 are the paper codes themselves, and the extra pass 42 stands for the
      // user-defined size.
      const int code = n < 42 ? n : platform::kPaperUser;
      // Each trial writes to the real printer and restores it, which makes this the slow part
      // covered by the hourglass.
      if (Supported([&] { return p.PaperSize(); }, [&](int c) { p.PaperSize(c); }, code)) {
        cbodimens.AddItem(PaperLabel(code));
        cbodimens.ItemData(cbodimens.ListCount() - 1, code);
      }
    }
    SelectItemData(cbodimens, p.PaperSize());
  });
  step([&] {
    cboQualita.Clear();
    for (int code = -4; code <= -1; ++code) {
      // The last argument makes an old quality of 0 come back as -4, a value from the range tried
      // here.
      if (Supported([&] { return p.PrintQuality(); }, [&](int c) { p.PrintQuality(c); }, code, -4)) {
        // Adding 4 turns the code into a label index: -4 gives 0, the high quality text, and -1
        // gives 3, the draft text.
        cboQualita.AddItem(quality_labels_[code + 4]);
        cboQualita.ItemData(cboQualita.ListCount() - 1, code);
      }
    }
    // The printer's own quality when listed (the best offered changed it before).
    SelectItemData(cboQualita, p.PrintQuality());
    // A quality outside -4 to -1, such as 600, matches no entry, so the first one is shown.
    // loading_ is still set, so this display choice is not sent to the printer.
    if (cboQualita.ListIndex() < 0 && cboQualita.ListCount() > 0) cboQualita.ListIndex(0);
  });
  step([&] {
    cboAliment.Clear();
    for (int b = 1; b <= 12; ++b) {
      // Codes 1 to 11 are tried in turn, then the twelfth pass jumps to 14; the label is still
      // taken by position b - 1.
      const int code = b < 12 ? b : 14;
      if (Supported([&] { return p.PaperBin(); }, [&](int c) { p.PaperBin(c); }, code)) {
        cboAliment.AddItem(kSourceLabels[b - 1]);
        cboAliment.ItemData(cboAliment.ListCount() - 1, code);
      }
    }
    SelectItemData(cboAliment, p.PaperBin());
  });
  platform::Host().SetCursor(platform::Cursor::kDefault);
  label2.Caption(p.DeviceName());
  label2.Visible(true);
  // Cleared last, since from here on the handlers treat a selection as the user's and apply it.
  loading_ = false;
}

void FRM_SetupPrinter::Combo1_Click() {
  if (loading_) return;
  std::int16_t index = 0;
  for (const platform::PrinterInfo& info : platform::Printers()) {
    // Counts from 1, so picking the third printer in the list stores 3; PrinterIndex stays 0 until
    // a first pick in the thread.
    ++index;
    if (info.device_name == Combo1.Text()) {
      platform::SelectPrinter(info.device_name);
      break;
    }
  }
  SetupPrinterIndex() = index;
  label2.Caption(platform::Printer().DeviceName());
}

void FRM_SetupPrinter::optOrient_Click(int index) {
  if (loading_) return;
  try {
    // The button index is one less than the orientation value: 0 gives 1 for portrait and 1 gives
    // 2 for landscape.
    platform::Printer().Orientation(static_cast<platform::PageOrientation>(index + 1));
  } catch (const base::Error& e) {
    Report(e);
  }
}

// Paper, quality and feed were already applied when picked, so only orientation and copies remain.
// Each has its own guard: a refused orientation is reported, and the copies are still set and the
// dialog still closes.
void FRM_SetupPrinter::Command1_Click() {
  platform::HostPrinter& p = platform::Printer();
  try {
    if (optOrient_0.Value()) p.Orientation(platform::PageOrientation::kPortrait);
    if (optOrient_1.Value()) p.Orientation(platform::PageOrientation::kLandscape);
  } catch (const base::Error& e) {
    Report(e);
  }
  try {
    const std::string& text = CmbCopie.Text();
    char* end = nullptr;
    const long copies = std::strtol(text.c_str(), &end, 10);
    // Only 1 to 20 is accepted and the rest becomes 1: "12" gives 12, while "25", "abc" and an
    // empty text give 1. A number too long for strtol is clamped far above 20 and so also gives 1.
    p.Copies(copies >= 1 && copies <= 20 ? static_cast<int>(copies) : 1);
  } catch (const base::Error& e) {
    Report(e);
  }
  Hide();
}

void FRM_SetupPrinter::cmdCancel_Click() {
  // Everything the dialog applied is undone: the printer and its settings as at Show.
  if (platform::Printer().DeviceName() != at_show_.device) platform::SelectPrinter(at_show_.device);
  platform::HostPrinter& p = platform::Printer();
  const std::function<void()> restores[] = {
      [&] { p.Orientation(static_cast<platform::PageOrientation>(at_show_.orientation)); },
      [&] { p.PaperSize(at_show_.paper); },
      [&] { p.PrintQuality(at_show_.quality); },
      [&] { p.PaperBin(at_show_.bin); },
      [&] { p.Copies(at_show_.copies); }};
  // Each setting is restored on its own, so one the printer refuses is passed over silently and
  // the others are still put back.
  for (const auto& restore : restores) {
    try {
      restore();
    } catch (const base::Error&) {
    }
  }
  Hide();
}

// Unloads the thread's shared form, not one owned by this object; if the dialog was never shown,
// this call first builds it.
Printer1::~Printer1() { SetupPrinterForm().Unload(); }

void Printer1::Show(const std::string& lang) {
  // Set before ShowForm because Form_Load picks the captions from it.
  SetupPrinterLanguage() = lang;
  FRM_SetupPrinter& form = SetupPrinterForm();
  form.RememberPrinter();
  platform::Host().ShowForm(form, true);
}

// The only getter here answered from stored state. The ones below ask the current printer, so
// after Ok they give the applied values and after Cancel the restored ones.
std::int16_t Printer1::PrinterIndex() const { return SetupPrinterIndex(); }
std::int16_t Printer1::PrinterOrientation() const {
  return static_cast<std::int16_t>(platform::Printer().Orientation());
}
std::int32_t Printer1::PrinterCopies() const { return platform::Printer().Copies(); }
std::int32_t Printer1::PrinterPageSize() const { return platform::Printer().PaperSize(); }
std::int32_t Printer1::PrinterPrintQuality() const { return platform::Printer().PrintQuality(); }

// The properties are offered for reading only, so callers by name change the printer through Show.
// Show has no result of its own and returns an empty object reference.
std::vector<base::DispatchMember<Printer1>> Printer1::Members() {
  using Args = std::span<Variant>;
  constexpr auto kGet = base::InvokeKind::PropertyGet, kMethod = base::InvokeKind::Method;
  return {
      {"Show", kMethod,
       [](Printer1& p, Args a) {
         p.Show(base::RequiredArg(a, 0).ToString());
         return Variant(std::shared_ptr<base::Object>());
       }},
      {"PrinterIndex", kGet, [](Printer1& p, Args) { return Variant(p.PrinterIndex()); }},
      {"PrinterOrientation", kGet, [](Printer1& p, Args) { return Variant(p.PrinterOrientation()); }},
      {"PrinterCopies", kGet, [](Printer1& p, Args) { return Variant(p.PrinterCopies()); }},
      {"PrinterPageSize", kGet, [](Printer1& p, Args) { return Variant(p.PrinterPageSize()); }},
      {"PrinterPrintQuality", kGet, [](Printer1& p, Args) { return Variant(p.PrinterPrintQuality()); }},
  };
}

}  // namespace mdv::framework
