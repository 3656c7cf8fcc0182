// Pen lines: cosmetic lines by the grid-intersect diamond rule, styled patterns, wide
// strokes, polylines and flattened Bezier curves.
//
// A cosmetic line with integer ends lights, at step i of its major axis (0 <= i < M,
// M = the major extent), the pixel whose minor offset is the number of minor steps
//   steps(i) = floor((2 i m + M - b) / (2 M)),   m = the minor extent,
// which is the ideal offset i m / M rounded to the nearest pixel, with b = 1 when the
// minor direction is positive (a tie rounds down, to the upper or left pixel) and b = 0
// when it is negative (a tie rounds up, which again is the upper or left pixel). Because
// steps(i) is a closed form, clipping solves it for the first and last visible i instead
// of walking the invisible part, so a line far outside the bitmap costs nothing.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi_p.h"

namespace mdv::platform::gdi {
namespace detail {
namespace {

struct StylePattern {
  int period;
  std::uint32_t on;  // bit u set: style unit u of the period is drawn
};

constexpr std::uint32_t Bits(int from, int to) {  // bits from..to inclusive
  return ((to >= 31 ? 0xFFFFFFFFu : ((1u << (to + 1)) - 1))) & ~((1u << from) - 1);
}
constexpr StylePattern kDash{24, Bits(0, 17)};
constexpr StylePattern kDot{6, Bits(0, 2)};
constexpr StylePattern kDashDot{24, Bits(0, 8) | Bits(15, 17)};
constexpr StylePattern kDashDotDot{24, Bits(0, 8) | Bits(12, 14) | Bits(18, 20)};

struct PenPaint {
  bool null = true;
  bool wide = false;
  double width = 1;
  std::uint32_t value = 0;
  std::uint32_t bk = 0;
  bool opaque_gaps = false;
  int rop2 = R2_COPYPEN;
  const StylePattern* style = nullptr;  // null: solid
};

PenPaint ResolvePen(const Target& t, const PenObj* pen) {
  PenPaint pp;
  if (!pen || pen->pen.lopnStyle == static_cast<std::uint32_t>(PS_NULL)) return pp;
  pp.null = false;
  const int width = pen->pen.lopnWidth.x;
  pp.wide = width > 1;
  pp.width = width;
  pp.value = ToDevice(pen->pen.lopnColor, t.surface.format);
  pp.bk = ToDevice(t.dc->bk_color, t.surface.format);
  pp.opaque_gaps = t.dc->bk_mode == OPAQUE;
  pp.rop2 = t.dc->rop2;
  if (!pp.wide) {
    switch (pen->pen.lopnStyle) {
      case PS_DASH:
        pp.style = &kDash;
        break;
      case PS_DOT:
        pp.style = &kDot;
        break;
      case PS_DASHDOT:
        pp.style = &kDashDot;
        break;
      case PS_DASHDOTDOT:
        pp.style = &kDashDotDot;
        break;
      default:
        break;
    }
  }
  return pp;
}

PenPaint ResolvePen(const Target& t) {
  return ResolvePen(t, LookupAs<PenObj>(t.dc->pen, Kind::kPen));
}

// The visible run of a solid line over a rectangular clip: straight to memory.
template <PixelFormat F, bool kCopy>
void RunLine(std::uint8_t* p, std::ptrdiff_t major_step, std::ptrdiff_t minor_step,
             std::int64_t count, std::int64_t err, std::int64_t inc, std::int64_t limit,
             std::uint32_t value, int rop2) {
  const std::uint32_t mask = ValueMask(F);
  for (std::int64_t c = 0;;) {
    if constexpr (kCopy) {
      StorePixel(p, F, value);
    } else {
      StorePixel(p, F, Rop2(rop2, value, LoadPixel(p, F)) & mask);
    }
    if (++c == count) break;
    p += major_step;
    err += inc;
    // The minor step comes about as often as not: taken without a branch.
    const std::int64_t step = -static_cast<std::int64_t>(err >= limit);
    err -= limit & step;
    p += minor_step & step;
  }
}

template <PixelFormat F>
void RunLineFormat(std::uint8_t* p, std::ptrdiff_t major_step, std::ptrdiff_t minor_step,
                   std::int64_t count, std::int64_t err, std::int64_t inc, std::int64_t limit,
                   std::uint32_t value, int rop2) {
  if (rop2 == R2_COPYPEN) {
    RunLine<F, true>(p, major_step, minor_step, count, err, inc, limit, value, rop2);
  } else {
    RunLine<F, false>(p, major_step, minor_step, count, err, inc, limit, value, rop2);
  }
}

void CosmeticLine(const Target& t, const PenPaint& pp, int x0, int y0, int x1, int y1,
                  int style_base) {
  const std::int64_t dx = static_cast<std::int64_t>(x1) - x0;
  const std::int64_t dy = static_cast<std::int64_t>(y1) - y0;
  if (dx == 0 && dy == 0) return;
  const std::int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const bool xmajor = adx >= ady;
  const std::int64_t M = xmajor ? adx : ady;
  const std::int64_t m = xmajor ? ady : adx;
  const int smaj = (xmajor ? dx : dy) > 0 ? 1 : -1;
  const int smin = (xmajor ? dy : dx) >= 0 ? 1 : -1;
  const std::int64_t b = smin > 0 ? 1 : 0;
  const std::int64_t maj0 = xmajor ? x0 : y0, min0 = xmajor ? y0 : x0;
  const RECT& box = t.clip.box;
  const std::int64_t maj_lo = xmajor ? box.left : box.top, maj_hi = xmajor ? box.right : box.bottom;
  const std::int64_t min_lo = xmajor ? box.top : box.left, min_hi = xmajor ? box.bottom : box.right;
  if (maj_lo >= maj_hi || min_lo >= min_hi) return;

  std::int64_t ilo = 0, ihi = M - 1;
  const bool inside = x0 >= box.left && x0 < box.right && y0 >= box.top && y0 < box.bottom &&
                      x1 >= box.left && x1 < box.right && y1 >= box.top && y1 < box.bottom;
  if (!inside) {  // with both ends in the box the whole run is visible
    if (smaj > 0) {
      ilo = std::max(ilo, maj_lo - maj0);
      ihi = std::min(ihi, maj_hi - 1 - maj0);
    } else {
      ilo = std::max(ilo, maj0 - (maj_hi - 1));
      ihi = std::min(ihi, maj0 - maj_lo);
    }
    if (ilo > ihi) return;
    // The minor steps that keep the pixel inside, turned into bounds on i.
    const std::int64_t klo = smin > 0 ? min_lo - min0 : min0 - (min_hi - 1);
    const std::int64_t khi = smin > 0 ? min_hi - 1 - min0 : min0 - min_lo;
    if (m == 0) {
      if (klo > 0 || khi < 0) return;
    } else {
      ilo = std::max(ilo, CeilDiv(2 * M * klo - M + b, 2 * m));
      ihi = std::min(ihi, CeilDiv(2 * M * (khi + 1) - M + b, 2 * m) - 1);
    }
    if (ilo > ihi) return;
  }

  const std::int64_t n0 = 2 * ilo * m + M - b;
  const std::int64_t k0 = ilo == 0 ? 0 : n0 / (2 * M);  // n0 < 2M at the start
  std::int64_t err = n0 - k0 * 2 * M;
  int x = static_cast<int>(xmajor ? x0 + smaj * ilo : x0 + smin * k0);
  int y = static_cast<int>(xmajor ? y0 + smin * k0 : y0 + smaj * ilo);
  const std::int64_t count = ihi - ilo + 1;
  const Surface& s = t.surface;
  const int bpp = BytesPerPixel(s.format);

  if (!pp.style && !t.clip.region) {
    const std::ptrdiff_t step_x = bpp, step_y = s.pitch;
    const std::ptrdiff_t major_step = xmajor ? smaj * step_x : smaj * step_y;
    const std::ptrdiff_t minor_step = xmajor ? smin * step_y : smin * step_x;
    std::uint8_t* p = s.Row(y) + static_cast<std::ptrdiff_t>(x) * bpp;
    switch (s.format) {
      case PixelFormat::kBgrx32:
        RunLineFormat<PixelFormat::kBgrx32>(p, major_step, minor_step, count, err, 2 * m, 2 * M,
                                            pp.value, pp.rop2);
        return;
      case PixelFormat::kBgr24:
        RunLineFormat<PixelFormat::kBgr24>(p, major_step, minor_step, count, err, 2 * m, 2 * M,
                                           pp.value, pp.rop2);
        return;
      case PixelFormat::kMono:
        RunLineFormat<PixelFormat::kMono>(p, major_step, minor_step, count, err, 2 * m, 2 * M,
                                          pp.value, pp.rop2);
        return;
    }
    return;
  }

  // Styled or clipped by a complex region: pixel by pixel.
  const std::uint32_t mask = ValueMask(s.format);
  int unit = 0;
  if (pp.style) {
    const std::int64_t start = (static_cast<std::int64_t>(style_base) + ilo) % pp.style->period;
    unit = static_cast<int>(start < 0 ? start + pp.style->period : start);
  }
  const int mx = xmajor ? smaj : 0, my = xmajor ? 0 : smaj;
  const int nx = xmajor ? 0 : smin, ny = xmajor ? smin : 0;
  for (std::int64_t c = 0;;) {
    bool draw = true;
    std::uint32_t value = pp.value;
    if (pp.style) {
      if (!((pp.style->on >> unit) & 1)) {
        draw = pp.opaque_gaps;
        value = pp.bk;
      }
      if (++unit == pp.style->period) unit = 0;
    }
    if (draw && (!t.clip.region || t.clip.region->Contains(x, y))) {
      std::uint8_t* p = s.Row(y) + static_cast<std::ptrdiff_t>(x) * bpp;
      StorePixel(p, s.format, Rop2(pp.rop2, value, LoadPixel(p, s.format)) & mask);
    }
    if (++c == count) break;
    x += mx;
    y += my;
    err += 2 * m;
    if (err >= 2 * M) {
      err -= 2 * M;
      x += nx;
      y += ny;
    }
  }
}

std::vector<PointF>& WideScratch() {
  static std::vector<PointF> points;
  return points;
}
std::vector<POINT>& BezierScratch() {
  static std::vector<POINT> points;
  return points;
}

}  // namespace

void FillWideStroke(const Target& t, const PointF* points, int count, bool closed, double width,
                    std::uint32_t value, int rop2) {
  SpanPaint sp{&t, value, rop2};
  ScanWideStroke(points, count, closed, width, t.clip.box.top, t.clip.box.bottom, PaintSpan, &sp);
}

namespace {

void PlainPath(const Target& t, const PenPaint& pp, const POINT* points, int count, bool closed,
               int* style_position) {
  if (pp.null || count < 1) return;
  if (pp.wide) {
    auto& f = WideScratch();
    f.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
      f[static_cast<std::size_t>(i)] = PointF{double(points[i].x), double(points[i].y)};
    FillWideStroke(t, f.data(), count, closed, pp.width, pp.value, pp.rop2);
    return;
  }
  const int segments = closed ? count : count - 1;
  for (int i = 0; i < segments; ++i) {
    const POINT& a = points[i];
    const POINT& e = points[i + 1 == count ? 0 : i + 1];
    CosmeticLine(t, pp, a.x, a.y, e.x, e.y, *style_position);
    const int len = std::max(std::abs(e.x - a.x), std::abs(e.y - a.y));
    // The style position only matters modulo the pattern period (24 divides every one).
    *style_position += len;
    if (*style_position >= 24) *style_position %= 24;
  }
}

// A solid cosmetic path whose points all lie in a rectangular clip: every segment is
// whole inside, so each is CosmeticLine's unclipped run started at its first pixel
// (step 0, minor offset 0, error M - b), without the clipping arithmetic.
// One such segment; returns its major extent (the style units it covers).
template <PixelFormat F>
int InsideSegment(const Surface& s, std::uint32_t value, int rop2, POINT a, POINT e) {
  const std::ptrdiff_t step_x = BytesPerPixel(F), step_y = s.pitch;
  const int dx = e.x - a.x, dy = e.y - a.y;
  const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const bool xmajor = adx >= ady;
  const int M = xmajor ? adx : ady;
  if (M == 0) return 0;
  const int m = xmajor ? ady : adx;
  const int smaj = (xmajor ? dx : dy) > 0 ? 1 : -1;
  const int smin = (xmajor ? dy : dx) >= 0 ? 1 : -1;
  const std::ptrdiff_t major_step = xmajor ? smaj * step_x : smaj * step_y;
  const std::ptrdiff_t minor_step = xmajor ? smin * step_y : smin * step_x;
  std::uint8_t* p = s.Row(a.y) + static_cast<std::ptrdiff_t>(a.x) * step_x;
  RunLineFormat<F>(p, major_step, minor_step, M, M - (smin > 0 ? 1 : 0), 2 * std::int64_t{m},
                   2 * std::int64_t{M}, value, rop2);
  return M;
}

template <PixelFormat F>
void InsidePath(const Target& t, const PenPaint& pp, const POINT* points, int count, bool closed,
                int* style_position) {
  const int segments = closed ? count : count - 1;
  int style = *style_position;
  for (int i = 0; i < segments; ++i) {
    style += InsideSegment<F>(t.surface, pp.value, pp.rop2, points[i],
                              points[i + 1 == count ? 0 : i + 1]);
    if (style >= 24) style %= 24;
  }
  *style_position = style;
}

bool AllInside(const RECT& box, const POINT* points, int count) {
  for (int i = 0; i < count; ++i) {
    if (points[i].x < box.left || points[i].x >= box.right || points[i].y < box.top ||
        points[i].y >= box.bottom) {
      return false;
    }
  }
  return true;
}

}  // namespace

void StrokePathPlain(const Target& t, const POINT* points, int count, bool closed,
                     int* style_position) {
  PlainPath(t, ResolvePen(t), points, count, closed, style_position);
}

namespace {

void StrokeWith(const Target& t, const PenPaint& pp, const POINT* points, int count, bool closed,
                int* style_position) {
  if (!pp.null && !pp.wide && !pp.style && !t.clip.region && count >= 1 &&
      AllInside(t.clip.box, points, count)) {
    switch (t.surface.format) {
      case PixelFormat::kBgrx32:
        InsidePath<PixelFormat::kBgrx32>(t, pp, points, count, closed, style_position);
        return;
      case PixelFormat::kBgr24:
        InsidePath<PixelFormat::kBgr24>(t, pp, points, count, closed, style_position);
        return;
      case PixelFormat::kMono:
        InsidePath<PixelFormat::kMono>(t, pp, points, count, closed, style_position);
        return;
    }
  }
  PlainPath(t, pp, points, count, closed, style_position);
}

}  // namespace

void StrokePath(const Target& t, const POINT* points, int count, bool closed, int* style_position) {
  StrokeWith(t, ResolvePen(t), points, count, closed, style_position);
}

}  // namespace detail

bool LineTo(HDC dc, int x, int y) {
  detail::Target t;
  if (!detail::GetTarget(dc, &t)) return false;
  detail::DcObj& d = *t.dc;
  const POINT pts[2] = {d.position, POINT{x, y}};
  if (!detail::PointsInRange(pts, 2)) return false;
  if (d.recorder) d.recorder->LineTo(x, y);
  detail::StrokePath(t, pts, 2, false, &d.style_position);
  d.position = POINT{x, y};
  return true;
}

bool LineWithPen(HDC dc, HPEN pen, int x0, int y0, int x1, int y1) {
  detail::DcObj* d = detail::LookupDc(dc);
  const auto* p = detail::LookupAs<detail::PenObj>(pen, detail::Kind::kPen);
  const detail::Object* selected = d ? detail::Lookup(d->pen) : nullptr;
  // The selection is skipped only where it would leave no trace: nothing records it,
  // and neither pen is waiting to be freed by it.
  if (!d || d->recorder || !p || p->delete_pending || !selected || selected->delete_pending) {
    const HGDIOBJ previous = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    const bool drawn = LineTo(dc, x1, y1);
    SelectObject(dc, previous);
    return drawn;
  }
  d->position = POINT{x0, y0};
  d->style_position = 0;
  const auto* bitmap = detail::LookupAs<detail::BitmapObj>(d->bitmap, detail::Kind::kBitmap);
  if (!bitmap) return false;  // cannot happen: a selected bitmap is never freed
  // From the arguments, not read back from the DC just written (a stalled load).
  const POINT pts[2] = {POINT{x0, y0}, POINT{x1, y1}};
  const auto in_range = [](int v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; };
  if (!in_range(x0) || !in_range(y0) || !in_range(x1) || !in_range(y1)) return false;
  if (d->clip_dirty) detail::ResolveClip(*d, bitmap->surface);
  // The common case, a solid one-pixel line whole inside a rectangular clip, is drawn
  // without building a Target or resolving the full pen state: a symbol sends a line
  // per stroke.
  const std::uint32_t style = p->pen.lopnStyle;
  const RECT& box = d->cached.box;
  if (p->pen.lopnWidth.x <= 1 && style != static_cast<std::uint32_t>(PS_NULL) &&
      style != static_cast<std::uint32_t>(PS_DASH) && style != static_cast<std::uint32_t>(PS_DOT) &&
      style != static_cast<std::uint32_t>(PS_DASHDOT) &&
      style != static_cast<std::uint32_t>(PS_DASHDOTDOT) && !d->cached.region &&
      bitmap->surface.format == detail::PixelFormat::kBgrx32 && x0 >= box.left && x0 < box.right &&
      x1 >= box.left && x1 < box.right && y0 >= box.top && y0 < box.bottom && y1 >= box.top &&
      y1 < box.bottom) {
    const int units = detail::InsideSegment<detail::PixelFormat::kBgrx32>(
        bitmap->surface, detail::ToDevice(p->pen.lopnColor, detail::PixelFormat::kBgrx32), d->rop2,
        pts[0], pts[1]);
    d->style_position = units % 24;
    d->position = POINT{x1, y1};
    return true;
  }
  detail::Target t;
  t.dc = d;
  t.surface = bitmap->surface;
  t.clip = d->cached;
  detail::StrokeWith(t, detail::ResolvePen(t, p), pts, 2, false, &d->style_position);
  d->position = POINT{x1, y1};
  return true;
}

namespace detail {
namespace {

// The pixels of one axis-parallel stroke, as rows of [x0, x1) relative to its first point.
// Integer ends and, for wide pens, an axis-parallel body whose corners are the ends plus
// or minus half the width make every shape the same wherever it is drawn.
struct StrokeShape {
  int dx, dy, width;
  std::uint32_t first, count;  // into the span store
  RECT bounds;                 // of the spans, right and bottom exclusive
};
struct RowSpan {
  int y, x0, x1;
};

class ShapeCache {
 public:
  // Called before a batch: a bound on odd batches, a few shapes being the rule. Within a
  // batch shapes and their span positions stay.
  void Trim() {
    if (shapes_.size() >= 256) {
      shapes_.clear();
      spans_.clear();
    }
  }
  // A copy: the store may grow while the shape is in use.
  StrokeShape Get(int dx, int dy, int width) {
    if (width <= 1) width = 1;  // every cosmetic pen draws alike
    for (const StrokeShape& s : shapes_) {
      if (s.dx == dx && s.dy == dy && s.width == width) return s;
    }
    Make(dx, dy, width);
    return shapes_.back();
  }
  const RowSpan* Spans(const StrokeShape& s) const { return spans_.data() + s.first; }

 private:
  static void Collect(void* cache, int y, int x0, int x1) {
    static_cast<ShapeCache*>(cache)->spans_.push_back(RowSpan{y, x0, x1});
  }
  void Make(int dx, int dy, int width) {
    StrokeShape s{dx, dy, width, static_cast<std::uint32_t>(spans_.size()), 0, RECT{}};
    if (width > 1) {
      const PointF ends[2] = {PointF{0, 0}, PointF{double(dx), double(dy)}};
      ScanWideStroke(ends, 2, false, width, -kMaxCoordinate, kMaxCoordinate, Collect, this);
    } else if (dy == 0 && dx != 0) {  // the cosmetic run stops short of its last point
      spans_.push_back(dx > 0 ? RowSpan{0, 0, dx} : RowSpan{0, dx + 1, 1});
    } else if (dx == 0 && dy != 0) {
      for (int k = 0; k < (dy > 0 ? dy : -dy); ++k) {
        spans_.push_back(RowSpan{dy > 0 ? k : -k, 0, 1});
      }
    }
    s.count = static_cast<std::uint32_t>(spans_.size()) - s.first;
    if (s.count > 0) {
      s.bounds = RECT{kMaxCoordinate, kMaxCoordinate, -kMaxCoordinate, -kMaxCoordinate};
      for (std::uint32_t k = s.first; k < s.first + s.count; ++k) {
        const RowSpan& r = spans_[k];
        s.bounds.left = std::min(s.bounds.left, r.x0);
        s.bounds.right = std::max(s.bounds.right, r.x1);
        s.bounds.top = std::min(s.bounds.top, r.y);
        s.bounds.bottom = std::max(s.bounds.bottom, r.y + 1);
      }
    }
    shapes_.push_back(s);
  }

  std::vector<StrokeShape> shapes_;
  std::vector<RowSpan> spans_;
};

ShapeCache& Shapes() {
  static ShapeCache cache;
  return cache;
}

}  // namespace
}  // namespace detail

bool DrawPenStrokes(HDC dc, const PenStroke* strokes, std::size_t count, std::size_t group) {
  detail::DcObj* d = detail::LookupDc(dc);
  detail::Target t;
  if (!d || d->recorder || !detail::GetTarget(d, &t)) return false;
  for (std::size_t k = 0; k < count; ++k) {
    if (strokes[k].a.x != strokes[k].b.x && strokes[k].a.y != strokes[k].b.y) return false;
  }
  detail::ShapeCache& shapes = detail::Shapes();
  shapes.Trim();
  // The shape last drawn at each place of a group: a mark's strokes keep their shapes.
  constexpr std::size_t kRecent = 8;
  std::array<detail::StrokeShape, kRecent> recent{};
  const detail::Surface& s = t.surface;
  const RECT& box = t.clip.box;
  const int rop2 = d->rop2;
  // Where the result does not read the destination, a group drawn again over itself
  // changes nothing, and a solid 32-bit pixel is one store.
  const bool overwrites =
      rop2 == R2_BLACK || rop2 == R2_WHITE || rop2 == R2_COPYPEN || rop2 == R2_NOTCOPYPEN;
  const bool stores = overwrites && s.format == detail::PixelFormat::kBgrx32;
  const auto same = [](const PenStroke& p, const PenStroke& q) {
    return p.a.x == q.a.x && p.a.y == q.a.y && p.b.x == q.b.x && p.b.y == q.b.y &&
           p.width == q.width && p.color == q.color;
  };
  const auto repeats = [&](std::size_t k) {
    if (!overwrites || group == 0 || k < group || k % group != 0 || k + group > count) return false;
    for (std::size_t j = 0; j < group; ++j) {
      if (!same(strokes[k + j], strokes[k + j - group])) return false;
    }
    return true;
  };
  COLORREF last_color = 0;
  std::uint32_t value = detail::ToDevice(last_color, s.format);
  std::uint32_t stored = detail::Rop2(rop2, value, 0) & detail::ValueMask(s.format);
  const auto in_range = [](int v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; };
  for (std::size_t k = 0; k < count; ++k) {
    if (repeats(k)) {
      k += group - 1;
      continue;
    }
    const PenStroke& p = strokes[k];
    d->position = p.a;
    d->style_position = 0;
    if (!in_range(p.a.x) || !in_range(p.a.y) || !in_range(p.b.x) || !in_range(p.b.y)) continue;
    d->position = p.b;
    const int dx = p.b.x - p.a.x, dy = p.b.y - p.a.y;
    if (p.width <= 1) d->style_position = std::max(std::abs(dx), std::abs(dy)) % 24;
    detail::StrokeShape& shape = recent[group > 0 && group <= kRecent ? k % group : 0];
    if (shape.width == 0 || shape.dx != dx || shape.dy != dy ||
        shape.width != (p.width <= 1 ? 1 : p.width)) {
      shape = shapes.Get(dx, dy, p.width);
    }
    if (shape.count == 0) continue;
    if (p.color != last_color) {
      last_color = p.color;
      value = detail::ToDevice(last_color, s.format);
      stored = detail::Rop2(rop2, value, 0) & detail::ValueMask(s.format);
    }
    const detail::RowSpan* spans = shapes.Spans(shape);
    const int ox = p.a.x, oy = p.a.y;
    const bool inside = !t.clip.region && ox + shape.bounds.left >= box.left &&
                        ox + shape.bounds.right <= box.right && oy + shape.bounds.top >= box.top &&
                        oy + shape.bounds.bottom <= box.bottom;
    if (inside && stores && shape.width == 1) {
      // A cosmetic stroke is its bounds: one row or one column.
      std::uint8_t* q = s.Row(oy + shape.bounds.top) +
                        static_cast<std::ptrdiff_t>(ox + shape.bounds.left) * 4;
      if (dy == 0) {
        for (int n = shape.bounds.right - shape.bounds.left; n > 0; --n, q += 4) {
          std::memcpy(q, &stored, 4);
        }
      } else {
        for (int n = shape.bounds.bottom - shape.bounds.top; n > 0; --n, q += s.pitch) {
          std::memcpy(q, &stored, 4);
        }
      }
    } else if (inside && stores) {
      std::uint8_t* origin = s.Row(oy) + static_cast<std::ptrdiff_t>(ox) * 4;
      for (std::uint32_t j = 0; j < shape.count; ++j) {
        std::uint8_t* q = origin + static_cast<std::ptrdiff_t>(spans[j].y) * s.pitch +
                          static_cast<std::ptrdiff_t>(spans[j].x0) * 4;
        for (int n = spans[j].x1 - spans[j].x0; n > 0; --n, q += 4) std::memcpy(q, &stored, 4);
      }
    } else if (inside) {
      for (std::uint32_t j = 0; j < shape.count; ++j) {
        detail::FillSpan(s, oy + spans[j].y, ox + spans[j].x0, ox + spans[j].x1, value, rop2);
      }
    } else {
      detail::SpanPaint sp{&t, value, rop2};
      for (std::uint32_t j = 0; j < shape.count; ++j) {
        detail::PaintSpan(&sp, oy + spans[j].y, ox + spans[j].x0, ox + spans[j].x1);
      }
    }
  }
  return true;
}

namespace {

bool PenTrianglesTarget(detail::DcObj* d, detail::Target& t) {
  return d && !d->recorder && detail::GetTarget(d, &t) && !t.clip.region && d->rop2 == R2_COPYPEN &&
         t.surface.format == detail::PixelFormat::kBgrx32;
}

}  // namespace

bool PenTrianglesDrawable(HDC dc, RECT* box) {
  detail::Target t;
  if (!PenTrianglesTarget(detail::LookupDc(dc), t)) return false;
  if (box) *box = t.clip.box;
  return true;
}

std::size_t DrawPenTriangles(HDC dc, const PenTriangle* triangles, std::size_t count, bool fill,
                             bool as_lines) {
  detail::DcObj* d = detail::LookupDc(dc);
  detail::Target t;
  if (!PenTrianglesTarget(d, t)) return 0;
  const RECT box = t.clip.box;
  const detail::Surface& s = t.surface;
  COLORREF fill_colour = 0, stroke_colour = 0;
  std::uint32_t fill_value = detail::ToDevice(fill_colour, s.format);
  std::uint32_t stroke_value = detail::ToDevice(stroke_colour, s.format);
  // With every corner inside the box a span needs no clipping: it is stored as it comes.
  std::uint32_t stored = detail::Rop2(R2_COPYPEN, fill_value, 0) & detail::ValueMask(s.format);
  const detail::SolidSpans32 store_span{s.top, s.pitch, &stored};
  std::size_t k = 0;
  for (; k < count; ++k) {
    const PenTriangle& tri = triangles[k];
    // Corners inside the box keep every span and segment inside it: no clipping.
    if (!detail::AllInside(box, tri.p, 3)) break;
    if (fill) {
      if (tri.fill != fill_colour) {
        fill_colour = tri.fill;
        fill_value = detail::ToDevice(fill_colour, s.format);
        stored = detail::Rop2(R2_COPYPEN, fill_value, 0) & detail::ValueMask(s.format);
      }
      detail::ScanTriangleWith(tri.p, box.top, box.bottom, store_span);
    }
    if (tri.stroke != stroke_colour) {
      stroke_colour = tri.stroke;
      stroke_value = detail::ToDevice(stroke_colour, s.format);
    }
    detail::InsideSegment<detail::PixelFormat::kBgrx32>(s, stroke_value, R2_COPYPEN, tri.p[0],
                                                        tri.p[1]);
    detail::InsideSegment<detail::PixelFormat::kBgrx32>(s, stroke_value, R2_COPYPEN, tri.p[1],
                                                        tri.p[2]);
    const int units = detail::InsideSegment<detail::PixelFormat::kBgrx32>(
        s, stroke_value, R2_COPYPEN, tri.p[2], tri.p[0]);
    if (as_lines) {
      d->position = tri.p[0];
      d->style_position = units % 24;
    }
  }
  return k;
}

bool Polyline(HDC dc, const POINT* points, int count) {
  detail::Target t;
  if (!detail::GetTarget(dc, &t) || !points || count < 2 || !detail::PointsInRange(points, count))
    return false;
  if (t.dc->recorder) t.dc->recorder->Polyline(points, count);
  int style = 0;
  detail::StrokePath(t, points, count, false, &style);
  return true;
}

bool PolyBezier(HDC dc, const POINT* points, int count) {
  detail::Target t;
  if (!detail::GetTarget(dc, &t) || !points || count < 4 || (count - 1) % 3 != 0 ||
      !detail::PointsInRange(points, count)) {
    return false;
  }
  if (t.dc->recorder) t.dc->recorder->PolyBezier(points, count);
  auto& out = detail::BezierScratch();
  out.clear();
  out.push_back(points[0]);
  for (int c = 0; c + 3 < count; c += 3) {
    const double x0 = points[c].x, y0 = points[c].y, x1 = points[c + 1].x, y1 = points[c + 1].y;
    const double x2 = points[c + 2].x, y2 = points[c + 2].y, x3 = points[c + 3].x,
                 y3 = points[c + 3].y;
    const double length =
        std::hypot(x1 - x0, y1 - y0) + std::hypot(x2 - x1, y2 - y1) + std::hypot(x3 - x2, y3 - y2);
    // Chords of about 4 pixels; very long curves get at most 1024 chords.
    const int n = static_cast<int>(std::clamp(std::ceil(length / 4.0), 1.0, 1024.0));
    for (int j = 1; j <= n; ++j) {
      POINT p;
      if (j == n) {
        p = points[c + 3];
      } else {
        const double u = static_cast<double>(j) / n, v = 1.0 - u;
        const double b0 = v * v * v, b1 = 3 * v * v * u, b2 = 3 * v * u * u, b3 = u * u * u;
        p.x = static_cast<std::int32_t>(std::floor(b0 * x0 + b1 * x1 + b2 * x2 + b3 * x3 + 0.5));
        p.y = static_cast<std::int32_t>(std::floor(b0 * y0 + b1 * y1 + b2 * y2 + b3 * y3 + 0.5));
      }
      if (p.x != out.back().x || p.y != out.back().y) out.push_back(p);
    }
  }
  int style = 0;
  if (out.size() == 1) out.push_back(out[0]);  // a curve that collapses to one point
  detail::StrokePath(t, out.data(), static_cast<int>(out.size()), false, &style);
  return true;
}

}  // namespace mdv::platform::gdi
