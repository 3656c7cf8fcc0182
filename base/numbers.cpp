/*
 * Converts between doubles, whole numbers, text and date serials. Val and TryParseNumber both read
 * through a Scanner and ScanNumber; they differ in whether blanks inside the number are skipped
 * and whether leftover text is refused. Writing a real runs from CStr through FormatReal to
 * Decompose, which supplies rounded digits and an exponent to lay out. SplitDate turns a serial
 * into a Unix day count for CivilFromDays and works out the time of day separately.
 */
#include "base/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/error.h"

namespace mdv::base {

namespace {

// Half to even without depending on the floating-point rounding mode. x - floor(x)
// is exact for every double, so the tie test is exact.
double RoundHalfEven(double x) {
  const double f = std::floor(x);
  const double diff = x - f;
  if (diff < 0.5) return f;
  if (diff > 0.5) return f + 1.0;
  // fmod keeps the sign of f, so an odd negative floor gives -1, still not 0: -2.5 has f = -3 and
  // becomes -2.
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

template <class Int>
Int RoundChecked(double value) {
  // NaN must be stopped here: it would pass both range comparisons below, and casting it to an
  // integer is undefined.
  if (!std::isfinite(value)) throw Error(kErrOverflow);
  const double r = RoundHalfEven(value);
  // The range is tested after rounding: for 16 bits 32767.4 passes as 32767, while 32767.5 becomes
  // 32768 and throws. The limits of the types used here are exact as doubles; those of a 64-bit
  // type would not be.
  if (r < static_cast<double>(std::numeric_limits<Int>::min()) ||
      r > static_cast<double>(std::numeric_limits<Int>::max())) {
    throw Error(kErrOverflow);
  }
  return static_cast<Int>(r);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Val skips these everywhere; the strict reader only around the number.
bool IsValBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// A cursor over the text. With skipping on, Peek itself moves past blanks, so Take must follow a
// Peek or it would consume a blank instead of the character. A NUL inside the text looks like the
// end; only pos() tells them apart.
class Scanner {
 public:
  Scanner(std::string_view text, bool skip_blanks) : s_(text), skip_(skip_blanks) {}

  // The next character, or '\0' at the end.
  char Peek() {
    if (skip_) {
      while (i_ < s_.size() && IsValBlank(s_[i_])) ++i_;
    }
    return i_ < s_.size() ? s_[i_] : '\0';
  }
  void Take() { ++i_; }
  size_t pos() const { return i_; }
  void set_pos(size_t p) { i_ = p; }

 private:
  std::string_view s_;
  bool skip_;
  size_t i_ = 0;
};

// A whole number after "&H" or "&O": 16-bit when it fits in 16 bits, else 32-bit.
double RadixValue(Scanner& sc, int radix, bool* any) {
  // 64 bits wide so that the next digit cannot wrap before the check: v is at most 0xFFFFFFFF when
  // it is multiplied.
  uint64_t v = 0;
  *any = false;
  for (;;) {
    const char c = sc.Peek();
    int d;
    if (IsDigit(c)) {
      d = c - '0';
    } else if (radix == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (radix == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      break;
    }
    // An 8 or 9 ends an octal number: "&O18" reads 1 and leaves the 8.
    if (d >= radix) break;
    sc.Take();
    *any = true;
    v = v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFu) throw Error(kErrOverflow);
  }
  // The value decides the width, not the count of digits: &H8000 is -32768, &H0000FFFF is still
  // -1, and &H10000 is 65536.
  if (v <= 0xFFFFu) return static_cast<int16_t>(static_cast<uint16_t>(v));
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// Reads a number in the Val grammar from the scanner's position. Returns false when
// no digit was found; the scanner then stands where the number would have started.
bool ScanNumber(Scanner& sc, double* out) {
  const size_t start = sc.pos();
  if (sc.Peek() == '&') {
    sc.Take();
    const char r = sc.Peek();
    int radix = 0;
    if (r == 'H' || r == 'h') radix = 16;
    if (r == 'O' || r == 'o') radix = 8;
    if (radix != 0) {
      sc.Take();
      bool any = false;
      const double v = RadixValue(sc, radix, &any);
      if (any) {
        *out = v;
        return true;
      }
    }
    sc.set_pos(start);
    return false;
  }

  // Collect a clean copy for from_chars, which ignores the locale and rounds
  // correctly.
  std::string buf;
  // The sign stays out of `buf`, since from_chars refuses a leading "+"; it is applied to the
  // result at the end.
  bool negative = false;
  if (sc.Peek() == '+' || sc.Peek() == '-') {
    negative = sc.Peek() == '-';
    sc.Take();
  }
  bool digits = false;
  // Tells a true zero from a number out of range, so that "0E999" gives 0 instead of an overflow.
  bool nonzero = false;
  while (IsDigit(sc.Peek())) {
    nonzero |= sc.Peek() != '0';
    buf += sc.Peek();
    sc.Take();
    digits = true;
  }
  if (sc.Peek() == '.') {
    sc.Take();
    buf += '.';
    while (IsDigit(sc.Peek())) {
      nonzero |= sc.Peek() != '0';
      buf += sc.Peek();
      sc.Take();
      digits = true;
    }
  }
  if (!digits) {
    sc.set_pos(start);
    return false;
  }
  bool negative_exponent = false;
  const char e = sc.Peek();
  if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
    const size_t before_exponent = sc.pos();
    sc.Take();
    // from_chars knows only "e", so a "D" exponent is rewritten as one.
    std::string exp = "e";
    if (sc.Peek() == '+' || sc.Peek() == '-') {
      negative_exponent = sc.Peek() == '-';
      exp += sc.Peek();
      sc.Take();
    }
    bool exp_digits = false;
    while (IsDigit(sc.Peek())) {
      exp += sc.Peek();
      sc.Take();
      exp_digits = true;
    }
    // Going back to the letter also makes TryParseNumber refuse "1E", because the position then
    // falls short of the end of the text.
    if (exp_digits) {
      buf += exp;
    } else {
      sc.set_pos(before_exponent);  // "1E" reads as 1
    }
  }
  // At least one digit was collected, so `buf` is not empty and front() is valid.
  if (buf.front() == '.') buf.insert(buf.begin(), '0');
  double v = 0.0;
  const auto [ptr, ec] = std::from_chars(buf.data(), buf.data() + buf.size(), v);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    if (nonzero && !negative_exponent) throw Error(kErrOverflow);
    v = 0.0;  // underflow
  } else if (ec != std::errc()) {
    v = 0.0;
  }
  if (!nonzero) v = 0.0;
  *out = negative ? -v : v;
  return true;
}

// Splits |value| into 'digits' significant decimal digits (trailing zeros removed)
// and the decimal exponent of the first one, rounded as to_chars rounds (to nearest).
template <class F>
void Decompose(F value, int digits, std::string* mantissa, int* exponent) {
  // 1234.5 with 15 digits prints as "1.23450000000000e+03", which gives mantissa "12345" and
  // exponent 3. The buffer has ample room for the 15 digits used at most.
  char buf[64];
  const auto res =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
  const std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  const size_t epos = text.find('e');
  mantissa->clear();
  for (char c : text.substr(0, epos)) {
    if (IsDigit(c)) *mantissa += c;
  }
  while (mantissa->size() > 1 && mantissa->back() == '0') mantissa->pop_back();
  int e = 0;
  std::string_view es = text.substr(epos + 1);
  // from_chars does not accept the "+" that to_chars writes.
  if (!es.empty() && es.front() == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), e);
  *exponent = e;
}

template <class F>
std::string FormatReal(F value, int digits, int fixed_limit_exponent, LeadingZero zero) {
  if (std::isnan(value)) return "-1.#IND";
  if (std::isinf(value)) return value < 0 ? "-1.#INF" : "1.#INF";
  if (value == 0) return "0";
  std::string out;
  if (value < 0) out += '-';
  std::string m;
  int e = 0;
  Decompose(std::fabs(value), digits, &m, &e);
  // The exponent is the one after rounding, so 999999999999999.9 rounds up to 15 digits as 1 with
  // exponent 15 and is written 1E+15.
  if (e >= fixed_limit_exponent || e < -5) {
    out += m[0];
    if (m.size() > 1) {
      out += '.';
      out.append(m, 1);
    }
    out += 'E';
    out += e < 0 ? '-' : '+';
    const int ae = e < 0 ? -e : e;
    if (ae < 10) out += '0';
    out += std::to_string(ae);
    return out;
  }
  if (e >= 0) {
    const size_t whole = static_cast<size_t>(e) + 1;
    // With e = 3 the whole part has 4 digits: "12" is padded to 1200, "12345" is split as 1234.5.
    if (m.size() <= whole) {
      out += m;
      out.append(whole - m.size(), '0');
    } else {
      out.append(m, 0, whole);
      out += '.';
      out.append(m, whole);
    }
  } else {
    if (zero == LeadingZero::kKeep) out += '0';
    out += '.';
    // 0.00012 has e = -4 and digits "12": three zeros follow the point, giving .00012.
    out.append(static_cast<size_t>(-e - 1), '0');
    out += m;
  }
  return out;
}

// Days from 1970-01-01 to a civil date and back, proleptic Gregorian (H. Hinnant's
// algorithms).
void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  // Counts days from 0000-03-01, in eras of 400 years or 146097 days. Years start in March so that
  // the leap day comes last. Day 0 becomes 719468: era 4, year 369 of the era, day 306 of that
  // year, hence mp = 10, January 1st, and the year moves on to 1970.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t dd = doy - (153 * mp + 2) / 5 + 1;
  const int64_t mm = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int>(yoe + era * 400 + (mm <= 2 ? 1 : 0));
  *m = static_cast<int>(mm);
  *d = static_cast<int>(dd);
}

constexpr int64_t kSerialOfUnixEpoch = 25569;  // 1970-01-01

}  // namespace

int16_t CInt(double value) { return RoundChecked<int16_t>(value); }
int32_t CLng(double value) { return RoundChecked<int32_t>(value); }
uint8_t CByte(double value) { return RoundChecked<uint8_t>(value); }

float CSng(double value) {
  // Compared as a double before the cast, so a value just above the float maximum throws even if
  // rounding to nearest would bring it back.
  if (std::isfinite(value) &&
      std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
    throw Error(kErrOverflow);
  }
  return static_cast<float>(value);
}

double Fix(double value) { return std::trunc(value); }
double Int(double value) { return std::floor(value); }

double RoundingNudge(int32_t decimals) {
  return decimals <= 2 ? 1e-5 : std::pow(10.0, -static_cast<double>(decimals) - 3);
}

double Val(std::string_view text) {
  Scanner sc(text, /*skip_blanks=*/true);
  double v = 0.0;
  return ScanNumber(sc, &v) ? v : 0.0;
}

bool TryParseNumber(std::string_view text, double* out) {
  while (!text.empty() && IsBlankOrTab(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrTab(text.back())) text.remove_suffix(1);
  Scanner sc(text, /*skip_blanks=*/false);
  double v = 0.0;
  // Stopping short of the end means trailing text: "12 3" halts at the blank and is refused. An
  // overflow throws before this test, so "1E999x" raises Error 6.
  if (!ScanNumber(sc, &v) || sc.pos() != text.size()) return false;
  *out = v;
  return true;
}

std::string CStr(double value, LeadingZero zero) { return FormatReal(value, 15, 15, zero); }
std::string CStr(float value, LeadingZero zero) { return FormatReal(value, 7, 7, zero); }

std::string CStr(int32_t value) { return std::to_string(value); }
std::string CStr(int64_t value) { return std::to_string(value); }

DateParts SplitDate(double serial) {
  // Written as a negated range test so that NaN, for which both comparisons are false, throws too.
  if (!(serial > kDateSerialLow && serial < kDateSerialHigh)) throw Error(kErrOverflow);
  int64_t days = static_cast<int64_t>(std::trunc(serial));
  // The time of day runs forward from midnight even for negative serials:
  // -1.25 is 1899-12-29 06:00.
  const double frac = std::fabs(serial - static_cast<double>(days));
  int64_t secs = static_cast<int64_t>(std::floor(frac * 86400.0 + 0.5));
  // Rounding can reach a full day: 1.999999 gives 86400 seconds, which becomes midnight of day 2.
  if (secs >= 86400) {
    secs -= 86400;
    ++days;
  }
  DateParts p;
  CivilFromDays(days - kSerialOfUnixEpoch, &p.year, &p.month, &p.day);
  p.hour = static_cast<int>(secs / 3600);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  return p;
}

}  // namespace mdv::base
