#pragma once
// Number conversion, reading and writing as the system's runtime does them. All of
// it ignores the C++ and C locales: the decimal separator is always ".".

#include <cstdint>
#include <string>
#include <string_view>

namespace mdv::base {

// Whole-number conversion: rounds to the nearest integer, halves to even (2.5 -> 2,
// 3.5 -> 4, -2.5 -> -2). Throws Error 6 when the rounded value does not fit, and for
// NaN or infinity.
int16_t CInt(double value);
int32_t CLng(double value);
uint8_t CByte(double value);

// Narrowing to single precision (round to nearest). Throws Error 6 for a finite value
// beyond the float range; infinities and NaN pass through.
float CSng(double value);

// Fix cuts toward zero, Int toward minus infinity: Fix(-2.5) = -2, Int(-2.5) = -3.
double Fix(double value);
double Int(double value);

// How far a value is moved away from zero before it is written with `decimals`
// decimals, so that a binary near-half such as 2.675 (2.67499999...) rounds up: 1e-5
// up to 2 decimals, and a thousandth of the last decimal shown beyond, so that the
// nudge itself never shows (a whole metre at 6 decimals stays .000000).
double RoundingNudge(int32_t decimals);

// Val: reads the longest number at the start of the text and ignores
// the rest. Blanks, tabs and line feeds are skipped everywhere ("1 2" reads 12); then
// an optional sign, digits with at most one ".", and an exponent "E" or "D" with an
// optional sign. "&H" and "&O" start hexadecimal and octal whole numbers, which read
// as 16-bit values when they fit in 16 bits ("&HFFFF" = -1) and as 32-bit values
// otherwise. An empty text or one that starts with no number gives 0. Throws Error 6
// when the number does not fit in a double or a hex/octal value exceeds 32 bits.
double Val(std::string_view text);

// Strict reading of a whole text as a number, as the runtime converted a String to a
// number (CDbl): blanks and tabs around are allowed; the rest must be a number in the
// Val grammar (including &H/&O), without embedded blanks. False (and `out`
// untouched) for anything else, the empty text included. Throws Error 6 when the
// number does not fit in a double.
bool TryParseNumber(std::string_view text, double* out);

// Whether a number is written with a zero ahead of a leading decimal point.
enum class LeadingZero { kOmit, kKeep };

// A Double as stored files hold it: rounded to 15 significant digits, no trailing
// zeros, no trailing ".", "-" for negatives, -0 as "0". Fixed notation when the
// rounded magnitude is at least 1E-5 and below 1E15; otherwise the exponent form
// with one digit before the point and at least two exponent digits: 1E+15,
// 1.5E-06, -2.5E+100. No zero before a leading point unless asked: .5, -.00001.
// Infinities and NaN, which earlier files never hold, give "1.#INF", "-1.#INF"
// and "-1.#IND".
std::string CStr(double value, LeadingZero zero = LeadingZero::kOmit);
// A Single: the same rules with 7 significant digits and fixed notation below 1E7
// (1E+07 for ten million).
std::string CStr(float value, LeadingZero zero = LeadingZero::kOmit);
std::string CStr(int32_t value);
std::string CStr(int64_t value);

// The calendar parts of a date serial (days since 1899-12-30; the fraction is the
// time of day, counted forward from midnight also for negative serials), the time
// rounded to the second.
struct DateParts {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
// Throws Error 6 for NaN or a serial beyond the classic date range.
DateParts SplitDate(double serial);

// The classic Date holds the serials strictly between these two: the days from
// 100-01-01 (-657434) to 9999-12-31 (2958465) with any time of day.
inline constexpr double kDateSerialLow = -657435.0;
inline constexpr double kDateSerialHigh = 2958466.0;

}  // namespace mdv::base
