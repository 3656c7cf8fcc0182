#pragma once
// Realised fonts: FreeType faces found through fontconfig, one sized instance per
// (face, pixel size, synthesis) with its glyph cache. Private to platform/gdi.

#include <ft2build.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>
#include FT_FREETYPE_H

#include "platform/gdi/gdi_p.h"

namespace mdv::platform::gdi::detail {

struct FontFace {
  FT_Face face = nullptr;
  int units_per_em = 0;
  int win_ascent = 0;  // font units
  int win_descent = 0;
  int external_leading = 0;
  int avg_width = 0;
  int max_width = 0;
  int underline_position = 0;  // font units, negative below the baseline
  int underline_thickness = 0;
  int strikeout_position = 0;
  int strikeout_thickness = 0;
  std::uint8_t pitch_and_family = 0;
};

struct CachedGlyph {
  int advance = 0;  // whole pixels
  int left = 0;     // bitmap origin relative to the pen, y up
  int top = 0;
  int width = 0;
  int rows = 0;
  std::uint32_t offset = 0;  // coverage rows in the instance's arena
  bool has_bitmap = false;
};

struct FontInstance {
  FontFace* face = nullptr;
  FT_Size size = nullptr;
  int ppem = 0;
  bool embolden = false;
  bool oblique = false;
  // Metrics in pixels; positions below the baseline are positive.
  int ascent = 0;
  int descent = 0;
  int external_leading = 0;
  int ave_width = 0;
  int max_width = 0;
  int underline_offset = 0;
  int underline_thickness = 1;
  int strikeout_offset = 0;
  int strikeout_thickness = 1;
  std::unordered_map<std::uint32_t, CachedGlyph> glyphs;
  std::vector<std::uint8_t> arena;
};

// Larger glyphs are drawn from their outlines each time instead of from the cache.
inline constexpr int kMaxCachedPpem = 256;

// A logical font bound to its instance, with the metrics that depend on the logical
// height (a positive lfHeight fixes the cell height exactly).
struct RealizedFont {
  FontInstance* instance = nullptr;
  int ascent = 0;
  int descent = 0;
  int internal_leading = 0;
};

// False when no font file can be loaded (or the size is beyond what the rasteriser
// takes).
bool RealizeFont(const LOGFONT& font, RealizedFont* out);
std::uint32_t GlyphIndex(FontInstance* fi, char32_t code_point);
// Advance and, up to kMaxCachedPpem, the coverage bitmap of an unrotated glyph.
const CachedGlyph& GetGlyph(FontInstance* fi, std::uint32_t glyph_index);

using CoverageSpanFn = void (*)(void* context, int y, int x0, int x1, std::uint8_t coverage);
// Renders the glyph's outline turned counter-clockwise by the angle whose cosine and
// sine are given, with its origin at device point (x, y), limited to `clip` (device
// pixels); each covered run is passed to fn with device row y.
void RenderGlyphOutline(FontInstance* fi, std::uint32_t glyph_index, double cos_a, double sin_a,
                        double x, double y, const RECT& clip, CoverageSpanFn fn, void* context);

}  // namespace mdv::platform::gdi::detail
