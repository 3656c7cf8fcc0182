// The back buffer's drawing primitives: lines, the vertex list and the figures drawn from
// it, texts, the colour rule, knots and the device context they draw on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/error.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/surface.h"
#include "platform/gdi/gdi.h"

namespace mdv::drawing {
namespace surface_primitives_test {

namespace gdi = platform::gdi;

constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kBlack = 0;
constexpr std::int32_t kRed = 0x0000FF;
// Colours are stored as 0x00BBGGRR, with red in the lowest byte. The inverse is 0xFFFFFF minus the
// colour: 0xFFFFFF - 0x0000FF = 0xFFFF00.
constexpr std::int32_t kCyan = 0xFFFF00;  // the inverse of red
constexpr std::int32_t kGrey = 0x808080;

// Owns one device context for as long as the object lives. A copy would delete the same handle
// twice, so pass it by reference, as MakeBuffer does.
struct Device {
  explicit Device(int dpi = 96) {
    gdi::DeviceInfo info;
    info.dpi_x = dpi;
    info.dpi_y = dpi;
    dc = gdi::CreateDeviceDC(info);
  }
  ~Device() { gdi::DeleteDC(dc); }
  gdi::HDC dc = 0;
};

class PrimitivesTest : public ::testing::Test {
 protected:
  // Anti-aliasing and the knot style live in state shared by the whole process. Resetting it on
  // both sides of a test keeps one test's settings from changing the pixels or knots another
  // expects.
  void SetUp() override { CanvasShared() = CanvasSharedState{}; }
  void TearDown() override { CanvasShared() = CanvasSharedState{}; }

  // A buffer cleared to white, drawing in red with a one-pixel solid pen.
  void MakeBuffer(SURFACE& s, int width, int height, const Device& device) {
    // Init comes first because Cls needs a raster to fill, and BackColor comes before Cls because
    // that is the colour it fills with.
    s.Init(device.dc, width, height);
    s.BackColor(kWhite);
    s.ForeColor(kRed);
    s.DrawWidth(1);
    s.DrawStyle(gdi::PS_SOLID);
    s.Cls();
  }
  void MakeBuffer(SURFACE& s, int width, int height) { MakeBuffer(s, width, height, device_); }

  Device device_;
};

// One row of a DC: 'b' white, 'r' red, 'c' cyan, 'i' black, 'g' grey, '?' anything else.
std::string Row(gdi::HDC dc, int y, int x0, int x1) {
  std::string out;
  for (int x = x0; x <= x1; ++x) {
    const gdi::COLORREF c = gdi::GetPixel(dc, x, y);
    out += c == static_cast<gdi::COLORREF>(kWhite)  ? 'b'
           : c == static_cast<gdi::COLORREF>(kRed)  ? 'r'
           : c == static_cast<gdi::COLORREF>(kCyan) ? 'c'
           : c == static_cast<gdi::COLORREF>(kBlack) ? 'i'
           : c == static_cast<gdi::COLORREF>(kGrey) ? 'g'
                                                     : '?';
  }
  return out;
}

// The pixels that are not white, and their bounding box.
struct Ink {
  int count = 0;
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
};
// Any pixel that is not exactly white counts, including the blended edges of anti-aliased shapes.
// With no ink, right and bottom stay -1 and left and top stay 1 << 30, so check count before using
// the box.
Ink InkOf(gdi::HDC dc, int width, int height) {
  Ink ink;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (gdi::GetPixel(dc, x, y) == static_cast<gdi::COLORREF>(kWhite)) continue;
      ++ink.count;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

bool SamePixels(gdi::HDC a, gdi::HDC b, int width, int height) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (gdi::GetPixel(a, x, y) != gdi::GetPixel(b, x, y)) return false;
    }
  }
  return true;
}

std::vector<gdi::POINT> Knots(const SURFACE& s) {
  std::vector<gdi::POINT> out;
  for (std::int32_t i = 1; i <= s.nKnots; ++i) {
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    s.GetKnot(i, x1, y1, x2, y2);
    // GetKnot returns a hit square reaching 4 pixels to each side of the knot, so adding 4 to its
    // left and top gives the centre: 46 + 4 = 50.
    out.push_back({x1 + 4, y1 + 4});
  }
  return out;
}

std::string KnotText(const SURFACE& s) {
  std::string out;
  for (const gdi::POINT& p : Knots(s)) {
    out += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  }
  return out;
}

// ---- Lines --------------------------------------------------------------------------------

TEST_F(PrimitivesTest, LineLeavesItsEndPixelAndRoundsHalvesToEven) {
  // The start pixel is drawn and the end pixel is not, so direction matters: from 2 to 9 colours
  // columns 2..8, and from 9 to 2 colours 3..9. Halves go to the even neighbour, so 2.5 becomes 2
  // while 3.5 becomes 4.
  struct Case {
    const char* name;
    float x1, y1, x2, y2;
    int width;
    int row;
    const char* pixels;  // columns 0..11 of the row
  } cases[] = {
      {"whole", 2, 3, 9, 3, 1, 3, "bbrrrrrrrbbb"},
      {"cosmetic width 0", 2, 3, 9, 3, 0, 3, "bbrrrrrrrbbb"},
      {"halves", 2.5f, 3.5f, 9.5f, 3.5f, 1, 4, "bbrrrrrrrrbb"},  // (2, 4) to (10, 4)
      {"more halves", 1.5f, 2.5f, 6.5f, 2.5f, 1, 2, "bbrrrrbbbbbb"},  // (2, 2) to (6, 2)
      {"backwards", 9, 3, 2, 3, 1, 3, "bbbrrrrrrrbb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SURFACE s;
    MakeBuffer(s, 12, 6);
    s.DrawWidth(c.width);
    s.xLine(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Row(s.hDC(), c.row, 0, 11), c.pixels);
    const Ink ink = InkOf(s.hDC(), 12, 6);
    EXPECT_EQ(ink.top, c.row);  // nothing beside the row
    EXPECT_EQ(ink.bottom, c.row);
  }
}

TEST_F(PrimitivesTest, LineFromTenToTwentyColoursTenToNineteen) {
  SURFACE s;
  MakeBuffer(s, 24, 12);
  s.xLine(10, 10, 20, 10);
  EXPECT_EQ(Row(s.hDC(), 10, 8, 21), "bbrrrrrrrrrrbb");
  EXPECT_EQ(InkOf(s.hDC(), 24, 12).count, 10);
}

TEST_F(PrimitivesTest, LineInTheBackColourIsDrawnInItsInverse) {
  for (bool antialiased : {false, true}) {
    SCOPED_TRACE(antialiased);
    CanvasShared().gAntialiasing = antialiased;
    SURFACE s;
    MakeBuffer(s, 24, 12);
    s.ForeColor(kWhite);
    s.xLine(10, 10, 20, 10);
    // Black; anti-aliased, 250/255 of it: 255 - 250 = 5.
    const gdi::COLORREF expected = antialiased ? gdi::RGB(5, 5, 5) : gdi::RGB(0, 0, 0);
    EXPECT_EQ(gdi::GetPixel(s.hDC(), 15, 10), expected);
    // The inversion applies to the pen only: the surface still reports the fore colour it was
    // given.
    EXPECT_EQ(s.ForeColor(), kWhite);
  }
}

TEST_F(PrimitivesTest, LineUsesThePenStyleAndWidthAndPutsThePenBack) {
  SURFACE s;
  MakeBuffer(s, 40, 12);
  const gdi::HGDIOBJ before = gdi::GetCurrentObject(s.hDC(), gdi::OBJ_PEN);
  s.DrawStyle(gdi::PS_DOT);  // 3 on, 3 off
  s.xLine(0, 2, 12, 2);
  EXPECT_EQ(Row(s.hDC(), 2, 0, 12), "rrrbbbrrrbbbb");
  s.DrawStyle(gdi::PS_SOLID);
  s.DrawWidth(3);
  // A pen 3 pixels wide centred on y = 8 covers rows 7 to 9. Columns 15 and 16 lie well inside the
  // line, so the shape of its ends does not affect the check.
  s.xLine(5, 8, 30, 8);
  EXPECT_EQ(Row(s.hDC(), 7, 15, 16), "rr");
  EXPECT_EQ(Row(s.hDC(), 9, 15, 16), "rr");
  EXPECT_EQ(gdi::GetCurrentObject(s.hDC(), gdi::OBJ_PEN), before);
}

TEST_F(PrimitivesTest, LineLeavesKnotsAtItsRoundedEnds) {
  SURFACE s;
  MakeBuffer(s, 40, 40);
  s.xLine(5, 5, 30, 30);
  // With the knot style at its default a line records no knots, so those found below come from
  // setting cwLight.
  EXPECT_EQ(s.nKnots, 0);
  for (bool antialiased : {false, true}) {
    CanvasShared().gAntialiasing = antialiased;
    CanvasShared().gKnotStyle = cwLight;
    // Cls also empties the knot list. Without it the second pass would still hold the first pass's
    // two knots and KnotText would list four.
    s.Cls();
    s.xLine(10.5f, 11.5f, 25.5f, 20.2f);
    // The knots follow the same rounding as the line: 10.5 becomes 10, 11.5 becomes 12, 25.5
    // becomes 26 and 20.2 becomes 20.
    EXPECT_EQ(KnotText(s), "(10,12)(26,20)");
    // The light marker: inverse of white (black) in 8..11, white around it.
    EXPECT_EQ(Row(s.hDC(), 12, 7, 12), "biiiib");
  }
}

TEST_F(PrimitivesTest, LineCoordinatesBeyondLongAreAnOverflow) {
  SURFACE s;
  MakeBuffer(s, 8, 8);
  // Knots are switched on so that a count of 0 afterwards means something: the error has to be
  // raised before the valid first end leaves a knot or any pixel is drawn.
  CanvasShared().gKnotStyle = cwHEavy;
  // The largest 32-bit signed value is 2147483647, so 3e9 does not fit on either side of zero. NaN
  // has no integer value and must give the same error number.
  for (float bad : {3e9f, -3e9f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(bad);
    try {
      s.xLine(0, 0, 4, bad);
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), base::kErrOverflow);
    }
  }
  EXPECT_EQ(s.nKnots, 0);
  EXPECT_EQ(InkOf(s.hDC(), 8, 8).count, 0);
}

TEST_F(PrimitivesTest, PrimitivesDrawOnTheRedirectedContext) {
  SURFACE s, alt;
  MakeBuffer(s, 16, 8);
  MakeBuffer(alt, 16, 8);
  s.AltDC = alt.hDC();
  s.UseAltDC = true;
  s.xLine(1, 1, 10, 1);
  s.xAddVert(1, 3);
  s.xAddVert(10, 3);
  s.xAddVert(10, 6);
  s.xPolyGon();
  // While the redirection is on, s.hDC() returns the other context. It must be switched off before
  // the next line can look at the surface's own raster.
  s.UseAltDC = false;
  EXPECT_EQ(InkOf(s.hDC(), 16, 8).count, 0);
  EXPECT_EQ(Row(alt.hDC(), 1, 0, 10), "brrrrrrrrrb");
  // The line alone colours 9 pixels, columns 1 to 9, so a count above 12 shows that the triangle
  // reached the redirected context too.
  EXPECT_GT(InkOf(alt.hDC(), 16, 8).count, 12);
}

// ---- Vertex figures --------------------------------------------------------------------

TEST_F(PrimitivesTest, PolygonIsFilledInTheForeColourAndOutlinedByTheColourRule) {
  SURFACE s;
  MakeBuffer(s, 12, 12);
  // The figure covers columns 2 to 8 inclusive, because a polygon's outline, unlike a single line,
  // also colours its far corner. That gives seven coloured pixels in each row checked.
  const float square[][2] = {{2, 2}, {8.5f, 2}, {8.5f, 8}, {2, 8}};  // 8.5 rounds to 8
  for (const auto& p : square) s.xAddVert(p[0], p[1]);
  s.xPolyGon();
  EXPECT_EQ(Row(s.hDC(), 5, 0, 11), "bbrrrrrrrbbb");
  EXPECT_EQ(Row(s.hDC(), 2, 0, 11), "bbrrrrrrrbbb");

  // With the fore colour equal to the back colour the outline is inverted, the fill not.
  s.Cls();
  s.ForeColor(kWhite);
  s.BackColor(kWhite);
  for (const auto& p : square) s.xAddVert(p[0], p[1]);
  s.xPolyGon();
  EXPECT_EQ(Row(s.hDC(), 5, 0, 11), "bbibbbbbibbb");
  EXPECT_EQ(Row(s.hDC(), 2, 0, 11), "bbiiiiiiibbb");
}

TEST_F(PrimitivesTest, FiguresOfFewerThanTwoVerticesWaitForMore) {
  enum Figure { kPolygon, kBezier };
  for (Figure figure : {kPolygon, kBezier}) {
    SCOPED_TRACE(figure);
    SURFACE s;
    MakeBuffer(s, 20, 20);
    CanvasShared().gKnotStyle = cwLight;
    // Calling a figure consumes the vertex list only when there are at least two vertices. With
    // none or one it returns without drawing, recording a knot or forgetting the vertex.
    auto draw = [&] { figure == kPolygon ? s.xPolyGon() : s.xBezier(); };
    draw();  // nothing at all
    s.xAddVert(2, 2);
    draw();  // one vertex: kept
    EXPECT_EQ(InkOf(s.hDC(), 20, 20).count, 0);
    EXPECT_EQ(s.nKnots, 0);
    s.xAddVert(15, 2);
    s.xAddVert(15, 15);
    // Four vertices suit both figures: they make a closed polygon and also exactly one Bezier
    // curve, which needs a start, two control points and an end.
    s.xAddVert(2, 15);
    draw();  // the kept vertex leads the figure
    EXPECT_EQ(KnotText(s), "(2,2)(15,2)(15,15)(2,15)");
    // The list is empty again.
    s.Cls();
    // A list that had kept its vertices would draw the same figure again on the freshly cleared
    // buffer.
    draw();
    EXPECT_EQ(InkOf(s.hDC(), 20, 20).count, 0);
  }
}

TEST_F(PrimitivesTest, VertexListGrowsPastItsFirstAllocation) {
  SURFACE s, reference;
  MakeBuffer(s, 40, 40);
  MakeBuffer(reference, 40, 40);
  std::vector<gdi::POINT> points;
  for (int i = 0; i < 23; ++i) {
    // The coordinates run from 2 to 36 and so stay inside the 40-pixel buffer. Since 11 and 35
    // share no factor, the 23 y values all differ, and a lost or repeated vertex is not hidden by
    // a duplicate.
    const float x = 2 + (i * 7) % 35, y = 2 + (i * 11) % 35;
    s.xAddVert(x, y);
    points.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
  }
  s.xPolyGon();
  const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, static_cast<gdi::COLORREF>(kRed));
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(static_cast<gdi::COLORREF>(kRed));
  const gdi::HGDIOBJ old_pen = gdi::SelectObject(reference.hDC(), pen);
  const gdi::HGDIOBJ old_brush = gdi::SelectObject(reference.hDC(), brush);
  gdi::Polygon(reference.hDC(), points.data(), static_cast<int>(points.size()));
  // The previous pen and brush go back first, because GDI does not delete an object that is still
  // selected into a context.
  gdi::SelectObject(reference.hDC(), old_pen);
  gdi::SelectObject(reference.hDC(), old_brush);
  gdi::DeleteObject(pen);
  gdi::DeleteObject(brush);
  EXPECT_TRUE(SamePixels(s.hDC(), reference.hDC(), 40, 40));
}

TEST_F(PrimitivesTest, BezierCompletesOrDropsItsLastCurve) {
  // PolyBezier takes 3n + 1 points. Six vertices become seven by repeating the last one, five are
  // cut to four, and two are too few for a curve.
  const gdi::POINT v[] = {{2, 20}, {10, 2}, {20, 2}, {28, 20}, {36, 38}, {46, 20}, {50, 30}};
  struct Case {
    const char* name;
    int vertices;
    std::vector<gdi::POINT> curve;  // what PolyBezier is given
    const char* knots;
  } cases[] = {
      // 6 = 3n: the last vertex is doubled, and its knot drawn twice.
      {"six", 6, {v[0], v[1], v[2], v[3], v[4], v[5], v[5]},
       "(2,20)(10,2)(20,2)(28,20)(36,38)(46,20)(46,20)"},
      // 5 = 3n + 2: the curve goes through the first four; all five get knots.
      {"five", 5, {v[0], v[1], v[2], v[3]}, "(2,20)(10,2)(20,2)(28,20)(36,38)"},
      {"seven", 7, {v[0], v[1], v[2], v[3], v[4], v[5], v[6]},
       "(2,20)(10,2)(20,2)(28,20)(36,38)(46,20)(50,30)"},
      // Two vertices make no curve at all.
      {"two", 2, {}, "(2,20)(10,2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs twice. With knots on only their list is compared, because the markers would
    // paint over the curve; with knots off the pixels are compared with a curve drawn directly
    // through GDI.
    for (bool knots : {true, false}) {
      CanvasShared().gKnotStyle = knots ? cwLight : cwTransparent;
      SURFACE s;
      MakeBuffer(s, 56, 44);
      for (int i = 0; i < c.vertices; ++i) {
        s.xAddVert(static_cast<float>(v[i].x), static_cast<float>(v[i].y));
      }
      s.xBezier();
      if (knots) {
        EXPECT_EQ(KnotText(s), c.knots);
        continue;
      }
      SURFACE reference;
      MakeBuffer(reference, 56, 44);
      const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, static_cast<gdi::COLORREF>(kRed));
      const gdi::HGDIOBJ old_pen = gdi::SelectObject(reference.hDC(), pen);
      if (!c.curve.empty()) {
        ASSERT_TRUE(gdi::PolyBezier(reference.hDC(), c.curve.data(),
                                    static_cast<int>(c.curve.size())));
      }
      gdi::SelectObject(reference.hDC(), old_pen);
      gdi::DeleteObject(pen);
      EXPECT_TRUE(SamePixels(s.hDC(), reference.hDC(), 56, 44));
      // Two blank buffers would also match, so this demands ink wherever a curve is expected, and
      // none for two vertices.
      EXPECT_EQ(InkOf(s.hDC(), 56, 44).count > 0, !c.curve.empty());
    }
  }
}

// ---- Texts ---------------------------------------------------------------------------------

TEST_F(PrimitivesTest, TextOutDrawsInTheColourRuleAndRestoresTheContext) {
  SURFACE s;
  MakeBuffer(s, 120, 40);
  const gdi::HDC dc = s.hDC();
  const gdi::HGDIOBJ font_before = gdi::GetCurrentObject(dc, gdi::OBJ_FONT);
  // An unusual text colour is set beforehand so that the check after the call can tell a restored
  // colour from a default one or the fore colour.
  gdi::SetTextColor(dc, gdi::RGB(1, 2, 3));
  s.xTextOut("Mendrova", 4, 6, 0, "Arial", 12);
  const Ink ink = InkOf(dc, 120, 40);
  ASSERT_GT(ink.count, 20);
  EXPECT_GE(ink.left, 4);
  EXPECT_GE(ink.top, 6);
  EXPECT_LE(ink.bottom, 6 + 20);
  // Solid glyph pixels are in the fore colour.
  int red = 0;
  for (int y = ink.top; y <= ink.bottom; ++y) {
    for (int x = ink.left; x <= ink.right; ++x) red += gdi::GetPixel(dc, x, y) == static_cast<gdi::COLORREF>(kRed);
  }
  EXPECT_GT(red, 0);
  EXPECT_EQ(gdi::GetCurrentObject(dc, gdi::OBJ_FONT), font_before);
  EXPECT_EQ(gdi::GetTextColor(dc), gdi::RGB(1, 2, 3));
  // The background mode and colour stay as the text left them.
  EXPECT_EQ(gdi::GetBkMode(dc), gdi::TRANSPARENT);
  EXPECT_EQ(gdi::GetBkColor(dc), static_cast<gdi::COLORREF>(kWhite));

  // In the back colour the text is drawn in its inverse.
  s.Cls();
  s.ForeColor(kWhite);
  s.xTextOut("Mendrova", 4, 6, 0, "Arial", 12);
  int black = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 120; ++x) black += gdi::GetPixel(dc, x, y) == static_cast<gdi::COLORREF>(kBlack);
  }
  EXPECT_GT(black, 0);
}

TEST_F(PrimitivesTest, TextHeightFollowsThePointSizeAndTheDevicesResolution) {
  // The em in pixels is size * dpi / 72: 12 * 96 / 72 = 16 and 12 * 192 / 72 = 32. Doubling the
  // point size instead of the resolution also gives 32, so the last two cases share their limits.
  // A capital H is shorter than the em.
  struct Case {
    int dpi;
    float size;
    int min_height, max_height;  // of "H", in pixels
  } cases[] = {
      {96, 12, 10, 13},   // a 16-pixel em
      {192, 12, 21, 25},  // a 32-pixel em
      {96, 24, 21, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    // Declared before the surface, so the surface is destroyed first, while the device context it
    // was made for still exists.
    Device device(c.dpi);
    SURFACE s;
    MakeBuffer(s, 80, 60, device);
    s.xTextOut("H", 10, 5, 0, "Arial", c.size);
    const Ink ink = InkOf(s.hDC(), 80, 60);
    ASSERT_GT(ink.count, 0);
    const int height = ink.bottom - ink.top + 1;
    EXPECT_GE(height, c.min_height);
    EXPECT_LE(height, c.max_height);
  }
}

TEST_F(PrimitivesTest, TextOfNoPixelHeightDrawsNothing) {
  SURFACE s;
  MakeBuffer(s, 60, 30);
  // 0.3 pt at 96 dpi: -0.4 pixels rounds to 0.
  for (float size : {0.0f, 0.3f}) {
    s.xTextOut("Hidden", 2, 2, 0, "Arial", size);
    s.xTextRect(0, 0, 60, 30, "Hidden", 0, "Arial", size, 0);
  }
  EXPECT_EQ(InkOf(s.hDC(), 60, 30).count, 0);
}

TEST_F(PrimitivesTest, BoldTextIsHeavier) {
  SURFACE normal, bold;
  MakeBuffer(normal, 120, 30);
  MakeBuffer(bold, 120, 30);
  bold.FontBold(true);
  normal.xTextOut("Mendrova", 2, 2, 0, "Arial", 14);
  bold.xTextOut("Mendrova", 2, 2, 0, "Arial", 14);
  // Bold must cover over a tenth more pixels: with 200 normal pixels, more than 220. The margin
  // keeps a stray pixel from passing as bold.
  EXPECT_GT(InkOf(bold.hDC(), 120, 30).count, InkOf(normal.hDC(), 120, 30).count * 11 / 10);
}

TEST_F(PrimitivesTest, TextAngleTurnsTheTextAndOverflowsBeyond3276) {
  SURFACE s;
  MakeBuffer(s, 60, 120);
  // The anchor is near the bottom because text at 90 degrees runs upwards from it, and the buffer
  // is twice as tall as it is wide to hold it.
  s.xTextOut("Mendrova", 20, 110, 90, "Arial", 12);  // upwards
  const Ink ink = InkOf(s.hDC(), 60, 120);
  ASSERT_GT(ink.count, 0);
  EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left));

  s.Cls();
  s.xTextOut("x", 2, 2, 3276, "Arial", 12);
  s.xTextOut("x", 2, 2, -3276, "Arial", 12);
  // GDI takes angles in tenths of a degree, and the product must fit 16 bits: 3276 * 10 = 32760
  // fits below 32767, but 3277 * 10 = 32770 does not. The negative limit is the same here, since
  // -32770 lies below -32768.
  for (std::int16_t angle : {3277, -3277, 32767}) {
    SCOPED_TRACE(angle);
    try {
      s.xTextOut("x", 2, 2, angle, "Arial", 12);
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), base::kErrOverflow);
    }
  }
}

TEST_F(PrimitivesTest, TextRectPlacesTextByItsFormat) {
  SURFACE s;
  MakeBuffer(s, 200, 80);
  // 37: centred, vertically centred, one line; the rectangle is (20, 10, 180, 70).
  s.xTextRect(20, 10, 180, 70.4, "Mendrova", 0, "Arial", 12, 37);
  Ink ink = InkOf(s.hDC(), 200, 80);
  ASSERT_GT(ink.count, 0);
  // The rectangle's centre is ((20 + 180) / 2, (10 + 70) / 2) = (100, 40). The tolerances allow
  // for side bearings and for the space a line reserves for descenders.
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 3);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 40, 4);

  // Right and bottom, one line: the text ends at the rectangle's right and bottom edges.
  s.Cls();
  s.xTextRect(20, 10, 180, 70.4, "Mendrova", 0, "Arial", 12, 2 | 8 | 32);
  ink = InkOf(s.hDC(), 200, 80);
  ASSERT_GT(ink.count, 0);
  EXPECT_GE(ink.right, 172);
  EXPECT_LE(ink.right, 180);
  EXPECT_GE(ink.bottom, 62);
  EXPECT_LE(ink.bottom, 70);
}

TEST_F(PrimitivesTest, TextRectWrapsWordsAndItsAngleCanOverflow) {
  SURFACE s;
  MakeBuffer(s, 120, 120);
  // Format 16 breaks lines between words. The rectangle is 60 pixels wide, too narrow for the
  // whole phrase, so the ink must stay left of column 70 and spread over several lines.
  s.xTextRect(10, 10, 70, 110, "one two three four", 0, "Arial", 10, 16);
  const Ink wrapped = InkOf(s.hDC(), 120, 120);
  EXPECT_LE(wrapped.right, 70);
  EXPECT_GT(wrapped.bottom - wrapped.top, 18);  // more than one line of 13-pixel text

  s.Cls();
  try {
    s.xTextRect(0, 0, 10, 10, "x", 3e9f, "Arial", 10, 0);
    ADD_FAILURE() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrOverflow);
  }
}

// The legend's labels of extents reaching a point typed far off were anchored beyond
// 32-bit pixels and raised "Overflow" on every redraw: such a text shows nothing.
TEST_F(PrimitivesTest, TextAnchoredFarOffDrawsNothing) {
  SURFACE s;
  MakeBuffer(s, 40, 40);
  // The same magnitudes make xLine raise an overflow, while a text has to return quietly. Each
  // value is tried on one axis at a time, so neither coordinate's check can stand in for the
  // other's.
  for (float far : {3e9f, -3e9f, 1.5e10f}) {
    s.xTextOut("far", far, 10, 0, "Arial", 10);
    s.xTextOut("far", 10, far, 0, "Arial", 10);
  }
  const Ink ink = InkOf(s.hDC(), 40, 40);
  EXPECT_EQ(ink.count, 0);
}

}  // namespace surface_primitives_test
}  // namespace mdv::drawing
