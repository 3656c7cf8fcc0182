// Text through FreeType: the face map and its fall-back, metrics, where TextOut and
// DrawText put their ink, the DrawText flags and turned text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/tests/gdi_test_canvas.h"

namespace mdv::platform::gdi {
namespace gdi_text_test {

using gdi_test::kWhite;

// Top-down, filled white, text drawn transparent, with the font the test selects.
struct Canvas : gdi_test::Canvas {
  Canvas(int w, int h, int bits_per_pixel = 32) : gdi_test::Canvas(w, h, bits_per_pixel) {
    // With a transparent background only the glyphs mark the white canvas, so Ink() measures the
    // letters themselves. Tests that want whole character cells switch back to OPAQUE.
    SetBkMode(dc, TRANSPARENT);
  }
  // This runs before the base destructor, while the DC still exists. The font is taken out of the
  // DC first and deleted after.
  ~Canvas() {
    if (font) {
      SelectObject(dc, old_font);
      DeleteObject(font);
    }
  }
  // A positive height sets the whole cell and a negative one the em height. The escapement is in
  // tenths of a degree and is also passed as the orientation, so the letters turn together with
  // their line.
  void UseFont(const char* face, int height, int escapement = 0, int weight = FW_NORMAL,
               bool underline = false) {
    const HFONT f =
        CreateFont(height, 0, escapement, escapement, weight, 0, underline, 0, 0, 0, 0, 0, 0, face);
    const HGDIOBJ previous = SelectObject(dc, f);
    // The new font is already selected, so the previous one is free to be deleted. Only the first
    // call stores what it replaced: that is the DC's own font, which the destructor must put back.
    if (font) {
      DeleteObject(font);
    } else {
      old_font = previous;
    }
    font = f;
  }
  // The box of the pixels that are not white; empty (left = right) when there are none.
  RECT Ink() const {
    // The box starts inside out, so the first inked pixel sets all four sides. Right and bottom
    // are exclusive: a single pixel at (3, 2) gives {3, 2, 4, 3}.
    RECT r{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (GetPixel(dc, x, y) != kWhite) {
          r.left = std::min(r.left, x);
          r.top = std::min(r.top, y);
          r.right = std::max(r.right, x + 1);
          r.bottom = std::max(r.bottom, y + 1);
        }
      }
    }
    // Any ink makes right at least 1, so 0 can only mean that no pixel was found. Callers rely on
    // this when they test right against 0.
    if (r.right == 0) r = RECT{0, 0, 0, 0};
    return r;
  }
  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) n += GetPixel(dc, x, y) == c;
    }
    return n;
  }
  HFONT font = 0;
  HGDIOBJ old_font = 0;
};

// A failed measurement marks the calling test as failed but does not stop it.
SIZE Extent(HDC dc, const char* text) {
  SIZE s;
  EXPECT_TRUE(GetTextExtentPoint32(dc, text, &s));
  return s;
}

TEST(GdiFonts, FaceNamesMapToTheInstalledFaces) {
  struct Case {
    const char* face;
    const char* family;
  } cases[] = {
      {"Arial", "Liberation Sans"},
      {"arial", "Liberation Sans"},
      {"  ARIAL ", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},
      {"Tahoma", "DejaVu Sans"},
      {"", "DejaVu Sans"},
      {"No Such Face 123", "DejaVu Sans"},
      {"Arial Black", "DejaVu Sans"},
  };
  // Case and surrounding blanks do not matter, but the whole name must match: "Arial Black" is not
  // treated as Arial. Empty and unknown names get the fall-back face.
  for (const Case& k : cases) EXPECT_EQ(MapFaceName(k.face), k.family) << k.face;
}

TEST(GdiFonts, HeightsSetTheCellOrTheCharacterHeight) {
  // The canvas can be tiny because this test only measures and draws nothing.
  Canvas c(4, 4);
  for (const char* face : {"Arial", "Times New Roman", "Courier New", "Tahoma"}) {
    SCOPED_TRACE(face);
    TEXTMETRIC tm;
    c.UseFont(face, 20);
    ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
    EXPECT_EQ(tm.tmHeight, 20);  // a positive height is the cell height
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, 20);
    EXPECT_EQ(Extent(c.dc, "Mg").cy, 20);
    c.UseFont(face, -20);
    ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);  // a negative one the em height
    // The leading is the part of the cell beyond the em height, so a font asked for with -20 has a
    // cell taller than 20.
    EXPECT_GT(tm.tmInternalLeading, 0);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
  }
  TEXTMETRIC tm;
  c.UseFont("Courier New", -16);
  GetTextMetrics(c.dc, &tm);
  // The sense of this bit is the reverse of its Win32 name, TMPF_FIXED_PITCH: it is set for
  // variable pitch and clear for fixed pitch.
  EXPECT_EQ(tm.tmPitchAndFamily & 1, 0);  // fixed pitch
  EXPECT_EQ(Extent(c.dc, "iii").cx, Extent(c.dc, "MMM").cx);
}

TEST(GdiFonts, ExtentsGrowWithTheString) {
  Canvas c(4, 4);
  c.UseFont("Arial", -16);
  const SIZE a = Extent(c.dc, "A"), ab = Extent(c.dc, "AB"), abc = Extent(c.dc, "ABC");
  EXPECT_GT(a.cx, 0);
  EXPECT_GT(ab.cx, a.cx);
  EXPECT_GT(abc.cx, ab.cx);
  // Widths add up exactly only because each advance is a whole number of pixels and no pair of
  // letters is moved closer. Callers can then measure a string in pieces.
  EXPECT_EQ(abc.cx, a.cx + Extent(c.dc, "BC").cx);  // whole-pixel advances, no kerning
  EXPECT_EQ(a.cy, abc.cy);
  EXPECT_EQ(Extent(c.dc, "").cx, 0);
  // Bold is wider; bytes that are not UTF-8 still measure (as replacement characters).
  c.UseFont("Arial", -16, 0, FW_BOLD);
  EXPECT_GT(Extent(c.dc, "ABC").cx, abc.cx);
  EXPECT_GT(Extent(c.dc, "\xff\xfe").cx, 0);
}

TEST(GdiFonts, AMissingFaceFallsBackAndStillDraws) {
  Canvas c(80, 30);
  c.UseFont("Face That Does Not Exist", -16);
  EXPECT_GT(Extent(c.dc, "Hello").cx, 0);
  ASSERT_TRUE(TextOut(c.dc, 2, 2, "Hello"));
  // An empty ink box has right = 0, so this shows that something was drawn.
  EXPECT_GT(c.Ink().right, 0);
}

TEST(GdiText, TextOutInksInsideTheTextCell) {
  for (int bits : {32, 24, 1}) {
    SCOPED_TRACE(bits);
    Canvas c(120, 50, bits);
    c.UseFont("Arial", -20);
    SetTextColor(c.dc, RGB(0, 0, 0));
    const SIZE s = Extent(c.dc, "Hello");
    ASSERT_TRUE(TextOut(c.dc, 10, 12, "Hello"));
    const RECT ink = c.Ink();
    ASSERT_LT(ink.left, ink.right);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 10 + s.cx);
    EXPECT_GE(ink.top, 12);
    EXPECT_LE(ink.bottom, 12 + s.cy);
    // The bounds above would also hold if only the first letter appeared. Asking for more than
    // three quarters of the measured width rules that out.
    EXPECT_GT(ink.right - ink.left, s.cx * 3 / 4);
  }
}

TEST(GdiText, AlignmentMovesTheReferencePoint) {
  TEXTMETRIC tm;
  struct Case {
    std::uint32_t align;
    int dx_left;  // where the cell's left edge lands, in text widths from x
    int dy;       // 0: cell top at y, 1: baseline at y, 2: cell bottom at y
  } cases[] = {
      {TA_LEFT | TA_TOP, 0, 0}, {TA_RIGHT | TA_BASELINE, -1, 1}, {TA_CENTER | TA_BOTTOM, -2, 2}};
  // In dx_left, -1 stands for a whole text width and -2 for half of one, rounded down. For a text
  // 25 pixels wide the left edges would be 100, 75 and 88.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.align);
    Canvas c(200, 80);
    c.UseFont("Arial", -24);
    GetTextMetrics(c.dc, &tm);
    // Filled cells have exact edges, whereas the glyphs alone would start some way inside them.
    SetBkMode(c.dc, OPAQUE);
    SetBkColor(c.dc, RGB(0, 0, 255));
    SetTextAlign(c.dc, k.align);
    const SIZE s = Extent(c.dc, "Tx");
    TextOut(c.dc, 100, 40, "Tx");
    // OPAQUE fills exactly the character cells.
    const int left = 100 + (k.dx_left == 0 ? 0 : k.dx_left == -1 ? -s.cx : -(s.cx / 2));
    // The reference row is 40: the cell starts there, or one ascent above it so that the baseline
    // lands on 40, or one full height above it.
    const int top = 40 - (k.dy == 0 ? 0 : k.dy == 1 ? tm.tmAscent : tm.tmHeight);
    EXPECT_EQ(c.Ink().left, left);
    EXPECT_EQ(c.Ink().top, top);
    EXPECT_EQ(c.Ink().right, left + s.cx);
    EXPECT_EQ(c.Ink().bottom, top + tm.tmHeight);
    EXPECT_EQ(GetPixel(c.dc, left, top), RGB(0, 0, 255));
  }
}

TEST(GdiText, TurnedTextRunsCounterClockwise) {
  Canvas c(100, 200);
  c.UseFont("Arial", -20, 900);  // 90 degrees
  SIZE s;
  GetTextExtentPoint32(c.dc, "Turned text", &s);
  ASSERT_TRUE(TextOut(c.dc, 40, 180, "Turned text"));
  const RECT ink = c.Ink();
  ASSERT_LT(ink.left, ink.right);
  // Reading upwards from (40, 180), the cell to the right of x.
  EXPECT_GE(ink.left, 40 - 1);
  // A quarter turn swaps the two extents: the cell height now bounds the ink across and the text
  // width bounds it upwards. The spare pixel on each side allows for rounding of the turned
  // outlines.
  EXPECT_LE(ink.right, 40 + s.cy + 1);
  EXPECT_LE(ink.bottom, 180 + 1);
  EXPECT_GE(ink.top, 180 - s.cx - 1);
  EXPECT_GT(ink.bottom - ink.top, ink.right - ink.left);
  // 180 degrees runs to the left, upside down.
  Canvas d(200, 60);
  // 1800 tenths of a degree is half a turn, so the text runs left from x = 150 and its cell lies
  // above y = 40.
  d.UseFont("Arial", -20, 1800);
  TextOut(d.dc, 150, 40, "Upside");
  const RECT r = d.Ink();
  EXPECT_LE(r.right, 151);
  EXPECT_GE(r.left, 150 - Extent(d.dc, "Upside").cx - 1);
  EXPECT_LE(r.bottom, 41);
}

TEST(GdiText, UnderlineAndClippingStayInTheirPlace) {
  Canvas c(100, 40);
  c.UseFont("Arial", -20, 0, FW_NORMAL, true);
  TEXTMETRIC tm;
  GetTextMetrics(c.dc, &tm);
  TextOut(c.dc, 5, 5, "ab");
  const SIZE s = Extent(c.dc, "ab");
  const RECT ink = c.Ink();
  // The letters alone need not reach either end of their advance, so these exact bounds come from
  // the underline.
  EXPECT_EQ(ink.left, 5);  // the underline spans the whole advance
  EXPECT_EQ(ink.right, 5 + s.cx);
  EXPECT_GT(ink.bottom, 5 + tm.tmAscent);  // below the baseline
  Canvas d(30, 30);
  d.UseFont("Arial", -40);
  const HRGN rgn = CreateRectRgn(0, 0, 10, 30);
  SelectClipRgn(d.dc, rgn);
  DeleteObject(rgn);
  // Three letters this large are far wider than 10 pixels, so the region has to cut them. The
  // negative y moves them up into the small canvas.
  TextOut(d.dc, 0, -5, "WWW");
  SelectClipRgn(d.dc, 0);  // GetPixel reads only inside the clip region
  EXPECT_GT(d.Ink().right, 0);
  EXPECT_LE(d.Ink().right, 10);
}

TEST(GdiDrawText, CalcRectMeasuresWithoutDrawing) {
  Canvas c(200, 100);
  c.UseFont("Arial", -16);
  TEXTMETRIC tm;
  GetTextMetrics(c.dc, &tm);
  RECT r{10, 10, 20, 20};
  EXPECT_EQ(DrawText(c.dc, "Some text", &r, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
  // Measuring keeps the top-left corner and moves right and bottom to fit the text, so the 10 x 10
  // box passed in grows.
  EXPECT_EQ(r.right - r.left, Extent(c.dc, "Some text").cx);
  EXPECT_EQ(r.bottom - r.top, tm.tmHeight);
  EXPECT_EQ(c.Ink().right, 0);
  RECT lines{0, 0, 500, 0};
  // A carriage return with its line feed counts as one break, as does a line feed alone, which
  // makes three lines. The width is that of the widest line.
  EXPECT_EQ(DrawText(c.dc, "one\r\ntwo\nthree", &lines, DT_CALCRECT), 3 * tm.tmHeight);
  EXPECT_EQ(lines.right, Extent(c.dc, "three").cx);
  RECT empty{5, 5, 50, 50};
  EXPECT_EQ(DrawText(c.dc, "", &empty, DT_CALCRECT), 0);
  // Empty text has no height, and the right edge falls back to the left one, 5.
  EXPECT_EQ(empty.right, 5);
}

TEST(GdiDrawText, WordBreakWrapsAtSpacesAndKeepsLongWordsWhole) {
  Canvas c(200, 200);
  c.UseFont("Arial", -16);
  TEXTMETRIC tm;
  GetTextMetrics(c.dc, &tm);
  // The cases use this measured width to test the limit from both sides: at exactly this width two
  // words share a line, and one pixel less pushes "beta" onto the next.
  const int word = Extent(c.dc, "alpha beta").cx;
  struct Case {
    const char* text;
    int width;
    int lines;
  } cases[] = {
      {"alpha beta gamma", 1000, 1},
      {"alpha beta gamma", word, 2},  // "alpha beta" fits exactly
      {"alpha beta gamma", word - 1, 3},
      {"alpha beta gamma", 1, 3},  // words wider than the box stay whole
      {"alpha   beta", 1, 2},      // the spaces at a break vanish
      {"a\nb c", 1000, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.text << " in " << k.width);
    RECT r{0, 0, k.width, 0};
    EXPECT_EQ(DrawText(c.dc, k.text, &r, DT_WORDBREAK | DT_CALCRECT), k.lines * tm.tmHeight);
    if (k.width == 1) {
      // A word wider than the box is not split, so the measured rectangle widens to hold it.
      EXPECT_GT(r.right, 1);
    }
  }
  RECT single{0, 0, 1, 0};
  // DT_SINGLELINE overrides word breaking, even in a box one pixel wide.
  EXPECT_EQ(DrawText(c.dc, "alpha beta", &single, DT_WORDBREAK | DT_SINGLELINE | DT_CALCRECT),
            tm.tmHeight);
}

TEST(GdiDrawText, FlagsPlaceTheTextInTheRectangle) {
  Canvas c(300, 100);
  c.UseFont("Arial", -16);
  SetBkMode(c.dc, OPAQUE);  // the cells show the exact placement
  SetBkColor(c.dc, RGB(255, 0, 0));
  TEXTMETRIC tm;
  GetTextMetrics(c.dc, &tm);
  const int w = Extent(c.dc, "Mid").cx;
  struct Case {
    std::uint32_t format;
    int left;
    int top;
    // DrawText returns the distance from the top of the rectangle to the bottom of the text, not
    // just the text height. Text at the bottom of this box, 80 pixels high, therefore gives 80.
    int result;
  } cases[] = {
      {DT_LEFT | DT_TOP, 20, 10, tm.tmHeight},
      {DT_RIGHT, 220 - w, 10, tm.tmHeight},
      {DT_CENTER | DT_VCENTER | DT_SINGLELINE, (240 - w) / 2, 10 + (80 - tm.tmHeight) / 2,
       (80 - tm.tmHeight) / 2 + tm.tmHeight},
      {DT_BOTTOM | DT_SINGLELINE, 20, 90 - tm.tmHeight, 80},
      {DT_VCENTER, 20, 10, tm.tmHeight},  // only with DT_SINGLELINE
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.format);
    const RECT all{0, 0, 300, 100};
    // The cells of the previous case are wiped first, or Ink() would measure both placements
    // together.
    FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The box spans x = 20 to 220, so centred text starts at (20 + 220 - w) / 2, which is the (240
    // - w) / 2 in the table.
    RECT r{20, 10, 220, 90};
    EXPECT_EQ(DrawText(c.dc, "Mid", &r, k.format), k.result);
    const RECT ink = c.Ink();
    EXPECT_EQ(ink.left, k.left);
    EXPECT_EQ(ink.top, k.top);
    EXPECT_EQ(ink.right, k.left + w);
    EXPECT_EQ(ink.bottom, k.top + tm.tmHeight);
  }
}

TEST(GdiDrawText, ClipsToTheRectangleUnlessNoClip) {
  Canvas c(200, 60);
  c.UseFont("Arial", -30);
  // The box is only 20 x 15 pixels, so the large letters overrun it to the right and below. Plain
  // drawing leaves the rectangle unchanged, which lets the second call use it again.
  RECT r{10, 10, 30, 25};
  DrawText(c.dc, "WWWW", &r, DT_SINGLELINE);
  RECT ink = c.Ink();
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 30);
  EXPECT_LE(ink.bottom, 25);
  Canvas d(200, 60);
  d.UseFont("Arial", -30);
  DrawText(d.dc, "WWWW", &r, DT_SINGLELINE | DT_NOCLIP);
  ink = d.Ink();
  EXPECT_GT(ink.right, 60);
  EXPECT_GT(ink.bottom, 25);
}

TEST(GdiDrawText, AmpersandPrefixesUnderlineTheNextCharacter) {
  Canvas c(200, 40);
  c.UseFont("Arial", -16);
  RECT r{0, 0, 500, 0};
  DrawText(c.dc, "&File", &r, DT_CALCRECT | DT_SINGLELINE);
  // The prefix character takes up no width. With DT_NOPREFIX it is measured like any other, and a
  // doubled one counts as a single ampersand.
  EXPECT_EQ(r.right, Extent(c.dc, "File").cx);
  r = RECT{0, 0, 500, 0};
  DrawText(c.dc, "&File", &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(r.right, Extent(c.dc, "&File").cx);
  r = RECT{0, 0, 500, 0};
  DrawText(c.dc, "a&&b", &r, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(r.right, Extent(c.dc, "a&b").cx);
  // Below the baseline only the underline of "F" is inked ("File" has no descenders).
  TEXTMETRIC tm;
  GetTextMetrics(c.dc, &tm);
  RECT box{0, 0, 200, 40};
  DrawText(c.dc, "&File", &box, DT_SINGLELINE);
  int left = 200, right = 0;
  // The box starts at y = 0, so canvas rows match cell rows, and those from the ascent down lie
  // below the baseline.
  for (int y = tm.tmAscent; y < tm.tmHeight; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (GetPixel(c.dc, x, y) != kWhite) {
        left = std::min(left, x);
        right = std::max(right, x + 1);
      }
    }
  }
  EXPECT_EQ(left, 0);
  // The underline covers the whole advance of "F" and stops there, so the letters after it are not
  // underlined.
  EXPECT_EQ(right, Extent(c.dc, "F").cx);
}

TEST(GdiDrawText, TurnedFontsTurnEachLine) {
  Canvas c(100, 200);
  c.UseFont("Arial", -16, 900);
  RECT r{30, 20, 90, 190};
  // Turned text rises out of the top of the rectangle, so without DT_NOCLIP nearly all of it would
  // be cut away.
  DrawText(c.dc, "Up", &r, DT_NOCLIP);
  const RECT ink = c.Ink();
  ASSERT_LT(ink.left, ink.right);
  // The text starts at the corner (30, 20) and runs upwards, so its lowest ink is near y = 20,
  // with one pixel allowed for rounding.
  EXPECT_LE(ink.bottom, 21);  // runs upwards from the top-left corner
  EXPECT_GE(ink.left, 29);
}

}  // namespace gdi_text_test
}  // namespace mdv::platform::gdi
