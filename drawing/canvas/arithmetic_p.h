#pragma once
// Arithmetic faults as run-time errors. The geometry code was written for a runtime
// that raised on overflow and division by zero instead of carrying infinities and
// NaNs along, and callers rely on getting an error rather than a silent NaN.

#include <cmath>

#include "base/error.h"

namespace mdv::drawing::detail {

// Pi as the formulas of the drawing code write it, to 15 significant digits: angles
// and chords computed with it keep the values callers have always got.
inline constexpr double kPiLiteral = 3.14159265358979;

// v itself; Error 6 when the computation that produced it overflowed or was invalid.
inline double Finite(double v) {
  if (!std::isfinite(v)) throw base::Error(base::kErrOverflow);
  return v;
}

// a / b; Error 11 when b is 0, Error 6 when the quotient overflows.
inline double Divide(double a, double b) {
  if (b == 0) throw base::Error(base::kErrDivisionByZero);
  return Finite(a / b);
}

}  // namespace mdv::drawing::detail
