/*
 * Turns screen-space triangles, lines and points into pixels of a 32-bit colour buffer and a float
 * depth buffer. RasterTriangle snaps its corners to a sub-pixel grid, finds the covered run of
 * each row with integer edge functions, then interpolates and shades along it; lines and points
 * fill a Fragment and go through Plot. ShadeFragment is the common path for texture, specular, fog
 * and blending, while triangles that need none of these write bytes directly. The depth test comes
 * before shading, and nothing is kept between calls beyond the two buffers.
 */
#include "scene3d/device/raster_p.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scene3d/device/device.h"
#include "scene3d/device/states.h"

namespace mdv::scene3d::detail {

namespace {

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. Clamping first keeps the truncated
// result within 0..255.
inline std::uint32_t ToByte(float c) { return static_cast<std::uint32_t>(Clamp01(c) * 255 + 0.5f); }
// ToByte without branches: max then min give the same clamp (NaN still gives 0).
inline std::uint32_t FastByte(float c) {
  float t = c > 0 ? c : 0;
  t = t < 1 ? t : 1;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(t * 255 + 0.5f));
}

// Floor of a / b for b > 0.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  // C++ division truncates towards zero, so a negative inexact quotient is one too high: -7 / 4
  // gives -1 with remainder -3, and the result is -2.
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Maps an index of either sign to 0..n - 1. Border mode still returns a clamped index and only
// raises the flag, which is never cleared here, so Texel can pass one flag for both axes.
inline int Wrap(int i, int n, std::uint32_t mode, bool& border) {
  switch (mode) {
    case D3DTADDRESS_CLAMP:
      return i < 0 ? 0 : (i >= n ? n - 1 : i);
    case D3DTADDRESS_BORDER:
      if (i < 0 || i >= n) border = true;
      return i < 0 ? 0 : (i >= n ? n - 1 : i);
    case D3DTADDRESS_MIRROR: {
      // Mirroring repeats every 2n texels with the second half reversed. For n = 4, index 4 maps
      // to 8 - 1 - 4 = 3, and -1 becomes 7 and then 0.
      int m = i % (2 * n);
      if (m < 0) m += 2 * n;
      return m < n ? m : 2 * n - 1 - m;
    }
    default: {
      int m = i % n;
      return m < 0 ? m + n : m;
    }
  }
}

// A texel coordinate from a texture coordinate, kept in range for the int conversion.
inline int TexelIndex(float t) {
  if (!(t > -1e8f)) return -100000000;  // NaN and far below
  if (t > 1e8f) return 100000000;
  return static_cast<int>(std::floor(t));
}

void Texel(const RasterState& s, int x, int y, float out[4]) {
  const Direct3DTexture8& t = *s.texture;
  bool border = false;
  const int tx = Wrap(x, t.Width(), s.address_u, border);
  const int ty = Wrap(y, t.Height(), s.address_v, border);
  if (border) {
    for (int k = 0; k < 4; ++k) out[k] = s.border[k];
    return;
  }
  const std::uint32_t p = t.Texels()[static_cast<std::size_t>(ty) * t.Width() + tx];
  out[0] = static_cast<float>((p >> 16) & 0xFF) / 255;
  out[1] = static_cast<float>((p >> 8) & 0xFF) / 255;
  out[2] = static_cast<float>(p & 0xFF) / 255;
  out[3] = static_cast<float>(p >> 24) / 255;
}

// Point: the texel under u W, v H. Linear: the four texels about u W - 0.5, v H - 0.5,
// weighted by the fractions (texel centres at half steps).
void Sample(const RasterState& s, float u, float v, float out[4]) {
  const float w = static_cast<float>(s.texture->Width()), h = static_cast<float>(s.texture->Height());
  if (s.filter != D3DTEXF_LINEAR) {
    Texel(s, TexelIndex(u * w), TexelIndex(v * h), out);
    return;
  }
  const float fu = u * w - 0.5f, fv = v * h - 0.5f;
  const int x = TexelIndex(fu), y = TexelIndex(fv);
  float ax = fu - static_cast<float>(x), ay = fv - static_cast<float>(y);
  // When TexelIndex had to cap the coordinate, the difference may be no fraction at all, or NaN.
  // Zero then keeps the blend on the first texel.
  if (!(ax >= 0 && ax <= 1)) ax = 0;
  if (!(ay >= 0 && ay <= 1)) ay = 0;
  float t00[4], t10[4], t01[4], t11[4];
  Texel(s, x, y, t00);
  Texel(s, x + 1, y, t10);
  Texel(s, x, y + 1, t01);
  Texel(s, x + 1, y + 1, t11);
  for (int k = 0; k < 4; ++k) {
    const float top = t00[k] + ax * (t10[k] - t00[k]);
    const float bottom = t01[k] + ax * (t11[k] - t01[k]);
    out[k] = top + ay * (bottom - top);
  }
}

inline float Arg(std::uint32_t arg, int k, const float* diffuse, const float* tex) {
  return (arg & 0xF) == D3DTA_TEXTURE ? tex[k] : diffuse[k];  // current is diffuse on stage 0
}

// Results may exceed 1, as in 0.8 * 0.8 * 2 = 1.28; ShadeFragment clamps them. An operation
// without a case passes the second argument.
inline float Op(std::uint32_t op, float a1, float a2) {
  switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 * a2;
    case D3DTOP_MODULATE2X: return a1 * a2 * 2;
    case D3DTOP_MODULATE4X: return a1 * a2 * 4;
    case D3DTOP_ADD: return a1 + a2;
    default: return a2;
  }
}

inline float Factor(std::uint32_t f, int k, const float* src, const float* dst) {
  switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 1;
    case D3DBLEND_SRCCOLOR: return src[k];
    case D3DBLEND_INVSRCCOLOR: return 1 - src[k];
    case D3DBLEND_SRCALPHA: return src[3];
    case D3DBLEND_INVSRCALPHA: return 1 - src[3];
    case D3DBLEND_DESTALPHA: return 1;  // the back buffer has no alpha: it reads as 1
    case D3DBLEND_INVDESTALPHA: return 0;
    case D3DBLEND_DESTCOLOR: return dst[k];
    case D3DBLEND_INVDESTCOLOR: return 1 - dst[k];
    default: return 0;
  }
}

}  // namespace

std::int64_t Snap(float v) {
  // Callers hand clipped coordinates; the bound keeps a stray value from overflowing.
  const float s = v * kSubPixel;
  // The negated comparison sends NaN to the lower bound. With 16 steps to a pixel, 1.25 gives 20,
  // and 0.03125 gives 0.5, which rounds to 0.
  if (!(s > -1e9f)) return -1000000000;
  if (s > 1e9f) return 1000000000;
#if defined(__SSE2__) && defined(__x86_64__)
  return _mm_cvtss_si64(_mm_set_ss(s));  // rounds to nearest even, as nearbyint does, inline
#else
  return static_cast<std::int64_t>(std::nearbyint(s));
#endif
}

bool DepthPasses(std::uint32_t func, float z, float stored) {
  switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return z < stored;
    case D3DCMP_EQUAL: return z == stored;
    case D3DCMP_GREATER: return z > stored;
    case D3DCMP_NOTEQUAL: return z != stored;
    case D3DCMP_GREATEREQUAL: return z >= stored;
    case D3DCMP_ALWAYS: return true;
    default: return z <= stored;
  }
}

std::uint32_t ShadeFragment(const RasterState& s, const Fragment& f, std::uint32_t dest) {
  // The stages run in a fixed order: texture, specular, fog, blend, each on the colour the one
  // before left. Without a texture the diffuse colour and alpha go straight to the specular step.
  float col[4] = {f.c[0], f.c[1], f.c[2], f.c[3]};
  if (s.texture && s.color_op != D3DTOP_DISABLE) {
    float tex[4];
    Sample(s, f.u, f.v, tex);
    float out[4];
    for (int k = 0; k < 3; ++k)
      out[k] = Op(s.color_op, Arg(s.color_arg1, k, f.c, tex), Arg(s.color_arg2, k, f.c, tex));
    out[3] = s.alpha_op == D3DTOP_DISABLE
                 ? f.c[3]
                 : Op(s.alpha_op, Arg(s.alpha_arg1, 3, f.c, tex), Arg(s.alpha_arg2, 3, f.c, tex));
    for (int k = 0; k < 4; ++k) col[k] = Clamp01(out[k]);
  }
  if (s.specular)
    for (int k = 0; k < 3; ++k) col[k] = col[k] + f.s[k];
  if (s.fog) {
    const float t = Clamp01(f.fog);
    // A factor of 1 keeps the colour and 0 gives the fog colour. Alpha is not fogged, so blending
    // still sees the earlier alpha.
    for (int k = 0; k < 3; ++k) col[k] = t * Clamp01(col[k]) + (1 - t) * s.fog_color[k];
  }
  if (s.blend) {
    float src[4], dst[4];
    // Clamped before the factors are taken, so that 1 - src stays within 0..1. With SRCALPHA and
    // INVSRCALPHA, white at alpha 0.25 over black gives 0.25, which becomes byte 64.
    for (int k = 0; k < 4; ++k) src[k] = Clamp01(col[k]);
    dst[0] = static_cast<float>((dest >> 16) & 0xFF) / 255;
    dst[1] = static_cast<float>((dest >> 8) & 0xFF) / 255;
    dst[2] = static_cast<float>(dest & 0xFF) / 255;
    dst[3] = 1;
    for (int k = 0; k < 3; ++k)
      col[k] = src[k] * Factor(s.src_blend, k, src, dst) + dst[k] * Factor(s.dest_blend, k, src, dst);
  }
  return (ToByte(col[0]) << 16) | (ToByte(col[1]) << 8) | ToByte(col[2]);
}

namespace {

// Writes one fragment at (x, y) after the depth test.
inline void Plot(const RasterTarget& t, const RasterState& s, int x, int y, const Fragment& f) {
  // Depth rows run top-down while Row may flip the colour rows, so both are indexed from the same
  // y. The caller must keep x and y inside the target.
  float* zp = t.depth + static_cast<std::size_t>(y) * t.width + x;
  if (s.z_test && !DepthPasses(s.z_func, f.z, *zp)) return;
  std::uint32_t* p = t.Row(y) + x;
  *p = ShadeFragment(s, f, *p);
  if (s.z_test && s.z_write) *zp = f.z;
}

}  // namespace

void RasterTriangle(const RasterTarget& t, const RasterState& s, const RasterVertex& a,
                    const RasterVertex& b, const RasterVertex& c, const float* flat) {
  const std::int64_t x0 = Snap(a.x), y0 = Snap(a.y), x1 = Snap(b.x), y1 = Snap(b.y),
                     x2 = Snap(c.x), y2 = Snap(c.y);
  // Twice the signed area in sub-pixel units, positive for clockwise corners with y down. Corners
  // (0,0), (1,0), (0,1) in pixels give 16 * 16 - 0 = 256. Dropping zero here keeps the division by
  // area below defined.
  const std::int64_t area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  if (area <= 0) return;
  // Pixels whose centre lies inside; bounds of the snapped corners.
  const std::int64_t min_x = std::min({x0, x1, x2}), max_x = std::max({x0, x1, x2});
  const std::int64_t min_y = std::min({y0, y1, y2}), max_y = std::max({y0, y1, y2});
  const int h = kSubPixel / 2;
  // The 2^40 offset makes the dividend positive, so truncation acts as floor; it divides evenly by
  // 16 and is far above Snap's limit of 1e9. Centres lie at 16k + 8: lo = 8 gives pixel 0, lo = 9
  // pixel 1.
  auto first = [&](std::int64_t lo) {  // first pixel whose centre is >= lo
    return static_cast<int>((lo - h + kSubPixel - 1 + (std::int64_t{1} << 40)) / kSubPixel -
                            ((std::int64_t{1} << 40) / kSubPixel));
  };
  auto last = [&](std::int64_t hi) {  // last pixel whose centre is <= hi
    return static_cast<int>((hi - h + (std::int64_t{1} << 40)) / kSubPixel -
                            ((std::int64_t{1} << 40) / kSubPixel));
  };
  // The target's x1 and y1 are exclusive. Clipping changes which pixels are visited but not the
  // edge values at them, so bands drawn separately agree where they meet.
  const int px0 = std::max(first(min_x), t.x0), px1 = std::min(last(max_x), t.x1 - 1);
  const int py0 = std::max(first(min_y), t.y0), py1 = std::min(last(max_y), t.y1 - 1);
  if (px0 > px1 || py0 > py1) return;

  // E0 weighs a (edge b -> c), E1 weighs b (edge c -> a), E2 weighs c (edge a -> b).
  struct Edge {
    // The value at a point is dx * (y - oy) - dy * (x - ox), and a pixel is covered when all three
    // values reach their bias. A bias of 1 demands more than 0, so an edge shared by two triangles
    // gives its pixels to just one.
    std::int64_t dx, dy, ox, oy, bias;
  };
  auto edge = [](std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
    const std::int64_t dx = bx - ax, dy = by - ay;
    // Top-left rule: a pixel centre on a top or left edge is in, on others out.
    const bool top_left = dy < 0 || (dy == 0 && dx > 0);
    return Edge{dx, dy, ax, ay, top_left ? 0 : 1};
  };
  const Edge e[3] = {edge(x1, y1, x2, y2), edge(x2, y2, x0, y0), edge(x0, y0, x1, y1)};
  // Edge values at the centre of the first visited pixel. The three add up to area at any point,
  // so each one over area is the weight of its corner.
  const std::int64_t cx0 = std::int64_t{px0} * kSubPixel + h;
  const std::int64_t cy0 = std::int64_t{py0} * kSubPixel + h;
  std::int64_t row[3];
  for (int i = 0; i < 3; ++i)
    row[i] = e[i].dx * (cy0 - e[i].oy) - e[i].dy * (cx0 - e[i].ox);

  const float inv = 1.0f / static_cast<float>(area);
  // Differences against the first corner, as the rules write them.
  const float dz1 = b.z - a.z, dz2 = c.z - a.z;
  // One layout for eight attributes: 0-3 diffuse, 4-6 specular, 7 fog. They are linear on the
  // screen; only the texture coordinates are corrected for perspective.
  float dc1[8], dc2[8], c0[8];
  const float av[8] = {a.c[0], a.c[1], a.c[2], a.c[3], a.s[0], a.s[1], a.s[2], a.fog};
  const float bv[8] = {b.c[0], b.c[1], b.c[2], b.c[3], b.s[0], b.s[1], b.s[2], b.fog};
  const float cv[8] = {c.c[0], c.c[1], c.c[2], c.c[3], c.s[0], c.s[1], c.s[2], c.fog};
  for (int k = 0; k < 8; ++k) {
    c0[k] = av[k];
    dc1[k] = bv[k] - av[k];
    dc2[k] = cv[k] - av[k];
  }
  const bool textured = s.texture != nullptr;
  const float au = a.u * a.rhw, av_ = a.v * a.rhw, bu = b.u * b.rhw, bv_ = b.v * b.rhw,
              cu = c.u * c.rhw, cv_ = c.v * c.rhw;

  Fragment f{};
  if (s.flat) {
    for (int k = 0; k < 4; ++k) f.c[k] = flat[k];
    for (int k = 0; k < 3; ++k) f.s[k] = flat[4 + k];
  }
  // Without texture, specular, fog or blending the colour goes straight to bytes.
  const bool plain = !textured && !s.specular && !s.fog && !s.blend;
  const int span_max = px1 - px0;
  // Each edge's bound on the run, floor((row - bias) / |dy 16|), kept as a quotient and
  // remainder stepped row by row: no division inside the row loop.
  std::int64_t q[3], r[3], D[3], sq[3], sr[3];
  // Take dy = 3 and dx = -4: D is 48 and the step per row is -64. A first value of 100 gives q =
  // 2, r = 4, and the step splits into sq = -2, sr = 32. The next row's value, 36, then comes out
  // as q = 0, r = 36 without a division.
  for (int i = 0; i < 3; ++i) {
    const std::int64_t d = e[i].dy * kSubPixel;
    D[i] = d < 0 ? -d : d;
    // A horizontal edge sets no bound along the row. Its q, r, sq and sr stay unset, so D[i] == 0
    // has to be tested before they are read.
    if (d == 0) continue;
    const std::int64_t a0 = row[i] - e[i].bias, step = e[i].dx * kSubPixel;
    q[i] = FloorDiv(a0, D[i]);
    r[i] = a0 - q[i] * D[i];
    sq[i] = FloorDiv(step, D[i]);
    sr[i] = step - sq[i] * D[i];
  }
  // Plain Gouraud with the usual depth test and write: the common terrain case.
  const bool gouraud_fast = plain && !s.flat && s.z_test && s.z_write && s.z_func == D3DCMP_LESSEQUAL;
  for (int y = py0; y <= py1; ++y) {
    // The covered run of this row, solved exactly from each edge function:
    // E(k) = row - dy 16 k must stay >= bias for k = x - px0.
    std::int64_t k_lo = 0, k_hi = span_max;
    for (int i = 0; i < 3; ++i) {
      if (D[i] == 0) {
        if (row[i] - e[i].bias < 0) k_hi = -1;
      } else if (e[i].dy > 0) {
        k_hi = std::min(k_hi, q[i]);
      } else {
        k_lo = std::max(k_lo, -q[i]);  // ceil(-a / -d)
      }
    }
    if (k_lo <= k_hi) {
      std::int64_t w0 = row[0] - e[0].dy * kSubPixel * k_lo;
      std::int64_t w1 = row[1] - e[1].dy * kSubPixel * k_lo;
      std::int64_t w2 = row[2] - e[2].dy * kSubPixel * k_lo;
      const std::int64_t s0 = e[0].dy * kSubPixel, s1 = e[1].dy * kSubPixel, s2 = e[2].dy * kSubPixel;
      float* zrow = t.depth + static_cast<std::size_t>(y) * t.width;
      std::uint32_t* prow = t.Row(y);
      const int xa = px0 + static_cast<int>(k_lo), xb = px0 + static_cast<int>(k_hi);
      if (gouraud_fast) {
        int x = xa;
#if defined(__SSE2__)
        // Four pixels at a time while the edge values fit 32 bits: the same operations in
        // the same order per lane, so the same pixels.
        const std::int64_t n = xb - xa + 1;
        auto fits = [](std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
        // The values are linear in x, so if the first and last pixel fit 32 bits, those between do
        // too. Testing 4 * step also covers the 2 and 3 steps used to fill the first lanes.
        if (n >= 4 && fits(w1) && fits(w2) && fits(w1 - s1 * (n - 1)) && fits(w2 - s2 * (n - 1)) &&
            fits(4 * s1) && fits(4 * s2)) {
          const auto i1 = static_cast<std::int32_t>(w1), i2 = static_cast<std::int32_t>(w2);
          const auto t1 = static_cast<std::int32_t>(s1), t2 = static_cast<std::int32_t>(s2);
          __m128i v1 = _mm_setr_epi32(i1, i1 - t1, i1 - 2 * t1, i1 - 3 * t1);
          __m128i v2 = _mm_setr_epi32(i2, i2 - t2, i2 - 2 * t2, i2 - 3 * t2);
          const __m128i step1 = _mm_set1_epi32(4 * t1), step2 = _mm_set1_epi32(4 * t2);
          const __m128 vinv = _mm_set1_ps(inv), vaz = _mm_set1_ps(a.z), vdz1 = _mm_set1_ps(dz1),
                       vdz2 = _mm_set1_ps(dz2), zero = _mm_setzero_ps(), one = _mm_set1_ps(1),
                       k255 = _mm_set1_ps(255), half = _mm_set1_ps(0.5f);
          __m128 vc0[3], vd1[3], vd2[3];
          for (int k = 0; k < 3; ++k) {
            vc0[k] = _mm_set1_ps(c0[k]);
            vd1[k] = _mm_set1_ps(dc1[k]);
            vd2[k] = _mm_set1_ps(dc2[k]);
          }
          auto byte = [&](int k, __m128 b1, __m128 b2) {
            __m128 c = _mm_add_ps(_mm_add_ps(vc0[k], _mm_mul_ps(b1, vd1[k])), _mm_mul_ps(b2, vd2[k]));
            // The max returns its second operand when the first is NaN, so NaN becomes 0 as in
            // FastByte. Swapping the operands would break that.
            c = _mm_min_ps(_mm_max_ps(c, zero), one);
            return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, k255), half));
          };
          for (; x + 3 <= xb; x += 4) {
            const __m128 b1 = _mm_mul_ps(_mm_cvtepi32_ps(v1), vinv);
            const __m128 b2 = _mm_mul_ps(_mm_cvtepi32_ps(v2), vinv);
            // Stepped before the early continue below, so that a group whose pixels are all hidden
            // still moves the values on.
            v1 = _mm_sub_epi32(v1, step1);
            v2 = _mm_sub_epi32(v2, step2);
            const __m128 z = _mm_add_ps(_mm_add_ps(vaz, _mm_mul_ps(b1, vdz1)), _mm_mul_ps(b2, vdz2));
            const __m128 stored = _mm_loadu_ps(zrow + x);
            // The mask is all ones in lanes that pass and zero elsewhere. Both stores merge
            // through it, so hidden pixels get their old depth and colour back.
            const __m128 pass = _mm_cmple_ps(z, stored);
            const int bits = _mm_movemask_ps(pass);
            if (bits == 0) continue;
            _mm_storeu_ps(zrow + x, _mm_or_ps(_mm_and_ps(pass, z), _mm_andnot_ps(pass, stored)));
            const __m128i rgb = _mm_or_si128(
                _mm_or_si128(_mm_slli_epi32(byte(0, b1, b2), 16), _mm_slli_epi32(byte(1, b1, b2), 8)),
                byte(2, b1, b2));
            auto* pp = reinterpret_cast<__m128i*>(prow + x);
            const __m128i m = _mm_castps_si128(pass);
            _mm_storeu_si128(pp, _mm_or_si128(_mm_and_si128(m, rgb),
                                              _mm_andnot_si128(m, _mm_loadu_si128(pp))));
          }
          // Brings the scalar values to the first pixel the groups did not reach. The loop below
          // finishes that remainder, or the whole run when no groups were used.
          w1 -= s1 * (x - xa);
          w2 -= s2 * (x - xa);
        }
#endif
        for (; x <= xb; ++x, w1 -= s1, w2 -= s2) {
          const float b1 = static_cast<float>(w1) * inv;
          const float b2 = static_cast<float>(w2) * inv;
          const float z = a.z + b1 * dz1 + b2 * dz2;
          if (!(z <= zrow[x])) continue;
          zrow[x] = z;
          prow[x] = (FastByte(c0[0] + b1 * dc1[0] + b2 * dc2[0]) << 16) |
                    (FastByte(c0[1] + b1 * dc1[1] + b2 * dc2[1]) << 8) |
                    FastByte(c0[2] + b1 * dc1[2] + b2 * dc2[2]);
        }
      } else {
        for (int x = xa; x <= xb; ++x, w0 -= s0, w1 -= s1, w2 -= s2) {
          const float b1 = static_cast<float>(w1) * inv;
          const float b2 = static_cast<float>(w2) * inv;
          const float z = a.z + b1 * dz1 + b2 * dz2;
          float* zp = zrow + x;
          if (s.z_test && !DepthPasses(s.z_func, z, *zp)) continue;
          if (plain) {
            std::uint32_t rgb;
            if (s.flat) {
              rgb = (ToByte(f.c[0]) << 16) | (ToByte(f.c[1]) << 8) | ToByte(f.c[2]);
            } else {
              rgb = (ToByte(c0[0] + b1 * dc1[0] + b2 * dc2[0]) << 16) |
                    (ToByte(c0[1] + b1 * dc1[1] + b2 * dc2[1]) << 8) |
                    ToByte(c0[2] + b1 * dc1[2] + b2 * dc2[2]);
            }
            prow[x] = rgb;
            if (s.z_test && s.z_write) *zp = z;
            continue;
          }
          f.z = z;
          if (!s.flat) {
            for (int k = 0; k < 4; ++k) f.c[k] = c0[k] + b1 * dc1[k] + b2 * dc2[k];
            for (int k = 0; k < 3; ++k) f.s[k] = c0[4 + k] + b1 * dc1[4 + k] + b2 * dc2[4 + k];
          }
          f.fog = c0[7] + b1 * dc1[7] + b2 * dc2[7];
          if (textured) {
            const float b0 = static_cast<float>(w0) * inv;
            const float q0 = b0 * a.rhw, q1 = b1 * b.rhw, q2 = b2 * c.rhw;
            // The sum is the interpolated 1 / w. Halfway between u = 0 at rhw 1 and u = 1 at rhw
            // 0.5, the numerator is 0.25 and q is 0.75, so u is 1/3 and not 1/2.
            const float q = q0 + q1 + q2;
            f.u = (b0 * au + b1 * bu + b2 * cu) / q;
            f.v = (b0 * av_ + b1 * bv_ + b2 * cv_) / q;
          }
          prow[x] = ShadeFragment(s, f, prow[x]);
          if (s.z_test && s.z_write) *zp = z;
        }
      }
    }
    for (int i = 0; i < 3; ++i) {
      // One pixel down adds dx * 16 to each value. Both r and sr lie in 0..D - 1, so their sum is
      // below 2 D and one carry into q is enough.
      row[i] += e[i].dx * kSubPixel;
      if (D[i] == 0) continue;
      q[i] += sq[i];
      r[i] += sr[i];
      if (r[i] >= D[i]) {
        r[i] -= D[i];
        ++q[i];
      }
    }
  }
}

void RasterLine(const RasterTarget& t, const RasterState& s, const RasterVertex& a,
                const RasterVertex& b, const float* flat) {
  // Pixel centres crossed along the major axis from a (in) to b (out); the minor
  // coordinate at each centre gives the pixel by floor.
  const double ax = static_cast<double>(Snap(a.x)) / kSubPixel, ay = static_cast<double>(Snap(a.y)) / kSubPixel;
  const double bx = static_cast<double>(Snap(b.x)) / kSubPixel, by = static_cast<double>(Snap(b.y)) / kSubPixel;
  const bool x_major = std::fabs(bx - ax) >= std::fabs(by - ay);
  const double a_major = x_major ? ax : ay, b_major = x_major ? bx : by;
  const double a_minor = x_major ? ay : ax, b_minor = x_major ? by : bx;
  const double len = b_major - a_major;
  if (len == 0) return;
  const int dir = len > 0 ? 1 : -1;
  // First centre at or past a, last centre before b, in the direction of travel.
  int i0, i1;
  if (dir > 0) {
    // From 0.5 to 3.5 this gives pixels 0, 1 and 2; from 3.5 to 0.5 the other branch gives 3, 2
    // and 1. Leaving out the end lets the next line of a strip start there without drawing that
    // pixel twice.
    i0 = static_cast<int>(std::ceil(a_major - 0.5));
    i1 = static_cast<int>(std::ceil(b_major - 0.5)) - 1;
  } else {
    i0 = static_cast<int>(std::floor(a_major - 0.5));
    i1 = static_cast<int>(std::floor(b_major - 0.5)) + 1;
  }
  Fragment f{};
  if (s.flat) {
    for (int k = 0; k < 4; ++k) f.c[k] = flat[k];
    for (int k = 0; k < 3; ++k) f.s[k] = flat[4 + k];
  }
  for (int i = i0; dir > 0 ? i <= i1 : i >= i1; i += dir) {
    // How far the pixel centre lies along the line. Here u and v are interpolated linearly too,
    // without the perspective step triangles have.
    const float tt = static_cast<float>((i + 0.5 - a_major) / len);
    const double minor = a_minor + (b_minor - a_minor) * static_cast<double>(tt);
    const int m = static_cast<int>(std::floor(minor));
    const int x = x_major ? i : m, y = x_major ? m : i;
    if (x < t.x0 || x >= t.x1 || y < t.y0 || y >= t.y1) continue;
    f.z = a.z + tt * (b.z - a.z);
    if (!s.flat) {
      for (int k = 0; k < 4; ++k) f.c[k] = a.c[k] + tt * (b.c[k] - a.c[k]);
      for (int k = 0; k < 3; ++k) f.s[k] = a.s[k] + tt * (b.s[k] - a.s[k]);
    }
    f.fog = a.fog + tt * (b.fog - a.fog);
    f.u = a.u + tt * (b.u - a.u);
    f.v = a.v + tt * (b.v - a.v);
    Plot(t, s, x, y, f);
  }
}

void RasterPoint(const RasterTarget& t, const RasterState& s, const RasterVertex& a) {
  const std::int64_t sx = Snap(a.x), sy = Snap(a.y);
  // Floor of the position, by the same offset as in RasterTriangle: sx = -1 gives pixel -1, where
  // plain division would give 0.
  const int x = static_cast<int>((sx + (std::int64_t{1} << 40)) / kSubPixel - (std::int64_t{1} << 40) / kSubPixel);
  const int y = static_cast<int>((sy + (std::int64_t{1} << 40)) / kSubPixel - (std::int64_t{1} << 40) / kSubPixel);
  if (x < t.x0 || x >= t.x1 || y < t.y0 || y >= t.y1) return;
  Fragment f{a.z, {a.c[0], a.c[1], a.c[2], a.c[3]}, {a.s[0], a.s[1], a.s[2]}, a.fog, a.u, a.v};
  Plot(t, s, x, y, f);
}

}  // namespace mdv::scene3d::detail
