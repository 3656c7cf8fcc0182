// The control rectangle: hit tests of its handles and body, drawing on the
// target, moving it in invert mode, the world-rectangle hit test, the
// rubber-band box and the late-bound rows.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "platform/host_objects.h"

namespace mdv::drawing {
namespace control_rect_test {

using base::Variant;
using platform::HeadlessPictureBox;

enum : std::int32_t {
  srOutSide = 0,
  srNW = 1,
  srNE = 2,
  srSE = 3,
  srSW = 4,
  srInside = 5,
  srN = 6,
  srE = 7,
  srS = 8,
  srW = 9,
};

constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kBlack = 0;

class ControlRectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CanvasShared() = CanvasSharedState{};
    box = std::make_shared<HeadlessPictureBox>(100, 100);
    canvas = std::make_shared<Plandrix>();
    canvas->Init(box);
    canvas->BackColor(kWhite);
    box->Cls();
  }
  void TearDown() override { CanvasShared() = CanvasSharedState{}; }

  std::int32_t Px(int x, int y) const { return static_cast<std::int32_t>(box->Pixel(x, y)); }
  std::vector<std::int32_t> Picture() const {
    std::vector<std::int32_t> p;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) p.push_back(Px(x, y));
    }
    return p;
  }

  std::shared_ptr<HeadlessPictureBox> box;
  std::shared_ptr<Plandrix> canvas;
};

struct Hit {
  float x, y;
  std::int32_t mode;
  std::int32_t zone;
};

void ExpectHits(Plandrix& c, const std::vector<Hit>& hits) {
  for (const Hit& h : hits) {
    SCOPED_TRACE(std::to_string(h.x) + ", " + std::to_string(h.y) + " mode " +
                 std::to_string(h.mode));
    EXPECT_EQ(c.ctl_HitTestRect(h.x, h.y, h.mode), h.zone);
  }
}

TEST_F(ControlRectTest, HitTestFindsEachHandleTheBodyAndTheOutside) {
  canvas->ctl_SetRect(rect_type{10, 10, 20, 20});  // (10, 10)-(30, 30), centre (20, 20)
  ExpectHits(*canvas, {
                          {10, 10, 0, srNW},
                          {30, 10, 0, srNE},
                          {30, 30, 0, srSE},
                          {10, 30, 0, srSW},
                          {20, 10, 0, srN},
                          {30, 20, 0, srE},
                          {20, 30, 0, srS},
                          {10, 20, 0, srW},
                          {20, 20, 0, srInside},
                          {7, 7, 0, srNW},
                          {33, 33, 0, srSE},
                          {6.5f, 6.5f, 0, srOutSide},
                          {33.5f, 33.5f, 0, srOutSide},
                          {13, 13, 0, srNW},
                          {13.5f, 13.5f, 0, srInside},
                          {50, 50, 0, srOutSide},
                          // Edges away from the handles.
                          {15, 10, 0, srInside},
                          {15, 9.5f, 0, srOutSide},
                          {30, 23, 0, srE},
                          {30, 24, 0, srInside},
                          {30.5f, 25, 0, srOutSide},
                          // Mode 1: body only; corners are inside, a pixel beyond is not.
                          {10, 10, 1, srInside},
                          {30, 30, 1, srInside},
                          {9, 10, 1, srOutSide},
                          {30, 31, 1, srOutSide},
                          {20, 10, 1, srInside},
                          {7, 7, 1, srOutSide},
                          {20, 20, 2, srInside},
                      });
}

TEST_F(ControlRectTest, HitTestOfDegenerateRectangles) {
  // No size: all handles overlap and the last one tested wins.
  canvas->ctl_SetRect(rect_type{40, 40, 0, 0});
  ExpectHits(*canvas, {{40, 40, 0, srW},
                       {43, 37, 0, srW},
                       {44, 40, 0, srOutSide},
                       {40, 40, 1, srInside},
                       {41, 40, 1, srOutSide}});
  // Negative size: the body is never inside, the handles still count.
  canvas->ctl_SetRect(rect_type{40, 40, -20, -20});
  ExpectHits(*canvas, {{40, 40, 0, srNW},
                       {20, 20, 0, srSE},
                       {30, 30, 0, srOutSide},
                       {30, 30, 1, srOutSide},
                       {30, 40, 0, srN}});
  // Cleared: a point-sized rectangle at the origin.
  canvas->ctl_clear();
  ExpectHits(*canvas, {{0, 0, 0, srW}, {-3, 3, 0, srW}, {0, 0, 1, srInside}});
  // A pointer far away, or not a number, is outside.
  canvas->ctl_SetRect(rect_type{10, 10, 20, 20});
  ExpectHits(*canvas, {{1e30f, 1e30f, 0, srOutSide}, {-1e30f, 20, 1, srOutSide}});
  // A rectangle reaching past the Long range raises an overflow, as its sums
  // did.
  canvas->ctl_SetRect(rect_type{INT32_MAX - 5, 0, 10, 10});
  try {
    canvas->ctl_HitTestRect(0, 0);
    ADD_FAILURE() << "no overflow";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrOverflow);
  }
}

// Outline in the pen colour, then the handles: filled squares of 7 x 7 with a
// ring in the back colour, leaving a 5 x 5 core.
TEST_F(ControlRectTest, DrawRectDrawsOutlineAndHandlesOnTheTarget) {
  canvas->ctl_SetRect(rect_type{20, 20, 40, 30});  // to (60, 50), centre (40, 35)
  canvas->ctl_DrawRect(1);
  EXPECT_EQ(Px(20, 20), kBlack);
  EXPECT_EQ(Px(60, 50), kBlack);
  EXPECT_EQ(Px(40, 20), kBlack);
  EXPECT_EQ(Px(40, 35), kWhite);
  EXPECT_EQ(Px(22, 22), kWhite);  // no handles in mode 1

  box->Cls();
  canvas->ctl_DrawRect();
  const int hx[] = {20, 60, 60, 20, 20, 60, 40, 40};
  const int hy[] = {20, 20, 50, 50, 35, 35, 20, 50};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE("handle " + std::to_string(i));
    EXPECT_EQ(Px(hx[i] + 2, hy[i] + 2), kBlack);
    EXPECT_EQ(Px(hx[i] - 2, hy[i] - 2), kBlack);
    EXPECT_EQ(Px(hx[i] + 3, hy[i] + 1), kWhite);
    EXPECT_EQ(Px(hx[i] - 1, hy[i] - 3), kWhite);
  }
  // The back buffer is not touched: the next copy of it wipes the rectangle.
  canvas->Cls();
  canvas->ctl_DrawRect();
  canvas->Refresh();
  EXPECT_EQ(Px(20, 20), kWhite);
}

TEST_F(ControlRectTest, OddSizesPutTheDrawnMiddleHandlesHalfToEven) {
  canvas->ctl_SetRect(rect_type{20, 20, 41, 31});  // centres 40.5 and 35.5
  canvas->ctl_DrawRect();
  // N at (40, 20) and W at (20, 36): black cores two pixels either way, then
  // the ring.
  EXPECT_EQ(Px(38, 20), kBlack);
  EXPECT_EQ(Px(43, 20), kWhite);
  EXPECT_EQ(Px(20, 34), kBlack);
  EXPECT_EQ(Px(20, 39), kWhite);
}

// Moving: erase where it was last drawn, draw at the pointer; the rectangle
// keeps its size and its corner follows the pointer from the drag start.
TEST_F(ControlRectTest, AnimateRectMoveFollowsThePointerAndErasesBehind) {
  const std::vector<std::int32_t> blank = Picture();
  canvas->ctl_SetRect(rect_type{20, 20, 21, 11});
  canvas->tmpSx = canvas->tmpBx = 25;
  canvas->tmpSy = canvas->tmpBy = 25;
  box->DrawMode(6);  // the host draws it in invert mode, so the first move erases it
  canvas->ctl_DrawRect();
  box->DrawMode(13);
  const std::vector<std::int32_t> at_start = Picture();

  // Same place: erased and redrawn, the picture is unchanged.
  canvas->ctl_AnimateRectMove(25, 25);
  EXPECT_EQ(Picture(), at_start);
  EXPECT_EQ(box->DrawMode(), 13);

  struct Step {
    float x, y;
    std::int32_t left, top;
  };
  const Step steps[] = {
      {30, 27, 25, 22}, {30.5f, 27.5f, 26, 22}, {24.5f, 26.5f, 20, 22}, {45, 60, 40, 55}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.y));
    canvas->ctl_AnimateRectMove(s.x, s.y);
    canvas->tmpBx = s.x;
    canvas->tmpBy = s.y;
    // Only the new rectangle is on the target.
    const std::int32_t l = s.left, t = s.top;
    EXPECT_EQ(canvas->ctl_HitTestRect(static_cast<float>(l + 10), static_cast<float>(t), 1),
              srInside);
    EXPECT_EQ(canvas->ctl_HitTestRect(static_cast<float>(l) - 0.5f, static_cast<float>(t), 1),
              srOutSide);
    EXPECT_EQ(canvas->ctl_HitTestRect(static_cast<float>(l + 21), static_cast<float>(t + 11), 1),
              srInside);
    EXPECT_EQ(canvas->ctl_HitTestRect(static_cast<float>(l + 21), static_cast<float>(t) - 0.5f, 1),
              srOutSide);
    EXPECT_EQ(Px(l + 6, t), kBlack);
    EXPECT_EQ(Px(l + 6, t - 1), kWhite);
  }
  // Moving back to the start and erasing leaves a blank target.
  canvas->ctl_AnimateRectMove(25, 25);
  box->DrawMode(6);
  canvas->ctl_DrawRect();
  EXPECT_EQ(Picture(), blank);
}

TEST_F(ControlRectTest, AnimateRectMoveFarAwayRaisesAndLeavesTheTargetAlone) {
  canvas->ctl_SetRect(rect_type{20, 20, 10, 10});
  const std::vector<std::int32_t> before = Picture();
  box->DrawMode(13);
  EXPECT_THROW(canvas->ctl_AnimateRectMove(3e9f, 10), base::Error);
  EXPECT_EQ(Picture(), before);
  EXPECT_EQ(box->DrawMode(), 13);
  EXPECT_EQ(canvas->ctl_HitTestRect(25, 25, 1), srInside);  // not moved
}

TEST_F(ControlRectTest, RubberBandBoxIsDottedInvertedAndErasesItself) {
  const std::vector<std::int32_t> blank = Picture();
  canvas->tmpSx = canvas->tmpBx = 10;
  canvas->tmpSy = canvas->tmpBy = 10;
  box->DrawStyle(0);
  canvas->UT_AnimateHotSpot(50, 40);
  EXPECT_EQ(box->DrawMode(), 13);
  EXPECT_EQ(box->DrawStyle(), 0);
  int dark = 0;
  for (int x = 10; x <= 50; ++x) dark += Px(x, 40) == kBlack;
  EXPECT_GT(dark, 5);
  EXPECT_EQ(Px(30, 25), kWhite);

  canvas->tmpBx = 50;
  canvas->tmpBy = 40;
  canvas->UT_AnimateHotSpot(70, 80);
  canvas->tmpBx = 70;
  canvas->tmpBy = 80;
  for (int x = 11; x < 50; ++x) EXPECT_EQ(Px(x, 40), kWhite);  // the old box is gone
  // Back to a box of no size at the press point.
  canvas->UT_AnimateHotSpot(10, 10);
  EXPECT_EQ(Picture(), blank);
}

TEST_F(ControlRectTest, WorldHitTestUsesThreePixelsOfTolerance) {
  float vx0 = 0, vy0 = 0, vx1 = 100, vy1 = 100;
  canvas->SetBoxViewPort(vx0, vy0, vx1, vy1);
  double x0 = 0, y0 = 0, x1 = 50, y1 = 50;  // 2 pixels a unit: t = 1.5
  canvas->SetBoxWindow(x0, y0, x1, y1);
  ASSERT_TRUE(canvas->SetViewPort());
  struct Case {
    double x, y, x1, y1, x2, y2;
    std::int32_t zone;
  };
  const Case cases[] = {
      {10, 10, 10, 10, 20, 20, srNW},
      {20, 10, 10, 10, 20, 20, srNE},
      {20, 20, 10, 10, 20, 20, srSE},
      {10, 20, 10, 10, 20, 20, srSW},
      {8.6, 8.6, 10, 10, 20, 20, srNW},
      {8.4, 10, 10, 10, 20, 20, srOutSide},
      {15, 15, 10, 10, 20, 20, srInside},
      {15, 10, 10, 10, 20, 20, srInside},
      {15, 9.9, 10, 10, 20, 20, srOutSide},
      {21, 15, 10, 10, 20, 20, srOutSide},
      // Reversed: the corners are found, the body never.
      {20, 10, 20, 10, 10, 20, srNW},
      {15, 15, 20, 10, 10, 20, srOutSide},
      // Zero size: every corner hit, the last wins.
      {5, 5, 5, 5, 5, 5, srSW},
      {1e300, 0, 10, 10, 20, 20, srOutSide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    EXPECT_EQ(canvas->UT_HitTestRect(c.x, c.y, c.x1, c.y1, c.x2, c.y2), c.zone);
  }
}

TEST_F(ControlRectTest, NothingIsDrawnBeforeInit) {
  Plandrix unbound;
  unbound.ctl_SetRect(rect_type{1, 2, 3, 4});
  EXPECT_NO_THROW(unbound.ctl_DrawRect());
  EXPECT_NO_THROW(unbound.ctl_AnimateRectMove(5, 5));
  EXPECT_NO_THROW(unbound.UT_AnimateHotSpot(5, 5));
  EXPECT_EQ(unbound.ctl_HitTestRect(2, 3, 1), srInside);
}

TEST_F(ControlRectTest, LateBoundRowsInMixedCase) {
  base::VariantArray rect = base::VariantArray::Vector(base::VarKind::Long, 0, 3);
  rect.Set(0, Variant(std::int32_t{10}));
  rect.Set(1, Variant(std::int32_t{10}));
  rect.Set(2, Variant(std::int32_t{20}));
  rect.Set(3, Variant(std::int32_t{20}));
  std::vector<Variant> set_args = {Variant(std::move(rect))};
  base::CallByName(*canvas, "CTL_SETRECT", base::InvokeKind::Method, set_args);

  std::vector<Variant> hit = {Variant(7.0f), Variant(7.0f)};
  EXPECT_EQ(base::CallByName(*canvas, "Ctl_HitTestRect", base::InvokeKind::Method, hit).ToLong(),
            srNW);
  hit.push_back(Variant(std::int32_t{1}));
  EXPECT_EQ(base::CallByName(*canvas, "ctl_hittestrect", base::InvokeKind::Method, hit).ToLong(),
            srOutSide);

  std::vector<Variant> draw;
  base::CallByName(*canvas, "CTL_DRAWRECT", base::InvokeKind::Method, draw);
  EXPECT_EQ(Px(20, 10), kBlack);

  std::vector<Variant> move = {Variant(0.0f), Variant(0.0f), Variant(std::int32_t{1})};
  base::CallByName(*canvas, "ctl_animaterectmove", base::InvokeKind::Method, move);
  base::CallByName(*canvas, "Ctl_Clear", base::InvokeKind::Method, draw);
  std::vector<Variant> origin = {Variant(0.0f), Variant(0.0f), Variant(std::int32_t{1})};
  EXPECT_EQ(base::CallByName(*canvas, "ctl_HitTestRect", base::InvokeKind::Method, origin).ToLong(),
            srInside);

  std::vector<Variant> band = {Variant(1.0f), Variant(1.0f)};
  base::CallByName(*canvas, "ut_animatehotspot", base::InvokeKind::Method, band);
  EXPECT_EQ(box->DrawMode(), 13);

  float vx0 = 0, vy0 = 0, vx1 = 100, vy1 = 100;
  canvas->SetBoxViewPort(vx0, vy0, vx1, vy1);
  double x0 = 0, y0 = 0, x1 = 100, y1 = 100;
  canvas->SetBoxWindow(x0, y0, x1, y1);
  canvas->SetViewPort();
  std::vector<Variant> world = {Variant(5.0), Variant(5.0),  Variant(0.0),
                                Variant(0.0), Variant(10.0), Variant(10.0)};
  EXPECT_EQ(base::CallByName(*canvas, "UT_HITTESTRECT", base::InvokeKind::Method, world).ToLong(),
            srInside);

  // A rectangle that is not four numbers is a type mismatch.
  std::vector<Variant> bad = {Variant(std::int32_t{3})};
  try {
    base::CallByName(*canvas, "ctl_SetRect", base::InvokeKind::Method, bad);
    ADD_FAILURE() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrTypeMismatch);
  }
}

}  // namespace control_rect_test
}  // namespace mdv::drawing
