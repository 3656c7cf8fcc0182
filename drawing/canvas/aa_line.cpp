// Anti-aliased lines of the back buffer.
//
// The line is a rectangle one pixel wide around the segment, half a pixel longer at each
// end. Two edge walks follow its long edges along the major axis and work out how much of
// each pixel they cross lies inside; two crossing walks add the corner pieces cut off
// where an edge crosses a pixel boundary of the minor axis. Coverage turns into a blend
// weight through a square-root table, and the line colour is mixed into the pixel with at
// most 250/255 of its strength. Pixels reached by several walks are blended once per walk.
//
// Numbers keep their stored types: the set-up and the weights are single precision,
// the walk's edge coordinate, thresholds K and M and the loop counters double precision.
// Rounding is to nearest with halves to even, "Int" is the floor; both must match
// bit for bit, since the step tests compare accumulated values.
//
// On the buffer's own raster the weights are blended straight into the DIB memory; on any
// other target (the printer page, a metafile, a buffer under a complex clip region) each
// pixel goes through BlendPixel, a GDI read and write.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "drawing/canvas/surface.h"

namespace mdv::drawing {

namespace gdi = platform::gdi;

namespace {

// 1.5 x 2^52: adding and subtracting it rounds to the nearest integer, halves to even,
// in the default rounding mode, for |v| < 2^51. Cheaper than a library call per pixel.
constexpr double kRoundMagic = 6755399441055744.0;

inline double Round(double v) { return (v + kRoundMagic) - kRoundMagic; }

// The floor, for |v| < 2^63.
inline double Int(double v) {
  const double t = static_cast<double>(static_cast<std::int64_t>(v));
  return t > v ? t - 1.0 : t;
}

// End points beyond this bound would give pixel coordinates outside 16 bits, which the
// walks were written for; such segments are clipped to the drawable area first.
constexpr float kWalkLimit = 32000.0f;
// Margin around the drawable area kept when clipping, so that the pixels at its border get
// the same weights as from the unclipped segment up to rounding.
constexpr double kWalkClipMargin = 8.0;

struct Tables {
  const float* gamma;  // 0..255
  const float* area;   // 0..128
};

// G(idx(a)): the weight of a pixel with coverage a. A coverage outside 0..1
// would be a subscript error; the walks keep within it on every line tried, and an index
// that rounding pushed out would be held to the table's ends rather than stop a drawing.
inline float Weight(const Tables& tb, float a) {
  const float scaled = 255.0f * a;
  double i = Round(static_cast<double>(scaled));
  if (!(i >= 0.0)) i = 0.0;  // NaN too
  if (i > 255.0) i = 255.0;
  return tb.gamma[static_cast<int>(i)];
}

// A(Int(d x 128)), held to 0..128 like Weight.
inline float Area(const Tables& tb, double d) {
  double j = Int(d * 128.0);
  if (!(j >= 0.0)) j = 0.0;
  if (j > 128.0) j = 128.0;
  return tb.area[static_cast<int>(j)];
}

// One walk along a long edge, stepping along the major axis. Thresholds are taken from
// the far boundary u of the edge's pixel (an upper walk: the edge moves to the next pixel
// when e > M) or from its near boundary t (a lower walk: it moves back when e < M).
struct EdgeWalk {
  double from, to;
  double step;         // +1 or -1
  double offset;       // the pixel's major coordinate is Int(L + offset)
  double e, de;        // the edge's minor coordinate and its change per step
  bool upper;
  bool full_walk;      // plots every pixel, full when the test holds; else only where it holds
  bool below;          // the test is e < K (else e > K)
  bool inclusive;      // the partial coverage switches at e >= M (else e > M)
  float q;             // K = u - q, or t + q
  float r;             // M = u - r or t + r; V = t - r/2 or u + r/2
  float coef;          // corner coverage 1 + coef A(...)
};

// One walk along a long edge stepping along the minor axis, adding the corner piece
// where the edge crosses each pixel boundary: a = coef A(Int(d x 128)).
struct CrossWalk {
  double from, to;
  double step;
  double offset;
  double e, de;        // the edge's major coordinate at the boundary
  bool from_near;      // d = e - j + 0.5 (else j + 0.5 - e)
  float coef;
};

inline bool InLoop(double l, double to, double step) { return step > 0 ? l <= to : l >= to; }

// How many times a loop from `from` to `to` (both ends included) in steps of +-1 runs.
// The ends are whole or half pixels, so the count is exact and the pixel coordinate can
// step as a whole number.
inline int LoopCount(double from, double to, double step) {
  const double n = (to - from) * step;
  return n < 0 ? 0 : static_cast<int>(n) + 1;
}

// The walk, the tables and the plotter are taken by value: the plotter's byte stores may
// alias anything reached through a reference, which would reload every field per pixel.
template <class Plot>
void RunEdge(const EdgeWalk w, bool steep, const Tables tb, float full_weight, Plot plot) {
  double e = w.e;
  int i = static_cast<int>(Round(e));
  float t = static_cast<float>(i - 0.5);
  float u = t + 1.0f;
  double K, M;
  float V;
  if (w.upper) {
    K = u - w.q;
    M = u - w.r;
    V = t - w.r / 2.0f;
  } else {
    K = t + w.q;
    M = t + w.r;
    V = u + w.r / 2.0f;
  }
  const int n = LoopCount(w.from, w.to, w.step);
  const int di = w.step > 0 ? 1 : -1;
  int major = static_cast<int>(Int(w.from + w.offset));
  for (int step = 0; step < n; ++step, major += di) {
    const int px = steep ? i : major;
    const int py = steep ? major : i;
    const bool test = w.below ? e < K : e > K;
    if (w.full_walk && test) {
      plot(px, py, full_weight);
    } else if (w.full_walk || test) {
      const bool past = w.inclusive ? e >= M : e > M;
      float a;
      if (w.upper) {
        a = past ? 1.0f + w.coef * Area(tb, u - e) : static_cast<float>(e - V);
      } else {
        a = past ? static_cast<float>(V - e) : 1.0f + w.coef * Area(tb, e - t);
      }
      plot(px, py, Weight(tb, a));
    }
    if (w.upper) {
      if (e > M) {
        ++i;
        u += 1.0f;
        K += 1.0;
        M += 1.0;
        V += 1.0f;
      }
    } else if (e < M) {
      --i;
      t -= 1.0f;
      K -= 1.0;
      M -= 1.0;
      V -= 1.0f;
    }
    e += w.de;
  }
}

template <class Plot>
void RunCross(const CrossWalk w, bool steep, const Tables tb, Plot plot) {
  double e = w.e;
  const int n = LoopCount(w.from, w.to, w.step);
  const int di = w.step > 0 ? 1 : -1;
  int major = static_cast<int>(Int(w.from + w.offset));
  for (int step = 0; step < n; ++step, major += di) {
    const double j = Round(e);
    const double d = w.from_near ? (e - j) + 0.5 : (j + 0.5) - e;
    const float a = w.coef * Area(tb, d);
    const int ji = static_cast<int>(j);
    if (steep) {
      plot(major, ji, Weight(tb, a));
    } else {
      plot(ji, major, Weight(tb, a));
    }
    e += w.de;
  }
}

struct PointF {
  float x, y;
};

// The walks of one segment, handing (column, row, weight) to plot.
template <class Plot>
void WalkLine(const Tables& tb, float x1, float y1, float x2, float y2, Plot& plot) {
  // A is the left end point; with x1 = x2 the second one.
  const float xa = x1 < x2 ? x1 : x2, ya = x1 < x2 ? y1 : y2;
  const float xb = x1 < x2 ? x2 : x1, yb = x1 < x2 ? y2 : y1;

  float m = 0.0f, w = 0.0f, m2 = 0.0f;
  bool horizontal = ya == yb;  // tested first: a zero-length segment lands here
  bool vertical = !horizontal && xa == xb;
  if (!horizontal && !vertical) {
    m = (yb - ya) / (xb - xa);
    w = -1.0f / m;
    m2 = m * m;
    // A slope beyond the float range (end points a hair apart in one axis, as near 0) was
    // an overflow error; such a line is drawn along the axis it follows.
    if (!std::isfinite(m) || !std::isfinite(w) || !std::isfinite(m2) || m == 0.0f) {
      vertical = !(std::fabs(m) <= 1.0f);
      horizontal = !vertical;
    }
  }
  if (horizontal || vertical) {
    // One row or column split between the pixel holding the line's lower (or left)
    // edge and the one before it.
    const float p1x = xa - 0.5f, p1y = ya + 0.5f;
    const float p2x = xb + 0.5f, p2y = yb + 0.5f;
    if (horizontal) {
      const double j = Round(p1y);
      const float a = static_cast<float>(p1y - j) + 0.5f;
      const float g = Weight(tb, a), rest = 1.0f - g;
      const int jr = static_cast<int>(j);
      for (double x = Round(p1x) + 1.5; x <= Round(p2x) - 0.5; x += 1.0) {
        const int col = static_cast<int>(Int(x));
        plot(col, jr, g);
        plot(col, jr - 1, rest);
      }
    } else {
      const double j = Round(p1x);
      const float a = static_cast<float>(p1x - j) + 0.5f;
      const float g = Weight(tb, a), rest = 1.0f - g;
      const int jc = static_cast<int>(j);
      const double s = yb > ya ? 1.0 : -1.0;
      const double to = Round(p2y) + 1.5;
      for (double y = Round(p1y) - 0.5; InLoop(y, to, s); y += s) {
        const int row = static_cast<int>(Int(y));
        plot(jc, row, g);
        plot(jc - 1, row, rest);
      }
    }
    return;
  }

  const float c = static_cast<float>(1.0 / std::sqrt(static_cast<double>(1.0f + m2)));
  const float am = std::fabs(m), aw = std::fabs(w);
  const float k = 1.0f - ((c - am) + m2 * c);
  const float wk = aw * k;
  const float h = c / 2.0f;
  const float hm = m * h;
  const PointF p1{xa - h - hm, ya + h - hm};
  const PointF p2{xb + h - hm, yb + h + hm};
  const PointF p3{xb + h + hm, yb - h + hm};
  const PointF p4{xa - h + hm, ya - h - hm};
  const float ci = static_cast<float>(255.0 * (1.0 - 0.5 * k * wk));
  double n = Round(static_cast<double>(ci));
  if (!(n >= 0.0)) n = 0.0;
  if (n > 255.0) n = 255.0;
  const float full_weight = tb.gamma[static_cast<int>(n)];

  const double dm = m, dw = w;
  auto R = [](float v) { return Round(static_cast<double>(v)); };

  if (m > 0 && m <= 1) {
    const EdgeWalk e1{R(p1.x) + 1.5, R(p2.x) - 1.5, 1, 1,
                      p1.y + dm * ((R(p1.x) + 1.5) - p1.x), dm,
                      true, true, false, false, k, m, w};
    const EdgeWalk e2{R(p3.x) - 1.5, R(p4.x) + 1.5, -1, 0,
                      p3.y - dm * ((p3.x - R(p3.x)) + 1.5), -dm,
                      false, false, false, false, k, m, w};
    const CrossWalk c1{R(p3.y) - 0.5, R(p4.y) + 1.5, -1, 0,
                       p3.x + dw * ((p3.y - R(p3.y)) + 0.5), dw, true, m};
    const CrossWalk c2{R(p1.y) + 0.5, R(p2.y) - 0.5, 1, 1,
                       p1.x - dw * ((R(p1.y) + 0.5) - p1.y), -dw, false, m};
    RunEdge(e1, false, tb, full_weight, plot);
    RunEdge(e2, false, tb, full_weight, plot);
    RunCross(c1, false, tb, plot);
    RunCross(c2, false, tb, plot);
  } else if (m > 1) {
    const EdgeWalk e1{R(p4.y) + 1.5, R(p3.y) - 0.5, 1, 1,
                      p4.x - dw * ((R(p4.y) + 1.5) - p4.y), -dw,
                      true, true, false, false, wk, -w, -m};
    const EdgeWalk e2{R(p2.y) - 0.5, R(p1.y) + 1.5, -1, 0,
                      p2.x + dw * ((p2.y - R(p2.y)) + 0.5), dw,
                      false, false, false, true, wk, -w, -m};
    const CrossWalk c1{R(p4.x) + 0.5, R(p3.x) - 1.5, 1, 1,
                       p4.y + dm * ((R(p4.x) + 0.5) - p4.x), dm, false, -w};
    const CrossWalk c2{R(p1.x) + 1.5, R(p2.x) - 0.5, 1, 0,
                       p1.y + dm * ((R(p1.x) + 1.5) - p1.x), dm, true, -w};
    RunEdge(e1, true, tb, full_weight, plot);
    RunEdge(e2, true, tb, full_weight, plot);
    RunCross(c1, true, tb, plot);
    RunCross(c2, true, tb, plot);
  } else if (m > -1) {
    const EdgeWalk e1{R(p4.x) + 1.5, R(p3.x) - 1.5, 1, 1,
                      p4.y + dm * ((R(p4.x) + 1.5) - p4.x), dm,
                      false, true, true, true, k, -m, -w};
    const EdgeWalk e2{R(p2.x) - 1.5, R(p1.x) + 1.5, -1, 0,
                      p2.y - dm * ((p2.x - R(p2.x)) + 1.5), -dm,
                      true, false, true, true, k, -m, -w};
    const CrossWalk c1{R(p1.y) - 1.5, R(p2.y) + 0.5, -1, 1,
                       p1.x + dw * ((p1.y - R(p1.y)) + 1.5), dw, true, -m};
    const CrossWalk c2{R(p3.y) + 1.5, R(p4.y) - 0.5, 1, 0,
                       p3.x - dw * ((R(p3.y) + 1.5) - p3.y), -dw, false, -m};
    RunEdge(e1, false, tb, full_weight, plot);
    RunEdge(e2, false, tb, full_weight, plot);
    RunCross(c1, false, tb, plot);
    RunCross(c2, false, tb, plot);
  } else {
    const EdgeWalk e1{R(p1.y) - 1.5, R(p2.y) + 1.5, -1, 0,
                      p1.x + dw * ((p1.y - R(p1.y)) + 1.5), dw,
                      true, true, false, false, wk, w, m};
    const EdgeWalk e2{R(p3.y) + 1.5, R(p4.y) - 1.5, 1, 1,
                      p3.x - dw * ((R(p3.y) + 1.5) - p3.y), -dw,
                      false, false, false, true, wk, w, m};
    const CrossWalk c1{R(p2.x) - 2.5, R(p1.x) + 0.5, -1, 1,
                       p2.y - dm * ((p2.x - R(p2.x)) + 2.5), -dm, true, w};
    const CrossWalk c2{R(p4.x) + 1.5, R(p3.x) - 0.5, 1, 0,
                       p4.y + dm * ((R(p4.x) + 1.5) - p4.x), dm, false, w};
    RunEdge(e1, true, tb, full_weight, plot);
    RunEdge(e2, true, tb, full_weight, plot);
    RunCross(c1, true, tb, plot);
    RunCross(c2, true, tb, plot);
  }
}

// Liang-Barsky: cuts the segment to the box; false when nothing of it is inside.
bool ClipSegment(double xmin, double ymin, double xmax, double ymax, float& x1, float& y1,
                 float& x2, float& y2) {
  const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  double t0 = 0.0, t1 = 1.0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - xmin, xmax - x1, y1 - ymin, ymax - y1};
  for (int s = 0; s < 4; ++s) {
    if (p[s] == 0.0) {
      if (q[s] < 0.0) return false;
      continue;
    }
    const double r = q[s] / p[s];
    if (p[s] < 0.0) {
      if (r > t1) return false;
      if (r > t0) t0 = r;
    } else {
      if (r < t0) return false;
      if (r < t1) t1 = r;
    }
  }
  const double ax = x1 + t0 * dx, ay = y1 + t0 * dy;
  const double bx = x1 + t1 * dx, by = y1 + t1 * dy;
  x1 = static_cast<float>(ax);
  y1 = static_cast<float>(ay);
  x2 = static_cast<float>(bx);
  y2 = static_cast<float>(by);
  return true;
}

// BlendPixel's arithmetic on one channel: bg - alpha (bg - line), rounded half to even.
// In double the product of the single-precision alpha and a whole number is exact.
inline std::uint8_t BlendChannel(std::uint8_t bg, double alpha, int line) {
  const double v = bg - alpha * static_cast<double>(static_cast<int>(bg) - line);
  return static_cast<std::uint8_t>(static_cast<int>(Round(v)));
}

// Blends straight into the buffer's DIB memory (rows bottom-up), within the clip box.
struct DirectPlot {
  std::uint8_t* top;         // row 0 of the picture
  std::ptrdiff_t pitch;      // bytes from one row of the picture to the next (negative)
  int bytes_per_pixel;
  gdi::RECT box;
  float max_alpha;           // MaxAlpha / 255
  int r, g, b;

  void operator()(int x, int y, float f) const {
    if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return;
    std::uint8_t* p = top + static_cast<std::ptrdiff_t>(y) * pitch +
                      static_cast<std::ptrdiff_t>(x) * bytes_per_pixel;
    const double alpha = max_alpha * f;
    p[0] = BlendChannel(p[0], alpha, b);
    p[1] = BlendChannel(p[1], alpha, g);
    p[2] = BlendChannel(p[2], alpha, r);
    if (bytes_per_pixel == 4) p[3] = 0;
  }
};

}  // namespace

void SURFACE::BlendPixel(std::int16_t px, std::int16_t py, float f) {
  const gdi::HDC dc = hDC();
  // A pixel GDI cannot read comes back as CLR_INVALID, which reads as -1.
  const double c = static_cast<std::int32_t>(gdi::GetPixel(dc, px, py));
  const double bd = Int(c / 65536.0);
  const double gd = Int((c - bd * 65536.0) / 256.0);
  const double rd = c - bd * 65536.0 - gd * 256.0;
  auto clamp = [](double v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  const double alpha = (static_cast<float>(MaxAlpha_) / 255.0f) * f;
  const std::uint8_t r = BlendChannel(clamp(rd), alpha, LineR_);
  const std::uint8_t g = BlendChannel(clamp(gd), alpha, LineG_);
  const std::uint8_t b = BlendChannel(clamp(bd), alpha, LineB_);
  gdi::SetPixelV(dc, px, py, gdi::RGB(r, g, b));
}

void SURFACE::xLineAA(float x1, float y1, float x2, float y2) {
  if (!aa_tables_filled_) {
    // The gamma exponent 1 / (1 + 255 / 255) is 0.5: a square root.
    GammaTable_[0] = 0.0f;
    for (int i = 1; i <= 254; ++i) {
      GammaTable_[static_cast<std::size_t>(i)] = static_cast<float>(std::sqrt(i / 255.0));
    }
    GammaTable_[255] = 1.0f;
    // The area cut from a unit square by a 45-degree edge entering i/128 from a corner.
    AreaTable_[0] = 0.0f;
    for (int i = 1; i <= 127; ++i) {
      const double d = i / 128.0;
      AreaTable_[static_cast<std::size_t>(i)] = static_cast<float>(d * d / 2.0);
    }
    AreaTable_[128] = 0.5f;
    aa_tables_filled_ = true;
  }
  const Tables tables{GammaTable_.data(), AreaTable_.data()};

  const gdi::HDC dc = hDC();
  gdi::RECT box;
  const int clip_type = gdi::GetClipBox(dc, &box);
  if (clip_type == gdi::REGION_ERROR) return;  // no target: GDI would draw nothing

  const auto within = [](float v) { return v >= -kWalkLimit && v <= kWalkLimit; };
  if (!within(x1) || !within(y1) || !within(x2) || !within(y2)) {
    const double lim = kWalkLimit;
    const double xmin = std::fmax(box.left - kWalkClipMargin, -lim);
    const double ymin = std::fmax(box.top - kWalkClipMargin, -lim);
    const double xmax = std::fmin(box.right + kWalkClipMargin, lim);
    const double ymax = std::fmin(box.bottom + kWalkClipMargin, lim);
    if (!(xmin < xmax && ymin < ymax)) return;
    if (!ClipSegment(xmin, ymin, xmax, ymax, x1, y1, x2, y2)) return;
  }

  gdi::BITMAP bm;
  const bool own_raster =
      dc == memory_dc_ && bitmap_ != 0 && bits_ != nullptr &&
      gdi::GetCurrentObject(dc, gdi::OBJ_BITMAP) == bitmap_ &&
      gdi::GetObject(bitmap_, static_cast<int>(sizeof bm), &bm) == static_cast<int>(sizeof bm) &&
      bm.bmBits == bits_ && (bm.bmBitsPixel == 24 || bm.bmBitsPixel == 32) &&
      bitmap_info_.bmiHeader.biHeight == bm.bmHeight && bm.bmHeight > 0;
  if (own_raster && clip_type != gdi::COMPLEXREGION) {
    DirectPlot plot;
    plot.pitch = -static_cast<std::ptrdiff_t>(bm.bmWidthBytes);
    plot.top = static_cast<std::uint8_t*>(bits_) +
               static_cast<std::ptrdiff_t>(bm.bmHeight - 1) * bm.bmWidthBytes;
    plot.bytes_per_pixel = bm.bmBitsPixel / 8;
    plot.box = box;
    plot.max_alpha = static_cast<float>(MaxAlpha_) / 255.0f;
    plot.r = LineR_;
    plot.g = LineG_;
    plot.b = LineB_;
    WalkLine(tables, x1, y1, x2, y2, plot);
    return;
  }
  auto plot = [this](int x, int y, float f) {
    BlendPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), f);
  };
  WalkLine(tables, x1, y1, x2, y2, plot);
}

}  // namespace mdv::drawing
