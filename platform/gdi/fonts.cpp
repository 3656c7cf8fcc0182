// Font realisation: face names go through the documented map, fontconfig finds the file
// for the family, weight and slant, FreeType loads it once per process; each pixel size
// gets an FT_Size and a glyph cache of its own, so drawing a text again allocates
// nothing.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include "platform/gdi/fonts_p.h"

namespace mdv::platform::gdi {
namespace detail {
namespace {

constexpr int kMaxPpem = 16384;
// Reaching this count empties the whole instance cache instead of evicting one entry, so glyph
// bitmaps of fonts still in use are then rendered again.
constexpr std::size_t kMaxInstances = 128;
// 12 degrees of slant for a synthesised italic, 16.16 fixed point.
constexpr FT_Fixed kObliqueShear = 0x366A;

struct Resolution {
  FontFace* face = nullptr;
  bool synth_bold = false;
  bool synth_italic = false;
};

// Owns the FreeType and fontconfig handles and three caches that feed each other: Resolve turns a
// family and style into a face, Load keeps one face per file and index, and Instance keeps one
// size per face, ppem and synthesis. Faces stay until destruction, so the FontFace pointers in
// resolved_ and in the keys of instances_ remain valid. The maps have no locking and rely on the
// single calling thread.
class FontSystem {
 public:
  ~FontSystem() {
    // Sizes go before faces because FT_Done_Face also frees the sizes of its face; releasing them
    // afterwards would touch freed memory. The library goes after the faces it created.
    ClearInstances();
    for (auto& [key, face] : faces_) {
      if (face->face) FT_Done_Face(face->face);
    }
    if (library_) FT_Done_FreeType(library_);
    if (config_) FcConfigDestroy(config_);
  }

  FT_Library library() {
    Init();
    return library_;
  }

  // Tries the requested family, then two fallbacks, and stops at the first one whose file loads.
  // The answer is remembered even when no face was found, so a failed lookup is not repeated.
  Resolution Resolve(const std::string& family, bool bold, bool italic) {
    const std::string key = family + (bold ? "|b" : "|r") + (italic ? "i" : "u");
    auto it = resolved_.find(key);
    if (it != resolved_.end()) return it->second;
    Resolution r;
    Init();
    if (library_ && config_) {
      for (const char* name : {family.c_str(), "DejaVu Sans", "sans-serif"}) {
        r = Match(name, bold, italic);
        if (r.face) break;
      }
    }
    resolved_.emplace(key, r);
    return r;
  }

  // The returned pointer is owned by instances_ and lives until a request for a new key finds the
  // cache full. Callers must not keep it across a request for another font.
  FontInstance* Instance(const Resolution& r, int ppem) {
    // The synthesis flags belong in the key because the glyph cache holds bitmaps already
    // emboldened or slanted; a plain and a synthesised use of one face cannot share them.
    const auto key = std::make_tuple(r.face, ppem, r.synth_bold, r.synth_italic);
    auto it = instances_.find(key);
    if (it != instances_.end()) return it->second.get();
    if (instances_.size() >= kMaxInstances) ClearInstances();
    auto fi = std::make_unique<FontInstance>();
    fi->face = r.face;
    fi->ppem = ppem;
    fi->embolden = r.synth_bold;
    fi->oblique = r.synth_italic;
    if (FT_New_Size(r.face->face, &fi->size) != 0) return nullptr;
    // FT_Set_Pixel_Sizes acts on the active size of the face, so the new size has to be activated
    // first or another instance would be resized.
    FT_Activate_Size(fi->size);
    if (FT_Set_Pixel_Sizes(r.face->face, 0, static_cast<FT_UInt>(ppem)) != 0) {
      FT_Done_Size(fi->size);
      return nullptr;
    }
    FontInstance* raw = fi.get();
    instances_.emplace(key, std::move(fi));
    return raw;
  }

 private:
  void Init() {
    if (initialised_) return;
    // Set before the attempt, so a failed start is not retried; Resolve then finds a null handle
    // and returns no face.
    initialised_ = true;
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    config_ = FcInitLoadConfigAndFonts();
  }

  void ClearInstances() {
    for (auto& [key, fi] : instances_) {
      if (fi->size) FT_Done_Size(fi->size);
    }
    instances_.clear();
  }

  Resolution Match(const char* family, bool bold, bool italic) {
    Resolution r;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return r;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects a pattern that has been through both substitutions, configuration rules
    // first and then defaults for what is still unset.
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config_, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return r;
    FcChar8* file = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(match, FC_SLANT, 0, &slant);
      // The file string belongs to the match pattern; Load takes its own std::string copy before
      // the pattern is destroyed below.
      r.face = Load(reinterpret_cast<const char*>(file), index);
      // Synthesis is judged by what fontconfig delivered, not by what was asked. A demibold face
      // already counts as bold, and an oblique one as italic, so neither is altered a second time.
      r.synth_bold = bold && weight < FC_WEIGHT_DEMIBOLD;
      r.synth_italic = italic && slant == FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return r;
  }

  FontFace* Load(const std::string& file, int index) {
    auto key = std::make_pair(file, index);
    auto it = faces_.find(key);
    // An entry with a null face records a file that failed to load or is not scalable, which saves
    // opening it again.
    if (it != faces_.end()) return it->second->face ? it->second.get() : nullptr;
    auto f = std::make_unique<FontFace>();
    FT_Face face = nullptr;
    if (FT_New_Face(library_, file.c_str(), index, &face) == 0) {
      // The units_per_EM check guarantees the non-zero divisor that Scale and RealizeFont rely on.
      if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
        f->face = face;
        FillMetrics(f.get());
      } else {
        FT_Done_Face(face);
      }
    }
    FontFace* raw = f->face ? f.get() : nullptr;
    faces_.emplace(std::move(key), std::move(f));
    return raw;
  }

  static void FillMetrics(FontFace* f) {
    FT_Face face = f->face;
    f->units_per_em = face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // FreeType marks an absent OS/2 table with version 0xFFFF. The fallback negates the descender,
    // which is negative below the baseline, while win_descent counts downwards as positive.
    if (os2 && os2->version != 0xFFFF && (os2->usWinAscent || os2->usWinDescent)) {
      f->win_ascent = os2->usWinAscent;
      f->win_descent = os2->usWinDescent;
    } else {
      f->win_ascent = face->ascender;
      f->win_descent = -face->descender;
    }
    if (hhea) {
      // The line gap beyond what the Windows ascent and descent already cover.
      const int hhea_height = hhea->Ascender - hhea->Descender;
      // With hhea 900/-200, a gap of 100 and Windows metrics 950 + 200, the cell is 50 units
      // taller than the hhea height, so 50 remain; a cell 100 or more taller leaves 0.
      f->external_leading =
          std::max(0, hhea->Line_Gap - ((f->win_ascent + f->win_descent) - hhea_height));
    }
    f->avg_width = os2 && os2->version != 0xFFFF ? os2->xAvgCharWidth : face->units_per_EM / 2;
    f->max_width = static_cast<int>(face->bbox.xMax - face->bbox.xMin);
    f->underline_position = face->underline_position;
    f->underline_thickness = face->underline_thickness;
    if (os2 && os2->version != 0xFFFF) {
      f->strikeout_position = os2->yStrikeoutPosition;
      f->strikeout_thickness = os2->yStrikeoutSize;
    } else {
      f->strikeout_position = f->win_ascent / 3;
      f->strikeout_thickness = face->underline_thickness;
    }
    const bool fixed = FT_IS_FIXED_WIDTH(face);
    const std::string family = face->family_name ? face->family_name : "";
    // Fixed pitch is tested before the name, so a monospaced face gets 0x30 whatever it is called.
    // A variable-pitch "Liberation Serif" ends up as 0x17.
    const std::uint8_t ff = fixed ? 0x30 : family.find("Serif") != std::string::npos ? 0x10 : 0x20;
    // TMPF_FIXED_PITCH (set for variable pitch), TMPF_VECTOR, TMPF_TRUETYPE, family.
    f->pitch_and_family = static_cast<std::uint8_t>((fixed ? 0 : 1) | 2 | 4 | ff);
  }

  bool initialised_ = false;
  FT_Library library_ = nullptr;
  FcConfig* config_ = nullptr;
  std::map<std::pair<std::string, int>, std::unique_ptr<FontFace>> faces_;
  std::unordered_map<std::string, Resolution> resolved_;
  std::map<std::tuple<FontFace*, int, bool, bool>, std::unique_ptr<FontInstance>> instances_;
};

FontSystem& Fonts() {
  static FontSystem fonts;
  return fonts;
}

// Converts font units to pixels, halves rounded away from zero: 1854 units at 16 ppem and 2048
// units per em are 14.48, giving 14. Working in double keeps the product from overflowing int.
int Scale(int units, int ppem, int units_per_em) {
  return static_cast<int>(std::lround(static_cast<double>(units) * ppem / units_per_em));
}

void Synthesise(const FontInstance* fi, FT_Outline* outline) {
  // The strength is in 1/64 pixel: 16 ppem gives 32, half a pixel, which is also the minimum, and
  // 64 ppem gives 128, two pixels.
  if (fi->embolden) FT_Outline_Embolden(outline, std::max<FT_Pos>(32, fi->ppem * 2));
  if (fi->oblique) {
    // The shear moves x by about 0.2126 times y, so the baseline stays put and a point 10 pixels
    // above it shifts about 2.1 pixels right.
    FT_Matrix shear{0x10000, kObliqueShear, 0, 0x10000};
    FT_Outline_Transform(outline, &shear);
  }
}

struct OutlineSpans {
  CoverageSpanFn fn;
  void* context;
};

void GraySpans(int y, int count, const FT_Span* spans, void* user) {
  const auto* os = static_cast<const OutlineSpans*>(user);
  const int row = -y - 1;  // raster rows count upwards from device row -1
  for (int i = 0; i < count; ++i) {
    // The end x is exclusive: a span at x = 5 with length 3 is passed as 5 to 8.
    os->fn(os->context, row, spans[i].x, spans[i].x + spans[i].len, spans[i].coverage);
  }
}

}  // namespace

bool RealizeFont(const LOGFONT& font, RealizedFont* out) {
  const std::string family = MapFaceName(font.lfFaceName);
  const int weight = font.lfWeight == 0 ? FW_NORMAL : font.lfWeight;
  const Resolution r = Fonts().Resolve(family, weight >= 600, font.lfItalic != 0);
  if (!r.face) return false;
  const FontFace& f = *r.face;
  const int cell = f.win_ascent + f.win_descent > 0 ? f.win_ascent + f.win_descent : f.units_per_em;
  // Held in 64 bits so that negating the smallest 32-bit lfHeight cannot overflow.
  const long long height = font.lfHeight == 0 ? 16 : font.lfHeight;
  long long ppem =
      height < 0 ? -height : std::llround(static_cast<double>(height) * f.units_per_em / cell);
  ppem = std::max<long long>(ppem, 1);
  if (ppem > kMaxPpem) return false;
  FontInstance* fi = Fonts().Instance(r, static_cast<int>(ppem));
  if (!fi) return false;
  // Zero means the metrics are not filled in yet; the block stores at least 1 here, so it runs
  // once per instance.
  if (fi->max_width == 0) {
    const int p = fi->ppem, u = f.units_per_em;
    fi->ascent = Scale(f.win_ascent, p, u);
    fi->descent = Scale(f.win_descent, p, u);
    fi->external_leading = Scale(f.external_leading, p, u);
    fi->ave_width = std::max(1, Scale(f.avg_width, p, u));
    fi->max_width = std::max(1, Scale(f.max_width, p, u));
    fi->underline_thickness = std::max(1, Scale(f.underline_thickness, p, u));
    // FreeType gives the centre of the underline, so half the thickness is taken off to reach its
    // top edge, which is kept from rising above the baseline.
    fi->underline_offset = std::max(
        0, static_cast<int>(std::lround(-static_cast<double>(f.underline_position) * p / u -
                                        fi->underline_thickness / 2.0)));
    fi->strikeout_thickness = std::max(1, Scale(f.strikeout_thickness, p, u));
    fi->strikeout_offset = -Scale(f.strikeout_position, p, u);
  }
  out->instance = fi;
  out->ascent = fi->ascent;
  // Kept outside the instance because heights 16 and -14 can share one at 14 ppem. In the 16-pixel
  // example the ascent is 13, so the descent becomes 3 and the internal leading 2.
  out->descent = height > 0 ? std::max(0, static_cast<int>(height) - fi->ascent) : fi->descent;
  out->internal_leading = std::max(0, out->ascent + out->descent - fi->ppem);
  return true;
}

std::uint32_t GlyphIndex(FontInstance* fi, char32_t code_point) {
  return FT_Get_Char_Index(fi->face->face, static_cast<FT_ULong>(code_point));
}

// Renders on first use and then answers from the map. A glyph that fails to load is stored too,
// with zero advance and no bitmap. The reference survives later insertions, since unordered_map
// does not move its elements, but ends with the instance.
const CachedGlyph& GetGlyph(FontInstance* fi, std::uint32_t glyph_index) {
  auto it = fi->glyphs.find(glyph_index);
  if (it != fi->glyphs.end()) return it->second;
  CachedGlyph g;
  FT_Face face = fi->face->face;
  // Instances of one face share its FT_Face, and another one may have been active last; without
  // this the glyph would load at the wrong size.
  FT_Activate_Size(fi->size);
  if (FT_Load_Glyph(face, glyph_index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
    FT_GlyphSlot slot = face->glyph;
    // Rounds 26.6 fixed point to whole pixels: 544 (8.5 pixels) becomes 9. Emboldening the outline
    // leaves the slot's advance alone, hence the extra pixel.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6) + (fi->embolden ? 1 : 0);
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && fi->ppem <= kMaxCachedPpem) {
      Synthesise(fi, &slot->outline);
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& bm = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.rows = static_cast<int>(bm.rows);
        // An offset rather than a pointer, because the arena may reallocate as it grows.
        g.offset = static_cast<std::uint32_t>(fi->arena.size());
        g.has_bitmap = g.width > 0 && g.rows > 0;
        for (int r = 0; r < g.rows && g.has_bitmap; ++r) {
          const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
          // Rows are packed without the bitmap's pitch padding, so row r of a glyph starts at
          // offset + r * width.
          fi->arena.insert(fi->arena.end(), row, row + g.width);
        }
      }
    }
  }
  return fi->glyphs.emplace(glyph_index, g).first->second;
}

void RenderGlyphOutline(FontInstance* fi, std::uint32_t glyph_index, double cos_a, double sin_a,
                        double x, double y, const RECT& clip, CoverageSpanFn fn, void* context) {
  if (clip.left >= clip.right || clip.top >= clip.bottom) return;
  FT_Face face = fi->face->face;
  FT_Activate_Size(fi->size);
  // Hinting fits an outline to the upright pixel grid, which no longer applies once it is turned.
  if (FT_Load_Glyph(face, glyph_index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
  FT_Outline* outline = &slot->outline;
  Synthesise(fi, outline);
  // Outline space is y up; device row r covers outline y from -r - 1 to -r.
  FT_Matrix turn{static_cast<FT_Fixed>(std::lround(cos_a * 65536)),
                 static_cast<FT_Fixed>(std::lround(-sin_a * 65536)),
                 static_cast<FT_Fixed>(std::lround(sin_a * 65536)),
                 static_cast<FT_Fixed>(std::lround(cos_a * 65536))};
  FT_Outline_Transform(outline, &turn);
  FT_Outline_Translate(outline, static_cast<FT_Pos>(std::lround(x * 64)),
                       static_cast<FT_Pos>(std::lround(-y * 64)));
  FT_BBox box;
  FT_Outline_Get_CBox(outline, &box);
  // The divisions truncate towards zero, so one pixel of slack keeps glyphs that just touch the
  // clip from being dropped.
  if (box.xMax / 64 < clip.left - 1 || box.xMin / 64 > clip.right + 1 ||
      -box.yMin / 64 < clip.top - 1 || -box.yMax / 64 > clip.bottom + 1) {
    return;
  }
  OutlineSpans spans{fn, context};
  FT_Raster_Params params{};
  params.source = outline;
  // Direct mode sends spans to the callback instead of a bitmap, and the clip box is honoured only
  // in that mode.
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = GraySpans;
  params.user = &spans;
  params.clip_box.xMin = clip.left;
  // The y axis flips, so top and bottom swap: clip rows 0 to 9 (bottom = 10) become raster rows
  // -10 to -1, which GraySpans turns back into 9 to 0.
  params.clip_box.yMin = -clip.bottom;
  params.clip_box.xMax = clip.right;
  params.clip_box.yMax = -clip.top;
  FT_Outline_Render(Fonts().library(), outline, &params);
}

}  // namespace detail

std::string MapFaceName(std::string_view face_name) {
  std::string name;
  for (char c : face_name) {
    if (c == '\0') break;
    // The cast matters because tolower is undefined for negative values, which UTF-8 bytes can be
    // where char is signed.
    name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  const auto first = name.find_first_not_of(' ');
  const auto last = name.find_last_not_of(' ');
  // Only outer spaces are trimmed, so " Arial " matches; a name of nothing but spaces becomes
  // empty and takes the default below.
  name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
  if (name == "arial") return "Liberation Sans";
  if (name == "times new roman") return "Liberation Serif";
  if (name == "courier new") return "Liberation Mono";
  return "DejaVu Sans";
}

}  // namespace mdv::platform::gdi
