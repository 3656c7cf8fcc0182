#pragma once
// SURFACE: the off-screen raster every canvas and 3D viewer draws into — a memory
// device context with a DIB section selected into it, the drawing state (colours, pen
// style and width, bold flag), a vertex list for polygons and curves, and the list of
// grip markers (knots) drawn since the last Cls. Private to the drawing library.
//
// Every drawing member draws on the device context that hDC() returns at that moment:
// the printer's while the shared printer switch is on, else AltDC while UseAltDC is
// set (a metafile being recorded), else the buffer's own memory DC. Init, Destroy and
// the destructor always act on the buffer's own DC and bitmap.
//
// Coordinates are pixels of the buffer; colours 0x00BBGGRR.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace mdv::drawing {

class CDIB;
class clsTexture;

class SURFACE {
 public:
  SURFACE() = default;
  ~SURFACE();
  SURFACE(const SURFACE&) = delete;
  SURFACE& operator=(const SURFACE&) = delete;

  // Knots drawn since the last Cls.
  std::int32_t nKnots = 0;
  // While true, DrawKnot draws and records nothing.
  bool SkipKnots = false;
  // While true (and not printing), hDC() is AltDC.
  bool UseAltDC = false;
  platform::gdi::HDC AltDC = 0;

  // Paints a texture mapper's destination buffer.
  void xApplyTexture(clsTexture& mapper);
  // Gradient-fills the triangle of vertex-list entries 1..3 and empties the list.
  void xGradientTriangle(std::int32_t colour1, std::int32_t colour2, std::int32_t colour3);
  // A grip marker at (x, y), recorded in the knot list: squares of 6 (light) or 10
  // (heavy) pixels in BackColor around 4 or 8 in its inverse, by the shared knot style.
  void DrawKnot(std::int32_t x, std::int32_t y);
  std::int32_t DrawStyle() const { return draw_style_; }
  // Fills x1..x2-1, y1..y2-1 with Color.
  void mFillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                 std::int32_t Color);
  // For 1 <= i <= nKnots: the knot's point +-4 in both axes; otherwise the outputs are
  // left as they are.
  void GetKnot(std::int32_t i, std::int32_t& x1, std::int32_t& y1, std::int32_t& x2,
               std::int32_t& y2) const;
  // Writes the buffer, stretched to Width x Height (0 keeps the buffer's own size), to a
  // bitmap file through a temporary file. Error 5 when there is nothing to save (no
  // raster, a size below 0) and the file errors of the atomic write.
  void SaveToDisk(const std::string& FileName, std::int32_t Width, std::int32_t Height);
  // Selects a solid brush of ForeColor into DC, keeping the one it replaces.
  void SetBrush(platform::gdi::HDC DC);
  // Selects a pen {DrawStyle, DrawWidth, ForeColor — or its inverse when it equals
  // BackColor} into DC, keeping the one it replaces.
  void SetPen(platform::gdi::HDC DC);
  void DrawStyle(std::int32_t style) { draw_style_ = style; }
  std::int32_t DrawWidth() const { return draw_width_; }
  void DrawWidth(std::int32_t width) { draw_width_ = width; }
  std::int32_t ForeColor() const { return fore_color_; }
  // Stores black instead while the shared PrintMonoChrome switch is on.
  void ForeColor(std::int32_t color);
  void* hBITS() const { return bits_; }
  void hBITS(void* bits) { bits_ = bits; }
  // Deletes the raster and the kept pen and brush.
  void Destroy();
  // The raster's height as asked of the last Init.
  std::int32_t Height() const { return bitmap_info_.bmiHeader.biHeight; }
  // Replaces the raster by one of Width x Height for TargetDC, at the target's colour
  // depth (32 bits where the raster layer has no DIB of that depth). Rows are stored
  // bottom-up. The content is undefined until Cls; colours, styles, knots and vertices
  // are kept. A size of 0 or less leaves the buffer without a raster: it draws nothing.
  void Init(platform::gdi::HDC TargetDC, std::int32_t Width, std::int32_t Height);
  // Copies (0, 0, ScaleWidth, ScaleHeight) of hDC() to (0, 0) of TargetDC.
  void Apply(platform::gdi::HDC TargetDC);
  // Fills the whole buffer with BackColor and empties the knot list.
  void Cls();
  std::int32_t Width() const { return bitmap_info_.bmiHeader.biWidth; }
  void xAddVert(float x, float y);
  void xBezier();
  void xFillRegion(CDIB& Pattern);
  void xLine(float x1, float y1, float x2, float y2);
  // A line's end in pixels as xLine rounds it: halves to even (adding and subtracting
  // 1.5 x 2^52 rounds so in the default rounding mode); beyond the usual range, and the
  // overflow error, by the slow way.
  static std::int32_t LineEnd(float v) {
    return IsNearLineEnd(v) ? NearLineEnd(v) : FarLineEnd(v);
  }
  // LineEnd for -kNearLineEnd < v < kNearLineEnd.
  static constexpr float kNearLineEnd = 4194304.0f;
  static bool IsNearLineEnd(float v) { return v > -kNearLineEnd && v < kNearLineEnd; }
  static std::int32_t NearLineEnd(float v) {
    constexpr double kMagic = 6755399441055744.0;
    return static_cast<std::int32_t>((static_cast<double>(v) + kMagic) - kMagic);
  }
  // The colour xLine draws a line of `color` in, set as ForeColor, with this BackColor.
  std::int32_t LineColorOf(std::int32_t color) const;
  // Lines with rounded ends (LineEnd) and line colours (LineColorOf), each drawn as xLine
  // draws it with that colour and pen width and a solid style, in one pass. False, drawing
  // nothing, where xLine would take another way: anti-aliasing, knots, another style, a
  // line not parallel to an axis or a device that records.
  // Lines come in groups of `group` (one mark's lines), as gdi::DrawPenStrokes takes them.
  bool xStrokes(const platform::gdi::PenStroke* lines, std::size_t count, std::size_t group);
  // Triangles with rounded corners, each filled (when `fill`) as xPolyGon fills it and
  // outlined in its stroke colour as xPolyGon (`as_lines` false) or three xLine calls
  // (`as_lines` true) outline it, with a solid one-pixel pen; how many from the first were
  // drawn (gdi::DrawPenTriangles). 0 where xLine or xPolyGon would take another way:
  // anti-aliased lines, knots, another style or width.
  std::size_t xTriangles(const platform::gdi::PenTriangle* triangles, std::size_t count,
                         bool fill, bool as_lines);
  // Whether xTriangles draws as the surface stands.
  bool PlainTriangles(bool as_lines) const;
  void xPolyGon();
  void xTextRect(double x1, double y1, double x2, double y2, const std::string& Text,
                 float Angle, const std::string& FontName, double FontSize,
                 std::int32_t Format);
  void xTextOut(const std::string& Text, float x, float y, std::int16_t Angle,
                const std::string& FontName, float FontSize);
  bool FontBold() const { return font_bold_; }
  void FontBold(bool bold) { font_bold_ = bold; }
  std::int32_t ScaleHeight() const { return scale_height_; }
  void ScaleHeight(std::int32_t h) { scale_height_ = h; }
  std::int32_t ScaleWidth() const { return scale_width_; }
  void ScaleWidth(std::int32_t w) { scale_width_ = w; }
  std::int32_t BackColor() const { return back_color_; }
  void BackColor(std::int32_t color) { back_color_ = color; }
  platform::gdi::HBITMAP hBmp() const { return bitmap_; }
  void hBmp(platform::gdi::HBITMAP bitmap) { bitmap_ = bitmap; }
  // The buffer's own memory DC.
  void hDC(platform::gdi::HDC dc) { memory_dc_ = dc; }
  // Where drawing goes now: the printer DC while printing, else AltDC while UseAltDC,
  // else the memory DC.
  platform::gdi::HDC hDC() const;

 private:
  static std::int32_t FarLineEnd(float v);
  void ResetVertices();
  // Room for one more vertex.
  void GrowVertices() {
    if (vertices_.size() <= static_cast<std::size_t>(vertex_count_) + 1) {
      vertices_.resize(static_cast<std::size_t>(vertex_count_) + 6);
    }
  }
  // The kept pen {DrawStyle, DrawWidth, ForeColor or its inverse}, made when missing.
  platform::gdi::HPEN KeptPen();
  void DeletePenAndBrush();
  void RestoreBrush(platform::gdi::HDC DC);
  void RestorePen(platform::gdi::HDC DC);
  void xLineAA(float x1, float y1, float x2, float y2);
  void BlendPixel(std::int16_t px, std::int16_t py, float f);

  // Only the header counts: the raster layer makes 24- and 32-bit DIBs, which have no
  // colour table.
  platform::gdi::BITMAPINFO bitmap_info_{};
  platform::gdi::HDC memory_dc_ = 0;
  platform::gdi::HBITMAP bitmap_ = 0;
  // The bitmap a new memory DC holds; put back before the raster is deleted, as GDI
  // does not delete a bitmap that is still selected.
  platform::gdi::HGDIOBJ initial_bitmap_ = 0;
  std::int32_t back_color_ = 0;
  std::int32_t fore_color_ = 0;
  std::int32_t draw_width_ = 0;
  std::int32_t draw_style_ = 0;
  std::int32_t scale_width_ = 0;
  std::int32_t scale_height_ = 0;
  void* bits_ = nullptr;
  bool font_bold_ = false;
  // Pens and brushes made, kept for when their parameters come again: a viewer fills
  // its polygons in a few hundred shades. One entry per hash of the colour, replaced
  // when another colour needs it. Selected only between Set* and Restore*.
  struct PenEntry {
    platform::gdi::HPEN pen = 0;
    platform::gdi::LOGPEN made{};
  };
  struct BrushEntry {
    platform::gdi::HBRUSH brush = 0;
    platform::gdi::COLORREF made = 0;
  };
  static constexpr std::size_t kKeptObjects = 256;
  // The entry of a colour (the top 8 bits of a multiplicative hash, so neighbouring
  // shades spread over the table).
  static std::size_t KeptSlot(platform::gdi::COLORREF color) {
    return static_cast<std::uint32_t>(color * 0x9E3779B1u) >> 24;
  }
  std::array<PenEntry, kKeptObjects> pens_{};
  std::array<BrushEntry, kKeptObjects> brushes_{};
  platform::gdi::HGDIOBJ saved_pen_ = 0;
  platform::gdi::HGDIOBJ saved_brush_ = 0;
  // 1-based: entry 0 stays empty; entries beyond vertex_count_ are room.
  std::vector<platform::gdi::POINT> vertices_;
  std::int32_t vertex_count_ = 0;
  std::vector<platform::gdi::POINT> knots_;  // 1-based, entry 0 empty

  // Anti-aliased lines.
  std::uint8_t MaxAlpha_ = 0;
  std::array<float, 256> GammaTable_{};
  std::int16_t LineR_ = 0;
  std::int16_t LineG_ = 0;
  std::int16_t LineB_ = 0;
  std::array<float, 129> AreaTable_{};
  bool aa_tables_filled_ = false;
};

}  // namespace mdv::drawing
