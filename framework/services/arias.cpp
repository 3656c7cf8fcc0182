/*
 * Runs the accelerogram window: a caller's record and settings go into a state kept per thread,
 * the user reads a file, computes and confirms, and the values go back to the caller. Show fills
 * the state before the modal form opens, because Form_Load paints the boxes from it. Reading a
 * file replaces the record in that state at once, while computed intensities and duration stay in
 * the text boxes until OK parses them back. Samples are numbered from 1 to NP, so a usable array
 * holds at least NP + 1 elements and index 0 is no sample. Most failures become an empty box or a
 * sentence in a message rather than an error to the caller.
 */
#include "framework/services/arias.h"

#include <cmath>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/numbers.h"
#include "framework/engineering/numeric_helpers.h"
#include "framework/services/base_utilities.h"
#include "framework/services/earthquake_import.h"
#include "framework/services/sample_arrays.h"
#include "framework/services/services_p.h"
#include "platform/host.h"

namespace mdv::framework {

using base::Variant;

namespace {

// The number is what a control carries in its Tag or a tab leads its caption with; Form_Load uses
// it to find the wording.
struct Text {
  int number;
  const char* it;
  const char* en;
};

// AriasText scans from the top and takes the first match, so a number must stay unique here and
// agree with the tags set in the constructor.
constexpr Text kTexts[] = {
    {30906, "Intensità di Arias", "Arias Intensity"},
    {30907, "Intensità degli incroci con l'asse dei tempi accelerogramma",
     "Intensity of the intersections with the axis of the accelerogram rates"},
    {30908, "Durata accelerogramma Trifunac e Brady (1975)",
     "Duration of Trifunac's accelerogram (1975)"},
    {30909, "Carica Accelerogramma", "Load Accelerogram"},
    {30910,
     "Questi dati occorrono per il calcolo del’incremento di pressione dell’acqua in "
     "condizioni dinamiche.",
     "These data are needed for the calculation of the water presure under dynamic "
     "conditions."},
    {30911,
     "Attenzione: per i valori assegnati di densità relativa non è possibile calcolare NL "
     "automaticamente. (Dr>50, Dr<90)",
     "Warning: for the relative density values assigned, it is not possible to calculate NL "
     "automatically. (Dr>50, Dr<90)"},
    {30912, "Integrazione in corso attendere", "Integration in progress: please wait"},
    {30913, "Lettura Accelerogramma", "Reading Accelerogram"},
    {30914, "Fattore conversione tempi", "Time conversion factor"},
    {30915, "Fattore conversione accelerazioni", "Acceleration conversion factor"},
    {30916, "Separatore utilizzato nel file", "Separator used in the file"},
    {30917, "Accelerogramma", "Accelerogram"},
    {30918, "Parametri", "Parameters"},
    {30919, "Nome accelerogramma", "Accelerogramm Name"},
    {30920, "Accelerogramma", "Accelerograms"},
    {30921, "Velocità massima dell'accelerogramma", "Peak ground velocity"},
    {30922, "Annulla", "Cancel"},
    {30923, "Apri", "Open"},
};

// The one Math object the library keeps for its windows.
const Math& LibraryMath() {
  // One object per thread, made on first use. It is handed out as const, so callers here read pi
  // but cannot set it.
  thread_local Math math;
  return math;
}

// The peak of the velocity integrated from the record; false when it has none: no
// sample, arrays shorter than NP, an acceleration whose square the intensity cannot
// take (its velocity is no more a number to show than its intensity), an overflow.
bool RecordPeakVelocity(const AccelerogramRecord& r, float& peak) {
  // Index NP itself must exist: a record with NP = 3 needs arrays of at least 4 elements. These
  // tests come first because the copy below reaches up to that index.
  const std::int32_t np = r.NP;
  if (np < 1 || static_cast<size_t>(np) >= r.T.size() || static_cast<size_t>(np) >= r.A.size() ||
      FirstSquareBeyondSingle(r) != 0) {
    return false;
  }
  try {
    SampleArray V;
    // The copy ends at sample NP, so acceleration values stored beyond the count cannot enter the
    // integration or its peak.
    const SampleArray A(r.A.begin(), r.A.begin() + np + 1);
    ModuleArias::CumulativeTrapezoid(A, r.T, V, 0);
    peak = ModuleArias::PeakAbsValue(V);
  } catch (const base::Error&) {
    return false;
  }
  return true;
}

// Why a computation of the record gave no result, one sentence each.
std::string SquareBeyondSingleText(const std::string& lang, const AccelerogramRecord& r,
                                   std::int32_t i) {
  // The index must be a valid sample of r; callers pass a nonzero result of
  // FirstSquareBeyondSingle, which uses 0 for no such sample.
  const std::string at = base::CStr(i), a = base::CStr(r.A[i]);
  return lang == "IT" ? "Campione " + at + ": il quadrato dell'accelerazione " + a +
                            " supera la precisione singola; l'intensit\u00e0 di Arias, la "
                            "durata e la velocit\u00e0 massima non sono state calcolate."
                      : "Sample " + at + ": the acceleration " + a +
                            " squared is beyond single precision; the Arias intensity, the "
                            "duration and the peak velocity were not computed.";
}

// Selects the sentence in NotComputedText; a new value needs its own case there, or it gets the
// short-arrays sentence.
enum class NotComputed { kIntensity, kNoSpan, kCrossing, kDuration, kShortArrays };

std::string NotComputedText(const std::string& lang, NotComputed what) {
  const bool it = lang == "IT";
  switch (what) {
    case NotComputed::kIntensity:
      return it ? "L'intensit\u00e0 di Arias dell'accelerogramma supera la precisione singola; "
                  "essa e la durata non sono state calcolate."
                : "The Arias intensity of the record is beyond single precision; it and the "
                  "duration were not computed.";
    case NotComputed::kNoSpan:
      return it ? "Il primo e l'ultimo tempo dell'accelerogramma coincidono; l'intensit\u00e0 "
                  "degli incroci non \u00e8 stata calcolata."
                : "The first and last times of the record are equal; the crossing intensity "
                  "was not computed.";
    case NotComputed::kCrossing:
      return it ? "L'intensit\u00e0 degli incroci supera la precisione singola e non \u00e8 "
                  "stata calcolata."
                : "The crossing intensity is beyond single precision and was not computed.";
    case NotComputed::kDuration:
      return it ? "La durata non \u00e8 stata calcolata." : "The duration was not computed.";
    // Leaves the switch for the return at the end, which gives the function a result on every
    // path.
    case NotComputed::kShortArrays:
      break;
  }
  return it ? "L'accelerogramma ha meno campioni del suo numero NP; nulla \u00e8 stato calcolato."
            : "The record holds fewer samples than its count NP; nothing was computed.";
}

}  // namespace

// The comparison with "IT" is exact, so "it" gets the English text. Form_Load can pass the number
// of an unreadable caption, as an unlisted number gives an empty string instead of failing.
std::string AriasText(const std::string& lang, int number) {
  for (const Text& t : kTexts) {
    if (t.number == number) return lang == "IT" ? t.it : t.en;
  }
  return {};
}

// Numeric tags are turned into captions in the state's language at each load; captions set here on
// untagged controls stay as they are. The handlers capture this, so the form must stay at one
// address, as the object in AriasForm does.
FRM_ARIAS::FRM_ARIAS() : platform::Form("FRM_ARIAS") {
  Tag("30920");
  // Stands only until the first load, where the text for tag 30920 replaces it.
  Caption("Proprietà accelerogramma");
  grp_LetturaAccelerogramma.Tag("30913");
  Label2.Tag("30919");
  cmd_LetturaAccelerogramma.Tag("30923");
  lbl_SeparatoreFile.Tag("30916");
  lbl_FattoreConversioneTempi.Tag("30914");
  txt_FattoreConversioneTempi.Text("1.00");
  lbl_FattoreConversioneAccelerazioni.Tag("30915");
  txt_FattoreConversioneAccelerazioni.Text("1.00");
  lbl_DurataNominaleAccelerogramma.Caption("Durata nominale accelerogramma");
  cmd_VisualizzaAccelerogramma.Caption("Visualizza accelerogramma >>");
  lbl_Scalaasut.Caption("a/t");
  txt_ScalaAsuT.Text("1.00");
  lbl_ScalaAQuadrot.Caption("a2/t");
  txt_ScalaAQuadroSuT.Text("1.00");
  lbl_IntensitaArias.Tag("30906");
  lbl_Ia.Caption("Ia");
  Label1.Caption("[m/s]");
  lbl_IntensitaIncrociAsseTempi.Tag("30907");
  lbl_n.Caption("n");
  Label3.Caption("[1/s]");
  lbl_DurataEffettivaEventoSismico.Tag("30908");
  lbl_TD.Caption("TD");
  Label5.Caption("[s]");
  Label7.Tag("30921");
  // A placeholder: Form_Load calls ShowPeakVelocity, which overwrites it with a value or an empty
  // text.
  Text_Vmax.Text("--");
  Label6.Caption("[m/s]");
  cmd_Calcolo.Caption("Calcolo");
  PushOk.Caption("&Ok");
  PushAnnulla.Tag("30922");
  PushHelp.Caption("&Help");
  FgImportazioneAccelerogramma.Rows(1);
  FgImportazioneAccelerogramma.Cols(3);
  FgImportazioneAccelerogramma.FixedRows(1);
  FgImportazioneAccelerogramma.FixedCols(0);
  cmd_LetturaAccelerogramma.Click = [this] { cmd_LetturaAccelerogramma_Click(); };
  cmd_Calcolo.Click = [this] { cmd_Calcolo_Click(); };
  PushOk.Click = [this] { PushOk_Click(); };
  PushAnnulla.Click = [this] { PushAnnulla_Click(); };
  // The plot page is the first tab.
  cmd_VisualizzaAccelerogramma.Click = [this] { TabControl1.CurrentTab(0); };
  // Opening the parameters page, index 1, computes at once, so its boxes match the record held
  // without the button being pressed.
  TabControl1.Click = [this](int) {
    if (TabControl1.CurrentTab() == 1) cmd_Calcolo_Click();
  };
  // Key 13 is Enter. Typing a new scale changes nothing until then, which avoids redrawing for
  // half-typed numbers.
  txt_ScalaAsuT.KeyPress = [this](int& key) {
    if (key == 13) DrawPlot();
  };
}

void FRM_ARIAS::Form_Load() {
  AriasState& s = AriasWindowState();
  // The form object outlives each showing, so an earlier OK would otherwise count as acceptance of
  // this one.
  accepted_ = false;
  for (platform::Control* c : Controls()) {
    double number = 0;
    // Controls without a positive number in their tag are skipped and keep the caption or text
    // they have.
    if (!base::TryParseNumber(c->Tag(), &number) || !(number > 0)) continue;
    const std::string& kind = c->TypeName();
    if (kind == "Label" || kind == "CommandButton" || kind == "Frame") {
      c->Caption(AriasText(s.lang, static_cast<int>(number)));
    }
  }
  // Each load starts from the tabs' own captions, which lead with their text number.
  TabControl1.ClearTabs();
  // The tabs are rebuilt because the loop below overwrites the leading numbers: a second load
  // would find "Parametri" where it needs "30918 Parametri".
  TabControl1.AddTab("30917 Accelerogramma");
  TabControl1.AddTab("30918 Parametri");
  TabControl1.CurrentTab(0);
  for (int i = 0; i < TabControl1.Tabs(); ++i) {
    const std::string& caption = TabControl1.TabAt(i).caption;
    TabControl1.TabCaption(i, AriasText(s.lang, static_cast<int>(base::Val(caption))));
  }
  Caption(AriasText(s.lang, static_cast<int>(base::Val(Tag()))));
  // The order is part of the saved setting: SeparatoreFile holds the position in this list, 0 for
  // Space to 4 for the comma. Adding or moving an item means changing the range test below too.
  cmb_SeparatoreFile.Clear();
  for (const char* item : {"Space", ";", "|", "Tab", ","}) cmb_SeparatoreFile.AddItem(item);
  cmb_SeparatoreFile.ListIndex(0);
  FillGrid();
  // The results come with the record from the caller; the velocity, which the caller
  // does not hand in, is this record's, not the one of the window's last use.
  txt_IntensitaArias.Text(FixedDecimals(s.IntensitaArias, 6));
  txt_IntensitaIncrociAsseTempi.Text(FixedDecimals(s.IntensitaIncrociAsseTempi, 6));
  txt_DurataTrifunac.Text(FixedDecimals(s.DurataTrifunac, 6));
  ShowPeakVelocity();
  // Zero and negative factors are replaced in the state before the boxes are filled from it, so
  // the window opens on usable factors.
  if (s.FattoreConversioneAssitempi <= 0) s.FattoreConversioneAssitempi = 1;
  if (s.FattoreConversioneAcc <= 0) s.FattoreConversioneAcc = 1;
  // Every index of the list is kept; others start on the first.
  if (s.SeparatoreFile < 0 || s.SeparatoreFile > 4) s.SeparatoreFile = 0;
  TbNomeAccelerogramma.Text(s.NomeAccelerogramma);
  txt_FattoreConversioneTempi.Text(base::CStr(s.FattoreConversioneAssitempi));
  txt_FattoreConversioneAccelerazioni.Text(base::CStr(s.FattoreConversioneAcc));
  cmb_SeparatoreFile.ListIndex(s.SeparatoreFile);
  // The button becomes available only after a successful reading in this showing, even when the
  // caller's record is already drawn.
  cmd_VisualizzaAccelerogramma.Enabled(false);
  Picture1 = RecordPlot{};
  if (s.record.NP > 0) DrawPlot();
}

void FRM_ARIAS::FillGrid() {
  const AccelerogramRecord& r = AriasWindowState().record;
  platform::FlexGrid& g = FgImportazioneAccelerogramma;
  const std::int32_t np = std::max<std::int32_t>(0, r.NP);
  // Rows stop at the shorter of the count and the arrays. The -1 allows for index 0: NP = 5 with
  // arrays of 4 elements shows samples 1 to 3.
  const std::int32_t shown = static_cast<std::int32_t>(
      std::min<size_t>(static_cast<size_t>(np), std::min(r.T.size(), r.A.size()) - 1));
  g.Rows(shown + 1);
  g.TextMatrix(0, 0, "#");
  g.TextMatrix(0, 1, "t\n[s]");
  g.TextMatrix(0, 2, "a\n[m/s²]");
  FillSampleRows(g, r.T, r.A, shown, 3, 3);
  // Last time minus first time, subtracted in double: times 0.5 and 20.5 give 20. It is left blank
  // when some samples are missing, since the last time would then not be there to read.
  txt_DurataNominaleAccelerogramma.Text(
      shown >= 1 && shown == np ? FixedDecimals(static_cast<double>(r.T[np]) - r.T[1], 3)
                                : std::string());
}

// Touches the boxes only, not the state. The peak velocity box is left out because
// ShowPeakVelocity refreshes it separately.
void FRM_ARIAS::ClearResults() {
  for (platform::TextBox* box :
       {&txt_IntensitaArias, &txt_IntensitaIncrociAsseTempi, &txt_DurataTrifunac}) {
    box->Text("");
  }
}

void FRM_ARIAS::ShowPeakVelocity() {
  AriasState& s = AriasWindowState();
  float peak = 0;
  const bool has = RecordPeakVelocity(s.record, peak);
  // Without a peak the state gets 0 while the box is left empty, so the user does not take a
  // missing result for a computed zero.
  s.peak_velocity = has ? peak : 0;
  Text_Vmax.Text(has ? FixedDecimals(peak, 6) : std::string());
}

void FRM_ARIAS::DrawPlot() {
  const AccelerogramRecord& r = AriasWindowState().record;
  // The old plot goes first, so each early exit below leaves an undrawn plot instead of the
  // previous record's.
  Picture1 = RecordPlot{};
  float scale = 1;
  try {
    scale = ValrSingle(txt_ScalaAsuT.Text());
  } catch (const base::Error&) {
  }
  // Written as a negated test so that a scale that is not a number also falls back to 1, along
  // with zero and negative ones.
  if (!(scale > 0)) scale = 1;
  const std::int32_t np = r.NP;
  if (np < 1 || static_cast<size_t>(np) >= r.T.size() || static_cast<size_t>(np) >= r.A.size()) {
    // Views are told even when there is nothing to draw, otherwise they would keep showing the
    // earlier curve.
    PlotChanged.Notify();
    return;
  }
  RecordPlot p;
  // The plot's arrays start at 0, so p.t[0] is T(1). The end iterator lies one past sample NP,
  // which is therefore included.
  p.t.assign(r.T.begin() + 1, r.T.begin() + np + 1);
  p.a.reserve(static_cast<size_t>(np));
  for (std::int32_t i = 1; i <= np; ++i) {
    // The scale applies to the plotted copy only; the record keeps its values. Accelerations 1 and
    // -2 with scale 1.5 are stored as 1.5 and -3, and amax becomes 3.
    const float v = r.A[i] * scale;
    p.a.push_back(v);
    // The frame holds the whole record, negative peaks included.
    if (std::isfinite(v) && std::fabs(v) > p.amax) p.amax = std::fabs(v);
  }
  p.t_first = r.T[1];
  p.t_last = r.T[np];
  // A record of zeros has no height and a last time of 0 has no width, so neither gives a frame to
  // scale to. In those cases the local plot is dropped and Picture1 stays empty.
  p.drawn = p.amax > 0 && p.t_last != 0 && std::isfinite(p.t_last);
  if (p.drawn) Picture1 = std::move(p);
  PlotChanged.Notify();
}

void FRM_ARIAS::cmd_LetturaAccelerogramma_Click() {
  cmd_VisualizzaAccelerogramma.Enabled(false);
  AriasState& s = AriasWindowState();
  platform::FileDialogRequest request;
  request.filter = "Files (*.txt;*.csv)|*.txt;*.csv";
  const platform::FileDialogResult answer = platform::Host().OpenFileDialog(request);
  // A cancelled dialog gives an empty name and skips the reading, but the plot and peak velocity
  // of the record held are still refreshed at the end.
  const std::string name = answer.accepted ? answer.path : std::string();
  if (!name.empty()) {
    if (Base::FileExists(name) == 0) {
      platform::Host().MessageBox("File inestistente!", platform::kMbOkOnly, Caption());
      return;
    }
    const std::string sep = RecordSeparator(cmb_SeparatoreFile.Text());
    // Each factor is converted in its own try block, so a bad time factor does not discard a good
    // acceleration factor. Failed, zero and negative entries all count as 1.
    float tf = 1, af = 1;
    try {
      tf = ValrSingle(txt_FattoreConversioneTempi.Text());
    } catch (const base::Error&) {
    }
    try {
      af = ValrSingle(txt_FattoreConversioneAccelerazioni.Text());
    } catch (const base::Error&) {
    }
    if (tf <= 0) tf = 1;
    if (af <= 0) af = 1;
    // If the file cannot be read the text stays empty and goes through the same reader, whose
    // report then decides what the user is told.
    std::string text;
    try {
      text = base::ReadFileBytes(name);
    } catch (const base::Error&) {
    }
    ReadReport report;
    if (ReadAccelerogramRecord(text, sep, tf, af, s.record, &report)) {
      cmd_VisualizzaAccelerogramma.Enabled(true);
    }
    // A refused file leaves the record; any other reading replaced it, with a record or
    // none, and what the boxes showed was the one before's.
    if (report.stop != ReadStop::kTimeGoesBack) {
      FillGrid();
      ClearResults();
    }
    // For a refused file -1 is passed in place of the count, because s.record still holds the
    // earlier record and its NP says nothing about this file.
    const std::string said = ReadReportText(
        s.lang, report, report.stop == ReadStop::kTimeGoesBack ? -1 : s.record.NP);
    if (!said.empty()) platform::Host().MessageBox(said, platform::kMbOkOnly, Caption());
  }
  // Both calls come after the reading because they work from s.record, whichever record that now
  // is.
  DrawPlot();
  ShowPeakVelocity();
}

// Checks run from the most basic up: array lengths, then time order, and only then the
// computations. The results are written to the boxes alone; PushOk_Click carries them to the
// state.
void FRM_ARIAS::cmd_Calcolo_Click() {
  const AriasState& s = AriasWindowState();
  const AccelerogramRecord& r = s.record;
  // Each box shows this record's result or nothing.
  ClearResults();
  if (r.NP < 1) return;  // no record: nothing to compute, nothing to say
  std::string said;
  // Collects the sentences on separate lines, so several failures appear in one message box at the
  // end.
  const auto say = [&said](const std::string& sentence) {
    said += (said.empty() ? "" : "\n") + sentence;
  };
  // Must come before the other branches, since the code below reads r.T at index NP.
  if (static_cast<size_t>(r.NP) >= r.T.size() || static_cast<size_t>(r.NP) >= r.A.size()) {
    say(NotComputedText(s.lang, NotComputed::kShortArrays));
  } else if (const std::int32_t i = FirstTimeGoingBack(r); i != 0) {
    say(TimeGoesBackText(s.lang, r, i));
  } else {
    // One value of pi serves both the intensity and the duration derived from it, so the two stay
    // consistent.
    const float pi = LibraryMath().pi;
    float Ia = 0, n = 0, td = 0;
    // On failure the cause is narrowed down: a single sample whose square is too large is named
    // with its index, otherwise the total is reported as too large.
    const bool ok = AriasIntensity(r, pi, Ia);
    if (ok) {
      txt_IntensitaArias.Text(FixedDecimals(Ia, 6));
    } else if (const std::int32_t k = FirstSquareBeyondSingle(r); k != 0) {
      say(SquareBeyondSingleText(s.lang, r, k));
    } else {
      say(NotComputedText(s.lang, NotComputed::kIntensity));
    }
    // Does not depend on the Arias intensity, so it is attempted even when that one failed.
    if (CrossingIntensity(r, n)) {
      txt_IntensitaIncrociAsseTempi.Text(FixedDecimals(n, 6));
    } else {
      // Equal first and last times leave no time span to relate the crossings to, which is told
      // apart from a result that is too large.
      say(NotComputedText(s.lang, r.T[r.NP] == r.T[1] ? NotComputed::kNoSpan
                                                      : NotComputed::kCrossing));
    }
    // Without the intensity the duration has no levels to reach.
    if (ok) {
      if (TrifunacDuration(r, pi, Ia, td)) {
        txt_DurataTrifunac.Text(FixedDecimals(td, 6));
      } else {
        say(NotComputedText(s.lang, NotComputed::kDuration));
      }
    }
  }
  if (!said.empty()) platform::Host().MessageBox(said, platform::kMbOkOnly, Caption());
}

void FRM_ARIAS::PushOk_Click() {
  AriasState& s = AriasWindowState();
  std::string name = TbNomeAccelerogramma.Text();
  // Only spaces are trimmed, not tabs. A name of spaces alone becomes empty here, and the next
  // erase then starts at position 0 of an empty string, because npos + 1 wraps to 0.
  name.erase(0, name.find_first_not_of(' '));
  name.erase(name.find_last_not_of(' ') + 1);
  s.NomeAccelerogramma = name;
  // Results are taken from the text shown, so they return with the box's six decimals: 0.12345678
  // shown as 0.123457 comes back as 0.123457.
  const std::pair<const platform::TextBox*, float*> boxes[] = {
      {&txt_FattoreConversioneTempi, &s.FattoreConversioneAssitempi},
      {&txt_FattoreConversioneAccelerazioni, &s.FattoreConversioneAcc},
      {&txt_IntensitaArias, &s.IntensitaArias},
      {&txt_IntensitaIncrociAsseTempi, &s.IntensitaIncrociAsseTempi},
      {&txt_DurataTrifunac, &s.DurataTrifunac},
      {&Text_Vmax, &s.peak_velocity}};
  // The try block sits inside the loop: a box that does not convert leaves its field at the
  // previous value and the remaining boxes are still read.
  for (const auto& [box, field] : boxes) {
    try {
      *field = ValrSingle(box->Text());
    } catch (const base::Error&) {
    }
  }
  s.SeparatoreFile = static_cast<std::int16_t>(cmb_SeparatoreFile.ListIndex());
  // Set before hiding, because Show tests Accepted() as soon as the modal call returns.
  accepted_ = true;
  Hide();
}

// Leaves accepted_ false, which makes Show put back the record it saved.
void FRM_ARIAS::PushAnnulla_Click() { Hide(); }

// The reference stays valid for the life of the thread, and each thread sees its own state. Form
// and handlers reach the record through it, so a nested Show on one thread would share it.
AriasState& AriasWindowState() {
  thread_local AriasState state;
  return state;
}

FRM_ARIAS& AriasForm() {
  thread_local FRM_ARIAS form;
  return form;
}

void Arias::Show(const std::string& lang, std::int32_t& NP, SampleArray& T, SampleArray& a,
                 float& IntensitaArias, float& IntensitaIncrociAsseTempi, float& DurataTrifunac,
                 float& FattoreConversioneAssitempi, float& FattoreConversioneAcc,
                 std::int16_t& SeparatoreFile, std::int16_t& PressioniNeutreIncrementoValuta,
                 std::string& NomeAccelerogramma) {
  AriasState& s = AriasWindowState();
  s.lang = lang;
  s.record.NP = NP;
  s.record.T = T;
  s.record.A = a;
  s.IntensitaArias = IntensitaArias;
  s.IntensitaIncrociAsseTempi = IntensitaIncrociAsseTempi;
  s.DurataTrifunac = DurataTrifunac;
  s.FattoreConversioneAssitempi = FattoreConversioneAssitempi;
  s.FattoreConversioneAcc = FattoreConversioneAcc;
  s.SeparatoreFile = SeparatoreFile;
  s.PressioniNeutreIncrementoValuta = PressioniNeutreIncrementoValuta;
  s.NomeAccelerogramma = NomeAccelerogramma;
  FRM_ARIAS& form = AriasForm();
  // Unloaded before showing as well as after, so the form does not carry an earlier load into this
  // use and miss the values just stored.
  form.Unload();
  // A full copy is needed because a file reading writes straight into s.record, long before the
  // user chooses OK or Cancel.
  const AccelerogramRecord passed = s.record;
  platform::Host().ShowForm(form, true);
  // Cancel and the close box keep nothing: the record read goes too.
  if (!form.Accepted()) s.record = passed;
  form.Unload();
  // Runs after OK and Cancel alike; what differs is what the state holds by then.
  NP = s.record.NP;
  T = s.record.T;
  a = s.record.A;
  IntensitaArias = s.IntensitaArias;
  IntensitaIncrociAsseTempi = s.IntensitaIncrociAsseTempi;
  DurataTrifunac = s.DurataTrifunac;
  FattoreConversioneAssitempi = s.FattoreConversioneAssitempi;
  FattoreConversioneAcc = s.FattoreConversioneAcc;
  SeparatoreFile = s.SeparatoreFile;
  PressioniNeutreIncrementoValuta = s.PressioniNeutreIncrementoValuta;
  NomeAccelerogramma = s.NomeAccelerogramma;
}

// Late-bound entry: arguments are converted to locals, Show works on those, and the results are
// written back into the caller's array.
std::vector<base::DispatchMember<Arias>> Arias::Members() {
  using Args = std::span<Variant>;
  return {
      {"Show", base::InvokeKind::Method,
       [](Arias& obj, Args a) {
         // All twelve arguments are required up front, so a missing one raises before the window
         // opens rather than after the user has worked in it.
         for (size_t i = 0; i < 12; ++i) base::RequiredArg(a, i);
         std::int32_t np = a[1].ToLong();
         SampleArray t = ToSampleArray(a[2]), acc = ToSampleArray(a[3]);
         float ia = a[4].ToSingle(), n = a[5].ToSingle(), td = a[6].ToSingle(),
               tf = a[7].ToSingle(), af = a[8].ToSingle();
         std::int16_t sep = a[9].ToInteger(), water = a[10].ToInteger();
         std::string name = a[11].ToString();
         obj.Show(a[0].ToString(), np, t, acc, ia, n, td, tf, af, sep, water, name);
         // NP goes back in the caller's own kind: a 16-bit one overflows past 32,767.
         a[1] = a[1].kind() == base::VarKind::Integer ? Variant(base::CInt(np)) : Variant(np);
         // Reached only if NP fitted its kind. A count of 40,000 for a 16-bit argument raises
         // above, before any argument has been changed.
         a[2] = FromSampleArray(t);
         a[3] = FromSampleArray(acc);
         a[4] = Variant(ia);
         a[5] = Variant(n);
         a[6] = Variant(td);
         a[7] = Variant(tf);
         a[8] = Variant(af);
         a[9] = Variant(sep);
         a[10] = Variant(water);
         a[11] = Variant(name);
         // Show has no value of its own, so the late-bound call answers with an empty object
         // reference.
         return Variant(std::shared_ptr<base::Object>());
       }},
  };
}

}  // namespace mdv::framework
