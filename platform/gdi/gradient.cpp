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

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {  // b > 0
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

struct GradientTriangle {
  const Target* target;
  std::int64_t x0, y0, x1, y1, x2, y2;  // corners, A > 0
  std::int64_t area;                     // A = cross(P1 - P0, P2 - P0)
  std::int64_t c0[3], d1[3], d2[3];      // channel at P0, c1 - c0, c2 - c0 (r, g, b)
};

inline std::uint32_t Pack(const std::int64_t v[3]) {
  auto byte = [](std::int64_t c) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(c, 0, 65535) >> 8);
  };
  return (byte(v[0]) << 16) | (byte(v[1]) << 8) | byte(v[2]);
}

void GradientSpan(void* context, int y, int x0, int x1) {
  const auto* g = static_cast<const GradientTriangle*>(context);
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
      std::int64_t q[3], r[3], dq[3], dr[3];
      for (int c = 0; c < 3; ++c) {
        const std::int64_t num = w1 * g->d1[c] + w2 * g->d2[c];
        q[c] = FloorDiv(num, g->area);
        r[c] = num - q[c] * g->area;
        const std::int64_t step = dw1 * g->d1[c] + dw2 * g->d2[c];
        dq[c] = FloorDiv(step, g->area);
        dr[c] = step - dq[c] * g->area;
      }
      for (int x = a; x < e; ++x, p += bpp) {
        for (int c = 0; c < 3; ++c) v[c] = g->c0[c] + q[c];
        StorePixel(p, s.format, s.format == PixelFormat::kMono
                                    ? ToDevice(FromDevice(Pack(v), PixelFormat::kBgrx32), s.format)
                                    : Pack(v));
        for (int c = 0; c < 3; ++c) {
          q[c] += dq[c];
          r[c] += dr[c];
          if (r[c] >= g->area) {
            r[c] -= g->area;
            ++q[c];
          }
        }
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
      StorePixel(p, s.format, s.format == PixelFormat::kMono
                                  ? ToDevice(FromDevice(Pack(v), PixelFormat::kBgrx32), s.format)
                                  : Pack(v));
    }
  });
}

}  // namespace
}  // namespace detail

using namespace detail;

bool GradientFill(HDC dc, const TRIVERTEX* vertices, std::uint32_t vertex_count,
                  const void* mesh, std::uint32_t mesh_count, std::uint32_t mode) {
  Target t;
  if (!GetTarget(dc, &t) || !vertices || !mesh || mode != GRADIENT_FILL_TRIANGLE) return false;
  const auto* tris = static_cast<const GRADIENT_TRIANGLE*>(mesh);
  for (std::uint32_t i = 0; i < mesh_count; ++i) {
    if (tris[i].Vertex1 >= vertex_count || tris[i].Vertex2 >= vertex_count ||
        tris[i].Vertex3 >= vertex_count) {
      return false;
    }
  }
  for (std::uint32_t i = 0; i < mesh_count; ++i) {
    const TRIVERTEX* v[3] = {&vertices[tris[i].Vertex1], &vertices[tris[i].Vertex2],
                             &vertices[tris[i].Vertex3]};
    const POINT pts[3] = {POINT{v[0]->x, v[0]->y}, POINT{v[1]->x, v[1]->y}, POINT{v[2]->x, v[2]->y}};
    if (!PointsInRange(pts, 3)) return false;
    std::int64_t area = (std::int64_t{pts[1].x} - pts[0].x) * (std::int64_t{pts[2].y} - pts[0].y) -
                        (std::int64_t{pts[1].y} - pts[0].y) * (std::int64_t{pts[2].x} - pts[0].x);
    if (area == 0) continue;  // a line covers no sample points by the fill rule
    if (area < 0) {
      std::swap(v[1], v[2]);
      area = -area;
    }
    GradientTriangle g{};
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
    }
    ScanPolygon(pts, 3, false, t.clip.box.top, t.clip.box.bottom, GradientSpan, &g);
  }
  return true;
}

}  // namespace mdv::platform::gdi
