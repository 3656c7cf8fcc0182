// Canvas rectangles, polygons, polylines and Bezier curves: filled and outlined pixels,
// the entry conditions, the records and DXF entities of the capture modes, and the
// late-bound calls of the terrain library with 1-based Variant arrays.

#include <gtest/gtest.h>

#include <array>

#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/capture_p.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/exchange/dxf.h"
#include "drawing/tests/canvas_fixture.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"
#include "mdv_test_paths.h"

namespace mdv::drawing {
namespace canvas_polygons_test {

namespace gdi = platform::gdi;
using base::Variant;

using canvas_test::kRed;
using canvas_test::kWhite;

// A Variant array of Doubles with subscripts lb..lb + values.size() - 1.
Variant DoubleArray(std::int32_t lb, const std::vector<double>& values) {
  auto arr = base::VariantArray::Vector(base::VarKind::Double, lb,
                                        lb + static_cast<std::int32_t>(values.size()) - 1);
  for (std::size_t i = 0; i < values.size(); ++i) arr.Set(i, Variant(values[i]));
  return Variant(std::move(arr));
}

// A 40 x 30 canvas whose world (0, 0)-(40, 30) fills it, y up, cleared to white.
class CanvasPolygons : public canvas_test::CanvasFixture {};

// The right triangle (5, 5), (25, 5), (5, 25) in pixels, as a closed ring of world points.
std::vector<double> TriangleX() { return {0, 5, 25, 5, 5}; }
std::vector<double> TriangleY() { return {0, 25, 25, 5, 25}; }

TEST_F(CanvasPolygons, ClosedRingFillsTheTriangle) {
  std::vector<double> x = TriangleX(), y = TriangleY();
  EXPECT_EQ(canvas->dwPolyGon(x, y, 4, kRed), 0);
  // Filled and outlined: each row runs from the left edge to the hypotenuse x + y = 30.
  EXPECT_EQ(Row(5, 0, 30), ".....#####################.....");
  EXPECT_EQ(Row(10, 0, 30), ".....################..........");
  EXPECT_EQ(Row(20, 0, 30), ".....######....................");
  EXPECT_EQ(Row(25, 0, 30), ".....#.........................");
  EXPECT_EQ(Row(4), std::string(40, '.'));
  EXPECT_EQ(Row(26), std::string(40, '.'));
}

TEST_F(CanvasPolygons, EntryConditions) {
  std::vector<double> x = TriangleX(), y = TriangleY();
  struct Case {
    const char* name;
    std::function<std::int32_t()> call;
  };
  const Case cases[] = {
      {"polygon of two", [&] { return canvas->dwPolyGon(x, y, 2, kRed); }},
      {"polyline of one", [&] { return canvas->dwPolyLine(x, y, 1, kRed); }},
      {"Bezier of two", [&] { return canvas->dwBezier(x, y, 2, kRed); }},
  };
  for (bool capturing : {false, true}) {
    canvas->BufferState(capturing ? "OPEN" : "STOP");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.call(), 0);
    }
  }
  EXPECT_EQ(SharedDisplayList().gDisplayListCount, 0);
  EXPECT_EQ(InkCount(), 0);
  // Short arrays are an error before anything is drawn.
  canvas->BufferState("STOP");
  try {
    canvas->dwPolyLine(x, y, 5, kRed);
    ADD_FAILURE() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrSubscript);
  }
  EXPECT_EQ(InkCount(), 0);
}

TEST_F(CanvasPolygons, OpenTriangleReachesTheFillAsTwoPointsButIsRecordedWhole) {
  std::vector<double> x = {0, 5, 25, 5}, y = {0, 25, 25, 5};
  canvas->dwPolyGon(x, y, 3, kRed);
  EXPECT_EQ(Row(5, 0, 30), ".....#####################.....");
  EXPECT_EQ(Row(10), std::string(40, '.'));
  canvas->BufferState("StartCapture");
  EXPECT_EQ(canvas->dwPolyGon(x, y, 3, kRed, "pattern.bmp"), 1);
  const CaptureRecord& r = SharedDisplayList().gDisplayList[1];
  EXPECT_EQ(r.Kind, kRecordPolygon);
  EXPECT_EQ(r.VertexCount, 3);
  EXPECT_EQ(r.Text, "pattern.bmp");
}

TEST_F(CanvasPolygons, MissingPatternDrawsNothingAndLeavesTheNextPolygonAlone) {
  std::vector<double> x = TriangleX(), y = TriangleY();
  canvas->dwPolyGon(x, y, 4, kRed, "/no/such/pattern.bmp");
  EXPECT_EQ(InkCount(), 0);
  std::vector<double> sx = {0, 30, 35, 35, 30, 30}, sy = {0, 25, 25, 20, 20, 25};
  canvas->dwPolyGon(sx, sy, 5, kRed);
  EXPECT_EQ(Row(5, 28, 37), "..######..");
  EXPECT_EQ(Row(20), std::string(40, '.'));  // no stale vertex of the triangle
}

TEST_F(CanvasPolygons, ExistingPatternIsTiledInsideThePolygonOnly) {
  std::vector<double> x = TriangleX(), y = TriangleY();
  canvas->dwPolyGon(x, y, 4, kRed, std::string(MDV_TEST_DATA) + "/img_3x2.bmp");
  int grey = 0;  // a colour only the picture has
  for (int py = 0; py < 30; ++py) {
    for (int px = 0; px < 40; ++px) {
      const gdi::COLORREF c = gdi::GetPixel(canvas->hDC(), px, py);
      if (c == 0x808080) ++grey;
      const bool inside = px >= 5 && py >= 5 && px + py <= 30;
      if (!inside) {
        EXPECT_EQ(c, static_cast<gdi::COLORREF>(kWhite)) << px << ", " << py;
      }
    }
  }
  EXPECT_GT(grey, 10);
}

TEST_F(CanvasPolygons, DxfCaptureDrawsPolygonsAndWritesPolylines) {
  canvas->InvertOrigin(true);
  double e0 = 0, e1 = 100, e2 = 400, e3 = 300;
  canvas->SetBoxWindow(e0, e1, e2, e3);
  const std::string colour = "   " + std::to_string(DXF().QBColorToAutoCADColor(kRed));
  std::vector<double> x = {0, 1, 2}, y = {0, 120, 130};
  const std::vector<std::string> lines = DxfLines([&] {
    canvas->dwPolyLine(x, y, 2, kRed, 7);
    // Pixel y = world y - 100 with the origin inverted.
    std::vector<double> tx = TriangleX(), ty = {0, 105, 105, 125, 105};
    canvas->dwPolyGon(tx, ty, 4, kRed);
  });
  // The value of group 66 is the writer's own business.
  ASSERT_GT(lines.size(), 7u);
  const std::vector<std::string> want = {
      "0",  "POLYLINE", "8",  "0",      "62", colour, "66", lines[7], "70", "  8",
      "0",  "VERTEX",   "8",  "0",      "10", "1",    "20", "180",  "70",  "   32",
      "0",  "VERTEX",   "8",  "0",      "10", "2",    "20", "170",  "70",  "   32",
      "0",  "SEQEND"};
  EXPECT_EQ(lines, want);
  EXPECT_GT(InkCount(), 0);  // the polygon went to the back buffer
}

TEST_F(CanvasPolygons, DxfBezierResamplesIntoTheCallersArrays) {
  std::vector<double> x = {0, 0, 10, 20, 30}, y = {0, 0, 10, 10, 0};
  const std::vector<std::string> lines = DxfLines([&] { canvas->dwBezier(x, y, 4, kRed); });
  ASSERT_EQ(x.size(), 9u);
  ASSERT_EQ(y.size(), 9u);
  // The curve starts and ends on the end control points.
  EXPECT_EQ(x[1], 0);
  EXPECT_EQ(y[1], 0);
  EXPECT_EQ(x[8], 30);
  EXPECT_EQ(y[8], 0);
  int vertices = 0;
  for (const std::string& l : lines) vertices += l == "VERTEX";
  EXPECT_EQ(vertices, 8);
}

TEST_F(CanvasPolygons, RectanglesPlainSwappedAndTurned) {
  struct Case {
    const char* name;
    double x1, y1, x2, y2;
    float angle;
    std::vector<std::pair<int, std::string>> rows;  // row, pixels 0..19
  };
  const Case cases[] = {
      // Four pixel lines, each without its end pixel: two corners stay open.
      {"plain", 5, 25, 15, 15, 0,
       {{5, ".....##########....."}, {10, ".....#.........#...."}, {15, "......##########...."}}},
      {"corners swapped", 15, 15, 5, 25, 0,
       {{5, ".....##########....."}, {10, ".....#.........#...."}, {15, "......##########...."}}},
      // Turned 90 degrees counter-clockwise about the top-left corner (5, 15): the
      // rectangle now stands on that corner's row.
      {"turned", 5, 15, 15, 5, 90,
       {{5, ".....###########...."}, {10, ".....#.........#...."}, {15, ".....###########...."},
        {20, "...................."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    canvas->Cls();
    EXPECT_EQ(canvas->dwRect(c.x1, c.y1, c.x2, c.y2, kRed, c.angle), 0);
    for (const auto& [row, pixels] : c.rows) {
      SCOPED_TRACE(row);
      EXPECT_EQ(Row(row, 0, 19), pixels);
    }
  }
  // Recorded unturned with the corners in the given order.
  canvas->BufferState("StartCapture");
  EXPECT_EQ(canvas->dwRect(15, 15, 5, 25, kRed, 30), 1);
  const CaptureRecord& r = SharedDisplayList().gDisplayList[1];
  EXPECT_EQ(r.Kind, kRecordPolyline);
  ASSERT_EQ(r.VertexCount, 5);
  const double want[6][2] = {{0, 0}, {15, 15}, {15, 25}, {5, 25}, {5, 15}, {15, 15}};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(r.Vertices[static_cast<std::size_t>(i)].X, want[i][0]);
    EXPECT_EQ(r.Vertices[static_cast<std::size_t>(i)].Y, want[i][1]);
  }
}

TEST_F(CanvasPolygons, PolylineAndBezierDraw) {
  std::vector<double> x = {0, 2, 12, 12}, y = {0, 28, 28, 18};
  canvas->dwPolyLine(x, y, 3, kRed);
  EXPECT_EQ(Row(2, 0, 14), "..###########..");
  EXPECT_EQ(Row(8, 0, 14), "............#..");
  EXPECT_EQ(Row(12, 0, 14), "...............");  // the last end pixel is left out
  // A curve whose control box misses the window draws nothing.
  canvas->Cls();
  std::vector<double> bx = {0, 50, 60, 70}, by = {0, 5, 20, 5};
  canvas->dwBezier(bx, by, 3, kRed);
  EXPECT_EQ(InkCount(), 0);
  std::vector<double> cx = {0, 5, 20, 35, 35}, cy = {0, 5, 25, 25, 5};
  canvas->dwBezier(cx, cy, 4, kRed);
  EXPECT_EQ(Row(25, 0, 5), ".....#");  // it starts on the first control point
  EXPECT_EQ(Row(5), std::string(40, '.'));  // and stays below the inner ones
  EXPECT_NE(Row(10).find('#'), std::string::npos);  // its top, at t = 0.5
  EXPECT_GT(InkCount(), 20);
}

TEST_F(CanvasPolygons, LateBoundCallsWithOneBasedVariantArrays) {
  // Mesh drawing: a 16-bit count and arrays 0..4 whose entry 4 repeats entry 1.
  std::vector<Variant> mesh = {DoubleArray(0, TriangleX()), DoubleArray(0, TriangleY()),
                               Variant(int16_t{4}), Variant(kRed)};
  EXPECT_EQ(base::CallByName(*canvas, "dwPolygon", base::InvokeKind::Method, mesh), Variant(0));
  EXPECT_EQ(Row(10, 0, 30), ".....################..........");

  canvas->Cls();
  std::vector<Variant> line = {DoubleArray(1, {2, 12, 12}), DoubleArray(1, {28, 28, 18}),
                               Variant(3), Variant(kRed)};
  base::CallByName(*canvas, "DWPOLYLINE", base::InvokeKind::Method, line);
  EXPECT_EQ(Row(2, 0, 14), "..###########..");

  // The resampled points come back in the caller's arrays.
  canvas->DXF_CaptureOutput(true);
  std::vector<Variant> curve = {DoubleArray(0, {0, 0, 10, 20, 30}),
                                DoubleArray(0, {0, 0, 10, 10, 0}), Variant(4), Variant(kRed),
                                Variant(2.5)};
  base::CallByName(*canvas, "dwbezier", base::InvokeKind::Method, curve);
  ASSERT_TRUE(curve[0].IsArray());
  EXPECT_EQ(curve[0].array().UBound(), 8);
  EXPECT_EQ(curve[0].array().at(8).ToDouble(), 30);
  EXPECT_EQ(curve[1].array().UBound(), 8);

  std::vector<Variant> not_array = {Variant(1.0), Variant(2.0), Variant(3), Variant(kRed)};
  try {
    base::CallByName(*canvas, "dwPolyLine", base::InvokeKind::Method, not_array);
    ADD_FAILURE() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrTypeMismatch);
  }
}

// The one-pass triangles keep the pixels of dwPolyGon and dwPolyLine called per triangle,
// for fills, outlines and both: sub-pixel, small and large triangles, corners on and
// beyond the view's edge (those the pass leaves are drawn by name), a fill or edge colour
// equal to the background, and monochrome printing.
class CanvasTriangles : public canvas_test::CanvasFixture {
 protected:
  CanvasTriangles() : CanvasFixture(120, 90) {}
};

TEST_F(CanvasTriangles, OnePassKeepsThePixelsOfPolygonAndOutlineByName) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> anywhere(-15, 135), offset(-1, 1), size(-14, 14);
  std::uniform_int_distribution<int> pick(0, 4);
  const std::int32_t palette[] = {kRed, kWhite, 0x00FF00, 0x336699, 0};
  struct World {
    double x[3], y[3];
    std::int32_t fill;
  };
  std::vector<World> tris;
  for (int i = 0; i < 600; ++i) {
    World w{};
    const double cx = anywhere(rng), cy = anywhere(rng) * 0.7;
    for (int k = 0; k < 3; ++k) {
      const double reach = i % 3 == 0 ? 0.6 : i % 3 == 1 ? 3 : 1;
      w.x[k] = cx + (i % 3 == 2 ? size(rng) : offset(rng) * reach);
      w.y[k] = cy + (i % 3 == 2 ? size(rng) : offset(rng) * reach);
    }
    if (i % 50 == 0) w.x[0] = 120;  // on the view's right edge
    if (i % 50 == 1) w.y[1] = 0;    // on its bottom edge
    w.fill = palette[pick(rng)];
    tris.push_back(w);
  }
  const struct {
    bool fill, outline, mono;
    std::int32_t edge;
  } cases[] = {{true, true, false, 0x000080}, {true, false, false, 0},
               {false, true, false, 0x000080}, {true, true, false, kWhite},
               {true, true, true, 0x000080}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "fill " << c.fill << " outline " << c.outline
                                      << " mono " << c.mono << " edge " << c.edge);
    CanvasShared().gPrintMonoChrome = c.mono;
    std::vector<double> x(5), y(5);
    const auto by_name = [&](const World& w) {
      for (int k = 0; k < 3; ++k) {
        x[static_cast<std::size_t>(k) + 1] = w.x[k];
        y[static_cast<std::size_t>(k) + 1] = w.y[k];
      }
      x[4] = x[1];
      y[4] = y[1];
      if (c.fill) canvas->dwPolyGon(x, y, 4, w.fill);
      if (c.outline) canvas->dwPolyLine(x, y, 4, c.edge);
    };
    canvas->Cls();
    for (const World& w : tris) by_name(w);
    const auto expected = canvas_test::Pixels(*canvas, 120, 90);

    canvas->Cls();
    std::vector<Plandrix::PixelTriangle> pixels;
    for (const World& w : tris) {
      Plandrix::PixelTriangle p{};
      for (int k = 0; k < 3; ++k) {
        p.x[k] = canvas->xToPix(w.x[k]);
        p.y[k] = canvas->yToPix(w.y[k]);
      }
      p.fill = w.fill;
      pixels.push_back(p);
    }
    std::size_t done = 0, passes = 0;
    while (done < tris.size()) {
      const std::size_t n = canvas->dwTriangles(std::span(pixels).subspan(done), c.fill,
                                                c.outline, c.edge);
      passes += n;
      done += n;
      if (done < tris.size()) by_name(tris[done++]);
    }
    EXPECT_GT(passes, tris.size() / 2);
    EXPECT_EQ(canvas_test::Pixels(*canvas, 120, 90), expected);
  }
  CanvasShared().gPrintMonoChrome = false;
}

TEST_F(CanvasTriangles, OnePassRefusesWhatItDoesNotDrawPlainly) {
  const Plandrix::PixelTriangle t{{10, 20, 15}, {10, 12, 30}, kRed};
  const std::span<const Plandrix::PixelTriangle> one(&t, 1);
  const struct {
    const char* what;
    std::function<void()> set, reset;
  } cases[] = {
      {"wide pen", [&] { canvas->DrawWidth(2); }, [&] { canvas->DrawWidth(1); }},
      {"dotted pen", [&] { canvas->DrawStyle(2); }, [&] { canvas->DrawStyle(0); }},
      {"inverting mode", [&] { canvas->DrawMode(6); }, [&] { canvas->DrawMode(13); }},
      {"extents capture", [&] { canvas->ZoomCaptureExtents(true); },
       [&] { canvas->ZoomCaptureExtents(false); }},
      {"DXF capture", [&] { canvas->DXF_CaptureOutput(true); },
       [&] { canvas->DXF_CaptureOutput(false); }},
      {"anti-aliased lines", [&] { canvas->Antialiasing(true); },
       [&] { canvas->Antialiasing(false); }},
  };
  // A triangle within a pixel is left out only where the pass would draw it.
  const Plandrix::PixelTriangle dot{{40.1f, 40.2f, 40.3f}, {30.1f, 30.3f, 29.8f}, kRed};
  for (const auto& c : cases) {
    c.set();
    EXPECT_EQ(canvas->dwTriangles(one, true, true, 0), 0u) << c.what;
    EXPECT_FALSE(canvas->EmptyTriangles(true, true).DrawsNothing(dot)) << c.what;
    c.reset();
    EXPECT_EQ(InkCount(), 0) << c.what;
  }
  EXPECT_TRUE(canvas->EmptyTriangles(true, true).DrawsNothing(dot));
  EXPECT_EQ(canvas->dwTriangles(one, true, true, 0), 1u);
  EXPECT_GT(InkCount(), 0);
}

// What EmptyTriangles calls nothing the pass draws as nothing: drawn before another
// triangle, it leaves the pixels of that one alone; anything else it does not call nothing.
TEST_F(CanvasTriangles, TrianglesWithinAPixelAreThoseThePassDrawsAsNothing) {
  const Plandrix::PixelTriangle after{{70, 90, 80}, {10, 12, 25}, 0x00FF00};
  const struct {
    const char* what;
    Plandrix::PixelTriangle t;
    bool nothing;
  } cases[] = {
      {"within a pixel", {{40.1f, 40.2f, 40.3f}, {30.1f, 30.3f, 29.8f}, kRed}, true},
      {"on one pixel's corner rounding", {{39.6f, 40.4f, 40.0f}, {29.6f, 30.4f, 30.0f}, kRed}, true},
      {"across two pixels' columns", {{40.4f, 40.6f, 40.5f}, {30.1f, 30.2f, 30.3f}, kRed}, false},
      {"across two pixels' rows", {{40.1f, 40.2f, 40.3f}, {30.4f, 30.6f, 30.5f}, kRed}, false},
      {"a flat sliver", {{40.1f, 43.0f, 40.3f}, {30.1f, 30.2f, 30.3f}, kRed}, false},
      {"a corner off the view", {{-0.4f, -0.2f, -0.3f}, {30.1f, 30.2f, 30.3f}, kRed}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool fill : {true, false}) {
      EXPECT_EQ(canvas->EmptyTriangles(fill, true).DrawsNothing(c.t), c.nothing);
      if (!c.nothing) continue;
      const std::array<Plandrix::PixelTriangle, 2> both{c.t, after};
      canvas->Cls();
      EXPECT_EQ(canvas->dwTriangles(std::span(both).subspan(1), fill, true, 0x000080), 1u);
      const auto alone = canvas_test::Pixels(*canvas, 120, 90);
      canvas->Cls();
      EXPECT_EQ(canvas->dwTriangles(both, fill, true, 0x000080), 2u);
      EXPECT_EQ(canvas_test::Pixels(*canvas, 120, 90), alone);
    }
  }
}

}  // namespace canvas_polygons_test
}  // namespace mdv::drawing
