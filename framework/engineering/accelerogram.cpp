#include "framework/engineering/accelerogram.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "base/error.h"
#include "base/numbers.h"
#include "base/text_case.h"
#include "framework/engineering/geometry.h"

namespace mdv::framework {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits grouped in threes by one mark before a decimal point of the other ("1,324.35",
// "1.324,35"), or in two groups or more without one ("1,324,000"): the layout itself
// says which mark groups. One group without a decimal point ("1,324") stays a decimal
// comma, as Valr reads it. The number without its group marks, "." as decimal point, in
// `plain`.
bool UngroupedNumber(std::string_view f, std::string& plain) {
  size_t i = 0;
  plain.clear();
  if (i < f.size() && (f[i] == '+' || f[i] == '-')) plain += f[i++];
  size_t lead = 0;
  for (; i < f.size() && IsDigit(f[i]); ++i, ++lead) plain += f[i];
  if (lead == 0 || lead > 3 || i == f.size()) return false;
  const char group = f[i];
  if (group != ',' && group != '.') return false;
  const char point = group == ',' ? '.' : ',';
  size_t groups = 0;
  while (i < f.size() && f[i] == group) {
    size_t d = 0;
    for (++i; i < f.size() && IsDigit(f[i]); ++i, ++d) plain += f[i];
    if (d != 3) return false;
    ++groups;
  }
  if (i < f.size() && f[i] == point) {
    plain += '.';
    for (++i; i < f.size() && IsDigit(f[i]); ++i) plain += f[i];
  } else if (groups < 2) {
    return false;
  }
  if (i < f.size() && (f[i] == 'E' || f[i] == 'e' || f[i] == 'D' || f[i] == 'd')) {
    plain += 'E';
    ++i;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) plain += f[i++];
    size_t e = 0;
    for (; i < f.size() && IsDigit(f[i]); ++i, ++e) plain += f[i];
    if (e == 0) return false;
  }
  return i == f.size();
}

// Valr on a text field: "," reads as "."; digits grouped as above read without their
// marks. Plain decimal fields go straight to from_chars, as Valr itself does in the end
// (the same correctly rounded value, without Valr's copy of the digits).
double ValrText(std::string_view field) {
  std::string_view f = field;
  while (!f.empty() && (f.front() == ' ' || f.front() == '\t')) f.remove_prefix(1);
  while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.remove_suffix(1);
  std::string_view digits = f;
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
  double v = 0;
  const char* last = digits.data() + digits.size();
  const auto [end, ec] = std::from_chars(digits.data(), last, v, std::chars_format::general);
  // A number ends in a digit or its point; from_chars would read "inf" and "nan" too.
  if (ec == std::errc() && end == last && (IsDigit(last[-1]) || last[-1] == '.')) return v;
  std::string copy;
  if (UngroupedNumber(f, copy)) return base::Val(copy);
  if (f.find(',') == std::string_view::npos) return base::Val(f);
  copy.assign(f);
  for (char& c : copy) {
    if (c == ',') c = '.';
  }
  return base::Val(copy);
}

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Editors that save "UTF-8" often lead with a byte-order mark; it is not text.
std::string_view WithoutByteOrderMark(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

// The line of `text` at `start`, trimmed of spaces; `start` moves past its end (CR LF,
// LF or CR).
std::string_view NextRecordLine(std::string_view text, size_t& start) {
  size_t end = start;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  const std::string_view line = TrimSpaces(text.substr(start, end - start));
  if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
    ++end;
  }
  start = end + 1;
  return line;
}

std::string_view TrimFieldBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Follows a reading's lines: the leading lines that held no record, and the time
// before, so that a time going back is caught at its line.
class ReadTracker {
 public:
  explicit ReadTracker(ReadReport& report) : report_(report) {}
  void NotARecord(std::int64_t line, std::string_view text) {
    if (text.empty()) return;
    if (any_sample_) {
      // Within the record: left out, and said.
      if (report_.left_out++ == 0) {
        report_.left_out_line = line;
        report_.left_out_text = text;
      }
      return;
    }
    if (report_.skipped_first == 0) report_.skipped_first = line;
    report_.skipped_last = line;
  }
  // False (the report filled) when t is below the time before.
  bool Sample(std::int64_t line, float t, std::string_view field) {
    if (any_sample_ && t < previous_t_) {
      report_.stop = ReadStop::kTimeGoesBack;
      report_.line = line;
      report_.field = TrimFieldBlanks(field);
      report_.previous_line = previous_line_;
      report_.previous_field = previous_field_;
      return false;
    }
    any_sample_ = true;
    previous_t_ = t;
    previous_line_ = line;
    previous_field_ = TrimFieldBlanks(field);
    return true;
  }
  void BeyondSingle(std::int64_t line, std::string_view field) {
    Stop(ReadStop::kBeyondSingle, line, field);
  }
  void NotFinite(std::int64_t line, std::string_view field) {
    Stop(ReadStop::kNotFinite, line, field);
  }

 private:
  void Stop(ReadStop stop, std::int64_t line, std::string_view field) {
    report_.stop = stop;
    report_.line = line;
    report_.field = TrimFieldBlanks(field);
  }

  ReadReport& report_;
  bool any_sample_ = false;
  float previous_t_ = 0;
  std::int64_t previous_line_ = 0;
  std::string previous_field_;
};

// The first two fields of a line split at every separator; after a blank separator
// further blanks and tabs belong to it, and the second field ends at a blank or a tab.
// False when the line has fewer than two.
bool FirstTwoFields(std::string_view line, char sep, std::string_view& f1,
                    std::string_view& f2) {
  const size_t a = line.find(sep);
  if (a == std::string_view::npos) return false;
  f1 = line.substr(0, a);
  size_t from = a + 1;
  if (sep == ' ') {
    while (from < line.size() && (line[from] == ' ' || line[from] == '\t')) ++from;
  }
  const size_t b = sep == ' ' ? line.find_first_of(" \t", from) : line.find(sep, from);
  f2 = line.substr(from, b == std::string_view::npos ? std::string_view::npos : b - from);
  return true;
}

// Fixed-width columns with nothing between a number and a negative one after it
// ("   0.010-1.234567E-02"): the two numbers, split at that sign. False when the field is
// not exactly two numbers so written.
bool SplitTouching(std::string_view f, std::string_view& first, std::string_view& second) {
  f = TrimFieldBlanks(f);
  for (size_t i = 1; i < f.size(); ++i) {
    if ((f[i] != '-' && f[i] != '+') || !(IsDigit(f[i - 1]) || f[i - 1] == '.')) continue;
    if (IsNumberField(f.substr(0, i)) && IsNumberField(f.substr(i))) {
      first = f.substr(0, i);
      second = f.substr(i);
      return true;
    }
  }
  return false;
}

// With the blank separator, a first field of two touching numbers is the two fields.
void UntouchColumns(std::string_view line, bool split, std::string_view& f1,
                    std::string_view& f2) {
  if (split && IsNumberField(f1)) return;
  std::string_view a, b;
  if (SplitTouching(split ? f1 : line, a, b)) f1 = a, f2 = b;
}

// The first two fields of an import line: FirstTwoFields, and with the blank separator
// touching columns apart. False when the line has fewer than two.
bool ImportFields(std::string_view line, char sep, std::string_view& f1, std::string_view& f2) {
  const bool fields = FirstTwoFields(line, sep, f1, f2);
  if (sep != ' ') return fields;
  UntouchColumns(line, fields, f1, f2);
  return fields || !f2.empty();
}

// The time and acceleration fields of a record line: the parts before and after the
// first separator, the acceleration up to the next one (blanks and, after a blank
// separator, tabs following it belong to it); with the blank separator touching columns
// apart. False when the line has no separator and no touching columns.
bool RecordFields(std::string_view line, std::string_view separator, std::string_view& left,
                  std::string_view& right) {
  const bool blank = separator == " ";
  const size_t at = separator.empty() ? std::string_view::npos : line.find(separator);
  left = right = {};
  if (at != std::string_view::npos) {
    left = line.substr(0, at);
    right = line.substr(at + separator.size());
    while (!right.empty() && (right.front() == ' ' || (blank && right.front() == '\t'))) {
      right.remove_prefix(1);
    }
    // The acceleration is one field: a third column is not part of it.
    right = right.substr(0, blank ? right.find_first_of(" \t") : right.find(separator));
  }
  if (blank) UntouchColumns(line, at != std::string_view::npos, left, right);
  return at != std::string_view::npos || !right.empty();
}

bool NumberField(std::string_view f) {
  std::string plain;
  return IsNumberField(f) || UngroupedNumber(TrimFieldBlanks(f), plain);
}

// How a line's two fields read: a sample, no record, or a record with a value written
// as NaN or an infinity (`bad` is that field).
enum class FieldPair { kSample, kNotARecord, kNotFinite };
FieldPair ClassifyFields(std::string_view f1, std::string_view f2, std::string_view& bad) {
  const bool n1 = NumberField(f1), n2 = NumberField(f2);
  if (n1 && n2) return FieldPair::kSample;
  const bool x1 = !n1 && IsNonFiniteField(f1), x2 = !n2 && IsNonFiniteField(f2);
  if ((n1 || x1) && (n2 || x2)) {
    bad = x1 ? f1 : f2;
    return FieldPair::kNotFinite;
  }
  return FieldPair::kNotARecord;
}

// "1,324" or "1.324" alone: a decimal mark or a thousands separator, as the record has
// it. The mark, or 0 for any other field. A leading group of 0 is never written ("0,324"
// is a decimal), nor a group with an exponent.
char EitherMark(std::string_view f) {
  // The mark sits fourth from the end: most fields are turned away by that alone.
  if (f.size() < 5 || f.size() > 8) return 0;
  const size_t at = f.size() - 4;
  const char mark = f[at];
  if (mark != ',' && mark != '.') return 0;
  const size_t lead = f[0] == '+' || f[0] == '-' ? 1 : 0;
  if (at == lead || at - lead > 3 || f[lead] == '0') return 0;
  for (size_t i = lead; i < f.size(); ++i) {
    if (i != at && !IsDigit(f[i])) return 0;
  }
  return mark;
}

// The decimal mark a number field shows by its layout: "0.5", "1.5E+02", "1,324.35" and
// "1,324,000" a ".", "0,5" and "1.324,35" a ","; 0 for a field without one or that
// could be either (EitherMark).
char DecimalMarkShown(std::string_view field) {
  const std::string_view f = TrimFieldBlanks(field);
  std::string plain;
  if (UngroupedNumber(f, plain)) return f[f.find_first_of(".,")] == ',' ? '.' : ',';
  if (!IsNumberField(f) || EitherMark(f) != 0) return 0;
  const size_t at = f.find_first_of(".,");
  return at == std::string_view::npos ? 0 : f[at];
}
char DecimalMarkShown(std::string_view f1, std::string_view f2) {
  const char m = DecimalMarkShown(f1);
  return m != 0 ? m : DecimalMarkShown(f2);
}

// Values of a record's fields with the record's own decimal mark: where a field could
// take its mark either way, the first number of the record that shows its mark decides
// (`find` looks for it, once, only when such a field is met). A record that shows none
// reads "1,324" as Valr does, a decimal comma, and the report names it.
class RecordDecimalMark {
 public:
  explicit RecordDecimalMark(std::function<char()> find) : find_(std::move(find)) {}

  double Value(std::string_view field, std::int64_t line, ReadReport& report) {
    const std::string_view f = TrimFieldBlanks(field);
    // Most fields have no mark fourth from the end, or the record's own decimal mark there.
    const char fourth = f.size() < 5 ? 0 : f[f.size() - 4];
    if ((fourth != '.' && fourth != ',') || (mark_ && fourth == *mark_)) return ValrText(f);
    const char either = EitherMark(f);
    return either == 0 ? ValrText(f) : EitherValue(f, either, line, report);
  }

 private:
  double EitherValue(std::string_view f, char either, std::int64_t line, ReadReport& report) {
    if (!mark_) mark_ = find_();
    if (*mark_ != 0 && *mark_ != either) {
      // A thousands separator: the digits without it.
      std::string digits(f);
      digits.erase(digits.find(either), 1);
      return ValrText(digits);
    }
    if (*mark_ == 0 && either == ',' && report.undecided_marks++ == 0) {
      report.undecided_line = line;
      report.undecided_field = f;
    }
    return ValrText(f);
  }

  std::function<char()> find_;
  std::optional<char> mark_;
};

// "sep=;" (quoted or not, "sep" in any case): a header line that declares the record's
// column separator, as spreadsheets write it. The separator, or 0 when the line is not
// such a declaration.
char DeclaredSeparator(std::string_view line) {
  if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
    line = line.substr(1, line.size() - 2);
  }
  if (line.size() != 5 || line[3] != '=' || !base::EqualsNoCase(line.substr(0, 3), "sep")) return 0;
  return line[4];
}

// Single narrowing that reports overflow instead of raising.
bool ToSingle(double v, float& out) {
  try {
    out = base::CSng(v);
  } catch (const base::Error&) {
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> SplitAccelerogramLines(std::string_view text) {
  text = WithoutByteOrderMark(text);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    lines.emplace_back(TrimSpaces(text.substr(start, end - start)));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++end;
    }
    start = end + 1;
  }
  return lines;
}

bool IsNumberField(std::string_view field) {
  const std::string_view f = TrimFieldBlanks(field);
  size_t i = 0;
  if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
  size_t digits = 0;
  bool point = false;
  for (; i < f.size(); ++i) {
    if (IsDigit(f[i])) {
      ++digits;
    } else if ((f[i] == '.' || f[i] == ',') && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i < f.size() && (f[i] == 'E' || f[i] == 'e' || f[i] == 'D' || f[i] == 'd')) {
    ++i;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
    size_t exponent = 0;
    for (; i < f.size() && IsDigit(f[i]); ++i) ++exponent;
    if (exponent == 0) return false;
  }
  return i == f.size();
}

bool IsNonFiniteField(std::string_view field) {
  std::string_view f = TrimFieldBlanks(field);
  if (!f.empty() && (f.front() == '+' || f.front() == '-')) f.remove_prefix(1);
  // C runtimes' spellings: "nan(ind)", "nan(snan)"; "1.#QNAN", "1.#IND00", "1.#INF".
  if (f.size() > 4 && f.back() == ')' && base::EqualsNoCase(f.substr(0, 4), "nan(")) return true;
  if (f.starts_with("1.#")) {
    f.remove_prefix(3);
    while (!f.empty() && IsDigit(f.back())) f.remove_suffix(1);
    return base::EqualsNoCase(f, "qnan") || base::EqualsNoCase(f, "snan") ||
           base::EqualsNoCase(f, "ind") || base::EqualsNoCase(f, "inf");
  }
  return base::EqualsNoCase(f, "nan") || base::EqualsNoCase(f, "inf") ||
         base::EqualsNoCase(f, "infinity");
}

ImportExtraction ExtractAccelerogram(const std::vector<std::string>& lines, int first_line,
                                     int separator_index, int unit_index, float scale) {
  return ExtractAccelerogram(
      lines.size(), [&lines](size_t k) { return std::string_view(lines[k]); }, first_line,
      separator_index, unit_index, scale);
}

ImportExtraction ExtractAccelerogram(size_t count,
                                     const std::function<std::string_view(size_t)>& line_at,
                                     int first_line,
                                     int separator_index, int unit_index, float scale) {
  static constexpr char kSeparators[] = {' ', '\t', ',', '.', ';'};
  ImportExtraction x;
  if (separator_index < 0 || separator_index > 4) return x;
  x.separator_known = true;
  char sep = kSeparators[separator_index];
  const double unit = unit_index == 0 ? 9.81 : 1.0;
  x.times.assign(1, 0.0f);
  x.accelerations.assign(1, 0.0f);
  // Reserving by the line count grows the arrays once.
  x.times.reserve(count + 1);
  x.accelerations.reserve(count + 1);
  ReadTracker track(x.report);
  const size_t start = first_line < 1 ? 0 : static_cast<size_t>(first_line) - 1;
  char scan_sep = sep;  // apart from `sep`, which the loop keeps in a register
  RecordDecimalMark mark([&]() -> char {
    for (size_t k = start; k < count; ++k) {
      std::string_view f1, f2, bad;
      if (!ImportFields(line_at(k), scan_sep, f1, f2)) continue;
      if (ClassifyFields(f1, f2, bad) != FieldPair::kSample) continue;
      if (const char m = DecimalMarkShown(f1, f2)) return m;
    }
    return 0;
  });
  for (size_t k = start; k < count; ++k) {
    const std::string_view text = line_at(k);
    const auto line = static_cast<std::int64_t>(k) + 1;
    if (x.times.size() == 1) {
      if (const char declared = DeclaredSeparator(text)) {
        if (declared != sep) {
          x.report.declared_line = line;
          x.report.declared_separator = std::string(1, declared);
        }
        sep = scan_sep = declared;
        continue;
      }
    }
    std::string_view f1, f2, bad;
    const bool fields = ImportFields(text, sep, f1, f2);
    const FieldPair kind = fields ? ClassifyFields(f1, f2, bad) : FieldPair::kNotARecord;
    if (kind == FieldPair::kNotARecord) {
      track.NotARecord(line, text);
      continue;
    }
    if (kind == FieldPair::kNotFinite) {
      track.NotFinite(line, bad);
      return x;
    }
    float t = 0, a = 0;
    bool fits = false;
    try {
      fits = ToSingle(mark.Value(f1, line, x.report), t);
      if (!fits) {
        track.BeyondSingle(line, f1);
      } else {
        fits = ToSingle(mark.Value(f2, line, x.report) * unit, a) &&
               ToSingle(static_cast<double>(a) * scale, a);
        if (!fits) track.BeyondSingle(line, f2);
      }
    } catch (const base::Error&) {
      track.BeyondSingle(line, fits ? f2 : f1);  // beyond double
      fits = false;
    }
    if (!fits) return x;
    if (!track.Sample(line, t, f1)) {
      // Times that go back are no record: nothing of it is kept.
      x.times.assign(1, 0.0f);
      x.accelerations.assign(1, 0.0f);
      x.pga = 0;
      return x;
    }
    x.times.push_back(t);
    x.accelerations.push_back(a);
    if (x.times.size() == 2) x.line_1 = line;
    if (x.times.size() == 3) x.line_2 = line;
    if (std::fabs(a) > x.pga) x.pga = std::fabs(a);
  }
  x.completed = true;
  return x;
}

ResampleResult ResampleCount(const SampleArray& raw_times, double step, std::int32_t& m) {
  if (raw_times.size() < 2) return ResampleResult::kNoData;
  if (!std::isfinite(step) || !(step > 0)) return ResampleResult::kBadStep;
  const size_t n = raw_times.size() - 1;
  const double span = static_cast<double>(raw_times[n]) - raw_times[1];
  float span_single = 0;
  if (!ToSingle(span, span_single)) return ResampleResult::kBadStep;
  const double count = std::nearbyint(static_cast<double>(span_single) / step + 1);
  if (!(count >= 1 && count <= 1e7)) return ResampleResult::kBadStep;
  m = static_cast<std::int32_t>(count);
  return ResampleResult::kDone;
}

namespace {

// Shared by the walk and the scan: `find(ft, j_from)` gives the first qualifying j.
template <typename Find>
ResampleResult Resample(const SampleArray& rt, const SampleArray& ra, double step,
                        SampleArray& times, SampleArray& acc, Find find) {
  std::int32_t m = 0;
  const ResampleResult r = ResampleCount(rt, step, m);
  if (r != ResampleResult::kDone) return r;
  const size_t n = rt.size() - 1;
  if (ra.size() < rt.size()) throw base::Error(9);
  times.assign(static_cast<size_t>(m) + 1, 0.0f);
  acc.assign(static_cast<size_t>(m) + 1, 0.0f);
  double t = rt[1];
  times[1] = rt[1];
  acc[1] = ra[1];
  double v = 0;
  for (size_t i = 2; i <= static_cast<size_t>(m); ++i) {
    t += step;
    const float ft = static_cast<float>(t);
    const size_t j = find(ft);
    if (j <= n) {
      const double t0 = rt[j - 1], dt = static_cast<double>(rt[j]) - t0;
      const double num = t - t0;
      if (dt == 0) throw base::Error(num == 0 ? 6 : 11);
      v = ra[j - 1] + num / dt * (static_cast<double>(ra[j]) - ra[j - 1]);
    }
    times[i] = ft;
    acc[i] = static_cast<float>(v);
  }
  return ResampleResult::kDone;
}

}  // namespace

ResampleResult ResampleAccelerogram(const SampleArray& rt, const SampleArray& ra, double step,
                                    SampleArray& times, SampleArray& acc) {
  const size_t n = rt.empty() ? 0 : rt.size() - 1;
  size_t j = 2;
  // Every j passed over had a time below an earlier point's, so below this one's.
  return Resample(rt, ra, step, times, acc, [&](float ft) {
    while (j <= n && !(rt[j] >= ft)) ++j;
    return j;
  });
}

ResampleResult ResampleAccelerogramScan(const SampleArray& rt, const SampleArray& ra,
                                        double step, SampleArray& times, SampleArray& acc) {
  const size_t n = rt.empty() ? 0 : rt.size() - 1;
  return Resample(rt, ra, step, times, acc, [&](float ft) {
    size_t j = 2;
    while (j <= n && !(ft <= rt[j])) ++j;
    return j;
  });
}

std::string RecordSeparator(std::string_view list_text) {
  std::string upper(list_text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "SPAZIO" || upper == "SPACE") return " ";
  if (upper == "TAB") return "\t";
  return std::string(list_text);
}

bool ReadAccelerogramRecord(std::string_view text, std::string_view separator,
                            float time_factor, float acc_factor, AccelerogramRecord& record,
                            ReadReport* report) {
  ReadReport own_report;
  ReadReport& rep = report != nullptr ? *report : own_report;
  rep = ReadReport{};
  ReadTracker track(rep);
  text = WithoutByteOrderMark(text);
  AccelerogramRecord read;
  bool any = false;
  std::int64_t line_number = 0;
  std::string declared;  // a separator the record's header declares
  std::string_view scan_separator = separator;
  RecordDecimalMark mark([&]() -> char {
    for (size_t from = 0; from < text.size();) {
      std::string_view f1, f2, bad;
      if (!RecordFields(NextRecordLine(text, from), scan_separator, f1, f2)) continue;
      if (ClassifyFields(f1, f2, bad) != FieldPair::kSample) continue;
      if (const char m = DecimalMarkShown(f1, f2)) return m;
    }
    return 0;
  });
  size_t start = 0;
  while (start < text.size()) {
    const std::string_view line = NextRecordLine(text, start);
    ++line_number;
    if (!any) {
      if (const char c = DeclaredSeparator(line)) {
        const bool same = separator == std::string_view(&c, 1);
        declared.assign(1, c);
        if (!same) {
          rep.declared_line = line_number;
          rep.declared_separator = declared;
        }
        separator = scan_separator = declared;
        continue;
      }
    }
    std::string_view left, right;
    if (!RecordFields(line, separator, left, right)) {
      track.NotARecord(line_number, line);
      continue;
    }
    std::string_view bad;
    const FieldPair kind = ClassifyFields(left, right, bad);
    if (kind == FieldPair::kNotARecord) {
      track.NotARecord(line_number, line);
      continue;
    }
    if (kind == FieldPair::kNotFinite) {
      track.NotFinite(line_number, bad);
      break;
    }
    float t = 0, a = 0;
    bool fits = false;
    try {
      fits = ToSingle(mark.Value(left, line_number, rep) * time_factor, t);
      if (!fits) {
        track.BeyondSingle(line_number, left);
      } else {
        fits = ToSingle(mark.Value(right, line_number, rep) * acc_factor, a);
        if (!fits) track.BeyondSingle(line_number, right);
      }
    } catch (const base::Error&) {
      track.BeyondSingle(line_number, fits ? right : left);
      fits = false;
    }
    if (!fits) break;
    if (!track.Sample(line_number, t, left)) return false;  // the record stays as it was
    if (read.NP == std::numeric_limits<std::int32_t>::max()) break;
    ++read.NP;
    read.T.push_back(t);
    read.A.push_back(a);
    any = true;
  }
  record = std::move(read);
  return any;
}

std::int32_t FirstTimeGoingBack(const AccelerogramRecord& r) {
  if (r.NP < 0 || static_cast<size_t>(r.NP) >= r.T.size()) return 0;
  for (std::int32_t i = 1; i < r.NP; ++i) {
    if (r.T[i + 1] < r.T[i]) return i;
  }
  return 0;
}

namespace {

bool RecordFits(const AccelerogramRecord& r) {
  return r.NP >= 0 && static_cast<size_t>(r.NP) < r.T.size() &&
         static_cast<size_t>(r.NP) < r.A.size();
}

// A segment's dt x (a_i^2 + a_i+1^2) / 2 in double; false for a square or a term
// beyond single range (an overflow where the single arithmetic had one).
bool SegmentTerm(const float* T, const float* A, std::int32_t i, double& s) {
  const double dt = static_cast<double>(T[i + 1]) - T[i];
  const double a1 = static_cast<double>(A[i]) * A[i];
  const double a2 = static_cast<double>(A[i + 1]) * A[i + 1];
  s = dt * (a1 + a2) / 2;
  return a1 <= FLT_MAX && a2 <= FLT_MAX && std::fabs(s) <= FLT_MAX;
}

}  // namespace

std::int32_t FirstSquareBeyondSingle(const AccelerogramRecord& r) {
  if (!RecordFits(r)) return 0;
  for (std::int32_t i = 1; i <= r.NP; ++i) {
    if (static_cast<double>(r.A[i]) * r.A[i] > FLT_MAX) return i;
  }
  return 0;
}

bool AriasIntensity(const AccelerogramRecord& r, float pi, float& Ia) {
  if (!RecordFits(r) || FirstTimeGoingBack(r) != 0) return false;
  double sum = 0;
  const float* T = r.T.data();
  const float* A = r.A.data();
  for (std::int32_t i = 1; i < r.NP; ++i) {
    if (T[i + 1] == T[i]) continue;
    double s = 0;
    if (!SegmentTerm(T, A, i, s)) return false;
    sum += s;
  }
  const double v = static_cast<double>(pi) * sum / kTwiceGravity;
  if (!std::isfinite(v) || v > FLT_MAX) return false;
  Ia = static_cast<float>(v);
  return true;
}

bool CrossingIntensity(const AccelerogramRecord& r, float& intensity) {
  if (!RecordFits(r) || r.NP < 1 || FirstTimeGoingBack(r) != 0) return false;
  const float D = r.T[r.NP] - r.T[1];
  if (!(D > 0) || !std::isfinite(D)) return false;
  const float cx = r.T[1] - 1.0f, dx = r.T[r.NP] + 1.0f;
  std::int64_t count = 0;
  bool last_ended_on_axis = false;
  try {
    for (std::int32_t i = 1; i < r.NP; ++i) {
      const float t0 = r.T[i], t1 = r.T[i + 1], a0 = r.A[i], a1 = r.A[i + 1];
      float Px = 0, Py = 0, R = -1, S = -1;
      Geometry::Intersezionirette(t0, a0, t1, a1, cx, 0, dx, 0, Px, Py, R, S);
      bool crosses = R >= 0 && R <= 1 && S >= 0 && S <= 1 && Px >= std::fmin(t0, t1) &&
                     Px <= std::fmax(t0, t1);
      // The previous segment already counted the sample on the axis it ended at.
      if (crosses && a0 == 0 && last_ended_on_axis) crosses = false;
      if (crosses) ++count;
      // A stretch along the axis carries the mark on to the segment leaving it.
      if (!(a0 == 0 && a1 == 0)) last_ended_on_axis = crosses && a1 == 0;
    }
  } catch (const base::Error&) {
    return false;
  }
  const double v = static_cast<double>(count) / D;
  if (!std::isfinite(v)) return false;
  intensity = static_cast<float>(v);
  return true;
}

bool TrifunacDuration(const AccelerogramRecord& r, float pi, float Ia, float& duration) {
  if (!RecordFits(r) || FirstTimeGoingBack(r) != 0) return false;
  const float I5 = static_cast<float>(0.05 * Ia), I95 = static_cast<float>(0.95 * Ia);
  // Whether a level was reached is kept apart from its time: any time, -1 s included,
  // can be where it is reached.
  std::optional<float> t5, t95;
  bool any_segment = false;
  double cumulative = 0;
  for (std::int32_t i = 1; i < r.NP; ++i) {
    if (r.T[i + 1] == r.T[i]) continue;
    any_segment = true;
    double s = 0;
    if (!SegmentTerm(r.T.data(), r.A.data(), i, s)) return false;
    cumulative = static_cast<double>(pi) * s / kTwiceGravity + cumulative;
    if (!(cumulative <= FLT_MAX)) return false;
    if (!t5 && cumulative >= I5) t5 = r.T[i];
    if (!t95 && cumulative >= I95) t95 = r.T[i];
  }
  if (!any_segment) {
    duration = 0;
    return true;
  }
  if (!t5 || !t95) return false;
  const float d = *t95 - *t5;
  if (!std::isfinite(d)) return false;
  duration = d;
  return true;
}

namespace ModuleArias {

void CumulativeTrapezoid(const SampleArray& y, const SampleArray& x, SampleArray& out, float y0) {
  if (y.size() < 2 || x.size() < y.size()) throw base::Error(9);
  const size_t n = y.size() - 1;
  out.assign(n + 1, 0.0f);
  out[1] = y0;
  for (size_t i = 1; i < n; ++i) {
    const float d = base::CSng(static_cast<double>(x[i + 1]) - x[i]);
    const float mean = base::CSng((static_cast<double>(y[i]) + y[i + 1]) / 2);
    const float v = base::CSng(static_cast<double>(d) * mean + out[i]);
    if (!std::isfinite(v)) throw base::Error(6);
    out[i + 1] = v;
  }
}

float PeakAbsValue(const SampleArray& values) {
  float peak = 0;
  for (size_t i = 1; i < values.size(); ++i) {
    if (std::fabs(values[i]) > peak) peak = std::fabs(values[i]);
  }
  return static_cast<float>(std::nearbyint(static_cast<double>(peak) * 1000) / 1000);
}

}  // namespace ModuleArias

}  // namespace mdv::framework
