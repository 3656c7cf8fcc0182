/*
 * Checks chosen entries of the tables BuildColorTable returns, and its output for other sizes,
 * against literal colours. The last test then uses that function as the expected value for
 * Triangulator::GetColorTable.
 */
#include "terrain/analysis/color_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "terrain/analysis/triangulator.h"

namespace mdv::terrain {
namespace {

// Red is the low byte and blue the third, so Rgb(255, 0, 0) is 255 and Rgb(0, 0, 255) is 16711680.
std::int32_t Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

TEST(ColorTable, RampsHoldTheirKnownEntries) {
  struct Case {
    std::int32_t n;
    std::size_t index;
    std::int32_t colour;
  };
  const Case cases[] = {
      {2, 0, Rgb(255, 255, 255)},  {2, 1, Rgb(128, 128, 128)},  {16, 0, Rgb(0, 0, 255)},
      {16, 1, Rgb(66, 96, 189)},   {16, 7, Rgb(174, 255, 81)},  {16, 8, Rgb(186, 255, 69)},
      {16, 14, Rgb(246, 96, 9)},   {16, 15, Rgb(255, 0, 0)},    {256, 0, Rgb(0, 0, 255)},
      {256, 255, Rgb(255, 0, 0)},  {1280, 0, Rgb(255, 0, 255)}, {1280, 255, Rgb(0, 0, 255)},
      {1280, 256, Rgb(0, 0, 255)}, {1280, 767, Rgb(0, 255, 0)}, {1280, 1279, Rgb(255, 0, 0)},
  };
  for (const Case& c : cases) {
    const std::vector<std::int32_t> t = BuildColorTable(c.n);
    // A fatal check, since a shorter table would make the indexing below read past its end.
    ASSERT_EQ(t.size(), static_cast<std::size_t>(c.n));
    EXPECT_EQ(t[c.index], c.colour) << c.n << " entry " << c.index;
  }
}

TEST(ColorTable, OtherSizesAreZeroAndSizesBelowOneEmpty) {
  EXPECT_EQ(BuildColorTable(100), std::vector<std::int32_t>(100, 0));
  EXPECT_TRUE(BuildColorTable(0).empty());
  EXPECT_TRUE(BuildColorTable(-5).empty());
}

TEST(ColorTable, TriangulatorReplacesTheCallersTable) {
  Triangulator t;
  // Starts with three sevens, so entries kept or appended to would break the comparison.
  std::vector<std::int32_t> colours(3, 7);
  t.GetColorTable(colours, 16);
  EXPECT_EQ(colours, BuildColorTable(16));
  EXPECT_EQ(t.LastErrorCode, ecNoErrors);
}

}  // namespace
}  // namespace mdv::terrain
