#pragma once
// Numbers read with "," or "." and written with "." whatever the locale.

#include <cstdint>
#include <string>

#include "base/variant.h"

namespace mdv::program {

// The decimals FormatNum writes; 0 until the drawing window sets it.
extern std::int32_t DecimalCount;

// The text of `v` with every "," made "." and then read by the leading-number rule
// (base::Val): "1,5" gives 1.5, "12abc" 12, "1.234,5" 1.234, "abc" 0. A Double; a
// text that cannot be read (a number beyond a Double, Null, an object) gives 0.
base::Variant ValDot(const base::Variant& v);
// 0 for an empty text, else ValDot of `v`; never fails.
double ToDouble(const base::Variant& v);
// `v` with DecimalCount decimals and "." for the decimal point, nudged away from zero
// first by base::RoundingNudge (so 1.004996 with 2 decimals gives "1.01", 2.675 "2.68",
// and a whole number at 6 decimals ends in .000000); a trailing "." is dropped. "" for a value that is not a number. The second argument is accepted and
// ignored, as callers pass one.
std::string FormatNum(const base::Variant& v, const base::Variant& ignored = base::Variant());
// The text of `v` with its first "," made "."; an empty text gives "0".
std::string CommaToPoint(const base::Variant& v);

}  // namespace mdv::program
