// The raster layer's fast paths against the general code they stand in for, on random,
// degenerate, clipped and far off-screen input: triangle scan conversion against the
// polygon scan, triangle Polygon calls against the same outline given with every point
// doubled (which takes the general path and draws the same shape), and pen paths inside
// the clip against the segment-by-segment clipped lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_p.h"
#include "platform/tests/gdi_test_canvas.h"

namespace mdv::platform::gdi {
namespace gdi_fast_paths_test {

using detail::ScanPolygon;
using detail::ScanPolygonOrTriangle;
using detail::ScanTriangle;
using detail::StrokePath;
using detail::StrokePathPlain;

struct Span {
  int y, x0, x1;
  bool operator==(const Span&) const = default;
};

void Record(void* spans, int y, int x0, int x1) {
  static_cast<std::vector<Span>*>(spans)->push_back(Span{y, x0, x1});
}

// Corners from a small box around the rows scanned (many shared rows, horizontal and
// vertical edges, repeated and collinear corners) or from the whole coordinate range.
POINT RandomPoint(std::mt19937& rng, int kind) {
  if (kind == 0) {
    std::uniform_int_distribution<int> d(-6, 30);
    return POINT{d(rng), d(rng)};
  }
  if (kind == 1) {
    std::uniform_int_distribution<int> d(-3, 3);
    return POINT{d(rng) * 7, d(rng) * 5};
  }
  std::uniform_int_distribution<int> d(-kMaxCoordinate, kMaxCoordinate);
  return POINT{d(rng), d(rng)};
}

TEST(GdiFastPaths, TriangleScanGivesThePolygonScansSpans) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20000; ++round) {
    const int kind = round % 3;
    POINT p[4] = {RandomPoint(rng, kind), RandomPoint(rng, kind), RandomPoint(rng, kind), {}};
    if (round % 7 == 0) p[2] = p[round % 2];  // two corners on one point
    if (round % 11 == 0) p[2] = POINT{2 * p[1].x - p[0].x, 2 * p[1].y - p[0].y};  // collinear
    p[3] = p[0];
    // A window of rows as the clip box gives it: around the triangle, cutting it, or
    // beside it; all rows for the small triangles.
    std::uniform_int_distribution<int> row(-10, 40);
    int row_begin = row(rng), row_end = row(rng);
    if (row_begin > row_end) std::swap(row_begin, row_end);
    if (round % 5 == 0 && kind != 2) {
      row_begin = -kMaxCoordinate;
      row_end = kMaxCoordinate;
    }
    for (const bool winding : {false, true}) {
      std::vector<Span> expected, triangle, closed;
      ScanPolygon(p, 3, winding, row_begin, row_end, Record, &expected);
      ScanTriangle(p, row_begin, row_end, Record, &triangle);
      ScanPolygonOrTriangle(p, 4, winding, row_begin, row_end, Record, &closed);
      ASSERT_EQ(triangle, expected) << "round " << round;
      ASSERT_EQ(closed, expected) << "round " << round;
    }
  }
}

// Bottom-up, as the back buffers are, and left as created.
struct Canvas : gdi_test::Canvas {
  Canvas(int w, int h, int bits_per_pixel)
      : gdi_test::Canvas(w, h, bits_per_pixel, gdi_test::Rows::kBottomUp, std::nullopt) {}
};

TEST(GdiFastPaths, TrianglePolygonsDrawAsTheGeneralPath) {
  // Pen and brush of several colours, widths, styles and raster operations over a
  // patterned background, with a rectangular or a complex clip region.
  std::mt19937 rng(9);
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int bits = round % 2 == 0 ? 32 : 24;
    Canvas fast(37, 23, bits), general(37, 23, bits);
    const int kind = round % 3;
    POINT tri[4] = {RandomPoint(rng, kind), RandomPoint(rng, kind), RandomPoint(rng, kind), {}};
    if (round % 7 == 0) tri[2] = tri[0];
    tri[3] = tri[0];
    const POINT doubled[6] = {tri[0], tri[0], tri[1], tri[1], tri[2], tri[2]};
    const int pen_style = round % 4 == 0 ? PS_DASH : round % 9 == 0 ? PS_NULL : PS_SOLID;
    const int pen_width = round % 5 == 0 ? 3 : round % 2;
    const int rop = round % 6 == 0 ? R2_XORPEN : R2_COPYPEN;
    const HPEN pen = CreatePen(pen_style, pen_width, RGB(200, 10, round % 256));
    const HBRUSH brush = CreateSolidBrush(RGB(20, 150, round % 256));
    const HRGN clip = round % 4 == 1 ? CreateRectRgn(3, 2, 30, 20) : 0;
    for (Canvas* c : {&fast, &general}) {
      for (int y = 0; y < c->height; ++y) {
        for (int x = 0; x < c->width; ++x) SetPixel(c->dc, x, y, RGB(x * 7, y * 11, 99));
      }
      if (round % 4 == 3) {
        const POINT shape[5] = {{2, 2}, {30, 4}, {12, 9}, {34, 20}, {5, 19}};
        const HRGN complex = CreatePolygonRgn(shape, 5, ALTERNATE);
        SelectClipRgn(c->dc, complex);
        DeleteObject(complex);
      } else {
        SelectClipRgn(c->dc, clip);
      }
      SelectObject(c->dc, pen);
      SelectObject(c->dc, brush);
      SetROP2(c->dc, rop);
      SetPolyFillMode(c->dc, round % 2 == 0 ? ALTERNATE : WINDING);
    }
    const bool drawn = Polygon(fast.dc, tri, round % 2 == 0 ? 3 : 4);
    ASSERT_EQ(Polygon(general.dc, doubled, 6), drawn);
    ASSERT_EQ(fast.Pixels(), general.Pixels());
    for (Canvas* c : {&fast, &general}) {
      SelectObject(c->dc, GetStockObject(BLACK_PEN));
      SelectObject(c->dc, GetStockObject(WHITE_BRUSH));
    }
    DeleteObject(pen);
    DeleteObject(brush);
    if (clip) DeleteObject(clip);
  }
}

TEST(GdiFastPaths, PenPathsDrawAsTheClippedLines) {
  // Paths near or across the edges of a rectangular or complex clip, every pen kind,
  // each depth: pixels and the running style position agree.
  std::mt19937 rng(13);
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int bits = round % 3 == 0 ? 24 : 32;
    Canvas fast(29, 19, bits), plain(29, 19, bits);
    std::uniform_int_distribution<int> inside_x(0, 28), inside_y(0, 18), near(-4, 33);
    const int count = 1 + static_cast<int>(rng() % 5);
    std::vector<POINT> path(static_cast<std::size_t>(count));
    for (POINT& p : path) {
      p = round % 4 == 0 ? POINT{near(rng), near(rng)} : POINT{inside_x(rng), inside_y(rng)};
    }
    if (count > 2 && round % 5 == 0) path[1] = path[0];  // a zero-length segment
    const bool closed = round % 2 == 0;
    const int styles[] = {PS_SOLID, PS_SOLID, PS_DASH, PS_DOT, PS_NULL, PS_INSIDEFRAME};
    const HPEN pen = CreatePen(styles[rng() % 6], round % 7 == 0 ? 2 : static_cast<int>(rng() % 2),
                               RGB(200, 10, round % 256));
    int style_fast = round % 30, style_plain = round % 30;
    for (Canvas* c : {&fast, &plain}) {
      for (int y = 0; y < c->height; ++y) {
        for (int x = 0; x < c->width; ++x) SetPixel(c->dc, x, y, RGB(x * 7, y * 11, 99));
      }
      if (round % 6 == 1) {
        IntersectClipRect(c->dc, 2, 3, 25, 17);
      } else if (round % 6 == 2) {
        const POINT shape[4] = {{0, 0}, {29, 2}, {20, 19}, {3, 15}};
        const HRGN complex = CreatePolygonRgn(shape, 4, ALTERNATE);
        SelectClipRgn(c->dc, complex);
        DeleteObject(complex);
      }
      SelectObject(c->dc, pen);
      SetROP2(c->dc, round % 8 == 0 ? R2_NOTXORPEN : R2_COPYPEN);
    }
    detail::Target t;
    ASSERT_TRUE(detail::GetTarget(fast.dc, &t));
    StrokePath(t, path.data(), count, closed, &style_fast);
    ASSERT_TRUE(detail::GetTarget(plain.dc, &t));
    StrokePathPlain(t, path.data(), count, closed, &style_plain);
    ASSERT_EQ(fast.Pixels(), plain.Pixels());
    ASSERT_EQ(style_fast, style_plain);
    for (Canvas* c : {&fast, &plain}) SelectObject(c->dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
  }
}

// Logs what a recorder is told, in order.
struct LogRecorder : Recorder {
  std::vector<std::string> log;
  void Add(const std::string& s) { log.push_back(s); }
  void MoveTo(int x, int y) override { Add("MoveTo " + std::to_string(x) + " " + std::to_string(y)); }
  void LineTo(int x, int y) override { Add("LineTo " + std::to_string(x) + " " + std::to_string(y)); }
  void Polyline(const POINT*, int) override { Add("Polyline"); }
  void PolyBezier(const POINT*, int) override { Add("PolyBezier"); }
  void Polygon(const POINT*, int) override { Add("Polygon"); }
  void Rectangle(int, int, int, int) override { Add("Rectangle"); }
  void FillRect(const RECT&, HBRUSH) override { Add("FillRect"); }
  void SetPixel(int, int, COLORREF) override { Add("SetPixel"); }
  void TextOut(int, int, std::string_view) override { Add("TextOut"); }
  void TextLine(int, int, std::u32string_view, const RECT*) override { Add("TextLine"); }
  // Handles differ between two DCs that are otherwise alike: a pen is logged by what
  // it draws.
  void SelectObject(HGDIOBJ object) override {
    LOGPEN p{};
    GetObject(object, sizeof p, &p);
    Add("Select " + std::to_string(GetObjectType(object)) + " " + std::to_string(p.lopnStyle) +
        " " + std::to_string(p.lopnWidth.x) + " " + std::to_string(p.lopnColor));
  }
  void SetBkColor(COLORREF) override { Add("SetBkColor"); }
  void SetBkMode(int) override { Add("SetBkMode"); }
  void SetTextColor(COLORREF) override { Add("SetTextColor"); }
  void SetTextAlign(std::uint32_t) override { Add("SetTextAlign"); }
  void SetROP2(int) override { Add("SetROP2"); }
  void SetPolyFillMode(int) override { Add("SetPolyFillMode"); }
};

TEST(GdiFastPaths, LineWithPenDrawsAsSelectingThePenForTheLine) {
  // The same line on two DCs: LineWithPen on one, select / MoveToEx / LineTo / select
  // back on the other. Lines inside, across the edges and far off, every pen kind, the
  // line's pen already selected or another one, a recorder attached or not, a selected
  // pen waiting to be freed, and invalid pens: pixels, position, selection, records and
  // the result agree.
  std::mt19937 rng(17);
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int bits = round % 3 == 0 ? 24 : 32;
    Canvas fast(29, 19, bits), plain(29, 19, bits);
    std::uniform_int_distribution<int> inside_x(0, 28), inside_y(0, 18), near(-4, 33);
    std::uniform_int_distribution<int> far(-kMaxCoordinate - 2, kMaxCoordinate + 2);
    POINT a, b;
    if (round % 9 == 0) {
      a = POINT{far(rng), far(rng)};
      b = POINT{near(rng), near(rng)};
    } else if (round % 4 == 0) {
      a = POINT{near(rng), near(rng)};
      b = POINT{near(rng), near(rng)};
    } else {
      a = POINT{inside_x(rng), inside_y(rng)};
      b = POINT{inside_x(rng), inside_y(rng)};
    }
    const int styles[] = {PS_SOLID, PS_SOLID, PS_DASH, PS_DOT, PS_NULL, PS_INSIDEFRAME};
    const int setup = round % 10;
    LogRecorder log_fast, log_plain;
    HPEN pens[2] = {};
    HPEN line_pen[2] = {};
    int c = 0;
    for (Canvas* cv : {&fast, &plain}) {
      for (int y = 0; y < cv->height; ++y) {
        for (int x = 0; x < cv->width; ++x) SetPixel(cv->dc, x, y, RGB(x * 7, y * 11, 99));
      }
      if (round % 6 == 1) IntersectClipRect(cv->dc, 2, 3, 25, 17);
      SetROP2(cv->dc, round % 8 == 0 ? R2_NOTXORPEN : R2_COPYPEN);
      // Each DC gets pens of its own, made alike, so that a freed pen on one side
      // cannot be reused on the other.
      std::mt19937 same(static_cast<unsigned>(round));
      pens[c] = CreatePen(styles[same() % 6], round % 7 == 0 ? 2 : static_cast<int>(same() % 2),
                          RGB(200, 10, round % 256));
      const HPEN other = CreatePen(PS_SOLID, 0, RGB(1, 2, 3));
      line_pen[c] = pens[c];
      if (setup == 1) SelectObject(cv->dc, pens[c]);  // already selected
      if (setup == 2 || setup == 3) {
        SelectObject(cv->dc, other);
        if (setup == 3) DeleteObject(other);  // freed when deselected
      } else {
        DeleteObject(other);
      }
      if (setup == 4) line_pen[c] = 0;                                   // no pen
      if (setup == 5) line_pen[c] = GetStockObject(WHITE_BRUSH);         // not a pen
      if (setup == 6) DeleteObject(pens[c]);                             // a freed pen
      if (setup >= 7) SetRecorder(cv->dc, c == 0 ? &log_fast : &log_plain);
      ++c;
    }
    const bool drawn_fast = LineWithPen(fast.dc, line_pen[0], a.x, a.y, b.x, b.y);
    const HGDIOBJ previous = SelectObject(plain.dc, line_pen[1]);
    MoveToEx(plain.dc, a.x, a.y, nullptr);
    const bool drawn_plain = LineTo(plain.dc, b.x, b.y);
    SelectObject(plain.dc, previous);
    ASSERT_EQ(drawn_fast, drawn_plain);
    ASSERT_EQ(fast.Pixels(), plain.Pixels());
    ASSERT_EQ(log_fast.log, log_plain.log);
    POINT at_fast{}, at_plain{};
    MoveToEx(fast.dc, 0, 0, &at_fast);
    MoveToEx(plain.dc, 0, 0, &at_plain);
    ASSERT_EQ(at_fast.x, at_plain.x);
    ASSERT_EQ(at_fast.y, at_plain.y);
    // Selection and pending deletes alike: the selected pens describe the same pen, and
    // the line's pen is as alive on both sides.
    LOGPEN sel_fast{}, sel_plain{};
    const int got_fast = GetObject(GetCurrentObject(fast.dc, OBJ_PEN), sizeof(LOGPEN), &sel_fast);
    const int got_plain = GetObject(GetCurrentObject(plain.dc, OBJ_PEN), sizeof(LOGPEN), &sel_plain);
    ASSERT_EQ(got_fast, got_plain);
    ASSERT_EQ(sel_fast.lopnStyle, sel_plain.lopnStyle);
    ASSERT_EQ(sel_fast.lopnWidth.x, sel_plain.lopnWidth.x);
    ASSERT_EQ(sel_fast.lopnColor, sel_plain.lopnColor);
    ASSERT_EQ(GetObjectType(pens[0]), GetObjectType(pens[1]));
    for (Canvas* cv : {&fast, &plain}) {
      SetRecorder(cv->dc, nullptr);
      SelectObject(cv->dc, GetStockObject(BLACK_PEN));
    }
    DeleteObject(pens[0]);
    DeleteObject(pens[1]);
  }
}

TEST(GdiFastPaths, PenTrianglesDrawAsPolygonsAndLinesOneByOne) {
  // A batch of triangles against Polygon with the fill's brush and the stroke's pen
  // selected per triangle, or, with lines, the fill alone (its pen's outline is the lines'
  // pixels) and three LineWithPen calls: small, collinear and repeated corners, the batch
  // stopped at a corner outside the clip box; pixels, count and position agree.
  std::mt19937 rng(29);
  std::uniform_int_distribution<int> corner(-3, 40), step(-4, 4), colour(0, 3);
  const COLORREF colours[] = {RGB(200, 10, 10), RGB(0, 0, 128), RGB(255, 255, 255), 0};
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool fill = round % 3 != 0, lines = round % 2 == 0;
    std::vector<PenTriangle> tris;
    for (int i = 0; i < 40; ++i) {
      PenTriangle t{};
      t.p[0] = POINT{corner(rng) % 38, corner(rng) % 30};
      if (t.p[0].x < 0 || t.p[0].y < 0) t.p[0] = POINT{5, 5};
      for (int k = 1; k < 3; ++k) t.p[k] = POINT{t.p[0].x + step(rng) * (i % 4), t.p[0].y + step(rng)};
      t.fill = colours[colour(rng)];
      t.stroke = colours[colour(rng)];
      tris.push_back(t);
    }
    if (round % 5 == 0) tris[25].p[1] = POINT{-1, 4};  // the batch stops here
    Canvas fast(38, 30, 32), plain(38, 30, 32);
    const std::size_t drawn = DrawPenTriangles(fast.dc, tris.data(), tris.size(), fill, lines);
    std::size_t inside = 0;
    while (inside < tris.size() && std::all_of(tris[inside].p, tris[inside].p + 3, [](POINT p) {
             return p.x >= 0 && p.x < 38 && p.y >= 0 && p.y < 30;
           })) {
      ++inside;
    }
    ASSERT_EQ(drawn, inside);
    for (std::size_t k = 0; k < drawn; ++k) {
      const PenTriangle& t = tris[k];
      const HPEN pen = CreatePen(PS_SOLID, 1, lines ? t.fill : t.stroke);
      const HBRUSH brush = CreateSolidBrush(t.fill);
      const HGDIOBJ old_pen = SelectObject(plain.dc, fill ? pen : GetStockObject(NULL_PEN));
      const HGDIOBJ old_brush = SelectObject(plain.dc, brush);
      if (fill) Polygon(plain.dc, t.p, 3);
      if (!fill && !lines) {
        SelectObject(plain.dc, pen);
        Polyline(plain.dc, std::vector<POINT>{t.p[0], t.p[1], t.p[2], t.p[0]}.data(), 4);
      }
      SelectObject(plain.dc, old_pen);
      SelectObject(plain.dc, old_brush);
      DeleteObject(pen);
      DeleteObject(brush);
      if (lines) {
        const HPEN edge = CreatePen(PS_SOLID, 1, t.stroke);
        for (int e = 0; e < 3; ++e) {
          LineWithPen(plain.dc, edge, t.p[e].x, t.p[e].y, t.p[(e + 1) % 3].x, t.p[(e + 1) % 3].y);
        }
        DeleteObject(edge);
      }
    }
    ASSERT_EQ(fast.Pixels(), plain.Pixels());
    POINT at_fast{}, at_plain{};
    MoveToEx(fast.dc, 0, 0, &at_fast);
    MoveToEx(plain.dc, 0, 0, &at_plain);
    ASSERT_EQ(at_fast.x, at_plain.x);
    ASSERT_EQ(at_fast.y, at_plain.y);
  }

  // What it does not draw plainly: nothing drawn, 0 returned.
  const PenTriangle one{{POINT{2, 2}, POINT{12, 3}, POINT{6, 10}}, RGB(200, 10, 10), 0};
  const struct {
    const char* what;
    int bits;
    void (*set)(HDC);
  } refused[] = {
      {"24-bit bitmap", 24, [](HDC) {}},
      {"raster operation", 32, [](HDC dc) { SetROP2(dc, R2_NOTXORPEN); }},
      {"clip region", 32,
       [](HDC dc) {
         const POINT corners[3] = {POINT{0, 0}, POINT{19, 0}, POINT{0, 19}};
         const HRGN r = CreatePolygonRgn(corners, 3, ALTERNATE);
         SelectClipRgn(dc, r);
         DeleteObject(r);
       }},
  };
  for (const auto& r : refused) {
    Canvas cv(20, 20, r.bits);
    r.set(cv.dc);
    const auto before = cv.Pixels();
    EXPECT_EQ(DrawPenTriangles(cv.dc, &one, 1, true, true), 0u) << r.what;
    EXPECT_EQ(cv.Pixels(), before) << r.what;
  }
}

}  // namespace gdi_fast_paths_test
}  // namespace mdv::platform::gdi
