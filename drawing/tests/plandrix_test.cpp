// The canvas object: binding, the bound setters, SetViewPort and the transforms, the
// shared origin flag, Cls and Refresh on the target, Resize, bad input, and the members
// other libraries reach by name.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"

namespace mdv::drawing {

// Reads the private view state that SetViewPort computes.
struct PlandrixTestPeer {
  static float ClipLeft(const Plandrix& c) { return c.ClipRect.Left; }
  static float ClipRight(const Plandrix& c) { return c.ClipRect.Right; }
  static float ClipTop(const Plandrix& c) { return c.ClipRect.Top; }
  static float ClipBottom(const Plandrix& c) { return c.ClipRect.Bottom; }
  static double PixPerUnit(const Plandrix& c) { return c.PixPerUnit; }
  static CornerBox VisibleBox(const Plandrix& c) { return c.VisibleBox; }
};

namespace plandrix_test {

using platform::HeadlessPictureBox;
using Peer = PlandrixTestPeer;
namespace gdi = platform::gdi;

int ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.number();
  }
  return 0;
}

struct Box {
  double xmin, ymin, xmax, ymax;
};

// A 400 px canvas showing 400 units of drawing, one unit a pixel, cleared.
bool OneToOne(Plandrix& c) {
  float v0 = 0, v1 = 0, v2 = 400, v3 = 400;
  double w0 = 0, w1 = 0, w2 = 400, w3 = 400;
  c.SetBoxViewPort(v0, v1, v2, v3);
  c.SetBoxWindow(w0, w1, w2, w3);
  if (!c.SetViewPort()) return false;
  c.Cls();
  return true;
}

// Both 400 px canvases show the same pixels, of which more than 1000 are painted blue.
void ExpectSamePicturePainted(Plandrix& far, Plandrix& near) {
  int painted = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 400; ++x) {
      const auto p = gdi::GetPixel(far.hDC(), x, y);
      ASSERT_EQ(p, gdi::GetPixel(near.hDC(), x, y)) << x << "," << y;
      painted += p == 0x0000FFu;
    }
  }
  EXPECT_GT(painted, 1000);
}

class PlandrixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CanvasShared() = CanvasSharedState{};
    box = std::make_shared<HeadlessPictureBox>(400, 400);
    canvas = std::make_shared<Plandrix>();
    canvas->Init(box);
  }
  void TearDown() override { CanvasShared() = CanvasSharedState{}; }

  // Viewport and window set and applied as a host does.
  bool View(float vx0, float vy0, float vx1, float vy1, double x0, double y0, double x1,
            double y1) {
    canvas->SetBoxViewPort(vx0, vy0, vx1, vy1);
    canvas->SetBoxWindow(x0, y0, x1, y1);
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

void ExpectBox(const Box& got, const Box& want, double tolerance) {
  EXPECT_NEAR(got.xmin, want.xmin, tolerance);
  EXPECT_NEAR(got.ymin, want.ymin, tolerance);
  EXPECT_NEAR(got.xmax, want.xmax, tolerance);
  EXPECT_NEAR(got.ymax, want.ymax, tolerance);
}

TEST_F(PlandrixTest, InitForcesPixelsAndSizesTheBackBufferFromTheTarget) {
  EXPECT_EQ(box->ScaleMode(), platform::kScalePixels);
  EXPECT_EQ(canvas->ScaleWidth(), 400);
  EXPECT_EQ(canvas->ScaleHeight(), 400);
  EXPECT_NE(canvas->hDC(), 0u);
  EXPECT_NE(canvas->hDC(), box->hDC());  // the buffer, not the window

  Plandrix fresh;
  EXPECT_EQ(fresh.ScaleWidth(), 0);  // the buffer object exists from construction
  EXPECT_EQ(ErrorNumber([&] { fresh.Init(nullptr); }), base::kErrObjectNotSet);
  // Before Init the setters and getters do nothing.
  double a = 1, b = 2, c = 3, d = 4;
  fresh.SetBoxWindow(a, b, c, d);
  fresh.GetCurrentView(a, b, c, d);
  fresh.GetExtents(a, b, c, d);
  EXPECT_EQ((std::vector<double>{a, b, c, d}), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_FALSE(fresh.SetViewPort());
  fresh.Cls();
  fresh.Refresh();
  fresh.Resize();
}

TEST_F(PlandrixTest, BoundSettersPutBoundsInOrderInTheCallersVariables) {
  double x0 = 10, y0 = 0, x1 = 0, y1 = 5;
  canvas->SetBoxWindow(x0, y0, x1, y1);
  EXPECT_EQ((std::vector<double>{x0, y0, x1, y1}), (std::vector<double>{0, 0, 10, 5}));
  ExpectBox(Window(), {0, 0, 10, 5}, 0);
  Box e{};
  canvas->GetExtents(e.xmin, e.ymin, e.xmax, e.ymax);
  ExpectBox(e, {0, 0, 10, 5}, 0);

  float v0 = 300, v1 = 20, v2 = 10, v3 = 20;  // equal values stay
  canvas->SetBoxViewPort(v0, v1, v2, v3);
  EXPECT_EQ((std::vector<float>{v0, v1, v2, v3}), (std::vector<float>{10, 20, 300, 20}));

  double s0 = 9, s1 = 8, s2 = 1, s3 = 2;
  canvas->SetView(s0, s1, s2, s3);
  ExpectBox(Window(), {1, 2, 9, 8}, 0);
  canvas->GetExtents(e.xmin, e.ymin, e.xmax, e.ymax);
  ExpectBox(e, {0, 0, 10, 5}, 0);  // SetView leaves the extents
}

TEST_F(PlandrixTest, SetViewPortFitsTheWindowAndMapsBothWays) {
  ASSERT_TRUE(View(0, 0, 400, 400, 0, 0, 100, 50));
  ExpectBox(Window(), {0, -25, 100, 75}, 1e-12);
  const double scale = 400 / (100 + 1e-6);
  EXPECT_DOUBLE_EQ(Peer::PixPerUnit(*canvas), scale);
  // Paper scale: 100 + 1e-6 units over 400 pixels = 10583.33 hundredths of a mm.
  EXPECT_NEAR(canvas->mScala, (100 + 1e-6) / (400 * 2540.0 / 96), 1e-9);

  struct Case {
    double world_x, world_y;
    float px, py;
  } cases[] = {
      {0, 75, 0, 0},
      {100, -25, static_cast<float>(100 * scale), static_cast<float>(100 * scale)},
      {50, 25, static_cast<float>(50 * scale), static_cast<float>(50 * scale)},
      {-10, 80, static_cast<float>(-10 * scale), static_cast<float>(-5 * scale)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.world_x) + ", " + std::to_string(c.world_y));
    EXPECT_FLOAT_EQ(canvas->xToPix(c.world_x), c.px);
    EXPECT_FLOAT_EQ(canvas->yToPix(c.world_y), c.py);
    EXPECT_NEAR(canvas->xPixToPt(c.px), c.world_x, 1e-4);
    EXPECT_NEAR(canvas->yPixToPt(c.py), c.world_y, 1e-4);
  }
  EXPECT_NEAR(canvas->yToPix(-25), 400, 1e-4);

  EXPECT_EQ(Peer::ClipLeft(*canvas), 0);
  EXPECT_EQ(Peer::ClipRight(*canvas), 400);
  const CornerBox visible = Peer::VisibleBox(*canvas);
  EXPECT_NEAR(visible.MinCorner.Y, -25, 1e-4);
  EXPECT_NEAR(visible.MaxCorner.Y, 75, 1e-4);
}

TEST_F(PlandrixTest, ViewportOriginShiftsThePixels) {
  ASSERT_TRUE(View(100, 50, 300, 250, 0, 0, 10, 10));
  EXPECT_FLOAT_EQ(canvas->xToPix(0), 100);
  EXPECT_FLOAT_EQ(canvas->yToPix(10), 50);
  EXPECT_NEAR(canvas->xPixToPt(300), 10, 1e-6);
  EXPECT_NEAR(canvas->yPixToPt(250), 0, 1e-6);
}

TEST_F(PlandrixTest, InvertedOriginIsSharedByEveryCanvas) {
  ASSERT_TRUE(View(0, 0, 400, 400, 0, 0, 100, 100));
  auto other_box = std::make_shared<HeadlessPictureBox>(200, 200);
  Plandrix other;
  other.Init(other_box);
  float a = 0, b = 0, c = 200, d = 200;
  other.SetBoxViewPort(a, b, c, d);
  double w0 = 0, w1 = 0, w2 = 50, w3 = 50;
  other.SetBoxWindow(w0, w1, w2, w3);
  ASSERT_TRUE(other.SetViewPort());

  canvas->InvertOrigin(true);
  EXPECT_TRUE(other.InvertOrigin());
  EXPECT_FLOAT_EQ(canvas->yToPix(0), 0);  // the window's YMin is the top
  EXPECT_GT(canvas->yToPix(60), canvas->yToPix(40));
  EXPECT_FLOAT_EQ(other.yToPix(0), 0);
  EXPECT_NEAR(canvas->yPixToPt(100), 25, 1e-4);
  canvas->InvertOrigin(false);
  EXPECT_NEAR(other.yToPix(0), 200, 1e-4);
}

TEST_F(PlandrixTest, ClipToExtentsIsCutToTheTarget) {
  canvas->ClipToExtents = true;
  float v0 = 0, v1 = 0, v2 = 400, v3 = 400;
  canvas->SetBoxViewPort(v0, v1, v2, v3);
  double e0 = -50, e1 = -50, e2 = 150, e3 = 150;
  canvas->SetBoxWindow(e0, e1, e2, e3);  // extents beyond the window on every side
  double w0 = 0, w1 = 0, w2 = 100, w3 = 100;
  canvas->SetView(w0, w1, w2, w3);
  ASSERT_TRUE(canvas->SetViewPort());
  EXPECT_EQ(Peer::ClipLeft(*canvas), 0);
  EXPECT_EQ(Peer::ClipTop(*canvas), 0);
  EXPECT_EQ(Peer::ClipRight(*canvas), 400);
  EXPECT_EQ(Peer::ClipBottom(*canvas), 400);

  // Extents inside the view clip to their own pixels.
  double i0 = 25, i1 = 25, i2 = 50, i3 = 75;
  canvas->SetBoxWindow(i0, i1, i2, i3);
  canvas->SetView(w0, w1, w2, w3);
  ASSERT_TRUE(canvas->SetViewPort());
  EXPECT_NEAR(Peer::ClipLeft(*canvas), 100, 1e-3);
  EXPECT_NEAR(Peer::ClipRight(*canvas), 200, 1e-3);
  EXPECT_NEAR(Peer::ClipTop(*canvas), 100, 1e-3);
  EXPECT_NEAR(Peer::ClipBottom(*canvas), 300, 1e-3);
}

TEST_F(PlandrixTest, RefusedViewsChangeNothing) {
  ASSERT_TRUE(View(0, 0, 400, 400, 0, 0, 100, 100));
  const double scale = Peer::PixPerUnit(*canvas);
  struct Case {
    const char* what;
    float v[4];
    double w[4];
  } cases[] = {
      {"viewport without width", {0, 0, 0, 100}, {0, 0, 100, 100}},
      {"viewport without height", {0, 50, 400, 50}, {0, 0, 100, 100}},
      {"window without width", {0, 0, 400, 400}, {5, 0, 5, 10}},
      {"window without height", {0, 0, 400, 400}, {0, 3, 10, 3}},
      {"window not a number", {0, 0, 400, 400}, {std::nan(""), 0, 10, 10}},
      {"window of infinite width", {0, 0, 400, 400}, {-HUGE_VAL, 0, HUGE_VAL, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float v0 = c.v[0], v1 = c.v[1], v2 = c.v[2], v3 = c.v[3];
    canvas->SetBoxViewPort(v0, v1, v2, v3);
    double w0 = c.w[0], w1 = c.w[1], w2 = c.w[2], w3 = c.w[3];
    canvas->SetBoxWindow(w0, w1, w2, w3);
    const Box before = Window();
    EXPECT_FALSE(canvas->SetViewPort());
    const Box after = Window();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(Peer::PixPerUnit(*canvas), scale);
  }
}

TEST_F(PlandrixTest, TransformsBeforeAnyViewAndFarOutside) {
  Plandrix fresh;
  fresh.Init(std::make_shared<HeadlessPictureBox>(10, 10));
  float v0 = 5, v1 = 7, v2 = 10, v3 = 10;
  fresh.SetBoxViewPort(v0, v1, v2, v3);
  // No scale yet: world to pixel gives the viewport origin, pixel to world cannot divide.
  EXPECT_EQ(fresh.xToPix(123), 5);
  EXPECT_EQ(fresh.yToPix(-4), 7);
  EXPECT_EQ(ErrorNumber([&] { fresh.xPixToPt(3); }), base::kErrDivisionByZero);
  EXPECT_EQ(ErrorNumber([&] { fresh.yPixToPt(3); }), base::kErrDivisionByZero);

  ASSERT_TRUE(View(0, 0, 400, 400, 0, 0, 1, 1));
  EXPECT_EQ(ErrorNumber([&] { canvas->xToPix(1e300); }), base::kErrOverflow);
  EXPECT_EQ(ErrorNumber([&] { canvas->yToPix(-1e300); }), base::kErrOverflow);
  EXPECT_EQ(ErrorNumber([&] { canvas->xToPix(std::nan("")); }), base::kErrOverflow);
  EXPECT_FLOAT_EQ(canvas->xToPix(1e30), static_cast<float>(1e30 * Peer::PixPerUnit(*canvas)));
  EXPECT_EQ(ErrorNumber([&] { canvas->xPixToPt(std::numeric_limits<float>::infinity()); }),
            base::kErrOverflow);
}

// A point typed with three zeros too many (X 1,512,000,000) raised "Overflow" on every
// redraw: the legend's polygon spanning to it became pixels beyond 32 bits. What lies
// far off the view is clipped in double first, and what shows is what a near figure
// of the same shape shows.
TEST_F(PlandrixTest, FiguresReachingFarOffTheViewDrawWhatTheyCover) {
  auto other_box = std::make_shared<HeadlessPictureBox>(400, 400);
  Plandrix near_canvas;
  near_canvas.Init(other_box);
  ASSERT_TRUE(OneToOne(*canvas) && OneToOne(near_canvas));
  // A wedge between a level edge and one at 45 degrees, out to `reach`: cut at 4000 px it
  // covers the window alike.
  const auto wedge = [](Plandrix& c, double reach) {
    std::vector<double> x = {0, 20, reach, reach, 20, 20}, y = {0, 20, 20, reach + 20, 40, 20};
    c.dwPolyGon(x, y, 5, 0x0000FF);
  };
  // A 40 px strip reaching far in Y alone: a check of X only let it through unclipped
  // (nothing painted at 1.5e9 px, "Overflow" at 1.5e10).
  const auto strip = [](Plandrix& c, double reach) {
    std::vector<double> x = {0, 180, 220, 220, 180, 180}, y = {0, 0, 0, reach, reach, 0};
    c.dwPolyGon(x, y, 5, 0x0000FF);
  };
  wedge(near_canvas, 4000);
  strip(near_canvas, 4000);
  for (double far : {1.512e9, 2.2e9, 1.5e10}) {
    SCOPED_TRACE(far);
    canvas->Cls();
    EXPECT_EQ(ErrorNumber([&] { wedge(*canvas, far); }), 0);
    EXPECT_EQ(ErrorNumber([&] { strip(*canvas, far); }), 0);
    ExpectSamePicturePainted(*canvas, near_canvas);
    // Other figures through the far point: no error.
    std::vector<double> bx = {0, 10, far, 200, 390}, by = {0, 10, 300, far, 10};
    EXPECT_EQ(ErrorNumber([&] { canvas->dwBezier(bx, by, 4, 0x00FF00); }), 0);
    EXPECT_EQ(ErrorNumber([&] { canvas->dwRect(10, 10, far, far, 0xFF0000, 0); }), 0);
    EXPECT_EQ(ErrorNumber([&] { canvas->dwLine(10, 10, far, 300, 0xFF0000); }), 0);
    EXPECT_EQ(ErrorNumber([&] { canvas->dwCircle(far, 100, 5, 0xFF0000); }), 0);
    EXPECT_EQ(ErrorNumber([&] { canvas->dwCircle(200, 200, far, 0xFF0000); }), 0);
    EXPECT_EQ(ErrorNumber([&] { canvas->dwPrint("far", far, 100, 12, 0, 0xFF0000); }), 0);
  }
}

// A TIN read at 1e300 raised "Overflow" at every redraw: its triangles reach the canvas
// as rings of four corners (the last the first), filled and outlined, whose pixels lie
// beyond single precision. What crosses the window draws as a near triangle of the same
// shape draws it, and a corner that is no number draws nothing and raises nothing.
TEST_F(PlandrixTest, TrianglesBeyondSinglePrecisionDrawWhatCrossesTheWindow) {
  auto other_box = std::make_shared<HeadlessPictureBox>(400, 400);
  Plandrix near_canvas;
  near_canvas.Init(other_box);
  ASSERT_TRUE(OneToOne(*canvas) && OneToOne(near_canvas));
  // A right angle at (10, 100), its sides out to `reach` along X and Y: its third side
  // lies beyond the window at any reach from 4000 on.
  const auto triangle = [](Plandrix& c, double reach) {
    std::vector<double> x = {0, 10, reach, 10, 10}, y = {0, 100, 100, reach, 100};
    c.dwPolyGon(x, y, 4, 0x0000FF);
    std::vector<double> ox = {0, 10, reach, 10, 10}, oy = {0, 60, 60, reach, 60};
    c.dwPolyLine(ox, oy, 4, 0xFF0000, 0);
    c.dwLine(5, 30, reach, 30, 0x00FF00);
    c.dwLine(5 + reach, 30 + reach / 2, 5, 30, 0x00FF00);
  };
  triangle(near_canvas, 4000);
  for (const double far : {1e39, 1e300, 1.7e308}) {
    SCOPED_TRACE(far);
    canvas->Cls();
    ASSERT_EQ(ErrorNumber([&] { triangle(*canvas, far); }), 0);
    ExpectSamePicturePainted(*canvas, near_canvas);
  }
  canvas->Cls();
  const double nan = std::nan("");
  EXPECT_EQ(ErrorNumber([&] { triangle(*canvas, nan); }), 0);
  EXPECT_EQ(ErrorNumber([&] { triangle(*canvas, std::numeric_limits<double>::infinity()); }), 0);
}

TEST_F(PlandrixTest, ExtentsBeyondThePixelRangeDoNotStopTheView) {
  // At a steep scale the pixels of far extents (here +-1e30, like the empty box) lie
  // beyond single precision; the view must still apply.
  ASSERT_TRUE(View(0, 0, 400, 400, -1e30, -1e30, 1e30, 1e30));
  double w0 = 0, w1 = 0, w2 = 1e-8, w3 = 1e-8;
  canvas->SetView(w0, w1, w2, w3);
  for (bool clip : {false, true}) {
    SCOPED_TRACE(clip);
    canvas->ClipToExtents = clip;
    EXPECT_TRUE(canvas->SetViewPort());
    EXPECT_EQ(Peer::ClipLeft(*canvas), 0);
    EXPECT_EQ(Peer::ClipRight(*canvas), 400);
  }
}

TEST_F(PlandrixTest, ClsClearsTargetAndBufferInTheBuffersColour) {
  box->AutoRedraw(false);
  canvas->BackColor(0x00FF00);
  canvas->Cls();
  EXPECT_TRUE(box->AutoRedraw());
  EXPECT_EQ(box->BackColor(), 0x00FF00);
  EXPECT_EQ(box->ClsCount(), 1);
  EXPECT_EQ(box->Pixel(399, 399), 0x00FF00u);
  EXPECT_EQ(gdi::GetPixel(canvas->hDC(), 0, 0), 0x00FF00u);

  // While printing only the buffer (the printer page) is cleared.
  CanvasShared().gPrinterOn = true;
  canvas->Cls();
  EXPECT_EQ(box->ClsCount(), 1);
}

TEST_F(PlandrixTest, RefreshCopiesTheBufferToTheTargetExceptWhilePrinting) {
  canvas->BackColor(0x0000FF);
  canvas->Cls();
  box->BackColor(0xFFFFFF);
  box->Cls();
  canvas->Refresh();
  EXPECT_EQ(box->Pixel(200, 200), 0x0000FFu);
  EXPECT_EQ(box->RefreshCount(), 1);

  box->Cls();
  CanvasShared().gPrinterOn = true;
  canvas->Refresh();
  EXPECT_EQ(box->Pixel(200, 200), 0xFFFFFFu);
  EXPECT_EQ(box->RefreshCount(), 1);
}

TEST_F(PlandrixTest, ResizeRecreatesTheBufferAndZoomsToTheExtentsOnlyTheFirstTime) {
  ASSERT_TRUE(View(0, 0, 400, 400, 0, 0, 400, 400));
  box->SetSize(300, 200);
  canvas->Resize(1);  // minimised: nothing
  EXPECT_EQ(canvas->ScaleWidth(), 400);
  canvas->Resize();
  EXPECT_EQ(canvas->ScaleWidth(), 300);
  EXPECT_EQ(canvas->ScaleHeight(), 200);
  ExpectBox(Window(), {-10, -10, 410, 410}, 1e-9);  // extents and a 1/40 margin

  double w0 = 0, w1 = 0, w2 = 50, w3 = 50;
  canvas->SetView(w0, w1, w2, w3);
  canvas->Resize();
  ExpectBox(Window(), {0, 0, 50, 50}, 1e-9);
}

TEST_F(PlandrixTest, ZeroSizedTargetsGiveAnEmptyCanvasThatStillWorks) {
  auto empty = std::make_shared<HeadlessPictureBox>(0, 0);
  Plandrix c;
  c.Init(empty);
  EXPECT_EQ(c.ScaleWidth(), 0);
  c.Cls();
  c.Refresh();
  c.Resize();
  float v0 = 0, v1 = 0, v2 = 0, v3 = 0;
  c.SetBoxViewPort(v0, v1, v2, v3);
  EXPECT_FALSE(c.SetViewPort());
}

// ---- Late binding ------------------------------------------------------------------------

base::Variant Call(Plandrix& c, std::string_view name, base::InvokeKind kind,
                   std::vector<base::Variant>& args) {
  return base::CallByName(c, name, kind, args);
}

TEST_F(PlandrixTest, MembersAnswerByNameInAnyCase) {
  using base::InvokeKind;
  using base::Variant;
  const auto kMethod = InvokeKind::Method;
  std::vector<Variant> none;

  // Bound by name, as the symbol library does it.
  Plandrix& c = *canvas;
  std::vector<Variant> dest{Variant(box)};
  Call(c, "INIT", kMethod, dest);
  std::vector<Variant> vp{Variant(0.0f), Variant(0.0f), Variant(400.0f), Variant(400.0f)};
  Call(c, "setboxviewport", kMethod, vp);
  std::vector<Variant> win{Variant(100.0), Variant(50.0), Variant(0.0), Variant(0.0)};
  Call(c, "SetBoxWindow", kMethod, win);
  EXPECT_EQ(win[0], Variant(0.0));  // swapped in the caller's variables
  EXPECT_EQ(win[2], Variant(100.0));
  EXPECT_EQ(Call(c, "SetViewport", kMethod, none), Variant(true));

  std::vector<Variant> x{Variant(50.0)};
  EXPECT_FLOAT_EQ(Call(c, "XTOPIX", kMethod, x).ToSingle(), c.xToPix(50));
  std::vector<Variant> y{Variant(25.0)};
  EXPECT_FLOAT_EQ(Call(c, "ytopix", kMethod, y).ToSingle(), c.yToPix(25));
  std::vector<Variant> px{Variant(200.0f)};
  EXPECT_DOUBLE_EQ(Call(c, "xPixToPT", kMethod, px).ToDouble(), c.xPixToPt(200));
  EXPECT_EQ(Call(c, "ScaleWidth", InvokeKind::PropertyGet, none), Variant(std::int32_t{400}));
  EXPECT_EQ(Call(c, "SCALEHEIGHT", kMethod, none), Variant(std::int32_t{400}));
  EXPECT_EQ(Call(c, "hDC", InvokeKind::PropertyGet, none).ToLong(),
            static_cast<std::int32_t>(c.hDC()));
  std::vector<Variant> colour{Variant(std::int32_t{0xFF})};
  Call(c, "backcolor", InvokeKind::PropertyLet, colour);
  Call(c, "CLS", kMethod, none);
  Call(c, "Refresh", kMethod, none);
  EXPECT_EQ(box->Pixel(10, 10), 0xFFu);

  std::vector<Variant> view(4, Variant(-1.0));
  Call(c, "getcurrentview", kMethod, view);
  EXPECT_NEAR(view[1].ToDouble(), -25, 1e-9);
  EXPECT_NEAR(view[3].ToDouble(), 75, 1e-9);

  std::vector<Variant> on{Variant(true)};
  Call(c, "showrulers", InvokeKind::PropertyLet, on);
  EXPECT_TRUE(c.ShowRulers);

  // One lookup serves every later call.
  EXPECT_EQ(c.GetMemberId("xtopix"), c.GetMemberId("XToPix"));
  EXPECT_EQ(c.GetMemberId("dwNothing"), base::kNoMember);
  EXPECT_EQ(ErrorNumber([&] { Call(c, "dwNothing", kMethod, none); }), base::kErrNoSuchMember);
  EXPECT_EQ(ErrorNumber([&] { Call(c, "xToPix", kMethod, none); }), base::kErrWrongArguments);

  // Init with something that is not a drawing target, or with Nothing.
  std::vector<Variant> not_a_target{Variant(std::make_shared<Plandrix>())};
  EXPECT_EQ(ErrorNumber([&] { Call(c, "Init", kMethod, not_a_target); }),
            base::kErrNoSuchMember);
  std::vector<Variant> nothing{Variant::Nothing()};
  EXPECT_EQ(ErrorNumber([&] { Call(c, "Init", kMethod, nothing); }), base::kErrObjectNotSet);
}

}  // namespace plandrix_test
}  // namespace mdv::drawing
