// Rulers: bands, inner strips that grey out what lies beyond the extents, tick
// rows and columns, labels, the settings of InitRulers and the late-bound rows.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/surface.h"
#include "platform/host_objects.h"

namespace mdv::drawing {
namespace {

using base::Variant;
using platform::HeadlessPictureBox;

constexpr std::int32_t kBorder = 0xE6E6E6;
constexpr std::int32_t kInside = 0xFFFFFF;
constexpr std::int32_t kTick = 0x5ABE78;
constexpr std::int32_t kBuffer = 0x203040;  // the back buffer's background
constexpr std::int32_t kOutside = 0xE6E6E6;

class RulersTest : public ::testing::Test {
 protected:
  void SetUp() override { CanvasShared() = CanvasSharedState{}; }
  void TearDown() override { CanvasShared() = CanvasSharedState{}; }

  // A canvas on a w x h box, the viewport the whole box, the extents `ext` and
  // the window `win`; the back buffer cleared to kBuffer.
  void Make(int w, int h, std::vector<double> ext, std::vector<double> win) {
    box = std::make_shared<HeadlessPictureBox>(w, h);
    canvas = std::make_shared<Plandrix>();
    canvas->Init(box);
    float vx0 = 0, vy0 = 0, vx1 = static_cast<float>(w), vy1 = static_cast<float>(h);
    canvas->SetBoxViewPort(vx0, vy0, vx1, vy1);
    canvas->SetBoxWindow(ext[0], ext[1], ext[2], ext[3]);
    canvas->SetView(win[0], win[1], win[2], win[3]);
    canvas->SetViewPort();
    canvas->BackColor(kBuffer);
    canvas->Cls();
  }

  // Labels drawn at a size that rounds to no glyph at all: the tick pixels stay
  // clean.
  void NoLabels() {
    canvas->InitRulers(Variant::Missing(), Variant::Missing(), Variant::Missing(),
                       Variant::Missing(), Variant::Missing(), Variant::Missing(),
                       Variant::Missing(), Variant(0.1));
  }

  std::int32_t Px(int x, int y) const { return static_cast<std::int32_t>(box->Pixel(x, y)); }

  // The top ruler's label of the tick at x = `at`, pixel for pixel between the
  // half-interval marks, against `label` drawn in `text` on a blank band; counts the
  // pixels of text in `*ink`.
  void ExpectTopLabelAt(int at, const std::string& label, std::int32_t text, int* ink) {
    auto reference = std::make_shared<HeadlessPictureBox>(840, 40);
    reference->ScaleMode(platform::kScalePixels);
    reference->FontName("Tahoma");
    reference->FontSize(7);
    const float w = reference->TextWidth(label);
    SURFACE s;
    s.Init(reference->hDC(), 840, 40);
    s.ScaleWidth(840);
    s.ScaleHeight(40);
    s.BackColor(kInside);
    s.Cls();
    s.ForeColor(text);
    s.xTextOut(label, static_cast<float>(at - w * 0.5), 4, 0, "Tahoma", 7);
    s.Apply(reference->hDC());
    *ink = 0;
    for (int y = 4; y < 16; ++y) {
      for (int x = at - 19; x < at + 20; ++x) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        ASSERT_EQ(Px(x, y), static_cast<std::int32_t>(reference->Pixel(x, y)));
        if (Px(x, y) != kInside) ++*ink;
      }
    }
  }

  std::shared_ptr<HeadlessPictureBox> box;
  std::shared_ptr<Plandrix> canvas;
};

// 400 x 300, S = 20: left ticks every 15 pixels from y = 300 up to 0,
// half-interval marks 7.5 below each (rounded half to even); top ticks every 18
// pixels from x = 38 to 380, marks 9 to the right.
TEST_F(RulersTest, BandsAndTickMarksOfASimpleWindow) {
  Make(400, 300, {0, 0, 400, 300}, {0, 0, 400, 300});
  NoLabels();
  canvas->ShowRulers = true;
  canvas->Refresh();

  const std::set<int> left_marks = {8,   22,  38,  52,  68,  82,  98,  112, 128, 142,
                                    158, 172, 188, 202, 218, 232, 248, 262, 278, 292};
  for (int y = 0; y < 300; ++y) {
    SCOPED_TRACE("row " + std::to_string(y));
    const std::int32_t strip = y < 24 ? kBorder : kInside;
    EXPECT_EQ(Px(9, y), left_marks.count(y) ? kTick : strip);
    EXPECT_EQ(Px(12, y), left_marks.count(y) ? kTick : strip);
    EXPECT_EQ(Px(13, y), strip);  // the mark's end pixel is left out
    EXPECT_EQ(Px(17, y), kBorder);
  }
  std::set<int> top_marks;
  for (int x = 47; x <= 371; x += 18) top_marks.insert(x);
  for (int x = 20; x < 380; ++x) {
    SCOPED_TRACE("column " + std::to_string(x));
    const std::int32_t strip = x >= 24 && x < 376 ? kInside : kBorder;
    EXPECT_EQ(Px(x, 9), top_marks.count(x) ? kTick : strip);
    EXPECT_EQ(Px(x, 13), strip);
    EXPECT_EQ(Px(x, 17), kBorder);
  }
  // The corner right of the top ruler keeps the drawing, but for the last mark.
  EXPECT_EQ(Px(395, 10), kBuffer);
  EXPECT_EQ(Px(389, 10), kTick);
  // Below the bands the drawing is untouched.
  EXPECT_EQ(Px(200, 150), kBuffer);
  EXPECT_EQ(Px(21, 21), kBuffer);
}

TEST_F(RulersTest, NotchesMarkEachTickInWhiteAndDarkGrey) {
  Make(400, 300, {0, 0, 400, 300}, {0, 0, 400, 300});
  NoLabels();
  canvas->ShowRulers = true;
  canvas->Refresh();
  // Between two ticks the band edge is plain.
  EXPECT_EQ(Px(0, 157), kBorder);
  EXPECT_EQ(Px(47, 0), kBorder);
  // At a tick the edge holds the white and the dark grey notch.
  const std::set<std::int32_t> notch = {0xFFFFFF, 0x808080};
  for (const int y : {150, 165}) EXPECT_TRUE(notch.count(Px(0, y)) && notch.count(Px(0, y - 1)));
  for (const int x : {38, 56}) EXPECT_TRUE(notch.count(Px(x, 0)) && notch.count(Px(x - 1, 0)));
  EXPECT_EQ(Px(0, 150), 0xFFFFFF);
  EXPECT_EQ(Px(0, 149), 0x808080);
}

// With the extents inside the view both strips are grey before and after them.
TEST_F(RulersTest, StripsGreyOutWhatLiesBeyondTheExtents) {
  Make(400, 300, {100, 75, 300, 225}, {0, 0, 400, 300});
  NoLabels();
  canvas->ShowRulers = true;
  canvas->Refresh();
  for (int y = 24; y < 300; ++y) {
    SCOPED_TRACE("row " + std::to_string(y));
    EXPECT_EQ(Px(5, y), y < 75 || y >= 225 ? kOutside : kInside);
  }
  for (int x = 24; x < 376; ++x) {
    SCOPED_TRACE("column " + std::to_string(x));
    EXPECT_EQ(Px(x, 5), x < 100 || x >= 300 ? kOutside : kInside);
  }
}

TEST_F(RulersTest, ExtentsFarOutsideTheViewGiveAWholeStripOfOneColour) {
  struct Case {
    const char* name;
    std::vector<double> ext;
    std::int32_t strip;
  };
  const Case cases[] = {
      {"covering", {-1e12, -1e12, 1e12, 1e12}, kInside},
      {"far right and above", {1e12, 1e12, 2e12, 2e12}, kOutside},
      {"far left and below", {-2e12, -2e12, -1e12, -1e12}, kOutside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(200, 200, c.ext, {0, 0, 200, 200});
    NoLabels();
    canvas->ShowRulers = true;
    canvas->Refresh();
    EXPECT_EQ(Px(5, 30), c.strip);
    EXPECT_EQ(Px(5, 190), c.strip);
    EXPECT_EQ(Px(30, 5), c.strip);
    EXPECT_EQ(Px(170, 5), c.strip);
  }
}

TEST_F(RulersTest, NothingWhenOffAndOnlyTheFontWhenTheExtentsAreEmpty) {
  Make(200, 200, {0, 0, 200, 200}, {0, 0, 200, 200});
  canvas->Refresh();
  EXPECT_EQ(Px(0, 0), kBuffer);
  EXPECT_EQ(box->FontName(), "MS Sans Serif");

  // An extents box with YMin at 1e30 is the empty box.
  double x0 = 0, y0 = 1e30, x1 = 10, y1 = 1e30;
  canvas->SetBoxWindow(x0, y0, x1, y1);
  canvas->ShowRulers = true;
  canvas->Refresh();
  EXPECT_EQ(Px(0, 0), kBuffer);
  EXPECT_EQ(Px(100, 5), kBuffer);
  EXPECT_EQ(box->FontName(), "Tahoma");
  EXPECT_FLOAT_EQ(box->FontSize(), 7);
}

// Tiny and empty windows, and a view with no scale yet: a clear picture, no
// hang.
TEST_F(RulersTest, DegenerateTargetsDrawWhatFitsAndReturn) {
  struct Case {
    int w, h;
    int x, y;  // a pixel of the left band clear of notches and marks
  };
  for (const Case& c : {Case{40, 40, 18, 30}, Case{30, 1, 18, 0}, Case{1, 30, 0, -1}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    Make(c.w, c.h, {0, 0, 10, 10}, {0, 0, 10, 10});
    canvas->ShowRulers = true;
    canvas->Refresh();
    if (c.y >= 0) {
      EXPECT_EQ(Px(c.x, c.y), kBorder);
    }
  }
  // A box of no size: nothing to draw on, and the loops have no step.
  Make(0, 0, {0, 0, 10, 10}, {0, 0, 10, 10});
  canvas->ShowRulers = true;
  EXPECT_NO_THROW(canvas->Refresh());

  // Before any view is applied the labels cannot be worked out; the bands still
  // are.
  box = std::make_shared<HeadlessPictureBox>(100, 100);
  canvas = std::make_shared<Plandrix>();
  canvas->Init(box);
  canvas->ShowRulers = true;
  EXPECT_NO_THROW(canvas->Refresh());
  EXPECT_EQ(Px(18, 52), kBorder);
}

// The ruler drawing borrows the back buffer's pen and leaves no grip markers.
TEST_F(RulersTest, LeavesThePenAndTheKnotListAsItFoundThem) {
  Make(200, 200, {0, 0, 200, 200}, {0, 0, 200, 200});
  canvas->DrawKnotStyle(1);
  canvas->ShowRulers = true;
  canvas->Refresh();
  EXPECT_EQ(canvas->KnotCount(), 0);
}

// A label is the text of the tick's world value; drawn here beside a reference
// drawing of the expected text on a blank buffer of the same background.
TEST_F(RulersTest, LabelsCarryTheAskedDecimals) {
  struct Case {
    std::int32_t decimals;
    double xmin;  // the tick at x = at lies at xmin + at / 4
    const char* label;
    int at;       // a labelled tick
  };
  // Labels as long as a tick's spacing less a character stand at every other tick
  // (x = 60, 140, ...), so the last case looks at x = 140.
  const Case cases[] = {
      {2, -12.5, "12.50", 100}, {1, -12.5, "12.5", 100},          {0, -12.75, "12", 100},
      {0, -25.4, "0", 100},     {3, -47.125, "-12.125", 140},
      // A value just below zero rounds to zero without its sign.
      {1, -25.02, "0.0", 100},  {2, -25.004, "0.00", 100},
  };
  constexpr std::int32_t kText = 0x0000FF;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // 840 pixels wide: top ticks every 40 pixels from x = 60; 4 pixels a unit.
    Make(840, 300, {c.xmin, -10, c.xmin + 210, 65}, {c.xmin, -10, c.xmin + 210, 65});
    canvas->InitRulers(Variant::Missing(), Variant::Missing(), Variant::Missing(),
                       Variant::Missing(), Variant::Missing(), Variant(kText), Variant::Missing(),
                       Variant::Missing(), Variant(c.decimals));
    canvas->ShowRulers = true;
    canvas->Refresh();
    int text_pixels = 0;
    ASSERT_NO_FATAL_FAILURE(ExpectTopLabelAt(c.at, c.label, kText, &text_pixels));
    EXPECT_GT(text_pixels, 5);
  }
}

// Seven-digit northings on the left ruler: its labels stand on end, each as long as its
// text, and are left out at ticks closer than that and a character, so no two of them
// touch.
TEST_F(RulersTest, LongLabelsAreSpacedSoThatNoneOverlap) {
  constexpr std::int32_t kText = 0x0000FF;
  // 1 unit a pixel: left ticks every 15 pixels, labels like "5000135" about 30 long.
  Make(400, 300, {1500000, 5000000, 1500400, 5000300}, {1500000, 5000000, 1500400, 5000300});
  canvas->InitRulers(Variant::Missing(), Variant::Missing(), Variant::Missing(),
                     Variant::Missing(), Variant::Missing(), Variant(kText));
  canvas->ShowRulers = true;
  canvas->Refresh();
  // Rows of the left band holding label ink (anything but the band, strip and tick
  // colours), grouped into runs across the gaps between glyphs: one run a label, as
  // long as one text; labels that ran into each other would make one longer run.
  std::vector<std::pair<int, int>> runs;
  for (int y = 24; y < 300; ++y) {
    bool ink = false;
    for (int x = 3; x < 17 && !ink; ++x) {
      const std::int32_t c = Px(x, y);
      ink = c != kInside && c != kOutside && c != kBorder && c != kTick;
    }
    if (!ink) continue;
    if (!runs.empty() && runs.back().second >= y - 3) runs.back().second = y;
    else runs.emplace_back(y, y);
  }
  const float longest = box->TextWidth("5000300");
  const float character = box->TextWidth("0");
  ASSERT_GE(runs.size(), 3u);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(runs[i].second - runs[i].first, longest + 2);
    // Neighbours stand at least a character apart, not a pixel.
    if (i > 0) {
      EXPECT_GE(runs[i].first - runs[i - 1].second - 1, character);
    }
  }
}

// Ticks closer than a unit get the decimals that tell their labels apart ("1.5", not
// "2"), whatever fewer decimals were asked for.
TEST_F(RulersTest, CloseTicksGetTheDecimalsThatTellThemApart) {
  constexpr std::int32_t kText = 0x0000FF;
  // 840 x 300: top ticks every 40 pixels from x = 60, 80 pixels a unit, so 0.5 apart;
  // the tick at x = 100 lies at 0.25 + 1.25 = 1.5.
  Make(840, 300, {0.25, 0, 10.75, 3.75}, {0.25, 0, 10.75, 3.75});
  canvas->InitRulers(Variant::Missing(), Variant::Missing(), Variant::Missing(),
                     Variant::Missing(), Variant::Missing(), Variant(kText), Variant::Missing(),
                     Variant::Missing(), Variant(0));
  canvas->ShowRulers = true;
  canvas->Refresh();
  int text_pixels = 0;
  ASSERT_NO_FATAL_FAILURE(ExpectTopLabelAt(100, "1.5", kText, &text_pixels));
  EXPECT_GT(text_pixels, 5);
}

TEST_F(RulersTest, InitRulersChangesOnlyTheGivenSettings) {
  Make(400, 300, {0, 0, 400, 300}, {0, 0, 400, 300});
  NoLabels();
  // Only the tick colour, by name in mixed case and with trailing arguments
  // left out.
  std::vector<Variant> args = {Variant::Missing(), Variant::Missing(), Variant::Missing(),
                               Variant::Missing(), Variant(std::int32_t{0x00FF00})};
  base::CallByName(*canvas, "initRULERS", base::InvokeKind::Method, args);
  canvas->ShowRulers = true;
  canvas->Refresh();
  EXPECT_EQ(Px(9, 52), 0x00FF00);
  EXPECT_EQ(Px(9, 53), kInside);
  EXPECT_EQ(Px(17, 53), kBorder);
  EXPECT_EQ(box->FontName(), "Tahoma");

  // A wider band, new colours; a value that does not convert changes nothing at
  // all.
  canvas->InitRulers(Variant(std::int32_t{30}), Variant::Missing(),
                     Variant(std::int32_t{0x111111}));
  EXPECT_THROW(
      canvas->InitRulers(Variant(std::int32_t{40}), Variant::Missing(),
                         Variant(std::int32_t{0x222222}), Variant::Missing(), Variant::Missing(),
                         Variant::Missing(), Variant::Missing(), Variant("big")),
      base::Error);
  canvas->Cls();
  canvas->Refresh();
  EXPECT_EQ(Px(27, 150), 0x111111);
  EXPECT_EQ(Px(33, 150), kBuffer);
}

}  // namespace
}  // namespace mdv::drawing
