#pragma once
// cFont: the canvas's built-in single-stroke font. Glyphs are straight strokes on an
// integer grid (x right, y down; capitals from y = 20 to the baseline y = 160,
// descenders to 200, cell 120 units wide). Point 0 of a glyph is (0, 0) and is never
// drawn; points 1..n pair up into strokes (1, 2), (3, 4)...
//
// Font resource (type "FONTS", little-endian, records back to back, nothing else):
// 257 glyph records for the codes 0..256, each
//   int16 dims (0: no points follow, 1: one point array follows)
//   [int32 count, int32 lower bound (0), count x (int16 x, int16 y)]   when dims = 1
//   int16 n, the points drawn after point 0
// An empty glyph is four zero bytes. The resources are files
// <data folder>/fonts/<NAME>.fnt (see data_folder.h).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mdv::drawing {

struct StrokeFontPoint {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

struct StrokeFontGlyph {
  std::vector<StrokeFontPoint> points;  // empty for a glyph without a point array
  std::int16_t n = 0;
};

inline constexpr int kStrokeFontGlyphs = 257;  // codes 0..256
using StrokeFontGlyphs = std::array<StrokeFontGlyph, kStrokeFontGlyphs>;

// Parses a whole font resource. Error 62 when it ends inside a record, Error 5 when
// bytes are left over, a dims value is not 0 or 1, a lower bound is not 0, a count is
// below 1, or n is negative, odd or beyond the stored points. `name` goes into the
// messages.
StrokeFontGlyphs ParseStrokeFont(std::string_view bytes, std::string_view name);

// The bytes of a font resource by name: <data folder>/fonts/<name>.fnt. Error 53 when
// the file cannot be read.
std::string ReadStrokeFontResource(std::string_view name);

class cFont {
 public:
  // Sets up the font table and loads "SYMPLEX" into entry 1 (errors as
  // LoadFontResource).
  void LoadVectorialFont();
  // Loads resource `resource_name` into entry `index` (0 or 1; Error 9 otherwise):
  // slots 1..256, slot 0 stays empty. Once a font is loaded, further calls return true
  // and change nothing. Errors of ReadStrokeFontResource and ParseStrokeFont propagate,
  // leaving the object unloaded.
  bool LoadFontResource(std::int32_t index, std::string_view resource_name,
                        std::string_view display_name, std::int16_t kind);
  // Loads from bytes already read, with the rules of LoadFontResource.
  bool LoadFontBytes(std::int32_t index, std::string_view bytes, std::string_view resource_name,
                     std::int16_t kind);
  // Point i of glyph ch of entry 1. Error 9 for ch outside 0..256 or i outside the
  // glyph's stored points (any i on an empty glyph).
  void GetVert(std::int16_t ch, std::int16_t i, float& x, float& y) const;
  // n of glyph ch of entry 1: the points drawn. Error 9 for ch outside 0..256.
  std::int32_t Vertexes(std::int16_t ch) const;

  bool Loaded() const { return loaded_; }
  const std::string& Name(std::int32_t index) const;

 private:
  struct StrokeFont {
    std::string name;
    std::int16_t kind = 0;
    StrokeFontGlyphs glyphs;
  };
  const StrokeFontGlyph& Glyph(std::int16_t ch) const;

  bool loaded_ = false;
  std::vector<StrokeFont> fonts_;  // entries 0 and 1; lookups read entry 1
};

}  // namespace mdv::drawing
