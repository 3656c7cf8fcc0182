// Canvas text: texts at a world point, in a world rectangle and at a pixel point,
// measuring, the font state and the stroke outline of a text.
//
// Font choice: the stroke font (stroke_font.h) when the font name is empty or exactly
// "*VECT", a Windows font of that name otherwise. The capture members look for "*VECT"
// only, so a text captured under the empty name is recorded as ordinary text.
//
// Angles: the stroke font turns about the text origin in pixel space, y down, so a
// positive angle turns stroke text clockwise on screen; Windows-font text (the back
// buffer's escapement) and DXF text turn counter-clockwise. Callers written for the
// canvas rely on each of these, so none is changed.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/cp1252.h"
#include "base/error.h"
#include "base/numbers.h"
#include "base/object.h"
#include "drawing/canvas/arithmetic_p.h"
#include "drawing/canvas/capture_p.h"
#include "drawing/canvas/flag_scope_p.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/plane_geometry.h"
#include "drawing/canvas/stroke_font.h"
#include "drawing/exchange/dxf.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"

namespace mdv::drawing {

namespace {

constexpr const char* kStrokeFontName = "*VECT";
// Glyph grid units per cell width and per text size.
constexpr float kCellUnits = 120;
constexpr float kSizeUnits = 115;

bool UsesStrokeFont(const std::string& name) { return name.empty() || name == kStrokeFontName; }

// Runs one step of a member whose run-time errors are ignored.
template <class Step>
void Quietly(Step&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

// The canvas's stroke font, loaded on first use. A failed load leaves the slot empty
// and raises the load's error (a missing data folder shows as a missing file).
const cFont& StrokeFont(std::shared_ptr<cFont>& slot) {
  if (!slot) {
    auto font = std::make_shared<cFont>();
    font->LoadVectorialFont();
    slot = std::move(font);
  }
  return *slot;
}

// Pixels per inch of the printer page, 0 when there is no printer DC.
int PrinterPixelsPerInch(bool vertical) {
  const platform::gdi::HDC dc = CanvasShared().gPrinterDC;
  if (dc == 0) return 0;
  return platform::gdi::GetDeviceCaps(
      dc, vertical ? platform::gdi::LOGPIXELSY : platform::gdi::LOGPIXELSX);
}

// The bound target, or Error 91 before Init.
platform::HostSurface& Bound(const std::shared_ptr<platform::HostSurface>& target) {
  if (!target) {
    throw base::Error(base::kErrObjectNotSet, "Object variable or With block variable not set");
  }
  return *target;
}

// The text's characters in the code page the glyph table is indexed by; characters
// the code page lacks become '?'.
std::string GlyphCodes(const std::string& text) { return base::Utf8ToCp1252(text); }

}  // namespace

// ---- Font state ----------------------------------------------------------------------

std::string Plandrix::FontName() const { return mFontName; }
void Plandrix::FontName(std::string name) { mFontName = std::move(name); }
void Plandrix::FontBold(bool bold) { BackBuffer.FontBold(bold); }
bool Plandrix::FontBold() const { return BackBuffer.FontBold(); }

// ---- Drawing at a pixel point --------------------------------------------------------

void Plandrix::TextOutAny(const std::string& text, float x, float y, float size, float angle) {
  if (!(size > 0)) {
    // Without a target there is no size to fall back on: nothing to draw.
    if (!Target) return;
    size = Target->FontSize();
  }
  if (!std::isfinite(size)) return;
  if (!UsesStrokeFont(mFontName)) {
    BackBuffer.xTextOut(text, x, y, base::CInt(angle), mFontName, size);
    return;
  }
  // Stroke glyphs take as many pixels as the size has points: on paper, the screen's
  // pixels, or a page at 300 dpi prints them a third as large as the screen shows them.
  if (CanvasShared().gPrinterOn) {
    Quietly([&] {
      const int ppi = PrinterPixelsPerInch(true);
      if (ppi > 0) size *= static_cast<float>(platform::Screen().TwipsPerPixelY() / (1440.0 / ppi));
    });
  }
  const std::string codes = GlyphCodes(text);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // Each character takes its cell, drawn or not, so a space advances the next one.
    const float offset = static_cast<float>(static_cast<double>(i) * kCellUnits);
    DrawVectorText(codes.substr(i, 1), x, y, offset, size, angle);
  }
}

// `ch` holds one character as its Windows-1252 code.
void Plandrix::DrawVectorText(const std::string& ch, float x0, float y0, float offset,
                              float size, float angle) {
  if (ch.empty()) return;
  const cFont& font = StrokeFont(VectorFonts);
  const auto code = static_cast<std::int16_t>(static_cast<unsigned char>(ch[0]));
  const std::int32_t n = font.Vertexes(code);
  if (n <= 0) return;
  double cos_a = 1;
  double sin_a = 0;
  if (angle != 0) {
    const double a = DegToRadSng(angle);
    cos_a = std::cos(a);
    sin_a = std::sin(a);
  }
  float sx = 0;
  float sy = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    float gx = 0;
    float gy = 0;
    font.GetVert(code, static_cast<std::int16_t>(i), gx, gy);
    float x = (gx + offset) / kCellUnits * size;
    float y = gy / kSizeUnits * size;
    if (angle != 0) {
      const double xr = x * cos_a - y * sin_a;
      const double yr = x * sin_a + y * cos_a;
      x = static_cast<float>(xr);
      y = static_cast<float>(yr);
    }
    x += x0;
    y += y0;
    if (i % 2 == 1) {
      sx = x;
      sy = y;
      continue;
    }
    if (RecordStrokes) {
      AddRecordVertex(CurrentRecord, x, y);
      AddRecordVertex(CurrentRecord, sx, sy);
      continue;
    }
    // A non-finite angle or origin leaves no pixel to draw at.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(sx) || !std::isfinite(sy)) {
      continue;
    }
    float ex = x, ey = y, bx = sx, by = sy;
    std::int16_t visible = 0;
    ClipLineToView(ex, ey, bx, by, visible);
    if (visible > 0) BackBuffer.xLine(ex, ey, bx, by);
  }
}

void Plandrix::PixPrint(const std::string& Text, float x, float y, float FontSize, float Angle,
                        std::int32_t Color) {
  if (!Initialised) return;
  CanvasSharedState& shared = CanvasShared();
  const bool capture = shared.gDXFCapture || Capturing || mZoomCaptureExtents;
  if (!capture) {
    BackBuffer.ForeColor(Color);
    TextOutAny(Text, x, y, FontSize, Angle);
    return;
  }
  const double wx = xPixToPt(x);
  const double wy = yPixToPt(y);
  const double h = std::fabs(yPixToPt(FontSize) - yPixToPt(0));
  if (shared.gDXFCapture) {
    if (!mDXF) return;
    mDXF->WriteText(wx, wy, Text, h, Angle, std::nullopt, mDXF->QBColorToAutoCADColor(Color));
    return;
  }
  dwPrint(Text, wx, wy, h, Angle, Color);
}

// ---- Drawing in world coordinates ----------------------------------------------------

std::int32_t Plandrix::dwPrint(const std::string& Text, double x, double y, double Height,
                               float Angle, std::int32_t Color) {
  if (!Enabled) return 0;
  CanvasSharedState& shared = CanvasShared();
  if (shared.gDXFCapture) {
    // The switch is shared; a canvas without a writer of its own has nowhere to write.
    if (!mDXF) return 0;
    const std::int32_t c = mDXF->QBColorToAutoCADColor(Color);
    double wx = x;
    double wy = y;
    const double a = Angle;
    if (shared.gInvertOrigin) {
      wy = Extents.YMax - y - Height;
    } else if (Angle == 0) {
      wy = y - Height;
    } else {
      // 1.3, not 1.0: the offset exchange files have always carried.
      wx = x + 1.3 * Height;
    }
    mDXF->WriteText(wx, wy, Text, Height, a, std::nullopt, c);
    return 0;
  }
  const auto point_size = [this, Height]() -> float {
    const double hp = std::fabs(static_cast<double>(yToPix(Height)) - yToPix(0));
    return Target->ScaleY(static_cast<float>(hp), platform::kScalePixels,
                          platform::kScalePoints);
  };
  if (!Capturing && !mZoomCaptureExtents) {
    if (!Target) return 0;
    const float px = xToPix(x);
    const float py = yToPix(y);
    const float size = point_size();
    BackBuffer.ForeColor(Color);
    TextOutAny(Text, px, py, size, Angle);
    return 0;
  }
  // Whatever an interrupted call left in the record goes before this one starts.
  CurrentRecord = EmptyRecord;
  // An estimate: every character counts as Height wide.
  const double length = static_cast<double>(GlyphCodes(Text).size());
  StartCaptureBox();
  WidenCaptureBox(x, y);
  WidenCaptureBox(x + Height * length, y + Height);
  if (GrowExtentsByCaptureBox()) return 0;
  CurrentRecord.Color = Color;
  CurrentRecord.TextAngle = Angle;
  CurrentRecord.TextSize = base::CSng(Height);
  CurrentRecord.FontName = mFontName;
  // Stroke records keep their text as well: replay redraws them from it.
  CurrentRecord.Text = Text;
  if (mFontName != kStrokeFontName) {
    CurrentRecord.Kind = kRecordText;
    AddRecordVertex(CurrentRecord, x, y);
  } else {
    CurrentRecord.Kind = kRecordStrokeText;
    if (Target) {
      const float px = xToPix(x);
      const float py = yToPix(y);
      const float size = point_size();
      FlagScope recording(RecordStrokes);
      TextOutAny(Text, px, py, size, Angle);
    }
  }
  return CommitCaptureRecord(CurrentRecord);
}

double Plandrix::PaperScaleOfGround(double GroundPerUnit, bool Vertical) const {
  if (!Target || !(GroundPerUnit > 0)) return 0;
  double mm_per_pixel = SheetMmPerPixel;
  if (!(mm_per_pixel > 0)) {
    if (!CanvasShared().gPrinterOn) return 0;
    mm_per_pixel = Vertical ? Target->ScaleY(1, platform::kScalePixels, platform::kScaleMillimetres)
                            : Target->ScaleX(1, platform::kScalePixels, platform::kScaleMillimetres);
  }
  double v[4] = {}, p[4] = {};
  GetCurrentView(v[0], v[1], v[2], v[3]);
  GetViewPort(p[0], p[1], p[2], p[3]);
  const double world = Vertical ? v[3] - v[1] : v[2] - v[0];
  const double pixels = Vertical ? p[3] - p[1] : p[2] - p[0];
  const double n = std::nearbyint(GroundPerUnit * 1000 * world / (pixels * mm_per_pixel));
  return std::isfinite(n) && n > 0 ? n : 0;
}

std::int32_t Plandrix::dwPrintGroundScale(const std::string& Text, double GroundPerUnit,
                                          bool Vertical, double Nominal, double x, double y,
                                          double Height, float Angle, std::int32_t Color) {
  if (!Enabled) return 0;
  const auto text = [&Text](double n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", n);
    return Text + "1:" + buf;
  };
  const CanvasSharedState& shared = CanvasShared();
  if (shared.gDXFCapture || (!Capturing && !mZoomCaptureExtents)) {
    const double n = shared.gDXFCapture ? 0 : PaperScaleOfGround(GroundPerUnit, Vertical);
    return dwPrint(text(n > 0 ? n : Nominal), x, y, Height, Angle, Color);
  }
  const std::int32_t id = dwPrint(text(Nominal), x, y, Height, Angle, Color);
  DisplayListState& list = SharedDisplayList();
  if (id > 0 && static_cast<std::size_t>(id) < list.gDisplayList.size()) {
    CaptureRecord& r = list.gDisplayList[static_cast<std::size_t>(id)];
    r.Text = Text;
    r.GroundPerUnit = GroundPerUnit;
    r.GroundVertical = Vertical;
    r.GroundNominal = Nominal;
  }
  return id;
}

void Plandrix::DrawTextInRect(const std::string& text, double x1, double y1, double x2,
                              double y2, double point_size, float angle, std::int32_t align) {
  BackBuffer.xTextRect(x1, y1, x2, y2, text, angle, mFontName, point_size, align);
}

std::int32_t Plandrix::dwPrintToRect(const std::string& Text, double x1, double y1, double x2,
                                     double y2, double Height, float Angle, std::int32_t Color,
                                     std::int32_t align) {
  if (Text.empty() || !Enabled) return 0;
  try {
    CanvasSharedState& shared = CanvasShared();
    if (shared.gDXFCapture) {
      // The rectangle's first corner is the text's point; align and the second corner
      // have no place in a DXF text.
      dwPrint(Text, x1, y1, Height, Angle, Color);
      return 0;
    }
    if (!Capturing && !mZoomCaptureExtents) {
      if (!Target) return 0;
      const double hp = std::fabs(static_cast<double>(yToPix(Height)) - yToPix(0));
      const double size =
          Target->ScaleY(static_cast<float>(hp), platform::kScalePixels, platform::kScalePoints);
      BackBuffer.ForeColor(Color);
      const double px1 = xToPix(x1);
      double py1 = yToPix(y1);
      const double px2 = xToPix(x2);
      double py2 = yToPix(y2);
      if (py2 < py1) SwapDbl(py1, py2);
      // Always a Windows font, also under the stroke font's names.
      DrawTextInRect(Text, px1, py1, px2, py2, size, Angle, align);
      return 0;
    }
    CurrentRecord = EmptyRecord;
    StartCaptureBox();
    WidenCaptureBox(MinDbl(x1, x2), MinDbl(y1, y2));
    WidenCaptureBox(MaxDbl(x1, x2), MaxDbl(y1, y2));
    if (GrowExtentsByCaptureBox()) return 0;
    CurrentRecord.Color = Color;
    CurrentRecord.TextAngle = Angle;
    CurrentRecord.TextSize = base::CSng(Height);
    CurrentRecord.FontName = mFontName;
    CurrentRecord.Extra = base::Variant(align);
    CurrentRecord.Text = Text;
    CurrentRecord.Kind = mFontName == kStrokeFontName ? kRecordStrokeText : kRecordTextInRect;
    AddRecordVertex(CurrentRecord, x1, y1);
    AddRecordVertex(CurrentRecord, x2, y2);
    return CommitCaptureRecord(CurrentRecord);
  } catch (const std::exception&) {
    CurrentRecord = EmptyRecord;
    return 0;
  }
}

// ---- Measuring -----------------------------------------------------------------------

double Plandrix::TextWidth(const std::string& Text, double Height) {
  double r = 1;
  if (CanvasShared().gPrinterOn) {
    Quietly([&] {
      const int ppi = PrinterPixelsPerInch(false);
      if (ppi <= 0) throw base::Error(base::kErrDivisionByZero);
      r = platform::Screen().TwipsPerPixelX() / (1440.0 / ppi);
    });
  }
  Quietly([&] { Bound(Target).FontName(mFontName); });
  // Lengths, not the difference of two positions: the pixel of y = 0 seen from a survey
  // at a national-grid origin is a float of 1e8, and the labels came out a third smaller
  // there than at the origin.
  double hp = 0;
  Quietly([&] { hp = static_cast<double>(base::CSng(std::fabs(Height * PixPerUnitY))); });
  if (hp > 0 && hp < 30) Quietly([&] { Bound(Target).FontSize(static_cast<float>(hp)); });
  float m = 0;
  Quietly([&] { m = base::CSng(Bound(Target).TextWidth(Text) / r); });
  double result = 0;
  Quietly([&] { result = std::fabs(detail::Finite(detail::Divide(m, PixPerUnit))); });
  return result;
}

double Plandrix::TextHeight(const std::string& Text, double Height) {
  double r = 1;
  if (CanvasShared().gPrinterOn) {
    Quietly([&] {
      const int ppi = PrinterPixelsPerInch(true);
      if (ppi <= 0) throw base::Error(base::kErrDivisionByZero);
      r = platform::Screen().TwipsPerPixelY() / (1440.0 / ppi);
    });
  }
  Quietly([&] { Bound(Target).FontName(mFontName); });
  double hp = 0;  // a length, as in TextWidth
  Quietly([&] { hp = static_cast<double>(base::CSng(std::fabs(Height * PixPerUnitY))); });
  Quietly([&] { Bound(Target).FontSize(static_cast<float>(hp)); });
  float m = 0;
  Quietly([&] { m = base::CSng(Bound(Target).TextHeight(Text) / r); });
  double result = 0;
  Quietly([&] { result = std::fabs(detail::Finite(detail::Divide(m, PixPerUnit))); });
  return result;
}

double Plandrix::FontSizeToPixels(float Size) {
  if (!Target) return 0;
  const double we = std::fabs(static_cast<double>(xToPix(Extents.XMin)) - xToPix(Extents.XMax));
  double w = 0;
  double pixels = 0;
  if (CanvasShared().gPrinterOn) {
    const platform::gdi::HDC dc = CanvasShared().gPrinterDC;
    w = dc == 0 ? 0 : platform::gdi::GetDeviceCaps(dc, platform::gdi::HORZRES);
    pixels = static_cast<double>(Size) * PrinterPixelsPerInch(false) / 72.0;
  } else {
    w = BackBuffer.Width();
    pixels = Target->ScaleX(Size, platform::kScalePoints, platform::kScalePixels);
  }
  if (w == 0) throw base::Error(base::kErrDivisionByZero, "The drawing surface has no width");
  return pixels * we / w;
}

// ---- Stroke outline ------------------------------------------------------------------

void Plandrix::GetTextLines(const std::string& Text, float Size, float Angle,
                            std::vector<float>& Ax, std::vector<float>& Ay, std::int32_t& nv) {
  // The strokes collect in the canvas's record, which is never committed here.
  CurrentRecord = EmptyRecord;
  mFontName = kStrokeFontName;
  {
    FlagScope recording(RecordStrokes);
    try {
      TextOutAny(Text, 0, 0, Size, Angle);
    } catch (...) {
      CurrentRecord = EmptyRecord;
      throw;
    }
  }
  nv = CurrentRecord.VertexCount;
  const std::size_t count = static_cast<std::size_t>(nv) + 1;
  Ax.assign(count, 0.0f);
  Ay.assign(count, 0.0f);
  for (std::size_t i = 1; i < count; ++i) {
    Ax[i] = static_cast<float>(CurrentRecord.Vertices[i].X);
    Ay[i] = static_cast<float>(CurrentRecord.Vertices[i].Y);
  }
  CurrentRecord = EmptyRecord;
}

}  // namespace mdv::drawing
