// Capture modes of the canvas: the display list (recording, replay, clones), the
// extents capture and the switch that routes drawing into the DXF writer.

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "base/variant.h"
#include "drawing/canvas/capture_p.h"
#include "drawing/canvas/corner_box.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/plane_geometry.h"
#include "drawing/exchange/dxf.h"

namespace mdv::drawing {

namespace {

// Records are allocated this many at a time.
constexpr std::int32_t kDisplayListStep = 200;

}  // namespace

// One list serves every canvas, created on the first call and kept until the program ends. A
// record committed through one canvas is therefore replayed, measured or erased through another.
// The reference returned stays valid, but references to entries inside the list do not survive its
// growth.
DisplayListState& SharedDisplayList() {
  static DisplayListState state;
  return state;
}

// ---- Switches ------------------------------------------------------------------------

void Plandrix::BufferState(const std::string& value) {
  // The word is matched without regard to case and kept in upper case, so BufferState() gives back
  // "OPEN" for "open". A word other than the three tested is only stored and leaves capturing as
  // it was. Opening does not clear the list: new records follow those already there.
  std::string upper = value;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char above 127 can have.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  mBufferState = upper;
  if (upper == "STARTCAPTURE" || upper == "OPEN") {
    Capturing = true;
  } else if (upper == "STOP") {
    Capturing = false;
    // Stopping throws away the records of all canvases, since the list is shared; replay has to
    // come before it.
    EraseDisplayList();
  }
}

std::string Plandrix::BufferState() const { return mBufferState; }

void Plandrix::ZoomCaptureExtents(bool on) {
  // Only the change from off to on saves the extents. Saving again on a repeated switch-on would
  // replace the real extents with the half-grown capture box.
  if (on && !mZoomCaptureExtents) ExtentsBeforeCapture = Extents;
  // A capture that drew nothing (a survey of points alone) keeps the extents it found:
  // the empty box left behind measured an 8-point text as 3.55e28 pixels, and labels
  // were made that size.
  if (!on && mZoomCaptureExtents && !(Extents.XMin <= Extents.XMax && Extents.YMin <= Extents.YMax)) {
    Extents = ExtentsBeforeCapture;
  }
  mZoomCaptureExtents = on;
  // Growing needs an inverted box, with minima at 1e30 and maxima at -1e30, so that the first
  // point replaces both. The braces fill ExtentsBox in its declaration order, so reordering its
  // fields would change what is set here.
  if (on) Extents = ExtentsBox{-1e30, -1e30, 1e30, 1e30};
}

bool Plandrix::ZoomCaptureExtents() const { return mZoomCaptureExtents; }

void Plandrix::DXF_CaptureOutput(bool on) {
  // A fresh writer either way: switching off leaves one with no file open.
  mDXF = std::make_shared<DXF>();
  // The switch is shared while the writer belongs to this canvas, so the drawing members test mDXF
  // as well as the switch.
  CanvasShared().gDXFCapture = on;
}

bool Plandrix::DXF_CaptureOutput() const { return CanvasShared().gDXFCapture; }

bool Plandrix::DrawsToWindow() const {
  // Two of these flags belong to the canvas and two are shared, so turning on the printer or DXF
  // capture changes the answer for every canvas.
  return !Capturing && !mZoomCaptureExtents && !CanvasShared().gDXFCapture && !CanvasShared().gPrinterOn;
}

// ---- Records -------------------------------------------------------------------------

void Plandrix::StartCaptureBox() {
  // Has to run before the first WidenCaptureBox of a record, which can only push corners outwards
  // and would otherwise keep the previous box.
  const CornerBox empty = EmptyBox();
  CurrentRecord.MaxCorner = empty.MaxCorner;
  CurrentRecord.MinCorner = empty.MinCorner;
}

void Plandrix::WidenCaptureBox(double x, double y) {
  CaptureRecord& r = CurrentRecord;
  // The tests are independent, not else-if, because the first point has to set both corners.
  // Points (3, 5) and then (10, 2) give a minimum of (3, 2) and a maximum of (10, 5). A NaN
  // coordinate fails each test and changes nothing.
  if (x < r.MinCorner.X) r.MinCorner.X = x;
  if (x > r.MaxCorner.X) r.MaxCorner.X = x;
  if (y < r.MinCorner.Y) r.MinCorner.Y = y;
  if (y > r.MaxCorner.Y) r.MaxCorner.Y = y;
}

bool Plandrix::GrowExtentsByCaptureBox() {
  // True tells the caller to return without committing. Extents capture thus wins when Capturing
  // is on too, and no record is made.
  if (!mZoomCaptureExtents) return false;
  const CaptureRecord& r = CurrentRecord;
  if (r.MinCorner.X < Extents.XMin) Extents.XMin = r.MinCorner.X;
  if (r.MinCorner.Y < Extents.YMin) Extents.YMin = r.MinCorner.Y;
  if (r.MaxCorner.X > Extents.XMax) Extents.XMax = r.MaxCorner.X;
  if (r.MaxCorner.Y > Extents.YMax) Extents.YMax = r.MaxCorner.Y;
  return true;
}

void Plandrix::AddRecordVertex(CaptureRecord& record, double x, double y) {
  ++record.VertexCount;
  // Entry 0 stays empty; growth is geometric underneath, one entry per vertex above.
  record.Vertices.resize(static_cast<std::size_t>(record.VertexCount) + 1);
  // Vertices count from 1, so the third call grows the vector to four entries and fills entry 3.
  Point4D& v = record.Vertices[static_cast<std::size_t>(record.VertexCount)];
  v.X = x;
  v.Y = y;
}

std::int32_t Plandrix::CommitCaptureRecord(CaptureRecord& record) {
  // Width and style are those in force at commit time, so a member must not change them between
  // drawing and committing.
  record.DrawWidth = mDrawWidth;
  record.DrawStyle = BackBuffer.DrawStyle();
  DisplayListState& list = SharedDisplayList();
  // The vector holds one entry more than the capacity because entry 0 is unused. The 200th commit
  // still fits in 201 entries; the 201st finds capacity 200 <= count 200 and grows to 401.
  if (list.gDisplayListCapacity == 0) {
    list.gDisplayListCapacity = kDisplayListStep;
    list.gDisplayList.assign(static_cast<std::size_t>(kDisplayListStep) + 1, CaptureRecord{});
  } else if (list.gDisplayListCapacity <= list.gDisplayListCount) {
    list.gDisplayListCapacity += kDisplayListStep;
    list.gDisplayList.resize(static_cast<std::size_t>(list.gDisplayListCapacity) + 1);
  }
  ++list.gDisplayListCount;
  // The record is reset below, so its storage can move into the list.
  list.gDisplayList[static_cast<std::size_t>(list.gDisplayListCount)] = std::move(record);
  record = EmptyRecord;
  // The id is the record's index, counted from 1, which leaves 0 free to mean nothing recorded.
  // dwPrintGroundScale uses it to complete the record afterwards.
  return list.gDisplayListCount;
}

void Plandrix::EraseDisplayList() {
  DisplayListState& list = SharedDisplayList();
  list.gDisplayList.clear();
  list.gDisplayList.shrink_to_fit();
  list.gDisplayListCount = 0;
  // The capacity has to fall to 0 together with the vector; otherwise the next commit would skip
  // the allocation and write past the end of an empty list.
  list.gDisplayListCapacity = 0;
}

// ---- Replay --------------------------------------------------------------------------

void Plandrix::ReplayCaptureBuffer() {
  // With capturing off, the members called below draw instead of appending to the list being read.
  // The shared DXF switch still applies, so with it on replayed text goes to the writer.
  Capturing = false;
  DisplayListState& list = SharedDisplayList();
  const std::int32_t n = list.gDisplayListCount;
  std::vector<double> xs;
  std::vector<double> ys;
  for (std::int32_t i = 1; i <= n; ++i) {
    // The replayed calls draw and never commit, but copy anyway: a record must not
    // change under the member redrawing it.
    if (static_cast<std::size_t>(i) >= list.gDisplayList.size()) break;
    const CaptureRecord r = list.gDisplayList[static_cast<std::size_t>(i)];
    DrawWidth(r.DrawWidth);
    DrawStyle(r.DrawStyle);
    const std::int32_t nv = r.VertexCount;
    // A record with fewer vertices than its kind needs is skipped, not read past.
    auto has = [&r, nv](std::int32_t needed) {
      // Both the count and the storage are checked; with entry 0 unused, two vertices need three
      // entries.
      return nv >= needed && r.Vertices.size() > static_cast<std::size_t>(needed);
    };
    auto vx = [&r](std::int32_t k) { return r.Vertices[static_cast<std::size_t>(k)].X; };
    auto vy = [&r](std::int32_t k) { return r.Vertices[static_cast<std::size_t>(k)].Y; };
    auto arrays = [&]() {
      // The copies keep the numbering from 1. The vectors are reused between records, so assign
      // also clears what a longer record left behind.
      const std::size_t count = nv > 0 ? static_cast<std::size_t>(nv) : 0;
      xs.assign(count + 1, 0.0);
      ys.assign(count + 1, 0.0);
      for (std::size_t k = 1; k <= count && k < r.Vertices.size(); ++k) {
        xs[k] = r.Vertices[k].X;
        ys[k] = r.Vertices[k].Y;
      }
    };
    switch (r.Kind) {
      case kRecordPoint:
        if (has(1)) dwPoint(vx(1), vy(1), r.Color);
        break;
      case kRecordLine:
        if (has(2)) dwLine(vx(1), vy(1), vx(2), vy(2), r.Color);
        break;
      case kRecordStrokeText:
        // The stroke vertices are pixels of the view that recorded them: redraw the
        // text itself, through the member that recorded it (only dwPrintToRect sets
        // the alignment).
        FontName(r.FontName);
        // A non-zero value marks text from dwPrintGroundScale. Its record holds only the words
        // before "1:", and the ratio is worked out again for the view being drawn.
        if (r.GroundPerUnit != 0) {
          dwPrintGroundScale(r.Text, r.GroundPerUnit, r.GroundVertical, r.GroundNominal,
                             r.MinCorner.X, r.MinCorner.Y, r.TextSize, r.TextAngle, r.Color);
        } else if (r.Extra.IsEmpty()) {
          // For a height that is not negative, the minimum corner is the original text point: "AB"
          // at (10, 20) with height 5 recorded the box (10, 20) to (20, 25).
          dwPrint(r.Text, r.MinCorner.X, r.MinCorner.Y, r.TextSize, r.TextAngle, r.Color);
        } else if (has(2)) {
          // Here the two vertices are the world corners dwPrintToRect stored, not stroke pixels.
          dwPrintToRect(r.Text, vx(1), vy(1), vx(2), vy(2), r.TextSize, r.TextAngle, r.Color,
                        r.Extra.ToLong());
        }
        break;
      case kRecordText:
        FontName(r.FontName);
        if (has(1) && r.GroundPerUnit != 0) {
          dwPrintGroundScale(r.Text, r.GroundPerUnit, r.GroundVertical, r.GroundNominal, vx(1),
                             vy(1), r.TextSize, r.TextAngle, r.Color);
        } else if (has(1)) {
          dwPrint(r.Text, vx(1), vy(1), r.TextSize, r.TextAngle, r.Color);
        }
        break;
      case kRecordPolygon:
        arrays();
        dwPolyGon(xs, ys, nv, r.Color, r.Text);
        break;
      case kRecordBezier:
        arrays();
        dwBezier(xs, ys, nv, r.Color, 0);
        break;
      case kRecordPolyline:
        arrays();
        dwPolyLine(xs, ys, nv, r.Color, 0);
        break;
      case kRecordPicture:
        // The picture's position is read from the fifth vertex, hence the need for five.
        if (has(5)) {
          double w = r.Width;
          double h = r.Height;
          dwPicture(vx(5), vy(5), r.Text, w, h, base::Variant(r.Stretch), r.MaskColor,
                    base::CLng(r.BackColorMod), r.Extra.ToLong());
        }
        break;
      case kRecordTextInRect:
        FontName(r.FontName);
        if (has(2)) {
          dwPrintToRect(r.Text, vx(1), vy(1), vx(2), vy(2), r.TextSize, r.TextAngle, r.Color,
                        r.Extra.ToLong());
        }
        break;
      default:
        break;
    }
  }
  Capturing = true;
}

// ---- Clone ---------------------------------------------------------------------------

std::shared_ptr<Plandrix> Plandrix::Clone() {
  auto clone = std::make_shared<Plandrix>();
  clone->Init(Target);
  // The clone starts out recording, into the same shared list as this canvas. Font name, draw
  // width and draw style are not passed on.
  clone->BufferState("OPEN");
  clone->BackColor(BackColor());
  double xmin = Extents.XMin;
  double ymin = Extents.YMin;
  double xmax = Extents.XMax;
  double ymax = Extents.YMax;
  clone->SetBoxWindow(xmin, ymin, xmax, ymax);
  float vxmin = static_cast<float>(Viewport.MinCorner.X);
  float vymin = static_cast<float>(Viewport.MinCorner.Y);
  float vxmax = static_cast<float>(Viewport.MaxCorner.X);
  float vymax = static_cast<float>(Viewport.MaxCorner.Y);
  clone->SetBoxViewPort(vxmin, vymin, vxmax, vymax);
  clone->SetViewPort();
  return clone;
}

// ---- Box of the display list ---------------------------------------------------------

CornerBox CaptureExtents() {
  CornerBox box = EmptyBox();
  const DisplayListState& list = SharedDisplayList();
  for (std::int32_t i = 1; i <= list.gDisplayListCount; ++i) {
    if (static_cast<std::size_t>(i) >= list.gDisplayList.size()) break;
    const CaptureRecord& r = list.gDisplayList[static_cast<std::size_t>(i)];
    // The boxes are used rather than the vertices, because the vertices of stroke text are pixels
    // while its box is in world units. With no records the result is EmptyBox() unchanged.
    box.MinCorner.X = MinDbl(r.MinCorner.X, box.MinCorner.X);
    box.MinCorner.Y = MinDbl(r.MinCorner.Y, box.MinCorner.Y);
    box.MaxCorner.X = MaxDbl(r.MaxCorner.X, box.MaxCorner.X);
    box.MaxCorner.Y = MaxDbl(r.MaxCorner.Y, box.MaxCorner.Y);
  }
  return box;
}

bool CaptureMeets(double xmin, double ymin, double xmax, double ymax) {
  const DisplayListState& list = SharedDisplayList();
  // One past the last record in use, limited to what is stored. An empty list gives 0 and the loop
  // does not run.
  const std::size_t n = std::min(list.gDisplayList.size(),
                                 static_cast<std::size_t>(std::max(list.gDisplayListCount, 0)) + 1);
  for (std::size_t i = 1; i < n; ++i) {
    const CaptureRecord& r = list.gDisplayList[i];
    // Touching edges count as meeting: a record from 0 to 10 meets a window from 10 to 20. The
    // window's corners must come in order, since with xmin 8 and xmax 2 a record from 4 to 6 would
    // be missed.
    if (r.MinCorner.X <= xmax && r.MaxCorner.X >= xmin && r.MinCorner.Y <= ymax &&
        r.MaxCorner.Y >= ymin) {
      return true;
    }
  }
  return false;
}

}  // namespace mdv::drawing
