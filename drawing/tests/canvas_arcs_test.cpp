// Canvas arcs, circles and arrow heads: where the chords go, the knots, the records and
// DXF entities of the capture modes, drawing on the host in invert mode, and the
// late-bound calls.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/capture_p.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/exchange/dxf.h"
#include "drawing/tests/canvas_fixture.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"

namespace mdv::drawing {
namespace canvas_arcs_test {

namespace gdi = platform::gdi;
using base::Variant;

using canvas_test::kRed;
using canvas_test::kWhite;

struct Pixel {
  int x, y;
};

// A 40 x 30 canvas whose world (0, 0)-(40, 30) fills it, y up, cleared to white. World
// (20, 15) is pixel (20, 15), the centre of the test circles of radius 10.
class CanvasArcs : public canvas_test::CanvasFixture {
 protected:
  bool Ink(int x, int y) const {
    return gdi::GetPixel(canvas->hDC(), x, y) != static_cast<gdi::COLORREF>(kWhite);
  }
  std::vector<Pixel> InkPixels() const {
    std::vector<Pixel> out;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        if (Ink(x, y)) out.push_back({x, y});
      }
    }
    return out;
  }
  const CaptureRecord& Record(int i) const {
    return SharedDisplayList().gDisplayList[static_cast<std::size_t>(i)];
  }
};

TEST_F(CanvasArcs, ArcsRunCounterClockwiseBetweenTheirAngles) {
  struct Case {
    const char* name;
    float sAn, eAn;
    std::vector<Pixel> drawn, blank;
    std::function<bool(const Pixel&)> inside;  // where every ink pixel must lie
  };
  const Case cases[] = {
      // 90 degrees is the walk's first point; the chord reaching 0 degrees stops one
      // pixel short, as every segment leaves out its end pixel.
      {"first quadrant", 0, 90, {{20, 5}, {27, 8}, {30, 14}}, {{10, 15}, {20, 25}},
       [](const Pixel& p) { return p.x >= 20 && p.y <= 15; }},
      {"through 0 degrees", 300, 60, {{25, 6}, {30, 15}, {25, 23}}, {{20, 5}, {10, 15}},
       [](const Pixel& p) { return p.x >= 25; }},
      {"equal angles: full turn", 45, 45, {{30, 15}, {20, 5}, {10, 15}, {20, 25}}, {},
       [](const Pixel&) { return true; }},
      // Negative angles are drawn as their absolute values: -90 to 0 becomes 90 to 360.
      {"negative angles", -90, 0, {{10, 15}, {20, 25}, {27, 22}}, {{27, 8}},
       [](const Pixel& p) { return !(p.x > 21 && p.y < 14); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    canvas->Cls();
    EXPECT_EQ(canvas->dwArc(20, 15, 10, c.sAn, c.eAn, kRed), 0);
    for (const Pixel& p : c.drawn) EXPECT_TRUE(Ink(p.x, p.y)) << p.x << ", " << p.y;
    for (const Pixel& p : c.blank) EXPECT_FALSE(Ink(p.x, p.y)) << p.x << ", " << p.y;
    for (const Pixel& p : InkPixels()) EXPECT_TRUE(c.inside(p)) << p.x << ", " << p.y;
  }
}

TEST_F(CanvasArcs, CircleIsClosedAndLeavesFiveKnots) {
  canvas->DrawKnotStyle(cwLight);
  canvas->dwCircle(20, 15, 10, kRed);
  EXPECT_EQ(canvas->KnotCount(), 5);
  std::int32_t x = 0, y = 0;
  canvas->KnotGetPoint(1, x, y);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 15);
  canvas->KnotGetPoint(5, x, y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 25);
  canvas->DrawKnotStyle(cwTransparent);
  canvas->Cls();
  canvas->dwCircle(20, 15, -10, kRed);  // the radius's sign does not matter
  for (const Pixel& p : std::vector<Pixel>{{30, 15}, {30, 14}, {20, 5}, {10, 15}, {20, 25}}) {
    EXPECT_TRUE(Ink(p.x, p.y)) << p.x << ", " << p.y;
  }
  EXPECT_FALSE(Ink(20, 15));
}

TEST_F(CanvasArcs, ArcBeyondTheTopLeftCornerIsSkippedWithoutKnots) {
  canvas->DrawKnotStyle(cwLight);
  canvas->dwArc(-20, 50, 5, 0, 90, kRed);  // pixel centre (-20, -20)
  EXPECT_EQ(canvas->KnotCount(), 0);
  canvas->dwLine(5, 5, 10, 5, kRed);
  EXPECT_EQ(canvas->KnotCount(), 2);  // knots are not left switched off
}

TEST_F(CanvasArcs, EntryConditionsOfArcs) {
  canvas->Enabled = false;
  EXPECT_EQ(canvas->dwArc(20, 15, 10, 0, 90, kRed), 0);
  canvas->Enabled = true;
  Plandrix fresh;  // not initialised
  EXPECT_EQ(fresh.dwArc(20, 15, 10, 0, 90, kRed), 0);
  EXPECT_TRUE(InkPixels().empty());
}

TEST_F(CanvasArcs, DisplayListRecordsChordEndsAndReplaysThem) {
  canvas->DrawKnotStyle(cwLight);
  canvas->BufferState("StartCapture");
  // Far outside the view, still recorded whole: 126 chords of two ends each.
  EXPECT_EQ(canvas->dwCircle(-100, -100, 10, kRed), 1);
  EXPECT_EQ(canvas->dwArc(20, 15, 10, 0, 90, kRed), 2);
  EXPECT_EQ(canvas->dwCircle(20, 15, 10, kRed), 3);
  EXPECT_EQ(Record(1).Kind, kRecordPolyline);
  EXPECT_EQ(Record(1).VertexCount, 252);
  EXPECT_EQ(Record(2).VertexCount, 64);  // a quarter: 32 chords
  // Each interior point twice in a row; the last chord ends on the start, 0 degrees.
  const CaptureRecord& arc = Record(2);
  EXPECT_EQ(arc.Vertices[2].X, arc.Vertices[3].X);
  EXPECT_NEAR(arc.Vertices[64].X, 30, 1e-5);
  EXPECT_NEAR(arc.Vertices[64].Y, 15, 1e-5);
  EXPECT_EQ(canvas->KnotCount(), 0);
  EXPECT_TRUE(InkPixels().empty());

  canvas->DrawKnotStyle(cwTransparent);
  canvas->Refresh();  // replays the records as polylines
  EXPECT_TRUE(Ink(10, 15));
  EXPECT_TRUE(Ink(20, 5));
}

// From about 1e17 degrees a chord step no longer moved the walk, which never ended.
TEST_F(CanvasArcs, ArcWithAHugeAngleEndsAsTheSameAngleWithinATurn) {
  struct Case {
    float sAn, eAn;  // as given
    float s, e;      // the same arc within a turn
  };
  const auto kFullTurnFrom = static_cast<float>(std::fmod(double{3.4e38f}, 360.0));
  const Case cases[] = {
      {1e17f, 90, static_cast<float>(std::fmod(double{1e17f}, 360.0)), 90},
      {30, -1e20f, 30, static_cast<float>(std::fmod(double{1e20f}, 360.0))},
      {3.4e38f, 3.4e38f, kFullTurnFrom, kFullTurnFrom},  // equal angles: a full turn
      {450, 90, 90, 90},
      {10, 730, 10, 10},
  };
  canvas->BufferState("StartCapture");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sAn << " to " << c.eAn);
    const CaptureRecord huge = Record(canvas->dwArc(20, 15, 10, c.sAn, c.eAn, kRed));
    const CaptureRecord within = Record(canvas->dwArc(20, 15, 10, c.s, c.e, kRed));
    ASSERT_EQ(huge.VertexCount, within.VertexCount);
    EXPECT_LE(huge.VertexCount, 252);
    for (int i = 1; i <= huge.VertexCount; ++i) {
      EXPECT_EQ(huge.Vertices[static_cast<std::size_t>(i)].X,
                within.Vertices[static_cast<std::size_t>(i)].X);
      EXPECT_EQ(huge.Vertices[static_cast<std::size_t>(i)].Y,
                within.Vertices[static_cast<std::size_t>(i)].Y);
    }
  }
  // Drawn rather than recorded, and on the host in invert mode.
  canvas->BufferState("Stop");
  canvas->dwArc(20, 15, 10, 1e30f, 0, kRed);
  EXPECT_TRUE(Ink(10, 15));
  canvas->DrawMode(6);
  canvas->DrawKnotStyle(cwLight);
  canvas->dwArc(20, 15, 10, 1e30f, 0, kRed);
}

TEST_F(CanvasArcs, ExtentsCaptureGrowsByTheSquareWhateverTheRadiusSign) {
  canvas->ZoomCaptureExtents(true);
  canvas->dwCircle(5, 5, -2, kRed);
  canvas->dwArc(20, 20, -1, 0, 90, kRed);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  canvas->GetExtents(x0, y0, x1, y1);
  EXPECT_EQ(x0, 3);
  EXPECT_EQ(y0, 3);
  EXPECT_EQ(x1, 21);
  EXPECT_EQ(y1, 21);
  EXPECT_EQ(SharedDisplayList().gDisplayListCount, 0);
}

TEST_F(CanvasArcs, DxfCaptureWritesCirclesAndArcsWithTheirSignedAngles) {
  double e0 = 0, e1 = 100, e2 = 400, e3 = 300;
  canvas->SetBoxWindow(e0, e1, e2, e3);
  canvas->InvertOrigin(true);
  const std::string colour = "   " + std::to_string(DXF().QBColorToAutoCADColor(kRed));
  const std::vector<std::string> lines = DxfLines([&] {
    canvas->dwCircle(10, 120, 5, kRed);
    canvas->dwArc(10, 120, 5, -90, 0, kRed);
  });
  const std::vector<std::string> want = {
      "0", "CIRCLE", "8", "0", "62", colour, "10", "10", "20", "180", "40", "5",
      "0", "ARC",    "8", "0", "62", colour, "10", "10", "20", "180", "40", "5",
      "50", "-90",   "51", "0"};
  EXPECT_EQ(lines, want);
  EXPECT_TRUE(InkPixels().empty());
}

TEST_F(CanvasArcs, InvertModeDrawsArcsOnTheHostWithTheAnglesExchanged) {
  canvas->DrawMode(6);
  canvas->dwArc(20, 15, 10, 0, 90, kRed);  // knots transparent: nothing
  EXPECT_EQ(box->Pixel(10, 15), static_cast<gdi::COLORREF>(kWhite));
  canvas->DrawKnotStyle(cwLight);
  canvas->dwArc(20, 15, 10, 0, 90, kRed);
  // The host runs from 90 degrees round to 0: the three other quadrants, dotted.
  auto host_ink = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) n += box->Pixel(x, y) != static_cast<gdi::COLORREF>(kWhite);
    }
    return n;
  };
  EXPECT_GT(host_ink(0, 0, 15, 29), 0);
  EXPECT_EQ(host_ink(22, 0, 39, 12), 0);
  EXPECT_EQ(box->DrawStyle(), 0);
  EXPECT_TRUE(InkPixels().empty());
}

TEST_F(CanvasArcs, ArrowHeads) {
  canvas->BufferState("StartCapture");
  canvas->dwArrow(0, 0, 10, 0, 0, 3, kRed);
  ASSERT_EQ(SharedDisplayList().gDisplayListCount, 2);
  const double strokes[2][4] = {{10, 0, 7, -1}, {10, 0, 7, 1}};
  for (int i = 0; i < 2; ++i) {
    const CaptureRecord& r = Record(i + 1);
    EXPECT_EQ(r.Kind, kRecordLine);
    EXPECT_DOUBLE_EQ(r.Vertices[1].X, strokes[i][0]);
    EXPECT_DOUBLE_EQ(r.Vertices[1].Y, strokes[i][1]);
    EXPECT_DOUBLE_EQ(r.Vertices[2].X, strokes[i][2]);
    EXPECT_DOUBLE_EQ(r.Vertices[2].Y, strokes[i][3]);
  }
  // Nothing for size 0, model 2 or an unknown model.
  canvas->dwArrow(0, 0, 10, 0, 0, 0, kRed);
  canvas->dwArrow(0, 0, 10, 0, 2, 3, kRed);
  canvas->dwArrow(0, 0, 10, 0, 9, 3, kRed);
  EXPECT_EQ(SharedDisplayList().gDisplayListCount, 2);

  canvas->dwArrow(0, 0, 10, 0, 1, 3, kRed);
  EXPECT_EQ(Record(3).Kind, kRecordPolygon);
  EXPECT_EQ(Record(3).VertexCount, 4);
  canvas->dwArrow(0, 0, 10, 0, 3, 2, kRed);
  EXPECT_EQ(Record(4).DrawWidth, 2);
  EXPECT_EQ(canvas->DrawWidth(), 1);
  EXPECT_DOUBLE_EQ(Record(4).Vertices[1].X, 9);
  EXPECT_DOUBLE_EQ(Record(4).Vertices[2].Y, 1);

  // A shaft pointing up: the head turns with it.
  canvas->dwArrow(5, 0, 5, 10, 0, 3, kRed);
  const CaptureRecord& up = Record(5);
  EXPECT_NEAR(up.Vertices[1].X, 5, 1e-5);
  EXPECT_NEAR(up.Vertices[1].Y, 10, 1e-5);
  EXPECT_NEAR(up.Vertices[2].X, 6, 1e-5);
  EXPECT_NEAR(up.Vertices[2].Y, 7, 1e-5);
}

TEST_F(CanvasArcs, LateBoundCallsInAnyCase) {
  std::vector<Variant> arc = {Variant(20.0), Variant(15.0), Variant(10.0), Variant(0.0f),
                              Variant(int16_t{90}), Variant(kRed)};
  EXPECT_EQ(base::CallByName(*canvas, "DWARC", base::InvokeKind::Method, arc), Variant(0));
  EXPECT_TRUE(Ink(20, 5));
  std::vector<Variant> circle = {Variant(20.0), Variant(15.0), Variant(5.0), Variant(kRed)};
  base::CallByName(*canvas, "dwcircle", base::InvokeKind::Method, circle);
  EXPECT_TRUE(Ink(15, 15));
  canvas->BufferState("StartCapture");
  std::vector<Variant> arrow = {Variant(0.0), Variant(0.0), Variant(10.0), Variant(0.0),
                                Variant(0),   Variant(3.0), Variant(kRed)};
  EXPECT_TRUE(base::CallByName(*canvas, "DwArrow", base::InvokeKind::Method, arrow).IsEmpty());
  EXPECT_EQ(SharedDisplayList().gDisplayListCount, 2);
}

}  // namespace canvas_arcs_test
}  // namespace mdv::drawing
