/*
 * Checks that packed Long colours are taken apart with red in the lowest byte, that inversion
 * works per channel, and that the quad form keeps the fourth byte.
 */
#include "drawing/canvas/colors.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace mdv::drawing {
namespace {

TEST(Colors, SplitRGB) {
  struct Case {
    int32_t c;
    int32_t r, g, b;
  };
  const Case cases[] = {
      {0x00332211, 0x11, 0x22, 0x33},
      {16777215, 255, 255, 255},
      {0, 0, 0, 0},
      {0x00FF0000, 0, 0, 255},
      {-1, -1, 0, 0},  // truncation toward zero, not bytes, outside 0..16777215
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    // The outputs start at -9, a value no row expects, so an argument left unwritten shows up.
    int32_t r = -9, g = -9, b = -9;
    SplitRGB(c.c, r, g, b);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
  }
}

TEST(Colors, InvertAndQuad) {
  // Each channel becomes 255 minus itself: 0x0A gives 0xF5.
  EXPECT_EQ(InvertColor(0x001E140A), 0x00E1EBF5);
  EXPECT_EQ(InvertColor(0x7F000000), 0x00FFFFFF);  // the fourth byte is dropped
  EXPECT_EQ(InvertColor(0x00FFFFFF), 0);
  const ColorQuad q = ColorToQuad(0x44332211);
  EXPECT_EQ(q.Red, 0x11);
  EXPECT_EQ(q.Green, 0x22);
  EXPECT_EQ(q.Blue, 0x33);
  EXPECT_EQ(q.Fourth, 0x44);
}

}  // namespace
}  // namespace mdv::drawing
