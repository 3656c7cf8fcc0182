#include "drawing/canvas/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"
#include "base/variant.h"

namespace mdv::drawing {
namespace {

std::string CommasToDots(std::string s) {
  std::replace(s.begin(), s.end(), ',', '.');
  return s;
}

// x in the pattern "0.000" (ndc zeros): at least one integer digit, then "." and ndc
// decimals. The runtime's formatter rounded the decimal form of the value (15
// significant digits) half away from zero, not the binary value, so 1.005 gives 1.01.
std::string FormatFixed(double x, int32_t ndc) {
  std::vector<char> digits;  // powers top .. -ndc, most significant first
  int top = 0;
  if (x != 0) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));  // d.dddddddddddddde+XX
    char mantissa[15];
    mantissa[0] = buf[0];
    std::copy(buf + 2, buf + 16, mantissa + 1);
    const int exp = std::atoi(buf + 17);
    top = std::max(exp, 0);
    digits.assign(static_cast<size_t>(top) + static_cast<size_t>(ndc) + 1, 0);
    for (int k = 0; k < 15; ++k) {
      const long long power = static_cast<long long>(exp) - k;
      if (power > top || power < -static_cast<long long>(ndc)) continue;
      digits[static_cast<size_t>(top - power)] = static_cast<char>(mantissa[k] - '0');
    }
    const long long round_at = static_cast<long long>(exp) + ndc + 1;  // mantissa index
    if (round_at >= 0 && round_at < 15 && mantissa[round_at] >= '5') {
      size_t i = digits.size();
      while (i > 0 && ++digits[i - 1] == 10) {
        digits[i - 1] = 0;
        --i;
      }
      if (i == 0) {
        digits.insert(digits.begin(), 1);
        ++top;
      }
    }
  } else {
    digits.assign(static_cast<size_t>(ndc) + 1, 0);
  }
  std::string s;
  s.reserve(digits.size() + 2);
  if (x < 0) s += '-';
  size_t first = 0;  // no leading zeros in the integer part, but keep one digit
  while (first < static_cast<size_t>(top) && digits[first] == 0) ++first;
  for (size_t i = first; i <= static_cast<size_t>(top); ++i) s += static_cast<char>('0' + digits[i]);
  s += '.';
  for (size_t i = static_cast<size_t>(top) + 1; i < digits.size(); ++i) {
    s += static_cast<char>('0' + digits[i]);
  }
  return s;
}

}  // namespace

double SafeVal(std::string_view s) {
  if (s.empty()) return 0;
  return base::Val(CommasToDots(std::string(s)));
}

base::Variant SafeValVar(const base::Variant& v) {
  try {
    return base::Variant(SafeVal(v.ToString()));
  } catch (const base::Error&) {
    return base::Variant(int16_t{0});
  }
}

std::string FmtDecimals(double v, int32_t ndc, uint8_t Segno) {
  if (ndc < 0) throw base::Error(base::kErrInvalidCall);
  if (!std::isfinite(v)) throw base::Error(base::kErrOverflow);
  if (Segno == 0) v = std::fabs(v);
  const double sign = v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0);
  // The nudge makes binary near-halves such as 2.675 (2.67499999...) round up.
  const double x = v + base::RoundingNudge(ndc) * sign;
  std::string s = FormatFixed(x, ndc);
  if (s.size() > 1 && s.back() == '.') s.pop_back();
  return s;
}

std::string FixLenStr(std::string_view s, int32_t n) {
  if (n < 0) throw base::Error(base::kErrInvalidCall);
  // Walk code points, not bytes: a cut must not split a UTF-8 sequence.
  size_t count = 0;
  size_t cut = s.size();
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (count == static_cast<size_t>(n)) {
      cut = i;
      break;
    }
    ++count;
  }
  if (cut < s.size()) return std::string(s.substr(0, cut));
  std::string out(static_cast<size_t>(n) - count, ' ');
  out.append(s);
  return out;
}

std::string DotDecimalStr(const base::Variant& v) { return CommasToDots(v.ToString()); }

}  // namespace mdv::drawing
