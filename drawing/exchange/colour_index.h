#pragma once
// Conversion between RGB colours and the colour indices of DXF files. Both sides
// meet in the 16-colour QB palette: an RGB colour is reduced to the nearest palette
// entry, and each palette entry has one DXF index. The two directions are not
// inverse: the dark palette colours 1..6 become indices that read back as the light
// colours 9..14.
//
// An RGB colour is red + 256 green + 65536 blue; -2 means "no colour" and passes
// through NearestQBColor and QBToAutoCADColor unchanged.

#include <cstdint>

namespace mdv::drawing {

// The RGB colour of palette entry `index` (0..15). Throws Error 5 for any other index.
std::int32_t QBColor(std::int32_t index);

// The palette entry nearest to an RGB colour: an exact palette colour gives its own
// index; any other colour the entry at the smallest distance in the space of
// RGBToXYZ, the lower index on a tie. -2 for -2. Never fails (colours outside
// 0..16777215 are split as they come).
std::int16_t NearestQBColor(std::int32_t Color);

struct XYZColour {
  double X = 0;
  double Y = 0;
  double Z = 0;
};
// The linear transform of 0..255 components used for the colour distance (no gamma).
XYZColour RGBToXYZ(std::int16_t R, std::int16_t G, std::int16_t B);

// The DXF colour index of palette entry `qb`; a value that is no palette entry is
// returned unchanged (-2 stays -2).
std::int16_t QBToAutoCADColor(std::int16_t qb);

// The palette entry of a DXF colour index; 0 (black) for 0, negatives and indices
// above 255.
std::int32_t AutoCADToQBColor(std::int32_t aci);

}  // namespace mdv::drawing
