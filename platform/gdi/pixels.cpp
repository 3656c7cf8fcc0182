// Span writers and single-pixel access. Every filler of the layer ends here, so the
// format and raster-operation switches sit outside the per-pixel loops.

#include <cstring>

#include "platform/gdi/gdi_p.h"

namespace mdv::platform::gdi {
namespace detail {

// The caller must clip first: x0 and x1 are used as given, so a range outside the row would write
// outside it. An empty or reversed range draws nothing.
void FillSpan(const Surface& s, int y, int x0, int x1, std::uint32_t value, int rop2) {
  if (x0 >= x1 || rop2 == R2_NOP) return;
  const int n = x1 - x0;
  const int bpp = BytesPerPixel(s.format);
  std::uint8_t* p = s.Row(y) + static_cast<std::ptrdiff_t>(x0) * bpp;
  const std::uint32_t mask = ValueMask(s.format);
  // These four results are the same for every pixel, so one value is computed with a dummy
  // destination of 0 and then repeated. The mask drops bits the format lacks, since R2_NOTCOPYPEN
  // turns 0 into 0xFFFFFFFF.
  if (rop2 == R2_BLACK || rop2 == R2_WHITE || rop2 == R2_COPYPEN || rop2 == R2_NOTCOPYPEN) {
    // Results that do not read the destination.
    const std::uint32_t v = Rop2(rop2, value, 0) & mask;
    switch (s.format) {
      case PixelFormat::kBgrx32:
        // memcpy stores the four bytes without assuming that the row is aligned for 32-bit access.
        for (int i = 0; i < n; ++i) std::memcpy(p + 4 * i, &v, 4);
        return;
      case PixelFormat::kBgr24: {
        const std::uint8_t b0 = static_cast<std::uint8_t>(v),
                           b1 = static_cast<std::uint8_t>(v >> 8),
                           b2 = static_cast<std::uint8_t>(v >> 16);
        for (int i = 0; i < n; ++i, p += 3) {
          p[0] = b0;
          p[1] = b1;
          p[2] = b2;
        }
        return;
      }
      case PixelFormat::kMono:
        // A mono pixel takes a whole byte, so the pixel count is also the byte count.
        std::memset(p, static_cast<int>(v), static_cast<std::size_t>(n));
        return;
    }
  }
  for (int i = 0; i < n; ++i, p += bpp) {
    StorePixel(p, s.format, Rop2(rop2, value, LoadPixel(p, s.format)) & mask);
  }
}

// cov holds one byte per pixel, with cov[0] belonging to x0. Like FillSpan, this does no clipping.
void BlendSpan(const Surface& s, int y, int x0, int x1, const std::uint8_t* cov,
               std::uint32_t value) {
  const int bpp = BytesPerPixel(s.format);
  std::uint8_t* p = s.Row(y) + static_cast<std::ptrdiff_t>(x0) * bpp;
  if (s.format == PixelFormat::kMono) {
    for (int x = x0; x < x1; ++x, ++p, ++cov) {
      // Mono cannot hold a mixture, so coverage is thresholded: 127 leaves the pixel alone, 128
      // writes it.
      if (*cov >= 128) *p = static_cast<std::uint8_t>(value & 1);
    }
    return;
  }
  const std::uint32_t tb = value & 0xFF, tg = (value >> 8) & 0xFF, tr = (value >> 16) & 0xFF;
  for (int x = x0; x < x1; ++x, p += bpp, ++cov) {
    const std::uint32_t a = *cov;
    if (a == 0) continue;
    if (a == 255) {
      StorePixel(p, s.format, value);
      continue;
    }
    // Rounded integer blend: a coverage of 255 gives the text colour exactly.
    const std::uint32_t ia = 255 - a;
    // Adding 127 before dividing rounds to nearest: 200 blended towards 0 at coverage 128 is (200
    // * 127 + 127) / 255 = 100, where truncation would give 99.
    p[0] = static_cast<std::uint8_t>((p[0] * ia + tb * a + 127) / 255);
    p[1] = static_cast<std::uint8_t>((p[1] * ia + tg * a + 127) / 255);
    p[2] = static_cast<std::uint8_t>((p[2] * ia + tr * a + 127) / 255);
    if (s.format == PixelFormat::kBgrx32) p[3] = 0;
  }
}

// Matches the sink signature of the scan converters; span_paint must point to a SpanPaint whose
// target is still alive. Clipping may split one span into several fills.
void PaintSpan(void* span_paint, int y, int x0, int x1) {
  const auto* sp = static_cast<const SpanPaint*>(span_paint);
  ClipSpan(sp->target->clip, y, x0, x1, [sp](int yy, int a, int e) {
    FillSpan(sp->target->surface, yy, a, e, sp->value, sp->rop2);
  });
}

}  // namespace detail

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  detail::Target t;
  if (!detail::GetTarget(dc, &t)) return CLR_INVALID;
  // Recorded before the clip test, so a pixel that is clipped away still reaches the recorder.
  if (t.dc->recorder) t.dc->recorder->SetPixel(x, y, color & 0x00FFFFFFu);
  if (!detail::ClipContains(t.clip, x, y)) return CLR_INVALID;
  const std::uint32_t v = detail::ToDevice(color, t.surface.format);
  detail::StorePixel(
      t.surface.Row(y) + static_cast<std::ptrdiff_t>(x) * detail::BytesPerPixel(t.surface.format),
      t.surface.format, v);
  // Converting back from the device value returns the colour as stored, which can differ from the
  // one requested. The raster operation of the DC plays no part here.
  return detail::FromDevice(v, t.surface.format);
}

// False also covers a clipped pixel, not just a bad DC.
bool SetPixelV(HDC dc, int x, int y, COLORREF color) {
  return SetPixel(dc, x, y, color) != CLR_INVALID;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  detail::Target t;
  if (!detail::GetTarget(dc, &t) || !detail::ClipContains(t.clip, x, y)) return CLR_INVALID;
  const std::uint8_t* p =
      t.surface.Row(y) + static_cast<std::ptrdiff_t>(x) * detail::BytesPerPixel(t.surface.format);
  return detail::FromDevice(detail::LoadPixel(p, t.surface.format), t.surface.format);
}

}  // namespace mdv::platform::gdi
