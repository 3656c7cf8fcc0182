// Bad input to the canvas primitives: empty and short vertex arrays, counts beyond the
// arrays, NaN and huge coordinates (plain and anti-aliased), Bezier control lists of
// every length, and DXF capture with no writer. Each either does what the primitive
// promises, raises a numbered error, or does nothing; none may write outside the back
// buffer (the suite is also run under AddressSanitizer).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/error.h"
#include "drawing/canvas/capture_p.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/exchange/dxf.h"
#include "drawing/tests/canvas_fixture.h"

namespace mdv::drawing {
namespace {

using canvas_test::ErrorNumber;
using canvas_test::kRed;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

enum class Prim { kPolygon, kPolyline, kBezier };

std::int32_t Draw(Plandrix& c, Prim p, std::vector<double>& x, std::vector<double>& y,
                  std::int32_t nv) {
  switch (p) {
    case Prim::kPolygon:
      return c.dwPolyGon(x, y, nv, kRed);
    case Prim::kPolyline:
      return c.dwPolyLine(x, y, nv, kRed);
    case Prim::kBezier:
      return c.dwBezier(x, y, nv, kRed);
  }
  return 0;
}

const char* Name(Prim p) {
  return p == Prim::kPolygon ? "dwPolyGon" : p == Prim::kPolyline ? "dwPolyLine" : "dwBezier";
}

class CanvasBadInput : public canvas_test::CanvasFixture {};

// Counts the primitive refuses: nothing drawn, nothing recorded, no error; and counts
// beyond the arrays: Error 9 before anything is drawn or recorded.
TEST_F(CanvasBadInput, VertexCountsOutsideTheArrays) {
  struct Case {
    const char* what;
    std::vector<double> x, y;
    std::int32_t nv;
    int error;
  };
  const std::vector<Case> cases = {
      {"empty arrays, count 0", {}, {}, 0, 0},
      {"empty arrays, negative count", {}, {}, -5, 0},
      {"empty arrays, count 4", {}, {}, 4, 9},
      {"one entry short", {0, 5, 25, 5}, {0, 5, 5, 25}, 4, 9},
      {"x shorter than y", {0, 5, 25}, {0, 5, 5, 25, 5}, 4, 9},
      {"count far beyond", {0, 5, 25, 5, 5}, {0, 5, 5, 25, 5}, 1000000, 9},
      {"count near the limit", {0, 5, 25, 5, 5}, {0, 5, 5, 25, 5}, 2147483647, 9},
  };
  for (const bool capture : {false, true}) {
    for (const Prim p : {Prim::kPolygon, Prim::kPolyline, Prim::kBezier}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(p)) + ", " + c.what + (capture ? ", capturing" : ""));
        canvas->Cls();
        canvas->BufferState(capture ? "StartCapture" : "Stop");
        std::vector<double> x = c.x, y = c.y;
        std::int32_t result = -1;
        EXPECT_EQ(ErrorNumber([&] { result = Draw(*canvas, p, x, y, c.nv); }), c.error);
        if (c.error == 0) {
          EXPECT_EQ(result, 0);
        }
        EXPECT_EQ(InkCount(), 0);
        EXPECT_EQ(SharedDisplayList().gDisplayListCount, 0);
        canvas->BufferState("Stop");
      }
    }
  }
}

// Non-finite and huge world points reach the pixel conversion: a figure either draws
// what lies in view or stops with an error, with plain and anti-aliased lines alike.
TEST_F(CanvasBadInput, NonFiniteAndHugeCoordinates) {
  const double values[] = {kNaN, kInf, -kInf, 1e300, -1e300, 1e9, -1e9, 3.4e38};
  for (const bool aa : {false, true}) {
    canvas->Antialiasing(aa);
    for (const Prim p : {Prim::kPolygon, Prim::kPolyline, Prim::kBezier}) {
      for (const double v : values) {
        for (int slot = 1; slot <= 2; ++slot) {
          SCOPED_TRACE(std::string(Name(p)) + " v=" + std::to_string(v) +
                       " slot=" + std::to_string(slot) + (aa ? " aa" : ""));
          std::vector<double> x = {0, 5, 25, 5, 5}, y = {0, 5, 5, 25, 5};
          (slot == 1 ? x : y)[2] = v;
          const int err = ErrorNumber([&] { Draw(*canvas, p, x, y, 4); });
          EXPECT_TRUE(err == 0 || err == 6) << "error " << err;
          const int line_err = ErrorNumber([&] { canvas->dwLine(5, 5, v, v, kRed); });
          EXPECT_TRUE(line_err == 0 || line_err == 6) << "error " << line_err;
        }
      }
    }
  }
  canvas->Antialiasing(false);
  // After all that the canvas still draws: no vertex was left behind in the buffer's
  // list to join the next figure.
  canvas->Cls();
  std::vector<double> x = {0, 5, 25, 5, 5}, y = {0, 5, 5, 25, 5};
  canvas->dwPolyGon(x, y, 4, kRed);
  EXPECT_GT(InkCount(), 100);
  EXPECT_LT(InkCount(), 250);
}

// Pixel-space lines far outside the buffer, anti-aliased, are cut to it.
TEST_F(CanvasBadInput, AntialiasedPixelLinesFarOutside) {
  const float big = 1e30f, nan = std::numeric_limits<float>::quiet_NaN();
  const float ends[][4] = {{-big, -big, big, big}, {-5, 15, 1e7f, 15}, {20, -1e7f, 20, 1e7f},
                           {nan, 0, 10, 10},       {0, 0, nan, nan},   {39.5f, 29.5f, 1e6f, 1e6f},
                           {-1e6f, 3, 1e6f, 4}};
  canvas->Antialiasing(true);
  for (const auto& e : ends) {
    SCOPED_TRACE(std::to_string(e[0]) + "," + std::to_string(e[1]) + " - " +
                 std::to_string(e[2]) + "," + std::to_string(e[3]));
    // NaN has no whole pixel: Error 6, as for any end beyond the 32-bit range.
    const bool has_nan = e[0] != e[0] || e[1] != e[1] || e[2] != e[2] || e[3] != e[3];
    EXPECT_EQ(ErrorNumber([&] { canvas->PixLine(e[0], e[1], e[2], e[3], kRed); }),
              has_nan ? 6 : 0);
  }
  canvas->Antialiasing(false);
}

// Control lists of every length from 3 on draw: 3n + 1 points as they are, 3n with the
// last point doubled, 3n + 2 by retrying without the last point.
TEST_F(CanvasBadInput, BezierOfAnyPointCountDraws) {
  for (std::int32_t nv = 3; nv <= 11; ++nv) {
    SCOPED_TRACE("nv=" + std::to_string(nv));
    canvas->Cls();
    std::vector<double> x(static_cast<std::size_t>(nv) + 1), y(x.size());
    for (std::int32_t i = 1; i <= nv; ++i) {
      x[static_cast<std::size_t>(i)] = 3 + 3 * i;
      y[static_cast<std::size_t>(i)] = i % 2 ? 5 : 25;
    }
    EXPECT_EQ(ErrorNumber([&] { canvas->dwBezier(x, y, nv, kRed); }), 0);
    EXPECT_GT(InkCount(), 10);
  }
}

// DXF capture on a canvas whose writer was dropped, and on one whose writer has no
// file: every primitive returns without writing; the polygon, which has no entity,
// still draws.
TEST_F(CanvasBadInput, DxfCaptureWithoutAWriter) {
  for (const bool drop_writer : {true, false}) {
    SCOPED_TRACE(drop_writer ? "no writer" : "writer with no file");
    canvas->Cls();
    canvas->DXF_CaptureOutput(true);
    if (drop_writer) canvas->mDXF.reset();
    std::vector<double> x = {0, 5, 25, 5, 5}, y = {0, 5, 5, 25, 5};
    const std::vector<std::function<void()>> calls = {
        [&] { canvas->dwLine(1, 1, 30, 20, kRed); },
        [&] { canvas->dwPoint(3, 3, kRed); },
        [&] { canvas->PixLine(1, 1, 30, 20, kRed); },
        [&] { canvas->PixPoint(3, 3, kRed); },
        [&] { canvas->dwRect(2, 2, 30, 20, kRed); },
        [&] { canvas->dwPolyLine(x, y, 4, kRed); },
        [&] { canvas->dwBezier(x, y, 4, kRed); },
        [&] { canvas->dwArc(20, 15, 8, 0, 90, kRed); },
        [&] { canvas->dwCircle(20, 15, 8, kRed); },
        [&] { canvas->DrawWidth(3); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
      SCOPED_TRACE("call " + std::to_string(i));
      EXPECT_EQ(ErrorNumber(calls[i]), 0);
    }
    EXPECT_EQ(InkCount(), 0);
    std::vector<double> px = {0, 5, 25, 5, 5}, py = {0, 5, 5, 25, 5};
    EXPECT_EQ(ErrorNumber([&] { canvas->dwPolyGon(px, py, 4, kRed); }), 0);
    EXPECT_GT(InkCount(), 100);
    canvas->DXF_CaptureOutput(false);
    canvas->DrawWidth(1);
  }
}

}  // namespace
}  // namespace mdv::drawing
