// Scan conversion of polygons and wide strokes, and the filled shapes.
//
// A polygon edge from (xt, yt) down to (xb, yb) is active on rows yt <= y < yb (so a
// bottom vertex or edge never fills its own row) and crosses row y at the rational
// x = xt + (y - yt)(xb - xt) / (yb - yt). The pixels of a span between crossings xa and
// xb are ceil(xa) .. ceil(xb) - 1: left boundaries in, right boundaries out. The ceiling
// is carried from row to row as quotient and remainder, so the walk is exact in integers
// and needs no division per row.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/gdi/gdi_p.h"

namespace mdv::platform::gdi {
namespace detail {
namespace {

// Coordinates lie within kMaxCoordinate (2^27), so every quantity of an edge fits in 32
// bits; only the crossing of a row below the top needs a 64-bit product.
struct Edge {
  int ytop;
  int ybot;
  int dir;  // +1 for an edge drawn downwards, -1 upwards
  int xt, dx, den, dq, dr;
  int q, rem;  // ceil of the crossing on the current row, and q * den - exact
};

struct Crossing {
  std::int64_t x;
  std::int64_t dir;  // 64 bits: no padding, so a crossing is stored and reloaded whole
};

struct ScanScratch {
  std::vector<Edge> edges;
  std::vector<std::uint32_t> active;
  std::vector<Crossing> crossings;
};
ScanScratch& ScanBuffers() {
  static ScanScratch s;
  return s;
}

void SortCrossings(std::vector<Crossing>& c) {
  auto less = [](const Crossing& a, const Crossing& b) { return a.x < b.x; };
  if (c.size() > 16) {
    std::sort(c.begin(), c.end(), less);
    return;
  }
  for (std::size_t i = 1; i < c.size(); ++i) {
    const Crossing v = c[i];
    std::size_t j = i;
    for (; j > 0 && v.x < c[j - 1].x; --j) c[j] = c[j - 1];
    c[j] = v;
  }
}

struct Capsule {
  PointF a, b;
  double ymin, ymax;
  PointF corners[4];  // the swept rectangle, empty for a point
  bool has_body;
};

// The closed x-interval of the capsule on the horizontal line y; false when it misses.
bool CapsuleRow(const Capsule& c, double r, double y, double* lo, double* hi) {
  double l = std::numeric_limits<double>::infinity(), h = -l;
  for (const PointF& p : {c.a, c.b}) {
    const double d = y - p.y;
    if (std::fabs(d) <= r) {
      const double w = std::sqrt(r * r - d * d);
      l = std::min(l, p.x - w);
      h = std::max(h, p.x + w);
    }
  }
  if (c.has_body) {
    for (int i = 0; i < 4; ++i) {
      const PointF& p = c.corners[i];
      const PointF& q = c.corners[(i + 1) & 3];
      if ((p.y <= y && y <= q.y) || (q.y <= y && y <= p.y)) {
        if (p.y == q.y) {
          l = std::min({l, p.x, q.x});
          h = std::max({h, p.x, q.x});
        } else {
          const double x = p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
          l = std::min(l, x);
          h = std::max(h, x);
        }
      }
    }
  }
  if (l > h) return false;
  *lo = l;
  *hi = h;
  return true;
}

int CeilToInt(double v) {
  const double limit = 1 << 30;
  return static_cast<int>(std::ceil(std::clamp(v, -limit, limit)));
}

// The spans of a row with any number of crossings.
void EmitRow(ScanScratch& s, int y, bool winding, SpanSink sink, void* context) {
  s.crossings.clear();
  for (std::uint32_t k : s.active) s.crossings.push_back(Crossing{s.edges[k].q, s.edges[k].dir});
  SortCrossings(s.crossings);
  const std::size_t n = s.crossings.size();
  if (!winding) {
    for (std::size_t k = 0; k + 1 < n; k += 2) {
      const std::int64_t a = s.crossings[k].x, b = s.crossings[k + 1].x;
      if (a < b) sink(context, y, static_cast<int>(a), static_cast<int>(b));
    }
  } else {
    int w = 0;
    std::int64_t start = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const int nw = w + static_cast<int>(s.crossings[k].dir);
      if (w == 0 && nw != 0) {
        start = s.crossings[k].x;
      } else if (w != 0 && nw == 0 && start < s.crossings[k].x) {
        sink(context, y, static_cast<int>(start), static_cast<int>(s.crossings[k].x));
      }
      w = nw;
    }
  }
}

}  // namespace

bool PointsInRange(const POINT* points, int count) {
  for (int i = 0; i < count; ++i) {
    if (points[i].x < -kMaxCoordinate || points[i].x > kMaxCoordinate ||
        points[i].y < -kMaxCoordinate || points[i].y > kMaxCoordinate) {
      return false;
    }
  }
  return true;
}

void ScanPolygon(const POINT* points, int count, bool winding, int row_begin, int row_end,
                 SpanSink sink, void* context) {
  ScanScratch& s = ScanBuffers();
  s.edges.resize(static_cast<std::size_t>(count));
  std::size_t edge_count = 0;
  int ymin = INT_MAX, ymax = INT_MIN;
  for (int i = 0; i < count; ++i) {
    const POINT& a = points[i];
    const POINT& b = points[i + 1 == count ? 0 : i + 1];
    if (a.y == b.y) continue;  // horizontal edges cross no row
    const POINT& top = a.y < b.y ? a : b;
    const POINT& bot = a.y < b.y ? b : a;
    Edge& e = s.edges[edge_count++];
    e.ytop = top.y;
    e.ybot = bot.y;
    e.dir = a.y < b.y ? 1 : -1;
    e.xt = top.x;
    e.dx = bot.x - top.x;
    e.den = bot.y - top.y;
    e.dq = e.dx / e.den;
    if (e.dq * e.den != e.dx && e.dx < 0) --e.dq;  // floor
    e.dr = e.dx - e.dq * e.den;
    ymin = std::min(ymin, e.ytop);
    ymax = std::max(ymax, e.ybot);
  }
  s.edges.resize(edge_count);
  if (s.edges.empty()) return;
  const int y0 = std::max(row_begin, ymin), y1 = std::min(row_end, ymax);
  if (y0 >= y1) return;
  // By top row: an insertion sort for the few edges of most shapes.
  if (edge_count > 16) {
    std::sort(s.edges.begin(), s.edges.end(),
                     [](const Edge& a, const Edge& b) { return a.ytop < b.ytop; });
  } else {
    for (std::size_t i = 1; i < edge_count; ++i) {
      const Edge v = s.edges[i];
      std::size_t j = i;
      for (; j > 0 && v.ytop < s.edges[j - 1].ytop; --j) s.edges[j] = s.edges[j - 1];
      s.edges[j] = v;
    }
  }
  s.active.clear();
  std::size_t next = 0;
  for (int y = y0; y < y1; ++y) {
    std::size_t keep = 0;
    for (std::uint32_t k : s.active) {
      if (s.edges[k].ybot > y) s.active[keep++] = k;
    }
    s.active.resize(keep);
    while (next < s.edges.size() && s.edges[next].ytop <= y) {
      Edge& e = s.edges[next];
      if (e.ybot > y) {
        if (y == e.ytop) {
          e.q = e.xt;
          e.rem = 0;
        } else {
          const std::int64_t value = static_cast<std::int64_t>(e.xt) * e.den +
                                     static_cast<std::int64_t>(y - e.ytop) * e.dx;
          const std::int64_t q = CeilDiv(value, e.den);
          e.q = static_cast<int>(q);
          e.rem = static_cast<int>(q * e.den - value);
        }
        s.active.push_back(static_cast<std::uint32_t>(next));
      }
      ++next;
    }
    if (s.active.size() == 2) {
      // A convex row (every row of a triangle): one span, whatever the fill mode.
      int a = s.edges[s.active[0]].q, b = s.edges[s.active[1]].q;
      if (a > b) std::swap(a, b);
      const bool filled = !winding || s.edges[s.active[0]].dir != s.edges[s.active[1]].dir;
      if (a < b && filled) sink(context, y, a, b);
    } else {
      EmitRow(s, y, winding, sink, context);
    }
    for (std::uint32_t k : s.active) {
      Edge& e = s.edges[k];
      e.q += e.dq;
      e.rem -= e.dr;
      if (e.rem < 0) {
        ++e.q;
        e.rem += e.den;
      }
    }
  }
}

void ScanTriangle(const POINT* points, int row_begin, int row_end, SpanSink sink,
                  void* context) {
  ScanTriangleWith(points, row_begin, row_end,
                   [sink, context](int y, int x0, int x1) { sink(context, y, x0, x1); });
}

void ScanPolygonOrTriangle(const POINT* points, int count, bool winding, int row_begin,
                           int row_end, SpanSink sink, void* context) {
  const bool closing_repeat =
      count == 4 && points[3].x == points[0].x && points[3].y == points[0].y;
  if (count == 3 || closing_repeat) {
    ScanTriangle(points, row_begin, row_end, sink, context);
  } else {
    ScanPolygon(points, count, winding, row_begin, row_end, sink, context);
  }
}

void ScanWideStroke(const PointF* points, int count, bool closed, double width, int row_begin,
                    int row_end, SpanSink sink, void* context) {
  static std::vector<Capsule> capsules;
  static std::vector<Interval> spans;
  capsules.clear();
  if (count < 1) return;
  const double r = width / 2.0;
  const int segments = count == 1 ? 1 : (closed ? count : count - 1);
  double ymin = std::numeric_limits<double>::infinity(), ymax = -ymin;
  for (int i = 0; i < segments; ++i) {
    Capsule c{};
    c.a = points[i];
    c.b = points[count == 1 ? 0 : (i + 1) % count];
    c.ymin = std::min(c.a.y, c.b.y) - r;
    c.ymax = std::max(c.a.y, c.b.y) + r;
    const double dx = c.b.x - c.a.x, dy = c.b.y - c.a.y;
    const double len = std::hypot(dx, dy);
    c.has_body = len > 0;
    if (c.has_body) {
      const double nx = -dy / len * r, ny = dx / len * r;
      c.corners[0] = PointF{c.a.x + nx, c.a.y + ny};
      c.corners[1] = PointF{c.b.x + nx, c.b.y + ny};
      c.corners[2] = PointF{c.b.x - nx, c.b.y - ny};
      c.corners[3] = PointF{c.a.x - nx, c.a.y - ny};
    }
    ymin = std::min(ymin, c.ymin);
    ymax = std::max(ymax, c.ymax);
    capsules.push_back(c);
  }
  // Rows y with ymin <= y < ymax: a bottom tangent never fills its own row.
  const int y0 = std::max(row_begin, CeilToInt(ymin));
  const int y1 = std::min(row_end, CeilToInt(ymax));
  for (int y = y0; y < y1; ++y) {
    spans.clear();
    for (const Capsule& c : capsules) {
      if (y < c.ymin || y >= c.ymax) continue;
      double lo, hi;
      if (!CapsuleRow(c, r, y, &lo, &hi)) continue;
      const int a = CeilToInt(lo), b = CeilToInt(hi);
      if (a < b) spans.push_back(Interval{a, b});
    }
    if (spans.empty()) continue;
    std::sort(spans.begin(), spans.end(),
              [](const Interval& p, const Interval& q) { return p.left < q.left; });
    Interval cur = spans[0];
    for (std::size_t k = 1; k < spans.size(); ++k) {
      if (spans[k].left <= cur.right) {
        cur.right = std::max(cur.right, spans[k].right);
      } else {
        sink(context, y, cur.left, cur.right);
        cur = spans[k];
      }
    }
    sink(context, y, cur.left, cur.right);
  }
}

void FillPolygonSolid(const Target& t, const POINT* points, int count, std::uint32_t value) {
  if (count < 2 || !PointsInRange(points, count)) return;
  SpanPaint sp{&t, value, R2_COPYPEN};
  ScanPolygon(points, count, false, t.clip.box.top, t.clip.box.bottom, PaintSpan, &sp);
}

}  // namespace detail

bool Polygon(HDC dc, const POINT* points, int count) {
  detail::Target t;
  if (!detail::GetTarget(dc, &t) || !points || count < 2 || !detail::PointsInRange(points, count))
    return false;
  if (t.dc->recorder) t.dc->recorder->Polygon(points, count);
  const auto* brush = detail::LookupAs<detail::BrushObj>(t.dc->brush, detail::Kind::kBrush);
  if (brush && brush->brush.lbStyle == BS_SOLID) {
    detail::SpanPaint sp{&t, ToDevice(brush->brush.lbColor, t.surface.format), t.dc->rop2};
    detail::ScanPolygonOrTriangle(points, count, t.dc->fill_mode == WINDING, t.clip.box.top,
                          t.clip.box.bottom, detail::PaintSpan, &sp);
  }
  int style = 0;
  detail::StrokePath(t, points, count, true, &style);
  return true;
}

bool Rectangle(HDC dc, int left, int top, int right, int bottom) {
  detail::Target t;
  if (!detail::GetTarget(dc, &t)) return false;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const POINT corners[2] = {POINT{left, top}, POINT{right, bottom}};
  if (!detail::PointsInRange(corners, 2)) return false;
  if (t.dc->recorder) t.dc->recorder->Rectangle(left, top, right, bottom);
  if (right == left || bottom == top) return true;
  const auto* brush = detail::LookupAs<detail::BrushObj>(t.dc->brush, detail::Kind::kBrush);
  if (brush && brush->brush.lbStyle == BS_SOLID) {
    detail::SpanPaint sp{&t, ToDevice(brush->brush.lbColor, t.surface.format), t.dc->rop2};
    for (int y = std::max(top, t.clip.box.top); y < std::min(bottom - 1, t.clip.box.bottom); ++y) {
      detail::PaintSpan(&sp, y, left, right - 1);
    }
  }
  const auto* pen = detail::LookupAs<detail::PenObj>(t.dc->pen, detail::Kind::kPen);
  if (!pen || pen->pen.lopnStyle == static_cast<std::uint32_t>(PS_NULL)) return true;
  const int width = pen->pen.lopnWidth.x;
  if (width <= 1) {
    const POINT frame[4] = {POINT{left, top}, POINT{right - 1, top}, POINT{right - 1, bottom - 1},
                            POINT{left, bottom - 1}};
    int style = 0;
    detail::StrokePath(t, frame, 4, true, &style);
    return true;
  }
  // A wide frame is centred on the cosmetic frame, or kept inside the bounds.
  const double inset =
      pen->pen.lopnStyle == static_cast<std::uint32_t>(PS_INSIDEFRAME) ? (width - 1) / 2.0 : 0.0;
  const detail::PointF frame[4] = {detail::PointF{left + inset, top + inset},
                                   detail::PointF{right - 1 - inset, top + inset},
                                   detail::PointF{right - 1 - inset, bottom - 1 - inset},
                                   detail::PointF{left + inset, bottom - 1 - inset}};
  detail::FillWideStroke(t, frame, 4, true, width,
                         detail::ToDevice(pen->pen.lopnColor, t.surface.format), t.dc->rop2);
  return true;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  detail::Target t;
  const auto* b = detail::LookupAs<detail::BrushObj>(brush, detail::Kind::kBrush);
  if (!detail::GetTarget(dc, &t) || !rect || !b || b->delete_pending) return 0;
  if (t.dc->recorder) t.dc->recorder->FillRect(*rect, brush);
  if (b->brush.lbStyle != BS_SOLID) return 1;
  detail::SpanPaint sp{&t, ToDevice(b->brush.lbColor, t.surface.format), R2_COPYPEN};
  const int y0 = std::max(rect->top, t.clip.box.top),
            y1 = std::min(rect->bottom, t.clip.box.bottom);
  for (int y = y0; y < y1; ++y) detail::PaintSpan(&sp, y, rect->left, rect->right);
  return 1;
}

}  // namespace mdv::platform::gdi
