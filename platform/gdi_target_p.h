#pragma once
// The drawing state and drawing members that the headless picture box and printer share:
// scale conversion, ForeColor, DrawMode, DrawStyle, Line, Circle and the font, all on one
// device context the owner makes and hands over.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"

namespace mdv::platform {

// Error 380, "Invalid property value".
[[noreturn]] void RaiseInvalidPropertyValue();

// Twips per pixel at `dpi` dots per inch; 15 (96 dpi) when the resolution is unknown.
float TwipsPerPixel(int dpi);

// What the owner's units differ in.
enum class GdiUnits {
  // A screen surface: pixels at the DC's resolution in single precision, as the screen's
  // TwipsPerPixel gives them; no character scale.
  kScreen,
  // A printer: pixels at the DC's resolution in double precision; kScaleCharacters too.
  kPrinter,
};

class GdiTarget {
 public:
  // ScaleMode twips, ForeColor black, DrawMode 13, DrawStyle 0, the given font; no DC.
  GdiTarget(GdiUnits units, std::string font_name, float font_size);
  ~GdiTarget();
  GdiTarget(const GdiTarget&) = delete;
  GdiTarget& operator=(const GdiTarget&) = delete;

  // Takes ownership of `dc` and remembers the bitmap and font it starts with; the font is
  // selected by SelectFont.
  void Attach(gdi::HDC dc);
  // Puts the initial bitmap and font back, deletes the font and the DC. Nothing without one.
  void Release();
  gdi::HDC dc() const { return dc_; }
  gdi::HGDIOBJ initial_bitmap() const { return initial_bitmap_; }
  // Makes the font of FontName and FontSize at the DC's vertical resolution and selects it.
  void SelectFont();

  std::int16_t ScaleMode() const { return scale_mode_; }
  // Error 380 for a unit the target does not offer.
  void ScaleMode(std::int16_t mode);
  float ScaleX(float value, std::int16_t from, std::int16_t to) const;
  float ScaleY(float value, std::int16_t from, std::int16_t to) const;
  // A length in pixels along x or y in ScaleMode units, and back (rounded).
  float FromPixels(int pixels, bool vertical) const;
  int ToPixels(float v, bool vertical) const;

  std::int32_t ForeColor() const { return fore_color_; }
  void ForeColor(std::int32_t color) { fore_color_ = color; }
  std::int32_t DrawMode() const { return draw_mode_; }
  void DrawMode(std::int32_t mode);
  std::int32_t DrawStyle() const { return draw_style_; }
  void DrawStyle(std::int32_t style);
  void Line(float x1, float y1, float x2, float y2, LineShape shape,
            std::optional<std::int32_t> color);
  void Circle(float x, float y, float radius, std::int32_t color, float start, float end);

  const std::string& FontName() const { return font_name_; }
  void FontName(std::string name);
  float FontSize() const { return font_size_; }
  void FontSize(float points);
  float TextWidth(std::string_view text) const;
  float TextHeight(std::string_view text) const;

 private:
  // Twips in one unit of `unit` along x or y; Error 5 for an unknown unit.
  double TwipsPerUnit(std::int16_t unit, bool vertical) const;
  gdi::SIZE Extent(std::string_view text) const;

  GdiUnits units_;
  gdi::HDC dc_ = 0;
  gdi::HGDIOBJ initial_bitmap_ = 0;
  gdi::HGDIOBJ initial_font_ = 0;
  gdi::HFONT font_ = 0;
  std::int16_t scale_mode_ = kScaleTwips;
  std::int32_t fore_color_ = 0;
  std::int32_t draw_mode_ = kDrawModeCopyPen;
  std::int32_t draw_style_ = 0;
  std::string font_name_;
  float font_size_;
};

}  // namespace mdv::platform
