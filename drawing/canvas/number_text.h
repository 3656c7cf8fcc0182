#pragma once
// Number text in and out with "." as the decimal point whatever the locale, and
// fixed-width text. Used by the DXF reader and writer, the print preview and the
// scale and import dialogs.

#include <cstdint>
#include <string>
#include <string_view>

namespace mdv::base {
class Variant;
}

namespace mdv::drawing {

// The number at the start of `s`, "," read as the decimal point: "12,5" gives 12.5,
// " 7.25m" 7.25, "" and "abc" 0. Reading is the runtime's Val (blanks skipped, an
// exponent accepted, stops at the first character that cannot continue the number),
// so thousands separators are not understood: "1,234.5" reads 1.234. Throws Error 6
// when the number does not fit in a double.
double SafeVal(std::string_view s);

// SafeVal on the text of `v`, as a Variant holding a Double. Never throws: when `v`
// has no text (Null, an object, an array) or the number overflows, the result is a
// Variant holding the Integer 0.
base::Variant SafeValVar(const base::Variant& v);

// `v` with `ndc` decimals: when `Segno` is 0 the absolute value is written; the
// value is first moved away from zero (base::RoundingNudge), then rounded half away from zero on
// its 15 significant digits. A whole number (ndc 0) has no point: 3.14159 / 2 gives
// "3.14", -2.5 / 0 / Segno 0 gives "3", 2.675 / 2 gives "2.68". A negative value that
// rounds to zero keeps its sign ("-0.00"). Error 5 for a negative ndc, Error 6 for an
// infinite or NaN value.
std::string FmtDecimals(double v, int32_t ndc, uint8_t Segno);

// `s` cut or padded to `n` characters (code points): longer texts keep their first n
// characters, shorter ones get blanks in front (right-aligned). Error 5 for n < 0.
std::string FixLenStr(std::string_view s, int32_t n);

// Any value as text (the runtime's conversion, see Variant::ToString) with every ","
// replaced by ".". Throws as Variant::ToString does (94 for Null, 13 for objects and
// arrays).
std::string DotDecimalStr(const base::Variant& v);

}  // namespace mdv::drawing
