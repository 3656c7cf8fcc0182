/*
 * Imports an accelerogram from a text file, resamples it at a step the user types and hands both
 * versions back to the caller of EarthQuake::Show. Show fills one per-thread state, shows the form
 * and copies the state out again; the form's handlers work on that state and not on the caller's
 * arrays. Opening a file only lists its lines. Extraction turns them into raw samples, resampling
 * derives the second pair of arrays from these, and grid and chart show that second pair. Element
 * 0 of the arrays is never a sample, so counts are sizes less one.
 */
#include "framework/services/earthquake_import.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <algorithm>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/numbers.h"
#include "framework/services/base_utilities.h"
#include "framework/services/sample_arrays.h"
#include "framework/services/services_p.h"
#include "platform/host.h"

namespace mdv::framework {

using base::Variant;

std::string FixedDecimals(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-') text.erase(0, 1);
  return text;
}

// Thins a series for drawing but keeps its peaks: each run of neighbours gives its first, lowest,
// highest and last index in rising order. For 10 samples and a limit of 8 there are 2 runs of 5,
// so at most 8 indexes. The range is cut to the end of y, and an empty one gives no index.
std::vector<std::size_t> DrawnSamples(const SampleArray& y, std::size_t from, std::size_t end,
                                      std::size_t limit) {
  end = std::min(end, y.size());
  std::vector<std::size_t> drawn;
  if (from >= end) return drawn;
  const std::size_t count = end - from;
  // A limit below 4 has no room for one run and would make the division below divide by zero, so
  // every index is given instead.
  if (count <= limit || limit < 4) {
    drawn.resize(count);
    for (std::size_t k = 0; k < count; ++k) drawn[k] = from + k;
    return drawn;
  }
  const std::size_t runs = limit / 4, per = (count + runs - 1) / runs;
  drawn.reserve(4 * runs);
  // Indexes arrive in rising order, so comparing with the last one is enough to drop repeats. A
  // steadily rising run has its lowest first and its highest last and gives just two.
  const auto add = [&drawn](std::size_t i) {
    if (drawn.empty() || drawn.back() != i) drawn.push_back(i);
  };
  for (std::size_t b = from; b < end; b += per) {
    const std::size_t e = std::min(end, b + per);
    std::size_t lo = b, hi = b;
    for (std::size_t i = b + 1; i < e; ++i) {
      if (y[i] < y[lo]) lo = i;
      if (y[i] > y[hi]) hi = i;
    }
    add(b);
    add(std::min(lo, hi));
    add(std::max(lo, hi));
    add(e - 1);
  }
  return drawn;
}

// Row i shows sample i, starting at 1 because row 0 is the heading and element 0 is no sample.
void FillSampleRows(platform::FlexGrid& grid, const SampleArray& t, const SampleArray& a,
                    int shown, int t_decimals, int a_decimals) {
  // Never past either array.
  const auto held = static_cast<std::int64_t>(std::min(t.size(), a.size())) - 1;
  // held is signed, so empty arrays give -1 and the function ends below instead of asking for a
  // huge number of rows.
  if (held < shown) shown = static_cast<int>(held);
  if (shown < 1) return;
  const auto n = static_cast<size_t>(shown) + 1;
  // The rows are written on demand, perhaps after the caller's arrays have changed. The callback
  // therefore owns copies, shared so that copying the callback does not copy the samples.
  auto samples = std::make_shared<const std::pair<SampleArray, SampleArray>>(
      SampleArray(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n)),
      SampleArray(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n)));
  grid.FillRowsOnDemand(1, shown, [samples, t_decimals, a_decimals](platform::FlexGrid& g, int i) {
    const auto k = static_cast<size_t>(i);
    g.TextMatrix(i, 0, std::to_string(i));
    g.TextMatrix(i, 1, FixedDecimals(samples->first[k], t_decimals));
    g.TextMatrix(i, 2, FixedDecimals(samples->second[k], a_decimals));
  });
}

// Collects one sentence per finding, parted by line breaks, and gives "" when there is nothing to
// tell. "IT" selects Italian, any other code English.
std::string ReadReportText(const std::string& lang, const ReadReport& report,
                           std::int64_t samples) {
  const bool it = lang == "IT";
  const std::string line = base::CStr(report.line);
  std::string text;
  if (report.skipped_first != 0 && report.stop != ReadStop::kTimeGoesBack) {
    const std::string first = base::CStr(report.skipped_first);
    const std::string last = base::CStr(report.skipped_last);
    if (report.skipped_first == report.skipped_last) {
      text = it ? "La riga " + first + " non contiene dati ed \u00e8 stata saltata."
                : "Line " + first + " holds no record and was skipped.";
    } else {
      text = it ? "Le righe da " + first + " a " + last +
                      " non contengono dati e sono state saltate."
                : "Lines " + first + " to " + last + " hold no record and were skipped.";
    }
  }
  auto add = [&text](const std::string& sentence) {
    text += (text.empty() ? "" : "\n") + sentence;
  };
  if (report.declared_line != 0) {
    // A tab would not be visible in the message, so it is named the way the separator list names
    // it.
    const std::string sep =
        report.declared_separator == "\t" ? "<tab>" : "\"" + report.declared_separator + "\"";
    add(it ? "La riga " + base::CStr(report.declared_line) + " dichiara il separatore " + sep +
                 ": l'accelerogramma \u00e8 stato letto con esso."
           : "Line " + base::CStr(report.declared_line) + " declares the separator " + sep +
                 ": the record was read with it.");
  }
  if (report.stop == ReadStop::kTimeGoesBack) {
    const std::string before = base::CStr(report.previous_line);
    add(it ? "Riga " + line + ": il tempo " + report.field + " viene prima del tempo " +
                 report.previous_field + " della riga " + before +
                 "; i tempi di un accelerogramma devono crescere. Il file non \u00e8 stato letto."
           : "Line " + line + ": the time " + report.field + " comes before the time " +
                 report.previous_field + " of line " + before +
                 "; the times of a record must increase. The file was not read.");
    // The remaining sentences speak of a record that was kept, and here none was. The two stops
    // further down differ: they keep the samples before the offending line.
    return text;
  }
  if (report.left_out != 0) {
    // The record stands on the other lines: say which were left out.
    const std::string first = base::CStr(report.left_out_line);
    const std::string quoted = "\"" + report.left_out_text + "\"";
    if (report.left_out == 1) {
      add(it ? "La riga " + first + " (" + quoted +
                   ") non \u00e8 un tempo con un'accelerazione ed \u00e8 stata tralasciata; "
                   "l'accelerogramma \u00e8 fatto delle altre righe."
             : "Line " + first + " (" + quoted +
                   ") is not a time and an acceleration and was left out; the record is the "
                   "other lines.");
    } else {
      const std::string count = base::CStr(report.left_out);
      add(it ? count + " righe non sono un tempo con un'accelerazione e sono state "
                       "tralasciate, la prima la riga " + first + " (" + quoted +
                   "); l'accelerogramma \u00e8 fatto delle altre righe."
             : count + " lines are not a time and an acceleration and were left out, the "
                       "first line " + first + " (" + quoted + "); the record is the other "
                       "lines.");
    }
  }
  if (report.undecided_marks != 0) {
    // Read as Valr reads it; the record itself does not say.
    const std::string at = base::CStr(report.undecided_line);
    const std::string field = "\"" + report.undecided_field + "\"";
    const std::string more = base::CStr(report.undecided_marks - 1);
    add(it ? "Riga " + at + (report.undecided_marks > 1 ? " e altre " + more : "") + ": in " +
                 field + " la \",\" \u00e8 stata letta come separatore decimale, non delle "
                 "migliaia: nessun numero dell'accelerogramma mostra quale dei due usa."
           : "Line " + at + (report.undecided_marks > 1 ? " and " + more + " more" : "") +
                 ": in " + field + " the \",\" was read as the decimal mark, not as a "
                 "thousands separator: no number of the record shows which of the two it uses.");
  }
  if (report.stop == ReadStop::kBeyondSingle) {
    add(it ? "Riga " + line + ": il valore " + report.field +
                 " supera la precisione singola; l'accelerogramma termina alla riga precedente."
           : "Line " + line + ": the value " + report.field +
                 " is beyond single precision; the record ends at the line before.");
  }
  if (report.stop == ReadStop::kNotFinite) {
    add(it ? "Riga " + line + ": il valore " + report.field +
                 " non \u00e8 un numero finito; l'accelerogramma termina alla riga precedente."
           : "Line " + line + ": the value " + report.field +
                 " is not a finite number; the record ends at the line before.");
  }
  if (samples == 0) {
    add(it ? "Dal file non \u00e8 stato letto nessun accelerogramma."
           : "No record was read from the file.");
  }
  return text;
}

// Reads times[2], so the extraction must hold at least two samples; PusEstrai_Click calls it only
// then.
std::string EqualFirstTimesText(const std::string& lang, const ImportExtraction& x) {
  const std::string line = base::CStr(x.line_2), before = base::CStr(x.line_1);
  const std::string t = base::CStr(x.times[2]);
  return lang == "IT" ? "Riga " + line + ": il tempo " + t + " \u00e8 quello della riga " +
                            before +
                            "; i primi due tempi non danno il passo di integrazione: "
                            "scriverlo nella casella."
                      : "Line " + line + ": the time " + t + " is the time of line " + before +
                            " too; the first two times give no integration step: type one "
                            "in its box.";
}

// i is the earlier of the two samples and i + 1 must lie within T. With i = 4 the text says that
// sample 5 comes before sample 4.
std::string TimeGoesBackText(const std::string& lang, const AccelerogramRecord& record,
                             std::int32_t i) {
  const std::string at = base::CStr(i + 1), before = base::CStr(i);
  const std::string t = base::CStr(record.T[i + 1]), t0 = base::CStr(record.T[i]);
  return lang == "IT" ? "Campione " + at + ": il tempo " + t + " viene prima del tempo " + t0 +
                            " del campione " + before +
                            "; i parametri non sono stati calcolati."
                      : "Sample " + at + ": the time " + t + " comes before the time " + t0 +
                            " of sample " + before + "; the parameters were not computed.";
}

// The handlers capture this, so the form must stay where it was built; EarthquakeImportForm keeps
// it in place for the life of the thread.
FRM_Earthquake_Import::FRM_Earthquake_Import() : platform::Form("FRM_Earthquake_Import") {
  PusOK.Caption("OK");
  PusAnnulla.Caption("Annulla");
  VSFlexGrid1.Rows(1);
  VSFlexGrid1.Cols(3);
  VSFlexGrid1.FixedRows(1);
  VSFlexGrid1.FixedCols(0);
  ChartDiagram2D.series_name = "Acceleration";
  PusOpenFile.Click = [this] { PusOpenFile_Click(); };
  PusEstrai.Click = [this] { PusEstrai_Click(); };
  PusOK.Click = [this] { PusOK_Click(); };
  PusAnnulla.Click = [this] { PusAnnulla_Click(); };
  // The chosen line is where the extraction starts.
  List1_E.Click = [this] {
    // The list counts from 0 and the box from 1: choosing the third line, index 2, writes "3". A
    // negative index means that no line is chosen.
    if (List1_E.ListIndex() >= 0) Fla.Text(std::to_string(List1_E.ListIndex() + 1));
  };
}

// Fills the controls from the state, so Show must have set the state before the form loads.
void FRM_Earthquake_Import::Form_Load() {
  const ImportState& s = EarthquakeImportState();
  struct Texts {
    const char *caption, *info, *first, *sep, *unit, *pga, *scale, *step, *open, *extract;
  };
  static constexpr Texts kIt = {
      "Importa accelerogramma",
      "Possono essere importati TXT file segliendo la prima riga da leggere il tipo di "
      "separatore e l'unità di misura.Terminata l'importazione il passo di integrazione e la "
      "scala possono essere assegnati dall'utente",
      "Prima riga da leggere", "Campo separatore", "Unità misura", "PGA", "Fattore di scala",
      "Passo integrazione", "Apri file...", "Estrai"};
  static constexpr Texts kEn = {
      "Earthquake import",
      "TXT files can be imported by choosing the first line to read the type of separator and "
      "the unit of measure.Once the import is complete, the integration step and the scale "
      "can be assigned",
      "First line", "Separator", "Unit", "PGA", "Scale factor", "Integration step", "Open file",
      "Estract"};
  // The window's own texts, for any other code.
  static constexpr Texts kOwn = {"Earthquakes import", "Importazione accelerogramma",
                                 "First line to read", "Character separator",
                                 "Unit of misure for acceleration", "PGA factor", "Scale",
                                 "New Step", "Open file", "Insert"};
  const Texts* t = s.lang == "IT" ? &kIt : s.lang == "EN" ? &kEn : &kOwn;
  {
    Caption(t->caption);
    Lblinfo.Caption(t->info);
    lblFirstLine.Caption(t->first);
    lblCharacterSeparator.Caption(t->sep);
    lblUnitOf.Caption(t->unit);
    lblPGAFactor.Caption(t->pga);
    lblScale.Caption(t->scale);
    lblNewStep.Caption(t->step);
    PusOpenFile.Caption(t->open);
    PusEstrai.Caption(t->extract);
  }
  ComboSep.Clear();
  // Extraction receives the chosen position and not the text, so the order of these items, and of
  // the units below, is part of its contract.
  for (const char* item : {"<space>", "<tab>", ",", ".", ";"}) ComboSep.AddItem(item);
  ComboSep.ListIndex(0);
  ComboUnit.Clear();
  for (const char* item : {"g", "m/s²"}) ComboUnit.AddItem(item);
  ComboUnit.ListIndex(1);
  Fla.Text("1");
  List1_E.Clear();
  FillGrid();
  FlaNewStep.Text(base::CStr(s.new_step));
  FlaPga.Text(base::CStr(s.pga));
  FlaScale.Text(base::CStr(s.scale));
  Chart();
}

// The number of rows comes from the raw accelerations and the cells from the resampled arrays;
// right after an extraction the two pairs are equal. With 501 elements there are 500 samples and
// 501 rows, the heading included.
void FRM_Earthquake_Import::FillGrid() {
  const ImportState& s = EarthquakeImportState();
  const int n = s.raw_a.empty() ? 0 : static_cast<int>(s.raw_a.size()) - 1;
  VSFlexGrid1.Rows(n + 1);
  VSFlexGrid1.TextMatrix(0, 0, "n.");
  VSFlexGrid1.TextMatrix(0, 1, "Period\n[s]");
  VSFlexGrid1.TextMatrix(0, 2, "Acceleration\n[m/s²]");
  FillSampleRows(VSFlexGrid1, s.res_t, s.res_a, n, 4, 8);
}

// The list is emptied before the answer is looked at, so a cancelled dialog or a name that fails
// the file test also leaves it empty. The samples in the state stay as they are until the next
// extraction.
void FRM_Earthquake_Import::PusOpenFile_Click() {
  platform::FileDialogRequest request;
  request.filter = "Text file (*.txt)|*.txt";
  const platform::FileDialogResult answer = platform::Host().OpenFileDialog(request);
  List1_E.Clear();
  const std::string name = answer.accepted ? answer.path : std::string();
  if (name.empty() || Base::FileExists(name) == 0) return;
  try {
    // The file is read and split before the first item is added, so a failed read leaves an empty
    // list and not a partial one.
    for (std::string& line : SplitAccelerogramLines(base::ReadFileBytes(name))) {
      List1_E.AddItem(std::move(line));
    }
  } catch (const base::Error&) {
  }
  Fla.Text("1");
}

// Turns the listed lines into the state's record, then resamples and draws it. A base::Error ends
// the extraction without a message, and the last two steps still run on whatever the state holds.
void FRM_Earthquake_Import::PusEstrai_Click() {
  ImportState& s = EarthquakeImportState();
  // Set once a message here has explained why there is no usable step, so that Resample does not
  // complain a second time. It stays false when nothing was said.
  bool quiet = false;
  try {
    float scale = ValrSingle(FlaScale.Text());
    // A scale of zero or less is replaced by 1. The box is changed as well, because Resample reads
    // it again and stores what it finds.
    if (scale <= 0) {
      scale = 1;
      FlaScale.Text("1");
    }
    const std::vector<platform::ListItem>& items = List1_E.Items();
    const int first = base::CLng(Base::Valr(Variant(Fla.Text())));
    // The views point into the list's own items, so the list must not change before this call
    // returns.
    ImportExtraction x = ExtractAccelerogram(
        items.size(), [&items](size_t k) { return std::string_view(items[k].text); }, first,
        ComboSep.ListIndex(), ComboUnit.ListIndex(), scale);
    // Signed, so an empty result gives -1 and fails the tests below instead of wrapping round to a
    // huge count.
    const auto samples = static_cast<std::int64_t>(x.times.size()) - 1;
    if (x.separator_known) {
      std::string said = ReadReportText(s.lang, x.report, samples);
      const auto say = [&said](const std::string& sentence) {
        said += (said.empty() ? "" : "\n") + sentence;
      };
      // Equal first times give a step of 0: the lines say why better than the step.
      const bool no_step = samples >= 2 && x.times[2] == x.times[1];
      if (no_step) say(EqualFirstTimesText(s.lang, x));
      if (samples == 1) {
        say(s.lang == "IT" ? "L'accelerogramma ha un solo campione: nessun passo di integrazione."
                           : "The record has one sample: no integration step.");
      }
      if (!said.empty()) {
        platform::Host().MessageBox(said, platform::kMbOkOnly, Caption());
        // A stopped or empty extraction was said: a step it left unchanged is no news.
        quiet = !x.completed || samples < 2 || no_step;
      }
      // Element 0 is never a sample: it keeps what it held.
      if (x.times.size() > 1) {
        if (!s.raw_t.empty()) x.times[0] = s.raw_t[0];
        if (!s.raw_a.empty()) x.accelerations[0] = s.raw_a[0];
        s.raw_t = std::move(x.times);
        s.raw_a = std::move(x.accelerations);
      }
      // The samples read, a reading that ended early included, are the record the
      // window holds: its PGA, step and grid, never the previous record's.
      if (samples > 0) {
        // x.times has been moved away by now, so the step comes from the state: times 0.00 and
        // 0.01 in elements 1 and 2 give 0.01. The difference is taken in double precision and
        // rounded to single once.
        const float step = samples < 2 ? 0.0f
                                       : base::CSng(static_cast<double>(s.raw_t[2]) - s.raw_t[1]);
        FlaPga.Text(base::CStr(x.pga));
        FlaNewStep.Text(samples < 2 ? std::string() : base::CStr(step));
        // What OK hands back when no resampling follows (one sample: no step).
        s.pga = x.pga;
        s.scale = scale;
        s.new_step = step;
        s.res_t = s.raw_t;
        s.res_a = s.raw_a;
        // Must follow the assignments above, since it reads the raw arrays for the row count and
        // the resampled ones for the cells.
        FillGrid();
      }
    }
  } catch (const base::Error&) {
  }
  // Resampling comes first because the chart draws its result. It may replace the plain copy of
  // the raw samples made above.
  Resample(quiet);
  Chart();
}

// Resamples the raw record at the step in the box. Step, PGA and scale are taken from their boxes
// only after success, so a refused step leaves the state as the extraction or the caller set it.
// Having no data is not reported.
void FRM_Earthquake_Import::Resample(bool quiet) {
  ImportState& s = EarthquakeImportState();
  try {
    const double step = Base::Valr(Variant(FlaNewStep.Text()));
    // Works on copies that are moved into the state only at the end, so a bad step or an error
    // keeps the former resampled record whole.
    SampleArray t = s.res_t, a = s.res_a;
    const ResampleResult r = ResampleAccelerogram(s.raw_t, s.raw_a, step, t, a);
    if (r == ResampleResult::kNoData) return;
    if (r == ResampleResult::kBadStep) {
      if (quiet) return;
      platform::Host().MessageBox(s.lang == "IT" ? "Passo di integrazione non valido."
                                                 : "The integration step is not valid.",
                                  platform::kMbOkOnly, Caption());
      return;
    }
    s.res_t = std::move(t);
    s.res_a = std::move(a);
    s.new_step = ValrSingle(FlaNewStep.Text());
    s.pga = ValrSingle(FlaPga.Text());
    s.scale = ValrSingle(FlaScale.Text());
  } catch (const base::Error&) {
  }
}

// Shows the chart only when there is at least one sample and an acceleration for each time.
void FRM_Earthquake_Import::Chart() {
  const ImportState& s = EarthquakeImportState();
  ChartDiagram2D.visible = s.res_t.size() > 1 && s.res_a.size() >= s.res_t.size();
  if (ChartDiagram2D.visible) {
    ChartDiagram2D.x = s.res_t;
    // Cut to the length of the times, so that both series match: of 501 times and 600
    // accelerations, 501 of each are passed on.
    ChartDiagram2D.y.assign(s.res_a.begin(), s.res_a.begin() + static_cast<std::ptrdiff_t>(s.res_t.size()));
  } else {
    ChartDiagram2D.x.clear();
    ChartDiagram2D.y.clear();
  }
  // Sent in both cases, so that a listener also learns that the chart was emptied.
  ChartDiagram2D.changed.Notify();
}

// Resamples once more so that a step typed after the extraction counts. The form closes even when
// that step is refused, and Show then returns the values from before.
void FRM_Earthquake_Import::PusOK_Click() {
  Resample();
  Hide();
}

// Skips the resampling that OK does but does not restore the state: an extraction already made is
// still handed back by Show.
void FRM_Earthquake_Import::PusAnnulla_Click() { Hide(); }

// One state for each thread, as with the form below, so the handlers must run on the thread that
// called Show.
ImportState& EarthquakeImportState() {
  thread_local ImportState state;
  return state;
}

FRM_Earthquake_Import& EarthquakeImportForm() {
  thread_local FRM_Earthquake_Import form;
  return form;
}

void EarthQuake::Show(const std::string& lang, SampleArray& AccM, SampleArray& TM,
                      SampleArray& GroundAccelerationM, SampleArray& AccelerogramTimeM,
                      float& PgaM, float& ScalePgaM, float& NewStepM) {
  ImportState& s = EarthquakeImportState();
  // Filled by position with each time array before its accelerations, the reverse of the parameter
  // order. Both are the same type, so the compiler would not notice a swap.
  s = ImportState{lang, TM, AccM, AccelerogramTimeM, GroundAccelerationM, PgaM, ScalePgaM,
                  NewStepM};
  FRM_Earthquake_Import& form = EarthquakeImportForm();
  // Unloading after the state is set makes the next load start from the new values and not from
  // controls left by an earlier showing.
  form.Unload();
  // The copying below relies on this call returning only once the form is hidden.
  platform::Host().ShowForm(form, true);
  form.Unload();
  AccM = s.raw_a;
  TM = s.raw_t;
  // Never-allocated resampled arrays come back empty.
  const size_t n = s.res_a.size();
  GroundAccelerationM.assign(n, 0.0f);
  AccelerogramTimeM.assign(n, 0.0f);
  // Both outputs take the length of the accelerations, with element 0 left at 0. With 5
  // accelerations and 3 times, the times at 3 and 4 are 0.
  for (size_t i = 1; i < n; ++i) {
    GroundAccelerationM[i] = s.res_a[i];
    AccelerogramTimeM[i] = i < s.res_t.size() ? s.res_t[i] : 0.0f;
  }
  PgaM = s.pga;
  ScalePgaM = s.scale;
  NewStepM = s.new_step;
}

std::vector<base::DispatchMember<EarthQuake>> EarthQuake::Members() {
  using Args = std::span<Variant>;
  return {
      {"Show", base::InvokeKind::Method,
       [](EarthQuake& e, Args a) {
         // All eight arguments are checked before the first is converted, so a missing one raises
         // before the form appears.
         for (size_t i = 0; i < 8; ++i) base::RequiredArg(a, i);
         SampleArray acc = ToSampleArray(a[1]), t = ToSampleArray(a[2]),
                     ground = ToSampleArray(a[3]), times = ToSampleArray(a[4]);
         float pga = a[5].ToSingle(), scale = a[6].ToSingle(), step = a[7].ToSingle();
         e.Show(a[0].ToString(), acc, t, ground, times, pga, scale, step);
         // Written back only after Show has returned, so an error raised in it leaves the caller's
         // arguments unchanged. The language at position 0 is input only.
         a[1] = FromSampleArray(acc);
         a[2] = FromSampleArray(t);
         a[3] = FromSampleArray(ground);
         a[4] = FromSampleArray(times);
         a[5] = Variant(pga);
         a[6] = Variant(scale);
         a[7] = Variant(step);
         return Variant(std::shared_ptr<base::Object>());
       }},
  };
}

}  // namespace mdv::framework
