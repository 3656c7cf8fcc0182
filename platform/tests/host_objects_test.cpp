// Headless host objects: unit conversions, the raster of a picture box and what Line,
// Circle and the font members do to it, the 16-bit scroll bar and its change event,
// the screen.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"

namespace mdv::platform {
namespace {

constexpr gdi::COLORREF kWhite = 0xFFFFFF;
constexpr gdi::COLORREF kBlack = 0;
// COLORREF keeps red in the lowest byte, then green and blue.
constexpr gdi::COLORREF kRed = 0x0000FF;

// Returns 0 when nothing is thrown, so a missing error shows up as a mismatch with the expected
// number. Exceptions of other types pass through and fail the test.
int ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.number();
  }
  return 0;
}

// The pixels of one row, '#' where the colour differs from white.
std::string Row(const HeadlessPictureBox& box, int y, int x0, int x1) {
  // Both ends are included: 0 to 11 gives twelve characters. A position outside the box reads as
  // CLR_INVALID and would show as '#'.
  std::string s;
  for (int x = x0; x <= x1; ++x) s += box.Pixel(x, y) == kWhite ? '.' : '#';
  return s;
}

int CountNotWhite(const HeadlessPictureBox& box) {
  int n = 0;
  for (int y = 0; y < box.PixelHeight(); ++y) {
    // The comparison adds 1 for a pixel that differs and 0 otherwise.
    for (int x = 0; x < box.PixelWidth(); ++x) n += box.Pixel(x, y) != kWhite;
  }
  return n;
}

TEST(HeadlessPictureBoxTest, ConvertsBetweenUnitsAt96DotsPerInch) {
  HeadlessPictureBox box(80, 40);
  // An inch is 96 pixels, 1440 twips, 72 points or 25.4 mm. So a pixel is 1440 / 96 = 15 twips,
  // and 800 pixels are 800 / 96 * 25.4 = 211.6667 mm. Himetric counts hundredths of a millimetre.
  struct Case {
    float value;
    std::int16_t from, to;
    double expected;
  } cases[] = {
      {15, kScaleTwips, kScalePixels, 1},
      {1, kScalePixels, kScaleTwips, 15},
      {20, kScaleTwips, kScalePoints, 1},
      {800, kScalePixels, kScaleMillimetres, 211.6667},
      {1, kScaleMillimetres, kScaleHimetric, 100},
      {400, kScalePixels, kScaleHimetric, 10583.33},
      {96, kScalePixels, kScalePoints, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " " + std::to_string(c.from) + "->" +
                 std::to_string(c.to));
    EXPECT_NEAR(box.ScaleX(c.value, c.from, c.to), c.expected, 1e-2);
    EXPECT_NEAR(box.ScaleY(c.value, c.from, c.to), c.expected, 1e-2);
  }
  // An unsupported mode as an argument is an invalid call; assigned to the ScaleMode property
  // below, the same 4 is an invalid property value.
  EXPECT_EQ(ErrorNumber([&] { box.ScaleX(1, 4, kScalePixels); }), base::kErrInvalidCall);
}

TEST(HeadlessPictureBoxTest, ScaleSizeFollowsScaleMode) {
  HeadlessPictureBox box(80, 40);
  EXPECT_EQ(box.ScaleMode(), kScaleTwips);
  // A new box measures in twips: 80 pixels * 15 = 1200.
  EXPECT_FLOAT_EQ(box.ScaleWidth(), 1200);
  EXPECT_FLOAT_EQ(box.ScaleHeight(), 600);
  box.ScaleMode(kScalePixels);
  EXPECT_FLOAT_EQ(box.ScaleWidth(), 80);
  EXPECT_FLOAT_EQ(box.ScaleHeight(), 40);
  EXPECT_FLOAT_EQ(box.Width(), 80);  // the container measures in pixels
  EXPECT_EQ(ErrorNumber([&] { box.ScaleMode(4); }), kErrInvalidPropertyValue);
  // The refused assignment leaves the previous mode in force.
  EXPECT_EQ(box.ScaleMode(), kScalePixels);
}

TEST(HeadlessPictureBoxTest, RasterIsAMemoryDcThatClsAndResizeKeepUsable) {
  HeadlessPictureBox box(6, 4);
  HeadlessPictureBox other(6, 4);
  EXPECT_EQ(gdi::GetObjectType(box.hDC()), gdi::OBJ_MEMDC);
  EXPECT_NE(box.hWnd(), other.hWnd());
  EXPECT_EQ(box.Pixel(0, 0), kWhite);

  // Cls is what paints the raster in the new back colour; (5, 3) is the last pixel of the 6 by 4
  // box.
  box.BackColor(static_cast<std::int32_t>(kRed));
  box.Cls();
  EXPECT_EQ(box.Pixel(5, 3), kRed);
  EXPECT_EQ(box.ClsCount(), 1);

  // Grow: the old picture stays at the top left, the new part gets the back colour.
  gdi::SetPixel(box.hDC(), 1, 1, kBlack);
  // Changed without a Cls, so that the old red area and the part added by SetSize can be told
  // apart.
  box.BackColor(static_cast<std::int32_t>(kWhite));
  box.SetSize(8, 5);
  EXPECT_EQ(box.PixelWidth(), 8);
  EXPECT_EQ(box.Pixel(1, 1), kBlack);
  EXPECT_EQ(box.Pixel(5, 3), kRed);
  EXPECT_EQ(box.Pixel(7, 4), kWhite);
  // Column 8 is one past the last, and reading it reports an invalid colour instead of failing.
  EXPECT_EQ(box.Pixel(8, 4), gdi::CLR_INVALID);
  box.Refresh();
  EXPECT_EQ(box.RefreshCount(), 1);
}

TEST(HeadlessPictureBoxTest, EmptySizesGiveAnEmptyBoxThatDrawsNothing) {
  // One side of zero is enough to make the box empty, and negative sizes count as zero.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 10}, {10, 0}, {-5, -5}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    HeadlessPictureBox box(w, h);
    box.ScaleMode(kScalePixels);
    EXPECT_EQ(box.ScaleWidth(), 0);
    EXPECT_EQ(box.ScaleHeight(), 0);
    // Callers get a device context to pass on even when there are no pixels behind it.
    EXPECT_NE(box.hDC(), 0u);
    box.Cls();
    box.Line(0, 0, 5, 5, LineShape::kSegment, std::nullopt);
    box.Circle(2, 2, 2, 0, 0, 0);
    EXPECT_EQ(box.Pixel(0, 0), gdi::CLR_INVALID);
  }
}

TEST(HeadlessPictureBoxTest, LineDrawsSegmentsAndBoxesInTheDrawModeAndStyle) {
  HeadlessPictureBox box(12, 6);
  box.ScaleMode(kScalePixels);

  // Copy pen, no colour given: the fore colour; the end pixel is left out.
  box.ForeColor(static_cast<std::int32_t>(kRed));
  // Runs from 2 up to but not including 7, which paints the five pixels 2 to 6.
  box.Line(2, 1, 7, 1, LineShape::kSegment, std::nullopt);
  EXPECT_EQ(Row(box, 1, 0, 11), "..#####.....");
  EXPECT_EQ(box.Pixel(2, 1), kRed);

  // Invert twice leaves the raster as it was: that is how rubber bands are erased.
  box.DrawMode(kDrawModeInvert);
  box.Line(0, 3, 10, 3, LineShape::kSegment, 0);
  EXPECT_EQ(box.Pixel(0, 3), kBlack);
  // The same call with the same end points covers the same pixels, which is what makes the second
  // inversion cancel the first.
  box.Line(0, 3, 10, 3, LineShape::kSegment, 0);
  EXPECT_EQ(Row(box, 3, 0, 11), "............");

  box.Cls();
  box.DrawMode(kDrawModeCopyPen);
  // Unlike a segment, a box includes both corners: columns 1 to 8 and rows 1 to 4.
  box.Line(8, 4, 1, 1, LineShape::kBox, 0);  // corners in any order, both inside
  EXPECT_EQ(Row(box, 1, 0, 11), ".########...");
  EXPECT_EQ(Row(box, 2, 0, 11), ".#......#...");
  EXPECT_EQ(Row(box, 4, 0, 11), ".########...");
  EXPECT_EQ(Row(box, 5, 0, 11), "............");

  // A filled box in invert mode turns every pixel once, edges included.
  box.Cls();
  box.DrawMode(kDrawModeInvert);
  // Three columns by two rows make 6 pixels, all of them on the edge. Drawing the outline over the
  // fill would invert them a second time and the count would drop to 0.
  box.Line(1, 1, 3, 2, LineShape::kFilledBox, 0);
  EXPECT_EQ(CountNotWhite(box), 6);
  EXPECT_EQ(box.Pixel(3, 2), kBlack);

  box.Cls();
  box.DrawMode(kDrawModeCopyPen);
  box.DrawStyle(gdi::PS_DOT);
  // Ends at 12, one past the last column, so the pattern of three on and three off covers the
  // whole row.
  box.Line(0, 0, 12, 0, LineShape::kSegment, 0);
  EXPECT_EQ(Row(box, 0, 0, 11), "###...###...");
  EXPECT_EQ(ErrorNumber([&] { box.DrawStyle(7); }), kErrInvalidPropertyValue);
  EXPECT_EQ(ErrorNumber([&] { box.DrawMode(0); }), kErrInvalidPropertyValue);
}

TEST(HeadlessPictureBoxTest, LineTakesScaleModeUnits) {
  HeadlessPictureBox box(12, 3);
  // 30 / 15 = 2 and 90 / 15 = 6, with the end pixel left out as in pixel mode.
  box.Line(30, 15, 90, 15, LineShape::kSegment, 0);  // twips: pixels 2..5 of row 1
  EXPECT_EQ(Row(box, 1, 0, 11), "..####......");
}

TEST(HeadlessPictureBoxTest, CircleDrawsCounterClockwiseArcs) {
  HeadlessPictureBox box(21, 21);
  box.ScaleMode(kScalePixels);
  // Radius 8 around 10 puts the extremes at 2 and 18. The centre stays white because the circle is
  // an outline.
  box.Circle(10, 10, 8, 0, 0, 0);  // equal angles: the whole circle
  EXPECT_EQ(box.Pixel(18, 10), kBlack);
  EXPECT_EQ(box.Pixel(2, 10), kBlack);
  EXPECT_EQ(box.Pixel(10, 2), kBlack);
  EXPECT_EQ(box.Pixel(10, 18), kBlack);
  EXPECT_EQ(box.Pixel(10, 10), kWhite);

  // A quarter from 0 to pi/2 runs through the top right only (screen y down).
  box.Cls();
  box.Circle(10, 10, 8, 0, 0, static_cast<float>(std::numbers::pi / 2));
  // The middle of the arc lies at 45 degrees: 8 * 0.707 is about 5.66, so x is 15.66 and y is
  // 4.34, rounded to (16, 4).
  EXPECT_EQ(box.Pixel(16, 4), kBlack);
  EXPECT_EQ(box.Pixel(2, 10), kWhite);
  EXPECT_EQ(box.Pixel(10, 18), kWhite);
  // A mirrored or clockwise arc would leave pixels below the centre, in rows 12 to 20.
  for (int y = 12; y < 21; ++y) EXPECT_EQ(Row(box, y, 0, 20), std::string(21, '.')) << y;

  // Drawn twice in invert mode, an arc leaves nothing behind.
  box.Cls();
  box.DrawMode(kDrawModeInvert);
  box.Circle(10, 10, 8, 0, 1.0f, 4.0f);
  // Without this check an arc that draws nothing at all would pass the one after the second call.
  EXPECT_GT(CountNotWhite(box), 0);
  box.Circle(10, 10, 8, 0, 1.0f, 4.0f);
  EXPECT_EQ(CountNotWhite(box), 0);

  box.Circle(10, 10, 0, 0, 0, 1);  // no radius, nothing drawn
  // The radius is far beyond the range of integer pixel coordinates; the call has to return
  // without an exception.
  box.Circle(10, 10, 1e30f, 0, 0, 1);
  EXPECT_NO_THROW(box.Circle(10, 10, 5, 0, 0, std::nanf("")));
}

TEST(HeadlessPictureBoxTest, TextIsMeasuredInTheFontAndScaleMode) {
  HeadlessPictureBox box(100, 50);
  EXPECT_EQ(box.FontName(), "MS Sans Serif");
  EXPECT_FLOAT_EQ(box.FontSize(), 8.25f);
  box.ScaleMode(kScalePixels);
  box.FontName("Arial");
  box.FontSize(10);
  const float one = box.TextWidth("W");
  const float three = box.TextWidth("WWW");
  EXPECT_GT(one, 0);
  // Widths add up with no kerning or extra margin, so text can be measured piece by piece.
  EXPECT_FLOAT_EQ(three, 3 * one);
  EXPECT_EQ(box.TextWidth(""), 0);
  const float pixels_high = box.TextHeight("W");
  // 10 points * 96 / 72 is 13.33 pixels.
  EXPECT_GE(pixels_high, 10 * 96 / 72.0f);  // at least the em of 10 pt

  box.FontSize(20);
  EXPECT_GT(box.TextWidth("W"), one);
  const float pixels = box.TextWidth("W");
  box.ScaleMode(kScaleTwips);
  // Text sizes are reported in the current scale mode, 15 twips to the pixel.
  EXPECT_FLOAT_EQ(box.TextWidth("W"), 15 * pixels);

  EXPECT_EQ(ErrorNumber([&] { box.FontSize(0); }), kErrInvalidPropertyValue);
  EXPECT_EQ(ErrorNumber([&] { box.FontSize(-3); }), kErrInvalidPropertyValue);
  // The last accepted size stays after both refusals.
  EXPECT_FLOAT_EQ(box.FontSize(), 20);
}

TEST(HeadlessScrollBarTest, HoldsSixteenBitValuesWithinItsRange) {
  HeadlessScrollBar bar;
  int changes = 0;
  // Counts change events; the totals below also show which steps must not raise one.
  bar.SetOnChange([&] { ++changes; });
  // The new bar's Max is 32767, so 32768 is out of range for Value, and a step of 0 is refused
  // like one beyond 16 bits.
  struct Case {
    const char* what;
    std::function<void()> set;
  } rejected[] = {
      {"Min beyond 16 bits", [&] { bar.Min(40000); }},
      {"Max below 16 bits", [&] { bar.Max(-40000); }},
      {"Value above Max", [&] { bar.Value(32767 + 1); }},
      {"SmallChange 0", [&] { bar.SmallChange(0); }},
      {"LargeChange 40000", [&] { bar.LargeChange(40000); }},
  };
  for (const Case& c : rejected) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorNumber(c.set), kErrInvalidPropertyValue);
  }
  // A refused assignment raises no event.
  EXPECT_EQ(changes, 0);

  bar.Value(100);
  bar.Value(100);  // no change, no event
  EXPECT_EQ(changes, 1);
  // Value drops from 100 to 50.
  bar.Max(50);  // moves Value into the range: an event
  EXPECT_EQ(bar.Value(), 50);
  EXPECT_EQ(changes, 2);
  // Value 50 still lies within the reversed range, so it stays and no event follows.
  bar.Min(60);  // Min above Max: the range is 50..60
  EXPECT_EQ(bar.Value(), 50);
  bar.Value(55);
  // The third event comes from Value(55) alone, which confirms that Min(60) raised none.
  EXPECT_EQ(changes, 3);
  // The lower bound is now Max, 50, not Min.
  EXPECT_EQ(ErrorNumber([&] { bar.Value(49); }), kErrInvalidPropertyValue);
}

TEST(HostScreenTest, FifteenTwipsPerPixelUntilAnotherScreenIsInstalled) {
  EXPECT_FLOAT_EQ(Screen().TwipsPerPixelX(), 15);
  EXPECT_FLOAT_EQ(Screen().TwipsPerPixelY(), 15);
  // Differing values for the two axes would expose a mix-up of X and Y.
  struct Wide : HostScreen {
    float TwipsPerPixelX() const override { return 12; }
    float TwipsPerPixelY() const override { return 10; }
  } wide;
  SetScreen(&wide);
  EXPECT_FLOAT_EQ(Screen().TwipsPerPixelX(), 12);
  // A null pointer brings back the default screen. This has to happen before the local object goes
  // out of scope, since the installed screen is reached through its address.
  SetScreen(nullptr);
  EXPECT_FLOAT_EQ(Screen().TwipsPerPixelY(), 15);
}

TEST(HostObjectTest, TravelsAsAnObjectButAnswersNoNames) {
  // Held by a shared pointer because that is the form in which the Variant below takes the object.
  auto box = std::make_shared<HeadlessPictureBox>(4, 4);
  const base::Variant v(box);
  // The C++ method hDC exists, but it is not offered by name; a late-bound call therefore ends in
  // the "no such member" error.
  EXPECT_EQ(box->GetMemberId("hDC"), base::kNoMember);
  EXPECT_EQ(ErrorNumber([&] { base::CallByName(v, "hDC", base::InvokeKind::PropertyGet); }),
            base::kErrNoSuchMember);
}

}  // namespace
}  // namespace mdv::platform
