/*
 * Offers small numeric helpers: a logarithm, angles, a paired sort, minimum and maximum, and
 * inverse cosines. They can be called directly or through a late-bound member table, whose entries
 * unpack Variant arguments, call the helper and write results back into the argument slots where
 * needed. The angle helpers share the object's pi, which late-bound callers can set, so changing
 * it alters their later results. Several results are deliberately narrowed to single precision
 * between steps.
 */
#include "framework/engineering/numeric_helpers.h"

#include <cmath>
#include <utility>

#include "base/error.h"
#include "base/numbers.h"
#include "framework/engineering/arithmetic_p.h"
#include "framework/engineering/geometry.h"

namespace mdv::framework {

double Math::Log10(const base::Variant& x) {
  const double v = x.ToDouble();
  // Written as a negation so that NaN is refused along with 0 and negative values.
  if (!(v > 0)) throw base::Error(base::kErrInvalidCall);
  return arith::Fin(std::log(v) / std::log(10.0));
}

// Direction from point 1 to point 2 in radians, counterclockwise from the x axis, from 0 up to a
// full turn.
double Math::Angle(float x1, float y1, float x2, float y2) const {
  const float dx = base::CSng(static_cast<double>(x2) - x1);
  const float dy = base::CSng(static_cast<double>(y2) - y1);
  if (!std::isfinite(dx) || !std::isfinite(dy)) throw base::Error(base::kErrInvalidCall);
  // pi * 0.5 and pi * 1.5 are double products; the quadrant sums stay in single.
  if (dx == 0 && dy > 0) return static_cast<double>(pi) * 0.5;
  if (dx == 0 && dy < 0) return static_cast<double>(pi) * 1.5;
  if (dy == 0 && dx > 0) return 0;
  if (dy == 0 && dx < 0) return pi;
  // Only coinciding points get here, since dy is 0 as well; their angle is 0.
  if (dx == 0) return 0;
  // The angle within the first quadrant, which the returns below move to the right one. For dx =
  // -1 and dy = 1, a is pi / 4 and the result 3/4 pi.
  const float a = base::CSng(std::atan(std::fabs(static_cast<double>(dy)) / std::fabs(dx)));
  if (dx > 0 && dy > 0) return a;
  if (dx > 0) return static_cast<float>(pi + pi - a);
  if (dy > 0) return static_cast<float>(pi - a);
  return static_cast<float>(a + pi);
}

void Math::Intersezionirette(float Ax, float Ay, float bx, float By, float Cx, float Cy,
                             float dx, float dy, float& Px, float& Py, float& R, float& S) {
  Geometry::Intersezionirette(Ax, Ay, bx, By, Cx, Cy, dx, dy, Px, Py, R, S);
}

// Sorts xx ascending over indices 1 to Nver and moves yy along with it. Element 0 is not used, so
// the spans need Nver + 1 elements.
void Math::ordinavettore1(std::int16_t Nver, std::span<float> xx, std::span<float> yy) {
  if (Nver <= 1) return;
  const size_t n = static_cast<size_t>(Nver);
  if (xx.size() <= n || yy.size() <= n) throw base::Error(base::kErrSubscript);
  // Exchange passes until one exchanges nothing: equal keys never move.
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    // 3, 1, 2 becomes 1, 2, 3 in the first pass; the second exchanges nothing and ends the loop.
    for (size_t i = 1; i < n; ++i) {
      if (xx[i] > xx[i + 1]) {
        std::swap(xx[i], xx[i + 1]);
        std::swap(yy[i], yy[i + 1]);
        exchanged = true;
      }
    }
  }
}

void Math::Swap(base::Variant& a, base::Variant& B) { std::swap(a, B); }

base::Variant Math::Cotan(float x) {
  // Also for x <= 0: the cotangent is defined there too.
  const double t = std::tan(static_cast<double>(x));
  // The tangent of an infinite or NaN x is NaN.
  if (std::isnan(t)) throw base::Error(base::kErrInvalidCall);
  if (t == 0) throw base::Error(base::kErrDivisionByZero);
  return base::Variant(1 / t);
}

// A tie returns first, while max returns second on a tie.
base::Variant Math::Min(const base::Variant& first, const base::Variant& second) {
  return base::Compare(first, second) > 0 ? second : first;
}

base::Variant Math::max(const base::Variant& first, const base::Variant& second) {
  return base::Compare(first, second) > 0 ? first : second;
}

float Math::Rad(double Ang) const {
  return base::CSng(arith::Fin(Ang * static_cast<double>(pi) / 180));
}

namespace {

// x rounded to 8 decimals, halves to even.
double Round8(float x) { return std::nearbyint(static_cast<double>(x) * 1e8) / 1e8; }

// arctan(-x / sqrt(1 - x^2)) + 2 arctan(1), narrowed.
float ArcCosCore(float x) {
  const double xd = x;
  const double radicand = 1 - xd * xd;
  // Refuses |x| above 1, and NaN too, because the test is negated.
  if (!(radicand >= 0)) throw base::Error(base::kErrInvalidCall);
  // For x = 0.5 this is -pi/6 + pi/2 = pi/3.
  return base::CSng(std::atan(-xd / std::sqrt(radicand)) + 2 * std::atan(1.0));
}

}  // namespace

float Math::ArcCosRad(float x) const {
  const double r = Round8(x);
  // Both ends are answered here, so the core is not left to divide by the root of 0.
  if (r == 1) return 0;
  if (r == -1) return pi;
  return ArcCosCore(x);
}

// Arc cosine in degrees: 0.5 gives 60. Unlike ArcCosRad it does not raise for |x| above 1 but
// returns 0, the same answer as for 1.
float Math::ArcCos(float x) const {
  const double r8 = Round8(x);
  if (r8 == 1) return 0;
  if (r8 == -1) return 180;
  try {
    const float r = ArcCosCore(x);
    return base::CSng(static_cast<double>(r) * 180 / pi);
  } catch (const base::Error&) {
    return 0;
  }
}

std::vector<base::DispatchMember<Math>> Math::Members() {
  using base::RequiredArg;
  using base::Variant;
  using Args = std::span<Variant>;
  constexpr base::InvokeKind M = base::InvokeKind::Method;
  auto S = [](Args a, size_t i) { return RequiredArg(a, i).ToSingle(); };
  // A late-bound single array as floats, and back.
  auto read = [](const Variant& v, int16_t n) {
    if (!v.IsArray()) throw base::Error(base::kErrTypeMismatch);
    // One element more than n, so that indices 1 to n match the source array; element 0 stays 0.
    std::vector<float> out(static_cast<size_t>(n > 0 ? n : 0) + 1);
    for (int32_t i = 1; i <= n; ++i) out[static_cast<size_t>(i)] = v.array().at(i).ToSingle();
    return out;
  };
  return {
      {"pi", base::InvokeKind::PropertyGet, [](Math& m, Args) { return Variant(m.pi); }},
      {"pi", base::InvokeKind::PropertyLet,
       [](Math& m, Args a) {
         // The new value is taken from the last argument.
         m.pi = RequiredArg(a, a.empty() ? 0 : a.size() - 1).ToSingle();
         return Variant();
       }},
      {"Log10", M, [](Math&, Args a) { return Variant(Log10(RequiredArg(a, 0))); }},
      {"Angle", M,
       [=](Math& m, Args a) { return Variant(m.Angle(S(a, 0), S(a, 1), S(a, 2), S(a, 3))); }},
      {"Intersezionirette", M,
       [=](Math&, Args a) {
         // Px and Py are read first and passed in as starting values; R and S are outputs alone
         // and start at 0.
         float px = S(a, 8), py = S(a, 9), r = 0, s = 0;
         Intersezionirette(S(a, 0), S(a, 1), S(a, 2), S(a, 3), S(a, 4), S(a, 5), S(a, 6),
                           S(a, 7), px, py, r, s);
         RequiredArg(a, 8) = Variant(px);
         RequiredArg(a, 9) = Variant(py);
         RequiredArg(a, 10) = Variant(r);
         RequiredArg(a, 11) = Variant(s);
         return Variant();
       }},
      {"ordinavettore1", M,
       [=](Math&, Args a) {
         const int16_t n = RequiredArg(a, 0).ToInteger();
         // Leaves before the arrays are looked at, so with n up to 1 they need not even be arrays.
         if (n <= 1) return Variant();
         std::vector<float> x = read(RequiredArg(a, 1), n);
         std::vector<float> y = read(RequiredArg(a, 2), n);
         ordinavettore1(n, x, y);
         for (int32_t i = 1; i <= n; ++i) {
           // Written back after both arrays were read and sorted as copies, so an element that
           // fails to convert leaves the caller's arrays unchanged.
           RequiredArg(a, 1).array().Set(i, Variant(x[static_cast<size_t>(i)]));
           RequiredArg(a, 2).array().Set(i, Variant(y[static_cast<size_t>(i)]));
         }
         return Variant();
       }},
      {"Swap", M,
       [](Math&, Args a) {
         // Exchanges the argument slots themselves, which is how the caller sees the result.
         Swap(RequiredArg(a, 0), RequiredArg(a, 1));
         return Variant();
       }},
      {"Cotan", M, [=](Math&, Args a) { return Cotan(S(a, 0)); }},
      {"Min", M, [](Math&, Args a) { return Min(RequiredArg(a, 0), RequiredArg(a, 1)); }},
      {"max", M, [](Math&, Args a) { return max(RequiredArg(a, 0), RequiredArg(a, 1)); }},
      {"Rad", M, [](Math& m, Args a) { return Variant(m.Rad(RequiredArg(a, 0).ToDouble())); }},
      {"ArcCosRad", M, [=](Math& m, Args a) { return Variant(m.ArcCosRad(S(a, 0))); }},
      {"ArcCos", M, [=](Math& m, Args a) { return Variant(m.ArcCos(S(a, 0))); }},
  };
}

}  // namespace mdv::framework
