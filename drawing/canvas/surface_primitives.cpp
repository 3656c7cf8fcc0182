// The back buffer's drawing primitives: the vertex list, lines, polygons, Bezier curves
// and texts, drawn with GDI on whatever device context hDC() names at the time.
// Anti-aliased lines live in aa_line.cpp.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/numbers.h"
#include "drawing/canvas/colors.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/surface.h"

namespace mdv::drawing {

namespace gdi = platform::gdi;

namespace {

// round(v) as a Long, halves to even. Pixel coordinates go through here once per vertex or
// end point, so the usual range is rounded inline (adding and subtracting 1.5 x 2^52
// rounds in the default rounding mode); the rest, and the overflow error, is CLng's.
std::int32_t RoundLong(float v) {
  constexpr double kMagic = 6755399441055744.0;
  if (std::fabs(v) < 4194304.0f) {
    return static_cast<std::int32_t>((static_cast<double>(v) + kMagic) - kMagic);
  }
  return base::CLng(v);
}

// Lines and texts never vanish into the background: a drawing colour equal to it is
// drawn inverted.
std::int32_t LineColor(std::int32_t fore, std::int32_t back) {
  return fore == back ? InvertColor(fore) : fore;
}

// Grip markers at the given points when the shared knot style asks for them.
void KnotRule(SURFACE& s, const gdi::POINT* points, std::int32_t count) {
  if (CanvasShared().gKnotStyle == cwTransparent) return;
  for (std::int32_t i = 0; i < count; ++i) s.DrawKnot(points[i].x, points[i].y);
}

// The face name cut to what LOGFONT holds, never in the middle of a UTF-8 character.
void CopyFaceName(gdi::LOGFONT& font, const std::string& name) {
  std::size_t n = std::min<std::size_t>(name.size(), gdi::LF_FACESIZE - 1);
  while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  std::memcpy(font.lfFaceName, name.data(), n);
  font.lfFaceName[n] = '\0';
}

// A character height for FontSize points on dc: -FontSize x (pixels per inch) / 72.
std::int32_t CharacterHeight(gdi::HDC dc, double font_size) {
  return base::CLng(-font_size * gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY) / 72.0);
}

// Selects font into dc with the text state of the text members, draws, and puts the
// font and text colour back. The background mode and colour stay as set.
template <class Draw>
void DrawWithFont(gdi::HDC dc, const gdi::LOGFONT& logfont, std::int32_t back,
                  std::int32_t color, Draw&& draw) {
  const gdi::HFONT font = gdi::CreateFontIndirect(logfont);
  const gdi::HGDIOBJ saved_font = gdi::SelectObject(dc, font);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::SetBkColor(dc, static_cast<gdi::COLORREF>(back));
  const gdi::COLORREF saved_color = gdi::SetTextColor(dc, static_cast<gdi::COLORREF>(color));
  draw();
  gdi::SetTextColor(dc, saved_color);
  gdi::SelectObject(dc, saved_font);
  gdi::DeleteObject(font);
}

}  // namespace

void SURFACE::xAddVert(float x, float y) {
  // Rounded first, so that an overflow leaves the list as it was.
  const gdi::POINT p{RoundLong(x), RoundLong(y)};
  GrowVertices();
  ++vertex_count_;
  vertices_[static_cast<std::size_t>(vertex_count_)] = p;
}

void SURFACE::xLine(float x1, float y1, float x2, float y2) {
  const gdi::POINT ends[2] = {{RoundLong(x1), RoundLong(y1)}, {RoundLong(x2), RoundLong(y2)}};
  const std::int32_t color = LineColor(fore_color_, back_color_);
  if (CanvasShared().gAntialiasing) {
    // Always one pixel wide and solid: no pen is needed. A colour's fourth byte is
    // ignored, as GDI ignores it.
    MaxAlpha_ = 250;
    std::int32_t r, g, b;
    SplitRGB(color & 0x00FFFFFF, r, g, b);
    LineR_ = static_cast<std::int16_t>(r);
    LineG_ = static_cast<std::int16_t>(g);
    LineB_ = static_cast<std::int16_t>(b);
    xLineAA(x1, y1, x2, y2);
  } else {
    // The pen is {DrawStyle, DrawWidth, LineColor}: a kept one, not one per line, and
    // selected for this line alone.
    gdi::LineWithPen(hDC(), KeptPen(), ends[0].x, ends[0].y, ends[1].x, ends[1].y);
  }
  KnotRule(*this, ends, 2);
}

std::int32_t SURFACE::FarLineEnd(float v) { return RoundLong(v); }

std::int32_t SURFACE::LineColorOf(std::int32_t color) const {
  return LineColor(CanvasShared().gPrintMonoChrome ? 0 : color, back_color_);
}

bool SURFACE::xStrokes(const gdi::PenStroke* lines, std::size_t count, std::size_t group) {
  if (CanvasShared().gAntialiasing || CanvasShared().gKnotStyle != cwTransparent ||
      draw_style_ != gdi::PS_SOLID) {
    return false;
  }
  return gdi::DrawPenStrokes(hDC(), lines, count, group);
}

bool SURFACE::PlainTriangles(bool as_lines) const {
  return !(as_lines && CanvasShared().gAntialiasing) && CanvasShared().gKnotStyle == cwTransparent &&
         draw_style_ == gdi::PS_SOLID && draw_width_ <= 1 && gdi::PenTrianglesDrawable(hDC());
}

std::size_t SURFACE::xTriangles(const gdi::PenTriangle* triangles, std::size_t count, bool fill,
                                bool as_lines) {
  if (!PlainTriangles(as_lines)) return 0;
  return gdi::DrawPenTriangles(hDC(), triangles, count, fill, as_lines);
}

void SURFACE::xPolyGon() {
  if (vertex_count_ < 2) return;
  const gdi::HDC dc = hDC();
  SetPen(dc);
  SetBrush(dc);
  gdi::Polygon(dc, vertices_.data() + 1, vertex_count_);
  RestoreBrush(dc);
  RestorePen(dc);
  KnotRule(*this, vertices_.data() + 1, vertex_count_);
  ResetVertices();
}

void SURFACE::xBezier() {
  if (vertex_count_ < 2) return;
  if (vertex_count_ % 3 == 0) {
    // A start point and whole curves need 3n + 1 points: the last one is doubled.
    const gdi::POINT last = vertices_[static_cast<std::size_t>(vertex_count_)];
    GrowVertices();
    ++vertex_count_;
    vertices_[static_cast<std::size_t>(vertex_count_)] = last;
  }
  const gdi::HDC dc = hDC();
  SetPen(dc);
  // 3n + 2 points: the last one has no curve to end.
  if (!gdi::PolyBezier(dc, vertices_.data() + 1, vertex_count_)) {
    gdi::PolyBezier(dc, vertices_.data() + 1, vertex_count_ - 1);
  }
  RestorePen(dc);
  KnotRule(*this, vertices_.data() + 1, vertex_count_);
  ResetVertices();
}

void SURFACE::xTextOut(const std::string& Text, float x, float y, std::int16_t Angle,
                       const std::string& FontName, float FontSize) {
  // The escapement was 16-bit arithmetic.
  const std::int32_t escapement = Angle * 10;
  if (escapement < INT16_MIN || escapement > INT16_MAX) throw base::Error(base::kErrOverflow);
  const gdi::HDC dc = hDC();
  gdi::LOGFONT logfont;
  logfont.lfEscapement = escapement;
  CopyFaceName(logfont, FontName);
  logfont.lfHeight = CharacterHeight(dc, FontSize);
  if (logfont.lfHeight == 0) return;
  logfont.lfWeight = font_bold_ ? 800 : 400;
  // A text anchored a billion pixels off lies far outside any window: nothing of it
  // shows (the legend's labels of extents reaching a point typed far off raised
  // "Overflow" on every redraw).
  if (!(std::fabs(x) < 1e9f && std::fabs(y) < 1e9f)) return;
  const std::int32_t px = base::CLng(x), py = base::CLng(y);
  DrawWithFont(dc, logfont, back_color_, LineColor(fore_color_, back_color_),
               [&] { gdi::TextOut(dc, px, py, Text); });
}

void SURFACE::xTextRect(double x1, double y1, double x2, double y2, const std::string& Text,
                        float Angle, const std::string& FontName, double FontSize,
                        std::int32_t Format) {
  const gdi::HDC dc = hDC();
  gdi::LOGFONT logfont;
  logfont.lfEscapement = base::CLng(Angle * 10.0f);
  CopyFaceName(logfont, FontName);
  logfont.lfHeight = CharacterHeight(dc, FontSize);
  if (logfont.lfHeight == 0) return;
  logfont.lfWeight = font_bold_ ? 800 : 400;
  logfont.lfCharSet = 0;         // ANSI
  logfont.lfQuality = 1;         // draft
  logfont.lfPitchAndFamily = 2;  // variable pitch
  gdi::RECT rect{base::CLng(x1), base::CLng(y1), base::CLng(x2), base::CLng(y2)};
  DrawWithFont(dc, logfont, back_color_, LineColor(fore_color_, back_color_), [&] {
    gdi::DrawText(dc, Text, &rect, static_cast<std::uint32_t>(Format));
  });
}

}  // namespace mdv::drawing
