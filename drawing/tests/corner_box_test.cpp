/*
 * Checks the box arithmetic behind the canvas's world window: the empty box that growing starts
 * from, fitting a window to a viewport's aspect ratio, resizing a span about its centre, and the
 * overlap test. The functions are called directly on plain boxes, so no canvas or picture box is
 * needed.
 */
#include "drawing/canvas/corner_box.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/error.h"
#include "base/tests/error_of.h"

namespace mdv::drawing {
namespace {

using mdv::test::ErrorOf;

// Builds a flat box with Z and W at zero. Corners are stored as given, without sorting.
CornerBox Box(double x0, double y0, double x1, double y1) {
  CornerBox b;
  b.MinCorner = {x0, y0, 0, 0};
  b.MaxCorner = {x1, y1, 0, 0};
  return b;
}

TEST(CornerBox, EmptyBoxIsWidenedByTheFirstPoint) {
  CornerBox b = EmptyBox();
  EXPECT_EQ(b.MaxCorner.X, -1e30);
  EXPECT_EQ(b.MaxCorner.Y, -1e30);
  EXPECT_EQ(b.MaxCorner.Z, -1e30);
  EXPECT_EQ(b.MaxCorner.W, 0);
  EXPECT_EQ(b.MinCorner.X, 1e30);
  EXPECT_EQ(b.MinCorner.Z, 1e30);
  EXPECT_GT(b.MinCorner.X, b.MaxCorner.X);  // the empty mark
  // The canvas's growing rule, one point (3, 4).
  const double x = 3, y = 4;
  // Both ifs must run for each axis. The first point lies below 1e30 and above -1e30, so it sets
  // both corners; an else would leave the maximum at -1e30.
  if (x < b.MinCorner.X) b.MinCorner.X = x;
  if (x > b.MaxCorner.X) b.MaxCorner.X = x;
  if (y < b.MinCorner.Y) b.MinCorner.Y = y;
  if (y > b.MaxCorner.Y) b.MaxCorner.Y = y;
  EXPECT_EQ(b.MinCorner.X, 3);
  EXPECT_EQ(b.MaxCorner.X, 3);
  EXPECT_EQ(b.MinCorner.Y, 4);
  EXPECT_EQ(b.MaxCorner.Y, 4);
}

TEST(CornerBox, FitWindowToViewport) {
  struct Case {
    const char* name;
    CornerBox viewport;
    CornerBox window;
    CornerBox fitted;
  };
  // The window only ever grows, about its own centre. In the first row the viewport is square, so
  // a window 100 by 50 needs height 100 about y = 25, which gives -25 to 75.
  const Case cases[] = {
      {"wider window grows taller", Box(0, 0, 400, 400), Box(0, 0, 100, 50),
       Box(0, -25, 100, 75)},
      {"taller window grows wider", Box(0, 0, 800, 200), Box(0, 0, 100, 50),
       Box(-50, 0, 150, 50)},
      {"same aspect unchanged", Box(10, 10, 210, 110), Box(-4, 3, 16, 13), Box(-4, 3, 16, 13)},
      {"off-centre window", Box(0, 0, 100, 100), Box(10, 20, 30, 30), Box(10, 15, 30, 35)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CornerBox f = FitWindowToViewport(c.viewport, c.window);
    EXPECT_EQ(f.MinCorner.X, c.fitted.MinCorner.X);
    EXPECT_EQ(f.MinCorner.Y, c.fitted.MinCorner.Y);
    EXPECT_EQ(f.MaxCorner.X, c.fitted.MaxCorner.X);
    EXPECT_EQ(f.MaxCorner.Y, c.fitted.MaxCorner.Y);
  }
  // A viewport without height or width, or a window without height, has no usable aspect ratio and
  // raises an error instead of returning a box.
  EXPECT_EQ(ErrorOf([] { FitWindowToViewport(Box(0, 0, 10, 0), Box(0, 0, 1, 1)); }),
            base::kErrDivisionByZero);
  EXPECT_EQ(ErrorOf([] { FitWindowToViewport(Box(0, 0, 10, 10), Box(0, 5, 1, 5)); }),
            base::kErrDivisionByZero);
  EXPECT_EQ(ErrorOf([] { FitWindowToViewport(Box(0, 0, 0, 10), Box(0, 0, 1, 1)); }),
            base::kErrDivisionByZero);
}

TEST(CornerBox, ResizeAboutCentre) {
  double lo = 0, hi = 10;
  // The last two arguments are read as well as written: the centre 5 is the middle of the incoming
  // 0 and 10.
  ResizeAboutCentre(2, 6, 3, lo, hi);  // span 12 about 5
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, 11);
}

TEST(CornerBox, BoxOverlapCode) {
  struct Case {
    const char* name;
    CornerBox b;
    bool overlaps;
  };
  const CornerBox a = Box(0, 0, 10, 10);
  // Edges count as part of a box, so a shared edge or a single shared corner overlaps, while a gap
  // of 0.001 is enough to separate.
  const Case cases[] = {
      {"inside", Box(2, 2, 3, 3), true},
      {"around", Box(-5, -5, 15, 15), true},
      {"partly", Box(5, 5, 15, 15), true},
      {"touching right edge", Box(10, 2, 12, 3), true},
      {"touching corner", Box(-2, -2, 0, 0), true},
      {"left", Box(-3, 2, -1, 3), false},
      {"below", Box(2, -3, 3, -0.001), false},
      {"right", Box(10.001, 2, 12, 3), false},
      {"above", Box(2, 11, 3, 12), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BoxOverlapCode(a, c.b, false) != 0, c.overlaps);
  }
}

}  // namespace
}  // namespace mdv::drawing
