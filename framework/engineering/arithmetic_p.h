#pragma once
// Checked double arithmetic with the system's run-time errors: overflow (6),
// division by zero (11), an invalid argument (5).

#include <cmath>

#include "base/error.h"

namespace mdv::framework::arith {

inline double Fin(double v) {
  if (!std::isfinite(v)) throw base::Error(base::kErrOverflow);
  return v;
}
inline double Quot(double a, double b) {
  if (b == 0) throw base::Error(a == 0 || std::isnan(a) ? base::kErrOverflow : base::kErrDivisionByZero);
  return Fin(a / b);
}
inline double Root(double v) {
  if (v < 0 || std::isnan(v)) throw base::Error(base::kErrInvalidCall);
  return Fin(std::sqrt(v));
}
// Sign as -1, 0 or 1.
inline double Sgn(double v) {
  if (std::isnan(v)) throw base::Error(base::kErrInvalidCall);
  return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0);
}

}  // namespace mdv::framework::arith
