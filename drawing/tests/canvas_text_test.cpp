// Canvas text: stroke-font and Windows-font drawing, the font choice, the capture
// routes (DXF, extents, display list), measuring and the stroke outline.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/capture_p.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/tests/canvas_fixture.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"
#include "mdv_test_paths.h"

namespace mdv::drawing {
namespace canvas_text_test {

namespace gdi = platform::gdi;
using base::Variant;

using canvas_test::ErrorNumber;
using canvas_test::kRed;
using canvas_test::kWhite;
// Canvas size in pixels. With one world unit to a pixel and y pointing up, expected places can be
// worked by hand: world y 50 is pixel row 60 - 50 = 10.
constexpr int kW = 120;
constexpr int kH = 60;

// The stroke font comes from the source tree's data folder unless the run names one.
class SourceDataFolder : public ::testing::Environment {
 public:
  // The last argument 0 tells setenv to leave a value that is already in the environment, so a
  // folder set outside wins over this one.
  void SetUp() override { ::setenv("MDV_DATA_DIR", MDV_SOURCE_DIR "/data", 0); }
};
// Registered while the program's statics are built, so SetUp runs before the first test.
// GoogleTest owns the object and deletes it; the pointer is kept only to have something to
// initialise.
const auto* const kDataFolder = ::testing::AddGlobalTestEnvironment(new SourceDataFolder);

// A canvas of kW x kH pixels whose world (0, 0)-(kW, kH) fills it, y up, cleared white.
std::shared_ptr<Plandrix> MakeCanvas(std::shared_ptr<platform::HeadlessPictureBox>* box_out = nullptr) {
  auto box = std::make_shared<platform::HeadlessPictureBox>(kW, kH);
  auto canvas = std::make_shared<Plandrix>();
  // Checked with EXPECT because the ASSERT macros return from a void function and this one has a
  // canvas to return.
  EXPECT_TRUE(canvas_test::InitWhiteCanvas(*canvas, box, kW, kH));
  if (box_out) *box_out = box;
  return canvas;
}

std::vector<gdi::COLORREF> Pixels(const Plandrix& canvas) { return canvas_test::Pixels(canvas, kW, kH); }
int Ink(const Plandrix& canvas) { return canvas_test::InkCount(canvas, kW, kH); }

// A text's strokes as GetTextLines hands them back. The arrays are 1-based: element 0 is unused,
// points 1 and 2 are the first stroke, 3 and 4 the second, and nv counts points, not strokes.
struct Outline {
  std::vector<float> x, y;
  // Starts at a value no outline can have, so a call that left nv untouched would not pass for an
  // empty text, whose nv is 0.
  std::int32_t nv = -1;
};

Outline Lines(Plandrix& canvas, const std::string& text, float size, float angle) {
  Outline o;
  canvas.GetTextLines(text, size, angle, o.x, o.y, o.nv);
  return o;
}

class CanvasText : public canvas_test::CanvasFixture {
 protected:
  CanvasText() : CanvasFixture(kW, kH) {}

  // The TEXT entities' groups 10, 20, 40 and 50 written while `draw` runs.
  std::vector<std::vector<double>> DxfTexts(const std::function<void()>& draw) {
    // The captured file is a list of lines, a group code and then its value. The scan opens an
    // entry at every TEXT and fills it with the next four wanted values; the tests read them by
    // position as x, y, height and angle.
    const std::vector<std::string> lines = DxfLines(draw);
    std::vector<std::vector<double>> texts;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      // Both checks look for a substring, so padding around the code or the value does not matter.
      if (lines[i].find("TEXT") != std::string::npos && lines[i - 1].find('0') != std::string::npos) {
        texts.emplace_back();
      } else if (!texts.empty() && texts.back().size() < 4) {
        // Codes may be padded on the left, so the blanks are cut before the exact comparison.
        const std::string code = lines[i].substr(lines[i].find_first_not_of(' '));
        if (code == "10" || code == "20" || code == "40" || code == "50") {
          texts.back().push_back(std::stod(lines[i + 1]));
          ++i;
        }
      }
    }
    return texts;
  }
};

// ---- Stroke outline ------------------------------------------------------------------

TEST_F(CanvasText, OutlineOfAGlyphFollowsItsGridScaledAndRotatedClockwise) {
  // "I": (60,20)-(60,160), (40,20)-(80,20), (40,160)-(80,160), each stroke as
  // (end, start); x scales by size / 120, y by size / 115.
  const float s = 23;
  const Outline o = Lines(*canvas, "I", s, 0);
  ASSERT_EQ(o.nv, 6);
  // One more than nv, for the unused element 0.
  ASSERT_EQ(o.x.size(), 7u);
  EXPECT_EQ(o.x[0], 0.0f);
  // The table is 0-based and lists each stroke's end before its start, so entry i is compared with
  // point i + 1. For size 23 the first entry (60,160) becomes (11.5, 32).
  const float gx[] = {60, 60, 80, 40, 80, 40};
  const float gy[] = {160, 20, 20, 20, 160, 160};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(o.x[static_cast<std::size_t>(i + 1)], gx[i] / 120 * s);
    EXPECT_FLOAT_EQ(o.y[static_cast<std::size_t>(i + 1)], gy[i] / 115 * s);
  }
  // A positive angle turns about the origin, clockwise on the y-down screen:
  // (x, y) -> (-y, x) at 90 degrees.
  const Outline r = Lines(*canvas, "I", s, 90);
  ASSERT_EQ(r.nv, 6);
  for (std::size_t i = 1; i <= 6; ++i) {
    // The first point (11.5, 32) turns into (-32, 11.5). A tolerance is needed because the sine
    // and cosine of 90 degrees do not come out exact in radians.
    EXPECT_NEAR(r.x[i], -o.y[i], 1e-4);
    EXPECT_NEAR(r.y[i], o.x[i], 1e-4);
  }
  EXPECT_EQ(canvas->FontName(), "*VECT");
}

TEST_F(CanvasText, EachCharacterAdvancesExactlyOneSize) {
  const float s = 37;
  const Outline a = Lines(*canvas, "A", s, 0);
  const Outline ia = Lines(*canvas, "IA", s, 0);
  const Outline space_a = Lines(*canvas, " A", s, 0);
  ASSERT_EQ(a.nv, 10);
  ASSERT_EQ(ia.nv, 16);
  ASSERT_EQ(space_a.nv, 10);  // the space draws nothing but takes its cell
  for (std::size_t i = 1; i <= 10; ++i) {
    // The offset 6 skips the points of I, so ia.x[7] answers to a.x[1]. The x values get a
    // tolerance because adding the advance of 37 can round; y takes no advance and must match
    // exactly.
    EXPECT_NEAR(ia.x[i + 6], a.x[i] + s, 1e-4);
    EXPECT_EQ(ia.y[i + 6], a.y[i]);
    EXPECT_NEAR(space_a.x[i], a.x[i] + s, 1e-4);
  }
}

TEST_F(CanvasText, OutlineOfOddInput) {
  const struct {
    const char* what;
    std::string text;
    float size;
    std::string same_as;  // "" when nothing is drawn
  } cases[] = {
      {"empty", "", 10, ""},
      {"only empty glyphs", " `\x01", 10, ""},
      {"a character the code page lacks", "\xE4\xB8\xAD", 10, "?"},
      {"Euro sign", "\xE2\x82\xAC", 10, "\x80"},
      {"not a number", "A", std::numeric_limits<float>::quiet_NaN(), "A"},
      {"infinite size", "A", std::numeric_limits<float>::infinity(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outline o = Lines(*canvas, c.text, c.size, 0);
    // An empty result is still well formed: nv is 0 and both arrays hold just their unused element
    // 0, so callers can loop from 1 to nv without a special case.
    if (c.same_as.empty()) {
      EXPECT_EQ(o.nv, 0);
      EXPECT_EQ(o.x.size(), 1u);
      EXPECT_EQ(o.y.size(), 1u);
      continue;
    }
    // A size that is no number takes the target's font size.
    const float size = std::isnan(c.size) ? box->FontSize() : c.size;
    std::string expected = c.same_as;
    // Text goes in as UTF-8, where a lone byte 0x80 is no character. The table's marker is
    // therefore exchanged for the three-byte Euro sign before it is drawn.
    if (expected == "\x80") expected = "\xE2\x82\xAC";
    const Outline want = Lines(*canvas, c.same_as == "\x80" ? expected : c.same_as, size, 0);
    // Keeps the comparisons below from passing on two empty outlines.
    EXPECT_GT(o.nv, 0);
    EXPECT_EQ(o.x, want.x);
    EXPECT_EQ(o.y, want.y);
  }
  EXPECT_EQ(canvas->FontName(), "*VECT");
}

TEST_F(CanvasText, SizeZeroTakesTheTargetsFontSize) {
  // The size lives on the target picture box, not on the canvas, so it is set there before the
  // canvas is asked for an outline of size 0.
  box->FontSize(12);
  const Outline zero = Lines(*canvas, "E", 0, 0);
  const Outline twelve = Lines(*canvas, "E", 12, 0);
  EXPECT_EQ(zero.x, twelve.x);
  EXPECT_EQ(zero.y, twelve.y);
}

// ---- Drawing -------------------------------------------------------------------------

// What the stroke routine draws equals its outline drawn stroke by stroke.
TEST_F(CanvasText, StrokeTextDrawsItsOutline) {
  // An empty font name draws with the stroke font just as *VECT does.
  for (const char* name : {"", "*VECT"}) {
    SCOPED_TRACE(name);
    auto drawn = MakeCanvas();
    drawn->FontName(name);
    drawn->PixPrint("Az5", 3, -10, 40, 15, kRed);
    auto oracle = MakeCanvas();
    const Outline o = Lines(*oracle, "Az5", 40, 15);
    // Walks the points in pairs, (1,2), (3,4) and so on. The bound is written as i + 1 <= nv so
    // that an nv of 0 gives no pass, where nv - 1 would wrap round in unsigned arithmetic.
    for (std::size_t i = 1; i + 1 <= static_cast<std::size_t>(o.nv); i += 2) {
      // The outline is relative to the text's origin, so the print point (3, -10) is added to both
      // ends. Part of the text may fall above the first row and is clipped alike on both canvases.
      oracle->PixLine(o.x[i] + 3, o.y[i] - 10, o.x[i + 1] + 3, o.y[i + 1] - 10, kRed);
    }
    // Guards the pixel comparison, which two blank canvases would also satisfy.
    EXPECT_GT(Ink(*drawn), 50);
    EXPECT_EQ(Pixels(*drawn), Pixels(*oracle));
  }
}

TEST_F(CanvasText, FontNameIsMatchedWithCase) {
  // No font name is set here, so this is the stroke-font picture the other canvas must differ
  // from.
  canvas->PixPrint("HI", 5, 5, 30, 0, kRed);
  const auto stroke = Pixels(*canvas);
  auto windows = MakeCanvas();
  windows->FontName("*vect");  // not the stroke font: a Windows font of that name
  windows->PixPrint("HI", 5, 5, 30, 0, kRed);
  EXPECT_NE(Pixels(*windows), stroke);
}

TEST_F(CanvasText, WorldTextDrawsAtItsPixelPointAndPointSize) {
  // World height 30 is 30 pixels, 22.5 points at 96 pixels per inch.
  canvas->dwPrint("Mx", 10, 50, 30, 0, kRed);
  auto pix = MakeCanvas();
  // World (10, 50) is pixel (10, 10) because y is flipped in a height of 60. The size follows from
  // 30 * 72 / 96 = 22.5.
  pix->PixPrint("Mx", 10, 10, 22.5f, 0, kRed);
  EXPECT_EQ(Pixels(*canvas), Pixels(*pix));

  // Height 0 is point size 0: the target's font size instead.
  auto zero = MakeCanvas();
  zero->dwPrint("Mx", 10, 50, 0, 0, kRed);
  auto target_size = MakeCanvas();
  // 8.25 is the font size a new headless picture box is expected to carry; if that default
  // changes, this number has to follow.
  target_size->PixPrint("Mx", 10, 10, 8.25f, 0, kRed);
  EXPECT_GT(Ink(*zero), 0);
  EXPECT_EQ(Pixels(*zero), Pixels(*target_size));

  auto disabled = MakeCanvas();
  disabled->Enabled = false;
  // A disabled canvas answers 0 and leaves the pixels alone.
  EXPECT_EQ(disabled->dwPrint("Mx", 10, 50, 30, 0, kRed), 0);
  EXPECT_EQ(Ink(*disabled), 0);
}

TEST_F(CanvasText, WindowsFontAngleIsRoundedHalfToEven) {
  const struct {
    float angle, same_as;
  } cases[] = {{44.5f, 44}, {45.5f, 46}, {-0.5f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    auto a = MakeCanvas();
    a->FontName("Arial");
    a->PixPrint("Wide text", 20, 40, 14, c.angle, kRed);
    auto b = MakeCanvas();
    b->FontName("Arial");
    b->PixPrint("Wide text", 20, 40, 14, c.same_as, kRed);
    EXPECT_GT(Ink(*a), 20);
    EXPECT_EQ(Pixels(*a), Pixels(*b));
  }
  // Shows that two degrees do change the picture at this size; otherwise the equal pixels above
  // would prove nothing about the rounding.
  auto at44 = MakeCanvas();
  auto at46 = MakeCanvas();
  at44->FontName("Arial");
  at46->FontName("Arial");
  at44->PixPrint("Wide text", 20, 40, 14, 44, kRed);
  at46->PixPrint("Wide text", 20, 40, 14, 46, kRed);
  EXPECT_NE(Pixels(*at44), Pixels(*at46));
  // The stroke font takes the angle as it is.
  EXPECT_NE(Lines(*canvas, "W", 50, 44.5f).x, Lines(*canvas, "W", 50, 44).x);
}

TEST_F(CanvasText, NothingBeforeInitAndNoFontDataIsAClearError) {
  // Never given a target. Each call on it must return 0 or do nothing instead of failing.
  Plandrix unbound;
  unbound.PixPrint("A", 1, 1, 10, 0, kRed);
  EXPECT_EQ(unbound.dwPrint("A", 1, 1, 10, 0, kRed), 0);
  EXPECT_EQ(unbound.FontSizeToPixels(10), 0);
  EXPECT_EQ(unbound.TextWidth("A", 10), 0);
  EXPECT_EQ(unbound.TextHeight("A", 10), 0);
  std::vector<float> ax, ay;
  std::int32_t nv = -1;
  unbound.GetTextLines("A", 0, 0, ax, ay, nv);  // no target: no size to fall back on
  EXPECT_EQ(nv, 0);

  const char* old = std::getenv("MDV_DATA_DIR");
  // Copied before the environment is changed, since setenv may invalidate the string getenv
  // returned. After that, old serves only to tell whether the variable was set at all.
  const std::string saved = old ? old : "";
  ::setenv("MDV_DATA_DIR", "/nonexistent/mdv-data", 1);
  // A new canvas must report the missing data even when earlier tests in the same process have
  // already drawn stroke text.
  auto fresh = MakeCanvas();
  EXPECT_EQ(ErrorNumber([&] { fresh->dwPrint("A", 1, 50, 10, 0, kRed); }), base::kErrFileNotFound);
  // A Windows font needs no font data.
  fresh->FontName("Arial");
  EXPECT_EQ(ErrorNumber([&] { fresh->dwPrint("A", 1, 50, 10, 0, kRed); }), 0);
  // Later tests read the same variable, so it is put back as it was; a variable that was absent is
  // removed, not set to an empty string.
  if (old) {
    ::setenv("MDV_DATA_DIR", saved.c_str(), 1);
  } else {
    ::unsetenv("MDV_DATA_DIR");
  }
}

TEST_F(CanvasText, TextInRectangle) {
  canvas->FontName("Arial");
  // The second corner above the first on screen: the pixel rows are exchanged.
  EXPECT_EQ(canvas->dwPrintToRect("Boxed", 5, 10, 110, 55, 12, 0, kRed, 1), 0);
  auto swapped = MakeCanvas();
  swapped->FontName("Arial");
  // The same rectangle with its two y values exchanged, so the first corner is now the upper one.
  // Both orders must place the text alike.
  swapped->dwPrintToRect("Boxed", 5, 55, 110, 10, 12, 0, kRed, 1);
  EXPECT_GT(Ink(*canvas), 20);
  EXPECT_EQ(Pixels(*canvas), Pixels(*swapped));

  // Empty text, a zero-size rectangle, a disabled canvas: 0 and no harm.
  auto odd = MakeCanvas();
  EXPECT_EQ(odd->dwPrintToRect("", 5, 10, 110, 55, 12, 0, kRed), 0);
  EXPECT_EQ(odd->dwPrintToRect("Flat", 50, 30, 50, 30, 12, 0, kRed), 0);
  EXPECT_EQ(odd->dwPrintToRect("Huge", 5, 10, 110, 55, 1e30, 0, kRed), 0);
  odd->Enabled = false;
  EXPECT_EQ(odd->dwPrintToRect("Off", 5, 10, 110, 55, 12, 0, kRed), 0);
  // One check for all the calls above: none of them may leave a pixel behind, the text with the
  // size 1e30 included.
  EXPECT_EQ(Ink(*odd), 0);
}

// ---- Capture routes ------------------------------------------------------------------

TEST_F(CanvasText, DxfTextPlacement) {
  double ext[4] = {0, 0, 0, 0};
  canvas->GetExtents(ext[0], ext[1], ext[2], ext[3]);
  // Read before any capture starts, because inverted placement is measured down from the top of
  // the extents.
  const double ymax = ext[3];
  const struct {
    const char* what;
    bool invert;
    float angle;
    double x, y, a;
  } cases[] = {
      {"flat: below the point", false, 0, 10, 20 - 2, 0},
      {"turned: 1.3 heights right", false, 90, 10 + 2.6, 20, 90},
      {"inverted, flat", true, 0, 10, ymax - 20 - 2, 0},
      {"inverted, turned", true, 90, 10, ymax - 20 - 2, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The flag belongs to the state shared by all canvases, so it is set for each row and must be
    // cleared after the loop.
    CanvasShared().gInvertOrigin = c.invert;
    const auto texts = DxfTexts([&] { canvas->dwPrint("T", 10, 20, 2, c.angle, kRed); });
    ASSERT_EQ(texts.size(), 1u);
    ASSERT_EQ(texts[0].size(), 4u);
    // With height 2 the flat row gives y = 20 - 2 = 18 and the turned one x = 10 + 1.3 * 2 = 12.6.
    // Inverted rows drop by the height whatever the angle and leave x at 10.
    EXPECT_DOUBLE_EQ(texts[0][0], c.x);
    EXPECT_DOUBLE_EQ(texts[0][1], c.y);
    EXPECT_DOUBLE_EQ(texts[0][2], 2);
    EXPECT_DOUBLE_EQ(texts[0][3], c.a);
  }
  CanvasShared().gInvertOrigin = false;
  // PixPrint: the pixel point in world units, no offset; dwPrintToRect: its first corner.
  const auto texts = DxfTexts([&] {
    canvas->PixPrint("P", 30, 40, 10, 0, kRed);
    canvas->dwPrintToRect("R", 7, 8, 50, 50, 3, 0, kRed);
  });
  ASSERT_EQ(texts.size(), 2u);
  // Pixel row 40 is world y 60 - 40 = 20. The rectangle's text starts at its first corner (7, 8),
  // lowered by its height 3 to y = 5.
  const std::vector<double> want[] = {{30, 20, 10, 0}, {7, 8 - 3, 3, 0}};
  for (std::size_t t = 0; t < 2; ++t) {
    ASSERT_EQ(texts[t].size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(texts[t][k], want[t][k], 1e-6);
  }
  EXPECT_EQ(Ink(*canvas), 0);
}

TEST_F(CanvasText, DisplayListRecords) {
  canvas->BufferState("STARTCAPTURE");
  canvas->FontName("*VECT");
  // While recording, the return value is the record's number in the list, counted from 1.
  EXPECT_EQ(canvas->dwPrint("AI", 10, 20, 5, 30, kRed), 1);
  canvas->FontName("");
  // An empty name draws with the stroke font but is recorded as plain text; only the name *VECT
  // makes a stroke record. The kinds checked below depend on this.
  EXPECT_EQ(canvas->dwPrint("AI", 10, 20, 5, 30, kRed), 2);
  // The corners come in the wrong order and lie far out: -3e9 does not fit 32 bits, and a float
  // cannot hold 1e9 + 4. The record must keep them exactly.
  EXPECT_EQ(canvas->dwPrintToRect("R", 1e9 + 4, -2e9, 1e9, -3e9, 2, 10, kRed, 17), 3);
  canvas->FontName("*VECT");
  EXPECT_EQ(canvas->dwPrintToRect("R", 1, 2, 3, 4, 2, 10, kRed, 5), 4);
  EXPECT_EQ(Ink(*canvas), 0);

  const auto& list = SharedDisplayList().gDisplayList;
  ASSERT_EQ(SharedDisplayList().gDisplayListCount, 4);
  const CaptureRecord& stroke = list[1];
  EXPECT_EQ(stroke.Kind, kRecordStrokeText);
  EXPECT_EQ(stroke.FontName, "*VECT");
  EXPECT_EQ(stroke.VertexCount, 16);  // A and I: 8 strokes, two points each
  // The box starts at the print point and is estimated as characters times size by size: 10 + 2 *
  // 5 = 20 and 20 + 5 = 25. The angle of 30 degrees does not enter into it.
  EXPECT_EQ(stroke.MinCorner.X, 10);
  EXPECT_EQ(stroke.MinCorner.Y, 20);
  EXPECT_EQ(stroke.MaxCorner.X, 20);
  EXPECT_EQ(stroke.MaxCorner.Y, 25);
  EXPECT_TRUE(stroke.Extra.IsEmpty());

  const CaptureRecord& text = list[2];
  EXPECT_EQ(text.Kind, kRecordText);
  EXPECT_EQ(text.Text, "AI");
  EXPECT_EQ(text.TextSize, 5.0f);
  EXPECT_EQ(text.TextAngle, 30.0f);
  EXPECT_EQ(text.Color, kRed);
  // Plain text stores just its print point, at index 1, and leaves the letters to the replay.
  ASSERT_EQ(text.VertexCount, 1);
  EXPECT_EQ(text.Vertices[1].X, 10);
  EXPECT_EQ(text.Vertices[1].Y, 20);

  const CaptureRecord& rect = list[3];
  EXPECT_EQ(rect.Kind, kRecordTextInRect);
  // The last argument of dwPrintToRect travels in Extra; a record made by dwPrint leaves it empty,
  // as checked above.
  EXPECT_EQ(rect.Extra.ToLong(), 17);
  EXPECT_EQ(rect.MinCorner.X, 1e9);
  EXPECT_EQ(rect.MinCorner.Y, -3e9);
  EXPECT_EQ(rect.MaxCorner.X, 1e9 + 4);
  EXPECT_EQ(rect.MaxCorner.Y, -2e9);
  ASSERT_EQ(rect.VertexCount, 2);
  EXPECT_EQ(rect.Vertices[2].Y, -3e9);

  EXPECT_EQ(list[4].Kind, kRecordStrokeText);
  EXPECT_EQ(list[4].Extra.ToLong(), 5);
  // A stroke text in a rectangle keeps its two corners, not outline points as list[1] does. Both
  // have the same kind, so a filled Extra is what tells them apart.
  EXPECT_EQ(list[4].VertexCount, 2);
}

TEST_F(CanvasText, ExtentsCaptureGrowsByTheTextsEstimate) {
  canvas->ZoomCaptureExtents(true);
  // Three characters of size 2 reach from (-5, 7) to (1, 9). Joined with the rectangle's -1 to 3
  // by 30 to 40, that gives the box checked below.
  EXPECT_EQ(canvas->dwPrint("abc", -5, 7, 2, 0, kRed), 0);
  EXPECT_EQ(canvas->dwPrintToRect("r", 3, 40, -1, 30, 2, 0, kRed), 0);
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  canvas->GetExtents(xmin, ymin, xmax, ymax);
  EXPECT_EQ(xmin, -5);
  EXPECT_EQ(ymin, 7);
  EXPECT_EQ(xmax, 3);
  EXPECT_EQ(ymax, 40);
  EXPECT_EQ(SharedDisplayList().gDisplayListCount, 0);
  EXPECT_EQ(Ink(*canvas), 0);
}

// ---- Measuring -----------------------------------------------------------------------

TEST_F(CanvasText, MeasuringUsesTheTargetsFont) {
  canvas->FontName("Arial");
  box->FontSize(40);
  const double wide = canvas->TextWidth("Measure", 30);  // 30 pixels: size left alone
  // Measuring hands the canvas's font name to the target and leaves it there, as it does with a
  // size it sets.
  EXPECT_EQ(box->FontName(), "Arial");
  EXPECT_EQ(box->FontSize(), 40.0f);
  EXPECT_NEAR(wide, box->TextWidth("Measure"), 1e-4);
  // This size is passed on to the target, so the same text now measures narrower than at the 40
  // points left in force before.
  const double narrow = canvas->TextWidth("Measure", 12);
  EXPECT_EQ(box->FontSize(), 12.0f);
  EXPECT_LT(narrow, wide);
  const double tall = canvas->TextHeight("Measure", 35);  // always sets the size
  EXPECT_EQ(box->FontSize(), 35.0f);
  EXPECT_NEAR(tall, box->TextHeight("Measure"), 1e-4);
  // A size the target refuses is ignored; the measure goes on.
  EXPECT_GT(canvas->TextHeight("Measure", 0), 0);
}

// A text measured in a window at a national-grid origin is as large as in the same
// window at the origin: the measure takes lengths, where the pixel of y = 0 seen from
// there was a float of 1e8 and the labels came out a third smaller.
TEST_F(CanvasText, MeasuresAreTheSameAtEveryOrigin) {
  canvas->FontName("Arial");
  std::vector<std::array<double, 2>> seen;
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, std::pair{3.5e6, 6.2e6}, std::pair{1.512e6, 5.034e6}}) {
    SCOPED_TRACE(ox);
    // Each window is 120 by 60 units, the same shape and scale as the buffer; only its origin
    // moves.
    canvas->ZoomWindow(ox + 10, oy + 20, ox + 130, oy + 80);
    seen.push_back({canvas->TextWidth("254.31", 2.5), canvas->TextHeight("254.31", 2.5)});
    EXPECT_GT(seen.back()[0], 0);
    // Compared exactly, not within a tolerance. The first pass compares the entry with itself and
    // sets the reference for the two far origins.
    EXPECT_EQ(seen.back(), seen.front());
  }
}

TEST_F(CanvasText, FontSizeToPixelsScalesByTheExtentsShare) {
  EXPECT_DOUBLE_EQ(canvas->FontSizeToPixels(12), 16);  // extents fill the buffer
  double x0 = 0, y0 = 0, x1 = 240, y1 = 60;
  // The new window becomes the extents too, so they still fill the buffer and 12 points stay 12 *
  // 96 / 72 = 16 pixels.
  canvas->SetBoxWindow(x0, y0, x1, y1);
  ASSERT_TRUE(canvas->SetViewPort());
  EXPECT_DOUBLE_EQ(canvas->FontSizeToPixels(12), 16);
  // Zooming leaves the extents at 240 units, now half of the 480 on view, so the 16 pixels shrink
  // to 8.
  canvas->ZoomWindow(0, 0, 480, 60);
  EXPECT_DOUBLE_EQ(canvas->FontSizeToPixels(12), 8);
}

// ---- Members by name -----------------------------------------------------------------

TEST_F(CanvasText, MembersByName) {
  Variant name("*VECT");
  // Member names are matched without regard to case, unlike the font name's own text.
  base::CallByName(*canvas, "fontname", base::InvokeKind::PropertyLet, std::span(&name, 1));
  EXPECT_EQ(base::CallByName(*canvas, "FONTNAME", base::InvokeKind::PropertyGet).ToString(), "*VECT");

  std::vector<Variant> args = {Variant("I"), Variant(23.0f), Variant(0.0f), Variant(), Variant(),
                               Variant(std::int32_t{0})};
  // The three results come back through the argument list: arguments 3 and 4 become arrays and 5
  // the point count.
  base::CallByName(*canvas, "GetTextLines", base::InvokeKind::Method, args);
  EXPECT_EQ(args[5].ToLong(), 6);
  ASSERT_TRUE(args[3].IsArray());
  EXPECT_EQ(args[3].array().UBound(), 6);
  // The first point's y on the glyph grid is 160, which gives 160 / 115 * 23 = 32.
  EXPECT_FLOAT_EQ(args[4].array().at(1).ToSingle(), 160.0f / 115 * 23);

  Variant on(true);
  base::CallByName(*canvas, "FontBold", base::InvokeKind::PropertyLet, std::span(&on, 1));
  EXPECT_TRUE(canvas->FontBold());

  canvas->BufferState("STARTCAPTURE");
  std::vector<Variant> print = {Variant("x"), Variant(1.0), Variant(2.0), Variant(3.0),
                                Variant(0.0f), Variant(kRed)};
  EXPECT_EQ(base::CallByName(*canvas, "dwPrint", base::InvokeKind::Method, print).ToLong(), 1);
  std::vector<Variant> rect = {Variant("r"), Variant(1.0), Variant(2.0), Variant(3.0),
                               Variant(4.0), Variant(1.0), Variant(0.0f), Variant(kRed)};
  EXPECT_EQ(base::CallByName(*canvas, "dwprinttorect", base::InvokeKind::Method, rect).ToLong(), 2);
  // The call above left out the final argument, which then counts as 0.
  EXPECT_EQ(SharedDisplayList().gDisplayList[2].Extra.ToLong(), 0);
}

}  // namespace canvas_text_test
}  // namespace mdv::drawing
