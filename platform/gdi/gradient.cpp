// Gradient triangles. Each channel is interpolated exactly in integers: with the corners
// ordered so that twice the area A is positive, the channel at a sample point is
//   c0 + floor((w1 (c1 - c0) + w2 (c2 - c0)) / A),
// w1 and w2 being the edge functions there, and along a row the numerator grows by a
// constant, so quotient and remainder are stepped without a division per pixel. Corner
// pixels therefore get their corner colours exactly and equal corners give a flat fill.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/gdi/gdi_p.h"

namespace mdv::platform::gdi {
namespace detail {
namespace {

// Beyond this doubled area the exact numerators could overflow 64 bits; such triangles
// (far larger than any bitmap) are interpolated in floating point instead.
constexpr std::int64_t kExactAreaLimit = std::int64_t{1} << 44;

struct GradientTriangle {
  const Target* target;
  std::int64_t x0, y0, x1, y1, x2, y2;  // corners, A > 0
  std::int64_t area;                    // A = cross(P1 - P0, P2 - P0)
  std::int64_t c0[3], d1[3], d2[3];     // channel at P0, c1 - c0, c2 - c0 (r, g, b)
  std::int64_t dq[3], dr[3];            // step of each channel along x: quotient, remainder
  std::int64_t yq[3], yr[3];            // step down one row
  // The last span start, from which the next one (usually on the next row, a few pixels
  // away) is reached by stepping instead of dividing.
  bool has_ref = false;
  std::int64_t ref_x = 0, ref_y = 0, ref_q[3] = {}, ref_r[3] = {};
};

inline std::uint32_t Pack(const std::int64_t v[3]) {
  auto byte = [](std::int64_t c) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(c, 0, 65535) >> 8);
  };
  return (byte(v[0]) << 16) | (byte(v[1]) << 8) | byte(v[2]);
}

// One span in exact arithmetic: each channel's quotient and remainder stepped along x,
// the carry taken without a branch (it is taken about half the time, unpredictably).
template <PixelFormat F>
void ExactRun(const GradientTriangle& g, std::uint8_t* p, int n, const std::int64_t* q,
              const std::int64_t* r) {
  const std::int64_t area = g.area;
  std::int64_t qr = q[0], qg = q[1], qb = q[2], rr = r[0], rg = r[1], rb = r[2];
  const std::int64_t dqr = g.dq[0], dqg = g.dq[1], dqb = g.dq[2];
  const std::int64_t drr = g.dr[0], drg = g.dr[1], drb = g.dr[2];
  const std::int64_t cr = g.c0[0], cg = g.c0[1], cb = g.c0[2];
  auto step = [area](std::int64_t& quotient, std::int64_t& remainder, std::int64_t dq,
                     std::int64_t dr) {
    quotient += dq;
    remainder += dr;
    const std::int64_t carry = remainder >= area;
    remainder -= area & -carry;
    quotient += carry;
  };
  for (int i = 0; i < n; ++i, p += BytesPerPixel(F)) {
    const std::int64_t v[3] = {cr + qr, cg + qg, cb + qb};
    const std::uint32_t packed = Pack(v);
    if constexpr (F == PixelFormat::kMono) {
      StorePixel(p, F, ToDevice(FromDevice(packed, PixelFormat::kBgrx32), F));
    } else {
      StorePixel(p, F, packed);
    }
    step(qr, rr, dqr, drr);
    step(qg, rg, dqg, drg);
    step(qb, rb, dqb, drb);
  }
}

void GradientSpan(void* context, int y, int x0, int x1) {
  auto* g = static_cast<GradientTriangle*>(context);
  const Target& t = *g->target;
  ClipSpan(t.clip, y, x0, x1, [g, &t](int row, int a, int e) {
    const Surface& s = t.surface;
    const int bpp = BytesPerPixel(s.format);
    std::uint8_t* p = s.Row(row) + static_cast<std::ptrdiff_t>(a) * bpp;
    const std::int64_t px = a - g->x0, py = row - g->y0;
    const std::int64_t w1 = px * (g->y2 - g->y0) - py * (g->x2 - g->x0);
    const std::int64_t w2 = (g->x1 - g->x0) * py - (g->y1 - g->y0) * px;
    const std::int64_t dw1 = g->y2 - g->y0, dw2 = -(g->y1 - g->y0);
    std::int64_t v[3];
    if (g->area <= kExactAreaLimit) {
      std::int64_t q[3], r[3];
      const std::int64_t da = a - g->ref_x, dy = row - g->ref_y;
      if (g->has_ref && (dy == 0 || dy == 1) && da >= -16 && da <= 16) {
        for (int c = 0; c < 3; ++c) {
          q[c] = g->ref_q[c] + da * g->dq[c] + dy * g->yq[c];
          r[c] = g->ref_r[c] + da * g->dr[c] + dy * g->yr[c];
          while (r[c] >= g->area) {
            r[c] -= g->area;
            ++q[c];
          }
          while (r[c] < 0) {
            r[c] += g->area;
            --q[c];
          }
        }
      } else {
        for (int c = 0; c < 3; ++c) {
          const std::int64_t num = w1 * g->d1[c] + w2 * g->d2[c];
          q[c] = FloorDiv(num, g->area);
          r[c] = num - q[c] * g->area;
        }
      }
      g->has_ref = true;
      g->ref_x = a;
      g->ref_y = row;
      for (int c = 0; c < 3; ++c) {
        g->ref_q[c] = q[c];
        g->ref_r[c] = r[c];
      }
      switch (s.format) {
        case PixelFormat::kBgrx32:
          ExactRun<PixelFormat::kBgrx32>(*g, p, e - a, q, r);
          break;
        case PixelFormat::kBgr24:
          ExactRun<PixelFormat::kBgr24>(*g, p, e - a, q, r);
          break;
        case PixelFormat::kMono:
          ExactRun<PixelFormat::kMono>(*g, p, e - a, q, r);
          break;
      }
      return;
    }
    const double area = static_cast<double>(g->area);
    for (int x = a; x < e; ++x, p += bpp) {
      const double f1 = static_cast<double>(w1 + (x - a) * dw1) / area;
      const double f2 = static_cast<double>(w2 + (x - a) * dw2) / area;
      for (int c = 0; c < 3; ++c) {
        v[c] = g->c0[c] + static_cast<std::int64_t>(std::floor(f1 * static_cast<double>(g->d1[c]) +
                                                               f2 * static_cast<double>(g->d2[c])));
      }
      StorePixel(p, s.format,
                 s.format == PixelFormat::kMono
                     ? ToDevice(FromDevice(Pack(v), PixelFormat::kBgrx32), s.format)
                     : Pack(v));
    }
  });
}

}  // namespace
}  // namespace detail

bool GradientFill(HDC dc, const TRIVERTEX* vertices, std::uint32_t vertex_count, const void* mesh,
                  std::uint32_t mesh_count, std::uint32_t mode) {
  detail::Target t;
  if (!detail::GetTarget(dc, &t) || !vertices || !mesh || mode != GRADIENT_FILL_TRIANGLE)
    return false;
  const auto* tris = static_cast<const GRADIENT_TRIANGLE*>(mesh);
  for (std::uint32_t i = 0; i < mesh_count; ++i) {
    if (tris[i].Vertex1 >= vertex_count || tris[i].Vertex2 >= vertex_count ||
        tris[i].Vertex3 >= vertex_count) {
      return false;
    }
  }
  if (t.dc->recorder) t.dc->recorder->GradientFill(vertices, vertex_count, tris, mesh_count);
  for (std::uint32_t i = 0; i < mesh_count; ++i) {
    const TRIVERTEX* v[3] = {&vertices[tris[i].Vertex1], &vertices[tris[i].Vertex2],
                             &vertices[tris[i].Vertex3]};
    const POINT pts[3] = {POINT{v[0]->x, v[0]->y}, POINT{v[1]->x, v[1]->y},
                          POINT{v[2]->x, v[2]->y}};
    if (!detail::PointsInRange(pts, 3)) return false;
    std::int64_t area = (std::int64_t{pts[1].x} - pts[0].x) * (std::int64_t{pts[2].y} - pts[0].y) -
                        (std::int64_t{pts[1].y} - pts[0].y) * (std::int64_t{pts[2].x} - pts[0].x);
    if (area == 0) continue;  // a line covers no sample points by the fill rule
    if (area < 0) {
      std::swap(v[1], v[2]);
      area = -area;
    }
    detail::GradientTriangle g{};
    g.target = &t;
    g.x0 = v[0]->x;
    g.y0 = v[0]->y;
    g.x1 = v[1]->x;
    g.y1 = v[1]->y;
    g.x2 = v[2]->x;
    g.y2 = v[2]->y;
    g.area = area;
    const std::int64_t c[3][3] = {{v[0]->Red, v[0]->Green, v[0]->Blue},
                                  {v[1]->Red, v[1]->Green, v[1]->Blue},
                                  {v[2]->Red, v[2]->Green, v[2]->Blue}};
    for (int k = 0; k < 3; ++k) {
      g.c0[k] = c[0][k];
      g.d1[k] = c[1][k] - c[0][k];
      g.d2[k] = c[2][k] - c[0][k];
      // Along a row w1 grows by y2 - y0 and w2 falls by y1 - y0.
      const std::int64_t step = (g.y2 - g.y0) * g.d1[k] - (g.y1 - g.y0) * g.d2[k];
      g.dq[k] = detail::FloorDiv(step, area);
      g.dr[k] = step - g.dq[k] * area;
      // Down one row w1 falls by x2 - x0 and w2 grows by x1 - x0.
      const std::int64_t down = (g.x1 - g.x0) * g.d2[k] - (g.x2 - g.x0) * g.d1[k];
      g.yq[k] = detail::FloorDiv(down, area);
      g.yr[k] = down - g.yq[k] * area;
    }
    detail::ScanTriangle(pts, t.clip.box.top, t.clip.box.bottom, detail::GradientSpan, &g);
  }
  return true;
}

}  // namespace mdv::platform::gdi
