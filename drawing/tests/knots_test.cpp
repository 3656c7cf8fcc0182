// Knots: what drawing registers under each style, where knot i lies, and the hit test.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/capture_p.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"

namespace mdv::drawing {
namespace knots_test {

namespace gdi = platform::gdi;
using platform::HeadlessPictureBox;

constexpr std::int32_t kWhite = 0xFFFFFF;
// Red sits in the low byte, the order COLORREF uses.
constexpr std::int32_t kRed = 0x0000FF;

using Points = std::vector<std::pair<std::int32_t, std::int32_t>>;

class KnotsTest : public ::testing::Test {
 protected:
  // The reset comes first because style and display list are shared by all canvases in the
  // process, and an earlier test could have changed them.
  void SetUp() override {
    Reset();
    box = std::make_shared<HeadlessPictureBox>(100, 100);
    canvas = std::make_shared<Plandrix>();
    canvas->Init(box);
    // The four corners are passed as variables because the setters take them by reference.
    float v0 = 0, v1 = 0, v2 = 100, v3 = 100;
    canvas->SetBoxViewPort(v0, v1, v2, v3);
    // The world window has the size of the box, 100 by 100, so one unit is one pixel and only y is
    // flipped: world y 90 is pixel row 10.
    double w0 = 0, w1 = 0, w2 = 100, w3 = 100;
    canvas->SetBoxWindow(w0, w1, w2, w3);
    canvas->SetViewPort();
    canvas->BackColor(kWhite);
    canvas->Cls();
  }
  void TearDown() override { Reset(); }
  static void Reset() {
    CanvasShared() = CanvasSharedState{};
    SharedDisplayList() = DisplayListState{};
  }

  Points Knots() const {
    Points out;
    // Knot numbers start at 1 and run up to and including the count.
    for (std::int32_t i = 1; i <= canvas->KnotCount(); ++i) {
      // Starting from -1 makes a knot whose coordinates were never filled in stand out.
      std::int32_t x = -1, y = -1;
      canvas->KnotGetPoint(i, x, y);
      out.emplace_back(x, y);
    }
    return out;
  }

  std::shared_ptr<HeadlessPictureBox> box;
  std::shared_ptr<Plandrix> canvas;
};

TEST_F(KnotsTest, StyleIsSharedAndTransparentRegistersNothing) {
  EXPECT_EQ(canvas->DrawKnotStyle(), cwTransparent);
  canvas->dwLine(10, 90, 60, 40, kRed);
  EXPECT_EQ(canvas->KnotCount(), 0);

  // This canvas has no box and is never initialised, which is enough to show that the style lives
  // outside the instance.
  Plandrix other;
  other.DrawKnotStyle(cwHEavy);
  EXPECT_EQ(canvas->DrawKnotStyle(), cwHEavy);
  other.DrawKnotStyle(7);  // any value is kept
  EXPECT_EQ(canvas->DrawKnotStyle(), 7);
}

TEST_F(KnotsTest, DrawingRegistersTheDrawnEnds) {
  canvas->DrawKnotStyle(cwLight);
  // World y up: (10, 90) is pixel (10, 10).
  canvas->dwLine(10, 90, 60, 40, kRed);
  canvas->dwPoint(30, 70, kRed);
  // Crossing the whole area: the clipped ends are registered.
  canvas->dwLine(-50, 50, 150, 50, kRed);
  // Two knots for each of the three calls. The point counts as a short line, from its pixel (30,
  // 30) to the next one on the right, (31, 30).
  ASSERT_EQ(canvas->KnotCount(), 6);
  const Points k = Knots();
  EXPECT_EQ(k[0], std::make_pair(10, 10));
  EXPECT_EQ(k[1], std::make_pair(60, 60));
  EXPECT_EQ(k[2], std::make_pair(30, 30));
  EXPECT_EQ(k[3], std::make_pair(31, 30));
  EXPECT_EQ(k[4].second, 50);
  EXPECT_EQ(k[5].second, 50);
  // The exact clipped columns are left open; they only have to lie within the drawing area.
  EXPECT_GE(k[4].first, 0);
  EXPECT_LE(k[5].first, 100);

  // The marker is painted around the knot: back colour frame, inverse inside.
  EXPECT_EQ(gdi::GetPixel(canvas->hDC(), 10 - 3, 10 - 3), static_cast<gdi::COLORREF>(kWhite));
  // The inside of the marker inverts what was there, so the white background turns to 0.
  EXPECT_EQ(gdi::GetPixel(canvas->hDC(), 10 - 2, 10 - 2), 0u);

  canvas->Cls();
  EXPECT_EQ(canvas->KnotCount(), 0);
}

TEST_F(KnotsTest, NothingIsRegisteredWhileCapturing) {
  canvas->DrawKnotStyle(cwHEavy);
  canvas->BufferState("StartCapture");
  canvas->dwLine(10, 90, 60, 40, kRed);
  EXPECT_EQ(canvas->KnotCount(), 0);
  // Still in capture mode after this call, as the next line, which also registers nothing, shows.
  canvas->ZoomCaptureExtents(true);
  canvas->dwLine(10, 90, 60, 40, kRed);
  EXPECT_EQ(canvas->KnotCount(), 0);
  // The replay draws, so it registers.
  canvas->ZoomCaptureExtents(false);
  canvas->Refresh();
  // Two dwLine calls were made, yet one pair of knots is expected after the replay.
  EXPECT_EQ(Knots(), (Points{{10, 10}, {60, 60}}));
}

TEST_F(KnotsTest, HitTestCoversNinePixelsAroundEachKnot) {
  canvas->DrawKnotStyle(cwLight);
  canvas->dwLine(20, 80, 70, 30, kRed);  // knots at (20, 20) and (70, 70)
  ASSERT_EQ(canvas->KnotCount(), 2);
  struct Case {
    float x, y;
    bool hit;
  };
  // The reach is four pixels each way, limits included: 4 + 1 + 4 makes nine. From the knot at 20,
  // 24 and 16 hit while 24.5 and 15.5 miss, so fractions are not rounded to the nearest pixel
  // first.
  const Case cases[] = {
      {20, 20, true},   {24, 16, true},  {16, 24, true},   {24.5f, 20, false},
      {20, 15.5f, false}, {70, 74, true}, {74.1f, 74, false}, {45, 45, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(canvas->OnKnot(c.x, c.y), c.hit);
  }
  // The hit area does not depend on the style.
  canvas->DrawKnotStyle(cwHEavy);
  EXPECT_TRUE(canvas->OnKnot(24, 24));
  EXPECT_FALSE(canvas->OnKnot(25, 24));
}

TEST_F(KnotsTest, OutOfRangeIndexGivesTheOriginAndEmptyListMissesEverything) {
  // With an empty list even (0, 0) misses, although that is the point an invalid index reports.
  EXPECT_FALSE(canvas->OnKnot(0, 0));
  canvas->DrawKnotStyle(cwLight);
  canvas->dwLine(20, 80, 70, 30, kRed);
  // Two knots exist, so 1 and 2 are valid and 3 is the first index past the end.
  for (std::int32_t i : {0, -1, 3, 1000}) {
    SCOPED_TRACE(i);
    // Starting from 9 proves that the call writes the zeros itself.
    std::int32_t x = 9, y = 9;
    canvas->KnotGetPoint(i, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
  }
}

TEST_F(KnotsTest, LateBoundMembersReachTheKnots) {
  canvas->DrawKnotStyle(cwLight);
  canvas->dwLine(20, 80, 70, 30, kRed);
  base::Object& o = *canvas;
  const int getPoint = o.GetMemberId("knotgetpoint");
  ASSERT_GE(getPoint, 0);
  // The two empty slots receive x and y, since late-bound calls return by-reference results in the
  // argument list.
  std::vector<base::Variant> args = {base::Variant(std::int32_t{2}), base::Variant(),
                                     base::Variant()};
  o.Invoke(getPoint, base::InvokeKind::Method, args);
  EXPECT_EQ(args[1].ToLong(), 70);
  EXPECT_EQ(args[2].ToLong(), 70);
  std::vector<base::Variant> none;
  EXPECT_EQ(o.Invoke(o.GetMemberId("KnotCount"), base::InvokeKind::Method, none).ToLong(), 2);
  // Three pixels off the knot at (20, 20) in both directions, within the reach of four.
  std::vector<base::Variant> at = {base::Variant(23.0f), base::Variant(17.0f)};
  EXPECT_TRUE(o.Invoke(o.GetMemberId("OnKnot"), base::InvokeKind::Method, at).ToBool());
}

}  // namespace knots_test
}  // namespace mdv::drawing
