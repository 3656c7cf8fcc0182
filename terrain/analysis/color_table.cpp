/*
 * Packs colours into integers with red in the low byte; the requested size alone picks the ramp,
 * and the Triangulator member just replaces the caller's vector with the result.
 */
#include "terrain/analysis/color_table.h"

#include <cmath>

#include "base/numbers.h"
#include "terrain/analysis/triangulator.h"

namespace mdv::terrain {

namespace {

// Nothing is clamped: a component above 255 would spill into the next colour's bits.
std::int32_t Rgb(double r, double g, double b) {
  return base::CLng(r) | (base::CLng(g) << 8) | (base::CLng(b) << 16);
}

// Blue through green to red over n entries; `half` is the green peak's index.
void SqrtRamp(std::vector<std::int32_t>& t, std::int32_t half) {
  const std::int32_t n = static_cast<std::int32_t>(t.size());
  const double top = std::sqrt(static_cast<double>(n - 1));
  const double green_top = std::sqrt(static_cast<double>(half - 1));
  for (std::int32_t i = 0; i < n; ++i) {
    const double s = std::sqrt(static_cast<double>(i)) / top;
    // Green mirrors about the middle: with n = 16 and half = 8, entries 7 and 8 both get g = 7,
    // full green. An n above 2 * half would push green past 255.
    const std::int32_t g = i < half ? i : n - 1 - i;
    t[static_cast<std::size_t>(i)] =
        Rgb(s * 255, std::sqrt(static_cast<double>(g)) / green_top * 255, (1 - s) * 255);
  }
}

}  // namespace

std::vector<std::int32_t> BuildColorTable(std::int32_t nColors) {
  // Must precede the cast, which would turn a negative size into a huge one.
  if (nColors < 1) return {};
  std::vector<std::int32_t> t(static_cast<std::size_t>(nColors), 0);
  switch (nColors) {
    case 2:
      t[0] = Rgb(255, 255, 255);
      t[1] = Rgb(128, 128, 128);
      break;
    case 16:
      SqrtRamp(t, 8);
      break;
    case 256:
      SqrtRamp(t, 128);
      break;
    case 1280:
      // Adjacent bands repeat their boundary colour: entries 255 and 256 are both pure blue.
      for (std::int32_t j = 0; j < 256; ++j) {
        const auto at = [&t, j](std::int32_t k) -> std::int32_t& {
          return t[static_cast<std::size_t>(256 * k + j)];
        };
        at(0) = Rgb(255 - j, 0, 255);
        at(1) = Rgb(0, j, 255);
        at(2) = Rgb(0, 255, 255 - j);
        at(3) = Rgb(j, 255, 0);
        at(4) = Rgb(255, 255 - j, 0);
      }
      break;
    default:
      break;
  }
  return t;
}

void Triangulator::GetColorTable(std::vector<std::int32_t>& Colors, std::int32_t nColors) const {
  Colors = BuildColorTable(nColors);
}

}  // namespace mdv::terrain
