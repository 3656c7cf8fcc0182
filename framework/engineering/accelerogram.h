#pragma once
// Accelerogram records: reading text files of (time, acceleration) lines, resampling
// to a constant step, and the seismic parameters of a record (Arias intensity,
// crossings of the time axis, Trifunac-Brady duration, peak velocity).
//
// Arrays are indexed as the samples: element 0 is present and unused, samples sit at
// 1 .. n, all single precision. An empty vector is an array that was never allocated.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mdv::framework {

using SampleArray = std::vector<float>;

// The lines of a text, each trimmed of leading and trailing spaces; CR LF, LF and CR
// all end a line. A UTF-8 byte-order mark at the start is not part of the first line.
std::vector<std::string> SplitAccelerogramLines(std::string_view text);

// True when the field, without blanks and tabs around it, is a number and nothing
// else: an optional sign, digits with at most one "." or "," among or before them, and
// an optional exponent (E or D, optional sign, digits). Header words ("t", "time"),
// dates ("1994/01/17") and clock times ("12:30") fail.
bool IsNumberField(std::string_view field);

// True when the field, without blanks and tabs around it, is a written non-finite
// value: "NaN", "inf" or "infinity" in any case, with an optional sign, or as C runtimes
// write them: "nan(ind)", "1.#QNAN", "1.#SNAN", "1.#IND", "1.#INF" (trailing digits too).
bool IsNonFiniteField(std::string_view field);

// Why a reading stopped before the end of its lines.
enum class ReadStop {
  kNone,
  kTimeGoesBack,  // a time below the one before: the reading is refused as a whole
  kBeyondSingle,  // a value beyond single range: the samples before its line stay
  kNotFinite,     // a NaN or an infinity written out: the samples before its line stay
};

// What a reading met, for the window to say: the line it stopped at (1-based, counting
// every line) with the offending field, and the lines before the first sample that
// were not empty and held no record (skipped).
struct ReadReport {
  ReadStop stop = ReadStop::kNone;
  std::int64_t line = 0;
  std::string field;               // the value's text as written
  std::int64_t previous_line = 0;  // kTimeGoesBack: the line of the later time
  std::string previous_field;
  std::int64_t skipped_first = 0, skipped_last = 0;  // 0 when none
  // Lines after the first sample, not empty, that are not a time and an acceleration
  // ("NA", "#N/A", an empty cell, a stray letter, a footer): left out of the record.
  // How many, and the first of them with its text.
  std::int64_t left_out = 0, left_out_line = 0;
  std::string left_out_text;
  // A header line declaring the column separator ("sep=;") other than the one chosen:
  // the record was read with the declared one.
  std::int64_t declared_line = 0;
  std::string declared_separator;
  // Numbers such as "1,324" read with "," as decimal mark because no number of the
  // record shows which mark it uses: how many, and the first with its line.
  std::int64_t undecided_marks = 0, undecided_line = 0;
  std::string undecided_field;
};

// --- import with a chosen separator, unit and scale, and resampling ---

// The extraction of import lines into raw arrays.
struct ImportExtraction {
  bool separator_known = false;  // false: nothing was done
  bool completed = false;        // false: report.stop says why it ended at a line
  SampleArray times, accelerations;  // 0 .. n (n may be 0)
  float pga = 0;                     // largest |acceleration|
  ReadReport report;
  std::int64_t line_1 = 0, line_2 = 0;  // the lines of samples 1 and 2 (0: none)
};

// Reads lines first_line .. end (1-based; below 1 reads from the first). Separator
// index 0 blank (a run of blanks is one separator), 1 tab, 2 ",", 3 ".", 4 ";"; any
// other index does nothing; after a blank separator, further blanks and tabs belong to
// it; with the blank separator, a first field of two numbers touching at the second's
// minus sign (fixed-width columns) is the two fields. A line is a sample when its first
// two fields are numbers (IsNumberField, or digits grouped in threes by one mark with
// the other as decimal point: "1,324.35", "1.324,35", "1,324,000"); others are skipped
// and reported (those before the first sample as skipped, those after as left out),
// but a line whose fields are numbers and a written NaN or infinity ends the
// extraction before it, as a value beyond single range does.
// Accelerations are Valr x 9.81 for unit index 0 (g), then x scale, each as single.
// A value beyond single range or not finite ends the extraction before its line
// (completed = false), keeping the samples before it; a time below the one before
// refuses the whole extraction (completed = false, no sample).
// What the record's text declares is read: a line "sep=X" (quoted or not) before the
// first sample declares the separator X for the lines after it (report.declared_* when
// X is not the chosen one); a number that could take its mark either way ("1,324",
// "1.324") takes the decimal mark of the record's first number that shows one ("0.5",
// "0,5", "1,324.35"), the other mark grouping; a record that shows none reads "1,324"
// with a decimal comma, as Valr does, and the report names it (undecided_*).
ImportExtraction ExtractAccelerogram(const std::vector<std::string>& lines, int first_line,
                                     int separator_index, int unit_index, float scale);
// The same over `count` lines that `line_at(k)` (k from 0) gives, for lines held
// elsewhere (a window's list) without copying them.
ImportExtraction ExtractAccelerogram(std::size_t count,
                                     const std::function<std::string_view(std::size_t)>& line_at,
                                     int first_line, int separator_index, int unit_index,
                                     float scale);

// Why a resampling did nothing.
enum class ResampleResult { kDone, kNoData, kBadStep };

// The count of resampled points for raw times t1 .. tn and step: (tn - t1) / step + 1
// rounded half to even. kBadStep (m untouched) for a step that is not finite or not
// above 0, or an m below 1 or above 10^7.
ResampleResult ResampleCount(const SampleArray& raw_times, double step, std::int32_t& m);

// Linear interpolation of the raw record at t1, t1 + step, ... (times accumulated in
// double): each point takes the first raw sample j >= 2 whose time is at or after the
// point's time rounded to single, and interpolates between j - 1 and j; a point past
// every raw time keeps the previous value. Outputs are 1 .. m (element 0 is 0). Walks
// forward once, so O(n + m); exact also for unsorted times because the point's time
// never decreases. kNoData when the raw times hold no samples. Throws base::Error 9
// when the accelerations are shorter than the times, 11 (6 for 0/0) on two equal
// first times, leaving the outputs as far as they were written.
ResampleResult ResampleAccelerogram(const SampleArray& raw_times, const SampleArray& raw_acc,
                                    double step, SampleArray& times, SampleArray& acc);
// The same by a search from j = 2 for every point (O(m n)): the oracle of the above.
ResampleResult ResampleAccelerogramScan(const SampleArray& raw_times, const SampleArray& raw_acc,
                                        double step, SampleArray& times, SampleArray& acc);

// --- records with NP samples and their parameters ---

struct AccelerogramRecord {
  std::int32_t NP = 0;
  SampleArray T{0.0f}, A{0.0f};  // 0 .. NP
};

// The separator of a separator list text: "SPAZIO" or "SPACE" (any case) a blank,
// "TAB" (any case) a tab, otherwise the text itself.
std::string RecordSeparator(std::string_view list_text);

// Reads a record from a text: every line split at the first occurrence of the
// separator; the time is the part before it, the acceleration the field after it
// (leading blanks removed, so a run of blanks separates; with the blank separator
// tabs too) up to the next separator, or with the blank separator the next blank or
// tab: further columns are not part of it; with the blank separator, two numbers
// touching at the second's sign are the two fields. A line is a sample when both
// fields are numbers, as ExtractAccelerogram reads them; other lines are reported. A UTF-8 byte-order mark is skipped. Times are Valr x
// time_factor, accelerations Valr x acc_factor, as single. The record is replaced; a
// value beyond single range, or a NaN or an infinity written in place of a number,
// ends the reading before its line; a time below the one before refuses the file: the
// record is left as it was and false returned. True when at least one sample was read.
// `report`, when given, says where and why the reading stopped and which leading lines
// it skipped. A declared separator and the record's decimal mark are read as
// ExtractAccelerogram reads them.
bool ReadAccelerogramRecord(std::string_view text, std::string_view separator,
                            float time_factor, float acc_factor, AccelerogramRecord& record,
                            ReadReport* report = nullptr);

// The first sample i (1 .. NP - 1) whose next time T(i + 1) is below T(i); 0 when the
// times never go back (or the record does not fit its arrays).
std::int32_t FirstTimeGoingBack(const AccelerogramRecord& r);
// The first sample i (1 .. NP) whose acceleration squared is beyond single range, as
// the Arias intensity takes it; 0 when none (or the record does not fit its arrays).
std::int32_t FirstSquareBeyondSingle(const AccelerogramRecord& r);

// Gravity as the Arias formulas take it: 2 g = 19.612.
inline constexpr double kTwiceGravity = 19.612;

// Each returns false (result untouched) when its computation fails: an overflow, NP
// negative or beyond the arrays, a time below the one before (FirstTimeGoingBack), or
// for the crossings T(NP) <= T(1).
//
// Ia = pi x sum / 19.612 with sum over segments with dt != 0 of dt x (a_i^2 +
// a_i+1^2) / 2, the single samples taken in double and summed in double: a
// single-precision running sum drifts by 1e-3 over 10^5 samples. Ia is rounded to
// single at the end.
bool AriasIntensity(const AccelerogramRecord& r, float pi, float& Ia);
// Segments crossing the time axis per second of the record; a sample on the axis ends
// one crossing, so it counts once.
bool CrossingIntensity(const AccelerogramRecord& r, float& intensity);
// t95 - t5 with t5, t95 the start times of the segments where the running Arias
// intensity (summed in double, as Ia) first reaches 5 % and 95 % of Ia; false as well
// when no segment reaches them (an Ia above the record's), 0 for a record without a
// segment of non-zero length.
bool TrifunacDuration(const AccelerogramRecord& r, float pi, float Ia, float& duration);

namespace ModuleArias {
// out(0 .. n), out(1) = y0, out(i + 1) = (x(i + 1) - x(i)) * ((y(i) + y(i + 1)) / 2) +
// out(i) with the difference, the mean and the sum rounded to single; n = upper bound
// of y. Throws base::Error 9 when y holds no sample or x is shorter, 6 on overflow.
void CumulativeTrapezoid(const SampleArray& y, const SampleArray& x, SampleArray& out, float y0);
// The largest |values(i)|, i >= 1, rounded to 3 decimals (halves to even); 0 for none.
float PeakAbsValue(const SampleArray& values);
}  // namespace ModuleArias

}  // namespace mdv::framework
