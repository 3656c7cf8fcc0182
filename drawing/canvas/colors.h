#pragma once
// Colour arithmetic on 0x00BBGGRR colours (red in the lowest byte). The fourth byte is
// ignored.

#include <cstdint>

namespace mdv::drawing {

// The four bytes of a colour, lowest address first, as the back buffer passes them.
struct ColorQuad {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  uint8_t Fourth = 0;
};

// b = c / 65536, g = (c - b x 65536) / 256, r = c - b x 65536 - g x 256, divisions
// truncated toward zero: the three bytes for colours 0..16777215.
void SplitRGB(int32_t c, int32_t& r, int32_t& g, int32_t& b);
// 255 minus each of the three low bytes; fourth byte 0.
int32_t InvertColor(int32_t c);
// The four bytes of c unchanged.
ColorQuad ColorToQuad(int32_t c);

}  // namespace mdv::drawing
