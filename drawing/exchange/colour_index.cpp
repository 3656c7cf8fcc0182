/*
 * Converts between packed colours with red in the low byte, indexes into a fixed palette of 16
 * colours, and aci numbers. A packed colour is matched to the palette by distance in XYZ space,
 * and a table then leads from the index to an aci number. The way back is lossy, because several
 * palette entries share one aci number. Apart from constant tables nothing is kept between calls.
 */
#include "drawing/exchange/colour_index.h"

#include <array>
#include <cmath>

#include "base/error.h"

namespace mdv::drawing {

namespace {

// Parts must be 0..255, or they carry into the next one: Rgb(0, 128, 128) is 32768 + 8388608 =
// 8421376.
constexpr std::int32_t Rgb(std::int32_t r, std::int32_t g, std::int32_t b) {
  return r + 256 * g + 65536 * b;
}

constexpr std::array<std::int32_t, 16> kPalette = {
    Rgb(0, 0, 0),       Rgb(0, 0, 128),     Rgb(0, 128, 0),     Rgb(0, 128, 128),
    Rgb(128, 0, 0),     Rgb(128, 0, 128),   Rgb(128, 128, 0),   Rgb(192, 192, 192),
    Rgb(128, 128, 128), Rgb(0, 0, 255),     Rgb(0, 255, 0),     Rgb(0, 255, 255),
    Rgb(255, 0, 0),     Rgb(255, 0, 255),   Rgb(255, 255, 0),   Rgb(255, 255, 255),
};

// Runs parallel to kPalette, so both must keep the same order. Entries 1 and 9 both give 5, and
// AutoCADToQBColor(5) returns 9, so dark blue comes back as bright blue.
constexpr std::array<std::int16_t, 16> kAciOfPalette = {
    250, 5, 3, 4, 1, 6, 2, 9, 8, 5, 3, 4, 1, 6, 2, 7,
};

// Truncating division, as stored colours are split: -1 gives red -1.
XYZColour ToXYZ(std::int32_t colour) {
  const std::int32_t b = colour / 65536;
  const std::int32_t g = (colour - 65536 * b) / 256;
  const std::int32_t r = colour - 65536 * b - 256 * g;
  // Every part of a 32-bit value fits in 16 bits after the split.
  return RGBToXYZ(static_cast<std::int16_t>(r), static_cast<std::int16_t>(g),
                  static_cast<std::int16_t>(b));
}

double ColourDistance(const XYZColour& a, const XYZColour& b) {
  const double dx = a.X - b.X;
  const double dy = a.Y - b.Y;
  const double dz = a.Z - b.Z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

std::int32_t QBColor(std::int32_t index) {
  if (index < 0 || index > 15) throw base::Error(base::kErrInvalidCall);
  return kPalette[static_cast<size_t>(index)];
}

// The weights apply to the 0..255 parts directly, without any gamma step. Those of Y add up to 1,
// so white gives Y = 255.
XYZColour RGBToXYZ(std::int16_t R, std::int16_t G, std::int16_t B) {
  return {0.431 * R + 0.342 * G + 0.178 * B, 0.222 * R + 0.707 * G + 0.071 * B,
          0.02 * R + 0.13 * G + 0.939 * B};
}

std::int16_t NearestQBColor(std::int32_t Color) {
  // -2 is passed through as a special value; QBToAutoCADColor returns it unchanged too, so it
  // survives both conversions.
  if (Color == -2) return -2;
  for (std::int16_t i = 0; i < 16; ++i) {
    // An exact match returns at once, so a palette colour always maps to its own index.
    if (kPalette[static_cast<size_t>(i)] == Color) return i;
  }
  const XYZColour target = ToXYZ(Color);
  std::int16_t best = 0;
  double smallest = 1e30;
  for (std::int16_t i = 0; i < 16; ++i) {
    const double d = ColourDistance(ToXYZ(kPalette[static_cast<size_t>(i)]), target);
    if (d < smallest) {  // strict: the lower index keeps a tie
      best = i;
      smallest = d;
    }
  }
  return best;
}

std::int16_t QBToAutoCADColor(std::int16_t qb) {
  if (qb < 0 || qb > 15) return qb;
  return kAciOfPalette[static_cast<size_t>(qb)];
}

// Bands of numbers from 10 to 249 collapse to one bright index each: 45 gives 14. The dark indexes
// 1..6 are never returned.
std::int32_t AutoCADToQBColor(std::int32_t aci) {
  if (aci >= 10 && aci <= 39) return 12;
  if (aci >= 40 && aci <= 69) return 14;
  if (aci >= 70 && aci <= 119) return 10;
  if (aci >= 120 && aci <= 149) return 9;
  if (aci >= 150 && aci <= 199) return 11;
  if (aci >= 200 && aci <= 249) return 13;
  switch (aci) {
    case 250: return 0;
    case 7: case 255: return 15;
    case 9: case 251: case 252: return 7;
    case 8: case 253: case 254: return 8;
    case 5: return 9;
    case 3: return 10;
    case 4: return 11;
    case 1: return 12;
    case 6: return 13;
    case 2: return 14;
    // Everything else, including 0, negative numbers and 256 upwards, becomes black.
    default: return 0;
  }
}

}  // namespace mdv::drawing
