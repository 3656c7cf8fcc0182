#include "program/services/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <system_error>

#include "base/numbers.h"

namespace mdv::program {

std::int32_t DecimalCount = 0;

namespace {

// The text a value shows; false when it has none (Null, objects, arrays).
bool TextOf(const base::Variant& v, std::string& out) {
  try {
    out = v.ToString();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

base::Variant ValDot(const base::Variant& v) {
  std::string text;
  if (!TextOf(v, text)) return base::Variant(0.0);
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  try {
    return base::Variant(base::Val(text));
  } catch (const std::exception&) {
    return base::Variant(0.0);
  }
}

double ToDouble(const base::Variant& v) {
  std::string text;
  if (!TextOf(v, text) || text.empty()) return 0;
  try {
    return ValDot(v).ToDouble();
  } catch (const std::exception&) {
    return 0;
  }
}

std::string FormatNum(const base::Variant& v, const base::Variant& /*ignored*/) {
  if (DecimalCount < 0) return {};  // the pattern cannot be built
  double value = 0;
  try {
    if (v.IsNull() || v.IsObject() || v.IsArray()) return {};
    // A text must be a number as a whole; Empty counts as 0.
    if (v.kind() == base::VarKind::String && !v.IsNumeric()) return {};
    value = v.ToDouble();
  } catch (const std::exception&) {
    return {};
  }
  if (!std::isfinite(value)) return {};
  // Just below a rounding boundary rounds up; the nudge stays below the last decimal.
  const double nudge = base::RoundingNudge(DecimalCount);
  if (value > 0) value += nudge;
  if (value < 0) value -= nudge;
  // to_chars ignores the locale, so the point is "." even under an Italian locale.
  std::array<char, 512> buffer;
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::fixed, DecimalCount);
  if (error != std::errc()) return {};
  std::string out(buffer.data(), end);
  if (out.size() > 1 && out.back() == '.') out.pop_back();
  return out;
}

std::string CommaToPoint(const base::Variant& v) {
  std::string text;
  if (!TextOf(v, text)) return {};
  if (text.empty()) return "0";
  const std::size_t comma = text.find(',');
  if (comma != std::string::npos) text[comma] = '.';
  return text;
}

}  // namespace mdv::program
