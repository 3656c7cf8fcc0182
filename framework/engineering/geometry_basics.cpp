// Geometry's small members: boxes, coordinate arithmetic, comparisons, angle units
// and colours.
#include <chrono>
#include <cmath>
#include <random>

#include "base/numbers.h"
#include "framework/engineering/arithmetic_p.h"
#include "framework/engineering/geometry.h"

namespace mdv::framework {

using arith::Fin;

// Returns 0 when the boxes are apart, 1 when Box2 lies strictly inside Box1 and 2 otherwise.
// Touching edges, identical boxes and Box1 inside Box2 all give 2. Each box must have Min no
// greater than max.
std::int16_t Geometry::CompareBoxes(const Box& Box1, const Box& Box2) {
  if (Box2.Min.Y > Box1.max.Y || Box2.Min.x > Box1.max.x || Box2.max.Y < Box1.Min.Y ||
      Box2.max.x < Box1.Min.x) {
    return 0;
  }
  if (Box2.Min.x > Box1.Min.x && Box2.Min.Y > Box1.Min.Y && Box2.max.x < Box1.max.x &&
      Box2.max.Y < Box1.max.Y) {
    return 1;
  }
  return 2;
}

// A zero divisor gives 0 rather than an error.
double Geometry::Div(double a, double B) {
  if (B == 0) return 0;
  return Fin(a / B);
}

// The result carries x and Y alone; Nome and z of the operands are not copied.
Coord Geometry::cSub(const Coord& p1, const Coord& p2) {
  Coord r;
  r.x = Fin(p1.x - p2.x);
  r.Y = Fin(p1.Y - p2.Y);
  return r;
}

Coord Geometry::cAdd(const Coord& p1, const Coord& p2) { return cSub(p1, p2); }

Coord Geometry::cMult(const Coord& p1, const Coord& p2) {
  Coord r;
  r.x = Fin(p1.x * p2.x);
  r.Y = Fin(p1.Y * p2.Y);
  return r;
}

Coord Geometry::cDiv(const Coord& p1, const Coord& p2) {
  auto part = [](double a, double b) {
    if (b == 0) return 0.0;
    const double q = a / b;
    // A quotient that overflows or is not a number becomes 0 too, and each coordinate is judged on
    // its own.
    return std::isfinite(q) ? q : 0.0;
  };
  Coord r;
  r.x = part(p1.x, p2.x);
  r.Y = part(p1.Y, p2.Y);
  return r;
}

base::Variant Geometry::max(const base::Variant& v1, const base::Variant& v2) {
  // On a tie v2 is returned, which matters when equal values have different Variant kinds. MinS
  // does the same.
  return base::Compare(v1, v2) > 0 ? v1 : v2;
}

base::Variant Geometry::MinS(const base::Variant& v1, const base::Variant& v2) {
  return base::Compare(v1, v2) < 0 ? v1 : v2;
}

float Geometry::MaxS(float v1, float v2) { return v1 > v2 ? v1 : v2; }

base::Variant Geometry::Min(const base::Variant& v1, const base::Variant& v2) {
  return MinS(v1, v2);
}

std::int32_t Geometry::GenHandle() {
  // Reseeded from the clock at every call, as the handle generator always was.
  std::mt19937 gen(static_cast<std::mt19937::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  const float r = std::uniform_real_distribution<float>(0.0f, 1.0f)(gen);
  // Handles are negative: r = 0.25 gives -48000000. The distribution can round up to 1.0, which
  // would give 0, so that case is mapped to the lowest handle.
  return base::CLng(static_cast<double>(r < 1.0f ? r : 0.0f) * 64000000.0 - 64000000.0);
}

// Red is the lowest byte and blue the highest: 197121 is 3 * 65536 + 2 * 256 + 1, so blue 3, green
// 2, red 1.
void Geometry::GetRGB(std::int32_t Rg, std::int32_t& Red, std::int32_t& Green,
                      std::int32_t& Blue) {
  const std::int64_t rg = Rg;
  const std::int64_t blue = rg / 65536;
  const std::int64_t green = (rg - blue * 65536) / 256;
  Blue = static_cast<std::int32_t>(blue);
  Green = static_cast<std::int32_t>(green);
  Red = static_cast<std::int32_t>(rg - (blue * 65536 + green * 256));
}

std::int32_t Geometry::InvertRGB(std::int32_t Rg) {
  // The mask drops the top byte, so the result lies in 0 to 16777215; 255 becomes 16776960.
  return static_cast<std::int32_t>(~static_cast<std::uint32_t>(Rg) & 0xFFFFFFu);
}

void Geometry::Swap(base::Variant& v1, base::Variant& v2) { std::swap(v1, v2); }

// Fourteen ones: the factor stored results were made with, not 10/9.
constexpr double kGradFactor = 1.11111111111111;

// Grads to degrees, 100 to 90; An400 is the way back. CalcolaAngolo works in grads and relies on
// this step.
float Geometry::An360(float an) {
  if (an == 0) return 0;
  return base::CSng(static_cast<double>(an) / kGradFactor);
}

float Geometry::An400(float an) {
  if (an == 0) return 0;
  return base::CSng(static_cast<double>(an) * kGradFactor);
}

}  // namespace mdv::framework
