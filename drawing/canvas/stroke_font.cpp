/*
 * Turns a binary font resource into a table of glyphs and answers lookups of their points.
 * LoadVectorialFont goes through LoadFontResource, which reads the file, to LoadFontBytes, which
 * parses the bytes and stores the result. The loaded_ flag lets the first successful load win.
 * Lookups all go through Glyph, which reads entry 1 of the table, so a font must be loaded there
 * before anything can be drawn with it.
 */
#include "drawing/canvas/stroke_font.h"

#include <filesystem>

#include "base/atomic_file.h"
#include "base/binary_io.h"
#include "base/error.h"
#include "drawing/canvas/data_folder.h"

namespace mdv::drawing {

namespace {

[[noreturn]] void Malformed(std::string_view name, int code, std::string_view what) {
  std::string message = "Stroke font \"";
  message += name;
  message += "\": glyph ";
  message += std::to_string(code);
  message += ' ';
  message += what;
  throw base::Error(base::kErrInvalidCall, message);
}

[[noreturn]] void OutOfRange() { throw base::Error(base::kErrSubscript, "Subscript out of range"); }

}  // namespace

// Reads the 257 records in sequence. They carry no length or code of their own, so one misread
// field would shift all that follow; hence the strict checks on the way and at the end.
StrokeFontGlyphs ParseStrokeFont(std::string_view bytes, std::string_view name) {
  StrokeFontGlyphs glyphs;
  base::BinaryReader in(bytes);
  for (int code = 0; code < kStrokeFontGlyphs; ++code) {
    StrokeFontGlyph& glyph = glyphs[static_cast<size_t>(code)];
    const std::int16_t dims = in.I16();
    if (dims == 1) {
      const std::int32_t count = in.I32();
      const std::int32_t lower = in.I32();
      if (lower != 0) Malformed(name, code, "has a point array not starting at 0");
      if (count < 1) Malformed(name, code, "has an empty point array");
      // Checked against the bytes left before allocating: junk counts fail fast.
      in.CheckCount(count, 4);
      glyph.points.resize(static_cast<size_t>(count));
      for (StrokeFontPoint& p : glyph.points) {
        p.x = in.I16();
        p.y = in.I16();
      }
    } else if (dims != 0) {
      Malformed(name, code, "has an unknown array dimension count");
    }
    glyph.n = in.I16();
    // Point 0 is stored but not drawn, so it is taken off the count. Five stored points leave 4,
    // and n may then be 0, 2 or 4; an odd n would leave a stroke without its end.
    const std::int64_t stored = glyph.points.empty() ? 0 : static_cast<std::int64_t>(glyph.points.size()) - 1;
    if (glyph.n < 0 || glyph.n % 2 != 0 || glyph.n > stored) {
      Malformed(name, code, "draws a point count its points do not hold");
    }
  }
  if (!in.AtEnd()) {
    std::string message = "Stroke font \"";
    message += name;
    message += "\": ";
    message += std::to_string(in.Remaining());
    message += " bytes left after the last glyph";
    throw base::Error(base::kErrInvalidCall, message);
  }
  return glyphs;
}

std::string ReadStrokeFontResource(std::string_view name) {
  std::string file(name);
  file += ".fnt";
  const std::filesystem::path path = DataFolder() / "fonts" / file;
  return base::ReadFileBytes(path.string());
}

void cFont::LoadVectorialFont() {
  fonts_.resize(2);
  LoadFontResource(1, "SYMPLEX", "Standard ISO", 0);
}

bool cFont::LoadFontResource(std::int32_t index, std::string_view resource_name,
                             std::string_view /*display_name*/, std::int16_t kind) {
  // Tested before the file is read, so a repeated call does not touch the disk. LoadFontBytes
  // tests again because it can be called directly.
  if (loaded_) return true;
  return LoadFontBytes(index, ReadStrokeFontResource(resource_name), resource_name, kind);
}

bool cFont::LoadFontBytes(std::int32_t index, std::string_view bytes,
                          std::string_view resource_name, std::int16_t kind) {
  if (loaded_) return true;
  if (index < 0 || index > 1) OutOfRange();
  // Parsing into a local first means that malformed bytes throw before the table is altered here
  // or loaded_ is set.
  StrokeFontGlyphs parsed = ParseStrokeFont(bytes, resource_name);
  fonts_.resize(2);
  StrokeFont& font = fonts_[static_cast<size_t>(index)];
  // Slot 0 is never copied: code 0 draws nothing whatever the resource holds.
  font.glyphs = StrokeFontGlyphs{};
  for (size_t code = 1; code < parsed.size(); ++code) font.glyphs[code] = std::move(parsed[code]);
  font.name = std::string(resource_name);
  font.kind = kind;
  loaded_ = true;
  return true;
}

const std::string& cFont::Name(std::int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= fonts_.size()) OutOfRange();
  return fonts_[static_cast<size_t>(index)].name;
}

// The one gate to the glyph table: a table not yet set up and a code outside 0 to 256 both end in
// the subscript error.
const StrokeFontGlyph& cFont::Glyph(std::int16_t ch) const {
  if (fonts_.size() < 2 || ch < 0 || ch >= kStrokeFontGlyphs) OutOfRange();
  return fonts_[1].glyphs[static_cast<size_t>(ch)];
}

void cFont::GetVert(std::int16_t ch, std::int16_t i, float& x, float& y) const {
  const StrokeFontGlyph& glyph = Glyph(ch);
  // The limit is the stored points, not n, so point 0 can be read too.
  if (i < 0 || static_cast<size_t>(i) >= glyph.points.size()) OutOfRange();
  x = glyph.points[static_cast<size_t>(i)].x;
  y = glyph.points[static_cast<size_t>(i)].y;
}

std::int32_t cFont::Vertexes(std::int16_t ch) const { return Glyph(ch).n; }

}  // namespace mdv::drawing
