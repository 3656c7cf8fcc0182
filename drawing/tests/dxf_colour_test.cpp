/*
 * Pins the conversions between packed RGB values, 16-entry palette indices and DXF colour numbers
 * against fixed tables. The early tests take each step alone: RGB to nearest index, index to RGB,
 * and index to and from a colour number. The last test calls the writer's method, whose expected
 * results equal the nearest-index step followed by the index-to-number step. The tests share only
 * the Rgb helper, so their order doesn't matter.
 */
#include "drawing/exchange/colour_index.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "base/error.h"
#include "drawing/exchange/dxf.h"

namespace mdv::drawing {
namespace dxf_colour_test {

// Red sits in the low byte and blue in the third: Rgb(0, 0, 128) is 128 * 65536 = 8388608.
constexpr std::int32_t Rgb(std::int32_t r, std::int32_t g, std::int32_t b) {
  return r + 256 * g + 65536 * b;
}

TEST(DxfColour, NearestQBColor) {
  struct Case {
    std::int32_t rgb;
    std::int16_t qb;
  };
  const Case cases[] = {
      {-2, -2},
      {0, 0},
      {Rgb(255, 0, 0), 12},
      {Rgb(255, 255, 255), 15},
      {Rgb(192, 192, 192), 7},
      {Rgb(128, 128, 128), 8},
      {Rgb(0, 0, 128), 1},
      // Not in the palette: nearest in the transformed space, not by channel.
      {Rgb(250, 10, 10), 12},
      {Rgb(200, 200, 200), 7},
      {Rgb(100, 100, 100), 3},
      {Rgb(60, 60, 60), 2},
      {Rgb(1, 1, 1), 0},
      {Rgb(0, 0, 200), 9},
      // Values outside 0..16777215 are split as they come and still get an index.
      {-1, 0},
      {0x7FFFFFFF, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rgb);
    EXPECT_EQ(NearestQBColor(c.rgb), c.qb);
  }
}

TEST(DxfColour, EveryPaletteColourIsItsOwnNearest) {
  for (std::int32_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    // This holds only while all 16 palette colours differ; of two equal entries, one would come
    // back as the other's index.
    EXPECT_EQ(NearestQBColor(QBColor(i)), i);
  }
  EXPECT_EQ(QBColor(3), Rgb(0, 128, 128));
  EXPECT_EQ(QBColor(7), Rgb(192, 192, 192));
  for (const std::int32_t bad : {-1, 16}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(QBColor(bad), base::Error);
  }
}

TEST(DxfColour, RGBToXYZ) {
  const XYZColour white = RGBToXYZ(255, 255, 255);
  EXPECT_DOUBLE_EQ(white.X, (0.431 + 0.342 + 0.178) * 255);
  EXPECT_DOUBLE_EQ(white.Y, (0.222 + 0.707 + 0.071) * 255);
  EXPECT_DOUBLE_EQ(white.Z, (0.02 + 0.13 + 0.939) * 255);
  // With red and green at 0, only the blue weights remain, e.g. 0.178 * 100 = 17.8 for X.
  const XYZColour blue = RGBToXYZ(0, 0, 100);
  EXPECT_DOUBLE_EQ(blue.X, 17.8);
  EXPECT_DOUBLE_EQ(blue.Y, 7.1);
  EXPECT_DOUBLE_EQ(blue.Z, 93.9);
}

TEST(DxfColour, QBToAutoCADColor) {
  const std::int16_t expected[16] = {250, 5, 3, 4, 1, 6, 2, 9, 8, 5, 3, 4, 1, 6, 2, 7};
  for (std::int16_t qb = 0; qb < 16; ++qb) {
    SCOPED_TRACE(qb);
    EXPECT_EQ(QBToAutoCADColor(qb), expected[qb]);
  }
  // Values outside 0..15 pass through unchanged.
  for (const std::int16_t other : {-2, -1, 16, 300}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(QBToAutoCADColor(other), other);
  }
}

TEST(DxfColour, AutoCADToQBColor) {
  struct Range {
    std::int32_t first;
    std::int32_t last;
    std::int32_t qb;
  };
  // The ranges join without gaps, so a moved boundary fails at a first or last value.
  const Range ranges[] = {
      {-100000, 0, 0}, {1, 1, 12},     {2, 2, 14},     {3, 3, 10},     {4, 4, 11},
      {5, 5, 9},       {6, 6, 13},     {7, 7, 15},     {8, 8, 8},      {9, 9, 7},
      {10, 39, 12},    {40, 69, 14},   {70, 119, 10},  {120, 149, 9},  {150, 199, 11},
      {200, 249, 13},  {250, 250, 0},  {251, 252, 7},  {253, 254, 8},  {255, 255, 15},
      {256, 100000, 0},
  };
  for (const Range& r : ranges) {
    // Both ends and one value inside each range.
    for (const std::int32_t aci : {r.first, r.last, r.first + (r.last - r.first) / 2}) {
      SCOPED_TRACE(aci);
      EXPECT_EQ(AutoCADToQBColor(aci), r.qb);
    }
  }
}

TEST(DxfColour, TheTwoDirectionsAreNotInverse) {
  // Dark colours come back light; the others survive the round trip.
  const std::int32_t back[16] = {0, 9, 10, 11, 12, 13, 14, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // For example, index 1 becomes colour number 5, which reads back as 9.
  for (std::int16_t qb = 0; qb < 16; ++qb) {
    SCOPED_TRACE(qb);
    EXPECT_EQ(AutoCADToQBColor(QBToAutoCADColor(qb)), back[qb]);
  }
}

TEST(DxfColour, WriterConvertsCanvasColours) {
  const DXF dxf;
  struct Case {
    std::int32_t rgb;
    std::int32_t aci;
  };
  // Inputs are RGB values, not palette indices: Rgb(250, 10, 10) is nearest to index 12, which
  // gives 1, while -2 passes through both steps.
  const Case cases[] = {
      {Rgb(192, 192, 192), 9}, {0, 250},   {Rgb(255, 255, 255), 7},
      {Rgb(250, 10, 10), 1},   {-2, -2},   {Rgb(0, 0, 128), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rgb);
    EXPECT_EQ(dxf.QBColorToAutoCADColor(c.rgb), c.aci);
  }
}

}  // namespace dxf_colour_test
}  // namespace mdv::drawing
