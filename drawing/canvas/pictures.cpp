// Canvas pictures: image files placed in world boxes (dwPicture), the per-canvas pool
// that reads each file once, and the background picture painted by Cls.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/numbers.h"
#include "base/text_case.h"
#include "drawing/canvas/cdib.h"
#include "drawing/canvas/corner_box.h"
#include "drawing/canvas/file_names.h"
#include "drawing/canvas/picture_file.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"
#include "platform/printer.h"

namespace mdv::drawing {

namespace gdi = platform::gdi;

namespace {

// Stretch modes of dwPicture (DCStrechMode) and background modes (DCBackGroundMode).
constexpr std::int32_t srNone = 0;
constexpr std::int32_t srCenter = 1;
constexpr std::int32_t srCenterNoMagnify = 2;
constexpr std::int32_t srTile = 3;
constexpr std::int32_t srTransparent = 5;
constexpr std::int32_t dcStretch = 0;
constexpr std::int32_t dcCenter = 1;

double PointDistance(const Point4D& a, const Point4D& b) {
  return std::hypot(a.X - b.X, a.Y - b.Y);
}

// Printer dots per screen pixel, horizontally: screen twips per pixel over printer
// twips per pixel. 1 when the printer reports no resolution.
double PrinterFactor() {
  const int dpi = gdi::GetDeviceCaps(CanvasShared().gPrinterDC, gdi::LOGPIXELSX);
  if (dpi <= 0) return 1;
  return static_cast<double>(platform::Screen().TwipsPerPixelX()) / (1440.0 / dpi);
}

// Tiles the image over the area from (left, top), W wide and H high, with k printer
// dots per image pixel. Only tiles that can reach what dc draws are visited: far
// outside it whole rows and columns are stepped over at once (they would paint
// nothing), so a frame far larger than the raster costs no more than the raster.
void PaintTiles(CDIB& image, gdi::HDC dc, float left, float top, float W, float H, float iw,
                float ih, float k) {
  double left_edge = -3.0e38, top_edge = -3.0e38;
  float right_edge = 3.0e38f, bottom_edge = 3.0e38f;
  gdi::RECT drawable{};
  if (gdi::GetClipBox(dc, &drawable) != gdi::REGION_ERROR) {
    left_edge = drawable.left;
    top_edge = drawable.top;
    right_edge = static_cast<float>(drawable.right);
    bottom_edge = static_cast<float>(drawable.bottom);
  }
  const float mx = W / 80;
  const float area_w = W - 2 * mx;
  const float area_h = H;
  float tw = iw * k;
  float th = ih * k;
  if (tw > area_w) tw = area_w;
  if (th > area_h) th = area_h;
  // No tile size, no tiles: no division by zero.
  if (!(tw > 0) || !(k > 0)) return;
  const float cols = area_w / tw;
  const float rows = th > 0 ? area_h / th : 0;
  if (!std::isfinite(cols) || !std::isfinite(rows)) return;
  const float fc = cols - std::floor(cols);
  const float fr = rows - std::floor(rows);
  const float sw = static_cast<float>(base::CLng(tw / k));
  const float sh = static_cast<float>(base::CLng(th / k));
  // Rounded sizes; a zero size paints nothing (a source size of 0 would mean the
  // whole image to StretchTo).
  auto tile = [&](float x, float y, float w, float h, float src_w, float src_h) {
    const std::int32_t dw = base::CLng(w), dh = base::CLng(h);
    const std::int32_t s_w = base::CLng(src_w), s_h = base::CLng(src_h);
    if (dw == 0 || dh == 0 || s_w == 0 || s_h == 0) return;
    image.StretchTo(dc, base::CLng(x), base::CLng(y), w, h, s_w, s_h);
  };
  // Below this many tiles out of reach the steps are taken one by one, exactly as the
  // positions add up.
  constexpr double kJump = 1024;
  const double last_row = std::floor(static_cast<double>(rows)) + 1;
  double row = 1;
  float y = top;
  if (th > 0) {
    const double above = std::min(std::floor((top_edge - y) / th) - 1, last_row - 1);
    if (above > kJump) {
      row += above;
      y = static_cast<float>(y + above * th);
    }
  }
  for (; row <= last_row; ++row) {
    if (y > bottom_edge) break;
    const bool last = row == last_row;
    const float h = last ? th * fr : th;
    const float src_h = last ? sh * fr : sh;
    float x = left + mx;
    double col = 1;
    const double before = std::min(std::floor((left_edge - x) / tw) - 1,
                                   std::floor(static_cast<double>(cols)));
    if (before > kJump) {
      col += before;
      x = static_cast<float>(x + before * tw);
    }
    for (; col <= cols; ++col) {
      if (x > right_edge) break;
      tile(x, y, tw, h, sw, src_h);
      x += tw;
    }
    if (x <= right_edge) tile(x, y, tw * fc, h, sw * fc, src_h);
    if (!(th > 0)) break;
    y += th;
  }
}

}  // namespace

// ---- Pool --------------------------------------------------------------------------------

namespace {

// Has the host window repaint what was painted into the back buffer; a printer page
// has no window.
void AskRepaint(const std::shared_ptr<platform::HostSurface>& target) {
  if (target && dynamic_cast<platform::HostPrinter*>(target.get()) == nullptr) target->Refresh();
}

}  // namespace

std::int32_t Plandrix::GetPoolImage(const std::string& FileName, std::int32_t ModifyBackColor,
                                    std::int32_t ModifyForeColor) {
  for (std::size_t i = 0; i < ImagePool.size(); ++i) {
    if (base::EqualsNoCase(ImagePool[i].Key, FileName)) return static_cast<std::int32_t>(i) + 1;
  }
  // The entry stays even when the file cannot be read: later calls find it and get an
  // empty image instead of reading the file again.
  ImagePool.push_back(ImagePoolEntry{base::FoldCase(FileName), nullptr});
  const auto index = static_cast<std::int32_t>(ImagePool.size());
  auto image = std::make_shared<CDIB>();
  image->Clone(LoadPicture(FileName), true);
  ImagePool.back().Image = image;
  if (ModifyBackColor >= 0 || ModifyForeColor >= 0) {
    image->ChangeColors(ModifyBackColor, ModifyForeColor);
  }
  return index;
}

void Plandrix::RemoveImageFromPool(const std::string& FileName) {
  for (auto it = ImagePool.begin(); it != ImagePool.end(); ++it) {
    if (base::EqualsNoCase(it->Key, FileName)) {
      ImagePool.erase(it);
      return;
    }
  }
}

void Plandrix::ClearImagePool() { ImagePool.clear(); }

std::shared_ptr<CDIB> Plandrix::PatternPicture(const std::string& FileName) {
  const std::int32_t index = GetPoolImage(FileName, -1, -1);
  std::shared_ptr<CDIB>& image = ImagePool[static_cast<std::size_t>(index) - 1].Image;
  if (!image) image = std::make_shared<CDIB>();
  return image;
}

// ---- dwPicture ---------------------------------------------------------------------------

std::int32_t Plandrix::dwPicture(double x, double y, const std::string& FileName, double& Width,
                                 double& Height, const base::Variant& Stretch,
                                 std::int32_t MaskColor, std::int32_t ModifyBackColor,
                                 std::int32_t ModifyForeColor) {
  if (!Initialised) return 0;
  if (!PathExists(FileName)) return 0;
  const std::int32_t index = GetPoolImage(FileName, ModifyBackColor, ModifyForeColor);
  std::shared_ptr<CDIB>& image = ImagePool[static_cast<std::size_t>(index) - 1].Image;
  if (!image) image = std::make_shared<CDIB>();
  const std::int32_t iw = image->Width();
  const std::int32_t ih = image->Height();
  const double stretch = Stretch.IsMissing() ? 0.0 : Stretch.ToDouble();
  if (Width == 0 || Height == 0) {
    Width = std::fabs(xPixToPt(static_cast<float>(iw)) - xPixToPt(0));
    Height = std::fabs(yPixToPt(static_cast<float>(ih)) - yPixToPt(0));
  }
  CurrentRecord = EmptyRecord;
  CaptureRecord& r = CurrentRecord;
  r.MaxCorner.X = x + Width;
  r.MaxCorner.Y = y + Height;
  r.MinCorner.X = x;
  r.MinCorner.Y = y;
  const float left = xToPix(x);
  const float right = xToPix(x + Width);
  const bool invert = CanvasShared().gInvertOrigin;
  const float top = invert ? yToPix(y) : yToPix(y + Height);
  const float bottom = invert ? yToPix(y + Height) : yToPix(y);
  AddRecordVertex(r, left, top);
  AddRecordVertex(r, left, bottom);
  AddRecordVertex(r, right, bottom);
  AddRecordVertex(r, right, top);
  AddRecordVertex(r, x, y);
  if (GrowExtentsByCaptureBox()) {
    CurrentRecord = EmptyRecord;
    return 0;
  }
  r.Kind = kRecordPicture;
  r.Text = FileName;
  r.TextSize = static_cast<float>(iw);
  r.TextAngle = static_cast<float>(ih);
  r.Stretch = stretch;
  r.PoolIndex = index;
  r.MaskColor = MaskColor;
  r.Width = Width;
  r.Height = Height;
  r.BackColorMod = ModifyBackColor;
  r.Extra = base::Variant(ModifyForeColor);
  if (!Capturing) {
    PaintPictureRecord(r);
    CurrentRecord = EmptyRecord;
    return 0;
  }
  return CommitCaptureRecord(r);
}

void Plandrix::PaintPictureRecord(const CaptureRecord& record) {
  // Never raises: a step that fails is skipped.
  try {
    if (BoxOverlapCode(VisibleBox, CornerBox{record.MaxCorner, record.MinCorner}, false) == 0) {
      return;
    }
  } catch (const std::exception&) {
  }
  if (record.PoolIndex < 1 || record.PoolIndex > static_cast<double>(ImagePool.size())) return;
  if (record.VertexCount < 4 || record.Vertices.size() < 5) return;
  const std::shared_ptr<CDIB> image =
      ImagePool[static_cast<std::size_t>(record.PoolIndex) - 1].Image;
  // A picture that never loaded is 0 x 0: there is nothing to show.
  if (!image || !image->HasPixels()) return;
  const Point4D& v1 = record.Vertices[1];
  const auto left = static_cast<float>(v1.X);
  const auto top = static_cast<float>(v1.Y);
  const auto H = static_cast<float>(PointDistance(v1, record.Vertices[2]));
  const auto W = static_cast<float>(PointDistance(v1, record.Vertices[4]));
  const float iw = record.TextSize;
  const float ih = record.TextAngle;
  const bool printing = CanvasShared().gPrinterOn;
  const gdi::HDC dc = BackBuffer.hDC();
  try {
    const std::int32_t mode = base::CLng(record.Stretch);
    const float k = printing ? static_cast<float>(PrinterFactor()) : 1.0f;
    switch (mode) {
      case srNone:
        image->PaintTo(dc, base::CLng(left), base::CLng(top));
        break;
      case srCenter:
      case srCenterNoMagnify: {
        if (!(iw > 0) || !(ih > 0)) break;
        const float mx = W / 10;
        const float my = H / 10;
        const float w = W - mx;
        const float h = w / (iw / ih);
        image->StretchTo(dc, base::CLng(left + mx / 2), base::CLng(top + my / 2 + ((H - my) - h) / 2),
                         w, h, 0, 0);
        break;
      }
      case srTile:
        PaintTiles(*image, dc, left, top, W, H, iw, ih, k);
        break;
      case srTransparent:
        image->DrawTransparent(dc, dc, base::CLng(left), base::CLng(top), record.MaskColor);
        break;
      default:
        image->StretchTo(dc, base::CLng(left), base::CLng(top), W, H, 0, 0);
        break;
    }
  } catch (const std::exception&) {
  }
  AskRepaint(Target);
}

// ---- Background picture ---------------------------------------------------------------

void Plandrix::BackGroundPicture(const std::string& FileName, std::int32_t Mode) {
  BackPictureFile = FileName;
  BackPicture = std::make_shared<CDIB>();
  BackPicture->Clone(LoadPicture(FileName), true);
  BackPictureMode = Mode;
}

void Plandrix::PaintBackgroundPicture() {
  if (!BackPicture || !BackPicture->HasPixels()) return;
  const gdi::HDC dc = BackBuffer.hDC();
  const std::int32_t bw = BackBuffer.ScaleWidth();
  const std::int32_t bh = BackBuffer.ScaleHeight();
  if (BackPictureMode == dcStretch) {
    BackPicture->StretchTo(dc, 0, 0, static_cast<float>(bw), static_cast<float>(bh), 0, 0);
  } else if (BackPictureMode == dcCenter) {
    BackPicture->PaintTo(dc, base::CLng(bw / 2.0 - BackPicture->Width() / 2.0),
                         base::CLng(bh / 2.0 - BackPicture->Height() / 2.0));
  }
  AskRepaint(Target);
}

}  // namespace mdv::drawing
