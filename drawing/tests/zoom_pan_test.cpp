// Zoom commands, zoom to a rectangle and to a paper scale, drag pan and drag zoom, the
// zoom factor, and scroll bars over map coordinates.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "platform/host_objects.h"

namespace mdv::drawing {
namespace zoom_pan_test {

using platform::HeadlessPictureBox;
using platform::HeadlessScrollBar;

// Serves for viewports in pixels as well as extents and windows in world units.
struct Box {
  double xmin, ymin, xmax, ymax;
};

// Text for failure traces only: %g keeps six significant digits, so large map coordinates appear
// rounded.
std::string Show(const Box& b) {
  char text[128];
  std::snprintf(text, sizeof text, "(%g, %g)-(%g, %g)", b.xmin, b.ymin, b.xmax, b.ymax);
  return text;
}

void ExpectBox(const Box& got, const Box& want, double tolerance) {
  SCOPED_TRACE("got " + Show(got) + ", want " + Show(want));
  EXPECT_NEAR(got.xmin, want.xmin, tolerance);
  EXPECT_NEAR(got.ymin, want.ymin, tolerance);
  EXPECT_NEAR(got.xmax, want.xmax, tolerance);
  EXPECT_NEAR(got.ymax, want.ymax, tolerance);
}

// Gives 0 when nothing is thrown. Exceptions other than base::Error pass through and fail the
// test.
int ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.number();
  }
  return 0;
}

// A canvas bound to a picture box of the given pixel size.
struct Canvas {
  Canvas(int width, int height)
      : box(std::make_shared<HeadlessPictureBox>(width, height)),
        canvas(std::make_shared<Plandrix>()) {
    // Canvas calls such as Zoom have nothing to act on until the box is bound here.
    canvas->Init(box);
  }
  // Viewport, extents and window set as a host does, then applied.
  bool Set(const Box& viewport, const Box& extents, const Box& window) {
    float v0 = static_cast<float>(viewport.xmin), v1 = static_cast<float>(viewport.ymin);
    float v2 = static_cast<float>(viewport.xmax), v3 = static_cast<float>(viewport.ymax);
    canvas->SetBoxViewPort(v0, v1, v2, v3);
    // Copies keep the caller's boxes apart from the variables handed to the canvas.
    Box e = extents, w = window;
    canvas->SetBoxWindow(e.xmin, e.ymin, e.xmax, e.ymax);
    canvas->SetView(w.xmin, w.ymin, w.xmax, w.ymax);
    // The three settings take effect together here; callers assert the result before they rely on
    // the window.
    return canvas->SetViewPort();
  }
  Box Window() const {
    Box b{};
    canvas->GetCurrentView(b.xmin, b.ymin, b.xmax, b.ymax);
    return b;
  }
  std::shared_ptr<HeadlessPictureBox> box;
  std::shared_ptr<Plandrix> canvas;
};

class ZoomPanTest : public ::testing::Test {
 protected:
  // The shared state outlives a single canvas, so it is reset on both sides of a test. Otherwise
  // an inverted origin set by one test would carry over into the next.
  void SetUp() override { CanvasShared() = CanvasSharedState{}; }
  void TearDown() override { CanvasShared() = CanvasSharedState{}; }
};

// From an 80 x 40 window centred on (40, 20), zooming in gives 60 x 30 and zooming out 120 x 60
// about the same centre. The margin for the extents is 400 / 40 = 10 across and 200 / 40 = 5 up.
// The width command takes x from the extents but keeps the window's centre in y: 200 units high
// about 20 is -80 to 120.
TEST_F(ZoomPanTest, ZoomCommandsAndTheLastWindow) {
  const Box start{0, 0, 80, 40};
  struct Case {
    const char* what;
    std::int32_t command;
    Box window;
  } cases[] = {
      {"in: three quarters about the centre", VIEW_ZOOM_IN, {10, 5, 70, 35}},
      {"out: one and a half", VIEW_ZOOM_OUT, {-20, -10, 100, 50}},
      {"extents with a 1/40 margin", VIEW_ZOOM_EXTENTS, {-10, -5, 410, 205}},
      {"extents exactly", VIEW_ZOOM_MAX, {0, 0, 400, 200}},
      {"width across the viewport", VIEW_ZOOM_WIDTH, {0, -80, 400, 120}},
      {"selection keeps the window", VIEW_ZOOM_SELECTION, start},
      {"forced extents keep the window", VIEW_FORCE_EXTENTS, start},
      {"unknown command", 99, start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas t(400, 200);  // the viewport's aspect is the window's: no fitting
    ASSERT_TRUE(t.Set({0, 0, 400, 200}, {0, 0, 400, 200}, start));
    t.canvas->Zoom(c.command);
    ExpectBox(t.Window(), c.window, 1e-6);
    // The last-window command swaps the current and previous windows, so a second call returns to
    // the window the command gave.
    t.canvas->Zoom(VIEW_ZOOM_LAST);
    ExpectBox(t.Window(), start, 1e-6);
    t.canvas->Zoom(VIEW_ZOOM_LAST);
    ExpectBox(t.Window(), c.window, 1e-6);
  }
}

// A line or a point as extents has no area to fit. The width command needs only a width: the
// horizontal line gives 300 units across, 300 * 200 / 400 = 150 high, centred on the window's y of
// 20, hence -55 to 95.
TEST_F(ZoomPanTest, CommandsThatTakeTheExtentsKeepTheWindowWhenTheyGiveNoArea) {
  const Box start{0, 0, 80, 40};
  const Box vertical{5, 0, 5, 100}, horizontal{0, 7, 300, 7}, point{3, 3, 3, 3};
  struct Case {
    Box extents;
    std::int32_t command;
    Box window;
  } cases[] = {
      {vertical, VIEW_ZOOM_EXTENTS, start},
      {vertical, VIEW_ZOOM_MAX, start},
      {vertical, VIEW_ZOOM_WIDTH, start},
      {horizontal, VIEW_ZOOM_EXTENTS, start},
      {horizontal, VIEW_ZOOM_MAX, start},
      {horizontal, VIEW_ZOOM_WIDTH, {0, -55, 300, 95}},  // the height comes from the viewport
      {point, VIEW_ZOOM_EXTENTS, start},
      {point, VIEW_ZOOM_MAX, start},
      {point, VIEW_ZOOM_WIDTH, start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.extents) + " command " + std::to_string(c.command));
    Canvas t(400, 200);
    ASSERT_TRUE(t.Set({0, 0, 400, 200}, c.extents, start));
    t.canvas->Zoom(c.command);
    ExpectBox(t.Window(), c.window, 1e-9);
    // The kept window must still be one that can be applied.
    EXPECT_TRUE(t.canvas->SetViewPort());
  }
  Plandrix unbound;
  unbound.Zoom(VIEW_ZOOM_IN);  // nothing before Init
}

TEST_F(ZoomPanTest, ZoomWindowTakesCornersInAnyOrder) {
  Canvas t(400, 400);
  // Viewport, starting window and the requested 10 x 15 rectangle share one aspect ratio, so the
  // result shows the corner sorting without any fitting.
  ASSERT_TRUE(t.Set({0, 0, 100, 150}, {0, 0, 100, 100}, {0, 0, 100, 150}));
  t.canvas->ZoomWindow(10, 20, 0, 5);
  ExpectBox(t.Window(), {0, 5, 10, 20}, 1e-9);
  t.canvas->Zoom(VIEW_ZOOM_LAST);
  ExpectBox(t.Window(), {0, 0, 100, 150}, 1e-9);
}

// The pixel distance is divided by the scale: 10 pixels right is 5 units, so the window runs from
// -5 to 195. Screen y grows downwards and world y upwards, so 20 pixels down adds 10 to the
// window's y.
TEST_F(ZoomPanTest, DragPanMovesTheDrawingWithThePointer) {
  struct Case {
    float x1, y1, x2, y2;
    Box window;
  } cases[] = {
      {100, 100, 110, 100, {-5, 0, 195, 100}},  // right: the window goes left
      {100, 100, 100, 120, {0, 10, 200, 110}},  // down: the window goes up (y up)
      {50, 60, 50, 60, {0, 0, 200, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x2 - c.x1) + ", " + std::to_string(c.y2 - c.y1));
    Canvas t(400, 200);  // 2 pixels per unit
    ASSERT_TRUE(t.Set({0, 0, 400, 200}, {0, 0, 200, 100}, {0, 0, 200, 100}));
    t.canvas->DinamicPAN(c.x1, c.y1, c.x2, c.y2);
    ExpectBox(t.Window(), c.window, 1e-5);
  }
}

// Half the pixel distance, in units, goes on at each side: 20 pixels down is 10 units, so 0 to 100
// becomes -10 to 110. Moving up 200 pixels pulls each side in by 100, which swaps the edges to 100
// and 0 before they are put in order.
TEST_F(ZoomPanTest, DragZoomGrowsWhenThePointerMovesDownInEitherOrientation) {
  struct Case {
    bool inverted;
    float prev, cur;
    Box window;
  } cases[] = {
      {false, 100, 120, {-10, -10, 110, 110}},
      {true, 100, 120, {-10, -10, 110, 110}},
      {false, 120, 100, {10, 10, 90, 90}},
      {false, 300, 100, {0, 0, 100, 100}},  // shrunk through itself: corners put in order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.prev) + " -> " + std::to_string(c.cur) +
                 (c.inverted ? " inverted" : ""));
    // Set before the canvas is made, so its setup and the drag run in the same orientation.
    CanvasShared().gInvertOrigin = c.inverted;
    Canvas t(200, 200);  // 2 pixels per unit
    ASSERT_TRUE(t.Set({0, 0, 200, 200}, {0, 0, 100, 100}, {0, 0, 100, 100}));
    t.canvas->DinamicZoom(c.prev, c.cur);
    ExpectBox(t.Window(), c.window, 1e-5);
  }
}

TEST_F(ZoomPanTest, ZoomScaleFitsThePaperAndPutsTheLowerLeftCorner) {
  Canvas t(800, 400);  // 211.67 x 105.83 mm at 96 dots per inch
  ASSERT_TRUE(t.Set({0, 0, 800, 400}, {1000, 2000, 1100, 2050}, {1000, 2000, 1100, 2050}));
  t.canvas->ZoomScale(500, 0, 0);  // a world unit of a metre
  // Paper width in millimetres times the scale, over 1000 millimetres per unit: 211.67 * 500 /
  // 1000 = 105.83. The height is half of that because the viewport is 2 to 1.
  const double width = 500 * (800 * 25.4 / 96) / 1000;
  ExpectBox(t.Window(), {0, 0, width, width / 2}, 1e-3);
  EXPECT_NEAR(width, 105.83, 5e-3);

  t.canvas->ZoomScale(1, 1000, 2000, 1);  // full size, a world unit of a millimetre
  ExpectBox(t.Window(), {1000, 2000, 1000 + 211.6667, 2000 + 105.8333}, 1e-3);

  // The refused calls below must leave this window exactly as it is, hence the tolerance of 0.
  const Box kept = t.Window();
  struct Bad {
    const char* what;
    double scale, um;
    int error;
  } bad[] = {
      {"no millimetres per unit", 500, 0, base::kErrDivisionByZero},
      {"scale 0", 0, 1000, base::kErrInvalidCall},
      {"negative scale", -500, 1000, base::kErrInvalidCall},
      {"negative conversion", 500, -1000, base::kErrInvalidCall},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(ErrorNumber([&] { t.canvas->ZoomScale(b.scale, 0, 0, b.um); }), b.error);
    ExpectBox(t.Window(), kept, 0);
  }
}

// The factor is a whole percentage. Zooming in shows 75 of 100 units, and 100 / 75 gives 133.
TEST_F(ZoomPanTest, ZoomFactorComparesTheExtentsWithTheTargetWidth) {
  Canvas t(400, 400);
  ASSERT_TRUE(t.Set({0, 0, 400, 400}, {0, 0, 100, 100}, {0, 0, 100, 100}));
  EXPECT_EQ(t.canvas->getZoomFactor(), 100);
  t.canvas->Zoom(VIEW_ZOOM_IN);
  EXPECT_EQ(t.canvas->getZoomFactor(), 133);
  t.canvas->Zoom(VIEW_ZOOM_LAST);
  // The box's left offset comes off the target width: 400 - 100 = 300 pixels, and 400 / 300 is
  // again 133.
  t.box->SetLeft(100);
  EXPECT_EQ(t.canvas->getZoomFactor(), 133);
  t.box->SetLeft(400);  // no width left: the failing step gives 0
  EXPECT_EQ(t.canvas->getZoomFactor(), 0);
  Plandrix unbound;
  EXPECT_EQ(unbound.getZoomFactor(), 0);
}

// ---- Scroll bars -------------------------------------------------------------------------

struct Bars {
  std::shared_ptr<HeadlessScrollBar> h = std::make_shared<HeadlessScrollBar>();
  std::shared_ptr<HeadlessScrollBar> v = std::make_shared<HeadlessScrollBar>();
  // What each scroll call returned, in event order, so a test can tell a refused scroll from one
  // that was carried out.
  std::vector<bool> h_results, v_results;

  // Bars 16 pixels thick whose change events scroll the canvas, as the host wires them.
  void BindTo(Plandrix& canvas) {
    // The thickness has to be known before binding, since the layout is worked out from it.
    h->Height(16);
    v->Width(16);
    // The handlers hold this object and the canvas by reference, so a bound Bars must not be
    // copied or moved, and both must live as long as the bars can raise events.
    h->SetOnChange([this, &canvas] { h_results.push_back(canvas.ScrollHorizontal()); });
    v->SetOnChange([this, &canvas] { v_results.push_back(canvas.ScrollVertical()); });
    canvas.BindScrollBars(h, v);
  }
};

TEST_F(ZoomPanTest, BarsAreLaidOutAlongTheRightAndBottomEdges) {
  Canvas t(400, 300);
  Bars bars;
  bars.BindTo(*t.canvas);
  // 400 - 16 = 384. The vertical bar takes the full height, and the horizontal one stops at 384 so
  // that they do not overlap in the corner.
  EXPECT_EQ(bars.v->Left(), 384);
  EXPECT_EQ(bars.v->Top(), 0);
  EXPECT_EQ(bars.v->Height(), 300);
  EXPECT_EQ(bars.h->Top(), 284);
  EXPECT_EQ(bars.h->Left(), 0);
  EXPECT_EQ(bars.h->Width(), 384);

  auto lone = std::make_shared<HeadlessScrollBar>();
  lone->Height(10);
  // Either bar may be missing: with no vertical bar the horizontal one gets the full 400 pixels,
  // and its top is 300 - 10 = 290.
  t.canvas->BindScrollBars(lone, nullptr);
  EXPECT_EQ(lone->Width(), 400);
  EXPECT_EQ(lone->Top(), 290);
}

// Map coordinates lie far beyond the 16-bit range of the toolkit's bars; written
// raw, the bars would never get a range. The extents are spread over the bar's
// steps instead.
TEST_F(ZoomPanTest, ScrollBarsReachMapCoordinates) {
  for (bool inverted : {false, true}) {
    SCOPED_TRACE(inverted ? "y down" : "y up");
    CanvasShared().gInvertOrigin = inverted;
    Canvas t(400, 400);
    Bars bars;
    bars.BindTo(*t.canvas);
    ASSERT_TRUE(t.Set({0, 0, 400, 400}, {500000, 5000000, 501000, 5001000},
                      {500250, 5000250, 500350, 5000350}));
    for (const auto* bar : {bars.h.get(), bars.v.get()}) {
      EXPECT_TRUE(bar->Enabled());
      EXPECT_EQ(bar->Min(), 0);
      EXPECT_EQ(bar->Max(), kScrollBarSteps);
      // The 1000 units of extents are spread over 30000 steps, so 250 units are 7500 steps. A page
      // is the visible 100 units, 3000 steps, and a small step is a tenth of that.
      EXPECT_EQ(bar->Value(), 7500);  // 250 m into 1000 m
      EXPECT_EQ(bar->LargeChange(), 3000);
      EXPECT_EQ(bar->SmallChange(), 300);
    }
    // Writing the bars raised their change events; the scrolls they asked for were
    // refused while the bars were being written.
    EXPECT_EQ(bars.h_results, std::vector<bool>{false});
    EXPECT_EQ(bars.v_results, std::vector<bool>{false});
    ExpectBox(t.Window(), {500250, 5000250, 500350, 5000350}, 1e-6);

    // The user drags the thumbs: the view's left edge and its lower-y edge follow.
    bars.h->Value(15000);
    bars.v->Value(3000);
    EXPECT_EQ(bars.h_results.back(), true);
    EXPECT_EQ(bars.v_results.back(), true);
    ExpectBox(t.Window(), {500500, 5000100, 500600, 5000200}, 1e-5);
    EXPECT_EQ(bars.h->Value(), 15000);
    EXPECT_EQ(bars.v->Value(), 3000);
  }
}

TEST_F(ZoomPanTest, BarsAreDisabledWhileTheWholeExtentsShow) {
  Canvas t(400, 400);
  Bars bars;
  bars.BindTo(*t.canvas);
  ASSERT_TRUE(t.Set({0, 0, 400, 400}, {0, 0, 100, 100}, {20, 20, 60, 60}));
  EXPECT_TRUE(bars.h->Enabled());
  // With the margin the window is larger than the extents, which leaves nothing to scroll to.
  t.canvas->Zoom(VIEW_ZOOM_EXTENTS);
  EXPECT_FALSE(bars.h->Enabled());
  EXPECT_FALSE(bars.v->Enabled());

  // Extents without width or height cannot be scrolled through either.
  ASSERT_TRUE(t.Set({0, 0, 400, 400}, {5, 5, 5, 5}, {0, 0, 10, 10}));
  EXPECT_FALSE(bars.h->Enabled());
  EXPECT_FALSE(bars.v->Enabled());
}

// At 4 pixels per unit, dragging 100 pixels left moves the window 25 units right. The bars show
// that only after SetScrollBars: 25 / 1000 * 30000 = 750.
TEST_F(ZoomPanTest, DragsLeaveTheBarsForTheHostToUpdate) {
  Canvas t(400, 400);
  Bars bars;
  bars.BindTo(*t.canvas);
  ASSERT_TRUE(t.Set({0, 0, 400, 400}, {0, 0, 1000, 1000}, {0, 0, 100, 100}));
  EXPECT_EQ(bars.h->Value(), 0);
  t.canvas->DinamicPAN(200, 200, 100, 200);  // 25 units to the right
  EXPECT_EQ(bars.h->Value(), 0);
  t.canvas->SetScrollBars();
  EXPECT_EQ(bars.h->Value(), 750);
}

TEST_F(ZoomPanTest, EmptyExtentsLeaveTheBarsAndScrollingPossible) {
  Canvas t(400, 400);
  Bars bars;
  // Written before binding, while no change handler is attached, so it starts no scroll.
  bars.h->Value(123);
  bars.BindTo(*t.canvas);
  ASSERT_TRUE(t.Set({0, 0, 400, 400}, {1e30, 1e30, 2e30, 2e30}, {0, 0, 100, 100}));
  // Extents starting at 1e30 count as none: the bar keeps the range and value it had instead of
  // being disabled.
  EXPECT_EQ(bars.h->Max(), 32767);
  EXPECT_EQ(bars.h->Value(), 123);
  EXPECT_TRUE(t.canvas->ScrollHorizontal());
}

// The canvas is checked before the bar. Without Init the scroll calls just return false; with Init
// but no bar they raise the object-not-set error.
TEST_F(ZoomPanTest, ScrollingNeedsABoundCanvasAndBar) {
  Plandrix unbound;
  EXPECT_FALSE(unbound.ScrollHorizontal());
  EXPECT_FALSE(unbound.ScrollVertical());
  unbound.SetScrollBars();
  Canvas t(100, 100);
  EXPECT_EQ(ErrorNumber([&] { t.canvas->ScrollHorizontal(); }), base::kErrObjectNotSet);
  EXPECT_EQ(ErrorNumber([&] { t.canvas->ScrollVertical(); }), base::kErrObjectNotSet);
}

}  // namespace zoom_pan_test
}  // namespace mdv::drawing
