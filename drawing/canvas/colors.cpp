/*
 * Splits, inverts and unpacks packed colours by integer arithmetic alone, keeping no state between
 * calls.
 */
#include "drawing/canvas/colors.h"

namespace mdv::drawing {

void SplitRGB(int32_t c, int32_t& r, int32_t& g, int32_t& b) {
  const int32_t blue = c / 65536;
  const int32_t green = (c - blue * 65536) / 256;
  r = c - blue * 65536 - green * 256;
  g = green;
  b = blue;
}

int32_t InvertColor(int32_t c) {
  const uint32_t u = static_cast<uint32_t>(c);
  // Inverting also flips the fourth byte, which the mask clears: 0x00102030 becomes 0x00EFDFCF.
  return static_cast<int32_t>(~u & 0x00FFFFFFu);
}

ColorQuad ColorToQuad(int32_t c) {
  const uint32_t u = static_cast<uint32_t>(c);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}

}  // namespace mdv::drawing
