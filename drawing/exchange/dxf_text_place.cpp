#include "drawing/exchange/dxf_text_place.h"

#include <cstring>
#include <map>

#include "drawing/canvas/geometry_types.h"
#include "drawing/canvas/plane_geometry.h"
#include "platform/gdi/gdi.h"

namespace mdv::drawing {

namespace {

namespace gdi = platform::gdi;

// Fonts are measured at this many pixels a height, where rounding is lost.
constexpr int kMeasureHeight = 1000;

// One memory DC and one font per face name for the process: a drawing's texts are
// measured on every redraw.
class Measure {
 public:
  Measure() : dc_(gdi::CreateCompatibleDC(0)) {}
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;
  ~Measure() {
    if (dc_ != 0) gdi::DeleteDC(dc_);
    for (const auto& [name, font] : fonts_) gdi::DeleteObject(font);
  }

  bool Use(const std::string& face) {
    if (dc_ == 0) return false;
    gdi::HFONT& font = fonts_[face];
    if (font == 0) {
      gdi::LOGFONT lf;
      lf.lfHeight = -kMeasureHeight;  // the character height, as the canvas asks for it
      std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
      font = gdi::CreateFontIndirect(lf);
      if (font == 0) return false;
    }
    gdi::SelectObject(dc_, font);
    return true;
  }
  gdi::HDC dc() const { return dc_; }

 private:
  gdi::HDC dc_;
  std::map<std::string, gdi::HFONT> fonts_;
};

Measure& Measurer() {
  static Measure measure;
  return measure;
}

}  // namespace

double DxfTextWidth(const std::string& text, const std::string& font) {
  Measure& m = Measurer();
  gdi::SIZE size;
  if (!m.Use(font) || !gdi::GetTextExtentPoint32(m.dc(), text, &size)) {
    // No font to measure with: a character is about half a height wide.
    return 0.5 * static_cast<double>(text.size());
  }
  return static_cast<double>(size.cx) / kMeasureHeight;
}

double DxfTextDescent(const std::string& font) {
  Measure& m = Measurer();
  gdi::TEXTMETRIC tm;
  if (!m.Use(font) || !gdi::GetTextMetrics(m.dc(), &tm)) return 0.2;
  return static_cast<double>(tm.tmDescent) / kMeasureHeight;
}

void DxfTextCorner(const std::string& text, double height, float angle, std::int8_t h_align,
                   std::int8_t v_align, const std::string& font, double& dx, double& dy) {
  // Along the text: the words end at the point (right) or straddle it (centre).
  double along = 0;
  if (h_align == kDxfCentre || h_align == kDxfRight) {
    along = -DxfTextWidth(text, font) * height * (h_align == kDxfCentre ? 0.5 : 1.0);
  }
  // Across it: the canvas's top stands one height above the baseline.
  double up = height;
  switch (v_align) {
    case kDxfBottom: up = height * (1 + DxfTextDescent(font)); break;
    case kDxfMiddle: up = height * 0.5; break;
    case kDxfTop: up = 0; break;
    default: break;
  }
  const Point4D turned = RotateXY(Point4D{along, up, 0, 0}, angle);
  dx = turned.X;
  dy = turned.Y;
}

}  // namespace mdv::drawing
