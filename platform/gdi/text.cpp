// Text output: TextOut, DrawText and the measuring calls. A text is laid out in its own
// frame (u along the baseline, v downwards) and mapped to the device with the font's
// escapement: x = rx + u cos a + v sin a, y = ry - u sin a + v cos a, (rx, ry) being the
// reference point. Unturned text sits on whole pixels and blits cached glyph coverage;
// turned or very large text renders the outlines straight into the clipped bitmap.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/gdi/fonts_p.h"
#include "platform/gdi/gdi_p.h"

namespace mdv::platform::gdi {
namespace detail {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Decodes strictly and never fails: malformed input turns into replacement characters, so the
// output has at most one code point per input byte.
void DecodeUtf8(std::string_view text, std::vector<char32_t>* out) {
  out->clear();
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    // The high bits of the lead byte give the sequence length, and 0 marks a byte that cannot
    // start one. The bytes E2 82 AC have length 3 and combine as 2, 2 and 2C (hex) in groups of
    // six bits to U+20AC.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // A sequence cut off by the end of the text is refused here, before the loop below could read
    // past it.
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= n;
    for (int k = 1; ok && k < len; ++k) {
      if ((s[i + static_cast<std::size_t>(k)] & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (s[i + static_cast<std::size_t>(k)] & 0x3F);
    }
    // Refuses values written with more bytes than they need, surrogates and values beyond Unicode.
    // C0 80 would decode to 0 in two bytes and is therefore rejected.
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
               cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
      ok = false;
    }
    if (!ok) {
      out->push_back(0xFFFD);  // one replacement per bad byte
      // Only one byte is skipped, so a valid character right after a broken lead byte is still
      // found.
      ++i;
      continue;
    }
    out->push_back(cp);
    i += static_cast<std::size_t>(len);
  }
}

// Parallel arrays with one entry per character; glyphs are neither combined nor reordered, so an
// index into chars is valid in the others. Only DrawText maintains marked, and after other calls
// it may hold old data.
struct Shaped {
  std::vector<char32_t> chars;
  std::vector<std::uint32_t> glyphs;
  std::vector<int> advances;
  std::vector<std::uint8_t> marked;  // DrawText: underlined by a "&" prefix
};
// One shared buffer spares each text call its allocations. Its contents last only until the next
// text call, so nothing may keep references into it.
Shaped& ShapeScratch() {
  static Shaped s;
  return s;
}

// Expects chars to be filled and derives the glyph and advance of each character from it.
void Shape(const RealizedFont& rf, Shaped* s) {
  s->glyphs.resize(s->chars.size());
  s->advances.resize(s->chars.size());
  for (std::size_t i = 0; i < s->chars.size(); ++i) {
    s->glyphs[i] = GlyphIndex(rf.instance, s->chars[i]);
    s->advances[i] = GetGlyph(rf.instance, s->glyphs[i]).advance;
  }
}

// Everything one text call needs to draw, with colours already in the surface format. The target
// is a copy, so narrowing its clip box does not affect the caller's target.
struct TextPaint {
  Target target;  // its clip may be narrowed (DrawText)
  RealizedFont font;
  LOGFONT logical;
  std::uint32_t text = 0;
  std::uint32_t bk = 0;
  bool opaque = false;
  bool turned = false;
  double cos_a = 1;
  double sin_a = 0;
};

TextPaint MakePaint(const Target& t, const RealizedFont& rf, const LOGFONT& lf) {
  TextPaint p;
  p.target = t;
  p.font = rf;
  p.logical = lf;
  p.text = ToDevice(t.dc->text_color, t.surface.format);
  p.bk = ToDevice(t.dc->bk_color, t.surface.format);
  p.opaque = t.dc->bk_mode == OPAQUE;
  // Brings the escapement, in tenths of a degree, into 0 to 3599, as % keeps the sign of a
  // negative value: -900 becomes 2700 and 3600 becomes 0. Full turns therefore still take the
  // unturned path.
  const int tenths = ((lf.lfEscapement % 3600) + 3600) % 3600;
  p.turned = tenths != 0;
  p.cos_a = std::cos(tenths * kPi / 1800.0);
  p.sin_a = std::sin(tenths * kPi / 1800.0);
  return p;
}

struct BlendContext {
  const Target* target;
  std::uint32_t value;
};

std::vector<std::uint8_t>& CoverageScratch() {
  static std::vector<std::uint8_t> cov;
  return cov;
}

// The outline renderer reports one coverage for a whole span while BlendSpan wants one value per
// pixel, so each clipped piece is expanded into the scratch buffer, which only ever grows.
void BlendCoverageSpan(void* context, int y, int x0, int x1, std::uint8_t coverage) {
  const auto* bc = static_cast<const BlendContext*>(context);
  ClipSpan(bc->target->clip, y, x0, x1, [bc, coverage](int row, int a, int e) {
    auto& cov = CoverageScratch();
    if (cov.size() < static_cast<std::size_t>(e - a)) cov.resize(static_cast<std::size_t>(e - a));
    std::fill(cov.begin(), cov.begin() + (e - a), coverage);
    BlendSpan(bc->target->surface, row, a, e, cov.data(), bc->value);
  });
}

// Text positions are kept in 64 bits: a reference point near the end of the 32-bit
// range plus a long advance must not wrap.
using i64 = std::int64_t;

// Stops at 2^30 instead of the int limits, so moderate offsets can still be added to the result
// without overflow.
int ClampInt(i64 v) {
  constexpr i64 kLimit = i64{1} << 30;
  return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

// A rectangle of the text frame, filled in `value` (background cells, underlines).
void FillFrameRect(const TextPaint& p, i64 rx, i64 ry, i64 u0, i64 v0, i64 u1, i64 v1,
                   std::uint32_t value) {
  if (u0 >= u1 || v0 >= v1) return;
  const RECT& box = p.target.clip.box;
  if (!p.turned) {
    SpanPaint sp{&p.target, value, R2_COPYPEN};
    // Rows are cut to the clip box in 64 bits, which bounds the loop and makes the narrowing of y
    // below lossless.
    const i64 y0 = std::max<i64>(ry + v0, box.top), y1 = std::min<i64>(ry + v1, box.bottom);
    for (i64 y = y0; y < y1; ++y) {
      PaintSpan(&sp, static_cast<int>(y), ClampInt(rx + u0), ClampInt(rx + u1));
    }
    return;
  }
  POINT corners[4];
  // The corners run around the rectangle, not across it, so the mapped points form a simple
  // quadrilateral.
  const i64 us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    const double x = static_cast<double>(rx) + us[i] * p.cos_a + vs[i] * p.sin_a;
    const double y = static_cast<double>(ry) - us[i] * p.sin_a + vs[i] * p.cos_a;
    // A corner out of range drops the whole rectangle before its coordinates are narrowed to 32
    // bits.
    if (std::fabs(x) > kMaxCoordinate || std::fabs(y) > kMaxCoordinate) return;
    corners[i] =
        POINT{static_cast<std::int32_t>(std::lround(x)), static_cast<std::int32_t>(std::lround(y))};
  }
  FillPolygonSolid(p.target, corners, 4, value);
}

// Draws glyphs [first, last) with the baseline starting at (u0, vb) of the frame whose
// reference point is (rx, ry); `underlines` lists extra underlined runs [u, u') (frame
// units).
void DrawRun(const TextPaint& p, const Shaped& s, std::size_t first, std::size_t last, i64 rx,
             i64 ry, i64 u0, i64 vb, const std::vector<std::pair<i64, i64>>& underlines) {
  FontInstance* fi = p.font.instance;
  i64 width = 0;
  for (std::size_t i = first; i < last; ++i) width += s.advances[i];
  // The background goes first, since the glyphs and then the underline and strikeout are painted
  // over it.
  if (p.opaque) {
    FillFrameRect(p, rx, ry, u0, vb - p.font.ascent, u0 + width, vb + p.font.descent, p.bk);
  }
  BlendContext bc{&p.target, p.text};
  const Surface& surface = p.target.surface;
  const RECT& box = p.target.clip.box;
  i64 pen = u0;
  // The pen moves in the loop header, so glyphs skipped with continue still take up their width.
  for (std::size_t i = first; i < last; pen += s.advances[i], ++i) {
    const CachedGlyph& g = GetGlyph(fi, s.glyphs[i]);
    if (!p.turned && g.has_bitmap) {
      const i64 gx = rx + pen + g.left, gy = ry + vb - g.top;
      // This test is made in 64 bits. A glyph that passes it overlaps the clip box, so its
      // position can be narrowed to int afterwards.
      if (gx + g.width <= box.left || gx >= box.right || gy + g.rows <= box.top ||
          gy >= box.bottom) {
        continue;
      }
      const int x0 = static_cast<int>(gx);
      for (int r = 0; r < g.rows; ++r) {
        const std::uint8_t* cov =
            fi->arena.data() + g.offset + static_cast<std::size_t>(r) * g.width;
        // Clipping may cut off the left part of a row, so the coverage is shifted by the same
        // amount: with x0 = 10 and a piece starting at 13, blending begins at the fourth coverage
        // byte.
        ClipSpan(
            p.target.clip, static_cast<int>(gy + r), x0, x0 + g.width,
            [&](int row, int a, int e) { BlendSpan(surface, row, a, e, cov + (a - x0), p.text); });
      }
    } else if (p.turned || fi->ppem > kMaxCachedPpem) {
      // The origin stays fractional so that turned glyphs do not each snap to a whole pixel. An
      // unturned glyph without a bitmap at a cacheable size reaches neither branch and draws
      // nothing.
      const double x = static_cast<double>(rx) + pen * p.cos_a + vb * p.sin_a;
      const double y = static_cast<double>(ry) - pen * p.sin_a + vb * p.cos_a;
      RenderGlyphOutline(fi, s.glyphs[i], p.cos_a, p.sin_a, x, y, box, BlendCoverageSpan, &bc);
    }
  }
  const i64 ul0 = vb + fi->underline_offset, ul1 = ul0 + fi->underline_thickness;
  if (p.logical.lfUnderline) FillFrameRect(p, rx, ry, u0, ul0, u0 + width, ul1, p.text);
  // These runs count from the frame origin and not from u0, so they fit the glyphs when u0 is 0,
  // as DrawText passes it.
  for (const auto& [a, b] : underlines) FillFrameRect(p, rx, ry, a, ul0, b, ul1, p.text);
  if (p.logical.lfStrikeOut) {
    const i64 s0 = vb + fi->strikeout_offset;
    FillFrameRect(p, rx, ry, u0, s0, u0 + width, s0 + fi->strikeout_thickness, p.text);
  }
}

// Fails if the context has no valid font or the font cannot be realized. In the second case lf has
// already been written.
bool SelectedFont(const Target& t, RealizedFont* rf, LOGFONT* lf) {
  const auto* font = LookupAs<FontObj>(t.dc->font, Kind::kFont);
  if (!font) return false;
  *lf = font->font;
  return RealizeFont(*lf, rf);
}

// Rounds down for negative values too, where plain division would round towards zero: -3 gives -2
// and 3 gives 1. Centred text thus rounds the same way on both sides of the origin.
i64 FloorHalf(i64 v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// A half-open range of characters in the shaped text, with the sum of their advances.
struct Line {
  std::size_t first;
  std::size_t last;
  i64 width;
};

}  // namespace
}  // namespace detail

bool TextOut(HDC dc, int x, int y, std::string_view text) {
  detail::Target t;
  detail::RealizedFont rf;
  LOGFONT lf;
  if (!detail::GetTarget(dc, &t) || !detail::SelectedFont(t, &rf, &lf)) return false;
  if (t.dc->recorder) t.dc->recorder->TextOut(x, y, text);
  detail::Shaped& s = detail::ShapeScratch();
  detail::DecodeUtf8(text, &s.chars);
  detail::Shape(rf, &s);
  detail::i64 width = 0;
  for (int a : s.advances) width += a;
  detail::DcObj& d = *t.dc;
  const bool update_cp = (d.text_align & TA_UPDATECP) != 0;
  const detail::i64 rx = update_cp ? d.position.x : x, ry = update_cp ? d.position.y : y;
  // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM. The wider constant
  // serves as the mask and the result is compared as a whole value.
  const std::uint32_t h = d.text_align & TA_CENTER, v = d.text_align & TA_BASELINE;
  // Start of the text relative to the reference point: a centred text 7 wide starts at -3 and ends
  // at 4.
  const detail::i64 u0 = h == TA_CENTER ? -detail::FloorHalf(width) : h == TA_RIGHT ? -width : 0;
  // The baseline lies below the reference point by the ascent for top alignment, and above it by
  // the descent for bottom alignment.
  const detail::i64 vb = v == TA_BASELINE ? 0 : v == TA_BOTTOM ? -rf.descent : rf.ascent;
  const detail::TextPaint p = detail::MakePaint(t, rf, lf);
  detail::DrawRun(p, s, 0, s.chars.size(), rx, ry, u0, vb, {});
  // The position moves along the baseline, turned text included: forwards past left-aligned text,
  // backwards for right-aligned text. Centred text leaves it where it was.
  if (update_cp && h != TA_CENTER) {
    const detail::i64 du = h == TA_RIGHT ? -width : width;
    d.position.x = detail::ClampInt(std::llround(static_cast<double>(rx) + du * p.cos_a));
    d.position.y = detail::ClampInt(std::llround(static_cast<double>(ry) - du * p.sin_a));
  }
  return true;
}

int DrawText(HDC dc, std::string_view text, RECT* rect, std::uint32_t format) {
  detail::Target t;
  detail::RealizedFont rf;
  LOGFONT lf;
  if (!rect || !detail::GetTarget(dc, &t) || !detail::SelectedFont(t, &rf, &lf)) return 0;
  detail::Shaped& s = detail::ShapeScratch();
  detail::DecodeUtf8(text, &s.chars);
  // "&x" marks x for underlining, "&&" is a plain "&".
  s.marked.assign(s.chars.size(), 0);
  if (!(format & DT_NOPREFIX)) {
    std::size_t out = 0;
    // Prefixes are removed in place. The write index never passes the read index, so no unread
    // character is overwritten. "A&&B&C" becomes "A&BC" with only the C marked.
    for (std::size_t i = 0; i < s.chars.size(); ++i) {
      if (s.chars[i] == U'&' && i + 1 < s.chars.size()) {
        ++i;
        s.marked[out] = s.chars[i] != U'&';
      } else if (s.chars[i] == U'&') {
        continue;  // a trailing "&" draws nothing
      } else {
        s.marked[out] = 0;
      }
      s.chars[out++] = s.chars[i];
    }
    s.chars.resize(out);
    s.marked.resize(out);
  }
  if (s.chars.empty()) {
    if (format & DT_CALCRECT) {
      rect->right = rect->left;
      rect->bottom = rect->top;
    }
    return 0;
  }
  detail::Shape(rf, &s);
  // Running sums make the width of any range one subtraction: advances 5, 6 and 7 give 0, 5, 11
  // and 18, so characters 1 and 2 together are 18 - 5 = 13 wide.
  std::vector<detail::i64> prefix(s.chars.size() + 1, 0);
  for (std::size_t i = 0; i < s.chars.size(); ++i) prefix[i + 1] = prefix[i] + s.advances[i];
  auto width_of = [&](std::size_t a, std::size_t b) { return prefix[b] - prefix[a]; };

  std::vector<detail::Line> lines;
  const bool single = (format & DT_SINGLELINE) != 0;
  const bool wrap = !single && (format & DT_WORDBREAK);
  const detail::i64 avail = detail::i64{rect->right} - rect->left;
  // Adds one paragraph, broken greedily at spaces when wrapping. An empty paragraph still yields a
  // line of width 0, so blank lines keep their height.
  auto add_hard_line = [&](std::size_t a, std::size_t b) {
    if (!wrap) {
      lines.push_back(detail::Line{a, b, width_of(a, b)});
      return;
    }
    auto word_end = [&](std::size_t i) {
      while (i < b && s.chars[i] != U' ') ++i;
      return i;
    };
    std::size_t start = a;
    for (;;) {
      // The first word (and the spaces before it) stays on the line, however wide.
      std::size_t i = start;
      while (i < b && s.chars[i] == U' ') ++i;
      std::size_t end = word_end(i);
      std::size_t next = end;
      for (;;) {
        std::size_t k = end;
        while (k < b && s.chars[k] == U' ') ++k;
        next = k;
        // Only spaces are left, so they are dropped from the line, and next being at the end also
        // stops the outer loop.
        if (k == b) break;
        const std::size_t e = word_end(k);
        // The width includes the spaces between the words. With advances of 10 and 55 available,
        // "aa bb cc" keeps "aa bb" at 50, since the third word would make it 80. The next line
        // starts at "cc", without the space.
        if (width_of(start, e) > avail) break;
        end = e;
      }
      lines.push_back(detail::Line{start, end, width_of(start, end)});
      if (next >= b) break;
      start = next;
    }
  };
  if (single) {
    add_hard_line(0, s.chars.size());
  } else {
    std::size_t a = 0;
    for (std::size_t i = 0; i <= s.chars.size(); ++i) {
      if (i == s.chars.size()) {
        add_hard_line(a, i);
        break;
      }
      if (s.chars[i] == U'\r' || s.chars[i] == U'\n') {
        add_hard_line(a, i);
        // A carriage return followed by a line feed counts as one break.
        if (s.chars[i] == U'\r' && i + 1 < s.chars.size() && s.chars[i + 1] == U'\n') ++i;
        a = i + 1;
        // A break at the very end adds no empty last line, so "a\n" is one line.
        if (a == s.chars.size()) break;
      }
    }
  }

  const detail::i64 line_height = rf.ascent + rf.descent;
  const detail::i64 total = line_height * static_cast<detail::i64>(lines.size());
  detail::i64 y = rect->top;
  if (single && (format & DT_VCENTER)) {
    // A line taller than the rectangle gets a negative offset and sticks out on both sides: height
    // 10 and line height 15 give -3.
    y = rect->top + detail::FloorHalf(detail::i64{rect->bottom} - rect->top - line_height);
  } else if (single && (format & DT_BOTTOM)) {
    y = rect->bottom - line_height;
  }
  // For vertically centred or bottom-aligned text the result is the distance from the top of the
  // rectangle to the bottom of the text, otherwise the height of all lines.
  const int result = detail::ClampInt(
      (single && (format & (DT_VCENTER | DT_BOTTOM))) ? y + line_height - rect->top : total);
  // Measuring changes only the right and bottom edges and returns before anything is drawn or
  // recorded.
  if (format & DT_CALCRECT) {
    detail::i64 widest = 0;
    for (const detail::Line& l : lines) widest = std::max(widest, l.width);
    rect->right = detail::ClampInt(rect->left + widest);
    rect->bottom = detail::ClampInt(rect->top + total);
    return result;
  }

  detail::TextPaint p = detail::MakePaint(t, rf, lf);
  bool visible = true;
  if (!(format & DT_NOCLIP)) {
    RECT& box = p.target.clip.box;
    box.left = std::max(box.left, rect->left);
    box.top = std::max(box.top, rect->top);
    box.right = std::min(box.right, rect->right);
    box.bottom = std::min(box.bottom, rect->bottom);
    // A recorder still gets the lines that fall outside the DC's own bitmap.
    visible = box.left < box.right && box.top < box.bottom;
    if (!visible && !t.dc->recorder) return result;
  }
  std::vector<std::pair<detail::i64, detail::i64>> underlines;
  for (const detail::Line& l : lines) {
    detail::i64 x = rect->left;
    if (format & DT_CENTER) {
      x = detail::FloorHalf(detail::i64{rect->left} + rect->right - l.width);
    } else if (format & DT_RIGHT) {
      x = rect->right - l.width;
    }
    underlines.clear();
    for (std::size_t i = l.first; i < l.last; ++i) {
      if (s.marked[i]) {
        // Marks become runs relative to the start of their line, matching the frame in which
        // DrawRun places the glyphs.
        const detail::i64 u = width_of(l.first, i);
        underlines.emplace_back(u, u + s.advances[i]);
      }
    }
    if (t.dc->recorder) {
      // The recorder gets lines already broken and stripped of prefixes. The view points into the
      // shared scratch buffer, whose contents the next text call replaces.
      t.dc->recorder->TextLine(
          detail::ClampInt(x), detail::ClampInt(y),
          std::u32string_view(s.chars.data() + l.first, l.last - l.first),
          (format & DT_NOCLIP) ? nullptr : rect);
    }
    if (visible) DrawRun(p, s, l.first, l.last, x, y, 0, rf.ascent, underlines);
    y += line_height;
  }
  return result;
}

bool GetTextExtentPoint32(HDC dc, std::string_view text, SIZE* size) {
  detail::Target t;
  detail::RealizedFont rf;
  LOGFONT lf;
  if (!size || !detail::GetTarget(dc, &t) || !detail::SelectedFont(t, &rf, &lf)) {
    // A failed call reports a zero size, so callers that ignore the result do not read an unset
    // one.
    if (size) *size = SIZE{};
    return false;
  }
  detail::Shaped& s = detail::ShapeScratch();
  detail::DecodeUtf8(text, &s.chars);
  detail::Shape(rf, &s);
  detail::i64 width = 0;
  // The measure runs along the baseline and ignores the escapement. Line breaks are not
  // interpreted, so the text counts as one line.
  for (int a : s.advances) width += a;
  size->cx = static_cast<std::int32_t>(std::min<detail::i64>(width, INT32_MAX));
  size->cy = rf.ascent + rf.descent;
  return true;
}

bool GetTextMetrics(HDC dc, TEXTMETRIC* metrics) {
  detail::Target t;
  detail::RealizedFont rf;
  LOGFONT lf;
  if (!metrics || !detail::GetTarget(dc, &t) || !detail::SelectedFont(t, &rf, &lf)) return false;
  const detail::FontInstance& fi = *rf.instance;
  TEXTMETRIC tm;
  tm.tmHeight = rf.ascent + rf.descent;
  tm.tmAscent = rf.ascent;
  tm.tmDescent = rf.descent;
  tm.tmInternalLeading = rf.internal_leading;
  tm.tmExternalLeading = fi.external_leading;
  tm.tmAveCharWidth = fi.ave_width;
  tm.tmMaxCharWidth = fi.max_width;
  // A weight of 0 in the font request means no preference and is reported as normal.
  tm.tmWeight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
  tm.tmOverhang = fi.embolden ? 1 : 0;
  tm.tmItalic = lf.lfItalic ? 1 : 0;
  tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
  tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  tm.tmPitchAndFamily = fi.face->pitch_and_family;
  tm.tmCharSet = lf.lfCharSet;
  *metrics = tm;
  return true;
}

}  // namespace mdv::platform::gdi
