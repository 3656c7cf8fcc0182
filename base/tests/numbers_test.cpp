/*
 * Pins how numbers and dates are rounded, parsed and written as text. Tables of inputs and
 * expected results drive most tests, and ErrorOf turns a raised Error into a number so that range
 * failures can be compared like values. The text tests cover writing with CStr, lenient reading
 * with Val and strict reading with TryParseNumber, then a round trip joins the first two. One test
 * changes the process-wide locales and has to put them back before it ends.
 */
#include "base/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "base/error.h"

namespace mdv::base {
namespace {

// NaN compares unequal even to itself, so a NaN result has to be checked with std::isnan rather
// than EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Returns 0 when f completes. Only Error is caught, so an exception of another type leaves the
// helper and fails the test.
template <class F>
int ErrorOf(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

TEST(WholeNumbers, RoundHalfToEvenWithOverflow) {
  struct Case {
    double in;
    int32_t lng;  // expected CLng
    int cint;     // expected CInt, or -1000000 for Overflow
  };
  // The marker lies far outside the 16-bit range, so it can't be mistaken for a real CInt result.
  constexpr int kOv = -1000000;
  // Ties go to the even neighbour, which decides the limits: 32767.5 becomes 32768 and no longer
  // fits 16 bits, while -32768.5 becomes -32768 and still does.
  const Case cases[] = {
      {0.5, 0, 0},
      {1.5, 2, 2},
      {2.5, 2, 2},
      {3.5, 4, 4},
      {-0.5, 0, 0},
      {-1.5, -2, -2},
      {-2.5, -2, -2},
      {2.4999999999, 2, 2},
      {2.5000000001, 3, 3},
      {-2.5000000001, -3, -3},
      {32767.4, 32767, 32767},
      {32767.5, 32768, kOv},
      {-32768.5, -32768, -32768},
      {-32768.6, -32769, kOv},
      {1e9, 1000000000, kOv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(CLng(c.in), c.lng);
    if (c.cint == kOv) {
      EXPECT_EQ(ErrorOf([&] { CInt(c.in); }), kErrOverflow);
    } else {
      EXPECT_EQ(CInt(c.in), c.cint);
    }
  }
  EXPECT_EQ(CLng(2147483647.4), 2147483647);
  EXPECT_EQ(CLng(-2147483648.5), -2147483647 - 1);
  // The range is judged after rounding: 2147483647.5 is a tie that goes up to the even 2147483648,
  // one too many. 4503599627370495.5 is the largest double that still has a fraction.
  for (double bad : {2147483647.5, -2147483648.6, 4503599627370495.5, kNaN, kInf, -kInf}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ErrorOf([&] { CLng(bad); }), kErrOverflow);
    EXPECT_EQ(ErrorOf([&] { CInt(bad); }), kErrOverflow);
  }
}

TEST(WholeNumbers, ByteSingleFixInt) {
  // 254.5 ties down to the even 254, and -0.5 ties to zero, but -0.51 rounds to -1 and is out of
  // range.
  EXPECT_EQ(CByte(254.5), 254);
  EXPECT_EQ(CByte(-0.5), 0);
  EXPECT_EQ(ErrorOf([] { CByte(255.5); }), kErrOverflow);  // rounds to 256
  EXPECT_EQ(ErrorOf([] { CByte(-0.51); }), kErrOverflow);

  EXPECT_EQ(CSng(0.1), 0.1f);
  EXPECT_EQ(CSng(std::numeric_limits<float>::max()), std::numeric_limits<float>::max());
  EXPECT_EQ(ErrorOf([] { CSng(1e39); }), kErrOverflow);
  EXPECT_EQ(ErrorOf([] { CSng(-1e39); }), kErrOverflow);
  // Unlike CLng and CInt, which raise Overflow for NaN, CSng passes it through.
  EXPECT_TRUE(std::isnan(CSng(kNaN)));

  // Fix cuts toward zero and Int goes down to the next lower whole number, so they differ only for
  // negative values with a fraction.
  EXPECT_EQ(Fix(-2.5), -2.0);
  EXPECT_EQ(Int(-2.5), -3.0);
  EXPECT_EQ(Fix(2.9), 2.0);
  EXPECT_EQ(Int(2.9), 2.0);
}

TEST(Val, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double value;
  };
  // Reading stops at the first character that can't continue the number, and an exponent without
  // digits is dropped, so "1e+" gives 1. Hexadecimal values wrap as signed numbers: &H8000 to
  // &HFFFF are negative 16-bit values, &H10000 is 65536 again, and &HFFFFFFFF is -1 as a 32-bit
  // value.
  const Case cases[] = {
      {"", 0},
      {"abc", 0},
      {".", 0},
      {"-", 0},
      {"   12.5abc", 12.5},
      {"    1615 198th Street N.E.", 1615198},  // blanks inside digits are skipped
      {"\t\n42", 42},
      {"1.2.3", 1.2},
      {"-.5", -0.5},
      {"- 5", -5},
      {"+7", 7},
      {"+-7", 0},
      {"1,5", 1},  // "," is never a decimal separator
      {"0.1", 0.1},
      {"1e3", 1000},
      {"1 E 3", 1000},
      {"1D2", 100},
      {"2.5E-3", 0.0025},
      {"1e", 1},
      {"1e+", 1},
      {"1e-400", 0},
      {"0e999999", 0},
      {"&HFF", 255},
      {"&hff", 255},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&O17", 15},
      {"&O8", 0},
      {"&H", 0},
      {"&", 0},
      {"&HFG", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Val(c.text), c.value);
  }
  EXPECT_EQ(ErrorOf([] { Val("1e400"); }), kErrOverflow);
  // Nine hexadecimal digits starting with 1 need 33 bits, one more than the wrap to a signed
  // 32-bit value can take.
  EXPECT_EQ(ErrorOf([] { Val("&H100000000"); }), kErrOverflow);
}

TEST(TryParseNumber, WholeTextMustBeANumber) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Blanks may surround the number but not split it, and an unfinished exponent is refused: "1 2"
  // and "1e" fail here, although Val would read 12 and 1.
  const Case cases[] = {
      {" 12.5\t", true, 12.5}, {"-.5", true, -0.5},   {"5.", true, 5},     {"&H10", true, 16},
      {"1D3", true, 1000},     {"+1E-2", true, 0.01}, {"", false, 0},      {"  ", false, 0},
      {".", false, 0},         {"+", false, 0},       {"12.5x", false, 0}, {"1 2", false, 0},
      {"1e", false, 0},        {"1,5", false, 0},     {"True", false, 0},  {"&H", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The preset -99 shows that a failed parse leaves the caller's variable untouched.
    double v = -99;
    EXPECT_EQ(TryParseNumber(c.text, &v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : -99);
  }
}

TEST(CStr, DoubleText) {
  struct Case {
    double value;
    const char* text;
  };
  // Plain notation lasts while the value rounded to 15 significant digits stays below 1E+15, so
  // 999999999999999.9 already switches. On the small side .00001 is still plain and 1E-06 is not.
  // Exponents have at least two digits.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-1234.5, "-1234.5"},
      {0.5, ".5"},
      {-0.5, "-.5"},
      {0.1 + 0.2, ".3"},  // 15 significant digits hide the binary residue
      {1.0 / 3, ".333333333333333"},
      {2.0 / 3, ".666666666666667"},
      {123.456, "123.456"},
      {1e14, "100000000000000"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.0, "999999999999999"},
      {999999999999999.9, "1E+15"},  // rounds up into the exponent range
      {1e15, "1E+15"},
      {1.5e15, "1.5E+15"},
      {-2.5e100, "-2.5E+100"},
      {1e300, "1E+300"},
      {0.00001, ".00001"},
      {0.000012345, ".000012345"},
      {0.000001, "1E-06"},
      {0.0000015, "1.5E-06"},
      {-0.0000015, "-1.5E-06"},
      {1e-100, "1E-100"},
      {kInf, "1.#INF"},
      {-kInf, "-1.#INF"},
      {kNaN, "-1.#IND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CStr(c.value), c.text);
  }
  // Keeping the zero matters only for plain fractions; 12.5 and the exponent form read the same
  // either way.
  EXPECT_EQ(CStr(0.5, LeadingZero::kKeep), "0.5");
  EXPECT_EQ(CStr(-0.00001, LeadingZero::kKeep), "-0.00001");
  EXPECT_EQ(CStr(12.5, LeadingZero::kKeep), "12.5");
  EXPECT_EQ(CStr(0.000001, LeadingZero::kKeep), "1E-06");
}

TEST(CStr, SingleAndWholeText) {
  struct Case {
    float value;
    const char* text;
  };
  // Singles get 7 significant digits instead of 15, so 16777216 loses its last digit and the
  // exponent form starts at 1E+07.
  const Case cases[] = {
      {0.1f, ".1"},
      {3.14159274f, "3.141593"},
      {1234567.0f, "1234567"},
      {9999999.0f, "9999999"},
      {1e7f, "1E+07"},
      {16777216.0f, "1.677722E+07"},
      {-0.25f, "-.25"},
      {0.00001f, ".00001"},
      {1.5e-6f, "1.5E-06"},
      {1e20f, "1E+20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CStr(c.value), c.text);
  }
  EXPECT_EQ(CStr(int32_t{-2147483647 - 1}), "-2147483648");
  EXPECT_EQ(CStr(int64_t{1} << 40), "1099511627776");
}

TEST(CStr, RoundTripsThroughVal) {
  for (double v : {0.1, -123.456, 1e-7, 6.02214076e23, 1.0 / 7, 2.5e-300}) {
    SCOPED_TRACE(v);
    const double back = Val(CStr(v));
    // Rounding to 15 significant digits moves a value by at most 5e-15 of its size, which the
    // tolerance of 1e-14 covers; exact equality would fail for 1.0 / 7.
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14);
  }
}

// A "," decimal separator in the C++ and (when installed) C locales must change
// neither the text written nor the numbers read.
TEST(Numbers, IgnoreTheLocale) {
  struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The locale owns the new facet and deletes it with its last user, so there is no delete here.
  const std::locale saved_cpp =
      std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  // A null name only queries. The result is copied because later setlocale calls may overwrite the
  // returned text.
  const std::string saved_c = std::setlocale(LC_ALL, nullptr);
  bool c_comma = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "it_IT.UTF-8", "fr_FR.UTF-8", "de_DE"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      c_comma = *std::localeconv()->decimal_point == ',';
      if (c_comma) break;
    }
  }
  // A stream takes the global locale when it is constructed, so the probe has to be created after
  // the switch.
  std::ostringstream probe;
  probe << 0.5;
  EXPECT_EQ(probe.str(), "0,5");  // the C++ locale is in force

  EXPECT_EQ(CStr(1234.5), "1234.5");
  EXPECT_EQ(CStr(2.5f), "2.5");
  EXPECT_EQ(CStr(1.5e-6), "1.5E-06");
  EXPECT_EQ(Val("1234.5"), 1234.5);
  EXPECT_EQ(Val("1234,5"), 1234);
  double v = 0;
  EXPECT_TRUE(TryParseNumber("2.25", &v));
  EXPECT_EQ(v, 2.25);
  EXPECT_FALSE(TryParseNumber("2,25", &v));

  // Both locales are restored before the skip below, which returns from the test; otherwise later
  // tests in the process would run with a decimal comma. The checks above are EXPECT, not ASSERT,
  // so a failure still reaches this point.
  std::setlocale(LC_ALL, saved_c.c_str());
  std::locale::global(saved_cpp);
  if (!c_comma) GTEST_SKIP() << "no C locale with a decimal comma installed; C++ locale checked";
}

TEST(SplitDate, CalendarAndTime) {
  struct Case {
    double serial;
    DateParts parts;
  };
  // The whole part counts days from 30 December 1899 and the fraction is the time of day. For
  // negative serials the fraction still counts forward: -1.25 is one day back, then a quarter day
  // on, giving 06:00 on the 29th.
  const Case cases[] = {
      {0, {1899, 12, 30, 0, 0, 0}},
      {1, {1899, 12, 31, 0, 0, 0}},
      {2, {1900, 1, 1, 0, 0, 0}},
      {60, {1900, 2, 28, 0, 0, 0}},  // 1900 is not a leap year here
      {61, {1900, 3, 1, 0, 0, 0}},
      {36526, {2000, 1, 1, 0, 0, 0}},
      {36585, {2000, 2, 29, 0, 0, 0}},
      {45000.5, {2023, 3, 15, 12, 0, 0}},
      {-1.25, {1899, 12, 29, 6, 0, 0}},  // time runs forward from midnight
      {0.75 + 1.0 / 86400, {1899, 12, 30, 18, 0, 1}},
      {0.999999999, {1899, 12, 31, 0, 0, 0}},  // rounds to the next midnight
      {2958465, {9999, 12, 31, 0, 0, 0}},
      {-657434, {100, 1, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    const DateParts p = SplitDate(c.serial);
    EXPECT_EQ(p.year, c.parts.year);
    EXPECT_EQ(p.month, c.parts.month);
    EXPECT_EQ(p.day, c.parts.day);
    EXPECT_EQ(p.hour, c.parts.hour);
    EXPECT_EQ(p.minute, c.parts.minute);
    EXPECT_EQ(p.second, c.parts.second);
  }
  // Both limit constants are themselves out of range, while the table above accepts 2958465 and
  // -657434 as the last and first days.
  for (double bad : {kNaN, kDateSerialHigh, kDateSerialLow, 1e300}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ErrorOf([&] { SplitDate(bad); }), kErrOverflow);
  }
}

}  // namespace
}  // namespace mdv::base
