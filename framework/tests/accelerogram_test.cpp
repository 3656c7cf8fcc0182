#include "framework/engineering/accelerogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.h"

namespace mdv::framework {
namespace {

constexpr float kPi = 3.1415927f;

AccelerogramRecord Record(const std::vector<std::pair<float, float>>& samples) {
  AccelerogramRecord r;
  for (const auto& [t, a] : samples) {
    r.T.push_back(t);
    r.A.push_back(a);
  }
  r.NP = static_cast<std::int32_t>(samples.size());
  return r;
}

// A record sampled from f at k * dt, k = 0 .. count - 1.
template <typename F>
AccelerogramRecord Sampled(int count, double dt, F f) {
  AccelerogramRecord r;
  for (int k = 0; k < count; ++k) {
    r.T.push_back(static_cast<float>(k * dt));
    r.A.push_back(static_cast<float>(f(k * dt)));
  }
  r.NP = count;
  return r;
}

// --- import extraction and resampling ---

TEST(AccelerogramImport, ExtractsTheSampleFileInEveryLineEnding) {
  for (const char* eol : {"\n", "\r\n", "\r"}) {
    const std::string text = std::string("0 0") + eol + "0.01 0.1" + eol + "0.02 -0.2" + eol;
    const auto lines = SplitAccelerogramLines(text);
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& [unit, pga] : {std::pair{1, 0.2f}, std::pair{0, 1.962f}}) {
      const ImportExtraction x = ExtractAccelerogram(lines, 1, 0, unit, 1);
      ASSERT_TRUE(x.completed);
      EXPECT_EQ(x.times, (SampleArray{0, 0, 0.01f, 0.02f}));
      EXPECT_FLOAT_EQ(x.pga, pga);
    }
  }
}

TEST(AccelerogramImport, LinesWithoutTwoNumbersAreSkippedAndBlankRunsSeparate) {
  struct Case {
    const char* line;
    int separator;
    bool sample;
    float t, a;
  } cases[] = {
      {"time acc", 0, false, 0, 0},        // header was a sample (0, 0)
      {"0.5", 0, false, 0, 0},             // one field ended the extraction
      {"0.01  0.1", 0, true, 0.01f, 0.1f},  // aligned columns read 0
      {"0.01\t0.1", 1, true, 0.01f, 0.1f},
      {"0,01;-0,1", 4, true, 0.01f, -0.1f},
      {"0.5; 0.1", 4, true, 0.5f, 0.1f},
      {"1,2,3", 2, true, 1, 2},
      {"t;a", 4, false, 0, 0},
      {"", 0, false, 0, 0},
      {"1994/01/17 12:30 record", 0, false, 0, 0},  // a date was the sample (1994, 12)
      {"0.02 -1.000000E+00 1.000000E+00", 0, true, 0.02f, -1},
      {"1.5D+00 2e-1", 0, true, 1.5f, 0.2f},
      {"1e 2", 0, false, 0, 0},
      {"0.01 \t0.1", 0, true, 0.01f, 0.1f},  // a blank then a tab: one separator
      {"0.01\t \t0.1\t7", 1, false, 0, 0},   // only after a blank
      {"0.01 \t 0.1\t7", 0, true, 0.01f, 0.1f},
      {"t NaN", 0, false, 0, 0},  // a header word: no record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ImportExtraction x = ExtractAccelerogram({c.line}, 1, c.separator, 1, 1);
    ASSERT_TRUE(x.completed);
    ASSERT_EQ(x.times.size(), c.sample ? 2u : 1u);
    if (c.sample) {
      EXPECT_EQ(x.times[1], c.t);
      EXPECT_EQ(x.accelerations[1], c.a);
    }
  }
}

TEST(AccelerogramImport, FirstLineScaleOverflowAndUnknownSeparator) {
  const std::vector<std::string> lines = {"0 1", "1 -2", "2 3"};
  EXPECT_EQ(ExtractAccelerogram(lines, 2, 0, 1, 2).times, (SampleArray{0, 1, 2}));
  EXPECT_EQ(ExtractAccelerogram(lines, 2, 0, 1, 2).pga, 6.0f);
  EXPECT_EQ(ExtractAccelerogram(lines, 0, 0, 1, 1).times.size(), 4u);
  EXPECT_FALSE(ExtractAccelerogram(lines, 1, 5, 1, 1).separator_known);
  // A value beyond single range ends the extraction before its line.
  const ImportExtraction x = ExtractAccelerogram({"0 1", "1 1e39", "2 1"}, 1, 0, 1, 1);
  EXPECT_FALSE(x.completed);
  EXPECT_EQ(x.times, (SampleArray{0, 0}));
  EXPECT_EQ(x.report.stop, ReadStop::kBeyondSingle);
  EXPECT_EQ(x.report.line, 2);
  EXPECT_EQ(x.report.field, "1e39");
  EXPECT_FALSE(ExtractAccelerogram({"0 1", "1 4e38"}, 1, 0, 1, 1).completed);
  EXPECT_FALSE(ExtractAccelerogram({"0 1", "1 1e38"}, 1, 0, 0, 1).completed);  // x 9.81
}

TEST(AccelerogramImport, LeadingLinesSkippedAndTimesGoingBackRefused) {
  const ImportExtraction skipped =
      ExtractAccelerogram({"\xEF\xBB\xBFstation X", "", "t a", "0 1", "end", "1 2"}, 1, 0, 1, 1);
  EXPECT_TRUE(skipped.completed);
  EXPECT_EQ(skipped.times, (SampleArray{0, 0, 1}));
  EXPECT_EQ(skipped.report.skipped_first, 1);
  EXPECT_EQ(skipped.report.skipped_last, 3);  // "end" follows a sample: not a leading line
  // A count and step line, then the record from t = 0.
  const ImportExtraction back = ExtractAccelerogram({"11 0.01", "0 0.5", "0.01 0.6"}, 1, 0, 1, 1);
  EXPECT_FALSE(back.completed);
  EXPECT_EQ(back.times, SampleArray{0});
  EXPECT_EQ(back.pga, 0);
  EXPECT_EQ(back.report.stop, ReadStop::kTimeGoesBack);
  EXPECT_EQ(back.report.line, 2);
  EXPECT_EQ(back.report.field, "0");
  EXPECT_EQ(back.report.previous_line, 1);
  EXPECT_EQ(back.report.previous_field, "11");
  EXPECT_EQ(back.line_1, 1);
  EXPECT_EQ(back.line_2, 0);
  // Equal times are a record: a zero-length segment.
  const ImportExtraction equal = ExtractAccelerogram({"t a", "0 1", "", "0 2", "1 1"}, 1, 0, 1, 1);
  EXPECT_TRUE(equal.completed);
  EXPECT_EQ(equal.line_1, 2);  // the window names them: the step between them is 0
  EXPECT_EQ(equal.line_2, 4);
}

// NaN and infinities written out in either field stop the reading at their line, in
// the import and in the record reader, as a value beyond single range does.
TEST(AccelerogramImport, WrittenNonFiniteValuesEndTheReadingAtTheirLine) {
  struct Case {
    const char* text;
    std::int64_t line;
    const char* field;
    size_t samples;
  } cases[] = {
      {"0 1\n0.01 2\n0.02 NaN\n0.03 4\n", 3, "NaN", 2},
      {"0 1\n0.01 nan\n", 2, "nan", 1},
      {"0 1\n0.01 -inf\n", 2, "-inf", 1},
      {"0 1\n+Infinity 2\n", 2, "+Infinity", 1},
      {"inf \t1\n", 1, "inf", 0},
      {"t a\nNAN NaN\n0 1\n", 2, "NAN", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    const ImportExtraction x = ExtractAccelerogram(SplitAccelerogramLines(text), 1, 0, 1, 1);
    EXPECT_FALSE(x.completed);
    EXPECT_EQ(x.report.stop, ReadStop::kNotFinite);
    EXPECT_EQ(x.report.line, c.line);
    EXPECT_EQ(x.report.field, c.field);
    EXPECT_EQ(x.times.size(), c.samples + 1);
    AccelerogramRecord r;
    ReadReport report;
    EXPECT_EQ(ReadAccelerogramRecord(text, " ", 1, 1, r, &report), c.samples > 0);
    EXPECT_EQ(report.stop, ReadStop::kNotFinite);
    EXPECT_EQ(report.line, c.line);
    EXPECT_EQ(report.field, c.field);
    EXPECT_EQ(r.NP, static_cast<std::int32_t>(c.samples));
  }
  for (const char* word : {"NaN", "-nan", "INF", "+Infinity", " inf\t", "1.#QNAN", "-1.#IND00", "-nan(ind)", "NaN(snan)", "1.#inf"}) {
    EXPECT_TRUE(IsNonFiniteField(word)) << word;
  }
  for (const char* word : {"na", "infinit", "1e400", "nan1", "--inf", "", "1.#", "2.#QNAN", "1.#QNANx", "nan(", "NA", "#N/A"}) {
    EXPECT_FALSE(IsNonFiniteField(word)) << word;
  }
}

// Record lines between a first and a last sample, through the import and the record
// reader: each read as written, or named (left out, or the reading ended at it).
TEST(AccelerogramImport, RecordLinesReadAsWrittenOrNamed) {
  enum Outcome { kRead, kLeftOut, kEnds };
  struct Case {
    const char* line;
    Outcome outcome;
    float t, a;
  } cases[] = {
      // Fixed-width columns (%8.3f%13.6E): a negative value touches the time.
      {"   0.010-1.234567E-02", kRead, 0.01f, -0.01234567f},
      {"  -1.000-2.500000E+00", kRead, -1, -2.5f},
      {"1000.000-1.000000E+00", kRead, 1000, -1},
      {"   0.020 1.234567E-02", kRead, 0.02f, 0.01234567f},
      {"0.5-1", kRead, 0.5f, -1},
      {"0.5 1-2", kLeftOut, 0, 0},  // a touching pair in the acceleration's place
      // Digits grouped in threes, the other mark the decimal point.
      {"0.5 1,324.35", kRead, 0.5f, 1324.35f},
      {"1,324.5 1.324,35", kRead, 1324.5f, 1324.35f},
      {"0.5 -1,324,000", kRead, 0.5f, -1324000},
      {"0.5 1,324", kRead, 0.5f, 1324},  // the record writes "." as its decimal mark
      {"0.5 1,32.5", kLeftOut, 0, 0},
      // Not-a-number spellings of C runtimes end the record, as NaN does.
      {"0.5 1.#QNAN", kEnds, 0, 0},
      {"0.5 -1.#IND", kEnds, 0, 0},
      {"0.5 -1.#IND00", kEnds, 0, 0},
      {"0.5 -nan(ind)", kEnds, 0, 0},
      {"1.#INF 0.5", kEnds, 0, 0},
      // Missing values, empty cells, stray letters: left out, and said.
      {"0.5 NA", kLeftOut, 0, 0},
      {"0.5 #N/A", kLeftOut, 0, 0},
      {"0.5", kLeftOut, 0, 0},
      {"0.5 0.3x", kLeftOut, 0, 0},
      {"0.5 x", kLeftOut, 0, 0},
      {"end of data", kLeftOut, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = std::string("-9 0\n") + c.line + "\n99999 9\n";
    const size_t samples = c.outcome == kRead ? 3 : c.outcome == kLeftOut ? 2 : 1;
    AccelerogramRecord r;
    ReadReport report;
    ReadAccelerogramRecord(text, " ", 1, 1, r, &report);
    const ImportExtraction x = ExtractAccelerogram(SplitAccelerogramLines(text), 1, 0, 1, 1);
    using Read = std::tuple<const SampleArray&, const SampleArray&, const ReadReport&>;
    for (const auto& [T, A, rep] : {Read(r.T, r.A, report), Read(x.times, x.accelerations, x.report)}) {
      ASSERT_EQ(T.size(), samples + 1);
      EXPECT_EQ(T[samples], c.outcome == kEnds ? -9 : 99999);
      if (c.outcome == kRead) {
        EXPECT_EQ(T[2], c.t);
        EXPECT_EQ(A[2], c.a);
      }
      EXPECT_EQ(rep.left_out, c.outcome == kLeftOut ? 1 : 0);
      EXPECT_EQ(rep.left_out_line, c.outcome == kLeftOut ? 2 : 0);
      EXPECT_EQ(rep.left_out_text, c.outcome == kLeftOut ? c.line : "");
      EXPECT_EQ(rep.stop, c.outcome == kEnds ? ReadStop::kNotFinite : ReadStop::kNone);
      EXPECT_EQ(rep.line, c.outcome == kEnds ? 2 : 0);
    }
  }
  // Lines left out are counted; the first is named.
  ReadReport report;
  AccelerogramRecord r;
  ReadAccelerogramRecord("0 0\n1 NA\n2 1\n\n3 #N/A\n4 2\n", " ", 1, 1, r, &report);
  EXPECT_EQ(r.NP, 3);
  EXPECT_EQ(report.left_out, 2);
  EXPECT_EQ(report.left_out_line, 2);
  EXPECT_EQ(report.left_out_text, "1 NA");
}

// What a record's own text declares: a header's column separator ("sep=;"), and the
// decimal mark its numbers show, for numbers that could take their mark either way
// ("1,324", "1.324"). Read with them through the import and the record reader, or,
// where the record does not say, named.
TEST(AccelerogramImport, SeparatorsAndMarksTheRecordDeclares) {
  struct Case {
    const char* text;
    SampleArray T, A;
    std::int64_t declared_line;
    const char* declared;
    std::int64_t undecided, undecided_line;
    const char* undecided_field;
  } cases[] = {
      // A header declaring the separator: read with it (the blank was chosen), and said.
      {"sep=;\n0;0,5\n0,01;-0,25\n", {0, 0, 0.01f}, {0, 0.5f, -0.25f}, 1, ";", 0, 0, ""},
      {"\"SEP=,\"\nt,a\n0.0,1.5\n", {0, 0}, {0, 1.5f}, 1, ",", 0, 0, ""},
      {"sep=\t\n0\t1\n", {0, 0}, {0, 1}, 1, "\t", 0, 0, ""},
      {"sep=;\nsep=,\n0,1\n", {0, 0}, {0, 1}, 2, ",", 0, 0, ""},  // the last one holds
      {"sep=;;\n0 1\n", {0, 0}, {0, 1}, 0, "", 0, 0, ""},  // no declaration: skipped
      {"0 1\nsep=;\n1;2\n", {0, 0}, {0, 1}, 0, "", 0, 0, ""},  // only a header declares
      // The mark the record's numbers show decides, wherever it shows.
      {"1 1,324\n2 0.5\n", {0, 1, 2}, {0, 1324, 0.5f}, 0, "", 0, 0, ""},
      {"0,5 -1.324\n1 1,324\n", {0, 0.5f, 1}, {0, -1324, 1.324f}, 0, "", 0, 0, ""},
      {"1 1,324.5\n2 1,324\n", {0, 1, 2}, {0, 1324.5f, 1324}, 0, "", 0, 0, ""},
      {"1 1.324,5\n2 1.324\n", {0, 1, 2}, {0, 1324.5f, 1324}, 0, "", 0, 0, ""},
      {"1 1,324,000\n2 1,324\n", {0, 1, 2}, {0, 1324000, 1324}, 0, "", 0, 0, ""},
      {"1 0,324\n2 1.324\n", {0, 1, 2}, {0, 0.324f, 1324}, 0, "", 0, 0, ""},
      {"1 1,5E+03\n2 1.324\n", {0, 1, 2}, {0, 1500, 1324}, 0, "", 0, 0, ""},
      {"t a\nPGA 0.3\n1 1,324\n", {0, 1}, {0, 1.324f}, 0, "", 1, 3, "1,324"},  // a header is no number of the record
      // None shows it: "1,324" a decimal comma, as Valr reads it, and named; "1.324" a
      // decimal point.
      {"1 1,324\n2 -2,500\n3 1.000\n", {0, 1, 2, 3}, {0, 1.324f, -2.5f, 1}, 0, "", 2, 1, "1,324"},
      {"1 1.324\n", {0, 1}, {0, 1.324f}, 0, "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AccelerogramRecord r;
    ReadReport report;
    ReadAccelerogramRecord(c.text, " ", 1, 1, r, &report);
    const ImportExtraction x = ExtractAccelerogram(SplitAccelerogramLines(c.text), 1, 0, 1, 1);
    using Read = std::tuple<const SampleArray&, const SampleArray&, const ReadReport&>;
    for (const auto& [T, A, rep] : {Read(r.T, r.A, report), Read(x.times, x.accelerations, x.report)}) {
      EXPECT_EQ(T, c.T);
      EXPECT_EQ(A, c.A);
      EXPECT_EQ(rep.declared_line, c.declared_line);
      EXPECT_EQ(rep.declared_separator, c.declared);
      EXPECT_EQ(rep.undecided_marks, c.undecided);
      EXPECT_EQ(rep.undecided_line, c.undecided_line);
      EXPECT_EQ(rep.undecided_field, c.undecided_field);
    }
  }
  // The chosen separator declared: nothing to say.
  ReadReport report;
  AccelerogramRecord r;
  EXPECT_TRUE(ReadAccelerogramRecord("sep=;\n0;1\n", ";", 1, 1, r, &report));
  EXPECT_EQ(report.declared_line, 0);
  EXPECT_EQ(report.skipped_first, 0);
  const ImportExtraction x = ExtractAccelerogram({"sep=;", "0;1"}, 1, 4, 1, 1);
  EXPECT_EQ(x.times.size(), 2u);
  EXPECT_EQ(x.report.declared_line, 0);
}

TEST(AccelerogramImport, ByteOrderMarkIsNotText) {
  const auto lines = SplitAccelerogramLines("\xEF\xBB\xBF" "0.00 0.5\n0.01 0.6\n0.02 0.7\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "0.00 0.5");
  EXPECT_EQ(ExtractAccelerogram(lines, 1, 0, 1, 1).times.size(), 4u);
}

TEST(AccelerogramResample, TheSampleFileAtHalfTheStep) {
  const SampleArray t{0, 0, 0.01f, 0.02f}, a{0, 0, 0.1f, -0.2f};
  SampleArray rt, ra;
  ASSERT_EQ(ResampleAccelerogram(t, a, 0.005, rt, ra), ResampleResult::kDone);
  ASSERT_EQ(ra.size(), 6u);
  const float expected[] = {0, 0.05f, 0.1f, -0.05f, -0.2f};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(ra[i + 1], expected[i], 1e-7) << i;
  EXPECT_EQ(rt[1], 0.0f);
  EXPECT_FLOAT_EQ(rt[5], 0.02f);
}

TEST(AccelerogramResample, BadStepsAndRecordsChangeNothing) {
  const SampleArray t{0, 0, 1, 2}, a{0, 1, 2, 3};
  struct Case {
    SampleArray t;
    double step;
    ResampleResult result;
  } cases[] = {
      {t, 0, ResampleResult::kBadStep},
      {t, -0.5, ResampleResult::kBadStep},
      {t, std::nan(""), ResampleResult::kBadStep},
      {t, INFINITY, ResampleResult::kBadStep},
      {t, 1e-7, ResampleResult::kBadStep},  // m above 10^7
      {{0, 2, 1, 0}, 0.5, ResampleResult::kBadStep},  // decreasing: m < 1
      {{0}, 0.5, ResampleResult::kNoData},
      {{}, 0.5, ResampleResult::kNoData},
      {t, 1e300, ResampleResult::kDone},  // m = 1
  };
  for (const Case& c : cases) {
    SampleArray rt{7}, ra{7};
    EXPECT_EQ(ResampleAccelerogram(c.t, a, c.step, rt, ra), c.result) << c.step;
    if (c.result != ResampleResult::kDone) {
      EXPECT_EQ(rt, SampleArray{7});
    }
  }
  SampleArray rt, ra;
  EXPECT_THROW(ResampleAccelerogram(t, SampleArray{0, 1}, 0.5, rt, ra), base::Error);
}

TEST(AccelerogramResample, ForwardWalkMatchesTheScanBitForBit) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> acc(-3, 3), jitter(-0.02f, 0.02f);
  for (bool sorted : {true, false}) {
    for (int n : {2, 3, 50, 700}) {
      SampleArray t{0}, a{0};
      for (int k = 0; k < n; ++k) {
        t.push_back(static_cast<float>(k * 0.01) + (sorted ? 0 : jitter(rng)));
        a.push_back(acc(rng));
      }
      t[1] = 0;
      t[n] = std::max(t[n], 0.01f);
      for (double step : {0.0037, 0.005, 0.01, 0.013}) {
        SampleArray wt, wa, st, sa;
        const auto w = ResampleAccelerogram(t, a, step, wt, wa);
        ASSERT_EQ(w, ResampleAccelerogramScan(t, a, step, st, sa));
        EXPECT_EQ(wt, st);
        EXPECT_EQ(wa, sa) << n << " " << step << " " << sorted;
      }
    }
  }
}

// --- records ---

TEST(AccelerogramRecords, SeparatorsHeadersAndFactors) {
  struct Case {
    const char* list_text;
    const char* text;
    float tf, af;
    std::vector<float> T, A;
  } cases[] = {
      {"sPaZiO", "t a\n0 1\n0.5   2\n", 1, 1, {0, 0, 0.5f}, {0, 1, 2}},
      {"SPACE", "0 1\r\n1 2\r\n", 2, 3, {0, 0, 2}, {0, 3, 6}},
      {"Tab", "0\t1\r1\t-1\r", 1, 1, {0, 0, 1}, {0, 1, -1}},
      {"|", "0|1|7\n1|2\n", 1, 1, {0, 0, 1}, {0, 1, 2}},
      {";", "0.5; 0.1\nt;a\n0.6 0.2\n", 1, 1, {0, 0.5f}, {0, 0.1f}},
      {";", "", 1, 1, {0}, {0}},
      {";", "0;1\n1;1e39\n2;1\n", 1, 1, {0, 0}, {0, 1}},  // overflow ends the reading
      // The acceleration is one column: the next one ran into it (-10, 12.5).
      {"Space", "0.02 -1.000000E+00 1.000000E+00\n", 1, 1, {0, 0.02f}, {0, -1}},
      {",", "0.01,12,5\n", 1, 1, {0, 0.01f}, {0, 12}},
      {"Tab", "0\t1\t2\n", 1, 1, {0, 0}, {0, 1}},
      {"Space", "\xEF\xBB\xBF" "0.00 0.5\n0.01 0.6\n", 1, 1, {0, 0, 0.01f}, {0, 0.5f, 0.6f}},
      {"Space", "1994/01/17 12:30 record\n0 1\n1 2\n", 1, 1, {0, 0, 1}, {0, 1, 2}},
      // A blank then a tab is one separator; a tab alone is none for the blank.
      {"Space", "0 \t1\n1\t 2\n2\t3\n", 1, 1, {0, 0, 1}, {0, 1, 2}},
      {";", "0;\t1\n", 1, 1, {0, 0}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AccelerogramRecord r = Record({{5, 5}});
    const bool any =
        ReadAccelerogramRecord(c.text, RecordSeparator(c.list_text), c.tf, c.af, r);
    EXPECT_EQ(any, c.T.size() > 1);
    EXPECT_EQ(r.NP, static_cast<int>(c.T.size()) - 1);
    EXPECT_EQ(r.T, c.T);
    EXPECT_EQ(r.A, c.A);
  }
}

TEST(AccelerogramRecords, ReportsSkippedLinesRefusalsAndOverflow) {
  struct Case {
    const char* text;
    bool any;
    ReadStop stop;
    std::int64_t line, skipped_first, skipped_last;
    const char* field;
    std::int32_t np;  // 7: the record passed in, untouched
  } cases[] = {
      {"1994/01/17 12:30 record\nPGA 0.3 g\n0 1\n1 2\n", true, ReadStop::kNone, 0, 1, 2, "", 2},
      {"0 1\n1 2\n0.5 3\n", false, ReadStop::kTimeGoesBack, 3, 0, 0, "0.5", 7},
      {"11 0.01\n0 0.5\n", false, ReadStop::kTimeGoesBack, 2, 0, 0, "0", 7},
      {"0 1\n\n0.05 1e40\n", true, ReadStop::kBeyondSingle, 3, 0, 0, "1e40", 1},
      {"1e40 1\n", false, ReadStop::kBeyondSingle, 1, 0, 0, "1e40", 0},
      {"", false, ReadStop::kNone, 0, 0, 0, "", 0},
      {"\n\n", false, ReadStop::kNone, 0, 0, 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AccelerogramRecord r = Sampled(7, 1, [](double) { return 1; });
    ReadReport report;
    report.line = 99;  // every reading starts a fresh report
    EXPECT_EQ(ReadAccelerogramRecord(c.text, " ", 1, 1, r, &report), c.any);
    EXPECT_EQ(report.stop, c.stop);
    EXPECT_EQ(report.line, c.line);
    EXPECT_EQ(report.field, c.field);
    EXPECT_EQ(report.skipped_first, c.skipped_first);
    EXPECT_EQ(report.skipped_last, c.skipped_last);
    EXPECT_EQ(r.NP, c.np);
  }
}

TEST(AccelerogramParameters, TheWorkedCases) {
  struct Case {
    std::vector<std::pair<float, float>> samples;
    float Ia, crossings, duration;
  } cases[] = {
      {{{0, 0}, {1, 1}, {2, 0}}, kPi / 19.612f, 1, 1},
      {{{0, 1}, {1, 2}, {2, 3}}, 0, 0, 1},              // all positive: no crossing
      {{{0, 1}, {1, 1}, {1, -1}, {2, -1}}, 0, 0.5f, 1},  // vertical crossing, skipped in Ia
      {{{0, 1}, {1, 0}, {2, -1}}, 0, 0.5f, 1},          // a sample on the axis counts once
      {{{0, 1}, {1, 0}, {2, 1}}, 0, 0.5f, 1},
      {{{0, 1}, {1, 0}, {2, 0}, {3, -1}}, 0, 1 / 3.0f, 2},  // so does a run on it
      {{{0, 1}, {1, 0}, {2, 0}, {3, 1}, {4, -1}}, 0, 0.5f, 3},
      // 5 % is reached on the segment from -1 s: -1 is a time, not "not yet".
      {{{-1, 1}, {0, 1}, {1, 0}, {2, 0}}, 0, 1 / 3.0f, 1},
      {{{-2, 0}, {-1, 0}, {0, 3}, {1, 0}}, 0, 2 / 3.0f, 1},
  };
  for (const Case& c : cases) {
    const AccelerogramRecord r = Record(c.samples);
    float Ia = -9, n = -9, td = -9;
    ASSERT_TRUE(AriasIntensity(r, kPi, Ia));
    if (c.Ia != 0) {
      EXPECT_FLOAT_EQ(Ia, c.Ia);
    }
    ASSERT_TRUE(CrossingIntensity(r, n));
    EXPECT_FLOAT_EQ(n, c.crossings) << r.A[2];
    ASSERT_TRUE(TrifunacDuration(r, kPi, Ia, td));
    EXPECT_EQ(td, c.duration) << r.A[2];
  }
  float Ia = 0;
  ASSERT_TRUE(AriasIntensity(Record({{0, 0}, {1, 1}, {2, 0}}), kPi, Ia));
  EXPECT_NEAR(Ia, 0.160187, 5e-7);
}

TEST(AccelerogramParameters, FailuresLeaveTheResultUntouched) {
  // Times going back gave a negative intensity and duration.
  const AccelerogramRecord back = Record({{0, 1}, {1, 1}, {2, 1}, {0, 1}, {1, 1}});
  EXPECT_EQ(FirstTimeGoingBack(back), 3);
  EXPECT_EQ(FirstTimeGoingBack(Record({{0, 1}, {0, 1}, {1, 1}})), 0);
  AccelerogramRecord flat = Record({{1, 1}, {1, -1}});
  AccelerogramRecord beyond = Record({{0, 1}, {1, 2}});
  beyond.NP = 5;  // arrays shorter than NP
  AccelerogramRecord huge = Record({{0, 3e19f}, {1, 3e19f}});
  float v = 42;
  EXPECT_FALSE(AriasIntensity(back, kPi, v));
  EXPECT_FALSE(CrossingIntensity(back, v));
  EXPECT_FALSE(TrifunacDuration(back, kPi, 1, v));
  EXPECT_FALSE(CrossingIntensity(flat, v));
  EXPECT_FALSE(AriasIntensity(beyond, kPi, v));
  EXPECT_FALSE(CrossingIntensity(beyond, v));
  EXPECT_FALSE(TrifunacDuration(beyond, kPi, 1, v));
  EXPECT_FALSE(AriasIntensity(huge, kPi, v));
  EXPECT_FALSE(TrifunacDuration(huge, kPi, 1, v));
  EXPECT_EQ(v, 42);
  // Fewer than two samples: Ia 0, duration 0.
  EXPECT_TRUE(AriasIntensity(Record({{0, 5}}), kPi, v));
  EXPECT_EQ(v, 0);
  v = 42;
  EXPECT_TRUE(TrifunacDuration(Record({{0, 5}}), kPi, 0, v));
  EXPECT_EQ(v, 0);
  // Levels the record never reaches give no duration (it was t95 = -1 minus t5).
  v = 42;
  EXPECT_FALSE(TrifunacDuration(Record({{0, 0}, {1, 1}, {2, 0}}), kPi, 1, v));
  EXPECT_EQ(v, 42);
  // The square of 1e20 is beyond single range; 1e19's is not.
  EXPECT_EQ(FirstSquareBeyondSingle(Record({{0, 1}, {1, 1e20f}, {2, -2e20f}})), 2);
  EXPECT_EQ(FirstSquareBeyondSingle(Record({{0, -3e38f}})), 1);
  EXPECT_EQ(FirstSquareBeyondSingle(Record({{0, 1e19f}, {1, -1.8e19f}})), 0);
  EXPECT_EQ(FirstSquareBeyondSingle(beyond), 0);
  EXPECT_FALSE(AriasIntensity(Record({{0, 0}, {0.02f, 1e20f}, {0.04f, 0}}), kPi, v));
}

// Records whose NP is one past their times or their accelerations: every reader of a
// record refuses them. The element past the end stays in the array's storage with a
// value that a reader going one too far would take (a good sample, a time going back,
// a square beyond single range), so a bound one off changes the answer.
TEST(AccelerogramParameters, RecordsOnePastTheirArraysAreRefused) {
  struct Case {
    const char* name;
    bool short_times;
    float t4, a4;  // the sample past the end
  } cases[] = {
      {"times short", true, 3, 1},
      {"accelerations short", false, 3, 1},
      {"times short, going back", true, 1.5f, 1},
      {"accelerations short, huge", false, 3, 1e20f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccelerogramRecord r = Record({{0, 0}, {1, 1}, {2, 0}, {c.t4, c.a4}});
    (c.short_times ? r.T : r.A).pop_back();
    ASSERT_EQ(r.NP, 4);
    float v = 42;
    EXPECT_FALSE(AriasIntensity(r, kPi, v));
    EXPECT_FALSE(CrossingIntensity(r, v));
    EXPECT_FALSE(TrifunacDuration(r, kPi, 0.1f, v));
    EXPECT_EQ(v, 42);
    EXPECT_EQ(FirstTimeGoingBack(r), 0);
    EXPECT_EQ(FirstSquareBeyondSingle(r), 0);
  }
}

// The trapezoid integral of the stored samples in double, and its 5-95 % duration.
struct DoubleIntegral {
  double Ia = 0, duration = 0;
};
DoubleIntegral PlainDoubleArias(const AccelerogramRecord& r) {
  std::vector<double> running(1, 0.0);
  for (int i = 1; i < r.NP; ++i) {
    const double dt = static_cast<double>(r.T[i + 1]) - r.T[i];
    const double a0 = r.A[i], a1 = r.A[i + 1];
    running.push_back(running.back() + dt * (a0 * a0 + a1 * a1) / 2);
  }
  DoubleIntegral d;
  d.Ia = static_cast<double>(kPi) * running.back() / 19.612;
  std::optional<double> t5, t95;
  for (int i = 1; i < r.NP; ++i) {
    const double ia = static_cast<double>(kPi) * running[static_cast<size_t>(i)] / 19.612;
    if (!t5 && ia >= 0.05 * d.Ia) t5 = r.T[i];
    if (!t95 && ia >= 0.95 * d.Ia) t95 = r.T[i];
  }
  d.duration = t95.value() - t5.value();
  return d;
}

TEST(AccelerogramParameters, ConstantRecordsAgainstAnalyticValues) {
  const double c = 0.5, dt = 0.01;
  for (const int count : {1001, 100001}) {
    const AccelerogramRecord r = Sampled(count, dt, [&](double) { return c; });
    const double T = (count - 1) * dt;
    float Ia = 0, td = 0, n = 0;
    ASSERT_TRUE(AriasIntensity(r, kPi, Ia));
    EXPECT_NEAR(Ia / PlainDoubleArias(r).Ia, 1, 1e-7);
    // The stored times are singles: 0.01 k is off by up to 4e-6 s at 1,000 s.
    const double exact = M_PI * c * c * T / 19.612;
    EXPECT_NEAR(Ia / exact, 1, 1e-6) << count;
    ASSERT_TRUE(TrifunacDuration(r, kPi, Ia, td));
    // A single-precision running sum drifted 0.77 s here.
    EXPECT_NEAR(td, 0.9 * T, dt * 1.01) << count;
    ASSERT_TRUE(CrossingIntensity(r, n));
    EXPECT_EQ(n, 0);
    SampleArray V;
    ModuleArias::CumulativeTrapezoid(r.A, r.T, V, 0);
    EXPECT_NEAR(ModuleArias::PeakAbsValue(V), c * T, 1e-3 * c * T) << count;
  }
}

TEST(AccelerogramParameters, SinesOverWholePeriods) {
  struct Case {
    double A, f, phi;
  } cases[] = {{1, 2, 0.3}, {2.5, 1, 1.1}, {0.8, 5, 2.0}};
  for (const Case& k : cases) {
    const double T = 4, dt = 0.001;
    const AccelerogramRecord r = Sampled(static_cast<int>(T / dt) + 1, dt, [&](double t) {
      return k.A * std::sin(2 * M_PI * k.f * t + k.phi);
    });
    float Ia = 0, n = 0;
    ASSERT_TRUE(AriasIntensity(r, kPi, Ia));
    EXPECT_NEAR(Ia / PlainDoubleArias(r).Ia, 1, 1e-7);
    EXPECT_NEAR(Ia / (M_PI * k.A * k.A * T / (2 * 19.612)), 1, 1e-4);
    ASSERT_TRUE(CrossingIntensity(r, n));
    EXPECT_FLOAT_EQ(n, 2 * k.f);
    SampleArray V;
    ModuleArias::CumulativeTrapezoid(r.A, r.T, V, 0);
    EXPECT_NEAR(ModuleArias::PeakAbsValue(V),
                k.A * (1 + std::fabs(std::cos(k.phi))) / (2 * M_PI * k.f), 1.5e-3);
  }
}

// A record from t = -1.00 s at 0.01 s whose first segment holds more than 5 % of the
// intensity: the duration runs from -1.00 s (it came out 0.01 s short).
TEST(AccelerogramParameters, FivePercentOnTheSegmentFromMinusOneSecond) {
  const AccelerogramRecord r = Sampled(1001, 0.01, [](double t) {
    return t < 0.005 ? 10.0 : std::sin(2 * M_PI * 3 * t) * std::exp(-t / 3);
  });
  AccelerogramRecord shifted = r;
  for (std::int32_t i = 1; i <= shifted.NP; ++i) {
    shifted.T[i] = static_cast<float>((i - 101) * 0.01);
  }
  const DoubleIntegral expected = PlainDoubleArias(shifted);
  float Ia = 0, td = 0, td0 = 0;
  ASSERT_TRUE(AriasIntensity(shifted, kPi, Ia));
  ASSERT_TRUE(TrifunacDuration(shifted, kPi, Ia, td));
  ASSERT_TRUE(TrifunacDuration(r, kPi, Ia, td0));
  EXPECT_NEAR(td, expected.duration, 1e-5);
  EXPECT_NEAR(td, td0, 1e-5);  // the same record from 0 s
}

// Filtered noise under an envelope, 200 s at 0.001 s: the running sum of 200,000
// segments, where single precision drifted 3e-4 in Ia and 0.19 s in the duration.
TEST(AccelerogramParameters, LongRecordWithinAMillionthOfTheDoubleIntegral) {
  std::mt19937 rng(97);
  std::normal_distribution<double> noise(0, 1);
  double filtered = 0;
  const AccelerogramRecord r = Sampled(200001, 0.001, [&](double t) {
    filtered = 0.95 * filtered + 0.05 * noise(rng);
    const double envelope = t < 10 ? t / 10 : std::exp(-(t - 10) / 40);
    return 30 * envelope * filtered;
  });
  const DoubleIntegral expected = PlainDoubleArias(r);
  float Ia = 0, td = 0;
  ASSERT_TRUE(AriasIntensity(r, kPi, Ia));
  ASSERT_TRUE(TrifunacDuration(r, kPi, Ia, td));
  EXPECT_NEAR(Ia / expected.Ia, 1, 1e-6);
  EXPECT_NEAR(td / expected.duration, 1, 1e-6);
}

TEST(AccelerogramModule, TrapezoidAndPeak) {
  SampleArray V{9};
  ModuleArias::CumulativeTrapezoid({0, 1, 1, 1}, {0, 0, 1, 2}, V, 0);
  EXPECT_EQ(V, (SampleArray{0, 0, 1, 2}));
  EXPECT_EQ(ModuleArias::PeakAbsValue(V), 2.0f);
  ModuleArias::CumulativeTrapezoid({0, 1, 3}, {0, 0, 1}, V, 5);
  EXPECT_EQ(V, (SampleArray{0, 5, 7}));
  EXPECT_THROW(ModuleArias::CumulativeTrapezoid({0}, {0}, V, 0), base::Error);
  EXPECT_THROW(ModuleArias::CumulativeTrapezoid({0, 1, 2}, {0, 1}, V, 0), base::Error);
  EXPECT_THROW(ModuleArias::CumulativeTrapezoid({0, 3e38f, 3e38f}, {0, 0, 3e38f}, V, 0),
               base::Error);
  struct Case {
    SampleArray values;
    float peak;
  } cases[] = {
      {{0, 2.0625f}, 2.062f},   // half to even
      {{0, -0.0625f, 0.0625f}, 0.062f},
      {{0, -0.0625f}, 0.062f},
      {{99}, 0},  // element 0 is not a sample
      {{}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ModuleArias::PeakAbsValue(c.values), c.peak);
}

}  // namespace
}  // namespace mdv::framework
