#pragma once
// Internals of the raster layer shared by its files: the handle table and the objects
// behind handles, the pixel view of a bitmap, clip regions and the span writers. Never
// included from outside platform/gdi.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"

namespace mdv::platform::gdi::detail {

// ---- Pixels --------------------------------------------------------------------------

// kMono keeps one byte per pixel (0 or 1); the packing of a monochrome bitmap is never
// exposed, and a byte per pixel keeps the blits simple.
enum class PixelFormat : std::uint8_t { kMono, kBgr24, kBgrx32 };

// A view of a bitmap's pixels. Row y (0 = top) starts at top + y * pitch; pitch is
// negative for bottom-up bitmaps.
struct Surface {
  std::uint8_t* top = nullptr;
  std::ptrdiff_t pitch = 0;
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::kMono;

  std::uint8_t* Row(int y) const { return top + static_cast<std::ptrdiff_t>(y) * pitch; }
};

inline int BytesPerPixel(PixelFormat f) {
  return f == PixelFormat::kBgrx32 ? 4 : f == PixelFormat::kBgr24 ? 3 : 1;
}
// The bits of a device value that a format keeps: 0x00RRGGBB for colour, 1 for mono.
inline std::uint32_t ValueMask(PixelFormat f) { return f == PixelFormat::kMono ? 1u : 0x00FFFFFFu; }

// Device values: 0x00RRGGBB for the colour formats (the little-endian reading of B, G, R),
// 0 or 1 for mono.
inline std::uint32_t ToDevice(COLORREF c, PixelFormat f) {
  const std::uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  if (f == PixelFormat::kMono) return (r + g + b > 382) ? 1u : 0u;
  return (r << 16) | (g << 8) | b;
}
inline COLORREF FromDevice(std::uint32_t v, PixelFormat f) {
  if (f == PixelFormat::kMono) return v ? 0x00FFFFFFu : 0u;
  return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}

inline std::uint32_t LoadPixel(const std::uint8_t* p, PixelFormat f) {
  switch (f) {
    case PixelFormat::kBgrx32: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return v & 0x00FFFFFFu;
    }
    case PixelFormat::kBgr24:
      return p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
    case PixelFormat::kMono:
      break;
  }
  return p[0];
}
inline void StorePixel(std::uint8_t* p, PixelFormat f, std::uint32_t v) {
  switch (f) {
    case PixelFormat::kBgrx32:
      v &= 0x00FFFFFFu;
      std::memcpy(p, &v, 4);
      return;
    case PixelFormat::kBgr24:
      p[0] = static_cast<std::uint8_t>(v);
      p[1] = static_cast<std::uint8_t>(v >> 8);
      p[2] = static_cast<std::uint8_t>(v >> 16);
      return;
    case PixelFormat::kMono:
      break;
  }
  p[0] = static_cast<std::uint8_t>(v & 1);
}

// Binary raster operation: bit (2 P + D) of (mode - 1) is the result for pen bit P and
// destination bit D. The caller masks the result to the format.
inline std::uint32_t Rop2(int mode, std::uint32_t p, std::uint32_t d) {
  switch (mode) {
    case R2_BLACK:
      return 0;
    case R2_NOTMERGEPEN:
      return ~(p | d);
    case R2_MASKNOTPEN:
      return ~p & d;
    case R2_NOTCOPYPEN:
      return ~p;
    case R2_MASKPENNOT:
      return p & ~d;
    case R2_NOT:
      return ~d;
    case R2_XORPEN:
      return p ^ d;
    case R2_NOTMASKPEN:
      return ~(p & d);
    case R2_MASKPEN:
      return p & d;
    case R2_NOTXORPEN:
      return ~(p ^ d);
    case R2_NOP:
      return d;
    case R2_MERGENOTPEN:
      return ~p | d;
    case R2_MERGEPENNOT:
      return p | ~d;
    case R2_MERGEPEN:
      return p | d;
    case R2_WHITE:
      return 0xFFFFFFFFu;
    default:
      return p;  // R2_COPYPEN
  }
}

// Writes value with the raster operation over [x0, x1) of row y; the span must lie in the
// surface.
void FillSpan(const Surface& s, int y, int x0, int x1, std::uint32_t value, int rop2);
// Blends `value` into [x0, x1) of row y with per-pixel coverage cov[0 .. x1 - x0) (0..255);
// mono surfaces take the value where the coverage is at least 128.
void BlendSpan(const Surface& s, int y, int x0, int x1, const std::uint8_t* cov,
               std::uint32_t value);

// ---- Regions -------------------------------------------------------------------------

struct Interval {
  int left;
  int right;  // exclusive
};
struct Band {
  int top;
  int bottom;           // exclusive
  std::uint32_t first;  // index of the band's first interval
  std::uint32_t count;
};

// A set of pixels as y-x bands: bands sorted top to bottom, never overlapping, each with
// sorted, disjoint, non-touching intervals; consecutive bands that touch never hold the
// same intervals.
class Region {
 public:
  static Region FromRect(int left, int top, int right, int bottom);

  bool Empty() const { return bands.empty(); }
  bool IsRect() const { return bands.size() == 1 && bands[0].count == 1; }
  int Type() const { return Empty() ? NULLREGION : IsRect() ? SIMPLEREGION : COMPLEXREGION; }
  RECT Box() const;
  bool Contains(int x, int y) const;
  Region Intersect(const RECT& r) const;

  // The intervals of row y, or null with *count 0 when the row is empty.
  const Interval* Row(int y, std::uint32_t* count) const;

  // Building: rows in increasing y, spans of a row in increasing x (touching spans merge).
  void AddSpan(int y, int x0, int x1);
  void FinishBuilding();

  std::vector<Band> bands;
  std::vector<Interval> intervals;

 private:
  void FlushRow();
  int row_y_ = 0;
  bool row_open_ = false;
  std::vector<Interval> row_;
};

// A region as it was made: rectangles (bands), or a polygon that is scanned only where
// it is used, so a polygon far larger than any bitmap costs nothing until it clips one;
// either one limited by the rectangles it was intersected with.
struct RegionShape {
  bool polygon = false;
  std::vector<POINT> points;
  bool winding = false;
  Region bands;
  bool limited = false;
  RECT limit{0, 0, 0, 0};

  // The pixels of the shape within `window`.
  Region Resolve(const RECT& window) const;
  void IntersectRect(const RECT& r);
};

// Where a drawing call may write: the box (inside the surface) and, when the drawable
// area is not the whole box, the region that refines it.
struct Clip {
  RECT box;
  const Region* region = nullptr;
};

// Calls fn(y, x0, x1) for each part of [x0, x1) of row y that lies inside the clip.
template <class Fn>
inline void ClipSpan(const Clip& c, int y, int x0, int x1, Fn&& fn) {
  if (y < c.box.top || y >= c.box.bottom) return;
  if (x0 < c.box.left) x0 = c.box.left;
  if (x1 > c.box.right) x1 = c.box.right;
  if (x0 >= x1) return;
  if (!c.region) {
    fn(y, x0, x1);
    return;
  }
  std::uint32_t n = 0;
  const Interval* iv = c.region->Row(y, &n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const int a = iv[i].left > x0 ? iv[i].left : x0;
    const int b = iv[i].right < x1 ? iv[i].right : x1;
    if (a < b) fn(y, a, b);
  }
}
inline bool ClipContains(const Clip& c, int x, int y) {
  if (x < c.box.left || x >= c.box.right || y < c.box.top || y >= c.box.bottom) return false;
  return !c.region || c.region->Contains(x, y);
}

// ---- Objects and handles ---------------------------------------------------------------

enum class Kind : std::uint8_t { kDC, kBitmap, kPen, kBrush, kFont, kRegion };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
  bool delete_pending = false;  // deleted while selected: freed when deselected
  int select_count = 0;
};

struct BitmapObj : Object {
  BitmapObj() : Object(Kind::kBitmap) {}
  std::unique_ptr<std::uint8_t[]> storage;
  Surface surface;
  int bits_per_pixel = 1;
  int stride = 0;                // bytes per row in memory
  bool dib = false;              // a DIB section: its memory is the caller's to read and write
  std::uint8_t* bits = nullptr;  // first row in memory
};

struct PenObj : Object {
  PenObj() : Object(Kind::kPen) {}
  LOGPEN pen;
};

struct BrushObj : Object {
  BrushObj() : Object(Kind::kBrush) {}
  LOGBRUSH brush;
};

struct FontObj : Object {
  FontObj() : Object(Kind::kFont) {}
  LOGFONT font;
};

struct RegionObj : Object {
  RegionObj() : Object(Kind::kRegion) {}
  RegionShape shape;
};

struct DcObj : Object {
  DcObj() : Object(Kind::kDC) {}
  DeviceInfo device;
  HBITMAP bitmap = 0;
  HPEN pen = 0;
  HBRUSH brush = 0;
  HFONT font = 0;
  COLORREF bk_color = 0x00FFFFFF;
  COLORREF text_color = 0;
  int bk_mode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int fill_mode = ALTERNATE;
  int stretch_mode = BLACKONWHITE;
  std::uint32_t text_align = 0;
  POINT position;
  int style_position = 0;  // style units run since the last MoveToEx
  Recorder* recorder = nullptr;  // a metafile being recorded
  bool has_clip = false;
  RegionShape clip;  // the selected clip region, device coordinates

  // Cache of the drawable area (clip region AND bitmap), rebuilt when either changes.
  bool clip_dirty = true;
  Region effective;
  Clip cached;
};

// A handle is (generation << kHandleSlotBits) | slot.
inline constexpr std::uint32_t kHandleSlotBits = 20;
struct HandleSlot {
  std::unique_ptr<Object> object;
  std::uint32_t generation = 1;
};
// The handle table's slots (slot 0 is the null handle), filled in handles.cpp. Constant-
// initialised, so it is there before any static constructor runs and outlives every
// static destructor; read inline because every call looks up several handles.
inline constinit std::vector<HandleSlot> handle_slots;

// The table lives for the process; stock objects occupy its first slots.
HGDIOBJ Register(std::unique_ptr<Object> object);  // 0 when the table is full
// Null for invalid or freed handles.
inline Object* Lookup(HGDIOBJ handle) {
  const std::uint32_t index = handle & ((1u << kHandleSlotBits) - 1);
  if (index == 0 || index >= handle_slots.size()) return nullptr;
  const HandleSlot& s = handle_slots[index];
  if (!s.object || s.generation != (handle >> kHandleSlotBits)) return nullptr;
  return s.object.get();
}
void Free(HGDIOBJ handle);
// Drops one selection of `handle`; frees it when it was deleted while selected.
inline void Release(HGDIOBJ handle) {
  Object* o = Lookup(handle);
  if (!o) return;
  if (o->select_count > 0) --o->select_count;
  if (o->delete_pending && o->select_count == 0) Free(handle);
}
HGDIOBJ StockHandle(int index);
HGDIOBJ DefaultBitmap();  // the 1 x 1 monochrome bitmap of a new memory DC

template <class T>
T* LookupAs(HGDIOBJ handle, Kind kind) {
  Object* o = Lookup(handle);
  return (o && o->kind == kind) ? static_cast<T*>(o) : nullptr;
}
inline DcObj* LookupDc(HDC dc) { return LookupAs<DcObj>(dc, Kind::kDC); }

// What a drawing call draws on: the selected bitmap's pixels and the drawable area.
struct Target {
  DcObj* dc = nullptr;
  Surface surface;
  Clip clip;
};
// False for an invalid DC.
bool GetTarget(HDC dc, Target* target);
// Works out the DC's drawable area again after its clip or bitmap changed.
void ResolveClip(DcObj& d, const Surface& surface);
// The same for a DC already looked up (d not null). Inline: every line drawn asks.
inline bool GetTarget(DcObj* d, Target* target) {
  const auto* bitmap = LookupAs<BitmapObj>(d->bitmap, Kind::kBitmap);
  if (!bitmap) return false;  // cannot happen: a selected bitmap is never freed
  target->dc = d;
  target->surface = bitmap->surface;
  if (d->clip_dirty) ResolveClip(*d, bitmap->surface);
  target->clip = d->cached;
  return true;
}
void InvalidateClip(DcObj& dc);

// A fresh bitmap object of the format and size (zeroed), or null when the memory cannot
// be had. Top-down unless bottom_up.
std::unique_ptr<BitmapObj> MakeBitmap(int width, int height, int bits_per_pixel, bool dib,
                                      bool bottom_up);

// ---- Scan conversion -------------------------------------------------------------------

// Receives the spans of a shape, row by row in increasing y, spans of a row in increasing
// x, not clipped in x.
using SpanSink = void (*)(void* context, int y, int x0, int x1);

// Scan-converts the polygon (closed) by the fill rule for rows [row_begin, row_end).
// Points must lie within kMaxCoordinate.
void ScanPolygon(const POINT* points, int count, bool winding, int row_begin, int row_end,
                 SpanSink sink, void* context);

inline std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {  // b > 0
  const std::int64_t q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {  // b > 0
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// One edge of a triangle walked down from row y (ytop <= y < ybot): the ceiling of its
// crossing carried as in ScanPolygon.
struct EdgeWalk {
  int q, rem, dq, dr, den;
  EdgeWalk(const POINT& top, const POINT& bot, int y) {
    const int dx = bot.x - top.x;
    den = bot.y - top.y;
    dq = dx / den;
    if (dq * den != dx && dx < 0) --dq;  // floor
    dr = dx - dq * den;
    if (y == top.y) {
      q = top.x;
      rem = 0;
    } else {
      const std::int64_t value =
          static_cast<std::int64_t>(top.x) * den + static_cast<std::int64_t>(y - top.y) * dx;
      const std::int64_t c = CeilDiv(value, den);
      q = static_cast<int>(c);
      rem = static_cast<int>(c * den - value);
    }
  }
  // Without a branch: the carry comes as often as not on a long triangle's edges.
  void Step() {
    rem -= dr;
    const int carry = rem >> 31;  // -1 when rem < 0
    q += dq - carry;
    rem += den & carry;
  }
};

// The spans ScanPolygon gives for the triangle points[0..2] (in either fill mode),
// found by walking its long edge against its two short ones, into sink(y, x0, x1):
// inline, so that a batch of small triangles pays no call per span.
template <class Sink>
void ScanTriangleWith(const POINT* points, int row_begin, int row_end, Sink&& sink) {
  // Every row of a triangle crosses the long edge (top to bottom corner) and one of the
  // two short ones, in opposite directions, so both fill modes give the one span between
  // them. No edge list, sort or active set.
  const POINT* a = &points[0];
  const POINT* b = &points[1];
  const POINT* c = &points[2];
  if (b->y < a->y) std::swap(a, b);
  if (c->y < b->y) std::swap(b, c);
  if (b->y < a->y) std::swap(a, b);
  const int y0 = std::max(row_begin, a->y), y1 = std::min(row_end, c->y);
  if (y0 >= y1) return;  // also a triangle flat in y
  EdgeWalk long_edge(*a, *c, y0);
  // Rows [y, y_end) between the long edge and one short edge.
  const auto rows = [&long_edge, &sink](EdgeWalk& short_edge, int y, int y_end) {
    for (; y < y_end; ++y) {
      const int l = std::min(long_edge.q, short_edge.q), r = std::max(long_edge.q, short_edge.q);
      if (l < r) sink(y, l, r);
      long_edge.Step();
      short_edge.Step();
    }
  };
  const int ymid = std::clamp(b->y, y0, y1);
  if (y0 < ymid) {
    EdgeWalk upper(*a, *b, y0);
    rows(upper, y0, ymid);
  }
  if (ymid < y1) {
    EdgeWalk lower(*b, *c, ymid);
    rows(lower, ymid, y1);
  }
}
// A span sink storing one 32-bit value (read at each span, so the caller may change it
// between triangles): four pixels a store, the last four overlapping where the span is not
// a multiple of four, so a span costs a few stores whatever its length.
struct SolidSpans32 {
  std::uint8_t* top;
  std::ptrdiff_t pitch;
  const std::uint32_t* value;
  void operator()(int y, int x0, int x1) const {
    const std::uint32_t v = *value;
    std::uint8_t* q = top + static_cast<std::ptrdiff_t>(y) * pitch + static_cast<std::ptrdiff_t>(x0) * 4;
    std::uint8_t* const end = q + static_cast<std::ptrdiff_t>(x1 - x0) * 4;
    if (x1 - x0 < 4) {
      for (; q < end; q += 4) std::memcpy(q, &v, 4);
      return;
    }
    const std::uint32_t quad[4] = {v, v, v, v};
    for (; end - q > 16; q += 16) std::memcpy(q, quad, 16);
    std::memcpy(end - 16, quad, 16);
  }
};

// ScanTriangleWith into a SpanSink.
void ScanTriangle(const POINT* points, int row_begin, int row_end, SpanSink sink,
                  void* context);
// ScanTriangle for a triangle (3 points, or 4 whose last repeats the first), else
// ScanPolygon.
void ScanPolygonOrTriangle(const POINT* points, int count, bool winding, int row_begin,
                           int row_end, SpanSink sink, void* context);

struct PointF {
  double x;
  double y;
};
// The pixels within width / 2 of the path (round caps and joins), by the fill rule,
// each pixel once, for rows [row_begin, row_end).
void ScanWideStroke(const PointF* points, int count, bool closed, double width, int row_begin,
                    int row_end, SpanSink sink, void* context);

// True when every point lies within kMaxCoordinate.
bool PointsInRange(const POINT* points, int count);

// A SpanSink context that fills clipped spans with a value and raster operation.
struct SpanPaint {
  const Target* target;
  std::uint32_t value;
  int rop2;
};
void PaintSpan(void* span_paint, int y, int x0, int x1);

// Draws the path with the DC's pen (cosmetic segments in order, each without its end
// pixel, or one wide stroke), its raster operation and background mode. The style
// position runs on through *style_position.
void StrokePath(const Target& t, const POINT* points, int count, bool closed, int* style_position);
// StrokePath segment by segment through the general clipped line, without the fast path
// for solid paths inside a rectangular clip; the tests' reference.
void StrokePathPlain(const Target& t, const POINT* points, int count, bool closed,
                     int* style_position);
void FillWideStroke(const Target& t, const PointF* points, int count, bool closed, double width,
                    std::uint32_t value, int rop2);

// Fills the polygon with `value` (no raster operation), clipped; used for text boxes and
// underlines.
void FillPolygonSolid(const Target& t, const POINT* points, int count, std::uint32_t value);

}  // namespace mdv::platform::gdi::detail
